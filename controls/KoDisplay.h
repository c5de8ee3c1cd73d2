#pragma once
// What the real-time displays share: the channel a display shows, the decay
// that smooths its values, the interface through which the connector feeds
// it PCM frames, and the measuring, framing and timing that several of them
// do alike.

#include "audio/KoFFT.h"
#include "audio/KoPCMSup.h"
#include "audio/KoTimer.h"
#include "controls/KoDIBCv.h"
#include "platform/mm/MMSystem.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Which channel of stereo data a display (or the mixer slider) follows;
// chBoth averages the two.
enum TKoChannel : std::uint8_t { chBoth, chLeft, chRight };
inline constexpr const char* KoChannelNames[] = {"chBoth", "chLeft", "chRight"};

inline constexpr const char* KoFFTWindowNames[] = {"fwRectangular", "fwHamming", "fwHanning", "fwBlackman",
                                                   "fwGaussian",    "fwWelch",   "fwParzen"};

enum TKoDecayMode : std::uint8_t { dmNone, dmStepUp, dmExponential, dmUniform };
inline constexpr const char* KoDecayModeNames[] = {"dmNone", "dmStepUp", "dmExponential", "dmUniform"};

// The decay setting shared by the displays: Decay 1..16 gives the factor
// 0.0001 with the square root taken Decay times, and a history of
// MinMax((Decay - 1) * 2, 1, 32) frames for dmUniform.
struct TKoDecaySetting {
  static constexpr std::int32_t MaxHistory = 32;
  std::int32_t Decay = 1;
  float Factor = 0.01f;
  std::int32_t HistoryLength = 1;

  // Clamps value to 1..16; false when it equals the current one (nothing changes).
  bool Set(std::int32_t value);
  static float FactorOf(std::int32_t decay);
  static std::int32_t HistoryLengthOf(std::int32_t decay);
};

// The decay of one value (the level bar's peak): the state of its history
// and decayed value.
class TKoDecayState {
public:
  void Clear();
  // Advances the history by one frame and returns the decayed value of v.
  std::int32_t Apply(TKoDecayMode mode, const TKoDecaySetting& setting, std::int32_t v);

private:
  std::int32_t FIndex = 0;
  std::int32_t FFill = 0;
  float FDecayed = 0.0f;
  std::int64_t FSum = 0;
  std::array<std::int32_t, TKoDecaySetting::MaxHistory> FHistory{};
};

// The four calls every display offers the connector, and what the
// oscilloscope and the spectrogram tell it besides.
class IKoPCMDisplay {
public:
  virtual ~IKoPCMDisplay() = default;
  // Clears what the display shows.
  virtual void ResetData() = 0;
  // A PCM format (any other raises the display's error "Invalid WaveFormat").
  virtual void SetPWaveFormat(const WAVEFORMATEX* format) = 0;
  // One frame of FrameBytes() bytes. A display that does not show on the
  // screen (hidden itself or in a hidden panel) passes it over: it neither
  // computes nor draws, and takes up the frames again once it shows.
  virtual void RefreshPCMData(const std::uint8_t* data) = 0;
  virtual std::int32_t FrameBytes() const = 0;

  // The oscilloscope's FFTLength, BitLength, Mode, Scroll and Accelerate;
  // the spectrogram's Accelerate. Other displays keep the defaults.
  virtual std::int32_t ScopeFFTLength() const { return 0; }
  virtual std::int32_t ScopeBitLength() const { return 0; }
  virtual std::int32_t ScopeMode() const { return 0; }
  virtual bool ScopeScroll() const { return false; }
  virtual bool DisplayAccelerate() const { return false; }
};

// A display whose drawing can wait for the end of a frame batch.
class IKoDeferredDraw {
public:
  // Draws the display's latest state, as its last frame would have.
  virtual void DrawDeferred() = 0;

protected:
  ~IKoDeferredDraw() = default;
};

// Frames handed to the displays together, as the connector's pump hands
// them when it catches up: of a display's frames in one batch only the last
// could reach the screen. A display that joins the batch still computes
// every frame as it comes (its decay, peaks and events stay per frame) but
// draws once, when the batch finishes. GUI thread only; batches may nest,
// and the outermost one draws.
class TKoFrameBatch {
public:
  TKoFrameBatch();
  // Without Finish (an exception on the way) the deferred drawing is dropped.
  ~TKoFrameBatch();
  TKoFrameBatch(const TKoFrameBatch&) = delete;
  TKoFrameBatch& operator=(const TKoFrameBatch&) = delete;

  // Draws the displays that joined, in the order they joined.
  void Finish();
  static bool Open();
  // Joins the open batch; false (draw now) when none is open.
  static bool Defer(IKoDeferredDraw* display);
  // A display going away leaves the batch.
  static void Forget(IKoDeferredDraw* display);

private:
  bool FFinished = false;
};

