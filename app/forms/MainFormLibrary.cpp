// The main window's library side: the 32 view buttons and their names, the
// filter buttons, the artist, album and track lists filled from the library
// view model, and adding library ranges to the playlist.

#include "app/forms/MainForm.h"

#include "app/forms/FilterForm.h"
#include "app/forms/HelpForm.h"
#include "app/library/GenreList.h"
#include "app/library/LibraryDb.h"
#include "app/library/ViewNames.h"
#include "app/play/KeyCommands.h"
#include "app/play/PlayList.h"
#include "controls/KoBmpBtn.h"
#include "controls/KoButton.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace {

// The view buttons scroll by this much per arrow click.
constexpr std::int32_t kButtonScroll = 64;
// Above this a view is added only when the user says so.
constexpr std::int64_t kLongViewSeconds = 36000;
// Asked in CurrentViewNameMouseUp when the view runs longer than kLongViewSeconds, which is 36000
// s, or 10 hours.
constexpr const char* kLongViewQuestion =
    "You are about to add more than\r10 hours of music to the Playlist.\rAre you sure you want to do this?";
// The weights of the ranges added by a right press.
constexpr std::int32_t kArtistWeight = 100;
// These are the weight arguments that AddRange passes on; adding the whole view passes its track
// count instead.
constexpr std::int32_t kAlbumWeight = 20;
constexpr std::int32_t kTrackWeight = 1;
// The leftmost pixels of a row hold its state picture.
constexpr std::int32_t kStatePictureWidth = 16;

// Appends a row with its caption and state picture. The row is returned so that track rows can add
// their duration column.
TListItem* AddRow(TListView& list, const std::string& caption, std::int32_t image) {
  TListItem* item = list.Items()->Add();
  item->SetCaption(caption);
  item->SetStateIndex(image);
  return item;
}

// An artist's or album's state picture from what of its run is in the view
// now, after one of its tracks or albums went into the view or out of it.
template <class TItem>
void ShowRunImage(const TLibraryView& view, TListView& list, std::vector<TItem>& items, std::int32_t index,
                  std::int32_t TItem::*first, std::int32_t TItem::*last) {
  // An index that is negative or past either the items or the list's rows is ignored, for example
  // -1 when no parent row is listed.
  if (index < 0 || index >= static_cast<std::int32_t>(items.size()) || index >= list.Items()->Count()) return;
  TItem& item = items[static_cast<std::size_t>(index)];
  // The range given by the two member pointers (ArtFI/ArtLI or AlbFI/AlbLI) is tested against the
  // current view. The stored image and the row's picture are then both updated.
  item.ImageIndex = GetPropImageNo(view.TestRange(item.*first, item.*last, view.CurrentView()));
  (*list.Items())[index]->SetStateIndex(item.ImageIndex);
}

} // namespace

