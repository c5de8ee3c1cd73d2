/*
 * Tests fade application on PCM buffers and the fade point list it reads. TKoFadeList keeps points
 * with a byte position, a volume and left and right levels, plus a current index, position and
 * levels. ApplyFades reads and advances that state, so calls on successive buffers continue a
 * single fade. Levels are fixed point with 16384 as unity, and positions count bytes, so 16-bit
 * stereo moves 4 per frame. The tests check the exact level course whatever the buffer split,
 * scaling, clipping and panning at 8 and 16 bits, inputs that change nothing, frame-aligned
 * points, positions past 2^31, and the list's own search, sort, growth and copy.
 */
#include "audio/KoFade.h"

#include "audio/KoPCMSup.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

WAVEFORMATEX Pcm(WORD bits, WORD channels) {
  WAVEFORMATEX f;
  KoPCMSup::BuildPCMFormat(f, bits, channels, 44100);
  return f;
}

TKoFadePoint Point(std::int64_t position, std::int32_t left, std::int32_t right, std::int32_t volume = 0) {
  TKoFadePoint p;
  p.Position = position;
  p.Volume = volume;
  p.LeftLevel = left;
  p.RightLevel = right;
  return p;
}

void SetState(TKoFadeList& list, std::int64_t position, std::int32_t left, std::int32_t right) {
  // Index 1 makes the second point the first target, and the fade starts from the given byte
  // position and levels.
  list.SetCurrentIndex(1);
  list.SetCurrentPosition(position);
  list.SetCurrentLeft(left);
  list.SetCurrentRight(right);
}

// The levels of a fade from `from` to `to` over `span` frames, frame by
// frame, moved in whole units with an error term as the level course is
// defined: the level reaches `to` after the last of them.
std::vector<std::int32_t> ExpectedRamp(std::int32_t from, std::int32_t to, std::int32_t span) {
  // For example, 0 to 10 over 4 frames has step 2 and rest 2; with the error starting at 2 the
  // levels are 0, 2, 5, 7, and the level ends at 10.
  const std::int32_t sign = to < from ? -1 : 1;
  const std::int32_t step = std::abs(to - from) / span, rest = std::abs(to - from) % span;
  // Starting the error at half the span makes each extra unit fall when the accumulated remainder
  // passes half a span.
  std::int32_t level = from, error = span / 2;
  std::vector<std::int32_t> levels;
  for (std::int32_t j = 0; j < span; ++j) {
    levels.push_back(level);
    level += sign * step;
    error -= rest;
    if (error < 0) {
      error += span;
      level += sign;
    }
  }
  // A ramp that misses its target fails here, before any sample is compared.
  EXPECT_EQ(level, to);
  return levels;
}

std::vector<std::uint8_t> Pcm16(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> bytes(samples.size() * 2);
  // Samples are copied as raw bytes in host order.
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Applies the list in buffers of `chunk` bytes; returns whether any clipped.
bool ApplyInChunks(const WAVEFORMATEX& format, std::vector<std::uint8_t>& data, TKoFadeList& list,
                   std::size_t chunk) {
  bool clipped = false;
  // Each call gets at most chunk bytes and the last one gets the remainder; the list's current
  // state carries the fade across calls.
  for (std::size_t at = 0; at < data.size(); at += chunk)
    clipped |= KoFade::ApplyFades(&format, data.data() + at,
                                  static_cast<std::int32_t>(std::min(chunk, data.size() - at)), &list);
  return clipped;
}

} // namespace

