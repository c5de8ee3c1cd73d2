// "Restart Playlist.krl": its text, reading it with its faults, and the
// playlist's save, resume and load through it.

#include "app/play/RestartPlayList.h"

#include "PlayListFixture.h"
#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using testplay::PlayListFixture;
using testplay::Record;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Feeds the text through TStringList line splitting into the parser. The file name is put under
// "/x/", so events are expected to begin with the bare file name. Every event is appended to
// events, which must not be null. The parser's bool goes to restored only when a pointer is given.
TRestartPlayList Parse(const std::string& text, std::vector<std::string>* events, bool* restored = nullptr) {
  TStringList lines;
  lines.SetText(text);
  TRestartPlayList list;
  const bool ok = ParseRestartPlayList(lines, "/x/" + std::string(RestartPlayListFileName), list,
                                       [&](const std::string& e) { events->push_back(e); });
  if (restored != nullptr) *restored = ok;
  return list;
}

// The header is written as index, total time, track count, repeat and shuffle. An index of -1 is
// written as 0, and the spaces around the time and count are dropped. Of the states shown, only 1
// is written as 1; 2, 4 and 0 are all written as 0.
TEST(RestartPlayListTest, TheTextHasTheHeaderThenKeyAndPlayedPerItem) {
  TRestartPlayList list;
  list.Index = -1;
  list.TotalTime = " 01:02:03 ";
  list.TotalTracks = "  4";
  list.RepeatOn = true;
  list.Entries = {{"A/1.mp3", 1}, {"A/2.mp3", 2}, {"A/3.mp3", 4}, {"A/4.mp3", 0}};
  EXPECT_EQ(FormatRestartPlayList(list), "0|01:02:03|4|1|0|\r\nA/1.mp3|1|\r\nA/2.mp3|0|\r\nA/3.mp3|0|\r\nA/4.mp3|0|\r\n");
}

TEST(RestartPlayListTest, HeaderAndEntriesReadBack) {
  std::vector<std::string> events;
  // Reading keeps a state of 4 as written, although FormatRestartPlayList would write it as 0.
  const TRestartPlayList list = Parse("2|00:09:09|3|1|1|\r\nA/1.mp3|1|\r\nA/2.mp3|0|\r\nA/3.mp3|4|\r\n", &events);
  EXPECT_EQ(list.Index, 2);
  EXPECT_TRUE(list.RepeatOn);
  EXPECT_TRUE(list.ShuffleOn);
  ASSERT_EQ(list.Entries.size(), 3u);
  EXPECT_EQ(list.Entries[0].Key, "A/1.mp3");
  EXPECT_EQ(list.Entries[0].State, 1);
  EXPECT_EQ(list.Entries[2].State, 4);
  EXPECT_TRUE(events.empty());
}

// A header or state that is not a number used to stop the load part way
// with a conversion error; now the line reads as 0, is named once in the
// event log, and the rest loads.
TEST(RestartPlayListTest, LinesThatAreNotAsWrittenReadAsZeroWithOneEventEach) {
  // A header index that is letters, negative, led by a space, empty or too big for 32 bits reads
  // as 0. In entries, "x", a missing field, 3 and -1 read as 0 with an event, while 2 and 4 are
  // kept. Blank lines between entries pass silently, but a blank first line stands in for the
  // header and is reported, so "A" stays an entry.
  struct {
    const char* Text;
    std::int32_t Index;
    std::vector<std::int32_t> States;
    std::vector<std::string> EventLines; // the line numbers named
  } const cases[] = {
      {"abc|t|2|0|0|\r\nA|1|\r\nB|0|\r\n", 0, {1, 0}, {"line 1"}},
      {"-3|t|2|0|0|\r\nA|1|\r\nB|1|\r\n", 0, {1, 1}, {"line 1"}},
      {" 2|t|2|0|0|\r\nA|1|\r\n", 0, {1}, {"line 1"}},
      {"|\r\nA|1|\r\n", 0, {1}, {"line 1"}},
      {"99999999999|\r\nA|1|\r\n", 0, {1}, {"line 1"}},
      {"1|t|3|0|0|\r\nA|x|\r\nB|1|\r\nC|3|\r\nD|\r\nE|-1|\r\n", 1, {0, 1, 0, 0, 0}, {"line 2", "line 4", "line 5", "line 6"}},
      {"1|t|2|0|0|\r\n\r\nA|1|\r\n   \r\nB|2|\r\n", 1, {1, 2}, {}},
      {"\r\nA|1|\r\n", 0, {1}, {"line 1"}},
  };
  // A line read as zero never stops the load: every case still counts as restored.
  for (const auto& c : cases) {
    std::vector<std::string> events;
    bool restored = false;
    const TRestartPlayList list = Parse(c.Text, &events, &restored);
    EXPECT_TRUE(restored) << c.Text;
    EXPECT_EQ(list.Index, c.Index) << c.Text;
    std::vector<std::int32_t> states;
    for (const TRestartEntry& e : list.Entries) states.push_back(e.State);
    EXPECT_EQ(states, c.States) << c.Text;
    ASSERT_EQ(events.size(), c.EventLines.size()) << c.Text;
    for (std::size_t i = 0; i < events.size(); ++i) {
      // The rfind at position 0 tests that the event starts with the file name, a comma, the named
      // line and a colon; the "/x/" folder is not part of it.
      EXPECT_EQ(events[i].rfind(std::string(RestartPlayListFileName) + ", " + c.EventLines[i] + ":", 0), 0u)
          << events[i];
    }
  }
}

