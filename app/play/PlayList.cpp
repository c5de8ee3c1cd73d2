/*
 * Keeps the playlist's items, playing index and modes, and tells the main window of changes only
 * through callbacks. Most public commands return false while the library is in its pump, then open
 * a TOperation, which holds library work and an update level. The Do helpers change the items and
 * call ListChanged, ItemChanged, StatsChanged and ShowItem; while a level is open these only
 * record what happened. When the outermost level closes, EndUpdate sends the recorded notices
 * once. Long loops call ProcessOtherMessages between items.
 */
#include "app/play/PlayList.h"

#include "app/library/LibraryView.h"
#include "app/library/NewRecord.h"
#include "app/play/PlayListLine.h"
#include "app/play/RestartPlayList.h"
#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <memory>
#include <utility>

// ---- Texts ---------------------------------------------------------------------------

std::string LongAddText(const std::string& name, bool appending) {
  // When replacing (appending false), the clear notice comes first, with a CR between the two
  // lines.
  const std::string adding = "Adding \"" + name + "\" to playlist.";
  return appending ? adding : "Playlist cleared.\r" + adding;
}

std::string AddedText(const std::string& name, bool appending) {
  return appending ? "\"" + name + "\"  added to playlist." : "Replaced playlist with \"" + name + "\".";
}

// The first threshold that n exceeds gives the step. For example, 20 000 items give 6, 5 000 give
// 50, and 2 000 or fewer give 100.
std::int32_t AddPumpStep(std::int32_t n) {
  struct TStep {
    std::int32_t Above, Step;
  };
  static constexpr TStep kSteps[] = {{18000, 6}, {15000, 10}, {12000, 15}, {9000, 20}, {6000, 30}, {3000, 50}};
  for (const TStep& s : kSteps)
    if (n > s.Above) return s.Step;
  return 100;
}

// ---- Notices -------------------------------------------------------------------------

// Holds the form's notices back until the outermost operation ends, so it
// shows a list it can rebuild once, and selects in the rebuilt list.
class TPlayList::TUpdate {
public:
  // Levels nest, and only the last one to close sends the notices.
  explicit TUpdate(TPlayList& list) : FList(list) { ++FList.FUpdateDepth; }
  ~TUpdate() { FList.EndUpdate(); }
  TUpdate(const TUpdate&) = delete;
  TUpdate& operator=(const TUpdate&) = delete;

private:
  TPlayList& FList;
};

// An operation on the stack: library work (a close waits for it) whose
// notices come at its end.
class TPlayList::TOperation {
public:
  // Members are built in declaration order and destroyed in reverse. The update level therefore
  // closes, and its notices run, while the library work is still held.
  explicit TOperation(TPlayList& list) : FWork(list.FLibrary), FUpdate(list) {}

private:
  TLibraryDb::TWork FWork;
  TUpdate FUpdate;
};

void TPlayList::EndUpdate() {
  // Inner levels only count down; the outermost level goes on to send what was recorded.
  if (--FUpdateDepth > 0) return;
  // The notices run the form's code, which must not throw through here.
  try {
    // Each flag is read and reset before any notice runs, so nothing recorded is sent twice.
    const std::int32_t changedItem = std::exchange(FChangedItem, -1);
    // A whole-list notice covers any single changed line, so the line notice is then dropped. A
    // recorded line that is no longer in range is dropped too.
    if (std::exchange(FListChanged, false)) {
      if (OnListChanged) OnListChanged();
    } else if (changedItem >= 0 && changedItem < Count() && OnItemChanged) {
      OnItemChanged(changedItem);
    }
    if (std::exchange(FStatsChanged, false) && OnStatsChanged) OnStatsChanged();
    // The item to show goes last, so the form selects in the list it has just rebuilt. An index
    // past the end is dropped.
    const std::int32_t show = std::exchange(FShowIndex, -1);
    if (show >= 0 && show < Count() && OnShowItem) OnShowItem(show, FShowSelect);
  } catch (const std::exception& e) {
    Event(std::string("Playlist display failed: ") + e.what());
  }
}

void TPlayList::Event(const std::string& text) const {
  if (OnEvent) OnEvent(text);
}

void TPlayList::TempMessage(const std::string& text, std::int32_t seconds) const {
  if (OnTempMessage) OnTempMessage(text, seconds);
}

