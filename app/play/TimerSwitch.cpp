#include "app/play/TimerSwitch.h"

TSwitchPress TTimerSwitch::Press(std::int32_t currentMinute, bool playerPlays, bool playListEmpty) {
  return FOn ? SwitchOff() : SwitchOn(currentMinute, playerPlays, playListEmpty);
}

bool TTimerSwitch::Waiting(std::int32_t currentMinute) const {
  // A stop before the start lies on the next day. The window is not
  // wrapped back below midnight: switched on in the small hours of a
  // window that spans midnight, the switch waits for the next start.
  const std::int32_t stop = FStopMinute < FStartMinute ? FStopMinute + MinutesPerDay : FStopMinute;
  return currentMinute < FStartMinute || stop < currentMinute;
}

TSwitchPress TTimerSwitch::SwitchOn(std::int32_t currentMinute, bool playerPlays, bool playListEmpty) {
  FOn = true;
  FPlayEnabled = !Waiting(currentMinute);
  TSwitchPress press;
  press.On = true;
  press.Lamp = FPlayEnabled ? TSwitchLamp::Yellow : TSwitchLamp::Red;
  press.StopPlayingTrack = playerPlays;
  if (playListEmpty) {
    press.SetTempMessage = true;
    press.TempMessageText = EmptyListWarningText;
    press.TempMessageSeconds = 0;
    FEmptyListWarned = true;
  }
  return press;
}

TSwitchPress TTimerSwitch::SwitchOff() {
  FOn = false;
  FPlayEnabled = true;
  TSwitchPress press;
  if (FEmptyListWarned) {
    // An empty text hides the message at the next second.
    press.SetTempMessage = true;
    press.TempMessageSeconds = 1;
    FEmptyListWarned = false;
  }
  return press;
}

void TTimerSwitch::Tick(std::int32_t currentMinute) {
  if (!FOn) return;
  if (currentMinute == FStartMinute) FPlayEnabled = true;
  if (currentMinute == FStopMinute) FPlayEnabled = false;
}

TSwitchLamp TTimerSwitch::PlayPressed() {
  FPlayEnabled = true;
  return FOn ? TSwitchLamp::Yellow : TSwitchLamp::Out;
}