// Text with only blank or whitespace lines is empty: the parser returns false and raises no event.
// restored starts true, so the false seen must come from the parser.
TEST(RestartPlayListTest, AnEmptyFileRestoresNothing) {
  for (const char* text : {"", "\r\n", "  \r\n\r\n \t\r\n"}) {
    std::vector<std::string> events;
    bool restored = true;
    Parse(text, &events, &restored);
    EXPECT_FALSE(restored) << '"' << text << '"';
    EXPECT_TRUE(events.empty());
  }
}

// A mode is on only when its field is exactly 1. "yes", 2 or a missing field leave it off without
// an event, and empty fields before it do not shift its place.
TEST(RestartPlayListTest, ModesAreOnOnlyForOne) {
  std::vector<std::string> events;
  EXPECT_FALSE(Parse("0|t|0|yes|2|\r\n", &events).RepeatOn);
  EXPECT_FALSE(Parse("0|t|0|yes|2|\r\n", &events).ShuffleOn);
  EXPECT_FALSE(Parse("0|\r\n", &events).RepeatOn);
  EXPECT_TRUE(Parse("0|||1|1|\r\n", &events).ShuffleOn);
  EXPECT_TRUE(events.empty());
}

// ---- The playlist's save, resume and load ----

class RestartFileTest : public PlayListFixture {
protected:
  // Three Gold records and one Gone record, which the resume test shows loading as not available.
  // Two Gold items total 00:06:06 and three total 00:09:09.
  RestartFileTest() {
    Install({Record({"Abba", "Gold", "01 One", "Gold/01.mp3"}), Record({"Abba", "Gold", "02 Two", "Gold/02.mp3"}),
             Record({"Abba", "Gold", "03 Three", "Gold/03.mp3"}),
             Record({"Abba", "Gone", "01 Lost", "Gone/01.mp3", "185000", "", "n"})});
  }
  // The restart file is kept among the user files in the library's folder.
  std::string RestartFile() const { return UserFile(Library.Folder(), RestartPlayListFileName); }
  std::string Saved() const { return ReadFileBytes(RestartFile()); }
};

// An empty playlist saves nothing: the result is false and the existing file is left as it was.
TEST_F(RestartFileTest, SavingAnEmptyPlaylistLeavesTheOldFile) {
  WriteFileBytes(RestartFile(), "old");
  EXPECT_FALSE(List.SaveCurrentPlayList());
  EXPECT_EQ(Saved(), "old");
}

// The header's index stays 1 while the playing item is written with state 0, so a resume plays it
// again.
TEST_F(RestartFileTest, ThePlayingItemIsSavedUnplayed) {
  AddKeys({"Gold/01.mp3", "Gold/02.mp3", "Gold/03.mp3"});
  SetStates({psPlayed, psPlaying, psUnplayed});
  List.SetPlayListIndex(1);
  List.SetEndOfPlayList(false);
  ASSERT_TRUE(List.SaveCurrentPlayList());
  EXPECT_EQ(Saved(), "1|00:09:09|3|0|0|\r\nGold/01.mp3|1|\r\nGold/02.mp3|0|\r\nGold/03.mp3|0|\r\n");
}

// A finished list is reset in memory as well as in the file: its states become unplayed, the end
// flag clears, and the index is written as 0.
TEST_F(RestartFileTest, AFinishedListIsResetBeforeItIsSaved) {
  AddKeys({"Gold/01.mp3", "Gold/02.mp3"});
  SetStates({psPlayed, psPlayed});
  List.SetPlayListIndex(-1);
  List.SetEndOfPlayList(true);
  List.SetRepeatOn(true);
  ASSERT_TRUE(List.SaveCurrentPlayList());
  EXPECT_EQ(Saved(), "0|00:06:06|2|1|0|\r\nGold/01.mp3|0|\r\nGold/02.mp3|0|\r\n");
  EXPECT_EQ(States(), (std::vector<int>{0, 0}));
  EXPECT_FALSE(List.EndOfPlayList());
}

