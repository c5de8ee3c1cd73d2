#pragma once
// A device on an ALSA playback PCM. A frame is heard when the PCM's delay
// says so (frames written - delay); underruns are recovered without losing
// what is still to be written.

#include "platform/mm/WaveDevice.h"

#include <memory>
#include <string>

struct _snd_pcm;

class TAlsaWaveDevice : public TWaveDevice {
public:
  // Opens and sets up the PCM; nullptr and result on failure
  // (MMSYSERR_ALLOCATED when busy, WAVERR_BADFORMAT when it cannot play the
  // format, MMSYSERR_NODRIVER otherwise).
  static std::unique_ptr<TAlsaWaveDevice> Open(const std::string& name, const WAVEFORMATEX& format,
                                               MMRESULT& result);
  // Whether the PCM opens at all (opened and closed at once).
  static bool Probe(const std::string& name);
  ~TAlsaWaveDevice() override;

  MMRESULT Writable(std::int64_t& frames) override;
  MMRESULT Write(const char* data, std::int64_t frames, std::int64_t& accepted) override;
  MMRESULT Pending(std::int64_t& frames) override;
  void Drop() override;
  MMRESULT Finish() override { return MMSYSERR_NOERROR; }
  std::chrono::microseconds PollInterval(std::int64_t framesAhead) const override;

private:
  TAlsaWaveDevice(_snd_pcm* pcm, unsigned rate, unsigned long periodFrames, unsigned long bufferFrames);
  // After an underrun or a suspend; anything else is a failed device.
  MMRESULT Recover(int error);

  _snd_pcm* FPcm;
  const unsigned FRate;
  const unsigned long FPeriodFrames;
  const unsigned long FBufferFrames;
};
