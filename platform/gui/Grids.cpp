/*
 * Builds a string grid control on top of Qt's table view. A model serves cell text from the grid,
 * and a delegate and a header paint the grid lines and the fixed rows. A selection model routes
 * every user move through the grid's OnSelectCell check, and the view keeps a second, frozen table
 * over the fixed columns. The fixed rows become the horizontal header and the other rows become
 * model rows, so every model row is offset by FixedRows. Changes of shape go through Restructure,
 * which resets the model, applies the layout to both views again and puts the current cell back on
 * a selectable cell.
 */
#include "platform/gui/Grids.h"

#include "platform/gui/Dispatch.h"
#include "platform/gui/QtGraphics.h"
#include "platform/rtl/TypInfo.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

// ---- Model -------------------------------------------------------------------------------

// The rows below the fixed rows, every column; the fixed rows are the
// horizontal header (one line each), so they stay while the rows scroll.
class TStringGridModel : public QAbstractTableModel {
public:
  // The model stores no text; each answer is read from the grid when Qt asks.
  explicit TStringGridModel(TStringGrid& grid) : FGrid(grid) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    // Only the non-fixed rows are model rows: RowCount 5 with FixedRows 1 gives 4. The table is
    // flat, so a valid parent has no children.
    return parent.isValid() ? 0 : FGrid.RowCount() - FGrid.FixedRows();
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : FGrid.ColCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // Model row 0 is grid row FixedRows, so the offset is added back before reading.
    return Text(index.column(), index.row() + FGrid.FixedRows());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    // A column's heading joins the fixed-row cells of that column with newlines, top row first,
    // and TStringGridHeader splits them again. With no fixed rows the text is empty.
    QString text;
    for (std::int32_t r = 0; r < FGrid.FixedRows(); ++r) {
      if (r > 0) text += '\n';
      text += Text(section, r);
    }
    return text;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // The fixed columns are in the model too, so they are only enabled and never selectable.
    if (!index.isValid() || index.column() < FGrid.FixedCols()) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  }

  void Reset(const std::function<void()>& change) {
    // change runs between beginResetModel and endResetModel, so the views drop their cached
    // indexes and sizes. The counts the model reports must only change inside it.
    beginResetModel();
    change();
    endResetModel();
  }
  void CellChanged(std::int32_t aCol, std::int32_t aRow) {
    // A fixed-row cell is part of a heading, so that column's header is refreshed. Other cells map
    // to model row aRow - FixedRows.
    if (aRow < FGrid.FixedRows()) {
      emit headerDataChanged(Qt::Horizontal, aCol, aCol);
    } else {
      const QModelIndex at = index(aRow - FGrid.FixedRows(), aCol);
      emit dataChanged(at, at, {Qt::DisplayRole});
    }
  }

private:
  // Qt asks while it paints: an owner's exception goes to the application.
  QString Text(std::int32_t aCol, std::int32_t aRow) const {
    QString text;
    // When CellText or an owner handler throws, text stays empty and painting goes on.
    GuardedCall(&FGrid, [&] { text = QtText(FGrid.CellText(aCol, aRow)); });
    return text;
  }

  TStringGrid& FGrid;
};

// ---- Lines -------------------------------------------------------------------------------

namespace {

const QColor& LineColor(bool fixed) {
  // Each colour is converted once, on first use, and kept for the rest of the run.
  static const QColor cellLine = ColorToQColor(clSilver);
  static const QColor fixedLine = ColorToQColor(clBtnShadow);
  return fixed ? fixedLine : cellLine;
}

// The right and bottom edges of a cell, after the options.
void DrawCellLines(QPainter& painter, const QRect& rect, bool vertical, bool horizontal, bool fixed) {
  if (!vertical && !horizontal) return;
  // save and restore keep the pen the style set for the text. QRect's right and bottom are the
  // last pixels inside, so the lines fall within the cell, and its left and top come from the
  // neighbouring cells.
  painter.save();
  painter.setPen(LineColor(fixed));
  if (vertical) painter.drawLine(rect.topRight(), rect.bottomRight());
  if (horizontal) painter.drawLine(rect.bottomLeft(), rect.bottomRight());
  painter.restore();
}

} // namespace