// Every other method of this file reads these pointers, so this must run first. The same applies
// to SetLibraryColumns and LoadUserNames, which use the lists and buttons.
void TMainForm::FindLibraryComponents() {
  CDLibraryPanel = LayoutPart<TPanel>(*this, "CDLibraryPanel");
  UserButtonWindow = LayoutPart<TPanel>(*this, "UserButtonWindow");
  UserButtonContainer = LayoutPart<TPanel>(*this, "UserButtonContainer");
  UsersLeft = LayoutPart<TKoSpeedButton>(*this, "UsersLeft");
  UsersRight = LayoutPart<TKoSpeedButton>(*this, "UsersRight");
  CurrentViewName = LayoutPart<TKoBitmapButton>(*this, "CurrentViewName");
  ShowAllBtn = LayoutPart<TKoSpeedButton>(*this, "ShowAllBtn");
  FilterOnOffBtn = LayoutPart<TKoSpeedButton>(*this, "FilterOnOffBtn");
  FilterBtn = LayoutPart<TKoSpeedButton>(*this, "FilterBtn");
  EditModeBtn = LayoutPart<TKoSpeedButton>(*this, "EditModeBtn");
  EditCurrentTrackBtn = LayoutPart<TKoSpeedButton>(*this, "EditCurrentTrackBtn");
  KoLabel2 = LayoutPart<TLabel>(*this, "KoLabel2");
  LibraryStats = LayoutPart<TLabel>(*this, "LibraryStats");
  ButtonEdit = LayoutPart<TEdit>(*this, "ButtonEdit");
  ArtistList = LayoutPart<TListView>(*this, "ArtistList");
  AlbumList = LayoutPart<TListView>(*this, "AlbumList");
  TrackList = LayoutPart<TListView>(*this, "TrackList");
  // What edit mode gives back when it ends.
  FListColour = ArtistList->Color();
  FListFontColour = ArtistList->Font()->Color();
  AlbumListCaption = LayoutPart<TLabel>(*this, "AlbumListCaption");
  TrackListCaption = LayoutPart<TLabel>(*this, "TrackListCaption");
  LibraryImages = LayoutPart<TImageList>(*this, "LibraryImages");
  TrackImages = LayoutPart<TImageList>(*this, "TrackImages");
  LibraryImages->LoadStripFromResourceName("LIBRARYSTATES", clFuchsia);
  TrackImages->LoadStripFromResourceName("TRACKSTATES", clFuchsia);
  // The view buttons are the container's speed buttons in layout order.
  UserButtons.clear();
  // The button at index k stands for view k+1. ViewOfButton and LoadUserNames both rely on this
  // numbering.
  for (std::int32_t i = 0; i < UserButtonContainer->ControlCount(); ++i)
    if (auto* button = dynamic_cast<TKoSpeedButton*>(UserButtonContainer->Controls(i))) UserButtons.push_back(button);
}

// Example: for a track list 400 wide, the name column gets 400-24-60=316 and the time column 60.
void TMainForm::SetLibraryColumns() {
  // Room for the vertical scroll bar; the track list's time column beside its names.
  constexpr std::int32_t kScrollBar = 24;
  constexpr std::int32_t kTimeColumn = 60;
  ArtistList->AddColumn()->SetWidth(ArtistList->Width() - kScrollBar);
  AlbumList->AddColumn()->SetWidth(AlbumList->Width() - kScrollBar);
  TrackList->AddColumn()->SetWidth(TrackList->Width() - kScrollBar - kTimeColumn);
  TrackList->AddColumn()->SetWidth(kTimeColumn);
}

// Gives 1-based view numbers, so the third button gives 3. A sender that is not a view button
// gives 0, which callers treat as nothing to do.
std::int32_t TMainForm::ViewOfButton(TObject* button) const {
  const auto at = std::find(UserButtons.begin(), UserButtons.end(), button);
  return at == UserButtons.end() ? 0 : static_cast<std::int32_t>(at - UserButtons.begin()) + 1;
}

// ---- Genres and view names ---------------------------------------------------------------

void TMainForm::SetDefaultGenre() { FGenres->SetDefaultGenre(FUserFilesDir); }

// Names load from the user files folder. Each button gets the name of view k+1, then the current
// view's button is set down and its name shown.
void TMainForm::LoadUserNames() {
  FViewNames->Load(FUserFilesDir);
  for (std::size_t k = 0; k < UserButtons.size(); ++k)
    UserButtons[k]->SetCaption(FViewNames->Name(static_cast<std::int32_t>(k) + 1));
  ShowViewButtonDown();
  CurrentViewName->SetCaption(FViewNames->CurrentViewName(FView->CurrentView()));
}

// A view numbered above the button count leaves every button as it is.
void TMainForm::ShowViewButtonDown() {
  const std::int32_t view = FView->CurrentView();
  if (view <= static_cast<std::int32_t>(UserButtons.size())) UserButtons[view - 1]->SetDown(true);
}

// A failed save is reported rather than thrown on, so an edit that ends never aborts on a file
// error.
void TMainForm::SaveUserNames() {
  try {
    FViewNames->Save(FUserFilesDir);
  } catch (const std::exception& e) {
    ReportSaveFailure(std::string(UserNamesFileName) + " could not be saved: " + e.what());
  }
}

// ---- The lists -----------------------------------------------------------------------------

