/*
 * Shows a level meter: a bar of spots in three colour zones, lit from one end up to a level taken
 * from PCM frames or from a percentage, with a held peak marker. RefreshPCMData and SetValue both
 * go through Level, which applies decay, turns the value into a spot count through a cached
 * threshold table and updates the peak hold. Level then draws at once or leaves the draw to
 * TKoFrameBatch. Each frame is built in a DIB canvas by copying a prebuilt dark image of all spots
 * in their inactive colours and painting the lit spots over it. The layout (spot count, margin and
 * zone bounds) is recomputed whenever size, spacing or zone points change, and a timer client is
 * paused while the bar is disabled or shows no peak.
 */
#include "controls/KoLevel.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::int32_t RoundNearest(double x) { return static_cast<std::int32_t>(std::nearbyint(x)); }

} // namespace

TKoCustomLevel::TKoCustomLevel(TComponent* owner)
    : TKoDarkDisplay(owner) {
  SetParentColor(false);
  SetColor(clBlack);
  SetParentFont(false);
  Font()->SetName("Small Fonts");
  Font()->SetSize(7);
  SetBounds(Left(), Top(), 200, 17);
  UpdateFrameBytes();
  UpdateTimerClient();
}

TKoCustomLevel::~TKoCustomLevel() {
  // Before any member goes: the timer thread reads them.
  FTimer.Remove();
  // Unregisters the bar from TKoFrameBatch, which Level may have asked to defer a draw.
  TKoFrameBatch::Forget(this);
}

void TKoCustomLevel::SetDesigning(bool value) {
  TKoDarkDisplay::SetDesigning(value);
  // Whether the timer client should exist depends on the designing state.
  UpdateTimerClient();
}

// The timer client exists outside the designer; it is paused while the bar
// is disabled or shows no peak marker.
void TKoCustomLevel::UpdateTimerClient() {
  FTimer.Update(ComponentState().Contains(csDesigning), !Enabled() || FNumPeaks == 0);
}

void TKoCustomLevel::Loaded() {
  TKoDarkDisplay::Loaded();
  // Rebuilds the dark image from the colours, sizes and dotting that were just read.
  RedrawDark();
  Invalidate();
}

void TKoCustomLevel::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  TKoDarkDisplay::SetBounds(left, top, width, height);
  // The base goes first, so BevelClientRect already reflects the new size.
  ResizeBar();
}

void TKoCustomLevel::Changed() {
  ResizeBar();
  TKoDarkDisplay::Changed();
}

void TKoCustomLevel::EnabledChanged() {
  if (Enabled()) {
    // Enabling lays the bar out again, which in the designer also restores the sample value.
    // Disabling clears the value, the peak hold and the decay state.
    LayoutSpots();
  } else {
    ResetData();
  }
  UpdateTimerClient();
  TKoDarkDisplay::EnabledChanged();
}

// ---- Layout -------------------------------------------------------------------------------

void TKoCustomLevel::ResizeBar() {
  FBarRect = BevelClientRect();
  // Sizes are kept at least 1, so an empty control still has a one-pixel drawing extent.
  FBarWidth = std::max(FBarRect.Width(), 1);
  FBarHeight = std::max(FBarRect.Height(), 1);
  SetDrawingExtent(FBarWidth, FBarHeight);
  LayoutSpots();
  Invalidate();
}

void TKoCustomLevel::LayoutSpots() {
  FSpotWidth = std::max(FSpotWidth, 1);
  const std::int32_t length = FKind == lkHorizontal ? FBarWidth : FBarHeight;
  const std::int32_t pitch = FSpotWidth + FSpotSpace;
  // n spots take n*width + (n-1)*space pixels, hence the space added before dividing. Length 100,
  // width 3 and space 2 give pitch 5 and 102/5 = 20 spots using 98 pixels, and a margin of 1
  // centres them. At least one spot is kept even when it does not fit.
  FSpots = std::max((length + FSpotSpace) / pitch, 1);
  FMargin = (length - (pitch * FSpots - FSpotSpace)) / 2;
  // Zone bounds are spot numbers taken from the percentages. Point1 50 and Point2 85 on 20 spots
  // give 10 and 17, so spots 1-10 are zone 0, 11-17 zone 1 and 18-20 zone 2.
  FPoint1Spot = FPoint1 * FSpots / 100;
  FPoint2Spot = FPoint2 * FSpots / 100;
  RedrawDark();
  if (ComponentState().Contains(csDesigning) && Enabled()) {
    // A sample value shows the zones in the designer.
    if (FSpots <= FPoint1Spot && FSpots <= FPoint2Spot) {
      // When no spot lies past either bound, three quarters of the bar are lit (15 of 20).
      // Otherwise half of the topmost zone is lit: bound 17 on 20 spots gives 18.
      FValue = FSpots - FSpots / 4;
    } else {
      const std::int32_t z = FSpots > FPoint2Spot ? FPoint2Spot : FPoint1Spot;
      FValue = z + (FSpots - z) / 2;
    }
  } else {
    // Outside the designer a new layout starts empty, since the old spot counts no longer fit.
    FValue = 0;
    FPeakHold.Clear();
  }
}

