/*
 * Implements a device-independent bitmap canvas at 8 or 24 bits per pixel, drawing primitives that
 * write straight into its bytes, and a graphic control built on it. TKoDIBCanvas owns the pixel
 * buffer, an optional background copy, the colour table and the palette, and rebuilds them through
 * CreateDIB when size, depth, palette or background change. BeginDraw takes one process-wide lock
 * and publishes the canvas's geometry in gDraw. The DIB_ primitives draw only while their canvas
 * is the published one, clipping each pixel. EndDraw restores the previous geometry and releases
 * the lock.
 */
#include "controls/KoDIBCv.h"

#include "platform/gui/DibSurface.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Mouse.h"
#include "platform/gui/RasterOps.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>

namespace {

// ---- The published geometry ---------------------------------------------------------

// What BeginDraw publishes for the primitives; guarded by the drawing lock.
struct TGeometry {
  // Compared by IsDrawingOn, so a primitive called with any other canvas does nothing.
  TKoDIBCanvas* Owner = nullptr;
  std::int32_t BitsPerPixel = 0;
  std::int32_t BytesPerPixel = 0;
  // Width and Height come from the DIB itself, which can differ from the extent asked for.
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Stride = 0;
  // One row down the picture is one stride down in memory.
  std::int32_t RowStep = 0;
  // Start of the pixel buffer; the rows are stored bottom-up.
  std::uint8_t* Bits = nullptr;
  // The canvas clip rectangle intersected with the DIB. It is half-open: right and bottom are
  // excluded.
  std::int32_t ClipLeft = 0;
  std::int32_t ClipTop = 0;
  std::int32_t ClipRight = 0;
  std::int32_t ClipBottom = 0;
  // At 8 bits the palette index in all four bytes, at 24 bits the RGB value.
  std::uint32_t Color = 0;
  // Pen position kept by DIB_MoveTo and DIB_LineTo; BeginDraw starts it at (0, 0).
  std::int32_t PenX = 0;
  std::int32_t PenY = 0;
};

// Only one canvas at a time is published, process-wide; the drawing lock keeps other threads out.
TGeometry gDraw;
// What each nested BeginDraw replaced, restored by its EndDraw.
std::vector<TGeometry> gSaved;

// Whether canvas is the one whose geometry is published (and it has bits).
bool IsDrawingOn(const TKoDIBCanvas* canvas) { return canvas && canvas == gDraw.Owner && gDraw.Bits; }

// Picture row 0 is the last row in memory. For example, with Height 10 and Stride 32, row 0 is at
// Bits + 288 and row 9 at Bits.
std::uint8_t* RowOf(std::int32_t y) {
  return gDraw.Bits + static_cast<std::ptrdiff_t>(gDraw.Height - 1) * gDraw.Stride +
         static_cast<std::ptrdiff_t>(y) * gDraw.RowStep;
}

// ---- Pixels -------------------------------------------------------------------------

// A 24-bit pixel is blue, green, red; an RGB value is 0x00BBGGRR.
void Put24(std::uint8_t* p, std::uint32_t rgb) {
  p[0] = static_cast<std::uint8_t>(rgb >> 16);
  p[1] = static_cast<std::uint8_t>(rgb >> 8);
  p[2] = static_cast<std::uint8_t>(rgb);
}

std::uint32_t Get24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[2]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[0]) << 16);
}

// Writes without a bounds check: every caller clips the coordinates first.
void PutPixel(std::int32_t x, std::int32_t y, std::uint32_t value) {
  std::uint8_t* row = RowOf(y);
  if (gDraw.BytesPerPixel == 1)
    row[x] = static_cast<std::uint8_t>(value);
  else
    Put24(row + static_cast<std::ptrdiff_t>(x) * 3, value);
}

// At 24 bits the value is XORed into the stored colour, which gives the same bytes as XORing each
// channel.
void XorPixel(std::int32_t x, std::int32_t y, std::uint32_t value) {
  std::uint8_t* row = RowOf(y);
  if (gDraw.BytesPerPixel == 1)
    row[x] ^= static_cast<std::uint8_t>(value);
  else {
    std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
    Put24(p, Get24(p) ^ value);
  }
}

// Pixels [x0, x1) of row y, both inside the clip rectangle.
void FillSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t value) {
  std::uint8_t* row = RowOf(y);
  if (gDraw.BytesPerPixel == 1) {
    // One byte per pixel, so the low byte is the palette index; SetDrawPixel replicates it into
    // all four bytes anyway.
    std::memset(row + x0, static_cast<std::uint8_t>(value), static_cast<std::size_t>(x1 - x0));
    return;
  }
  for (std::int32_t x = x0; x < x1; ++x) Put24(row + static_cast<std::ptrdiff_t>(x) * 3, value);
}

void XorSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t value) {
  for (std::int32_t x = x0; x < x1; ++x) XorPixel(x, y, value);
}

// ---- Clipping -----------------------------------------------------------------------

bool InsideClip(std::int64_t x, std::int64_t y) {
  // Takes 64-bit arguments so that sums such as cx + u are tested before they are narrowed.
  return x >= gDraw.ClipLeft && x < gDraw.ClipRight && y >= gDraw.ClipTop && y < gDraw.ClipBottom;
}

// [min(a, b), max(a, b)) clamped to [lo, hi); false when nothing is left.
bool ClipRange(std::int64_t a, std::int64_t b, std::int32_t lo, std::int32_t hi, std::int32_t& from,
               std::int32_t& to) {
  // The end order does not matter. For example, a = 10, b = -5 with lo = 0, hi = 8 gives [0, 8).
  const std::int64_t first = std::max<std::int64_t>(std::min(a, b), lo);
  const std::int64_t last = std::min<std::int64_t>(std::max(a, b), hi);
  if (first >= last) return false;
  from = static_cast<std::int32_t>(first);
  to = static_cast<std::int32_t>(last);
  return true;
}

// A row outside the clip rectangle draws nothing.
bool ClipHSpan(std::int64_t x1, std::int64_t x2, std::int64_t y, std::int32_t& from, std::int32_t& to) {
  if (y < gDraw.ClipTop || y >= gDraw.ClipBottom) return false;
  return ClipRange(x1, x2, gDraw.ClipLeft, gDraw.ClipRight, from, to);
}

bool ClipVSpan(std::int64_t x, std::int64_t y1, std::int64_t y2, std::int32_t& from, std::int32_t& to) {
  if (x < gDraw.ClipLeft || x >= gDraw.ClipRight) return false;
  return ClipRange(y1, y2, gDraw.ClipTop, gDraw.ClipBottom, from, to);
}

// The rectangle with sorted corners, clamped to the clip rectangle.
bool ClipRect(const TRect& rect, TRect& clipped) {
  // Each axis is clipped separately; an empty axis means nothing to draw.
  std::int32_t l, r, t, b;
  if (!ClipRange(rect.Left, rect.Right, gDraw.ClipLeft, gDraw.ClipRight, l, r)) return false;
  if (!ClipRange(rect.Top, rect.Bottom, gDraw.ClipTop, gDraw.ClipBottom, t, b)) return false;
  clipped = {l, t, r, b};
  return true;
}

// Cohen-Sutherland in 64 bits: each moved end lies between the two ends, so
// the products below stay within 128 bits and the results within 32.
enum TOutcode : std::uint8_t { ocBelow = 1, ocAbove = 2, ocRight = 4, ocLeft = 8 };

// Bottom and right count as outside because the clip rectangle is half-open.
std::uint8_t Outcode(std::int64_t x, std::int64_t y) {
  std::uint8_t code = 0;
  if (y >= gDraw.ClipBottom)
    code |= ocBelow;
  else if (y < gDraw.ClipTop)
    code |= ocAbove;
  if (x >= gDraw.ClipRight)
    code |= ocRight;
  else if (x < gDraw.ClipLeft)
    code |= ocLeft;
  return code;
}

// a * b / c truncated toward zero.
std::int64_t Scale(std::int64_t a, std::int64_t b, std::int64_t c) {
  // The 128-bit product keeps a * b exact before the division.
  return static_cast<std::int64_t>(static_cast<__int128>(a) * b / c);
}