void TPlayList::ListChanged() {
  // Outside an update level the notice runs at once; inside one it is only recorded.
  if (FUpdateDepth > 0) {
    FListChanged = true;
    return;
  }
  if (OnListChanged) OnListChanged();
}

void TPlayList::ItemChanged(std::int32_t index) {
  if (FUpdateDepth > 0) {
    // One line changed is told as one line; more as the whole list.
    if (FChangedItem < 0)
      FChangedItem = index;
    else if (FChangedItem != index)
      FListChanged = true;
    return;
  }
  if (OnItemChanged) OnItemChanged(index);
}

void TPlayList::StatsChanged() {
  if (FUpdateDepth > 0) {
    FStatsChanged = true;
    return;
  }
  if (OnStatsChanged) OnStatsChanged();
}

void TPlayList::ShowItem(std::int32_t index, bool select) {
  // Only the last ShowItem of an operation survives; each call overwrites the one before.
  if (FUpdateDepth > 0) {
    FShowIndex = index;
    FShowSelect = select;
    return;
  }
  if (OnShowItem) OnShowItem(index, select);
}

// ---- Items and values ----------------------------------------------------------------

TPlayList::TPlayList(TLibraryDb& library) : FLibrary(library) {}

void TPlayList::CheckIndex(std::int32_t index) const {
  // Valid indices run from 0 to Count()-1; any other raises EListError naming the index.
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, index));
}

const TPlayListItem& TPlayList::Items(std::int32_t index) const {
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)];
}

void TPlayList::SetItemState(std::int32_t index, TPlayState state) {
  CheckIndex(index);
  TPlayListItem& item = FItems[static_cast<std::size_t>(index)];
  // An unchanged state sends no notice.
  if (item.State == state) return;
  item.State = state;
  ItemChanged(index);
}

void TPlayList::SetRepeatOn(bool value) {
  if (FRepeatOn == value) return;
  FRepeatOn = value;
  // Mode notices are sent at once and are never held for the end of an operation.
  if (OnModesChanged) OnModesChanged();
}

void TPlayList::SetShuffleOn(bool value) {
  if (FShuffleOn == value) return;
  FShuffleOn = value;
  if (OnModesChanged) OnModesChanged();
}

void TPlayList::SetNowPlayingText(std::string value) {
  // An equal text sends no stats notice.
  if (FNowPlayingText == value) return;
  FNowPlayingText = std::move(value);
  StatsChanged();
}

// ---- Clearing and marks --------------------------------------------------------------

void TPlayList::DoSoftClear() {
  const std::int32_t n = Count();
  // Below 100 items the list goes in one step.
  if (n >= 100) {
    // One by one with the pump, so that sound and displays go on while a
    // long list goes. From the end: each step costs the same, and what the
    // pump runs finds the lines left under their own numbers.
    const std::int32_t step = n > 10000 ? 60 : 100;
    while (!FItems.empty()) {
      FLibrary.ProcessOtherMessages(step);
      FItems.pop_back();
    }
  }
  FItems.clear();
  // Releases the capacity the vector kept from the old list.
  FItems.shrink_to_fit();
  ListChanged();
}

bool TPlayList::SoftClearPlayList() {
  // A command that arrives from the pump may not change the list under the loop that runs the
  // pump.
  if (FLibrary.InPump()) return false;
  TOperation op(*this);
  DoSoftClear();
  return true;
}

void TPlayList::DoReset() {
  // An empty list only gets the end mark, with no notice, since there is nothing to redraw.
  if (FItems.empty()) {
    FEndOfPlayList = true;
    return;
  }
  // States ordered below psPlaying go back to psUnplayed. psPlaying, and any state ordered after
  // it, becomes psPlaying, so the playing mark survives a reset.
  for (TPlayListItem& item : FItems) item.State = item.State < psPlaying ? psUnplayed : psPlaying;
  FEndOfPlayList = false;
  ListChanged();
}

bool TPlayList::ResetPlayList() {
  TUpdate update(*this); // no pump and no change in number: safe inside one
  DoReset();
  return true;
}