// A sample of 16384 scaled by a level is the level itself, so the output
// shows the level course frame by frame.
TEST(KoFade, FadeReachesItsPointExactlyWhateverTheBufferSize) {
  // The kAfter frames past the fade end show the level held at its target.
  constexpr std::int32_t kFrames = 44100, kAfter = 500;
  const WAVEFORMATEX format = Pcm(16, 2);
  const std::vector<std::int32_t> left = ExpectedRamp(0, 16384, kFrames);
  const std::vector<std::int32_t> right = ExpectedRamp(0, 8192, kFrames);
  // Chunk sizes range from one frame (4 bytes) to more than the 178400-byte buffer, which then
  // goes through in a single call.
  for (std::size_t chunk : {4, 1000, 4096, 4100, 17640, 400000}) {
    TKoFadeList list;
    list.Add(Point(0, 0, 0));
    list.Add(Point(4 * kFrames, 16384, 8192));
    // A distant third point keeps a target ahead, so the held level is still applied after the
    // fade ends.
    list.Add(Point(int64_t{1} << 40, 16384, 8192));
    SetState(list, 0, 0, 0);
    std::vector<std::uint8_t> data = Pcm16(std::vector<std::int16_t>(2 * (kFrames + kAfter), 16384));
    // Levels never exceed unity, so nothing clips.
    EXPECT_FALSE(ApplyInChunks(format, data, list, chunk));
    const std::vector<std::int16_t> out = Samples(data);
    for (std::int32_t j = 0; j < kFrames + kAfter; ++j) {
      ASSERT_EQ(out[2 * j], j < kFrames ? left[j] : 16384) << "chunk " << chunk << " frame " << j;
      ASSERT_EQ(out[2 * j + 1], j < kFrames ? right[j] : 8192) << "chunk " << chunk << " frame " << j;
    }
    EXPECT_EQ(list.CurrentLeft(), 16384);
    EXPECT_EQ(list.CurrentRight(), 8192);
    // The position has moved by every byte: 4 * (44100 + 500) = 178400.
    EXPECT_EQ(list.CurrentPosition(), 4 * (kFrames + kAfter));
  }
}

TEST(KoFade, EightBitFadeDoesNotDependOnTheBufferSize) {
  const WAVEFORMATEX format = Pcm(8, 1);
  std::vector<std::uint8_t> whole;
  // The first chunk size, 5000, is larger than the 4000-byte buffer, so it gives the one-call
  // result that the other sizes are compared with.
  for (std::size_t chunk : {5000, 1, 7, 256}) {
    TKoFadeList list;
    list.Add(Point(0, 16384, 0));
    list.Add(Point(3000, 0, 0));
    SetState(list, 0, 16384, 0);
    std::vector<std::uint8_t> data(4000, 255);
    ApplyInChunks(format, data, list, chunk);
    if (whole.empty()) whole = data;
    EXPECT_EQ(data, whole) << chunk;
  }
  EXPECT_EQ(whole[0], 255);
  // Near the end of the fade-out the 8-bit sample has fallen to its midpoint, 128.
  EXPECT_EQ(whole[2999], 128);
  // Nothing is done after the last point.
  EXPECT_EQ(whole[3999], 255);
}

