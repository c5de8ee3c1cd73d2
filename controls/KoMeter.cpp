/*
 * Draws and feeds the needle meter. RefreshPCMData reduces each PCM frame to its peak, and Level
 * turns that peak into a step value 0..32767 using decay, gain and the dB or linear mapping; the
 * meter is then drawn at once or at the end of a frame batch. Drawing is layered: the dial
 * (background, coloured ticks, labels, caption) is rendered into FScale by Paint and whenever
 * FScaleValid was cleared, then copied into FWork. The peak and main needles are drawn over that
 * copy, and FWork is copied to the control inside the bevel. The timer thread only moves the peak
 * hold and sets FRedraw, and the next Level call turns that flag into a redraw.
 */
#include "controls/KoMeter.h"

#include "controls/KoDIBCv.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Uses the current floating-point rounding mode, so under the default mode halves go to the even
// neighbour: 16383.5 gives 16384, 2.5 gives 2.
std::int32_t RoundNearest(double x) { return static_cast<std::int32_t>(std::nearbyint(x)); }

} // namespace

TKoCustomMeter::TKoCustomMeter(TComponent* owner)
    : TKoGraphicControl(owner), FWork(std::make_unique<TBitmap>()), FScale(std::make_unique<TBitmap>()),
      FBackGroundDIB(std::make_unique<TBitmap>()) {
  SetParentColor(false);
  SetColor(clBlack);
  SetCaption("dB");
  SetParentFont(false);
  Font()->SetColor(clSilver);
  Font()->SetStyle(TFontStyles{fsBold});
  // The 170 x 90 size and the other values set here match the registered defaults below.
  SetBounds(Left(), Top(), 170, 90);
  UpdateFrameBytes();
  UpdateTimerClient();
}

TKoCustomMeter::~TKoCustomMeter() {
  // Before any member goes: the timer thread reads them.
  FTimer.Remove();
  // Drops this meter from the frame batch bookkeeping that Defer in Level registers it with.
  TKoFrameBatch::Forget(this);
}

void TKoCustomMeter::SetDesigning(bool value) {
  TKoGraphicControl::SetDesigning(value);
  UpdateTimerClient();
}

void TKoCustomMeter::UpdateTimerClient() {
  // The timer is told whether the control is being designed and whether it has no work, which is
  // the case when the meter is disabled or hides the peak needle.
  FTimer.Update(ComponentState().Contains(csDesigning), !Enabled() || !FShowPeak);
}

void TKoCustomMeter::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  TKoGraphicControl::SetBounds(left, top, width, height);
  // Resize sizes FWork and FScale, so it runs only once the work bitmap exists.
  if (FWork) Resize();
}

void TKoCustomMeter::Changed() {
  FScaleValid = false;
  Resize();
  TKoGraphicControl::Changed();
}

void TKoCustomMeter::EnabledChanged() {
  ResetData();
  UpdateTimerClient();
  TKoGraphicControl::EnabledChanged();
}

void TKoCustomMeter::Resize() {
  FDrawRect = BevelClientRect();
  // Kept at least 1 so a collapsed bevel still gives bitmaps a valid size and the geometry no zero
  // height.
  FWidth = std::max(FDrawRect.Width(), 1);
  FHeight = std::max(FDrawRect.Height(), 1);
  FWork->SetSize(FWidth, FHeight);
  FScale->SetSize(FWidth, FHeight);
  FScaleValid = false;
  Invalidate();
}

// ---- Geometry -------------------------------------------------------------------------------

TPoint TKoCustomMeter::Pivot() const { return Point(FWidth / 2, FHeight + FNeedleOffset); }

// Pivot and radius share FHeight + FNeedleOffset, so the tip of a full-length needle sits TopSpace
// pixels below the drawing's top edge.
std::int32_t TKoCustomMeter::NeedleRadius() const { return FHeight + FNeedleOffset - FTopSpace; }

