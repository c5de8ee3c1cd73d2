/*
 * Combines pattern, source and destination pixels by the function byte of a raster operation, one
 * row at a time. Blit is the path behind BitBlt, StretchBlt and PatBlt. It acquires the surfaces,
 * clips the destination, builds the brush as a TPatternSource, copies the needed source pixels
 * into a TSourceBlock and maps them through TSourceTranslation. It then writes each row back after
 * ApplyRop. Buffers are lent per thread through TBlitBuffersLease, so repeated blits reuse their
 * allocations.
 */
#include "platform/gui/RasterOps.h"

#include "platform/gui/Bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

namespace {

// Keeps the 24 colour bits; complementing in ApplyRop also sets the top byte, which this mask
// clears.
constexpr std::uint32_t PixelMask = 0xFFFFFFu;

// Remainder in [0, period) even for negative v, e.g. Wrap(-3, 8) = 5, so patterns tile left of and
// above the origin; period must be positive.
std::int32_t Wrap(std::int32_t v, std::int32_t period) {
  const std::int32_t r = v % period;
  return r < 0 ? r + period : r;
}

// The 8 x 8 hatches, in the brush colour where true.
bool HatchBit(TBrushStyle style, std::int32_t x, std::int32_t y) {
  // x and y arrive already wrapped to 0..7; any style not listed here fills the whole cell.
  switch (style) {
    case bsHorizontal: return y == 0;
    case bsVertical: return x == 0;
    case bsFDiagonal: return x == y;
    case bsBDiagonal: return x + y == 7;
    case bsCross: return x == 0 || y == 0;
    case bsDiagCross: return x == y || x + y == 7;
    default: return true;
  }
}

// Weighted luminance: red 30, green 59, blue 11, light from half of full scale. Pure green gives
// 255 * 59 = 15045 >= 12800, so it is light; pure red gives 7650, so it is dark.
bool IsLight(TColor c) { return GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11 >= 128 * 100; }

} // namespace

// Bit i of the function holds the result for pattern = bit 2 of i, source = bit 1, destination =
// bit 0. Each test compares the bits where that input is 1, shifted into place, with those where
// it is 0; equal halves mean the input never matters. For 0xCC: the nibbles C and C match (no
// pattern), 0x33 differs from 0 (source used), and both destination halves are 0x44 (destination
// unused).
bool RopUsesPattern(std::uint8_t function) { return ((function >> 4) & 0x0F) != (function & 0x0F); }
bool RopUsesSource(std::uint8_t function) { return ((function >> 2) & 0x33) != (function & 0x33); }
bool RopUsesDest(std::uint8_t function) { return ((function >> 1) & 0x55) != (function & 0x55); }

std::uint32_t ApplyRop(std::uint8_t function, std::uint32_t pattern, std::uint32_t source,
                       std::uint32_t dest) {
  // Common functions skip the minterm loop.
  switch (function) {
    case 0x00: return 0;
    case 0xFF: return PixelMask;
    case 0xCC: return source & PixelMask;
    case 0xF0: return pattern & PixelMask;
    default: break;
  }
  // Each set bit of the function adds the minterm of its (P, S, D) inputs.
  std::uint32_t result = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!((function >> i) & 1u)) continue;
    result |= ((i & 4u) ? pattern : ~pattern) & ((i & 2u) ? source : ~source) & ((i & 1u) ? dest : ~dest);
  }
  return result & PixelMask;
}

std::uint8_t PenModeFunction(TPenMode mode) {
  // Each mode as a function of pen P and destination D: bit P * 2 + D.
  static constexpr std::uint8_t Rop2[] = {0b0000, 0b1111, 0b1010, 0b0101, 0b1100, 0b0011, 0b1101, 0b0100,
                                          0b1011, 0b0010, 0b1110, 0b0001, 0b1000, 0b0111, 0b0110, 0b1001};
  // A mode past the table's end is treated as pmCopy.
  const std::uint8_t f2 = Rop2[mode < std::size(Rop2) ? mode : pmCopy];
  std::uint8_t function = 0;
  // Bit i of the result copies bit p * 2 + d of the entry and ignores the source bit, so the
  // result never depends on the source; an entry 0b1100 (set only where P = 1) becomes 0xF0, the
  // pattern copy.
  for (unsigned i = 0; i < 8; ++i) {
    const unsigned p = (i >> 2) & 1u, d = i & 1u;
    if ((f2 >> (p * 2 + d)) & 1u) function |= static_cast<std::uint8_t>(1u << i);
  }
  return function;
}

// ---- The brush as a pattern -------------------------------------------------------

