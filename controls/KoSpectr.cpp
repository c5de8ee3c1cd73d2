/*
 * Turns PCM frames into a bar spectrum drawn into a DIB. RefreshPCMData reads one frame of
 * samples, optionally pre-emphasises it, runs the FFT and turns each bin's power into a magnitude.
 * UpdateBars then takes the largest magnitude over each bar's bins, scales it to pixels and raises
 * the peaks. DrawKind paints the bars in the chosen style. Layout, BuildBinMap,
 * BuildAmplitudeTables and BuildBars must run in that order, since each reads what the one before
 * built. FBars is shared with the peak timer and is only touched under FBarsLock.
 */
#include "controls/KoSpectr.h"

#include "audio/KoUtils.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Mouse.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>

namespace {

// The dB magnitude is held in units of 1/8192 of a base-2 logarithm of the
// power: ln(p) times this factor.
constexpr double DbScale = 8192.0 / std::numbers::ln2;
// One dB of power in those units.
const double DbUnit = 819.2 * std::log2(10.0);
// Span of the logarithmic amplitude axis. The bars, the scale labels and the cursor readout all
// read it: the top row is 0 dB and the bottom row is -60 dB.
constexpr double DbRange = 60.0;

// Rounds in the current rounding mode. Under the default mode a half goes to the even neighbour,
// so 2.5 gives 2 and 3.5 gives 4.
std::int32_t RoundNearest(double x) { return static_cast<std::int32_t>(std::nearbyint(x)); }

// Formats a single double. snprintf cuts anything longer than 63 characters.
std::string FormatText(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

} // namespace

// The magnitude, correction and sample buffers are sized once for the largest FFT length, so a
// later SetFFTLength only indexes a smaller part of them.
TKoSpectrum::TKoSpectrum(TComponent* owner)
    : TKoDarkDisplay(owner), FMagnitudes(MaxFFTLength / 2), FBinDecay(MaxFFTLength / 2), FCorrection(MaxFFTLength / 2),
      FSamples(MaxFFTLength) {
  SetColor(clBlack);
  SetParentColor(false);
  SetCursor(crCross);
  // The default size, 194 by 89, matches the defaults registered below.
  SetBounds(Left(), Top(), 194, 89);
  // The FFT gets its length and window before the frame size and bin map are worked out from
  // FFFTLength.
  FFFT.SetLength(FFFTLength, FWindow);
  UpdateFrameBytes();
  Layout();
  ClearBuffers();
  // Called last, once the layout and buffers exist.
  UpdateTimerClient();
}

TKoSpectrum::~TKoSpectrum() {
  // A control destroyed in the middle of a cursor readout must not keep the mouse.
  if (FTracking) ReleaseMouseOf(this);
  // Before any member goes: the timer thread reads the bars.
  FTimer.Remove();
  // DrawNow may have handed this control to TKoFrameBatch, so it is removed from the batch here.
  TKoFrameBatch::Forget(this);
}

// Leaving design mode clears the random design-time magnitudes that ClearBuffers writes.
void TKoSpectrum::SetDesigning(bool value) {
  TKoDarkDisplay::SetDesigning(value);
  UpdateTimerClient();
  if (!value) ClearBuffers();
}

void TKoSpectrum::UpdateTimerClient() {
  // The second flag is true when the control is disabled or NumPeaks is 0; PeakFall has nothing to
  // do in either case.
  FTimer.Update(ComponentState().Contains(csDesigning), !Enabled() || FNumPeaks == 0);
}

// After streaming, the properties may have been set in any order, so the layout and buffers are
// rebuilt from their final values.
void TKoSpectrum::Loaded() {
  TKoDarkDisplay::Loaded();
  Layout();
  ClearBuffers();
  Invalidate();
}

void TKoSpectrum::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  TKoDarkDisplay::SetBounds(left, top, width, height);
  Layout();
}

void TKoSpectrum::Changed() {
  Layout();
  TKoDarkDisplay::Changed();
}

// Enabling clears the buffers, which may call OnNeedData. Disabling goes through ResetData, which
// also zeroes the bar values and ends any cursor readout.
void TKoSpectrum::EnabledChanged() {
  if (Enabled()) {
    ClearBuffers();
  } else {
    ResetData();
  }
  UpdateTimerClient();
  TKoDarkDisplay::EnabledChanged();
}

// ---- Layout -------------------------------------------------------------------------------

void TKoSpectrum::Layout() {
  // The frequency scale takes a band at the bottom. The amplitude scale takes a band on each side,
  // because DrawScales writes its labels both left and right.
  TRect r = BevelClientRect();
  if (FDrawFreqScale) r.Bottom -= FreqScaleBand;
  if (FDrawAmpScale) {
    r.Left += AmpScaleBand;
    r.Right -= AmpScaleBand;
  }
  FDrawRect = r;
  // At least four columns, even in a very narrow control.
  FColumns = std::max(r.Width(), 4);
  // At least one row, so that the scale doubling below always ends.
  FHeight = std::max(r.Height(), 1);
  // The DIB extent must be set before the spots and bin map are worked out from FColumns and
  // FHeight.
  SetDrawingExtent(FColumns, FHeight);
  LayoutSpots();
  BuildBinMap();
  Invalidate();
}

// Fits as many spots as the height holds. With a height of 50, spot height 3 and spacing 2, that
// gives (50+2)/5 = 10 spots taking 10*5-2 = 48 rows, so the margin is 1 row at top and bottom.
void TKoSpectrum::LayoutSpots() {
  FSpotHeight = std::max(FSpotHeight, 1);
  FSpots = std::max((FHeight + FSpotSpace) / (FSpotHeight + FSpotSpace), 1);
  FSpotMargin = (FHeight - ((FSpotHeight + FSpotSpace) * FSpots - FSpotSpace)) / 2;
}

// Gives each column a range of FFT bins: FFirstBins[x] up to, but not including, FLastBins[x]. A
// first bin of -1 means the column draws nothing. It also keeps FFrequencyOffset inside what the
// zoom can show.
void TKoSpectrum::BuildBinMap() {
  const std::int32_t c = FColumns;
  const std::int32_t half = FFFTLength / 2;
  FFirstBins.assign(static_cast<std::size_t>(c), 0);
  FLastBins.assign(static_cast<std::size_t>(c), 0);
  const double zoom = FFrequencyScale;
  const double rate = FSampleRate;
  // Linear view: the offset may go no higher than Nyquist minus the visible span rate/2/zoom, for
  // example 2756.25 at 11025 Hz with zoom 2. Log view: the offset is at least one bin width and at
  // most about the value that puts the right edge at Nyquist.
  if (FLogFreq)
    FFrequencyOffset = std::clamp(FFrequencyOffset, rate / FFFTLength, rate / 2 / std::pow(half, 1.0 / zoom));
  else
    FFrequencyOffset = std::clamp(FFrequencyOffset, 0.0, rate / 2 - rate / 2 / zoom);
  // A handler fills both arrays itself. Its values skip the clamping, merging and marking below.
  if (OnGetXScale) {
    OnGetXScale(this, FFirstBins.data(), FLastBins.data(), c);
  } else {
    // Linear example with 100 columns, FFT length 128, zoom 1 and offset 0: x=50 gives
    // floor(50/100*64+0.01) = 32, and x=1 gives floor(0.65) = 0, the same bin as x=0.
    const auto binAt = [&](std::int32_t x) {
      double b;
      if (FLogFreq)
        b = std::floor(std::pow((FFFTLength + 1) / 2.0, (x - 0.45) / c / zoom) * FFrequencyOffset * FFFTLength / rate +
                       0.51) -
            1;
      else
        b = std::floor(static_cast<double>(x) / c * FFFTLength / 2 / zoom + FFrequencyOffset / rate * FFFTLength +
                       0.01);
      // Keeps every bin inside 0..half-1, whatever the offset or zoom.
      return std::clamp(static_cast<std::int32_t>(b), 0, half - 1);
    };
    for (std::int32_t x = 0; x < c; ++x) {
      FFirstBins[static_cast<std::size_t>(x)] = binAt(x);
      FLastBins[static_cast<std::size_t>(x)] = binAt(x + 1);
    }
    // A range of at most one extra bin gets last 0. ComputeBarValues then reads the first bin
    // alone: first 32 and last 33 become first 32 and last 0.
    for (std::int32_t x = 0; x < c; ++x)
      if (FLastBins[static_cast<std::size_t>(x)] <= FFirstBins[static_cast<std::size_t>(x)] + 1)
        FLastBins[static_cast<std::size_t>(x)] = 0;
    // A column repeating its left neighbour's bin is not drawn.
    for (std::int32_t x = c - 1; x >= 1; --x)
      if (FFirstBins[static_cast<std::size_t>(x)] == FFirstBins[static_cast<std::size_t>(x - 1)]) {
        // -1 makes BuildAmplitudeTables and BuildBars skip this column, so the neighbour's bar
        // stretches across it.
        FFirstBins[static_cast<std::size_t>(x)] = -1;
        FLastBins[static_cast<std::size_t>(x)] = 0;
      }
  }
  // The amplitude tables and the bars both read the bin map just built. The dark picture is drawn
  // from the new bars, so RedrawDark comes last.
  BuildAmplitudeTables();
  BuildBars();
  RedrawDark();
}