bool TMainForm::LoadView() {
  // Nothing loads after switch-off. An ignored load keeps the previous answer: the lists stand and
  // the result says whether they hold anything.
  if (FSwitchedOff) return false;
  TScreenCursorGuard hourglass;
  const TViewLoad load = FView->LoadView();
  if (load.Ignored) return !FDatabaseEmpty;
  ShowEditDataBase();
  // FDatabaseEmpty records the result of the last load that actually ran.
  FDatabaseEmpty = !load.Loaded;
  if (!load.Loaded) {
    // Nothing of a library emptied (by a scan's cleanup) stays listed.
    FillArtistList(load);
    for (const char* text : EmptyLibraryMessages) WriteMessage(text, 0);
    return false;
  }
  // Kept for CurrentViewNameMouseUp, which uses them for the long-view question and the weight.
  FViewTracks = load.TrackCount;
  FViewSeconds = load.Seconds;
  FillArtistList(load);
  LibraryStats->SetCaption(load.Stats);
  return true;
}

// Clears all three lists and their item vectors before refilling the artists in one update. When
// there are artists, the first is selected and its albums and tracks are listed; when there are
// none, everything stays empty.
void TMainForm::FillArtistList(const TViewLoad& load) {
  FArtistItems = load.Artists;
  for (TListView* list : {ArtistList, AlbumList, TrackList}) list->Items()->Clear();
  FAlbumItems.clear();
  FTrackItems.clear();
  // -1 means no artist or album is listed.
  FListedArtist = FListedAlbum = -1;
  AlbumListCaption->SetCaption("");
  TrackListCaption->SetCaption("");
  TListItems& items = *ArtistList->Items();
  items.BeginUpdate();
  for (const TArtistItem& artist : FArtistItems) AddRow(*ArtistList, artist.Caption, artist.ImageIndex);
  items.EndUpdate();
  if (items.Count() == 0) return;
  ArtistList->SetSelected(items[0]);
  ArtistList->SetItemFocused(items[0]);
  FillAlbumList(0);
}

// One load gives both the albums and the tracks to show. With exactly one album, its tracks are
// the ones listed, so FListedAlbum is 0; otherwise it is -1.
void TMainForm::FillAlbumList(std::int32_t artistItem) {
  if (artistItem < 0 || artistItem >= static_cast<std::int32_t>(FArtistItems.size())) return;
  const TAlbumListLoad load = FView->LoadAlbumList(FArtistItems[static_cast<std::size_t>(artistItem)], artistItem);
  FAlbumItems = load.Albums;
  FListedArtist = artistItem;
  FListedAlbum = FAlbumItems.size() == 1 ? 0 : -1;
  AlbumListCaption->SetCaption(load.Caption);
  TListItems& albums = *AlbumList->Items();
  albums.BeginUpdate();
  albums.Clear();
  for (const TAlbumItem& album : FAlbumItems) AddRow(*AlbumList, album.Caption, album.ImageIndex);
  albums.EndUpdate();
  FTrackItems = load.Tracks;
  TrackListCaption->SetCaption(load.TrackListCaption);
  TListItems& tracks = *TrackList->Items();
  tracks.BeginUpdate();
  tracks.Clear();
  // Each track row carries its duration as a sub-item, which shows in the second column set up by
  // SetLibraryColumns.
  for (const TTrackItem& track : FTrackItems) AddRow(*TrackList, track.Caption, track.ImageIndex)->SubItems()->Add(track.Duration);
  tracks.EndUpdate();
}

// Out-of-range indices, including -1 for no selection, are ignored. Only the track list and its
// caption change.
void TMainForm::FillTrackList(std::int32_t albumItem) {
  if (albumItem < 0 || albumItem >= static_cast<std::int32_t>(FAlbumItems.size())) return;
  const TAlbumItem& album = FAlbumItems[static_cast<std::size_t>(albumItem)];
  FTrackItems = FView->LoadTrackList1(album, albumItem);
  FListedAlbum = albumItem;
  TrackListCaption->SetCaption(album.Caption);
  TListItems& tracks = *TrackList->Items();
  tracks.BeginUpdate();
  tracks.Clear();
  for (const TTrackItem& track : FTrackItems) AddRow(*TrackList, track.Caption, track.ImageIndex)->SubItems()->Add(track.Duration);
  tracks.EndUpdate();
}