TPoint TKoCustomMeter::NeedlePoint(double radius, std::int32_t value) const {
  // a0 is half the unused part of the half circle in radians, and value sweeps theta from a0 to pi
  // - a0. With ScaleAngle 90, a0 is pi/4: value 0 points 45 degrees up-left, 16384 straight up,
  // 32767 up-right. With pivot (85, 120) and radius 100, value 0 gives (85 - 71, 120 - 71) = (14,
  // 49).
  const double a0 = (180 - FScaleAngle) * std::numbers::pi / 360.0;
  const double theta = a0 + (std::numbers::pi - 2 * a0) * value / FullScale;
  const TPoint pivot = Pivot();
  return Point(pivot.X - RoundNearest(radius * std::cos(theta)), pivot.Y - RoundNearest(radius * std::sin(theta)));
}

// ---- Drawing --------------------------------------------------------------------------------

void TKoCustomMeter::DrawTicks(TCanvas& canvas) {
  // At least two ticks are needed, because the tick step below divides by FScaleTicks - 1.
  if (!FDrawScale || FScaleTicks <= 1) return;
  const double r = NeedleRadius();
  const double outer = r - 2;
  const double inner = outer - FScaleHeight2;
  const double shortEnd = inner + FScaleHeight1;
  // A negative interval counts like its positive value.
  const std::int32_t enlarge = std::abs(FScaleTicksEnlargeEvery);
  canvas.Pen()->SetWidth(1);
  canvas.Font()->SetName("Small Fonts");
  canvas.Font()->SetSize(7);
  canvas.Font()->SetStyle(TFontStyles{});
  canvas.Brush()->SetStyle(bsClear);
  for (std::int32_t i = 0; i < FScaleTicks; ++i) {
    // The ticks split the full scale evenly with integer division. With 41 ticks, tick 1 is at
    // 32767 / 40 = 819 and tick 40 lands exactly on 32767.
    const std::int32_t value = static_cast<std::int32_t>(static_cast<std::int64_t>(i) * FullScale / (FScaleTicks - 1));
    // The last tick is always long, even when the count does not fall on the interval. With 4,
    // ticks 0, 4, ..., 40 are long.
    const bool longTick = enlarge == 0 || i % enlarge == 0 || i == FScaleTicks - 1;
    double from = outer, to = inner;
    if (!longTick) {
      // A short tick with soInner runs ScaleHeight1 outward from the long ticks' inner ends. With
      // soOuter it runs from the outer arc down to that same point, so it is ScaleHeight2 -
      // ScaleHeight1 long.
      from = FScaleOrigin == soInner ? shortEnd : outer;
      to = FScaleOrigin == soInner ? inner : shortEnd;
    }
    // Compares value / FullScale with Point / 100 without division. With Point1 60, tick 24 (19660
    // steps) gives 1966000, which is not above 60 * 32767 = 1966020, so it stays in zone 0. Tick
    // 25 (20479) is above it and falls in zone 1.
    const std::int64_t percent = static_cast<std::int64_t>(value) * 100;
    const std::size_t zone = percent <= static_cast<std::int64_t>(FPoint1) * FullScale   ? 0
                             : percent <= static_cast<std::int64_t>(FPoint2) * FullScale ? 1
                                                                                         : 2;
    canvas.Pen()->SetColor(FScaleColors[zone]);
    const TPoint a = NeedlePoint(from, value);
    const TPoint b = NeedlePoint(to, value);
    canvas.MoveTo(a.X, a.Y);
    canvas.LineTo(b.X, b.Y);
    // No labels at all for a count of 0 or less (it would divide by zero).
    if (FScaleTicksTextEvery <= 0 || i % FScaleTicksTextEvery != 0) continue;
    // The tick's dB value on the dB scale, its amplitude in percent on the linear one.
    std::string label;
    // With Sensitivy -50, tick 0 reads -50, tick 8 (6553 steps) reads -40 and the last tick reads
    // 0.
    if (FLogAmp) {
      label = Format("%d", RoundNearest(FSensitivy * (1.0 - static_cast<double>(value) / FullScale)));
    } else {
      // bottom is the amplitude of the Sensitivy dB floor in steps, and the labels run linearly
      // from it to 100 percent. With -50 dB, bottom is 32767 / 10^2.5, about 103.6 steps, so the
      // first label rounds to 0 and the last to 100.
      const double bottom = FullScale / std::pow(10.0, -FSensitivy / 20.0);
      label = Format("%d", RoundNearest((bottom + value * (FullScale - bottom) / FullScale) * 100.0 / FullScale));
    }
    canvas.Font()->SetColor(FScaleColors[zone]);
    const TPoint top = NeedlePoint(outer, value);
    // The label is centred on the outer end of its tick and placed one pixel above it.
    canvas.TextOut(top.X - canvas.TextWidth(label) / 2, top.Y - canvas.TextHeight(label) - 1, label);
  }
}

