#pragma once
// The drawing routines of the library's shared utilities: bitmap size and
// pixels, transparent and tiled drawing, recolouring of three-colour
// pictures, rotated text, and bitmaps shared under a key. They draw, so
// they live above the GUI layer; the rest of the utilities
// (audio/KoUtils.h) stays non-visual.
//
// Bitmaps handed in for drawing are only read: caches share them.

#include "platform/gui/Bitmap.h"
#include "platform/gui/Canvas.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KoUtils {

// 0 x 0 for nullptr.
void GetBitmapSize(const TBitmap* bitmap, std::int32_t& width, std::int32_t& height);
// The colour at point, the point clamped into the bitmap; CLR_INVALID for
// an empty bitmap.
TColor GetBitmapPixel(const TBitmap* bitmap, TPoint point);
// The colour of the bottom-left pixel; CLR_INVALID for an empty bitmap.
TColor GetTransparentColor(const TBitmap* bitmap);

// Draws srcRect of bitmap with its top-left corner at (x, y) of dc, leaving
// the pixels of dc under transparentColor untouched. Only the part of
// srcRect inside the bitmap is drawn, at its place.
void DrawTransparentBitmapRect(TCanvas* dc, TBitmap* bitmap, std::int32_t x, std::int32_t y,
                               const TRect& srcRect, TColor transparentColor);
void DrawTransparentBitmap(TCanvas* dc, TBitmap* bitmap, std::int32_t x, std::int32_t y,
                           TColor transparentColor);

// Fills rect with copies of bitmap combined by rop, row by row from rect's
// top-left corner; the last column and row are cut to rect.
void TileBitmap(TCanvas* dc, TBitmap* bitmap, const TRect& rect, std::uint32_t rop);

// For a picture drawn in white, black and silver (0xC0C0C0) only: white
// becomes whiteColor, black blackColor, silver silverColor (blackColor
// without useSilver), anything else black. A bitmap with a colour table is
// made 32-bit first, so that the new colours are kept exactly.
void RecolorBitmap(TBitmap* bitmap, bool useSilver, TColor whiteColor, TColor silverColor, TColor blackColor);

// Text in a font of face name and height (weight normal) at (x, y) of
// canvas: orientation 0 starts at x, centred on y; 1 ends at x, centred on
// y; 2 runs upward (rotated by 90 degrees), centred on x, from y + its width
// up to y. The canvas's font and text colour are kept.
void DrawRotatedText(TCanvas* canvas, std::int32_t x, std::int32_t y, const std::string& text,
                     const std::string& faceName, std::int32_t fontHeight, std::int32_t orientation);

// Bitmaps shared by the users that ask for the same key, counted by them:
// the last user's Release frees one.
template <class TKey>
class TSharedBitmaps {
public:
  // The bitmap under key; without one, make() gives it (nullptr: nothing is
  // kept, and nullptr is answered).
  template <class Make>
  TBitmap* Acquire(const TKey& key, Make make) {
    for (TEntry& e : FEntries)
      if (e.Key == key) {
        ++e.RefCount;
        return e.Bitmap.get();
      }
    std::unique_ptr<TBitmap> bitmap = make();
    if (!bitmap) return nullptr;
    FEntries.push_back({key, std::move(bitmap), 1});
    return FEntries.back().Bitmap.get();
  }
  // Gives one back; the last user frees it and bitmap becomes nullptr. A
  // bitmap held elsewhere is left alone.
  void Release(TBitmap*& bitmap) {
    const auto it = std::find_if(FEntries.begin(), FEntries.end(),
                                 [bitmap](const TEntry& e) { return e.Bitmap.get() == bitmap; });
    if (it == FEntries.end() || --it->RefCount > 0) return;
    FEntries.erase(it);
    bitmap = nullptr;
  }
  std::int32_t Count() const { return static_cast<std::int32_t>(FEntries.size()); }

private:
  struct TEntry {
    TKey Key;
    std::unique_ptr<TBitmap> Bitmap;
    std::int32_t RefCount;
  };
  std::vector<TEntry> FEntries;
};

} // namespace KoUtils
