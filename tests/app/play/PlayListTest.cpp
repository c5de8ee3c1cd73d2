// The playlist's operations: clearing, marks, locating, deleting and
// moving with the playing position, picks, duplicates, adding library
// ranges with their messages and pumping, statistics, the notices the form
// mirrors, and the guard against commands arriving through a pump.

#include "PlayListFixture.h"
#include "app/play/PlayListLine.h"
#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testplay::NumberedRecords;
using testplay::PassAll;
using testplay::PlayListFixture;
using testplay::Record;
using testsupport::FileLines;
using testsupport::WriteFileBytes;

// Five tracks of one album, in library order, and their keys.
const std::vector<std::string> kFiveKeys = {"Gold/1.mp3", "Gold/2.mp3", "Gold/3.mp3", "Gold/4.mp3", "Gold/5.mp3"};

// Installs five records of one album and puts all five on the playlist in library order, then
// drops the notices that setup sent, so each test sees only its own.
class FiveTracks : public PlayListFixture {
protected:
  FiveTracks() {
    std::vector<std::string> records;
    for (std::size_t i = 0; i < kFiveKeys.size(); ++i)
      records.push_back(Record({"Abba", "Gold", "0" + std::to_string(i + 1) + " Song", kFiveKeys[i]}));
    Install(records);
    AddKeys(kFiveKeys);
    Notices.clear();
  }
};

// ---- Clearing, marks, locating ----

TEST_F(PlayListFixture, SoftClearPumpsOnlyForLongListsAndThinnerAboveTenThousand) {
  // 12000 records, so even the largest case can fill the list from them.
  Install(NumberedRecords(12000));
  std::int32_t pumps = 0;
  bool clearing = false;
  // The pump counts below are taken with a track reported as playing.
  Library.IsPlaying = [] { return true; };
  Library.ProcessMessages = [&] {
    ++pumps;
    // Pumps made while filling the list are counted but not checked; pumps is reset before each
    // clear.
    if (!clearing) return;
    // What the pump runs sees the lines left under their own numbers.
    ASSERT_GT(List.Count(), 0);
    EXPECT_EQ(List.Items(0).Key, "Album/000000.mp3");
  };
  struct {
    std::int32_t Items;
    std::int32_t Pumps; // one in every step + 2 calls
  } const cases[] = {{99, 0}, {100, 0}, {5100, 50}, {10000, 98}, {10001, 161}, {12000, 193}};
  for (const auto& c : cases) {
    List.AddItemsToPlayList("some", 0, 1, c.Items - 1, PassAll);
    ASSERT_EQ(List.Count(), c.Items);
    Library.ProcessOtherMessages(-1); // the shared counter starts again
    pumps = 0;
    Notices.clear();
    clearing = true;
    ASSERT_TRUE(List.SoftClearPlayList());
    clearing = false;
    EXPECT_EQ(List.Count(), 0);
    EXPECT_NEAR(pumps, c.Pumps, 1) << c.Items << " items";
    EXPECT_EQ(Notices, (std::vector<std::string>{"list"})) << "one notice at the end";
  }
}

TEST_F(FiveTracks, ResetClearsPlayedMarksAndKeepsPlayingOnes) {
  // Only the first and last items start as played; after the reset they must read as unplayed,
  // while the playing item keeps its mark.
  SetStates({psPlayed, psPlaying, psNotAvailable, psUnplayed, psPlayed});
  List.SetEndOfPlayList(true);
  Notices.clear();
  ASSERT_TRUE(List.ResetPlayList());
  EXPECT_EQ(States(), (std::vector<int>{0, 2, 2, 0, 0}));
  EXPECT_FALSE(List.EndOfPlayList());
  EXPECT_EQ(Notices, (std::vector<std::string>{"list"}));

  List.SoftClearPlayList();
  List.SetEndOfPlayList(false);
  List.ResetPlayList();
  EXPECT_TRUE(List.EndOfPlayList()) << "an empty list counts as finished";
}

