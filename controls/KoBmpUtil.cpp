/*
 * Provides drawing helpers for the bitmap controls. Size and pixel readers tolerate nullptr and
 * empty bitmaps; transparent drawing copies runs of opaque pixels one row at a time; tiling draws
 * only the tiles inside the canvas's clip; recolouring maps three colours row by row; rotated text
 * restores the canvas's font state through a scope object. Each drawing routine returns without
 * effect when it is given a null or empty input.
 */
#include "controls/KoBmpUtil.h"

#include "platform/gui/RasterOps.h"

#include <algorithm>
#include <vector>

namespace KoUtils {

void GetBitmapSize(const TBitmap* bitmap, std::int32_t& width, std::int32_t& height) {
  width = bitmap ? bitmap->Width() : 0;
  height = bitmap ? bitmap->Height() : 0;
}

TColor GetBitmapPixel(const TBitmap* bitmap, TPoint point) {
  if (!bitmap || bitmap->Empty()) return CLR_INVALID;
  TColor color = CLR_INVALID;
  // Out-of-range points read the nearest edge: (-5, 1000) on a 32 x 32 bitmap reads (0, 31).
  bitmap->ReadPixels(std::clamp(point.X, 0, bitmap->Width() - 1),
                     std::clamp(point.Y, 0, bitmap->Height() - 1), 1, &color);
  return color;
}

TColor GetTransparentColor(const TBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return CLR_INVALID;
  return GetBitmapPixel(bitmap, {0, bitmap->Height() - 1});
}

void DrawTransparentBitmapRect(TCanvas* dc, TBitmap* bitmap, std::int32_t x, std::int32_t y,
                               const TRect& srcRect, TColor transparentColor) {
  if (!dc || !bitmap || bitmap->Empty()) return;
  TRect src;
  // srcRect is cut to the bitmap; with no overlap, nothing is drawn.
  if (!IntersectRect(src, srcRect, Rect(0, 0, bitmap->Width(), bitmap->Height()))) return;
  // The destination is shifted by whatever was cut from srcRect: a source rectangle starting at x
  // = -4 is drawn from x + 4. The sum is formed in 64 bits so that it cannot overflow.
  const std::int64_t left = static_cast<std::int64_t>(x) + src.Left - srcRect.Left;
  const std::int64_t top = static_cast<std::int64_t>(y) + src.Top - srcRect.Top;
  const TColor transparent = ColorToDrawRGB(transparentColor);
  // Runs of opaque pixels are copied one by one, so that the destination
  // under the transparent ones is never even rewritten (an 8-bit surface
  // keeps its indexes), and the picture itself is only read.
  std::vector<TColor> row(static_cast<std::size_t>(src.Width()));
  for (std::int32_t sy = src.Top; sy < src.Bottom; ++sy) {
    bitmap->ReadPixels(src.Left, sy, src.Width(), row.data());
    for (std::int32_t i = 0; i < src.Width();) {
      if (row[static_cast<std::size_t>(i)] == transparent) {
        ++i;
        continue;
      }
      std::int32_t end = i;
      while (end < src.Width() && row[static_cast<std::size_t>(end)] != transparent) ++end;
      const std::int64_t dx = left + i, dy = top + (sy - src.Top);
      // Runs whose destination lies beyond the 32-bit range are skipped.
      if (dx <= INT32_MAX && dy <= INT32_MAX)
        BitBlt(dc, static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy), end - i, 1, bitmap->Canvas(),
               src.Left + i, sy, SRCCOPY);
      i = end;
    }
  }
}

void DrawTransparentBitmap(TCanvas* dc, TBitmap* bitmap, std::int32_t x, std::int32_t y,
                           TColor transparentColor) {
  if (!bitmap) return;
  DrawTransparentBitmapRect(dc, bitmap, x, y, Rect(0, 0, bitmap->Width(), bitmap->Height()),
                            transparentColor);
}