TPatternSource::TPatternSource(TCanvas& canvas, bool forRaster) {
  // A canvas without a surface counts as colour. The background is mapped first because monochrome
  // bitmap pixels take it.
  const TCanvasSurface* surface = canvas.AcquireSurface();
  FMonoTarget = surface && surface->Monochrome();
  FBkColor = ForSurface(ColorToDrawRGB(canvas.BkColor()));
  FOpaqueGaps = forRaster || canvas.BkMode() == OPAQUE;
  const TBrush& brush = *canvas.Brush();
  // A brush bitmap wins over the style: it is copied row by row and tiles with its own size as the
  // period. In a monochrome bitmap, nonzero pixels become the background colour and zero pixels
  // the text colour.
  if (TBitmap* bitmap = brush.Bitmap()) {
    FKind = pkBitmap;
    FPeriodX = bitmap->Width();
    FPeriodY = bitmap->Height();
    FPixels.resize(static_cast<std::size_t>(FPeriodX) * static_cast<std::size_t>(FPeriodY));
    for (std::int32_t y = 0; y < FPeriodY; ++y)
      bitmap->ReadPixels(0, y, FPeriodX,
                         &FPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(FPeriodX)]);
    const TColor text = ForSurface(ColorToDrawRGB(canvas.TextColor()));
    for (TColor& c : FPixels) c = bitmap->Monochrome() ? (c ? FBkColor : text) : ForSurface(c);
    return;
  }
  // bsClear without a bitmap leaves the kind pkNone, which Empty reports.
  if (brush.Style() == bsClear) return;
  FColor = ForSurface(ColorToDrawRGB(brush.Color()));
  FKind = brush.Style() == bsSolid ? pkSolid : pkHatch;
  FHatch = brush.Style();
  if (FKind == pkHatch) FPeriodX = FPeriodY = 8;
}

TColor TPatternSource::ForSurface(TColor color) const {
  if (!FMonoTarget) return color;
  return IsLight(color) ? PixelMask : 0;
}

bool TPatternSource::At(std::int32_t x, std::int32_t y, TColor& color) const {
  switch (FKind) {
    case pkNone: return false;
    case pkSolid: color = FColor; return true;
    case pkBitmap:
      color = FPixels[static_cast<std::size_t>(Wrap(y, FPeriodY)) * static_cast<std::size_t>(FPeriodX) +
                      static_cast<std::size_t>(Wrap(x, FPeriodX))];
      return true;
    case pkHatch:
      if (HatchBit(FHatch, Wrap(x, 8), Wrap(y, 8))) {
        color = FColor;
        return true;
      }
      color = FBkColor;
      // The gap colour is still set; the return says whether to draw it, true for raster use or an
      // OPAQUE canvas.
      return FOpaqueGaps;
  }
  return false;
}

// ---- Blits ---------------------------------------------------------------------------

namespace {

// Maps destination offsets along one axis to source positions by nearest
// pixel; mirrored when the two extents differ in sign.
struct TAxis {
  std::int64_t DestStart = 0;
  std::int64_t DestCount = 0;
  std::int64_t SrcStart = 0;
  std::int64_t SrcCount = 0;
  bool Mirror = false;

  // Negative extents become start plus count, so (10, -4) covers 6..9; Mirror is set when exactly
  // one extent is negative.
  TAxis(std::int64_t pos, std::int64_t extent, std::int64_t srcPos, std::int64_t srcExtent)
      : DestStart(extent < 0 ? pos + extent : pos), DestCount(std::abs(extent)),
        SrcStart(srcExtent < 0 ? srcPos + srcExtent : srcPos), SrcCount(std::abs(srcExtent)),
        Mirror((extent < 0) != (srcExtent < 0)) {}

  // Scales by truncation: 4 destination pixels over 2 source pixels give k = 0, 0, 1, 1; mirrored,
  // k counts from the far end. DestCount must be nonzero, which Blit checks first.
  std::int64_t SourceAt(std::int64_t dest) const {
    const std::int64_t k = (dest - DestStart) * SrcCount / DestCount;
    return SrcStart + (Mirror ? SrcCount - 1 - k : k);
  }
};

// The part [lo, hi) of the destination axis inside [0, limit).
bool ClipAxis(const TAxis& axis, std::int64_t limit, std::int64_t& lo, std::int64_t& hi) {
  lo = std::max<std::int64_t>(axis.DestStart, 0);
  hi = std::min<std::int64_t>(axis.DestStart + axis.DestCount, limit);
  return lo < hi;
}

// The source pixels a blit reads, taken before anything is written, so that
// a blit within one surface sees the original pixels. They are kept in
// pixels, a buffer the caller keeps from blit to blit (the displays copy
// their pictures many times a second).
class TSourceBlock {
public:
  TSourceBlock(std::vector<TColor>& pixels, const TCanvasSurface& surface, const TAxis& ax, std::int64_t x0,
               std::int64_t x1, const TAxis& ay, std::int64_t y0, std::int64_t y1)
      : FPixels(pixels) {
    // Only the source rectangle that the clipped destination maps to is read, clamped to the
    // surface. When none of it lies on the surface, the buffer is left unread and Holds is false
    // everywhere.
    Range(ax, x0, x1, surface.Width(), FLeft, FRight);
    Range(ay, y0, y1, surface.Height(), FTop, FBottom);
    if (FLeft >= FRight || FTop >= FBottom) return;
    const auto w = static_cast<std::size_t>(FRight - FLeft);
    FPixels.resize(w * static_cast<std::size_t>(FBottom - FTop));
    for (std::int64_t y = FTop; y < FBottom; ++y)
      surface.ReadPixels(static_cast<std::int32_t>(FLeft), static_cast<std::int32_t>(y),
                         static_cast<std::int32_t>(w), &FPixels[static_cast<std::size_t>(y - FTop) * w]);
  }

