#include "app/forms/DBViewForm.h"

#include "app/forms/HelpKey.h"
#include "app/library/DbFields.h"
#include "app/library/LibraryDb.h"
#include "controls/KoButton.h"
#include "platform/gui/Grids.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/BusyCursor.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"

TDBViewForm* DBViewForm = nullptr;

namespace {

// The heading of each column: the index, a blank one, then field n in column n + 1.
constexpr std::array<const char*, TDBViewForm::ColumnCount> Headings = {
    "Index",       "",             "Alb-Art",   "Album",          "Track",         "Available",
    "ArtFI",       "ArtLI",        "AlbFI",     "AlbLI",          "Key",           "Library Views",
    "Type",        "Tempo",        "Loud",      "X Surname/Name", "Trk-Art",       "Use Trk-Art",
    "Path",        "Album No",     "PlayTime",  "Comp",           "Start Pos",     "End Pos",
    "Fade In Dur", "Fade Out Dur", "Volume",    "MultiCD",        "",              "Year",
    "ID3 Genre",   "ID3 Track No.", "Comment",  "Tag Used",       "Pitch",         ""};

struct TColumnWidth {
  std::int32_t Column;
  std::int32_t Width;
};
// The columns narrower or wider than the grid's default (the album
// artist's as "Lock Titles" down has it, so the names are not cut short).
constexpr TColumnWidth ColumnWidths[] = {{0, 40},  {1, 35},  {2, 75},  {14, 50},
                                         {20, 60}, {28, 50}, {34, 30}, {35, 80}};

// "Lock Titles": the fixed columns and the widths of the album artist,
// album and track columns (0 leaves a width as it is). Locked, the titles
// stay narrow enough to leave room for the fields that scroll.
struct TLockLayout {
  std::int32_t FixedCols;
  std::int32_t Widths[3];
};
constexpr TLockLayout Locked = {5, {75, 100, 100}};
constexpr TLockLayout Unlocked = {1, {0, 100, 180}};
constexpr std::int32_t FirstTitleColumn = 2;

} // namespace

TDBViewForm::TDBViewForm(TComponent* owner) : TForm(owner) {
  if (DBViewForm == nullptr) DBViewForm = this;
}

TDBViewForm::~TDBViewForm() {
  if (DBViewForm == this) DBViewForm = nullptr;
}

void TDBViewForm::FindComponents() {
  DBView = LayoutPart<TStringGrid>(*this, "DBView");
  LockButton = LayoutPart<TKoSpeedButton>(*this, "LockButton");
  ExitdbViewBtn = LayoutPart<TButton>(*this, "ExitdbViewBtn");
  Refresh = LayoutPart<TButton>(*this, "Refresh");
}

void TDBViewForm::FormCreate(TObject*) {
  FindComponents();
  SetHint("This panel provides a view of Tunebarn's database contents. The view may be useful for diagnosing "
          "problems.");
  SetUpColumns();
}

// The layout makes the columns; their widths are set here. The columns
// never change; only the rows follow the library.
void TDBViewForm::SetUpColumns() {
  for (const TColumnWidth& c : ColumnWidths) DBView->SetColWidths(c.Column, c.Width);
  LockButtonClick(LockButton);
}

// ---- The records --------------------------------------------------------------------------

void TDBViewForm::LoadSpreadSheet() {
  {
    const TBusyCursor busy;
    TemporaryMessage("Reading database", 999);
    FreeRecords();
    if (Library != nullptr) {
      const TStringList& records = Library->Database();
      FRecords.reserve(static_cast<std::size_t>(records.Count()));
      for (std::int32_t i = 0; i < records.Count(); ++i) FRecords.push_back(records[i]);
    }
    DBView->SetRowCount(CopiedRecords() + 1);
    DBView->Invalidate();
  }
  TemporaryMessage("", 0);
}

void TDBViewForm::FreeRecords() {
  std::vector<std::string>().swap(FRecords);
  if (DBView != nullptr) DBView->SetRowCount(1);
}

void TDBViewForm::TemporaryMessage(const std::string& text, std::int32_t seconds) const {
  if (OnTemporaryMessage) OnTemporaryMessage(text, seconds);
}

void TDBViewForm::DBViewGetCellText(TObject*, std::int32_t ACol, std::int32_t ARow, std::string& Text) {
  if (ACol < 0 || ACol >= ColumnCount) return;
  if (ARow == 0) {
    Text = Headings[ACol];
    return;
  }
  const std::int32_t index = ARow - 1;
  if (index < 0 || index >= CopiedRecords() || ACol == 1) return;
  if (ACol == 0)
    Text = std::to_string(index);
  else
    Text = FieldView(FRecords[static_cast<std::size_t>(index)], ACol - 1);
}

// ---- Showing and the buttons -------------------------------------------------------------------

void TDBViewForm::FormShow(TObject*) {
  if (OnHelpPlacement) OnHelpPlacement(true);
  LoadSpreadSheet();
  SetActiveControl(DBView);
}

void TDBViewForm::RefreshClick(TObject*) {
  LoadSpreadSheet();
  SetActiveControl(DBView);
}

void TDBViewForm::LockButtonClick(TObject*) {
  const TLockLayout& layout = LockButton->Down() ? Locked : Unlocked;
  DBView->SetFixedCols(layout.FixedCols);
  for (std::int32_t i = 0; i < 3; ++i)
    if (layout.Widths[i] > 0) DBView->SetColWidths(FirstTitleColumn + i, layout.Widths[i]);
}

void TDBViewForm::ExitdbViewBtnClick(TObject*) { Close(); }

// Quit and the window's own close: the balloon goes back to the centre and
// the main window comes forward.
void TDBViewForm::FormClose(TObject*, TCloseAction&) {
  if (OnHelpPlacement) OnHelpPlacement(false);
  TCustomForm* main = Application->MainForm();
  if (main != nullptr && main != this) main->BringToFront();
}

void TDBViewForm::DoHide() {
  FreeRecords();
  TForm::DoHide();
}

void TDBViewForm::FormActivate(TObject*) {
  if (OnSecondaryActive) OnSecondaryActive(true);
}

void TDBViewForm::FormDeactivate(TObject*) {
  if (OnSecondaryActive) OnSecondaryActive(false);
}

void TDBViewForm::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState) { PassHelpKey(Key, OnHelpKey); }

void TDBViewForm::MouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  if (OnMouseMoved) OnMouseMoved(Sender, Shift, X, Y);
}

namespace {

const bool registered = [] {
  RegisterClassInfo<TDBViewForm, TForm>("TDBViewForm")
      .Method("FormCreate", &TDBViewForm::FormCreate)
      .Method("FormShow", &TDBViewForm::FormShow)
      .Method("FormClose", &TDBViewForm::FormClose)
      .Method("FormActivate", &TDBViewForm::FormActivate)
      .Method("FormDeactivate", &TDBViewForm::FormDeactivate)
      .Method("FormKeyDown", &TDBViewForm::FormKeyDown)
      .Method("RefreshClick", &TDBViewForm::RefreshClick)
      .Method("LockButtonClick", &TDBViewForm::LockButtonClick)
      .Method("ExitdbViewBtnClick", &TDBViewForm::ExitdbViewBtnClick)
      .Method("MouseMove", &TDBViewForm::MouseMove)
      .Method("DBViewGetCellText", &TDBViewForm::DBViewGetCellText);
  return true;
}();

} // namespace
