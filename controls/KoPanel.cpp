/*
 * Maps an integer value window onto the panel's inner pixels, paints an optional dotted grid, and
 * draws vertical lines for a locator, markers A and B, a help locator and the markers of an
 * attached marker list. The setters clamp the line values against each other, so A stays below B
 * and a corralled locator stays between them. Outside the paint cycle, RedrawLine moves a single
 * line at once, either by XOR or by restoring the pixels saved under it. Mouse presses hit-test
 * the lines and start tracking, moves drag the tracked line with grid snapping and auto-scroll,
 * and the matching release ends it, writing a dragged list marker back to the list. The last block
 * registers the published properties, their defaults and events.
 */
#include "controls/KoPanel.h"

#include "controls/KoCtlUtil.h"
#include "controls/KoMrkLst.h"

#include "platform/gui/Bitmap.h"
#include "platform/gui/Mouse.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Rounds to the nearest integer in the current rounding mode, then clamps to ±16384, so values far
// outside the window still give coordinates that fit an int32 and the canvas.
std::int32_t ClampPixel(long double v) {
  return static_cast<std::int32_t>(std::clamp(std::nearbyint(v), -16384.0L, 16384.0L));
}

// The rows of each grip, from the top of the line down, as spans of
// offsets from the line's column (-5 to 4); the column itself is the
// line's and is skipped, so an inverted grip and line never cancel.
struct TGripRow {
  std::int8_t From;
  std::int8_t To;
};
// Indexed as GripRows[kind][row] in DrawGrip, so the row order here must follow the order of the
// TLineKind values. Each grip is five rows drawn from the top of the inner area down.
constexpr TGripRow GripRows[][5] = {
    {{-5, 4}, {-4, 3}, {-3, 2}, {-2, 1}, {-1, 0}}, // locator: a wedge pointing down
    {{1, 2}, {1, 3}, {1, 4}, {1, 3}, {1, 2}},      // marker A: a flag to the right
    {{-3, -1}, {-4, -1}, {-5, -1}, {-4, -1}, {-3, -1}}, // marker B: a flag to the left
    {{0, 0}, {-1, 1}, {-2, 2}, {-1, 1}, {0, 0}},   // help locator: a diamond
    {{-3, 3}, {-3, 3}, {-3, 3}, {-3, 3}, {0, 0}},  // list marker: a square tab
    {{1, 4}, {1, 4}, {1, 1}, {1, 1}, {0, 0}},      // linked, before its partner: an open bracket
    {{-5, -1}, {-5, -1}, {-1, -1}, {-1, -1}, {0, 0}}, // linked, after its partner: a closing bracket
};

} // namespace

// ---- TKoBorder ------------------------------------------------------------------------------

TKoBorder::TKoBorder(TComponent* owner) : TKoGraphicControl(owner) { SetBounds(Left(), Top(), 185, 41); }

// ---- TKoCustomMarkerPanel: life -------------------------------------------------------------

TKoCustomMarkerPanel::TKoCustomMarkerPanel(TComponent* owner) : TKoCustomPanel(owner) {}

// Passing null removes the change listener whose lambda captures this, so the list no longer holds
// a callback into the destroyed panel.
TKoCustomMarkerPanel::~TKoCustomMarkerPanel() { SetMarkerList(nullptr); }

// Returning early on the same list keeps the listener from being registered twice.
void TKoCustomMarkerPanel::SetMarkerList(TKoMarkerList* value) {
  if (FMarkerList == value) return;
  // The old list's listener goes before the holder is replaced, while the old pointer is still
  // reachable.
  if (FMarkerList != nullptr) FMarkerList->RemoveChangeListener(this);
  FMarkerList.Set(value);
  if (value != nullptr) value->AddChangeListener(this, [this] { Invalidate(); });
  Invalidate();
}

// Removed reports whether the held list is the component going away. A list-marker drag then drops
// straight to tmNone, so EndTracking never writes to the vanished list.
void TKoCustomMarkerPanel::Notification(TComponent* component, TOperation operation) {
  TKoCustomPanel::Notification(component, operation);
  if (!FMarkerList.Removed(component, operation)) return;
  if (FTracking == tmListMarker) FTracking = tmNone;
  Invalidate();
}

void TKoCustomMarkerPanel::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                                     std::int32_t height) {
  // Worked out before the base SetBounds, because Width() and Height() already hold the new size
  // afterwards.
  const bool resized = width != Width() || height != Height();
  TKoCustomPanel::SetBounds(left, top, width, height);
  if (!resized) return;
  // Strips are as tall as the panel was, and their saved pixels belong to the old layout. Freeing
  // them also marks every line as undrawn. A pure move keeps both strips and window.
  FreeStrips();
  // The smallest window follows the size.
  ApplyDisplay(FDispMinX, FDispMaxX, FDispMinY, FDispMaxY);
}

void TKoCustomMarkerPanel::Invalidate() {
  // Clearing the flag makes RedrawLine do nothing until the next PaintLines, which draws every
  // line from its current value anyway.
  FBufferPainted = false;
  TKoCustomPanel::Invalidate();
}

// ---- Ranges and window ----------------------------------------------------------------------

std::int32_t TKoCustomMarkerPanel::SpanX() const { return Width() - 2 * BevelExtent(); }

// The inner extent inside the bevel on both sides. ApplyDisplay uses it as the smallest window
// width.
std::int32_t TKoCustomMarkerPanel::SpanY() const { return Height() - 2 * BevelExtent(); }