TEST(KoFade, ScalesClipsAndPans) {
  struct TCase {
    const char* Name;
    WORD Bits, Channels;
    std::int32_t Left, Right;
    std::vector<std::int32_t> In, Out; // one frame, as stored (8-bit unsigned)
    bool Clipped;
  };
  // The gain is level / 16384 and results round down: 20000 takes 1000 to 1220 and -1000 to -1221,
  // and 8192 takes 1001 to 500 and -1001 to -501. 8-bit samples scale their distance from 128, so
  // 200 gives 128 + 87 = 215.
  const TCase cases[] = {
      {"unity leaves 16-bit alone", 16, 2, 16384, 16384, {32767, -32768}, {32767, -32768}, false},
      {"unity leaves 8-bit alone", 8, 1, 16384, 16384, {255}, {255}, false},
      {"20000 clips full scale up", 16, 2, 20000, 20000, {32767, -32768}, {32767, -32768}, true},
      {"20000 on small samples", 16, 2, 20000, 20000, {1000, -1000}, {1220, -1221}, false},
      {"8-bit clips at both ends", 8, 2, 20000, 20000, {255, 0}, {255, 0}, true},
      {"8-bit scales around 128", 8, 1, 20000, 0, {200}, {215}, false},
      {"panned left, 16-bit", 16, 2, 16384, 0, {1234, 1234}, {1234, 0}, false},
      {"panned right, 8-bit", 8, 2, 0, 16384, {200, 200}, {128, 200}, false},
      {"mono follows the left level", 16, 1, 0, 16384, {1234}, {0}, false},
      {"half level", 16, 2, 8192, 8192, {1001, -1001}, {500, -501}, false},
  };
  for (const TCase& c : cases) {
    const WAVEFORMATEX format = Pcm(c.Bits, c.Channels);
    TKoFadeList list;
    list.Add(Point(0, c.Left, c.Right));
    list.Add(Point(1000000, c.Left, c.Right));
    SetState(list, 0, c.Left, c.Right);
    std::vector<std::uint8_t> data;
    // Three equal frames are used, so an error in moving from one frame to the next would show in
    // the later frames.
    for (int frame = 0; frame < 3; ++frame)
      for (std::int32_t v : c.In)
        if (c.Bits == 8) data.push_back(static_cast<std::uint8_t>(v));
        else {
          // 16-bit samples are written low byte first and read back the same way below.
          data.push_back(static_cast<std::uint8_t>(v));
          data.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    EXPECT_EQ(KoFade::ApplyFades(&format, data.data(), static_cast<std::int32_t>(data.size()), &list),
              c.Clipped)
        << c.Name;
    const std::size_t frameBytes = data.size() / 3;
    for (std::size_t i = 0; i < data.size(); i += c.Bits / 8) {
      const std::int32_t got =
          c.Bits == 8 ? data[i] : static_cast<std::int16_t>(data[i] | (data[i + 1] << 8));
      // i % frameBytes is the byte offset within the frame, and dividing it by the sample size
      // gives the channel.
      EXPECT_EQ(got, c.Out[i % frameBytes / (c.Bits / 8)]) << c.Name << " byte " << i;
    }
  }
}

TEST(KoFade, NothingToApplyLeavesTheBufferAlone) {
  const WAVEFORMATEX pcm = Pcm(16, 2);
  WAVEFORMATEX adpcm = pcm;
  // Any format tag other than PCM must leave the data as it is.
  adpcm.wFormatTag = 2;
  TKoFadeList empty, silent;
  silent.Add(Point(0, 0, 0));
  silent.Add(Point(100000, 0, 0));
  const std::vector<std::uint8_t> original(64, 0x55);
  struct TCase {
    const char* Name;
    const WAVEFORMATEX* Format;
    TKoFadeList* List;
  };
  for (const TCase& c : {TCase{"empty list", &pcm, &empty}, TCase{"no format", nullptr, &silent},
                         TCase{"not PCM", &adpcm, &silent}, TCase{"no list", &pcm, nullptr}}) {
    std::vector<std::uint8_t> data = original;
    EXPECT_FALSE(KoFade::ApplyFades(c.Format, data.data(), 64, c.List)) << c.Name;
    EXPECT_EQ(data, original) << c.Name;
  }
  // The same list on PCM silences the data.
  std::vector<std::uint8_t> data = original;
  KoFade::ApplyFades(&pcm, data.data(), 64, &silent);
  // A zero level scales 16-bit samples to 0.
  EXPECT_EQ(data, std::vector<std::uint8_t>(64, 0));
}

// A point less than one frame ahead is reached at the next frame boundary:
// no division by a zero-frame distance, and the channels stay in place.
TEST(KoFade, PointsTakeEffectOnWholeFrames) {
  struct TCase {
    const char* Name;
    WORD Channels;
    std::int64_t PointAt;
    std::vector<std::int16_t> Out; // sample levels of the first frames
  };
  // A point takes effect at the first frame boundary at or after it, so its distance is rounded up
  // to whole frames: 9 bytes at 4 bytes per frame is 3 frames, giving levels 0, 5461 and 10923
  // before reaching 16384 at frame 3.
  const TCase cases[] = {
      {"stereo, half a frame ahead", 2, 2, {0, 0, 16384, 16384, 16384, 16384}},
      {"stereo, one byte ahead", 2, 1, {0, 0, 16384, 16384}},
      {"mono, a frame and a half", 1, 3, {0, 8192, 16384, 16384}},
      {"stereo, inside the third frame", 2, 9, {0, 0, 5461, 5461, 10923, 10923, 16384, 16384}},
  };
  for (const TCase& c : cases) {
    const WAVEFORMATEX format = Pcm(16, c.Channels);
    TKoFadeList list;
    list.Add(Point(c.PointAt, 16384, 16384));
    list.Add(Point(1000000, 16384, 16384));
    SetState(list, 0, 0, 0);
    std::vector<std::uint8_t> data = Pcm16(std::vector<std::int16_t>(c.Out.size() + 4, 16384));
    KoFade::ApplyFades(&format, data.data(), static_cast<std::int32_t>(data.size()), &list);
    const std::vector<std::int16_t> out = Samples(data);
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.Out.size())),
              c.Out)
        << c.Name;
  }
  // A point between frames does not turn the left channel into the right.
  const WAVEFORMATEX stereo = Pcm(16, 2);
  TKoFadeList list;
  list.Add(Point(0, 0, 0));
  // 4002 lies half a frame past frame 1000, so the left level reaches 16384 at frame 1001 while
  // the right level stays 0.
  list.Add(Point(4002, 16384, 0));
  list.Add(Point(1000000, 16384, 0));
  SetState(list, 0, 0, 0);
  std::vector<std::uint8_t> data = Pcm16(std::vector<std::int16_t>(4000, 16384));
  ApplyInChunks(stereo, data, list, 1000);
  const std::vector<std::int16_t> out = Samples(data);
  for (std::size_t j = 0; j < 2000; ++j) ASSERT_EQ(out[2 * j + 1], 0) << j;
  EXPECT_EQ(out[2 * 1001], 16384);
  EXPECT_LT(out[2 * 1000], 16384);
}