  bool Holds(std::int64_t x, std::int64_t y) const {
    return x >= FLeft && x < FRight && y >= FTop && y < FBottom;
  }
  bool HoldsRow(std::int64_t y) const { return y >= FTop && y < FBottom; }
  TColor At(std::int64_t x, std::int64_t y) const {
    return FPixels[static_cast<std::size_t>((y - FTop) * (FRight - FLeft) + (x - FLeft))];
  }
  const TColor* Address(std::int64_t x, std::int64_t y) const {
    return &FPixels[static_cast<std::size_t>((y - FTop) * (FRight - FLeft) + (x - FLeft))];
  }

private:
  // The source positions that [d0, d1) maps to, inside [0, limit).
  static void Range(const TAxis& axis, std::int64_t d0, std::int64_t d1, std::int64_t limit, std::int64_t& lo,
                    std::int64_t& hi) {
    // SourceAt rises or, mirrored, falls along an axis, so the two ends give the extremes.
    const std::int64_t a = axis.SourceAt(d0), b = axis.SourceAt(d1 - 1);
    lo = std::max<std::int64_t>(std::min(a, b), 0);
    hi = std::min<std::int64_t>(std::max(a, b) + 1, limit);
  }

  std::int64_t FLeft = 0, FRight = 0, FTop = 0, FBottom = 0;
  std::vector<TColor>& FPixels;
};

// The buffers of a blit, kept on each thread while their size is enough; a
// blit started while another runs on the thread (a surface made on demand)
// has buffers of its own.
struct TBlitBuffers {
  std::vector<TColor> Source;
  std::vector<TColor> Row;
};
thread_local TBlitBuffers GBlitBuffers;
thread_local bool GBlitBuffersTaken = false;

class TBlitBuffersLease {
public:
  // The first lease on a thread takes the shared buffers. A lease made while that one lives gets
  // empty ones of its own, and only the taker gives the shared buffers back.
  TBlitBuffersLease() : FShared(!GBlitBuffersTaken) { GBlitBuffersTaken = true; }
  ~TBlitBuffersLease() {
    if (FShared) GBlitBuffersTaken = false;
  }
  TBlitBuffersLease(const TBlitBuffersLease&) = delete;
  TBlitBuffersLease& operator=(const TBlitBuffersLease&) = delete;
  TBlitBuffers& Buffers() { return FShared ? GBlitBuffers : FOwn; }

private:
  bool FShared;
  TBlitBuffers FOwn;
};

// Source pixels as the destination sees them (monochrome <-> colour).
class TSourceTranslation {
public:
  TSourceTranslation(TCanvas& dest, const TCanvasSurface& destSurface, TCanvas& src,
                     const TCanvasSurface& srcSurface) {
    if (srcSurface.Monochrome() && !destSurface.Monochrome()) {
      FKind = tkMonoToColor;
      FText = ColorToDrawRGB(dest.TextColor());
      FBk = ColorToDrawRGB(dest.BkColor());
    } else if (!srcSurface.Monochrome() && destSurface.Monochrome()) {
      FKind = tkColorToMono;
      FBk = ColorToDrawRGB(src.BkColor());
    }
  }

  bool Identity() const { return FKind == tkNone; }

