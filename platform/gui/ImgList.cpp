#include "platform/gui/ImgList.h"

#include "platform/gui/Canvas.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>

TImageList::TImageList(TComponent* owner) : TComponent(owner) {}

TImageList::~TImageList() = default;

void TImageList::SetWidth(std::int32_t value) {
  value = std::max(value, 1);
  if (FWidth == value) return;
  FWidth = value;
  Clear();
}

void TImageList::SetHeight(std::int32_t value) {
  value = std::max(value, 1);
  if (FHeight == value) return;
  FHeight = value;
  Clear();
}

std::int32_t TImageList::AddMasked(TBitmap* image, TColor maskColor) {
  auto entry = std::make_unique<TBitmap>();
  entry->SetPixelFormat(pf24bit);
  entry->SetSize(FWidth, FHeight);
  const TColor mask = ColorToRGB(maskColor);
  std::vector<TColor> row(static_cast<std::size_t>(FWidth), mask);
  const std::int32_t width = std::min(FWidth, image->Width());
  for (std::int32_t y = 0; y < FHeight; ++y) {
    std::fill(row.begin(), row.end(), mask);
    if (y < image->Height() && width > 0) image->ReadPixels(0, y, width, row.data());
    entry->WritePixels(0, y, FWidth, row.data());
  }
  entry->SetTransparentColor(mask);
  entry->SetTransparent(true);
  FImages.push_back(std::move(entry));
  Changed();
  return Count() - 1;
}

void TImageList::Clear() {
  if (FImages.empty()) return;
  FImages.clear();
  Changed();
}

void TImageList::Draw(TCanvas* canvas, std::int32_t x, std::int32_t y, std::int32_t index) {
  if (index < 0 || index >= Count()) return;
  canvas->Draw(x, y, Bitmap(index));
}

TBitmap* TImageList::Bitmap(std::int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FImages[static_cast<std::size_t>(index)].get();
}

void TImageList::Changed() {
  if (OnChange) OnChange(this);
}

namespace {

const bool registered = [] {
  RegisterClassInfo<TImageList, TComponent>("TImageList")
      .Integer("Width", &TImageList::Width, &TImageList::SetWidth, 16)
      .Integer("Height", &TImageList::Height, &TImageList::SetHeight, 16);
  return true;
}();

} // namespace