// Draws each cell's lines in place of Qt's grid, which has one switch for
// both directions and none for the fixed cells.
class TStringGridLines : public QStyledItemDelegate {
public:
  TStringGridLines(TStringGrid& grid, QObject* parent) : QStyledItemDelegate(parent), FGrid(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base paints text and selection first, so the lines go over them. Here a cell counts as
    // fixed only by its column; the fixed rows are painted by the header.
    QStyledItemDelegate::paint(painter, option, index);
    const bool fixed = index.column() < FGrid.FixedCols();
    DrawCellLines(*painter, option.rect, FGrid.LineDrawn(fixed, true), FGrid.LineDrawn(fixed, false), fixed);
  }

private:
  TStringGrid& FGrid;
};

// The heading rows: flat fixed cells, one line of text per fixed row, with
// the fixed lines the options ask for.
class TStringGridHeader : public QHeaderView {
public:
  TStringGridHeader(TStringGrid& grid, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), FGrid(grid) {}

protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    painter->save();
    painter->fillRect(rect, ColorToQColor(clBtnFace));
    painter->setPen(ColorToQColor(clWindowText));
    painter->setFont(font());
    const QStringList lines = model()->headerData(logicalIndex, Qt::Horizontal).toString().split('\n');
    // The section height is split among the fixed rows, with at least one so the division never
    // uses zero.
    const std::int32_t rows = std::max<std::int32_t>(FGrid.FixedRows(), 1);
    for (std::int32_t r = 0; r < rows; ++r) {
      // Row edges are computed from the full height each time, so rounding does not add up: height
      // 49 over 2 rows gives cells of 24 and 25.
      const QRect cell(rect.left(), rect.top() + rect.height() * r / rows, rect.width(),
                       rect.height() * (r + 1) / rows - rect.height() * r / rows);
      // Text is inset by 2 pixels on each side. A heading with fewer lines than rows leaves the
      // remaining cells blank.
      if (r < lines.size()) painter->drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, lines[r]);
      DrawCellLines(*painter, cell, FGrid.LineDrawn(true, true), FGrid.LineDrawn(true, false), true);
    }
    painter->restore();
  }

private:
  TStringGrid& FGrid;
};

// ---- Selection ---------------------------------------------------------------------------

// Every way the user moves (click, drag, keys, tab) sets the current index
// here, so this is the one place that asks the grid; the selection is
// always just the current cell.
class TStringGridSelection : public QItemSelectionModel {
public:
  TStringGridSelection(TStringGrid& grid, QAbstractItemModel* model) : QItemSelectionModel(model), FGrid(grid) {}

  void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
    // Only a move to a different valid index asks the grid; setting the same index again, or an
    // invalid one, skips the check.
    if (index.isValid() && index != currentIndex()) {
      const std::int32_t aCol = index.column();
      // Model rows leave out the fixed rows, so the grid row adds them back.
      const std::int32_t aRow = index.row() + FGrid.FixedRows();
      bool accepted = false;
      GuardedCall(&FGrid, [&] { accepted = FGrid.CanMoveTo(aCol, aRow); });
      // A refused move, or one whose handler threw (accepted stays false), returns before Qt's
      // index changes, so the view stays on the old cell.
      if (!accepted) return;
      // The fields are written directly because CanMoveTo has just run and Qt moves its own index
      // next.
      FGrid.FCol = aCol;
      FGrid.FRow = aRow;
    }
    // The base is given NoUpdate so it selects nothing itself. Any selection then goes through the
    // overridden select below.
    QItemSelectionModel::setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (command != QItemSelectionModel::NoUpdate) select(index, command);
  }
  void select(const QItemSelection&, QItemSelectionModel::SelectionFlags) override {
    // Whatever range is asked for, the selection becomes the current cell alone, or nothing when
    // there is no current cell. A drag or a shift-click cannot widen it.
    const QModelIndex current = currentIndex();
    if (current.isValid())
      QItemSelectionModel::select(QItemSelection(current, current), QItemSelectionModel::ClearAndSelect);
    else
      QItemSelectionModel::select(QItemSelection(), QItemSelectionModel::Clear);
  }
  using QItemSelectionModel::select;

