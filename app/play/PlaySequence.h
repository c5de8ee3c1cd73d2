#pragma once
// The sequencer's choice of what plays next when no track is active: a
// track chosen in the library's track list, a step of a history replay (the
// previous button), or the playlist, in order or shuffled, with or without
// repeat. The playlist's marks and values live on TPlayList, the history on
// TPlayHistory; the form loads the key chosen and mirrors the result.
//
// GUI thread only; the history step's search pumps messages (as
// TPlayList::LocateItemInPlayList does).

#include <cstdint>
#include <random>
#include <string>

class TPlayHistory;
class TPlayList;

// Where the next track comes from (the form's PlayingFrom caption and
// colour); pfNone: nothing chosen, the caption stays as it was.
enum TPlayingFrom : std::uint8_t { pfNone, pfTrackList, pfPlayList, pfPrevious };

// What the now-playing display does.
enum TNowPlayingShow : std::uint8_t { nsUnchanged, nsHidden, nsShown };

struct TNextTrack {
  // The key to load; "" when nothing is to play.
  std::string Key;
  TPlayingFrom From = pfNone;
  TNowPlayingShow NowPlaying = nsUnchanged;
  // With nsShown: the display's text, also set as the playlist's
  // NowPlayingText ("3 / 10"; "-2", "-1" or "" in a history replay).
  std::string NowPlayingText;
  // The playlist's selection is cleared.
  bool ClearSelection = false;
  // The playlist item to bring into view; -1 none.
  std::int32_t ShowItem = -1;
};

// A seed that differs from run to run (the clock's) and from call to call.
std::uint32_t ClockSeed();

class TPlaySequence {
public:
  // seed: the shuffle's generator, seeded once; tests pass a fixed one.
  TPlaySequence(TPlayList& list, TPlayHistory& history, std::uint32_t seed = ClockSeed());
  TPlaySequence(const TPlaySequence&) = delete;
  TPlaySequence& operator=(const TPlaySequence&) = delete;

  // The next playlist item (PlayListIndex), or -1: the last item's playing
  // mark becomes played; nothing while play is not enabled; a pick
  // (PickIndex) first; then in order, or an unplayed item at random with
  // shuffle; at the end the list starts again with repeat (reset, item 0,
  // or with shuffle any item but the one just played), or is finished
  // without. An index left beyond a list that shrank counts as its end.
  std::int32_t NextTrackFromPlaylist(bool playEnabled);

  // The next track: a track-list pick (TrackListPick, a library line)
  // first; else a playlist pick ends a history replay; then the playlist
  // outside a replay (the item is marked playing), or the replay's next
  // entry (the first item with its key is marked playing, every other
  // playing mark becomes played). A track-list pick naming no library
  // line is dropped.
  TNextTrack GetNextTrackToPlay(bool playEnabled);

private:
  std::int32_t RandomBelow(std::int32_t bound);
  std::int32_t NextInOrder(std::int32_t n);
  std::int32_t NextShuffled(std::int32_t n);
  bool FromTrackList(TNextTrack& next);
  void FromPlayList(bool playEnabled, TNextTrack& next);
  void FromHistory(TNextTrack& next);
  // Playing marks (2) become played (1).
  void UnmarkPlaying();

  TPlayList& FList;
  TPlayHistory& FHistory;
  std::mt19937 FRandom;
  // A replay step marked an item playing; leaving the replay takes the mark off.
  bool FReplayMarked = false;
};
