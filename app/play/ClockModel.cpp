/*
 * Keeps the clock's mode, digits and panel state, and writes start and stop minutes into the timer
 * switch. Each panel handler renews the idle count through PanelUsed. RollDigit edits the digits
 * and stores them at once for the current mode. Tick closes the open panel when its count runs
 * out, which brings the clock back to the system time. UpdateClock refreshes the digits only in
 * system-time mode, so the start and stop digits being edited are never overwritten.
 */
#include "app/play/ClockModel.h"

#include <utility>

TClockColour ClockModeColour(TClockMode mode) {
  switch (mode) {
  case TClockMode::StartTime:
    return TClockColour::Lime;
  case TClockMode::StopTime:
    return TClockColour::Red;
  case TClockMode::SystemTime:
    break;
  }
  return TClockColour::Aqua;
}

const char* ClockModeCaption(TClockMode mode) {
  switch (mode) {
  case TClockMode::StartTime:
    return "Start Time";
  case TClockMode::StopTime:
    return "Stop Time";
  case TClockMode::SystemTime:
    break;
  }
  return "System Time";
}

// 13:07 gives 13 * 60 + 7 = 787.
std::int32_t MinuteOfDay(const TSystemTime& time) { return time.wHour * 60 + time.wMinute; }

TSystemTime WithMinuteOfDay(TSystemTime time, std::int32_t minute) {
  time.wHour = static_cast<std::uint16_t>(minute / 60);
  // 787 gives hour 13 (787 / 60) and minute 7 (787 % 60).
  time.wMinute = static_cast<std::uint16_t>(minute % 60);
  return time;
}

TClockModel::TClockModel(TTimerSwitch& timerSwitch, TLocalTimeSource localTime)
    : FSwitch(timerSwitch), FLocalTime(std::move(localTime)) {}

bool TClockModel::UpdateClock(bool visible) {
  if (!visible || FMode != TClockMode::SystemTime) return false;
  const std::int32_t minute = MinuteOfDay(FLocalTime());
  // Only this method advances FLastClockMinute, so a minute is shown once. Coming back to the
  // system time through SelectMode shows the time itself and does not rest on this check.
  if (minute == FLastClockMinute) return false;
  FCurrentMinute = minute;
  ShowTime(visible, minute);
  FLastClockMinute = minute;
  return true;
}

void TClockModel::ShowTime(bool visible, std::int32_t minutes) {
  if (visible) FDigits.Show(minutes);
}

std::int32_t TClockModel::ModeMinute(TClockMode mode) const {
  switch (mode) {
  case TClockMode::StartTime:
    return FSwitch.StartMinute();
  case TClockMode::StopTime:
    return FSwitch.StopMinute();
  case TClockMode::SystemTime:
    break;
  }
  return MinuteOfDay(FLocalTime());
}

void TClockModel::SelectMode(TClockMode mode, bool visible) {
  PanelUsed();
  // A change of mode drops a pending system-time edit, so the set-time button greys out.
  FSetSysTimeEnabled = false;
  FMode = mode;
  FCaption = ClockModeCaption(mode);
  ShowTime(visible, ModeMinute(mode));
}

void TClockModel::OpenCloseTimeSettingsPanel(bool visible) {
  if (PanelOpen()) {
    // Showing the system time first makes FMode SystemTime, so the save below stores nothing in
    // the switch.
    SelectMode(TClockMode::SystemTime, visible);
    FPanelTop = TimePanelClosedTop;
    FEditMode = false;
    FCaption.clear();
    SaveTimeSettings(FMode);
    // The tick's next second finds the panel closed and does nothing.
    FPanelCount.Set(1);
    return;
  }
  // Opening always starts on the start time, showing the switch's start minute.
  SelectMode(TClockMode::StartTime, visible);
  FPanelTop = TimePanelOpenTop;
  FEditMode = true;
  FPanelCount.Set(TimePanelIdleSeconds);
}

bool TClockModel::RollDigit(TClockDigit digit, bool forward) {
  if (!FEditMode) return false;
  PanelUsed();
  if (forward) {
    FDigits.RollForward(digit);
  } else {
    FDigits.RollBackward(digit);
  }
  FRollingForward = forward;
  // The direction is kept before FixHours, which needs it to choose between 00 and 23.
  FDigits.FixHours(FRollingForward);
  SaveTimeSettings(FMode);
  // Start and stop edits are already stored in the switch; only a system-time edit waits for the
  // set-time button.
  if (FMode == TClockMode::SystemTime) FSetSysTimeEnabled = true;
  return true;
}

std::int32_t TClockModel::SaveTimeSettings(TClockMode mode) {
  const std::int32_t minute = FDigits.Minutes();
  if (mode == TClockMode::StartTime) FSwitch.SetStartMinute(minute);
  if (mode == TClockMode::StopTime) FSwitch.SetStopMinute(minute);
  return minute;
}

std::optional<TSystemTime> TClockModel::SetSysTimeClick() {
  PanelUsed();
  if (FMode != TClockMode::SystemTime) return std::nullopt;
  FSetSysTimeEnabled = false;
  // The date, seconds and milliseconds come from the current local time; only the hour and minute
  // are the digits'.
  return WithMinuteOfDay(FLocalTime(), FDigits.Minutes());
}

bool TClockModel::Tick(bool visible) {
  // The count is ticked even while the panel is closed, so the 1 set on closing runs out on the
  // next second, and the closed panel then makes this return false.
  if (!FPanelCount.Tick() || !PanelOpen()) return false;
  OpenCloseTimeSettingsPanel(visible);
  return true;
}