// Works out the per-bin log correction and the fixed-point column scales. BarValue computes
// (FColumnScale[x] * magnitude) >> FShift, which keeps about 12 bits of precision because each
// scale is doubled until it reaches at least 4096.
void TKoSpectrum::BuildAmplitudeTables() {
  FDbBarSteps.clear();
  const double rate = FSampleRate;
  const double ref = FRefFreq;
  const double h = FHeight;
  FColumnScale.assign(static_cast<std::size_t>(FColumns), 0);
  // The 3 and 9 dB gains add a tilt of +3 dB per octave relative to RefFreq on top of any
  // differencing.
  const bool oddStep = FGain == sg3db || FGain == sg9db;
  if (FLogAmp) {
    const double omega = 2 * std::numbers::pi * ref / rate;
    // Each difference of samples scales a tone of angular frequency omega by about omega, so
    // 20*log10(omega) dB per difference is taken off at RefFreq.
    const double e = FGain == sg6db || FGain == sg9db ? 20 * std::log10(omega)
                     : FGain == sg12db               ? 40 * std::log10(omega)
                                                     : 0.0;
    // The zero of the scale lies DbRange below the power of a full 16-bit amplitude, less the gain
    // term.
    const double base = (20 * std::log10(32768.0) - DbRange - e) * DbUnit;
    for (std::int32_t k = 0; k < FFFTLength / 2; ++k) {
      // Example at 11025 Hz, length 128 and RefFreq 1000: bin 22 sits at 23*86.13 = 1981 Hz, which
      // gives a tilt of 10*log10(1.98), about 3 dB.
      const double tilt = oddStep ? 10 * std::log10((k + 1) * rate / FFFTLength / ref) * DbUnit : 0.0;
      FCorrection[static_cast<std::size_t>(k)] = RoundNearest(base - tilt);
    }
    // Pixels per log unit. With a height of 80 this is 80/(60*2721.3), about 0.00049, which takes
    // 23 doublings to reach about 4110, so FShift is 23.
    FDbColumnScale = h / (DbRange * DbUnit);
    double scale = FDbColumnScale;
    FShift = 0;
    while (scale < 4096) {
      scale *= 2;
      ++FShift;
    }
    for (std::int32_t x = 0; x < FColumns; ++x)
      if (FFirstBins[static_cast<std::size_t>(x)] >= 0) FColumnScale[static_cast<std::size_t>(x)] = RoundNearest(scale);
    return;
  }
  // The linear path needs no correction. Its magnitudes are sqrt(power)*16.
  std::fill(FCorrection.begin(), FCorrection.end(), 0);
  // Pixels per unit of amplitude for full scale at VerticalScale, divided by sqrt(ref) so that the
  // tilted path can multiply sqrt(frequency) back in.
  double base = h / (32768.0 * FVerticalScale * std::sqrt(ref));
  // Undoes the differencing gain at RefFreq: one difference for 6 and 9 dB, two for 12 dB.
  if (FGain == sg6db || FGain == sg9db) base *= rate / (2 * std::numbers::pi * ref);
  if (FGain == sg12db) base *= rate * rate / (4 * std::numbers::pi * std::numbers::pi * ref * ref);
  // Starts at 4 so that the shift also divides out the factor 16 that ComputeMagnitudes puts on
  // sqrt(power).
  FShift = 4;
  if (!oddStep) {
    // Example with height 80 and VerticalScale 1: base = 80/32768, about 0.00244. 21 doublings
    // give 5120, so FShift is 25.
    base *= std::sqrt(ref);
    while (base < 4096) {
      base *= 2;
      ++FShift;
    }
  } else {
    // With the tilt, the column at Nyquist has the largest scale, so the doubling stops when that
    // column reaches 4096.
    while (std::sqrt(rate / 2) * base < 4096) {
      base *= 2;
      ++FShift;
    }
  }
  for (std::int32_t x = 0; x < FColumns; ++x) {
    const std::int32_t b = FFirstBins[static_cast<std::size_t>(x)];
    if (b < 0) continue;
    FColumnScale[static_cast<std::size_t>(x)] =
        oddStep ? RoundNearest(std::sqrt((b + 1) * rate / FFFTLength) * base) : RoundNearest(base);
  }
}

// One bar per drawn column. Each bar runs from its column to the next drawn column, and the last
// one runs to FColumns. First bins of 0, -1 and 5 in three columns give bars [0,2) and [2,3). The
// lock keeps the timer's PeakFall from walking a half-built list.
void TKoSpectrum::BuildBars() {
  std::lock_guard lock(FBarsLock);
  FBars.clear();
  for (std::int32_t x = 0; x < FColumns; ++x) {
    if (FFirstBins[static_cast<std::size_t>(x)] < 0) continue;
    if (!FBars.empty()) FBars.back().EndColumn = x;
    FBars.push_back(TBar{x, FColumns, 0, 0, 0});
  }
}

// Copies the values under the lock, for readers on another thread.
std::vector<std::int32_t> TKoSpectrum::BarValues() const {
  std::lock_guard lock(FBarsLock);
  std::vector<std::int32_t> values;
  for (const TBar& b : FBars) values.push_back(b.Value);
  return values;
}

// Frequency at the left edge of column x, with the same formulas as binAt but without flooring. At
// 11025 Hz, zoom 1, offset 0 and 100 columns, x=50 gives 2756.25 Hz.
double TKoSpectrum::ColumnFrequency(std::int32_t x) const {
  if (FLogFreq) return std::pow((FFFTLength + 1) / 2.0, (x - 0.45) / FColumns / FFrequencyScale) * FFrequencyOffset;
  return FFrequencyOffset + x * (FSampleRate / 2.0 / FFrequencyScale) / FColumns;
}

// ---- Buffers ----------------------------------------------------------------------------

void TKoSpectrum::ClearPeaks() {
  std::lock_guard lock(FBarsLock);
  for (TBar& b : FBars) {
    b.Peak = 0;
    b.Hold = 0;
  }
}

// Clears the FFT output, magnitudes, decay history and peaks. On an enabled control it then asks
// OnNeedData for data, or at design time fills fixed pseudo-random magnitudes (seed 1, values
// 0..32766) so the designer shows the same bars each time.
void TKoSpectrum::ClearBuffers() {
  FFFT.ClearOutput();
  std::fill(FMagnitudes.begin(), FMagnitudes.end(), 0);
  FBinDecay.Clear();
  FStrongValue = 0;
  ClearPeaks();
  if (!Enabled()) return;
  if (OnNeedData) {
    OnNeedData(this);
  } else if (ComponentState().Contains(csDesigning)) {
    std::minstd_rand random(1);
    for (auto& m : FMagnitudes) m = static_cast<std::int32_t>(random() % 32767);
  }
}

