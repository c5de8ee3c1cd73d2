#pragma once
// The oscilloscope: the waveform of the played audio, one display sample
// per pixel column, drawn into the DIB as dots, connected lines, vertical,
// mirrored or spike lines, with an optional grid, mid line and scales. In
// Scroll mode each frame adds one column (its minimum and maximum) and the
// picture sweeps across the control like a chart recorder. Holding the left
// button shows the time and amplitude under the cursor.
//
// The sweep (write column, count, the bar that leads it, moving the picture
// left) is shared with the spectrogram.

#include "audio/KoPCMSup.h"
#include "controls/KoDIBCv.h"
#include "controls/KoDisplay.h"
#include "platform/rtl/Exceptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

TUNEBARN_DECLARE_EXCEPTION(EKoOscopeError, Exception);

enum TKoOscopeKind : std::uint8_t { okDots, okConLines, okVertLines, okMirLines, okSpikes };
inline constexpr const char* KoOscopeKindNames[] = {"okDots", "okConLines", "okVertLines", "okMirLines", "okSpikes"};
enum TKoOscopeEffect : std::uint8_t { efNone, efPeak, efSplit };
inline constexpr const char* KoOscopeEffectNames[] = {"efNone", "efPeak", "efSplit"};

// Draws a frame instead of the control: the DIB, the display rectangle
// (origin 0, 0) and the display samples.
using TKoOscopeDrawLine =
    std::function<void(TObject* Sender, TKoDIBCanvas* DIB, const TRect& Rect, const std::int16_t* Data)>;

// ---- The sweep ------------------------------------------------------------------------------

// The write column P and the count C of columns written. A sweep starts
// BarWidth columns left of the display, so that the bar leads the picture.
struct TKoSweep {
  std::int32_t Position = 0;
  std::int32_t Count = 0;
  void Restart(std::int32_t barWidth) {
    Position = -barWidth;
    Count = 0;
  }
};

// Sweeping displays of one kind side by side stay in step: one whose sweep
// restarts unasked asks the others of its group to restart at their next
// frame. A display is in its group outside the designer. GUI thread only.
class TKoSweepMember {
public:
  using TGroup = std::vector<TKoSweepMember*>;
  explicit TKoSweepMember(TGroup& group) : FGroup(group) {}
  ~TKoSweepMember() { std::erase(FGroup, this); }
  TKoSweepMember(const TKoSweepMember&) = delete;
  TKoSweepMember& operator=(const TKoSweepMember&) = delete;

  // Joins the group, or leaves it while designing.
  void Enrol(bool designing) {
    std::erase(FGroup, this);
    if (!designing) FGroup.push_back(this);
  }
  // Whether another member asked this one to restart, until Answered.
  bool Asked() const { return FAsked; }
  void Answered() { FAsked = false; }
  void RestartOthers() {
    for (TKoSweepMember* other : FGroup)
      if (other != this) other->FAsked = true;
  }

private:
  TGroup& FGroup;
  bool FAsked = false;
};

// The bar straight on the control: a one-pixel line at column x of the
// display rectangle, with tick pixels at the given rows.
void KoSweepBarOnControl(TCanvas& canvas, const TRect& display, std::int32_t x, const std::vector<std::int32_t>& ticks,
                         TColor bar, TColor tick);
// The bar in the DIB (drawing): columns from..to filled, tick rows across them.
void KoSweepBarInDIB(TKoDIBCanvas* canvas, std::int32_t from, std::int32_t to, std::int32_t height,
                     const std::vector<std::int32_t>& ticks, TColor bar, TColor tick);
// Moves area of the canvas one pixel to the left (the column it leaves at
// the right keeps its pixels).
void KoScrollLeft(TCanvas& canvas, const TRect& area);

// The readout box of a display: the text in a small "MS Sans Serif" box
// beside the cursor at pos, kept inside the control's width and top.
void KoPaintInfoBox(TCanvas& canvas, TPoint pos, std::int32_t controlWidth, const std::string& text);

// ---- The oscilloscope -------------------------------------------------------------------------

class TKoOscope : public TKoDIBGraphicControl, public IKoPCMDisplay {
public:
  static constexpr std::int32_t AmpScaleBand = 32;
  static constexpr std::int32_t TimeScaleBand = 40;

  explicit TKoOscope(TComponent* owner);
  ~TKoOscope() override;

  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;

  // The display interface.
  void ResetData() override;
  // Raises EKoOscopeError "Invalid WaveFormat" for anything but PCM of 8 or
  // 16 bits with one or two channels.
  void SetPWaveFormat(const WAVEFORMATEX* format) override;
  void RefreshPCMData(const std::uint8_t* data) override;
  std::int32_t FrameBytes() const override { return FFrameBytes; }
  std::int32_t ScopeFFTLength() const override { return FFFTLength; }
  std::int32_t ScopeBitLength() const override { return FBitLength; }
  std::int32_t ScopeMode() const override { return FMode; }
  bool ScopeScroll() const override { return FScroll; }
  bool DisplayAccelerate() const override { return FAccelerate; }