bool ClipLine(std::int64_t& x1, std::int64_t& y1, std::int64_t& x2, std::int64_t& y2) {
  std::uint8_t c1 = Outcode(x1, y1), c2 = Outcode(x2, y2);
  // Each pass moves one end onto an edge; a handful always suffices.
  for (int pass = 0; pass < 8; ++pass) {
    // Both ends outside on the same side: the line cannot cross the clip rectangle.
    if (c1 & c2) return false;
    if ((c1 | c2) == 0) return true;
    // The first end is moved while it is outside, otherwise the second.
    const bool first = c1 != 0;
    std::int64_t& x = first ? x1 : x2;
    std::int64_t& y = first ? y1 : y2;
    const std::uint8_t code = first ? c1 : c2;
    const std::int64_t dx = x2 - x1, dy = y2 - y1;
    if (code & ocBelow) {
      // The end moves to the last visible row, and x moves by the matching share. For example,
      // clip bottom 100 and line (0,0)-(10,200): x2 += -101 * 10 / 200 = -5, so the end becomes
      // (5, 99).
      x += Scale(gDraw.ClipBottom - 1 - y, dx, dy);
      y = gDraw.ClipBottom - 1;
    } else if (code & ocAbove) {
      x += Scale(gDraw.ClipTop - y, dx, dy);
      y = gDraw.ClipTop;
    } else if (code & ocRight) {
      y += Scale(gDraw.ClipRight - 1 - x, dy, dx);
      x = gDraw.ClipRight - 1;
    } else {
      y += Scale(gDraw.ClipLeft - x, dy, dx);
      x = gDraw.ClipLeft;
    }
    (first ? c1 : c2) = Outcode(x, y);
  }
  // If the ends still have not settled after eight passes, the line is treated as invisible.
  return false;
}

// The clipped line left to right without its right end; plot(x, y) gets
// pixels inside the clip rectangle only.
template <class Plot>
void WalkLine(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, Plot plot) {
  if (!ClipLine(x1, y1, x2, y2)) return;
  // Sorted so that the walk always steps x upward; y may then run either way.
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const auto px = [&](std::int64_t x, std::int64_t y) {
    plot(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
  };
  // Vertical: rows from the smaller y up to, but not including, the larger one.
  if (x1 == x2) {
    for (std::int64_t y = std::min(y1, y2), end = std::max(y1, y2); y < end; ++y) px(x1, y);
    return;
  }
  if (y1 == y2) {
    for (std::int64_t x = x1; x < x2; ++x) px(x, y1);
    return;
  }
  const std::int64_t dx = x2 - x1, dy = std::abs(y2 - y1), stepY = y2 > y1 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const std::int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  // Integer midpoint decision: d < 0 keeps the minor coordinate, otherwise the walk steps it.
  std::int64_t d = 2 * minor - major, x = x1, y = y1;
  // For example, (0,0)-(4,2) plots (0,0), (1,1), (2,1), (3,2); the end (4,2) is left out.
  for (std::int64_t i = 0; i < major; ++i) {
    px(x, y);
    if (xMajor)
      ++x;
    else
      y += stepY;
    if (d < 0) {
      d += 2 * minor;
    } else {
      d += 2 * minor - 2 * major;
      if (xMajor)
        y += stepY;
      else
        ++x;
    }
  }
}

// Pixels of [min(a, b), max(a, b)) of row y whose offset from the span's
// left end passes keep.
template <class Keep>
void PatternHSpan(std::int64_t a, std::int64_t b, std::int64_t y, Keep keep) {
  std::int32_t from, to;
  if (!ClipHSpan(a, b, y, from, to)) return;
  // Offsets count from the unclipped left end, so clipping does not shift a dash pattern.
  const std::int64_t origin = std::min(a, b);
  for (std::int32_t x = from; x < to; ++x)
    if (keep(x - origin)) PutPixel(x, static_cast<std::int32_t>(y), gDraw.Color);
}

template <class Keep>
void PatternVSpan(std::int64_t x, std::int64_t a, std::int64_t b, Keep keep) {
  std::int32_t from, to;
  if (!ClipVSpan(x, a, b, from, to)) return;
  const std::int64_t origin = std::min(a, b);
  for (std::int32_t y = from; y < to; ++y)
    if (keep(y - origin)) PutPixel(static_cast<std::int32_t>(x), y, gDraw.Color);
}

void SolidHSpan(std::int64_t x1, std::int64_t x2, std::int64_t y) {
  std::int32_t from, to;
  if (ClipHSpan(x1, x2, y, from, to)) FillSpan(static_cast<std::int32_t>(y), from, to, gDraw.Color);
}

// Pixels in a column are one stride apart, so no block fill applies here.
void SolidVSpan(std::int64_t x, std::int64_t y1, std::int64_t y2) {
  std::int32_t from, to;
  if (!ClipVSpan(x, y1, y2, from, to)) return;
  for (std::int32_t y = from; y < to; ++y) PutPixel(static_cast<std::int32_t>(x), y, gDraw.Color);
}

// A gap below 1 counts as 1. For example, gap 3 gives period 4: one dot, then three skipped
// pixels.
std::int64_t DotPeriod(std::int32_t gap) { return static_cast<std::int64_t>(std::max(gap, 1)) + 1; }

// The first position at or after from that lies a whole number of periods
// from origin.
std::int64_t FirstDot(std::int64_t from, std::int64_t origin, std::int64_t period) {
  // The double modulo copes with from below origin. For example, from 5, origin 2, period 4: r =
  // 3, so the first dot is at 6.
  const std::int64_t r = ((from - origin) % period + period) % period;
  return r == 0 ? from : from + (period - r);
}

// Every period-th pixel of the span from its left (upper) end: stepped, not
// tested pixel by pixel, since the displays draw their grids every frame.
void DottedHSpan(std::int64_t a, std::int64_t b, std::int64_t y, std::int64_t period) {
  std::int32_t from, to;
  if (!ClipHSpan(a, b, y, from, to)) return;
  // Starts at the first dot inside the clipped span, keeping the phase of the unclipped span.
  for (std::int64_t x = FirstDot(from, std::min(a, b), period); x < to; x += period)
    PutPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), gDraw.Color);
}

void DottedVSpan(std::int64_t x, std::int64_t a, std::int64_t b, std::int64_t period) {
  std::int32_t from, to;
  if (!ClipVSpan(x, a, b, from, to)) return;
  for (std::int64_t y = FirstDot(from, std::min(a, b), period); y < to; y += period)
    PutPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), gDraw.Color);
}

// The clip is applied to the column before any XOR, so pixels outside stay untouched.
void XorColumn(std::int32_t x, std::int32_t y1, std::int32_t y2, std::uint32_t value) {
  std::int32_t from, to;
  if (!ClipVSpan(x, y1, y2, from, to)) return;
  for (std::int32_t y = from; y < to; ++y) XorPixel(x, y, value);
}

// ---- Ellipses -----------------------------------------------------------------------
// The midpoint rule decides each pixel in closed form, so only the rows and
// columns that can be visible are visited, whatever the radii.

using TUInt128 = unsigned __int128;

