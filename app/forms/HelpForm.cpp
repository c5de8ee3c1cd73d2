#include "app/forms/HelpForm.h"

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/KeyCodes.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/TypInfo.h"

THelpForm* HelpForm = nullptr;

THelpForm::THelpForm(TComponent* owner) : TForm(owner) {
  if (HelpForm == nullptr) HelpForm = this;
}

THelpForm::~THelpForm() {
  if (HelpForm == this) HelpForm = nullptr;
}

void THelpForm::FindComponents() {
  HelpPanel = LayoutPart<TPanel>(*this, "HelpPanel");
  HelpText = LayoutPart<TLabel>(*this, "HelpText");
}

void THelpForm::FormCreate(TObject*) {
  FindComponents();
  FTextWidth = HelpPanel->Width() - 2 * HelpText->Left();
  FitPanelToText();
}

// ---- The text ---------------------------------------------------------------------------------

void THelpForm::ShowText(const std::string& text) {
  HelpText->SetWidth(FTextWidth);
  HelpText->SetCaption(text);
  FitPanelToText();
  HelpPanel->SetVisible(!text.empty());
}

// The panel keeps the label's margin below it as above; the window follows
// the panel by itself (AutoSize).
void THelpForm::FitPanelToText() { HelpPanel->SetHeight(2 * HelpText->Top() + HelpText->Height()); }

// ---- Ending help mode ------------------------------------------------------------------------

void THelpForm::HelpOff() {
  if (OnHelpOff) OnHelpOff();
}

void THelpForm::FormClose(TObject*, TCloseAction&) { HelpOff(); }

void THelpForm::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
  if (Key != VK_F1) return;
  Key = 0;
  HelpOff();
}

// ---- Moving the balloon ------------------------------------------------------------------------

namespace {

TPoint ScreenPoint(TObject* sender, std::int32_t x, std::int32_t y) {
  auto* control = dynamic_cast<TControl*>(sender);
  return control != nullptr ? control->ClientToScreen(Point(x, y)) : Point(x, y);
}

} // namespace

void THelpForm::HelpTextMouseDown(TObject* Sender, TMouseButton Button, TShiftState, std::int32_t X,
                                  std::int32_t Y) {
  if (Button != mbLeft) return;
  FPressed = true;
  FMoved = false;
  FPressMouse = ScreenPoint(Sender, X, Y);
  FPressPlace = Point(Left(), Top());
}

// The first move with the button held takes the window along by the mouse's
// offset from the press; from then on the form's own move follows the mouse
// until the release. Starting that move here rather than at the press leaves
// a plain click to us where the windowing system would take the whole drag
// over (Wayland). Until the window has moved, the control's coordinates
// still count from where it was at the press.
void THelpForm::HelpTextMouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  if (!FPressed || FMoved || !Shift.Contains(ssLeft)) return;
  const TPoint mouse = ScreenPoint(Sender, X, Y);
  if (mouse == FPressMouse) return;
  FMoved = true;
  SetBounds(FPressPlace.X + mouse.X - FPressMouse.X, FPressPlace.Y + mouse.Y - FPressMouse.Y, Width(), Height());
  BeginMove();
}

void THelpForm::HelpTextMouseUp(TObject*, TMouseButton Button, TShiftState, std::int32_t, std::int32_t) {
  if (Button != mbLeft || !FPressed) return;
  FPressed = false;
  if (!FMoved) HelpOff();
}

namespace {

const bool registered = [] {
  RegisterClassInfo<THelpForm, TForm>("THelpForm")
      .Method("FormCreate", &THelpForm::FormCreate)
      .Method("FormClose", &THelpForm::FormClose)
      .Method("FormKeyDown", &THelpForm::FormKeyDown)
      .Method("HelpTextMouseDown", &THelpForm::HelpTextMouseDown)
      .Method("HelpTextMouseMove", &THelpForm::HelpTextMouseMove)
      .Method("HelpTextMouseUp", &THelpForm::HelpTextMouseUp);
  return true;
}();

} // namespace
