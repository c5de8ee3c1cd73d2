#pragma once
// The playlist: its items (each a library record by key, with the texts
// its line shows), the sequencer's playlist values, the operations on the
// list, its statistics texts and the restart playlist. The main window
// shows the items in its list view and mirrors what the events report;
// nothing here touches a control.
//
// GUI thread only. Long operations pump messages through the library's
// ProcessOtherMessages and hold the library's work guard, so a close waits
// for them; an operation that arrives through such a pump (a click while a
// long add runs) is ignored and returns false. The setters and
// ResetPlayList are the sequencer's, whose tick runs inside those pumps:
// they are always taken.

#include "app/library/LibraryDb.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An item's state, the image its line shows.
enum TPlayState : std::uint8_t { psUnplayed = 0, psPlayed = 1, psPlaying = 2, psNotAvailable = 4 };

struct TPlayListItem {
  TPlayState State = psUnplayed;
  std::string Caption; // the line number (InsertPlayListNumbers)
  std::string Artist;
  std::string Album;
  std::string Track;
  std::string Duration; // "(m:ss)"
  std::string Key;      // the record's key: lines survive a re-sort of the library
  // What the line counts for in the total time: its record's seconds when
  // the line was last filled, 0 when the record was not found then.
  std::int32_t Seconds = 0;
};

// A record's status in the current view and filter over itself alone; the
// record is added when it is 1.
using TRecordTest = std::function<std::int32_t(std::int32_t record)>;

inline constexpr const char* PlayListClearedText = "Playlist cleared";
inline constexpr const char* RemovingDuplicatesText = "Removing duplicate tracks from playlist";
inline constexpr const char* DuplicatesRemovedText = "Duplicate tracks removed from playlist";
inline constexpr const char* RestoringPlayListText = "Restoring previous playlist";
// A temporary message shown for this many seconds stays until replaced.
inline constexpr std::int32_t LongMessageSeconds = 999;

// The message a long add shows first: "Adding "NAME" to playlist.", after
// "Playlist cleared." and a line break when it replaces the playlist.
std::string LongAddText(const std::string& name, bool appending);
// The message after an add: ""NAME"  added to playlist." or "Replaced
// playlist with "NAME".".
std::string AddedText(const std::string& name, bool appending);
// The pump step of an add to a playlist of n lines: a longer list costs
// more per line, so it pumps more often.
std::int32_t AddPumpStep(std::int32_t n);

class TPlayList {
public:
  explicit TPlayList(TLibraryDb& library);
  TPlayList(const TPlayList&) = delete;
  TPlayList& operator=(const TPlayList&) = delete;

  TLibraryDb& Library() const { return FLibrary; }

  // ---- Items ----
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // Raises EListError for an index out of range.
  const TPlayListItem& Items(std::int32_t index) const;
  const std::vector<TPlayListItem>& ItemList() const { return FItems; }
  // The sequencer's marks (picked, played). Raises EListError for an index
  // out of range.
  void SetItemState(std::int32_t index, TPlayState state);

  // ---- The sequencer's values ----
  // The item that plays or played last; -1 none.
  std::int32_t PlayListIndex() const { return FPlayListIndex; }
  void SetPlayListIndex(std::int32_t value) { FPlayListIndex = value; }
  // An item chosen to play next; -1 none.
  std::int32_t PickIndex() const { return FPickIndex; }
  void SetPickIndex(std::int32_t value) { FPickIndex = value; }
  // A library line chosen in the track list to play next; -1 none.
  std::int32_t TrackListPick() const { return FTrackListPick; }
  void SetTrackListPick(std::int32_t value) { FTrackListPick = value; }
  bool EndOfPlayList() const { return FEndOfPlayList; }
  void SetEndOfPlayList(bool value) { FEndOfPlayList = value; }
  bool RestartFromTop() const { return FRestartFromTop; }
  void SetRestartFromTop(bool value) { FRestartFromTop = value; }
  // Repeat and shuffle; a change raises OnModesChanged.
  bool RepeatOn() const { return FRepeatOn; }
  void SetRepeatOn(bool value);
  bool ShuffleOn() const { return FShuffleOn; }
  void SetShuffleOn(bool value);
  // Set: the next add appends; clear: the list was just cleared for a
  // replacement, and the add's messages say so.
  bool AddingToPlayList() const { return FAddingToPlayList; }
  void SetAddingToPlayList(bool value) { FAddingToPlayList = value; }