// A folder under a regular file makes the write fail. SaveCurrentPlayList raises EStreamError
// rather than returning false, which it gives only for an empty list.
TEST_F(RestartFileTest, AFailedSaveRaises) {
  const std::string blocker = FileName("plain-file");
  WriteFileBytes(blocker, "x");
  TLibraryDb elsewhere(blocker + "/sub"); // a folder under a regular file: ENOTDIR
  TPlayList list(elsewhere);
  auto records = std::make_unique<TStringList>();
  records->Add(Record({"A", "B", "C", "B/C.mp3"}));
  elsewhere.InstallRecords(std::move(records));
  ASSERT_TRUE(list.AddItemToPlayList(0));
  EXPECT_THROW(list.SaveCurrentPlayList(), EStreamError);
}

// The resume replaces the Gold/03.mp3 already in the list. The header's track count of 3 is not
// used for the event, which counts the 4 entry lines.
TEST_F(RestartFileTest, ResumingReplacesTheListAndPlaysOnFromTheSavedIndex) {
  AddKeys({"Gold/03.mp3"});
  WriteFileBytes(RestartFile(), "2|00:09:09|3|1|0|\r\ngold/01.MP3|1|\r\nGone/01.mp3|0|\r\nNo/Such.mp3|0|\r\n"
                                "Gold/02.mp3|0|\r\n");
  List.SetRestartFromTop(false);
  Messages.clear();
  ASSERT_TRUE(List.ResumePlaying());
  EXPECT_EQ(Messages, (std::vector<std::string>{"Restoring previous playlist@2"}));
  EXPECT_EQ(Stops, (std::vector<std::int32_t>{1000}));
  EXPECT_TRUE(List.RestartFromTop());
  // Keys are found without regard to case and stored as the library has
  // them; an unknown key is skipped; a record marked not available loads as such.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Gold/01.mp3", "Gone/01.mp3", "Gold/02.mp3"}));
  EXPECT_EQ(States(), (std::vector<int>{psPlayed, psNotAvailable, psUnplayed}));
  // The saved index 2 applies to the loaded list, where it names Gold/02.mp3 because No/Such.mp3
  // was skipped.
  EXPECT_EQ(List.PickIndex(), 2);
  EXPECT_FALSE(List.EndOfPlayList());
  EXPECT_TRUE(List.RepeatOn()) << "modes are taken into an empty list";
  EXPECT_EQ(List.Items(1).Track, "01 Lost");
  EXPECT_EQ(List.Items(2).Caption, "      3");
  EXPECT_EQ(List.TotalTracksText(), "3");
  EXPECT_EQ(List.TotalPlayingTimeText(), "00:09:09");
  EXPECT_EQ(Events, (std::vector<std::string>{"Restart Playlist.krl: 1 of 4 tracks are not in the library"}));
}

// Lines whose keys were damaged (a byte changed, cut short, NULs) used to
// vanish without a word: they are counted in one event line.
TEST_F(RestartFileTest, KeysDamagedOrGoneAreCountedInOneEventLine) {
  // The length of the NUL line is given as 9 so its NULs are not cut off as a C string end. The
  // changed byte, the cut key and the NULs make up the 3 of 6.
  WriteFileBytes(RestartFile(), std::string("0|t|6|0|0|\r\nGold/01.mp3|0|\r\nGold/0\x01.mp3|0|\r\nGold/02.mp3|1|\r\n"
                                            "Gold/03.m|0|\r\n") +
                                    std::string("\0\0\0\0|0|\r\n", 9) + "Gold/03.mp3|0|\r\n");
  ASSERT_TRUE(List.ResumePlaying());
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Gold/01.mp3", "Gold/02.mp3", "Gold/03.mp3"}));
  EXPECT_EQ(Events, (std::vector<std::string>{"Restart Playlist.krl: 3 of 6 tracks are not in the library"}));
}

// An index of 7 past the 3 loaded items starts at item 0, and a list where nothing loaded has no
// pick.
TEST_F(RestartFileTest, ASavedIndexPastTheEndStartsAtTheTopAndAnEmptyListHasNone) {
  WriteFileBytes(RestartFile(), "7|t|5|0|0|\r\nGold/01.mp3|0|\r\nX|0|\r\nGold/02.mp3|0|\r\nY|0|\r\nGold/03.mp3|0|\r\n");
  ASSERT_TRUE(List.ResumePlaying());
  EXPECT_EQ(List.Count(), 3);
  EXPECT_EQ(List.PickIndex(), 0);

  WriteFileBytes(RestartFile(), "1|t|1|0|0|\r\nNo/Such.mp3|0|\r\n");
  ASSERT_TRUE(List.ResumePlaying());
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(List.PickIndex(), -1);
}

