// Keyboard control of the jukebox: window-wide keys while no list holds
// them (the tables of KeyCommands), and the lists' own keys.

#include "app/forms/MainForm.h"

#include "app/play/KeyCommands.h"
#include "app/play/PlayList.h"
#include "controls/KoBmpBtn.h"
#include "controls/KoButton.h"
#include "controls/KoMixSld.h"
#include "controls/KoSlider.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/KeyCodes.h"

namespace {

// Translates the GUI's shift state into the key tables' modifiers. Only Shift, Alt and Ctrl carry
// over; mouse-button flags are dropped. For example, ssShift plus ssCtrl gives kmShift plus
// kmCtrl.
TKeyModifiers ModifiersOf(TShiftState shift) {
  TKeyModifiers modifiers;
  if (shift.Contains(ssShift)) modifiers.Include(kmShift);
  if (shift.Contains(ssAlt)) modifiers.Include(kmAlt);
  if (shift.Contains(ssCtrl)) modifiers.Include(kmCtrl);
  return modifiers;
}

// Flips the button's down state before its click handler runs. That handler reads Down(), so a key
// acts exactly as a press of the button would.
void ToggleDown(TKoSpeedButton& button) { button.SetDown(!button.Down()); }

} // namespace

// A press on the player's own buttons gives the keys back to the window at once.
void TMainForm::KeysToWindowMouseDown(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  // The lists set FKeyHoldOff to ListKeyHoldOff on each key or press; here it is cleared.
  FKeyHoldOff = 0;
}

// A fresh snapshot is taken for every key. Selection keeps its default here; only the list
// handlers fill it in.
TKeyState TMainForm::KeyState() const {
  TKeyState state;
  state.KeyHoldOff = FKeyHoldOff;
  state.ResumeOnFirstPlay = FResumeOnFirstPlay;
  state.SliderFocused = ActiveControl() == TrackPosSlider;
  state.LibraryShowing = CDLibraryPanel->Visible();
  state.TrackInfoShowing = TrackInfoShowing();
  return state;
}

// When the table swallows the key, it is zeroed so it goes no further. The command runs whether or
// not the key was swallowed, and kcNone does nothing.
void TMainForm::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState Shift) {
  const TKeyAction action = WindowKeyDown(Key, ModifiersOf(Shift), KeyState());
  if (action.Swallowed) Key = 0;
  RunKeyCommand(action.Command);
}

// The same path as FormKeyDown, but for typed characters, which have no modifiers to pass.
void TMainForm::FormKeyPress(TObject*, char32_t& Key) {
  const TKeyAction action = WindowKeyPress(Key, KeyState());
  if (action.Swallowed) Key = 0;
  RunKeyCommand(action.Command);
}

// Each command runs the same handler a click would, with that control as the sender. As a result,
// keys and mouse share one path.
void TMainForm::RunKeyCommand(TKeyCommand command) {
  switch (command) {
  case kcNone: break;
  case kcPauseResume: PauseButtonClick(PauseButton); break;
  // As a press of the power switch itself.
  case kcSwitchOff: PowerSwitch->Click(); break;
  // Focus is moved only when the slider can take it.
  case kcFocusPositionSlider:
    if (TrackPosSlider->CanFocus()) TrackPosSlider->SetFocus();
    break;
  // Steps one slider position per key; any range limit is the slider's own.
  case kcVolumeUp: MasterVolumeSlider->SetPosition(MasterVolumeSlider->Position() + 1); break;
  case kcVolumeDown: MasterVolumeSlider->SetPosition(MasterVolumeSlider->Position() - 1); break;
  case kcPreviousTrack: PrevButtonClick(PrevButton); break;
  case kcNextTrack: NextButtonClick(NextButton); break;
  case kcPlay: PlayButtonClick(PlayButton); break;
  case kcHelp: ToggleHelp(); break;
  case kcEditCurrentTrack: EditCurrentTrackBtnClick(EditCurrentTrackBtn); break;
  case kcSizeButton: SetSizeBtnClick(SetSizeBtn); break;
  // Refused during library work; otherwise the playlist is reset before playing resumes.
  case kcResumePlayList:
    if (RefusedForLibraryWork()) break;
    FPlayList->ResetPlayList();
    ResumePlaying();
    break;
  case kcShowPlayList: ShowPlayList(); break;
  case kcShowLibrary: ShowLibrary(); break;
  case kcFilterSettings: FilterBtnClick(FilterBtn); break;
  case kcToggleFilter:
    ToggleDown(*FilterOnOffBtn);
    FilterOnOffBtnClick(FilterOnOffBtn);
    break;
  case kcToggleEditMode:
    ToggleDown(*EditModeBtn);
    EditModeBtnClick(EditModeBtn);
    break;
  case kcToggleShowAll:
    ToggleDown(*ShowAllBtn);
    ShowAllBtnClick(ShowAllBtn);
    break;
  // The playlist commands pass PlayListView as the sender.
  case kcPlaySelected: PlaySelectedBtnClick(PlayListView); break;
  case kcDeleteTrack: DeleteTrackBtnClick(PlayListView); break;
  case kcClearPlayList: ClearPlayListBtnClick(PlayListView); break;
  case kcPromoteTrack: PromoteBtnClick(PlayListView); break;
  case kcDemoteTrack: DemoteBtnClick(PlayListView); break;
  case kcPlayListTrackInfo: PlayListItemTrackInfo(); break;
  // Starts an in-place edit of the selected saved playlist's name; nothing happens when none is
  // selected.
  case kcRenameSavedPlayList:
    if (TListItem* item = PlayListNamesView->Selected()) item->EditCaption();
    break;
  case kcDeleteSavedPlayList: DeleteButtonClick(PlayListNamesView); break;
  case kcAddSavedPlayList: AddtoButtonClick(PlayListNamesView); break;
  case kcLoadSavedPlayList: LoadButtonClick(PlayListNamesView); break;
  }
}

