#include "app/forms/StartupArgs.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::TempDir;

TEST(StartupArgsTest, RootsAndTheResumeSwitch) {
  TempDir dir;
  const std::string music = dir.File("Music");
  std::filesystem::create_directories(music);
  struct TCase {
    std::vector<std::string> Args;
    std::vector<std::string> Roots;
    bool Resume;
  };
  const TCase cases[] = {
      {{}, {}, false},
      {{"/r", music}, {music}, true},                 // any case; kept in its own case
      {{" /R ", music + "//"}, {music}, true},        // trimmed; trailing "/" dropped
      {{"/", "/RX"}, {"/"}, false},                   // "/" stays; "/RX" is neither
      {{music, "", "/r"}, {music}, false},            // read up to the first empty one
      {{"Music", dir.File("missing"), "d:\\music"}, {}, false},
  };
  for (const TCase& c : cases) {
    const TStartupArgs read = ReadStartupArgs(c.Args);
    EXPECT_EQ(read.Roots, c.Roots) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(read.ResumeRequested, c.Resume) << ::testing::PrintToString(c.Args);
  }
}
