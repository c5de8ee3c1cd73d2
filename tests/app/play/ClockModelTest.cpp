// The LED clock: the system minute it takes while visible, its modes, the
// time-settings panel that opens, is used and closes itself, the digits
// that set the start, stop or system time, and how the clock feeds the
// timer switch.

#include "app/play/ClockModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using enum TClockDigit;

// Minute of the day: At(17, 30) is 1050.
constexpr std::int32_t At(std::int32_t hours, std::int32_t minutes) { return hours * 60 + minutes; }

// A system time on one set date. Only the set-system-time test reads the date fields, to see them
// carried into the time it sets.
TSystemTime Time(std::uint16_t hours, std::uint16_t minutes, std::uint16_t seconds = 0, std::uint16_t ms = 0) {
  TSystemTime time;
  time.wYear = 2024;
  time.wMonth = 2;
  time.wDay = 29;
  time.wDayOfWeek = 4;
  time.wHour = hours;
  time.wMinute = minutes;
  time.wSecond = seconds;
  time.wMilliseconds = ms;
  return time;
}

// The switch starts at 08:00 and stops at 17:30. The clock reads its time from Now, so a test
// moves the clock's time by assigning Now.
class ClockModelTest : public testing::Test {
protected:
  ClockModelTest() {
    Switch.SetStartMinute(At(8, 0));
    Switch.SetStopMinute(At(17, 30));
  }

  // Start-up: the panel closes from its laid-out position.
  void StartUp() { Clock.OpenCloseTimeSettingsPanel(true); }

  // The 1 s tick's clock and switch steps, with the 100 ms tick between.
  void Second(bool visible) {
    // The switch ticks with the minute UpdateClock has just taken.
    Clock.UpdateClock(visible);
    Switch.Tick(Clock.CurrentMinute());
  }

  // The minute the digits show, in whatever mode the clock is in.
  std::int32_t Shown() const { return Clock.Digits().Minutes(); }

  // 07:59:30, one minute before the switch's start.
  TSystemTime Now = Time(7, 59, 30);
  TTimerSwitch Switch;
  // Clock is declared after Switch and Now, so both are built before the clock that refers to
  // them.
  TClockModel Clock{Switch, [this] { return Now; }};
};

// Seconds and milliseconds are dropped: 07:05:59.999 is minute 425 and 23:59:59.999 is 1439.
TEST_F(ClockModelTest, TheMinuteOfTheDayComesFromTheHourAndMinute) {
  struct {
    TSystemTime Time;
    std::int32_t Minute;
  } const cases[] = {
      {Time(0, 0), 0}, {Time(10, 0), 600}, {Time(7, 5, 59, 999), 425}, {Time(23, 59, 59, 999), 1439}};
  for (const auto& c : cases) EXPECT_EQ(MinuteOfDay(c.Time), c.Minute) << c.Minute;
}

// UpdateClock returns true only when the clock is visible, shows the system time and the minute
// differs from the last one taken. A hidden clock or another mode keeps the old minute, and
// stop-time mode shows 17:30 meanwhile.
TEST_F(ClockModelTest, TheVisibleClockShowingTheSystemTimeTakesEachNewMinute) {
  EXPECT_EQ(Clock.CurrentMinute(), -1);
  StartUp();
  EXPECT_TRUE(Clock.UpdateClock(true));
  EXPECT_EQ(Clock.CurrentMinute(), At(7, 59));
  EXPECT_EQ(Shown(), At(7, 59));
  EXPECT_FALSE(Clock.UpdateClock(true)) << "the same minute again";

  Now = Time(8, 0);
  EXPECT_FALSE(Clock.UpdateClock(false)) << "hidden";
  EXPECT_EQ(Clock.CurrentMinute(), At(7, 59));
  EXPECT_TRUE(Clock.UpdateClock(true));
  EXPECT_EQ(Clock.CurrentMinute(), At(8, 0));

  Clock.SelectMode(TClockMode::StopTime, true);
  Now = Time(8, 1);
  EXPECT_FALSE(Clock.UpdateClock(true)) << "showing the stop time";
  EXPECT_EQ(Clock.CurrentMinute(), At(8, 0));
  EXPECT_EQ(Shown(), At(17, 30));
}