TEST_F(PlayListFixture, LocateComparesKeysExactly) {
  Install({Record({"A", "B", "1", "B/1.mp3"}), Record({"A", "B", "2", "b/1.MP3"}), Record({"A", "B", "3", "B/3.mp3"})});
  AddKeys({"B/1.mp3", "b/1.MP3", "B/3.mp3", "B/1.mp3"});
  EXPECT_EQ(List.LocateItemInPlayList(0, "b/1.MP3"), 1);
  EXPECT_EQ(List.LocateItemInPlayList(0, "B/1.mp3"), 0);
  EXPECT_EQ(List.LocateItemInPlayList(1, "B/1.mp3"), 3);
  EXPECT_EQ(List.LocateItemInPlayList(0, "b/3.mp3"), -1);
  EXPECT_EQ(List.LocateItemInPlayList(4, "B/1.mp3"), -1);
  EXPECT_EQ(List.LocateItemInPlayList(0, ""), -1);
}

TEST_F(FiveTracks, ClearEmptiesTheListAndStartsAgainFromTheTop) {
  // Turned off first, so the test can see the clear turn it back on.
  List.SetRestartFromTop(false);
  List.SetNowPlayingText("3 / 5");
  ASSERT_TRUE(List.ClearPlayList());
  EXPECT_EQ(List.Count(), 0);
  EXPECT_TRUE(List.RestartFromTop());
  EXPECT_EQ(List.NowPlayingText(), "0 / 0");
  EXPECT_EQ(List.TotalTracksText(), "0");
  EXPECT_EQ(List.TotalPlayingTimeText(), "00:00:00");
  // The last temporary message is read, since setup may have shown others before it.
  EXPECT_EQ(Messages.back(), "Playlist cleared@2");
  EXPECT_TRUE(Stops.empty()) << "the playing track goes on";
}

// ---- Deleting and moving ----

TEST_F(FiveTracks, DeleteKeepsThePlayingItemsNumber) {
  struct {
    std::int32_t Selected, Playing;
    std::int32_t PlayingAfter;
    const char* NowPlaying;
    const char* Notice;
  } const cases[] = {
      {1, 2, 1, "2 / 4", "select 1"},  // before the playing item
      {2, 2, -1, "0 / 4", "select 2"}, // the playing item itself
      {3, 2, 2, "3 / 4", "select 3"},  // after it
      {4, 2, 2, "3 / 4", "select 3"},  // the last: its predecessor is selected
      {0, -1, -1, "0 / 4", "select 0"},
  };
  // Each case refills the list, so deletes do not pile up between cases.
  for (const auto& c : cases) {
    List.SoftClearPlayList();
    AddKeys(kFiveKeys);
    List.SetPlayListIndex(c.Playing);
    Notices.clear();
    ASSERT_TRUE(List.DeleteTrack(c.Selected));
    // The expected order is the five keys less the deleted one, whatever was playing.
    std::vector<std::string> expected = kFiveKeys;
    expected.erase(expected.begin() + c.Selected);
    EXPECT_EQ(Keys(), expected);
    EXPECT_EQ(List.PlayListIndex(), c.PlayingAfter) << "deleting " << c.Selected;
    EXPECT_EQ(List.NowPlayingText(), c.NowPlaying) << "deleting " << c.Selected;
    EXPECT_EQ(List.TotalTracksText(), "4");
    EXPECT_EQ(List.Items(3).Caption, "      4") << "renumbered";
    EXPECT_EQ(Notices, (std::vector<std::string>{"list", c.Notice})) << "deleting " << c.Selected;
  }
}

TEST_F(PlayListFixture, DeletingTheOnlyItemSelectsNothing) {
  Install({Record({"A", "B", "C", "B/C.mp3"})});
  AddKeys({"B/C.mp3"});
  List.SetPlayListIndex(0);
  Notices.clear();
  ASSERT_TRUE(List.DeleteTrack(0));
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(List.NowPlayingText(), "0 / 0");
  EXPECT_EQ(Notices, (std::vector<std::string>{"list"}));
  // An empty list and a negative index are both refused.
  EXPECT_FALSE(List.DeleteTrack(0));
  EXPECT_FALSE(List.DeleteTrack(-1));
}