TRect TKoCustomLevel::SpotRect(std::int32_t k) const {
  // k counts from 1; from is the spot's distance from the starting end.
  const std::int32_t from = FMargin + (k - 1) * (FSpotWidth + FSpotSpace);
  const bool reversed = FDirection == dirReversed;
  if (FKind == lkHorizontal) {
    // A reversed horizontal bar starts at the right edge.
    const std::int32_t x = reversed ? FBarWidth - from - FSpotWidth : from;
    return Rect(x, 0, x + FSpotWidth, FBarHeight);
  }
  // Vertical bars fill from the bottom, reversed ones from the top.
  const std::int32_t y = reversed ? from : FBarHeight - from - FSpotWidth;
  return Rect(0, y, FBarWidth, y + FSpotWidth);
}

TColor TKoCustomLevel::ZoneColor(std::int32_t k, bool inactive) const {
  // A spot at a bound belongs to the lower zone. When Point1 lies above Point2, zone 1 never
  // occurs, because zone 0 takes every spot up to Point1Spot.
  const std::size_t zone = k <= FPoint1Spot ? 0 : k <= FPoint2Spot ? 1 : 2;
  return inactive ? FInactiveColors[zone] : FBarColors[zone];
}

void TKoCustomLevel::DrawSpots(TKoDIBCanvas* canvas, std::int32_t from, std::int32_t to, bool inactive,
                               bool dotted) {
  // The colour is looked up once per zone, not per spot: at 8 bits each
  // lookup searches the palette.
  TColor current = clNone;
  // The range is clamped to 1..FSpots, so callers may pass a start below 1 or an end past the bar.
  for (std::int32_t k = std::max(from, 1); k <= std::min(to, FSpots); ++k) {
    const TColor color = ZoneColor(k, inactive);
    // The first spot always sets the colour, since current starts as clNone.
    if (color != current || k == std::max(from, 1)) canvas->SetDrawColor(color);
    current = color;
    DIB_FillRectDotted(canvas, SpotRect(k), dotted);
  }
}

// The dark image holds every spot in its inactive colour, with the inactive dotting.
void TKoCustomLevel::DrawDark(TKoDIBCanvas* dark) { DrawSpots(dark, 1, FSpots, true, FInactiveDoted); }

// ---- Drawing ------------------------------------------------------------------------------

void TKoCustomLevel::DrawBar() {
  DrawBarIntoDIB();
  CopyFrame();
}

void TKoCustomLevel::DrawBarIntoDIB() {
  TKoDIBCanvas* canvas = DIBCanvas();
  {
    TKoDIBDrawScope scope(*canvas);
    const std::int32_t peak = PeakSpot();
    if (OnDrawBar) {
      // OnDrawBar replaces all default drawing, the dark background included; it gets the bar's
      // size, the lit count and the peak spot.
      OnDrawBar(this, canvas, Rect(0, 0, FBarWidth, FBarHeight), FValue, peak);
    } else {
      CopyDark(canvas, FBarWidth, FBarHeight);
      if (Enabled()) {
        // Lit spots 1..FValue go over the dark copy; a disabled bar shows only the dark image.
        DrawSpots(canvas, 1, FValue, false, FActiveDoted);
        // The marker is NumPeaks spots ending at the peak, drawn only above the lit part. Value
        // 10, peak 15 and two peaks light spots 14 and 15.
        if (FNumPeaks >= 1 && peak > FValue) DrawSpots(canvas, peak - FNumPeaks + 1, peak, false, FActiveDoted);
      }
    }
  }
}

