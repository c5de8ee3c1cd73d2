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

// A format no PCM stage takes: MS ADPCM.
inline const WAVEFORMATEX& AdpcmFormat() {
  static const WAVEFORMATEX f = WithTag(Pcm(16, 2, 22050), 2);
  return f;
}

// What a stage that takes PCM only must do with a format: raise "Invalid
// WaveFormat" for coded and 24-bit formats, take 8- and 16-bit PCM and no
// format at all, and take anything while designing.
struct TPcmOnlyCase {
  const WAVEFORMATEX* Format;
  bool Designing;
  bool Raises;
};

inline const std::vector<TPcmOnlyCase>& PcmOnlyCases() {
  static const WAVEFORMATEX wide = Pcm(24, 2, 44100), pcm8 = Pcm(8, 1, 8000), pcm16 = Pcm(16, 2, 44100);
  static const std::vector<TPcmOnlyCase> cases = {{&AdpcmFormat(), false, true}, {&wide, false, true},
                                                  {&pcm8, false, false},         {&pcm16, false, false},
                                                  {nullptr, false, false},       {&AdpcmFormat(), true, false}};
  return cases;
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
