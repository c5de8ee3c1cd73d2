#pragma once
// The end of the program asked for from outside: SIGTERM, SIGINT, SIGHUP
// (the terminal it runs in closed) and the end of the desktop session. The signals are caught through a pipe that a
// socket notifier watches, so the handler runs on the GUI thread in the
// message loop, never inside the signal.

#include <functional>

// Installs the watch once (later calls replace the handler). Needs the
// application object.
void WatchSessionEnd(std::function<void()> handler);
