#include "platform/mm/NullWaveDevice.h"

#include <algorithm>
#include <limits>

namespace {

inline constexpr std::int64_t kNsPerSecond = 1000000000;
// A longer gap between two looks (a stopped process) is not made up for;
// it also keeps rate * nanoseconds far from overflowing.
inline constexpr std::int64_t kMaxStepNs = 10 * kNsPerSecond;

} // namespace

TNullWaveDevice::TNullWaveDevice(const WAVEFORMATEX& format, bool paced)
    : FBlockAlign(format.nBlockAlign), FRate(format.nSamplesPerSec), FPaced(paced), FLast(TClock::now()) {}

MMRESULT TNullWaveDevice::Writable(std::int64_t& frames) {
  frames = std::numeric_limits<std::int32_t>::max();
  return MMSYSERR_NOERROR;
}

MMRESULT TNullWaveDevice::Write(const char* data, std::int64_t frames, std::int64_t& accepted) {
  const auto now = TClock::now();
  Advance(now);
  FWritten += frames;
  Accepted(data, frames * FBlockAlign);
  if (!FPaced) Advance(now);
  accepted = frames;
  return MMSYSERR_NOERROR;
}

MMRESULT TNullWaveDevice::Pending(std::int64_t& frames) {
  Advance(TClock::now());
  frames = FWritten - FHeard;
  return MMSYSERR_NOERROR;
}

// Drops from the point last reported heard: counting frames heard since
// then would lose them from the stream the caller replays after a pause.
void TNullWaveDevice::Drop() {
  FWritten = FHeard;
  FCarry = 0;
  Dropped();
}

std::chrono::microseconds TNullWaveDevice::PollInterval(std::int64_t framesAhead) const {
  using std::chrono::microseconds;
  if (!FPaced || FRate <= 0) return microseconds(1000);
  const std::int64_t us = (std::max<std::int64_t>(framesAhead, 0) * 1000000 + FRate - 1) / FRate;
  return microseconds(std::clamp<std::int64_t>(us, 200, 100000));
}

void TNullWaveDevice::Advance(TClock::time_point now) {
  const std::int64_t elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now - FLast).count();
  FLast = now;
  if (FHeard == FWritten) return; // idle time is not credited to later frames
  std::int64_t heard = FWritten;
  if (FPaced) {
    FCarry += std::clamp<std::int64_t>(elapsedNs, 0, kMaxStepNs) * FRate;
    heard = std::min(FWritten, FHeard + FCarry / kNsPerSecond);
    FCarry %= kNsPerSecond;
  }
  if (heard == FHeard) return;
  const std::int64_t bytes = (heard - FHeard) * FBlockAlign;
  FHeard = heard;
  if (FHeard == FWritten) FCarry = 0;
  Heard(bytes);
}
