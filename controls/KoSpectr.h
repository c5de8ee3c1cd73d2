#pragma once
// The spectrum analyser: each PCM frame the connector hands it is windowed,
// run through the real FFT, turned into magnitudes per frequency bin,
// smoothed by the chosen decay, mapped onto the pixel columns and drawn as
// dots, lines, bars or peaks, with peak marks that fall on the shared 25 ms
// timer service. Holding the left button shows the frequency and level
// under the cursor.

#include "audio/KoFFT.h"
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
#include <mutex>
#include <string>
#include <vector>

TUNEBARN_DECLARE_EXCEPTION(EKoSpectrumError, Exception);

enum TKoSpectrumKind : std::uint8_t { skDots, skLines, skVLines, skBars, skPeaks, skScroll };
inline constexpr const char* KoSpectrumKindNames[] = {"skDots", "skLines", "skVLines", "skBars", "skPeaks", "skScroll"};
enum TKoSpectrumGain : std::uint8_t { sgNone, sg3db, sg6db, sg9db, sg12db };
inline constexpr const char* KoSpectrumGainNames[] = {"sgNone", "sg3db", "sg6db", "sg9db", "sg12db"};

// Fills the first and last bin of every pixel column (count columns).
using TKoSpectrumGetXScale =
    std::function<void(TObject* Sender, std::int32_t* FirstBins, std::int32_t* LastBins, std::int32_t Count)>;
// Draws one bar instead of the control: its rectangle, lit spots and peak.
using TKoSpectrumDrawBar = std::function<void(TObject* Sender, TKoDIBCanvas* Canvas, const TRect& Rect,
                                              std::int32_t Spots, std::int32_t Peak)>;
using TKoSpectrumClear = std::function<void(TObject* Sender, TKoDIBCanvas* Canvas, const TRect& Rect)>;

class TKoSpectrum : public TKoDarkDisplay, public IKoPCMDisplay, public IKoDeferredDraw {
public:
  static constexpr std::int32_t MaxFFTLength = 4096;
  static constexpr std::int32_t MaxHistoryRows = TKoDecaySetting::MaxHistory;
  static constexpr std::int32_t FreqScaleBand = 40;
  static constexpr std::int32_t AmpScaleBand = 32;

  explicit TKoSpectrum(TComponent* owner);
  ~TKoSpectrum() override;

  void Loaded() override;
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;

  void ResetData() override;
  // Raises EKoSpectrumError "Invalid WaveFormat" for anything but PCM of 8 or
  // 16 bits with one or two channels.
  void SetPWaveFormat(const WAVEFORMATEX* format) override;
  void RefreshPCMData(const std::uint8_t* data) override;
  std::int32_t FrameBytes() const override { return FFrameBytes; }
  // Inside a frame batch the spectrum is drawn once, at its end (but for
  // the scrolling kind, whose picture moves on with every frame).
  void DrawDeferred() override;

  // The timer's procedure: peaks hold PeakDelay * 2 + 1 ticks, then go or fall.
  void PeakFall();

