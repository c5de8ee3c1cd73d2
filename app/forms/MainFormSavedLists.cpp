// The saved playlists beside the playlist: their list, the name entry and
// the save, load, add and delete buttons, over the TSavedPlayLists model.

#include "app/forms/MainForm.h"

#include "app/play/KeyCommands.h"
#include "app/play/PlayList.h"
#include "app/play/SavedPlayLists.h"
#include "controls/KoBmpBtn.h"
#include "controls/KoButton.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/StrUtils.h"

namespace {

// The saved playlists' picture in the playlist's state pictures.
constexpr std::int32_t kSavedPlayListImage = 3;

} // namespace

void TMainForm::FindSavedListComponents() {
  KoPanel3 = LayoutPart<TPanel>(*this, "KoPanel3");
  SaveButton = LayoutPart<TKoSpeedButton>(*this, "SaveButton");
  SavedPlaylistsButtons = LayoutPart<TPanel>(*this, "SavedPlaylistsButtons");
  PlayListNameEditPanel = LayoutPart<TPanel>(*this, "PlayListNameEditPanel");
  PlayListNameEdit = LayoutPart<TEdit>(*this, "PlayListNameEdit");
  PlayListNamesView = LayoutPart<TListView>(*this, "PlayListNamesView");
  if (PlayListNamesView->ColumnCount() > 0) return;
  const std::pair<const char*, std::int32_t> columns[] = {{"  Saved Playlists", 130}, {"Tracks", 45}, {"Time   ", 60}};
  for (const auto& [caption, width] : columns) {
    TListColumn* column = PlayListNamesView->AddColumn();
    column->SetCaption(caption);
    column->SetWidth(width);
  }
}

void TMainForm::ConnectSavedPlayLists() {
  FSavedPlayLists = std::make_unique<TSavedPlayLists>(*FPlayList);
  TSavedPlayLists& saved = *FSavedPlayLists;
  saved.OnListChanged = [this] { ShowSavedPlayLists(); };
  saved.OnTempMessage = [this](const std::string& text, std::int32_t seconds) { DisplayTemporaryMessage(text, seconds); };
  // A saved playlist that cannot be read, deleted or renamed: the user asked
  // for it, so it shows as well as going to the log.
  saved.OnEvent = [this](const std::string& text) { ReportFileEvent(text); };
  saved.OnSaveFailed = [this](const std::string& text) { ReportSaveFailure(text); };
}

void TMainForm::GetSavedPlayLists() { FSavedPlayLists->GetSavedPlayLists(); }

void TMainForm::ShowSavedPlayLists() {
  TListItems& rows = *PlayListNamesView->Items();
  rows.BeginUpdate();
  rows.Clear();
  for (const TSavedPlayListItem& saved : FSavedPlayLists->Items()) {
    TListItem* row = rows.Add();
    row->SetCaption(saved.Name);
    row->SubItems()->Add(saved.Tracks);
    row->SubItems()->Add(saved.Time);
    row->SetStateIndex(kSavedPlayListImage);
  }
  rows.EndUpdate();
}

std::string TMainForm::SelectedSavedPlayList() const {
  const TListItem* item = PlayListNamesView->Selected();
  return item == nullptr ? std::string() : item->Caption();
}

// First press: the name entry opens. Second press (or Enter in it): the
// playlist is saved under the typed name.
void TMainForm::SaveButtonClick(TObject*) {
  if (FPlayList->Count() == 0) return;
  if (!PlayListNameEditPanel->Visible()) {
    PlayListNameEdit->SetText("");
    SavedPlaylistsButtons->Hide();
    PlayListNameEditPanel->Show();
    if (PlayListNameEdit->CanFocus()) PlayListNameEdit->SetFocus();
    return;
  }
  // The entry stays open with the typed name, for a later try.
  if (RefusedForLibraryWork()) return;
  const std::string name = Trim(PlayListNameEdit->Text());
  if (!name.empty()) {
    TModalResult answer = mrYes;
    if (FSavedPlayLists->NeedsOverwriteQuestion(name))
      answer = MessageDlg(TSavedPlayLists::OverwriteQuestion(name), mtWarning, mbYesNoCancel, 0);
    // No: the entry stays open with the typed name; so it does when the
    // save fails (it said why), for another try.
    if (answer == mrNo) return;
    if (answer == mrYes && !FSavedPlayLists->SaveUserPlayList(name)) return;
  }
  PlayListNameEditPanel->Hide();
  SavedPlaylistsButtons->Show();
  SetActiveControl(nullptr);
}

void TMainForm::LoadButtonClick(TObject*) {
  const std::string name = SelectedSavedPlayList();
  if (name.empty() || RefusedForLibraryWork()) return;
  // A rename the click before a double click opened ends with the load.
  PlayListNamesView->CancelEdit();
  // The loaded list starts from its top.
  if (FSavedPlayLists->ReplacePlayList(name)) NextButtonClick(NextButton);
}

void TMainForm::AddtoButtonClick(TObject*) {
  const std::string name = SelectedSavedPlayList();
  if (!name.empty() && !RefusedForLibraryWork()) FSavedPlayLists->LoadUserPlayList(name);
}

void TMainForm::DeleteButtonClick(TObject*) {
  const std::string name = SelectedSavedPlayList();
  if (!name.empty()) FSavedPlayLists->DeleteSavedPlayList(name);
}

void TMainForm::PlayListNamesViewClick(TObject*) {
  FKeyHoldOff = ListKeyHoldOff;
  PlayListNameEdit->SetText("");
  const std::string name = SelectedSavedPlayList();
  if (name.empty()) return;
  PlayListNameEdit->SetText(name);
  FSavedPlayLists->SetRememberedName(name);
}

void TMainForm::PlayListNamesViewDblClick(TObject* Sender) {
  FKeyHoldOff = ListKeyHoldOff;
  LoadButtonClick(Sender);
}

void TMainForm::PlayListNamesViewMouseDown(TObject* Sender, TMouseButton Button, TShiftState, std::int32_t,
                                           std::int32_t) {
  if (Button == mbRight) AddtoButtonClick(Sender);
}

// A rename the model refuses keeps the old caption, and says why.
void TMainForm::PlayListNamesViewEdited(TObject*, TListItem* Item, std::string& S) {
  FKeyHoldOff = ListKeyHoldOff;
  const TSavedPlayListRename renamed = FSavedPlayLists->RenameSavedPlayList(Item->Caption(), S);
  S = renamed.Caption;
  if (!renamed.Message.empty()) DisplayTemporaryMessage(renamed.Message, SavedPlayListMessageSeconds);
}

// A saved playlist's name being edited counts as a text edit: the keys are its own.
void TMainForm::PlayListNamesViewEditing(TObject*, TListItem*, bool&) {
  SetKeyPreview(false);
  FEditFocus = true;
}

void TMainForm::PlayListNamesViewEditEnded(TObject*, TListItem*, bool) {
  FEditFocus = false;
  SetKeyPreview(true);
}

void TMainForm::PlayListNameEditKeyPress(TObject*, char32_t& Key) {
  if (Key != U'\r') return;
  Key = 0;
  SaveButtonClick(SaveButton);
}

// Keys typed into the name are the name's, not the jukebox's.
void TMainForm::PlayListNameEditEnter(TObject*) {
  SetKeyPreview(false);
  FEditFocus = true;
}

void TMainForm::PlayListNameEditExit(TObject*) {
  FEditFocus = false;
  SetKeyPreview(true);
}
