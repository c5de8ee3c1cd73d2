/*
 * Runs the window in which the user edits the list of search roots and the scan options. Reset
 * runs on showing and from the Reset button: it reloads the roots from RootsFile into PathList and
 * the boxes from Options. Add and Remove change only the list on screen. Search writes the whole
 * list to RootsFile before closing with mrOk, so the list is saved only through Search. The
 * always-search and ID3 boxes write into Options as soon as the user clicks them, while the
 * cleanup box is only read through CleanupChecked. Help, mouse, activation and showing events go
 * out through optional callbacks that FormCreate binds to the main window when it has a user files
 * folder.
 */
#include "app/forms/SearchPathsForm.h"

#include "app/forms/HelpKey.h"
#include "app/forms/MainForm.h"
#include "app/library/LibraryScan.h"
#include "app/upkeep/Settings.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FileCtrl.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <cstdlib>

// The first instance made becomes this global, and only that instance clears it when destroyed.
TSearchPathsForm* SearchPathsForm = nullptr;

namespace {

// Falls back to "/" when HOME is unset or names no existing folder.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home != nullptr && DirectoryExists(home) ? std::string(home) : std::string("/");
}

} // namespace

// A second instance leaves the global pointing at the first.
TSearchPathsForm::TSearchPathsForm(TComponent* owner) : TForm(owner) {
  if (SearchPathsForm == nullptr) SearchPathsForm = this;
}

TSearchPathsForm::~TSearchPathsForm() {
  if (SearchPathsForm == this) SearchPathsForm = nullptr;
}

// Binds each member to the layout component of the same name; every other method assumes these
// pointers are set, so this must run first in FormCreate.
void TSearchPathsForm::FindComponents() {
  DriveBox = LayoutPart<TDriveComboBox>(*this, "DriveBox");
  FolderTree = LayoutPart<TDirectoryTree>(*this, "FolderTree");
  PathLabel = LayoutPart<TLabel>(*this, "PathLabel");
  AddBtn = LayoutPart<TButton>(*this, "AddBtn");
  RemoveBtn = LayoutPart<TButton>(*this, "RemoveBtn");
  PathList = LayoutPart<TListView>(*this, "PathList");
  SearchBtn = LayoutPart<TButton>(*this, "SearchBtn");
  ResetBtn = LayoutPart<TButton>(*this, "ResetBtn");
  QuitBtn = LayoutPart<TButton>(*this, "QuitBtn");
  CleanupBox = LayoutPart<TCheckBox>(*this, "CleanupBox");
  AlwaysSearchBox = LayoutPart<TCheckBox>(*this, "AlwaysSearchBox");
  UseID3Box = LayoutPart<TCheckBox>(*this, "UseID3Box");
}

void TSearchPathsForm::SetHints() {
  AddBtn->SetHint("Add selected path at left to search list.");
  RemoveBtn->SetHint("Remove selected path from search list.");
  SearchBtn->SetHint("Start search for MP3 files in search paths.");
  ResetBtn->SetHint("Reset any changes to search path list.");
  QuitBtn->SetHint("Exit from this panel.");
  DriveBox->SetHint("Select drive to be searched for MP3 music files.");
  FolderTree->SetHint("Select path in which Artist\\Album\\Track folder tree exists.");
  PathList->SetHint(
      "Folders that Tunebarn searches for MP3 files, in this order. A file with the same name in a folder of the "
      "same name as one found before is a duplicate: Tunebarn uses the one below the path listed first and lists "
      "the others in Duplicates.txt.");
  CleanupBox->SetHint(
      "Check to remove from the Tunebarn database every track that the next search does not find, with its play "
      "settings and views.");
  AlwaysSearchBox->SetHint("Check to make Tunebarn search these paths for new and moved MP3 files at every start.");
  UseID3Box->SetHint(
      "Check to make Tunebarn take artist, album and track names from a file's ID3 tag when it has one, instead "
      "of from its folder and file names.");
}

// The roots file, the options and both failure callbacks are bound only when the main window
// exists and has a user files folder. Otherwise they keep whatever was assigned before, and an
// empty RootsFile makes Reset list no roots. The lambdas capture nothing and look MainForm up when
// they are called.
void TSearchPathsForm::FormCreate(TObject*) {
  FindComponents();
  SetHints();
  PathList->AddColumn()->SetCaption("Paths to search for music files");
  PathList->Column(0)->SetWidth(PathList->Width() - 8);
  if (MainForm != nullptr && !MainForm->UserFilesDir().empty()) {
    Options = &MainForm->Settings();
    RootsFile = MainForm->UserFile(LibraryPathsFileName);
    OnSaveFailed = [](const std::string& text) { MainForm->ReportSaveFailure(text); };
    OnReadFailed = [](const std::string& text) { MainForm->ReportFileEvent(text); };
  }
}

