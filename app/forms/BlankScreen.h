#pragma once
// The blank screen: a black window over the whole screen, without a frame
// or a mouse pointer, behind the enlarged cover. The main window shows it
// and puts its floating cover box onto it (SetParent); a control moved
// there shows and takes the mouse as on any window. Its components and
// properties come from "TBlankScreen.txt".
//
// Every key on it goes to the main window's keyboard handlers and no
// further, so the player is played from here as from the main window. A
// mouse release restores the screen: OnRestore runs first, while the blank
// screen still shows, so the main window takes its cover box back, hides
// it and counts; then the blank screen hides itself unless OnRestore hid
// it already. The main window gives it its callbacks; the window never
// reaches back into the main window.

#include "platform/gui/Forms.h"

#include <cstdint>
#include <functional>

class TBlankScreen : public TForm {
public:
  explicit TBlankScreen(TComponent* owner);
  ~TBlankScreen() override;

  // ---- Handlers bound by the layout ----
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormHide(TObject* Sender);
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void FormKeyPress(TObject* Sender, char32_t& Key);
  void FormMouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void FormMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);

  // ---- Set by the main window ----
  // The screen is showing: the main window's focus-idle count starts again.
  std::function<void()> OnShown;
  // Every key-down and key-press: the main window's own keyboard handlers
  // (the sender is the blank screen). The key is consumed here afterwards.
  TKeyEvent OnKeyDownTo;
  TKeyPressEvent OnKeyPressTo;
  // Mouse moves over the screen.
  TMouseMoveEvent OnMouseMoved;
  // A mouse release on the screen: give the cover box back and hide it,
  // count, and hide the blank screen (which hides itself otherwise).
  std::function<void()> OnRestore;

private:
  // The pointer the screen has when it is not hiding it (its layout's).
  TCursor FRestCursor = crDefault;
};

extern TBlankScreen* BlankScreen;