void TKoCustomLevel::CopyFrame() {
  DIBCanvas()->DrawTo(Canvas(), Rect(FBarRect.Left, FBarRect.Top, FBarWidth, FBarHeight), 0, 0);
}

void TKoCustomLevel::Paint() {
  // The base draws first, then OnPaint runs, and the bar is drawn last on top.
  TKoDarkDisplay::Paint();
  if (OnPaint) OnPaint(this);
  DrawBar();
}

void TKoCustomLevel::DrawNow() {
  // Draws a frame outside Paint; DrawFrameDirect is given the DIB drawing.
  DrawFrameDirect([this] { DrawBarIntoDIB(); });
}

void TKoCustomLevel::DrawDeferred() {
  if (Enabled() && Showing()) DrawNow();
}

// ---- Data ---------------------------------------------------------------------------------

void TKoCustomLevel::ResetData() {
  FPeakHold.Clear();
  FValue = 0;
  FLastPeak = 0;
  FDecayState.Clear();
  Invalidate();
}

void TKoCustomLevel::SetPWaveFormat(const WAVEFORMATEX* format) {
  if (!KoPCMSup::IsValidPCMFormat(format)) throw EKoLevelError(SKoInvalidWaveFormat);
  // Bytes per sample and channel count become enum positions: 16 bits gives 1, and two channels
  // give 1. An invalid format throws before anything changes.
  SetBitLength(static_cast<TKoBits>(format->wBitsPerSample / 8 - 1));
  SetMode(static_cast<TKoMode>(format->nChannels - 1));
}

void TKoCustomLevel::RefreshPCMData(const std::uint8_t* data) {
  // Null data and hidden or disabled bars are ignored, so no overflow event fires for them.
  if (data == nullptr || !Enabled() || !Showing()) return;
  const std::int32_t peak = KoFramePeak(data, FSamples, FBitLength, FMode, FChannel, FDCOffsetL, FDCOffsetR);
  // Overflow is judged on the raw frame peak, before gain and decay.
  if (peak >= FullScale && OnPcmOverflow) OnPcmOverflow(this);
  Level(peak);
}

std::int32_t TKoCustomLevel::ScaledSpots(std::int64_t v) const {
  // Gain counts in eighths: 0 keeps v, 8 doubles it and -8 gives zero. The multiplication is done
  // in 64 bits before the division. A negative result from KoLevelSteps counts as no spot.
  const double a = static_cast<double>(v * (FGain + 8) / 8);
  return std::max(RoundNearest(KoLevelSteps(a, FSensitivy, FLogAmp, FSpots, 0.000001)), 0);
}

std::int32_t TKoCustomLevel::LitSpots(std::int32_t v) {
  const std::array<std::int32_t, 4> settings{FGain, FSensitivy, FLogAmp ? 1 : 0, FSpots};
  // The table is rebuilt only when one of these four settings changes; otherwise each call is one
  // binary search.
  if (settings != FSpotStepsFor) {
    FSpotStepsFor = settings;
    FSpotSteps.clear();
    constexpr std::int32_t never = std::numeric_limits<std::int32_t>::max();
    // Entry c-1 is the smallest peak that lights c spots, or the int32 maximum when no peak does.
    // The extra entry for FSpots+1 marks gain overflow.
    for (std::int32_t count = 1; count <= FSpots + 1; ++count) {
      // The spots only grow with the peak, so each count's first peak is
      // found by bisection with the scale itself.
      std::int64_t lo = 0, hi = never;
      if (ScaledSpots(hi) < count) {
        FSpotSteps.push_back(never);
        continue;
      }
      while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (ScaledSpots(mid) >= count)
          hi = mid;
        else
          lo = mid + 1;
      }
      FSpotSteps.push_back(static_cast<std::int32_t>(lo));
    }
  }
  // Counts the thresholds not above v, which works because they grow with the count. With steps
  // {100, 250, 400} on two spots, 250 lights 2 spots and 400 gives 3, which is an overflow.
  return static_cast<std::int32_t>(std::upper_bound(FSpotSteps.begin(), FSpotSteps.end(), v) - FSpotSteps.begin());
}

