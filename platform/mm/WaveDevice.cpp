/*
 * Turns the TUNEBARN_AUDIO text into a device spec, builds the device list in id order, names and
 * format-checks devices, and opens one by dispatching on its kind. WaveDeviceSpecs parses the
 * variable at every call. Without an override, the ALSA default is probed only once per process,
 * so that list keeps its length between calls. OpenWaveDevice then hands the spec to the ALSA,
 * null or capture class.
 */
#include "platform/mm/WaveDevice.h"

#include "platform/mm/AlsaWaveDevice.h"
#include "platform/mm/CaptureWaveDevice.h"
#include "platform/mm/NullWaveDevice.h"
#include "platform/rtl/StrUtils.h"

#include <cstdlib>

namespace {

// 31 bytes leave room for the terminating NUL in the 32-byte szPname.
inline constexpr std::size_t kMaxProductName = 31;
inline constexpr const char* kAlsaDefault = "default";

// The file after a "capture" keyword; wdkInvalid without one.
TWaveDeviceSpec CaptureSpec(const std::string& text, std::size_t prefixLength, bool paced) {
  TWaveDeviceSpec spec;
  spec.Name = text.substr(prefixLength);
  spec.Paced = paced;
  spec.Kind = spec.Name.empty() ? wdkInvalid : wdkCapture;
  return spec;
}

// Cut to at most maxBytes without splitting a UTF-8 sequence.
std::string CutUtf8(std::string text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// Looked at once: opening a PCM can take a while, and the list must not
// change under a caller that counted the devices.
bool AlsaDefaultOpens() {
  static const bool opens = TAlsaWaveDevice::Probe(kAlsaDefault);
  return opens;
}

} // namespace

TWaveDeviceSpec ParseWaveDeviceSpec(const std::string& text) {
  static const std::string kCapture = "capture:";
  static const std::string kCaptureFast = "capture-fast:";
  TWaveDeviceSpec spec;
  if (text.empty()) return spec;
  // The exact names are tested before the "null:" prefix, so "null:fast" is a device but any other
  // "null:" text is invalid. A bare "capture" or "capture-fast" is also invalid rather than taken
  // as an ALSA name.
  if (SameText(text, "null") || SameText(text, "null:fast")) {
    spec.Kind = wdkNull;
    spec.Paced = SameText(text, "null");
  } else if (StartsText("null:", text) || SameText(text, "capture") || SameText(text, "capture-fast")) {
    spec.Kind = wdkInvalid;
  } else if (StartsText(kCapture, text)) {
    spec = CaptureSpec(text, kCapture.size(), true);
  } else if (StartsText(kCaptureFast, text)) {
    spec = CaptureSpec(text, kCaptureFast.size(), false);
  } else {
    // Any other text goes to ALSA unchecked; whether such a PCM exists shows only when
    // OpenWaveDevice runs.
    spec.Kind = wdkAlsa;
    spec.Name = text;
  }
  return spec;
}

std::vector<TWaveDeviceSpec> WaveDeviceSpecs() {
  const char* env = std::getenv(kAudioEnvVar);
  const TWaveDeviceSpec chosen = ParseWaveDeviceSpec(env != nullptr ? env : "");
  // A set variable wins even when it is invalid. The list is then that one wdkInvalid spec, named
  // "Unusable TUNEBARN_AUDIO", and every open of it fails with MMSYSERR_NODRIVER.
  if (chosen.Kind != wdkNone) return {chosen};
  std::vector<TWaveDeviceSpec> specs;
  if (AlsaDefaultOpens()) specs.push_back(TWaveDeviceSpec{wdkAlsa, true, kAlsaDefault});
  // The null device is always appended last, so the list is never empty and device 0 is the ALSA
  // default whenever the probe opened it.
  specs.push_back(TWaveDeviceSpec{wdkNull, true, ""});
  return specs;
}

std::string WaveDeviceProductName(const TWaveDeviceSpec& spec) {
  const std::string pace = spec.Paced ? "" : ", unpaced";
  switch (spec.Kind) {
  case wdkAlsa:
    return CutUtf8("ALSA " + spec.Name, kMaxProductName);
  case wdkNull:
    return "Null output" + pace;
  case wdkCapture:
    return "WAV file capture" + pace;
  default:
    return CutUtf8(std::string("Unusable ") + kAudioEnvVar, kMaxProductName);
  }
}

// nBlockAlign must equal one frame of whole samples: stereo 16-bit needs 2 * 16 / 8 = 4.
bool IsPlayableWaveFormat(const WAVEFORMATEX& format) noexcept {
  return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
         (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) && format.nSamplesPerSec >= 4000 &&
         format.nSamplesPerSec <= 100000 &&
         format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

std::unique_ptr<TWaveDevice> OpenWaveDevice(const TWaveDeviceSpec& spec, const WAVEFORMATEX& format,
                                            MMRESULT& result) {
  // Set first so the null case, which has no failure path, reports success.
  result = MMSYSERR_NOERROR;
  switch (spec.Kind) {
  case wdkAlsa:
    return TAlsaWaveDevice::Open(spec.Name, format, result);
  case wdkNull:
    return std::make_unique<TNullWaveDevice>(format, spec.Paced);
  case wdkCapture:
    return TCaptureWaveDevice::Create(spec.Name, format, spec.Paced, result);
  default:
    result = MMSYSERR_NODRIVER;
    return nullptr;
  }
}