void TKoCustomMeter::DrawCaption(TCanvas& canvas) {
  if (Caption().empty()) return;
  canvas.SetFont(Font());
  canvas.Brush()->SetStyle(bsClear);
  const std::int32_t band = canvas.TextHeight("W");
  // The caption's text box ends a sixteenth of the height above the bottom edge. The box is
  // measured with "W" so its position does not change with the caption's letters.
  const std::int32_t bottom = FHeight - FHeight / 16;
  canvas.TextOut((FWidth - canvas.TextWidth(Caption())) / 2, bottom - band, Caption());
}

void TKoCustomMeter::DrawScalePicture() {
  TCanvas& canvas = *FScale->Canvas();
  // A non-empty background picture replaces the Color fill and is stretched over the whole
  // drawing.
  if (!FBackGroundDIB->Empty()) {
    canvas.StretchDraw(Rect(0, 0, FWidth, FHeight), FBackGroundDIB.get());
  } else {
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(Rect(0, 0, FWidth, FHeight));
  }
  DrawTicks(canvas);
  DrawCaption(canvas);
  FScaleValid = true;
}

void TKoCustomMeter::DrawNeedle(TCanvas& canvas, std::int32_t value, TColor color) {
  canvas.Pen()->SetColor(color);
  canvas.Pen()->SetWidth(FNeedleWidth);
  const TPoint pivot = Pivot();
  const TPoint tip = NeedlePoint(NeedleRadius(), value);
  canvas.MoveTo(pivot.X, pivot.Y);
  canvas.LineTo(tip.X, tip.Y);
}

// The kept scale picture, the needles over it, and the result on the control.
void TKoCustomMeter::ShowMeter() {
  // Rebuilds the dial only after a setter or Resize cleared FScaleValid, so a per-frame draw only
  // copies it.
  if (!FScaleValid) DrawScalePicture();
  TCanvas& work = *FWork->Canvas();
  work.Draw(0, 0, FScale.get());
  // The peak needle is drawn first, so the main needle covers it where they overlap.
  if (FShowPeak) DrawNeedle(work, FPeakHold.Peak(), FPeakColor);
  DrawNeedle(work, FValue.load(), FNeedleColor);
  Canvas()->Draw(FDrawRect.Left, FDrawRect.Top, FWork.get());
  if (OnPostPaint) OnPostPaint(this);
}

void TKoCustomMeter::Paint() {
  TKoGraphicControl::Paint();
  // A paint always rebuilds the dial, whatever FScaleValid says.
  DrawScalePicture();
  ShowMeter();
}

void TKoCustomMeter::DrawNow() {
  // ShowMeter is run through DrawDirect here, outside Paint.
  DrawDirect(this, [this] { ShowMeter(); });
}

void TKoCustomMeter::DrawDeferred() {
  if (Enabled() && Showing()) DrawNow();
}

// ---- Data -----------------------------------------------------------------------------------

void TKoCustomMeter::ResetData() {
  FPeakHold.Clear();
  FValue = 0;
  FDecayState.Clear();
  Invalidate();
}