void TKoSpectrum::ResetData() {
  if (FTracking) {
    // Ends as if the button had been released where the cursor is now.
    TPoint pos;
    GetCursorPos(pos);
    const TPoint local = ScreenToClient(pos);
    EndTracking(local.X, local.Y);
  }
  ClearBuffers();
  {
    std::lock_guard lock(FBarsLock);
    // ClearPeaks leaves the values alone, so the bars are emptied here as well.
    for (TBar& b : FBars) b.Value = 0;
  }
  Invalidate();
}

// A format that IsValidPCMFormat rejects raises before any setting changes. The enums are used as
// numbers: 16 bits gives 16/8-1 = 1, and UpdateFrameBytes adds the 1 back as bytes per sample.
void TKoSpectrum::SetPWaveFormat(const WAVEFORMATEX* format) {
  if (!KoPCMSup::IsValidPCMFormat(format)) throw EKoSpectrumError(SKoInvalidWaveFormat);
  SetSampleRate(static_cast<std::int32_t>(format->nSamplesPerSec));
  SetBitLength(static_cast<TKoBits>(format->wBitsPerSample / 8 - 1));
  SetMode(static_cast<TKoMode>(format->nChannels - 1));
}

// Bytes one frame needs. 16-bit stereo with FFT length 128 needs 2*2*128 = 512 bytes.
void TKoSpectrum::UpdateFrameBytes() { FFrameBytes = (FBitLength + 1) * (FMode + 1) * FFFTLength; }

// ---- One frame ----------------------------------------------------------------------------

void TKoSpectrum::ReadSamples(const std::uint8_t* data, std::vector<std::int32_t>& samples) {
  const bool wide = FBitLength == b16Bit;
  const bool stereo = FMode == mStereo;
  const auto sample = [&](std::int32_t index) {
    if (!wide) return static_cast<std::int32_t>(data[index]) - 128;
    const std::uint8_t* p = data + static_cast<std::size_t>(index) * 2;
    return static_cast<std::int32_t>(static_cast<std::int16_t>(p[0] | (p[1] << 8)));
  };
  bool overflow = false;
  for (std::int32_t i = 0; i < FFFTLength; ++i) {
    std::int32_t s;
    if (!stereo) {
      s = sample(i);
      // Only the top of the range counts as overflow. At 8 bits, byte 255 gives s = 127, and
      // 127+128 reaches 255.
      overflow = overflow || (wide ? s >= 32767 : s + 128 >= 255);
    } else if (FChannel == chBoth) {
      const std::int32_t l = sample(2 * i), r = sample(2 * i + 1);
      // Integer division truncates toward zero, so l=3 and r=-4 mix to 0.
      s = (l + r) / 2;
      overflow = overflow || (wide ? s >= 32766 : l + 128 >= 255 || r + 128 >= 255);
    } else {
      s = sample(2 * i + (FChannel == chLeft ? 0 : 1));
      overflow = overflow || (wide ? s >= 32767 : s + 128 >= 255);
    }
    samples[static_cast<std::size_t>(i)] = s;
  }
  // The handler runs at most once per frame, after every sample has been read.
  if (overflow && OnPcmOverflow) OnPcmOverflow(this);
}

// Pre-emphasis by differences, chosen by the gain enum halved: 0 passes the samples through, 1
// takes s[i]-s[i-1], and 2 takes the second difference. For samples 10, 14, 20 at i=2 the second
// difference is 20-28+10 = 2. The indexes are clamped at 0, so i=0 with one difference gives 0.
void TKoSpectrum::Transform(const std::vector<std::int32_t>& s) {
  const std::int32_t n = FFFTLength;
  const std::int32_t emphasis = FGain / 2;
  // The full-scale divisor matching the sample width is passed to SetInput with each value.
  const std::int64_t divisor = FBitLength == b16Bit ? 32768 : 128;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int64_t s0 = s[static_cast<std::size_t>(i)];
    const std::int64_t s1 = s[static_cast<std::size_t>(std::max(i - 1, 0))];
    const std::int64_t s2 = s[static_cast<std::size_t>(std::max(i - 2, 0))];
    const std::int64_t x = emphasis == 0 ? s0 : emphasis == 1 ? s0 - s1 : s0 - 2 * s1 + s2;
    FFFT.SetInput(i, x, divisor);
  }
  FFFT.Transform();
}

// One magnitude per bin below half the FFT length. The decay state advances once per frame, before
// any bin reads it.
void TKoSpectrum::ComputeMagnitudes() {
  const std::int32_t half = FFFTLength / 2;
  FBinDecay.Advance(FDecayMode, FDecay);
  for (std::int32_t k = 0; k < half; ++k) {
    const std::int64_t p = std::max<std::int64_t>(FFFT.Power(k), 0);
    auto& m = FMagnitudes[static_cast<std::size_t>(k)];
    // Without decay, the log mode stores units above the per-bin correction directly, floored at
    // 0. BarValue then scales them linearly by the log column scale.
    if (FDecayMode == dmNone && FLogAmp) {
      // ln, not log10: the units are 1/8192 of a base-2 logarithm.
      const double units = p > 0 ? std::log(static_cast<double>(p)) * DbScale - FCorrection[static_cast<std::size_t>(k)] : 0.0;
      m = std::max(static_cast<std::int32_t>(units), 0);
      continue;
    }
    // Otherwise the magnitude is the amplitude with 4 fractional bits. Decay works on these linear
    // values, which also feed the log mode with decay through DbBarSteps.
    m = static_cast<std::int32_t>(std::sqrt(static_cast<double>(p)) * 16);
    m = FBinDecay.Apply(k, FDecayMode, FDecay, m);
  }
}

std::int32_t TKoSpectrum::DbBarValue(std::int32_t magnitude, std::int32_t firstBin) const {
  // A magnitude below one (silence) has no logarithm: the bar is empty.
  if (magnitude < 1) return 0;
  // magnitude/16 is sqrt(power), so twice its natural log times DbScale gives the same units as
  // the no-decay path. The correction then comes off, and FDbColumnScale turns the result into
  // pixels.
  const double v = (std::log(magnitude / 16.0) * 2 * DbScale - FCorrection[static_cast<std::size_t>(firstBin)]) *
                   FDbColumnScale;
  return std::max(static_cast<std::int32_t>(v), 0);
}

// For each first bin, caches the smallest magnitude that reaches each bar value from 1 to
// FHeight+1, so BarValue can find a value by binary search. BuildAmplitudeTables clears the cache,
// and each list is rebuilt on first use. An empty list makes BarValue fall back to DbBarValue.
const std::vector<std::int32_t>& TKoSpectrum::DbBarSteps(std::int32_t firstBin) {
  FDbBarSteps.resize(static_cast<std::size_t>(FFFTLength / 2));
  std::vector<std::int32_t>& steps = FDbBarSteps[static_cast<std::size_t>(firstBin)];
  if (!steps.empty() || FDbColumnScale <= 0) return steps;
  const double correction = FCorrection[static_cast<std::size_t>(firstBin)];
  constexpr std::int32_t none = std::numeric_limits<std::int32_t>::max();
  for (std::int32_t value = 1; value <= FHeight + 1; ++value) {
    // The value's magnitude from the inverse of DbBarValue, then moved to
    // the smallest one DbBarValue itself gives the value for (it only
    // grows with the magnitude), so that a search gives its very results.
    const double guess = 16 * std::exp((value / FDbColumnScale + correction) / (2 * DbScale));
    // Clamped so that the step searches below stay inside the int range.
    auto m = static_cast<std::int32_t>(std::clamp(std::ceil(guess), 1.0, static_cast<double>(none - 1)));
    while (m > 1 && DbBarValue(m - 1, firstBin) >= value) --m;
    while (m < none && DbBarValue(m, firstBin) < value) ++m;
    // The list only grows with the value, so std::upper_bound can search it.
    steps.push_back(m);
  }
  return steps;
}

