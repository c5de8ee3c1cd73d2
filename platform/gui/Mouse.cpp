#include "platform/gui/Mouse.h"

#include "platform/gui/ControlWidget.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Dispatch.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace {

std::optional<TRect> GClip;
// The control that had the mouse when the confinement was set.
const TControl* GClipOwner = nullptr;
TControl* GCapture = nullptr;
// Whether the capture is an explicit grab (SetMouseCapture) rather than the
// one a pressed button gives.
bool GGrabbed = false;

bool PointerMovable() { return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland")); }

} // namespace

void NotifyCancelMode(TControl* control) {
  GuardedCall(control, [control] { control->Perform(WM_CANCELMODE, 0, 0); });
}

bool GetCursorPos(TPoint& point) {
  point = ToTPoint(QCursor::pos());
  return true;
}

bool SetCursorPos(std::int32_t x, std::int32_t y) {
  if (!PointerMovable()) return false;
  QCursor::setPos(x, y);
  return true;
}

TPoint ClampToClipCursor(TPoint screenPos) {
  if (!GClip || IsRectEmpty(*GClip)) return screenPos;
  return Point(std::clamp(screenPos.X, GClip->Left, GClip->Right - 1),
               std::clamp(screenPos.Y, GClip->Top, GClip->Bottom - 1));
}

bool ClipCursor(const TRect* rect) {
  if (rect == nullptr) {
    GClip.reset();
    GClipOwner = nullptr;
    return true;
  }
  GClip = *rect;
  GClipOwner = GCapture;
  TPoint pos;
  GetCursorPos(pos);
  const TPoint inside = ClampToClipCursor(pos);
  if (inside.X != pos.X || inside.Y != pos.Y) SetCursorPos(inside.X, inside.Y);
  return true;
}

bool GetClipCursor(TRect& rect) {
  if (!GClip) return false;
  rect = *GClip;
  return true;
}

TControl* GetCaptureControl() { return GCapture; }

void SetCaptureControl(TControl* control) {
  if (GCapture == control) return;
  TControl* const lost = control != nullptr ? GCapture : nullptr;
  if (GCapture != nullptr && GGrabbed && GCapture->Widget() != nullptr) GCapture->Widget()->releaseMouse();
  GGrabbed = false;
  GCapture = control;
  if (control != nullptr && control->Widget() != nullptr && control->Widget()->isVisible() &&
      QGuiApplication::mouseButtons() == Qt::NoButton && QGuiApplication::platformName() != "offscreen") {
    // Without a pressed button Qt gives no implicit grab: take one.
    control->Widget()->grabMouse();
    GGrabbed = true;
  }
  // Another control took the mouse: the one that had it lost its grab.
  if (lost != nullptr) NotifyCancelMode(lost);
}

void ReleaseMouse() {
  ClipCursor(nullptr);
  TControl* const held = GCapture;
  SetCaptureControl(nullptr);
  if (held != nullptr) NotifyCancelMode(held);
}

void ReleaseMouseOf(const TControl* control) {
  if (control == nullptr) return;
  if (GClipOwner == control) ClipCursor(nullptr);
  if (GCapture == control) SetCaptureControl(nullptr);
}