  TColor operator()(TColor s) const {
    switch (FKind) {
      case tkMonoToColor: return s ? FBk : FText;
      case tkColorToMono: return s == FBk ? PixelMask : 0;
      default: return s;
    }
  }

private:
  enum TKind : std::uint8_t { tkNone, tkMonoToColor, tkColorToMono };
  TKind FKind = tkNone;
  TColor FText = 0;
  TColor FBk = 0;
};

bool Blit(TCanvas* dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, TCanvas* src,
          std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, std::uint32_t rop) {
  // A null dest or a missing surface fails; the source canvas is consulted only when the function
  // uses it.
  if (!dest) return false;
  const std::uint8_t function = RopFunction(rop);
  const bool usesSource = RopUsesSource(function);
  TCanvasSurface* ds = dest->AcquireSurface();
  TCanvasSurface* ss = usesSource && src ? src->AcquireSurface() : nullptr;
  if (!ds || (usesSource && !ss)) return false;
  // Without a source the source extents follow the destination's, so the zero check and the axes
  // need no special case.
  if (!usesSource) {
    sw = w;
    sh = h;
  }
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return true;

  const TAxis ax(x, w, sx, sw), ay(y, h, sy, sh);
  std::int64_t x0, x1, y0, y1;
  if (!ClipAxis(ax, ds->Width(), x0, x1) || !ClipAxis(ay, ds->Height(), y0, y1)) return true;

  const bool usesPattern = RopUsesPattern(function);
  std::optional<TPatternSource> pattern;
  if (usesPattern) {
    pattern.emplace(*dest, true);
    // Without a brush there is nothing to combine: the blit draws nothing.
    if (pattern->Empty()) return true;
  }
  // Taken only after the early returns; the source block is read before any row is written.
  TBlitBuffersLease lease;
  std::optional<TSourceBlock> block;
  std::optional<TSourceTranslation> translate;
  if (usesSource) {
    block.emplace(lease.Buffers().Source, *ss, ax, x0, x1, ay, y0, y1);
    translate.emplace(*dest, *ds, *src, *ss);
  }

  std::vector<TColor>& row = lease.Buffers().Row;
  row.resize(static_cast<std::size_t>(x1 - x0));
  const bool usesDest = RopUsesDest(function);
  for (std::int64_t py = y0; py < y1; ++py) {
    const std::int64_t srcY = usesSource ? ay.SourceAt(py) : 0;
    // Rows whose source row lies off the source surface keep their pixels.
    if (usesSource && !block->HoldsRow(srcY)) continue;
    // A copy that covers the whole row need not read what it replaces (the
    // displays copy their picture onto the screen buffer every frame).
    const bool wholeRow =
        !usesSource || (block->Holds(ax.SourceAt(x0), srcY) && block->Holds(ax.SourceAt(x1 - 1), srcY));
    // Needs the whole row inside the block, equal widths, no translation and rising source
    // positions (no mirroring), so pixels map one to one. A one-pixel row fails the rising test
    // and takes the general path.
    if (function == 0xCC && wholeRow && sw == w && translate->Identity() && ax.SourceAt(x0) < ax.SourceAt(x1 - 1)) {
      // A plain copy at the same size: the source row as it is.
      ds->WritePixels(static_cast<std::int32_t>(x0), static_cast<std::int32_t>(py),
                      static_cast<std::int32_t>(row.size()), block->Address(ax.SourceAt(x0), srcY));
      continue;
    }
    // Read when the function uses the destination, or when skipped pixels must keep their present
    // value; otherwise every entry is overwritten.
    if (usesDest || !wholeRow)
      ds->ReadPixels(static_cast<std::int32_t>(x0), static_cast<std::int32_t>(py),
                     static_cast<std::int32_t>(row.size()), row.data());
    for (std::int64_t px = x0; px < x1; ++px) {
      TColor& d = row[static_cast<std::size_t>(px - x0)];
      TColor s = 0, p = 0;
      if (usesSource) {
        const std::int64_t srcX = ax.SourceAt(px);
        if (!block->Holds(srcX, srcY)) continue;
        s = (*translate)(block->At(srcX, srcY));
      }
      // Pattern positions are destination coordinates, so the brush tiles from the surface's
      // origin.
      if (usesPattern) pattern->At(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py), p);
      d = ApplyRop(function, p, s, d);
    }
    ds->WritePixels(static_cast<std::int32_t>(x0), static_cast<std::int32_t>(py),
                    static_cast<std::int32_t>(row.size()), row.data());
  }
  return true;
}

} // namespace

bool BitBlt(TCanvas* dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, TCanvas* src,
            std::int32_t sx, std::int32_t sy, std::uint32_t rop) {
  return Blit(dest, x, y, w, h, src, sx, sy, w, h, rop);
}

bool StretchBlt(TCanvas* dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, TCanvas* src,
                std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, std::uint32_t rop) {
  return Blit(dest, x, y, w, h, src, sx, sy, sw, sh, rop);
}

bool PatBlt(TCanvas* dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
            std::uint32_t rop) {
  if (RopUsesSource(RopFunction(rop))) return false;
  return Blit(dest, x, y, w, h, nullptr, 0, 0, w, h, rop);
}
