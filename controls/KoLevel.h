#pragma once
// The level bar: a row of LED-like spots showing the peak level of the PCM
// frames the connector hands it, in three colour zones, on a dB or a linear
// scale, with optional decay and a peak marker that holds and falls on the
// shared 25 ms timer service.

#include "audio/KoPCMSup.h"
#include "audio/KoTimer.h"
#include "controls/KoDIBCv.h"
#include "controls/KoDisplay.h"
#include "platform/rtl/Exceptions.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

TUNEBARN_DECLARE_EXCEPTION(EKoLevelError, Exception);

enum TKoLevelKind : std::uint8_t { lkHorizontal, lkVertical };
inline constexpr const char* KoLevelKindNames[] = {"lkHorizontal", "lkVertical"};
enum TKoLevelDirection : std::uint8_t { dirNormal, dirReversed };
inline constexpr const char* KoLevelDirectionNames[] = {"dirNormal", "dirReversed"};

// Draws the bar instead of the control: the DIB canvas, its rectangle, the
// lit spots and the peak spot.
using TKoLevelDrawBar = std::function<void(TObject* Sender, TKoDIBCanvas* Canvas, const TRect& Rect,
                                           std::int32_t Value, std::int32_t Peak)>;

class TKoCustomLevel : public TKoDarkDisplay, public IKoPCMDisplay, public IKoDeferredDraw {
public:
  static constexpr std::int32_t FullScale = 32767;

  explicit TKoCustomLevel(TComponent* owner);
  ~TKoCustomLevel() override;

  void Loaded() override;
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;

  // The display interface.
  void ResetData() override;
  // Raises EKoLevelError "Invalid WaveFormat" for anything but PCM of 8 or
  // 16 bits with one or two channels, changing nothing.
  void SetPWaveFormat(const WAVEFORMATEX* format) override;
  void RefreshPCMData(const std::uint8_t* data) override;
  std::int32_t FrameBytes() const override { return FFrameBytes; }
  // Inside a frame batch the bar is drawn once, at its end.
  void DrawDeferred() override;

  // The timer's procedure (every 25 ms on the timer thread): the peak
  // marker holds for PeakDelay * 2 + 1 ticks, then goes at once (PeakSpeed
  // 0) or drops a spot every PeakSpeed ticks.
  void PeakFall();

  TKoLevelKind Kind() const { return FKind; }
  void SetKind(TKoLevelKind value);
  TKoLevelDirection Direction() const { return FDirection; }
  void SetDirection(TKoLevelDirection value);
  std::int32_t SpotSpace() const { return FSpotSpace; }
  void SetSpotSpace(std::int32_t value);
  std::int32_t SpotWidth() const { return FSpotWidth; }
  void SetSpotWidth(std::int32_t value);
  TColor BarColor(std::int32_t zone) const { return FBarColors[static_cast<std::size_t>(zone)]; }
  void SetBarColor(std::int32_t zone, TColor value);
  TColor InactiveColor(std::int32_t zone) const { return FInactiveColors[static_cast<std::size_t>(zone)]; }
  void SetInactiveColor(std::int32_t zone, TColor value);
  bool InactiveDoted() const { return FInactiveDoted; }
  void SetInactiveDoted(bool value);
  bool ActiveDoted() const { return FActiveDoted; }
  void SetActiveDoted(bool value);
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
  // -8..32; other values are ignored. The samples are scaled by (Gain + 8) / 8.
  std::int32_t Gain() const { return FGain; }
  void SetGain(std::int32_t value);
  std::int32_t Samples() const { return FSamples; }
  void SetSamples(std::int32_t value);
  // The bottom of the scale in dB, -90..-9.
  std::int32_t Sensitivy() const { return FSensitivy; }
  void SetSensitivy(std::int32_t value);
  bool LogAmp() const { return FLogAmp; }
  void SetLogAmp(bool value);
  std::int32_t NumPeaks() const { return FNumPeaks; }
  void SetNumPeaks(std::int32_t value);
  std::int32_t PeakDelay() const { return FPeakDelay; }
  void SetPeakDelay(std::int32_t value);
  std::int32_t PeakSpeed() const { return FPeakSpeed.load(); }
  void SetPeakSpeed(std::int32_t value);
  TKoDecayMode DecayMode() const { return FDecayMode; }
  void SetDecayMode(TKoDecayMode value);
  std::int32_t Decay() const { return FDecay.Decay; }
  void SetDecay(std::int32_t value);
  float DecayFactor() const { return FDecay.Factor; }
  std::int32_t DecayHistoryLength() const { return FDecay.HistoryLength; }
  // Percent: writing runs the level computation with Value * 32767 / 100.
  std::int32_t Value() const;
  void SetValue(std::int32_t value);
  std::int32_t DCOffsetL() const { return -FDCOffsetL; }
  void SetDCOffsetL(std::int32_t value) { FDCOffsetL = -value; }
  std::int32_t DCOffsetR() const { return -FDCOffsetR; }
  void SetDCOffsetR(std::int32_t value) { FDCOffsetR = -value; }