void TKoCustomMeter::SetPWaveFormat(const WAVEFORMATEX* format) {
  // The format is checked before anything is set, so a rejected format changes nothing.
  if (!KoPCMSup::IsValidPCMFormat(format)) throw EKoMeterError(SKoInvalidWaveFormat);
  // 8 bits gives TKoBits 0 and 16 bits gives 1. One channel gives TKoMode 0 and two give 1.
  SetBitLength(static_cast<TKoBits>(format->wBitsPerSample / 8 - 1));
  SetMode(static_cast<TKoMode>(format->nChannels - 1));
}

void TKoCustomMeter::RefreshPCMData(const std::uint8_t* data) {
  if (data == nullptr || !Enabled() || !Showing()) return;
  const std::int32_t peak = KoFramePeak(data, FSamples, FBitLength, FMode, FChannel, FDCOffsetL, FDCOffsetR);
  // A frame whose peak reaches full scale is reported before gain is applied, and the level is
  // still shown.
  if (peak >= FullScale && OnPcmOverflow) OnPcmOverflow(this);
  Level(peak);
}

void TKoCustomMeter::Level(std::int32_t v) {
  // Skips all work for a silent frame while the needle already rests at 0 and no peak fall is
  // waiting to be drawn.
  if (v == 0 && FValue.load() == 0 && !FRedraw.load()) return;
  v = FDecayState.Apply(FDecayMode, FDecay, v);
  // Gain is an eighths factor done in integers, (Gain + 8) / 8: gain 4 turns 1000 into 1500, gain
  // 8 doubles it, and gain -8 zeroes every level.
  const double a = static_cast<double>(static_cast<std::int64_t>(v) * (FGain + 8) / 8);
  std::int32_t value = std::max(RoundNearest(KoLevelSteps(a, FSensitivy, FLogAmp, FullScale, 0.00001)), 0);
  if (value >= FullScale) {
    if (OnGainOverflow) OnGainOverflow(this);
    value = FullScale;
  }
  // A higher needle lifts the peak and restarts its hold at PeakDelay * 2 + 1 timer ticks. The
  // default of 20 gives 41.
  if (FShowPeak && FPeakHold.Change([&](std::int32_t& peak, std::int32_t& hold) {
        if (value <= peak) return false;
        peak = value;
        hold = FPeakDelay * 2 + 1;
        return true;
      }))
    FRedraw = true;
  // The flag is cleared before the value is stored and drawn, so a peak fall the timer reports
  // meanwhile stays set for the next call.
  if (value != FValue.load() || FRedraw.load()) {
    FRedraw = false;
    FValue = value;
    if (Enabled() && Showing() && !TKoFrameBatch::Defer(this)) DrawNow();
  }
  // Called on every level, drawn or not.
  FTimer.Wake();
}

void TKoCustomMeter::PeakFall() {
  // The timer draws nothing; a successful fall only sets FRedraw, and the next Level call redraws.
  if (FPeakHold.Fall(FPeakSpeed.load(), PeakFallStep, FValue.load())) FRedraw = true;
}

std::int32_t TKoCustomMeter::Value() const {
  const std::int32_t value = FValue.load();
  if (value == 0) return 0;
  // Linear scale: steps map straight to percent, e.g. 16384 gives 50.
  if (!FLogAmp) return RoundNearest(static_cast<double>(value) * 100.0 / FullScale);
  // Gain -8 scales every sample to nothing.
  if (FGain == -8) return 0;
  // Turns the needle's dB position back into an amplitude and removes the gain. With Sensitivy
  // -50, a full needle is amplitude 1, which reads 100 at gain 0 and 50 at gain 8.
  const double amplitude = std::pow(10.0, FSensitivy * (1.0 - static_cast<double>(value) / FullScale) / 20.0);
  return RoundNearest(amplitude * 8.0 / (FGain + 8) * 100.0);
}

void TKoCustomMeter::SetValue(std::int32_t value) {
  value = std::clamp(value, 0, 100);
  // The percent is turned into steps linearly and passed to Level as if it were a frame peak, so
  // decay, gain and the scale mapping all apply. 50 gives 16384.
  Level(RoundNearest(static_cast<double>(value) * FullScale / 100.0));
}

