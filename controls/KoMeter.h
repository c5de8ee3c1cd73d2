#pragma once
// The needle meter: an analogue instrument showing the peak level of the
// PCM frames the connector hands it. A needle swings over an arc scale with
// three colour zones, ticks and labels; a peak needle holds and falls on the
// shared 25 ms timer service. The level is the level bar's, measured in
// 32767 steps instead of spots.

#include "audio/KoPCMSup.h"
#include "controls/KoDisplay.h"
#include "controls/KoObjVis.h"
#include "platform/gui/Bitmap.h"
#include "platform/rtl/Exceptions.h"

#include <atomic>
#include <cstdint>
#include <memory>

TUNEBARN_DECLARE_EXCEPTION(EKoMeterError, Exception);

// Which end of a short tick lies on the arc of the long ticks' inner ends
// (soInner) or on the arc itself (soOuter).
enum TKoScaleOrigin : std::uint8_t { soInner, soOuter };
inline constexpr const char* KoScaleOriginNames[] = {"soInner", "soOuter"};

class TKoCustomMeter : public TKoGraphicControl, public IKoPCMDisplay, public IKoDeferredDraw {
public:
  static constexpr std::int32_t FullScale = 32767;
  // How far the peak needle falls per step.
  static constexpr std::int32_t PeakFallStep = 500;

  explicit TKoCustomMeter(TComponent* owner);
  ~TKoCustomMeter() override;

  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;

  // The display interface.
  void ResetData() override;
  // Raises EKoMeterError "Invalid WaveFormat" for anything but PCM of 8 or
  // 16 bits with one or two channels, changing nothing.
  void SetPWaveFormat(const WAVEFORMATEX* format) override;
  void RefreshPCMData(const std::uint8_t* data) override;
  std::int32_t FrameBytes() const override { return FFrameBytes; }
  // Inside a frame batch the meter is drawn once, at its end.
  void DrawDeferred() override;

  // The timer's procedure (every 25 ms on the timer thread): the peak
  // needle holds PeakDelay * 2 + 1 ticks, then follows the needle (PeakSpeed
  // 0) or falls by 500 every PeakSpeed ticks, never below the needle.
  void PeakFall();

  TColor ScaleColor(std::int32_t zone) const { return FScaleColors[static_cast<std::size_t>(zone)]; }
  void SetScaleColor(std::int32_t zone, TColor value);
  TColor NeedleColor() const { return FNeedleColor; }
  void SetNeedleColor(TColor value);
  TColor PeakColor() const { return FPeakColor; }
  void SetPeakColor(TColor value);
  // The pivot lies this many pixels below the drawing.
  std::int32_t NeedleOffset() const { return FNeedleOffset; }
  void SetNeedleOffset(std::int32_t value);
  std::int32_t NeedleWidth() const { return FNeedleWidth; }
  void SetNeedleWidth(std::int32_t value);
  TKoScaleOrigin ScaleOrigin() const { return FScaleOrigin; }
  void SetScaleOrigin(TKoScaleOrigin value);
  std::int32_t ScaleHeight1() const { return FScaleHeight1; }
  void SetScaleHeight1(std::int32_t value);
  std::int32_t ScaleHeight2() const { return FScaleHeight2; }
  void SetScaleHeight2(std::int32_t value);
  // 45..180 degrees.
  std::int32_t ScaleAngle() const { return FScaleAngle; }
  void SetScaleAngle(std::int32_t value);
  std::int32_t ScaleTicks() const { return FScaleTicks; }
  void SetScaleTicks(std::int32_t value);
  // Every n-th tick is long (0: all).
  std::int32_t ScaleTicksEnlargeEvery() const { return FScaleTicksEnlargeEvery; }
  void SetScaleTicksEnlargeEvery(std::int32_t value);
  // Every n-th tick is labelled (0 or less: none).
  std::int32_t ScaleTicksTextEvery() const { return FScaleTicksTextEvery; }
  void SetScaleTicksTextEvery(std::int32_t value);
  bool DrawScale() const { return FDrawScale; }
  void SetDrawScale(bool value);
  std::int32_t TopSpace() const { return FTopSpace; }
  void SetTopSpace(std::int32_t value);
  std::int32_t Point1() const { return FPoint1; }
  void SetPoint1(std::int32_t value);
  std::int32_t Point2() const { return FPoint2; }
  void SetPoint2(std::int32_t value);
  TKoBits BitLength() const { return FBitLength; }
  void SetBitLength(TKoBits value);
  TKoChannel Channel() const { return FChannel; }
  void SetChannel(TKoChannel value);
  TKoMode Mode() const { return FMode; }
  void SetMode(TKoMode value);
  // -8..32; other values are ignored.
  std::int32_t Gain() const { return FGain; }
  void SetGain(std::int32_t value);
  std::int32_t Samples() const { return FSamples; }
  void SetSamples(std::int32_t value);
  // The bottom of the scale in dB, -90..-9.
  std::int32_t Sensitivy() const { return FSensitivy; }
  void SetSensitivy(std::int32_t value);
  bool LogAmp() const { return FLogAmp; }
  void SetLogAmp(bool value);
  TKoDecayMode DecayMode() const { return FDecayMode; }
  void SetDecayMode(TKoDecayMode value);
  std::int32_t Decay() const { return FDecay.Decay; }
  void SetDecay(std::int32_t value);
  bool ShowPeak() const { return FShowPeak; }
  void SetShowPeak(bool value);
  std::int32_t PeakDelay() const { return FPeakDelay; }
  void SetPeakDelay(std::int32_t value);
  std::int32_t PeakSpeed() const { return FPeakSpeed.load(); }
  void SetPeakSpeed(std::int32_t value);
  // Stretched over the dial when it holds a picture; setting copies it.
  TBitmap* BackGroundDIB() const { return FBackGroundDIB.get(); }
  void SetBackGroundDIB(TBitmap* value);
  // Percent, as for the level bar.
  std::int32_t Value() const;
  void SetValue(std::int32_t value);
  std::int32_t DCOffsetL() const { return -FDCOffsetL; }
  void SetDCOffsetL(std::int32_t value) { FDCOffsetL = -value; }
  std::int32_t DCOffsetR() const { return -FDCOffsetR; }
  void SetDCOffsetR(std::int32_t value) { FDCOffsetR = -value; }