  TKoOscopeKind Kind() const { return FKind; }
  void SetKind(TKoOscopeKind value);
  TKoOscopeEffect Effect() const { return FEffect; }
  void SetEffect(TKoOscopeEffect value);
  TKoMode Mode() const { return FMode; }
  void SetMode(TKoMode value);
  TKoBits BitLength() const { return FBitLength; }
  void SetBitLength(TKoBits value);
  TKoChannel Channel() const { return FChannel; }
  void SetChannel(TKoChannel value);
  std::int32_t SampleRate() const { return FSampleRate; }
  void SetSampleRate(std::int32_t value);
  std::int32_t Steps() const { return FSteps; }
  void SetSteps(std::int32_t value);
  // -9..9; 0 is ignored. Negative values repeat each sample |Zoom| + 1 times.
  std::int32_t Zoom() const { return FZoom; }
  void SetZoom(std::int32_t value);
  // -8..32, other values ignored; the trace is scaled by (Gain + 8) / 8.
  std::int32_t Gain() const { return FGainFactor - 8; }
  void SetGain(std::int32_t value);
  std::int32_t FFTLength() const { return FFFTLength; }
  void SetFFTLength(std::int32_t value);
  bool Scroll() const { return FScroll; }
  void SetScroll(bool value);
  bool Accelerate() const { return FAccelerate; }
  void SetAccelerate(bool value);
  std::int32_t BarWidth() const { return FBarWidth; }
  void SetBarWidth(std::int32_t value);
  bool DrawMidLine() const { return FDrawMidLine; }
  void SetDrawMidLine(bool value);
  bool DrawGrid() const { return FDrawGrid; }
  void SetDrawGrid(bool value);
  bool DrawAmpScale() const { return FDrawAmpScale; }
  void SetDrawAmpScale(bool value);
  bool DrawTimeScale() const { return FDrawTimeScale; }
  void SetDrawTimeScale(bool value);
  bool ShowInfo() const { return FShowInfo; }
  void SetShowInfo(bool value) { FShowInfo = value; }
  bool LowPass() const { return FLowPass; }
  void SetLowPass(bool value) { FLowPass = value; }
  // The nine colours: Foreground, Inactive, Effect, Disabled, ScaleText,
  // ScaleLine, Grid, Bar, BarTick.
  enum TColorIndex : std::uint8_t { ciForeground, ciInactive, ciEffect, ciDisabled, ciScaleText, ciScaleLine, ciGrid, ciBar, ciBarTick };
  TColor ScopeColor(TColorIndex index) const { return FColors[index]; }
  void SetScopeColor(TColorIndex index, TColor value);

  // For observers and tests: the display rectangle, the display samples,
  // the row a display sample is drawn at, the sweep, and whether the info
  // readout is up.
  TRect DisplayRect() const { return FDisplayRect; }
  std::int32_t Points() const { return FPoints; }
  std::int16_t DisplaySample(std::int32_t i) const { return FSamples[static_cast<std::size_t>(i)]; }
  std::int32_t RowOf(std::int32_t v) const;
  const TKoSweep& Sweep() const { return FSweep; }
  // The readout's text for a point of the control.
  std::string InfoText(std::int32_t x, std::int32_t y) const;

  TNotifyEvent OnGainOverflow;
  TNotifyEvent OnPcmOverflow;
  TKoOscopeDrawLine OnDrawLine;
  TNotifyEvent OnPostPaint;

protected:
  void Paint() override;
  void Changed() override;
  void SetDesigning(bool value) override;
  void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void PaintOverlay(TCanvas& canvas) override;

private:
  void Layout();
  void ClearSamples();
  void UpdateFrameBytes();
  void UpdateEffectBand();
  std::int32_t ScaleY(std::int32_t v, bool& pcmOverflow, bool& gainOverflow) const;
  void ReadFrame(const std::uint8_t* data);
  void ReadScrollFrame(const std::uint8_t* data);
  void ApplyLowPass();
  std::vector<std::int32_t> GridRows() const;
  std::int32_t GridColumns() const;
  void DrawGridLines(TKoDIBCanvas* canvas);
  void DrawPoints(TKoDIBCanvas* canvas, std::int32_t column, std::int32_t from, std::int32_t count);
  void DrawVertical(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y, bool active);
  void DrawFrame();
  void DrawSweep(bool full);
  void DrawScales(TCanvas& canvas);
  // Repaints; with restart a sweep starts anew.
  void Redisplay(bool restart);
  // The oscilloscopes whose sweeps keep in step.
  static TKoSweepMember::TGroup& SweepGroup();

  TKoOscopeKind FKind = okDots;
  TKoOscopeEffect FEffect = efNone;
  TKoMode FMode = mMono;
  TKoBits FBitLength = b8Bit;
  TKoChannel FChannel = chBoth;
  std::int32_t FSampleRate = 11025;
  std::int32_t FSteps = 1;
  std::int32_t FZoom = 1;
  std::int32_t FGainFactor = 8;
  std::int32_t FFFTLength = 128;
  bool FScroll = false;
  bool FAccelerate = true;
  std::int32_t FBarWidth = 5;
  bool FDrawMidLine = false;
  bool FDrawGrid = false;
  bool FDrawAmpScale = false;
  bool FDrawTimeScale = false;
  bool FShowInfo = true;
  bool FLowPass = false;
  std::array<TColor, 9> FColors{clAqua, clTeal, clRed, clGray, clBlack, clBlack, clGray, clGray, clWhite};

  TRect FDisplayRect;
  std::int32_t FPoints = 4;
  std::int32_t FHeight = 4;
  std::vector<std::int16_t> FSamples;
  std::int32_t FFrameBytes = 194;
  std::int32_t FFirstActive = 0;
  std::int32_t FLastActive = 4;
  std::int32_t FRange = 65535;
  std::int32_t FOffset = 32767;
  std::int32_t FEffectLow = 0;
  std::int32_t FEffectHigh = 0;
  TKoSweep FSweep;
  bool FSwept = false;
  TPoint FLastEnd;
  TKoSweepMember FSweepMember{SweepGroup()};
};
