// The database viewer from its own layout, offscreen, on a library of its
// own: the headings and columns, which text each cell of a record shows,
// that showing and "Refresh" take the records as they are then and hiding
// lets them go, "Lock Titles", a library of a hundred thousand records
// drawn without a cell kept, and what it tells the main window (temporary
// message, F1, activation, showing and closing, mouse moves).

#include "app/forms/DBViewForm.h"

#include "ViewerKeys.h"
#include "app/library/LibraryDb.h"
#include "controls/KoButton.h"
#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/Grids.h"
#include "platform/gui/KeyCodes.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/BusyCursor.h"
#include "platform/rtl/StringList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QScrollBar>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

using controltest::TFormPtr;
using testsupport::PumpUntil;
using testsupport::TempDir;

namespace {

// Record i: field n holds "i.n", so every cell names where it came from.
std::string Record(std::int32_t i) {
  std::string line;
  for (std::int32_t n = 1; n <= TDBViewForm::FieldCount; ++n) line += std::to_string(i) + "." + std::to_string(n) + "|";
  return line;
}

class DBViewFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form.reset(new TDBViewForm(Application));
    Form->AfterConstruction();
    Form->Library = &Library;
    Form->OnTemporaryMessage = [this](const std::string& text, std::int32_t seconds) {
      Calls.push_back("message \"" + text + "\" " + std::to_string(seconds));
    };
    Form->OnHelpPlacement = [this](bool shown) { Calls.push_back(shown ? "balloon beside" : "balloon centred"); };
    Form->OnHelpKey = [this] { Calls.push_back("help key"); };
    Form->OnSecondaryActive = [this](bool active) { Calls.push_back(active ? "active" : "inactive"); };
  }
  void TearDown() override { SetBusyCursorHooks({}, {}); }

  void AddRecords(std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) Library.Database().Add(Record(Library.RecordCount()));
  }
  std::string Cell(std::int32_t col, std::int32_t row) const { return Form->DBView->Cells(col, row); }
  static void ClickOn(TControl* control) {
    controltest::Click(control, QPoint(control->Width() / 2, control->Height() / 2));
  }

  TempDir Dir;
  TLibraryDb Library{Dir.Path().string()};
  std::vector<std::string> Calls;
  TFormPtr<TDBViewForm> Form;
};

TEST_F(DBViewFormTest, TheWindowAsLaidOut) {
  EXPECT_EQ(DBViewForm, Form.get());
  EXPECT_EQ(Form->Caption(), "Tunebarn Database Viewer");
  EXPECT_EQ(Form->FormStyle(), fsStayOnTop);
  EXPECT_EQ(Form->Position(), poScreenCenter);
  EXPECT_EQ(Form->Color(), clTeal);
  EXPECT_EQ(Form->Hint(),
            "This panel provides a view of Tunebarn's database contents. The view may be useful for diagnosing "
            "problems.");
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Form->LockButton->Caption(), "Lock Titles");
  EXPECT_FALSE(Form->LockButton->Down());
  EXPECT_TRUE(Form->LockButton->AllowAllUp());
  EXPECT_NE(Form->LockButton->GroupIndex(), 0);
  EXPECT_EQ(Form->ExitdbViewBtn->Caption(), "Quit");
  EXPECT_EQ(Form->Refresh->Caption(), "Refresh");

  TStringGrid* grid = Form->DBView;
  EXPECT_TRUE(grid->OwnerData());
  EXPECT_EQ(grid->DefaultRowHeight(), 16);
  EXPECT_EQ(grid->Options(), (TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing,
                                           goTabs, goThumbTracking}));
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_EQ(grid->FixedCols(), 1);
  ASSERT_EQ(grid->ColCount(), 36);
  const std::vector<std::string> headings = {
      "Index",   "",          "Alb-Art",     "Album",        "Track",      "Available",     "ArtFI",
      "ArtLI",   "AlbFI",     "AlbLI",       "Key",          "Library Views", "Type",       "Tempo",
      "Loud",    "X Surname/Name", "Trk-Art", "Use Trk-Art", "Path",       "Album No",      "PlayTime",
      "Comp",    "Start Pos", "End Pos",     "Fade In Dur",  "Fade Out Dur", "Volume",      "MultiCD",
      "",        "Year",      "ID3 Genre",   "ID3 Track No.", "Comment",   "Tag Used",      "Pitch",
      ""};
  std::vector<std::string> shown;
  for (std::int32_t c = 0; c < grid->ColCount(); ++c) shown.push_back(Cell(c, 0));
  EXPECT_EQ(shown, headings);
  // The columns of set widths (the titles as "Lock Titles" up has them);
  // the rest keep the grid's default.
  const std::pair<std::int32_t, std::int32_t> widths[] = {{0, 40},  {1, 35},  {2, 75},  {3, 100}, {4, 180}, {14, 50},
                                                          {20, 60}, {28, 50}, {34, 30}, {35, 80}, {5, 64},  {18, 64}};
  for (const auto& [col, width] : widths) EXPECT_EQ(grid->ColWidths(col), width) << "column " << col;
}