// The long double estimate can be off by one for large values; the two loops correct it to the
// exact floor square root.
std::int64_t ISqrt(TUInt128 v) {
  if (v == 0) return 0;
  auto r = static_cast<TUInt128>(std::sqrt(static_cast<long double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return static_cast<std::int64_t>(r);
}

// Radii squared in 128 bits, so products such as 4 * A * B stay exact for any 32-bit radii.
struct TEllipse {
  std::int64_t Rx, Ry;
  TUInt128 A, B; // rx², ry²

  TEllipse(std::int64_t rx, std::int64_t ry)
      : Rx(rx), Ry(ry), A(static_cast<TUInt128>(rx) * rx), B(static_cast<TUInt128>(ry) * ry) {}

  // The half width of the curve at row offset y (0..Ry) rounded to the
  // nearest pixel: the largest n with n - 1/2 <= X(y).
  std::int64_t RoundX(std::int64_t y) const {
    // 4 * A * (B - y²) / B is (2 X(y))² rounded down, so (floor(2X) + 1) / 2 rounds X. For
    // example, rx = ry = 5, y = 3: 64 gives 8, and (8 + 1) / 2 = 4.
    const TUInt128 yy = static_cast<TUInt128>(y) * y;
    return (ISqrt(4 * A * (B - yy) / B) + 1) / 2;
  }
  // The same rule with the axes swapped: the curve's half height at column offset x.
  std::int64_t RoundY(std::int64_t x) const {
    const TUInt128 xx = static_cast<TUInt128>(x) * x;
    return (ISqrt(4 * B * (A - xx) / A) + 1) / 2;
  }
  // floor(X(y - 1/2)): how far row y reaches where the curve is flat.
  std::int64_t FlatX(std::int64_t y) const {
    // For example, rx = ry = 5, y = 5: A * (100 - 81) / 100 = 4, whose square root is 2. RoundX(5)
    // is 0, so the fill still covers two pixels either side on that row.
    const auto d = static_cast<TUInt128>(std::abs(2 * y - 1));
    const TUInt128 t = d * d;
    return ISqrt(A * (4 * B - t) / (4 * B));
  }
  // The fill's half width at row offset y (0..Ry).
  std::int64_t HalfWidth(std::int64_t y) const { return std::max(FlatX(y), RoundX(y)); }
  // The ends of the two regions: up to there the curve is walked by
  // column (flat part) or by row (steep part).
  std::int64_t LastColumn() const { return ISqrt(A * A / (A + B)); }
  // For example, rx = ry = 5: 625 / 50 = 12, which gives 3, so offsets 0 to 3 are walked both by
  // column and by row. The overlap only plots the same pixels again.
  std::int64_t LastRow() const { return ISqrt(B * B / (A + B)); }
};

// Offsets u in [0, limit] for which cx + u or cx - u lies in [lo, hi).
bool VisibleOffsets(std::int64_t c, std::int32_t lo, std::int32_t hi, std::int64_t limit, std::int64_t& from,
                    std::int64_t& to) {
  // first and last start as an empty range; take widens them by each visible piece.
  std::int64_t first = std::numeric_limits<std::int64_t>::max(), last = -1;
  const auto take = [&](std::int64_t a, std::int64_t b) {
    a = std::max<std::int64_t>(a, 0);
    b = std::min(b, limit);
    if (a > b) return;
    first = std::min(first, a);
    last = std::max(last, b);
  };
  // The offsets that put cx + u inside [lo, hi), then those that put cx - u inside.
  take(lo - c, hi - 1 - c);
  take(c - hi + 1, c - lo);
  from = first;
  to = last;
  // Both pieces become one range, so offsets between them are visited too; each plotted pixel is
  // still clipped. For example, c = -10, lo = 0, hi = 100, limit 50 gives 10 to 50.
  return first <= last;
}

// Angle measure of an offset (u across, v upward), growing counter-clockwise
// from -Rx at 0°; quadrants are spaced wider than any two radii.
constexpr std::int64_t QuadrantSpan = std::int64_t{1} << 33;

// For example, the offset (Rx, 0) gives -Rx and (0, Ry) gives Ry. Each quadrant starts
// QuadrantSpan further on, so the measure keeps growing all the way round.
std::int64_t Measure(std::int64_t u, std::int64_t v) {
  if (u >= 0 && v >= 0) return v - u;
  if (u < 0 && v >= 0) return QuadrantSpan - u - v;
  if (u < 0) return 2 * QuadrantSpan + u - v;
  return 3 * QuadrantSpan + u + v;
}

// round(sin(a°) * 8192) for a = 0..359.
const std::array<std::int32_t, 360>& SineTable() {
  // Built once, on first use.
  static const std::array<std::int32_t, 360> table = [] {
    std::array<std::int32_t, 360> t{};
    for (std::size_t a = 0; a < t.size(); ++a)
      t[a] = static_cast<std::int32_t>(
          std::lround(std::sin(static_cast<double>(a) * std::numbers::pi / 180.0) * 8192.0));
    return t;
  }();
  return table;
}

// Maps any angle into 0 to 359. For example, -30 gives 330, and 720 gives 0.
std::int32_t ReduceAngle(std::int64_t angle) {
  return static_cast<std::int32_t>(((angle % 360) + 360) % 360);
}

struct TOffset {
  std::int64_t U, V;
  bool operator==(const TOffset&) const = default;
};

// Cosine is read as the sine of the angle plus 90. The shift by 13 undoes the 8192 scale, rounding
// negative values downward. For example, angle 90 gives u = 0, v = ry.
TOffset AngleOffset(std::int32_t angle, std::int64_t rx, std::int64_t ry) {
  const auto& sine = SineTable();
  const std::int64_t cosine = sine[static_cast<std::size_t>((angle + 90) % 360)];
  return {(cosine * rx) >> 13, (sine[static_cast<std::size_t>(angle)] * ry) >> 13};
}

// Plots (u, v) in its four mirror positions (two on an axis) where accept
// lets it.
template <class Accept>
void PlotMirrored(std::int64_t cx, std::int64_t cy, std::int64_t u, std::int64_t v, Accept accept) {
  // v counts upward, so it is subtracted from cy.
  const auto plot = [&](std::int64_t du, std::int64_t dv) {
    const std::int64_t x = cx + du, y = cy - dv;
    if (InsideClip(x, y) && accept(du, dv))
      PutPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), gDraw.Color);
  };
  plot(u, v);
  // Offsets on an axis have only two mirror images, so no pixel is plotted twice.
  if (u != 0) plot(-u, v);
  if (v != 0) plot(u, -v);
  if (u != 0 && v != 0) plot(-u, -v);
}

template <class Accept>
void WalkEllipse(std::int64_t cx, std::int64_t cy, std::int64_t rx, std::int64_t ry, Accept accept) {
  const TEllipse e(rx, ry);
  std::int64_t from, to;
  // The flat part, one pixel per column offset, with its height from RoundY.
  if (VisibleOffsets(cx, gDraw.ClipLeft, gDraw.ClipRight, e.LastColumn(), from, to))
    for (std::int64_t u = from; u <= to; ++u) PlotMirrored(cx, cy, u, e.RoundY(u), accept);
  // The steep part, one pixel per row offset, with its width from RoundX. Only offsets that can
  // reach the clip rectangle are visited.
  if (VisibleOffsets(cy, gDraw.ClipTop, gDraw.ClipBottom, e.LastRow(), from, to))
    for (std::int64_t v = from; v <= to; ++v) PlotMirrored(cx, cy, e.RoundX(v), v, accept);
}

// The box includes cx + rx and cy + ry, which is why the left and top tests use a strict <.
bool BoxMissesClip(std::int64_t cx, std::int64_t cy, std::int64_t rx, std::int64_t ry) {
  return cx + rx < gDraw.ClipLeft || cx - rx >= gDraw.ClipRight || cy + ry < gDraw.ClipTop ||
         cy - ry >= gDraw.ClipBottom;
}

// ---- Colours ------------------------------------------------------------------------

TColor QuadColor(const TRGBQuad& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }
TRGBQuad ColorQuad(TColor c) { return {GetBValue(c), GetGValue(c), GetRValue(c), 0}; }
TPaletteEntry ColorEntry(TColor c, std::uint8_t flags) {
  return {GetRValue(c), GetGValue(c), GetBValue(c), flags};
}
TColor EntryColor(const TPaletteEntry& e) { return RGB(e.peRed, e.peGreen, e.peBlue); }

// Squared RGB distance, at most 3 * 255² = 195075, well inside 32 bits.
std::int32_t ColorDistance(TColor a, TColor b) {
  const std::int32_t dr = GetRValue(a) - GetRValue(b);
  const std::int32_t dg = GetGValue(a) - GetGValue(b);
  const std::int32_t db = GetBValue(a) - GetBValue(b);
  return dr * dr + dg * dg + db * db;
}

// The first colour-table entry nearest to rgb. Animated entries, from
// firstAnimated up to entry 246, are left out: their colours change, and
// whatever was matched to them would change along.
std::uint8_t NearestQuad(const std::array<TRGBQuad, 256>& table, std::int32_t firstAnimated, TColor rgb) {
  std::size_t best = 0;
  std::int32_t bestDistance = std::numeric_limits<std::int32_t>::max();
  // The loop stops at the first exact match, so ties go to the lowest index.
  for (std::size_t i = 0; i < table.size() && bestDistance > 0; ++i) {
    if (static_cast<std::int32_t>(i) >= firstAnimated && i < 247) continue;
    const std::int32_t d = ColorDistance(rgb, QuadColor(table[i]));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// Pixels beyond this are refused rather than risking the process.
constexpr std::int64_t MaxDIBBytes = std::numeric_limits<std::int32_t>::max();

// Zero-filled pixels in the header's layout; the stride comes from the width and depth.
TKoDIBSection NewSection(const TBitmapInfoHeader& header) {
  TKoDIBSection section;
  section.Width = header.biWidth;
  section.Height = std::abs(header.biHeight);
  section.BitsPerPixel = header.biBitCount;
  const std::int64_t stride =
      KoDIB::BytesPerScanline(static_cast<std::int64_t>(section.Width) * section.BitsPerPixel);
  // Refuses a buffer larger than MaxDIBBytes before allocating it.
  if (stride * section.Height > MaxDIBBytes) throw EOutOfResources("Out of system resources");
  section.Stride = static_cast<std::int32_t>(stride);
  section.Bits.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(section.Height), 0);
  return section;
}

} // namespace

// ---- The surface ordinary canvas drawing goes to -----------------------------------------

