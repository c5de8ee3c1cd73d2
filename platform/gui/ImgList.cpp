/*
 * Keeps each picture as its own 24-bit bitmap of the list's size, which MakeEntry builds from a
 * whole bitmap, from one column range of a strip, or from nothing. Every add, replace and
 * non-empty clear goes through Changed to fire OnChange, and changing the size empties the list.
 * Width and Height are registered as properties that default to 16.
 */
#include "platform/gui/ImgList.h"

#include "platform/gui/Canvas.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <string>

TImageList::TImageList(TComponent* owner) : TComponent(owner) {}

TImageList::~TImageList() = default;

// Sizes below 1 become 1; the existing entries have the old size, so they are dropped.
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

std::unique_ptr<TBitmap> TImageList::MakeEntry(TBitmap* image, const TColor* maskColor, std::int32_t left) const {
  auto entry = std::make_unique<TBitmap>();
  entry->SetPixelFormat(pf24bit);
  entry->SetSize(FWidth, FHeight);
  // Without a mask every pixel is drawn (padding included).
  const TColor mask = maskColor ? ColorToRGB(*maskColor) : clFuchsia;
  std::vector<TColor> row(static_cast<std::size_t>(FWidth), mask);
  // Only the columns the source still has from left are copied. For example, reading from left 32
  // of a 40-wide strip with FWidth 16 copies 8 columns and pads the other 8; rows below the
  // source's height are all padding.
  const std::int32_t width = image ? std::min(FWidth, image->Width() - left) : 0;
  const std::int32_t height = image ? image->Height() : 0;
  for (std::int32_t y = 0; y < FHeight; ++y) {
    // Refilled for every row because the previous read overwrote part of it; pixels that are not
    // read stay the mask colour.
    std::fill(row.begin(), row.end(), mask);
    if (y < height && width > 0) image->ReadPixels(left, y, width, row.data());
    entry->WritePixels(0, y, FWidth, row.data());
  }
  if (maskColor) {
    entry->SetTransparentColor(mask);
    entry->SetTransparent(true);
  }
  return entry;
}

std::unique_ptr<TBitmap>& TImageList::EntryAt(std::int32_t index) {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FImages[static_cast<std::size_t>(index)];
}

std::int32_t TImageList::AddMasked(TBitmap* image, TColor maskColor) {
  FImages.push_back(MakeEntry(image, &maskColor));
  Changed();
  return Count() - 1;
}

std::int32_t TImageList::Add(TBitmap* image) {
  FImages.push_back(MakeEntry(image, nullptr));
  Changed();
  return Count() - 1;
}

std::int32_t TImageList::AddBlank() {
  const TColor clear = clFuchsia;
  // Every pixel is the mask colour and is marked transparent, so the entry draws nothing.
  FImages.push_back(MakeEntry(nullptr, &clear));
  Changed();
  return Count() - 1;
}

std::int32_t TImageList::AddStripMasked(TBitmap* strip, TColor maskColor) {
  const std::int32_t first = Count();
  AppendCells(strip, maskColor);
  // OnChange fires only when the strip held at least one full cell.
  if (Count() > first) Changed();
  return first;
}

void TImageList::LoadStripFromResourceName(const std::string& name, TColor maskColor) {
  TBitmap strip;
  strip.LoadFromResourceName(name);
  // The resource is loaded before the list is cleared, so a failed load leaves the old pictures in
  // place.
  FImages.clear();
  AppendCells(&strip, maskColor);
  Changed();
}

void TImageList::AppendCells(TBitmap* strip, TColor maskColor) {
  // For example, a 50-wide strip with width 16 gives cells at 0, 16 and 32; the last 2 columns are
  // left out.
  for (std::int32_t left = 0; left + FWidth <= strip->Width(); left += FWidth)
    FImages.push_back(MakeEntry(strip, &maskColor, left));
}

void TImageList::Replace(std::int32_t index, TBitmap* image) {
  EntryAt(index) = MakeEntry(image, nullptr);
  Changed();
}

void TImageList::ReplaceMasked(std::int32_t index, TBitmap* image, TColor maskColor) {
  EntryAt(index) = MakeEntry(image, &maskColor);
  Changed();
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