  // ---- Statistics texts (TotalTracksDisplay, NowPlayingDisplay,
  // TotalPlayingTimeDisplay); a change raises OnStatsChanged ----
  const std::string& TotalTracksText() const { return FTotalTracksText; }
  const std::string& NowPlayingText() const { return FNowPlayingText; }
  void SetNowPlayingText(std::string value);
  const std::string& TotalPlayingTimeText() const { return FTotalPlayingTimeText; }

  // ---- Operations; false when ignored (inside a pump) or when there is
  // nothing to do ----
  // Removes every item: fewer than 100 at once, more one by one from the
  // end, pumping with 100 before each (60 above 10000 items).
  bool SoftClearPlayList();
  // Played marks off: states below 2 become 0, the others 2; with no items
  // the list counts as finished. Taken inside pumps too.
  bool ResetPlayList();
  // The first item from first on whose key equals key exactly; -1 none.
  // Pumps with 100 before each item. A query, taken inside pumps too.
  std::int32_t LocateItemInPlayList(std::int32_t first, std::string_view key);
  // The clear button: the list empties, the next pick starts from the top,
  // "0 / 0" and the message "Playlist cleared" (2 s). The track plays on.
  bool ClearPlayList();
  // Deletes the selected item (index, -1 none), keeping PlayListIndex on the
  // item that plays, and selects the item that took its place (or the new
  // last one).
  bool DeleteTrack(std::int32_t selected);
  // Moves the selected item one place up (down), keeping PlayListIndex on
  // the item that plays; nothing at the top (bottom).
  bool PromoteTrack(std::int32_t selected);
  bool DemoteTrack(std::int32_t selected);
  // The selected item plays next: PickIndex, then the playing track ends
  // with a 2000 ms fade (OnStopPlaying).
  bool PlaySelected(std::int32_t selected);
  // Removes the later of the items whose artist and title (without a
  // leading "NN " track number) agree without regard to case; the dropped
  // lines go to "DupLog.txt". The loaded track's item (the library's
  // CurrentKey) becomes PlayListIndex and shows as playing; the
  // now-playing display follows it when playingFromPlaylist. From two items.
  bool NoDups(bool playingFromPlaylist);
  // Appends the records first..last whose test gives 1, with their line
  // texts, and updates the statistics; weight is how big the caller
  // judges the range. A long add (more than 3000 lines before, or weight
  // 301 or more) shows LongAddText first. A finished playlist continues
  // with the first new line. False when ignored or nothing was added.
  bool AddItemsToPlayList(const std::string& name, std::int32_t first, std::int32_t weight, std::int32_t last,
                          const TRecordTest& test);
  // Replaces the list with a range (an album, an artist): clear, the next
  // pick from the top, and the add reporting a replacement. The form then
  // skips to the next track.
  bool ReplacePlayList(const std::string& name, std::int32_t first, std::int32_t weight, std::int32_t last,
                       const TRecordTest& test);
  // Appends an unplayed line for a record, with no texts yet.
  bool AddItemToPlayList(std::int32_t record);
  // Fills a line's texts and seconds from its record; a line whose key is
  // no longer in the library keeps its texts and counts 0 seconds.
  bool RefreshPlayListLine(std::int32_t line);
  // Every line, pumping with 100.
  bool RefreshPlayListDisplay();
  // Every line's caption, pumping with 100.
  bool InsertPlayListNumbers();
  // The three statistics texts, then the line numbers. The total time adds
  // up the lines' seconds as their last fill found them: after the
  // library's records change, RefreshPlayListDisplay brings texts and total
  // up to date together.
  bool GetPlayListStats();
  // The total time text alone.
  bool DisplayTotalPlayListTime();
  // The repeat and shuffle buttons' part here: repeat toggles and, with
  // items, resets a finished list and un-finishes it; shuffle toggles.
  bool PressRepeat();
  bool PressShuffle();