// The DIB as a canvas surface: colours are stored as RGB at 24 bits and as
// the nearest colour-table index at 8 bits. Painting stores only the pixels
// it touched, so animated entries that nothing painted over stay.
class TKoDIBCanvas::TSurface : public TDibSurface {
public:
  // Drops the colour remembered for the last match, since the table may differ.
  void Bind(TKoDIBSection* section, const TBitmapInfo* info, std::int32_t firstAnimated) {
    FSection = section;
    FInfo = info;
    FFirstAnimated = firstAnimated;
    Forget();
  }
  // The colour table changed under the surface (animation, re-creation).
  void Forget() { FHaveLast = false; }

  // Reports a size of 0 while it is unbound or the DIB is empty.
  std::int32_t Width() const override { return Valid() ? FSection->Width : 0; }
  std::int32_t Height() const override { return Valid() ? FSection->Height : 0; }

  // Reads colours straight from the row; the canvas clips the request before it gets here.
  void ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count, TColor* pixels) const override {
    const std::uint8_t* row = FSection->Row(y);
    for (std::int32_t i = 0; i < count; ++i) pixels[i] = PixelColor(row, x + i);
  }

  void WritePixels(std::int32_t x, std::int32_t y, std::int32_t count, const TColor* pixels) override {
    std::uint8_t* row = FSection->Row(y);
    // The top byte of a colour is cut off, so a colour-table index is never looked up with flag
    // bits set.
    for (std::int32_t i = 0; i < count; ++i) StorePixel(row, x + i, pixels[i] & 0xFFFFFFu);
  }

private:
  bool Valid() const { return FSection && FInfo && !FSection->Empty(); }

  TColor PixelColor(const std::uint8_t* row, std::int32_t x) const {
    if (FSection->BitsPerPixel == 8) return QuadColor(FInfo->bmiColors[row[x]]);
    return Get24(row + static_cast<std::ptrdiff_t>(x) * 3);
  }

  // At 24 bits the colour is stored as it is; only 8-bit storage needs the table search.
  void StorePixel(std::uint8_t* row, std::int32_t x, TColor rgb) {
    if (FSection->BitsPerPixel != 8) return Put24(row + static_cast<std::ptrdiff_t>(x) * 3, rgb);
    // Neighbouring pixels mostly repeat a colour: remember the last match.
    if (!FHaveLast || rgb != FLastColor) {
      FLastColor = rgb;
      FLastIndex = NearestQuad(FInfo->bmiColors, FFirstAnimated, rgb);
      FHaveLast = true;
    }
    row[x] = FLastIndex;
  }

  TKoDIBSection* FSection = nullptr;
  const TBitmapInfo* FInfo = nullptr;
  // 256 means no animated entries: the skip test in NearestQuad then never applies.
  std::int32_t FFirstAnimated = 256;
  bool FHaveLast = false;
  TColor FLastColor = 0;
  std::uint8_t FLastIndex = 0;
};

// ---- TKoDIBCanvas ---------------------------------------------------------------------

TCriticalSection& KoDIBDrawLock() {
  // One lock shared by every canvas, guarding gDraw and gSaved.
  static TCriticalSection lock;
  return lock;
}

// A changed background picture rebuilds the DIB straight away.
TKoDIBCanvas::TKoDIBCanvas() : FBackGroundBitmap(std::make_unique<TBitmap>()) {
  FBackGroundBitmap->OnChange = [this](TObject*) { RecreateDIB(); };
  CreateHandle();
}

// EndDrawing(false) is used so that no change notice goes out from the destructor.
TKoDIBCanvas::~TKoDIBCanvas() {
  // A canvas going away in the middle of drawing must not leave its bits
  // published or the lock held.
  while (FDrawCount > 0) EndDrawing(false);
  // Detached first, so that the freeing below cannot trigger a rebuild.
  FBackGroundBitmap->OnChange = nullptr;
  SetSurface(nullptr);
  FreeDIB();
}

void TKoDIBCanvas::RequireIdle() const {
  // Refuses while this canvas is between BeginDraw and EndDraw, whose published geometry points
  // into the current buffers.
  if (FDrawCount > 0) throw EKoDIBError(SKoDIBRecreateWhileDrawing);
}

void TKoDIBCanvas::CreateHandle() {
  if (!FDC) {
    // A new surface always needs a DIB behind it, so a rebuild is marked.
    FDC = std::make_unique<TSurface>();
    FRecreate = true;
  }
  if (FRecreate)
    RecreateDIB();
  else if (!FDIB.Empty())
    SetSurface(FDC.get());
}

// Only the size matters here; the position arguments are ignored. Negative sizes become 0.
void TKoDIBCanvas::SetExtent(std::int32_t, std::int32_t, std::int32_t width, std::int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == FWidth && height == FHeight) return;
  FWidth = width;
  FHeight = height;
  // The clip rectangle resets to the whole new extent.
  FClipRect = {0, 0, width, height};
  SetSurface(nullptr);
  // Rebuilt lazily, by the next BeginDraw or CreateHandle, so several resizes cost one build.
  FRecreate = true;
}

void TKoDIBCanvas::SetBitsPerPixel(std::int32_t value) {
  // A call with the current depth returns here, before any check.
  if (value == FBitsPerPixel) return;
  if (value != 8 && value != 24) throw EKoDIBError(SKoDIBBitLength);
  RequireIdle();
  FBitsPerPixel = value;
  RecreateDIB();
}

void TKoDIBCanvas::SetBackGroundBitmap(TBitmap* value) {
  RequireIdle();
  FBackGroundBitmap->Assign(value);
}

void TKoDIBCanvas::SetStretchBackGround(bool value) {
  if (value == FStretchBackGround) return;
  // Without a picture the stretch flag changes nothing drawn, so there is no rebuild and no need
  // to be idle.
  if (!FBackGroundBitmap->Empty()) RequireIdle();
  FStretchBackGround = value;
  if (!FBackGroundBitmap->Empty()) RecreateDIB();
}

void TKoDIBCanvas::SetPaletteRealize(bool value) {
  if (value == FPaletteRealize) return;
  RequireIdle();
  FPaletteRealize = value;
  RecreateDIB();
}

void TKoDIBCanvas::SetLogPalette(const TLogPalette* logPalette) {
  RequireIdle();
  FLogPalette.reset();
  // A null palette, one older than 0x300 or one with more than 256 entries leaves no custom
  // palette.
  if (logPalette && logPalette->palVersion >= 0x300 && logPalette->palNumEntries < 257)
    FLogPalette = std::make_unique<TLogPalette>(*logPalette);
  RecreateDIB();
}

void TKoDIBCanvas::SetAnimatedColorCount(std::int32_t value) {
  // The range is checked before the no-change test, so an out-of-range value always raises.
  if (value < 0 || value > MaxAnimatedColors) throw EKoDIBError(SKoDIBAnimatedCount);
  if (value == FRequestedAnimatedCount) return;
  RequireIdle();
  FRequestedAnimatedCount = value;
  RecreateDIB();
}

void TKoDIBCanvas::RecreateDIB() {
  // While drawing, the published geometry points into the current DIB, so it must not be swapped.
  if (FDrawCount > 0) {
    // Made once drawing has ended.
    FRecreate = true;
    throw EKoDIBError(SKoDIBRecreateWhileDrawing);
  }
  // Built aside and swapped in, so that a failure keeps the old DIB; the
  // mark stays until a build succeeds.
  FRecreate = true;
  CreateDIB();
}

void TKoDIBCanvas::FreeDIB() {
  FBackDIB = {};
  FDIB = {};
  FPalette.reset();
  FBitmapInfo.reset();
  // A new generation here means the nearest-colour cache cannot return indexes into the freed
  // table.
  ColorTableChanged();
  // Unbound surfaces report size 0; 256 means no animated entries.
  if (FDC) FDC->Bind(nullptr, nullptr, 256);
}

std::unique_ptr<TLogPalette> TKoDIBCanvas::BuildPalette() {
  // Starts from the static colours; the middle entries stay black unless filled below.
  std::unique_ptr<TLogPalette> palette = KoDIB::CreateSystemPalette();
  auto& entries = palette->palPalEntry;
  // A background picture takes precedence over a custom palette.
  if (!FBackGroundBitmap->Empty()) {
    // A picture without a colour table is shown through a colour cube.
    const std::vector<TColor>& own = FBackGroundBitmap->Palette();
    // DefaultPalette(8) gives the colour cube mentioned above.
    const std::vector<TColor> colors = own.empty() ? DefaultPalette(8) : own;
    // Fills entries 10 to 244 from the picture's colours, with the same index, as far as the
    // picture has them.
    for (std::size_t i = 10; i < std::min<std::size_t>(245, colors.size()); ++i)
      entries[i] = ColorEntry(colors[i], 0);
  } else if (FLogPalette) {
    // Only the entries the custom palette has, and none past entry 246.
    const std::size_t count = std::min<std::size_t>(FLogPalette->palNumEntries, 247);
    for (std::size_t i = 10; i < count; ++i) {
      entries[i] = FLogPalette->palPalEntry[i];
      // PC_NOCOLLAPSE goes on each copied entry, whatever flags the custom palette had.
      entries[i].peFlags = PC_NOCOLLAPSE;
    }
  }
  return palette;
}