void TKoCustomLevel::Level(std::int32_t v) {
  // Silence on an empty bar is skipped unless a redraw is pending.
  if (v == 0 && FValue == 0 && !FRedraw.load()) return;
  FLastPeak = v;
  // FLastPeak keeps the peak from before decay.
  v = FDecayState.Apply(FDecayMode, FDecay, v);
  std::int32_t lit = LitSpots(v);
  // A count above the bar raises OnGainOverflow and shows a full bar.
  if (lit > FSpots) {
    if (OnGainOverflow) OnGainOverflow(this);
    lit = FSpots;
  }
  // The marker only moves up: a count at or above the held peak replaces it and restarts the hold
  // at PeakDelay*2+1, while a lower count leaves the held peak alone.
  if (lit > 0 && FNumPeaks > 0 && FPeakHold.Change([&](std::int32_t& peak, std::int32_t& hold) {
        if (lit < peak) return false;
        peak = lit;
        hold = FPeakDelay * 2 + 1;
        return true;
      }))
    FRedraw = true;
  if (lit != FValue || FRedraw.load()) {
    FRedraw = false;
    FValue = lit;
    // Draws at once unless TKoFrameBatch takes the draw for later.
    if (Enabled() && Showing() && !TKoFrameBatch::Defer(this)) DrawNow();
  }
  // Every call that passes the silence check wakes the timer client.
  FTimer.Wake();
}

void TKoCustomLevel::PeakFall() {
  // A fall that moves the marker sets FRedraw, so the next Level draws even when the count is
  // unchanged.
  if (FPeakHold.Fall(FPeakSpeed.load(), 1, 0)) FRedraw = true;
}

std::int32_t TKoCustomLevel::Value() const {
  if (FValue == 0) return 0;
  // Linear scale: the percent of spots lit, so 10 of 20 gives 50.
  if (!FLogAmp) return RoundNearest(static_cast<double>(FValue) * 100.0 / FSpots);
  // Gain -8 scales every sample to nothing: no amplitude gives a lit spot.
  if (FGain == -8) return 0;
  // Log scale: the lit fraction is read as a share of the sensitivity in decibels and turned into
  // an amplitude. Sensitivity -40 with half the spots lit gives 10^(-20/20) = 0.1, which is 10
  // percent at gain 0 and 5 at gain 8.
  const double amplitude = std::pow(10.0, FSensitivy * (1.0 - static_cast<double>(FValue) / FSpots) / 20.0);
  return RoundNearest(amplitude * 8.0 / (FGain + 8) * 100.0);
}

void TKoCustomLevel::SetValue(std::int32_t value) {
  value = std::clamp(value, 0, 100);
  // The percentage becomes a raw peak of that fraction of FullScale, so it passes through decay,
  // gain and peak hold like PCM data.
  Level(RoundNearest(static_cast<double>(value) * FullScale / 100.0));
}

// ---- Setters ------------------------------------------------------------------------------

void TKoCustomLevel::UpdateFrameBytes() { FFrameBytes = (FBitLength + 1) * (FMode + 1) * FSamples; }

void TKoCustomLevel::SetKind(TKoLevelKind value) {
  if (FKind == value) return;
  FKind = value;
  // A square control keeps its bounds; otherwise width and height swap when the shape does not
  // match the kind.
  const bool wide = Width() > Height();
  const bool tall = Height() > Width();
  if ((value == lkHorizontal && tall) || (value == lkVertical && wide))
    SetBounds(Left(), Top(), Height(), Width());
  ResizeBar();
}

void TKoCustomLevel::SetDirection(TKoLevelDirection value) {
  if (FDirection == value) return;
  FDirection = value;
  RedrawDark();
  Invalidate();
}

void TKoCustomLevel::SetSpotSpace(std::int32_t value) {
  value = std::clamp(value, 0, 10);
  if (FSpotSpace == value) return;
  FSpotSpace = value;
  LayoutSpots();
  Invalidate();
}

void TKoCustomLevel::SetSpotWidth(std::int32_t value) {
  const std::int32_t along = FKind == lkHorizontal ? FBarWidth : FBarHeight;
  // The limit is a third of the current bar length, so a width set before the size is limited by
  // the old size.
  value = std::clamp(value, 1, std::max(along / 3, 1));
  if (FSpotWidth == value) return;
  FSpotWidth = value;
  LayoutSpots();
  Invalidate();
}

void TKoCustomLevel::SetBarColor(std::int32_t zone, TColor value) {
  // Zones outside 0..2 are ignored.
  if (zone < 0 || zone > 2 || FBarColors[static_cast<std::size_t>(zone)] == value) return;
  FBarColors[static_cast<std::size_t>(zone)] = value;
  RedrawDark();
  Invalidate();
}

