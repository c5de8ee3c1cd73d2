#include "audio/KoFade.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

constexpr int kLevelShift = 14;

struct TLayout {
  std::int32_t SampleBytes = 0;
  std::int32_t Channels = 0;
  std::int32_t FrameBytes() const { return SampleBytes * Channels; }
};

bool GetLayout(const WAVEFORMATEX* format, TLayout& layout) {
  if (format == nullptr || format->wFormatTag != WAVE_FORMAT_PCM) return false;
  if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) return false;
  if (format->nChannels != 1 && format->nChannels != 2) return false;
  layout.SampleBytes = format->wBitsPerSample / 8;
  layout.Channels = format->nChannels;
  return true;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}

// The first frame boundary at or after position.
std::int64_t FrameAtOrAfter(std::int64_t position, std::int64_t frameBytes) {
  const std::int64_t frame = FloorDiv(position, frameBytes);
  return frame * frameBytes == position ? frame : frame + 1;
}

std::int32_t Saturate32(__int128 v) {
  return static_cast<std::int32_t>(std::clamp<__int128>(v, std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()));
}

// One channel's level moving in whole units from Origin to Target over Span
// frames: after each frame it moves by |Target - Origin| div Span, and one
// unit more whenever an error term that starts at Span div 2 and loses the
// remainder each frame falls below 0 (it then gets Span back). It reaches
// Target exactly after Span frames. The level after j frames has a closed
// form, so a fade can resume at any frame and stay on the same steps.
class TRamp {
public:
  TRamp(std::int32_t origin, std::int32_t target, std::int64_t span)
      : FOrigin(origin), FSign(target < origin ? -1 : 1), FSpan(span) {
    const std::int64_t distance =
        target >= origin ? std::int64_t{target} - origin : std::int64_t{origin} - target;
    FStep = distance / span;
    FRemainder = distance % span;
  }

  // The level after j frames (0 <= j <= Span).
  std::int64_t LevelAt(std::int64_t j) const { return FOrigin + FSign * (j * FStep + ExtraUnits(j)); }

  // Makes Level() the level after j frames, ready for Next().
  void Seek(std::int64_t j) {
    const __int128 extra = ExtraUnits(j);
    FLevel = LevelAt(j);
    FError = static_cast<std::int64_t>(FSpan / 2 - static_cast<__int128>(j) * FRemainder + extra * FSpan);
  }
  std::int64_t Level() const { return FLevel; }
  void Next() {
    FLevel += FSign * FStep;
    FError -= FRemainder;
    if (FError < 0) {
      FError += FSpan;
      FLevel += FSign;
    }
  }

private:
  // How often the error term has fallen below 0 after j frames.
  std::int64_t ExtraUnits(std::int64_t j) const {
    const __int128 numerator = static_cast<__int128>(j) * FRemainder - FSpan / 2 + FSpan - 1;
    return static_cast<std::int64_t>(numerator / FSpan);
  }

  std::int64_t FOrigin;
  std::int64_t FSign;
  std::int64_t FSpan;
  std::int64_t FStep = 0;
  std::int64_t FRemainder = 0;
  std::int64_t FLevel = 0;
  std::int64_t FError = 0;
};

// A sample scaled by level (16384 = unchanged), held to the sample range.
std::int32_t Scale(std::int32_t sample, std::int64_t level, std::int32_t low, std::int32_t high,
                   bool& clipped) {
  const std::int64_t v = (sample * level) >> kLevelShift;
  if (v < low || v > high) {
    clipped = true;
    return v < low ? low : high;
  }
  return static_cast<std::int32_t>(v);
}

// The samples of one channel of `frames` interleaved frames, as centred
// values: 8-bit data is unsigned around 128, 16-bit data signed little-endian.
class TChannelSamples {
public:
  TChannelSamples(std::uint8_t* data, const TLayout& layout, std::int32_t channel, std::int64_t frames)
      : FData(data + channel * layout.SampleBytes), FLayout(layout), FFrames(frames) {}

