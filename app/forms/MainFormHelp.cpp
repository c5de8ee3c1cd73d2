// Help mode: while it is on, the help balloon shows the hint of the control
// under the mouse.

#include "app/forms/MainForm.h"

#include "platform/gui/Controls.h"

namespace {

// A control without a hint of its own is explained by its parent's, or its
// grandparent's: the panels carry the hints of what they group.
std::string HelpTextOf(const TControl* control) {
  for (std::int32_t level = 0; level < 3 && control != nullptr; ++level, control = control->Parent())
    if (!control->Hint().empty()) return control->Hint();
  return {};
}

} // namespace

void TMainForm::MouseMove(TObject* Sender, TShiftState, std::int32_t, std::int32_t) {
  if (!FHelpOn) return;
  ShowHelpText(HelpTextOf(dynamic_cast<const TControl*>(Sender)));
}

void TMainForm::ShowHelpText(const std::string& text) { FHelpText = text; }
