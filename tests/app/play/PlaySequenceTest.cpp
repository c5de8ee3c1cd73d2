// The choice of the next track: the playlist in order and shuffled, with
// and without repeat, picks, the track list and the history replay, over
// the real playlist on a small library.

#include "app/play/PlaySequence.h"

#include "PlayListFixture.h"
#include "app/play/IdleDisplay.h"
#include "app/play/PlayHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using testplay::NumberedRecords;
using testplay::PlayListFixture;

constexpr std::uint32_t kSeed = 12345;

class PlaySequenceTest : public PlayListFixture {
protected:
  // n items, one per record, all unplayed; nothing played yet.
  void MakeList(std::int32_t n) {
    Install(NumberedRecords(n));
    AddAll();
  }
  std::string KeyOf(std::int32_t item) const { return List.Items(item).Key; }
  std::int32_t ItemOf(const std::string& key) const {
    const std::vector<std::string> keys = Keys();
    const auto it = std::find(keys.begin(), keys.end(), key);
    return it == keys.end() ? -1 : static_cast<std::int32_t>(it - keys.begin());
  }
  // One idle tick: the next track is chosen and, when there is one, loaded
  // (which records it in the history).
  TNextTrack Play(bool playEnabled = true) {
    TNextTrack next = Sequence.GetNextTrackToPlay(playEnabled);
    if (!next.Key.empty()) History.Record(next.Key);
    return next;
  }
  // The items played one after the other until nothing is chosen (at most limit).
  std::vector<std::int32_t> PlayToEnd(std::int32_t limit = 100) {
    std::vector<std::int32_t> played;
    for (std::int32_t i = 0; i < limit; ++i) {
      const TNextTrack next = Play();
      if (next.Key.empty()) break;
      played.push_back(ItemOf(next.Key));
    }
    return played;
  }
  std::string IdleArtist() { return IdleDisplay(true, List.Count(), 0, 0).Artist; }

  TPlayHistory History;
  TPlaySequence Sequence{List, History, kSeed};
};

TEST_F(PlaySequenceTest, InOrderThePlaylistPlaysThroughThenEndsOrStartsAgain) {
  MakeList(3);
  EXPECT_EQ(PlayToEnd(), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(States(), (std::vector<int>{1, 1, 1}));
  EXPECT_TRUE(List.EndOfPlayList());
  EXPECT_EQ(List.PlayListIndex(), -1);
  EXPECT_EQ(IdleArtist(), EndOfPlayListText);
  EXPECT_EQ(Sequence.GetNextTrackToPlay(true).Key, ""); // stays finished

  List.PressRepeat(); // un-finishes and resets
  EXPECT_EQ(PlayToEnd(3), (std::vector<std::int32_t>{0, 1, 2}));
  const TNextTrack next = Play();
  EXPECT_EQ(next.Key, KeyOf(0)); // the end reached: marks reset, item 0 next
  EXPECT_EQ(States(), (std::vector<int>{2, 0, 0}));
  EXPECT_EQ(next.From, pfPlayList);
  EXPECT_EQ(next.NowPlaying, nsShown);
  EXPECT_EQ(next.NowPlayingText, "1 / 3");
  EXPECT_EQ(List.NowPlayingText(), "1 / 3");
  EXPECT_FALSE(next.ClearSelection);
  EXPECT_EQ(next.ShowItem, 0);
}

TEST_F(PlaySequenceTest, ShuffledEachItemPlaysOnceThenTheListEnds) {
  MakeList(3);
  List.PressShuffle();
  for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    TPlaySequence sequence(List, History, seed);
    std::vector<std::int32_t> played;
    for (TNextTrack next = sequence.GetNextTrackToPlay(true); !next.Key.empty() && played.size() < 10;
         next = sequence.GetNextTrackToPlay(true))
      played.push_back(ItemOf(next.Key));
    std::vector<std::int32_t> sorted = played;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::int32_t>{0, 1, 2})) << seed;
    EXPECT_EQ(States(), (std::vector<int>{1, 1, 1})) << seed;
    EXPECT_TRUE(List.EndOfPlayList());
    EXPECT_EQ(IdleArtist(), EndOfPlayListText);
    List.PressRepeat(); // reset for the next seed
    List.PressRepeat();
  }
}

TEST_F(PlaySequenceTest, ShuffledWithRepeatNeverPlaysTheSameItemTwiceRunning) {
  MakeList(2);
  List.PressShuffle();
  List.PressRepeat();
  for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    TPlaySequence sequence(List, History, seed);
    std::int32_t last = -1;
    for (int i = 0; i < 40; ++i) {
      const std::string key = sequence.GetNextTrackToPlay(true).Key;
      ASSERT_FALSE(key.empty());
      ASSERT_NE(ItemOf(key), last) << "seed " << seed << " pick " << i;
      last = ItemOf(key);
    }
  }
}

TEST_F(PlaySequenceTest, ShuffleChoosesUnplayedItemsOnly) {
  MakeList(5);
  List.PressShuffle();
  SetStates({psPlayed, psNotAvailable, psUnplayed, psPlayed, psUnplayed});
  const std::vector<std::int32_t> played = PlayToEnd();
  EXPECT_EQ(std::set<std::int32_t>(played.begin(), played.end()), (std::set<std::int32_t>{2, 4}));
  EXPECT_EQ(played.size(), 2u);
}

