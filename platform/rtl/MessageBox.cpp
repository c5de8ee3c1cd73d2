/*
 * Shows a notice through one process-wide handler guarded by a mutex; with no handler installed,
 * it prints "caption: text" to stderr.
 */
#include "platform/rtl/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex& HandlerLock() {
  static std::mutex lock;
  return lock;
}

TMessageBoxHandler& Handler() {
  static TMessageBoxHandler handler;
  return handler;
}

} // namespace

void ShowMessageBox(const std::string& text, const std::string& caption) {
  TMessageBoxHandler handler;
  {
    std::lock_guard lock(HandlerLock());
    // The handler is copied under the lock and called after the lock is released, so a handler may
    // install another handler without deadlocking.
    handler = Handler();
  }
  if (handler) handler(text, caption);
  else std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void SetMessageBoxHandler(TMessageBoxHandler handler) {
  std::lock_guard lock(HandlerLock());
  Handler() = std::move(handler);
}
