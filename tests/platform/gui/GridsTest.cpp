#include "platform/gui/Grids.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <utility>
#include <vector>

using namespace controltest;

namespace {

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
    const QPoint at = view->visualRect(view->model()->index(aRow - Grid->FixedRows(), aCol)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view->viewport(), &event);
    }
  }
};

} // namespace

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
  EXPECT_EQ(view->model()->data(view->model()->index(4, 1)).toString(), "v5");
  // Growing keeps cells, shrinking drops what falls outside.
  f.Grid->SetColCount(6);
  EXPECT_EQ(f.Grid->Cells(3, 19999), "v19999");
  f.Grid->SetRowCount(10);
  EXPECT_EQ(f.Grid->Cells(1, 9), "v9");
  f.Grid->SetRowCount(20);
  EXPECT_EQ(f.Grid->Cells(3, 15), "");
  for (auto [c, r] : std::vector<std::pair<int, int>>{{-1, 0}, {6, 0}, {0, -1}, {0, 20}}) {
    EXPECT_THROW(f.Grid->Cells(c, r), EInvalidGridOperation) << c << "," << r;
    EXPECT_THROW(f.Grid->SetCells(c, r, "x"), EInvalidGridOperation) << c << "," << r;
  }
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
  QApplication::processEvents();
  view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  QApplication::processEvents();
  ASSERT_GT(view->horizontalScrollBar()->value(), 0);
  ASSERT_GT(view->verticalScrollBar()->value(), 0);
  EXPECT_EQ(view->rowHeight(3), 16);
  // The heading row is the header, above the scrolled rows.
  EXPECT_TRUE(view->horizontalHeader()->isVisible());
  EXPECT_EQ(view->horizontalHeader()->y(), view->frameWidth());
  // The fixed columns cover the left edge, unscrolled sideways, and follow
  // the rows up and down.
  ASSERT_TRUE(frozen->isVisible());
  EXPECT_EQ(frozen->geometry().left(), view->frameWidth());
  EXPECT_EQ(frozen->width(), 75);
  EXPECT_EQ(frozen->columnViewportPosition(0), 0);
  EXPECT_TRUE(frozen->isColumnHidden(2));
  EXPECT_EQ(frozen->verticalScrollBar()->value(), view->verticalScrollBar()->value());
  EXPECT_EQ(frozen->indexAt(QPoint(5, 5)).row(), view->indexAt(QPoint(100, 5)).row());
  // A column resized by the user keeps its new width in the grid.
  frozen->horizontalHeader()->resizeSection(1, 50);
  EXPECT_EQ(f.Grid->ColWidths(1), 50);
  EXPECT_EQ(view->columnWidth(1), 50);
  view->horizontalHeader()->resizeSection(7, 90);
  EXPECT_EQ(f.Grid->ColWidths(7), 90);
  f.Grid->SetFixedCols(0);
  QApplication::processEvents();
  EXPECT_FALSE(frozen->isVisible());
}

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
  f.Grid->SetCol(0);
  f.Grid->SetRow(0);
  EXPECT_EQ(std::make_pair(f.Grid->Col(), f.Grid->Row()), std::make_pair(4, 3));
  EXPECT_TRUE(asked.empty());
}
