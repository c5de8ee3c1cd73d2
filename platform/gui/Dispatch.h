#pragma once
// The one dispatcher for calls from Qt into handlers of ours (widget
// events, timers, socket notices, posted calls): an exception a handler
// throws goes to Application->HandleException with the handler's sender
// and never travels through Qt.

#include <exception>
#include <utility>

class TObject;

// Hands the exception to the application (OnException, or the message box).
// sender may be nullptr when it is unknown or gone.
void HandleGuiException(TObject* sender, std::exception_ptr error) noexcept;

// Runs f; what it throws goes to HandleGuiException with sender. A handler
// that may free its sender passes nullptr, or checks before it throws.
template <class F>
void GuardedCall(TObject* sender, F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (...) {
    HandleGuiException(sender, std::current_exception());
  }
}
