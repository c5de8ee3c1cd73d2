#pragma once
// Window messages with their classic numbers for the Qt events of a control:
// what Perform hands to WndProc to reach a control as the event would, what
// a form's window procedure sees (the chain that SetWindowProc builds) and
// what the application-wide message hook shows of the mouse.
//
// Mouse messages carry the MK_ flags in WParam and the point in client
// coordinates in LParam (x in the low, y in the high 16 bits, each signed).
// Keys carry the virtual-key code (WM_KEYDOWN, WM_KEYUP) or the character
// (WM_CHAR) in WParam. WM_SIZE carries SIZE_RESTORED, SIZE_MINIMIZED or
// SIZE_MAXIMIZED and the client size, WM_MOVE the screen position of the
// client area, WM_ACTIVATE WA_ACTIVE or WA_INACTIVE. Non-client messages
// have no source here.

#include "platform/gui/Graphics.h"
#include "platform/rtl/Messages.h"

#include <cstdint>
#include <functional>
#include <memory>

class TControl;
class TCustomForm;

inline constexpr std::uint32_t WM_MOVE = 0x0003;
inline constexpr std::uint32_t WM_SIZE = 0x0005;
inline constexpr std::uint32_t WM_ACTIVATE = 0x0006;
inline constexpr std::uint32_t WM_SETFOCUS = 0x0007;
inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr std::uint32_t WM_PAINT = 0x000F;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;

inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;

inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;

// A point packed into an LParam and back (each coordinate as 16 bits, signed).
LPARAM PointToLParam(TPoint point);
TPoint LParamToPoint(LPARAM lParam);

// Whether msg is one of the numbers above.
bool IsFormMessage(std::uint32_t msg);

// Delivers a message with one of the numbers above to the control as the Qt
// event it stands for would arrive (WM_PAINT repaints at once). False, with
// nothing done, for other numbers. TControl::WndProc calls it; the event
// bypasses form window procedures and the application-wide hook, as a
// direct call does.
bool DeliverFormMessage(TControl* control, const TMessage& message);

// ---- Window procedures of forms ----------------------------------------------------------

// A window procedure. Its identity is that of the pointer: SetWindowProc
// hands back the one it replaces, so a hook can be told from another.
using TWindowProc = std::function<LRESULT(HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam)>;
using WNDPROC = std::shared_ptr<const TWindowProc>;

// The window handle of a form, made on first use and freed with the form's
// window (a handle is never reused). SendMessage and PostMessage to it go
// through the window procedure; 0 for nullptr.
HWND FormHandle(TCustomForm* form);
// The procedure installed on a form's window: at first the form's own,
// which hands the Qt event in progress on to the form (or, for another
// message, Performs it). nullptr for a handle that is not a live form's.
WNDPROC GetWindowProc(HWND wnd);
// Installs proc as the form's window procedure and answers the one it
// replaces. From then on every Qt event of the form's widget with a message
// above goes to proc first; the event reaches the form only when a call
// down the chain reaches the form's own procedure, else it stops there. A
// key that types a character is WM_KEYDOWN, then (when that passed)
// WM_CHAR. nullptr (nothing changed) for an unknown handle or a null proc.
WNDPROC SetWindowProc(HWND wnd, WNDPROC proc);
// Calls proc with the message; 0 for a null proc. proc is held for the call,
// so a hook may leave the chain while it runs.
LRESULT CallWindowProc(WNDPROC proc, HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam);

// ---- The application-wide message hook -------------------------------------------------

// Sees the mouse messages of every control's widget on the GUI thread, with
// the control and in its client coordinates, before they are delivered.
using TMessageHook = std::function<void(TControl* control, const TMessage& message)>;
// Adds a hook and answers its id (never 0); hooks run in the order added.
std::uint64_t AddApplicationMessageHook(TMessageHook hook);
// Removes a hook; unknown ids are ignored. A hook may remove itself.
void RemoveApplicationMessageHook(std::uint64_t id);
