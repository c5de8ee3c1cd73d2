/*
 * Implements a slider drawn from a bitmap list, with its position held in FValue. The range,
 * logarithmic and sensitivity setters read Position, change the setting, then write the same
 * Position back through SetPosition, so the linear value follows the new mapping. Geometry comes
 * from Span (client length less one thumb cell) and ThumbRect; every layout setter goes through
 * Recalculate to BitmapChanged, which remeasures the thumb and reapplies the bounds. Paint draws
 * the chosen track cell and then the thumb cell at ThumbRect. The mouse handlers either drag the
 * thumb relative to where it was grabbed or jump it to the clicked point, firing OnTrack and
 * OnTrackEnd around the gesture.
 */
#include "controls/KoBmpSld.h"

#include "controls/KoBmpUtil.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>

TKoBitmapSlider::TKoBitmapSlider(TComponent* owner) : TKoCustomBitmapListControl(owner) {
  // Gives the 200 x 40 default that the registration declares; AutoSize is still off at this
  // point, so the size is taken as given.
  SetBounds(Left(), Top(), 200, 40);
}

// ---- Value ------------------------------------------------------------------------------------

std::int32_t TKoBitmapSlider::Position() const { return FValue.Position(); }

// Goes through SetLinearPosition, so code that sets Position repaints and fires OnChange on the
// same path as a drag.
void TKoBitmapSlider::SetPosition(std::int32_t value) { SetLinearPosition(FValue.LinearFor(value)); }

bool TKoBitmapSlider::SetLinearPosition(std::int32_t value) {
  if (value == FValue.Linear) return false;
  // Returns true when the request differs from the stored linear value; only then do the repaint
  // check and OnChange follow.
  FValue.Linear = FValue.Clamp(value);
  const TRect thumb = ThumbRect();
  // FLastThumb holds the place last drawn, so a change too small to move the thumb by a pixel
  // costs no repaint.
  if (thumb != FLastThumb) {
    FLastThumb = thumb;
    Repaint();
  }
  Change();
  return true;
}

void TKoBitmapSlider::SetRange(std::int32_t minValue, std::int32_t maxValue) {
  if (minValue == FValue.MinValue && maxValue == FValue.MaxValue) return;
  // The position is read before the bounds change, so that it can be clamped into the new range
  // and applied again.
  const std::int32_t position = Position();
  FValue.MinValue = minValue;
  // Outside loading, MaxValue is kept at least MinValue, or MinValue + 1 in logarithmic mode: min
  // 5 and max 3 give max 5, or max 6 when logarithmic. While loading, both are stored as given, so
  // streaming them in either order does not distort them.
  FValue.MaxValue = Loading() ? maxValue : std::max(maxValue, minValue + (FValue.Logarithmic ? 1 : 0));
  SetPosition(FValue.Clamp(position));
  // Repaints unconditionally, because the linear value can stay the same while its meaning within
  // the range changes.
  Repaint();
}

void TKoBitmapSlider::SetLogarithmic(bool value) {
  if (FValue.Logarithmic == value) return;
  const std::int32_t position = Position();
  FValue.Logarithmic = value;
  // Logarithmic mode needs MaxValue above MinValue, so outside loading it is raised to at least
  // MinValue + 1.
  if (value && !Loading()) FValue.MaxValue = std::max(FValue.MaxValue, FValue.MinValue + 1);
  SetPosition(position);
}

void TKoBitmapSlider::SetSensitivity(std::int32_t value) {
  // Clamping before the comparison turns a repeated out-of-range value into a no-op: -5 after -10
  // stores -10 again and returns.
  value = std::clamp(value, -96, -10);
  if (FValue.Sensitivity == value) return;
  const std::int32_t position = Position();
  FValue.Sensitivity = value;
  SetPosition(position);
}

void TKoBitmapSlider::Change() {
  // Stays silent while loading or being destroyed, so streamed-in values fire no OnChange.
  if (!Loading() && !ComponentState().Contains(csDestroying) && OnChange) OnChange(this);
}

void TKoBitmapSlider::DoTrack() {
  // Marks a gesture as begun, so that DoTrackEnd reports OnTrackEnd only once, and only after a
  // matching OnTrack.
  FTracking = true;
  if (OnTrack) OnTrack(this);
}

void TKoBitmapSlider::DoTrackEnd() {
  if (!FTracking) return;
  if (OnTrackEnd) OnTrackEnd(this);
  FTracking = false;
}

// ---- Cells and geometry -------------------------------------------------------------------------

