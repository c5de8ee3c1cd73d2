/*
 * Implements the slider. TKoSliderValue holds the range and the linear position and maps it to the
 * exposed Position, through a decibel-like curve when Logarithmic is set. The control derives the
 * track, thumb and groove rectangles from the bevel's client area and the end pictures. It paints
 * everything into an off-screen bitmap shared through a size-keyed cache, then copies that bitmap
 * to the screen. Keys and mouse drags change the linear position and raise OnChange, OnTrack and
 * OnTrackEnd. One global timer blinks the thumb of the focused slider.
 */
#include "controls/KoSlider.h"

#include "audio/KoMulDiv.h"
#include "controls/KoBmpUtil.h"
#include "platform/gui/KeyCodes.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <vector>

// ---- TBitmapCache ---------------------------------------------------------------------------

namespace {

// The cache key: sliders of equal size share one bitmap.
struct TBitmapSize {
  std::int32_t Width;
  std::int32_t Height;
  bool operator==(const TBitmapSize&) const = default;
};

// Created on the first Acquire and destroyed when the last Release empties it.
std::unique_ptr<KoUtils::TSharedBitmaps<TBitmapSize>>& BitmapCache() {
  static std::unique_ptr<KoUtils::TSharedBitmaps<TBitmapSize>> cache;
  return cache;
}

// The one shared focus-blink timer and the slider it belongs to.
TTimer* GBlinkTimer = nullptr;
TKoCustomSlider* GBlinkOwner = nullptr;

} // namespace

// Creates the cache on first use and hands it a factory for a bitmap of the requested size.
TBitmap* TBitmapCache::Acquire(std::int32_t width, std::int32_t height) {
  auto& cache = BitmapCache();
  if (!cache) cache = std::make_unique<KoUtils::TSharedBitmaps<TBitmapSize>>();
  return cache->Acquire({width, height}, [&] {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(width, height);
    return bitmap;
  });
}

// A null bitmap or a missing cache does nothing. When the count drops to zero the cache itself is
// destroyed, so the next Acquire starts a fresh one.
void TBitmapCache::Release(TBitmap*& bitmap) {
  auto& cache = BitmapCache();
  if (!bitmap || !cache) return;
  cache->Release(bitmap);
  if (cache->Count() == 0) cache.reset();
}

std::int32_t TBitmapCache::Count() {
  const auto& cache = BitmapCache();
  return cache ? cache->Count() : 0;
}

// Computes v = r * 10^(sensitivity * (1 - linear / r) / 20). With r 100 and sensitivity -24,
// linear 50 gives 100 * 10^-0.6 ≈ 25, and linear 100 gives 100. Linear 0 returns 0 directly; the
// formula would give about 6.3 there. An empty or inverted range returns the input unchanged.
std::int32_t LogSliderValue(std::int32_t linear, std::int32_t minValue, std::int32_t maxValue,
                            std::int32_t sensitivity) {
  const long double r = static_cast<long double>(maxValue) - minValue;
  if (linear == 0 || r <= 0) return linear;
  const long double v = r * std::pow(10.0L, sensitivity * (1.0L - linear / r) / 20.0L);
  return std::clamp(RoundEven(v), minValue, maxValue);
}

// The logarithm of a negative value is no number (and converting that to an
// integer is undefined): the value is clamped first, and what is at or
// below 0 is stored as it is.
std::int32_t LogSliderPosition(std::int32_t value, std::int32_t minValue, std::int32_t maxValue,
                               std::int32_t sensitivity) {
  const long double r = static_cast<long double>(maxValue) - minValue;
  if (r <= 0) return value;
  value = std::clamp(value, minValue, maxValue);
  if (value <= 0) return value;
  const long double s = sensitivity;
  // Inverts LogSliderValue: with r 100 and s -24, value 25 gives 100 * (20 * log10(0.25) + 24) /
  // 24 ≈ 49.8, which rounds to 50. The result is narrowed to float before rounding.
  const float bracket = static_cast<float>(r * (20.0L * std::log10(value / r) - s) / -s);
  return std::clamp(RoundEven(bracket), minValue, maxValue);
}

