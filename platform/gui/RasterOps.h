#pragma once
// Raster operations between canvases: the boolean functions of pattern,
// source and destination, the brush seen as a pattern of pixels, and the
// blits. A monochrome source drawn on a colour surface shows its 0 pixels
// in the destination's text colour and its 1 pixels in its background
// colour; a colour source drawn on a monochrome surface gives 1 (white)
// where it has its own background colour and 0 elsewhere. Transparent
// drawing and recolouring rely on exactly that.

#include "platform/gui/Canvas.h"

#include <cstdint>
#include <vector>

// The boolean function byte of a raster operation code.
constexpr std::uint8_t RopFunction(std::uint32_t rop) { return static_cast<std::uint8_t>(rop >> 16); }
// Whether the function's result depends on the pattern, source or destination.
bool RopUsesPattern(std::uint8_t function);
bool RopUsesSource(std::uint8_t function);
bool RopUsesDest(std::uint8_t function);
// Applies the function bit by bit to 24-bit pixel values.
std::uint32_t ApplyRop(std::uint8_t function, std::uint32_t pattern, std::uint32_t source,
                       std::uint32_t dest);
// The function of a pen mode, with the pen's colour as the pattern.
std::uint8_t PenModeFunction(TPenMode mode);

// A canvas's brush as pixels, tiled from the surface's origin: its colour,
// a hatch in its colour over the background colour, or its bitmap (a
// monochrome one in the text and background colours). On a monochrome
// surface every colour becomes black or white, whichever is nearer.
class TPatternSource {
public:
  // forRaster: hatch gaps take the background colour even in TRANSPARENT
  // mode, as raster operations need a value for every pixel.
  TPatternSource(TCanvas& canvas, bool forRaster);

  // bsClear without a bitmap: nothing to draw.
  bool Empty() const { return FKind == pkNone; }
  bool Solid() const { return FKind == pkSolid; }
  // The pixel at (x, y); false where a hatch leaves the background untouched.
  bool At(std::int32_t x, std::int32_t y, TColor& color) const;
  // The size after which the pattern repeats.
  std::int32_t PeriodX() const { return FPeriodX; }
  std::int32_t PeriodY() const { return FPeriodY; }

private:
  enum TKind : std::uint8_t { pkNone, pkSolid, pkHatch, pkBitmap };
  TColor ForSurface(TColor color) const;

  TKind FKind = pkNone;
  bool FMonoTarget = false;
  TColor FColor = 0;
  TColor FBkColor = 0;
  bool FOpaqueGaps = true;
  TBrushStyle FHatch = bsSolid;
  std::int32_t FPeriodX = 1;
  std::int32_t FPeriodY = 1;
  std::vector<TColor> FPixels;
};

// Combines w x h pixels of src at (sx, sy) with dest at (x, y) and the
// destination canvas's brush by rop. False when dest has no surface, or rop
// needs a source and src has none. The canvases' OnChange is not fired.
bool BitBlt(TCanvas* dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, TCanvas* src,
            std::int32_t sx, std::int32_t sy, std::uint32_t rop);
// The same with the source rectangle scaled to the destination's by nearest
// pixel; a negative width or height mirrors. Destination pixels whose source
// pixel lies outside the source surface stay as they are.
bool StretchBlt(TCanvas* dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, TCanvas* src,
                std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, std::uint32_t rop);
// Combines the destination with its brush; false for a rop that needs a source.
bool PatBlt(TCanvas* dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t rop);