namespace {

// The smallest RGB value, counting from 0, that no palette entry has.
TColor FindFreeColor(const TLogPalette& palette) {
  // For example, used colours {0, 0, 1, 3} give candidate 2.
  std::vector<TColor> used;
  used.reserve(palette.palPalEntry.size());
  for (const TPaletteEntry& e : palette.palPalEntry) used.push_back(EntryColor(e));
  std::sort(used.begin(), used.end());
  TColor candidate = 0;
  for (TColor c : used) {
    if (c > candidate) break;
    if (c == candidate) ++candidate;
  }
  return candidate;
}

} // namespace

void TKoDIBCanvas::CreateDIB() {
  if (!FDC) return;
  // Orientation 1 gives a bottom-up layout, the one RowOf reads.
  std::unique_ptr<TBitmapInfo> info = KoDIB::CreateBitmapInfo(FBitsPerPixel, 1, FWidth, FHeight, false);
  std::unique_ptr<TLogPalette> palette = BuildPalette();

  std::vector<TColor> animated;
  std::int32_t firstAnimated = 256;
  if (FRequestedAnimatedCount > 0) {
    // For example, 4 animated colours occupy entries 243 to 246.
    firstAnimated = 247 - FRequestedAnimatedCount;
    for (std::int32_t i = firstAnimated; i < 247; ++i) {
      // Each free colour is written into the palette before the next search, so the animated
      // entries get different colours.
      const TColor color = FindFreeColor(*palette);
      palette->palPalEntry[static_cast<std::size_t>(i)] = ColorEntry(color, PC_RESERVED);
      animated.push_back(color);
    }
  }
  // The colour table mirrors the finished palette entry by entry, animated entries included.
  for (std::size_t i = 0; i < info->bmiColors.size(); ++i)
    info->bmiColors[i] = ColorQuad(EntryColor(palette->palPalEntry[i]));

  TKoDIBSection back;
  if (!FBackGroundBitmap->Empty()) {
    back = NewSection(info->bmiHeader);
    // The picture is drawn once into a separate buffer, which DrawBackground copies from on each
    // frame.
    DrawBackGroundInto(back, *info, firstAnimated);
  }
  // All zero: black at 24 bits and entry 0 (black) at 8.
  TKoDIBSection dib = NewSection(info->bmiHeader);

  // Nothing is stored until both buffers exist, so a failed allocation above leaves the old DIB
  // and its palette in place.
  FBitmapInfo = std::move(info);
  FPalette = std::move(palette);
  FBackDIB = std::move(back);
  FDIB = std::move(dib);
  FAnimatedColors = std::move(animated);
  FFirstAnimatedIndex = firstAnimated;
  ColorTableChanged();
  FDC->Bind(&FDIB, FBitmapInfo.get(), FFirstAnimatedIndex);
  SetSurface(FDC.get());
  // Cleared only after the new DIB is bound.
  FRecreate = false;
}

void TKoDIBCanvas::DrawBackGroundInto(TKoDIBSection& section, const TBitmapInfo& info,
                                      std::int32_t firstAnimated) {
  // A temporary surface over the background buffer, so the live surface and its colour cache stay
  // untouched.
  TSurface surface;
  surface.Bind(&section, &info, firstAnimated);
  TCanvas target;
  target.SetSurface(&surface);
  TBitmap& picture = *FBackGroundBitmap;
  TCanvas* source = picture.Canvas();
  if (FStretchBackGround) {
    StretchBlt(&target, 0, 0, FWidth, FHeight, source, 0, 0, picture.Width(), picture.Height(), SRCCOPY);
    return;
  }
  // Tiles from the top-left corner. For example, a width of 250 with a 100-pixel picture starts
  // tiles at 0, 100 and 200.
  for (std::int64_t x = 0; x < FWidth; x += picture.Width())
    for (std::int64_t y = 0; y < FHeight; y += picture.Height())
      BitBlt(&target, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), picture.Width(),
             picture.Height(), source, 0, 0, SRCCOPY);
}

std::uint8_t TKoDIBCanvas::NearestIndex(TColor rgb) const {
  // No colour table yet: index 0.
  if (!FBitmapInfo) return 0;
  // The cache packs only 24 bits of colour, so values with a top byte set are looked up directly.
  if ((rgb & ~0xFFFFFFu) != 0) return NearestQuad(FBitmapInfo->bmiColors, FFirstAnimatedIndex, rgb);
  const std::uint64_t generation = FTableGeneration.load(std::memory_order_acquire);
  for (const auto& entry : FNearestCache) {
    const std::uint64_t e = entry.load(std::memory_order_relaxed);
    // An entry holds the generation above bit 32, the index in bits 24 to 31 and the RGB value
    // below. Only entries of the current generation count.
    if ((e >> 32) == generation && (e & 0xFFFFFFu) == rgb) return static_cast<std::uint8_t>(e >> 24);
  }
  const std::uint8_t index = NearestQuad(FBitmapInfo->bmiColors, FFirstAnimatedIndex, rgb);
  // Slots are replaced round-robin; a race between threads can only cost a repeated search.
  const std::uint32_t slot = FNearestNext.fetch_add(1, std::memory_order_relaxed) % FNearestCache.size();
  FNearestCache[slot].store((generation << 32) | (std::uint64_t{index} << 24) | rgb, std::memory_order_relaxed);
  return index;
}

void TKoDIBCanvas::ColorTableChanged() {
  // Generation 0 is that of the empty entries.
  if (FTableGeneration.fetch_add(1, std::memory_order_acq_rel) + 1 == 0) FTableGeneration.store(1);
}

std::uint32_t TKoDIBCanvas::ColorToPixel(TColor color) const {
  const TColor rgb = ColorToDrawRGB(color);
  // The same conversion as SetDrawRGB, for callers that store the value themselves.
  return FBitsPerPixel > 8 ? rgb : NearestIndex(rgb);
}

void TKoDIBCanvas::SetDrawColor(TColor color) { SetDrawRGB(ColorToDrawRGB(color)); }

void TKoDIBCanvas::SetDrawRGB(TColor rgb) {
  // Ignored unless this canvas is being drawn on.
  if (!IsDrawingOn(this)) return;
  rgb &= 0xFFFFFFu;
  SetDrawPixel(gDraw.BitsPerPixel > 8 ? rgb : NearestIndex(rgb));
}

void TKoDIBCanvas::SetDrawPixel(std::uint32_t value) {
  if (!IsDrawingOn(this)) return;
  // For example, index 0x2A becomes 0x2A2A2A2A, so DIB_Clear can memset it.
  gDraw.Color = gDraw.BitsPerPixel > 8 ? value : (value & 0xFFu) * 0x01010101u;
}

void TKoDIBCanvas::DrawTo(TCanvas* dc, const TRect& rect, std::int32_t srcY, std::int32_t srcX) {
  // Ensures a surface first; a null target does nothing.
  if (!AcquireSurface() || !dc) return;
  // Selecting and realizing the palette changes nothing on a true-colour
  // screen; the copy reads only what lies inside the DIB.
  BitBlt(dc, rect.Left, rect.Top, rect.Right, rect.Bottom, this, srcX, srcY, SRCCOPY);
}

void TKoDIBCanvas::BeginDraw() {
  TCriticalSection& lock = KoDIBDrawLock();
  // Held from here to the matching EndDraw, so only one thread draws at a time.
  lock.Enter();
  try {
    Changing();
    // A pending rebuild happens before the geometry is read. In a nested BeginDraw on the same
    // canvas it raises, and the lock is given back.
    if (FRecreate) RecreateDIB();
    // Saved before anything else can fail, so the matching EndDraw can restore it.
    gSaved.push_back(gDraw);
  } catch (...) {
    lock.Leave();
    throw;
  }
  TGeometry g;
  g.Owner = this;
  g.BitsPerPixel = FDIB.BitsPerPixel;
  g.BytesPerPixel = FDIB.BitsPerPixel / 8;
  g.Width = FDIB.Width;
  g.Height = FDIB.Height;
  g.Stride = FDIB.Stride;
  // Negative step: moving down the picture moves backward in memory.
  g.RowStep = -FDIB.Stride;
  g.Bits = Bits();
  // The clip rectangle is cut to the DIB so that the primitives never address outside the buffer.
  g.ClipLeft = std::max(FClipRect.Left, 0);
  g.ClipTop = std::max(FClipRect.Top, 0);
  g.ClipRight = std::min(FClipRect.Right, FDIB.Width);
  g.ClipBottom = std::min(FClipRect.Bottom, FDIB.Height);
  gDraw = g;
  ++FDrawCount;
}