// Searches from first (a negative first counts as 0) to the end. It returns the first index
// holding the key, or -1.
std::int32_t TPlayList::LocateItemInPlayList(std::int32_t first, std::string_view key) {
  TLibraryDb::TWork work(FLibrary);
  // Count() is asked each time: the pump may run the sequencer, never a
  // command that changes the list, but a stale bound costs nothing to avoid.
  for (std::int32_t i = std::max(first, 0); i < Count(); ++i) {
    FLibrary.ProcessOtherMessages(100);
    // The bound is checked again after the pump, before the item is read.
    if (i < Count() && FItems[static_cast<std::size_t>(i)].Key == key) return i;
  }
  return -1;
}

bool TPlayList::ClearPlayList() {
  if (FLibrary.InPump()) return false;
  {
    TOperation op(*this);
    DoSoftClear();
    FRestartFromTop = true;
    DoGetStats();
    // Set after DoGetStats, whose now-playing text it replaces outright.
    SetNowPlayingText("0 / 0");
  }
  TempMessage(PlayListClearedText, 2);
  return true;
}

// ---- Moving and deleting -------------------------------------------------------------

void TPlayList::ShowPosition() { SetNowPlayingText(::NowPlayingText(FPlayListIndex + 1, Count())); }

bool TPlayList::DeleteTrack(std::int32_t selected) {
  // An index out of range, or a call made in the pump, returns false and changes nothing.
  if (FLibrary.InPump() || selected < 0 || selected >= Count()) return false;
  TOperation op(*this);
  // The playing index stays on its item. Deleting the playing item gives -1. Deleting an earlier
  // item shifts the index down: playing 5, delete 2, playing 4. Deleting a later item leaves it as
  // is.
  if (selected == FPlayListIndex)
    FPlayListIndex = -1;
  else if (selected < FPlayListIndex)
    --FPlayListIndex;
  FItems.erase(FItems.begin() + selected);
  ListChanged();
  // Shows the item that moved into the deleted place, or the new last one. For example, with 10
  // items, deleting 9 shows 8.
  if (!FItems.empty()) ShowItem(std::min(selected, Count() - 1), true);
  DoGetStats();
  ShowPosition();
  return true;
}

// A move of one place: the item and its neighbour exchange places.
void TPlayList::MoveTrack(std::int32_t from, std::int32_t to) {
  // Indices are not checked here; the callers check them before calling.
  std::swap(FItems[static_cast<std::size_t>(from)], FItems[static_cast<std::size_t>(to)]);
  ListChanged();
  ShowItem(to, true);
  // Captions are numbered again, because the two items traded places.
  DoInsertNumbers();
  ShowPosition();
}

bool TPlayList::PromoteTrack(std::int32_t selected) {
  // The first item cannot move up.
  if (FLibrary.InPump() || selected <= 0 || selected >= Count()) return false;
  TOperation op(*this);
  // The playing index follows its item. Promoting the item just after it (playing 3, promote 4)
  // moves the playing item down to 4. Promoting the playing item itself moves it up.
  if (selected == FPlayListIndex + 1)
    ++FPlayListIndex;
  else if (selected == FPlayListIndex)
    --FPlayListIndex;
  MoveTrack(selected, selected - 1);
  return true;
}

bool TPlayList::DemoteTrack(std::int32_t selected) {
  // The last item cannot move down.
  if (FLibrary.InPump() || selected < 0 || selected >= Count() - 1) return false;
  TOperation op(*this);
  // Mirrors PromoteTrack: demoting the item just before the playing one moves the playing index
  // up, and demoting the playing one moves it down.
  if (selected == FPlayListIndex - 1)
    --FPlayListIndex;
  else if (selected == FPlayListIndex)
    ++FPlayListIndex;
  MoveTrack(selected, selected + 1);
  return true;
}

bool TPlayList::PlaySelected(std::int32_t selected) {
  if (FLibrary.InPump() || selected < 0 || selected >= Count()) return false;
  // The list itself does not change: the pick is recorded and the form is asked to stop playing.
  FPickIndex = selected;
  if (OnStopPlaying) OnStopPlaying(2000);
  return true;
}

// ---- Duplicates ----------------------------------------------------------------------

namespace {

// The title without a leading track number: "07 Song" compares as "Song".
std::string_view TitleWithoutNumber(std::string_view title) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Only exactly two digits and a space are stripped, so "7 Song" and "123 Song" stay whole.
  if (title.size() >= 3 && digit(title[0]) && digit(title[1]) && title[2] == ' ') return title.substr(3);
  return title;
}