// ---- TKoSliderValue -------------------------------------------------------------------------

std::int32_t TKoSliderValue::Clamp(std::int32_t linear) const {
  return std::clamp(linear, MinValue, std::max(MinValue, MaxValue));
}

// The clamped linear position, passed through the curve when Logarithmic is set.
std::int32_t TKoSliderValue::Position() const {
  const std::int32_t p = Clamp(Linear);
  return Logarithmic ? LogSliderValue(p, MinValue, MaxValue, Sensitivity) : p;
}

// The inverse of Position, used by SetPosition to find the linear value to store.
std::int32_t TKoSliderValue::LinearFor(std::int32_t value) const {
  return Logarithmic ? LogSliderPosition(value, MinValue, MaxValue, Sensitivity) : value;
}

// The thumb's pixel offset along a span. Linear 3 in the range 0..10 on a span of 189 gives 56.7,
// which rounds to 57. It returns 0 when the span or the range is empty.
std::int32_t TKoSliderValue::Offset(std::int32_t span) const {
  const std::int64_t range = static_cast<std::int64_t>(MaxValue) - MinValue;
  if (span <= 0 || range <= 0) return 0;
  return std::clamp(RoundEven((static_cast<long double>(Linear) - MinValue) * span / range), 0, span);
}

// The inverse of Offset, clamped to the range. With no span or range the current linear position
// is kept.
std::int32_t TKoSliderValue::LinearAt(long double along, std::int32_t span) const {
  const long double range = static_cast<long double>(MaxValue) - MinValue;
  if (span <= 0 || range <= 0) return Linear;
  return std::clamp(RoundEven(along / span * range + MinValue), MinValue, MaxValue);
}

// ---- TKoCustomSlider ------------------------------------------------------------------------

TKoCustomSlider::TKoCustomSlider(TComponent* owner)
    : TKoCustomControl(owner), FGroove(std::make_unique<TKoBevel>()), FScale(std::make_unique<TKoScale>()),
      FPicLeft(std::make_unique<TBitmap>()), FPicRight(std::make_unique<TBitmap>()) {
  // The sub-objects' OnChange handlers all lead to Changed. The closing SetBounds to 200 by 40
  // runs the override, which sets the horizontal orientation and acquires a bitmap unless the
  // control is loading.
  Bevel()->SetBorderWidth(5);
  FScale->SetVisible(false);
  FScale->SetOrigin(soOuter);
  FScale->SetConnect(true);
  FGroove->OnChange = [this](TObject*) { Changed(); };
  FScale->OnChange = [this](TObject*) { Changed(); };
  FPicLeft->OnChange = [this](TObject*) { Changed(); };
  FPicRight->OnChange = [this](TObject*) { Changed(); };
  SetTabStop(true);
  SetBounds(Left(), Top(), 200, 40);
}

// The handlers capture this, so they are cleared before the members go. A blink timer this slider
// owns is deleted, because its handler also captures this.
TKoCustomSlider::~TKoCustomSlider() {
  FGroove->OnChange = nullptr;
  FScale->OnChange = nullptr;
  FPicLeft->OnChange = nullptr;
  FPicRight->OnChange = nullptr;
  TBitmapCache::Release(FBitmap);
  if (GBlinkOwner == this) {
    delete GBlinkTimer;
    GBlinkTimer = nullptr;
    GBlinkOwner = nullptr;
  }
}

// Gates Change's path in SetLinearPosition and the start of blinking.
bool TKoCustomSlider::Running() const {
  return !Loading() && !ComponentState().Contains(csDesigning);
}

std::int32_t TKoCustomSlider::Position() const { return FValue.Position(); }

void TKoCustomSlider::SetPosition(std::int32_t value) { SetLinearPosition(FValue.LinearFor(value)); }

