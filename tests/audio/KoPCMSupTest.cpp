/*
 * Tests for the KoPCMSup helpers: PCM format checks and building, level-crossing search,
 * ChangeRate fixed-point resampling, sample-width conversion and min/max scanning. Pcm builds a
 * WAVEFORMATEX through BuildPCMFormat, and Samples packs sample values into bytes, so cases can be
 * written as sample lists. ChangeRate is checked against a closed form over a grid of layouts,
 * steps, starting phases and buffer sizes. A filled guard zone behind each destination catches any
 * write past the space it was given.
 */
#include "audio/KoPCMSup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace KoPCMSup;

namespace {

// BuildPCMFormat fills every field, so the uninitialised local is fully set before it is returned.
WAVEFORMATEX Pcm(std::int32_t bits, std::int32_t channels, std::int32_t rate = 44100) {
  WAVEFORMATEX f;
  BuildPCMFormat(f, bits, channels, rate);
  return f;
}

// Interleaved sample values as bytes: 8-bit values as stored (0..255),
// 16-bit values signed, little-endian.
std::vector<std::uint8_t> Samples(std::int32_t bits, const std::vector<int>& values) {
  // An 8-bit value is cut to its low byte. A 16-bit value gives its low byte then its high byte,
  // so -1 becomes FF FF.
  std::vector<std::uint8_t> bytes;
  for (int v : values) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    if (bits == 16) bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return bytes;
}

} // namespace