void TKoCustomLevel::SetInactiveColor(std::int32_t zone, TColor value) {
  if (zone < 0 || zone > 2 || FInactiveColors[static_cast<std::size_t>(zone)] == value) return;
  FInactiveColors[static_cast<std::size_t>(zone)] = value;
  RedrawDark();
  Invalidate();
}

void TKoCustomLevel::SetInactiveDoted(bool value) {
  if (FInactiveDoted == value) return;
  FInactiveDoted = value;
  RedrawDark();
  Invalidate();
}

void TKoCustomLevel::SetActiveDoted(bool value) {
  if (FActiveDoted == value) return;
  FActiveDoted = value;
  RedrawDark();
  Invalidate();
}

void TKoCustomLevel::SetPoint1(std::int32_t value) {
  // The bar is laid out again even when the value is unchanged.
  FPoint1 = std::clamp(value, 1, 100);
  LayoutSpots();
  Invalidate();
}

void TKoCustomLevel::SetPoint2(std::int32_t value) {
  FPoint2 = std::clamp(value, 1, 100);
  LayoutSpots();
  Invalidate();
}

void TKoCustomLevel::SetBitLength(TKoBits value) {
  FBitLength = value;
  UpdateFrameBytes();
  Invalidate();
}

void TKoCustomLevel::SetChannel(TKoChannel value) {
  FChannel = value;
  UpdateFrameBytes();
  Invalidate();
}

void TKoCustomLevel::SetMode(TKoMode value) {
  FMode = value;
  UpdateFrameBytes();
  Invalidate();
}

void TKoCustomLevel::SetGain(std::int32_t value) {
  // Values out of range are ignored rather than clamped; the range keeps the factor (value+8)/8
  // between 0 and 5.
  if (value < -8 || value > 32) return;
  FGain = value;
}

void TKoCustomLevel::SetSamples(std::int32_t value) {
  FSamples = std::max(value, 1);
  UpdateFrameBytes();
}

// The sensitivity is in decibels and is kept between -90 and -9.
void TKoCustomLevel::SetSensitivy(std::int32_t value) { FSensitivy = std::clamp(value, -90, -9); }

void TKoCustomLevel::SetLogAmp(bool value) { FLogAmp = value; }

void TKoCustomLevel::SetNumPeaks(std::int32_t value) {
  // Zero peaks pauses the timer client.
  FNumPeaks = std::clamp(value, 0, 5);
  FPeakHold.ClearHold();
  UpdateTimerClient();
}

void TKoCustomLevel::SetPeakDelay(std::int32_t value) {
  FPeakDelay = std::clamp(value, 0, 50);
  FPeakHold.ClearHold();
  Invalidate();
}

void TKoCustomLevel::SetPeakSpeed(std::int32_t value) {
  FPeakSpeed = std::clamp(value, 0, 50);
  FPeakHold.ClearHold();
  Invalidate();
}

void TKoCustomLevel::SetDecayMode(TKoDecayMode value) {
  FDecayMode = value;
  FDecayState.Clear();
}

void TKoCustomLevel::SetDecay(std::int32_t value) {
  if (FDecay.Set(value) && FDecayMode == dmUniform) FDecayState.Clear();
}

// ---- Registration ---------------------------------------------------------------------