// Every showing starts from the saved roots, so edits abandoned with Quit do not reappear.
void TSearchPathsForm::FormShow(TObject*) { Reset(); }

void TSearchPathsForm::FormActivate(TObject*) {
  if (OnSecondaryActive) OnSecondaryActive(true);
}

void TSearchPathsForm::FormDeactivate(TObject*) {
  if (OnSecondaryActive) OnSecondaryActive(false);
}

void TSearchPathsForm::ResetBtnClick(TObject*) { Reset(); }

void TSearchPathsForm::PlaceHelp(bool shown) {
  if (OnHelpPlacement) OnHelpPlacement(shown);
}

// Order matters: OnShowing and the help placement go out before any control is filled.
// AlwaysSearch and UseID3 check their boxes only when the value is exactly 1. The cleanup box is
// unchecked at every reset, so it applies to one scan only.
void TSearchPathsForm::Reset() {
  if (OnShowing) OnShowing();
  PlaceHelp(true);
  if (Options != nullptr) {
    AlwaysSearchBox->SetChecked(Options->AlwaysSearch == 1);
    UseID3Box->SetChecked(Options->UseID3 == 1);
  }
  CleanupBox->SetChecked(false);
  // An unset or vanished StartFolder makes both the drive box and the tree start at the home
  // folder.
  const std::string start = StartFolder.empty() || !DirectoryExists(StartFolder) ? HomeFolder() : StartFolder;
  DriveBox->SetDirectory(start);
  FolderTree->SetDirectory(start);
  FolderTree->ExpandDirectory();
  PathLabel->SetCaption(FolderTree->Directory());

  // Clearing and refilling inside BeginUpdate/EndUpdate repaints the list once. Loading reports a
  // read failure through OnReadFailed, and each root is shown as ShownText turns it.
  TListItems& items = *PathList->Items();
  items.BeginUpdate();
  items.Clear();
  if (!RootsFile.empty())
    for (const std::string& root : LoadSearchPaths(RootsFile, OnReadFailed)) items.Add()->SetCaption(ShownText(root));
  items.EndUpdate();
  // With no roots, Select ignores index 0 and nothing is selected.
  Select(0);
}

void TSearchPathsForm::FolderTreeChange(TObject*) { PathLabel->SetCaption(FolderTree->Directory()); }

// Returns the captions exactly as shown, top to bottom; this is the list that Search saves.
std::vector<std::string> TSearchPathsForm::Paths() const {
  std::vector<std::string> paths;
  const TListItems& items = *PathList->Items();
  for (std::int32_t i = 0; i < items.Count(); ++i) paths.push_back(items[i]->Caption());
  return paths;
}

std::int32_t TSearchPathsForm::SelectedIndex() const {
  const TListItem* item = PathList->Selected();
  return item != nullptr ? item->Index() : -1;
}

// Any index outside the list, -1 included, is ignored. Otherwise the line is selected, focused and
// scrolled into view.
void TSearchPathsForm::Select(std::int32_t index) {
  const TListItems& items = *PathList->Items();
  if (index < 0 || index >= items.Count()) return;
  TListItem* item = items[index];
  item->SetSelected(true);
  item->SetFocused(true);
  item->MakeVisible(false);
}

std::int32_t TSearchPathsForm::LineHolding(const std::string& path) const {
  // "/music" holds "/music/Rock" but not "/music2".
  const std::string below = path == "/" ? path : path + "/";
  const std::vector<std::string> paths = Paths();
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (SameText(paths[i], path) || StartsText(below, paths[i])) return static_cast<std::int32_t>(i);
  return -1;
}

// A folder already listed, or one that holds a listed line, is not added again; the line that
// holds it is selected instead. Adding "/music" when "/music/Rock" is listed selects
// "/music/Rock".
void TSearchPathsForm::AddBtnClick(TObject*) {
  const std::string path = FolderTree->Directory();
  if (path.empty()) return;
  if (LineHolding(path) < 0) PathList->Items()->Add()->SetCaption(path);
  Select(LineHolding(path));
}