TEST_F(FiveTracks, PromoteAndDemoteMoveTheItemAndFollowThePlayingOne) {
  struct {
    bool Up;
    std::int32_t Selected, Playing;
    std::vector<int> Order; // of the five keys by number
    std::int32_t PlayingAfter;
  } const cases[] = {
      {true, 3, 2, {1, 2, 4, 3, 5}, 3},  // the item after the playing one moves above it
      {true, 2, 2, {1, 3, 2, 4, 5}, 1},  // the playing item itself
      {true, 4, 1, {1, 2, 3, 5, 4}, 1},  // elsewhere
      {false, 1, 2, {1, 3, 2, 4, 5}, 1}, // the item before the playing one moves below it
      {false, 2, 2, {1, 2, 4, 3, 5}, 3}, // the playing item itself
      {false, 0, 3, {2, 1, 3, 4, 5}, 3},
  };
  for (const auto& c : cases) {
    List.SoftClearPlayList();
    AddKeys(kFiveKeys);
    List.SetPlayListIndex(c.Playing);
    Notices.clear();
    ASSERT_TRUE(c.Up ? List.PromoteTrack(c.Selected) : List.DemoteTrack(c.Selected));
    std::vector<std::string> expected;
    for (int k : c.Order) expected.push_back(kFiveKeys[k - 1]);
    const std::string label = std::string(c.Up ? "promote " : "demote ") + std::to_string(c.Selected);
    EXPECT_EQ(Keys(), expected) << label;
    EXPECT_EQ(List.PlayListIndex(), c.PlayingAfter) << label;
    EXPECT_EQ(List.NowPlayingText(), std::to_string(c.PlayingAfter + 1) + " / 5") << label;
    // The selected key ends one place up or down; that place is selected and its caption shows its
    // new number.
    const std::int32_t moved = c.Up ? c.Selected - 1 : c.Selected + 1;
    EXPECT_EQ(List.Items(moved).Key, kFiveKeys[c.Selected]) << label;
    EXPECT_EQ(List.Items(moved).Caption, PlayListNumber(moved)) << label;
    EXPECT_EQ(Notices, (std::vector<std::string>{"list", "select " + std::to_string(moved)})) << label;
  }
}

// Moves off either end and indices outside 0..4 all return false, change nothing and send no
// notice.
TEST_F(FiveTracks, PromotingTheFirstAndDemotingTheLastDoNothing) {
  List.SetPlayListIndex(0);
  EXPECT_FALSE(List.PromoteTrack(0));
  EXPECT_FALSE(List.DemoteTrack(4));
  EXPECT_FALSE(List.PromoteTrack(-1));
  EXPECT_FALSE(List.DemoteTrack(-1));
  EXPECT_FALSE(List.PromoteTrack(5));
  EXPECT_EQ(Keys(), kFiveKeys);
  EXPECT_EQ(List.PlayListIndex(), 0);
  EXPECT_TRUE(Notices.empty());
}

// A pick sets PickIndex and asks once to stop the current track, with the value 2000. Out-of-range
// picks keep the earlier pick and send no second stop.
TEST_F(FiveTracks, PlaySelectedPicksTheItemAndEndsThePlayingTrack) {
  ASSERT_TRUE(List.PlaySelected(3));
  EXPECT_EQ(List.PickIndex(), 3);
  EXPECT_EQ(Stops, (std::vector<std::int32_t>{2000}));
  EXPECT_FALSE(List.PlaySelected(-1));
  EXPECT_FALSE(List.PlaySelected(5));
  EXPECT_EQ(List.PickIndex(), 3);
  EXPECT_EQ(Stops.size(), 1u);
}

// ---- Duplicates ----

class DuplicatesTest : public PlayListFixture {
protected:
  // Six records: versions of Waterloo and SOS that differ in case, a leading track number, album
  // or artist, and a Waterloo on a Various album whose track artist is Abba.
  DuplicatesTest() {
    Install({Record({"Abba", "Gold", "01 Waterloo", "Gold/01.mp3"}),
             Record({"Abba", "Hits", "Waterloo", "Hits/Waterloo.mp3"}),
             Record({"ABBA", "Live", "07 WATERLOO", "Live/07.mp3"}),
             Record({"Abba", "Gold", "02 SOS", "Gold/02.mp3"}),
             Record({"Abba", "Gold", "1 SOS", "Gold/1 SOS.mp3"}),
             Record({"Various", "Mix", "Waterloo", "Mix/W.mp3", "185000", "Abba"})});
  }
};

// "01 Waterloo" on Gold matches "Waterloo" on Hits, so the later of the two in list order is
// removed.
TEST_F(DuplicatesTest, ATitleWithALeadingTrackNumberIsADuplicate) {
  AddKeys({"Hits/Waterloo.mp3", "Gold/01.mp3"});
  ASSERT_TRUE(List.NoDups(false));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Hits/Waterloo.mp3"})) << "the first stays";
}