TEST_F(DBViewFormTest, AnEmptyLibraryShowsOnlyTheHeadingRow) {
  for (const bool withLibrary : {true, false}) {
    SCOPED_TRACE(withLibrary ? "an empty library" : "no library");
    Form->Library = withLibrary ? &Library : nullptr;
    Form->Show();
    EXPECT_EQ(Form->DBView->RowCount(), 1);
    EXPECT_EQ(Form->DBView->FixedRows(), 1);
    EXPECT_EQ(Form->DBView->View()->model()->rowCount(), 0);
    EXPECT_EQ(Cell(2, 0), "Alb-Art");
    EXPECT_EQ(Form->CopiedRecords(), 0);
    Form->Hide();
  }
}

// Column 0 the list index, column 1 blank, field n in column n + 1; cells
// of different records read in turn, as the grid paints them.
TEST_F(DBViewFormTest, EachRecordShowsItsIndexAndItsFieldsInTheirColumns) {
  AddRecords(3);
  // A line short of fields (not loaded so, but the window must not trip on it).
  Library.Database().Add("x.1|x.2|");
  Form->Show();
  ASSERT_EQ(Form->DBView->RowCount(), 5);
  for (std::int32_t row = 1; row <= 3; ++row) {
    const std::int32_t index = row - 1;
    EXPECT_EQ(Cell(0, row), std::to_string(index));
    EXPECT_EQ(Cell(1, row), "");
    for (std::int32_t n = 1; n <= TDBViewForm::FieldCount; ++n)
      EXPECT_EQ(Cell(n + 1, row), std::to_string(index) + "." + std::to_string(n)) << "row " << row;
  }
  struct TCase {
    std::int32_t Col, Row;
    std::string Text;
  };
  const TCase cells[] = {{11, 3, "2.10"}, {11, 1, "0.10"}, {35, 3, "2.34"}, {2, 2, "1.1"},
                         {0, 4, "3"},     {3, 4, "x.2"},   {4, 4, ""},       {35, 4, ""}};
  for (const TCase& c : cells) EXPECT_EQ(Cell(c.Col, c.Row), c.Text) << c.Col << ", " << c.Row;
  // The view draws the same texts.
  QAbstractItemModel* model = Form->DBView->View()->model();
  EXPECT_EQ(model->data(model->index(2, 10)).toString().toStdString(), "2.9");
  EXPECT_EQ(model->headerData(10, Qt::Horizontal).toString().toStdString(), "Key");
}

TEST_F(DBViewFormTest, ShowingAndRefreshTakeTheRecordsAsTheyAreThenUnderTheHourglass) {
  SetBusyCursorHooks([this] { Calls.push_back("hourglass"); }, [this] { Calls.push_back("cursor back"); });
  AddRecords(2);
  Form->Show();
  const std::vector<std::string> load = {"message \"Reading database\" 999", "cursor back", "message \"\" 0"};
  std::vector<std::string> expected = {"balloon beside", "hourglass"};
  expected.insert(expected.end(), load.begin(), load.end());
  EXPECT_EQ(Calls, expected);
  EXPECT_EQ(Form->ActiveControl(), Form->DBView);
  ASSERT_TRUE(PumpUntil([this] { return Form->Active(); }));
  Calls.clear();

  // The window keeps what it read: a change of the library shows at "Refresh".
  Library.Database().SetString(0, "changed|" + Record(0).substr(4));
  AddRecords(1);
  EXPECT_EQ(Form->DBView->RowCount(), 3);
  EXPECT_EQ(Cell(2, 1), "0.1");
  ClickOn(Form->Refresh);
  EXPECT_EQ(Form->DBView->RowCount(), 4);
  EXPECT_EQ(Cell(2, 1), "changed");
  EXPECT_EQ(Cell(3, 1), "0.2");
  EXPECT_EQ(Cell(4, 3), "2.3");
  expected = {"hourglass"};
  expected.insert(expected.end(), load.begin(), load.end());
  EXPECT_EQ(Calls, expected);
  EXPECT_EQ(Form->ActiveControl(), Form->DBView);
}

