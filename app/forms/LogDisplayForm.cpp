/*
 * Fills a rich-edit display with either the event logs or the duplicates report from the User
 * Files folder, and names the files shown in the labels above it. Showing the window, "Refresh",
 * the wrap button and both mode buttons all go through RefreshView, which empties the display and
 * the labels, fills them for the current mode, and for events scrolls to the end. The mode is the
 * only state the handlers share. The main window is reached only through the callbacks it set.
 */
#include "app/forms/LogDisplayForm.h"

#include "app/forms/HelpKey.h"
#include "app/library/LibraryScan.h"
#include "app/upkeep/EventLog.h"
#include "app/upkeep/UserFiles.h"
#include "controls/KoButton.h"
#include "platform/gui/RichEdit.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/TypInfo.h"

TLogDisplayForm* LogDisplayForm = nullptr;

TLogDisplayForm::TLogDisplayForm(TComponent* owner) : TForm(owner) {
  // Only the first window created claims the global; the destructor clears it only while it still
  // points here.
  if (LogDisplayForm == nullptr) LogDisplayForm = this;
}

TLogDisplayForm::~TLogDisplayForm() {
  if (LogDisplayForm == this) LogDisplayForm = nullptr;
}

void TLogDisplayForm::FindComponents() {
  // Every control must be found before any handler uses it, so FormCreate runs this first.
  HeaderLabel = LayoutPart<TLabel>(*this, "HeaderLabel");
  FileLabel1 = LayoutPart<TLabel>(*this, "FileLabel1");
  FileLabel2 = LayoutPart<TLabel>(*this, "FileLabel2");
  EventLogDisplay = LayoutPart<TRichEdit>(*this, "EventLogDisplay");
  WrapBtn = LayoutPart<TKoSpeedButton>(*this, "WrapBtn");
  ShowEvents = LayoutPart<TKoSpeedButton>(*this, "ShowEvents");
  ShowDups = LayoutPart<TKoSpeedButton>(*this, "ShowDups");
  Refresh = LayoutPart<TButton>(*this, "Refresh");
  Quit = LayoutPart<TButton>(*this, "Quit");
}

void TLogDisplayForm::FormCreate(TObject*) {
  FindComponents();
  SetHint("This panel displays the contents of the event and duplicate MP3 files logs.");
}

// ---- The view -----------------------------------------------------------------------------

void TLogDisplayForm::RefreshView() {
  TStringList* lines = EventLogDisplay->Lines();
  // The update bracket keeps the display from redrawing line by line while it fills. The labels
  // are emptied first, so a file that is not found leaves its label blank.
  lines->BeginUpdate();
  lines->Clear();
  FileLabel1->SetCaption("");
  FileLabel2->SetCaption("");
  if (FMode == lmEvents)
    ShowEventLogs();
  else
    ShowDuplicates();
  lines->EndUpdate();
  // The event text ends with its newest entries, so the view takes the focus and scrolls to the
  // end; the duplicates report stays at its top.
  if (FMode == lmEvents) {
    SetActiveControl(EventLogDisplay);
    EventLogDisplay->ScrollToEnd();
  }
}

// The old generation first, so the text reads in time order; a label per
// file present, the first label taken first.
void TLogDisplayForm::ShowEventLogs() {
  HeaderLabel->SetCaption("Event Log File(s):");
  const std::string oldLog = UserFile(Folder, OldEventLogFileName);
  const std::string log = UserFile(Folder, EventLogFileName);
  const bool haveOld = AddFile(oldLog);
  if (haveOld) FileLabel1->SetCaption(oldLog);
  // With only the current log present, haveOld is false and its name goes in FileLabel1. With both
  // present, the old log takes FileLabel1 and the current one FileLabel2.
  if (AddFile(log)) (haveOld ? FileLabel2 : FileLabel1)->SetCaption(log);
}