TEST_F(PlaySequenceTest, ThePickPlaysNextThenTheListGoesOnFromIt) {
  MakeList(5);
  Play();
  ASSERT_TRUE(List.PlaySelected(3));
  EXPECT_EQ(Play().Key, KeyOf(3));
  EXPECT_EQ(List.PickIndex(), -1);
  EXPECT_EQ(Play().Key, KeyOf(4));
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 0, 1, 2}));
}

TEST_F(PlaySequenceTest, APickBeyondTheListIsDropped) {
  MakeList(3);
  Play();
  List.SetPickIndex(7);
  EXPECT_EQ(Play().Key, KeyOf(1));
  EXPECT_EQ(List.PickIndex(), -1);
}

// The list finished and then a pick: it plays once, and the list stays
// finished instead of playing the pick again and again.
TEST_F(PlaySequenceTest, APickAfterTheEndPlaysOnceThenTheListIsFinished) {
  MakeList(3);
  PlayToEnd();
  ASSERT_TRUE(List.PlaySelected(1));
  EXPECT_EQ(PlayToEnd(), (std::vector<std::int32_t>{1}));
  EXPECT_TRUE(List.EndOfPlayList());
  EXPECT_EQ(States(), (std::vector<int>{1, 1, 1}));
}

TEST_F(PlaySequenceTest, RestartFromTopStartsAtItemZero) {
  MakeList(3);
  Play();
  Play();
  List.SetRestartFromTop(true);
  EXPECT_EQ(Play().Key, KeyOf(0));
  EXPECT_FALSE(List.RestartFromTop());
  EXPECT_EQ(Play().Key, KeyOf(1));
}

// A clear pumped in between can leave the index beyond a shorter list: it
// counts as the end, not as a place to go on counting from.
TEST_F(PlaySequenceTest, AnIndexBeyondAShrunkListIsItsEnd) {
  MakeList(3);
  struct {
    bool Repeat;
    std::int32_t Next;
    bool End;
  } const cases[] = {{false, -1, true}, {true, 0, false}};
  for (const auto& c : cases) {
    List.SetRepeatOn(c.Repeat);
    List.SetEndOfPlayList(false);
    List.SetRestartFromTop(false);
    List.SetPlayListIndex(5);
    EXPECT_EQ(Sequence.NextTrackFromPlaylist(true), c.Next) << c.Repeat;
    EXPECT_EQ(List.PlayListIndex(), c.Next) << c.Repeat;
    EXPECT_EQ(List.EndOfPlayList(), c.End) << c.Repeat;
    // And it does not count on from there.
    EXPECT_EQ(Sequence.NextTrackFromPlaylist(true), c.Repeat ? 1 : -1) << c.Repeat;
  }
}

TEST_F(PlaySequenceTest, WhilePlayIsNotEnabledNothingIsChosenButThePlayingMarkGoes) {
  MakeList(3);
  Play();
  const TNextTrack waiting = Play(false);
  EXPECT_EQ(waiting.Key, "");
  EXPECT_EQ(waiting.From, pfNone);
  EXPECT_EQ(waiting.NowPlaying, nsUnchanged);
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(List.PlayListIndex(), 0);
  EXPECT_EQ(Play().Key, KeyOf(1));
}

TEST_F(PlaySequenceTest, AnEmptyPlaylistChoosesNothing) {
  const TNextTrack next = Play();
  EXPECT_EQ(next.Key, "");
  EXPECT_EQ(next.From, pfNone);
  EXPECT_EQ(List.PlayListIndex(), -1);
  EXPECT_EQ(IdleArtist(), PlayListEmptyText);
}

TEST_F(PlaySequenceTest, ATrackListPickPlaysTheLibraryLinesKey) {
  MakeList(3);
  Play();
  List.SetTrackListPick(2);
  const TNextTrack next = Play();
  EXPECT_EQ(next.Key, KeyOf(2)); // the records are in library order
  EXPECT_EQ(next.From, pfTrackList);
  EXPECT_EQ(next.NowPlaying, nsHidden);
  EXPECT_TRUE(next.ClearSelection);
  EXPECT_EQ(next.ShowItem, -1);
  EXPECT_EQ(List.TrackListPick(), -1);
  EXPECT_EQ(States(), (std::vector<int>{2, 0, 0})); // the playlist's mark waits for its next step
  EXPECT_EQ(History.Entry(10), KeyOf(2));
  // A line no longer in the library is dropped: the playlist goes on.
  List.SetTrackListPick(9);
  EXPECT_EQ(Play().Key, KeyOf(1));
  EXPECT_EQ(List.TrackListPick(), -1);
}