// Work lines "index|artist title|key|state|". The index is right-aligned
// to one width, so that the lines sort back into list order as text; the
// width grows with the count (five digits would stop past 99 999 items).
std::unique_ptr<TStringList> DupWorkLines(const std::vector<TPlayListItem>& items, TLibraryDb& library) {
  // The width is at least 5, or else the count's number of digits. For example, 123 456 items give
  // width 6, so index 7 is written as five spaces and 7.
  const std::int32_t width = std::max<std::int32_t>(5, static_cast<std::int32_t>(IntToStr(items.size()).size()));
  auto lines = std::make_unique<TStringList>();
  lines->BeginUpdate();
  for (std::size_t i = 0; i < items.size(); ++i) {
    library.ProcessOtherMessages(100);
    const TPlayListItem& item = items[i];
    // Fields are counted from 1 in the sorts: 1 is the index, 2 the artist and title run together,
    // 3 the key and 4 the state.
    std::string line = Format("%*d", width, static_cast<int>(i));
    line += FieldSeparator;
    line += item.Artist;
    line += TitleWithoutNumber(item.Track);
    line += FieldSeparator;
    line += item.Key;
    line += FieldSeparator;
    line += IntToStr(item.State);
    line += FieldSeparator;
    lines->Add(std::move(line));
  }
  lines->EndUpdate();
  return lines;
}

} // namespace

bool TPlayList::NoDups(bool playingFromPlaylist) {
  // Fewer than two items cannot hold a duplicate.
  if (FLibrary.InPump() || Count() < 2) return false;
  const bool large = Count() >= 501;
  if (large) TempMessage(RemovingDuplicatesText, LongMessageSeconds);
  // Taken before the rebuild, so the playing track can be found again afterwards.
  const std::string currentKey = FLibrary.CurrentKey();
  {
    TOperation op(*this);
    std::unique_ptr<TStringList> work = DupWorkLines(FItems, FLibrary);
    // Sorted on field 2 (artist and title), then on field 1, the padded index, which puts the
    // lines back in list order.
    FLibrary.SortByField(*work, 2, true, true);
    FLibrary.SortByField(*work, 1, false, false);
    // The old items go; the new ones are built from the work lines that remain.
    DoSoftClear();
    FItems.reserve(static_cast<std::size_t>(work->Count()));
    for (std::int32_t i = 0; i < work->Count(); ++i) {
      FLibrary.ProcessOtherMessages(100);
      TPlayListItem item;
      // Only the key and state come from the work line; DoRefreshDisplay refills the texts from
      // the library.
      item.Key = GetField((*work)[i], 3);
      item.State = static_cast<TPlayState>(StrToInt(FieldView((*work)[i], 4)));
      FItems.push_back(std::move(item));
    }
    work.reset();
    DoRefreshDisplay();
    DoGetStats();
    // The playing track is found by its key; if it is not found, the index is -1.
    FPlayListIndex = LocateItemInPlayList(0, currentKey);
    if (FPlayListIndex >= 0) {
      if (playingFromPlaylist) ShowPosition();
      FItems[static_cast<std::size_t>(FPlayListIndex)].State = psPlaying;
      // Marked as playing and shown without being selected.
      ShowItem(FPlayListIndex, false);
    }
  }
  if (large && !FItems.empty()) TempMessage(DuplicatesRemovedText, 2);
  return true;
}

// ---- Adding --------------------------------------------------------------------------

void TPlayList::DoAddItem(std::int32_t record) {
  TPlayListItem item;
  // Only the key is stored; the line's texts are filled separately by DoFillLine.
  item.Key = GetField(FLibrary.Database()[record], rfKey);
  FItems.push_back(std::move(item));
  ListChanged();
}

bool TPlayList::AddItemToPlayList(std::int32_t record) {
  if (FLibrary.InPump() || record < 0 || record >= FLibrary.RecordCount()) return false;
  TOperation op(*this);
  DoAddItem(record);
  return true;
}

