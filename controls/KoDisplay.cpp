/*
 * Holds the measuring and drawing helpers for level and spectrum displays. A TKoDecaySetting turns
 * a decay number into a factor and a history length, and TKoDecayState (one value) or TKoBinDecay
 * (one per bin) uses them to smooth readings in one of three modes. KoFramePeak and KoLevelSteps
 * turn raw PCM frames into a peak and then into display steps. The rest keeps a pre-drawn dark
 * background, a falling peak marker with its timer, a process-wide batch that defers drawing until
 * the outermost batch finishes, and FFT framing, where SetLength must run before Transform.
 */
#include "controls/KoDisplay.h"

#include "audio/KoUtils.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cmath>

// Starts at 0.0001 and takes the square root decay times: decay 1 gives 0.01, 2 gives 0.1 and 3
// gives about 0.316, so a higher decay keeps more of the old value.
float TKoDecaySetting::FactorOf(std::int32_t decay) {
  double factor = 0.0001;
  for (std::int32_t i = 0; i < decay; ++i) factor = std::sqrt(factor);
  return static_cast<float>(factor);
}

// (decay - 1) * 2, kept between 1 and MaxHistory by KoUtils::MinMax; decay 4 gives 6 before that
// bound.
std::int32_t TKoDecaySetting::HistoryLengthOf(std::int32_t decay) {
  return KoUtils::MinMax((decay - 1) * 2, 1, MaxHistory);
}

// Returns true only when the clamped value differs; 0 or 20 become 1 or 16, and an unchanged value
// leaves Factor and HistoryLength as they are.
bool TKoDecaySetting::Set(std::int32_t value) {
  value = std::clamp(value, 1, 16);
  if (value == Decay) return false;
  Decay = value;
  Factor = FactorOf(value);
  HistoryLength = HistoryLengthOf(value);
  return true;
}

void TKoDecayState::Clear() {
  FIndex = 0;
  FFill = 0;
  FDecayed = 0.0f;
  FSum = 0;
  FHistory.fill(0);
}

// dmStepUp holds the value and decays it by Factor on each call; with Factor 0.1, a held 1000 and
// v = 50, the held value becomes 100 and 100 is returned. dmExponential blends old and new by
// Factor. dmUniform returns the mean of the last FFill values in a ring.
std::int32_t TKoDecayState::Apply(TKoDecayMode mode, const TKoDecaySetting& setting, std::int32_t v) {
  if (mode == dmNone) return v;
  const std::int32_t length = std::clamp(setting.HistoryLength, 1, TKoDecaySetting::MaxHistory);
  // The ring index moves before the slot is used, and FFill counts values seen up to length, so
  // early averages divide only by what has arrived.
  if (++FIndex >= length) FIndex = 0;
  FFill = std::min(FFill + 1, length);
  switch (mode) {
    case dmStepUp:
      FDecayed *= setting.Factor;
      if (static_cast<float>(v) > FDecayed)
        FDecayed = static_cast<float>(v);
      else
        v = static_cast<std::int32_t>(FDecayed);
      return v;
    case dmExponential:
      FDecayed = FDecayed * setting.Factor + static_cast<float>(v) * (1.0f - setting.Factor);
      return static_cast<std::int32_t>(std::floor(FDecayed));
    case dmUniform: {
      auto& slot = FHistory[static_cast<std::size_t>(FIndex)];
      FSum += v - slot;
      slot = v;
      // FFill is at least 1 here because it was raised above.
      return static_cast<std::int32_t>(FSum / FFill);
    }
    default: return v;
  }
}

// ---- Shared measuring ----------------------------------------------------------------------