// Compares the unclamped request with the stored value, then stores it clamped. While not running
// it only repaints. Otherwise it repaints only when the thumb rectangle differs from FLastThumb,
// the one the last Paint drew, and then raises Change. The return value tells callers whether to
// raise OnTrack.
bool TKoCustomSlider::SetLinearPosition(std::int32_t value) {
  if (value == FValue.Linear) return false;
  FValue.Linear = FValue.Clamp(value);
  if (!Running()) {
    Invalidate();
    return true;
  }
  const TRect thumb = ThumbRect();
  if (thumb != FLastThumb) Invalidate();
  Change();
  return true;
}

// Keeps the exposed Position across the change. Outside loading MaxValue is forced to at least
// MinValue + 1. While loading, properties arrive one at a time, so an inverted pair is stored as
// given and Clamp absorbs it.
void TKoCustomSlider::SetRange(std::int32_t minValue, std::int32_t maxValue) {
  if (minValue == FValue.MinValue && maxValue == FValue.MaxValue) return;
  const std::int32_t position = Position();
  FValue.MinValue = minValue;
  FValue.MaxValue = Loading() ? maxValue : std::max(maxValue, minValue + 1);
  SetPosition(FValue.Clamp(position));
  Invalidate();
}

// Keeps the exposed Position and recomputes the linear value under the new mapping.
void TKoCustomSlider::SetLogarithmic(bool value) {
  if (FValue.Logarithmic == value) return;
  const std::int32_t position = Position();
  FValue.Logarithmic = value;
  SetPosition(position);
}

void TKoCustomSlider::SetSensitivity(std::int32_t value) {
  // Sensitivity is held in -96..-20; Position is kept as for Logarithmic.
  value = std::clamp(value, -96, -20);
  if (FValue.Sensitivity == value) return;
  const std::int32_t position = Position();
  FValue.Sensitivity = value;
  SetPosition(position);
}

void TKoCustomSlider::SetOrientation(TKoOrientation value) {
  if (FOrientation == value) return;
  FOrientation = value;
  // Only at design time and outside loading are the thumb sizes swapped and a misfitting control
  // rotated. The SetBounds call comes back into this method with the orientation already set and
  // returns early.
  if (ComponentState().Contains(csDesigning) && !Loading()) {
    std::swap(FThumbWidth, FThumbHeight);
    const bool misfit = Horizontal() ? Height() > Width() : Width() > Height();
    if (misfit) SetBounds(Left(), Top(), Height(), Width());
  }
  Invalidate();
}

// Starts or stops blinking to match the new action.
void TKoCustomSlider::SetFocusAction(TKoFocusAction value) {
  FFocusAction = value;
  UpdateBlink();
  Invalidate();
}

void TKoCustomSlider::SetThumbWidth(std::uint8_t value) { Update(FThumbWidth, value); }

void TKoCustomSlider::SetThumbHeight(std::uint8_t value) { Update(FThumbHeight, value); }

// True when the scale is visible and placed on that side or on both.
bool TKoCustomSlider::ScaleAt(TKoScalePos pos) const {
  return FScale->Visible() && (FScalePosition == pos || FScalePosition == spBoth);
}

// ---- Geometry ---------------------------------------------------------------------------------

TRect TKoCustomSlider::TrackRect() const {
  TRect t = BevelClientRect();
  if (Horizontal()) {
    t.Left += FPicLeft->Width();
    t.Right -= FPicRight->Width();
  } else {
    t.Top += FPicLeft->Height();
    t.Bottom -= FPicRight->Height();
  }
  return t;
}