std::int32_t TPlayList::DoAddItems(const std::string& name, std::int32_t first, std::int32_t weight,
                                   std::int32_t last, const TRecordTest& test) {
  const std::int32_t n = Count();
  // Read before adding, because whether this call appends or replaces decides the texts.
  const bool appending = FAddingToPlayList;
  // Long when the list already holds over 3 000 items or the weight is 301 or more. Only then does
  // a progress message show, and it is cleared after the loop.
  const bool longAdd = n > 3000 || weight >= 301;
  if (longAdd) TempMessage(LongAddText(name, appending), LongMessageSeconds);
  const std::int32_t step = AddPumpStep(n);
  // The pump never re-sorts the library (that command waits), but a bound
  // read once could still outlive a change: ask each time.
  for (std::int32_t i = std::max(first, 0); i <= last && i < FLibrary.RecordCount(); ++i) {
    FLibrary.ProcessOtherMessages(step);
    // Only records whose test answers exactly 1 are added; with no test, nothing is added.
    if (!test || test(i) != 1) continue;
    DoAddItem(i);
    // The new line is filled from record i at once, without a key lookup.
    DoFillLine(Count() - 1, i);
  }
  DoGetStats();
  if (longAdd) TempMessage("", 0);
  // Counted against the list size before the loop.
  const std::int32_t added = Count() - n;
  if (added > 0) TempMessage(AddedText(name, appending), 2);
  DoEndAdd(n);
  return added;
}

void TPlayList::DoEndAdd(std::int32_t before) {
  // When nothing was added, the end mark and the appending mark stay as they were.
  if (Count() == before) return;
  if (FEndOfPlayList) {
    // At the end of the list, the index goes to the last old item, just before the first one
    // added. For example, with 10 items and 5 added, the index becomes 9.
    FPlayListIndex = before - 1;
    FEndOfPlayList = false;
  }
  // Later adds count as appending until a replace clears this mark.
  FAddingToPlayList = true;
}

bool TPlayList::AddItemsToPlayList(const std::string& name, std::int32_t first, std::int32_t weight,
                                   std::int32_t last, const TRecordTest& test) {
  if (FLibrary.InPump()) return false;
  TOperation op(*this);
  // True only when at least one item was added.
  return DoAddItems(name, first, weight, last, test) > 0;
}

bool TPlayList::ReplacePlayList(const std::string& name, std::int32_t first, std::int32_t weight,
                                std::int32_t last, const TRecordTest& test) {
  if (FLibrary.InPump()) return false;
  TOperation op(*this);
  // The list is cleared and marked as not appending before the add, so the texts speak of a
  // replacement.
  DoSoftClear();
  FRestartFromTop = true;
  FAddingToPlayList = false;
  DoAddItems(name, first, weight, last, test);
  // True even when the test matched nothing and the list stays empty.
  return true;
}

// ---- Line texts and statistics -------------------------------------------------------

void TPlayList::DoFillLine(std::int32_t line, std::int32_t record) {
  TPlayListItem& item = FItems[static_cast<std::size_t>(line)];
  // A key not in the library (record -1) only zeroes the seconds. The other texts stay, and no
  // line notice is sent.
  if (record < 0) {
    item.Seconds = 0;
    return;
  }
  const std::string& r = FLibrary.Database()[record];
  item.Artist = GetArtist(r);
  item.Album = GetField(r, rfAlbum);
  item.Track = GetField(r, rfTrack);
  item.Seconds = PlaySeconds(r);
  item.Duration = DurationSecondsText(item.Seconds);
  ItemChanged(line);
}

void TPlayList::DoRefreshLine(std::int32_t line) {
  // dbKeyToIndex gives -1 when the key is no longer in the library.
  DoFillLine(line, FLibrary.dbKeyToIndex(FItems[static_cast<std::size_t>(line)].Key));
}

bool TPlayList::RefreshPlayListLine(std::int32_t line) {
  if (FLibrary.InPump() || line < 0 || line >= Count()) return false;
  TOperation op(*this);
  DoRefreshLine(line);
  return true;
}

void TPlayList::DoRefreshDisplay() {
  for (std::int32_t i = 0; i < Count(); ++i) {
    FLibrary.ProcessOtherMessages(100);
    DoRefreshLine(i);
  }
}

bool TPlayList::RefreshPlayListDisplay() {
  if (FLibrary.InPump()) return false;
  TOperation op(*this);
  DoRefreshDisplay();
  return true;
}