// A missing selection reaches FillAlbumList as a negative index, which it ignores.
void TMainForm::ShowSelectedArtistsAlbums() { FillAlbumList(SelectedIndex(*ArtistList)); }

void TMainForm::ShowSelectedAlbumsTracks() { FillTrackList(SelectedIndex(*AlbumList)); }

// ---- Mouse on the lists ----------------------------------------------------------------------

// The selected item into the current view, or out of it; what lists it
// shows its new share of the view.
void TMainForm::ToggleArtistSelectedStatus() {
  // Refused with no selection or during library work. ToggleInView returns the item's new state
  // picture, which is stored and shown.
  const std::int32_t selected = SelectedIndex(*ArtistList);
  if (selected < 0 || RefusedForLibraryWork()) return;
  TArtistItem& artist = FArtistItems[static_cast<std::size_t>(selected)];
  artist.ImageIndex = FView->ToggleInView(artist.ArtFI, artist.ArtLI, artist.ImageIndex);
  (*ArtistList->Items())[selected]->SetStateIndex(artist.ImageIndex);
  TrackInfoViewsChanged();
  // Refilling the albums updates their pictures to the artist's new share of the view.
  FillAlbumList(selected);
}

void TMainForm::ToggleAlbumSelectedStatus() {
  const std::int32_t selected = SelectedIndex(*AlbumList);
  if (selected < 0 || RefusedForLibraryWork()) return;
  TAlbumItem& album = FAlbumItems[static_cast<std::size_t>(selected)];
  album.ImageIndex = FView->ToggleInView(album.AlbFI, album.AlbLI, album.ImageIndex);
  (*AlbumList->Items())[selected]->SetStateIndex(album.ImageIndex);
  TrackInfoViewsChanged();
  FillTrackList(selected);
  // The album's artist row is recomputed, because its share of the view changed as well.
  ShowRunImage(*FView, *ArtistList, FArtistItems, album.ArtistItem, &TArtistItem::ArtFI, &TArtistItem::ArtLI);
}

void TMainForm::ToggleTrackSelectedStatus() {
  const std::int32_t selected = SelectedIndex(*TrackList);
  if (selected < 0 || RefusedForLibraryWork()) return;
  TTrackItem& track = FTrackItems[static_cast<std::size_t>(selected)];
  track.ImageIndex = FView->ToggleInView(track.Record, track.Record, track.ImageIndex);
  (*TrackList->Items())[selected]->SetStateIndex(track.ImageIndex);
  TrackInfoViewsChanged();
  // Both the album and the artist holding the track are recomputed; the track list itself is not
  // refilled.
  ShowRunImage(*FView, *AlbumList, FAlbumItems, track.AlbumItem, &TAlbumItem::AlbFI, &TAlbumItem::AlbLI);
  ShowRunImage(*FView, *ArtistList, FArtistItems, track.ArtistItem, &TArtistItem::ArtFI, &TArtistItem::ArtLI);
}

void TMainForm::AddSelectedTrackToPlayList() {
  const std::int32_t selected = SelectedIndex(*TrackList);
  if (selected < 0) return;
  const TTrackItem& track = FTrackItems[static_cast<std::size_t>(selected)];
  // A single track is a range of one record, with the track weight.
  AddRange(track.Caption, track.Record, kTrackWeight, track.Record);
}

void TMainForm::ArtistListMouseDown(TObject*, TMouseButton Button, TShiftState, std::int32_t X, std::int32_t) {
  FKeyHoldOff = ListKeyHoldOff;
  const std::int32_t selected = SelectedIndex(*ArtistList);
  if (selected < 0) return;
  // In edit mode, a left press within the state picture's 16 pixels toggles the artist. Any other
  // press lists its albums.
  if (FLibraryEditMode && Button == mbLeft && X < kStatePictureWidth)
    ToggleArtistSelectedStatus();
  else
    ShowSelectedArtistsAlbums();
  // After the albums are listed, a right press outside edit mode also adds the artist.
  if (Button == mbRight && !FLibraryEditMode) AddSelectedArtistToPlayList();
}

