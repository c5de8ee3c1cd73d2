#pragma once
// The gain the software mixer puts on everything our wave-out devices play:
// a volume per channel (0..65535, 65535 leaving the samples as they are)
// and a mute. Process-wide; the device threads read it for every block they
// pass on, so a change is heard after what the sound device already holds.

#include <cstdint>

struct TWaveOutGain {
  std::uint16_t Left = 65535;
  std::uint16_t Right = 65535;
  bool Mute = false;

  bool Unity() const { return !Mute && Left == 65535 && Right == 65535; }
  bool operator==(const TWaveOutGain&) const = default;
};

TWaveOutGain WaveOutGain() noexcept;
void SetWaveOutGain(const TWaveOutGain& gain) noexcept;

// Scales whole frames of interleaved PCM in place: 8-bit unsigned or 16-bit
// signed little-endian samples, mono or stereo (mono takes the louder of the
// two volumes). Rounds to the nearest sample value; a muted block becomes
// silence.
void ApplyWaveOutGain(const TWaveOutGain& gain, char* data, std::int64_t frames, std::int32_t bitsPerSample,
                      std::int32_t channels) noexcept;