// A display drawn over a dark picture: its unlit spots on the control's
// colour, kept beside the drawing at the same size and depth and copied
// under every frame, so a frame draws only the lit spots. The level bar and
// the spectrum analyser are drawn so.
class TKoDarkDisplay : public TKoDIBGraphicControl {
public:
  // 8 or 24, else EKoDIBError "Bitlength not supported yet"; the dark
  // picture follows the drawing.
  void SetBitsPerPixel(std::int32_t bits) override;

protected:
  explicit TKoDarkDisplay(TComponent* owner);
  void ColorChanged() override;
  // The drawing and the dark picture at a new size.
  void SetDrawingExtent(std::int32_t width, std::int32_t height);
  // Clears the dark picture to the control's colour, then DrawDark draws
  // the unlit spots on it.
  void RedrawDark();
  virtual void DrawDark(TKoDIBCanvas* dark) = 0;
  // Copies the dark picture's top-left width x height onto canvas; false
  // (nothing copied) while it has no bits or a layout other than canvas's.
  bool CopyDark(TKoDIBCanvas* canvas, std::int32_t width, std::int32_t height) const;

private:
  std::unique_ptr<TKoDIBCanvas> FDark;
};

// The error text of a display given a format that is not valid PCM.
inline constexpr const char* SKoInvalidWaveFormat = "Invalid WaveFormat";

// ---- What several displays compute alike ------------------------------------------------

// The largest absolute sample of `samples` sample frames, each first
// corrected by adding its channel's dc value; 8-bit samples are centred on
// 128 and scaled by 256, and with chBoth the corrected channels of a stereo
// frame are averaged (rounding toward zero) before the scaling. The level
// bar and the needle meter measure a frame with it.
std::int32_t KoFramePeak(const std::uint8_t* data, std::int32_t samples, TKoBits bits, TKoMode mode,
                         TKoChannel channel, std::int32_t dcLeft, std::int32_t dcRight);

// The level of an amplitude (0..32767 full scale) in `steps` steps above a
// scale bottom of sensitivity dB: on the dB scale amplitudes below dbFloor
// of full scale count as dbFloor; on the linear scale the bottom is the
// amplitude of sensitivity dB. Not rounded, and may lie below 0 or above steps.
double KoLevelSteps(double amplitude, std::int32_t sensitivity, bool logAmp, double steps, double dbFloor);

// Sample frame `frame` of PCM data as the oscilloscope, spectrogram and
// light show read it, centred on 0: the chosen channel, or with chBoth the
// mean of both (8-bit: (left + right) shr 1; 16-bit: truncated toward zero).
// overflow is set when the value read lies at the positive limit (a byte of
// 255, a 16-bit sample of 32767, a 16-bit mean of 32766).
inline std::int32_t KoChannelSample(const std::uint8_t* data, std::int32_t frame, TKoBits bits, TKoMode mode,
                                    TKoChannel channel, bool& overflow) {
  const bool wide = bits == b16Bit;
  const auto raw = [&](std::int32_t index) {
    if (!wide) return static_cast<std::int32_t>(data[index]);
    const std::uint8_t* p = data + static_cast<std::size_t>(index) * 2;
    return static_cast<std::int32_t>(static_cast<std::int16_t>(p[0] | (p[1] << 8)));
  };
  std::int32_t v;
  bool mean = false;
  if (mode == mMono) {
    v = raw(frame);
  } else if (channel == chBoth) {
    const std::int32_t l = raw(2 * frame), r = raw(2 * frame + 1);
    v = wide ? (l + r) / 2 : (l + r) >> 1;
    mean = wide;
  } else {
    v = raw(2 * frame + (channel == chRight ? 1 : 0));
  }
  if (!wide) {
    overflow = overflow || v >= 255;
    return v - 128;
  }
  overflow = overflow || v >= (mean ? 32766 : 32767);
  return v;
}

// A display's client of the shared 25 ms timer service: there outside the
// designer, paused while asked to be, removed with the owner. It also rests
// (a pause of its own) once the tick leaves no peak above its floor, so an
// idle display does not keep the timer waking the process; Wake, after the
// GUI thread has handled a frame, ends the rest when a peak is up again.
class TKoPeakTimer {
public:
  // fall lowers the peaks by one tick (timer thread); raised tells whether a
  // peak is left to lower (either thread).
  TKoPeakTimer(std::function<void()> fall, std::function<bool()> raised)
      : FFall(std::move(fall)), FRaised(std::move(raised)) {}
  ~TKoPeakTimer() { Remove(); }
  TKoPeakTimer(const TKoPeakTimer&) = delete;
  TKoPeakTimer& operator=(const TKoPeakTimer&) = delete;

  void Update(bool designing, bool paused);
  void Remove();
  bool Exists() const { return FClient != 0; }
  // GUI thread, after raising peaks, with no lock held that raised or fall
  // takes: a resume waits for a running tick.
  void Wake();
  bool Resting() const { return FResting.load(); }

private:
  void Tick(KoTimer::TKoTimerClient client);