void TPlayList::DoInsertNumbers() {
  for (std::int32_t i = 0; i < Count(); ++i) {
    FLibrary.ProcessOtherMessages(100);
    // The caption is the line's number, from PlayListNumber.
    FItems[static_cast<std::size_t>(i)].Caption = PlayListNumber(i);
  }
  // Always a whole-list notice, even when no caption changed.
  ListChanged();
}

bool TPlayList::InsertPlayListNumbers() {
  if (FLibrary.InPump()) return false;
  TOperation op(*this);
  DoInsertNumbers();
  return true;
}

void TPlayList::DoDisplayTotalTime() {
  // The seconds are summed in 64 bits.
  std::int64_t seconds = 0;
  for (const TPlayListItem& item : FItems) seconds += item.Seconds;
  std::string text = TotalTimeText(seconds);
  // An unchanged text sends no notice.
  if (text == FTotalPlayingTimeText) return;
  FTotalPlayingTimeText = std::move(text);
  StatsChanged();
}

bool TPlayList::DisplayTotalPlayListTime() {
  if (FLibrary.InPump()) return false;
  TOperation op(*this);
  DoDisplayTotalTime();
  return true;
}

void TPlayList::DoGetStats() {
  // Renews the track count, the now-playing text, the total time and the numbers in turn; inside
  // an operation each notice is only recorded.
  std::string tracks = IntToStr(Count());
  if (tracks != FTotalTracksText) {
    FTotalTracksText = std::move(tracks);
    StatsChanged();
  }
  SetNowPlayingText(NowPlayingCountText(FNowPlayingText, Count()));
  DoDisplayTotalTime();
  DoInsertNumbers();
}

bool TPlayList::GetPlayListStats() {
  if (FLibrary.InPump()) return false;
  TOperation op(*this);
  DoGetStats();
  return true;
}

// ---- Modes ---------------------------------------------------------------------------

void TPlayList::DoPressRepeat() {
  // Toggles repeat. If the list has items and its end was reached, the states are reset so a new
  // round starts.
  SetRepeatOn(!FRepeatOn);
  if (FItems.empty()) return;
  if (FEndOfPlayList) DoReset();
  FEndOfPlayList = false;
}

void TPlayList::DoPressShuffle() { SetShuffleOn(!FShuffleOn); }

bool TPlayList::PressRepeat() {
  if (FLibrary.InPump()) return false;
  TOperation op(*this);
  DoPressRepeat();
  return true;
}

bool TPlayList::PressShuffle() {
  if (FLibrary.InPump()) return false;
  // No operation is opened: toggling shuffle touches no item, and its notice is sent at once.
  DoPressShuffle();
  return true;
}

// ---- Restart playlist ----------------------------------------------------------------

bool TPlayList::SaveCurrentPlayList() {
  // An empty list is not saved, and the file keeps its last content.
  if (FLibrary.InPump() || FItems.empty()) return false;
  TOperation op(*this);
  // At the end of the list the states are reset first, so the file holds a fresh round.
  if (FEndOfPlayList) DoReset();
  TRestartPlayList list;
  list.Index = FPlayListIndex;
  list.TotalTime = FTotalPlayingTimeText;
  list.TotalTracks = FTotalTracksText;
  list.RepeatOn = FRepeatOn;
  list.ShuffleOn = FShuffleOn;
  list.Entries.reserve(FItems.size());
  // Only the key and state are kept for each item; on load the texts come from the library.
  for (const TPlayListItem& item : FItems) list.Entries.push_back({item.Key, item.State});
  const std::string text = FormatRestartPlayList(list);
  WriteFileAtomically(UserFile(FLibrary.Folder(), RestartPlayListFileName), text.data(),
                      static_cast<std::int64_t>(text.size()));
  return true;
}

void TPlayList::DoTakeModes(std::optional<bool> repeatOn, std::optional<bool> shuffleOn) {
  // Modes are taken only into an empty list; appending to a list in use keeps its modes.
  if (!FItems.empty()) return;
  // A mode is pressed only when it differs from the current one; an absent optional leaves that
  // mode alone.
  if (repeatOn && *repeatOn != FRepeatOn) DoPressRepeat();
  if (shuffleOn && *shuffleOn != FShuffleOn) DoPressShuffle();
}