// The parameters come in the order minX, maxX, baseY, maxY, minY. Reversed pairs are swapped
// first. An unchanged range returns early, so OnRangeChanged fires only on a real change.
void TKoCustomMarkerPanel::SetRange(std::int32_t minX, std::int32_t maxX, std::int32_t baseY,
                                    std::int32_t maxY, std::int32_t minY) {
  if (minX > maxX) std::swap(minX, maxX);
  if (minY > maxY) std::swap(minY, maxY);
  if (minX == FRangeMinX && maxX == FRangeMaxX && baseY == FBaseY && maxY == FRangeMaxY && minY == FRangeMinY)
    return;
  // Capping the minimum at INT_MAX-1 lets the following +1 never overflow. Each range is at least
  // one value wide: SetRange(5,5,…) gives an X range of 5..6.
  constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
  FRangeMinX = std::min(minX, top - 1);
  FRangeMaxX = std::max(maxX, FRangeMinX + 1);
  FRangeMinY = std::min(minY, top - 1);
  FRangeMaxY = std::max(maxY, FRangeMinY + 1);
  // BaseY is kept inside the new Y range.
  FBaseY = std::clamp(baseY, FRangeMinY, FRangeMaxY);
  // The current window is first pulled into the new range and kept one value wide. ApplyDisplay
  // then widens and shifts it.
  const std::int32_t dMinX = std::clamp(FDispMinX, FRangeMinX, FRangeMaxX);
  const std::int32_t dMinY = std::clamp(FDispMinY, FRangeMinY, FRangeMaxY);
  ApplyDisplay(dMinX, std::max(std::clamp(FDispMaxX, FRangeMinX, FRangeMaxX), dMinX + 1), dMinY,
               std::max(std::clamp(FDispMaxY, FRangeMinY, FRangeMaxY), dMinY + 1));
  // Only the X bounds are reported.
  if (OnRangeChanged) OnRangeChanged(this, FRangeMinX, FRangeMaxX);
  Invalidate();
}

void TKoCustomMarkerPanel::SetDisplay(std::int32_t minX, std::int32_t maxX, std::int32_t minY,
                                      std::int32_t maxY) {
  if (minX > maxX) std::swap(minX, maxX);
  if (minY > maxY) std::swap(minY, maxY);
  // This compares the requested window. ApplyDisplay may still widen or shift it, so the stored
  // values can differ from the arguments.
  if (minX == FDispMinX && maxX == FDispMaxX && minY == FDispMinY && maxY == FDispMaxY) return;
  ApplyDisplay(minX, maxX, minY, maxY);
}

void TKoCustomMarkerPanel::SetDisplayX(std::int32_t minX, std::int32_t maxX) {
  SetDisplay(minX, maxX, FDispMinY, FDispMaxY);
}

void TKoCustomMarkerPanel::SetDisplayY(std::int32_t minY, std::int32_t maxY) {
  SetDisplay(FDispMinX, FDispMaxX, minY, maxY);
}

// Each axis is limited to the range and made at least its inner span wide, which allows at most
// one value per pixel. The +1 guards keep every window non-empty even on a panel with no inner
// span.
void TKoCustomMarkerPanel::ApplyDisplay(std::int32_t minX, std::int32_t maxX, std::int32_t minY,
                                        std::int32_t maxY) {
  LimitWindow(minX, maxX, SpanX(), FRangeMaxX, FRangeMinX);
  LimitWindow(minY, maxY, SpanY(), FRangeMaxY, FRangeMinY);
  FDispMinX = minX;
  FDispMaxX = std::max(maxX, minX + 1);
  FDispMinY = minY;
  FDispMaxY = std::max(maxY, minY + 1);
  Invalidate();
}

// Works in 64 bits, so lo + span and the width cannot overflow. The window is widened to span,
// then shifted back inside [lower, upper], and shrinks only when the range itself is narrower.
// Example: range 0..1000, span 200, request 950..960 gives hi 1150 and width 200, so hi becomes
// 1000 and lo becomes 800.
void TKoCustomMarkerPanel::LimitWindow(std::int32_t& min, std::int32_t& max, std::int32_t span,
                                       std::int32_t upper, std::int32_t lower) const {
  std::int64_t lo = min;
  std::int64_t hi = std::max<std::int64_t>(max, lo + span);
  const std::int64_t width = hi - lo;
  if (hi > upper) {
    hi = upper;
    lo = std::max<std::int64_t>(hi - width, lower);
  } else if (lo < lower) {
    lo = lower;
    hi = std::min<std::int64_t>(lo + width, upper);
  }
  min = static_cast<std::int32_t>(lo);
  max = static_cast<std::int32_t>(hi);
}

// ---- Mapping --------------------------------------------------------------------------------

std::int32_t TKoCustomMarkerPanel::ValueToPixelX(std::int32_t value) const {
  // A linear map of [DispMinX, DispMaxX] onto pixels b..Width-b-1, with the differences taken in
  // 64 bits. Example: width 102, bevel 1, window 0..1000: value 400 gives 400*99/1000+1 = 40.6,
  // which rounds to 41.
  const std::int32_t b = BevelExtent();
  return RoundEven(static_cast<long double>(value - std::int64_t{FDispMinX}) * (Width() - 2 * b - 1) /
                   (std::int64_t{FDispMaxX} - FDispMinX) + b);
}

// Rounds before clamping and adds the bevel after, so the result can exceed ±16384 by the bevel
// width. Drawing, hit tests and scrolling use this form, because their values may lie far outside
// the window.
std::int32_t TKoCustomMarkerPanel::ValueToPixelXClamped(std::int32_t value) const {
  const std::int32_t b = BevelExtent();
  return ClampPixel(std::nearbyint(static_cast<long double>(value - std::int64_t{FDispMinX}) *
                                   (Width() - 2 * b - 1) / (std::int64_t{FDispMaxX} - FDispMinX)) +
                    b);
}

// A panel no wider than its bevels and one pixel has no scale: every
// pixel reads as the window's start.
std::int32_t TKoCustomMarkerPanel::PixelToValueX(std::int32_t pixel) const {
  const std::int32_t b = BevelExtent();
  const std::int32_t inner = Width() - 2 * b - 1;
  // Example with the same panel: pixel 41 gives 40*1000/99 ≈ 404.04, so 404.
  if (inner <= 0) return FDispMinX;
  return RoundEven(static_cast<long double>(pixel - b) * (std::int64_t{FDispMaxX} - FDispMinX) / inner +
                   FDispMinX);
}

