// The settings file: reading its lines, skipping bad ones without losing
// the rest, and writing every key back in its order.

#include "app/upkeep/Settings.h"
#include "platform/rtl/Exceptions.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tuple>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Key names match without regard to case, and blanks around the key and the value are dropped, so
// "  SHUFFLEON   =   2  " sets ShuffleOn to 2.
TEST(SettingsTest, ReadsKeysWithoutRegardToCaseAndBlanks) {
  TSettings s;
  // The text mixes a lower-case key, a padded upper-case key, Colour given twice, a key the reader
  // does not know, and NowPlaying. Lines end in CR LF, as the settings file writes them.
  s.ReadLines("repeaton=1\r\n  SHUFFLEON   =   2  \r\nColour = 55\r\nColour = 60\r\nUnknownKey = 9\r\n"
              "NowPlaying = 12\r\n");
  EXPECT_EQ(s.RepeatOn, 1);
  EXPECT_EQ(s.ShuffleOn, 2);
  EXPECT_EQ(s.Colour, 60) << "a key standing twice takes its last value";
  EXPECT_EQ(s.NowPlaying, -1) << "NowPlaying is never read";
  EXPECT_EQ(s.AlwaysSearch, 0) << "a missing key keeps its start value";
}

// Visual2 becomes 0 when it equals Visual1 as it stands at the moment Visual2 is read, so the
// order of the two lines in the file decides the outcome.
TEST(SettingsTest, SecondVisualEqualToTheFirstBecomesNone) {
  struct TCase {
    const char* Text;
    std::int32_t Visual1, Visual2;
  };
  // In the last case only Visual2 is given. Its value 1 equals Visual1's start value of 1, so
  // Visual2 is read as 0.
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

// ReadLines returns the number of lines it could not use. Each such line is skipped on its own,
// and reading goes on.
TEST(SettingsTest, ABadLineIsSkippedWithAnEventAndTheLinesAfterItStillCount) {
  TSettings s;
  std::vector<std::string> events;
  s.OnEvent = [&](const std::string& text) { events.push_back(text); };
  // Three lines are bad. "ShuffleOn = yes" has no number, "no equals sign" has no "=", and "Colour
  // = 4x" has a number with characters after it. The empty third line is not counted. The event
  // gives the count and the first bad line's 1-based number and text.
  const std::int32_t bad = s.ReadLines("RepeatOn = 1\r\nShuffleOn = yes\r\n\r\nno equals sign\r\n"
                                       "Colour = 4x\r\nUseID3 = 1\r\nAlwaysSearch = 1\r\n");
  EXPECT_EQ(bad, 3);
  // One event for them all; blank lines are skipped quietly.
  EXPECT_EQ(events, std::vector<std::string>{"Tunebarn.set: 3 lines not understood, first at line 2: ShuffleOn = yes"});
  EXPECT_EQ(s.RepeatOn, 1);
  // A value that is refused leaves the field at its start value. ShuffleOn stays 0, and Colour
  // stays 20 rather than taking the 4 from "4x".
  EXPECT_EQ(s.ShuffleOn, 0);
  EXPECT_EQ(s.Colour, 20);
  EXPECT_EQ(s.UseID3, 1);
  EXPECT_EQ(s.AlwaysSearch, 1);
}

// Text writes all twenty keys in a fixed order, one "Key = value" per CR LF line. NowPlaying is
// written even though ReadLines never reads it. With false, the four MainForm values are the
// fields as set.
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

// Text(true) writes Maximised = 1 and then the bounds in the order Top, Left, Width, Height, using
// 0, 0, 800 and 500 rather than the fields. So MainFormLeft = 5 does not show.
TEST(SettingsTest, OnlyAMaximisedWindowWritesMaximisedWithTheRememberedBoundsTopFirst) {
  TSettings s;
  // Maximised = 1 read from the file does not carry into the output. Only the flag passed to Text
  // decides what is written.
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

// The file goes through load, save and load again. A negative value (-120) and values that differ
// from every start value must come back unchanged.
TEST(SettingsTest, ValuesWithoutReceiversAndTheBoundsSurviveASaveAndRead) {
  TempDir dir;
  const std::string file = dir.File(SettingsFileName);
  WriteFileBytes(file, "UserButtonPos = -120\r\nClockStartTime = 600\r\nSpectrumKind = 3\r\n"
                       "Colour = 77\r\nAudioLevelGuage = 0\r\nMainFormLeft = 33\r\nMainFormTop = 44\r\n"
                       "MainFormWidth = 900\r\nMainFormHeight = 650\r\nCurrentUser = 7\r\n");
  TSettings first;
  // LoadFromFile returns true only when the file was found and read.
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
  // The saved file equals the reloaded settings' Text(false) byte for byte, so SaveToFile writes
  // exactly that text.
  EXPECT_EQ(ReadFileBytes(file), second.Text(false));
}

// A file of garbage costs one event line, however long it is.
TEST(SettingsTest, AFileOfGarbageGivesOneEventLine) {
  TSettings s;
  std::vector<std::string> events;
  s.OnEvent = [&](const std::string& text) { events.push_back(text); };
  std::string garbage;
  // Each garbage line starts with two non-text bytes and has no "=", so all 5000 are bad. The
  // valid Colour line follows them.
  for (int i = 0; i < 5000; ++i) garbage += "\x01\xfe noise " + std::to_string(i) + "\r\n";
  EXPECT_EQ(s.ReadLines(garbage + "Colour = 7\r\n"), 5000);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].rfind("Tunebarn.set: 5000 lines not understood, first at line 1: ", 0), 0u) << events[0];
  EXPECT_EQ(s.Colour, 7);
}

