/*
 * Drives a TStringGrid on a shown form through the Qt table views behind it. The tests cover cell
 * storage and resizing, fixed rows drawn as the horizontal header, and fixed columns drawn by a
 * separate frozen view over the left edge. They also cover OnSelectCell vetoes from clicks, keys
 * and setters; owner-data mode, which asks OnGetCellText only for painted cells; line options
 * checked by pixel colour; the tab and thumb-tracking options; and layout reading. Because the
 * heading row is the header, a model row is the grid row minus FixedRows, and every index handed
 * to Qt is shifted that way. Each test builds its own fixture, so no grid state carries over
 * between tests.
 */
#include "platform/gui/Grids.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace controltest;

namespace {

// The grid is created with the form as owner and parent, sized 300 x 200, and the form is shown so
// the views have real geometry before anything is measured.
struct TGridFixture {
  TFormPtr<> Form = MakeForm("object TForm\n  Width = 400\n  Height = 300\nend\n");
  TStringGrid* Grid = new TStringGrid(Form.get());

  TGridFixture() {
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 300, 200);
    Form->Show();
  }
  // Item views take the mouse on their viewport.
  void ClickCell(std::int32_t aCol, std::int32_t aRow) const {
    QTableView* view = Grid->View();
    // Grid row aRow is model row aRow - FixedRows; the click lands at the centre of the cell.
    const QPoint at = view->visualRect(view->model()->index(aRow - Grid->FixedRows(), aCol)).center();
    // The press reports the left button as held and the release reports none, as a real click
    // does.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view->viewport(), &event);
    }
  }
};

} // namespace

// Each row fills a single cell, column r % 4, so in row 19999 only column 3 is set.
TEST(GridsTest, CellsRoundTripAndSurviveResizing) {
  TGridFixture f;
  f.Grid->SetColCount(4);
  f.Grid->SetRowCount(20000);
  for (std::int32_t r = 0; r < 20000; ++r) f.Grid->SetCells(r % 4, r, "v" + std::to_string(r));
  EXPECT_EQ(f.Grid->Cells(3, 19999), "v19999");
  EXPECT_EQ(f.Grid->Cells(2, 19999), "");
  // The view shows what the grid holds: the heading row is the header.
  f.Grid->SetCells(1, 0, "Album");
  QTableView* view = f.Grid->View();
  EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Album");
  // With one fixed row, model row 4 is grid row 5, and 5 % 4 = 1, so column 1 holds "v5".
  EXPECT_EQ(view->model()->data(view->model()->index(4, 1)).toString(), "v5");
  // Growing keeps cells, shrinking drops what falls outside.
  f.Grid->SetColCount(6);
  EXPECT_EQ(f.Grid->Cells(3, 19999), "v19999");
  // Cutting the grid to 10 rows drops rows 10 and above, so after growing back, row 15 (once
  // "v15") is empty.
  f.Grid->SetRowCount(10);
  EXPECT_EQ(f.Grid->Cells(1, 9), "v9");
  f.Grid->SetRowCount(20);
  EXPECT_EQ(f.Grid->Cells(3, 15), "");
  // At this point there are 6 columns and 20 rows; any index outside 0..5 or 0..19 throws on both
  // read and write.
  for (auto [c, r] : std::vector<std::pair<int, int>>{{-1, 0}, {6, 0}, {0, -1}, {0, 20}}) {
    EXPECT_THROW(f.Grid->Cells(c, r), EInvalidGridOperation) << c << "," << r;
    EXPECT_THROW(f.Grid->SetCells(c, r, "x"), EInvalidGridOperation) << c << "," << r;
  }
  // Fixing all 6 columns is refused.
  EXPECT_THROW(f.Grid->SetFixedCols(6), EInvalidGridOperation);
}

