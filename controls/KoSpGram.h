#pragma once
// The spectrogram: the spectrum of the played audio over time, one pixel
// column per frame. Each frame is optionally pre-emphasised, windowed and
// transformed; the level of each frequency band (one per display row,
// lowest at the bottom) becomes a palette index of the 8-bit DIB, written
// straight into the column. The columns sweep across the control as the
// oscilloscope's Scroll mode does, wrapping round without Scroll. Eight
// palettes, an embossed look, a frequency scale and a readout of the
// frequency under the cursor complete it.

#include "audio/KoPCMSup.h"
#include "controls/KoDIBCv.h"
#include "controls/KoDisplay.h"
#include "controls/KoOscope.h"
#include "platform/rtl/Exceptions.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

TUNEBARN_DECLARE_EXCEPTION(EKoSpectrogramError, Exception);

enum TKoSpectrogramGain : std::uint8_t { sgrNone, sgr6db, sgr12db };
inline constexpr const char* KoSpectrogramGainNames[] = {"sgrNone", "sgr6db", "sgr12db"};
enum TKoSpectrogramPalette : std::uint8_t {
  spHSV,
  spThreshold,
  spBlackWhite,
  spWhiteBlack,
  spBone,
  spCopper,
  spCool,
  spHot
};
inline constexpr const char* KoSpectrogramPaletteNames[] = {"spHSV",  "spThreshold", "spBlackWhite", "spWhiteBlack",
                                                            "spBone", "spCopper",    "spCool",       "spHot"};

class TKoSpectrogram : public TKoDIBGraphicControl, public IKoPCMDisplay {
public:
  static constexpr std::int32_t ScaleBand = 32;
  // The levels take palette entries 10..245.
  static constexpr std::int32_t FirstLevel = 10;
  static constexpr std::int32_t LastLevel = 245;

  explicit TKoSpectrogram(TComponent* owner);
  ~TKoSpectrogram() override;

  void Loaded() override;
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
  // The levels are palette indexes: 8 bits only, else EKoDIBError
  // "Bitlength not supported yet".
  void SetBitsPerPixel(std::int32_t bits) override;

  // The display interface.
  void ResetData() override;
  // Raises EKoSpectrogramError "Invalid WaveFormat" for anything but PCM of
  // 8 or 16 bits with one or two channels.
  void SetPWaveFormat(const WAVEFORMATEX* format) override;
  void RefreshPCMData(const std::uint8_t* data) override;
  std::int32_t FrameBytes() const override { return FFrameBytes; }
  bool DisplayAccelerate() const override { return FAccelerate; }

  // The colour of palette entry e (10..245) in a palette.
  static TColor PaletteColor(TKoSpectrogramPalette palette, std::int32_t e);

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
  TKoSpectrogramGain Gain() const { return FGain; }
  void SetGain(TKoSpectrogramGain value) { FGain = value; }
  bool LogAmp() const { return FLogAmp; }
  void SetLogAmp(bool value) { FLogAmp = value; }
  // 0..1000 percent, held as a factor.
  std::int32_t AmplitudeScale() const;
  void SetAmplitudeScale(std::int32_t value);
  std::int32_t FrequencyBase() const { return static_cast<std::int32_t>(FFrequencyBase); }
  void SetFrequencyBase(std::int32_t value);
  std::int32_t FrequencyScale() const { return static_cast<std::int32_t>(FFrequencyScale); }
  void SetFrequencyScale(std::int32_t value);
  // -90..-9 dB.
  std::int32_t Sensitivy() const { return FSensitivy; }
  void SetSensitivy(std::int32_t value) { FSensitivy = std::clamp(value, -90, -9); }
  TKoSpectrogramPalette PaletteTyp() const { return FPaletteTyp; }
  void SetPaletteTyp(TKoSpectrogramPalette value);
  bool DrawScale() const { return FDrawScale; }
  void SetDrawScale(bool value);
  bool Scroll() const { return FScroll; }
  void SetScroll(bool value);
  bool Accelerate() const { return FAccelerate; }
  void SetAccelerate(bool value);
  bool Embossed() const { return FEmbossed; }
  void SetEmbossed(bool value);
  std::int32_t BarWidth() const { return FBarWidth; }
  void SetBarWidth(std::int32_t value);
  // ScaleTextColor, ScaleLineColor, BarColor, BarTickColor.
  TColor ScaleColor(std::int32_t index) const { return FColors[static_cast<std::size_t>(index)]; }
  void SetScaleColor(std::int32_t index, TColor value);
  bool ShowInfo() const { return FShowInfo; }
  void SetShowInfo(bool value) { FShowInfo = value; }

  // For observers and tests: the display rectangle, the palette level of a
  // bin in the last frame, a row's first bin (-1: empty), the sweep, the
  // readout for a point of the control, and whether it is up.
  TRect DisplayRect() const { return FDisplayRect; }
  std::int32_t Level(std::int32_t bin) const { return FLevels[static_cast<std::size_t>(bin)]; }
  std::int32_t RowStart(std::int32_t row) const { return FRowStart[static_cast<std::size_t>(row)]; }
  const TKoSweep& Sweep() const { return FSweep; }
  std::string InfoText(std::int32_t y) const;

  TNotifyEvent OnPcmOverflow;

protected:
  void Paint() override;
  void Changed() override;
  void SetDesigning(bool value) override;
  void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void PaintOverlay(TCanvas& canvas) override;

private:
  void Layout();
  void BuildBandMap();
  void BuildPalette();
  void UpdateFrameBytes();
  void UpdateDivisions();
  std::vector<std::int32_t> DivisionRows() const;
  void Analyse(const std::uint8_t* data);
  void BuildColumn();
  void DrawSweep(bool full);
  void DrawBar(bool accelerated);
  void DrawScales(TCanvas& canvas);
  void Redisplay(bool restart);
  bool Building() const;
  // The spectrograms whose sweeps keep in step.
  static TKoSweepMember::TGroup& SweepGroup();

  TKoFFTFrame FFFT;
  std::vector<std::int32_t> FLevels;
  TKoFFTWindow FWindow = fwHamming;
  std::int32_t FSampleRate = 11025;
  TKoMode FMode = mMono;
  TKoBits FBitLength = b8Bit;
  TKoChannel FChannel = chBoth;
  TKoSpectrogramGain FGain = sgrNone;
  bool FLogAmp = false;
  double FAmplitudeFactor = 1.0;
  float FFrequencyBase = 0.0f;
  float FFrequencyScale = 1.0f;
  std::int32_t FSensitivy = -90;
  TKoSpectrogramPalette FPaletteTyp = spThreshold;
  bool FDrawScale = false;
  bool FScroll = false;
  bool FAccelerate = true;
  bool FEmbossed = false;
  std::int32_t FBarWidth = 5;
  std::array<TColor, 4> FColors{clBlack, clBlack, clGray, clWhite};
  bool FShowInfo = true;

  std::int32_t FFrameBytes = 128;
  TRect FDisplayRect;
  std::int32_t FWidth = 4;
  std::int32_t FHeight = 4;
  std::vector<std::int32_t> FRowStart;
  std::vector<std::int32_t> FRowEnd;
  std::vector<std::uint8_t> FColumn;
  std::vector<std::int32_t> FEmboss;
  std::int32_t FDivisions = 1;
  TKoSweep FSweep;
  bool FSwept = false;
  TKoSweepMember FSweepMember{SweepGroup()};
};