void TKoDIBCanvas::EndDraw() { EndDrawing(true); }

void TKoDIBCanvas::EndDrawing(bool notify) {
  // An EndDraw without its BeginDraw must not release a lock it never took.
  if (FDrawCount == 0) return;
  struct TLeave {
    // Releases the lock on every path from here, including when Changed raises.
    ~TLeave() { KoDIBDrawLock().Leave(); }
  } leave;
  --FDrawCount;
  // The geometry of the enclosing BeginDraw, or of no canvas, becomes current again.
  gDraw = gSaved.back();
  gSaved.pop_back();
  if (notify) Changed();
}

TKoDIBDrawScope::~TKoDIBDrawScope() {
  // No change notice for a drawing that failed, and nothing thrown while
  // unwinding.
  FCanvas.EndDrawing(std::uncaught_exceptions() == FExceptions);
}

// ---- Animated colours ---------------------------------------------------------------------

void TKoDIBCanvas::RequirePaletteEntries() const {
  // A 24-bit DIB has no colour table to read.
  if (!FBitmapInfo || !FPalette || FDIB.BitsPerPixel != 8) throw EKoDIBError(SKoDIBGetPalette);
}

void TKoDIBCanvas::SetAnimatedColor(std::int32_t n, TColor color) {
  // n counts from the first animated entry: 0 is entry FFirstAnimatedIndex.
  if (n < 0 || n >= AnimatedColorCount()) throw EKoDIBError(SKoDIBAnimatedIndex);
  const TColor rgb = ColorToDrawRGB(color);
  // Inside a batch only the collected list changes; EndAnimate writes it into the table.
  if (FAnimateCount > 0) {
    // A batch begun before the count grew has a shorter list; those colours are dropped.
    if (static_cast<std::size_t>(n) < FCollectedColors.size())
      FCollectedColors[static_cast<std::size_t>(n)] = rgb;
    return;
  }
  RequirePaletteEntries();
  const auto index = static_cast<std::size_t>(FFirstAnimatedIndex + n);
  FBitmapInfo->bmiColors[index] = ColorQuad(rgb);
  FPalette->palPalEntry[index] = ColorEntry(rgb, PC_RESERVED);
  // The colour table, the palette and the canvas's own list are kept in step.
  FAnimatedColors[static_cast<std::size_t>(n)] = rgb;
  ColorTableChanged();
  // The surface's remembered match may have pointed at this entry.
  FDC->Forget();
}

void TKoDIBCanvas::BeginAnimate() {
  // Only the outermost call takes the snapshot. Without animated colours there is nothing to
  // collect.
  if (++FAnimateCount != 1 || AnimatedColorCount() == 0) return;
  try {
    RequirePaletteEntries();
  } catch (...) {
    // The count is undone so that a failed start does not leave a batch open.
    --FAnimateCount;
    throw;
  }
  FCollectedColors.clear();
  // The batch starts from the current colours, so entries that are not set keep them.
  for (std::int32_t i = 0; i < AnimatedColorCount(); ++i)
    FCollectedColors.push_back(
        QuadColor(FBitmapInfo->bmiColors[static_cast<std::size_t>(FFirstAnimatedIndex + i)]));
}

void TKoDIBCanvas::EndAnimate() {
  // Unbalanced calls are ignored, so that the batch cannot stay open.
  if (FAnimateCount == 0) return;
  if (--FAnimateCount != 0) return;
  // The list is taken out before any check, so a failure below still leaves no stale batch.
  const std::vector<TColor> collected = std::exchange(FCollectedColors, {});
  if (AnimatedColorCount() == 0) return;
  if (!FBitmapInfo || !FPalette || FDIB.BitsPerPixel != 8) throw EKoDIBError(SKoDIBSetPalette);
  // The count may have changed inside the batch: never past either list.
  const std::size_t count = std::min(collected.size(), FAnimatedColors.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto index = static_cast<std::size_t>(FFirstAnimatedIndex) + i;
    FBitmapInfo->bmiColors[index] = ColorQuad(collected[i]);
    FPalette->palPalEntry[index] = ColorEntry(collected[i], PC_RESERVED);
    FAnimatedColors[i] = collected[i];
  }
  // The colour cache and the surface's last match are dropped once for the whole batch.
  ColorTableChanged();
  FDC->Forget();
}

// ---- Primitives -------------------------------------------------------------------------

void DIB_SetPixel(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y, std::uint32_t value) {
  // value is a raw pixel: a palette index at 8 bits, an RGB value at 24.
  if (IsDrawingOn(canvas) && InsideClip(x, y)) PutPixel(x, y, value);
}

std::int32_t DIB_GetPixel(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y) {
  // -1 means nothing was read: the canvas is not being drawn or the point is clipped.
  if (!IsDrawingOn(canvas) || !InsideClip(x, y)) return -1;
  const std::uint8_t* row = RowOf(y);
  if (gDraw.BytesPerPixel == 1) return row[x];
  return static_cast<std::int32_t>(Get24(row + static_cast<std::ptrdiff_t>(x) * 3));
}

void DIB_MoveTo(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y) {
  if (!IsDrawingOn(canvas)) return;
  gDraw.PenX = x;
  gDraw.PenY = y;
}

void DIB_LineTo(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y) {
  if (!IsDrawingOn(canvas)) return;
  // The end pixel is left out by WalkLine only when it is the right end of the line.
  DIB_Line(canvas, gDraw.PenX, gDraw.PenY, x, y);
  gDraw.PenX = x;
  gDraw.PenY = y;
}

void DIB_Line(TKoDIBCanvas* canvas, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  if (!IsDrawingOn(canvas)) return;
  const std::uint32_t color = gDraw.Color;
  // The colour is taken once, before the walk.
  WalkLine(x1, y1, x2, y2, [color](std::int32_t x, std::int32_t y) { PutPixel(x, y, color); });
}

void DIB_XorLine(TKoDIBCanvas* canvas, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  if (!IsDrawingOn(canvas)) return;
  // The complement of the current colour is XORed in, and a second pass restores the pixels.
  const std::uint32_t value = ~gDraw.Color;
  WalkLine(x1, y1, x2, y2, [value](std::int32_t x, std::int32_t y) { XorPixel(x, y, value); });
}

void DIB_HLine(TKoDIBCanvas* canvas, std::int32_t x1, std::int32_t x2, std::int32_t y) {
  if (IsDrawingOn(canvas)) SolidHSpan(x1, x2, y);
}

void DIB_DashedHLine(TKoDIBCanvas* canvas, std::int32_t x1, std::int32_t x2, std::int32_t y) {
  // Spans shorter than 4 pixels are not drawn at all.
  if (!IsDrawingOn(canvas) || std::abs(static_cast<std::int64_t>(x2) - x1) < 4) return;
  // Four pixels on, four off, counted from the left end.
  PatternHSpan(x1, x2, y, [](std::int64_t i) { return i % 8 < 4; });
}

void DIB_DottedHLine(TKoDIBCanvas* canvas, std::int32_t x1, std::int32_t x2, std::int32_t y,
                     std::int32_t gap) {
  if (!IsDrawingOn(canvas)) return;
  DottedHSpan(x1, x2, y, DotPeriod(gap));
}

void DIB_VLine(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y1, std::int32_t y2) {
  if (IsDrawingOn(canvas)) SolidVSpan(x, y1, y2);
}

void DIB_DashedVLine(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y1, std::int32_t y2) {
  if (!IsDrawingOn(canvas)) return;
  // The same pattern as the horizontal dashes, counted from the upper end.
  PatternVSpan(x, y1, y2, [](std::int64_t i) { return i % 8 < 4; });
}

void DIB_DottedVLine(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y1, std::int32_t y2,
                     std::int32_t gap) {
  if (!IsDrawingOn(canvas)) return;
  DottedVSpan(x, y1, y2, DotPeriod(gap));
}

void DIB_XorVLine(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y1, std::int32_t y2) {
  // XORs with the drawing colour, while DIB_InvertVLine XORs with its complement.
  if (IsDrawingOn(canvas)) XorColumn(x, y1, y2, gDraw.Color);
}

void DIB_InvertVLine(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y1, std::int32_t y2) {
  if (IsDrawingOn(canvas)) XorColumn(x, y1, y2, ~gDraw.Color);
}

