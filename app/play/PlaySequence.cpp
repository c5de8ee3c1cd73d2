/*
 * Picks the next track when none is active: a track-list pick first, then a history replay step,
 * then the playlist. Every choice is read from and written back to shared values: TPlayList's
 * PlayListIndex, PickIndex, EndOfPlayList, RestartFromTop and item states, and TPlayHistory's
 * position. The outcome therefore depends on what the form and earlier calls left there.
 * GetNextTrackToPlay is the entry point; it fills a TNextTrack for the form.
 */
#include "app/play/PlaySequence.h"

#include "app/library/DbFields.h"
#include "app/library/NewRecord.h"
#include "app/play/PlayHistory.h"
#include "app/play/PlayList.h"
#include "app/play/PlayListLine.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

#include <atomic>
#include <chrono>
#include <vector>

std::uint32_t ClockSeed() {
  // A count mixed in keeps two seeds taken within one clock tick apart.
  static std::atomic<std::uint32_t> taken{0};
  const auto ticks = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // Each call adds a further multiple of the constant, so two calls within one clock tick still
  // give different seeds.
  return static_cast<std::uint32_t>(ticks ^ (ticks >> 32)) + taken.fetch_add(1) * 0x9E3779B9u;
}

TPlaySequence::TPlaySequence(TPlayList& list, TPlayHistory& history, std::uint32_t seed)
    : FList(list), FHistory(history), FRandom(seed) {}

std::int32_t TPlaySequence::RandomBelow(std::int32_t bound) {
  // Callers always pass at least 1: a non-empty unplayed list, n - 1 only when n > 1, or n, which
  // the caller has already found non-zero.
  return std::uniform_int_distribution<std::int32_t>(0, bound - 1)(FRandom);
}

// ---- The playlist ----------------------------------------------------------------------

std::int32_t TPlaySequence::NextInOrder(std::int32_t n) {
  if (FList.EndOfPlayList()) {
    // A finished list stays finished: a pick played after its end is not
    // played again and again.
    FList.SetPlayListIndex(-1);
    return -1;
  }
  // At or beyond n: a clear pumped in between can leave the index past a
  // shorter list.
  const std::int32_t index = FList.PlayListIndex() + 1;
  // With n 5, index 4 is the last item; one step later, index 5 reaches the end.
  if (index < n) {
    FList.SetPlayListIndex(index);
  } else if (FList.RepeatOn()) {
    // The reset takes the played marks off, so the new round starts with a fresh list at item 0.
    FList.ResetPlayList();
    FList.SetPlayListIndex(0);
  } else {
    FList.SetEndOfPlayList(true);
    FList.SetPlayListIndex(-1);
  }
  return FList.PlayListIndex();
}

std::int32_t TPlaySequence::NextShuffled(std::int32_t n) {
  std::vector<std::int32_t> unplayed;
  for (std::int32_t i = 0; i < n; ++i)
    if (FList.Items(i).State == psUnplayed) unplayed.push_back(i);
  if (!unplayed.empty()) {
    FList.SetPlayListIndex(unplayed[static_cast<std::size_t>(RandomBelow(static_cast<std::int32_t>(unplayed.size())))]);
  } else if (FList.RepeatOn()) {
    FList.ResetPlayList();
    const std::int32_t previous = FList.PlayListIndex();
    std::int32_t index = 0;
    if (previous >= 0 && previous < n) {
      // Any item but the one just played: one of the n - 1 others.
      if (n > 1) {
        index = RandomBelow(n - 1);
        // With n 4 and previous 1, the draw is from 0..2; 0 stays 0, while 1 and 2 become 2 and 3,
        // so item 1 is never chosen.
        if (index >= previous) ++index;
      }
    } else {
      index = RandomBelow(n);
    }
    FList.SetPlayListIndex(index);
  } else {
    FList.SetPlayListIndex(-1);
    FList.SetEndOfPlayList(true);
  }
  return FList.PlayListIndex();
}

