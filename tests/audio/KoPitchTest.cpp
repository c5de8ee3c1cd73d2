/*
 * Tests for TKoPitch, a stage that resamples a PCM stream pulled from a test source in order to
 * shift its pitch. TPitchChain links a TTestSource as the pitch's input, and Start calls Opened
 * and then Started before any pull. The pcmtest helpers write each input frame's own index into
 * its samples, so every output frame shows which input frame it came from. That lets the tests
 * check the resampling pattern, pass-through at zero pitch, the output-to-input mapping of
 * InputBytesAt, loop-marker forwarding, format checks and rate changes from another thread.
 */
#include "audio/KoPitch.h"

#include "PcmTestChain.h"
#include "audio/KoObj.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace pcmtest;

namespace {

struct TPitchChain {
  TTestSource Source;
  TKoPitch Pitch{nullptr};

  // The source must be built before SetInput links it; member order makes Source come first.
  TPitchChain(const WAVEFORMATEX& format, TBytes data) : Source(format, std::move(data)) {
    Pitch.SetInput(&Source);
  }
  void Start() {
    Pitch.Opened();
    Pitch.Started();
  }
};

// The input frame indexes the output frames carry.
std::vector<std::int64_t> Indexes(const TBytes& out, int bits, int channels) {
  const std::size_t frame = static_cast<std::size_t>(bits / 8 * channels);
  EXPECT_EQ(out.size() % frame, 0u);
  std::vector<std::int64_t> result;
  for (std::size_t offset = 0; offset + frame <= out.size(); offset += frame)
    result.push_back(FrameIndex(out, offset, bits, channels));
  return result;
}

// The index bits a frame of this layout keeps.
std::int64_t IndexMask(int bits, int channels) {
  if (bits == 8) return 0xFF;
  return channels == 1 ? 0xFFFF : std::numeric_limits<std::int64_t>::max();
}

// Consecutive output frames step through the input by 0, 1 or 2 frames,
// from the first input frame to the last (which a step of 2 may pass over).
void ExpectSteadyWalk(const std::vector<std::int64_t>& indexes, std::int64_t inputFrames) {
  // Reports only the first bad step, so one break in the walk does not flood the output.
  ASSERT_FALSE(indexes.empty());
  EXPECT_EQ(indexes.front(), 0);
  EXPECT_LE(indexes.back(), inputFrames - 1);
  EXPECT_GE(indexes.back(), inputFrames - 2);
  for (std::size_t k = 1; k < indexes.size(); ++k) {
    const std::int64_t step = indexes[k] - indexes[k - 1];
    if (step < 0 || step > 2) {
      ADD_FAILURE() << "frame " << k << " steps by " << step;
      return;
    }
  }
}

// Returns the EKoPitchError message, or an empty string if nothing was thrown; other exception
// types pass through.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EKoPitchError& e) {
    return e.Message();
  }
  return "";
}

} // namespace

// Pitch is clamped to -50..50, and the rate is 65536 * (1 + pitch / 100), truncated. For example,
// 10 gives 65536 * 1.1 = 72089.6 -> 72089, and 0.5 gives 65863.68 -> 65863.
TEST(TKoPitch, PitchIsClampedAndSetsTheRate) {
  struct Case {
    float Set, Stored;
    std::int32_t Rate;
  };
  const Case cases[] = {{75, 50, 98304},   {-60, -50, 32768}, {0, 0, 65536},     {10, 10, 72089},
                        {-25, -25, 49152}, {50, 50, 98304},   {-50, -50, 32768}, {0.5f, 0.5f, 65863}};
  for (const Case& c : cases) {
    TKoPitch p(nullptr);
    p.SetPitch(c.Set);
    EXPECT_EQ(p.Pitch(), c.Stored) << c.Set;
    EXPECT_EQ(p.Rate(), c.Rate) << c.Set;
  }
  TKoPitch p(nullptr);
  p.SetPitch(20);
  // A NaN pitch is ignored and the previous 20 is kept.
  p.SetPitch(std::nanf(""));
  EXPECT_EQ(p.Pitch(), 20);

  // Pitch has no float default, so it is always stored; Enabled has an ordinal default of 1.
  const TPropInfo* pitch = GetPropInfo(p, "Pitch");
  ASSERT_NE(pitch, nullptr);
  EXPECT_FALSE(pitch->FloatDefault.has_value()) << "layouts always carry Pitch";
  EXPECT_EQ(GetPropInfo(p, "Enabled")->OrdDefault, 1);
  EXPECT_NE(GetPropInfo(p, "Output"), nullptr);
}