void DIB_CopyColumn(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y, const std::uint8_t* bytes,
                    std::int32_t count) {
  // Only 8-bit DIBs take a column of raw bytes; at 24 bits nothing is copied.
  if (!IsDrawingOn(canvas) || gDraw.BytesPerPixel != 1 || !bytes || count <= 0) return;
  std::int32_t from, to;
  if (!ClipVSpan(x, y, static_cast<std::int64_t>(y) + count, from, to)) return;
  // At most count rows are visible, so the array is never read past.
  for (std::int32_t row = from; row < to; ++row) RowOf(row)[x] = bytes[row - from];
}

void DIB_FrameRect(TKoDIBCanvas* canvas, std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) {
  if (!IsDrawingOn(canvas)) return;
  // Right and bottom are exclusive, so the edges lie at right - 1 and bottom - 1. For example, (0,
  // 0, 4, 3) frames columns 0 to 3 and rows 0 to 2.
  SolidHSpan(left, right, top);
  SolidHSpan(left, right, static_cast<std::int64_t>(bottom) - 1);
  SolidVSpan(left, top, bottom);
  SolidVSpan(static_cast<std::int64_t>(right) - 1, top, bottom);
}

void DIB_FillRect(TKoDIBCanvas* canvas, const TRect& rect) {
  TRect r;
  if (!IsDrawingOn(canvas) || !ClipRect(rect, r)) return;
  // Corners in any order; ClipRect sorts them.
  for (std::int32_t y = r.Top; y < r.Bottom; ++y) FillSpan(y, r.Left, r.Right, gDraw.Color);
}

void DIB_XorRect(TKoDIBCanvas* canvas, const TRect& rect) {
  TRect r;
  if (!IsDrawingOn(canvas) || !ClipRect(rect, r)) return;
  for (std::int32_t y = r.Top; y < r.Bottom; ++y) XorSpan(y, r.Left, r.Right, gDraw.Color);
}

void DIB_FillRectDotted(TKoDIBCanvas* canvas, const TRect& rect, bool dotted) {
  // With dotted false the whole rectangle is filled.
  if (!dotted) return DIB_FillRect(canvas, rect);
  TRect r;
  if (!IsDrawingOn(canvas) || !ClipRect(rect, r)) return;
  // The grid is anchored to the unclipped top-left corner, so clipping does not shift it.
  const std::int64_t left = std::min(rect.Left, rect.Right), top = std::min(rect.Top, rect.Bottom);
  for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
    // Every other row and every other column: one pixel in four.
    if ((y - top) % 2 != 0) continue;
    for (std::int32_t x = r.Left; x < r.Right; ++x)
      if ((x - left) % 2 == 0) PutPixel(x, y, gDraw.Color);
  }
}

void DIB_Clear(TKoDIBCanvas* canvas) {
  if (!IsDrawingOn(canvas)) return;
  if (gDraw.BytesPerPixel == 1) {
    // RowOf(Height - 1) is the start of the buffer. The whole buffer, row padding included, takes
    // the colour, whatever the clip rectangle.
    std::memset(RowOf(gDraw.Height - 1), static_cast<std::uint8_t>(gDraw.Color),
                static_cast<std::size_t>(gDraw.Stride) * static_cast<std::size_t>(gDraw.Height));
    return;
  }
  // At 24 bits, full rows each, again ignoring the clip rectangle.
  for (std::int32_t y = 0; y < gDraw.Height; ++y) FillSpan(y, 0, gDraw.Width, gDraw.Color);
}

namespace {

// Clips [at, at + count) to [lo, hi), moving the partner's origin with it so
// that source and destination stay aligned.
void ClipBlock(std::int64_t& at, std::int64_t& partner, std::int64_t& count, std::int32_t lo,
               std::int32_t hi) {
  // For example, at = -3, partner = 10, count = 8, lo = 0 gives at = 0, partner = 13, count = 5.
  if (at < lo) {
    count -= lo - at;
    partner += lo - at;
    at = lo;
  }
  // The count may end at or below 0, which the caller treats as nothing to copy.
  count = std::min(count, hi - at);
}

} // namespace

void DIB_CopyRect(TKoDIBCanvas* canvas, const std::uint8_t* sourceBits, std::int32_t sx, std::int32_t sy,
                  std::int32_t width, std::int32_t height, std::int32_t dx, std::int32_t dy) {
  // sourceBits must have the canvas's layout (its height, stride and depth), as sourceRow reads it
  // that way.
  if (!IsDrawingOn(canvas) || !sourceBits || width <= 0 || height <= 0) return;
  std::int64_t sX = sx, sY = sy, dX = dx, dY = dy, w = width, h = height;
  // The destination is clipped first, then the source, since the source buffer shares the canvas
  // geometry; each cut moves the partner along.
  ClipBlock(dX, sX, w, gDraw.ClipLeft, gDraw.ClipRight);
  ClipBlock(dY, sY, h, gDraw.ClipTop, gDraw.ClipBottom);
  ClipBlock(sX, dX, w, gDraw.ClipLeft, gDraw.ClipRight);
  ClipBlock(sY, dY, h, gDraw.ClipTop, gDraw.ClipBottom);
  if (w <= 0 || h <= 0) return;
  const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(w) * gDraw.BytesPerPixel;
  const auto sourceRow = [&](std::int64_t y) {
    return sourceBits + static_cast<std::ptrdiff_t>(gDraw.Height - 1 - y) * gDraw.Stride +
           static_cast<std::ptrdiff_t>(sX) * gDraw.BytesPerPixel;
  };
  const auto copyRow = [&](std::int64_t i) {
    std::uint8_t* to =
        RowOf(static_cast<std::int32_t>(dY + i)) + static_cast<std::ptrdiff_t>(dX) * gDraw.BytesPerPixel;
    std::memmove(to, sourceRow(sY + i), static_cast<std::size_t>(bytes));
  };
  // Rows in the order that keeps a move within one buffer intact; memmove
  // takes care of the direction within a row.
  if (dY > sY)
    for (std::int64_t i = h - 1; i >= 0; --i) copyRow(i);
  else
    for (std::int64_t i = 0; i < h; ++i) copyRow(i);
}

void DIB_Arc(TKoDIBCanvas* canvas, std::int32_t cx, std::int32_t cy, std::int32_t startAngle,
             std::int32_t endAngle, std::int32_t rx, std::int32_t ry) {
  // Nothing is drawn for a zero radius or equal start and end angles.
  if (!IsDrawingOn(canvas) || rx <= 0 || ry <= 0 || endAngle == startAngle) return;
  if (BoxMissesClip(cx, cy, rx, ry)) return;
  const std::int32_t start = ReduceAngle(startAngle), end = ReduceAngle(endAngle);
  // The counter-clockwise sweep from start to end; 0 for whole turns.
  const std::int32_t sweep = ReduceAngle(static_cast<std::int64_t>(end) - start);
  const TOffset s = AngleOffset(start, rx, ry), e = AngleOffset(end, rx, ry);
  const auto all = [](std::int64_t, std::int64_t) { return true; };
  const auto startPoint = [&] {
    if (InsideClip(static_cast<std::int64_t>(cx) + s.U, static_cast<std::int64_t>(cy) - s.V))
      PutPixel(static_cast<std::int32_t>(cx + s.U), static_cast<std::int32_t>(cy - s.V), gDraw.Color);
  };
  // A whole turn, for example 0 to 360, draws the full ellipse.
  if (sweep == 0) return WalkEllipse(cx, cy, rx, ry, all);
  // Small radii can give both angles the same offset: a short arc becomes one pixel, one of 350
  // degrees or more the full ellipse.
  if (s == e) return sweep < 350 ? startPoint() : WalkEllipse(cx, cy, rx, ry, all);
  // A sweep under 2 degrees is drawn as its start point.
  if (sweep < 2) return startPoint();
  const std::int64_t ms = Measure(s.U, s.V), me = Measure(e.U, e.V);
  // Different angles can still give the same measure; a sweep of half a turn or more is then drawn
  // whole.
  if (ms == me && sweep >= 180) return WalkEllipse(cx, cy, rx, ry, all);
  WalkEllipse(cx, cy, rx, ry, [ms, me](std::int64_t u, std::int64_t v) {
    const std::int64_t m = Measure(u, v);
    // When the end measure lies below the start's, the arc passes the 0° point and the accepted
    // range wraps round.
    return me >= ms ? m >= ms && m <= me : m >= ms || m <= me;
  });
}

