// The main window's playlist side: the list view shows the playlist
// model's lines (it keeps none of its own), its buttons and double clicks
// drive the model, the restart playlist is saved at switch-off and
// restored by "/R", and the two sides (library, playlist) take turns below
// the strip.

#include "app/forms/MainForm.h"

#include "app/forms/TrackInfoForm.h"
#include "app/library/LibraryDb.h"
#include "app/play/KeyCommands.h"
#include "app/play/PlayList.h"
#include "app/play/RestartPlayList.h"
#include "controls/KoButton.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/StrUtils.h"

namespace {

// The columns after the number: artist, album, track, time, the hidden key.
constexpr std::int32_t kNumberColumnWidth = 60;
constexpr std::int32_t kTextColumnWidth = 160;
constexpr std::int32_t kTimeColumnWidth = 60;

void FillRow(TListItem& row, const TPlayListItem& item) {
  row.SetCaption(item.Caption);
  row.SetStateIndex(static_cast<std::int32_t>(item.State));
  TStringList& sub = *row.SubItems();
  for (const std::string* text : {&item.Artist, &item.Album, &item.Track, &item.Duration, &item.Key}) sub.Add(*text);
}

} // namespace

void TMainForm::FindPlayListComponents() {
  PlayListPanel = LayoutPart<TPanel>(*this, "PlayListPanel");
  PlayListView = LayoutPart<TListView>(*this, "PlayListView");
  TotalTracksDisplay = LayoutPart<TLabel>(*this, "TotalTracksDisplay");
  NowPlayingDisplay = LayoutPart<TLabel>(*this, "NowPlayingDisplay");
  TotalPlayingTimeDisplay = LayoutPart<TLabel>(*this, "TotalPlayingTimeDisplay");
  TempMsgPanel = LayoutPart<TPanel>(*this, "TempMsgPanel");
  TempMsgDisplay = LayoutPart<TLabel>(*this, "TempMsgDisplay");
  PlayListImages = LayoutPart<TImageList>(*this, "PlayListImages");
  PlayListImages->LoadStripFromResourceName("PLAYLISTSTATES", clFuchsia);
  if (PlayListView->ColumnCount() > 0) return;
  const std::int32_t widths[] = {kNumberColumnWidth, kTextColumnWidth, kTextColumnWidth, kTextColumnWidth,
                                 kTimeColumnWidth, 0};
  const char* const captions[] = {"", "Artist", "Album", "Track", "Time", ""};
  for (std::size_t i = 0; i < std::size(widths); ++i) {
    TListColumn* column = PlayListView->AddColumn();
    column->SetCaption(captions[i]);
    column->SetWidth(widths[i]);
  }
}

void TMainForm::ConnectPlayList() {
  TPlayList& list = *FPlayList;
  list.OnTempMessage = [this](const std::string& text, std::int32_t seconds) { DisplayTemporaryMessage(text, seconds); };
  list.OnListChanged = [this] { MirrorPlayList(); };
  list.OnItemChanged = [this](std::int32_t index) { MirrorPlayListLine(index); };
  list.OnStatsChanged = [this] { ShowTotals(); };
  list.OnShowItem = [this](std::int32_t index, bool select) {
    if (index < 0 || index >= PlayListView->Items()->Count()) return;
    if (select) {
      PlayListView->SetItemIndex(index);
      if (PlayListView->CanFocus()) PlayListView->SetFocus();
    }
    (*PlayListView->Items())[index]->MakeVisible(false);
  };
  list.OnEvent = [this](const std::string& text) { ReportFileEvent(text); };
}

// ---- Mirroring the model ---------------------------------------------------------------------

// Every row is shown anew, unselected: lines may have moved or gone.
void TMainForm::MirrorPlayList() {
  TListItems& rows = *PlayListView->Items();
  rows.BeginUpdate();
  rows.SetCount(FPlayList->Count());
  rows.EndUpdate();
  ShowTotals();
}

void TMainForm::MirrorPlayListLine(std::int32_t index) { PlayListView->UpdateItems(index, index); }

void TMainForm::PlayListViewData(TObject*, TListItem* Item) {
  const std::int32_t index = Item->Index();
  if (index >= 0 && index < FPlayList->Count()) FillRow(*Item, FPlayList->Items(index));
}