// ---- Setters --------------------------------------------------------------------------------

void TKoCustomMeter::UpdateFrameBytes() { FFrameBytes = (FBitLength + 1) * (FMode + 1) * FSamples; }

void TKoCustomMeter::SetScaleColor(std::int32_t zone, TColor value) {
  // Zones outside 0..2 are ignored.
  if (zone < 0 || zone > 2 || FScaleColors[static_cast<std::size_t>(zone)] == value) return;
  FScaleColors[static_cast<std::size_t>(zone)] = value;
  Changed();
}

void TKoCustomMeter::SetNeedleColor(TColor value) {
  if (FNeedleColor == value) return;
  FNeedleColor = value;
  Changed();
}

void TKoCustomMeter::SetPeakColor(TColor value) {
  if (FPeakColor == value) return;
  FPeakColor = value;
  Changed();
}

void TKoCustomMeter::SetNeedleOffset(std::int32_t value) {
  value = std::max(value, 0);
  if (FNeedleOffset == value) return;
  FNeedleOffset = value;
  Changed();
}

void TKoCustomMeter::SetNeedleWidth(std::int32_t value) {
  value = std::max(value, 0);
  if (FNeedleWidth == value) return;
  FNeedleWidth = value;
  Changed();
}

void TKoCustomMeter::SetScaleOrigin(TKoScaleOrigin value) {
  if (FScaleOrigin == value) return;
  FScaleOrigin = value;
  Changed();
}

void TKoCustomMeter::SetScaleHeight1(std::int32_t value) {
  value = std::max(value, 0);
  if (FScaleHeight1 == value) return;
  FScaleHeight1 = value;
  Changed();
}

void TKoCustomMeter::SetScaleHeight2(std::int32_t value) {
  value = std::max(value, 0);
  if (FScaleHeight2 == value) return;
  FScaleHeight2 = value;
  Changed();
}

void TKoCustomMeter::SetScaleAngle(std::int32_t value) {
  value = std::clamp(value, 45, 180);
  if (FScaleAngle == value) return;
  FScaleAngle = value;
  Changed();
}

void TKoCustomMeter::SetScaleTicks(std::int32_t value) {
  if (FScaleTicks == value) return;
  FScaleTicks = value;
  Changed();
}

void TKoCustomMeter::SetScaleTicksEnlargeEvery(std::int32_t value) {
  if (FScaleTicksEnlargeEvery == value) return;
  FScaleTicksEnlargeEvery = value;
  Changed();
}

void TKoCustomMeter::SetScaleTicksTextEvery(std::int32_t value) {
  if (FScaleTicksTextEvery == value) return;
  FScaleTicksTextEvery = value;
  Changed();
}

void TKoCustomMeter::SetDrawScale(bool value) {
  if (FDrawScale == value) return;
  FDrawScale = value;
  Changed();
}

void TKoCustomMeter::SetTopSpace(std::int32_t value) {
  if (FTopSpace == value) return;
  FTopSpace = value;
  Changed();
}

void TKoCustomMeter::SetPoint1(std::int32_t value) {
  // Changed runs even when the value is unchanged, and no order between Point1 and Point2 is
  // enforced.
  FPoint1 = std::clamp(value, 1, 100);
  Changed();
}

void TKoCustomMeter::SetPoint2(std::int32_t value) {
  FPoint2 = std::clamp(value, 1, 100);
  Changed();
}

void TKoCustomMeter::SetBitLength(TKoBits value) {
  FBitLength = value;
  UpdateFrameBytes();
}

void TKoCustomMeter::SetChannel(TKoChannel value) {
  FChannel = value;
  UpdateFrameBytes();
}

void TKoCustomMeter::SetMode(TKoMode value) {
  FMode = value;
  UpdateFrameBytes();
}

void TKoCustomMeter::SetGain(std::int32_t value) {
  // Out-of-range values leave the gain as it was.
  if (value < -8 || value > 32) return;
  FGain = value;
  Changed();
}