TEST(GridsTest, FixedRowsAndColumnsStayWhenScrolled) {
  TGridFixture f;
  f.Grid->SetColCount(30);
  f.Grid->SetRowCount(500);
  f.Grid->SetFixedCols(2);
  f.Grid->SetColWidths(0, 40);
  f.Grid->SetColWidths(1, 35);
  f.Grid->SetDefaultRowHeight(16);
  for (std::int32_t r = 0; r < 500; ++r) f.Grid->SetCells(0, r, std::to_string(r));
  f.Grid->SetCells(5, 0, "Key");
  QTableView* view = f.Grid->View();
  QTableView* frozen = f.Grid->FrozenView();
  // Processing events lets the layout settle, so the scroll bars have their maximums.
  QApplication::processEvents();
  view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  QApplication::processEvents();
  ASSERT_GT(view->horizontalScrollBar()->value(), 0);
  ASSERT_GT(view->verticalScrollBar()->value(), 0);
  EXPECT_EQ(view->rowHeight(3), 16);
  // The heading row is the header, above the scrolled rows.
  EXPECT_TRUE(view->horizontalHeader()->isVisible());
  // The header sits just inside the frame, so it stays in place while the rows scroll.
  EXPECT_EQ(view->horizontalHeader()->y(), view->frameWidth());
  // The fixed columns cover the left edge, unscrolled sideways, and follow
  // the rows up and down.
  ASSERT_TRUE(frozen->isVisible());
  EXPECT_EQ(frozen->geometry().left(), view->frameWidth());
  // The frozen view is as wide as the two fixed columns: 40 + 35 = 75.
  EXPECT_EQ(frozen->width(), 75);
  EXPECT_EQ(frozen->columnViewportPosition(0), 0);
  // Non-fixed columns are hidden in the frozen view.
  EXPECT_TRUE(frozen->isColumnHidden(2));
  // The frozen view mirrors the vertical scroll, so both views show the same row at the top.
  EXPECT_EQ(frozen->verticalScrollBar()->value(), view->verticalScrollBar()->value());
  EXPECT_EQ(frozen->indexAt(QPoint(5, 5)).row(), view->indexAt(QPoint(100, 5)).row());
  // The fixed columns' headings are the frozen view's, in front of the
  // scrolled heading strip.
  const QPoint heading = frozen->geometry().topLeft() + QPoint(5, 5);
  // The point inside the heading strip must hit the frozen view or one of its children, which
  // proves it lies over the main header.
  QWidget* shown = view->childAt(heading);
  EXPECT_TRUE(shown != nullptr && (shown == frozen || frozen->isAncestorOf(shown)));
  // A column resized by the user keeps its new width in the grid.
  frozen->horizontalHeader()->resizeSection(1, 50);
  EXPECT_EQ(f.Grid->ColWidths(1), 50);
  EXPECT_EQ(view->columnWidth(1), 50);
  view->horizontalHeader()->resizeSection(7, 90);
  EXPECT_EQ(f.Grid->ColWidths(7), 90);
  // With no fixed columns the frozen view is hidden.
  f.Grid->SetFixedCols(0);
  QApplication::processEvents();
  EXPECT_FALSE(frozen->isVisible());
}

// The starting cell (1,1) is set without asking the handler. The expected list traces each
// question: the click on (2,2) is allowed and the click on (3,4) refused; Right asks (3,2) and is
// refused; Down asks (2,3) and is allowed; SetCol(3) asks (3,3) and is refused; SetCol(4) asks
// (4,3) and is allowed.
TEST(GridsTest, OnSelectCellMayRefuseClicksKeysAndProgram) {
  TGridFixture f;
  std::vector<std::pair<int, int>> asked;
  f.Grid->OnSelectCell = [&](TObject* sender, std::int32_t aCol, std::int32_t aRow, bool& canSelect) {
    EXPECT_EQ(sender, f.Grid);
    asked.emplace_back(aCol, aRow);
    canSelect = aCol != 3;
  };
  QApplication::processEvents();
  EXPECT_EQ(f.Grid->Col(), 1);
  EXPECT_EQ(f.Grid->Row(), 1);

  f.ClickCell(2, 2);
  EXPECT_EQ(std::make_pair(f.Grid->Col(), f.Grid->Row()), std::make_pair(2, 2));
  f.ClickCell(3, 4);
  EXPECT_EQ(std::make_pair(f.Grid->Col(), f.Grid->Row()), std::make_pair(2, 2));
  // The selection stays on the refused move's origin in the view too.
  const QModelIndexList selected = f.Grid->View()->selectionModel()->selectedIndexes();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].column(), 2);
  EXPECT_EQ(selected[0].row(), 1);

  f.Grid->SetFocus();
  KeyStroke(f.Grid, Qt::Key_Right);
  EXPECT_EQ(f.Grid->Col(), 2);
  KeyStroke(f.Grid, Qt::Key_Down);
  EXPECT_EQ(f.Grid->Row(), 3);

  f.Grid->SetCol(3);
  EXPECT_EQ(f.Grid->Col(), 2);
  f.Grid->SetCol(4);
  EXPECT_EQ(f.Grid->Col(), 4);
  const std::vector<std::pair<int, int>> expected{{2, 2}, {3, 4}, {3, 2}, {2, 3}, {3, 3}, {4, 3}};
  EXPECT_EQ(asked, expected);
  // Fixed cells are never selected and never asked about.
  asked.clear();
  // A move onto fixed column 0 or fixed row 0 is ignored without a question.
  f.Grid->SetCol(0);
  f.Grid->SetRow(0);
  EXPECT_EQ(std::make_pair(f.Grid->Col(), f.Grid->Row()), std::make_pair(4, 3));
  EXPECT_TRUE(asked.empty());
}