// The Y axis is inverted: DispMinY maps to the bottom pixel Height-b-1 and DispMaxY to the top
// pixel b.
std::int32_t TKoCustomMarkerPanel::ValueToPixelY(std::int32_t value) const {
  const std::int32_t b = BevelExtent();
  return RoundEven(static_cast<long double>(Height() - b - 1) -
                   std::nearbyint(static_cast<long double>(value - std::int64_t{FDispMinY}) *
                                  (Height() - 2 * b - 1) / (std::int64_t{FDispMaxY} - FDispMinY)));
}

std::int32_t TKoCustomMarkerPanel::ValueToPixelYClamped(std::int32_t value) const {
  const std::int32_t b = BevelExtent();
  return ClampPixel(static_cast<long double>(Height() - b - 1) -
                    std::nearbyint(static_cast<long double>(value - std::int64_t{FDispMinY}) *
                                   (Height() - 2 * b - 1) / (std::int64_t{FDispMaxY} - FDispMinY)));
}

std::int32_t TKoCustomMarkerPanel::PixelToValueY(std::int32_t pixel) const {
  const std::int32_t b = BevelExtent();
  const std::int32_t inner = Height() - 2 * b - 1;
  if (inner <= 0) return FDispMinY;
  // Measures from the bottom inner pixel, mirroring ValueToPixelY.
  return RoundEven(static_cast<long double>(Height() - b - 1 - pixel) * (std::int64_t{FDispMaxY} - FDispMinY) /
                       inner +
                   FDispMinY);
}

// The grid lines around the value are floor(value / width) and the next
// multiple, also below zero.
bool TKoCustomMarkerPanel::SnapX(std::int32_t pixel, std::int32_t& value) const {
  // The unsnapped value is stored even when false is returned, and MouseDown and MouseMove use it
  // either way.
  value = PixelToValueX(pixel);
  if (!FSnapToGrid || value < FDispMinX || value > FDispMaxX) return false;
  // The distance is compared in pixels, not values, and the lower grid line is tried first, so it
  // wins a tie. Example: grid 100 and value 237 give candidates 200 and 300; value -30 gives -100
  // and 0.
  const long double k = std::floor(value / static_cast<long double>(FGridWidthX));
  const std::int32_t g1 = RoundEven(std::floor(k * FGridWidthX));
  if (pixel - ValueToPixelX(g1) <= FSnapRange) {
    value = g1;
    return true;
  }
  const std::int32_t g2 = RoundEven(std::floor((k + 1) * FGridWidthX));
  if (ValueToPixelX(g2) - pixel <= FSnapRange) {
    value = g2;
    return true;
  }
  return false;
}

bool TKoCustomMarkerPanel::SnapY(std::int32_t pixel, std::int32_t& value) const {
  value = PixelToValueY(pixel);
  if (!FSnapToGrid || value < FDispMinY || value > FDispMaxY) return false;
  // The pixel axis runs opposite to the values, so the lower grid line lies at a larger pixel and
  // both differences are reversed compared with SnapX.
  const long double k = std::floor(value / static_cast<long double>(FGridWidthY));
  const std::int32_t g1 = RoundEven(std::floor(k * FGridWidthY));
  if (ValueToPixelY(g1) - pixel <= FSnapRange) {
    value = g1;
    return true;
  }
  const std::int32_t g2 = RoundEven(std::floor((k + 1) * FGridWidthY));
  if (pixel - ValueToPixelY(g2) <= FSnapRange) {
    value = g2;
    return true;
  }
  return false;
}

// ---- Options --------------------------------------------------------------------------------

void TKoCustomMarkerPanel::SetColour(TColor& field, TColor value) {
  if (field == value) return;
  field = value;
  ColorChanged();
}

void TKoCustomMarkerPanel::SetGridWidthX(float value) {
  // `!(value > 0)` also catches NaN. Snapping and grid drawing divide by the width, so zero or a
  // negative width becomes 1.
  if (!(value > 0)) value = 1.0f;
  if (FGridWidthX == value) return;
  FGridWidthX = value;
  Invalidate();
}

void TKoCustomMarkerPanel::SetGridWidthY(float value) {
  if (!(value > 0)) value = 1.0f;
  if (FGridWidthY == value) return;
  FGridWidthY = value;
  Invalidate();
}

void TKoCustomMarkerPanel::SetDrawGridX(bool value) {
  if (FDrawGridX == value) return;
  FDrawGridX = value;
  Invalidate();
}

void TKoCustomMarkerPanel::SetDrawGridY(bool value) {
  if (FDrawGridY == value) return;
  FDrawGridY = value;
  Invalidate();
}

// Shared by boolean options through a reference to the field. Saved strips and drawn positions are
// discarded before the repaint, because they no longer match how lines are drawn.
void TKoCustomMarkerPanel::SetLineOption(bool& field, bool value) {
  if (field == value) return;
  field = value;
  FreeStrips();
  Invalidate();
}

void TKoCustomMarkerPanel::SetUseHelpLocator(bool value) {
  if (FUseHelpLocator == value) return;
  FUseHelpLocator = value;
  Invalidate();
}

void TKoCustomMarkerPanel::SetDefaultHint(const std::string& value) {
  if (FDefaultHint == value) return;
  FDefaultHint = value;
  // The default hint is also made the control's current hint at once.
  SetHint(value);
}

// ---- Lines ----------------------------------------------------------------------------------

bool TKoCustomMarkerPanel::Corralled() const { return FUseLocator && FCorralLocator; }

// -1 takes a line away; only a value is held by the others.
void TKoCustomMarkerPanel::SetLocator(std::int32_t value) {
  // Clamps the locator between the markers when they are used and corralling is on; a negative
  // marker counts as absent. If A lay above B, the min with B would win, but the marker setters
  // keep A below B.
  if (value != -1 && FUseMarkers && FCorralLocator) {
    if (FMarkerA >= 0) value = std::max(value, FMarkerA);
    if (FMarkerB >= 0) value = std::min(value, FMarkerB);
  }
  if (FLocator == value) return;
  FLocator = value;
  RedrawLine(lkLocator);
}

