#pragma once
// Helpers for the control tests: synthetic mouse and key events sent to a
// control's widget, forms freed at the end of a test, and pixels of a
// rendered widget.

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/QtGraphics.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <string>

namespace controltest {

inline void SendMouse(TControl* control, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* widget = control->Widget();
  QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, modifiers);
  QApplication::sendEvent(widget, &event);
}

inline void Press(TControl* control, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(control, QEvent::MouseButtonPress, pos, button, button);
}

inline void Release(TControl* control, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(control, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

inline void MoveTo(TControl* control, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton) {
  SendMouse(control, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}

inline void Click(TControl* control, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  Press(control, pos, button);
  Release(control, pos, button);
}

// One physical key as Qt reports it: a press (with the text it types) and
// a release.
inline void KeyStroke(TControl* control, int qtKey, const QString& text = {},
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
  QApplication::sendEvent(control->Widget(), &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
  QApplication::sendEvent(control->Widget(), &release);
}

struct TFormDeleter {
  void operator()(TCustomForm* form) const { delete form; }
};
template <class T = TForm>
using TFormPtr = std::unique_ptr<T, TFormDeleter>;

// A form made from a layout text with the application as owner (not through
// CreateForm, so the main form stays as it is).
template <class T = TForm>
TFormPtr<T> MakeForm(const std::string& layout) {
  TFormPtr<T> form(new T(Application));
  form->AfterConstruction(layout);
  return form;
}

// The widget as it shows on the screen (children included).
inline QImage Grab(TControl* control) {
  return control->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline TColor PixelOf(const QImage& image, int x, int y) { return QRgbToColor(image.pixel(x, y)); }

// A control of class T that counts its paints.
template <class T>
class TPaintCounting : public T {
public:
  using T::T;
  int Paints = 0;

protected:
  void Paint() override {
    ++Paints;
    T::Paint();
  }
};

} // namespace controltest