// At zero pitch the source fills the caller's own buffer (its header is the one the source saw),
// the output equals the input byte for byte, and InputBytesAt is the identity.
TEST(TKoPitch, ZeroPitchPassesBuffersThroughUnbuffered) {
  TPitchChain chain(Pcm(16, 2, 44100), IndexFrames(16, 2, 10000));
  chain.Start();
  TGuardedBuffer buffer(4096);
  TBytes out;
  PullOne(chain.Pitch, buffer, 4096, out);
  EXPECT_EQ(chain.Source.Headers.back(), &buffer.Block().Header);
  TBytes rest = PullAll(chain.Pitch, 4096);
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_TRUE(out == chain.Source.Data);
  EXPECT_EQ(chain.Pitch.InputBytesAt(4096), 4096);
}

// The expected frame count is the ceiling of kFrames * 65536 / rate. At +50 (rate 98304) that is
// 60002 / 1.5 = 40001.33 -> 40002 frames, and the last one, k = 40001, reads input frame 60001.
// The cuts vary the pull size, including one 16-bit stereo frame (4 bytes) and sizes that are not
// whole stereo frames (1002). They also vary how much data the source delivers per load and
// whether the end arrives with the last data.
TEST(TKoPitch, ResampledStreamHasTheExpectedFramesHoweverItIsCut) {
  // Output frame k is input frame k * rate / 65536, and the output ends with
  // the last input frame it reaches. At +50 the last step passes over the
  // end of this input, which must still end the stream.
  constexpr std::int64_t kFrames = 60002;
  struct Layout {
    int Bits, Channels;
  };
  struct Cut {
    int BufferSize;
    std::size_t Chunk;
    bool EndWithLastData;
  };
  const Layout layouts[] = {{16, 2}, {16, 1}, {8, 1}};
  const float pitches[] = {-50, -17, 23, 50};
  const Cut cuts[] = {{4, SIZE_MAX, true}, {1002, 4000, false},  {4096, SIZE_MAX, false},
                      {4096, 4000, true},  {200000, 4000, true}, {200000, SIZE_MAX, false}};
  for (const Layout& l : layouts)
    for (float pitch : pitches)
      for (const Cut& cut : cuts) {
        SCOPED_TRACE(std::to_string(l.Bits) + "/" + std::to_string(l.Channels) + " pitch " +
                     std::to_string(pitch) + " buffer " + std::to_string(cut.BufferSize) + " chunk " +
                     std::to_string(cut.Chunk));
        TPitchChain chain(Pcm(l.Bits, l.Channels, 22050), IndexFrames(l.Bits, l.Channels, kFrames));
        chain.Source.Chunk = cut.Chunk;
        chain.Source.EndWithLastData = cut.EndWithLastData;
        chain.Pitch.SetPitch(pitch);
        chain.Start();
        const std::vector<std::int64_t> got =
            Indexes(PullAll(chain.Pitch, cut.BufferSize), l.Bits, l.Channels);
        const std::int64_t rate = chain.Pitch.Rate();
        ASSERT_EQ(static_cast<std::int64_t>(got.size()), (kFrames * 65536 + rate - 1) / rate);
        const std::int64_t mask = IndexMask(l.Bits, l.Channels);
        for (std::size_t k = 0; k < got.size(); ++k)
          if (got[k] != ((static_cast<std::int64_t>(k) * rate >> 16) & mask)) {
            ADD_FAILURE() << "output frame " << k << " holds input frame " << got[k];
            break;
          }
      }
}