// Bar height in pixels for a magnitude. Log mode with decay example: with a height of 2 the steps
// might be [5, 9, 14]. A magnitude of 9 then gives upper_bound index 2, so the bar is 2 tall, and
// 4 gives 0. A magnitude of 20 gives 3, the size of the list, so it is worked out in full.
std::int32_t TKoSpectrum::BarValue(std::int32_t magnitude, std::int32_t firstColumn, std::int32_t firstBin) {
  if (FDecayMode != dmNone && FLogAmp) {
    const std::vector<std::int32_t>& steps = DbBarSteps(firstBin);
    const auto below = static_cast<std::int32_t>(std::upper_bound(steps.begin(), steps.end(), magnitude) - steps.begin());
    // Past the last step (a bar above the top) it is worked out in full.
    return below < static_cast<std::int32_t>(steps.size()) ? below : DbBarValue(magnitude, firstBin);
  }
  if (magnitude < 1) return 0;
  // The product is taken in 64 bits before the shift brings it back to pixels.
  const std::int64_t scaled =
      static_cast<std::int64_t>(FColumnScale[static_cast<std::size_t>(firstColumn)]) * magnitude;
  return static_cast<std::int32_t>(scaled >> FShift);
}

// Each bar takes the largest magnitude of its bins. A bar at or above the height sets the overflow
// result. The strongest bar feeds the peak readout, and on a tie the leftmost bar stays.
bool TKoSpectrum::ComputeBarValues() {
  std::lock_guard lock(FBarsLock);
  FStrongValue = 0;
  bool overflow = false;
  for (TBar& bar : FBars) {
    const std::int32_t first = FFirstBins[static_cast<std::size_t>(bar.FirstColumn)];
    const std::int32_t last = FLastBins[static_cast<std::size_t>(bar.FirstColumn)];
    std::int32_t magnitude = FMagnitudes[static_cast<std::size_t>(first)];
    for (std::int32_t k = first + 1; k < last; ++k) magnitude = std::max(magnitude, FMagnitudes[static_cast<std::size_t>(k)]);
    bar.Value = BarValue(magnitude, bar.FirstColumn, first);
    if (bar.Value >= FHeight) overflow = true;
    if (bar.Value > FStrongValue) {
      FStrongValue = bar.Value;
      FStrongBin = first;
      FStrongColumn = bar.FirstColumn;
    }
  }
  return overflow;
}

void TKoSpectrum::RaisePeaks() {
  {
    std::lock_guard lock(FBarsLock);
    // Lines keep their peaks in pixels, and bars and peaks keep them in spots. The other kinds
    // have no peaks.
    const bool lines = FKind == skLines && FNumPeaks > 0;
    const bool spotBars = FKind == skBars || FKind == skPeaks;
    if (!lines && !spotBars) return;
    for (TBar& bar : FBars) {
      const std::int32_t top = lines ? bar.Value : SpotsOf(bar.Value);
      // A peak is raised or renewed only by a non-empty bar at least as high. Hold = PeakDelay*2+1
      // timer calls, so 20 gives 41.
      if (top >= bar.Peak && top > 0) {
        bar.Peak = top;
        bar.Hold = FPeakDelay * 2 + 1;
      }
    }
  }
  // Wakes the timer only after the lock is released.
  FTimer.Wake();
}

bool TKoSpectrum::PeaksUp() const {
  std::lock_guard lock(FBarsLock);
  return std::any_of(FBars.begin(), FBars.end(), [](const TBar& bar) { return bar.Peak > 0; });
}

bool TKoSpectrum::UpdateBars() {
  const bool overflow = ComputeBarValues();
  RaisePeaks();
  return overflow;
}

// Frames are dropped while the control is disabled or hidden, and also during a cursor readout, so
// the picture holds still while it is read.
void TKoSpectrum::RefreshPCMData(const std::uint8_t* data) {
  if (data == nullptr || !Enabled() || !Showing() || FTracking) return;
  ReadSamples(data, FSamples);
  Transform(FSamples);
  ComputeMagnitudes();
  DrawNow();
}

// Each call counts a raised peak's hold down. When the hold runs out, PeakSpeed 0 drops the peak
// at once; otherwise the peak falls one step and waits PeakSpeed calls. With PeakDelay 20 and
// PeakSpeed 2, a peak stays for 41 calls and then falls one step every 2 calls.
void TKoSpectrum::PeakFall() {
  if (FNumPeaks < 1 || FTracking) return;
  const std::int32_t speed = FPeakSpeed.load();
  std::lock_guard lock(FBarsLock);
  for (TBar& bar : FBars) {
    if (bar.Peak <= 0) continue;
    if (--bar.Hold > 0) continue;
    if (speed == 0) {
      bar.Peak = 0;
      bar.Hold = 0;
    } else {
      --bar.Peak;
      bar.Hold = speed;
    }
  }
}

// ---- Drawing ------------------------------------------------------------------------------

std::int32_t TKoSpectrum::YOf(std::int32_t value) const {
  // Scroll draws on a baseline at two thirds of the height. With a height of 90, a value of 10
  // goes to row 50.
  const std::int32_t base = FKind == skScroll ? FHeight * 2 / 3 : FHeight;
  return std::clamp(base - value, 0, FHeight - 1);
}

// Point1 and Point2 are percentages of the height. With a height of 80 and points 50 and 85 the
// limits are 40 and 68, so a value of 50 is zone 1.
std::int32_t TKoSpectrum::ZoneOfHeight(std::int32_t value) const {
  const std::int32_t p1 = RoundNearest(FPoint1 * FHeight / 100.0);
  const std::int32_t p2 = RoundNearest(FPoint2 * FHeight / 100.0);
  return value > p2 ? 2 : value > p1 ? 1 : 0;
}

// Scales pixels to spots in 64 bits. A value of 40 with 20 spots over 80 rows gives 10 spots.
std::int32_t TKoSpectrum::SpotsOf(std::int32_t value) const {
  return std::clamp(static_cast<std::int32_t>(static_cast<std::int64_t>(value) * FSpots / FHeight), 0, FSpots);
}

TColor TKoSpectrum::ZoneColor(std::int32_t zone, bool inactive) const {
  if (inactive || !Enabled()) return FInactiveColors[static_cast<std::size_t>(zone)];
  return FBarColors[static_cast<std::size_t>(zone)];
}

// Spots count from 1 at the bottom. Width is the bar's columns less Space, at least 1, centred: 4
// columns with Space 1 give width 3 at the bar's left edge.
TRect TKoSpectrum::SpotRect(const TBar& bar, std::int32_t spot) const {
  const std::int32_t columns = bar.EndColumn - bar.FirstColumn;
  const std::int32_t width = std::max(columns - FSpace, 1);
  const std::int32_t left = bar.FirstColumn + (columns - width) / 2;
  const std::int32_t bottom = FHeight - FSpotMargin - (spot - 1) * (FSpotHeight + FSpotSpace);
  return Rect(left, bottom - FSpotHeight, left + width, bottom);
}

std::vector<TKoSpectrum::TBar> TKoSpectrum::SnapshotBars() const {
  std::lock_guard lock(FBarsLock);
  return FBars;
}

