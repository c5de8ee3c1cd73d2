// The settings file: reading its lines, skipping bad ones without losing
// the rest, and writing every key back in its order.

#include "app/upkeep/Settings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(SettingsTest, ReadsKeysWithoutRegardToCaseAndBlanks) {
  TSettings s;
  s.ReadLines("repeaton=1\r\n  SHUFFLEON   =   2  \r\nColour = 55\r\nColour = 60\r\nUnknownKey = 9\r\n"
              "NowPlaying = 12\r\n");
  EXPECT_EQ(s.RepeatOn, 1);
  EXPECT_EQ(s.ShuffleOn, 2);
  EXPECT_EQ(s.Colour, 60) << "a key standing twice takes its last value";
  EXPECT_EQ(s.NowPlaying, -1) << "NowPlaying is never read";
  EXPECT_EQ(s.AlwaysSearch, 0) << "a missing key keeps its start value";
}

TEST(SettingsTest, SecondVisualEqualToTheFirstBecomesNone) {
  struct TCase {
    const char* Text;
    std::int32_t Visual1, Visual2;
  };
  const TCase cases[] = {
      {"Visual1 = 3\r\nVisual2 = 3\r\n", 3, 0},
      {"Visual1 = 3\r\nVisual2 = 2\r\n", 3, 2},
      // Compared with the value read so far: the start value 1 here.
      {"Visual2 = 3\r\nVisual1 = 3\r\n", 3, 3},
      {"Visual2 = 1\r\n", 1, 0},
  };
  for (const TCase& c : cases) {
    TSettings s;
    s.ReadLines(c.Text);
    EXPECT_EQ(s.Visual1, c.Visual1) << c.Text;
    EXPECT_EQ(s.Visual2, c.Visual2) << c.Text;
  }
}

TEST(SettingsTest, ABadLineIsSkippedWithAnEventAndTheLinesAfterItStillCount) {
  TSettings s;
  std::vector<std::string> events;
  s.OnEvent = [&](const std::string& text) { events.push_back(text); };
  const std::int32_t bad = s.ReadLines("RepeatOn = 1\r\nShuffleOn = yes\r\n\r\nno equals sign\r\n"
                                       "Colour = 4x\r\nUseID3 = 1\r\nAlwaysSearch = 1\r\n");
  EXPECT_EQ(bad, 3);
  ASSERT_EQ(events.size(), 3u) << "blank lines are skipped quietly";
  EXPECT_NE(events[0].find("line 2"), std::string::npos) << events[0];
  EXPECT_NE(events[0].find("ShuffleOn = yes"), std::string::npos) << events[0];
  EXPECT_EQ(s.RepeatOn, 1);
  EXPECT_EQ(s.ShuffleOn, 0);
  EXPECT_EQ(s.Colour, 20);
  EXPECT_EQ(s.UseID3, 1);
  EXPECT_EQ(s.AlwaysSearch, 1);
}

TEST(SettingsTest, WritesEveryKeyInOrderWithTheWindowsNormalBounds) {
  TSettings s;
  s.NowPlaying = 17;
  s.MainFormLeft = 10;
  s.MainFormTop = 20;
  s.MainFormWidth = 810;
  s.MainFormHeight = 560;
  EXPECT_EQ(s.Text(false),
            "AlwaysSearch = 0\r\nCurrentUser = 1\r\nUserButtonPos = 0\r\nClockStartTime = 0\r\n"
            "ClockStopTime = 0\r\nTimeCountUp = 0\r\nRepeatOn = 0\r\nUseID3 = 0\r\nShuffleOn = 0\r\n"
            "NowPlaying = 17\r\nVisual1 = 1\r\nVisual2 = 0\r\nSpectrumKind = 1\r\nColour = 20\r\n"
            "Maximised = 0\r\nMainFormLeft = 10\r\nMainFormTop = 20\r\nMainFormWidth = 810\r\n"
            "MainFormHeight = 560\r\nAudioLevelGuage = 1\r\n");
}

TEST(SettingsTest, OnlyAMaximisedWindowWritesMaximisedWithTheRememberedBoundsTopFirst) {
  TSettings s;
  s.ReadLines("Maximised = 1\r\n"); // read from the last run
  s.MainFormLeft = 5;
  const std::string maximised = s.Text(true);
  EXPECT_NE(maximised.find("Maximised = 1\r\nMainFormTop = 0\r\nMainFormLeft = 0\r\n"
                           "MainFormWidth = 800\r\nMainFormHeight = 500\r\nAudioLevelGuage"),
            std::string::npos)
      << maximised;
  // A window closed minimised (or in any state but maximised) reopens normal.
  const std::string other = s.Text(false);
  EXPECT_NE(other.find("Maximised = 0\r\nMainFormLeft = 5\r\n"), std::string::npos) << other;
}

TEST(SettingsTest, ValuesWithoutReceiversAndTheBoundsSurviveASaveAndRead) {
  TempDir dir;
  const std::string file = dir.File(SettingsFileName);
  WriteFileBytes(file, "UserButtonPos = -120\r\nClockStartTime = 600\r\nSpectrumKind = 3\r\n"
                       "Colour = 77\r\nAudioLevelGuage = 0\r\nMainFormLeft = 33\r\nMainFormTop = 44\r\n"
                       "MainFormWidth = 900\r\nMainFormHeight = 650\r\nCurrentUser = 7\r\n");
  TSettings first;
  ASSERT_TRUE(first.LoadFromFile(file));
  first.SaveToFile(file, false);
  TSettings second;
  ASSERT_TRUE(second.LoadFromFile(file));
  EXPECT_EQ(second.UserButtonPos, -120);
  EXPECT_EQ(second.ClockStartTime, 600);
  EXPECT_EQ(second.SpectrumKind, 3);
  EXPECT_EQ(second.Colour, 77);
  EXPECT_EQ(second.AudioLevelGuage, 0);
  EXPECT_EQ(second.CurrentUser, 7);
  EXPECT_EQ(second.MainFormLeft, 33);
  EXPECT_EQ(second.MainFormTop, 44);
  EXPECT_EQ(second.MainFormWidth, 900);
  EXPECT_EQ(second.MainFormHeight, 650);
  EXPECT_EQ(ReadFileBytes(file), second.Text(false));
}

TEST(SettingsTest, NoFileKeepsTheStartValues) {
  TempDir dir;
  TSettings s;
  EXPECT_FALSE(s.LoadFromFile(dir.File(SettingsFileName)));
  EXPECT_EQ(s.Text(false), TSettings().Text(false));
}

} // namespace
