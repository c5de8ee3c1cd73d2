// The main window's side of the track information window: showing a record
// in it (and giving it the models and callbacks it uses), closing it, the
// player's "Track Info" button, the track list's selection that the window
// follows while it shows, and the ID3 genre names it offers.

#include "app/forms/MainForm.h"

#include "app/forms/TrackInfoForm.h"
#include "app/library/DbFields.h"
#include "app/library/Id3GenreList.h"
#include "app/library/LibraryDb.h"
#include "app/library/ViewNames.h"
#include "app/play/KeyCommands.h"
#include "app/play/PlayList.h"
#include "controls/KoBmpBtn.h"
#include "controls/KoButton.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/StrUtils.h"

namespace {

// What the window uses of the main window, but for the secondary-window mark.
void ConnectTrackInfo(TMainForm& form, TTrackInfoForm& window) {
  window.Library = &form.Library();
  window.View = &form.View();
  window.Genres = &form.Genres();
  window.ViewNames = &form.ViewNames();
  window.Id3GenreNames = form.ID3GenreNames;
  window.OnRefreshPlayListLines = [&form](const std::string& key) {
    TPlayList& list = form.PlayList();
    for (std::int32_t line = 0; line < list.Count(); ++line)
      if (SameText(list.Items(line).Key, key)) list.RefreshPlayListLine(line);
  };
  window.OnRetitlePlayer = [&form] {
    const std::int32_t line = form.Library().CurrentLine();
    if (form.TrackActive() && line >= 0 && line < form.Library().RecordCount()) form.LoadPlayerTitles(line);
  };
  window.OnLoadView = form.ReloadView;
  window.OnRecaptionList = [&form](TLibraryListKind list) { form.RecaptionList(list); };
  window.OnTemporaryMessage = [&form](const std::string& text, std::int32_t seconds) {
    form.DisplayTemporaryMessage(text, seconds);
  };
  window.OnRecordEvent = [&form](const std::string& text) { form.RecordEvent(text); };
  window.OnViewNamesChanged = form.ViewNamesRenamed;
  window.OnFocusOpener = [&form](TTrackInfoOpener opener) {
    TListView* list = opener == toTrackList ? form.TrackList : opener == toPlayList ? form.PlayListView : nullptr;
    form.BringToFront();
    if (list == nullptr) return;
    if (TListItem* item = list->Selected()) {
      list->SetItemFocused(item);
      item->MakeVisible(false);
    }
    if (list->CanFocus()) list->SetFocus();
  };
  window.OnHelpKey = [&form] { form.ToggleHelp(); };
  window.OnMouseMoved = [&form](TObject* sender, TShiftState shift, std::int32_t x, std::int32_t y) {
    form.MouseMove(sender, shift, x, y);
  };
}

} // namespace

void TMainForm::LoadID3GenreList() {
  ID3GenreNames = ReadId3GenreNames(FProgramDir, [this](const std::string& text) { ReportFileEvent(text); });
}

void TMainForm::DisplayTrackInfo(std::int32_t opener, std::int32_t record) {
  if (TrackInfoForm == nullptr || !FLibrary->Loaded() || record < 0 || record >= FLibrary->RecordCount()) return;
  // Connected at its first showing: it lives as long as the program.
  if (TrackInfoForm->Library == nullptr) {
    ConnectTrackInfo(*this, *TrackInfoForm);
    TrackInfoForm->OnSecondaryActive = [this](bool active) { FSecondaryInput = active; };
  }
  TrackInfoForm->DisplayTrackInfo(static_cast<TTrackInfoOpener>(opener),
                                  GetField(FLibrary->Database()[record], rfKey));
}

// The list's items named from their records again, after a rename there,
// and at their places by name; the headings follow.
void TMainForm::RecaptionList(std::int32_t kind) {
  const TStringList& db = FLibrary->Database();
  const auto recaption = [&](TListView& list, auto& items, auto record, std::int32_t field) {
    for (std::size_t i = 0; i < items.size() && static_cast<std::int32_t>(i) < list.Items()->Count(); ++i) {
      const std::int32_t line = record(items[i]);
      if (line < 0 || line >= db.Count()) continue;
      items[i].Caption = GetField(db[line], field);
      list.Items()->Item(static_cast<std::int32_t>(i))->SetCaption(items[i].Caption);
    }
  };
  if (kind == llArtists) recaption(*ArtistList, FArtistItems, [](const TArtistItem& a) { return a.ArtFI; }, rfAlbArt);
  if (kind == llAlbums) recaption(*AlbumList, FAlbumItems, [](const TAlbumItem& a) { return a.AlbFI; }, rfAlbum);
  if (kind == llTracks) recaption(*TrackList, FTrackItems, [](const TTrackItem& t) { return t.Record; }, rfTrack);
  if (kind == llArtists) ResortArtistList();
  if (kind == llAlbums) ResortAlbumList();
  RefreshListCaptions();
}

// The window's view boxes follow what the lists changed.
void TMainForm::TrackInfoViewsChanged() {
  if (TrackInfoShowing()) TrackInfoForm->RefreshViewCheckBoxes();
}

void TMainForm::TrackInfoViewNamesChanged() {
  if (TrackInfoShowing()) TrackInfoForm->RefreshViewNames();
}

bool TMainForm::TrackInfoShowing() const { return TrackInfoForm != nullptr && TrackInfoForm->Visible(); }

// A track renamed in the track list: the window shows it anew.
void TMainForm::TrackRenamed(std::int32_t record) {
  if (TrackInfoShowing()) DisplayTrackInfo(toTrackList, record);
}

// As its Close button does: edits written, the library sorted when needed.
void TMainForm::CloseTrackInfo() {
  if (TrackInfoShowing()) TrackInfoForm->CloseMusicTypeBtnClick(TrackInfoForm->CloseMusicTypeBtn);
}

// The loaded track; with none, the track list's first track while the
// window is hidden.
void TMainForm::EditCurrentTrackBtnClick(TObject*) {
  const std::int32_t loaded = FLibrary->CurrentLine();
  if (loaded >= 0 && loaded < FLibrary->RecordCount()) {
    DisplayTrackInfo(toPlayControl, loaded);
    return;
  }
  if (TrackInfoForm == nullptr || TrackInfoForm->Visible() || FTrackItems.empty()) return;
  TListItem* first = (*TrackList->Items())[0];
  TrackList->SetSelected(first);
  TrackList->SetItemFocused(first);
  DisplayTrackInfo(toTrackList, FTrackItems.front().Record);
}

void TMainForm::TrackListSelectItem(TObject*, TListItem* Item, bool Selected) {
  if (!Selected || Item == nullptr || TrackInfoForm == nullptr || !TrackInfoForm->Visible()) return;
  const std::int32_t index = Item->Index();
  if (index < 0 || index >= static_cast<std::int32_t>(FTrackItems.size())) return;
  FKeyHoldOff = ListKeyHoldOff;
  DisplayTrackInfo(toTrackList, FTrackItems[static_cast<std::size_t>(index)].Record);
}
