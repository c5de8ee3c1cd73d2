/*
 * Translates between Qt events and classic window messages in both directions, and gives each form
 * a window handle with a chain of window procedures. A form's event filter turns each event of the
 * form widget into messages and feeds them one at a time down the installed chain. The event
 * reaches the widget only when every message arrives unchanged at the form's own procedure, which
 * then sends it directly. GDirect lists events being sent that way, or by DeliverFormMessage, so
 * both filters let them pass. A separate application-wide filter shows mouse events of control
 * widgets to the registered hooks and never stops them.
 */
#include "platform/gui/FormMessages.h"

#include "platform/gui/ControlWidget.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Dispatch.h"
#include "platform/gui/Forms.h"
#include "platform/gui/KeyMap.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Events that go straight to a widget's own handling: Performed messages and
// events a form's own procedure passes on. Window procedures and the
// application hook do not see them again.
std::vector<const QEvent*> GDirect;

bool IsDirect(const QEvent* event) { return std::find(GDirect.begin(), GDirect.end(), event) != GDirect.end(); }

// The event is listed only while the synchronous send runs and is taken off the back afterwards,
// so nested direct sends unwind in the order they started; both filters consult the list to let
// the event through untouched.
bool SendDirect(QWidget* widget, QEvent* event) {
  GDirect.push_back(event);
  const bool result = QCoreApplication::sendEvent(widget, event);
  GDirect.pop_back();
  return result;
}

// ---- Qt event -> message -------------------------------------------------------------------

WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM keys = 0;
  if (buttons.testFlag(Qt::LeftButton)) keys |= MK_LBUTTON;
  if (buttons.testFlag(Qt::RightButton)) keys |= MK_RBUTTON;
  if (modifiers.testFlag(Qt::ShiftModifier)) keys |= MK_SHIFT;
  if (modifiers.testFlag(Qt::ControlModifier)) keys |= MK_CONTROL;
  return keys;
}

// Moves get WM_MOUSEMOVE whatever button is held; presses, releases and double clicks of a button
// other than left or right get no number and so no message.
std::optional<std::uint32_t> MouseMessageNumber(const QMouseEvent& event) {
  if (event.type() == QEvent::MouseMove) return WM_MOUSEMOVE;
  std::uint32_t first = 0;
  if (event.button() == Qt::LeftButton)
    first = WM_LBUTTONDOWN;
  else if (event.button() == Qt::RightButton)
    first = WM_RBUTTONDOWN;
  else
    return std::nullopt;
  // The header numbers each button's down, up and double-click messages consecutively, so the
  // event type becomes an offset: a right-button release is WM_RBUTTONDOWN + 1, which is
  // WM_RBUTTONUP (0x0205).
  switch (event.type()) {
    case QEvent::MouseButtonPress: return first;
    case QEvent::MouseButtonRelease: return first + 1;
    case QEvent::MouseButtonDblClick: return first + 2;
    default: return std::nullopt;
  }
}

