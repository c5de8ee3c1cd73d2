#include "platform/gui/ControlWidget.h"

#include "platform/gui/Controls.h"
#include "platform/gui/Dispatch.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

std::unordered_map<const QWidget*, TControl*>& Widgets() {
  static auto* widgets = new std::unordered_map<const QWidget*, TControl*>;
  return *widgets;
}

std::unordered_set<TControl*>& LiveControls() {
  static auto* controls = new std::unordered_set<TControl*>;
  return *controls;
}

// The widgets whose events are being handled right now, innermost last.
std::vector<QWidget*> GDispatching;
// The events being forwarded past the control filters, innermost last.
// Only they pass unfiltered: what a widget's own handling causes (the
// focus moving on Tab) reaches the controls as usual.
std::vector<const QEvent*> GForwarded;
// The widgets those events are forwarded to.
std::vector<const QWidget*> GForwardedTo;
QPoint GLastMouseScreenPos;

class TDispatchScope {
public:
  explicit TDispatchScope(QWidget* widget) { GDispatching.push_back(widget); }
  ~TDispatchScope() { GDispatching.pop_back(); }
  TDispatchScope(const TDispatchScope&) = delete;
  TDispatchScope& operator=(const TDispatchScope&) = delete;
};

bool IsInputEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: return true;
    default: return false;
  }
}

// A mouse event that a standard widget left unused goes on to its parent
// widgets. On the classic platform the mouse belongs to the one window under
// it: the control around it never sees the event (a check box's moves would
// otherwise end as its group box's). Within one control it goes on as Qt
// sends it (a list's viewport to the list).
bool PassedUpFromAnotherControl(const QWidget* widget, const QEvent* event) {
  if (GForwardedTo.empty() || !IsInputEvent(event->type()) || dynamic_cast<const QMouseEvent*>(event) == nullptr)
    return false;
  const QWidget* to = GForwardedTo.back();
  return widget != to && widget->isAncestorOf(to) && ControlOfWidget(widget) != ControlOfWidget(to);
}

// True while the widget, or a widget inside it, has an event on the stack.
bool Busy(const QWidget* widget) {
  return std::any_of(GDispatching.begin(), GDispatching.end(),
                     [widget](const QWidget* w) { return w == widget || widget->isAncestorOf(w); });
}

void DeleteWhenIdle(QPointer<QWidget> widget) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [widget] {
        if (widget.isNull()) return;
        if (Busy(widget.data()))
          DeleteWhenIdle(widget);
        else
          delete widget.data();
      },
      Qt::QueuedConnection);
}

} // namespace

// ---- TControlWidget ---------------------------------------------------------------------

TControlWidget::TControlWidget(TControl* control) : FControl(control) {}

void TControlWidget::paintEvent(QPaintEvent* event) {
  if (FControl == nullptr) return;
  TControl* control = FControl;
  const auto alive = control->AliveFlag();
  TDispatchScope scope(this);
  QPainter painter(this);
  try {
    control->PaintWidget(painter, event->rect());
  } catch (...) {
    HandleGuiException(*alive ? control : nullptr, std::current_exception());
  }
}

void TControlWidget::keyPressEvent(QKeyEvent* event) { event->accept(); }
void TControlWidget::keyReleaseEvent(QKeyEvent* event) { event->accept(); }
void TControlWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }
void TControlWidget::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void TControlWidget::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void TControlWidget::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

// ---- TControlEvents ---------------------------------------------------------------------

bool TControlEvents::eventFilter(QObject* watched, QEvent* event) {
  if (FControl == nullptr || !watched->isWidgetType() || IsForwardedEvent(event)) return false;
  TControl* control = FControl;
  auto* widget = static_cast<QWidget*>(watched);
  if (PassedUpFromAnotherControl(widget, event)) {
    event->accept();
    return true;
  }
  const auto alive = control->AliveFlag();
  TDispatchScope scope(widget);
  try {
    return control->HandleWidgetEvent(widget, event);
  } catch (...) {
    HandleGuiException(*alive ? control : nullptr, std::current_exception());
    if (!IsInputEvent(event->type())) return false;
    event->accept();
    return true;
  }
}

// ---- Bookkeeping ------------------------------------------------------------------------

void RegisterControlWidget(QWidget* widget, TControl* control) {
  const bool known = Widgets().contains(widget);
  Widgets()[widget] = control;
  // An inner widget its owner replaces must not leave a stale entry behind.
  if (!known) QObject::connect(widget, &QObject::destroyed, [widget] { UnregisterControlWidget(widget); });
}

void UnregisterControlWidget(QWidget* widget) { Widgets().erase(widget); }

TControl* ControlOwningWidget(const QWidget* widget) {
  const auto it = Widgets().find(widget);
  return it == Widgets().end() ? nullptr : it->second;
}

TControl* ControlOfWidget(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget())
    if (TControl* control = ControlOwningWidget(widget)) return control;
  return nullptr;
}

void RegisterControl(TControl* control) { LiveControls().insert(control); }

void UnregisterControl(TControl* control) { LiveControls().erase(control); }

void ForEachControl(const std::function<void(TControl*)>& f) {
  const std::vector<TControl*> controls(LiveControls().begin(), LiveControls().end());
  for (TControl* control : controls)
    if (LiveControls().contains(control)) f(control);
}

bool IsForwardedEvent(const QEvent* event) {
  return std::find(GForwarded.begin(), GForwarded.end(), event) != GForwarded.end();
}

bool ForwardWidgetEvent(QWidget* widget, QEvent* event) {
  GForwarded.push_back(event);
  GForwardedTo.push_back(widget);
  const bool result = QCoreApplication::sendEvent(widget, event);
  GForwardedTo.pop_back();
  GForwarded.pop_back();
  return result;
}

void DisposeWidget(QWidget* widget) {
  if (widget == nullptr) return;
  if (!Busy(widget)) {
    delete widget;
    return;
  }
  widget->hide();
  DeleteWhenIdle(widget);
}

QPoint LastMouseScreenPos() { return GLastMouseScreenPos; }
void SetLastMouseScreenPos(QPoint pos) { GLastMouseScreenPos = pos; }

QPoint ToQPoint(TPoint point) { return {point.X, point.Y}; }
TPoint ToTPoint(QPoint point) { return {point.x(), point.y()}; }