  std::function<void()> FFall;
  std::function<bool()> FRaised;
  KoTimer::TKoTimerClient FClient = 0;
  bool FPaused = false;
  // Set by the tick that pauses for the rest; whoever clears it resumes.
  std::atomic<bool> FResting{false};
};

// A peak marker and the timer ticks it still holds, packed in one atomic
// word: the GUI thread raises it as frames come while the timer thread lets
// it fall, and neither ever pairs the peak of one change with the hold of
// another (a raise landing between a tick's read and write is not lost).
class TKoPeakHold {
public:
  std::int32_t Peak() const { return static_cast<std::int32_t>(FWord.load() >> 32); }
  void Clear() { FWord = 0; }
  // Applies change(peak, hold) to both in one step; change returns false to
  // leave them. False when nothing changed.
  template <class F>
  bool Change(F change) {
    std::uint64_t old = FWord.load();
    for (;;) {
      auto peak = static_cast<std::int32_t>(old >> 32);
      auto hold = static_cast<std::int32_t>(static_cast<std::uint32_t>(old));
      if (!change(peak, hold)) return false;
      const std::uint64_t packed = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(peak)) << 32) |
                                   static_cast<std::uint32_t>(hold);
      if (FWord.compare_exchange_weak(old, packed)) return true;
    }
  }
  // Keeps the peak but ends its hold: the next tick lets it fall.
  void ClearHold();
  // One timer tick: a peak above 0 counts down its hold, then goes to floor
  // (speed 0) or drops by step, never below floor, and holds speed ticks.
  // True when it fell.
  bool Fall(std::int32_t speed, std::int32_t step, std::int32_t floor);

private:
  std::atomic<std::uint64_t> FWord{0};
};

// The decay of many values at once (one per frequency bin): each bin keeps
// its decayed value, running sum and a history of up to MaxHistory frames.
class TKoBinDecay {
public:
  // Fails with the platform's out-of-memory error only when not even one
  // history row fits.
  explicit TKoBinDecay(std::int32_t bins);

  // The history rows held (at most TKoDecaySetting::MaxHistory).
  std::int32_t Rows() const { return static_cast<std::int32_t>(FHistory.size()); }
  void Clear();
  // Moves the history on by one frame (once per frame, before the bins).
  void Advance(TKoDecayMode mode, const TKoDecaySetting& setting);
  // The decayed value of bin k for this frame's value v.
  std::int32_t Apply(std::int32_t k, TKoDecayMode mode, const TKoDecaySetting& setting, std::int32_t v);

private:
  std::vector<float> FDecayed;
  std::vector<std::int64_t> FSums;
  std::vector<std::vector<std::int32_t>> FHistory;
  std::int32_t FIndex = 0;
  std::int32_t FFill = 0;
};

// The FFT framing of the analysing displays: a window table, the real FFT
// of FFTLength values (the work array holds one more, kept 0) and its
// result divided by FFTLength / 2 as 16-bit values, clamped rather than
// wrapped when loud input exceeds them.
class TKoFFTFrame {
public:
  static constexpr std::int32_t MaxLength = 4096;

  TKoFFTFrame();
  ~TKoFFTFrame();
  TKoFFTFrame(const TKoFFTFrame&) = delete;
  TKoFFTFrame& operator=(const TKoFFTFrame&) = delete;

  // 8..4096, rounded down to a power of two; returns the length taken.
  static std::int32_t ClampLength(std::int32_t value);
  std::int32_t Length() const { return FLength; }
  // New tables for a length already clamped.
  void SetLength(std::int32_t length, TKoFFTWindow window);
  void SetWindow(TKoFFTWindow window);

  // Value i of the frame: x * weight[i] / divisor (64-bit product, truncated).
  void SetInput(std::int32_t i, std::int64_t x, std::int64_t divisor) {
    FWork[static_cast<std::size_t>(i)] =
        static_cast<float>(x * FWindowTable[static_cast<std::size_t>(i)] / divisor);
  }
  // Runs the transform over the values set and fills the 16-bit output.
  void Transform();
  std::int16_t Output(std::int32_t i) const { return FOutput[static_cast<std::size_t>(i)]; }
  // re * re + im * im of bin k, in 64 bits.
  std::int64_t Power(std::int32_t k) const {
    const std::int64_t re = FOutput[static_cast<std::size_t>(2 * k)];
    const std::int64_t im = FOutput[static_cast<std::size_t>(2 * k + 1)];
    return re * re + im * im;
  }
  void ClearOutput();

private:
  TKoFFTRecord* FRecord = nullptr;
  std::int32_t FLength = 0;
  TKoFFTWindow FWindow = fwHamming;
  std::vector<std::int32_t> FWindowTable;
  std::vector<float> FWork;
  std::vector<std::int16_t> FOutput;
};