// The cases mark the accepted range: format tag PCM, 8 or 16 bits, 1 or 2 channels, and a rate
// from 4000 to 100000 inclusive (3999 and 100001 fail); a null format is invalid.
TEST(KoPCMSup, IsValidPCMFormat) {
  struct Case {
    WAVEFORMATEX format;
    bool valid;
  };
  WAVEFORMATEX tag2 = Pcm(16, 2);
  tag2.wFormatTag = 2;
  const std::vector<Case> cases = {
      {Pcm(16, 2, 4000), true},  {Pcm(8, 1, 100000), true},
      {Pcm(16, 2, 3999), false}, {Pcm(16, 2, 100001), false},
      {Pcm(24, 2), false},       {Pcm(16, 4), false},
      {Pcm(16, 0), false},       {tag2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsValidPCMFormat(&c.format), c.valid)
        << c.format.wBitsPerSample << " bits, " << c.format.nChannels << " ch, " << c.format.nSamplesPerSec;
  EXPECT_FALSE(IsValidPCMFormat(nullptr));
}

// Fields are preset to non-zero junk to show every one is overwritten. Block align is bits / 8 *
// channels, 16 / 8 * 2 = 4, and bytes per second is rate * align, 44100 * 4 = 176400; 8-bit mono
// gives 1 and 22050.
TEST(KoPCMSup, BuildPCMFormatFillsEveryField) {
  WAVEFORMATEX f;
  f.cbSize = 77;
  f.wFormatTag = 0x55;
  BuildPCMFormat(f, 16, 2, 44100);
  EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.nSamplesPerSec, 44100u);
  EXPECT_EQ(f.wBitsPerSample, 16);
  EXPECT_EQ(f.nBlockAlign, 4);
  EXPECT_EQ(f.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(f.cbSize, 0);
  BuildPCMFormat(f, 8, 1, 22050);
  EXPECT_EQ(f.nBlockAlign, 1);
  EXPECT_EQ(f.nAvgBytesPerSec, 22050u);
}

// The result is the byte offset of the sample that first reaches the threshold, or -1. Only pairs
// of consecutive frames (i, i+1) with i + 1 < frames - 1 are tested, so the last pair is skipped.
// Mode 1 looks for a rise and mode 2 for a fall; channel 0 means either, 1 left, 2 right. In the
// stereo case, the right sample of frame 1 rises 0 -> 20000 at byte 4 + 2 = 6, and the left sample
// first rises at frame 3, byte 12.
TEST(KoPCMSup, FindLevelCrossing) {
  struct Case {
    const char* what;
    std::int32_t bits, channels;
    std::vector<int> samples;
    std::int32_t level, mode, channel;
    std::int32_t expected;
  };
  // Level 50: 16-bit threshold 16350; 8-bit 191 rising, 65 falling.
  const std::vector<int> stereo = {0, 0, 0, 20000, 0, 20000, 20000, 20000, 0, 20000, 0, 20000};
  const std::vector<Case> cases = {
      {"16-bit rising", 16, 1, {0, 0, 20000, 0, 0}, 50, 1, 0, 4},
      {"16-bit falling", 16, 1, {0, 0, -20000, 0}, 50, 2, 0, 4},
      {"reaching the threshold crosses", 16, 1, {0, 16350, 0, 0}, 50, 1, 0, 2},
      {"starting at the threshold does not", 16, 1, {16350, 20000, 0, 0}, 50, 1, 0, -1},
      {"the last pair is never tested", 16, 1, {0, 0, 0, 20000}, 50, 1, 0, -1},
      {"fewer than three frames", 16, 1, {0, 20000}, 50, 1, 0, -1},
      {"a rising search ignores a fall", 16, 1, {0, -20000, 0, 0, 0}, 50, 1, 0, -1},
      {"8-bit rising", 8, 1, {128, 128, 200, 128, 128}, 50, 1, 0, 2},
      {"8-bit falling mirrors by truncation", 8, 1, {128, 128, 65, 128}, 50, 2, 0, 2},
      {"8-bit falling short of the threshold", 8, 1, {128, 128, 66, 128}, 50, 2, 0, -1},
      {"stereo, either: right crosses first", 16, 2, stereo, 50, 1, 0, 6},
      {"stereo, left only", 16, 2, stereo, 50, 1, 1, 12},
      {"stereo, right only", 16, 2, stereo, 50, 1, 2, 6},
      {"stereo, either: left wins within a frame", 16, 2, {0, 0, 20000, 20000, 0, 0, 0, 0}, 50, 1, 0, 4},
      {"8-bit stereo right", 8, 2, {128, 128, 128, 200, 128, 128}, 50, 1, 2, 3},
      {"mono ignores the channel", 16, 1, {0, 0, 20000, 0, 0}, 50, 1, 2, 4},
      {"mode 0", 16, 1, {0, 0, 20000, 0, 0}, 50, 0, 0, -1},
      {"negative level, rising", 16, 1, {-20000, -20000, 0, 0, 0}, -50, 1, 0, 4},
  };
  // Each case is rebuilt in its own layout at 44100 Hz, and the full byte length is passed.
  for (const Case& c : cases) {
    const WAVEFORMATEX f = Pcm(c.bits, c.channels);
    const auto bytes = Samples(c.bits, c.samples);
    EXPECT_EQ(FindLevelCrossing(&f, bytes.data(), static_cast<std::int32_t>(bytes.size()), c.level, c.mode,
                                c.channel),
              c.expected)
        << c.what;
  }
}

// With 16 bytes there are four frames, so the pair (1, 2) is tested too; the right sample of frame
// 2 crosses at byte 8 + 2 = 10. Zero length and a null format both give -1.
TEST(KoPCMSup, FindLevelCrossingCountsOnlyWholeFrames) {
  // Three whole stereo frames plus a partial one: only the pair (0, 1) is tested.
  const WAVEFORMATEX f = Pcm(16, 2);
  const auto bytes = Samples(16, {0, 0, 0, 0, 0, 20000, 0, 0, 0, 0});
  EXPECT_EQ(FindLevelCrossing(&f, bytes.data(), 14, 50, 1, 0), -1);
  EXPECT_EQ(FindLevelCrossing(&f, bytes.data(), 16, 50, 1, 0), 10);
  EXPECT_EQ(FindLevelCrossing(&f, bytes.data(), 0, 50, 1, 0), -1);
  EXPECT_EQ(FindLevelCrossing(nullptr, bytes.data(), 16, 50, 1, 0), -1);
}

namespace {

// Runs ChangeRate over a source of distinct frames into a destination with a
// guard zone behind it and checks the result against the closed form: output
// frame j is source frame (acc + j * step) >> 16, for as long as the
// destination has room for whole frames and that frame lies in the source.
void CheckChangeRate(std::int32_t bits, std::int32_t channels, std::int32_t step, std::int32_t acc0,
                     std::int32_t sourceBytes, std::int32_t destBytes) {
  SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " ch, step " +
               std::to_string(step) + ", acc " + std::to_string(acc0) + ", source " +
               std::to_string(sourceBytes) + ", dest " + std::to_string(destBytes));
  const WAVEFORMATEX f = Pcm(bits, channels);
  const std::int32_t frame = bits / 8 * channels;
  std::vector<std::uint8_t> source(static_cast<std::size_t>(sourceBytes));
  // Bytes i * 7 + 1 give neighbouring frames different contents, so a frame copied from the wrong
  // place shows.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + 1);
  constexpr std::size_t kGuard = 32;
  // 0xA5 fills the room past destBytes; any change there means a write beyond the space allowed.
  std::vector<std::uint8_t> dest(static_cast<std::size_t>(destBytes) + kGuard, 0xA5);

  std::int32_t acc = acc0, destLeft = destBytes, sourceLeft = sourceBytes;
  const std::int32_t written = ChangeRate(&f, source.data(), dest.data(), step, acc, destLeft, sourceLeft);

  const std::int64_t sourceFrames = sourceBytes / frame;
  std::int64_t count = 0;
  while ((count + 1) * frame <= destBytes && (acc0 + count * step) >> 16 < sourceFrames) ++count;
  ASSERT_EQ(written, count * frame);
  EXPECT_EQ(destLeft, destBytes - written);
  for (std::int64_t j = 0; j < count; ++j) {
    const std::int64_t from = (acc0 + j * step) >> 16;
    ASSERT_EQ(std::memcmp(&dest[j * frame], &source[from * frame], frame), 0) << "frame " << j;
  }
  // Also covers the untouched end of the destination proper when it ends in a partial frame.
  for (std::size_t i = static_cast<std::size_t>(written); i < dest.size(); ++i)
    ASSERT_EQ(dest[i], 0xA5) << "byte " << i << " written";
  // After a run, acc keeps only the fraction, and sourceLeft drops by the whole frames the phase
  // moved past. With step 0 the phase never moves, so sourceLeft stays put while frame 0 repeats.
  if (count > 0) {
    const std::int64_t end = acc0 + count * step;
    EXPECT_EQ(acc, end & 0xFFFF);
    EXPECT_EQ(sourceLeft, sourceBytes - (end >> 16) * frame);
  } else {
    // When nothing fits or the source is empty, the call must leave both counters as they were.
    EXPECT_EQ(acc, acc0);
    EXPECT_EQ(sourceLeft, sourceBytes);
  }
}

} // namespace