namespace {

// These adapters bind a zone index, so each zone's colour is published as its own property.
template <std::int32_t Z>
TColor GetBar(TKoCustomLevel& l) {
  return l.BarColor(Z);
}
template <std::int32_t Z>
void PutBar(TKoCustomLevel& l, TColor c) {
  l.SetBarColor(Z, c);
}
template <std::int32_t Z>
TColor GetInactive(TKoCustomLevel& l) {
  return l.InactiveColor(Z);
}
template <std::int32_t Z>
void PutInactive(TKoCustomLevel& l, TColor c) {
  l.SetInactiveColor(Z, c);
}

const bool registered = [] {
  // The base class is registered without properties; TKoLevel publishes them.
  RegisterClassInfo<TKoCustomLevel, TKoDIBGraphicControl>("TKoCustomLevel");
  // Value is marked not stored, so no layout writes the live level.
  RegisterClassInfo<TKoLevel, TKoCustomLevel>("TKoLevel")
      .Integer("Height", &TControl::Height, &TControl::SetHeight, 17)
      .Integer("Width", &TControl::Width, &TControl::SetWidth, 200)
      .Color("Color", &TControl::Color, &TControl::SetColor, clBlack)
      .Bool("ParentColor", &TControl::ParentColor, &TControl::SetParentColor, false)
      .Enum("Kind", &TKoCustomLevel::Kind, &TKoCustomLevel::SetKind, KoLevelKindNames, lkHorizontal)
      .Enum("Direction", &TKoCustomLevel::Direction, &TKoCustomLevel::SetDirection, KoLevelDirectionNames,
            dirNormal)
      .Integer("SpotSpace", &TKoCustomLevel::SpotSpace, &TKoCustomLevel::SetSpotSpace, 1)
      .Integer("SpotWidth", &TKoCustomLevel::SpotWidth, &TKoCustomLevel::SetSpotWidth, 1)
      .Color("Bar1Color", GetBar<0>, PutBar<0>, clAqua)
      .Color("Bar2Color", GetBar<1>, PutBar<1>, clAqua)
      .Color("Bar3Color", GetBar<2>, PutBar<2>, clRed)
      .Color("Inactive1Color", GetInactive<0>, PutInactive<0>, clTeal)
      .Color("Inactive2Color", GetInactive<1>, PutInactive<1>, clTeal)
      .Color("Inactive3Color", GetInactive<2>, PutInactive<2>, clMaroon)
      .Bool("InactiveDoted", &TKoCustomLevel::InactiveDoted, &TKoCustomLevel::SetInactiveDoted, false)
      .Bool("ActiveDoted", &TKoCustomLevel::ActiveDoted, &TKoCustomLevel::SetActiveDoted, false)
      .Integer("Point1", &TKoCustomLevel::Point1, &TKoCustomLevel::SetPoint1, 50)
      .Integer("Point2", &TKoCustomLevel::Point2, &TKoCustomLevel::SetPoint2, 85)
      .Enum("BitLength", &TKoCustomLevel::BitLength, &TKoCustomLevel::SetBitLength, KoBitsNames, b8Bit)
      .Enum("Channel", &TKoCustomLevel::Channel, &TKoCustomLevel::SetChannel, KoChannelNames, chBoth)
      .Enum("Mode", &TKoCustomLevel::Mode, &TKoCustomLevel::SetMode, KoModeNames, mMono)
      .Integer("Gain", &TKoCustomLevel::Gain, &TKoCustomLevel::SetGain, 0)
      .Integer("Samples", &TKoCustomLevel::Samples, &TKoCustomLevel::SetSamples, 50)
      .Integer("Sensitivy", &TKoCustomLevel::Sensitivy, &TKoCustomLevel::SetSensitivy, -35)
      .Bool("LogAmp", &TKoCustomLevel::LogAmp, &TKoCustomLevel::SetLogAmp, true)
      .Integer("NumPeaks", &TKoCustomLevel::NumPeaks, &TKoCustomLevel::SetNumPeaks, 1)
      .Integer("PeakDelay", &TKoCustomLevel::PeakDelay, &TKoCustomLevel::SetPeakDelay, 20)
      .Integer("PeakSpeed", &TKoCustomLevel::PeakSpeed, &TKoCustomLevel::SetPeakSpeed, 0)
      .Enum("DecayMode", &TKoCustomLevel::DecayMode, &TKoCustomLevel::SetDecayMode, KoDecayModeNames, dmNone)
      .Integer("Decay", &TKoCustomLevel::Decay, &TKoCustomLevel::SetDecay, 1)
      .Integer("Value", &TKoCustomLevel::Value, &TKoCustomLevel::SetValue)
      .Stored(false)
      .Integer("DCOffsetL", &TKoCustomLevel::DCOffsetL, &TKoCustomLevel::SetDCOffsetL, 0)
      .Integer("DCOffsetR", &TKoCustomLevel::DCOffsetR, &TKoCustomLevel::SetDCOffsetR, 0)
      .Event("OnPaint", &TKoCustomLevel::OnPaint)
      .Event("OnGainOverflow", &TKoCustomLevel::OnGainOverflow)
      .Event("OnPcmOverflow", &TKoCustomLevel::OnPcmOverflow)
      .Event("OnDrawBar", &TKoCustomLevel::OnDrawBar);
  return true;
}();

} // namespace