void TKoCustomMarkerPanel::SetMarkerA(std::int32_t value) {
  // A stays strictly below a corralled locator, otherwise below B, and -1 passes through because
  // min never raises it. Example: locator 10 turns a requested A of 15 into 9. A B of 0 puts no
  // limit on A.
  if (Corralled() && FLocator >= 1)
    value = std::min(value, FLocator - 1);
  else if (FMarkerB > 0)
    value = std::min(value, FMarkerB - 1);
  if (FMarkerA == value) return;
  FMarkerA = value;
  RedrawLine(lkMarkerA);
}

void TKoCustomMarkerPanel::SetMarkerB(std::int32_t value) {
  // -1 must skip the clamps, because max would raise it onto the locator or A.
  if (value == -1)
    ;
  else if (Corralled() && FLocator >= 0)
    value = std::max(value, FLocator + 1);
  else if (FMarkerA >= 0)
    value = std::max(value, FMarkerA + 1);
  if (FMarkerB == value) return;
  FMarkerB = value;
  RedrawLine(lkMarkerB);
}

void TKoCustomMarkerPanel::SetHelpLocator(std::int32_t value) {
  if (FHelpLocator == value) return;
  FHelpLocator = value;
  RedrawLine(lkHelp);
}

// Returns a reference to the field. The locator and any kind not listed, such as the list kinds,
// map to FLocator.
std::int32_t& TKoCustomMarkerPanel::LineValue(TLineKind kind) {
  switch (kind) {
    case lkMarkerA: return FMarkerA;
    case lkMarkerB: return FMarkerB;
    case lkHelp: return FHelpLocator;
    default: return FLocator;
  }
}

// Both markers, and any kind not listed, follow FUseMarkers.
bool TKoCustomMarkerPanel::LineUsed(TLineKind kind) const {
  switch (kind) {
    case lkLocator: return FUseLocator;
    case lkHelp: return FUseHelpLocator;
    default: return FUseMarkers;
  }
}

bool TKoCustomMarkerPanel::LineShows(std::int32_t pixel) const {
  const std::int32_t b = BevelExtent();
  // True only for a column inside the bevel, both ends included.
  return pixel >= b && pixel <= Width() - b - 1;
}

// ---- Drawing lines --------------------------------------------------------------------------

void TKoCustomMarkerPanel::StrokeLine(TLineKind kind, std::int32_t x, TColor color, bool invert) {
  TCanvas& canvas = *Canvas();
  const std::int32_t b = BevelExtent();
  canvas.Pen()->SetColor(color);
  canvas.Pen()->SetWidth(1);
  canvas.Pen()->SetMode(invert ? pmXor : pmCopy);
  canvas.Pen()->SetStyle(kind == lkHelp && invert ? psDot : psSolid);
  canvas.MoveTo(x, b);
  canvas.LineTo(x, Height() - b);
  if (FDrawGriff) DrawGrip(kind, x, color, invert);
  canvas.Pen()->SetMode(pmCopy);
  canvas.Pen()->SetStyle(psSolid);
}

// Each row span is split into the part left of x and the part right of x, and column x itself is
// skipped. The +1 makes To inclusive, since LineTo stops short of its end point. Example: marker
// A's row {1,4} draws x+1..x+4, the locator's row {-1,0} draws only x-1, and a {0,0} row draws
// nothing.
void TKoCustomMarkerPanel::DrawGrip(TLineKind kind, std::int32_t x, TColor color, bool invert) {
  TCanvas& canvas = *Canvas();
  canvas.Pen()->SetColor(color);
  canvas.Pen()->SetMode(invert ? pmXor : pmCopy);
  canvas.Pen()->SetStyle(psSolid);
  const std::int32_t top = BevelExtent();
  for (std::int32_t row = 0; row < 5; ++row) {
    const TGripRow span = GripRows[kind][row];
    // The line's own column is skipped.
    if (span.From < 0) {
      canvas.MoveTo(x + span.From, top + row);
      canvas.LineTo(x + std::min<std::int32_t>(span.To, -1) + 1, top + row);
    }
    if (span.To > 0) {
      canvas.MoveTo(x + std::max<std::int32_t>(span.From, 1), top + row);
      canvas.LineTo(x + span.To + 1, top + row);
    }
  }
}

void TKoCustomMarkerPanel::FreeStrips() {
  for (auto& strip : FStrips) strip.reset();
  // -1 means not drawn, so later EraseLine calls do nothing until the lines are drawn again.
  FDrawnAt.fill(-1);
}

void TKoCustomMarkerPanel::EraseLine(TLineKind kind) {
  const std::int32_t x = FDrawnAt[kind];
  if (x < 0) return;
  // The line is marked undrawn first, so a missing strip still leaves it undrawn.
  FDrawnAt[kind] = -1;
  if (!FDrawSolid) {
    StrokeLine(kind, x, FLineColors[kind], true);
    return;
  }
  TBitmap* strip = FStrips[kind].get();
  if (strip == nullptr) return;
  // Must match the left edge DrawLineAt copied from: x-5 with a grip, whose columns run from -5 to
  // 4.
  const std::int32_t left = FDrawGriff ? x - 5 : x;
  Canvas()->CopyRect(Bounds(left, 0, strip->Width(), strip->Height()), strip->Canvas(),
                     Rect(0, 0, strip->Width(), strip->Height()));
}