TEST_F(PlaySequenceTest, PreviousReplaysTheHistoryThenThePlaylistGoesOn) {
  MakeList(5);
  PlayToEnd(3); // items 0, 1, 2; item 2 plays
  ASSERT_TRUE(History.StepBack(true));
  struct {
    std::int32_t Item;
    TPlayingFrom From;
    std::string NowPlaying;
    std::vector<int> States;
  } const steps[] = {
      {1, pfPrevious, "-1", {1, 2, 1, 0, 0}},
      {2, pfPrevious, "", {1, 1, 2, 0, 0}},
      {3, pfPlayList, "4 / 5", {1, 1, 1, 2, 0}},
  };
  for (const auto& s : steps) {
    const TNextTrack next = Play();
    EXPECT_EQ(next.Key, KeyOf(s.Item));
    EXPECT_EQ(next.From, s.From);
    EXPECT_EQ(next.NowPlaying, nsShown);
    EXPECT_EQ(next.NowPlayingText, s.NowPlaying);
    EXPECT_EQ(List.NowPlayingText(), s.NowPlaying);
    EXPECT_EQ(next.ClearSelection, s.From == pfPrevious);
    EXPECT_EQ(next.ShowItem, s.Item);
    EXPECT_EQ(States(), s.States) << s.Item;
  }
  EXPECT_EQ(History.HistoryPos(), HistoryNotReplaying);
  // The replay recorded nothing: the history holds each track once.
  EXPECT_EQ(History.Entry(10), KeyOf(3));
  EXPECT_EQ(History.Entry(9), KeyOf(2));
  EXPECT_EQ(History.Entry(8), KeyOf(1));
}

TEST_F(PlaySequenceTest, PreviousPressedAgainDuringTheReplayGoesFurtherBack) {
  MakeList(5);
  PlayToEnd(3);
  ASSERT_TRUE(History.StepBack(true));
  EXPECT_EQ(Play().Key, KeyOf(1));
  ASSERT_TRUE(History.StepBack(true));
  const TNextTrack next = Play();
  EXPECT_EQ(next.Key, KeyOf(0));
  EXPECT_EQ(next.NowPlayingText, "-2");
  EXPECT_EQ(Play().NowPlayingText, "-1");
  EXPECT_EQ(Play().NowPlayingText, "");
  EXPECT_EQ(Play().Key, KeyOf(3));
}

// A replayed track marked playing used to keep that mark when the replay
// ended, so the item stayed "playing" and shuffle never chose it again.
TEST_F(PlaySequenceTest, APickDuringAReplayEndsItAndTakesTheReplaysMarkOff) {
  MakeList(3);
  PlayToEnd(2); // items 0, 1
  ASSERT_TRUE(History.StepBack(true));
  EXPECT_EQ(Play().Key, KeyOf(0)); // replaying
  ASSERT_TRUE(List.PlaySelected(2));
  const TNextTrack next = Play();
  EXPECT_EQ(next.Key, KeyOf(2));
  EXPECT_EQ(next.From, pfPlayList);
  EXPECT_EQ(History.HistoryPos(), HistoryNotReplaying);
  EXPECT_EQ(States(), (std::vector<int>{1, 1, 2}));
}

TEST_F(PlaySequenceTest, AReplayPastTheNewestEntryTakesItsMarkOff) {
  MakeList(3);
  // Item 0 from the playlist, then item 2 from the track list: the newest
  // entry is an item other than the playlist's own.
  EXPECT_EQ(Play().Key, KeyOf(0));
  List.SetTrackListPick(RecordOf(KeyOf(2)));
  EXPECT_EQ(Play().From, pfTrackList);
  ASSERT_TRUE(History.StepBack(true));
  EXPECT_EQ(Play().Key, KeyOf(0));
  EXPECT_EQ(Play().Key, KeyOf(2));
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 2}));
  const TNextTrack next = Play(); // past the newest entry: the replay is over
  EXPECT_EQ(next.From, pfPlayList);
  EXPECT_EQ(next.Key, KeyOf(1));
  EXPECT_EQ(States(), (std::vector<int>{1, 2, 1}));
  // A reset (repeat, shuffle) makes it unplayed again: it can be chosen.
  List.ResetPlayList();
  EXPECT_EQ(States(), (std::vector<int>{0, 2, 0}));
}

// The keys of n picks from a list of n unplayed items.
std::vector<std::string> ShuffledOrder(TPlayList& list, TPlaySequence& sequence) {
  for (std::int32_t i = 0; i < list.Count(); ++i) list.SetItemState(i, psUnplayed);
  std::vector<std::string> order;
  for (std::int32_t i = 0; i < list.Count(); ++i) order.push_back(sequence.GetNextTrackToPlay(true).Key);
  return order;
}

// The shuffle was never seeded, so every run played the same order.
TEST_F(PlaySequenceTest, EachRunShufflesDifferentlyAndAGivenSeedRepeats) {
  MakeList(12);
  List.PressShuffle();
  TPlaySequence seeded1(List, History, 99);
  TPlaySequence seeded2(List, History, 99);
  EXPECT_EQ(ShuffledOrder(List, seeded1), ShuffledOrder(List, seeded2));
  TPlaySequence run1(List, History);
  TPlaySequence run2(List, History);
  EXPECT_NE(ShuffledOrder(List, run1), ShuffledOrder(List, run2));
}

} // namespace
