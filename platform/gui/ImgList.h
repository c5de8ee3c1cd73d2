#pragma once
// A list of small pictures of one size, each with a see-through colour.

#include "platform/gui/Bitmap.h"
#include "platform/rtl/Component.h"

#include <cstdint>
#include <memory>
#include <vector>

class TImageList : public TComponent {
public:
  explicit TImageList(TComponent* owner);
  ~TImageList() override;

  // Changing the size empties the list.
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t value);
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t value);
  std::int32_t Count() const { return static_cast<std::int32_t>(FImages.size()); }

  // Adds the bitmap (cut or padded to the list's size) with the pixels of
  // maskColor see-through; answers its index.
  std::int32_t AddMasked(TBitmap* image, TColor maskColor);
  void Clear();
  // Draws picture index with its top left at (x, y); an index out of range
  // draws nothing.
  void Draw(TCanvas* canvas, std::int32_t x, std::int32_t y, std::int32_t index);
  // The picture (see-through colour set, transparent); nullptr for an index
  // out of range.
  TBitmap* Bitmap(std::int32_t index) const;

  TNotifyEvent OnChange;

private:
  void Changed();

  std::int32_t FWidth = 16;
  std::int32_t FHeight = 16;
  std::vector<std::unique_ptr<TBitmap>> FImages;
};
