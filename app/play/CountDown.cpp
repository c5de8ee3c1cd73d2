/*
 * Steps each count one second and reports only its step from 1 to 0; the preset cover's count is
 * not ticked while presets are unsaved.
 */
#include "app/play/CountDown.h"

bool TCountDown::Tick() {
  if (FValue <= 0) return false;
  --FValue;
  return FValue == 0;
}

TTickCountsDue TTickCounts::Tick(bool presetsChanged) {
  TTickCountsDue due;
  due.HideMessagePanel = Message.Tick();
  due.HideTempMessage = TempMessage.Tick();
  due.ShowVisualPanel = VisualPanel.Tick();
  due.ClosePresetCover = !presetsChanged && PresetCover.Tick();
  return due;
}