TEST(TKoPitch, ReturningToZeroResamplesTheHeldInputThenPassesThrough) {
  constexpr std::int64_t kFrames = 200000;
  TPitchChain chain(Pcm(16, 2, 44100), IndexFrames(16, 2, kFrames));
  chain.Pitch.SetPitch(10);
  chain.Start();
  TGuardedBuffer buffer(4096);
  TBytes out;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PullOne(chain.Pitch, buffer, 4096, out));
  // Each 16-bit stereo frame is 4 bytes, so this is the number of frames output before the switch.
  const std::size_t switchedAt = out.size() / 4;
  chain.Pitch.SetPitch(0);
  // The held input is played first, without asking the source.
  const int loads = chain.Source.Loads;
  ASSERT_TRUE(PullOne(chain.Pitch, buffer, 4096, out));
  EXPECT_EQ(chain.Source.Loads, loads);
  bool passed = false;
  for (bool more = true; more && !passed;) {
    more = PullOne(chain.Pitch, buffer, 4096, out);
    // Pass-through has resumed once the source again writes into the caller's own buffer.
    passed = chain.Source.Headers.back() == &buffer.Block().Header;
  }
  EXPECT_TRUE(passed) << "never passed through again";
  TBytes rest = PullAll(chain.Pitch, 4096);
  out.insert(out.end(), rest.begin(), rest.end());

  const std::vector<std::int64_t> got = Indexes(out, 16, 2);
  ExpectSteadyWalk(got, kFrames);
  EXPECT_EQ(got.back(), kFrames - 1);
  // From the switch on, each frame must follow the one before by exactly one input frame.
  for (std::size_t k = switchedAt + 1; k < got.size(); ++k)
    if (got[k] != got[k - 1] + 1) {
      ADD_FAILURE() << "after the return to 0, frame " << k << " does not follow on";
      break;
    }
}

// InputBytesAt maps an output byte offset to an input byte offset. At each buffer boundary it must
// land within 8 bytes (two stereo frames) of the input frame that the output actually carried
// there, across rates that hold input, a return to zero and a pass-through run.
TEST(TKoPitch, InputBytesFollowRateChangesFromWhereTheyTookEffect) {
  constexpr std::int64_t kFrames = 300000;
  TPitchChain chain(Pcm(16, 2, 44100), IndexFrames(16, 2, kFrames));
  chain.Start();
  TGuardedBuffer buffer(4096);
  TBytes out;
  // Pitch by buffer: rates that hold input, the return to 0 and a pass-through.
  const std::vector<std::pair<float, int>> plan = {{50, 5}, {-50, 7}, {13, 3}, {0, 60}, {-20, 4}};
  for (const auto& [pitch, buffers] : plan) {
    chain.Pitch.SetPitch(pitch);
    for (int i = 0; i < buffers; ++i) {
      const auto boundary = static_cast<std::int64_t>(out.size());
      ASSERT_TRUE(PullOne(chain.Pitch, buffer, 4096, out));
      // Within two frames of the input frame the output reached there.
      const std::int64_t reached = FrameIndex(out, static_cast<std::size_t>(boundary), 16, 2) * 4;
      EXPECT_NEAR(static_cast<double>(chain.Pitch.InputBytesAt(boundary)), static_cast<double>(reached), 8.0)
          << "pitch " << pitch << " at output byte " << boundary;
    }
  }
  // A new start counts afresh.
  chain.Pitch.Started();
  EXPECT_EQ(chain.Pitch.InputBytesAt(1000), 1000);
}

TEST(TKoPitch, SwitchingOnDropsTheInputHeldFromBefore) {
  TPitchChain chain(Pcm(16, 2, 44100), IndexFrames(16, 2, 200000));
  chain.Pitch.SetPitch(20);
  chain.Start();
  TGuardedBuffer buffer(4096);
  TBytes out;
  PullOne(chain.Pitch, buffer, 4096, out);
  chain.Pitch.SetEnabled(false);
  struct Step {
    bool Enabled;
    bool PassesThrough;
  };
  for (const Step step : {Step{false, true}, Step{true, false}}) {
    chain.Pitch.SetEnabled(step.Enabled);
    // Either way the output goes on from where the source stands.
    const auto sourceFrame = static_cast<std::int64_t>(chain.Source.Position / 4);
    TBytes next;
    PullOne(chain.Pitch, buffer, 4096, next);
    ASSERT_GE(next.size(), 4u);
    EXPECT_EQ(FrameIndex(next, 0, 16, 2), sourceFrame) << "enabled " << step.Enabled;
    // Disabled output passes straight through; enabled output resamples into its own buffer, not
    // the caller's.
    EXPECT_EQ(chain.Source.Headers.back() == &buffer.Block().Header, step.PassesThrough);
  }
}

