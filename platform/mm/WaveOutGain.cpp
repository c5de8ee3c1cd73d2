/*
 * Keeps the process-wide mixer gain in one atomic 64-bit word and scales PCM blocks in place by
 * it. SetWaveOutGain packs the gain and stores it with release; WaveOutGain loads with acquire and
 * unpacks. ApplyWaveOutGain takes an already unpacked value, so one gain covers a whole block.
 */
#include "platform/mm/WaveOutGain.h"

#include <algorithm>
#include <atomic>

namespace {

inline constexpr std::int64_t kFullVolume = 65535;

// One word, so a device thread never sees half of a change.
std::atomic<std::uint64_t>& GainWord() {
  // Bits 0-15 hold Left, bits 16-31 Right and bit 32 Mute; the start value is full volume on both
  // channels, unmuted.
  static std::atomic<std::uint64_t> word{0xFFFF | (0xFFFFull << 16)};
  return word;
}

std::uint64_t Pack(const TWaveOutGain& gain) {
  return gain.Left | (static_cast<std::uint64_t>(gain.Right) << 16) | (gain.Mute ? 1ull << 32 : 0);
}

TWaveOutGain Unpack(std::uint64_t word) {
  TWaveOutGain gain;
  gain.Left = static_cast<std::uint16_t>(word & 0xFFFF);
  gain.Right = static_cast<std::uint16_t>((word >> 16) & 0xFFFF);
  gain.Mute = ((word >> 32) & 1) != 0;
  return gain;
}

// value * volume / 65535, rounded half away from zero.
std::int64_t Scale(std::int64_t value, std::int64_t volume) {
  const std::int64_t product = value * volume;
  const std::int64_t half = kFullVolume / 2;
  // Division truncates toward zero, so adding or subtracting 32767 first rounds it: -3 at volume
  // 32768 gives (-98304 - 32767) / 65535 = -2. The result is never larger in size than value, so
  // it fits the sample type again.
  return product >= 0 ? (product + half) / kFullVolume : (product - half) / kFullVolume;
}

void Scale16(unsigned char* sample, std::int64_t volume) {
  const auto value = static_cast<std::int16_t>(sample[0] | (sample[1] << 8));
  const auto scaled = static_cast<std::uint16_t>(static_cast<std::int16_t>(Scale(value, volume)));
  sample[0] = static_cast<unsigned char>(scaled & 0xFF);
  sample[1] = static_cast<unsigned char>(scaled >> 8);
}

// 8-bit samples are unsigned around 128: 0 at volume 32768 becomes 128 - 64 = 64.
void Scale8(unsigned char* sample, std::int64_t volume) {
  *sample = static_cast<unsigned char>(128 + Scale(static_cast<std::int64_t>(*sample) - 128, volume));
}

} // namespace

TWaveOutGain WaveOutGain() noexcept { return Unpack(GainWord().load(std::memory_order_acquire)); }

void SetWaveOutGain(const TWaveOutGain& gain) noexcept {
  GainWord().store(Pack(gain), std::memory_order_release);
}

void ApplyWaveOutGain(const TWaveOutGain& gain, char* data, std::int64_t frames, std::int32_t bitsPerSample,
                      std::int32_t channels) noexcept {
  // Unity gain, no channels or an unsupported sample depth leave the data untouched.
  if (gain.Unity() || channels < 1 || (bitsPerSample != 8 && bitsPerSample != 16)) return;
  std::int64_t volumes[2] = {gain.Left, gain.Right};
  if (channels == 1) volumes[0] = std::max(gain.Left, gain.Right);
  if (gain.Mute) volumes[0] = volumes[1] = 0;
  const std::int32_t bytes = bitsPerSample / 8;
  auto* sample = reinterpret_cast<unsigned char*>(data);
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    for (std::int32_t channel = 0; channel < channels; ++channel, sample += bytes) {
      // The index is capped at 1, so with more than two channels every channel after the first
      // uses the Right volume.
      const std::int64_t volume = volumes[std::min(channel, 1)];
      if (bytes == 2) Scale16(sample, volume);
      else Scale8(sample, volume);
    }
  }
}
