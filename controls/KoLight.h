#pragma once
// The light show: three coloured lights, bass (red), middle (green) and
// treble (yellow), whose brightness follows the played audio. Each frame is
// windowed and transformed, the spectrum smoothed by the displays' decay and
// summed into three frequency bands. The lights are drawn once into the
// 8-bit DIB in animated palette entries; a frame changes only those entries,
// so no pixel is redrawn per frame.

#include "audio/KoPCMSup.h"
#include "controls/KoDIBCv.h"
#include "controls/KoDisplay.h"
#include "platform/rtl/Exceptions.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

TUNEBARN_DECLARE_EXCEPTION(EKoLightError, Exception);

enum TKoLightKind : std::uint8_t { lkCircle, lkSphere };
inline constexpr const char* KoLightKindNames[] = {"lkCircle", "lkSphere"};
enum TKoLightArrange : std::uint8_t { laLine, laTriangle };
inline constexpr const char* KoLightArrangeNames[] = {"laLine", "laTriangle"};
enum TKoLightPeakMode : std::uint8_t { pmRMS, pmPeak, pmAverage };
inline constexpr const char* KoLightPeakModeNames[] = {"pmRMS", "pmPeak", "pmAverage"};

class TKoLight : public TKoDIBGraphicControl, public IKoPCMDisplay, public IKoDeferredDraw {
public:
  // Bass, middle, treble.
  static constexpr std::int32_t Lights = 3;

  explicit TKoLight(TComponent* owner);
  ~TKoLight() override;

  void Loaded() override;
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
  // The lights are palette indexes: 8 bits only, else EKoDIBError
  // "Bitlength not supported yet".
  void SetBitsPerPixel(std::int32_t bits) override;

  // The display interface.
  void ResetData() override;
  // Raises EKoLightError "Invalid WaveFormat" for anything but PCM of 8 or
  // 16 bits with one or two channels.
  void SetPWaveFormat(const WAVEFORMATEX* format) override;
  void RefreshPCMData(const std::uint8_t* data) override;
  std::int32_t FrameBytes() const override { return FFrameBytes; }
  // Inside a frame batch the lights are drawn once, at its end.
  void DrawDeferred() override;

  // The value of one band over the magnitudes from start to end - 1 (the
  // start bin alone when end is not past start + 1): pmPeak the largest,
  // pmAverage the mean with the start bin counted twice, pmRMS the root of
  // the start magnitude plus the sum of m * (m + 0.1) over the band's width.
  static std::int32_t BandValue(const std::int32_t* magnitudes, std::int32_t start, std::int32_t end,
                                TKoLightPeakMode mode);

  TKoLightKind Kind() const { return FKind; }
  void SetKind(TKoLightKind value);
  TKoLightArrange Arrange() const { return FArrange; }
  void SetArrange(TKoLightArrange value);
  std::int32_t TriangleDist() const { return FTriangleDist; }
  void SetTriangleDist(std::int32_t value);
  float SphereHorz() const { return FSphereHorz; }
  void SetSphereHorz(float value);
  float SphereVert() const { return FSphereVert; }
  void SetSphereVert(float value);
  std::int32_t ZoneCount() const { return FZoneCount; }
  void SetZoneCount(std::int32_t value);
  TKoLightPeakMode PeakMode() const { return FPeakMode; }
  void SetPeakMode(TKoLightPeakMode value);
  std::int32_t FFTLength() const { return FFFT.Length(); }
  void SetFFTLength(std::int32_t value);
  TKoFFTWindow Window() const { return FWindow; }
  void SetWindow(TKoFFTWindow value);
  std::int32_t SampleRate() const { return FSampleRate; }
  void SetSampleRate(std::int32_t value);
  TKoMode Mode() const { return FMode; }
  void SetMode(TKoMode value);
  TKoBits BitLength() const { return FBitLength; }
  void SetBitLength(TKoBits value);
  TKoChannel Channel() const { return FChannel; }
  void SetChannel(TKoChannel value);
  TKoDecayMode DecayMode() const { return FDecayMode; }
  void SetDecayMode(TKoDecayMode value);
  std::int32_t Decay() const { return FDecay.Decay; }
  void SetDecay(std::int32_t value);
  float DecayFactor() const { return FDecay.Factor; }
  // Index 0: AmplitudeScale (0..1000 percent); 1..3: GainBass, GainMiddle,
  // GainTreble (0..1000, factor value * 0.0005).
  std::int32_t Gain(std::int32_t index) const;
  void SetGain(std::int32_t index, std::int32_t value);
  double GainFactor(std::int32_t index) const { return FFactors[static_cast<std::size_t>(index)]; }

