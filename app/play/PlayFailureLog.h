#pragma once
// Which failures to play a file go to the event log. With repeat on and
// the music's drive gone, the sequencer meets the same missing files every
// tick: each path is logged once, and again only after some track has
// started, so the log (and its rotation, which drops the old generation)
// is not flooded.

#include <string>
#include <string_view>
#include <unordered_set>

class TPlayFailureLog {
public:
  // A file could not be opened or started: true when this is the first
  // failure for the path since a track last started (the caller logs it).
  bool ShouldLog(std::string_view path);
  // A track started: every path is logged again at its next failure.
  void TrackStarted();

private:
  std::unordered_set<std::string> FLogged;
};