// In solid mode the pixels under the line are saved into its strip before the stroke; the strip is
// 10 wide with a grip and 1 without. The strip is created once per kind and resized on each call.
// The pixel recorded in FDrawnAt is what EraseLine and RedrawLine compare against later.
void TKoCustomMarkerPanel::DrawLineAt(TLineKind kind, std::int32_t pixel) {
  if (!LineShows(pixel)) return;
  if (FDrawSolid) {
    auto& strip = FStrips[kind];
    const std::int32_t width = FDrawGriff ? 10 : 1;
    if (!strip) {
      strip = std::make_unique<TBitmap>();
      strip->SetPixelFormat(pf32bit);
    }
    strip->SetSize(width, Height());
    const std::int32_t left = FDrawGriff ? pixel - 5 : pixel;
    strip->Canvas()->CopyRect(Rect(0, 0, width, Height()), Canvas(), Bounds(left, 0, width, Height()));
  }
  StrokeLine(kind, pixel, FLineColors[kind], !FDrawSolid);
  FDrawnAt[kind] = pixel;
}

// At once, outside the paint cycle; a pending paint draws it anyway.
void TKoCustomMarkerPanel::RedrawLine(TLineKind kind) {
  // While the panel is invalidated the pending Paint draws every line, so nothing is drawn here.
  // An unused line or a -1 value maps to pixel -1, which only erases it.
  if (!FBufferPainted || Canvas() == nullptr) return;
  const std::int32_t value = LineValue(kind);
  const std::int32_t pixel = value != -1 && LineUsed(kind) ? ValueToPixelXClamped(value) : -1;
  // An unchanged pixel is left alone; erasing and redrawing in XOR mode would make it flicker.
  if (pixel == FDrawnAt[kind]) return;
  EraseLine(kind);
  if (pixel >= 0) DrawLineAt(kind, pixel);
}

// ---- Paint ----------------------------------------------------------------------------------

void TKoCustomMarkerPanel::DrawGridLineX(TCanvas* canvas, std::int32_t x, TColor color, std::int32_t y1,
                                         std::int32_t y2) {
  // Sets every third pixel, y2 included, which makes the line dotted.
  for (std::int32_t y = y1; y <= y2; y += 3) canvas->SetPixels(x, y, color);
}

void TKoCustomMarkerPanel::DrawGridLineY(TCanvas* canvas, std::int32_t y, TColor color, std::int32_t x1,
                                         std::int32_t x2) {
  for (std::int32_t x = x1; x <= x2; x += 3) canvas->SetPixels(x, y, color);
}

// The multiples of the grid width inside [from, to]; none when there would
// be more than one line per two pixels.
void TKoCustomMarkerPanel::DrawGridX(TCanvas* canvas, std::int32_t from, std::int32_t to) {
  // Example: grid 100 and window 150..720 give multiples 2 to 7, so six lines at 200..700. Nothing
  // is drawn if the count exceeds SpanX()/2.
  const long double first = std::ceil(from / static_cast<long double>(FGridWidthX));
  const long double last = std::floor(to / static_cast<long double>(FGridWidthX));
  if (last < first || last - first + 1 > SpanX() / 2) return;
  const std::int32_t b = BevelExtent();
  for (long double k = first; k <= last; ++k)
    DrawGridLineX(canvas, ValueToPixelX(RoundEven(k * FGridWidthX)), FGridColor, b, Height() - b - 1);
}

void TKoCustomMarkerPanel::DrawGridY(TCanvas* canvas, std::int32_t from, std::int32_t to) {
  const long double first = std::ceil(from / static_cast<long double>(FGridWidthY));
  const long double last = std::floor(to / static_cast<long double>(FGridWidthY));
  if (last < first || last - first + 1 > SpanY() / 2) return;
  const std::int32_t b = BevelExtent();
  for (long double k = first; k <= last; ++k)
    DrawGridLineY(canvas, ValueToPixelY(RoundEven(k * FGridWidthY)), FGridColor, b, Width() - b - 1);
}

// The visible markers around the window, the indexes held inside the list.
void TKoCustomMarkerPanel::PaintListMarkers() {
  // The list index span runs from two before FindPosition(DispMinX-1) to FindPosition(DispMaxX),
  // clamped to the list. Each marker is still checked for visibility and for lying inside the
  // window.
  if (FMarkerList == nullptr || FMarkerList->Count() == 0) return;
  const std::int32_t from = std::max(FMarkerList->FindPosition(FDispMinX - 1) - 2, 0);
  const std::int32_t to = std::min(FMarkerList->FindPosition(FDispMaxX), FMarkerList->Count() - 1);
  for (std::int32_t i = from; i <= to; ++i) {
    const TKoMarker& marker = FMarkerList->Items(i);
    if (!marker.Visible || marker.Position < FDispMinX || marker.Position > FDispMaxX) continue;
    const std::int32_t x = ValueToPixelXClamped(marker.Position);
    if (!LineShows(x)) continue;
    // A linked marker whose partner sits at or after it gets the open bracket, and otherwise the
    // closing one.
    TLineKind kind = lkList;
    if (const std::int32_t partner = FMarkerList->FindLinked(i); partner >= 0)
      kind = FMarkerList->Items(partner).Position >= marker.Position ? lkLinkedBefore : lkLinkedAfter;
    // Drawn straight with the copy pen, without a strip or a FDrawnAt entry. List markers
    // therefore change only with a full paint.
    StrokeLine(kind, x, marker.Color, false);
  }
}

void TKoCustomMarkerPanel::Paint() {
  // Background and bevel come first, then the grid, then the lines on top of both.
  TKoCustomPanel::Paint();
  TCanvas* canvas = Canvas();
  if (FDrawGridX) DrawGridX(canvas, FDispMinX, FDispMaxX);
  if (FDrawGridY) DrawGridY(canvas, FDispMinY, FDispMaxY);
  PaintLines();
}

void TKoCustomMarkerPanel::PaintLines() {
  // The paint has already covered the old lines, so nothing is left to erase. List markers go
  // first, and the locator and help locator are drawn last, on top. In solid mode each strip saves
  // the freshly painted background, grid and earlier lines.
  FDrawnAt.fill(-1);
  PaintListMarkers();
  for (TLineKind kind : {lkMarkerA, lkMarkerB, lkLocator, lkHelp}) {
    const std::int32_t value = LineValue(kind);
    if (value != -1 && LineUsed(kind)) DrawLineAt(kind, ValueToPixelXClamped(value));
  }
  FBufferPainted = true;
}