void TMainForm::AlbumListMouseDown(TObject*, TMouseButton Button, TShiftState, std::int32_t X, std::int32_t) {
  FKeyHoldOff = ListKeyHoldOff;
  const std::int32_t selected = SelectedIndex(*AlbumList);
  if (selected < 0) return;
  if (FLibraryEditMode && Button == mbLeft && X < kStatePictureWidth)
    ToggleAlbumSelectedStatus();
  else
    ShowSelectedAlbumsTracks();
  // The cover follows every press, whichever branch ran.
  DisplaySelectedAlbumsCDCover();
  if (Button == mbRight && !FLibraryEditMode) AddSelectedAlbumToPlayList();
}

void TMainForm::TrackListMouseDown(TObject*, TMouseButton Button, TShiftState, std::int32_t X, std::int32_t) {
  FKeyHoldOff = ListKeyHoldOff;
  const std::int32_t selected = SelectedIndex(*TrackList);
  if (selected < 0) return;
  if (FLibraryEditMode && Button == mbLeft && X < kStatePictureWidth) ToggleTrackSelectedStatus();
  // Presses other than a right press end here.
  if (Button != mbRight) return;
  // In edit mode a right press opens the track's information instead.
  if (FLibraryEditMode)
    DisplayTrackInfo(1, FTrackItems[static_cast<std::size_t>(selected)].Record);
  else if (!TrackInfoShowing())
    AddSelectedTrackToPlayList();
}

namespace {

// A list entered with items but no selection selects its first.
void SelectFirstOnEnter(TListView& list) {
  // Nothing happens when the list is empty or already has a selection.
  if (list.Items()->Count() == 0 || list.Selected() != nullptr) return;
  TListItem* first = (*list.Items())[0];
  list.SetSelected(first);
  list.SetItemFocused(first);
}

} // namespace

void TMainForm::ArtistListEnter(TObject*) { SelectFirstOnEnter(*ArtistList); }
void TMainForm::AlbumListEnter(TObject*) { SelectFirstOnEnter(*AlbumList); }
void TMainForm::TrackListEnter(TObject*) { SelectFirstOnEnter(*TrackList); }

// ---- Adding to the playlist ------------------------------------------------------------------

void TMainForm::AddRange(const std::string& name, std::int32_t first, std::int32_t weight, std::int32_t last) {
  // The view is captured when the add starts. Each record the playlist considers is tested against
  // that view through the predicate.
  if (RefusedForLibraryWork()) return;
  TScreenCursorGuard hourglass;
  const std::int32_t view = FView->CurrentView();
  FPlayList->AddItemsToPlayList(name, first, weight, last, [this, view](std::int32_t record) {
    return FView->TestRange(record, record, view).Status;
  });
}

void TMainForm::AddSelectedArtistToPlayList() {
  const std::int32_t selected = SelectedIndex(*ArtistList);
  if (selected < 0) return;
  const TArtistItem& artist = FArtistItems[static_cast<std::size_t>(selected)];
  AddRange(artist.Caption, artist.ArtFI, kArtistWeight, artist.ArtLI);
}

void TMainForm::AddSelectedAlbumToPlayList() {
  const std::int32_t selected = SelectedIndex(*AlbumList);
  if (selected < 0) return;
  const TAlbumItem& album = FAlbumItems[static_cast<std::size_t>(selected)];
  AddRange(album.Caption, album.AlbFI, kAlbumWeight, album.AlbLI);
}

void TMainForm::ReplaceWith(TListView& list) {
  const TListItem* item = list.Selected();
  // Refused whole: a skip to the next track without the new list would
  // start the old one again from its top.
  if (item == nullptr || item->StateIndex() == 0 || RefusedForLibraryWork()) return;
  // The order matters: the list is cleared softly, set to restart from its top and taken out of
  // adding mode before the new range goes in.
  FPlayList->SoftClearPlayList();
  FPlayList->SetRestartFromTop(true);
  FPlayList->SetAddingToPlayList(false);
  if (&list == ArtistList)
    AddSelectedArtistToPlayList();
  else
    AddSelectedAlbumToPlayList();
  // Skipping to the next track starts the new list.
  NextButtonClick(this);
}