// Of the seven lines, Gold/01, Mix/W and Hits/Waterloo repeat Live/07's Waterloo despite case, and
// the second Gold/02 repeats the first, so four are skipped; "1 SOS" stays apart from "02 SOS".
TEST_F(DuplicatesTest, TheFirstOfEachArtistAndTitleStaysInListOrderWithItsState) {
  // The track artist counts: "Various"'s Waterloo by Abba is one more copy.
  AddKeys({"Gold/02.mp3", "Live/07.mp3", "Gold/1 SOS.mp3", "Gold/01.mp3", "Mix/W.mp3", "Hits/Waterloo.mp3",
           "Gold/02.mp3"});
  SetStates({psUnplayed, psPlayed, psPlayed, psUnplayed, psUnplayed, psUnplayed, psPlayed});
  // The loaded key is the one whose line survives at index 2, so that line shows as playing and
  // becomes the playing index.
  Library.SetCurrentKey("Gold/1 SOS.mp3");
  List.SetNowPlayingText("9 / 9");
  ASSERT_TRUE(List.NoDups(false));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Gold/02.mp3", "Live/07.mp3", "Gold/1 SOS.mp3"}));
  EXPECT_EQ(States(), (std::vector<int>{psUnplayed, psPlayed, psPlaying})) << "the loaded track shows as playing";
  EXPECT_EQ(List.PlayListIndex(), 2);
  EXPECT_EQ(List.NowPlayingText(), "9 / 3") << "not playing from the playlist: only the count";
  EXPECT_EQ(List.Items(1).Artist, "ABBA");
  EXPECT_EQ(List.Items(2).Caption, "      3");
  EXPECT_EQ(List.TotalTracksText(), "3");
  // The duplicate log in the library folder gets one line starting with "Skipped" for each removed
  // item.
  const std::vector<std::string> log = FileLines(UserFile(Library.Folder(), DupLogFileName));
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Skipped", 0) == 0; }),
            4);
  EXPECT_TRUE(Messages.empty()) << "small lists show no messages";
}

// Passing true makes NoDups end with a show request for the playing line rather than a select.
TEST_F(DuplicatesTest, ThePlayingPositionFollowsTheLoadedTrack) {
  AddKeys({"Gold/01.mp3", "Hits/Waterloo.mp3", "Gold/02.mp3"});
  Library.SetCurrentKey("Gold/02.mp3");
  ASSERT_TRUE(List.NoDups(true));
  EXPECT_EQ(List.PlayListIndex(), 1);
  EXPECT_EQ(List.NowPlayingText(), "2 / 2");
  EXPECT_EQ(Notices.back(), "show 1");

  // Now the loaded key matches no line, so after NoDups the playing index is -1 even though it was
  // set to 1.
  Library.SetCurrentKey("Nowhere.mp3");
  List.SetPlayListIndex(1);
  AddKeys({"Gold/02.mp3"});
  ASSERT_TRUE(List.NoDups(true));
  EXPECT_EQ(List.PlayListIndex(), -1) << "the loaded track is not in the list";
}

TEST_F(DuplicatesTest, NeedsTwoItems) {
  EXPECT_FALSE(List.NoDups(false));
  AddKeys({"Gold/01.mp3"});
  EXPECT_FALSE(List.NoDups(false));
  EXPECT_EQ(List.Count(), 1);
}

// 600 distinct records plus the first ten again: the ten repeats go, and a list this long gets a
// start message for 999 seconds and an end message for 2.
TEST_F(PlayListFixture, ALongListIsToldAboutItsDuplicates) {
  Install(NumberedRecords(600));
  AddAll();
  List.AddItemsToPlayList("again", 0, 1, 9, PassAll);
  Messages.clear();
  ASSERT_TRUE(List.NoDups(false));
  EXPECT_EQ(List.Count(), 600);
  EXPECT_EQ(Messages, (std::vector<std::string>{"Removing duplicate tracks from playlist@999",
                                                "Duplicate tracks removed from playlist@2"}));
}