void DIB_FillEllipse(TKoDIBCanvas* canvas, std::int32_t cx, std::int32_t cy, std::int32_t rx,
                     std::int32_t ry) {
  if (!IsDrawingOn(canvas) || rx <= 0 || ry <= 0 || BoxMissesClip(cx, cy, rx, ry)) return;
  const TEllipse e(rx, ry);
  // Only rows inside both the ellipse and the clip rectangle are visited.
  const std::int64_t top = std::max<std::int64_t>(static_cast<std::int64_t>(cy) - ry, gDraw.ClipTop);
  const std::int64_t bottom =
      std::min<std::int64_t>(static_cast<std::int64_t>(cy) + ry, gDraw.ClipBottom - 1);
  for (std::int64_t y = top; y <= bottom; ++y) {
    // HalfWidth takes the wider of the two estimates, so the fill reaches every pixel of the
    // outline.
    const std::int64_t half = e.HalfWidth(std::abs(y - cy));
    // The right end is part of the span.
    SolidHSpan(cx - half, cx + half + 1, y);
  }
}

// ---- TKoDIBGraphicControl ---------------------------------------------------------------

namespace {

// Its properties are published by the displays that derive from it.
const bool registered = [] {
  // Registered once, at static initialisation.
  RegisterClassInfo<TKoDIBGraphicControl, TKoGraphicControl>("TKoDIBGraphicControl");
  return true;
}();

} // namespace

TKoDIBGraphicControl::TKoDIBGraphicControl(TComponent* owner)
    : TKoGraphicControl(owner), FDIBCanvas(std::make_unique<TKoDIBCanvas>()),
      FBackGroundDIB(std::make_unique<TBitmap>()) {
  // The DIB starts at the control's size and follows it through SetBounds.
  FDIBCanvas->SetExtent(Left(), Top(), Width(), Height());
  FBackGroundDIB->OnChange = [this](TObject*) { BackGroundDIBChanged(); };
}

TKoDIBGraphicControl::~TKoDIBGraphicControl() {
  // Info mode holds the mouse capture and confines the cursor, so both are given back first.
  if (FInfoMode) EndInfoMode();
  FBackGroundDIB->OnChange = nullptr;
}

void TKoDIBGraphicControl::BeginInfoMode(std::int32_t x, std::int32_t y) {
  // Not entered twice, nor while disabled or at design time.
  if (FInfoMode || !Enabled() || ComponentState().Contains(csDesigning)) return;
  FInfoMode = true;
  FInfoPos = Point(x, y);
  // Hints are hidden while in info mode and restored by EndInfoMode.
  FSavedShowHint = ShowHint();
  SetShowHint(false);
  if (Application != nullptr) Application->CancelHint();
  SetMouseCapture(true);
  const TPoint topLeft = ClientToScreen(Point(0, 0));
  // The cursor is confined to the control's area on screen.
  const TRect confine = Bounds(topLeft.X, topLeft.Y, Width(), Height());
  ClipCursor(&confine);
  SetOverlayVisible(true);
}

void TKoDIBGraphicControl::MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoGraphicControl::MouseMove(shift, x, y);
  if (!FInfoMode) return;
  FInfoPos = Point(x, y);
  // Each move updates the position and asks for the overlay to be redrawn.
  OverlayChanged();
}

void TKoDIBGraphicControl::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoGraphicControl::MouseUp(button, shift, x, y);
  // Only a left-button release ends info mode, at the release point.
  if (button != mbLeft || !FInfoMode) return;
  FInfoPos = Point(x, y);
  EndInfoMode();
}

void TKoDIBGraphicControl::EndInfoModeAtCursor() {
  if (!FInfoMode) return;
  TPoint pos;
  GetCursorPos(pos);
  const TPoint local = ScreenToClient(pos);
  // A synthetic left-button release at the cursor's current position, so the same ending runs as
  // for a real click.
  MouseUp(mbLeft, TShiftState{}, local.X, local.Y);
}

void TKoDIBGraphicControl::EndInfoMode() {
  FInfoMode = false;
  // Undoes BeginInfoMode's steps: cursor confinement, capture, overlay, hints.
  ClipCursor(nullptr);
  SetMouseCapture(false);
  SetOverlayVisible(false);
  SetShowHint(FSavedShowHint);
}

void TKoDIBGraphicControl::Loaded() {
  TKoGraphicControl::Loaded();
  // Applies the value SetUseBackGroundDIB held back while loading.
  ApplyUseBackGroundDIB(FLoadedUseBackGroundDIB);
}

void TKoDIBGraphicControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                                     std::int32_t height) {
  // The limits applied here decide the size passed on to the DIB below.
  TKoGraphicControl::SetBounds(left, top, width, height);
  // The size the control took (limits applied), not the one asked for.
  if (FDIBCanvas) FDIBCanvas->SetExtent(Left(), Top(), Width(), Height());
}

void TKoDIBGraphicControl::SetBitsPerPixel(std::int32_t bits) {
  FDIBCanvas->SetBitsPerPixel(bits);
  // SetBitsPerPixel raises for depths other than 8 and 24, before the control is invalidated.
  Invalidate();
}

void TKoDIBGraphicControl::SetUseBackGroundDIB(bool value) {
  // While loading, the background may not be set yet, so the value is kept for Loaded.
  if (Loading()) {
    FLoadedUseBackGroundDIB = value;
    return;
  }
  ApplyUseBackGroundDIB(value);
}

void TKoDIBGraphicControl::ApplyUseBackGroundDIB(bool value) {
  if (value == FUseBackGroundDIB) return;
  // Only switched on when there is a picture to use.
  FUseBackGroundDIB = value && !FBackGroundDIB->Empty();
  SetPaletteRealize(FUseBackGroundDIB);
  FDIBCanvas->SetBackGroundBitmap(FUseBackGroundDIB ? FBackGroundDIB.get() : nullptr);
  Invalidate();
}

void TKoDIBGraphicControl::BackGroundDIBChanged() {
  if (Loading()) return;
  // At design time the use of the background follows whether a picture is there.
  if (ComponentState().Contains(csDesigning)) {
    const bool picture = !FBackGroundDIB->Empty();
    if (!picture) SetPaletteMapped(false);
    SetPaletteRealize(picture);
    FUseBackGroundDIB = picture;
  }
  // Either way the canvas gets the current picture, or none.
  FDIBCanvas->SetBackGroundBitmap(FUseBackGroundDIB ? FBackGroundDIB.get() : nullptr);
  Invalidate();
}

void TKoDIBGraphicControl::SetPaletteRealize(bool value) {
  if (value == PaletteRealize()) return;
  FDIBCanvas->SetPaletteRealize(value);
  Invalidate();
}

void TKoDIBGraphicControl::SetPaletteMapped(bool value) {
  if (value == PaletteMapped()) return;
  FDIBCanvas->SetPaletteMapped(value);
  Invalidate();
}

const TLogPalette* TKoDIBGraphicControl::GetPalette() const {
  // No palette is offered unless palette realisation is on.
  return PaletteRealize() ? FDIBCanvas->Palette() : nullptr;
}

// Draws through the DIB_ primitives, so it does something only between BeginDraw and EndDraw on
// this canvas.
void TKoDIBGraphicControl::DrawBackground() {
  TKoDIBCanvas* canvas = FDIBCanvas.get();
  // A saved background is copied in whole; otherwise the DIB is cleared to the control's colour.
  if (canvas->Bits() && canvas->BackBits()) {
    DIB_CopyRect(canvas, canvas->BackBits(), 0, 0, canvas->Width(), canvas->Height(), 0, 0);
    return;
  }
  canvas->SetDrawColor(Color());
  DIB_Clear(canvas);
}

void TKoDIBGraphicControl::DrawFrameDirect(const std::function<void()>& drawIntoDIB) {
  DrawDirect(this, [&] {
    drawIntoDIB();
    // Marked only after the drawing returned without raising.
    FFramePending = true;
  });
}

void TKoDIBGraphicControl::FlushBuffer() {
  if (!FFramePending) return;
  // Cleared before the copy, so a failing copy is not retried for the same frame.
  FFramePending = false;
  TCanvas* canvas = Canvas();
  canvas->Lock();
  struct TUnlock {
    TCanvas* Canvas;
    ~TUnlock() { Canvas->Unlock(); }
  } unlock{canvas};
  CopyFrame();
}

bool CanDrawDirect(TGraphicControl* control) {
  // Direct drawing needs a visible control whose parent has a widget.
  return control != nullptr && control->Showing() && control->Parent() != nullptr &&
         control->Parent()->Widget() != nullptr;
}

void DrawDirect(TGraphicControl* control, const std::function<void()>& drawProc) {
  // Without a drawing routine, or without a visible parent widget, nothing happens.
  if (!drawProc || !CanDrawDirect(control)) return;
  TCanvas* canvas = control->Canvas();
  struct TUnlock {
    TCanvas* Canvas;
    ~TUnlock() { Canvas->Unlock(); }
  };
  canvas->Lock();
  // Unlocks on every exit, including when drawProc raises.
  const TUnlock unlock{canvas};
  drawProc();
  // Raw copies (DrawTo) send no change notice of their own.
  canvas->Changed();
}
