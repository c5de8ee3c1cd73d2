#pragma once
// The sound devices behind the wave-out calls and the choice among them.
//
// A device takes whole sample frames and tells how many of those it has not
// played yet; the wave-out handle (WaveOutHandle.h) does the queueing, the
// completion and the positions on top of that. Calls on one device never
// overlap (the handle serialises them) and never block.

#include "platform/mm/MMSystem.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TWaveDevice {
public:
  TWaveDevice() = default;
  TWaveDevice(const TWaveDevice&) = delete;
  TWaveDevice& operator=(const TWaveDevice&) = delete;
  virtual ~TWaveDevice() = default;

  // Frames the device takes at once.
  virtual MMRESULT Writable(std::int64_t& frames) = 0;
  // Takes up to frames frames of interleaved samples; accepted says how many.
  virtual MMRESULT Write(const char* data, std::int64_t frames, std::int64_t& accepted) = 0;
  // Frames written and not yet heard.
  virtual MMRESULT Pending(std::int64_t& frames) = 0;
  // Throws away every frame not yet heard and falls silent.
  virtual void Drop() = 0;
  // Completes the output (closes a file) before the device is freed.
  virtual MMRESULT Finish() = 0;
  // How long the handle may leave the device alone while framesAhead frames
  // are still to be heard before the next buffer is done.
  virtual std::chrono::microseconds PollInterval(std::int64_t framesAhead) const = 0;
};

enum TWaveDeviceKind : std::uint8_t { wdkNone, wdkInvalid, wdkAlsa, wdkNull, wdkCapture };

// One device as TUNEBARN_AUDIO names it: "null", "null:fast", "capture:FILE",
// "capture-fast:FILE" or an ALSA PCM name.
struct TWaveDeviceSpec {
  TWaveDeviceKind Kind = wdkNone;
  // Paced devices play at the format's rate; the fast ones as fast as fed.
  bool Paced = true;
  // The ALSA PCM name or the capture file.
  std::string Name;

  bool operator==(const TWaveDeviceSpec&) const = default;
};

inline constexpr const char* kAudioEnvVar = "TUNEBARN_AUDIO";

// wdkNone for an empty text; wdkInvalid for a capture without a file or an
// unknown null variant.
TWaveDeviceSpec ParseWaveDeviceSpec(const std::string& text);

// The devices in id order: the override when TUNEBARN_AUDIO names one, else
// the ALSA default PCM (when it opened at the first look) and the null device.
std::vector<TWaveDeviceSpec> WaveDeviceSpecs();

// The product name shown for a device, at most 31 bytes.
std::string WaveDeviceProductName(const TWaveDeviceSpec& spec);

// Answers whether a device of ours plays the format.
bool IsPlayableWaveFormat(const WAVEFORMATEX& format) noexcept;

// Opens the device for a playable format; nullptr and result on failure.
std::unique_ptr<TWaveDevice> OpenWaveDevice(const TWaveDeviceSpec& spec, const WAVEFORMATEX& format,
                                            MMRESULT& result);
