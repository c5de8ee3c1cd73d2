#pragma once
// A device without sound: it plays at the format's rate against the
// monotonic clock, or, unpaced, hears every frame as soon as it gets it.

#include "platform/mm/WaveDevice.h"

#include <chrono>
#include <cstdint>

class TNullWaveDevice : public TWaveDevice {
public:
  TNullWaveDevice(const WAVEFORMATEX& format, bool paced);

  MMRESULT Writable(std::int64_t& frames) override;
  MMRESULT Write(const char* data, std::int64_t frames, std::int64_t& accepted) override;
  MMRESULT Pending(std::int64_t& frames) override;
  void Drop() override;
  MMRESULT Finish() override { return MMSYSERR_NOERROR; }
  std::chrono::microseconds PollInterval(std::int64_t framesAhead) const override;

protected:
  using TClock = std::chrono::steady_clock;

  // Hooks for a device that keeps what it plays: bytes taken, bytes heard
  // (the oldest taken ones), and the unheard bytes thrown away.
  virtual void Accepted(const char* /*data*/, std::int64_t /*bytes*/) {}
  virtual void Heard(std::int64_t /*bytes*/) {}
  virtual void Dropped() {}
  // Brings the heard count up to now.
  void Advance(TClock::time_point now);

  std::int32_t BlockAlign() const { return FBlockAlign; }

private:
  const std::int32_t FBlockAlign;
  const std::int64_t FRate;
  const bool FPaced;
  std::int64_t FWritten = 0;
  std::int64_t FHeard = 0;
  // Rate * nanoseconds not yet worth a whole frame, so no time is lost to rounding.
  std::int64_t FCarry = 0;
  TClock::time_point FLast;
};
