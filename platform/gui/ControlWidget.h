#pragma once
// The Qt side of the controls: the widget that shows a painted control, the
// event filter that hands a widget's events to its control, and the
// bookkeeping that maps widgets back to controls. Private to the platform
// layer; units that build on controls use TControl's interface.

#include "platform/gui/Graphics.h"

#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <QWidget>

#include <functional>

class TControl;

// Shows a control that paints itself (or its plain background).
class TControlWidget : public QWidget {
public:
  explicit TControlWidget(TControl* control);
  // The control is going away: paint and events stop reaching it.
  void Detach() { FControl = nullptr; }

protected:
  void paintEvent(QPaintEvent* event) override;
  // Keys and mouse are handled by the control; accepting them here keeps
  // Qt from offering them to the parent widget as well.
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  TControl* FControl;
};

// Installed on a control's widget (and on inner widgets it names): every
// event goes to TControl::HandleWidgetEvent inside the dispatcher that
// catches exceptions.
class TControlEvents : public QObject {
public:
  explicit TControlEvents(TControl* control) : FControl(control) {}
  void Detach() { FControl = nullptr; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TControl* FControl;
};

void RegisterControlWidget(QWidget* widget, TControl* control);
void UnregisterControlWidget(QWidget* widget);
// The control a widget belongs to (the nearest one up the widget tree), or nullptr.
TControl* ControlOfWidget(const QWidget* widget);
// The control whose own widget (or inner widget) this is, or nullptr.
TControl* ControlOwningWidget(const QWidget* widget);

// Every live control, for refreshing them after a change they all depend on.
void RegisterControl(TControl* control);
void UnregisterControl(TControl* control);
void ForEachControl(const std::function<void(TControl*)>& f);

// Whether the event is one ForwardWidgetEvent is sending.
bool IsForwardedEvent(const QEvent* event);

// A point of a mouse event of widget in the coordinates of the control's own widget.
QPoint ControlPos(QWidget* controlWidget, QWidget* widget, const QMouseEvent& event);

// Sends an event to a widget's own handling, past the control filters, so a
// standard widget does its default work once.
bool ForwardWidgetEvent(QWidget* widget, QEvent* event);

// Frees a widget now, or after the current event when it is being
// dispatched (a handler may free its own control).
void DisposeWidget(QWidget* widget);

// The screen position of the latest mouse event a control received.
QPoint LastMouseScreenPos();
void SetLastMouseScreenPos(QPoint pos);

QPoint ToQPoint(TPoint point);
TPoint ToTPoint(QPoint point);
