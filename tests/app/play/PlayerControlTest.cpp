// Starting, stopping and pausing the player: the seek retries, a failed
// Play handed to the caller once, the fade or stop at the end of a track,
// and the pause button's rule.

#include "app/play/PlayerControl.h"

#include "PresetPlayerFake.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testpresets::TFakePlayerPort;

// Turns the exception_ptr returned by StartAudioPlayer into its what() text. A null pointer gives
// "", so a case that expects no failure compares with an empty string. An exception not derived
// from std::exception is not caught here and leaves the test.
std::string MessageOf(const std::exception_ptr& e) {
  if (!e) return "";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  }
}

// The cases trace the seek retry. A failed seek is tried again 100 ms earlier, so a refusal above
// 29800 gives 30000, 29900, 29800 and then Play. A position of -500 is clamped to 0. When every
// seek down to 0 fails, the last error comes back and Play is never called. A failed Play is
// logged once and its message returned without a retry. A player already playing is only seeked.
TEST(PlayerControlTest, StartSeeksThenPlaysAndRetriesOnlyAFailedSeek) {
  struct TCase {
    const char* Label;
    std::int32_t Position;
    std::uint32_t State;
    std::function<bool(std::int32_t)> SeekFails;
    bool PlayFails;
    std::vector<std::string> Log;
    std::string Failure;
  };
  const TCase cases[] = {
      {"stopped player", 30000, 0, nullptr, false, {"SetPosition 30000", "Play"}, ""},
      {"already playing", 30000, PlayerPlayingBit, nullptr, false, {"SetPosition 30000"}, ""},
      {"below 0", -500, 0, nullptr, false, {"SetPosition 0", "Play"}, ""},
      {"seek fails near the end",
       30000,
       0,
       [](std::int32_t ms) { return ms > 29800; },
       false,
       {"SetPosition 30000", "SetPosition 29900", "SetPosition 29800", "Play"},
       ""},
      {"seek fails everywhere",
       250,
       0,
       [](std::int32_t) { return true; },
       false,
       {"SetPosition 250", "SetPosition 150", "SetPosition 50", "SetPosition 0"},
       "seek failed at 0"},
      // A failed Play used to be retried 100 ms earlier down to 0: position
      // div 100 + 1 device opens on the GUI thread, none reported.
      {"play fails", 30000, 0, nullptr, true, {"SetPosition 30000", "Play"}, "no sound device"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TFakePlayerPort port;
    port.SetState(c.State);
    port.SeekFails = c.SeekFails;
    port.PlayFails = c.PlayFails;
    // The failure is returned rather than thrown, so both the command log and the message can be
    // checked for the same call.
    const std::exception_ptr failure = StartAudioPlayer(port, c.Position);
    EXPECT_EQ(port.Log, c.Log);
    EXPECT_EQ(MessageOf(failure), c.Failure);
  }
}

// With a start of 10000 the fade needs a position of at least 10000 + 5000 = 15000. At 14999 the
// player is stopped, and a paused player is stopped however far in it is.
TEST(PlayerControlTest, AStopFadesOnlyFiveSecondsAfterTheStartAndNeverWhenPaused) {
  struct TCase {
    std::int32_t Position;
    std::uint32_t State;
    std::string Done;
    TStopKind Kind;
  };
  const TCase cases[] = {
      {10000, PlayerPlayingBit, "Stop", TStopKind::Stopped},
      {14999, PlayerPlayingBit, "Stop", TStopKind::Stopped},
      {15000, PlayerPlayingBit, "FadeOutNow 2000", TStopKind::Faded},
      {90000, PlayerPlayingBit, "FadeOutNow 2000", TStopKind::Faded},
      {90000, PlayerPlayingBit | PlayerPausedBit, "Stop", TStopKind::Stopped},
  };
  for (const TCase& c : cases) {
    TFakePlayerPort port;
    port.Place(c.Position);
    port.SetState(c.State);
    // The 2000 passed here is the fade length that appears in the logged "FadeOutNow 2000".
    EXPECT_EQ(StopPlayingCurrentTrack(port, 10000, 2000), c.Kind) << c.Position;
    EXPECT_EQ(port.Log, std::vector<std::string>{c.Done}) << c.Position;
  }
}

// Only the playing bit lets the button act. The paused bit alone does nothing, the playing bit
// alone pauses, and both together resume through Restart.
TEST(PlayerControlTest, PauseActsOnlyOnAPlayingPlayer) {
  struct TCase {
    std::uint32_t State;
    TPauseAction Action;
    std::vector<std::string> Log;
  };
  const TCase cases[] = {
      {0, TPauseAction::None, {}},
      {PlayerPausedBit, TPauseAction::None, {}},
      {PlayerPlayingBit, TPauseAction::Paused, {"Pause"}},
      {PlayerPlayingBit | PlayerPausedBit, TPauseAction::Resumed, {"Restart"}},
  };
  for (const TCase& c : cases) {
    TFakePlayerPort port;
    port.SetState(c.State);
    EXPECT_EQ(PauseOrResume(port), c.Action) << c.State;
    EXPECT_EQ(port.Log, c.Log) << c.State;
  }
}

} // namespace