TBitmap* TKoBitmapSlider::ThumbBitmap() const {
  TKoBitmapList* list = BitmapList();
  // The default index of -1, like any index outside the list, means there is no thumb.
  if (!list || FBitmapThumbIndex < 0 || FBitmapThumbIndex >= list->Count()) return nullptr;
  return list->Get(FBitmapThumbIndex);
}

void TKoBitmapSlider::SetZeroPosition(TKoZeroPosition value) {
  if (FZeroPosition == value) return;
  FZeroPosition = value;
  Repaint();
}

void TKoBitmapSlider::SetOrientation(TKoOrientation value) {
  if (FOrientation == value) return;
  FOrientation = value;
  Recalculate();
}

void TKoBitmapSlider::SetAutoSize(bool value) {
  if (FAutoSize == value) return;
  FAutoSize = value;
  Recalculate();
}

void TKoBitmapSlider::SetNumGlyphs(std::int32_t value) {
  // At least 1, because it divides the track's size in SetBounds and in TrackCellRect.
  value = std::max(value, 1);
  if (FNumGlyphs == value) return;
  FNumGlyphs = value;
  Recalculate();
}

void TKoBitmapSlider::SetNumThumbGlyphs(std::int32_t value) {
  // At least 1, because it divides the thumb strip's width in BitmapChanged.
  value = std::max(value, 1);
  if (FNumThumbGlyphs == value) return;
  FNumThumbGlyphs = value;
  Recalculate();
}

void TKoBitmapSlider::SetBitmapThumbIndex(std::int32_t value) {
  // -1 means no thumb; anything lower is stored as -1.
  value = std::max(value, -1);
  if (FBitmapThumbIndex == value) return;
  FBitmapThumbIndex = value;
  Recalculate();
}

void TKoBitmapSlider::BitmapChanged() {
  FThumbSize = {0, 0};
  // A thumb cell is one slice of the strip: a 60 x 20 strip with three thumb glyphs gives 20 x 20.
  // Without a thumb the size stays 0 x 0, so Span covers the whole client.
  if (TBitmap* thumb = ThumbBitmap()) FThumbSize = {thumb->Width() / FNumThumbGlyphs, thumb->Height()};
  // Reapplies the current bounds, so that AutoSize can refit the control to a new track bitmap.
  SetBounds(Left(), Top(), Width(), Height());
  // Refreshed so that the next SetLinearPosition compares against the new geometry.
  FLastThumb = ThumbRect();
  TKoCustomBitmapListControl::BitmapChanged();
}

void TKoBitmapSlider::Recalculate() { BitmapChanged(); }

void TKoBitmapSlider::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  if (FAutoSize && HasBitmap()) {
    TBitmap* track = GetBitmap();
    // With AutoSize, the control takes the size of one track cell: a horizontal track stacks its
    // cells vertically and a vertical one places them side by side. A 200 x 120 horizontal track
    // with three glyphs gives 200 x 40.
    width = Horizontal() ? track->Width() : track->Width() / FNumGlyphs;
    height = Horizontal() ? track->Height() / FNumGlyphs : track->Height();
  }
  TKoCustomBitmapListControl::SetBounds(left, top, width, height);
}

std::int32_t TKoBitmapSlider::Span() const {
  // A width of 200 with a 20-pixel thumb leaves a travel of 180.
  return Horizontal() ? Width() - FThumbSize.X : Height() - FThumbSize.Y;
}

// The offset of the thumb from the client's start is the inverse of
// PointToPosition; an immovable thumb (no span, no range) sits at the zero
// side.
TRect TKoBitmapSlider::ThumbRect() const {
  const std::int32_t span = Span();
  const std::int32_t fromZero = FValue.Offset(span);
  // Never negative, so a thumb larger than the client still starts at 0 when it is placed from the
  // far end.
  const std::int32_t room = std::max(span, 0);
  // The zero side is the start of the axis for a horizontal slider at zpBottomLeft (left) or a
  // vertical one at zpTopRight (top); otherwise the offset is mirrored. With a span of 180 and an
  // offset of 45, a vertical zpBottomLeft thumb sits at 135.
  const bool zeroAtStart = Horizontal() == (FZeroPosition == zpBottomLeft);
  const std::int32_t along = zeroAtStart ? fromZero : room - fromZero;
  if (Horizontal()) return Bounds(along, (Height() - FThumbSize.Y) / 2, FThumbSize.X, FThumbSize.Y);
  return Bounds((Width() - FThumbSize.X) / 2, along, FThumbSize.X, FThumbSize.Y);
}

