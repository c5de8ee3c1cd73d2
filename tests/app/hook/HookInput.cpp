#include "app/hook/HookInput.h"

#include "platform/gui/ControlWidget.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/StrUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <string_view>

// Qt's own key delivery to the shortcuts, which its test library uses too;
// exported by Qt GUI without a public header.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace hook {

namespace {

TComponent* FindOnForm(TCustomForm& form, std::string_view name) {
  if (SameText(form.Name(), name)) return &form;
  return form.FindComponent(name);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A press gives the focus as the window system does: the window becomes the
// active one and the first widget at or above the point that takes the focus
// by click gets it.
void GiveClickFocus(QWidget& target) {
  QWidget* window = target.window();
  if (!window->isActiveWindow()) window->activateWindow();
  for (QWidget* w = &target; w != nullptr; w = w->parentWidget()) {
    if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
      w->setFocus(Qt::MouseFocusReason);
      return;
    }
    if (w->isWindow()) return;
  }
}

// Raises THookFailure for a control the mouse cannot reach: not showing,
// or behind a modal window.
void CheckReachable(TControl& control) {
  const std::string name = Quoted(control.Name());
  if (!control.Showing()) throw THookFailure(name + " is not showing");
  if (TCustomForm* modal = ModalForm(); modal != nullptr && GetParentForm(&control) != modal)
    throw THookFailure(name + " is behind the modal window " + Quoted(modal->Name()));
}

// The widget under the point of control that a press or release there goes
// to, and the point in its coordinates.
QWidget* MouseTarget(TControl& control, const TMouseAction& action, QPoint& local) {
  CheckReachable(control);
  QWidget* widget = control.Widget();
  const QPoint at = action.At.value_or(widget->rect().center());
  QWidget* target = widget->childAt(at);
  if (target == nullptr) target = widget;
  local = target->mapFrom(widget, at);
  return target;
}

void SendMouse(QWidget& target, QPoint local, const TMouseAction& action, bool press) {
  if (press) GiveClickFocus(target);
  QMouseEvent event(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, QPointF(local),
                    QPointF(target.mapToGlobal(local)), action.Button, press ? action.Button : Qt::NoButton,
                    action.Modifiers);
  QApplication::sendEvent(&target, &event);
}

// Where the window system sends keys: the focus widget, else the window on top.
QWidget* KeyTarget() {
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  if (Application->MainForm() != nullptr) return Application->MainForm()->Widget();
  throw THookFailure("no window takes keys");
}

void SendKeyEvents(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  // A key press is offered to the shortcuts first (a Default button's
  // Return, a Cancel button's Escape); one that takes it is not delivered.
  if (!qt_sendShortcutOverrideEvent(KeyTarget(), 0, key, modifiers, text, false, 1)) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(KeyTarget(), &press);
  }
  // The press may have moved the focus or closed the window.
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(KeyTarget(), &release);
}

// The character a key types on a US keyboard with these modifiers, as the
// window system reports it.
QString TypedText(int key, Qt::KeyboardModifiers modifiers) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Tab: return QStringLiteral("\t");
    case Qt::Key_Backspace: return QStringLiteral("\b");
    case Qt::Key_Escape: return QStringLiteral("\x1b");
    case Qt::Key_Delete: return QStringLiteral("\x7f");
    default: break;
  }
  if (key < Qt::Key_Space || key > Qt::Key_AsciiTilde) return {};
  auto c = static_cast<char16_t>(key);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    if (modifiers.testFlag(Qt::ControlModifier)) return QString(QChar(static_cast<char16_t>(c & 0x1F)));
    if (!modifiers.testFlag(Qt::ShiftModifier)) c = static_cast<char16_t>(c - 'A' + 'a');
  }
  return QString(QChar(c));
}

} // namespace

TComponent* FindNamed(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) {
    const std::string formName = name.substr(0, dot);
    for (std::int32_t i = 0; i < Screen->FormCount(); ++i)
      if (SameText(Screen->Forms(i)->Name(), formName)) return Screen->Forms(i)->FindComponent(name.substr(dot + 1));
    return nullptr;
  }
  TComponent* found = nullptr;
  for (std::int32_t i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm& form = *Screen->Forms(i);
    TComponent* here = FindOnForm(form, name);
    if (here == nullptr) continue;
    if (found != nullptr)
      throw THookFailure(Quoted(name) + " is on several forms: write FORM." + name);
    found = here;
  }
  return found;
}

TControl* ShowingControl(const std::string& name) {
  TComponent* component = FindNamed(name);
  if (component == nullptr) throw THookFailure("no component " + Quoted(name) + " on the forms");
  auto* control = dynamic_cast<TControl*>(component);
  if (control == nullptr) throw THookFailure(Quoted(name) + " is not a control");
  if (!control->Showing()) throw THookFailure(Quoted(name) + " is not showing");
  return control;
}

TCustomForm* ModalForm() {
  return dynamic_cast<TCustomForm*>(ControlOwningWidget(QApplication::activeModalWidget()));
}

void MousePress(TControl& control, const TMouseAction& action) {
  QPoint local;
  SendMouse(*MouseTarget(control, action, local), local, action, true);
}

void MouseRelease(TControl& control, const TMouseAction& action) {
  QPoint local;
  SendMouse(*MouseTarget(control, action, local), local, action, false);
}

void MouseMoveTo(TControl& control, const TMouseAction& action) {
  QPoint local;
  QWidget* target = MouseTarget(control, action, local);
  QMouseEvent event(QEvent::MouseMove, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::NoButton,
                    Qt::NoButton, action.Modifiers);
  QApplication::sendEvent(target, &event);
}

void MouseClick(TControl& control, const TMouseAction& action) {
  QPoint local;
  const QPointer<QWidget> target = MouseTarget(control, action, local);
  SendMouse(*target, local, action, true);
  // The release goes where the press went, whatever the press changed.
  if (target != nullptr) SendMouse(*target, local, action, false);
}

std::string AwaitPressActivation(TControl& control) {
  CheckReachable(control);
  QWidget* window = control.Widget()->window();
  if (window->isActiveWindow()) return {};
  // The request is only queued: the activation comes with the window
  // system's events, after this tick.
  window->activateWindow();
  return "the window of " + Quoted(control.Name()) + " is not active";
}

int KeyCode(const std::string& name) {
  const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(name), QKeySequence::PortableText);
  if (sequence.count() != 1 || sequence[0].keyboardModifiers() != Qt::NoModifier) return 0;
  const int key = sequence[0].key();
  return key == Qt::Key_unknown ? 0 : key;
}

void KeyStroke(int key, Qt::KeyboardModifiers modifiers) {
  SendKeyEvents(key, modifiers, TypedText(key, modifiers));
}

void TypeText(const std::string& text) {
  // US keyboard: these characters are typed with Shift.
  static const QString shifted = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
  for (const char32_t c : QString::fromStdString(text).toUcs4()) {
    const QString typed = QString::fromUcs4(&c, 1);
    const QString upper = typed.toUpper();
    Qt::KeyboardModifiers modifiers;
    if ((typed != typed.toLower() && typed == upper) || shifted.contains(typed)) modifiers = Qt::ShiftModifier;
    const char32_t keyChar = upper.toUcs4().value(0);
    SendKeyEvents(static_cast<int>(keyChar), modifiers, typed);
  }
}

} // namespace hook