// In owner-data mode every cell read goes through OnGetCellText with an empty string, the stored
// "kept" is not used, and writing a cell throws. The grid has 36 columns and 100001 rows, one of
// them fixed.
TEST(GridsTest, OwnerDataAsksOnlyForTheCellsItShows) {
  TGridFixture f;
  std::set<std::pair<int, int>> asked;
  f.Grid->OnGetCellText = [&](TObject* sender, std::int32_t aCol, std::int32_t aRow, std::string& text) {
    EXPECT_EQ(sender, f.Grid);
    EXPECT_TRUE(text.empty());
    asked.emplace(aCol, aRow);
    text = aRow == 0 ? "H" + std::to_string(aCol) : std::to_string(aRow) + ":" + std::to_string(aCol);
  };
  f.Grid->SetCells(1, 1, "kept");
  f.Grid->SetOwnerData(true);
  f.Grid->SetColCount(36);
  f.Grid->SetRowCount(1 + 100000);
  EXPECT_EQ(f.Grid->Cells(1, 1), "1:1");
  EXPECT_EQ(f.Grid->Cells(35, 100000), "100000:35");
  EXPECT_THROW(f.Grid->SetCells(1, 1, "x"), EInvalidGridOperation);
  EXPECT_THROW(f.Grid->Cells(0, 100001), EInvalidGridOperation);

  asked.clear();
  QTableView* view = f.Grid->View();
  // Grab paints the grid, and only painted cells are asked for; row 50 and column 20 fall outside
  // the 300 x 200 area.
  Grab(f.Grid);
  // A 300 x 200 grid shows a few columns of a few rows, and the heading.
  EXPECT_TRUE(asked.contains({1, 0}));
  EXPECT_TRUE(asked.contains({1, 1}));
  EXPECT_FALSE(asked.contains({1, 50}));
  EXPECT_FALSE(asked.contains({20, 1}));
  EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "H3");

  asked.clear();
  // After scrolling to the bottom, the last row is asked for and the top rows are not; model row
  // 99999 is grid row 100000.
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  Grab(f.Grid);
  EXPECT_TRUE(asked.contains({1, 100000}));
  EXPECT_FALSE(asked.contains({1, 1}));
  EXPECT_EQ(view->model()->data(view->model()->index(99999, 2)).toString(), "100000:2");

  // Back to kept cells: they start empty, the handler is not asked.
  f.Grid->SetOwnerData(false);
  asked.clear();
  EXPECT_EQ(f.Grid->Cells(1, 1), "");
  f.Grid->SetCells(1, 1, "mine");
  EXPECT_EQ(f.Grid->Cells(1, 1), "mine");
  EXPECT_TRUE(asked.empty());
}

// With one row, all of it fixed, the model has no rows and there is no current cell, yet the
// header still shows the heading; the two sampled viewport pixels match because no row is drawn.
TEST(GridsTest, HeadingsAloneWhenEveryRowIsFixed) {
  TGridFixture f;
  f.Grid->SetCells(1, 0, "Title");
  f.Grid->SetRowCount(1);
  EXPECT_EQ(f.Grid->FixedRows(), 1);
  EXPECT_EQ(f.Grid->Cells(1, 0), "Title");
  QTableView* view = f.Grid->View();
  QApplication::processEvents();
  EXPECT_TRUE(view->horizontalHeader()->isVisible());
  EXPECT_EQ(view->model()->rowCount(), 0);
  EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Title");
  EXPECT_FALSE(view->selectionModel()->currentIndex().isValid());
  // Below the heading the grid is empty.
  const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(PixelOf(shown, 100, 10), PixelOf(shown, 100, 100));

  f.Grid->SetRowCount(3);
  // FixedRows may equal RowCount, but going one past it throws.
  f.Grid->SetFixedRows(3);
  EXPECT_EQ(f.Grid->FixedRows(), 3);
  EXPECT_THROW(f.Grid->SetFixedRows(4), EInvalidGridOperation);
  // Rows added later can be selected.
  f.Grid->SetFixedRows(1);
  EXPECT_EQ(std::make_pair(f.Grid->Col(), f.Grid->Row()), std::make_pair(1, 1));
  f.Grid->SetRow(2);
  EXPECT_EQ(f.Grid->Row(), 2);
}