// Work lines numbered "%5d" sort as text: line 100000 came back right after
// line 10000.
TEST_F(PlayListFixture, MoreThanNinetyNineThousandItemsKeepTheirOrder) {
  const std::int32_t n = 100005;
  Install(NumberedRecords(n));
  AddAll();
  ASSERT_EQ(List.Count(), n);
  ASSERT_TRUE(List.NoDups(false));
  ASSERT_EQ(List.Count(), n);
  // The loop stops at the first misplaced item, so a failure reports one line rather than
  // thousands.
  for (std::int32_t i = 0; i < n; i += 1) {
    if (List.Items(i).Key != GetField(Library.Database()[i], rfKey)) {
      ADD_FAILURE() << "item " << i << " is " << List.Items(i).Key;
      break;
    }
  }
}

// ---- Adding ----

TEST(AddPumpStepTest, ThePumpStepShrinksAsTheListGrows) {
  // Each threshold is inclusive: 3000 lines still give 100 and 3001 give 50, then 30 from 6001, 20
  // from 9001, 15 from 12001, 10 from 15001 and 6 from 18001.
  struct {
    std::int32_t Lines, Step;
  } const cases[] = {{0, 100},     {3000, 100},  {3001, 50},   {6000, 50},  {6001, 30},
                     {9001, 20},   {12000, 20},  {12001, 15},  {15001, 10}, {18000, 10},
                     {18001, 6},   {1000000, 6}};
  for (const auto& c : cases) EXPECT_EQ(AddPumpStep(c.Lines), c.Step) << c.Lines << " lines";
}

class AddTest : public PlayListFixture {
protected:
  // A playlist of lines lines, then an add of tracks tracks with weight.
  void AddAfter(std::int32_t lines, std::int32_t tracks, std::int32_t weight, bool appending) {
    List.AddItemsToPlayList("before", 0, 1, lines - 1, PassAll);
    // After the add under test, the flag is expected to be true whichever way it was set here.
    List.SetAddingToPlayList(appending);
    Messages.clear();
    ASSERT_TRUE(List.AddItemsToPlayList("Name", lines, weight, lines + tracks - 1, PassAll));
    EXPECT_EQ(List.Count(), lines + tracks);
  }
};

TEST_F(AddTest, ALongAddIsAnnouncedAndEveryAddReported) {
  Install(NumberedRecords(3100));
  // The cases fit a rule: an add is long when its weight exceeds 300 or the list already holds
  // more than 3000 lines.
  struct {
    std::int32_t Lines, Tracks, Weight;
    bool Appending, Long;
  } const cases[] = {
      {100, 500, 500, true, true},   // an artist whose weight is its size
      {100, 500, 100, true, false},  // an artist at the artist button's weight
      {3001, 10, 20, true, true},    // an album into a long list
      {3000, 10, 20, true, false},
      {0, 10, 301, false, true},
      {0, 10, 300, false, false},
  };
  for (const auto& c : cases) {
    List.SoftClearPlayList();
    AddAfter(c.Lines, c.Tracks, c.Weight, c.Appending);
    std::vector<std::string> expected;
    if (c.Long) {
      expected.push_back(c.Appending ? "Adding \"Name\" to playlist.@999"
                                     : "Playlist cleared.\rAdding \"Name\" to playlist.@999");
      // A long add's announcement is followed by an empty text for 0 seconds before the report.
      expected.push_back("@0");
    }
    expected.push_back(c.Appending ? "\"Name\"  added to playlist.@2" : "Replaced playlist with \"Name\".@2");
    EXPECT_EQ(Messages, expected) << c.Lines << " lines, " << c.Tracks << " tracks, weight " << c.Weight;
    EXPECT_TRUE(List.AddingToPlayList());
  }
}