std::int32_t TKoBitmapSlider::PointToPosition(std::int32_t x, std::int32_t y) const {
  const std::int32_t span = Span();
  // Measured from the thumb's centre, so a click places the middle of the thumb under the pointer.
  const long double along = Horizontal() ? x - FThumbSize.X / 2 : y - FThumbSize.Y / 2;
  const bool zeroAtStart = Horizontal() == (FZeroPosition == zpBottomLeft);
  // The same mirroring as in ThumbRect, so the two stay inverse for either zero side.
  return FValue.LinearAt(zeroAtStart ? along : span - along, span);
}

TRect TKoBitmapSlider::TrackCellRect(std::int32_t cell) const {
  TBitmap* track = GetBitmap();
  if (Horizontal()) {
    const std::int32_t h = track->Height() / FNumGlyphs;
    // A horizontal track's cells lie one under another: a height of 120 with three glyphs makes
    // cell 1 the band from 40 to 80.
    return Rect(0, h * cell, track->Width(), h * (cell + 1));
  }
  const std::int32_t w = track->Width() / FNumGlyphs;
  return Rect(w * cell, 0, w * (cell + 1), track->Height());
}

std::int32_t TKoBitmapSlider::TrackCell() const {
  std::int32_t index = 0;
  // The handler is asked only when there is more than one cell to choose from; an answer left
  // negative means cell 0, and any answer is clamped into the strip.
  if (FNumGlyphs > 1 && OnGetGlyphIndex) {
    std::int32_t chosen = -1;
    OnGetGlyphIndex(const_cast<TKoBitmapSlider*>(this), FDragging, chosen);
    if (chosen >= 0) index = chosen;
  }
  return std::clamp(index, 0, FNumGlyphs - 1);
}

std::int32_t TKoBitmapSlider::ThumbCell() const {
  if (OnGetThumbGlyphIndex) {
    std::int32_t chosen = -1;
    OnGetThumbGlyphIndex(const_cast<TKoBitmapSlider*>(this), FDragging, chosen);
    // A non-negative answer from the handler wins over the built-in choice.
    if (chosen >= 0) return std::clamp(chosen, 0, FNumThumbGlyphs - 1);
  }
  // Without an answer, cell 1 shows disabled and cell 2 shows the captured mouse, each only if the
  // strip has that many cells. Disabled is checked first.
  if (FNumThumbGlyphs >= 2 && !TControl::Enabled()) return 1;
  if (FNumThumbGlyphs >= 3 && MouseCapture()) return 2;
  return 0;
}

TColor TKoBitmapSlider::GetAutoTransparentColor() const {
  // Keys transparency on the thumb's bottom-left pixel when there is a thumb.
  if (TBitmap* thumb = ThumbBitmap()) return KoUtils::GetTransparentColor(thumb);
  return TKoCustomBitmapListControl::GetAutoTransparentColor();
}

// ---- Painting ---------------------------------------------------------------------------------

void TKoBitmapSlider::Paint() {
  TKoGraphicControl::Paint();
  TCanvas* canvas = Canvas();
  const TColor see = GetTransparentColor();
  if (HasBitmap()) {
    const TRect cell = TrackCellRect(TrackCell());
    // The track cell is drawn at the client's origin, over the inherited background.
    KoUtils::DrawTransparentBitmapRect(canvas, GetBitmap(), 0, 0, cell, see);
  }
  // Refreshed on every paint, so that FLastThumb always matches what is on screen.
  FLastThumb = ThumbRect();
  if (TBitmap* thumb = ThumbBitmap()) {
    const std::int32_t i = ThumbCell();
    // Cell i of the thumb strip starts at i thumb-widths across.
    const TRect cell = Bounds(FThumbSize.X * i, 0, FThumbSize.X, FThumbSize.Y);
    KoUtils::DrawTransparentBitmapRect(canvas, thumb, FLastThumb.Left, FLastThumb.Top, cell, see);
  }
}

// ---- Mouse ------------------------------------------------------------------------------------

void TKoBitmapSlider::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoCustomBitmapListControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  // A drag starts only on a press inside the thumb.
  FDragging = PtInRect(ThumbRect(), Point(x, y));
  if (FDragging) SetPointCursor(FHandCursor ? crKoHand : FThumbCursor);
  FDragOrigin = Horizontal() ? x : y;
  // The origin and the starting value are recorded, so that a drag moves relative to the grab
  // point and the thumb does not jump to centre under the pointer.
  FDragStart = FValue.Linear;
  // A press outside the thumb jumps the position to the point; FDragging stays false, so later
  // moves only update the cursor.
  if (!FDragging) SetLinearPosition(PointToPosition(x, y));
  // Repaints so that a captured-state thumb cell can show, which needs more than one thumb cell.
  if (FNumThumbGlyphs > 1) Repaint();
  DoTrack();
}