  std::int64_t Frames() const { return FFrames; }
  bool Wide() const { return FLayout.SampleBytes == 2; }
  std::int32_t Get(std::int64_t k) const {
    const std::uint8_t* p = At(k);
    return Wide() ? static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8))) : p[0] - 128;
  }
  void Put(std::int64_t k, std::int32_t v) {
    std::uint8_t* p = At(k);
    if (Wide()) {
      p[0] = static_cast<std::uint8_t>(v);
      p[1] = static_cast<std::uint8_t>(v >> 8);
    } else {
      p[0] = static_cast<std::uint8_t>(v + 128);
    }
  }
  std::int32_t Low() const { return Wide() ? -32768 : -128; }
  std::int32_t High() const { return Wide() ? 32767 : 127; }

private:
  std::uint8_t* At(std::int64_t k) const { return FData + k * FLayout.FrameBytes(); }

  std::uint8_t* FData;
  TLayout FLayout;
  std::int64_t FFrames;
};

// Runs one channel of a span: frames j0 .. j0 + Frames() - 1 of the fade
// from origin to target over span frames.
bool RampChannel(TChannelSamples samples, std::int32_t origin, std::int32_t target, std::int64_t span,
                 std::int64_t j0) {
  bool clipped = false;
  if (origin == target) {
    if (origin == KoFade::UnityLevel) return false;
    for (std::int64_t k = 0; k < samples.Frames(); ++k)
      samples.Put(k, origin == 0 ? 0 : Scale(samples.Get(k), origin, samples.Low(), samples.High(), clipped));
    return clipped;
  }
  TRamp ramp(origin, target, span);
  ramp.Seek(j0);
  for (std::int64_t k = 0; k < samples.Frames(); ++k, ramp.Next())
    samples.Put(k, Scale(samples.Get(k), ramp.Level(), samples.Low(), samples.High(), clipped));
  return clipped;
}

} // namespace

// ---- TKoFadeList -------------------------------------------------------------

void TKoFadeList::Assign(TPersistent* source) {
  if (source == this) return;
  if (source == nullptr) {
    Clear();
    return;
  }
  const auto* other = dynamic_cast<const TKoFadeList*>(source);
  if (other == nullptr) {
    AssignFromEnvelope(source);
    return;
  }
  Clear();
  SetCapacity(other->Count());
  for (const TKoFadePoint* p = other->Begin(); p != other->End(); ++p) {
    TKoFadePoint point = *p;
    point.Reserved = 0;
    Add(point);
  }
}

namespace {

std::atomic<KoFade::TEnvelopeExchange> FromEnvelope{nullptr};
std::atomic<KoFade::TEnvelopeExchange> ToEnvelope{nullptr};

} // namespace

void KoFade::SetEnvelopeExchange(TEnvelopeExchange fromEnvelope, TEnvelopeExchange toEnvelope) {
  FromEnvelope = fromEnvelope;
  ToEnvelope = toEnvelope;
}

void TKoFadeList::AssignFromEnvelope(TPersistent* source) {
  const KoFade::TEnvelopeExchange exchange = FromEnvelope;
  if (exchange != nullptr && exchange(*this, source)) return;
  TKoObject::Assign(source);
}

void TKoFadeList::AssignToEnvelope(TPersistent* target) {
  const KoFade::TEnvelopeExchange exchange = ToEnvelope;
  if (exchange != nullptr && exchange(*this, target)) return;
  TKoObject::AssignTo(target);
}

void TKoFadeList::AssignTo(TPersistent* dest) { AssignToEnvelope(dest); }

void TKoFadeList::Clear() { RemoveAll(); }

std::int32_t TKoFadeList::Add(const TKoFadePoint& point) { return InsertRecord(Count(), point); }

const TKoFadePoint& TKoFadeList::GetPoint(std::int32_t index) const {
  CheckIndex(index);
  return At(index);
}

std::int32_t TKoFadeList::IndexAfter(std::int64_t position) const {
  return UpperIndex(position, [](const TKoFadePoint& p) { return p.Position; });
}

std::int32_t TKoFadeList::VolumeAt(std::int64_t position) const {
  const std::int32_t i = std::min(IndexAfter(position), Count() - 1);
  if (i < 1) return 0;
  const TKoFadePoint& a = At(i - 1);
  const TKoFadePoint& b = At(i);
  if (a.Position == b.Position) return 0;
  const __int128 rise = static_cast<__int128>(b.Volume) - a.Volume;
  const __int128 run = static_cast<__int128>(b.Position) - a.Position;
  return Saturate32(a.Volume + rise * (static_cast<__int128>(position) - a.Position) / run);
}