  // For observers and tests: the needles (0..32767), the drawing inside the
  // bevel, and the point at radius from the pivot for a value, in the
  // drawing's coordinates (each product rounded).
  std::int32_t NeedleValue() const { return FValue.load(); }
  std::int32_t PeakValue() const { return FPeakHold.Peak(); }
  TRect DrawingRect() const { return FDrawRect; }
  TPoint NeedlePoint(double radius, std::int32_t value) const;
  TPoint Pivot() const;
  // The needle's length: from the pivot up to TopSpace below the top.
  std::int32_t NeedleRadius() const;

  TNotifyEvent OnGainOverflow;
  TNotifyEvent OnPcmOverflow;
  TNotifyEvent OnPostPaint;

protected:
  void Paint() override;
  void Changed() override;
  void EnabledChanged() override;
  void SetDesigning(bool value) override;

private:
  void Resize();
  void UpdateFrameBytes();
  void UpdateTimerClient();
  void Level(std::int32_t v);
  void DrawScalePicture();
  void DrawTicks(TCanvas& canvas);
  void DrawCaption(TCanvas& canvas);
  void DrawNeedle(TCanvas& canvas, std::int32_t value, TColor color);
  void ShowMeter();
  void DrawNow();

  TKoPeakTimer FTimer{[this] { PeakFall(); }, [this] { return FPeakHold.Peak() > FValue.load(); }};
  std::unique_ptr<TBitmap> FWork;
  std::unique_ptr<TBitmap> FScale;
  std::unique_ptr<TBitmap> FBackGroundDIB;
  bool FScaleValid = false;
  std::array<TColor, 3> FScaleColors{clGreen, clYellow, clRed};
  TColor FNeedleColor = clWhite;
  TColor FPeakColor = clRed;
  std::int32_t FNeedleOffset = 30;
  std::int32_t FNeedleWidth = 1;
  TKoScaleOrigin FScaleOrigin = soInner;
  std::int32_t FScaleHeight1 = 4;
  std::int32_t FScaleHeight2 = 8;
  std::int32_t FScaleAngle = 90;
  std::int32_t FScaleTicks = 41;
  std::int32_t FScaleTicksEnlargeEvery = 4;
  std::int32_t FScaleTicksTextEvery = 8;
  bool FDrawScale = true;
  std::int32_t FTopSpace = 14;
  std::int32_t FPoint1 = 60;
  std::int32_t FPoint2 = 80;
  TKoBits FBitLength = b8Bit;
  TKoChannel FChannel = chBoth;
  TKoMode FMode = mMono;
  std::int32_t FGain = 0;
  std::int32_t FSamples = 50;
  std::int32_t FSensitivy = -50;
  bool FLogAmp = true;
  TKoDecayMode FDecayMode = dmNone;
  TKoDecaySetting FDecay;
  TKoDecayState FDecayState;
  bool FShowPeak = true;
  std::int32_t FPeakDelay = 20;
  std::atomic<std::int32_t> FPeakSpeed{0};
  std::int32_t FDCOffsetL = 0;
  std::int32_t FDCOffsetR = 0;
  std::int32_t FFrameBytes = 50;
  TRect FDrawRect;
  std::int32_t FWidth = 1;
  std::int32_t FHeight = 1;
  // The timer thread reads the value and changes only the peak, its hold
  // counter and the redraw flag.
  std::atomic<std::int32_t> FValue{0};
  TKoPeakHold FPeakHold;
  std::atomic<bool> FRedraw{false};
};

class TKoMeter : public TKoCustomMeter {
public:
  using TKoCustomMeter::TKoCustomMeter;
};