// With nothing selected, nothing is removed.
void TSearchPathsForm::RemoveBtnClick(TObject*) {
  const std::int32_t removed = SelectedIndex();
  if (removed < 0) return;
  TListItems& items = *PathList->Items();
  items.Delete(removed);
  const std::int32_t left = items.Count();
  if (left == 0) return;
  if (removed == 0)
    Select(left > 1 ? 1 : 0);
  else
    Select(removed < left ? removed : left - 1);
}

// An empty list is refused with a message, and the window stays open.
void TSearchPathsForm::SearchBtnClick(TObject*) {
  const std::vector<std::string> paths = Paths();
  if (paths.empty()) {
    MessageDlg(NoPathsText, mtError, TMsgDlgButtons{mbOK}, 0);
    return;
  }
  try {
    // Saving must succeed before the window closes with mrOk: on failure the main window is told,
    // the user sees the same text, and the modal result stays unset.
    SaveSearchPaths(RootsFile, paths);
  } catch (const std::exception& e) {
    // The scan reads the roots from the file: the window stays for another try.
    const std::string text = std::string(LibraryPathsFileName) + " could not be saved: " + e.what();
    if (OnSaveFailed) OnSaveFailed(text);
    MessageDlg(text, mtError, TMsgDlgButtons{mbOK}, 0);
    return;
  }
  // The help balloon goes back before the modal result closes the window.
  PlaceHelp(false);
  SetModalResult(mrOk);
}

void TSearchPathsForm::QuitBtnClick(TObject*) {
  PlaceHelp(false);
  SetModalResult(mrCancel);
}

// Returns false before FindComponents has bound the box.
bool TSearchPathsForm::CleanupChecked() const { return CleanupBox != nullptr && CleanupBox->Checked(); }

// The warning appears only when the user checks the box, not when Reset unchecks it.
void TSearchPathsForm::CleanupBoxClick(TObject*) {
  if (CleanupBox->UserClick() && CleanupBox->Checked())
    MessageDlg(CleanupWarningText, mtWarning, TMsgDlgButtons{mbOK}, 0);
}

// The choice goes into Options at once. Neither Quit nor Reset undoes it, because Reset reads the
// boxes back from Options.
void TSearchPathsForm::AlwaysSearchBoxClick(TObject*) {
  if (AlwaysSearchBox->UserClick() && Options != nullptr) Options->AlwaysSearch = AlwaysSearchBox->Checked() ? 1 : 0;
}

void TSearchPathsForm::UseID3BoxClick(TObject*) {
  if (UseID3Box->UserClick() && Options != nullptr) Options->UseID3 = UseID3Box->Checked() ? 1 : 0;
}

void TSearchPathsForm::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState) { PassHelpKey(Key, OnHelpKey); }

void TSearchPathsForm::MouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  if (OnMouseMoved) OnMouseMoved(Sender, Shift, X, Y);
}

namespace {

// Runs at static initialization and maps the handler names used by the layout to these member
// functions; a handler missing here cannot be bound by its name.
const bool registered = [] {
  RegisterClassInfo<TSearchPathsForm, TForm>("TSearchPathsForm")
      .Method("FormCreate", &TSearchPathsForm::FormCreate)
      .Method("FormShow", &TSearchPathsForm::FormShow)
      .Method("FormActivate", &TSearchPathsForm::FormActivate)
      .Method("FormDeactivate", &TSearchPathsForm::FormDeactivate)
      .Method("FolderTreeChange", &TSearchPathsForm::FolderTreeChange)
      .Method("AddBtnClick", &TSearchPathsForm::AddBtnClick)
      .Method("RemoveBtnClick", &TSearchPathsForm::RemoveBtnClick)
      .Method("SearchBtnClick", &TSearchPathsForm::SearchBtnClick)
      .Method("ResetBtnClick", &TSearchPathsForm::ResetBtnClick)
      .Method("QuitBtnClick", &TSearchPathsForm::QuitBtnClick)
      .Method("CleanupBoxClick", &TSearchPathsForm::CleanupBoxClick)
      .Method("AlwaysSearchBoxClick", &TSearchPathsForm::AlwaysSearchBoxClick)
      .Method("UseID3BoxClick", &TSearchPathsForm::UseID3BoxClick)
      .Method("FormKeyDown", &TSearchPathsForm::FormKeyDown)
      .Method("MouseMove", &TSearchPathsForm::MouseMove);
  return true;
}();

} // namespace