// LoadPlayList appends to the list. A file's modes are taken only into an empty list, with one
// notice per mode switched on, so the second file's zeros are ignored.
TEST_F(RestartFileTest, ModesArePressedOnlyIntoAnEmptyList) {
  std::int32_t modeNotices = 0;
  List.OnModesChanged = [&] { ++modeNotices; };
  const std::string file = FileName("other.krl");
  WriteFileBytes(file, "0|t|1|1|1|\r\nGold/02.mp3|0|\r\n");
  ASSERT_TRUE(List.LoadPlayList(file));
  EXPECT_TRUE(List.RepeatOn());
  EXPECT_TRUE(List.ShuffleOn());
  EXPECT_EQ(modeNotices, 2);

  WriteFileBytes(file, "0|t|1|0|0|\r\nGold/03.mp3|1|\r\n");
  ASSERT_TRUE(List.LoadPlayList(file));
  EXPECT_TRUE(List.RepeatOn()) << "a list with items keeps its modes";
  EXPECT_TRUE(List.ShuffleOn());
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Gold/02.mp3", "Gold/03.mp3"}));
  EXPECT_EQ(States(), (std::vector<int>{0, 1}));
}

// The bad header index reads as 0, so play resumes at item 0. The state "played" reads as 0, and
// each fault adds its own event.
TEST_F(RestartFileTest, BadLinesAreLoggedAndTheRestLoads) {
  WriteFileBytes(RestartFile(), "x1|t|3|0|0|\r\nGold/01.mp3|played|\r\nGold/02.mp3|1|\r\nGold/03.mp3|0|\r\n");
  ASSERT_TRUE(List.ResumePlaying());
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Gold/01.mp3", "Gold/02.mp3", "Gold/03.mp3"}));
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(List.PickIndex(), 0);
  ASSERT_EQ(Events.size(), 2u);
  EXPECT_NE(Events[0].find("line 1"), std::string::npos);
  EXPECT_NE(Events[1].find("line 2"), std::string::npos);
}

// Unlike the parser alone, which raises no event for empty text, LoadPlayList logs one and leaves
// the list and the pick untouched.
TEST_F(RestartFileTest, AnEmptyFileRestoresNothing) {
  const std::string file = FileName("empty.krl");
  WriteFileBytes(file, "");
  AddKeys({"Gold/01.mp3"});
  List.SetPickIndex(-1);
  EXPECT_FALSE(List.LoadPlayList(file));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Gold/01.mp3"}));
  EXPECT_EQ(List.PickIndex(), -1);
  EXPECT_EQ(Events.size(), 1u);
}

// A missing file is silent, while a folder in its place is reported once. Neither case records a
// stop.
TEST_F(RestartFileTest, AMissingFileOrAFolderInItsPlaceRestoresNothing) {
  AddKeys({"Gold/01.mp3"});
  EXPECT_FALSE(List.ResumePlaying());
  EXPECT_EQ(List.Count(), 1);
  EXPECT_TRUE(Events.empty());
  std::filesystem::create_directory(RestartFile());
  EXPECT_FALSE(List.ResumePlaying());
  EXPECT_EQ(List.Count(), 1);
  EXPECT_EQ(Events.size(), 1u) << "named, never opened";
  EXPECT_TRUE(Stops.empty());
}

// A second TPlayList on the same Library reads the file back. The playing item returns unplayed,
// the play index becomes the pick, and only shuffle is on.
TEST_F(RestartFileTest, ASavedListComesBackAsItWas) {
  AddKeys({"Gold/03.mp3", "Gold/01.mp3", "Gold/02.mp3"});
  SetStates({psPlayed, psPlaying, psUnplayed});
  List.SetPlayListIndex(1);
  List.SetEndOfPlayList(false);
  List.SetShuffleOn(true);
  ASSERT_TRUE(List.SaveCurrentPlayList());

  TPlayList restored(Library);
  ASSERT_TRUE(restored.ResumePlaying());
  ASSERT_EQ(restored.Count(), 3);
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(restored.Items(i).Key, List.Items(i).Key);
  EXPECT_EQ(restored.Items(0).State, psPlayed);
  EXPECT_EQ(restored.Items(1).State, psUnplayed);
  EXPECT_EQ(restored.PickIndex(), 1);
  EXPECT_TRUE(restored.ShuffleOn());
  EXPECT_FALSE(restored.RepeatOn());
}

} // namespace