// A track no longer than the thumb, or an empty range, leaves the thumb at
// the zero side instead of dividing by nothing.
TRect TKoCustomSlider::ThumbRect() const {
  // A vertical thumb is measured up from the bottom, so MinValue sits at the bottom. Across the
  // track, a scale on one side only pushes the thumb to the opposite edge; with no scale or scales
  // on both sides it is centred.
  const TRect t = TrackRect();
  const std::int32_t tw = FThumbWidth, th = FThumbHeight;
  const std::int32_t span = Horizontal() ? t.Width() - tw : t.Height() - th;
  const std::int32_t offset = FValue.Offset(span);
  const bool below = ScaleAt(spBelowOrRight) && FScalePosition != spBoth;
  const bool above = ScaleAt(spAboveOrLeft) && FScalePosition != spBoth;
  if (Horizontal()) {
    const std::int32_t top = below ? t.Top : above ? t.Bottom - th : t.Top + t.Height() / 2 - th / 2;
    return Bounds(t.Left + offset, top, tw, th);
  }
  const std::int32_t left = below ? t.Left : above ? t.Right - tw : t.Left + t.Width() / 2 - tw / 2;
  return Bounds(left, t.Top + std::max(span, 0) - offset, tw, th);
}

// The groove is 2e + g thick and centred on the thumb's cross-axis centre. With e 2, g 3 and
// ThumbHeight 23, a scale below puts it at t.Top + 8 through t.Top + 15, around the thumb's centre
// at 11.5.
TRect TKoCustomSlider::GrooveRect() const {
  const TRect t = TrackRect();
  const std::int32_t e = FGroove->GetTotalWidth();
  const std::int32_t g = FGrooveSize;
  const bool below = ScaleAt(spBelowOrRight) && FScalePosition != spBoth;
  const bool above = ScaleAt(spAboveOrLeft) && FScalePosition != spBoth;
  if (Horizontal()) {
    const std::int32_t half = FThumbHeight / 2;
    const std::int32_t top = below   ? t.Top + half - e - g / 2
                             : above ? t.Bottom - half - e - g / 2 - 1
                                     : t.Top + t.Height() / 2 - e - g / 2;
    return Rect(t.Left, top, t.Right, top + 2 * e + g);
  }
  const std::int32_t half = FThumbWidth / 2;
  const std::int32_t left = below   ? t.Left + half - e - g / 2
                            : above ? t.Right - half - e - g / 2 - 1
                                    : t.Left + t.Width() / 2 - e - g / 2;
  return Rect(left, t.Top, left + 2 * e + g, t.Bottom);
}

// The distance is measured from the thumb's centre, so a click places the thumb's centre under the
// pointer. The vertical axis is inverted so that up increases the value.
std::int32_t TKoCustomSlider::PointToPosition(std::int32_t x, std::int32_t y) const {
  const TRect t = TrackRect();
  const std::int32_t span = Horizontal() ? t.Width() - FThumbWidth : t.Height() - FThumbHeight;
  const long double along = Horizontal() ? x - t.Left - FThumbWidth / 2
                                         : span - (y - t.Top - FThumbHeight / 2);
  return FValue.LinearAt(along, span);
}

// ---- Size and the off-screen bitmap -----------------------------------------------------------

void TKoCustomSlider::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  // Only a change of size re-derives the orientation (a square counts as horizontal) and replaces
  // the bitmap. While loading, Loaded acquires the bitmap instead.
  const bool resized = width != Width() || height != Height();
  TKoCustomControl::SetBounds(left, top, width, height);
  if (!resized) return;
  SetOrientation(Height() <= Width() ? orHorizontal : orVertical);
  if (!Loading()) AcquireBitmap();
}

void TKoCustomSlider::Loaded() {
  TKoCustomControl::Loaded();
  AcquireBitmap();
}

// The old share is released before the new size is acquired.
void TKoCustomSlider::AcquireBitmap() {
  TBitmapCache::Release(FBitmap);
  FBitmap = TBitmapCache::Acquire(std::max(Width(), 0), std::max(Height(), 0));
  Invalidate();
}

// ---- Painting ---------------------------------------------------------------------------------