// ---- Hit testing, hints, cursor -------------------------------------------------------------

bool TKoCustomMarkerPanel::NearLine(std::int32_t x, std::int32_t value, std::int32_t before,
                                    std::int32_t after) const {
  // The hit band reaches SnapRange pixels on each side, plus the extra before or after. Example:
  // SnapRange 3, marker A at pixel 50 with before 1 covers 46..53.
  if (value == -1) return false;
  const std::int32_t p = ValueToPixelXClamped(value);
  return x >= p - FSnapRange - before && x <= p + FSnapRange + after;
}

// The priority is locator, then A, then B, then list markers, and only the two list entries around
// FindPosition of the pointer's value are tried. With draggableOnly, fixed list markers are
// skipped. listIndex is set only for a list hit.
TMarkerShift TKoCustomMarkerPanel::LineAt(std::int32_t x, bool draggableOnly, std::int32_t& listIndex) const {
  listIndex = -1;
  if (x < 0 || x > Width()) return tmNone;
  if (FUseLocator && NearLine(x, FLocator, 0, 0)) return tmLocator;
  if (FUseMarkers && NearLine(x, FMarkerA, 1, 0)) return tmMarkerA;
  if (FUseMarkers && NearLine(x, FMarkerB, 0, 1)) return tmMarkerB;
  if (FMarkerList == nullptr) return tmNone;
  const std::int32_t candidate = FMarkerList->FindPosition(PixelToValueX(x));
  for (std::int32_t i : {candidate, candidate - 1}) {
    if (i < 0 || i >= FMarkerList->Count()) continue;
    const TKoMarker& marker = FMarkerList->Items(i);
    if (!marker.Visible || (draggableOnly && marker.Fixed) || !NearLine(x, marker.Position, 0, 0)) continue;
    listIndex = i;
    return tmListMarker;
  }
  return tmNone;
}

void TKoCustomMarkerPanel::GetHint(TPoint point, std::string& text) {
  std::int32_t index = -1;
  switch (LineAt(point.X, false, index)) {
    case tmLocator: text = "Locator"; break;
    case tmMarkerA: text = "Marker A"; break;
    case tmMarkerB: text = "Marker B"; break;
    // A list marker's hint is its name, and a pointer over no line gets the default hint.
    case tmListMarker: text = FMarkerList->Items(index).Name; break;
    default: text = FDefaultHint; break;
  }
}

bool TKoCustomMarkerPanel::GetHintText(TPoint clientPos, std::string& text) {
  GetHint(clientPos, text);
  return !text.empty();
}

TCursor TKoCustomMarkerPanel::GetCursor(TPoint point) {
  std::int32_t index = -1;
  // Only lines that can be dragged change the cursor; the grip setting picks which of the two line
  // cursors.
  if (LineAt(point.X, true, index) == tmNone) return Cursor();
  return FDrawGriff ? crKoGripLine : crKoPlainLine;
}

// ---- Tracking -------------------------------------------------------------------------------

void TKoCustomMarkerPanel::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  // The pointer and button state are kept for CancelMode. A new drag starts only when none is
  // running.
  FLastMouse = Point(x, y);
  if (button == mbLeft) FLeftDown = true;
  if (button == mbRight) FRightDown = true;
  if (FTracking == tmNone && (button == mbLeft || button == mbRight)) {
    std::int32_t index = -1;
    const TMarkerShift hit = LineAt(x, true, index);
    if (button == mbRight) {
      // The right button drags A and B together, and a right press anywhere else does nothing.
      if (hit == tmMarkerA || hit == tmMarkerB) BeginTracking(hit == tmMarkerA ? tmBothByA : tmBothByB, -1);
    } else if (hit != tmNone) {
      BeginTracking(hit, index);
    } else if (FUseLocator) {
      std::int32_t value = 0;
      SnapX(x, value);
      if (FUseMarkers && FCorralLocator) {
        if (FMarkerA >= 0) value = std::max(value, FMarkerA);
        if (FMarkerB >= 0) value = std::min(value, FMarkerB);
      } else {
        value = std::clamp(value, FDispMinX, FDispMaxX);
      }
      ChangeLine(lkLocator, value);
    }
  }
  TKoCustomPanel::MouseDown(button, shift, x, y);
}

void TKoCustomMarkerPanel::BeginTracking(TMarkerShift mode, std::int32_t listIndex) {
  FTracking = mode;
  FTrackedIndex = listIndex;
  // Only a list-marker drag starts from a stored value; the other modes read the live fields.
  // Capturing the mouse keeps moves and the release coming when the pointer leaves the panel.
  FTrackedValue = mode == tmListMarker ? FMarkerList->Items(listIndex).Position : 0;
  SetMouseCapture(true);
  if (OnTrackBegin) OnTrackBegin(this);
}

void TKoCustomMarkerPanel::MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) {
  FLastMouse = Point(x, y);
  std::int32_t value = 0;
  // The snapped value is worked out on every move, whether dragging or not. Outside a drag, the
  // help locator follows the pointer while it is over the panel.
  SnapX(x, value);
  if (FTracking != tmNone) {
    TrackTo(value);
  } else if (FUseHelpLocator && x >= 0 && x < Width()) {
    ChangeLine(lkHelp, value);
  }
  TKoCustomPanel::MouseMove(shift, x, y);
}

void TKoCustomMarkerPanel::MouseLeave() {
  // During a list-marker drag the help locator shows the drag position, so it is hidden only when
  // no drag is running.
  if (FTracking == tmNone && FUseHelpLocator) SetHelpLocator(-1);
}