// Sizes include empty buffers, buffers one byte short of a frame and sizes that end mid-frame, to
// check partial frames are neither read nor written. Steps run from a standstill (0) and near-zero
// (1) through half, unit and uneven rates up to triple speed.
TEST(KoPCMSup, ChangeRateStaysInsideItsBuffersAndKeepsCountsInAgreement) {
  const std::vector<std::pair<int, int>> layouts = {{8, 1}, {8, 2}, {16, 1}, {16, 2}};
  const std::vector<std::int32_t> steps = {0, 1, 0x8000, 0x10000, 0x12345, 0x18000, 0x20000, 0x30000};
  for (const auto& [bits, channels] : layouts) {
    const std::int32_t frame = bits / 8 * channels;
    const std::vector<std::int32_t> sourceSizes = {
        0, frame, 2 * frame, 7 * frame, 7 * frame + frame / 2, 64 * frame};
    const std::vector<std::int32_t> destSizes = {
        0, frame - 1, frame, 10 * frame, 10 * frame + frame / 2 + 1, 100 * frame};
    for (std::int32_t step : steps)
      for (std::int32_t acc0 : {0, 0xC000})
        for (std::int32_t s : sourceSizes)
          for (std::int32_t d : destSizes) CheckChangeRate(bits, channels, step, acc0, s, d);
  }
}