void TKoBitmapSlider::MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoCustomBitmapListControl::MouseMove(shift, x, y);
  if (!FDragging) {
    const bool over = PtInRect(ThumbRect(), Point(x, y));
    SetPointCursor(!over ? crDefault : FHandCursor ? crKoHand : FThumbCursor);
    return;
  }
  const std::int32_t span = Span();
  const long double range = static_cast<long double>(FValue.MaxValue) - FValue.MinValue;
  // A thumb that cannot move or an empty range ends the drag here, which also keeps the division
  // below from reaching zero.
  if (span <= 0 || range <= 0) return;
  const std::int32_t moved = Horizontal() ? x - FDragOrigin : y - FDragOrigin;
  const bool zeroAtStart = Horizontal() == (FZeroPosition == zpBottomLeft);
  const std::int32_t travel = zeroAtStart ? moved : -moved;
  // Pixels are scaled to value units: 45 pixels over a span of 180 with a range of 10 is 2.5 units
  // before RoundEven. The sum is formed in 64 bits and clamped before it is narrowed.
  const std::int64_t next = static_cast<std::int64_t>(FDragStart) + RoundEven(travel / static_cast<long double>(span) * range);
  const std::int32_t clamped = static_cast<std::int32_t>(std::clamp<std::int64_t>(next, FValue.MinValue, FValue.MaxValue));
  // OnTrack fires only for moves that changed the value.
  if (SetLinearPosition(clamped)) DoTrack();
}

void TKoBitmapSlider::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoCustomBitmapListControl::MouseUp(button, shift, x, y);
  if (button != mbLeft) return;
  FDragging = false;
  if (FNumThumbGlyphs > 1) Repaint();
  // Fires OnTrackEnd only if OnTrack came first.
  DoTrackEnd();
}

// ---- Registration -----------------------------------------------------------------------

namespace {

const bool registered = [] {
  using B = TKoBitmapSlider;
  // Publishes the properties and events with their defaults; the returned flag lets this run
  // during static initialisation.
  RegisterClassInfo<TKoBitmapSlider, TKoCustomBitmapListControl>("TKoBitmapSlider")
      .Integer("Width", &B::Width, &B::SetWidth, 200)
      .Integer("Height", &B::Height, &B::SetHeight, 40)
      .Bool("AutoSize", &B::AutoSize, &B::SetAutoSize, false)
      .Bool("HandCursor", &B::HandCursor, &B::SetHandCursor, false)
      .IntConsts("ThumbCursor", "TCursor", &B::ThumbCursor, &B::SetThumbCursor, 0)
      .Integer("MaxValue", &B::MaxValue, &B::SetMaxValue, 10)
      .Integer("MinValue", &B::MinValue, &B::SetMinValue, 0)
      .Integer("LineSize", &B::LineSize, &B::SetLineSize, 1)
      .Integer("PageSize", &B::PageSize, &B::SetPageSize, 5)
      .Enum("ZeroPosition", &B::ZeroPosition, &B::SetZeroPosition, KoZeroPositionNames, zpBottomLeft)
      .Enum("Orientation", &B::Orientation, &B::SetOrientation, KoOrientationNames, orHorizontal)
      .Integer("Margin", &B::Margin, &B::SetMargin, 2)
      .Integer("NumGlyphs", &B::NumGlyphs, &B::SetNumGlyphs, 1)
      .Integer("NumThumbGlyphs", &B::NumThumbGlyphs, &B::SetNumThumbGlyphs, 1)
      .Integer("BitmapThumbIndex", &B::BitmapThumbIndex, &B::SetBitmapThumbIndex, -1)
      .Bool("Logarithmic", &B::Logarithmic, &B::SetLogarithmic, false)
      .Integer("Sensitivity", &B::Sensitivity, &B::SetSensitivity, -24)
      .Integer("Position", &B::Position, &B::SetPosition, 0)
      .Event("OnChange", &B::OnChange)
      .Event("OnTrack", &B::OnTrack)
      .Event("OnTrackEnd", &B::OnTrackEnd)
      .Event("OnGetGlyphIndex", &B::OnGetGlyphIndex)
      .Event("OnGetThumbGlyphIndex", &B::OnGetThumbGlyphIndex);
  return true;
}();

} // namespace
