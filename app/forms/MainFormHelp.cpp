// Help mode: while it is on, the help balloon shows the hint of the control
// under the mouse.

#include "app/forms/MainForm.h"

#include "app/forms/DBViewForm.h"
#include "app/forms/FilterForm.h"
#include "app/forms/HelpForm.h"
#include "app/forms/LogDisplayForm.h"
#include "app/forms/SearchPathsForm.h"
#include "controls/KoBmpBtn.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/StdCtrls.h"

#include <utility>

namespace {

// A control without a hint of its own is explained by its parent's, or its
// grandparent's: the panels carry the hints of what they group.
std::string HelpTextOf(const TControl* control) {
  for (std::int32_t level = 0; level < 3 && control != nullptr; ++level, control = control->Parent())
    if (!control->Hint().empty()) return control->Hint();
  return {};
}

} // namespace

template <class TWindow> void TMainForm::ConnectWindowHelp(TWindow& window) {
  window.OnHelpKey = [this] { ToggleHelp(); };
  window.OnMouseMoved = [this](TObject* sender, TShiftState shift, std::int32_t x, std::int32_t y) {
    MouseMove(sender, shift, x, y);
  };
  if constexpr (requires { window.OnHelpPlacement = [](bool) {}; })
    window.OnHelpPlacement = [this](bool shown) { PlaceHelpWindow(shown); };
}

template void TMainForm::ConnectWindowHelp(TDBViewForm&);
template void TMainForm::ConnectWindowHelp(TFilterForm&);
template void TMainForm::ConnectWindowHelp(TLogDisplayForm&);
template void TMainForm::ConnectWindowHelp(TSearchPathsForm&);

void TMainForm::MouseMove(TObject* Sender, TShiftState, std::int32_t, std::int32_t) {
  if (!FHelpOn) return;
  ShowHelpText(HelpTextOf(dynamic_cast<const TControl*>(Sender)));
}

void TMainForm::HelpInfoMouseDown(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  ToggleHelp();
}

void TMainForm::ShowHelpText(const std::string& text) {
  FHelpText = text;
  if (HelpForm != nullptr) HelpForm->ShowText(text);
}

// Help mode on or off: the balloon shows in the middle of the screen while
// it is on; closing it or clicking it turns help off as the button does.
void TMainForm::ToggleHelp() {
  FHelpOn = !FHelpOn;
  CDPlayerHelpBtn->Font()->SetColor(FHelpOn ? clYellow : clGray);
  if (HelpForm == nullptr) return;
  if (!FHelpOn) {
    HelpForm->Hide();
    return;
  }
  HelpForm->OnHelpOff = [this] {
    if (FHelpOn) ToggleHelp();
  };
  // The keys stay with the window that had them: this one, or the
  // secondary window whose F1 came (the balloon only shows texts).
  TCustomForm* keys = Screen->ActiveForm();
  PlaceHelpWindow(false);
  HelpForm->Show();
  (keys != nullptr && keys != HelpForm ? keys : this)->BringToFront();
}

// Beside the main window while a viewer shows (beside: true), else in the
// middle of the screen.
void TMainForm::PlaceHelpWindow(bool beside) {
  if (HelpForm == nullptr) return;
  const std::int32_t left = beside ? Left() + 30 : (Screen->Width() - HelpForm->Width()) / 2;
  const std::int32_t top = beside ? Top() + 30 : (Screen->Height() - HelpForm->Height()) / 2;
  HelpForm->SetBounds(left, top, HelpForm->Width(), HelpForm->Height());
  if (beside && FHelpOn) HelpForm->Show();
}

void TMainForm::PlaceHelpWindowAt(TPoint place) {
  FHelpReturn.reset();
  if (!FHelpOn || HelpForm == nullptr) return;
  FHelpReturn = Point(HelpForm->Left(), HelpForm->Top());
  HelpForm->SetBounds(place.X, place.Y, HelpForm->Width(), HelpForm->Height());
  HelpForm->Show();
}

void TMainForm::ReturnHelpWindow(bool quit) {
  const std::optional<TPoint> back = std::exchange(FHelpReturn, std::nullopt);
  if (back && HelpForm != nullptr)
    HelpForm->SetBounds(back->X, back->Y, HelpForm->Width(), HelpForm->Height());
  else if (quit && FHelpOn)
    ToggleHelp();
}
