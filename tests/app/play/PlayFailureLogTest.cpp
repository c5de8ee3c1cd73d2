// Failures to play a file are logged once per path until a track starts.

#include "app/play/PlayFailureLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// With repeat on and the drive gone the sequencer tried the same missing
// files ten times a second, and each try wrote an event line.
TEST(PlayFailureLogTest, RepeatedFailuresOfTheSamePathsAreLoggedOnce) {
  TPlayFailureLog log;
  const std::vector<std::string> paths = {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"};
  std::vector<std::string> logged;
  for (int tick = 0; tick < 300; ++tick) {
    const std::string& path = paths[static_cast<std::size_t>(tick) % paths.size()];
    if (log.ShouldLog(path)) logged.push_back(path);
  }
  EXPECT_EQ(logged, paths);
}

TEST(PlayFailureLogTest, AStartedTrackLetsEveryPathBeLoggedAgain) {
  struct {
    const char* Step; // "start" or a path that failed
    bool Logged;
  } const steps[] = {
      {"/m/a.mp3", true},  {"/m/a.mp3", false}, {"/m/b.mp3", true}, {"/m/A.mp3", true}, // paths differ in case
      {"start", false},    {"/m/a.mp3", true},  {"/m/b.mp3", true}, {"/m/b.mp3", false},
      {"", true},          {"", false},
  };
  TPlayFailureLog log;
  for (const auto& s : steps) {
    if (std::string(s.Step) == "start") {
      log.TrackStarted();
      continue;
    }
    EXPECT_EQ(log.ShouldLog(s.Step), s.Logged) << s.Step;
  }
}

} // namespace
