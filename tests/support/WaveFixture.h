#pragma once
// Reads a fixture wave file's format record and data for the codec tests.

#include "platform/mm/MMSystem.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wavefixture {

struct TWave {
  // The format record as stored (at least the 18 header bytes), extra bytes included.
  std::vector<std::uint8_t> Format;
  std::vector<std::uint8_t> Data;

  const WAVEFORMATEX* PFormat() const { return reinterpret_cast<const WAVEFORMATEX*>(Format.data()); }
  WAVEFORMATEX* PFormat() { return reinterpret_cast<WAVEFORMATEX*>(Format.data()); }
};

inline std::uint32_t ReadLong(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

// The "fmt " and "data" chunks of a fixture; empty when missing.
inline TWave LoadWave(const std::string& name) {
  const std::string bytes = testsupport::ReadFileBytes(testsupport::Fixture(name));
  TWave wave;
  for (std::size_t pos = 12; pos + 8 <= bytes.size();) {
    const std::string id = bytes.substr(pos, 4);
    const std::size_t size = std::min<std::size_t>(ReadLong(bytes, pos + 4), bytes.size() - pos - 8);
    const auto* body = reinterpret_cast<const std::uint8_t*>(bytes.data() + pos + 8);
    if (id == "fmt ") wave.Format.assign(body, body + size);
    if (id == "data") wave.Data.assign(body, body + size);
    pos += 8 + size + (size & 1);
  }
  if (wave.Format.size() < sizeof(WAVEFORMATEX)) wave.Format.resize(sizeof(WAVEFORMATEX), 0);
  return wave;
}

inline std::vector<std::int16_t> Samples16(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return samples;
}

} // namespace wavefixture
