#pragma once
// The main window's LED clock and its time-settings panel. The clock shows
// the system time, or the timer switch's start or stop time while these
// are set; the panel below it slides open to set them with the mouse on
// the digits, and closes itself after 20 s without a click. The clock's
// last system minute is what the timer switch compares with its start and
// stop minutes, so the switch fires only while the clock is visible and
// shows the system time.
//
// The main window mirrors, after each call, the digits, their colour, the
// caption, the pressed mode button, the set-time button's state and the
// panel's top.
//
// GUI thread only.

#include "app/play/ClockDigits.h"
#include "app/play/CountDown.h"
#include "app/play/TimerSwitch.h"
#include "platform/rtl/Process.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The panel's top when closed and when open.
inline constexpr std::int32_t TimePanelClosedTop = 95;
inline constexpr std::int32_t TimePanelOpenTop = 140;
// The open panel closes this long after its last click, in seconds.
inline constexpr std::int32_t TimePanelIdleSeconds = 20;

// What the clock shows: DisplayRealTime, DisplayStartTime, DisplayStopTime.
enum class TClockMode : std::uint8_t { SystemTime = 0, StartTime = 1, StopTime = 2 };
// The digits', colon's and caption's colour in each mode, in order: the
// form takes clAqua, clLime, clRed.
enum class TClockColour : std::uint8_t { Aqua, Lime, Red };

TClockColour ClockModeColour(TClockMode mode);
// "System Time", "Start Time", "Stop Time".
const char* ClockModeCaption(TClockMode mode);

// The minute of the day of a local time, from its hour and minute (a
// fraction of the day times 1440 can fall just short of a whole minute).
std::int32_t MinuteOfDay(const TSystemTime& time);
// time at another minute of the same day: hour and minute replaced, date,
// seconds and milliseconds kept.
TSystemTime WithMinuteOfDay(TSystemTime time, std::int32_t minute);

using TLocalTimeSource = std::function<TSystemTime()>;

class TClockModel {
public:
  // The switch's start and stop minutes are the ones the clock shows and
  // sets. The panel starts open, as laid out: start-up's first
  // OpenCloseTimeSettingsPanel closes it.
  TClockModel(TTimerSwitch& timerSwitch, TLocalTimeSource localTime);

  TClockMode Mode() const { return FMode; }
  TClockColour Colour() const { return ClockModeColour(FMode); }
  // ClockCaption: the mode's caption; empty once the panel has closed.
  const std::string& Caption() const { return FCaption; }
  const TClockDigits& Digits() const { return FDigits; }
  // The digits take mouse clicks (the panel is open).
  bool EditMode() const { return FEditMode; }
  // The direction of the last digit change.
  bool RollingForward() const { return FRollingForward; }
  // SetSysTime is enabled: the system time's digits were changed.
  bool SetSysTimeEnabled() const { return FSetSysTimeEnabled; }
  std::int32_t PanelTop() const { return FPanelTop; }
  bool PanelOpen() const { return FPanelTop != TimePanelClosedTop; }
  // TimePanelCount, seconds until the open panel closes itself.
  std::int32_t PanelCount() const { return FPanelCount.Value(); }
  // The system minute the clock last showed; -1 before the first.
  std::int32_t CurrentMinute() const { return FCurrentMinute; }

  // UpdateClock, every 100 ms tick: while the clock is visible and shows
  // the system time, a new minute becomes CurrentMinute and the digits.
  // True when the digits changed.
  bool UpdateClock(bool visible);
  // ShowTime: the digits show minutes, when the clock is visible.
  void ShowTime(bool visible, std::int32_t minutes);
  // DisplayRealTimeClick, DisplayStartTimeClick, DisplayStopTimeClick.
  void SelectMode(TClockMode mode, bool visible);
  // Opens a closed panel for the start time, or closes an open one back to
  // the system time.
  void OpenCloseTimeSettingsPanel(bool visible);
  // A click on the panel keeps it open another TimePanelIdleSeconds (the
  // timer switch buttons; the other handlers here do it themselves).
  void PanelUsed() { FPanelCount.Set(TimePanelIdleSeconds); }
  // A mouse button released on a digit: forward for the left button, back
  // for any other, then the hour put right and the time stored for the
  // mode. False (nothing changes) while the panel is closed.
  bool RollDigit(TClockDigit digit, bool forward);
  // SaveTimeSettings: the digits' minute, stored as the start minute in
  // StartTime mode, the stop minute in StopTime mode.
  std::int32_t SaveTimeSettings(TClockMode mode);
  // SetSysTimeClick: in SystemTime mode the local time to set, the digits'
  // hour and minute on today's date (the form sets it; a refusal changes
  // nothing); nothing in the other modes.
  std::optional<TSystemTime> SetSysTimeClick();
  // The 1 s tick's step for the panel: true when the count ran out on an
  // open panel, which it closed.
  bool Tick(bool visible);

private:
  std::int32_t ModeMinute(TClockMode mode) const;

  TTimerSwitch& FSwitch;
  TLocalTimeSource FLocalTime;
  TClockMode FMode = TClockMode::SystemTime;
  std::string FCaption;
  TClockDigits FDigits;
  bool FEditMode = false;
  bool FRollingForward = false;
  bool FSetSysTimeEnabled = false;
  std::int32_t FPanelTop = TimePanelOpenTop;
  TCountDown FPanelCount;
  std::int32_t FCurrentMinute = -1;
  std::int32_t FLastClockMinute = -1;
};
