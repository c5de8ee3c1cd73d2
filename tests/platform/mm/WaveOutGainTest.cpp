/*
 * Checks that ApplyWaveOutGain scales samples in place. Signed 16-bit samples are scaled around
 * zero and unsigned 8-bit ones around 128, each channel by its own volume from 0 to 65535. Mute
 * gives silence, and mono follows the louder of the two volumes.
 */
#include "platform/mm/WaveOutGain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two's complement, low byte first: -3 becomes the bytes 0xFD, 0xFF.
std::string Le16(std::vector<int> samples) {
  std::string bytes;
  for (const int s : samples) {
    bytes += static_cast<char>(s & 0xFF);
    bytes += static_cast<char>((s >> 8) & 0xFF);
  }
  return bytes;
}

std::string U8(std::vector<int> samples) {
  std::string bytes;
  for (const int s : samples) bytes += static_cast<char>(s);
  return bytes;
}

TEST(WaveOutGain, ScalesEachChannelAndRoundsToTheNearestSample) {
  struct Case {
    const char* Name;
    TWaveOutGain Gain;
    int Bits;
    int Channels;
    std::string In;
    std::string Out;
  };
  // Rounding, half scale: 32767 * 32768 / 65535 is about 16383.75, giving 16384, and 3 gives about
  // 1.5, giving 2. In 8-bit, 0 lies 128 below the middle and becomes 128 - 64 = 64.
  const Case cases[] = {
      {"full volume leaves the extremes",
       {65535, 65535, false},
       16,
       2,
       Le16({-32768, 32767}),
       Le16({-32768, 32767})},
      {"half of the extremes",
       {32768, 32768, false},
       16,
       2,
       Le16({-32768, 32767, 3, -3}),
       Le16({-16384, 16384, 2, -2})},
      {"per channel", {65535, 0, false}, 16, 2, Le16({1000, 1000, -7, -7}), Le16({1000, 0, -7, 0})},
      {"mono takes the louder volume", {0, 32768, false}, 16, 1, Le16({1000, -1000}), Le16({500, -500})},
      {"muted 16-bit is zero", {65535, 65535, true}, 16, 2, Le16({1234, -1234}), Le16({0, 0})},
      {"8-bit scales around its middle",
       {32768, 32768, false},
       8,
       2,
       U8({0, 255, 128, 129}),
       U8({64, 192, 128, 129})},
      {"muted 8-bit is the middle", {65535, 65535, true}, 8, 1, U8({0, 255, 7}), U8({128, 128, 128})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string data = c.In;
    // Whole frames in the input: for example, 8 bytes of 16-bit stereo are 8 / (2 * 2) = 2 frames.
    const auto frames = static_cast<std::int64_t>(data.size()) / (c.Bits / 8 * c.Channels);
    ApplyWaveOutGain(c.Gain, data.data(), frames, c.Bits, c.Channels);
    EXPECT_EQ(data, c.Out);
  }
}

} // namespace
