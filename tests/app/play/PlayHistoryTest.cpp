// The play history: its 11 places, its file, the record of loaded tracks
// and the previous button's steps back.

#include "app/play/PlayHistory.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::vector<std::string> EntriesOf(const TPlayHistory& history) {
  return {history.Entries().begin(), history.Entries().end()};
}

// Eleven entries: "" for the first empty places, then k1, k2, ... up to 10.
std::vector<std::string> Filled(std::int32_t keys, std::int32_t firstKey = 1) {
  std::vector<std::string> entries(static_cast<std::size_t>(PlayHistorySize - keys));
  for (std::int32_t i = 0; i < keys; ++i) entries.push_back("k" + std::to_string(firstKey + i));
  return entries;
}

// k2 .. k11, then key: the full history after key was recorded.
std::vector<std::string> Shifted(const std::string& key) {
  std::vector<std::string> entries = Filled(10, 2);
  entries.erase(entries.begin());
  entries.push_back(key);
  return entries;
}

std::string Lines(std::int32_t keys) {
  std::string text;
  for (std::int32_t i = 1; i <= keys; ++i) text += "k" + std::to_string(i) + "\r\n";
  return text;
}

TPlayHistory WithKeys(std::int32_t keys, std::int32_t pos = HistoryNotReplaying) {
  TPlayHistory history;
  TStringList lines;
  lines.SetText(Lines(keys));
  history.ReadLines(lines);
  history.SetHistoryPos(pos);
  return history;
}

TEST(PlayHistoryTest, StartsAndClearsAsElevenEmptyPlacesNotReplaying) {
  TPlayHistory history = WithKeys(11, 4);
  EXPECT_TRUE(history.Replaying());
  history.ClearPlayHistory();
  EXPECT_EQ(EntriesOf(history), std::vector<std::string>(11));
  EXPECT_EQ(history.HistoryPos(), HistoryNotReplaying);
  EXPECT_FALSE(history.Replaying());
  EXPECT_EQ(EntriesOf(TPlayHistory()), std::vector<std::string>(11));
  EXPECT_THROW(history.Entry(11), EListError);
  EXPECT_THROW(history.Entry(-1), EListError);
}

// A file shorter than 11 lines used to give a shorter list, so that the
// next track's record raised on entry 10; now it fills the newest places.
TEST(PlayHistoryTest, FilesOfAnyLengthFillTheNewestPlaces) {
  struct {
    std::string Text;
    std::vector<std::string> Entries;
  } const cases[] = {
      {"", Filled(0)},
      {Lines(1), Filled(1)},
      {Lines(3), Filled(3)},
      {Lines(11), Filled(11)},
      {Lines(14), Filled(11, 4)},
      {"\r\n\r\nk1\r\n", Filled(1)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string file = dir.File(PlayHistoryFileName);
    WriteFileBytes(file, c.Text);
    TPlayHistory history;
    history.SetHistoryPos(3);
    EXPECT_TRUE(history.LoadFromFile(file));
    EXPECT_EQ(EntriesOf(history), c.Entries) << c.Text;
    EXPECT_EQ(history.HistoryPos(), HistoryNotReplaying) << c.Text;
    EXPECT_NO_THROW(history.Record("new")) << c.Text;
    EXPECT_EQ(history.Entry(10), "new");
    EXPECT_EQ(history.Entry(9), c.Entries[10]);
  }
}

TEST(PlayHistoryTest, SavedFileHoldsElevenLinesAndLoadsTheSame) {
  TempDir dir;
  const std::string file = dir.File(PlayHistoryFileName);
  const TPlayHistory saved = WithKeys(3);
  saved.SaveToFile(file);
  EXPECT_EQ(ReadFileBytes(file), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + Lines(3));
  TPlayHistory loaded = WithKeys(11, 2);
  EXPECT_TRUE(loaded.LoadFromFile(file));
  EXPECT_EQ(EntriesOf(loaded), EntriesOf(saved));
}

TEST(PlayHistoryTest, MissingFileLeavesTheHistoryCleared) {
  TempDir dir;
  TPlayHistory history = WithKeys(5, 7);
  EXPECT_FALSE(history.LoadFromFile(dir.File(PlayHistoryFileName)));
  EXPECT_EQ(EntriesOf(history), Filled(0));
  EXPECT_EQ(history.HistoryPos(), HistoryNotReplaying);
  history.Record("a");
  EXPECT_NO_THROW(history.SaveToFile(dir.File(PlayHistoryFileName)));
}

// What stands under the name is the user's: named in the log, never saved over.
TEST(PlayHistoryTest, UnreadableFileIsNamedAndNotSavedOver) {
  TempDir dir;
  const std::string file = dir.File(PlayHistoryFileName);
  std::filesystem::create_directory(file);
  TPlayHistory history;
  std::vector<std::string> events;
  history.OnEvent = [&](const std::string& text) { events.push_back(text); };
  EXPECT_FALSE(history.LoadFromFile(file));
  EXPECT_EQ(EntriesOf(history), Filled(0));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find(PlayHistoryFileName), std::string::npos) << events[0];
  history.Record("a");
  EXPECT_THROW(history.SaveToFile(file), EStreamError);
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST(PlayHistoryTest, FailedSaveRaisesNamingTheFileAndKeepsTheOldOne) {
  TempDir dir;
  const std::string blocker = dir.File("blocker");
  WriteFileBytes(blocker, "x");
  const std::string under = blocker + "/" + PlayHistoryFileName; // ENOTDIR
  try {
    WithKeys(2).SaveToFile(under);
    ADD_FAILURE() << "saved under a regular file";
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find(PlayHistoryFileName), std::string::npos) << e.what();
  }
  const std::string file = dir.File(PlayHistoryFileName);
  WriteFileBytes(file, Lines(11));
  TPlayHistory history = WithKeys(2);
  history.SaveToFile(file);
  EXPECT_EQ(ReadFileBytes(file), history.Text());
}

