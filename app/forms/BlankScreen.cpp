/*
 * Carries out the blank screen's handlers. While the window shows they hide its pointer, send
 * every key to the main window's callbacks and then swallow it, and hand a mouse release to
 * OnRestore before hiding. The layout finds the handlers by name through the registration at the
 * end.
 */
#include "app/forms/BlankScreen.h"

#include "platform/rtl/TypInfo.h"

TBlankScreen* BlankScreen = nullptr;

TBlankScreen::TBlankScreen(TComponent* owner) : TForm(owner) {
  // Only the first instance becomes the global, and only that instance clears it when destroyed.
  if (BlankScreen == nullptr) BlankScreen = this;
}

TBlankScreen::~TBlankScreen() {
  if (BlankScreen == this) BlankScreen = nullptr;
}

void TBlankScreen::FormCreate(TObject*) {
  // The layout's cursor is kept here so FormHide can put it back after FormShow sets crNone.
  FRestCursor = Cursor();
  SetHint(R"(">" or "PgDn" skips to the next track, "<" or "PgUp" goes back to the previous track, )"
          R"("Up/Dn-Arrow" sets the volume, the Spacebar pauses and "Home" replays the track from the )"
          R"(beginning. Click to restore screen.)");
}

// The pointer goes only over this window (and what the main window put on
// it), not over the whole program as the screen's cursor would.
void TBlankScreen::FormShow(TObject*) {
  SetCursor(crNone);
  SetActiveControl(nullptr);
  if (OnShown) OnShown();
}

void TBlankScreen::FormHide(TObject*) { SetCursor(FRestCursor); }

void TBlankScreen::FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift) {
  if (OnKeyDownTo) OnKeyDownTo(Sender, Key, Shift);
  // Zeroing the key after the callback stops it going any further.
  Key = 0;
}

void TBlankScreen::FormKeyPress(TObject* Sender, char32_t& Key) {
  if (OnKeyPressTo) OnKeyPressTo(Sender, Key);
  Key = 0;
}

void TBlankScreen::FormMouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  if (OnMouseMoved) OnMouseMoved(Sender, Shift, X, Y);
}

void TBlankScreen::FormMouseUp(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  if (OnRestore) OnRestore();
  // OnRestore runs while the window still shows; the hide comes after it.
  Hide();
}

namespace {

// Runs during static initialization, so the handlers are registered before any layout is loaded.
const bool registered = [] {
  RegisterClassInfo<TBlankScreen, TForm>("TBlankScreen")
      .Method("FormCreate", &TBlankScreen::FormCreate)
      .Method("FormShow", &TBlankScreen::FormShow)
      .Method("FormHide", &TBlankScreen::FormHide)
      .Method("FormKeyDown", &TBlankScreen::FormKeyDown)
      .Method("FormKeyPress", &TBlankScreen::FormKeyPress)
      .Method("FormMouseMove", &TBlankScreen::FormMouseMove)
      .Method("FormMouseUp", &TBlankScreen::FormMouseUp);
  return true;
}();

} // namespace