  // ---- The restart playlist (in the library's folder) ----
  // Writes "Restart Playlist.krl" when the list has items (a finished list
  // is reset first). Raises when the file cannot be written; the old file
  // is then left whole.
  bool SaveCurrentPlayList();
  // Replaces the list with "Restart Playlist.krl" when it is there:
  // "Restoring previous playlist" (2 s), clear, play from the restored
  // position, the playing track ends with a 1000 ms fade, load. A file that
  // cannot be read gives an event line and leaves the list as it was.
  bool ResumePlaying();
  // Appends a restart-playlist file's items. Into an empty list its repeat
  // and shuffle modes are taken too (the buttons pressed where they
  // differ). Keys no longer in the library are skipped (counted in one
  // event line); records marked not
  // available load as psNotAvailable. PickIndex becomes the saved index (0
  // past the end, -1 for an empty list). Lines it cannot read as written
  // give one event line each and load as described at
  // ParseRestartPlayList; an empty file restores nothing. False when the
  // file is missing, empty, not a file or cannot be read (an event line).
  bool LoadPlayList(const std::string& fileName);
  // Appends the records of keys, in order and unplayed, with their line
  // texts, as one operation (a saved playlist). Keys no longer in the
  // library are skipped. Into an empty list the given modes are taken (the
  // buttons pressed where they differ); a mode not given stays. A finished
  // list goes on with the first appended line, as after any add. Returns
  // the lines appended; 0 inside a pump, where nothing changes.
  std::int32_t AddKeysToPlayList(const std::vector<std::string>& keys, std::optional<bool> repeatOn,
                                 std::optional<bool> shuffleOn);
  // The same into the emptied list, played from its top (a saved playlist
  // loaded in place of this one), as one operation.
  std::int32_t ReplaceWithKeys(const std::vector<std::string>& keys, std::optional<bool> repeatOn,
                               std::optional<bool> shuffleOn);

  // ---- What the form shows ----
  // A temporary message for seconds (LongMessageSeconds: until replaced);
  // an empty text hides it.
  std::function<void(const std::string& text, std::int32_t seconds)> OnTempMessage;
  // The items changed in number, order or content: show ItemList() anew.
  // Raised once, at the end of the operation.
  std::function<void()> OnListChanged;
  // Only this item's state or texts changed: show it anew.
  std::function<void(std::int32_t index)> OnItemChanged;
  // The statistics texts changed.
  std::function<void()> OnStatsChanged;
  // Bring an item into view; with select, also select it and focus the list.
  std::function<void(std::int32_t index, bool select)> OnShowItem;
  // RepeatOn or ShuffleOn changed: the lamps follow.
  std::function<void()> OnModesChanged;
  // End the playing track with a fade of this many ms.
  std::function<void(std::int32_t fadeLength)> OnStopPlaying;
  // A line for the event log.
  std::function<void(const std::string& text)> OnEvent;

private:
  class TUpdate;
  class TOperation;

  void Event(const std::string& text) const;
  void TempMessage(const std::string& text, std::int32_t seconds) const;
  void ListChanged();
  void ItemChanged(std::int32_t index);
  void StatsChanged();
  void ShowItem(std::int32_t index, bool select);
  void EndUpdate();
  void CheckIndex(std::int32_t index) const;
  // The operations' bodies, for each other's use under one guard.
  void DoSoftClear();
  void DoReset();
  void DoAddItem(std::int32_t record);
  // Fills a line from its record (-1: not in the library).
  void DoFillLine(std::int32_t line, std::int32_t record);
  void DoRefreshLine(std::int32_t line);
  void DoRefreshDisplay();
  void DoInsertNumbers();
  void DoGetStats();
  void DoDisplayTotalTime();
  void DoPressRepeat();
  void DoPressShuffle();
  // Into an empty list, the modes given (pressing where they differ).
  void DoTakeModes(std::optional<bool> repeatOn, std::optional<bool> shuffleOn);
  // Appends the record of key with its line filled; its record, or -1 (and
  // nothing appended) when the key is not in the library.
  std::int32_t DoAppendKey(std::string_view key);
  std::int32_t DoAppendKeys(const std::vector<std::string>& keys, std::optional<bool> repeatOn,
                            std::optional<bool> shuffleOn);
  // After an add that began at line before: a finished list goes on with
  // the first new line, and the next add appends.
  void DoEndAdd(std::int32_t before);
  std::int32_t DoAddItems(const std::string& name, std::int32_t first, std::int32_t weight, std::int32_t last,
                          const TRecordTest& test);
  void MoveTrack(std::int32_t from, std::int32_t to);
  void ShowPosition();
  bool LoadRestartLines(const TStringList& lines, const std::string& fileName);

  TLibraryDb& FLibrary;
  std::vector<TPlayListItem> FItems;
  std::int32_t FPlayListIndex = -1;
  std::int32_t FPickIndex = -1;
  std::int32_t FTrackListPick = -1;
  bool FEndOfPlayList = true;
  bool FRestartFromTop = true;
  bool FRepeatOn = false;
  bool FShuffleOn = false;
  bool FAddingToPlayList = false;
  std::string FTotalTracksText = "0";
  std::string FNowPlayingText = "0 / 0";
  std::string FTotalPlayingTimeText = "00:00:00";
  // Notices held back until the outermost operation ends.
  std::int32_t FUpdateDepth = 0;
  bool FListChanged = false;
  std::int32_t FChangedItem = -1;
  bool FStatsChanged = false;
  std::int32_t FShowIndex = -1;
  bool FShowSelect = false;
};