// Positions beyond 2^31 bytes (tracks longer than 3 h 22 min of CD audio).
TEST(KoFade, PositionsPastTwoGigabytesWork) {
  // 3000000000 is beyond the range of a signed 32-bit position.
  const std::int64_t start = 3000000000;
  const WAVEFORMATEX format = Pcm(16, 2);
  TKoFadeList list;
  list.Add(Point(0, 16384, 16384, 100));
  list.Add(Point(start, 0, 0, 0));
  list.Add(Point(start + 4000, 16384, 16384, 100));
  EXPECT_EQ(list.IndexAfter(start + 1), 2);
  // Half way from 0 to 100 over 4000 bytes gives a volume of 50.
  EXPECT_EQ(list.VolumeAt(start + 2000), 50);
  // The fade runs from start over 4000 bytes, which is 1000 stereo frames, from level 0 to 16384.
  SetState(list, start, 0, 0);
  std::vector<std::uint8_t> data = Pcm16(std::vector<std::int16_t>(2000, 16384));
  ApplyInChunks(format, data, list, 1024);
  const std::vector<std::int32_t> ramp = ExpectedRamp(0, 16384, 1000);
  const std::vector<std::int16_t> out = Samples(data);
  for (std::size_t j = 0; j < 1000; ++j) ASSERT_EQ(out[2 * j], ramp[j]) << j;
  // 2000 samples are 4000 bytes, so the position ends exactly on the last point.
  EXPECT_EQ(list.CurrentPosition(), start + 4000);
}

// After a seek the owner sets the state anew: the fade restarts from the
// levels it was given, towards the same point.
TEST(KoFade, OwnerStateStartsTheFadeAfresh) {
  const WAVEFORMATEX format = Pcm(16, 1);
  TKoFadeList list;
  list.Add(Point(0, 0, 0));
  list.Add(Point(2000, 16384, 16384));
  list.Add(Point(1000000, 16384, 16384));
  SetState(list, 0, 0, 0);
  std::vector<std::uint8_t> first = Pcm16(std::vector<std::int16_t>(400, 16384));
  // The first call plays 400 frames, and the state set next replaces whatever that call left.
  KoFade::ApplyFades(&format, first.data(), 800, &list);
  SetState(list, 200, 5000, 5000);
  std::vector<std::uint8_t> data = Pcm16(std::vector<std::int16_t>(900, 16384));
  ApplyInChunks(format, data, list, 300);
  // From byte 200 to the point at 2000 is 1800 bytes, or 900 mono frames, fading from 5000 to
  // 16384.
  const std::vector<std::int32_t> ramp = ExpectedRamp(5000, 16384, 900);
  const std::vector<std::int16_t> out = Samples(data);
  for (std::size_t j = 0; j < 900; ++j) ASSERT_EQ(out[j], ramp[j]) << j;
}

TEST(TKoFadeList, VolumeAtInterpolatesBetweenPoints) {
  TKoFadeList list;
  // An empty list gives volume 0.
  EXPECT_EQ(list.VolumeAt(5), 0);
  list.Add(Point(0, 0, 0, 0));
  EXPECT_EQ(list.VolumeAt(500), 0);
  list.Add(Point(1000, 0, 0, 100));
  list.Add(Point(1000, 0, 0, 40));
  list.Add(Point(1003, 0, 0, 0));
  struct TCase {
    std::int64_t Position;
    std::int32_t Volume;
  };
  // Between points the volume is interpolated, so 500 is half way to 100. At position 1000 the
  // later point, 40, wins. Past the last point the last segment's slope continues: 1006 is 3 bytes
  // past 1003 at -40 / 3 per byte, which gives -40.
  for (const TCase& c : {TCase{-1, 0}, TCase{0, 0}, TCase{500, 50}, TCase{999, 99}, TCase{1000, 40},
                         TCase{1001, 27}, TCase{1003, 0}, TCase{1004, -13}, TCase{1006, -40}})
    EXPECT_EQ(list.VolumeAt(c.Position), c.Volume) << c.Position;
  // Points sharing a position give no slope.
  TKoFadeList step;
  step.Add(Point(10, 0, 0, 7));
  step.Add(Point(10, 0, 0, 9));
  EXPECT_EQ(step.VolumeAt(20), 0);
}