  // The laid-out bar, for observers and tests.
  std::int32_t Spots() const { return FSpots; }
  std::int32_t SpotValue() const { return FValue; }
  std::int32_t PeakSpot() const { return FPeakHold.Peak(); }
  TRect BarRect() const { return FBarRect; }

  TNotifyEvent OnPaint;
  TNotifyEvent OnGainOverflow;
  TNotifyEvent OnPcmOverflow;
  TKoLevelDrawBar OnDrawBar;

protected:
  void Paint() override;
  void CopyFrame() override;
  void Changed() override;
  void EnabledChanged() override;
  void DrawDark(TKoDIBCanvas* dark) override;
  void SetDesigning(bool value) override;

private:
  void ResizeBar();
  void LayoutSpots();
  void DrawSpots(TKoDIBCanvas* canvas, std::int32_t from, std::int32_t to, bool inactive, bool dotted);
  TRect SpotRect(std::int32_t k) const;
  TColor ZoneColor(std::int32_t k, bool inactive) const;
  void DrawBar();
  void DrawBarIntoDIB();
  void DrawNow();
  void Level(std::int32_t v);
  // The spots a decayed peak lights on the scale (not cut to the bar).
  std::int32_t ScaledSpots(std::int64_t v) const;
  // ScaledSpots cut to Spots() + 1 (one past the bar: too loud), found in
  // FSpotSteps, which is made again when the scale's settings change.
  std::int32_t LitSpots(std::int32_t v);
  void UpdateFrameBytes();
  void UpdateTimerClient();

  TKoPeakTimer FTimer{[this] { PeakFall(); }, [this] { return FPeakHold.Peak() > 0; }};
  TKoLevelKind FKind = lkHorizontal;
  TKoLevelDirection FDirection = dirNormal;
  std::int32_t FSpotSpace = 1;
  std::int32_t FSpotWidth = 1;
  std::array<TColor, 3> FBarColors{clAqua, clAqua, clRed};
  std::array<TColor, 3> FInactiveColors{clTeal, clTeal, clMaroon};
  bool FInactiveDoted = false;
  bool FActiveDoted = false;
  std::int32_t FPoint1 = 50;
  std::int32_t FPoint2 = 85;
  TKoBits FBitLength = b8Bit;
  TKoChannel FChannel = chBoth;
  TKoMode FMode = mMono;
  std::int32_t FGain = 0;
  std::int32_t FSamples = 50;
  std::int32_t FSensitivy = -35;
  bool FLogAmp = true;
  std::int32_t FNumPeaks = 1;
  std::int32_t FPeakDelay = 20;
  std::atomic<std::int32_t> FPeakSpeed{0};
  TKoDecayMode FDecayMode = dmNone;
  TKoDecaySetting FDecay;
  TKoDecayState FDecayState;
  std::int32_t FDCOffsetL = 0;
  std::int32_t FDCOffsetR = 0;
  std::int32_t FFrameBytes = 50;
  TRect FBarRect;
  std::int32_t FBarWidth = 1;
  std::int32_t FBarHeight = 1;
  std::int32_t FSpots = 1;
  std::int32_t FMargin = 0;
  std::int32_t FPoint1Spot = 0;
  std::int32_t FPoint2Spot = 0;
  std::int32_t FValue = 0;
  std::int32_t FLastPeak = 0;
  // The smallest peak that lights each count of spots 1..FSpots + 1, for the
  // gain, sensitivity, scale and spots in FSpotStepsFor: a frame then finds
  // its spots by search instead of a logarithm (hundreds of frames a second).
  std::vector<std::int32_t> FSpotSteps;
  std::array<std::int32_t, 4> FSpotStepsFor{-1, -1, -1, -1};
  // The timer thread changes only these.
  TKoPeakHold FPeakHold;
  std::atomic<bool> FRedraw{false};
};

class TKoLevel : public TKoCustomLevel {
public:
  using TKoCustomLevel::TKoCustomLevel;
};