private:
  TStringGrid& FGrid;
};

// ---- Views -------------------------------------------------------------------------------

namespace {

void SetupView(QTableView& view) {
  // Qt's grid is off because TStringGridLines draws the lines per option.
  view.setShowGrid(false);
  view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setSelectionBehavior(QAbstractItemView::SelectItems);
  // There is no editing in the view; cells change only through SetCells or the owner data.
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setWordWrap(false);
  view.verticalHeader()->hide();
  // The rows get fixed heights from DefaultRowHeight, and the minimum of 1 lets small heights take
  // effect.
  view.verticalHeader()->setMinimumSectionSize(1);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.horizontalHeader()->setMinimumSectionSize(1);
  // Interactive lets the user drag column widths, which the grid follows through sectionResized.
  view.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view.horizontalHeader()->setHighlightSections(false);
  view.horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

// The scrolling view holds every column; the fixed columns are covered by
// a second view laid over its left edge that scrolls only up and down.
class TStringGridView : public QTableView {
public:
  // FFrozen is a child of this view, so it is drawn over it and deleted with it.
  TStringGridView() : FFrozen(new QTableView(this)) {
    SetupView(*this);
    SetupView(*FFrozen);
    // The frozen view takes no focus and selects nothing, so keyboard focus stays on the main
    // view.
    FFrozen->setFocusPolicy(Qt::NoFocus);
    FFrozen->setSelectionMode(QAbstractItemView::NoSelection);
    FFrozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FFrozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FFrozen->setFrameShape(QFrame::NoFrame);
    // The two scroll bars drive each other. setValue with an equal value emits nothing, so the
    // pair stops after one round.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, FFrozen->verticalScrollBar(), &QScrollBar::setValue);
    connect(FFrozen->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
  }

  QTableView* Frozen() const { return FFrozen; }

  void PlaceFrozen(std::int32_t fixedCols) {
    std::int32_t width = 0;
    // The frozen view is as wide as the fixed columns together. It sits inside the frame and is as
    // tall as the viewport, plus the heading strip when that is shown.
    for (std::int32_t c = 0; c < fixedCols; ++c) width += columnWidth(c);
    FFrozen->setVisible(fixedCols > 0);
    FFrozen->setGeometry(frameWidth(), frameWidth(), width,
                         viewport()->height() + (horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height()));
    // Copying the scroll value covers a frozen view that is shown after the main view has already
    // scrolled.
    FFrozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
  }

  // Keeps the current cell out from under the fixed columns.
  void scrollTo(const QModelIndex& index, ScrollHint hint) override {
    QTableView::scrollTo(index, hint);
    if (!index.isValid() || !FFrozen->isVisible()) return;
    // visualRect is in viewport coordinates. A cell whose left edge lies under the frozen strip is
    // pulled right by the covered amount: a left of 40 under a 64-wide strip scrolls back by 24.
    const std::int32_t left = visualRect(index).left();
    if (left < FFrozen->width())
      horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (FFrozen->width() - left));
  }

  // Called after resizes and geometry updates so the frozen view follows. The grid sets it, and
  // clears it in its destructor.
  std::function<void()> OnGeometry;

protected:
  void resizeEvent(QResizeEvent* event) override {
    QTableView::resizeEvent(event);
    if (OnGeometry) OnGeometry();
  }
  void updateGeometries() override {
    // Qt recomputes the header and scroll bar geometry here, after which the frozen view has to be
    // placed again.
    QTableView::updateGeometries();
    if (OnGeometry) OnGeometry();
  }

private:
  QTableView* FFrozen;
};

// ---- TStringGrid -------------------------------------------------------------------------

TStringGrid::TStringGrid(TComponent* owner)
    : TWinControl(owner), FModel(nullptr), FView(new TStringGridView), FCells(5), FColWidths(5, 64) {
  // The model is parented to the view, so Qt deletes it with the view.
  FModel = new TStringGridModel(*this);
  FModel->setParent(FView);
  // One delegate, owned by the main view, serves both views.
  auto* lines = new TStringGridLines(*this, FView);
  for (QTableView* view : {static_cast<QTableView*>(FView), FView->Frozen()}) {
    // Each view gets its own header. SetupView runs again because its header settings went to the
    // headers being replaced, not to the new ones.
    view->setHorizontalHeader(new TStringGridHeader(*this, view));
    SetupView(*view);
    view->setItemDelegate(lines);
  }
  // The main view's heading strip came after the fixed columns' view: the
  // fixed headings must stay in front of the scrolled ones.
  FView->Frozen()->raise();
  SetWidget(FView);
  ForwardEventsOf(FView->viewport());
  TControlStyle style = ControlStyle();
  style.Exclude(csSetCaption);
  SetControlStyle(style);
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(Left(), Top(), 320, 120);
  // Both views share one model, so a reset or a cell change reaches both at once.
  FView->setModel(FModel);
  FView->Frozen()->setModel(FModel);
  // Only the main view gets the custom selection model. setSelectionModel does not delete the
  // previous one, so it is deleted here.
  auto* selection = new TStringGridSelection(*this, FModel);
  QItemSelectionModel* old = FView->selectionModel();
  FView->setSelectionModel(selection);
  delete old;
  // FFixedCols is read at call time, so the callback follows later changes of FixedCols.
  FView->OnGeometry = [this] { FView->PlaceFrozen(FFixedCols); };
  // The frozen view's hidden columns report a width of 0: only its fixed ones count.
  const auto follow = [this](bool frozen, int index, int size) {
    // A width the grid already holds is ignored, which ends the echo when SetColWidths sets a
    // view's width. Sections out of range are skipped.
    if (index < 0 || index >= ColCount() || (frozen && index >= FFixedCols) || FColWidths[index] == size) return;
    // This runs inside a Qt signal, so an exception from SetColWidths goes through GuardedCall.
    GuardedCall(this, [&] { SetColWidths(index, size); });
  };
  // Both headers feed the same handler, so a drag in either view updates FColWidths and, through
  // SetColWidths, the other view.
  QObject::connect(FView->horizontalHeader(), &QHeaderView::sectionResized, FView,
                   [follow](int index, int, int size) { follow(false, index, size); });
  QObject::connect(FView->Frozen()->horizontalHeader(), &QHeaderView::sectionResized, FView,
                   [follow](int index, int, int size) { follow(true, index, size); });
  // Applied once the models, headers and selection model are in place, since each of these steps
  // touches them.
  ApplyLayout();
  ApplyOptions();
  KeepSelectionValid();
}

TStringGrid::~TStringGrid() {
  // The callback and the header connections capture this grid. They are cut first, so no geometry
  // update or signal during the view's teardown reaches the grid.
  FView->OnGeometry = nullptr;
  QObject::disconnect(FView->horizontalHeader(), nullptr, FView, nullptr);
  QObject::disconnect(FView->Frozen()->horizontalHeader(), nullptr, FView, nullptr);
}

QTableView* TStringGrid::View() const { return FView; }
QTableView* TStringGrid::FrozenView() const { return FView->Frozen(); }

void TStringGrid::CheckIndex(std::int32_t aCol, std::int32_t aRow) const {
  // Both bounds count the fixed cells, so (0, 0) is a valid index.
  if (aCol < 0 || aCol >= ColCount() || aRow < 0 || aRow >= RowCount())
    throw EInvalidGridOperation("Grid index out of range");
}

std::string TStringGrid::Cells(std::int32_t aCol, std::int32_t aRow) const {
  CheckIndex(aCol, aRow);
  return CellText(aCol, aRow);
}

// The indexes are not checked here. In owner-data mode the text lands in the shared FText buffer,
// so the returned reference holds only until the next CellText call.
const std::string& TStringGrid::CellText(std::int32_t aCol, std::int32_t aRow) const {
  static const std::string empty;
  if (FOwnerData) {
    FText.clear();
    if (OnGetCellText) OnGetCellText(const_cast<TStringGrid*>(this), aCol, aRow, FText);
    return FText;
  }
  const std::vector<std::string>& row = FCells[aRow];
  // Rows are stored lazily: a row never written is empty, and any column past its size reads as
  // the empty string.
  return aCol < static_cast<std::int32_t>(row.size()) ? row[aCol] : empty;
}

void TStringGrid::SetCells(std::int32_t aCol, std::int32_t aRow, const std::string& value) {
  CheckIndex(aCol, aRow);
  if (FOwnerData) throw EInvalidGridOperation("An owner-data grid keeps no cells");
  std::vector<std::string>& row = FCells[aRow];
  if (aCol >= static_cast<std::int32_t>(row.size())) {
    // Writing an empty string to an unstored cell stores nothing. The first non-empty write grows
    // the row to the full column count.
    if (value.empty()) return;
    row.resize(ColCount());
  }
  // An unchanged value sends no change to the model.
  if (row[aCol] == value) return;
  row[aCol] = value;
  FModel->CellChanged(aCol, aRow);
}

std::int32_t TStringGrid::ColWidths(std::int32_t index) const {
  // The row 0 is only there so that CheckIndex can check the column.
  CheckIndex(index, 0);
  return FColWidths[index];
}

void TStringGrid::SetColWidths(std::int32_t index, std::int32_t value) {
  if (index < 0 || index >= ColCount()) throw EInvalidGridOperation("Grid index out of range");
  // Negative widths become 0.
  value = std::max(value, 0);
  FColWidths[index] = value;
  // Each view is touched only when its width differs, which stops the sectionResized echo. The
  // frozen view takes only the fixed columns; its other columns stay hidden.
  if (FView->columnWidth(index) != value) FView->setColumnWidth(index, value);
  if (FView->Frozen()->columnWidth(index) != value && index < FFixedCols)
    FView->Frozen()->setColumnWidth(index, value);
  FView->PlaceFrozen(FFixedCols);
}

// Changes the shape of the grid with the views told once.
void TStringGrid::Restructure(const std::function<void()>& change) {
  // The change runs inside the model reset, while layout and selection follow after endResetModel,
  // once the views know the new shape.
  FModel->Reset(change);
  ApplyLayout();
  KeepSelectionValid();
}

void TStringGrid::SetColCount(std::int32_t value) {
  // At least one column is kept, and FixedCols is cut to ColCount - 1 so a non-fixed column
  // remains. New columns get DefaultColWidth, and rows never stored stay empty.
  value = std::max(value, 1);
  if (value == ColCount()) return;
  Restructure([&] {
    FColWidths.resize(value, FDefaultColWidth);
    for (std::vector<std::string>& row : FCells)
      if (!row.empty()) row.resize(value);
    FFixedCols = std::min(FFixedCols, value - 1);
  });
}

void TStringGrid::SetRowCount(std::int32_t value) {
  // At least one row is kept. FixedRows may equal RowCount, which leaves no model rows. An
  // owner-data grid keeps only the count, no rows.
  value = std::max(value, 1);
  if (value == RowCount()) return;
  Restructure([&] {
    FRowCount = value;
    if (!FOwnerData) FCells.resize(value);
    FFixedRows = std::min(FFixedRows, value);
  });
}

void TStringGrid::SetOwnerData(bool value) {
  if (value == FOwnerData) return;
  // Switching either way drops every stored cell; going back to stored mode starts with RowCount
  // empty rows.
  Restructure([&] {
    FOwnerData = value;
    FCells.clear();
    FCells.shrink_to_fit();
    if (!value) FCells.resize(FRowCount);
  });
}

void TStringGrid::Invalidate() {
  // Both views and both heading strips have their own viewports, and each one is repainted.
  TWinControl::Invalidate();
  FView->viewport()->update();
  FView->horizontalHeader()->viewport()->update();
  FView->Frozen()->viewport()->update();
  FView->Frozen()->horizontalHeader()->viewport()->update();
}

void TStringGrid::SetOptions(TGridOptions value) {
  if (value == FOptions) return;
  FOptions = value;
  ApplyOptions();
}

bool TStringGrid::LineDrawn(bool fixed, bool vertical) const {
  // Fixed cells and heading cells follow the two goFixed options; all other cells follow the two
  // plain ones.
  if (fixed) return FOptions.Contains(vertical ? goFixedVertLine : goFixedHorzLine);
  return FOptions.Contains(vertical ? goVertLine : goHorzLine);
}

void TStringGrid::ApplyOptions() {
  // Tab navigation and thumb tracking apply to the main view, which holds focus and the visible
  // scroll bars. Invalidate repaints the lines.
  FView->setTabKeyNavigation(FOptions.Contains(goTabs));
  FView->verticalScrollBar()->setTracking(FOptions.Contains(goThumbTracking));
  FView->horizontalScrollBar()->setTracking(FOptions.Contains(goThumbTracking));
  Invalidate();
}

void TStringGrid::SetFixedCols(std::int32_t value) {
  // Zero is allowed, and at least one scrolling column must stay.
  if (value < 0 || value >= ColCount()) throw EInvalidGridOperation("Fixed column count must be less than column count");
  if (value == FFixedCols) return;
  Restructure([&] { FFixedCols = value; });
}

void TStringGrid::SetFixedRows(std::int32_t value) {
  // Unlike the columns, every row may be fixed.
  if (value < 0 || value > RowCount()) throw EInvalidGridOperation("Fixed row count must not exceed row count");
  if (value == FFixedRows) return;
  Restructure([&] { FFixedRows = value; });
}

void TStringGrid::SetDefaultColWidth(std::int32_t value) {
  value = std::max(value, 0);
  if (value == FDefaultColWidth) return;
  FDefaultColWidth = value;
  // Every column is reset to the new width, including ones the user resized.
  std::fill(FColWidths.begin(), FColWidths.end(), value);
  ApplyLayout();
}

void TStringGrid::SetDefaultRowHeight(std::int32_t value) {
  // There is no Restructure here because only sizes change, not the model's shape.
  value = std::max(value, 1);
  if (value == FDefaultRowHeight) return;
  FDefaultRowHeight = value;
  ApplyLayout();
}

// Puts widths, heights, the heading rows and the frozen columns on both views.
void TStringGrid::ApplyLayout() {
  // Both views get the same row height and widths. The heading strip is FixedRows times the larger
  // of the row height and the font's line height plus 4: 2 rows at 24 with a 16-pixel font give 2
  // * max(24, 20) = 48. The strip is hidden when there are no fixed rows.
  for (QTableView* view : {static_cast<QTableView*>(FView), FView->Frozen()}) {
    view->verticalHeader()->setDefaultSectionSize(FDefaultRowHeight);
    QHeaderView* header = view->horizontalHeader();
    header->setVisible(FFixedRows > 0);
    header->setFixedHeight(FFixedRows * std::max(FDefaultRowHeight, header->fontMetrics().height() + 4));
    for (std::int32_t c = 0; c < ColCount(); ++c) {
      view->setColumnWidth(c, FColWidths[c]);
      // In the frozen view only the fixed columns are shown.
      if (view == FView->Frozen()) view->setColumnHidden(c, c >= FFixedCols);
    }
  }
  FView->Frozen()->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  FView->PlaceFrozen(FFixedCols);
}

bool TStringGrid::SelectCell(std::int32_t aCol, std::int32_t aRow) {
  bool canSelect = true;
  if (OnSelectCell) OnSelectCell(this, aCol, aRow, canSelect);
  return canSelect;
}

bool TStringGrid::CanMoveTo(std::int32_t aCol, std::int32_t aRow) {
  // Fixed and out-of-range cells are refused without asking the handler.
  if (aCol < FFixedCols || aRow < FFixedRows || aCol >= ColCount() || aRow >= RowCount()) return false;
  // A handler that moves the selection itself must not be asked again inside.
  if (FMoving) return true;
  // FMoving is reset on both paths, so an exception from OnSelectCell does not leave later moves
  // unasked.
  FMoving = true;
  try {
    const bool result = SelectCell(aCol, aRow);
    FMoving = false;
    return result;
  } catch (...) {
    FMoving = false;
    throw;
  }
}

bool TStringGrid::MoveTo(std::int32_t aCol, std::int32_t aRow) {
  // Moving to the current cell succeeds without asking.
  if (aCol == FCol && aRow == FRow) return true;
  if (!CanMoveTo(aCol, aRow)) return false;
  FCol = aCol;
  FRow = aRow;
  // ShowCurrent skips the check in TStringGridSelection, which CanMoveTo has already done.
  ShowCurrent();
  return true;
}

// After a change of shape the selection goes to the first cell that may be
// selected when the old one is gone or fixed now (without asking: the
// old cell no longer exists).
void TStringGrid::KeepSelectionValid() {
  // The setters keep FixedCols below ColCount, so FCol lands on a real column. FRow can equal
  // RowCount when every row is fixed, and the index in ShowCurrent is then invalid.
  if (FCol < FFixedCols || FCol >= ColCount()) FCol = FFixedCols;
  if (FRow < FFixedRows || FRow >= RowCount()) FRow = FFixedRows;
  ShowCurrent();
}

// Puts Qt's current index on (FCol, FRow) without asking OnSelectCell again.
void TStringGrid::ShowCurrent() {
  // An invalid index (no non-fixed rows) clears Qt's current index and selection and skips the
  // scroll.
  const QModelIndex at = FModel->index(FRow - FFixedRows, FCol);
  QItemSelectionModel* selection = FView->selectionModel();
  // The base class's setCurrentIndex is called by its qualified name, so the override in
  // TStringGridSelection, and with it OnSelectCell, is skipped.
  selection->QItemSelectionModel::setCurrentIndex(at, QItemSelectionModel::NoUpdate);
  selection->select(at, QItemSelectionModel::ClearAndSelect);
  if (at.isValid()) FView->scrollTo(at, QAbstractItemView::EnsureVisible);
}

// ---- Registration ------------------------------------------------------------------------

namespace {

const bool registered = [] {
  // The two handlers are published as events so that layouts can bind them by name along with the
  // properties.
  RegisterClassInfo<TStringGrid, TWinControl>("TStringGrid")
      .Integer("ColCount", &TStringGrid::ColCount, &TStringGrid::SetColCount, 5)
      .Integer("RowCount", &TStringGrid::RowCount, &TStringGrid::SetRowCount, 5)
      .Integer("FixedCols", &TStringGrid::FixedCols, &TStringGrid::SetFixedCols, 1)
      .Integer("FixedRows", &TStringGrid::FixedRows, &TStringGrid::SetFixedRows, 1)
      .Integer("DefaultColWidth", &TStringGrid::DefaultColWidth, &TStringGrid::SetDefaultColWidth, 64)
      .Integer("DefaultRowHeight", &TStringGrid::DefaultRowHeight, &TStringGrid::SetDefaultRowHeight, 24)
      .Set("Options", &TStringGrid::Options, &TStringGrid::SetOptions, GridOptionNames, DefaultGridOptions)
      .Bool("OwnerData", &TStringGrid::OwnerData, &TStringGrid::SetOwnerData, false)
      .Event("OnGetCellText", &TStringGrid::OnGetCellText)
      .Event("OnSelectCell", &TStringGrid::OnSelectCell);
  return true;
}();

} // namespace
