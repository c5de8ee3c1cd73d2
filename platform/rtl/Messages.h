#pragma once
// Hidden message windows on the GUI thread, the message pump and the
// identity of the GUI thread.
//
// A hidden window is a handle with a window method. Messages posted to it
// from any thread are queued and delivered on the GUI thread (the thread of
// the QCoreApplication) by its event loop, in posting order. Handles are
// never reused, so a message still queued for a window that has been freed
// is dropped instead of reaching a newer window.

#include <cstdint>
#include <exception>
#include <functional>

class TObject;

using HWND = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
// A kernel thread id (gettid), as the platform's thread ids are.
using TThreadID = std::uint32_t;

inline constexpr std::uint32_t WM_TIMER = 0x113;
inline constexpr std::uint32_t WM_USER = 0x400;

struct TMessage {
  std::uint32_t Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

using TWndMethod = std::function<void(TMessage&)>;

// Creates a hidden window whose messages go to method on the GUI thread.
// Raises EInvalidOperation when no QCoreApplication exists.
HWND AllocateHWnd(TWndMethod method);
// Frees the window; messages still queued for it are dropped. Unknown
// handles are ignored. A window may free itself from inside its method.
void DeallocateHWnd(HWND wnd);

// Queues a message for the window; callable from any thread. False when
// the handle is unknown or already freed.
bool PostMessage(HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam);
// Queues the message for the window once delayMs milliseconds have passed
// (one timer of the GUI thread serves them all, accurate to about a
// millisecond); callable from any thread. Returns an id for
// CancelDelayedMessage, never 0; 0 when the handle is unknown.
std::uint64_t PostMessageAfter(HWND wnd, std::uint32_t delayMs, std::uint32_t msg, WPARAM wParam,
                               LPARAM lParam);
// Stops a delayed message that has not been posted yet; unknown ids are ignored.
void CancelDelayedMessage(std::uint64_t id);

// Calls the window method at once and returns its Result; 0 for an unknown
// handle. GUI thread only (raises EInvalidOperation elsewhere): the method
// must never run on two threads.
LRESULT SendMessage(HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam);
// Drops the messages in [firstMsg, lastMsg] still queued for the window;
// other windows' messages and other numbers stay queued.
void RemovePostedMessages(HWND wnd, std::uint32_t firstMsg, std::uint32_t lastMsg);
// The default handling of a message nobody wants: Result 0.
void DefWindowProc(TMessage& message);

// An exception thrown by a window method never travels through the event
// loop: the dispatcher hands it to this handler (on the GUI thread) and goes
// on. An empty handler restores the default, which prints to stderr. The
// sender is the component whose event raised it, nullptr when unknown.
using TMessageExceptionHandler = std::function<void(TObject* sender, const std::exception&)>;
void SetMessageExceptionHandler(TMessageExceptionHandler handler);
// Hands an exception to that handler; a non-standard exception arrives as
// an Exception "Unknown exception". Used by the runtime's other dispatchers
// and by components that deliver their own events (they pass themselves,
// alive for the call, as the sender).
void HandleMessageException(std::exception_ptr error, TObject* sender = nullptr) noexcept;

// One step of the message pump: delivers what is pending for the GUI thread.
// Does nothing on other threads, which have no message queue here.
void ProcessMessages();
// Waits until something is pending for the GUI thread (and delivers it) or
// timeoutMs (INFINITE for no limit) has passed. True when woken before the
// time was up; false on timeout, on other threads (after sleeping the time)
// and while the application is closing down.
bool WaitMessage(std::uint32_t timeoutMs);

bool IsGuiThread();
// The GUI thread's id; 0 before a QCoreApplication exists.
TThreadID GuiThreadId();
TThreadID GetCurrentThreadId();