// A FIFO is made at the settings path. Opening a FIFO for reading would block until a writer
// appears, so LoadFromFile must recognise it and return false without reading.
TEST(SettingsTest, AFolderOrPipeUnderTheNameIsNamedAndNotOpened) {
  TempDir dir;
  const std::string file = dir.File(SettingsFileName);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  TSettings s;
  std::vector<std::string> events, shown;
  s.OnEvent = [&](const std::string& text) { events.push_back(text); };
  s.OnStatus = [&](const std::string& text) { shown.push_back(text); };
  EXPECT_FALSE(s.LoadFromFile(file));
  const std::vector<std::string> expected{"\"" + file + "\" is a named pipe, not a file: it was not read"};
  EXPECT_EQ(events, expected);
  // The same text reaches both OnEvent and OnStatus.
  EXPECT_EQ(shown, expected);
}

// A window too small to use, or off every screen, opens at the layout's
// size centred on the primary screen.
// Settings that cannot be read are named, and not replaced at switch-off.
TEST(SettingsTest, AFileThatCannotBeReadIsNamedAndNotSavedOver) {
  // The support helper returns an empty path when it cannot give an unreadable file on this
  // system, and the test is then skipped.
  const std::string unreadable = testsupport::UnreadableFile();
  if (unreadable.empty()) GTEST_SKIP() << "every file can be read here";
  TempDir dir;
  const std::string file = dir.File(SettingsFileName);
  // The settings path is a symlink to a file that cannot be read. The error text starts with the
  // quoted path, followed by the system's reason.
  std::filesystem::create_symlink(unreadable, file);
  TSettings s;
  std::vector<std::string> events, shown;
  s.OnEvent = [&](const std::string& text) { events.push_back(text); };
  s.OnStatus = [&](const std::string& text) { shown.push_back(text); };
  EXPECT_FALSE(s.LoadFromFile(file));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].rfind("\"" + file + "\" could not be read: ", 0), 0u) << events[0];
  EXPECT_EQ(shown, events);
  // After a failed load, SaveToFile throws EWriteError rather than writing. The symlink is still
  // there afterwards, so it was not replaced by a new file.
  EXPECT_THROW(s.SaveToFile(file, false), EWriteError);
  EXPECT_TRUE(std::filesystem::is_symlink(file));
}