void TKoCustomMeter::SetSamples(std::int32_t value) {
  // At least one sample per frame.
  FSamples = std::max(value, 1);
  UpdateFrameBytes();
}

void TKoCustomMeter::SetSensitivy(std::int32_t value) {
  FSensitivy = std::clamp(value, -90, -9);
  Changed();
}

void TKoCustomMeter::SetLogAmp(bool value) {
  if (FLogAmp == value) return;
  FLogAmp = value;
  Changed();
}

void TKoCustomMeter::SetDecayMode(TKoDecayMode value) {
  FDecayMode = value;
  FDecayState.Clear();
}

void TKoCustomMeter::SetDecay(std::int32_t value) {
  // The running decay state is reset only when FDecay.Set returns true and uniform decay is
  // active.
  if (FDecay.Set(value) && FDecayMode == dmUniform) FDecayState.Clear();
}

void TKoCustomMeter::SetShowPeak(bool value) {
  if (FShowPeak == value) return;
  // The peak hold is cleared and the timer told of the change. Only a repaint is requested; the
  // dial is not rebuilt.
  FShowPeak = value;
  FPeakHold.Clear();
  UpdateTimerClient();
  Invalidate();
}

void TKoCustomMeter::SetPeakDelay(std::int32_t value) {
  // Limits the delay to 0..50 and restarts the current hold.
  FPeakDelay = std::clamp(value, 0, 50);
  FPeakHold.ClearHold();
}

void TKoCustomMeter::SetPeakSpeed(std::int32_t value) {
  FPeakSpeed = std::clamp(value, 0, 50);
  FPeakHold.ClearHold();
}

void TKoCustomMeter::SetBackGroundDIB(TBitmap* value) {
  FBackGroundDIB->Assign(value);
  Changed();
}

// ---- Registration ---------------------------------------------------------------------------

