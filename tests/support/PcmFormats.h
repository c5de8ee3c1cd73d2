#pragma once
// PCM formats and sample bytes for the tests, built here rather than by the
// code under test.

#include "platform/mm/MMSystem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pcmtest {

using TBytes = std::vector<std::uint8_t>;

inline WAVEFORMATEX Pcm(int bits, int channels, DWORD rate) {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = static_cast<WORD>(bits);
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

inline WAVEFORMATEX WithTag(WAVEFORMATEX f, WORD tag) {
  f.wFormatTag = tag;
  return f;
}

inline std::string Describe(const WAVEFORMATEX& f) {
  return "tag " + std::to_string(f.wFormatTag) + " " + std::to_string(f.wBitsPerSample) + "/" +
         std::to_string(f.nChannels) + "/" + std::to_string(f.nSamplesPerSec);
}

// Interleaved samples as stored: 8-bit values 0..255, 16-bit signed little-endian.
inline TBytes Samples(int bits, const std::vector<int>& values) {
  TBytes bytes;
  for (int v : values) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    if (bits == 16) bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return bytes;
}

} // namespace pcmtest