// The zones here come from spot counts, truncated. With points 50 and 85 and 20 spots, spots 11 to
// 17 are zone 1 and spots 18 to 20 are zone 2.
void TKoSpectrum::DrawSpotBars(TKoDIBCanvas* canvas, const std::vector<TBar>& bars, bool inactive, bool peaksOnly) {
  const std::int32_t p1 = FPoint1 * FSpots / 100;
  const std::int32_t p2 = FPoint2 * FSpots / 100;
  const auto zoneOf = [&](std::int32_t spot) { return spot > p2 ? 2 : spot > p1 ? 1 : 0; };
  const bool dotted = inactive ? FInactiveDoted : FActiveDoted;
  // Each zone's pixel is looked up once: at 8 bits a lookup searches the palette.
  std::array<std::uint32_t, 3> pixels{};
  // Each zone's pixel is looked up once per call, outside the spot loops.
  for (std::int32_t z = 0; z < 3; ++z) pixels[static_cast<std::size_t>(z)] = canvas->ColorToPixel(ZoneColor(z, inactive));
  const auto light = [&](const TBar& bar, std::int32_t spot) {
    canvas->SetDrawPixel(pixels[static_cast<std::size_t>(zoneOf(spot))]);
    DIB_FillRectDotted(canvas, SpotRect(bar, spot), dotted);
  };
  for (const TBar& bar : bars) {
    if (inactive) {
      // The dark picture lights every spot of every bar in the inactive colours.
      for (std::int32_t s = 1; s <= FSpots; ++s) light(bar, s);
      continue;
    }
    const std::int32_t spots = SpotsOf(bar.Value);
    if (OnDrawBar) {
      // A handler draws the whole bar itself, including its peak.
      OnDrawBar(this, canvas, Rect(bar.FirstColumn, 0, bar.EndColumn, FHeight), spots, bar.Peak);
      continue;
    }
    if (peaksOnly) {
      if (spots > 0) light(bar, spots);
    } else {
      for (std::int32_t s = 1; s <= spots; ++s) light(bar, s);
    }
    // Lights NumPeaks spots down from the peak, never below spot 1. Peak 12 with NumPeaks 3 lights
    // spots 12, 11 and 10. Nothing is drawn while the bar reaches its peak.
    if (FNumPeaks > 0 && bar.Peak > spots)
      for (std::int32_t s = bar.Peak; s > bar.Peak - std::min(FNumPeaks.load(), bar.Peak); --s) light(bar, s);
  }
}

void TKoSpectrum::DrawDark(TKoDIBCanvas* dark) {
  // The dark bars call no handler: drawn under the lock, from the bars themselves.
  std::lock_guard lock(FBarsLock);
  DrawSpotBars(dark, FBars, true, false);
}

// A segment in the zone colours of its heights, pixel by pixel along the
// longer axis; pixels outside the drawing are skipped.
void TKoSpectrum::DrawZoneLine(TKoDIBCanvas* canvas, const std::array<std::uint32_t, 3>& pixels, std::int32_t x1,
                               std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  // The end point is not drawn, so consecutive segments do not set it twice. A segment of zero
  // length draws nothing.
  const std::int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const std::int32_t steps = std::max(dx, dy);
  for (std::int32_t i = 0; i < steps; ++i) {
    const std::int32_t x = x1 + (x2 - x1) * i / steps;
    const std::int32_t y = y1 + (y2 - y1) * i / steps;
    if (x < 0 || x >= FColumns || y < 0 || y >= FHeight) continue;
    // Inverts YOf to get the value whose zone colours the pixel.
    const std::int32_t value = (FKind == skScroll ? FHeight * 2 / 3 : FHeight) - y;
    DIB_SetPixel(canvas, x, y, pixels[static_cast<std::size_t>(ZoneOfHeight(value))]);
  }
}

// Scroll moves the picture up two rows each frame, so its earlier frames stay on screen as a
// trace. A full redraw, and every other kind, draws the background fresh. For bars and peaks that
// is the dark picture, unless CopyDark returns false.
void TKoSpectrum::DrawBackgroundOf(TKoDIBCanvas* canvas, bool full) {
  if (FKind == skScroll && !full) {
    // The picture moves up by two rows; the freed band is cleared.
    DIB_CopyRect(canvas, canvas->Bits(), 0, 2, FColumns, FHeight - 2, 0, 0);
    canvas->SetDrawColor(Color());
    DIB_FillRect(canvas, Rect(0, FHeight - 2, FColumns, FHeight));
    return;
  }
  if (!OnDrawBar && (FKind == skBars || FKind == skPeaks) && FDrawInactive && CopyDark(canvas, FColumns, FHeight))
    return;
  // A handler comes first, then a plain fill when OnDrawBar draws the bars, then the base
  // background.
  if (OnClearBackground) {
    OnClearBackground(this, canvas, Rect(0, 0, FColumns, FHeight));
  } else if (OnDrawBar) {
    canvas->SetDrawColor(Color());
    DIB_Clear(canvas);
  } else {
    DrawBackground();
  }
}

// Log mode uses up to 6 steps of 10 dB and linear mode up to 10 steps; the count is reduced until
// each step is at least 10 rows. A height of 45 gives 4 steps in both modes.
std::int32_t TKoSpectrum::GridSteps() const {
  if (FLogAmp) {
    std::int32_t steps = 6;
    while (steps > 1 && FHeight / steps < 10) --steps;
    return steps;
  }
  std::int32_t n = 10;
  while (n > 2 && FHeight / n < 10) --n;
  return n;
}

void TKoSpectrum::DrawGridLines(TKoDIBCanvas* canvas) {
  if (!FDrawGrid || FKind == skScroll) return;
  canvas->SetDrawColor(FGridColor);
  const std::int32_t n = GridSteps();
  for (std::int32_t i = 0; i <= n; ++i) {
    const std::int32_t y = std::min((FHeight - 1) * i / n, FHeight - 1);
    DIB_DottedHLine(canvas, 0, FColumns, y, 1);
  }
  // Halves from 32 until each division is at least 10 columns: 190 columns give 16 divisions.
  std::int32_t m = 32;
  while (m > 1 && FColumns / m < 10) m /= 2;
  for (std::int32_t i = 0; i <= m; ++i) DIB_DottedVLine(canvas, (FColumns - 1) * i / m, 0, FHeight, 1);
}

void TKoSpectrum::DrawKind(TKoDIBCanvas* canvas) {
  // Drawing works on a copy, so handlers and drawing run without the bar lock.
  const std::vector<TBar> bars = SnapshotBars();
  switch (FKind) {
    case skDots:
      for (const TBar& bar : bars) {
        if (bar.Value <= 0) continue;
        canvas->SetDrawColor(ZoneColor(ZoneOfHeight(bar.Value), false));
        DIB_HLine(canvas, bar.FirstColumn, bar.EndColumn, YOf(bar.Value));
      }
      return;
    case skLines:
    case skScroll: {
      // Joins the bar centres and carries the last value on to the right edge. At 8 bits each
      // pixel takes its zone colour; other depths draw the line in the zone 0 colour.
      const auto polyline = [&](bool peaks) {
        if (bars.empty()) return;
        const auto value = [&](const TBar& b) { return peaks ? b.Peak : b.Value; };
        std::int32_t px = 0, py = YOf(value(bars.front()));
        std::array<std::uint32_t, 3> pixels{};
        for (std::int32_t z = 0; z < 3; ++z)
          pixels[static_cast<std::size_t>(z)] = canvas->ColorToPixel(ZoneColor(z, false));
        if (canvas->BitsPerPixel() != 8) canvas->SetDrawColor(Enabled() ? FBarColors[0] : FInactiveColors[0]);
        const auto lineTo = [&](std::int32_t x, std::int32_t y) {
          if (canvas->BitsPerPixel() == 8)
            DrawZoneLine(canvas, pixels, px, py, x, y);
          else
            DIB_Line(canvas, px, py, x, y);
          px = x;
          py = y;
        };
        for (const TBar& b : bars) lineTo((b.FirstColumn + b.EndColumn) / 2, YOf(value(b)));
        lineTo(FColumns, YOf(value(bars.back())));
      };
      polyline(false);
      // Only the lines kind draws a second line through the peaks.
      if (FKind == skLines && FNumPeaks > 0) polyline(true);
      return;
    }
    case skVLines:
      for (const TBar& bar : bars) {
        const std::int32_t columns = bar.EndColumn - bar.FirstColumn;
        const std::int32_t width = std::clamp(columns - FSpace, 1, std::max(columns, 1));
        const std::int32_t left = bar.FirstColumn + (columns - width) / 2;
        const std::int32_t middle = FHeight / 2;
        // Centred on the middle row, drawn from the bar's zone downwards. Each lower zone repaints
        // the middle to its own limit. With a height of 80, points 50 and 85 and a value of 60, a
        // zone 1 band 60 tall is drawn and then a zone 0 band 40 tall.
        for (std::int32_t zone = ZoneOfHeight(bar.Value); zone >= 0; --zone) {
          const std::int32_t tall = zone == ZoneOfHeight(bar.Value)
                                        ? bar.Value
                                        : RoundNearest((zone == 0 ? FPoint1 : FPoint2) * FHeight / 100.0);
          canvas->SetDrawColor(ZoneColor(zone, false));
          DIB_FillRect(canvas, Rect(left, middle - tall / 2, left + width, middle - tall / 2 + tall));
        }
      }
      return;
    case skBars:
    case skPeaks: DrawSpotBars(canvas, bars, false, FKind == skPeaks); return;
  }
}