// 0x10000 copies each frame, 0x20000 takes every other frame, and 0x8000 repeats each frame twice.
// Each run uses the whole source, so sourceLeft ends at or below zero.
TEST(KoPCMSup, ChangeRateEdgeSteps) {
  // 16-bit stereo frames numbered 0..3 in their left sample.
  const WAVEFORMATEX f = Pcm(16, 2);
  const auto source = Samples(16, {0, 100, 1, 101, 2, 102, 3, 103});
  struct Case {
    std::int32_t step;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {0x10000, {0, 100, 1, 101, 2, 102, 3, 103}},
      {0x20000, {0, 100, 2, 102}},
      {0x8000, {0, 100, 0, 100, 1, 101, 1, 101, 2, 102, 2, 102, 3, 103, 3, 103}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> dest(64);
    std::int32_t acc = 0, destLeft = 64, sourceLeft = static_cast<std::int32_t>(source.size());
    const std::int32_t written =
        ChangeRate(&f, source.data(), dest.data(), c.step, acc, destLeft, sourceLeft);
    const auto expected = Samples(16, c.expected);
    ASSERT_EQ(written, static_cast<std::int32_t>(expected.size())) << c.step;
    EXPECT_EQ(std::vector<std::uint8_t>(dest.begin(), dest.begin() + written), expected) << c.step;
    EXPECT_LE(sourceLeft, 0) << c.step;
  }
}

// Each 14-byte chunk holds 7 mono 16-bit frames. acc and sourceLeft carry the phase and position
// from one call to the next, and the source pointer is derived from how much has been used.
TEST(KoPCMSup, ChangeRateContinuesThePhaseAcrossCalls) {
  // Filling small destination buffers one after another from the rest of the
  // source gives the same output as one large buffer.
  const WAVEFORMATEX f = Pcm(16, 1);
  std::vector<std::uint8_t> source(2 * 500);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 13);
  for (std::int32_t step : {0x8000, 0xC000, 0x10000, 0xE666}) {
    std::vector<std::uint8_t> whole(4000);
    std::int32_t acc = 0, destLeft = 4000, sourceLeft = 1000;
    const std::int32_t total = ChangeRate(&f, source.data(), whole.data(), step, acc, destLeft, sourceLeft);
    whole.resize(static_cast<std::size_t>(total));

    std::vector<std::uint8_t> pieces;
    acc = 0;
    sourceLeft = 1000;
    while (sourceLeft > 0) {
      std::uint8_t chunk[14];
      std::int32_t chunkLeft = sizeof chunk;
      const std::int32_t n =
          ChangeRate(&f, source.data() + (1000 - sourceLeft), chunk, step, acc, chunkLeft, sourceLeft);
      // Guards the loop: a call that wrote nothing while source remained would otherwise spin
      // forever.
      ASSERT_GT(n, 0);
      pieces.insert(pieces.end(), chunk, chunk + n);
    }
    EXPECT_EQ(pieces, whole) << step;
  }
}

// A null format, a non-PCM tag, 24 bits and a negative step are all refused: the call returns 0
// and leaves the counters as they were.
TEST(KoPCMSup, ChangeRateRefusesWhatItCannotConvert) {
  std::uint8_t source[8] = {}, dest[8] = {};
  WAVEFORMATEX adpcm = Pcm(16, 2);
  adpcm.wFormatTag = 2;
  const WAVEFORMATEX pcm = Pcm(16, 2);
  const WAVEFORMATEX pcm24 = Pcm(24, 2);
  for (const WAVEFORMATEX* f : std::vector<const WAVEFORMATEX*>{nullptr, &adpcm, &pcm24}) {
    std::int32_t acc = 0, destLeft = 8, sourceLeft = 8;
    EXPECT_EQ(ChangeRate(f, source, dest, 0x10000, acc, destLeft, sourceLeft), 0);
    EXPECT_EQ(destLeft, 8);
    EXPECT_EQ(sourceLeft, 8);
  }
  std::int32_t acc = 0, destLeft = 8, sourceLeft = 8;
  EXPECT_EQ(ChangeRate(&pcm, source, dest, -0x10000, acc, destLeft, sourceLeft), 0);
  EXPECT_EQ(sourceLeft, 8);
}