std::int32_t KoFramePeak(const std::uint8_t* data, std::int32_t samples, TKoBits bits, TKoMode mode,
                         TKoChannel channel, std::int32_t dcLeft, std::int32_t dcRight) {
  // 16-bit samples are read as little-endian signed words. 8-bit samples are unsigned around 128
  // and are multiplied by 256, so both depths share one range: byte 200 with no DC offset gives
  // 72, then 18432.
  const bool stereo = mode == mStereo;
  const bool wide = bits == b16Bit;
  const auto sample = [&](std::int32_t frame, std::int32_t ch) {
    const std::int32_t index = frame * (stereo ? 2 : 1) + ch;
    const std::int32_t dc = ch == 0 ? dcLeft : dcRight;
    if (wide) {
      const auto* p = data + static_cast<std::size_t>(index) * 2;
      return static_cast<std::int32_t>(static_cast<std::int16_t>(p[0] | (p[1] << 8))) + dc;
    }
    return static_cast<std::int32_t>(data[index]) - 128 + dc;
  };
  const std::int32_t scale = wide ? 1 : 256;
  std::int32_t peak = 0;
  for (std::int32_t i = 0; i < samples; ++i) {
    std::int32_t v;
    if (!stereo)
      v = sample(i, 0);
    else if (channel == chBoth)
      v = (sample(i, 0) + sample(i, 1)) / 2;
    else
      v = sample(i, channel == chLeft ? 0 : 1);
    peak = std::max(peak, std::abs(v * scale));
  }
  return peak;
}

double KoLevelSteps(double amplitude, std::int32_t sensitivity, bool logAmp, double steps, double dbFloor) {
  constexpr double fullScale = 32767.0;
  const double s = sensitivity;
  // dbFloor bounds the ratio before log10, so silence cannot reach log of zero. For sensitivity
  // -60, 0 dB gives steps and -60 dB gives 0.
  if (logAmp) return (20.0 * std::log10(std::max(amplitude / fullScale, dbFloor)) - s) * steps / -s;
  // The linear bottom lies sensitivity dB below full scale. For -40 it is 32767 / 100 = 327.67,
  // which maps to 0 steps, while 32767 maps to steps.
  const double bottom = fullScale / std::pow(10.0, -s / 20.0);
  return (amplitude - bottom) * steps / (fullScale - bottom);
}

// ---- The dark picture ---------------------------------------------------------------------

TKoDarkDisplay::TKoDarkDisplay(TComponent* owner)
    : TKoDIBGraphicControl(owner), FDark(std::make_unique<TKoDIBCanvas>()) {}

void TKoDarkDisplay::SetBitsPerPixel(std::int32_t bits) {
  // The drawing checks the depth before either picture changes.
  DIBCanvas()->SetBitsPerPixel(bits);
  FDark->SetBitsPerPixel(bits);
  RedrawDark();
  Invalidate();
}

void TKoDarkDisplay::ColorChanged() {
  RedrawDark();
  TKoDIBGraphicControl::ColorChanged();
}

void TKoDarkDisplay::SetDrawingExtent(std::int32_t width, std::int32_t height) {
  DIBCanvas()->SetExtent(0, 0, width, height);
  FDark->SetExtent(0, 0, width, height);
}

// AcquireSurface comes before the draw scope opens. The dark picture is filled with the control's
// colour, then DrawDark paints onto it.
void TKoDarkDisplay::RedrawDark() {
  FDark->AcquireSurface();
  TKoDIBDrawScope scope(*FDark);
  FDark->SetDrawColor(Color());
  DIB_Clear(FDark.get());
  DrawDark(FDark.get());
}

bool TKoDarkDisplay::CopyDark(TKoDIBCanvas* canvas, std::int32_t width, std::int32_t height) const {
  // Refuses when the dark picture has no bits or its stride differs from the target's, so the
  // caller must draw the background itself.
  if (FDark->Bits() == nullptr || FDark->DIB().Stride != canvas->DIB().Stride) return false;
  DIB_CopyRect(canvas, FDark->Bits(), 0, 0, width, height, 0, 0);
  return true;
}

// ---- The peak marker ----------------------------------------------------------------------

void TKoPeakHold::ClearHold() {
  Change([](std::int32_t&, std::int32_t& hold) {
    hold = 0;
    return true;
  });
}

// Each call counts hold down by one. At zero the peak drops by step, never below floor, or
// straight to floor when speed is 0, and hold restarts at speed. Example: speed 3, step 10, peak
// 50, hold 1 gives peak 40, hold 3.
bool TKoPeakHold::Fall(std::int32_t speed, std::int32_t step, std::int32_t floor) {
  bool fell = false;
  Change([&](std::int32_t& peak, std::int32_t& hold) {
    // Set anew on every try: a retried exchange may see another word.
    fell = false;
    // A peak at or below zero is left alone, and Fall then reports no fall.
    if (peak <= 0) return false;
    fell = --hold <= 0;
    if (fell) {
      peak = speed == 0 ? floor : std::max(peak - step, floor);
      hold = speed;
    }
    return true;
  });
  return fell;
}