TEST(TKoFadeList, IndexAfterFindsTheFirstLaterPoint) {
  TKoFadeList list;
  // An empty list returns -1. Otherwise the result is the first index whose position is greater,
  // or Count when there is none; for example, 20 skips both points at 20 and gives 3.
  EXPECT_EQ(list.IndexAfter(0), -1);
  for (std::int64_t p : {10, 20, 20, 30}) list.Add(Point(p, 0, 0));
  struct TCase {
    std::int64_t Position;
    std::int32_t Index;
  };
  for (const TCase& c : {TCase{-5, 0}, TCase{9, 0}, TCase{10, 1}, TCase{19, 1}, TCase{20, 3}, TCase{29, 3},
                         TCase{30, 4}, TCase{99, 4}})
    EXPECT_EQ(list.IndexAfter(c.Position), c.Index) << c.Position;
}

TEST(TKoFadeList, SortKeepsEqualPositionsInOrder) {
  TKoFadeList list;
  // Positions cycle through 0, 3, 2, 1 and the volume records insertion order, so after sorting,
  // points at equal positions must keep rising volumes.
  for (std::int32_t i = 0; i < 60; ++i) list.Add(Point((i * 7) % 4, 0, 0, i));
  list.Sort();
  for (std::int32_t i = 1; i < list.Count(); ++i) {
    const TKoFadePoint& a = list.GetPoint(i - 1);
    const TKoFadePoint& b = list.GetPoint(i);
    ASSERT_LE(a.Position, b.Position);
    if (a.Position == b.Position) {
      ASSERT_LT(a.Volume, b.Volume) << i;
    }
  }
}

TEST(TKoFadeList, GrowsInStepsAndChecksIndexes) {
  TKoFadeList list;
  std::vector<std::int32_t> capacities;
  for (std::int32_t i = 0; i < 33; ++i) {
    list.Add(Point(i, 0, 0));
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  // Capacity doubles from 4 up to 32, then grows by 16 to 48 for the 33rd point.
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{4, 8, 16, 32, 48}));

  try {
    list.GetPoint(33);
    ADD_FAILURE() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (33)");
  }
  EXPECT_THROW(list.GetPoint(-1), EListError);
  // A capacity below the count or at MaxListSize is refused, as is a count below 0 or at
  // MaxListSize, and the list keeps its 33 points.
  EXPECT_THROW(list.SetCapacity(32), EListError);
  EXPECT_THROW(list.SetCapacity(TKoFadeList::MaxListSize), EListError);
  EXPECT_THROW(list.SetCount(-1), EListError);
  EXPECT_THROW(list.SetCount(TKoFadeList::MaxListSize), EListError);
  EXPECT_EQ(list.Count(), 33);

  list.SetCount(2);
  // Shrinking to 2 and then growing to 60 sets the capacity to exactly 60 and zeroes the new
  // points.
  list.SetCount(60);
  EXPECT_EQ(list.Capacity(), 60);
  EXPECT_EQ(list.GetPoint(1).Position, 1);
  EXPECT_EQ(list.GetPoint(2).Position, 0);
  EXPECT_EQ(list.GetPoint(59).Position, 0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear releases the storage as well as the points.
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(TKoFadeList, AssignCopiesPointsWithoutTheirReservedField) {
  TKoFadeList source, dest;
  TKoFadePoint p = Point(5, 1, 2, 3);
  p.Reserved = 77;
  source.Add(p);
  source.Add(Point(9, 4, 5, 6));
  dest.Add(Point(1, 1, 1));
  dest.Assign(&source);
  ASSERT_EQ(dest.Count(), 2);
  // Assign replaces the old point and sizes the capacity to the source count.
  EXPECT_EQ(dest.Capacity(), 2);
  EXPECT_EQ(dest.GetPoint(0).Position, 5);
  EXPECT_EQ(dest.GetPoint(0).Reserved, 0);
  EXPECT_EQ(dest.GetPoint(1).RightLevel, 5);
  // Assigning a list to itself changes nothing, a null source empties the list, and a source of
  // another class raises EAssignError.
  dest.Assign(&dest);
  EXPECT_EQ(dest.Count(), 2);
  dest.Assign(nullptr);
  EXPECT_EQ(dest.Count(), 0);
  TKoBevel bevel;
  EXPECT_THROW(dest.Assign(&bevel), EAssignError);
}