void TileBitmap(TCanvas* dc, TBitmap* bitmap, const TRect& rect, std::uint32_t rop) {
  // Returns without drawing when the canvas gives no surface.
  if (!dc || !bitmap || bitmap->Empty() || !dc->AcquireSurface()) return;
  // Only the tiles that reach the surface are drawn, each still aligned to
  // rect's top-left corner.
  TRect visible;
  if (!IntersectRect(visible, rect, dc->ClipRect())) return;
  const std::int64_t w = bitmap->Width(), h = bitmap->Height();
  // The first tile is the one containing the clip's left edge, counted in whole tiles from
  // rect.Left: with rect.Left 10, a width of 16 and a visible left of 50, the first tile starts at
  // 10 + 40 / 16 * 16 = 42.
  const std::int64_t firstX = rect.Left + (visible.Left - static_cast<std::int64_t>(rect.Left)) / w * w;
  const std::int64_t firstY = rect.Top + (visible.Top - static_cast<std::int64_t>(rect.Top)) / h * h;
  for (std::int64_t ty = firstY; ty < visible.Bottom; ty += h)
    for (std::int64_t tx = firstX; tx < visible.Right; tx += w)
      BitBlt(dc, static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty),
             static_cast<std::int32_t>(std::min<std::int64_t>(w, rect.Right - tx)),
             static_cast<std::int32_t>(std::min<std::int64_t>(h, rect.Bottom - ty)), bitmap->Canvas(), 0, 0,
             rop);
}

void RecolorBitmap(TBitmap* bitmap, bool useSilver, TColor whiteColor, TColor silverColor,
                   TColor blackColor) {
  if (!bitmap || bitmap->Empty()) return;
  // Other pixel formats are converted to 32 bits before the rows are rewritten.
  if (bitmap->PixelFormat() != pf24bit && bitmap->PixelFormat() != pf32bit) bitmap->SetPixelFormat(pf32bit);
  const TColor white = ColorToDrawRGB(whiteColor);
  const TColor black = ColorToDrawRGB(blackColor);
  const TColor silver = useSilver ? ColorToDrawRGB(silverColor) : black;
  std::vector<TColor> row(static_cast<std::size_t>(bitmap->Width()));
  for (std::int32_t y = 0; y < bitmap->Height(); ++y) {
    bitmap->ReadPixels(0, y, bitmap->Width(), row.data());
    // Each pixel is compared with the standard white, black and silver exactly as read.
    for (TColor& c : row) c = c == clWhite ? white : c == clBlack ? black : c == clSilver ? silver : clBlack;
    bitmap->WritePixels(0, y, bitmap->Width(), row.data());
  }
  // Whoever shows the bitmap learns of the new colours.
  bitmap->Canvas()->Changed();
}

void DrawRotatedText(TCanvas* canvas, std::int32_t x, std::int32_t y, const std::string& text,
                     const std::string& faceName, std::int32_t fontHeight, std::int32_t orientation) {
  if (!canvas) return;
  // The canvas's own font and text colour come back however drawing ends.
  class TFontScope {
  public:
    // Saves the font and the text colour, so that the destructor can put them back on every exit,
    // including one by exception.
    explicit TFontScope(TCanvas& canvas) : FCanvas(canvas), FTextColor(canvas.TextColor()) {
      FFont.Assign(canvas.Font());
    }
    ~TFontScope() {
      FCanvas.Font()->Assign(&FFont);
      FCanvas.SetTextColor(FTextColor);
    }
    TFontScope(const TFontScope&) = delete;
    TFontScope& operator=(const TFontScope&) = delete;
    TColor TextColor() const { return FTextColor; }

  private:
    TCanvas& FCanvas;
    TFont FFont;
    TColor FTextColor;
  } scope(*canvas);

  TFont* font = canvas->Font();
  font->SetName(faceName);
  font->SetHeight(fontHeight);
  font->SetStyle({});
  // A full turn for every orientation but 2 is no turn at all.
  font->SetOrientation(orientation == 2 ? 900 : 0);
  // Reapplies the saved text colour after the font was set.
  canvas->SetTextColor(scope.TextColor());
  const std::int32_t width = canvas->TextWidth(text);
  const std::int32_t height = canvas->TextHeight(text);
  switch (orientation) {
    case 0: y -= height / 2; break;
    case 1:
      x -= width;
      y -= height / 2;
      break;
    case 2:
      // Rotated text is centred on x by its height and starts at y + width going up: width 60 and
      // height 14 at (100, 100) give (93, 160).
      x -= height / 2;
      y += width;
      break;
    default: break;
  }
  canvas->TextOut(x, y, text);
}

} // namespace KoUtils