bool IsMouseEvent(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

// The mouse message of an event of widget, for the control whose own widget is controlWidget.
std::optional<TMessage> MouseMessage(QWidget* controlWidget, QWidget* widget, const QMouseEvent& event) {
  const auto number = MouseMessageNumber(event);
  if (!number) return std::nullopt;
  // A widget of the control outside its own widget's tree (a pop-up list)
  // maps through the screen.
  const QPoint pos = widget == controlWidget || controlWidget->isAncestorOf(widget)
                         ? ControlPos(controlWidget, widget, event)
                         : controlWidget->mapFromGlobal(event.globalPosition().toPoint());
  return TMessage{*number, MouseKeys(event.buttons(), event.modifiers()), PointToLParam(ToTPoint(pos)), 0};
}

WPARAM SizeKind(const QWidget* widget) {
  const Qt::WindowStates state = widget->windowState();
  if (state.testFlag(Qt::WindowMinimized)) return SIZE_MINIMIZED;
  if (state.testFlag(Qt::WindowMaximized) || state.testFlag(Qt::WindowFullScreen)) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

// The messages one Qt event of a form's own widget stands for, in order.
std::vector<TMessage> FormEventMessages(QWidget* widget, QEvent* event) {
  const auto one = [](std::uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return std::vector<TMessage>{TMessage{msg, wParam, lParam, 0}};
  };
  switch (event->type()) {
    case QEvent::Move: return one(WM_MOVE, 0, PointToLParam(ToTPoint(widget->mapToGlobal(QPoint(0, 0)))));
    case QEvent::Resize: {
      const QSize size = static_cast<QResizeEvent*>(event)->size();
      // The new size goes in as a point: 640 by 480 packs to 0x01E00280, with the width in the low
      // half and the height in the high half.
      return one(WM_SIZE, SizeKind(widget), PointToLParam(Point(size.width(), size.height())));
    }
    case QEvent::WindowActivate: return one(WM_ACTIVATE, WA_ACTIVE);
    case QEvent::WindowDeactivate: return one(WM_ACTIVATE, WA_INACTIVE);
    case QEvent::FocusIn: return one(WM_SETFOCUS);
    case QEvent::FocusOut: return one(WM_KILLFOCUS);
    case QEvent::Paint: return one(WM_PAINT);
    case QEvent::Close: return one(WM_CLOSE);
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto& key = *static_cast<QKeyEvent*>(event);
      const bool up = event->type() == QEvent::KeyRelease;
      // Bit 0 is a repeat count of 1, an auto-repeated press sets bit 30, and a release sets bits
      // 30 and 31, so for a release the auto-repeat term changes nothing.
      const LPARAM flags = 1 | (key.isAutoRepeat() ? LPARAM{1} << 30 : 0) | (up ? LPARAM{3} << 30 : 0);
      std::vector<TMessage> messages;
      // A key without a virtual-key code gives no WM_KEYDOWN or WM_KEYUP, and a release gives no
      // WM_CHAR. A press therefore yields up to two messages and a release at most one; an empty
      // list makes the filter let the event through.
      if (const std::uint16_t vk = VirtualKeyOf(key); vk != 0)
        messages.push_back(TMessage{up ? WM_KEYUP : WM_KEYDOWN, vk, flags, 0});
      if (const char32_t ch = up ? 0 : KeyCharOf(key); ch != 0) messages.push_back(TMessage{WM_CHAR, ch, flags, 0});
      return messages;
    }
    default:
      if (!IsMouseEvent(event->type())) return {};
      if (auto message = MouseMessage(widget, widget, *static_cast<QMouseEvent*>(event))) return {*message};
      return {};
  }
}

// ---- Message -> Qt event -------------------------------------------------------------------

Qt::KeyboardModifiers ModifiersOfKeys(WPARAM keys) {
  Qt::KeyboardModifiers modifiers;
  if ((keys & MK_SHIFT) != 0) modifiers |= Qt::ShiftModifier;
  if ((keys & MK_CONTROL) != 0) modifiers |= Qt::ControlModifier;
  return modifiers;
}

Qt::MouseButtons ButtonsOfKeys(WPARAM keys) {
  Qt::MouseButtons buttons;
  if ((keys & MK_LBUTTON) != 0) buttons |= Qt::LeftButton;
  if ((keys & MK_RBUTTON) != 0) buttons |= Qt::RightButton;
  return buttons;
}

std::unique_ptr<QEvent> MouseEventOf(QWidget* widget, const TMessage& message) {
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  if (message.Msg != WM_MOUSEMOVE) {
    // The offset from WM_LBUTTONDOWN modulo 3 picks press, release or double click:
    // WM_RBUTTONDBLCLK is 0x0206, offset 5, step 2, a double click. Being at or past
    // WM_RBUTTONDOWN makes it the right button.
    const std::uint32_t step = (message.Msg - WM_LBUTTONDOWN) % 3;
    button = message.Msg < WM_RBUTTONDOWN ? Qt::LeftButton : Qt::RightButton;
    type = step == 0 ? QEvent::MouseButtonPress : step == 1 ? QEvent::MouseButtonRelease : QEvent::MouseButtonDblClick;
  }
  const QPoint pos = ToQPoint(LParamToPoint(message.LParam));
  return std::make_unique<QMouseEvent>(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button,
                                       ButtonsOfKeys(message.WParam), ModifiersOfKeys(message.WParam));
}

// The Qt key for a virtual-key code: the first key that maps to it.
int QtKeyOf(std::uint16_t vk) {
  // The table is built once, on the first call, by asking VirtualKeyFromQt about the printable
  // ASCII keys and the 256 keys from Key_Escape on. try_emplace keeps the first Qt key found for a
  // code, so a printable key wins over a later key with the same code. The map is never deleted.
  static const auto* keys = [] {
    auto* map = new std::unordered_map<std::uint16_t, int>;
    const auto scan = [map](int first, int last) {
      for (int key = first; key <= last; ++key)
        if (const std::uint16_t code = VirtualKeyFromQt(key, Qt::NoModifier); code != 0) map->try_emplace(code, key);
    };
    scan(0x20, 0x7E);
    scan(Qt::Key_Escape, Qt::Key_Escape + 0xFF);
    return map;
  }();
  const auto it = keys->find(vk);
  return it == keys->end() ? Qt::Key_unknown : it->second;
}

std::unique_ptr<QEvent> KeyEventOf(const TMessage& message) {
  if (message.Msg == WM_CHAR)
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, 0, Qt::NoModifier,
                                       KeyCharText(static_cast<char32_t>(message.WParam)));
  const auto type = message.Msg == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease;
  // Key messages carry only the key, with no modifiers and no text, so a WM_KEYDOWN delivered this
  // way types nothing.
  return std::make_unique<QKeyEvent>(type, QtKeyOf(static_cast<std::uint16_t>(message.WParam)), Qt::NoModifier);
}