  bool ShowInfo() const { return FShowInfo; }
  void SetShowInfo(bool value) { FShowInfo = value; }
  bool DrawFreqScale() const { return FDrawFreqScale; }
  void SetDrawFreqScale(bool value);
  bool DrawAmpScale() const { return FDrawAmpScale; }
  void SetDrawAmpScale(bool value);
  bool DrawGrid() const { return FDrawGrid; }
  void SetDrawGrid(bool value);
  std::int32_t Space() const { return FSpace; }
  void SetSpace(std::int32_t value);
  std::int32_t SpotSpace() const { return FSpotSpace; }
  void SetSpotSpace(std::int32_t value);
  std::int32_t SpotHeight() const { return FSpotHeight; }
  void SetSpotHeight(std::int32_t value);
  TColor BarColor(std::int32_t zone) const { return FBarColors[static_cast<std::size_t>(zone)]; }
  void SetBarColor(std::int32_t zone, TColor value);
  TColor InactiveColor(std::int32_t zone) const { return FInactiveColors[static_cast<std::size_t>(zone)]; }
  void SetInactiveColor(std::int32_t zone, TColor value);
  TColor ScaleTextColor() const { return FScaleTextColor; }
  void SetScaleTextColor(TColor value);
  TColor ScaleLineColor() const { return FScaleLineColor; }
  void SetScaleLineColor(TColor value);
  TColor GridColor() const { return FGridColor; }
  void SetGridColor(TColor value);
  std::int32_t Point1() const { return FPoint1; }
  void SetPoint1(std::int32_t value);
  std::int32_t Point2() const { return FPoint2; }
  void SetPoint2(std::int32_t value);
  bool DrawInactive() const { return FDrawInactive; }
  void SetDrawInactive(bool value);
  bool InactiveDoted() const { return FInactiveDoted; }
  void SetInactiveDoted(bool value);
  bool ActiveDoted() const { return FActiveDoted; }
  void SetActiveDoted(bool value);
  TKoMode Mode() const { return FMode; }
  void SetMode(TKoMode value);
  TKoBits BitLength() const { return FBitLength; }
  void SetBitLength(TKoBits value);
  TKoChannel Channel() const { return FChannel; }
  void SetChannel(TKoChannel value) { FChannel = value; }
  std::int32_t SampleRate() const { return FSampleRate; }
  void SetSampleRate(std::int32_t value);
  std::int32_t RefFreq() const { return FRefFreq; }
  void SetRefFreq(std::int32_t value);
  TKoSpectrumGain Gain() const { return FGain; }
  void SetGain(TKoSpectrumGain value);
  std::int32_t FFTLength() const { return FFFTLength; }
  void SetFFTLength(std::int32_t value);
  bool LogFreq() const { return FLogFreq; }
  void SetLogFreq(bool value);
  bool LogAmp() const { return FLogAmp; }
  void SetLogAmp(bool value);
  TKoSpectrumKind Kind() const { return FKind; }
  void SetKind(TKoSpectrumKind value);
  TKoFFTWindow Window() const { return FWindow; }
  void SetWindow(TKoFFTWindow value);
  TKoDecayMode DecayMode() const { return FDecayMode; }
  void SetDecayMode(TKoDecayMode value);
  std::int32_t Decay() const { return FDecay.Decay; }
  void SetDecay(std::int32_t value);
  float DecayFactor() const { return FDecay.Factor; }
  std::int32_t DecayHistoryLength() const { return FDecay.HistoryLength; }
  // 1..500 percent, held as a factor.
  std::int32_t VerticalScale() const;
  void SetVerticalScale(std::int32_t value);
  std::int32_t FrequencyScale() const { return FFrequencyScale; }
  void SetFrequencyScale(std::int32_t value);
  std::int32_t NumPeaks() const { return FNumPeaks.load(); }
  void SetNumPeaks(std::int32_t value);
  std::int32_t PeakDelay() const { return FPeakDelay; }
  void SetPeakDelay(std::int32_t value);
  std::int32_t PeakSpeed() const { return FPeakSpeed.load(); }
  void SetPeakSpeed(std::int32_t value);
  bool DisplayPeak() const { return FDisplayPeak; }
  void SetDisplayPeak(bool value);

  // What the last frame showed, for observers and tests.
  TRect DrawingRect() const { return FDrawRect; }
  std::int32_t Magnitude(std::int32_t bin) const { return FMagnitudes[static_cast<std::size_t>(bin)]; }
  std::int32_t FirstBin(std::int32_t column) const { return FFirstBins[static_cast<std::size_t>(column)]; }
  // The strongest bar of the last frame: its value in pixels, first bin and column.
  std::int32_t PeakValue() const { return FStrongValue; }
  std::int32_t PeakBin() const { return FStrongBin; }
  std::int32_t PeakColumn() const { return FStrongColumn; }
  // The bar values (pixels) of the last frame, left to right.
  std::vector<std::int32_t> BarValues() const;
  // The frequency (Hz) of a pixel column of the drawing.
  double ColumnFrequency(std::int32_t x) const;
  // Whether the cursor readout is being tracked.
  bool Tracking() const { return FTracking; }

  TKoSpectrumGetXScale OnGetXScale;
  TNotifyEvent OnNeedData;
  TKoSpectrumDrawBar OnDrawBar;
  TKoSpectrumClear OnClearBackground;
  TNotifyEvent OnGainOverflow;
  TNotifyEvent OnPcmOverflow;

protected:
  void Paint() override;
  void CopyFrame() override;
  void Changed() override;
  void EnabledChanged() override;
  void DrawDark(TKoDIBCanvas* dark) override;
  void SetDesigning(bool value) override;
  void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void PaintOverlay(TCanvas& canvas) override;

private:
  struct TBar {
    std::int32_t FirstColumn = 0;
    std::int32_t EndColumn = 0;
    std::int32_t Value = 0;
    std::int32_t Peak = 0;
    std::int32_t Hold = 0;
  };