// ---- The peak timer -----------------------------------------------------------------------

void TKoPeakTimer::Update(bool designing, bool paused) {
  // Design mode removes the client. The first call outside it registers one with the timer period,
  // started paused or not, and later calls only pause or resume when paused changes.
  if (designing) {
    Remove();
    return;
  }
  if (FClient == 0) {
    FResting = false;
    FClient = KoTimer::AddTimerClient(
        KoTimer::TimerPeriod, paused, [this](KoTimer::TKoTimerClient client, std::intptr_t) { Tick(client); }, 0);
    FPaused = paused;
    return;
  }
  if (paused == FPaused) return;
  FPaused = paused;
  if (paused)
    KoTimer::PauseTimerClient(FClient);
  else
    KoTimer::ResumeTimerClient(FClient);
}

void TKoPeakTimer::Remove() {
  KoTimer::RemoveTimerClient(FClient);
  // Zeroing the handle makes the next Update register a fresh client.
  FClient = 0;
}

// On the timer thread, inside the service's lock. The mark is set before the
// peaks are looked at again, and Wake looks at it only after its raise: of a
// raise and this rest, one always sees the other. Wake's resume waits for the
// service's lock, so it comes after this pause.
void TKoPeakTimer::Tick(KoTimer::TKoTimerClient client) {
  FFall();
  if (FRaised()) return;
  FResting = true;
  KoTimer::PauseTimerClient(client);
  if (FRaised() && FResting.exchange(false)) KoTimer::ResumeTimerClient(client);
}

// The exchange lets only one of Tick's re-check and Wake resume the client, so a single raise
// never resumes it twice.
void TKoPeakTimer::Wake() {
  if (FResting.load() && FRaised() && FResting.exchange(false)) KoTimer::ResumeTimerClient(FClient);
}

// ---- Frame batches -------------------------------------------------------------------------

namespace {

// Shared by all batches: the nesting depth and the displays waiting to draw, in order.
struct TBatchState {
  std::int32_t Depth = 0;
  std::vector<IKoDeferredDraw*> Pending;
};

TBatchState& Batch() {
  static TBatchState state;
  return state;
}

} // namespace

TKoFrameBatch::TKoFrameBatch() { ++Batch().Depth; }

// If the outermost batch closes without Finish, the queued displays are dropped undrawn.
TKoFrameBatch::~TKoFrameBatch() {
  TBatchState& b = Batch();
  if (--b.Depth == 0 && !FFinished) b.Pending.clear();
}

void TKoFrameBatch::Finish() {
  FFinished = true;
  TBatchState& b = Batch();
  // Only the outermost batch drains the queue; an inner Finish just marks itself finished.
  if (b.Depth != 1) return;
  // One at a time from the front: a display freed by another's drawing has
  // left the list by then, and one given a frame meanwhile joins its end.
  while (!b.Pending.empty()) {
    IKoDeferredDraw* display = b.Pending.front();
    b.Pending.erase(b.Pending.begin());
    display->DrawDeferred();
  }
}

bool TKoFrameBatch::Open() { return Batch().Depth > 0; }

// Returns false when no batch is open, so the caller draws at once. A display already queued is
// not added twice.
bool TKoFrameBatch::Defer(IKoDeferredDraw* display) {
  TBatchState& b = Batch();
  if (b.Depth == 0) return false;
  if (std::find(b.Pending.begin(), b.Pending.end(), display) == b.Pending.end()) b.Pending.push_back(display);
  return true;
}

// Removes every entry for display, so one that is freed while queued is never drawn.
void TKoFrameBatch::Forget(IKoDeferredDraw* display) {
  auto& pending = Batch().Pending;
  pending.erase(std::remove(pending.begin(), pending.end(), display), pending.end());
}

// ---- Per-bin decay ------------------------------------------------------------------------

TKoBinDecay::TKoBinDecay(std::int32_t bins)
    : FDecayed(static_cast<std::size_t>(bins)), FSums(static_cast<std::size_t>(bins)) {
  FHistory.reserve(TKoDecaySetting::MaxHistory);
  // Keeps as many history rows as fit in memory and throws only when not even one row could be
  // made. Advance and Apply limit the history to Rows().
  try {
    for (std::int32_t i = 0; i < TKoDecaySetting::MaxHistory; ++i)
      FHistory.emplace_back(static_cast<std::size_t>(bins), 0);
  } catch (const std::bad_alloc&) {
    if (FHistory.empty()) throw EOutOfMemory("Out of memory");
  }
}