std::unique_ptr<QEvent> EventOf(QWidget* widget, const TMessage& message) {
  const TPoint point = LParamToPoint(message.LParam);
  switch (message.Msg) {
    case WM_MOVE: return std::make_unique<QMoveEvent>(ToQPoint(point), widget->pos());
    case WM_SIZE: return std::make_unique<QResizeEvent>(QSize(point.X, point.Y), widget->size());
    case WM_ACTIVATE:
      return std::make_unique<QEvent>(message.WParam != WA_INACTIVE ? QEvent::WindowActivate
                                                                     : QEvent::WindowDeactivate);
    case WM_SETFOCUS: return std::make_unique<QFocusEvent>(QEvent::FocusIn, Qt::OtherFocusReason);
    case WM_KILLFOCUS: return std::make_unique<QFocusEvent>(QEvent::FocusOut, Qt::OtherFocusReason);
    case WM_CLOSE: return std::make_unique<QCloseEvent>();
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: return KeyEventOf(message);
    // DeliverFormMessage passes only numbers IsFormMessage accepts and handles WM_PAINT itself, so
    // what reaches this branch is a mouse message.
    default: return MouseEventOf(widget, message);
  }
}

// ---- Form windows --------------------------------------------------------------------------

class TFormWindow;

std::unordered_map<HWND, TFormWindow*>& FormWindows() {
  static auto* windows = new std::unordered_map<HWND, TFormWindow*>;
  return *windows;
}

// The window of a form: its handle, its procedure chain and the filter that
// feeds the chain with the form widget's events. A child of the widget, so
// it goes with it.
class TFormWindow : public QObject {
public:
  explicit TFormWindow(QWidget* widget) : QObject(widget), FWidget(widget) {
    FHandle = AllocateHWnd([this](TMessage& m) { m.Result = CallWindowProc(FProc, FHandle, m.Msg, m.WParam, m.LParam); });
    // The own procedure is kept apart from FProc so the filter can tell, by comparing the
    // pointers, whether anything has been installed over it.
    FOwnProc = std::make_shared<const TWindowProc>(
        [this](HWND, std::uint32_t msg, WPARAM wParam, LPARAM lParam) { return OwnProc(msg, wParam, lParam); });
    FProc = FOwnProc;
    FormWindows()[FHandle] = this;
    widget->installEventFilter(this);
  }
  ~TFormWindow() override {
    FormWindows().erase(FHandle);
    DeallocateHWnd(FHandle);
  }