// The undeferred path used by Paint. The bars are worked out, drawn and copied, and the overflow
// event is raised last, with no lock held.
void TKoSpectrum::DrawFrame(bool full) {
  const bool overflow = UpdateBars();
  DrawFrameIntoDIB(full);
  CopyFrame();
  RaiseGainOverflow(overflow);
}

void TKoSpectrum::DrawFrameIntoDIB(bool full) {
  TKoDIBCanvas* canvas = DIBCanvas();
  TKoDIBDrawScope scope(*canvas);
  DrawBackgroundOf(canvas, full);
  DrawGridLines(canvas);
  DrawKind(canvas);
}

void TKoSpectrum::CopyFrame() {
  // The readout is written on the control's canvas after the copy, so it sits over the bars.
  DIBCanvas()->DrawTo(Canvas(), Rect(FDrawRect.Left, FDrawRect.Top, FColumns, FHeight), 0, 0);
  DrawPeakReadout(*Canvas());
}

void TKoSpectrum::RaiseGainOverflow(bool overflow) {
  // Raised with no lock held: a handler may change the gain or the bars,
  // which takes the bar lock again.
  if (overflow && OnGainOverflow) OnGainOverflow(this);
}

void TKoSpectrum::DrawNow() {
  bool overflow = false;
  // A frame that cannot be drawn leaves the bars as they are.
  if (FKind != skScroll && CanDrawDirect(this) && TKoFrameBatch::Defer(this))
    overflow = UpdateBars();
  else
    DrawFrameDirect([&] {
      overflow = UpdateBars();
      DrawFrameIntoDIB(false);
    });
  RaiseGainOverflow(overflow);
}

// Draws from the bar values DrawNow already worked out; nothing is recomputed.
void TKoSpectrum::DrawDeferred() {
  DrawFrameDirect([&] { DrawFrameIntoDIB(false); });
}

// Paint asks for a full frame, so scroll starts from a clean background instead of a shifted one.
void TKoSpectrum::Paint() {
  TKoDarkDisplay::Paint();
  DrawScales(*Canvas());
  DrawFrame(true);
}

// Frequency of the strongest bar's first bin. Bin 23 at 11025 Hz and length 128 gives 1981.1 Hz.
// The text is hidden at design time and for bars under 6 pixels, and is centred over the bar but
// kept inside the drawing.
void TKoSpectrum::DrawPeakReadout(TCanvas& canvas) {
  if (!FDisplayPeak || ComponentState().Contains(csDesigning) || FStrongValue < 6) return;
  const double frequency = static_cast<double>(FStrongBin) * FSampleRate / FFFTLength;
  const std::string text = FormatText("%7.1f Hz", frequency);
  canvas.Font()->SetName("MS Sans Serif");
  canvas.Font()->SetSize(8);
  canvas.Font()->SetStyle(TFontStyles{fsBold});
  canvas.Font()->SetColor(clWhite);
  canvas.Brush()->SetStyle(bsClear);
  const std::int32_t w = canvas.TextWidth(text);
  const std::int32_t x = std::clamp(FDrawRect.Left + FStrongColumn - w / 2, FDrawRect.Left,
                                    std::max(FDrawRect.Left, FDrawRect.Left + FColumns - w));
  canvas.TextOut(x, FDrawRect.Top + 2, text);
}

void TKoSpectrum::DrawScales(TCanvas& canvas) {
  if (!FDrawFreqScale && !FDrawAmpScale) return;
  canvas.Font()->SetName("ARIAL");
  canvas.Font()->SetSize(10);
  canvas.Font()->SetStyle(TFontStyles{});
  canvas.Font()->SetColor(FScaleTextColor);
  canvas.Brush()->SetStyle(bsClear);
  canvas.Pen()->SetColor(FScaleLineColor);
  if (FDrawFreqScale) {
    std::int32_t m = 32;
    while (m > 1 && FColumns / m < 10) m /= 2;
    // Ticks every quarter of the grid divisions: with 16 divisions, at 0, 4, 8, 12 and 16.
    for (std::int32_t i = 0; i <= m; i += std::max(m / 4, 1)) {
      const std::int32_t x = (FColumns - 1) * i / m;
      const std::string label = FormatText("%.0f", ColumnFrequency(x));
      canvas.MoveTo(FDrawRect.Left + x, FDrawRect.Bottom);
      canvas.LineTo(FDrawRect.Left + x, FDrawRect.Bottom + 4);
      canvas.TextOut(FDrawRect.Left + x - canvas.TextWidth(label) / 2, FDrawRect.Bottom + 6, label);
    }
  }
  if (FDrawAmpScale) {
    const std::int32_t n = GridSteps();
    for (std::int32_t i = 0; i <= n; ++i) {
      const std::int32_t y = FDrawRect.Top + (FHeight - 1) * i / n;
      // Log mode labels run from 0 at the top down to -60. Linear mode labels give the fraction of
      // VerticalScale, from 1.000 at the top to 0.000 at the bottom for a scale of 1.
      const std::string label =
          FLogAmp ? Format("%d", -static_cast<std::int32_t>(DbRange) * i / n)
                  : FormatText(FVerticalScale <= 0.095 ? "%4.2f" : "%5.3f", FVerticalScale * (n - i) / n);
      canvas.TextOut(FDrawRect.Left - AmpScaleBand + 2, y - canvas.TextHeight(label) / 2, label);
      canvas.TextOut(FDrawRect.Right + 2, y - canvas.TextHeight(label) / 2, label);
    }
  }
  // The unit names are drawn only when both scales are shown, in the corners below the side bands.
  if (FDrawFreqScale && FDrawAmpScale) {
    canvas.TextOut(FDrawRect.Left - AmpScaleBand + 2, FDrawRect.Bottom + 20, FLogAmp ? "db" : "V");
    canvas.TextOut(FDrawRect.Right + 2, FDrawRect.Bottom + 20, "Hz");
  }
}

// ---- Cursor readout -----------------------------------------------------------------------

void TKoSpectrum::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  // A left press on an enabled control with ShowInfo starts the readout. It captures the mouse,
  // keeps the cursor inside the drawing in screen coordinates and shows the overlay. Until
  // EndTracking, new frames and peak falls are ignored.
  TKoDarkDisplay::MouseDown(button, shift, x, y);
  if (button != mbLeft || !FShowInfo || !Enabled()) return;
  FTracking = true;
  FTrackPos = Point(x, y);
  SetMouseCapture(true);
  const TPoint topLeft = ClientToScreen(Point(FDrawRect.Left, FDrawRect.Top));
  const TRect confine = Bounds(topLeft.X, topLeft.Y, FColumns, FHeight);
  ClipCursor(&confine);
  if (Application != nullptr) Application->CancelHint();
  SetOverlayVisible(true);
}

void TKoSpectrum::MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoDarkDisplay::MouseMove(shift, x, y);
  if (!FTracking) return;
  // Only the overlay is redrawn as the cursor moves.
  FTrackPos = Point(x, y);
  OverlayChanged();
}

void TKoSpectrum::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoDarkDisplay::MouseUp(button, shift, x, y);
  if (button == mbLeft && FTracking) EndTracking(x, y);
}