// ---- The lists' keys -------------------------------------------------------------------------

void TMainForm::PlayListViewKeyDown(TObject*, std::uint16_t& Key, TShiftState Shift) {
  // Set before the snapshot is taken, so the table already sees the list's hold-off.
  FKeyHoldOff = ListKeyHoldOff;
  TKeyState state = KeyState();
  // Tells the table whether a playlist item is selected.
  state.Selection = PlayListView->Selected() != nullptr;
  const TKeyAction action = PlayListKeyDown(Key, ModifiersOf(Shift), state);
  if (action.Swallowed) Key = 0;
  RunKeyCommand(action.Command);
}

void TMainForm::PlayListNamesViewKeyDown(TObject*, std::uint16_t& Key, TShiftState Shift) {
  // Set even when a name is being edited, so typing a name also holds off the window's keys.
  FKeyHoldOff = ListKeyHoldOff;
  // Keys typed into a name being edited are the name's.
  if (PlayListNamesView->IsEditing()) return;
  TKeyState state = KeyState();
  state.Selection = PlayListNamesView->Selected() != nullptr;
  const TKeyAction action = SavedPlayListsKeyDown(Key, ModifiersOf(Shift), state);
  if (action.Swallowed) Key = 0;
  RunKeyCommand(action.Command);
}

// "|" separates a record's fields: no caption may hold it.
void TMainForm::LibraryListKeyPress(TObject*, char32_t& Key) {
  FKeyHoldOff = ListKeyHoldOff;
  if (LibraryListSwallows(Key)) Key = 0;
}

// Edit mode: F2 renames, the blank puts the item into the view or out of
// it. Otherwise Enter adds the item to the playlist (when it passes the
// view) and the blank shows what it holds. F3 opens the first track's
// information.
void TMainForm::ArtistListKeyDown(TObject*, std::uint16_t& Key, TShiftState Shift) {
  FKeyHoldOff = ListKeyHoldOff;
  TListItem* item = ArtistList->Selected();
  if (item == nullptr) return;
  // Edit-mode keys come first; when one was handled, nothing else applies.
  if (LibraryListEditKey(*ArtistList, Key, Shift, [this] { ToggleArtistSelectedStatus(); })) return;
  // Enter without Shift adds the artist and lists its albums, but only for rows whose state
  // picture is not 0. Only this path swallows Enter; Shift+Enter passes on.
  if (!FLibraryEditMode && Key == VK_RETURN && !Shift.Contains(ssShift) && item->StateIndex() != 0) {
    Key = 0;
    AddSelectedArtistToPlayList();
    ShowSelectedArtistsAlbums();
  } else if (!FLibraryEditMode && Key == VK_SPACE) {
    ShowSelectedArtistsAlbums();
  }
  // F3 is checked after the other keys and also applies in edit mode, because LibraryListEditKey
  // handles only F2 and Space.
  if (Key == VK_F3) FirstTrackInfo(Key);
}