void TKoFadeList::Sort() {
  std::stable_sort(Begin(), End(),
                   [](const TKoFadePoint& a, const TKoFadePoint& b) { return a.Position < b.Position; });
}

// ---- Applying ------------------------------------------------------------------

namespace KoFade {

bool ApplyFades(const WAVEFORMATEX* format, void* buffer, std::int32_t bytes, TKoFadeList* list) {
  TLayout layout;
  if (list == nullptr || buffer == nullptr || bytes <= 0 || !GetLayout(format, layout)) return false;
  TKoFadeList& fades = *list;
  TKoFadeList::TRampOrigin& ramp = fades.FRamp;
  const std::int64_t frameBytes = layout.FrameBytes();
  auto* data = static_cast<std::uint8_t*>(buffer);
  // The fade in progress continues only from exactly the state the last
  // apply left; any change by the owner starts the next fade afresh.
  bool stateKept = ramp.Valid && ramp.FrameBytes == frameBytes &&
                   ramp.EndPosition == fades.FCurrentPosition && ramp.EndLeft == fades.FCurrentLeft &&
                   ramp.EndRight == fades.FCurrentRight;
  // Buffers start on frame boundaries.
  std::int64_t position = FloorDiv(fades.FCurrentPosition, frameBytes) * frameBytes;
  std::int32_t index = std::max(fades.IndexAfter(position) - 1, 0);
  std::int64_t left = bytes;
  bool clipped = false;
  while (left > 0 && index < fades.Count()) {
    const TKoFadePoint& point = fades.At(index);
    const std::int64_t targetFrame = FrameAtOrAfter(point.Position, frameBytes);
    const std::int64_t n = std::min(left, targetFrame * frameBytes - position);
    if (n > 0) {
      const bool sameFade = stateKept && ramp.Index == index && ramp.TargetPosition == point.Position &&
                            ramp.TargetLeft == point.LeftLevel && ramp.TargetRight == point.RightLevel;
      if (!sameFade) {
        ramp.Index = index;
        ramp.FrameBytes = static_cast<std::int32_t>(frameBytes);
        ramp.Frame = position / frameBytes;
        ramp.Left = fades.FCurrentLeft;
        ramp.Right = fades.FCurrentRight;
        ramp.TargetPosition = point.Position;
        ramp.TargetLeft = point.LeftLevel;
        ramp.TargetRight = point.RightLevel;
      }
      stateKept = true;
      // Both ends lie on frame boundaries, so the fade spans at least one frame.
      const std::int64_t span = std::max<std::int64_t>(targetFrame - ramp.Frame, 1);
      const std::int64_t j0 = position / frameBytes - ramp.Frame;
      const std::int64_t frames = n / frameBytes;
      clipped |= RampChannel(TChannelSamples(data, layout, 0, frames), ramp.Left, point.LeftLevel, span, j0);
      if (layout.Channels == 2)
        clipped |=
            RampChannel(TChannelSamples(data, layout, 1, frames), ramp.Right, point.RightLevel, span, j0);
      fades.FCurrentLeft =
          static_cast<std::int32_t>(TRamp(ramp.Left, point.LeftLevel, span).LevelAt(j0 + frames));
      fades.FCurrentRight =
          static_cast<std::int32_t>(TRamp(ramp.Right, point.RightLevel, span).LevelAt(j0 + frames));
      data += n;
      position += n;
      left -= n;
    }
    if (position >= targetFrame * frameBytes) ++index;
  }
  fades.FCurrentIndex = index;
  fades.FCurrentPosition = position;
  ramp.Valid = stateKept;
  ramp.EndPosition = position;
  ramp.EndLeft = fades.FCurrentLeft;
  ramp.EndRight = fades.FCurrentRight;
  return clipped;
}

} // namespace KoFade

namespace {

const bool registered = [] {
  RegisterClassInfo<TKoFadeList, TKoObject>("TKoFadeList");
  return true;
}();

} // namespace