TEST(PlayHistoryTest, RecordPushesANewKeyOutsideAReplayOnly) {
  struct {
    std::int32_t Pos;
    std::string Key;
    std::vector<std::string> Entries;
  } const cases[] = {
      {HistoryNotReplaying, "k12", Shifted("k12")}, // the oldest goes
      {HistoryNotReplaying, "k11", Filled(11)},     // the newest again: no change
      {HistoryNotReplaying, "k1", Shifted("k1")},   // an older key comes back as the newest
      {10, "k12", Filled(11)},                     // a replay records nothing
      {0, "k12", Filled(11)},
  };
  for (const auto& c : cases) {
    TPlayHistory history = WithKeys(11, c.Pos);
    history.Record(c.Key);
    EXPECT_EQ(EntriesOf(history), c.Entries) << c.Pos << " " << c.Key;
    EXPECT_EQ(history.HistoryPos(), c.Pos);
  }
}

TEST(PlayHistoryTest, StepBackGoesToTheTrackBeforeThePlayingOne) {
  struct {
    std::int32_t Keys; // filled places, the newest ones
    std::int32_t Pos;
    bool TrackActive;
    bool Acted;
    std::int32_t NewPos;
  } const cases[] = {
      {11, 11, true, true, 9},  // entry 10 plays: entry 9
      {11, 11, false, true, 10}, // nothing plays: the newest
      {11, 10, true, true, 8},  // entry 9 replays: entry 8
      {11, 1, true, true, 0},
      {11, 1, false, true, 0},
      {11, 0, true, false, 0},  // nothing older
      {0, 11, true, false, 11}, // empty history
      {1, 11, true, true, 10},  // only the playing track: it again
      {2, 11, true, true, 9},
      {2, 10, true, true, 9},   // entry 8 is empty: one step only
      {2, 9, true, false, 9},
  };
  for (const auto& c : cases) {
    TPlayHistory history = WithKeys(c.Keys, c.Pos);
    EXPECT_EQ(history.StepBack(c.TrackActive), c.Acted) << c.Keys << " " << c.Pos << " " << c.TrackActive;
    EXPECT_EQ(history.HistoryPos(), c.NewPos) << c.Keys << " " << c.Pos << " " << c.TrackActive;
  }
}

} // namespace
