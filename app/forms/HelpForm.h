#pragma once
// The help balloon: a small borderless window, always on top, in which the
// main window's help mode shows the hint of whatever the mouse is over. Its
// components come from "THelpForm.txt". It is as wide as laid out and as
// tall as its text; the text panel shows only while there is a text.
//
// The balloon has no frame, so it is moved by dragging its text; a click on
// it without moving it asks the main window to end help mode, as closing it
// and F1 in it do. The main window gives it that callback; the window never
// reaches back into the main window.

#include "platform/gui/Forms.h"

#include <cstdint>
#include <functional>
#include <string>

class TLabel;
class TPanel;

class THelpForm : public TForm {
public:
  explicit THelpForm(TComponent* owner);
  ~THelpForm() override;

  // Shows text in the balloon, which takes the text's height; an empty text
  // hides the text panel.
  void ShowText(const std::string& text);

  // ---- Handlers bound by the layout ----
  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  // The panel's and the label's mouse: a left press begins a drag, the
  // moves with the button held carry the window along, the release ends it.
  void HelpTextMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void HelpTextMouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void HelpTextMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);

  // ---- Set by the main window ----
  // Help mode is to end (the balloon was closed, clicked without being
  // moved, or F1 came to it): the main window switches it off through its
  // help button, which hides the balloon.
  std::function<void()> OnHelpOff;

  TPanel* HelpPanel = nullptr;
  TLabel* HelpText = nullptr;

private:
  void FindComponents();
  void FitPanelToText();
  void HelpOff();

  // The wrapping width of the text: the panel's less the label's margins on
  // both sides. A wrapped label narrows to its longest line, which must not
  // become the next text's width.
  std::int32_t FTextWidth = 0;
  bool FPressed = false;
  bool FMoved = false;
  // The mouse and the window at the press, in screen coordinates.
  TPoint FPressMouse;
  TPoint FPressPlace;
};

extern THelpForm* HelpForm;
