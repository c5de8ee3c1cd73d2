#pragma once
// Writes 16-bit stereo RIFF WAVE files from a sample generator, for tests
// and benchmarks that play generated sound.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>

namespace wavewriter {

inline void PutLE(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// frames sample frames at rate; sample(i, channel) gives each value.
inline void WriteStereo16(const std::string& path, std::uint32_t rate, std::uint32_t frames,
                          const std::function<std::int16_t(std::uint32_t frame, int channel)>& sample) {
  std::string data;
  data.reserve(static_cast<std::size_t>(frames) * 4);
  for (std::uint32_t i = 0; i < frames; ++i)
    for (int channel = 0; channel < 2; ++channel) PutLE(data, static_cast<std::uint16_t>(sample(i, channel)), 2);
  std::string file = "RIFF";
  PutLE(file, static_cast<std::uint32_t>(36 + data.size()), 4);
  file += "WAVEfmt ";
  PutLE(file, 16, 4);
  PutLE(file, 1, 2);
  PutLE(file, 2, 2);
  PutLE(file, rate, 4);
  PutLE(file, rate * 4, 4);
  PutLE(file, 4, 2);
  PutLE(file, 16, 2);
  file += "data";
  PutLE(file, static_cast<std::uint32_t>(data.size()), 4);
  file += data;
  std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
}

// A sine at 44100 Hz with its own peak per channel.
inline void WriteSine(const std::string& path, double seconds, double frequency, double left, double right) {
  const std::uint32_t rate = 44100;
  WriteStereo16(path, rate, static_cast<std::uint32_t>(seconds * rate), [&](std::uint32_t i, int channel) {
    const double s = std::sin(2 * std::numbers::pi * frequency * i / rate);
    return static_cast<std::int16_t>(std::lround(s * (channel == 0 ? left : right)));
  });
}

} // namespace wavewriter