// The change event first (it may alter the value), then the setter.
void TKoCustomMarkerPanel::ChangeLine(TLineKind kind, std::int32_t value) {
  // Any kind besides the locator and the two markers uses the help locator's event and setter.
  const TMarkerChangeEvent* event = kind == lkLocator   ? &OnLocatorChanged
                                    : kind == lkMarkerA ? &OnMarkerAChanged
                                    : kind == lkMarkerB ? &OnMarkerBChanged
                                                        : &OnHelpLocatorChanged;
  if (*event) (*event)(this, value);
  switch (kind) {
    case lkLocator: SetLocator(value); break;
    case lkMarkerA: SetMarkerA(value); break;
    case lkMarkerB: SetMarkerB(value); break;
    default: SetHelpLocator(value); break;
  }
}

// Clamps the new value for the tracked mode, applies it through ChangeLine, then fires OnTrack.
// The min and max in the bounds keep each clamp's lower bound from passing its upper bound. A mode
// without tracking returns before OnTrack.
void TKoCustomMarkerPanel::TrackTo(std::int32_t value) {
  const bool corralled = Corralled() && FLocator >= 0;
  switch (FTracking) {
    case tmLocator:
      // A corralled locator moves between A, or the range start, and B, or the range end. Its
      // upper bound is never below A.
      if (FUseMarkers && FCorralLocator)
        value = std::clamp(value, FMarkerA >= 0 ? FMarkerA : FRangeMinX,
                           std::max(FMarkerB >= 0 ? FMarkerB : FRangeMaxX, FMarkerA));
      else
        value = std::clamp(value, FDispMinX, FDispMaxX);
      ChangeLine(lkLocator, value);
      break;
    case tmMarkerA: {
      const std::int32_t upper = corralled ? FLocator - 1 : FMarkerB >= 0 ? FMarkerB - 1 : FDispMaxX;
      ChangeLine(lkMarkerA, std::clamp(value, std::min(FDispMinX, upper), upper));
      break;
    }
    case tmMarkerB: {
      const std::int32_t lower = corralled ? FLocator + 1 : FMarkerA >= 0 ? FMarkerA + 1 : FDispMinX;
      ChangeLine(lkMarkerB, std::clamp(value, lower, std::max(FDispMaxX, lower)));
      break;
    }
    case tmBothByA:
    case tmBothByB: TrackPair(value); break;
    // A dragged list marker is shown only by the help locator and kept in FTrackedValue; the list
    // itself changes in EndTracking.
    case tmListMarker:
      FTrackedValue = std::clamp(value, FRangeMinX, FRangeMaxX);
      ChangeLine(lkHelp, FTrackedValue);
      value = FTrackedValue;
      break;
    default: return;
  }
  if (OnTrack) OnTrack(this);
  // Scrolls only when auto-scroll is on and a drag is still running after the events.
  if (FAutoScroll && FTracking != tmNone) ScrollIntoView(value);
}

// The pair keeps its distance, inside the range and, when corralled,
// around the locator.
void TKoCustomMarkerPanel::TrackPair(std::int32_t leader) {
  // Example: A=100 and B=150 give a distance of 50. Led by B at 300, A would be 250 and B 300 in
  // range 0..1000. Corralled around a locator at 200, A must lie in 151..199, so A=199 and B=249.
  const std::int32_t distance = std::max(FMarkerB - FMarkerA, 1);
  const TMarkerShift mode = FTracking;
  std::int32_t a = mode == tmBothByA ? leader : leader - distance;
  std::int32_t lo = FRangeMinX;
  std::int32_t hi = FRangeMaxX - distance;
  if (Corralled() && FLocator >= 0) {
    lo = std::max(lo, FLocator - distance + 1);
    hi = std::min(hi, FLocator - 1);
  }
  a = std::clamp(a, std::min(lo, hi), hi);
  std::int32_t b = a + distance;
  if (OnMarkersChanged) OnMarkersChanged(this, mode, a, b);
  // Led by A, B is set first (and A first when led by B); a jump further
  // than the distance leaves the first one held by the other's old place,
  // so it is set once more.
  if (mode == tmBothByA) {
    SetMarkerB(b);
    SetMarkerA(a);
    if (FMarkerB != b) SetMarkerB(b);
  } else {
    SetMarkerA(a);
    SetMarkerB(b);
    if (FMarkerA != a) SetMarkerA(a);
  }
}

// Scrolls only when the value's pixel is within 5 pixels of an inner edge and the window can still
// move that way. The window keeps its width and is centred on the value where the range allows.
// Example: window 0..1000, range 0..5000 and value 990 give window 490..1490. The pointer is then
// moved onto the line's new pixel, so the drag goes on from the line.
void TKoCustomMarkerPanel::ScrollIntoView(std::int32_t value) {
  const std::int32_t b = BevelExtent();
  const std::int32_t pixel = ValueToPixelXClamped(value);
  const std::int64_t width = std::int64_t{FDispMaxX} - FDispMinX;
  std::int64_t min = FDispMinX;
  if (pixel > Width() - b - 5 && FDispMaxX < FRangeMaxX) {
    const std::int64_t max = std::min<std::int64_t>(value + width / 2, FRangeMaxX);
    min = max - width;
  } else if (pixel < b + 5 && FDispMinX > FRangeMinX) {
    min = std::max<std::int64_t>(value - width / 2, FRangeMinX);
  } else {
    return;
  }
  min = std::max<std::int64_t>(min, FRangeMinX);
  SetDisplayX(static_cast<std::int32_t>(min), static_cast<std::int32_t>(std::min<std::int64_t>(min + width, FRangeMaxX)));
  Repaint();
  const TPoint screen = ClientToScreen(Point(ValueToPixelXClamped(value), FLastMouse.Y));
  SetCursorPos(screen.X, screen.Y);
}

void TKoCustomMarkerPanel::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  FLastMouse = Point(x, y);
  if (button == mbLeft) FLeftDown = false;
  if (button == mbRight) FRightDown = false;
  const bool rightMode = FTracking == tmBothByA || FTracking == tmBothByB;
  // A drag ends only on the button that started it: the right button for a pair and the left
  // otherwise.
  if (FTracking != tmNone && (button == mbRight) == rightMode) EndTracking();
  TKoCustomPanel::MouseUp(button, shift, x, y);
}