// However the window goes (Quit, its own close, the main window's button
// hiding it), the copy goes with it; the next showing reads anew.
TEST_F(DBViewFormTest, HidingLetsTheCopyGo) {
  AddRecords(3);
  struct TCase {
    const char* Name;
    std::function<void(TDBViewForm&)> Hide;
    std::vector<std::string> Calls;
  };
  const TCase cases[] = {
      {"Quit", [](TDBViewForm& f) { ClickOn(f.ExitdbViewBtn); }, {"balloon centred"}},
      {"closed", [](TDBViewForm& f) { f.Close(); }, {"balloon centred"}},
      {"hidden", [](TDBViewForm& f) { f.Hide(); }, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Form->Show();
    EXPECT_EQ(Form->CopiedRecords(), Library.RecordCount());
    EXPECT_EQ(Form->DBView->RowCount(), Library.RecordCount() + 1);
    Calls.clear();
    c.Hide(*Form);
    EXPECT_FALSE(Form->Visible());
    EXPECT_EQ(Form->CopiedRecords(), 0);
    EXPECT_EQ(Form->DBView->RowCount(), 1);
    EXPECT_EQ(Calls, c.Calls);
    AddRecords(1);
  }
  Form->Show();
  EXPECT_EQ(Form->DBView->RowCount(), 7);
  EXPECT_EQ(Cell(2, 6), "5.1");
}

// Down: the index, blank, album artist, album and track stay while the rest
// scroll; up: only the index stays. Reloading keeps the choice.
TEST_F(DBViewFormTest, LockTitlesFixesTheTitleColumns) {
  AddRecords(2);
  Form->Show();
  struct TCase {
    bool Down;
    std::int32_t FixedCols;
    std::vector<std::int32_t> Widths; // album artist, album, track
  };
  const TCase cases[] = {{true, 5, {75, 100, 100}}, {false, 1, {75, 100, 180}}, {true, 5, {75, 100, 100}}};
  for (const TCase& c : cases) {
    ClickOn(Form->LockButton);
    ASSERT_EQ(Form->LockButton->Down(), c.Down);
    for (const bool refreshed : {false, true}) {
      if (refreshed) ClickOn(Form->Refresh);
      EXPECT_EQ(Form->DBView->FixedCols(), c.FixedCols);
      EXPECT_EQ((std::vector<std::int32_t>{Form->DBView->ColWidths(2), Form->DBView->ColWidths(3),
                                           Form->DBView->ColWidths(4)}),
                c.Widths);
    }
  }
}

TEST_F(DBViewFormTest, TheMainWindowHearsF1ActivationAndMouseMoves) {
  Form->Show();
  ASSERT_TRUE(PumpUntil([this] { return Form->Active(); }));
  EXPECT_EQ(Calls.back(), "active");
  Calls.clear();

  // F1 goes to the main window and no further; other keys are not taken.
  ExpectOnlyF1Taken(*Form, Calls);
  controltest::KeyStroke(Form->DBView, Qt::Key_F1);
  EXPECT_EQ(Calls, (std::vector<std::string>{"help key"}));

  // Each control passes its moves on (a move its control leaves unused may
  // reach the panel or the form as well).
  for (TControl* control : std::initializer_list<TControl*>{Form->DBView, Form->LockButton, Form->Refresh,
                                                           Form->ExitdbViewBtn}) {
    std::set<TObject*> moved;
    Form->OnMouseMoved = [&moved](TObject* sender, TShiftState, std::int32_t, std::int32_t) { moved.insert(sender); };
    controltest::MoveTo(control, QPoint(5, 5));
    EXPECT_TRUE(moved.contains(control)) << control->Name();
  }

  // Closed, it is no longer the active window.
  Calls.clear();
  Form->Close();
  EXPECT_EQ(Calls, (std::vector<std::string>{"balloon centred", "inactive"}));
}

// A hundred thousand records: a row each, but only the cells drawn are
// asked for, at the top and after a scroll to the end.
TEST_F(DBViewFormTest, AHundredThousandRecordsAreDrawnWithoutKeepingCells) {
  constexpr std::int32_t records = 100000;
  AddRecords(records);
  std::set<std::pair<std::int32_t, std::int32_t>> asked;
  std::int64_t calls = 0;
  const TGetCellTextEvent own = Form->DBView->OnGetCellText;
  Form->DBView->OnGetCellText = [&](TObject* sender, std::int32_t col, std::int32_t row, std::string& text) {
    ++calls;
    asked.emplace(col, row);
    own(sender, col, row, text);
  };
  Form->Show();
  controltest::Grab(Form.get());
  EXPECT_EQ(Form->DBView->RowCount(), records + 1);
  EXPECT_EQ(Form->CopiedRecords(), records);
  EXPECT_TRUE(asked.contains({2, 1}));
  EXPECT_TRUE(asked.contains({0, 0}));
  EXPECT_FALSE(asked.contains({2, 100}));
  // A 760 x 460 window shows some tens of rows of some tens of columns.
  EXPECT_LT(asked.size(), 36u * 40u);
  EXPECT_LT(calls, 20000);

  asked.clear();
  QTableView* view = Form->DBView->View();
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  controltest::Grab(Form.get());
  EXPECT_TRUE(asked.contains({2, records}));
  EXPECT_FALSE(asked.contains({2, 1}));
  EXPECT_EQ(Cell(0, records), std::to_string(records - 1));
  EXPECT_EQ(Cell(35, records), std::to_string(records - 1) + ".34");
}

} // namespace