void TKoCustomSlider::Paint() {
  // Nothing is painted before a bitmap exists. The shared bitmap is redrawn whole, in the order
  // bevel, fill, pictures, scale, groove, thumb and focus rectangle, then copied in one Draw.
  // FLastThumb records the thumb just drawn, for SetLinearPosition.
  if (!FBitmap) return;
  TCanvas& canvas = *FBitmap->Canvas();
  TRect inside;
  PaintBevel(*Bevel(), canvas, Rect(0, 0, Width(), Height()), inside, true);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(inside);
  PaintPictures(canvas, inside);
  const TRect groove = GrooveRect();
  PaintScale(canvas, groove);
  PaintGroove(canvas, groove);
  FLastThumb = ThumbRect();
  if (FThumbStyle == tsOwnerDraw)
    DrawThumb(&canvas, FLastThumb, FDragging, FBlink);
  else
    PaintRectThumb(canvas, FLastThumb);
  const bool focused = Focused();
  if (focused && (FFocusAction == faFocusRect || FFocusAction == faAll)) {
    TRect focus = BevelClientRect();
    // With an outer bevel, the focus rectangle is grown by one pixel on each side.
    if (Bevel()->BevelOuter() != bvNone) InflateRect(focus, 1, 1);
    canvas.DrawFocusRect(focus);
  }
  Canvas()->Draw(0, 0, FBitmap);
}

// Each picture centred in its end cell, the cell as wide (as high) as it.
void TKoCustomSlider::PaintPictures(TCanvas& canvas, const TRect& inside) {
  // A horizontal slider puts the left picture at the left and the right picture at the right, each
  // centred vertically. A vertical slider puts the left picture at the top.
  for (TBitmap* pic : {FPicLeft.get(), FPicRight.get()}) {
    if (pic->Empty()) continue;
    const bool first = pic == FPicLeft.get();
    std::int32_t x, y;
    if (Horizontal()) {
      x = first ? inside.Left : inside.Right - pic->Width();
      y = inside.Top + (inside.Height() - pic->Height()) / 2;
    } else {
      x = inside.Left + (inside.Width() - pic->Width()) / 2;
      y = first ? inside.Top : inside.Bottom - pic->Height();
    }
    canvas.Draw(x, y, pic);
  }
}

// Along the travel of the thumb's centre, so the end ticks fall on the
// thumb at MinValue and at MaxValue.
void TKoCustomSlider::PaintScale(TCanvas& canvas, const TRect& groove) {
  if (!FScale->Visible()) return;
  FScale->SetCanvas(&canvas);
  const std::int32_t extent = FScale->Extent();
  // Horizontal scales sit one pixel further from the groove. An odd thumb width is split unevenly:
  // ThumbWidth 11 trims 5 pixels on the left and 6 on the right.
  const std::int32_t gap = FScaleDistance + (Horizontal() ? 1 : 0);
  TRect travel = groove;
  if (Horizontal()) {
    travel.Left += FThumbWidth / 2;
    travel.Right -= FThumbWidth - FThumbWidth / 2;
  } else {
    travel.Top += FThumbHeight / 2;
    travel.Bottom -= FThumbHeight - FThumbHeight / 2;
  }
  if (FScalePosition == spAboveOrLeft || FScalePosition == spBoth) {
    TRect band = travel;
    if (Horizontal()) {
      band.Bottom = groove.Top - gap;
      band.Top = band.Bottom - extent;
    } else {
      band.Right = groove.Left - gap;
      band.Left = band.Right - extent;
    }
    FScale->Draw(band, true);
  }
  if (FScalePosition == spBelowOrRight || FScalePosition == spBoth) {
    TRect band = travel;
    if (Horizontal()) {
      band.Top = groove.Bottom + gap;
      band.Bottom = band.Top + extent;
    } else {
      band.Left = groove.Right + gap;
      band.Right = band.Left + extent;
    }
    FScale->Draw(band, false);
  }
  // The canvas is lent only for this call.
  FScale->SetCanvas(nullptr);
}

void TKoCustomSlider::PaintGroove(TCanvas& canvas, TRect groove) {
  // The owner-drawn groove gets the groove rectangle without its bevel thickness across the track.
  // Otherwise the bevel is painted and its inside filled with FocusColor when focused under
  // faFocusColor or faAll.
  if (FGrooveStyle == gsOwnerDraw) {
    const std::int32_t e = FGroove->GetTotalWidth();
    if (Horizontal()) InflateRect(groove, 0, -e);
    else InflateRect(groove, -e, 0);
    DrawGroove(&canvas, groove);
    return;
  }
  TRect inner;
  PaintBevel(*FGroove, canvas, groove, inner, true);
  const bool focusFill = Focused() && (FFocusAction == faFocusColor || FFocusAction == faAll);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(focusFill ? FFocusColor : FGrooveColor);
  canvas.FillRect(inner);
}