// WrapAtLoad = 1 puts a wrap mark on the first load. Because the pitch stage holds input, the mark
// must reach the caller only once that input is used, as LoopMarker -1 with LoopsLeft cut from 5
// to 4.
TEST(TKoPitch, WrapAroundMarkReachesTheCallerOnce) {
  TPitchChain chain(Pcm(16, 2, 44100), IndexFrames(16, 2, 200000));
  chain.Source.WrapAtLoad = 1;
  chain.Pitch.SetPitch(30);
  chain.Start();
  TGuardedBuffer buffer(65536);
  std::vector<std::int32_t> marks;
  TBytes out;
  for (bool more = true; more;) {
    // Reset before each pull so only a mark set by this pull is seen.
    buffer.Block().LoopMarker = 0;
    buffer.Block().LoopsLeft = 5;
    more = PullOne(chain.Pitch, buffer, 65536, out);
    marks.push_back(buffer.Block().LoopMarker);
    if (buffer.Block().LoopMarker != 0) {
      EXPECT_EQ(buffer.Block().LoopsLeft, 4);
    }
  }
  // Handed on once the marked input has been used, with no mark before.
  EXPECT_EQ(std::count(marks.begin(), marks.end(), -1), 1);
  EXPECT_EQ(marks.front(), 0);
}

// PcmOnlyCases gives, for each format and design-time flag, whether ChangeWaveFormat should raise.
// SetInput must check the linked source's format the same way.
TEST(TKoPitch, InvalidWaveFormatForAnythingButPCM) {
  const WAVEFORMATEX adpcm = pcmtest::AdpcmFormat();
  for (const pcmtest::TPcmOnlyCase& c : pcmtest::PcmOnlyCases()) {
    TKoPitch p(nullptr);
    p.SetDesigning(c.Designing);
    EXPECT_EQ(ErrorOf([&] { p.ChangePWaveFormat(c.Format); }), c.Raises ? "Invalid WaveFormat" : "");
  }
  // Through a link too.
  TTestSource source(adpcm);
  TKoPitch p(nullptr);
  EXPECT_EQ(ErrorOf([&] { p.SetInput(&source); }), "Invalid WaveFormat");
}

// One thread pulls to the end while this one cycles the pitch and queries InputBytesAt. The
// checks: no mapping comes out negative, and the output still walks the input steadily.
TEST(TKoPitch, RateChangesWhileAnotherThreadPulls) {
  constexpr std::int64_t kFrames = 400000;
  TPitchChain chain(Pcm(16, 2, 44100), IndexFrames(16, 2, kFrames));
  chain.Start();
  std::atomic<bool> done{false};
  TBytes out;
  std::thread puller([&] {
    out = PullAll(chain.Pitch, 4096);
    done.store(true);
  });
  float pitch = -50;
  std::int64_t lastMapped = 0;
  while (!done.load()) {
    // Runs -50, -43, ..., 48, then 55, which SetPitch clamps to 50, then back to -50.
    pitch = pitch >= 50 ? -50 : pitch + 7;
    chain.Pitch.SetPitch(pitch);
    const std::int64_t mapped = chain.Pitch.InputBytesAt(lastMapped + 4096);
    EXPECT_GE(mapped, 0);
    // Capped at 1 << 24 so the queried offset stays bounded however long the puller runs.
    lastMapped = std::min<std::int64_t>(lastMapped + 4096, 1 << 24);
    std::this_thread::yield();
  }
  puller.join();
  ExpectSteadyWalk(Indexes(out, 16, 2), kFrames);
}