// Also reached from ResetData, so the cursor clip and capture are released even without a button
// release.
void TKoSpectrum::EndTracking(std::int32_t x, std::int32_t y) {
  FTrackPos = Point(x, y);
  FTracking = false;
  ClipCursor(nullptr);
  SetMouseCapture(false);
  SetOverlayVisible(false);
}

void TKoSpectrum::PaintOverlay(TCanvas& canvas) {
  if (!FTracking) return;
  // The column gives the frequency. The row gives dB from 0 at the top down to -DbRange: with a
  // height of 80, row 40 reads -30.0 dB.
  const std::int32_t x = std::clamp(FTrackPos.X - FDrawRect.Left, 0, FColumns - 1);
  const std::int32_t y = std::clamp(FTrackPos.Y - FDrawRect.Top, 0, FHeight - 1);
  const std::string khz = FormatText("%2.3f KHz", ColumnFrequency(x) / 1000.0);
  const std::string db = FormatText(" %2.1f dB", -DbRange * y / FHeight);
  canvas.Font()->SetName("MS Sans Serif");
  canvas.Font()->SetSize(8);
  const std::int32_t w = std::max(canvas.TextWidth(khz), canvas.TextWidth(db)) + 4;
  const std::int32_t h = canvas.TextHeight(khz) * 2 + 4;
  // The box sits above and to the right of the cursor. It moves to the left when it would pass the
  // right edge, and below the cursor when it would pass the top.
  TRect box = Bounds(FTrackPos.X + 8, FTrackPos.Y - h - 4, w, h);
  if (box.Right > Width()) OffsetRect(box, -(w + 16), 0);
  if (box.Top < 0) OffsetRect(box, 0, h + 8);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clInfoBk);
  canvas.Font()->SetColor(clInfoText);
  canvas.Rectangle(box.Left, box.Top, box.Right, box.Bottom);
  canvas.TextOut(box.Left + 2, box.Top + 2, khz);
  canvas.TextOut(box.Left + 2, box.Top + 2 + canvas.TextHeight(khz), db);
}

// ---- Setters ------------------------------------------------------------------------------

void TKoSpectrum::SetDrawFreqScale(bool value) {
  FDrawFreqScale = value;
  Layout();
}

void TKoSpectrum::SetDrawAmpScale(bool value) {
  FDrawAmpScale = value;
  Layout();
}

void TKoSpectrum::SetDrawGrid(bool value) {
  FDrawGrid = value;
  Invalidate();
}

void TKoSpectrum::SetSpace(std::int32_t value) {
  // Values out of range are ignored without change. Space alters the spot widths, so the peaks and
  // the dark picture are redone.
  if (value < 0 || value > 5) return;
  FSpace = value;
  ClearPeaks();
  RedrawDark();
  Invalidate();
}

void TKoSpectrum::SetSpotSpace(std::int32_t value) {
  if (value < 0 || value > 10) return;
  FSpotSpace = value;
  // A new spacing changes the spot count, so peaks kept in spots are cleared.
  LayoutSpots();
  ClearPeaks();
  RedrawDark();
  Invalidate();
}

void TKoSpectrum::SetSpotHeight(std::int32_t value) {
  // At most a third of the height, but always at least 1.
  if (value < 1 || value > std::max(FHeight / 3, 1)) return;
  FSpotHeight = value;
  LayoutSpots();
  ClearPeaks();
  RedrawDark();
  Invalidate();
}

void TKoSpectrum::SetBarColor(std::int32_t zone, TColor value) {
  // Zones are 0 to 2. The dark picture is redrawn because it uses the inactive colours and zones.
  if (zone < 0 || zone > 2) return;
  FBarColors[static_cast<std::size_t>(zone)] = value;
  RedrawDark();
  Invalidate();
}

void TKoSpectrum::SetInactiveColor(std::int32_t zone, TColor value) {
  if (zone < 0 || zone > 2) return;
  FInactiveColors[static_cast<std::size_t>(zone)] = value;
  RedrawDark();
  Invalidate();
}

void TKoSpectrum::SetScaleTextColor(TColor value) {
  FScaleTextColor = value;
  Invalidate();
}

void TKoSpectrum::SetScaleLineColor(TColor value) {
  FScaleLineColor = value;
  Invalidate();
}

void TKoSpectrum::SetGridColor(TColor value) {
  FGridColor = value;
  Invalidate();
}

void TKoSpectrum::SetPoint1(std::int32_t value) {
  // Each point is clamped to 1 to 100 on its own.
  FPoint1 = std::clamp(value, 1, 100);
  RedrawDark();
  Invalidate();
}

void TKoSpectrum::SetPoint2(std::int32_t value) {
  FPoint2 = std::clamp(value, 1, 100);
  RedrawDark();
  Invalidate();
}

void TKoSpectrum::SetDrawInactive(bool value) {
  FDrawInactive = value;
  Invalidate();
}

void TKoSpectrum::SetInactiveDoted(bool value) {
  FInactiveDoted = value;
  RedrawDark();
  Invalidate();
}

void TKoSpectrum::SetActiveDoted(bool value) {
  FActiveDoted = value;
  Invalidate();
}

void TKoSpectrum::SetMode(TKoMode value) {
  // Only the frame size changes. The buffers stay as they are.
  FMode = value;
  UpdateFrameBytes();
}

void TKoSpectrum::SetBitLength(TKoBits value) {
  FBitLength = value;
  UpdateFrameBytes();
}

void TKoSpectrum::SetSampleRate(std::int32_t value) {
  // Clamped to 8000 to 100000 Hz. An unchanged rate rebuilds nothing.
  value = std::clamp(value, 8000, 100000);
  if (value == FSampleRate) return;
  FSampleRate = value;
  BuildBinMap();
  ClearBuffers();
  Invalidate();
}

void TKoSpectrum::SetRefFreq(std::int32_t value) {
  // Only the amplitude tables depend on the reference, so the bin map stays.
  FRefFreq = std::clamp(value, 1, 44100);
  BuildAmplitudeTables();
  ClearPeaks();
  Invalidate();
}

void TKoSpectrum::SetGain(TKoSpectrumGain value) {
  FGain = value;
  BuildAmplitudeTables();
  ClearPeaks();
  Invalidate();
}

void TKoSpectrum::SetFFTLength(std::int32_t value) {
  // The FFT is resized before the bin map, frame size and buffers that depend on its length.
  value = TKoFFTFrame::ClampLength(value);
  if (value == FFFTLength) return;
  FFFTLength = value;
  FFFT.SetLength(value, FWindow);
  BuildBinMap();
  UpdateFrameBytes();
  ClearBuffers();
  Invalidate();
}

void TKoSpectrum::SetWindow(TKoFFTWindow value) {
  FWindow = value;
  // The window change reaches the FFT at once. The buffers are not cleared.
  FFFT.SetWindow(value);
}

void TKoSpectrum::SetLogFreq(bool value) {
  FLogFreq = value;
  BuildBinMap();
  ClearBuffers();
  Invalidate();
}

void TKoSpectrum::SetLogAmp(bool value) {
  FLogAmp = value;
  BuildAmplitudeTables();
  ClearBuffers();
  Invalidate();
}

void TKoSpectrum::SetKind(TKoSpectrumKind value) {
  FKind = value;
  LayoutSpots();
  ClearPeaks();
  RedrawDark();
  Invalidate();
}

void TKoSpectrum::SetDecayMode(TKoDecayMode value) {
  // Clears the decay history, so the new mode starts from empty values.
  FDecayMode = value;
  FBinDecay.Clear();
}

void TKoSpectrum::SetDecay(std::int32_t value) {
  // A value that FDecay rejects changes nothing. The history cannot be longer than the decay rows.
  if (!FDecay.Set(value)) return;
  FDecay.HistoryLength = std::min(FDecay.HistoryLength, FBinDecay.Rows());
  // Uniform decay restarts its history for the new setting.
  if (FDecayMode == dmUniform) SetDecayMode(FDecayMode);
}

// Held as a factor, so 1.0 reads back as 100.
std::int32_t TKoSpectrum::VerticalScale() const { return RoundNearest(FVerticalScale / 0.01); }

