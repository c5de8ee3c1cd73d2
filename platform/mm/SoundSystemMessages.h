#pragma once
// The sound system's own error messages, which ALSA would print to stderr
// by itself (eight lines for one failed open on a machine without a sound
// card), routed to the program: the messages of one open or probe become
// one line, "Sound system: " and the messages, for a receiver the
// application sets.
//
// The receiver runs on the GUI thread: lines made on another thread are
// handed over to it. Lines made before any receiver is set are kept (the
// first few) and given to the first one set, since the devices are first
// looked at while the main window is being built. Nothing goes to stderr.

#include <functional>
#include <string>

using TSoundSystemMessageReceiver = std::function<void(const std::string& line)>;

// Sets the receiver and hands it the lines kept so far; an empty one keeps
// the lines from now on. Call it on the GUI thread.
void SetSoundSystemMessageReceiver(TSoundSystemMessageReceiver receiver);

// Private to platform/mm: while one lives on a thread, the sound system's
// messages on that thread are gathered; when the outermost one ends they go
// on as one line. Every open and probe of ALSA runs inside one, and the
// first one routes ALSA's messages here: nothing of ALSA runs before an
// open. Messages outside any scope (a failing write) go on one line each.
class TSoundSystemMessageScope {
public:
  TSoundSystemMessageScope();
  ~TSoundSystemMessageScope();
  TSoundSystemMessageScope(const TSoundSystemMessageScope&) = delete;
  TSoundSystemMessageScope& operator=(const TSoundSystemMessageScope&) = delete;
};