void TMainForm::ReplacePlayListWithArtist() { ReplaceWith(*ArtistList); }
void TMainForm::ReplacePlayListWithAlbum() { ReplaceWith(*AlbumList); }

// ---- View buttons ----------------------------------------------------------------------------

void TMainForm::UserButtonClick(TObject* Sender) {
  const std::int32_t view = ViewOfButton(Sender);
  if (view == 0) return;
  // The lists would not follow: the view's button stays down.
  if (RefusedForLibraryWork()) {
    ShowViewButtonDown();
    return;
  }
  // The model changes first; the name and the lists then follow the new view.
  FView->SetCurrentView(view);
  CurrentViewName->SetCaption(FViewNames->CurrentViewName(view));
  LoadView();
}

void TMainForm::UserButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState, std::int32_t, std::int32_t) {
  const std::int32_t view = ViewOfButton(Sender);
  if (Button != mbRight || view == 0) return;
  // view-1 is a valid index, because ViewOfButton gives 0 for anything that is not a view button.
  const TKoSpeedButton* button = UserButtons[static_cast<std::size_t>(view) - 1];
  // Remembers which view's name the edit changes; ButtonEditExit reads it and resets it.
  FEditedView = view;
  // The edit lies over the button: 2 pixels in, 6 narrower, 4 down and 17 tall.
  ButtonEdit->SetBounds(button->Left() + 2, 4, button->Width() - 6, 17);
  ButtonEdit->SetText(button->Caption());
  ButtonEdit->BringToFront();
  ButtonEdit->Show();
  ButtonEdit->SetFocus();
}

void TMainForm::ButtonEditEnter(TObject*) {
  // Key preview goes off so the window's keys do not act on the typed name. ButtonEditExit turns
  // it back on.
  SetKeyPreview(false);
  FSecondaryInput = true;
  FEditFocus = true;
}

void TMainForm::ButtonEditExit(TObject*) {
  // FEditedView goes back to 0 below, so a second exit renames nothing. The names are still saved
  // on every exit.
  if (FEditedView > 0) {
    FViewNames->SetName(FEditedView, ButtonEdit->Text());
    TKoSpeedButton* button = UserButtons[static_cast<std::size_t>(FEditedView) - 1];
    button->SetCaption(FViewNames->Name(FEditedView));
    button->Repaint();
    if (FEditedView == FView->CurrentView())
      CurrentViewName->SetCaption(FViewNames->CurrentViewName(FEditedView));
    FEditedView = 0;
  }
  ButtonEdit->Hide();
  if (ArtistList->CanFocus()) ArtistList->SetFocus();
  SaveUserNames();
  FSecondaryInput = false;
  FEditFocus = false;
  SetKeyPreview(true);
  TrackInfoViewNamesChanged();
}

void TMainForm::ButtonEditKeyPress(TObject*, char32_t& Key) {
  // Enter ends the edit; a line break never enters a name.
  if (Key == U'\r' || Key == U'\n') {
    Key = 0;
    // Moving the focus away ends the edit through the exit handler, which stores the name.
    if (ArtistList->CanFocus()) ArtistList->SetFocus();
  }
}

void TMainForm::UsersLeftClick(TObject*) {
  // The container moves right by up to 64, but never past 0. For example, Left -100 becomes -36,
  // and -40 becomes 0.
  if (UserButtonContainer->Left() < 0)
    UserButtonContainer->SetLeft(std::min(0, UserButtonContainer->Left() + kButtonScroll));
}

void TMainForm::UsersRightClick(TObject*) {
  // beyond is how far the container's right edge lies past the window's. Example: Left 0, width
  // 1000 and window 600 give 400, so Left becomes -64; at 64 or less there is no scroll.
  const std::int32_t beyond = UserButtonContainer->Left() + UserButtonContainer->Width() - UserButtonWindow->Width();
  if (beyond > kButtonScroll) UserButtonContainer->SetLeft(UserButtonContainer->Left() - kButtonScroll);
}