void TKoCustomSlider::PaintRectThumb(TCanvas& canvas, TRect rect) {
  const TRect whole = rect;
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clWindowFrame);
  // Either a full frame or only a dark right and bottom edge, then a 3D frame. The two pixels at
  // the corners where highlight meets shadow are set to the highlight colour.
  if (FThumbBorder) {
    canvas.FrameRect(rect);
    InflateRect(rect, -1, -1);
  } else {
    canvas.FillRect(Rect(rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom));
    canvas.FillRect(Rect(rect.Right - 1, rect.Top, rect.Right, rect.Bottom));
    rect.Right -= 1;
    rect.Bottom -= 1;
  }
  const TRect frame = rect;
  Frame3D(&canvas, rect, clBtnHighlight, clBtnShadow, 1);
  canvas.SetPixels(frame.Right - 1, frame.Top, ColorToDrawRGB(clBtnHighlight));
  canvas.SetPixels(frame.Left, frame.Bottom - 1, ColorToDrawRGB(clBtnHighlight));
  canvas.Brush()->SetColor(FThumbColor);
  canvas.FillRect(rect);
  const bool disabled = !TControl::Enabled();
  if (!disabled && !FBlink) return;
  // A disabled thumb, or one in its blink phase, gets a checkerboard over every pixel where x and
  // y share parity, in DisabledColor or in black.
  const TColor dither = ColorToDrawRGB(disabled ? FDisabledColor : clBlack);
  for (std::int32_t y = whole.Top; y < whole.Bottom; ++y)
    for (std::int32_t x = whole.Left; x < whole.Right; ++x)
      if ((x & 1) == (y & 1)) canvas.SetPixels(x, y, dither);
}

void TKoCustomSlider::DrawThumb(TCanvas* canvas, const TRect& rect, bool dragged, bool focused) {
  if (OnDrawThumb) OnDrawThumb(this, canvas, rect, dragged, focused);
}

void TKoCustomSlider::DrawGroove(TCanvas* canvas, TRect& rect) {
  if (OnDrawGroove) OnDrawGroove(this, canvas, rect);
}

// ---- Events ----------------------------------------------------------------------------------

void TKoCustomSlider::Change() {
  // OnChange is suppressed while loading.
  if (!Loading() && OnChange) OnChange(this);
}

void TKoCustomSlider::DoTrack() {
  // FTracking lets DoTrackEnd raise OnTrackEnd once, and only after tracking began.
  FTracking = true;
  if (OnTrack) OnTrack(this);
}

void TKoCustomSlider::DoTrackEnd() {
  if (!FTracking) return;
  if (OnTrackEnd) OnTrackEnd(this);
  FTracking = false;
}

// ---- Keys and mouse ----------------------------------------------------------------------------

// The handlers see the key first: one that swallows it, or moves the focus
// away, leaves the slider where it is (and its key-up would not arrive).
void TKoCustomSlider::KeyDown(std::uint16_t& key, TShiftState shift) {
  TKoCustomControl::KeyDown(key, shift);
  if (key == 0 || !Focused()) return;
  const TKoSliderValue& v = FValue;
  const std::int32_t p = v.Linear;
  std::int32_t next = p;
  switch (key) {
    // PageUp raises the value and PageDown lowers it. End and Home swap on a vertical slider,
    // whose maximum is at the top. Arrows step only when not already at the limit, and the step is
    // clamped later by SetLinearPosition: linear 9, max 10 and LineSize 5 store 10.
    case VK_PRIOR: next = std::min(p + v.PageSize, v.MaxValue); break;
    case VK_NEXT: next = std::max(p - v.PageSize, v.MinValue); break;
    case VK_END: next = Horizontal() ? v.MaxValue : v.MinValue; break;
    case VK_HOME: next = Horizontal() ? v.MinValue : v.MaxValue; break;
    case VK_LEFT:
    case VK_DOWN:
      if (p > v.MinValue) next = p - v.LineSize;
      break;
    case VK_RIGHT:
    case VK_UP:
      if (p < v.MaxValue) next = p + v.LineSize;
      break;
    default: return;
  }
  if (SetLinearPosition(next)) DoTrack();
}