void TMainForm::ShowTotals() {
  TotalTracksDisplay->SetCaption(FPlayList->TotalTracksText());
  NowPlayingDisplay->SetCaption(FPlayList->NowPlayingText());
  TotalPlayingTimeDisplay->SetCaption(FPlayList->TotalPlayingTimeText());
}

// ---- Commands --------------------------------------------------------------------------------

void TMainForm::PlaySelectedBtnClick(TObject*) {
  if (!RefusedForLibraryWork()) FPlayList->PlaySelected(SelectedIndex(*PlayListView));
}

void TMainForm::PromoteBtnClick(TObject*) {
  if (!RefusedForLibraryWork()) FPlayList->PromoteTrack(SelectedIndex(*PlayListView));
}

void TMainForm::DemoteBtnClick(TObject*) {
  if (!RefusedForLibraryWork()) FPlayList->DemoteTrack(SelectedIndex(*PlayListView));
}

void TMainForm::DeleteTrackBtnClick(TObject*) {
  if (!RefusedForLibraryWork()) FPlayList->DeleteTrack(SelectedIndex(*PlayListView));
}

void TMainForm::ClearPlayListBtnClick(TObject*) {
  if (!RefusedForLibraryWork()) FPlayList->ClearPlayList();
}

void TMainForm::KoSpeedButton1Click(TObject* Sender) { ClearPlayListBtnClick(Sender); }

void TMainForm::NoDupsButtonClick(TObject*) {
  if (RefusedForLibraryWork()) return;
  TScreenCursorGuard hourglass;
  FPlayList->NoDups(PlayingFrom->Caption() == "Playlist");
}

void TMainForm::PlayListViewDblClick(TObject* Sender) {
  FKeyHoldOff = ListKeyHoldOff;
  PlaySelectedBtnClick(Sender);
}

void TMainForm::DeleteTrackBtnMouseDown(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  StartRepeat(rcDeleteTrack);
}

// A track is carried up or down a long list by holding the button, as the
// delete button repeats.
void TMainForm::PromoteBtnMouseDown(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  StartRepeat(rcPromote);
}

void TMainForm::DemoteBtnMouseDown(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  StartRepeat(rcDemote);
}

// An open track window follows the playlist's selection.
void TMainForm::PlayListViewSelectItem(TObject*, TListItem* Item, bool Selected) {
  FKeyHoldOff = ListKeyHoldOff;
  if (!Selected || Item == nullptr || !TrackInfoShowing()) return;
  const std::int32_t index = Item->Index();
  if (index < 0 || index >= FPlayList->Count()) return;
  const std::int32_t record = FLibrary->dbKeyToIndex(FPlayList->Items(index).Key);
  if (record >= 0) DisplayTrackInfo(toPlayList, record);
}

// A change made in a list the user works in keeps the window's keys off;
// one made by the program while nothing has the focus does not.
void TMainForm::PlayListViewChange(TObject*, TListItem*, TItemChange) {
  if (ActiveControl() != nullptr) FKeyHoldOff = ListKeyHoldOff;
}

void TMainForm::PlayListNamesViewChange(TObject* Sender, TListItem* Item, TItemChange Change) {
  PlayListViewChange(Sender, Item, Change);
}

void TMainForm::PlayListViewColumnClick(TObject*, TListColumn*) { FKeyHoldOff = ListKeyHoldOff; }

void TMainForm::PlayListNamesViewColumnClick(TObject*, TListColumn*) { FKeyHoldOff = ListKeyHoldOff; }

// ---- The restart playlist --------------------------------------------------------------------

void TMainForm::SaveCurrentPlayList() { FPlayList->SaveCurrentPlayList(); }

void TMainForm::ResumePlaying() {
  if (RefusedForLibraryWork()) return;
  TScreenCursorGuard hourglass;
  if (FPlayList->ResumePlaying()) ShowPlayList();
}

// ---- Sides and messages ----------------------------------------------------------------------

void TMainForm::ShowPlayList() {
  if (PlayListPanel->Visible()) return;
  CDBox->Hide();
  CDLibraryPanel->Hide();
  CDLibraryPanel->SendToBack();
  PlayListPanel->Show();
  PlayListPanel->BringToFront();
}

void TMainForm::ShowLibrary() {
  if (CDLibraryPanel->Visible()) return;
  CDBox->Hide();
  PlayListPanel->Hide();
  PlayListPanel->SendToBack();
  CDLibraryPanel->Show();
  CDLibraryPanel->BringToFront();
}

void TMainForm::PlayListLabelClick(TObject*) { ShowLibrary(); }
