#pragma once
// The mouse pointer: its screen position, confining it to a rectangle, and
// the control that has the mouse captured.
//
// While the pointer is confined, every position handed to a control's mouse
// handlers is clamped into the rectangle, and the pointer itself is moved
// back into it where the windowing system allows programs to move it (not
// on Wayland). The confinement ends with ClipCursor(nullptr), the release
// of a mouse button, the deactivation of a window, a modal loop, or the
// destruction of the control that had the mouse when it was set.

#include "platform/gui/Graphics.h"

class TControl;

// The pointer's position in screen coordinates.
bool GetCursorPos(TPoint& point);
// Moves the pointer; false where the windowing system refuses (Wayland).
bool SetCursorPos(std::int32_t x, std::int32_t y);
// Confines the pointer to rect (screen coordinates, right and bottom
// exclusive), or frees it for nullptr. The pointer is moved into the
// rectangle at once when it lies outside.
bool ClipCursor(const TRect* rect);
// The rectangle in force; false when the pointer is free.
bool GetClipCursor(TRect& rect);
// A screen position clamped into the confinement (unchanged when free).
TPoint ClampToClipCursor(TPoint screenPos);

// The control that has the mouse captured: from a press until the release
// of the last button, or from TControl::SetMouseCapture(true); nullptr when
// none.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);

// Ends the confinement and the capture: on deactivation, a modal loop, a
// lost grab. Not an error when neither is in force.
void ReleaseMouse();
// The control is going away (or hides): whatever it holds is released.
void ReleaseMouseOf(const TControl* control);
