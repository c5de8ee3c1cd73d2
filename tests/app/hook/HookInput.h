#pragma once
// What the test hook's script does to the program as a user would: finds
// components by name on the application's forms and sends them synthetic
// mouse and key events, which take the framework's own input path.

#include <QPoint>
#include <Qt>

#include <optional>
#include <stdexcept>
#include <string>

class TComponent;
class TControl;
class TCustomForm;

namespace hook {

// A step of the script could not be done; the text says why.
class THookFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The component called NAME (a form, or a component of one) or FORM.NAME,
// without regard to case, on the application's forms; nullptr when none.
// Raises THookFailure when a bare NAME is on several forms.
TComponent* FindNamed(const std::string& name);
// The same for a control the user can see; raises THookFailure otherwise.
TControl* ShowingControl(const std::string& name);

// The form whose window is modal now, nullptr when none.
TCustomForm* ModalForm();

struct TMouseAction {
  std::optional<QPoint> At; // relative to the component; its centre when unset
  Qt::MouseButton Button = Qt::LeftButton;
  Qt::KeyboardModifiers Modifiers;
};

// A press or release of a button over control: the event goes to the widget
// under the point, as the window system would send it, and a press gives the
// focus as a click does. Raises THookFailure for a control the user cannot
// reach (not showing, or behind a modal window).
void MousePress(TControl& control, const TMouseAction& action);
void MouseRelease(TControl& control, const TMouseAction& action);
// The mouse moved to the point, no button held.
void MouseMoveTo(TControl& control, const TMouseAction& action);
// A press and a release at the same point; the release goes to the widget
// that took the press, as the window system's grab sends it.
void MouseClick(TControl& control, const TMouseAction& action);
// The window system activates the window a button goes down on before the
// press reaches it, so what the press does (a focus given, a box opened)
// and the keys after it meet an active window. "" when the window of
// control is active; otherwise asks for its activation (again at each call)
// and says what is awaited. Raises THookFailure as MousePress does for a
// control the user cannot reach.
std::string AwaitPressActivation(TControl& control);

// The key called name ("Return", "Escape", "F1", "Left", "A", ...), 0 when
// there is none.
int KeyCode(const std::string& name);
// A press and release of the key to the widget that has the focus, with
// the character it types, if any.
void KeyStroke(int key, Qt::KeyboardModifiers modifiers);
// Each character of the UTF-8 text typed to the widget that has the focus.
void TypeText(const std::string& text);

} // namespace hook