void TKoCustomSlider::KeyUp(std::uint16_t& key, TShiftState shift) {
  // Ends tracking before the base handler runs.
  DoTrackEnd();
  TKoCustomControl::KeyUp(key, shift);
}

void TKoCustomSlider::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  if (CanFocus()) SetFocus();
  TKoCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  // A press on the thumb starts a relative drag. A press elsewhere jumps the thumb to the point,
  // repainting even when the value stays. OnTrack is raised in either case.
  FDragging = PtInRect(ThumbRect(), Point(x, y));
  FDragOrigin = Horizontal() ? x : y;
  FDragStart = FValue.Linear;
  if (!FDragging && !SetLinearPosition(PointToPosition(x, y))) Invalidate();
  DoTrack();
}

void TKoCustomSlider::MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoCustomControl::MouseMove(shift, x, y);
  // Without a drag, the mouse only switches the cursor over the thumb.
  if (!FDragging) {
    const bool over = PtInRect(ThumbRect(), Point(x, y));
    SetPointCursor(!over ? crDefault : FHandCursor ? crKoHand : FThumbCursor);
    return;
  }
  if (!shift.Contains(ssLeft)) return;
  const TRect t = TrackRect();
  const std::int32_t span = Horizontal() ? t.Width() - FThumbWidth : t.Height() - FThumbHeight;
  const std::int32_t range = FValue.MaxValue - FValue.MinValue;
  if (span <= 0 || range <= 0) return;
  // The pointer's travel since the press is scaled by range / span in 64 bits and added to the
  // value at the press. Span 189, range 10 and a travel of 19 pixels give ≈ 1.005, which rounds to
  // 1 step. Moving up increases a vertical slider's value.
  const std::int32_t travel = Horizontal() ? x - FDragOrigin : FDragOrigin - y;
  const std::int64_t next = static_cast<std::int64_t>(FDragStart) + KoMulDiv::MulDivRound(travel, range, span);
  const std::int32_t clamped = static_cast<std::int32_t>(std::clamp<std::int64_t>(next, FValue.MinValue, FValue.MaxValue));
  if (SetLinearPosition(clamped)) DoTrack();
}

void TKoCustomSlider::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoCustomControl::MouseUp(button, shift, x, y);
  if (button != mbLeft) return;
  // Clears the drag and repaints, so the blink phase no longer stays on, then ends tracking.
  FDragging = false;
  Invalidate();
  DoTrackEnd();
}

// ---- Focus blinking ----------------------------------------------------------------------------

void TKoCustomSlider::DoEnter() {
  // Focus changes restart or stop blinking and repaint the focus marks.
  TKoCustomControl::DoEnter();
  UpdateBlink();
  Invalidate();
}

void TKoCustomSlider::DoExit() {
  TKoCustomControl::DoExit();
  UpdateBlink();
  Invalidate();
}

void TKoCustomSlider::UpdateBlink() {
  // Gives up the timer if this slider owns it. A new timer starts only when running, focused and
  // under faFocusThumb or faAll. Another owner is told to update first, so the one shared timer is
  // deleted. The interval is 500 ms.
  if (GBlinkOwner == this) {
    delete GBlinkTimer;
    GBlinkTimer = nullptr;
    GBlinkOwner = nullptr;
  }
  FBlink = false;
  if (!Running() || !Focused() || !(FFocusAction == faFocusThumb || FFocusAction == faAll)) return;
  if (GBlinkOwner) GBlinkOwner->UpdateBlink();
  GBlinkTimer = new TTimer(nullptr);
  GBlinkOwner = this;
  GBlinkTimer->SetInterval(500);
  GBlinkTimer->OnTimer = [this](TObject*) { BlinkTick(); };
  GBlinkTimer->SetEnabled(true);
}