void TMainForm::AlbumListKeyDown(TObject*, std::uint16_t& Key, TShiftState Shift) {
  FKeyHoldOff = ListKeyHoldOff;
  TListItem* item = AlbumList->Selected();
  if (item == nullptr) return;
  if (LibraryListEditKey(*AlbumList, Key, Shift, [this] { ToggleAlbumSelectedStatus(); })) return;
  // The same as for artists, but the album's cover is shown as well.
  if (!FLibraryEditMode && Key == VK_RETURN && !Shift.Contains(ssShift) && item->StateIndex() != 0) {
    Key = 0;
    AddSelectedAlbumToPlayList();
    ShowSelectedAlbumsTracks();
    DisplaySelectedAlbumsCDCover();
  } else if (!FLibraryEditMode && Key == VK_SPACE) {
    ShowSelectedAlbumsTracks();
    DisplaySelectedAlbumsCDCover();
  }
  if (Key == VK_F3) FirstTrackInfo(Key);
}

void TMainForm::TrackListKeyDown(TObject*, std::uint16_t& Key, TShiftState Shift) {
  FKeyHoldOff = ListKeyHoldOff;
  TListItem* item = TrackList->Selected();
  if (item == nullptr) return;
  if (LibraryListEditKey(*TrackList, Key, Shift, [this] { ToggleTrackSelectedStatus(); })) return;
  // Shift+Enter plays the track now through the double-click handler and swallows the key. Plain
  // Enter adds the track and leaves the key as it is.
  if (!FLibraryEditMode && Key == VK_RETURN && item->StateIndex() != 0) {
    if (Shift.Contains(ssShift)) {
      Key = 0;
      TrackListDblClick(TrackList);
    } else {
      AddSelectedTrackToPlayList();
    }
  }
  // item->Index() indexes FTrackItems. This holds because the fill methods add one row per item,
  // in the same order.
  if (Key == VK_F3 && !TrackInfoShowing()) {
    Key = 0;
    DisplayTrackInfo(1, FTrackItems[static_cast<std::size_t>(item->Index())].Record);
  }
}

// The edit-mode keys of a library list; true when the key was one.
template <class TToggle>
bool TMainForm::LibraryListEditKey(TListView& list, std::uint16_t& Key, TShiftState Shift, TToggle toggle) {
  // Outside edit mode no key counts as an edit key.
  if (!FLibraryEditMode) return false;
  // Renaming is offered only on lists that are not read-only.
  if (Key == VK_F2 && !list.ReadOnly()) {
    Key = 0;
    if (TListItem* item = list.Selected()) item->EditCaption();
    return true;
  }
  // Space without Shift, and not while a caption is being edited, toggles the item and is
  // swallowed.
  if (Key == VK_SPACE && !Shift.Contains(ssShift) && !list.IsEditing()) {
    Key = 0;
    toggle();
    return true;
  }
  return false;
}

// F3 on an artist or album: the first of its tracks, selected, in the
// information window.
void TMainForm::FirstTrackInfo(std::uint16_t& Key) {
  // Nothing happens when the information window is already open or no tracks are listed, and the
  // key is then left as it is.
  if (TrackInfoShowing() || TrackList->Items()->Count() == 0 || FTrackItems.empty()) return;
  Key = 0;
  // The first row is selected, scrolled into view and focused, so the window and the list agree.
  TrackList->SetItemIndex(0);
  TrackList->Items()->Item(0)->MakeVisible(false);
  if (TrackList->CanFocus()) TrackList->SetFocus();
  DisplayTrackInfo(1, FTrackItems.front().Record);
}

// F3 on the playlist: the item's record in the information window.
void TMainForm::PlayListItemTrackInfo() {
  // SelectedIndex is negative when nothing is selected.
  const std::int32_t selected = SelectedIndex(*PlayListView);
  if (selected < 0) return;
  PlayListView->SetItemIndex(selected);
  PlayListView->Items()->Item(selected)->MakeVisible(false);
  if (PlayListView->CanFocus()) PlayListView->SetFocus();
  // Maps the playlist item's key to its library record; a negative result means no record, and
  // nothing is shown.
  const std::int32_t record = FLibrary->dbKeyToIndex(FPlayList->Items(selected).Key);
  if (record >= 0) DisplayTrackInfo(3, record);
}