  HWND Handle() const { return FHandle; }
  const WNDPROC& Proc() const { return FProc; }
  WNDPROC Install(WNDPROC proc) { return std::exchange(FProc, std::move(proc)); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // One Qt event on its way through the chain.
  struct TPending {
    QEvent* Event;
    std::vector<TMessage> Messages;
    std::size_t Next = 0;    // the message being fed
    std::size_t Passed = 0;  // how many reached the form
    bool Delivered = false;
  };

  LRESULT OwnProc(std::uint32_t msg, WPARAM wParam, LPARAM lParam);
  void Feed(TPending& pending);
  void Finish(TPending& pending);

  QWidget* FWidget;
  HWND FHandle = 0;
  WNDPROC FOwnProc;
  WNDPROC FProc;
  TPending* FPending = nullptr;
};

bool TFormWindow::eventFilter(QObject* watched, QEvent* event) {
  // Events of other objects, events while only the own procedure is installed, and events already
  // sent directly or forwarded all go on to the widget without passing the chain.
  if (watched != FWidget || FProc == FOwnProc || IsDirect(event) || IsForwardedEvent(event)) return false;
  TPending pending{event, FormEventMessages(FWidget, event)};
  if (pending.Messages.empty()) return false;
  // The pending event is made current and the previous one kept. An event that arrives while a
  // hook runs (in a nested loop, say) then gets its own record, and the outer one resumes
  // afterwards.
  TPending* outer = std::exchange(FPending, &pending);
  try {
    Feed(pending);
  } catch (...) {
    FPending = outer;
    HandleGuiException(ControlOwningWidget(FWidget), std::current_exception());
    event->accept();
    return true;
  }
  FPending = outer;
  Finish(pending);
  event->accept();
  return true;
}

// Feeds the messages in order; a message that was consumed ends it.
void TFormWindow::Feed(TPending& pending) {
  // The chain is called once per message. If Passed did not grow, the call never reached the own
  // procedure with that exact message, and the rest is not fed: a hook that swallows WM_KEYDOWN
  // keeps WM_CHAR from being offered at all.
  for (; pending.Next < pending.Messages.size(); ++pending.Next) {
    const TMessage& m = pending.Messages[pending.Next];
    const std::size_t passed = pending.Passed;
    CallWindowProc(FProc, FHandle, m.Msg, m.WParam, m.LParam);
    if (pending.Passed == passed) return;
  }
}

// A key whose WM_KEYDOWN passed but whose WM_CHAR was consumed reaches the
// form without its text.
void TFormWindow::Finish(TPending& pending) {
  // Only a key press where some but not all messages passed is redelivered. When none passed, the
  // press is dropped; when all passed, OwnProc already sent it.
  if (pending.Delivered || pending.Passed == 0 || pending.Event->type() != QEvent::KeyPress) return;
  const auto* key = static_cast<QKeyEvent*>(pending.Event);
  QKeyEvent plain(key->type(), key->key(), key->modifiers(), QString(), key->isAutoRepeat(), key->count());
  SendDirect(FWidget, &plain);
}

LRESULT TFormWindow::OwnProc(std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TPending* pending = FPending;
  // A call matches only if it is the very message being fed, with the same number and parameters.
  // A changed message, or one sent to the handle, falls through to Perform.
  if (pending != nullptr && !pending->Delivered && pending->Next < pending->Messages.size()) {
    const TMessage& m = pending->Messages[pending->Next];
    if (m.Msg == msg && m.WParam == wParam && m.LParam == lParam) {
      ++pending->Passed;
      // For a key press that stands for WM_KEYDOWN and WM_CHAR, the first match makes Passed 1 and
      // sends nothing. The second makes it 2, equal to the count, and the original event with its
      // text goes to the widget.
      if (pending->Passed == pending->Messages.size()) {
        pending->Delivered = true;
        SendDirect(FWidget, pending->Event);
      }
      return 0;
    }
  }
  TControl* form = ControlOwningWidget(FWidget);
  return form != nullptr ? form->Perform(msg, wParam, lParam) : 0;
}

TFormWindow* FormWindowOf(HWND wnd) {
  const auto it = FormWindows().find(wnd);
  return it == FormWindows().end() ? nullptr : it->second;
}

// ---- The application hook ------------------------------------------------------------------

struct THookEntry {
  std::uint64_t Id;
  TMessageHook Hook;
};

std::vector<THookEntry>& Hooks() {
  static auto* hooks = new std::vector<THookEntry>;
  return *hooks;
}

class TApplicationHookFilter : public QObject {
protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (Hooks().empty() || !IsMouseEvent(event->type()) || !watched->isWidgetType() || IsDirect(event) ||
        IsForwardedEvent(event))
      return false;
    auto* widget = static_cast<QWidget*>(watched);
    TControl* control = ControlOfWidget(widget);
    if (control == nullptr || control->Widget() == nullptr) return false;
    const auto message = MouseMessage(control->Widget(), widget, *static_cast<QMouseEvent*>(event));
    if (!message) return false;
    // The hooks run from a copy, so a hook may add or remove hooks. Each entry is checked against
    // the live list before it runs: one removed by an earlier hook in the same event is skipped,
    // and one added meanwhile waits for the next event.
    const std::vector<THookEntry> hooks = Hooks();
    for (const THookEntry& entry : hooks) {
      const auto stillThere = [&entry](const THookEntry& e) { return e.Id == entry.Id; };
      if (std::any_of(Hooks().begin(), Hooks().end(), stillThere))
        GuardedCall(control, [&] { entry.Hook(control, *message); });
    }
    return false;
  }
};

