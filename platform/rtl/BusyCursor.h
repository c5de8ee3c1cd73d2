#pragma once
// The busy cursor shown while the GUI thread is held up by a long piece of
// work. The GUI layer installs hooks that change the screen's cursor; until
// then (and in programs without windows) nothing is shown.

#include <functional>

using TBusyCursorHook = std::function<void()>;

// begin shows the busy cursor, end restores the one before it. Empty hooks
// restore the default, which does nothing.
void SetBusyCursorHooks(TBusyCursorHook begin, TBusyCursorHook end);

// Shows the busy cursor for its lifetime, so the cursor comes back however
// the work ends.
class TBusyCursor {
public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};