// Each line option is turned off and on while the pixel on a cell's right or bottom edge is read.
// Scrolling cells draw lines in clSilver and fixed cells in the darker grey; the default options
// must include all four line options.
TEST(GridsTest, LineOptionsDrawEachKindOfLine) {
  struct TCase {
    TGridOption Option;
    bool Fixed;
    bool Vertical;
  };
  const TCase cases[] = {{goVertLine, false, true},
                         {goHorzLine, false, false},
                         {goFixedVertLine, true, true},
                         {goFixedHorzLine, true, false}};
  TGridFixture f;
  f.Grid->SetFixedCols(1);
  EXPECT_EQ(f.Grid->Options(), DefaultGridOptions);
  // The pixel on a scrolling cell's (a fixed column cell's) right or
  // bottom edge; for the heading row, a heading's.
  const auto edge = [&](bool fixed, bool vertical, bool heading) {
    // Fixed cells, headings aside, are read from the frozen view.
    QTableView* view = fixed && !heading ? f.Grid->FrozenView() : f.Grid->View();
    if (heading) {
      QHeaderView* header = view->horizontalHeader();
      const QImage image = header->grab().toImage().convertToFormat(QImage::Format_RGB32);
      // This is the last pixel column of heading section 2.
      const int right = header->sectionViewportPosition(2) + header->sectionSize(2) - 1;
      // The bottom-edge pixel is sampled 10 px left of the section edge, so the vertical line
      // cannot be the pixel read.
      return vertical ? PixelOf(image, right, header->height() / 2) : PixelOf(image, right - 10, header->height() - 1);
    }
    const QRect cell = view->visualRect(view->model()->index(2, fixed ? 0 : 2));
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return vertical ? PixelOf(image, cell.right(), cell.center().y()) : PixelOf(image, cell.center().x(), cell.bottom());
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(GridOptionNames[c.Option]);
    for (bool on : {true, false}) {
      f.Grid->SetOptions(on ? DefaultGridOptions : DefaultGridOptions - TGridOptions{c.Option});
      const TColor line = c.Fixed ? TColor(0x808080) : clSilver;
      EXPECT_EQ(edge(c.Fixed, c.Vertical, false) == line, on) << "cell, option " << on;
      // The fixed-line options also govern the lines between headings.
      if (c.Fixed) EXPECT_EQ(edge(true, c.Vertical, true) == line, on) << "heading, option " << on;
    }
  }
}

// With goTabs, Tab moves one column right and the grid keeps the focus; without it, Tab leaves the
// grid for the second grid.
TEST(GridsTest, TabsMoveBetweenCellsOnlyWithGoTabs) {
  TGridFixture f;
  auto* next = new TStringGrid(f.Form.get());
  next->SetParent(f.Form.get());
  next->SetBounds(0, 210, 100, 60);
  for (bool tabs : {true, false}) {
    SCOPED_TRACE(tabs);
    f.Grid->SetOptions(tabs ? DefaultGridOptions + TGridOptions{goTabs} : DefaultGridOptions);
    f.Grid->SetCol(1);
    f.Grid->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(f.Grid->Focused());
    KeyStroke(f.Grid, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(f.Grid->Col(), tabs ? 2 : 1);
    EXPECT_EQ(f.Grid->Focused(), tabs);
  }
}

// With goThumbTracking the view scrolls while the slider is held down; without it, the view
// scrolls only on release. Either way it has moved by the end.
TEST(GridsTest, ThumbTrackingScrollsWhileTheThumbIsDragged) {
  TGridFixture f;
  f.Grid->SetRowCount(1000);
  for (bool tracking : {true, false}) {
    SCOPED_TRACE(tracking);
    f.Grid->SetOptions(tracking ? DefaultGridOptions + TGridOptions{goThumbTracking} : DefaultGridOptions);
    QScrollBar* bar = f.Grid->View()->verticalScrollBar();
    bar->setValue(0);
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum() / 2);
    EXPECT_EQ(f.Grid->View()->rowAt(0) > 0, tracking);
    bar->setSliderDown(false);
    EXPECT_GT(f.Grid->View()->rowAt(0), 0);
  }
}

// RowCount = 1 still leaves one fixed row.
TEST(GridsTest, LayoutsSetOptionsAndOwnerData) {
  TFormPtr<> form = MakeForm(R"(object TForm
  object Grid: TStringGrid
    ColCount = 36
    RowCount = 1
    OwnerData = True
    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing, goTabs, goThumbTracking]
  end
end
)");
  auto* grid = dynamic_cast<TStringGrid*>(form->FindComponent("Grid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->OwnerData());
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_EQ(grid->Options(), (TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing,
                                           goTabs, goThumbTracking}));
  // Columns are sized by the user with goColSizing or without it.
  for (TGridOptions options : {grid->Options(), TGridOptions{}}) {
    grid->SetOptions(options);
    grid->View()->horizontalHeader()->resizeSection(3, 77);
    EXPECT_EQ(grid->ColWidths(3), 77);
    grid->SetColWidths(3, 64);
    EXPECT_EQ(grid->View()->horizontalHeader()->sectionResizeMode(3), QHeaderView::Interactive);
  }
}