void TKoBinDecay::Clear() {
  std::fill(FDecayed.begin(), FDecayed.end(), 0.0f);
  std::fill(FSums.begin(), FSums.end(), 0);
  for (auto& row : FHistory) std::fill(row.begin(), row.end(), 0);
  FIndex = 0;
  FFill = 0;
}

// Called once per frame before the per-bin Apply calls, it moves the ring index and fill that all
// bins share.
void TKoBinDecay::Advance(TKoDecayMode mode, const TKoDecaySetting& setting) {
  if (mode == dmNone) return;
  const std::int32_t length = std::clamp(setting.HistoryLength, 1, Rows());
  if (++FIndex >= length) FIndex = 0;
  FFill = std::min(FFill + 1, length);
}

std::int32_t TKoBinDecay::Apply(std::int32_t k, TKoDecayMode mode, const TKoDecaySetting& setting, std::int32_t v) {
  const auto bin = static_cast<std::size_t>(k);
  float& d = FDecayed[bin];
  switch (mode) {
    case dmStepUp:
      d *= setting.Factor;
      if (static_cast<float>(v) >= d)
        d = static_cast<float>(v);
      else
        v = static_cast<std::int32_t>(d);
      return v;
    case dmExponential:
      d = d * setting.Factor + (1.0f - setting.Factor) * static_cast<float>(v);
      return static_cast<std::int32_t>(std::floor(d));
    case dmUniform: {
      auto& slot = FHistory[static_cast<std::size_t>(FIndex)][bin];
      FSums[bin] += v - slot;
      slot = v;
      // The max guards against division by zero when Apply runs before any Advance.
      return static_cast<std::int32_t>(FSums[bin] / std::max(FFill, 1));
    }
    default: return v;
  }
}

// ---- FFT framing --------------------------------------------------------------------------

namespace {

// Returns the smallest order whose power reaches the argument: 1024 gives 10, and a non-power such
// as 1000 also rounds up to 10.
std::int32_t Log2Of(std::int32_t powerOfTwo) {
  std::int32_t order = 0;
  while ((1 << order) < powerOfTwo) ++order;
  return order;
}

} // namespace

TKoFFTFrame::TKoFFTFrame() : FWindowTable(MaxLength), FWork(MaxLength + 1), FOutput(MaxLength) {}

TKoFFTFrame::~TKoFFTFrame() { KoFFT::DoneFFT(FRecord); }

// Clamps to 8..MaxLength, then rounds down to a power of two: 1000 gives 512.
std::int32_t TKoFFTFrame::ClampLength(std::int32_t value) {
  value = std::clamp(value, 8, MaxLength);
  std::int32_t p = 1;
  while (p * 2 <= value) p *= 2;
  return p;
}

// Rebuilds the FFT record and the window table for the new order and zeroes the work and output
// buffers; length should be a power of two, as ClampLength yields.
void TKoFFTFrame::SetLength(std::int32_t length, TKoFFTWindow window) {
  FLength = length;
  KoFFT::DoneFFT(FRecord);
  FRecord = KoFFT::InitFFT(Log2Of(length));
  SetWindow(window);
  std::fill(FWork.begin(), FWork.end(), 0.0f);
  ClearOutput();
}

void TKoFFTFrame::SetWindow(TKoFFTWindow window) {
  FWindow = window;
  KoFFT::FillWindowTable(FWindowTable.data(), window, Log2Of(FLength));
}

void TKoFFTFrame::Transform() {
  // The work buffer has one slot past MaxLength, and the slot just past FLength is zeroed before
  // the real FFT runs.
  FWork[static_cast<std::size_t>(FLength)] = 0.0f;
  KoFFT::DoRealFFT(FRecord, FWork.data(), 1);
  // Each result is divided by half the length; a length of 512 divides by 256.
  const float scale = static_cast<float>(FLength / 2);
  for (std::int32_t i = 0; i < FLength; ++i) {
    // Clamped: loud DC or emphasised input would wrap the 16-bit value.
    const float v = std::clamp(FWork[static_cast<std::size_t>(i)] / scale, -32768.0f, 32767.0f);
    FOutput[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v);
  }
}

void TKoFFTFrame::ClearOutput() { std::fill(FOutput.begin(), FOutput.end(), 0); }