std::int32_t TPlaySequence::NextTrackFromPlaylist(bool playEnabled) {
  const std::int32_t n = FList.Count();
  const std::int32_t last = FList.PlayListIndex();
  // Only a playing mark is turned to played; an item in any other state keeps it.
  if (last >= 0 && last < n && FList.Items(last).State == psPlaying) FList.SetItemState(last, psPlayed);
  if (!playEnabled) return -1;
  if (FList.RestartFromTop()) {
    FList.SetPlayListIndex(-1);
    FList.SetRestartFromTop(false);
  }
  if (n == 0) {
    FList.SetPlayListIndex(-1);
    return -1;
  }
  const std::int32_t pick = FList.PickIndex();
  // The pick is used up even when it is out of range, so a stale pick left after the list shrank
  // is dropped and normal sequencing follows.
  FList.SetPickIndex(-1);
  if (pick >= 0 && pick < n) {
    FList.SetPlayListIndex(pick);
    return pick;
  }
  return FList.ShuffleOn() ? NextShuffled(n) : NextInOrder(n);
}

// ---- The next track --------------------------------------------------------------------

void TPlaySequence::UnmarkPlaying() {
  for (std::int32_t i = 0; i < FList.Count(); ++i)
    if (FList.Items(i).State == psPlaying) FList.SetItemState(i, psPlayed);
}

bool TPlaySequence::FromTrackList(TNextTrack& next) {
  const std::int32_t line = FList.TrackListPick();
  // Any value other than -1 is cleared before its range check, so a line outside the library is
  // dropped once and not tried again.
  if (line == -1) return false;
  FList.SetTrackListPick(-1);
  const TStringList& database = FList.Library().Database();
  if (line < 0 || line >= database.Count()) return false;
  next.Key = GetField(database[line], rfKey);
  next.From = pfTrackList;
  next.NowPlaying = nsHidden;
  next.ClearSelection = true;
  return true;
}

void TPlaySequence::FromPlayList(bool playEnabled, TNextTrack& next) {
  if (FReplayMarked) {
    // The replay's mark is not a track playing any more: left on, shuffle
    // would never choose that item again.
    UnmarkPlaying();
    FReplayMarked = false;
  }
  const std::int32_t index = NextTrackFromPlaylist(playEnabled);
  if (index < 0) return;
  next.Key = FList.Items(index).Key;
  next.From = pfPlayList;
  next.NowPlaying = nsShown;
  next.NowPlayingText = NowPlayingText(index + 1, FList.Count());
  // This mark is what the next NextTrackFromPlaylist call turns to played.
  FList.SetItemState(index, psPlaying);
  next.ShowItem = index;
}

void TPlaySequence::FromHistory(TNextTrack& next) {
  const std::int32_t pos = FHistory.HistoryPos();
  next.Key = FHistory.Entry(pos);
  next.From = pfPrevious;
  next.NowPlaying = nsShown;
  // How far back from the newest entry: "-2", "-1", then "" for the newest.
  const std::int32_t back = pos - (PlayHistorySize - 1);
  next.NowPlayingText = back == 0 ? std::string() : IntToStr(back);
  FHistory.SetHistoryPos(pos + 1);
  next.ClearSelection = true;
  UnmarkPlaying();
  // The search pumps messages, so the index is checked against the count as it stands after the
  // search.
  const std::int32_t item = FList.LocateItemInPlayList(0, next.Key);
  if (item >= 0 && item < FList.Count()) {
    FList.SetItemState(item, psPlaying);
    FReplayMarked = true;
    next.ShowItem = item;
  }
}

TNextTrack TPlaySequence::GetNextTrackToPlay(bool playEnabled) {
  TNextTrack next;
  if (FromTrackList(next)) return next;
  // A playlist pick ends a replay: the position is set to the not-replaying value before Replaying
  // is asked.
  if (FList.PickIndex() != -1) FHistory.SetHistoryPos(HistoryNotReplaying);
  if (FHistory.Replaying())
    FromHistory(next);
  else
    FromPlayList(playEnabled, next);
  // Only a shown result updates the playlist's text; a track-list pick leaves it as it was.
  if (next.NowPlaying == nsShown) FList.SetNowPlayingText(next.NowPlayingText);
  return next;
}
