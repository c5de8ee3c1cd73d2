// The timer switch: whether it waits or plays when switched on, its lamp,
// the fade of a playing track, the empty-playlist warning and its clearing,
// the start and stop minutes on the 1 s tick and the play button.

#include "app/play/TimerSwitch.h"

#include <gtest/gtest.h>

namespace {

// Turns a clock time into minutes since midnight, the unit for every start, stop and current time
// below; At(22, 0) is 1320.
constexpr std::int32_t At(std::int32_t hours, std::int32_t minutes) { return hours * 60 + minutes; }

// Builds a switch that is still off, with the given window; both setters hold values outside the
// day to it, as the second test checks.
TTimerSwitch Switch(std::int32_t start, std::int32_t stop) {
  TTimerSwitch timerSwitch;
  timerSwitch.SetStartMinute(start);
  timerSwitch.SetStopMinute(stop);
  return timerSwitch;
}

TEST(TimerSwitchTest, SwitchingOnWaitsOutsideTheWindowAndPlaysInside) {
  struct {
    const char* Label;
    std::int32_t Start, Stop, Now;
    bool PlayEnabled;
  } const cases[] = {
      {"over midnight, at 23:00", At(22, 0), At(6, 0), At(23, 0), true},
      // The stop is taken on the next day but the minute is not: the small
      // hours wait for the next start.
      {"over midnight, at 02:00", At(22, 0), At(6, 0), At(2, 0), false},
      {"over midnight, at 12:00", At(22, 0), At(6, 0), At(12, 0), false},
      {"over midnight, at the start", At(22, 0), At(6, 0), At(22, 0), true},
      {"over midnight, at 00:00", At(22, 0), At(6, 0), At(0, 0), false},
      {"day, before the start", At(8, 0), At(17, 0), At(7, 59), false},
      {"day, at the start", At(8, 0), At(17, 0), At(8, 0), true},
      {"day, at the stop", At(8, 0), At(17, 0), At(17, 0), true},
      {"day, after the stop", At(8, 0), At(17, 0), At(17, 1), false},
      {"the clock never showed the time", 0, 0, -1, false},
      {"start and stop alike, at them", At(9, 0), At(9, 0), At(9, 0), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    TTimerSwitch timerSwitch = Switch(c.Start, c.Stop);
    // This is the first press on a fresh switch, so it turns the switch on; the lamp is yellow
    // when play is enabled at once and red when the switch waits for the start minute.
    const TSwitchPress press = timerSwitch.Press(c.Now, false, false);
    EXPECT_TRUE(press.On);
    EXPECT_TRUE(timerSwitch.On());
    EXPECT_EQ(timerSwitch.PlayEnabled(), c.PlayEnabled);
    EXPECT_EQ(press.Lamp, c.PlayEnabled ? TSwitchLamp::Yellow : TSwitchLamp::Red);
    EXPECT_FALSE(press.SetTempMessage);
  }
}

// Minutes from a damaged settings file are held to the day, so the stop
// taken on the next day cannot pass the 32-bit range either.
TEST(TimerSwitchTest, MinutesOutsideTheDayAreHeldToIt) {
  const struct {
    std::int32_t Set, Held;
  } cases[] = {{At(7, 30), At(7, 30)}, {-1, 0}, {INT32_MIN, 0}, {MinutesPerDay, MinutesPerDay - 1},
               {INT32_MAX, MinutesPerDay - 1}};
  for (const auto& c : cases) {
    // Start and stop get the same value so each case checks both setters: -1 and INT32_MIN go to
    // 0, while MinutesPerDay and INT32_MAX go to MinutesPerDay - 1.
    const TTimerSwitch timerSwitch = Switch(c.Set, c.Set);
    EXPECT_EQ(timerSwitch.StartMinute(), c.Held) << c.Set;
    EXPECT_EQ(timerSwitch.StopMinute(), c.Held) << c.Set;
  }
  // Both limits are held to the last minute of the day, so start equals stop; at 12:00 that window
  // is not open and the switch waits.
  TTimerSwitch limits = Switch(INT32_MAX, INT32_MAX - 1);
  EXPECT_EQ(limits.Press(At(12, 0), false, false).Lamp, TSwitchLamp::Red) << "waits for 23:59";
}

TEST(TimerSwitchTest, SwitchingOnFadesOutAPlayingTrackWaitingOrNot) {
  struct {
    std::int32_t Now;
    bool PlayerPlays;
  } const cases[] = {{At(12, 0), true}, {At(23, 0), true}, {At(12, 0), false}, {At(23, 0), false}};
  // The fade is asked for exactly when the player plays, whether the time lies outside the window
  // (12:00) or inside it (23:00).
  for (const auto& c : cases) {
    TTimerSwitch timerSwitch = Switch(At(22, 0), At(6, 0));
    EXPECT_EQ(timerSwitch.Press(c.Now, c.PlayerPlays, false).StopPlayingTrack, c.PlayerPlays) << c.Now;
  }
  EXPECT_EQ(SwitchOnFadeLength, 5000);
}

TEST(TimerSwitchTest, SwitchingOffPutsTheLampOutAndLetsPlayGoOn) {
  TTimerSwitch timerSwitch = Switch(At(22, 0), At(6, 0));
  ASSERT_EQ(timerSwitch.Press(At(12, 0), true, false).Lamp, TSwitchLamp::Red);
  // A second press on the same switch turns it off; play is enabled again whatever the time.
  const TSwitchPress off = timerSwitch.Press(At(12, 0), true, false);
  EXPECT_FALSE(off.On);
  EXPECT_FALSE(timerSwitch.On());
  EXPECT_EQ(off.Lamp, TSwitchLamp::Out);
  EXPECT_TRUE(timerSwitch.PlayEnabled());
  EXPECT_FALSE(off.StopPlayingTrack) << "switching off never ends the track";
  EXPECT_FALSE(off.SetTempMessage) << "no warning showed";
}

TEST(TimerSwitchTest, AnEmptyPlaylistIsWarnedOfUntilTheSwitchGoesOff) {
  TTimerSwitch timerSwitch = Switch(At(22, 0), At(6, 0));
  // The third argument says the playlist is empty; switching on then asks for a warning with no
  // time limit, and the switch remembers that one is showing.
  const TSwitchPress on = timerSwitch.Press(At(23, 0), false, true);
  EXPECT_TRUE(on.SetTempMessage);
  EXPECT_EQ(on.TempMessageText, "The playlist is empty.\rAdd music to play when the timer starts.");
  EXPECT_EQ(on.TempMessageSeconds, 0) << "no time limit";
  EXPECT_TRUE(timerSwitch.EmptyListWarned());

  // Switching off clears the shown warning by setting an empty text for one second.
  const TSwitchPress off = timerSwitch.Press(At(23, 0), false, true);
  EXPECT_TRUE(off.SetTempMessage);
  EXPECT_EQ(off.TempMessageText, "");
  EXPECT_EQ(off.TempMessageSeconds, 1);
  EXPECT_FALSE(timerSwitch.EmptyListWarned());

  // A playlist with items warns of nothing, and then nothing is cleared.
  EXPECT_FALSE(timerSwitch.Press(At(23, 0), false, false).SetTempMessage);
  // The third press turned the switch on with items in the playlist, so no warning is remembered
  // and the fourth press, which turns it off, has none to clear.
  EXPECT_FALSE(timerSwitch.EmptyListWarned());
  EXPECT_FALSE(timerSwitch.Press(At(23, 0), false, false).SetTempMessage);
}

TEST(TimerSwitchTest, TheTickEnablesPlayAtTheStartMinuteAndStopsItAtTheStop) {
  // Switched on at 02:00 in a window from 22:00 to 06:00: it waits.
  TTimerSwitch timerSwitch = Switch(At(22, 0), At(6, 0));
  // Switched on at 02:00, outside the window as the first test shows, so play starts disabled.
  timerSwitch.Press(At(2, 0), false, false);
  struct {
    std::int32_t Minute;
    bool PlayEnabled;
  } const steps[] = {
      {At(2, 1), false}, {At(21, 59), false}, {At(22, 0), true}, {At(23, 30), true},
      {At(5, 59), true}, {At(6, 0), false},   {At(6, 1), false}, {At(22, 0), true},
  };
  // Each tick compares its minute with the start and stop: play turns on at exactly 22:00, stays
  // on over midnight, turns off at exactly 06:00 and turns on again at the next 22:00; the minutes
  // in between change nothing.
  for (const auto& step : steps) {
    timerSwitch.Tick(step.Minute);
    EXPECT_EQ(timerSwitch.PlayEnabled(), step.PlayEnabled) << step.Minute;
  }
}

TEST(TimerSwitchTest, TheTickLeavesASwitchThatIsOffAlone) {
  TTimerSwitch timerSwitch = Switch(At(22, 0), At(6, 0));
  // With the switch off, a tick at the stop minute leaves play enabled; the two presses then turn
  // the switch on and off again, and the same tick still does nothing.
  timerSwitch.Tick(At(6, 0));
  EXPECT_TRUE(timerSwitch.PlayEnabled());
  timerSwitch.Press(At(23, 0), false, false);
  timerSwitch.Press(At(23, 0), false, false);
  timerSwitch.Tick(At(6, 0));
  EXPECT_TRUE(timerSwitch.PlayEnabled());
}

TEST(TimerSwitchTest, AStopMinuteEqualToTheStartStopsPlay) {
  TTimerSwitch timerSwitch = Switch(At(9, 0), At(9, 0));
  // Pressed at 08:00 it waits; the tick at 09:00 meets a stop equal to the start, and play ends
  // rather than starts.
  timerSwitch.Press(At(8, 0), false, false);
  timerSwitch.Tick(At(9, 0));
  EXPECT_FALSE(timerSwitch.PlayEnabled());
}

TEST(TimerSwitchTest, ThePlayButtonPlaysNowUntilTheStopMinute) {
  TTimerSwitch timerSwitch = Switch(At(22, 0), At(6, 0));
  // PlayPressed returns the lamp to show; with the switch off the lamp stays out and play is left
  // enabled.
  EXPECT_EQ(timerSwitch.PlayPressed(), TSwitchLamp::Out) << "switch off: the lamp stays out";
  EXPECT_TRUE(timerSwitch.PlayEnabled());

  timerSwitch.Press(At(12, 0), false, false);
  ASSERT_FALSE(timerSwitch.PlayEnabled());
  // While the switch waits at 12:00, the play button lights the lamp yellow and enables play at
  // once; a later tick that is not the stop minute keeps play on, and the tick at 06:00 ends it.
  EXPECT_EQ(timerSwitch.PlayPressed(), TSwitchLamp::Yellow);
  EXPECT_TRUE(timerSwitch.PlayEnabled());
  timerSwitch.Tick(At(12, 1));
  EXPECT_TRUE(timerSwitch.PlayEnabled());
  timerSwitch.Tick(At(6, 0));
  EXPECT_FALSE(timerSwitch.PlayEnabled());
}

} // namespace
