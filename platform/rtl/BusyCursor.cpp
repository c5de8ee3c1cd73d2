#include "platform/rtl/BusyCursor.h"

#include <mutex>

namespace {

struct THooks {
  std::mutex Lock;
  TBusyCursorHook Begin;
  TBusyCursorHook End;
};

THooks& Hooks() {
  static THooks hooks;
  return hooks;
}

// Called outside the lock: a hook may repaint and so run other code.
void Run(TBusyCursorHook THooks::*which) {
  TBusyCursorHook hook;
  {
    THooks& hooks = Hooks();
    std::lock_guard lock(hooks.Lock);
    hook = hooks.*which;
  }
  if (hook) hook();
}

} // namespace

void SetBusyCursorHooks(TBusyCursorHook begin, TBusyCursorHook end) {
  THooks& hooks = Hooks();
  std::lock_guard lock(hooks.Lock);
  hooks.Begin = std::move(begin);
  hooks.End = std::move(end);
}

TBusyCursor::TBusyCursor() { Run(&THooks::Begin); }

TBusyCursor::~TBusyCursor() {
  try {
    Run(&THooks::End);
  } catch (...) {
    // A cursor that cannot be restored must not end the program.
  }
}