std::int32_t TPlayList::DoAppendKey(std::string_view key) {
  const std::int32_t record = FLibrary.dbKeyToIndex(key);
  // A key not in the library adds nothing and returns -1.
  if (record < 0) return -1;
  DoAddItem(record);
  // The record is at hand: its line is filled now rather than found again.
  DoFillLine(Count() - 1, record);
  return record;
}

bool TPlayList::LoadRestartLines(const TStringList& lines, const std::string& fileName) {
  TRestartPlayList list;
  if (!ParseRestartPlayList(lines, fileName, list, OnEvent)) {
    // A file that parses to nothing is logged, and nothing is added.
    Event(ExtractFileName(fileName) + " is empty: nothing restored");
    return false;
  }
  DoTakeModes(list.RepeatOn, list.ShuffleOn);
  FItems.reserve(FItems.size() + list.Entries.size());
  std::size_t missing = 0;
  for (const TRestartEntry& entry : list.Entries) {
    // Unknown keys are counted and skipped; the rest are appended in file order.
    const std::int32_t record = DoAppendKey(entry.Key);
    if (record < 0) {
      ++missing;
      continue;
    }
    // A record marked "n" in its available field gets psNotAvailable instead of its saved state.
    const bool available = FieldView(FLibrary.Database()[record], rfAvailable) != "n";
    FItems.back().State = available ? static_cast<TPlayState>(entry.State) : psNotAvailable;
  }
  // One event covers all missing keys, giving their count and the file's entry count.
  if (missing > 0) Event(TracksNotInLibraryText(ExtractFileName(fileName), missing, list.Entries.size()));
  FEndOfPlayList = false;
  // A saved index past the new end falls back to 0: index 12 with 10 items restored picks 0. An
  // empty list picks -1.
  FPickIndex = list.Index > Count() - 1 ? 0 : list.Index;
  if (FItems.empty()) FPickIndex = -1;
  DoGetStats();
  return true;
}

bool TPlayList::LoadPlayList(const std::string& fileName) {
  if (FLibrary.InPump()) return false;
  TStringList lines;
  // Read before the operation opens, so a missing or unreadable file changes nothing. The file's
  // items are appended to the current list.
  if (ReadUserFile(fileName, lines, OnEvent) != ufRead) return false;
  TOperation op(*this);
  return LoadRestartLines(lines, fileName);
}

bool TPlayList::ResumePlaying() {
  if (FLibrary.InPump()) return false;
  const std::string fileName = UserFile(FLibrary.Folder(), RestartPlayListFileName);
  TStringList lines;
  if (ReadUserFile(fileName, lines, OnEvent) != ufRead) return false;
  // The restoring message shows only once the file has been read.
  TempMessage(RestoringPlayListText, 2);
  TOperation op(*this);
  // The list is emptied before loading, so the file's modes apply.
  DoSoftClear();
  FRestartFromTop = true;
  if (OnStopPlaying) OnStopPlaying(1000);
  LoadRestartLines(lines, fileName);
  // True once the file was read, whatever the parse found.
  return true;
}

std::int32_t TPlayList::AddKeysToPlayList(const std::vector<std::string>& keys, std::optional<bool> repeatOn,
                                          std::optional<bool> shuffleOn) {
  // In the pump nothing is added, and 0 is returned.
  if (FLibrary.InPump()) return 0;
  TOperation op(*this);
  return DoAppendKeys(keys, repeatOn, shuffleOn);
}

std::int32_t TPlayList::ReplaceWithKeys(const std::vector<std::string>& keys, std::optional<bool> repeatOn,
                                        std::optional<bool> shuffleOn) {
  if (FLibrary.InPump()) return 0;
  TOperation op(*this);
  // The list is emptied first, so the given modes are taken.
  DoSoftClear();
  FRestartFromTop = true;
  FAddingToPlayList = false;
  return DoAppendKeys(keys, repeatOn, shuffleOn);
}

std::int32_t TPlayList::DoAppendKeys(const std::vector<std::string>& keys, std::optional<bool> repeatOn,
                                     std::optional<bool> shuffleOn) {
  const std::int32_t before = Count();
  DoTakeModes(repeatOn, shuffleOn);
  FItems.reserve(FItems.size() + keys.size());
  // Keys not in the library are skipped without any event.
  for (const std::string& key : keys) DoAppendKey(key);
  DoEndAdd(before);
  DoGetStats();
  // The number of items added.
  return Count() - before;
}