void TMainForm::UsersLeftMouseDown(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  // Starts the repeat for holding the arrow; mouse up on either arrow clears FRepeatCount.
  StartRepeat(rcViewsLeft);
}

void TMainForm::UsersRightMouseDown(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  StartRepeat(rcViewsRight);
}

void TMainForm::UsersArrowMouseUp(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) { FRepeatCount = 0; }

void TMainForm::CurrentViewNameMouseUp(TObject*, TMouseButton, TShiftState Shift, std::int32_t, std::int32_t) {
  // Nothing happens without a loaded library that has records, or during library work.
  if (!FLibrary->Loaded() || !FLibrary->HasRecords() || RefusedForLibraryWork()) return;
  // A view longer than 36000 seconds is added only on Yes.
  if (FViewSeconds > kLongViewSeconds &&
      MessageDlg(kLongViewQuestion, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 0) != mrYes)
    return;
  const std::string name = Trim(CurrentViewName->Caption());
  // Shift replaces the playlist, except in edit mode.
  const bool replace = Shift.Contains(ssShift) && !FLibraryEditMode;
  if (replace) {
    FPlayList->SoftClearPlayList();
    FPlayList->SetAddingToPlayList(false);
  }
  // The range spans every library record, weighted by the view's track count. AddRange's predicate
  // tests each record against the current view.
  AddRange(name, 0, FViewTracks, FLibrary->RecordCount() - 1);
  if (replace) NextButtonClick(this);
}

// ---- Show-all and filter -------------------------------------------------------------------

void TMainForm::ShowAllBtnClick(TObject*) {
  // When refused, the button's down state is put back to the model's.
  if (RefusedForLibraryWork()) {
    ShowAllBtn->SetDown(FView->ShowAll());
    return;
  }
  // The button already shows its new state, from the click or from ToggleDown, and the model
  // follows it.
  FView->SetShowAll(ShowAllBtn->Down());
  LoadView();
}

void TMainForm::FilterOnOffBtnClick(TObject*) {
  if (RefusedForLibraryWork()) {
    FilterOnOffBtn->SetDown(FView->Filter().FilterOn);
    return;
  }
  FView->SetFilterOn(FilterOnOffBtn->Down());
  LoadView();
}

void TMainForm::FilterBtnClick(TObject*) {
  // One window at a time edits the library's names and views.
  if (FilterForm == nullptr || FilterForm->Visible() || TrackInfoShowing()) return;
  // The window gets the models it changes; it never reaches back through this one.
  FilterForm->View = FView.get();
  FilterForm->Genres = FGenres.get();
  // The filter is switched on by setting the button down and clicking it, the same path as a
  // press.
  FilterForm->OnFilterOn = [this] {
    FilterOnOffBtn->SetDown(true);
    FilterOnOffBtn->Click();
  };
  FilterForm->OnFilterOnRefused = [this] { return RefusedForLibraryWork(); };
  // FSecondaryInput follows the filter window being active.
  FilterForm->OnSecondaryActive = [this](bool active) { FSecondaryInput = active; };
  ConnectWindowHelp(*FilterForm);
  // The balloon moves to the place the filter window gives; ReturnHelpWindow puts it back when
  // help there ends.
  FilterForm->OnHelpShown = [this](TPoint place) { PlaceHelpWindowAt(place); };
  FilterForm->OnHelpEnded = [this](bool quit) { ReturnHelpWindow(quit); };
  // The balloon shows again beside the window once it has its place.
  if (FHelpOn && HelpForm != nullptr) HelpForm->Hide();
  constexpr std::int32_t kBelowButton = 60;
  constexpr std::int32_t kBesideButton = 3;
  // Screen position from the form, panel and button offsets: 3 pixels right of the button's left
  // edge and 60 below its top.
  FilterForm->SetLeft(Left() + CDLibraryPanel->Left() + FilterBtn->Left() + kBesideButton);
  FilterForm->SetTop(Top() + CDLibraryPanel->Top() + FilterBtn->Top() + kBelowButton);
  FilterForm->Show();
}

// A click on this label shows the playlist.
void TMainForm::KoLabel2Click(TObject*) { ShowPlayList(); }