// Too small or off every screen: the layout's size centred; larger than
// the desktop (the box round both screens, 3200 by 1080): the desktop's
// size from its edge. Values at the 32-bit limits wrap nowhere.
TEST(SettingsTest, UsableWindowBoundsRefusesTinyAndLostWindowsAndHoldsHugeOnes) {
  // Two screens side by side, with the primary screen at 0,0. The desktop box runs from x 0 to
  // 1920+1280 = 3200 and from y 0 to max(1080, 1024) = 1080. Centred on the primary screen, the
  // layout's 800x550 lands at (1920-800)/2 = 560 and (1080-550)/2 = 265.
  const TSettingsBounds layout{40, 40, 800, 550};
  const std::vector<TSettingsBounds> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const TSettingsBounds centred{560, 265, 800, 550};
  const struct {
    const char* Label;
    TSettingsBounds Read, Expected;
  } cases[] = {
      {"as read", {100, 50, 900, 600}, {100, 50, 900, 600}},
      {"on the second screen", {2000, 100, 800, 550}, {2000, 100, 800, 550}},
      {"partly off a screen", {-300, -20, 800, 550}, {-300, -20, 800, 550}},
      {"width 0", {100, 50, 0, 600}, centred},
      {"negative height", {100, 50, 900, -5}, centred},
      {"below the minimum", {100, 50, 150, 600}, centred},
      {"right of every screen", {3300, 100, 800, 550}, centred},
      {"below every screen", {100, 1100, 800, 550}, centred},
      {"far off, huge numbers", {2147483000, 2147483000, 800, 550}, centred},
      {"wider than the desktop", {100, 50, 2147483000, 600}, {0, 50, 3200, 600}},
      {"taller than the desktop", {2000, -10, 900, 1081}, {2000, 0, 900, 1080}},
      {"every value at its upper limit", {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, {0, 0, 3200, 1080}},
      {"as large as can be from the lowest corner", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 3200, 1080}},
      {"at the right end of the desktop", {INT32_MAX, 0, 800, 550}, centred},
  };
  for (const auto& c : cases) {
    // The 200 and 100 are passed with the read bounds. The width 150 case falls below 200 and is
    // refused. A width 2147483000 is cut to the desktop's 3200, with Left moved to the desktop
    // edge at 0. A Left of INT32_MAX plus a width of 800 must not wrap into view, so that case is
    // refused and centred.
    const TSettingsBounds got = UsableWindowBounds(c.Read, layout, 200, 100, screens);
    EXPECT_EQ(std::tie(got.Left, got.Top, got.Width, got.Height),
              std::tie(c.Expected.Left, c.Expected.Top, c.Expected.Width, c.Expected.Height))
        << c.Label;
  }
  // On a single 640x480 screen, a 900x900 window is cut to the desktop's size, placed from its
  // corner.
  const std::vector<TSettingsBounds> small{{0, 0, 640, 480}};
  const TSettingsBounds onSmall = UsableWindowBounds({0, 0, 900, 900}, layout, 200, 100, small);
  EXPECT_EQ(std::tie(onSmall.Left, onSmall.Top, onSmall.Width, onSmall.Height), std::make_tuple(0, 0, 640, 480));
  // An all-zero read is refused and the layout is used instead. The layout's 800x550 is itself
  // larger than the 640x480 screen, so it is fitted to 640x480 at 0,0 as well.
  const TSettingsBounds layoutOnSmall = UsableWindowBounds({0, 0, 0, 0}, layout, 200, 100, small);
  EXPECT_EQ(std::tie(layoutOnSmall.Left, layoutOnSmall.Top, layoutOnSmall.Width, layoutOnSmall.Height),
            std::make_tuple(0, 0, 640, 480))
      << "the layout's own size larger than the only screen";
}

// With no file present, LoadFromFile returns false. Comparing Text against a fresh TSettings shows
// that every value kept its start value.
TEST(SettingsTest, NoFileKeepsTheStartValues) {
  TempDir dir;
  TSettings s;
  EXPECT_FALSE(s.LoadFromFile(dir.File(SettingsFileName)));
  EXPECT_EQ(s.Text(false), TSettings().Text(false));
}

} // namespace
