// Keyboard control of the jukebox: window-wide keys while no list holds
// them, and the lists' own keys.

#include "app/forms/MainForm.h"

// A press on the player's own buttons gives the keys back to the window at once.
void TMainForm::KeysToWindowMouseDown(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  FKeyHoldOff = 0;
}