void TKoSpectrum::SetVerticalScale(std::int32_t value) {
  // 1 to 500 percent becomes a factor from 0.01 to 5.0.
  FVerticalScale = std::clamp(value, 1, 500) * 0.01;
  BuildAmplitudeTables();
  Invalidate();
}

void TKoSpectrum::SetFrequencyScale(std::int32_t value) {
  std::int32_t scale = 1;
  while (scale * 2 <= std::clamp(value, 1, 16)) scale *= 2;
  FFrequencyScale = scale;
  BuildBinMap();
  ClearBuffers();
  Invalidate();
}

void TKoSpectrum::SetNumPeaks(std::int32_t value) {
  if (value < 0 || value > 5) return;
  FNumPeaks = value;
  // The timer client depends on NumPeaks, because with 0 the peaks never fall.
  UpdateTimerClient();
  ClearPeaks();
}

void TKoSpectrum::SetPeakDelay(std::int32_t value) {
  if (value < 0 || value > 50) return;
  FPeakDelay = value;
}

void TKoSpectrum::SetPeakSpeed(std::int32_t value) {
  if (value < 0 || value > 50) return;
  FPeakSpeed = value;
}

void TKoSpectrum::SetDisplayPeak(bool value) {
  FDisplayPeak = value;
  Invalidate();
}

// ---- Registration ---------------------------------------------------------------------

namespace {

// The template parameter fixes the zone, so each zone becomes its own property with plain getter
// and setter functions.
template <std::int32_t Z>
TColor GetBar(TKoSpectrum& s) {
  return s.BarColor(Z);
}
template <std::int32_t Z>
void PutBar(TKoSpectrum& s, TColor c) {
  s.SetBarColor(Z, c);
}
template <std::int32_t Z>
TColor GetInactive(TKoSpectrum& s) {
  return s.InactiveColor(Z);
}
template <std::int32_t Z>
void PutInactive(TKoSpectrum& s, TColor c) {
  s.SetInactiveColor(Z, c);
}

// Runs once, during static initialisation of this file. Each entry names a property, its getter
// and setter and its default.
const bool registered = [] {
  RegisterClassInfo<TKoSpectrum, TKoDIBGraphicControl>("TKoSpectrum")
      .Integer("Height", &TControl::Height, &TControl::SetHeight, 89)
      .Integer("Width", &TControl::Width, &TControl::SetWidth, 194)
      .Color("Color", &TControl::Color, &TControl::SetColor, clBlack)
      .Bool("ShowInfo", &TKoSpectrum::ShowInfo, &TKoSpectrum::SetShowInfo, true)
      .Bool("DrawFreqScale", &TKoSpectrum::DrawFreqScale, &TKoSpectrum::SetDrawFreqScale, false)
      .Bool("DrawAmpScale", &TKoSpectrum::DrawAmpScale, &TKoSpectrum::SetDrawAmpScale, false)
      .Bool("DrawGrid", &TKoSpectrum::DrawGrid, &TKoSpectrum::SetDrawGrid, false)
      .Integer("Space", &TKoSpectrum::Space, &TKoSpectrum::SetSpace, 1)
      .Integer("SpotSpace", &TKoSpectrum::SpotSpace, &TKoSpectrum::SetSpotSpace, 1)
      .Integer("SpotHeight", &TKoSpectrum::SpotHeight, &TKoSpectrum::SetSpotHeight, 1)
      .Color("Bar1Color", GetBar<0>, PutBar<0>, clAqua)
      .Color("Bar2Color", GetBar<1>, PutBar<1>, clAqua)
      .Color("Bar3Color", GetBar<2>, PutBar<2>, clRed)
      .Color("Inactive1Color", GetInactive<0>, PutInactive<0>, clTeal)
      .Color("Inactive2Color", GetInactive<1>, PutInactive<1>, clTeal)
      .Color("Inactive3Color", GetInactive<2>, PutInactive<2>, clMaroon)
      .Color("ScaleTextColor", &TKoSpectrum::ScaleTextColor, &TKoSpectrum::SetScaleTextColor, clBlack)
      .Color("ScaleLineColor", &TKoSpectrum::ScaleLineColor, &TKoSpectrum::SetScaleLineColor, clBlack)
      .Color("GridColor", &TKoSpectrum::GridColor, &TKoSpectrum::SetGridColor, clGray)
      .Integer("Point1", &TKoSpectrum::Point1, &TKoSpectrum::SetPoint1, 50)
      .Integer("Point2", &TKoSpectrum::Point2, &TKoSpectrum::SetPoint2, 85)
      .Bool("DrawInactive", &TKoSpectrum::DrawInactive, &TKoSpectrum::SetDrawInactive, true)
      .Bool("InactiveDoted", &TKoSpectrum::InactiveDoted, &TKoSpectrum::SetInactiveDoted, false)
      .Bool("ActiveDoted", &TKoSpectrum::ActiveDoted, &TKoSpectrum::SetActiveDoted, false)
      .Enum("Mode", &TKoSpectrum::Mode, &TKoSpectrum::SetMode, KoModeNames, mMono)
      .Enum("BitLength", &TKoSpectrum::BitLength, &TKoSpectrum::SetBitLength, KoBitsNames, b8Bit)
      .Enum("Channel", &TKoSpectrum::Channel, &TKoSpectrum::SetChannel, KoChannelNames, chBoth)
      .Integer("SampleRate", &TKoSpectrum::SampleRate, &TKoSpectrum::SetSampleRate, 11025)
      .Integer("RefFreq", &TKoSpectrum::RefFreq, &TKoSpectrum::SetRefFreq, 1000)
      .Enum("Gain", &TKoSpectrum::Gain, &TKoSpectrum::SetGain, KoSpectrumGainNames, sgNone)
      .Integer("FFTLength", &TKoSpectrum::FFTLength, &TKoSpectrum::SetFFTLength, 128)
      .Bool("LogFreq", &TKoSpectrum::LogFreq, &TKoSpectrum::SetLogFreq, false)
      .Bool("LogAmp", &TKoSpectrum::LogAmp, &TKoSpectrum::SetLogAmp, false)
      .Enum("Kind", &TKoSpectrum::Kind, &TKoSpectrum::SetKind, KoSpectrumKindNames, skBars)
      .Enum("Window", &TKoSpectrum::Window, &TKoSpectrum::SetWindow, KoFFTWindowNames, fwHamming)
      .Enum("DecayMode", &TKoSpectrum::DecayMode, &TKoSpectrum::SetDecayMode, KoDecayModeNames, dmNone)
      .Integer("Decay", &TKoSpectrum::Decay, &TKoSpectrum::SetDecay, 1)
      .Integer("VerticalScale", &TKoSpectrum::VerticalScale, &TKoSpectrum::SetVerticalScale, 100)
      .Integer("FrequencyScale", &TKoSpectrum::FrequencyScale, &TKoSpectrum::SetFrequencyScale, 1)
      .Integer("NumPeaks", &TKoSpectrum::NumPeaks, &TKoSpectrum::SetNumPeaks, 1)
      .Integer("PeakDelay", &TKoSpectrum::PeakDelay, &TKoSpectrum::SetPeakDelay, 20)
      .Integer("PeakSpeed", &TKoSpectrum::PeakSpeed, &TKoSpectrum::SetPeakSpeed, 0)
      .Bool("DisplayPeak", &TKoSpectrum::DisplayPeak, &TKoSpectrum::SetDisplayPeak, false)
      .Event("OnGetXScale", &TKoSpectrum::OnGetXScale)
      .Event("OnNeedData", &TKoSpectrum::OnNeedData)
      .Event("OnDrawBar", &TKoSpectrum::OnDrawBar)
      .Event("OnClearBackground", &TKoSpectrum::OnClearBackground)
      .Event("OnGainOverflow", &TKoSpectrum::OnGainOverflow)
      .Event("OnPcmOverflow", &TKoSpectrum::OnPcmOverflow);
  // The value only exists to run the lambda.
  return true;
}();

} // namespace