void TKoCustomSlider::BlinkTick() {
  // While dragging, the blink phase stays on; otherwise it toggles on each tick.
  FBlink = FDragging ? true : !FBlink;
  Invalidate();
}

// ---- Registration -----------------------------------------------------------------------

namespace {

// Runs once during static initialisation, recording the published properties, their defaults and
// the events for streaming.
const bool registered = [] {
  using S = TKoCustomSlider;
  RegisterClassInfo<TKoCustomSlider, TKoCustomControl>("TKoCustomSlider")
      .Bool("TabStop", &S::TabStop, &S::SetTabStop, true)
      .Integer("Width", &S::Width, &S::SetWidth, 200)
      .Integer("Height", &S::Height, &S::SetHeight, 40)
      .Persistent("Groove", &S::Groove)
      .Bool("HandCursor", &S::HandCursor, &S::SetHandCursor, false)
      .IntConsts("ThumbCursor", "TCursor", &S::ThumbCursor, &S::SetThumbCursor, 0)
      .Integer("MaxValue", &S::MaxValue, &S::SetMaxValue, 10)
      .Integer("MinValue", &S::MinValue, &S::SetMinValue, 0)
      .Integer("LineSize", &S::LineSize, &S::SetLineSize, 1)
      .Integer("PageSize", &S::PageSize, &S::SetPageSize, 5)
      .Enum("Orientation", &S::Orientation, &S::SetOrientation, KoOrientationNames, orHorizontal)
      .Enum("FocusAction", &S::FocusAction, &S::SetFocusAction, KoFocusActionNames, faFocusRect)
      .Integer("ThumbWidth", &S::ThumbWidth, &S::SetThumbWidth, 11)
      .Integer("ThumbHeight", &S::ThumbHeight, &S::SetThumbHeight, 23)
      .Color("ThumbColor", &S::ThumbColor, &S::SetThumbColor, clBtnFace)
      .Color("GrooveColor", &S::GrooveColor, &S::SetGrooveColor, clBtnFace)
      .Bool("ThumbBorder", &S::ThumbBorder, &S::SetThumbBorder, true)
      .Color("FocusColor", &S::FocusColor, &S::SetFocusColor, clActiveCaption)
      .Color("DisabledColor", &S::DisabledColor, &S::SetDisabledColor, clWhite)
      .Integer("ScaleDistance", &S::ScaleDistance, &S::SetScaleDistance, 10)
      .Enum("ScalePosition", &S::ScalePosition, &S::SetScalePosition, KoScalePosNames, spBelowOrRight)
      .Persistent("Scale", &S::Scale)
      .Integer("GrooveSize", &S::GrooveSize, &S::SetGrooveSize, 3)
      .Enum("ThumbStyle", &S::ThumbStyle, &S::SetThumbStyle, KoThumbStyleNames, tsRect)
      .Enum("GrooveStyle", &S::GrooveStyle, &S::SetGrooveStyle, KoGrooveStyleNames, gsRect)
      .Persistent("PicLeft", &S::PicLeft)
      .Persistent("PicRight", &S::PicRight)
      .Bool("Logarithmic", &S::Logarithmic, &S::SetLogarithmic, false)
      .Integer("Sensitivity", &S::Sensitivity, &S::SetSensitivity, -24)
      .Integer("Position", &S::Position, &S::SetPosition, 0)
      .Event("OnChange", &S::OnChange)
      .Event("OnTrack", &S::OnTrack)
      .Event("OnTrackEnd", &S::OnTrackEnd)
      .Event("OnDrawThumb", &S::OnDrawThumb)
      .Event("OnDrawGroove", &S::OnDrawGroove);
  RegisterClassInfo<TKoSlider, TKoCustomSlider>("TKoSlider");
  return true;
}();

} // namespace