  void Layout();
  void BuildBinMap();
  void BuildAmplitudeTables();
  void BuildBars();
  void LayoutSpots();
  void ClearBuffers();
  void ClearPeaks();
  void UpdateFrameBytes();
  void UpdateTimerClient();
  void ReadSamples(const std::uint8_t* data, std::vector<std::int32_t>& samples);
  void Transform(const std::vector<std::int32_t>& samples);
  void ComputeMagnitudes();
  // True when a bar reached the top (the gain is too high).
  bool ComputeBarValues();
  // The peaks the bars push up, as the kind shows them.
  void RaisePeaks();
  // Whether a bar's peak is up, left for the timer to lower.
  bool PeaksUp() const;
  // A frame's bar values and peaks; true when a bar overflows the height.
  bool UpdateBars();
  std::int32_t BarValue(std::int32_t magnitude, std::int32_t firstColumn, std::int32_t firstBin);
  // A bar's value on the dB scale with decay, from its logarithm.
  std::int32_t DbBarValue(std::int32_t magnitude, std::int32_t firstBin) const;
  // The smallest magnitude of each bar value 1..FHeight + 1 of a first bin.
  const std::vector<std::int32_t>& DbBarSteps(std::int32_t firstBin);
  void DrawFrame(bool full);
  // Draws the frame into the DIB; answers whether a bar overflowed.
  // Draws the bars as they are.
  void DrawFrameIntoDIB(bool full);
  void RaiseGainOverflow(bool overflow);
  void DrawNow();
  void DrawBackgroundOf(TKoDIBCanvas* canvas, bool full);
  void DrawGridLines(TKoDIBCanvas* canvas);
  void DrawKind(TKoDIBCanvas* canvas);
  void DrawSpotBars(TKoDIBCanvas* canvas, const std::vector<TBar>& bars, bool inactive, bool peaksOnly);
  // The bars as they are now, copied under the bar lock: drawing (and the
  // bar handler it calls) then runs with no lock held.
  std::vector<TBar> SnapshotBars() const;
  void DrawZoneLine(TKoDIBCanvas* canvas, const std::array<std::uint32_t, 3>& pixels, std::int32_t x1, std::int32_t y1,
                    std::int32_t x2, std::int32_t y2);
  void DrawScales(TCanvas& canvas);
  void DrawPeakReadout(TCanvas& canvas);
  std::int32_t YOf(std::int32_t value) const;
  std::int32_t ZoneOfHeight(std::int32_t value) const;
  std::int32_t SpotsOf(std::int32_t value) const;
  TRect SpotRect(const TBar& bar, std::int32_t spot) const;
  TColor ZoneColor(std::int32_t zone, bool inactive) const;
  std::int32_t GridSteps() const;
  void EndTracking(std::int32_t x, std::int32_t y);

  TKoPeakTimer FTimer{[this] { PeakFall(); }, [this] { return PeaksUp(); }};
  bool FShowInfo = true;
  bool FDrawFreqScale = false;
  bool FDrawAmpScale = false;
  bool FDrawGrid = false;
  std::int32_t FSpace = 1;
  std::int32_t FSpotSpace = 1;
  std::int32_t FSpotHeight = 1;
  std::array<TColor, 3> FBarColors{clAqua, clAqua, clRed};
  std::array<TColor, 3> FInactiveColors{clTeal, clTeal, clMaroon};
  TColor FScaleTextColor = clBlack;
  TColor FScaleLineColor = clBlack;
  TColor FGridColor = clGray;
  std::int32_t FPoint1 = 50;
  std::int32_t FPoint2 = 85;
  bool FDrawInactive = true;
  bool FInactiveDoted = false;
  bool FActiveDoted = false;
  TKoMode FMode = mMono;
  TKoBits FBitLength = b8Bit;
  TKoChannel FChannel = chBoth;
  std::int32_t FSampleRate = 11025;
  std::int32_t FRefFreq = 1000;
  TKoSpectrumGain FGain = sgNone;
  std::int32_t FFFTLength = 128;
  bool FLogFreq = false;
  bool FLogAmp = false;
  TKoSpectrumKind FKind = skBars;
  TKoFFTWindow FWindow = fwHamming;
  TKoDecayMode FDecayMode = dmNone;
  TKoDecaySetting FDecay;
  double FVerticalScale = 1.0;
  std::int32_t FFrequencyScale = 1;
  double FFrequencyOffset = 1.0;
  // Read by the timer thread too.
  std::atomic<std::int32_t> FNumPeaks{1};
  std::int32_t FPeakDelay = 20;
  std::atomic<std::int32_t> FPeakSpeed{0};
  bool FDisplayPeak = false;
  std::int32_t FFrameBytes = 128;

  TKoFFTFrame FFFT;
  std::vector<std::int32_t> FMagnitudes;
  TKoBinDecay FBinDecay;
  std::vector<std::int32_t> FCorrection;
  std::vector<std::int32_t> FSamples;

  TRect FDrawRect;
  std::int32_t FColumns = 4;
  std::int32_t FHeight = 1;
  std::vector<std::int32_t> FFirstBins;
  std::vector<std::int32_t> FLastBins;
  std::vector<std::int32_t> FColumnScale;
  std::int32_t FShift = 0;
  double FDbColumnScale = 0.0;
  // DbBarSteps by first bin, made when a bar first needs them and dropped
  // with the amplitude tables: a frame then finds its bar values by search
  // instead of a logarithm per bar (hundreds of frames a second).
  std::vector<std::vector<std::int32_t>> FDbBarSteps;
  std::int32_t FSpots = 1;
  std::int32_t FSpotMargin = 0;
  // The timer thread walks the bars while the GUI thread sets their values.
  mutable std::mutex FBarsLock;
  std::vector<TBar> FBars;
  std::int32_t FStrongValue = 0;
  std::int32_t FStrongBin = 0;
  std::int32_t FStrongColumn = 0;
  std::int32_t FScrollFill = 0;

  std::atomic<bool> FTracking{false};
  TPoint FTrackPos;
};
