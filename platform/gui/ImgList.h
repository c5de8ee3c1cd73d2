#pragma once
// A list of small pictures of one size, each with a see-through colour.
// A strip of pictures side by side (a bitmap resource) fills one at once:
//   states->LoadStripFromResourceName("LIBRARYSTATES", clFuchsia);

#include "platform/gui/Bitmap.h"
#include "platform/rtl/Component.h"

#include <cstdint>
#include <memory>
#include <string>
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
  // The same with every pixel opaque.
  std::int32_t Add(TBitmap* image);
  // Adds an entry that draws nothing; answers its index.
  std::int32_t AddBlank();
  // Adds the cells of a strip, Width() wide each from the left (a narrower
  // rest is left out; each cut or padded to Height()), with the pixels of
  // maskColor see-through; answers the index of the first.
  std::int32_t AddStripMasked(TBitmap* strip, TColor maskColor);
  // Replaces the pictures with the cells of the bitmap resource NAME (as
  // TBitmap::LoadFromResourceName finds it), as AddStripMasked cuts them;
  // raises EResNotFound when there is none, the list left as it was.
  void LoadStripFromResourceName(const std::string& name, TColor maskColor);
  // Put the picture at index in place of what is there (EListError "List
  // index out of bounds (N)" outside the list).
  void Replace(std::int32_t index, TBitmap* image);
  void ReplaceMasked(std::int32_t index, TBitmap* image, TColor maskColor);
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
  // The entry for image (nullptr: none) from its column left on, its pixels
  // of *mask see-through (none without a mask).
  std::unique_ptr<TBitmap> MakeEntry(TBitmap* image, const TColor* mask, std::int32_t left = 0) const;
  std::unique_ptr<TBitmap>& EntryAt(std::int32_t index);
  void AppendCells(TBitmap* strip, TColor maskColor);

  std::int32_t FWidth = 16;
  std::int32_t FHeight = 16;
  std::vector<std::unique_ptr<TBitmap>> FImages;
};