// The arguments are destination bits, destination, source bits, source bytes, source; the result
// is the number of bytes written. For example, -257 / 256 truncates to -1, and -1 + 128 = 127; 256
// gives 1 + 128 = 129.
TEST(KoPCMSup, ConvertPCMBits) {
  // 16 to 8: s div 256 truncated toward zero, + 128.
  const std::vector<std::pair<int, int>> down = {{-1, 128},  {-256, 127},  {-257, 127}, {255, 128},
                                                 {256, 129}, {32767, 255}, {-32768, 0}, {0, 128}};
  std::vector<int> values;
  for (const auto& [s, b] : down) values.push_back(s);
  auto source = Samples(16, values);
  // 17 source bytes still give 8 samples, and dest[8] must keep its 0xEE fill.
  source.push_back(0x55); // a trailing odd byte is no sample
  std::vector<std::uint8_t> dest(down.size() + 4, 0xEE);
  ASSERT_EQ(ConvertPCMBits(8, dest.data(), 16, static_cast<std::int32_t>(source.size()), source.data()),
            static_cast<std::int32_t>(down.size()));
  for (std::size_t i = 0; i < down.size(); ++i) EXPECT_EQ(dest[i], down[i].second) << down[i].first;
  EXPECT_EQ(dest[down.size()], 0xEE);

  // 8 to 16: (x - 128) * 256.
  const std::vector<std::uint8_t> bytes = {0, 128, 255, 129};
  std::vector<std::uint8_t> wide(8);
  ASSERT_EQ(ConvertPCMBits(16, wide.data(), 8, 4, bytes.data()), 8);
  EXPECT_EQ(wide, Samples(16, {-32768, 0, 32512, 256}));

  // Equal widths copy.
  std::vector<std::uint8_t> copy(4);
  EXPECT_EQ(ConvertPCMBits(8, copy.data(), 8, 4, bytes.data()), 4);
  EXPECT_EQ(copy, bytes);
  // A 24-bit destination is not supported, so nothing is written and the result is 0.
  EXPECT_EQ(ConvertPCMBits(24, copy.data(), 16, 4, bytes.data()), 0);
}

// Each channel reports its minimum and maximum ordered by which came first: l1/r1 is the earlier
// extreme and l2/r2 the later one. On a tie, the first occurrence wins. Mono reports the same pair
// for both channels, and 8-bit values stay on their unsigned 0..255 scale. With no whole frame to
// scan, each channel reports its silence value: 0 for 16-bit and 128 for 8-bit.
TEST(KoPCMSup, ScanMinMaxReturnsTheExtremesInTimeOrder) {
  struct Case {
    const char* what;
    std::int32_t bits, channels;
    std::vector<int> samples;
    std::int32_t bytes; // -1: all
    std::int32_t l1, l2, r1, r2;
  };
  const std::vector<Case> cases = {
      {"falling ramp: maximum first", 16, 1, {300, 200, 100, 0, -100}, -1, 300, -100, 300, -100},
      {"rising ramp: minimum first", 16, 1, {-100, 0, 100}, -1, -100, 100, -100, 100},
      {"first occurrence wins", 16, 1, {5, -3, 5, -3}, -1, 5, -3, 5, -3},
      {"first occurrence wins, other order", 16, 1, {-3, 5, -3, 5}, -1, -3, 5, -3, 5},
      {"stereo channels apart", 16, 2, {300, -5, 0, 0, -300, 5}, -1, 300, -300, -5, 5},
      {"8-bit on the unsigned scale", 8, 1, {200, 128, 50}, -1, 200, 50, 200, 50},
      {"8-bit stereo", 8, 2, {10, 128, 250, 140}, -1, 10, 250, 128, 140},
      {"a constant", 16, 1, {7, 7, 7}, -1, 7, 7, 7, 7},
      {"a partial last frame is not scanned", 16, 2, {1, 1, 2, 2, 30000}, 10, 1, 2, 1, 2},
      {"16-bit shorter than a frame", 16, 2, {1000, 1000}, 3, 0, 0, 0, 0},
      {"8-bit empty", 8, 1, {}, 0, 128, 128, 128, 128},
  };
  for (const Case& c : cases) {
    const WAVEFORMATEX f = Pcm(c.bits, c.channels);
    const auto bytes = Samples(c.bits, c.samples);
    const std::int32_t n = c.bytes < 0 ? static_cast<std::int32_t>(bytes.size()) : c.bytes;
    // Preset to -1 so a value left unwritten would show in the comparison.
    std::int32_t l1 = -1, l2 = -1, r1 = -1, r2 = -1;
    ScanMinMax(&f, bytes.data(), n, l1, l2, r1, r2);
    EXPECT_EQ(std::vector<int>({l1, l2, r1, r2}), std::vector<int>({c.l1, c.l2, c.r1, c.r2})) << c.what;
  }
}