// A QPointer turns null when the filter is destroyed, as it is with the application object it is
// parented to, so the next added hook installs a new one.
QPointer<TApplicationHookFilter>& HookFilter() {
  static QPointer<TApplicationHookFilter> filter;
  return filter;
}

} // namespace

LPARAM PointToLParam(TPoint point) {
  // Each coordinate is cut to its low 16 bits: (-5, 300) gives 0xFFFB and 0x012C, so the LParam is
  // 0x012CFFFB. LParamToPoint sign-extends the halves and gets (-5, 300) back; values outside
  // -32768..32767 wrap.
  const auto low = static_cast<std::uint16_t>(point.X);
  const auto high = static_cast<std::uint16_t>(point.Y);
  return static_cast<LPARAM>(static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16));
}

TPoint LParamToPoint(LPARAM lParam) {
  const auto bits = static_cast<std::uint32_t>(lParam);
  return Point(static_cast<std::int16_t>(bits & 0xFFFF), static_cast<std::int16_t>(bits >> 16));
}

bool IsFormMessage(std::uint32_t msg) {
  switch (msg) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_PAINT:
    case WM_CLOSE: return true;
    // Relies on consecutive numbers: 0x0100 to 0x0102 for keys and 0x0200 to 0x0206 for the mouse.
    default: return (msg >= WM_KEYDOWN && msg <= WM_CHAR) || (msg >= WM_MOUSEMOVE && msg <= WM_RBUTTONDBLCLK);
  }
}

bool DeliverFormMessage(TControl* control, const TMessage& message) {
  if (!IsFormMessage(message.Msg) || control->Widget() == nullptr) return false;
  if (message.Msg == WM_PAINT) {
    control->Repaint();
    return true;
  }
  const std::unique_ptr<QEvent> event = EventOf(control->Widget(), message);
  SendDirect(control->Widget(), event.get());
  return true;
}

HWND FormHandle(TCustomForm* form) {
  if (form == nullptr) return 0;
  QWidget* widget = form->Widget();
  for (QObject* child : widget->children())
    if (auto* window = dynamic_cast<TFormWindow*>(child)) return window->Handle();
  return (new TFormWindow(widget))->Handle();
}

WNDPROC GetWindowProc(HWND wnd) {
  TFormWindow* window = FormWindowOf(wnd);
  return window != nullptr ? window->Proc() : nullptr;
}

WNDPROC SetWindowProc(HWND wnd, WNDPROC proc) {
  TFormWindow* window = FormWindowOf(wnd);
  if (window == nullptr || !proc) return nullptr;
  return window->Install(std::move(proc));
}

LRESULT CallWindowProc(WNDPROC proc, HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // proc is taken by value, so the shared pointer keeps the callable alive for the call even if
  // the window installs another procedure meanwhile.
  return proc ? (*proc)(wnd, msg, wParam, lParam) : 0;
}

std::uint64_t AddApplicationMessageHook(TMessageHook hook) {
  // Ids start at 1 and only grow, so the id of a removed hook is not handed out again.
  static std::uint64_t lastId = 0;
  Hooks().push_back(THookEntry{++lastId, std::move(hook)});
  if (HookFilter().isNull()) {
    HookFilter() = new TApplicationHookFilter;
    HookFilter()->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(HookFilter().data());
  }
  return lastId;
}

void RemoveApplicationMessageHook(std::uint64_t id) {
  // The filter stays installed (idle without hooks): a hook may remove
  // itself while the filter runs.
  std::erase_if(Hooks(), [id](const THookEntry& e) { return e.Id == id; });
}