  // For observers and tests: the band table (start -1: switched off), the
  // lights' values and brightness, the square each light is drawn in (in
  // DIB coordinates; empty when nothing is drawn), the display rectangle,
  // and how many palette batches frames have made.
  std::int32_t BandStart(std::int32_t band) const { return FBandStart[static_cast<std::size_t>(band)]; }
  std::int32_t BandEnd(std::int32_t band) const { return FBandEnd[static_cast<std::size_t>(band)]; }
  std::int32_t LightValue(std::int32_t light) const { return FLights[static_cast<std::size_t>(light)].Value; }
  std::int32_t Brightness(std::int32_t light) const { return FLights[static_cast<std::size_t>(light)].Brightness; }
  TRect LightRect(std::int32_t light) const { return FLightRects[static_cast<std::size_t>(light)]; }
  TRect DisplayRect() const { return FDisplayRect; }
  std::int32_t PaletteBatches() const { return FPaletteBatches; }
  std::int32_t Magnitude(std::int32_t bin) const { return FMagnitudes[static_cast<std::size_t>(bin)]; }

  TNotifyEvent OnPcmOverflow;

protected:
  void Paint() override;
  void Changed() override;
  void EnabledChanged() override;
  void ColorChanged() override;

private:
  struct TLightRec {
    std::int32_t Brightness = -1;
    std::int32_t Value = 0;
  };

  void Layout();
  void BuildBandMap();
  void Rebuild();
  void RebuildOrRestore(const std::function<void()>& restore);
  void ClearData();
  void UpdateFrameBytes();
  void Analyse(const std::uint8_t* data);
  void UpdateLights();
  void SetLightColors(std::int32_t light, std::int32_t brightness);
  void ShowLights();
  void DrawLights(TKoDIBCanvas* canvas);

  TKoFFTFrame FFFT;
  TKoBinDecay FBinDecay;
  std::vector<std::int32_t> FMagnitudes;
  TKoLightKind FKind = lkCircle;
  TKoLightArrange FArrange = laLine;
  std::int32_t FTriangleDist = 10;
  float FSphereHorz = 1.0f;
  float FSphereVert = 1.0f;
  std::int32_t FZoneCount = 60;
  TKoLightPeakMode FPeakMode = pmPeak;
  TKoFFTWindow FWindow = fwHamming;
  std::int32_t FSampleRate = 11025;
  TKoMode FMode = mMono;
  TKoBits FBitLength = b8Bit;
  TKoChannel FChannel = chBoth;
  TKoDecayMode FDecayMode = dmNone;
  TKoDecaySetting FDecay;
  std::array<double, 4> FFactors{1.0, 0.05, 0.05, 0.05};
  std::int32_t FFrameBytes = 128;
  std::array<std::int32_t, Lights> FBandStart{};
  std::array<std::int32_t, Lights> FBandEnd{};
  std::array<TLightRec, Lights> FLights{};
  std::array<TRect, Lights> FLightRects{};
  TRect FDisplayRect;
  std::int32_t FWidth = 4;
  std::int32_t FHeight = 4;
  std::int32_t FPaletteBatches = 0;
};