namespace {

// Scale colours are set by zone index, so these templates fix a zone into the plain getter and
// setter the property registration expects.
template <std::int32_t Z>
TColor GetScale(TKoCustomMeter& m) {
  return m.ScaleColor(Z);
}
template <std::int32_t Z>
void PutScale(TKoCustomMeter& m, TColor c) {
  m.SetScaleColor(Z, c);
}

// Runs once at static initialisation, making both classes and the TKoMeter properties known by
// name.
const bool registered = [] {
  RegisterClassInfo<TKoCustomMeter, TKoGraphicControl>("TKoCustomMeter");
  // The defaults given here match the constructor and the field initialisers. Value is marked not
  // stored, so it is exposed as a property but not saved.
  RegisterClassInfo<TKoMeter, TKoCustomMeter>("TKoMeter")
      .Integer("Height", &TControl::Height, &TControl::SetHeight, 90)
      .Integer("Width", &TControl::Width, &TControl::SetWidth, 170)
      .Color("Color", &TControl::Color, &TControl::SetColor, clBlack)
      .Bool("ParentColor", &TControl::ParentColor, &TControl::SetParentColor, false)
      .String("Caption", &TControl::Caption, &TControl::SetCaption, "dB")
      .Bool("ParentFont", &TControl::ParentFont, &TControl::SetParentFont, false)
      .Color("Scale1Color", GetScale<0>, PutScale<0>, clGreen)
      .Color("Scale2Color", GetScale<1>, PutScale<1>, clYellow)
      .Color("Scale3Color", GetScale<2>, PutScale<2>, clRed)
      .Color("NeedleColor", &TKoCustomMeter::NeedleColor, &TKoCustomMeter::SetNeedleColor, clWhite)
      .Color("PeakColor", &TKoCustomMeter::PeakColor, &TKoCustomMeter::SetPeakColor, clRed)
      .Integer("NeedleOffset", &TKoCustomMeter::NeedleOffset, &TKoCustomMeter::SetNeedleOffset, 30)
      .Integer("NeedleWidth", &TKoCustomMeter::NeedleWidth, &TKoCustomMeter::SetNeedleWidth, 1)
      .Enum("ScaleOrigin", &TKoCustomMeter::ScaleOrigin, &TKoCustomMeter::SetScaleOrigin, KoScaleOriginNames,
            soInner)
      .Integer("ScaleHeight1", &TKoCustomMeter::ScaleHeight1, &TKoCustomMeter::SetScaleHeight1, 4)
      .Integer("ScaleHeight2", &TKoCustomMeter::ScaleHeight2, &TKoCustomMeter::SetScaleHeight2, 8)
      .Integer("ScaleAngle", &TKoCustomMeter::ScaleAngle, &TKoCustomMeter::SetScaleAngle, 90)
      .Integer("ScaleTicks", &TKoCustomMeter::ScaleTicks, &TKoCustomMeter::SetScaleTicks, 41)
      .Integer("ScaleTicksEnlargeEvery", &TKoCustomMeter::ScaleTicksEnlargeEvery,
               &TKoCustomMeter::SetScaleTicksEnlargeEvery, 4)
      .Integer("ScaleTicksTextEvery", &TKoCustomMeter::ScaleTicksTextEvery, &TKoCustomMeter::SetScaleTicksTextEvery,
               8)
      .Bool("DrawScale", &TKoCustomMeter::DrawScale, &TKoCustomMeter::SetDrawScale, true)
      .Integer("TopSpace", &TKoCustomMeter::TopSpace, &TKoCustomMeter::SetTopSpace, 14)
      .Integer("Point1", &TKoCustomMeter::Point1, &TKoCustomMeter::SetPoint1, 60)
      .Integer("Point2", &TKoCustomMeter::Point2, &TKoCustomMeter::SetPoint2, 80)
      .Enum("BitLength", &TKoCustomMeter::BitLength, &TKoCustomMeter::SetBitLength, KoBitsNames, b8Bit)
      .Enum("Channel", &TKoCustomMeter::Channel, &TKoCustomMeter::SetChannel, KoChannelNames, chBoth)
      .Enum("Mode", &TKoCustomMeter::Mode, &TKoCustomMeter::SetMode, KoModeNames, mMono)
      .Integer("Gain", &TKoCustomMeter::Gain, &TKoCustomMeter::SetGain, 0)
      .Integer("Samples", &TKoCustomMeter::Samples, &TKoCustomMeter::SetSamples, 50)
      .Integer("Sensitivy", &TKoCustomMeter::Sensitivy, &TKoCustomMeter::SetSensitivy, -50)
      .Bool("LogAmp", &TKoCustomMeter::LogAmp, &TKoCustomMeter::SetLogAmp, true)
      .Enum("DecayMode", &TKoCustomMeter::DecayMode, &TKoCustomMeter::SetDecayMode, KoDecayModeNames, dmNone)
      .Integer("Decay", &TKoCustomMeter::Decay, &TKoCustomMeter::SetDecay, 1)
      .Bool("ShowPeak", &TKoCustomMeter::ShowPeak, &TKoCustomMeter::SetShowPeak, true)
      .Integer("PeakDelay", &TKoCustomMeter::PeakDelay, &TKoCustomMeter::SetPeakDelay, 20)
      .Integer("PeakSpeed", &TKoCustomMeter::PeakSpeed, &TKoCustomMeter::SetPeakSpeed, 0)
      .Integer("Value", &TKoCustomMeter::Value, &TKoCustomMeter::SetValue)
      .Stored(false)
      .Integer("DCOffsetL", &TKoCustomMeter::DCOffsetL, &TKoCustomMeter::SetDCOffsetL, 0)
      .Integer("DCOffsetR", &TKoCustomMeter::DCOffsetR, &TKoCustomMeter::SetDCOffsetR, 0)
      .Event("OnGainOverflow", &TKoCustomMeter::OnGainOverflow)
      .Event("OnPcmOverflow", &TKoCustomMeter::OnPcmOverflow)
      .Event("OnPostPaint", &TKoCustomMeter::OnPostPaint);
  return true;
}();

} // namespace