// After play is pressed off at 07:58, the switch waits for 08:00. The loop's minutes 59, 60 and 61
// become 07:59, 08:00 and 08:01 through 7 + m / 60 and m % 60. The switch sees 08:00 only if the
// clock took it.
TEST_F(ClockModelTest, TheSwitchFiresOnlyWhileTheClockShowsTheSystemTime) {
  struct {
    const char* Label;
    bool Visible;
    TClockMode Mode;
    bool Fires;
  } const cases[] = {
      {"visible, system time", true, TClockMode::SystemTime, true},
      {"hidden", false, TClockMode::SystemTime, false},
      {"visible, start time", true, TClockMode::StartTime, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    TTimerSwitch timerSwitch;
    timerSwitch.SetStartMinute(At(8, 0));
    timerSwitch.SetStopMinute(At(17, 30));
    TSystemTime now = Time(7, 58);
    TClockModel clock(timerSwitch, [&now] { return now; });
    clock.OpenCloseTimeSettingsPanel(true);
    clock.UpdateClock(true);
    timerSwitch.Press(clock.CurrentMinute(), false, false);
    ASSERT_FALSE(timerSwitch.PlayEnabled());
    clock.SelectMode(c.Mode, true);
    for (std::uint16_t minute = 59; minute < 62; ++minute) {
      now = Time(7 + minute / 60, minute % 60);
      clock.UpdateClock(c.Visible);
      timerSwitch.Tick(clock.CurrentMinute());
    }
    EXPECT_EQ(timerSwitch.PlayEnabled(), c.Fires);
  }
}

// Selecting a mode sets its caption, colour and shown time, keeps setting the system time off and
// restarts the panel's count at TimePanelIdleSeconds. System-time mode shows 09:15 on selection,
// although no UpdateClock has run since Now changed.
TEST_F(ClockModelTest, EachModeHasItsCaptionColourAndTime) {
  StartUp();
  Clock.UpdateClock(true);
  Now = Time(9, 15);
  struct {
    TClockMode Mode;
    const char* Caption;
    TClockColour Colour;
    std::int32_t Shown;
  } const cases[] = {
      {TClockMode::StartTime, "Start Time", TClockColour::Lime, At(8, 0)},
      {TClockMode::StopTime, "Stop Time", TClockColour::Red, At(17, 30)},
      {TClockMode::SystemTime, "System Time", TClockColour::Aqua, At(9, 15)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    Clock.SelectMode(c.Mode, true);
    EXPECT_EQ(Clock.Mode(), c.Mode);
    EXPECT_EQ(Clock.Caption(), c.Caption);
    EXPECT_EQ(Clock.Colour(), c.Colour);
    EXPECT_EQ(Shown(), c.Shown);
    EXPECT_FALSE(Clock.SetSysTimeEnabled());
    EXPECT_EQ(Clock.PanelCount(), TimePanelIdleSeconds);
  }
  Clock.SelectMode(TClockMode::StopTime, false);
  EXPECT_EQ(Shown(), At(9, 15)) << "a hidden clock's digits stay";
}

// The panel starts open as laid out, so the first toggle closes it: system time, no caption, no
// edit mode and a count of 1. The second toggle opens it on the start time with edit mode and a
// 20-second count. The third closes it back to the system minute and leaves the switch's minutes
// as they were.
TEST_F(ClockModelTest, ThePanelOpensForTheStartTimeAndClosesToTheSystemTime) {
  EXPECT_TRUE(Clock.PanelOpen()) << "as laid out";
  StartUp();
  EXPECT_EQ(Clock.PanelTop(), TimePanelClosedTop);
  EXPECT_EQ(Clock.Mode(), TClockMode::SystemTime);
  EXPECT_EQ(Clock.Colour(), TClockColour::Aqua);
  EXPECT_EQ(Clock.Caption(), "");
  EXPECT_FALSE(Clock.EditMode());
  EXPECT_EQ(Clock.PanelCount(), 1);
  EXPECT_FALSE(Clock.Tick(true)) << "its count runs out on a closed panel";

  Clock.OpenCloseTimeSettingsPanel(true);
  EXPECT_EQ(Clock.PanelTop(), TimePanelOpenTop);
  EXPECT_EQ(Clock.Mode(), TClockMode::StartTime);
  EXPECT_EQ(Clock.Caption(), "Start Time");
  EXPECT_TRUE(Clock.EditMode());
  EXPECT_EQ(Clock.PanelCount(), 20);
  EXPECT_EQ(Shown(), At(8, 0));

  Clock.OpenCloseTimeSettingsPanel(true);
  EXPECT_EQ(Clock.PanelTop(), TimePanelClosedTop);
  EXPECT_EQ(Shown(), At(7, 59));
  EXPECT_EQ(Switch.StartMinute(), At(8, 0)) << "closing stores nothing";
  EXPECT_EQ(Switch.StopMinute(), At(17, 30));
}

// Each of the four clicks comes after 15 ticks, short of the 20, and restarts the count. After the
// last click, ticks 1 to 19 leave the panel open and the 20th closes it to system time. The next
// tick finds the panel closed and returns false.
TEST_F(ClockModelTest, ThePanelClosesItself20SecondsAfterTheLastClick) {
  StartUp();
  Clock.OpenCloseTimeSettingsPanel(true);
  // Each kind of click on the panel starts the 20 s again.
  const std::function<void()> clicks[] = {
      [this] { Clock.RollDigit(MinutesUnits, true); },
      [this] { Clock.SelectMode(TClockMode::StopTime, true); },
      [this] { Clock.SetSysTimeClick(); },
      [this] { Clock.PanelUsed(); },
  };
  for (const auto& click : clicks) {
    for (int second = 0; second < 15; ++second) ASSERT_FALSE(Clock.Tick(true));
    click();
  }
  for (int second = 1; second < 20; ++second) ASSERT_FALSE(Clock.Tick(true)) << second;
  EXPECT_TRUE(Clock.PanelOpen());
  EXPECT_TRUE(Clock.Tick(true));
  EXPECT_FALSE(Clock.PanelOpen());
  EXPECT_EQ(Clock.Mode(), TClockMode::SystemTime);
  EXPECT_FALSE(Clock.Tick(true));
}

// With the panel open, minutes units forward moves the mode's own time by one minute: start goes
// from 08:00 to 08:01 and stop from 17:30 to 17:31. In system-time mode neither switch time moves,
// and setting the system time becomes enabled. The first toggle closes the laid-out panel, so the
// roll before the second toggle is refused.
TEST_F(ClockModelTest, RollingADigitSetsTheTimeOfTheMode) {
  struct {
    TClockMode Mode;
    std::int32_t Start, Stop;
    bool SetSysTime;
  } const cases[] = {
      {TClockMode::StartTime, At(8, 1), At(17, 30), false},
      {TClockMode::StopTime, At(8, 0), At(17, 31), false},
      {TClockMode::SystemTime, At(8, 0), At(17, 30), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    TTimerSwitch timerSwitch;
    timerSwitch.SetStartMinute(At(8, 0));
    timerSwitch.SetStopMinute(At(17, 30));
    TClockModel clock(timerSwitch, [] { return Time(12, 0); });
    clock.OpenCloseTimeSettingsPanel(true);
    EXPECT_FALSE(clock.RollDigit(MinutesUnits, true)) << "panel closed";
    clock.OpenCloseTimeSettingsPanel(true);
    clock.SelectMode(c.Mode, true);
    EXPECT_TRUE(clock.RollDigit(MinutesUnits, true));
    EXPECT_TRUE(clock.RollingForward());
    EXPECT_EQ(timerSwitch.StartMinute(), c.Start);
    EXPECT_EQ(timerSwitch.StopMinute(), c.Stop);
    EXPECT_EQ(clock.SetSysTimeEnabled(), c.SetSysTime);
  }
}

// At 23:10, hours units forward gives 00:10, which is stored. Rolling back returns 23:10, and
// RollingForward then reports false.
TEST_F(ClockModelTest, RollingTheStartHourOverMidnightStoresIt) {
  Switch.SetStartMinute(At(23, 10));
  StartUp();
  Clock.OpenCloseTimeSettingsPanel(true);
  Clock.RollDigit(HoursUnits, true);
  EXPECT_EQ(Switch.StartMinute(), At(0, 10));
  Clock.RollDigit(HoursUnits, false);
  EXPECT_FALSE(Clock.RollingForward());
  EXPECT_EQ(Switch.StartMinute(), At(23, 10));
}

// 07:59 with hours units forward and minutes units back gives 08:58. SetSysTimeClick keeps today's
// date, second and millisecond from Now, then turns itself off, and it gives nothing in another
// mode.
TEST_F(ClockModelTest, SetSysTimeGivesTheDigitsTimeOnTodaysDate) {
  Now = Time(7, 59, 42, 321);
  StartUp();
  Clock.UpdateClock(true);
  Clock.OpenCloseTimeSettingsPanel(true);
  Clock.SelectMode(TClockMode::SystemTime, true);
  Clock.RollDigit(HoursUnits, true);
  Clock.RollDigit(MinutesUnits, false);
  ASSERT_TRUE(Clock.SetSysTimeEnabled());

  const std::optional<TSystemTime> set = Clock.SetSysTimeClick();
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->wHour, 8);
  EXPECT_EQ(set->wMinute, 58);
  EXPECT_EQ(set->wSecond, 42);
  EXPECT_EQ(set->wMilliseconds, 321);
  EXPECT_EQ(set->wYear, 2024);
  EXPECT_EQ(set->wMonth, 2);
  EXPECT_EQ(set->wDay, 29);
  EXPECT_FALSE(Clock.SetSysTimeEnabled());

  Clock.SelectMode(TClockMode::StartTime, true);
  EXPECT_FALSE(Clock.SetSysTimeClick().has_value()) << "only the system time is set";
}

} // namespace
