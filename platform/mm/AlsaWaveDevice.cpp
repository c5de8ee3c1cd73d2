#include "platform/mm/AlsaWaveDevice.h"

#include "platform/mm/SoundSystemMessages.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>

namespace {

// Enough sound ahead to ride out a busy machine, short enough for a pause or
// a reset to be heard at once.
inline constexpr unsigned kBufferUs = 200000;
inline constexpr unsigned kPeriodUs = 25000;

struct THwParamsFree {
  void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
struct TSwParamsFree {
  void operator()(snd_pcm_sw_params_t* p) const { snd_pcm_sw_params_free(p); }
};

MMRESULT SetHardware(snd_pcm_t* pcm, const WAVEFORMATEX& format, snd_pcm_uframes_t& periodFrames,
                     snd_pcm_uframes_t& bufferFrames) {
  snd_pcm_hw_params_t* raw = nullptr;
  if (snd_pcm_hw_params_malloc(&raw) < 0) return MMSYSERR_NOMEM;
  const std::unique_ptr<snd_pcm_hw_params_t, THwParamsFree> hw(raw);
  if (snd_pcm_hw_params_any(pcm, raw) < 0) return MMSYSERR_NODRIVER;
  const snd_pcm_format_t sampleFormat =
      format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
  if (snd_pcm_hw_params_set_rate_resample(pcm, raw, 1) < 0 ||
      snd_pcm_hw_params_set_access(pcm, raw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      snd_pcm_hw_params_set_format(pcm, raw, sampleFormat) < 0 ||
      snd_pcm_hw_params_set_channels(pcm, raw, format.nChannels) < 0 ||
      snd_pcm_hw_params_set_rate(pcm, raw, format.nSamplesPerSec, 0) < 0)
    return WAVERR_BADFORMAT;
  // Wishes only: a PCM that cannot meet them keeps its own sizes.
  unsigned bufferUs = kBufferUs;
  unsigned periodUs = kPeriodUs;
  int dir = 0;
  snd_pcm_hw_params_set_buffer_time_near(pcm, raw, &bufferUs, &dir);
  snd_pcm_hw_params_set_period_time_near(pcm, raw, &periodUs, &dir);
  if (snd_pcm_hw_params(pcm, raw) < 0) return MMSYSERR_NODRIVER;
  if (snd_pcm_hw_params_get_period_size(raw, &periodFrames, &dir) < 0) periodFrames = 0;
  if (snd_pcm_hw_params_get_buffer_size(raw, &bufferFrames) < 0) bufferFrames = 0;
  return MMSYSERR_NOERROR;
}

MMRESULT SetSoftware(snd_pcm_t* pcm, snd_pcm_uframes_t periodFrames) {
  snd_pcm_sw_params_t* raw = nullptr;
  if (snd_pcm_sw_params_malloc(&raw) < 0) return MMSYSERR_NOMEM;
  const std::unique_ptr<snd_pcm_sw_params_t, TSwParamsFree> sw(raw);
  // Play from the first frame: the handle writes all it has in one go, and a
  // short sound must not wait for a full buffer.
  if (snd_pcm_sw_params_current(pcm, raw) < 0 || snd_pcm_sw_params_set_start_threshold(pcm, raw, 1) < 0 ||
      snd_pcm_sw_params_set_avail_min(pcm, raw, std::max<snd_pcm_uframes_t>(periodFrames, 1)) < 0 ||
      snd_pcm_sw_params(pcm, raw) < 0)
    return MMSYSERR_NODRIVER;
  return MMSYSERR_NOERROR;
}

} // namespace

std::unique_ptr<TAlsaWaveDevice> TAlsaWaveDevice::Open(const std::string& name, const WAVEFORMATEX& format,
                                                       MMRESULT& result) {
  const TSoundSystemMessageScope messages;
  snd_pcm_t* pcm = nullptr;
  // Non-blocking: a busy device fails at once, and no write ever waits.
  const int err = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) {
    result = err == -EBUSY ? MMSYSERR_ALLOCATED : MMSYSERR_NODRIVER;
    return nullptr;
  }
  snd_pcm_uframes_t periodFrames = 0;
  snd_pcm_uframes_t bufferFrames = 0;
  result = SetHardware(pcm, format, periodFrames, bufferFrames);
  if (result == MMSYSERR_NOERROR) result = SetSoftware(pcm, periodFrames);
  if (result == MMSYSERR_NOERROR && snd_pcm_prepare(pcm) < 0) result = MMSYSERR_NODRIVER;
  if (result != MMSYSERR_NOERROR) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::unique_ptr<TAlsaWaveDevice>(
      new TAlsaWaveDevice(pcm, format.nSamplesPerSec, periodFrames, bufferFrames));
}

bool TAlsaWaveDevice::Probe(const std::string& name) {
  const TSoundSystemMessageScope messages;
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  snd_pcm_close(pcm);
  return true;
}

TAlsaWaveDevice::TAlsaWaveDevice(snd_pcm_t* pcm, unsigned rate, unsigned long periodFrames,
                                 unsigned long bufferFrames)
    : FPcm(pcm), FRate(rate), FPeriodFrames(periodFrames), FBufferFrames(bufferFrames) {}

TAlsaWaveDevice::~TAlsaWaveDevice() {
  snd_pcm_drop(FPcm);
  snd_pcm_close(FPcm);
}

MMRESULT TAlsaWaveDevice::Recover(int error) {
  if (error != -EPIPE && error != -ESTRPIPE && error != -EINTR) return MMSYSERR_NODRIVER;
  return snd_pcm_recover(FPcm, error, 1) < 0 ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
}

MMRESULT TAlsaWaveDevice::Writable(std::int64_t& frames) {
  frames = 0;
  snd_pcm_sframes_t avail = snd_pcm_avail_update(FPcm);
  if (avail < 0) {
    const MMRESULT result = Recover(static_cast<int>(avail));
    if (result != MMSYSERR_NOERROR) return result;
    avail = snd_pcm_avail_update(FPcm);
    if (avail < 0) return MMSYSERR_NODRIVER;
  }
  frames = avail;
  return MMSYSERR_NOERROR;
}

MMRESULT TAlsaWaveDevice::Write(const char* data, std::int64_t frames, std::int64_t& accepted) {
  accepted = 0;
  const snd_pcm_sframes_t written = snd_pcm_writei(FPcm, data, static_cast<snd_pcm_uframes_t>(frames));
  if (written == -EAGAIN) return MMSYSERR_NOERROR;
  // After a recovered underrun nothing was taken: the same frames come again.
  if (written < 0) return Recover(static_cast<int>(written));
  accepted = written;
  return MMSYSERR_NOERROR;
}

MMRESULT TAlsaWaveDevice::Pending(std::int64_t& frames) {
  frames = 0;
  snd_pcm_sframes_t delay = 0;
  const int err = snd_pcm_delay(FPcm, &delay);
  // An underrun means everything written has been played.
  if (err < 0) return Recover(err);
  frames = std::max<snd_pcm_sframes_t>(delay, 0);
  return MMSYSERR_NOERROR;
}

void TAlsaWaveDevice::Drop() {
  snd_pcm_drop(FPcm);
  snd_pcm_prepare(FPcm);
}

std::chrono::microseconds TAlsaWaveDevice::PollInterval(std::int64_t framesAhead) const {
  const std::int64_t rate = std::max(FRate, 1u);
  const std::int64_t aheadUs = std::max<std::int64_t>(framesAhead, 0) * 1000000 / rate;
  // Sleep until the next buffer is due, but look again before the PCM has
  // played half of what it holds, so it never runs dry while data waits.
  // (A write that the PCM needs sooner wakes the thread; see WaveOutHandle.)
  const std::int64_t fillFrames = std::max<std::int64_t>(FBufferFrames, 2 * FPeriodFrames);
  const std::int64_t halfBufferUs = fillFrames * 500000 / rate;
  return std::chrono::microseconds(
      std::clamp<std::int64_t>(aheadUs, 1000, std::max<std::int64_t>(halfBufferUs, 2000)));
}