void TKoCustomMarkerPanel::EndTracking() {
  const TMarkerShift mode = FTracking;
  // Tracking is cleared before the capture goes and the events run, so handlers see no drag
  // running.
  FTracking = tmNone;
  SetMouseCapture(false);
  // The index is checked against the list's current count before the final position is written.
  // The help locator that showed the drag is then hidden.
  if (mode == tmListMarker && FMarkerList != nullptr && FTrackedIndex < FMarkerList->Count()) {
    FMarkerList->SetPosition(FTrackedIndex, FTrackedValue);
    SetHelpLocator(-1);
  }
  if (OnTrackEnd) OnTrackEnd(this);
}

// The buttons still down are released where the mouse was last seen.
void TKoCustomMarkerPanel::CancelMode() {
  // MouseUp clears each button flag and ends a drag started by that button.
  if (FLeftDown) MouseUp(mbLeft, {}, FLastMouse.X, FLastMouse.Y);
  if (FRightDown) MouseUp(mbRight, {}, FLastMouse.X, FLastMouse.Y);
}

// ---- Registration ---------------------------------------------------------------------------

namespace {

// Runs once during static initialisation. The defaults listed here are the values reported for the
// published properties.
const bool registered = [] {
  RegisterClassInfo<TKoPanel, TKoCustomPanel>("TKoPanel");
  // These defaults equal the size the TKoBorder constructor sets.
  RegisterClassInfo<TKoBorder, TKoGraphicControl>("TKoBorder")
      .Integer("Width", &TKoBorder::Width, &TKoBorder::SetWidth, 185)
      .Integer("Height", &TKoBorder::Height, &TKoBorder::SetHeight, 41);
  using P = TKoCustomMarkerPanel;
  // The casts on DrawGridX and DrawGridY pick the const getter overload.
  RegisterClassInfo<P, TKoCustomPanel>("TKoCustomMarkerPanel")
      .Integer("RangeMinX", &P::RangeMinX, &P::SetRangeMinX, 0)
      .Integer("RangeMaxX", &P::RangeMaxX, &P::SetRangeMaxX, 1000)
      .Integer("RangeMinY", &P::RangeMinY, &P::SetRangeMinY, 0)
      .Integer("RangeMaxY", &P::RangeMaxY, &P::SetRangeMaxY, 1000)
      .Integer("BaseY", &P::BaseY, &P::SetBaseY, 500)
      .Integer("DispMinX", &P::DispMinX, &P::SetDispMinX, 0)
      .Integer("DispMaxX", &P::DispMaxX, &P::SetDispMaxX, 1000)
      .Integer("DispMinY", &P::DispMinY, &P::SetDispMinY, 0)
      .Integer("DispMaxY", &P::DispMaxY, &P::SetDispMaxY, 1000)
      .Float("GridWidthX", &P::GridWidthX, &P::SetGridWidthX, 100.0f)
      .Float("GridWidthY", &P::GridWidthY, &P::SetGridWidthY, 100.0f)
      .Bool("DrawGridX", static_cast<bool (P::*)() const>(&P::DrawGridX), &P::SetDrawGridX, false)
      .Bool("DrawGridY", static_cast<bool (P::*)() const>(&P::DrawGridY), &P::SetDrawGridY, false)
      .Color("GridColor", &P::GridColor, &P::SetGridColor, clGray)
      .Bool("SnapToGrid", &P::SnapToGrid, &P::SetSnapToGrid, false)
      .Integer("SnapRange", &P::SnapRange, &P::SetSnapRange, 3)
      .Bool("AutoScroll", &P::AutoScroll, &P::SetAutoScroll, true)
      .Bool("CorralLocator", &P::CorralLocator, &P::SetCorralLocator, true)
      .Bool("UseHelpLocator", &P::UseHelpLocator, &P::SetUseHelpLocator, true)
      .Bool("UseLocator", &P::UseLocator, &P::SetUseLocator, true)
      .Bool("UseMarkers", &P::UseMarkers, &P::SetUseMarkers, false)
      .Integer("HelpLocator", &P::HelpLocator, &P::SetHelpLocator, -1)
      .Integer("Locator", &P::Locator, &P::SetLocator, -1)
      .Integer("MarkerA", &P::MarkerA, &P::SetMarkerA, -1)
      .Integer("MarkerB", &P::MarkerB, &P::SetMarkerB, -1)
      .Color("HelpLocatorColor", &P::HelpLocatorColor, &P::SetHelpLocatorColor, clSilver)
      .Color("LocatorColor", &P::LocatorColor, &P::SetLocatorColor, clLime)
      .Color("MarkerAColor", &P::MarkerAColor, &P::SetMarkerAColor, clRed)
      .Color("MarkerBColor", &P::MarkerBColor, &P::SetMarkerBColor, clRed)
      .Bool("DrawSolid", &P::DrawSolid, &P::SetDrawSolid, false)
      .Bool("DrawGriff", &P::DrawGriff, &P::SetDrawGriff, false)
      .String("DefaultHint", &P::DefaultHint, &P::SetDefaultHint, "")
      .Component("MarkerList", &P::MarkerList, &P::SetMarkerList)
      .Event("OnTrackBegin", &P::OnTrackBegin)
      .Event("OnTrack", &P::OnTrack)
      .Event("OnTrackEnd", &P::OnTrackEnd)
      .Event("OnHelpLocatorChanged", &P::OnHelpLocatorChanged)
      .Event("OnLocatorChanged", &P::OnLocatorChanged)
      .Event("OnMarkerAChanged", &P::OnMarkerAChanged)
      .Event("OnMarkerBChanged", &P::OnMarkerBChanged)
      .Event("OnMarkersChanged", &P::OnMarkersChanged)
      .Event("OnRangeChanged", &P::OnRangeChanged);
  RegisterClassInfo<TKoMarkerPanel, TKoCustomMarkerPanel>("TKoMarkerPanel");
  return true;
}();

} // namespace