TEST_F(AddTest, OnlyRecordsThatPassAreAddedAndANoneSaysNothing) {
  Install(NumberedRecords(10));
  std::vector<std::int32_t> asked;
  // Records that answer 1 pass and those answering 0 or 3 do not, so of records 2..7 only 3, 5 and
  // 7 are added; each record in the range is asked once, in order.
  const TRecordTest oddOnes = [&](std::int32_t record) {
    asked.push_back(record);
    return record % 2 == 1 ? 1 : record % 4 == 0 ? 0 : 3;
  };
  ASSERT_TRUE(List.AddItemsToPlayList("odd", 2, 1, 7, oddOnes));
  EXPECT_EQ(asked, (std::vector<std::int32_t>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Album/000003.mp3", "Album/000005.mp3", "Album/000007.mp3"}));

  List.SetAddingToPlayList(false);
  Messages.clear();
  // A range where nothing passes returns false, shows no message and leaves the flag false.
  EXPECT_FALSE(List.AddItemsToPlayList("none", 0, 1, 9, [](std::int32_t) { return 0; }));
  EXPECT_TRUE(Messages.empty());
  EXPECT_FALSE(List.AddingToPlayList()) << "nothing added: the flag stays";
  EXPECT_EQ(List.Count(), 3);
  // Records 8 and 9 fail, and the records that would pass lie beyond the library's last record 9,
  // so the add returns false.
  EXPECT_FALSE(List.AddItemsToPlayList("past the end", 8, 1, 50, [](std::int32_t r) { return r >= 10 ? 1 : 0; }));
}

TEST_F(AddTest, AFinishedListGoesOnWithTheFirstNewLine) {
  Install(NumberedRecords(30));
  List.AddItemsToPlayList("first", 0, 1, 19, PassAll);
  // Index -1 with the end flag set stands for a list that has played out; the add sets the index
  // to 19, one before the first new line at 20, and clears the flag.
  List.SetPlayListIndex(-1);
  List.SetEndOfPlayList(true);
  ASSERT_TRUE(List.AddItemsToPlayList("album", 20, 20, 29, PassAll));
  EXPECT_EQ(List.PlayListIndex(), 19);
  EXPECT_FALSE(List.EndOfPlayList());

  List.SetPlayListIndex(4);
  ASSERT_TRUE(List.AddItemsToPlayList("more", 0, 20, 1, PassAll));
  EXPECT_EQ(List.PlayListIndex(), 4) << "a list still playing keeps its position";
}

TEST_F(AddTest, LinesGetTheirTextsAndTheStatisticsFollow) {
  // Play times 185000, 1500 and 62000: the second, less two seconds, is below zero and shows
  // (0:00).
  Install({Record({"Band", "First", "01 Opener", "First/01.mp3", "185000"}),
           Record({"Band", "First", "02 Short", "First/02.mp3", "1500"}),
           Record({"Band", "First", "03 Guest", "First/03.mp3", "62000", "Guest Singer"})});
  List.SetNowPlayingText("2 / 9");
  Notices.clear();
  ASSERT_TRUE(List.AddItemsToPlayList("First", 0, 20, 2, PassAll));
  ASSERT_EQ(List.Count(), 3);
  const TPlayListItem& guest = List.Items(2);
  EXPECT_EQ(guest.Artist, "Guest Singer");
  EXPECT_EQ(guest.Album, "First");
  EXPECT_EQ(guest.Track, "03 Guest");
  EXPECT_EQ(guest.Duration, "(1:00)");
  EXPECT_EQ(guest.Caption, "      3");
  EXPECT_EQ(guest.State, psUnplayed);
  EXPECT_EQ(List.Items(0).Artist, "Band");
  EXPECT_EQ(List.Items(1).Duration, "(0:00)");
  EXPECT_EQ(List.TotalTracksText(), "3");
  // Now playing keeps its text up to the slash and takes the new count 3.
  EXPECT_EQ(List.NowPlayingText(), "2 / 3");
  EXPECT_EQ(List.TotalPlayingTimeText(), "00:04:03") << "183 + 0 + 60 seconds";
  EXPECT_EQ(Notices, (std::vector<std::string>{"list"}));
}

TEST_F(AddTest, ReplaceClearsAndReportsAReplacement) {
  Install(NumberedRecords(10));
  AddAll();
  List.SetRestartFromTop(false);
  Messages.clear();
  // Records 3 and 4 replace all ten lines, turn RestartFromTop back on and are reported as a
  // replacement.
  ASSERT_TRUE(List.ReplacePlayList("Album", 3, 20, 4, PassAll));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Album/000003.mp3", "Album/000004.mp3"}));
  EXPECT_TRUE(List.RestartFromTop());
  EXPECT_EQ(Messages, (std::vector<std::string>{"Replaced playlist with \"Album\".@2"}));
  EXPECT_TRUE(List.AddingToPlayList());
}

TEST_F(PlayListFixture, ALineWhoseRecordIsGoneKeepsItsTexts) {
  // Installing again replaces the library, so record B/1.mp3 is gone while its playlist line
  // stays.
  Install({Record({"A", "B", "01 One", "B/1.mp3", "185000"}), Record({"A", "B", "02 Two", "B/2.mp3", "62000"})});
  AddAll();
  Install({Record({"A", "B", "02 Two", "B/2.mp3", "62000"})});
  ASSERT_TRUE(List.RefreshPlayListDisplay());
  ASSERT_TRUE(List.GetPlayListStats());
  EXPECT_EQ(List.Items(0).Track, "01 One");
  EXPECT_EQ(List.TotalPlayingTimeText(), "00:01:00") << "only lines found in the library count";
}

// ---- Notices ----

TEST_F(FiveTracks, AMarkOutsideAnOperationIsOneLineAndInsideOneIsTheList) {
  // Setting the same state twice sends one item notice, and an index past the last line raises
  // EListError.
  List.SetItemState(2, psPlaying);
  List.SetItemState(2, psPlaying);
  EXPECT_EQ(Notices, (std::vector<std::string>{"item 2"})) << "no notice without a change";
  EXPECT_THROW(List.SetItemState(5, psPlayed), EListError);
  Notices.clear();
  // Refreshing one line names only that line.
  ASSERT_TRUE(List.RefreshPlayListLine(4));
  EXPECT_EQ(Notices, (std::vector<std::string>{"item 4"}));
}

// ---- Commands arriving through a pump ----

// A click handled inside a long add's pump used to change the list under
// the add's loop.
TEST_F(PlayListFixture, CommandsInsideAPumpAreIgnoredWhileTheSequencerStillWorks) {
  // 400 records with weight 400 make the final add long enough to pump, and each pump tries every
  // user command.
  Install(NumberedRecords(400));
  List.AddItemsToPlayList("first", 0, 1, 9, PassAll);
  // The playlist file exists, so the refused load below is not just a missing file.
  WriteFileBytes(UserFile(Library.Folder(), "Restart Playlist.krl"), "0|t|1|1|1|\r\nAlbum/000001.mp3|0|\r\n");
  std::int32_t pumps = 0, idles = 0;
  Library.OnIdle = [&] { ++idles; };
  Library.IsPlaying = [] { return true; };
  Library.ProcessMessages = [&] {
    ++pumps;
    // The library reports busy for as long as the add is running.
    EXPECT_TRUE(Library.Busy());
    const std::vector<std::string> before = Keys();
    EXPECT_FALSE(List.SoftClearPlayList());
    EXPECT_FALSE(List.ClearPlayList());
    EXPECT_FALSE(List.DeleteTrack(0));
    EXPECT_FALSE(List.PromoteTrack(1));
    EXPECT_FALSE(List.DemoteTrack(0));
    EXPECT_FALSE(List.PlaySelected(0));
    EXPECT_FALSE(List.NoDups(false));
    EXPECT_FALSE(List.AddItemsToPlayList("inner", 0, 1, 5, PassAll));
    EXPECT_FALSE(List.ReplacePlayList("inner", 0, 1, 5, PassAll));
    EXPECT_FALSE(List.AddItemToPlayList(0));
    EXPECT_FALSE(List.RefreshPlayListDisplay());
    EXPECT_FALSE(List.GetPlayListStats());
    EXPECT_FALSE(List.PressRepeat());
    EXPECT_FALSE(List.PressShuffle());
    EXPECT_FALSE(List.SaveCurrentPlayList());
    EXPECT_FALSE(List.ResumePlaying());
    EXPECT_FALSE(List.LoadPlayList(UserFile(Library.Folder(), "Restart Playlist.krl")));
    EXPECT_EQ(Keys(), before);
    // Repeat stays off because PressRepeat was refused.
    EXPECT_FALSE(List.RepeatOn());
    // The sequencer's tick runs here: its marks, its reset and its searches work.
    List.SetItemState(0, psPlaying);
    EXPECT_TRUE(List.ResetPlayList());
    EXPECT_EQ(List.LocateItemInPlayList(0, "Album/000000.mp3"), 0);
    EXPECT_TRUE(Stops.empty());
  };
  Notices.clear();
  // Records 0..399 are appended to the ten lines already there, 410 in all; every command tried in
  // the pumps was refused, so none changed that count.
  ASSERT_TRUE(List.AddItemsToPlayList("long", 0, 400, 399, PassAll));
  EXPECT_GT(pumps, 0);
  EXPECT_EQ(List.Count(), 410);
  EXPECT_EQ(idles, 1) << "once, when the add returned";
  EXPECT_FALSE(Library.Busy());
  EXPECT_EQ(Notices, (std::vector<std::string>{"list"})) << "marks made in the pump come with the list";
}

} // namespace