// Adds a file's lines; false when there is none. One that cannot be read
// (a folder or a pipe in its place, no permission) shows why in its place
// instead of stopping the window.
bool TLogDisplayForm::AddFile(const std::string& fileName) {
  TStringList lines;
  std::string problem;
  // The callback keeps the reason ReadUserFile reports, which is shown in place of the file's
  // lines when it cannot be read.
  const TUserFileRead read = ReadUserFile(fileName, lines, [&](const std::string& text) { problem = text; });
  if (read == ufMissing) return false;
  if (read == ufUnreadable)
    EventLogDisplay->Lines()->Add(problem);
  else
    EventLogDisplay->Lines()->AddStrings(lines);
  return true;
}

void TLogDisplayForm::ShowDuplicates() {
  const std::string duplicates = UserFile(Folder, DuplicatesFileName);
  // A missing report gets a one-line note, yet FileLabel1 still names the path that was looked
  // for.
  if (!AddFile(duplicates)) EventLogDisplay->Lines()->Add("No duplicate MP3 files were found in the last search.");
  HeaderLabel->SetCaption("Duplicate MP3 Files :");
  FileLabel1->SetCaption(duplicates);
}

void TLogDisplayForm::SelectMode(TLogMode mode) {
  // The mode is stored before the refresh so that the refresh reads the newly chosen log.
  FMode = mode;
  RefreshView();
}

// ---- Showing and the buttons -------------------------------------------------------------------

void TLogDisplayForm::FormShow(TObject*) {
  // Help placement comes first, then the files are read again, so each showing reflects them as
  // they are now.
  if (OnHelpPlacement) OnHelpPlacement(true);
  RefreshView();
}

void TLogDisplayForm::FormActivate(TObject*) {
  // The secondary-window mark follows activation rather than showing, so it clears whenever
  // another window takes the focus.
  if (OnSecondaryActive) OnSecondaryActive(true);
}

void TLogDisplayForm::FormDeactivate(TObject*) {
  if (OnSecondaryActive) OnSecondaryActive(false);
}

void TLogDisplayForm::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState) { PassHelpKey(Key, OnHelpKey); }

void TLogDisplayForm::RefreshClick(TObject*) { RefreshView(); }

void TLogDisplayForm::QuitClick(TObject*) {
  // Within this file, only this handler sends the false placement before hiding.
  if (OnHelpPlacement) OnHelpPlacement(false);
  Hide();
}

void TLogDisplayForm::Button2Click(TObject*) {
  // Word wrap takes the button's down state, then the text is refilled.
  EventLogDisplay->SetWordWrap(WrapBtn->Down());
  RefreshView();
}

// The press's button goes down only after its OnMouseUp: the handlers name
// their mode themselves.
void TLogDisplayForm::ShowEventsMouseUp(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  SelectMode(lmEvents);
}

void TLogDisplayForm::ShowDupsMouseUp(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
  SelectMode(lmDuplicates);
}

void TLogDisplayForm::MouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  if (OnMouseMoved) OnMouseMoved(Sender, Shift, X, Y);
}

namespace {

const bool registered = [] {
  RegisterClassInfo<TLogDisplayForm, TForm>("TLogDisplayForm")
      .Method("FormCreate", &TLogDisplayForm::FormCreate)
      .Method("FormShow", &TLogDisplayForm::FormShow)
      .Method("FormActivate", &TLogDisplayForm::FormActivate)
      .Method("FormDeactivate", &TLogDisplayForm::FormDeactivate)
      .Method("FormKeyDown", &TLogDisplayForm::FormKeyDown)
      .Method("RefreshClick", &TLogDisplayForm::RefreshClick)
      .Method("QuitClick", &TLogDisplayForm::QuitClick)
      .Method("Button2Click", &TLogDisplayForm::Button2Click)
      .Method("ShowEventsMouseUp", &TLogDisplayForm::ShowEventsMouseUp)
      .Method("ShowDupsMouseUp", &TLogDisplayForm::ShowDupsMouseUp)
      .Method("MouseMove", &TLogDisplayForm::MouseMove);
  return true;
}();

} // namespace
