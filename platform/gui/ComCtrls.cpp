/*
 * Connects a list view control to a Qt tree view: TListViewModel exposes the items as table rows,
 * TListViewWidget and TListViewDelegate adjust Qt's clicking, painting and in-place editing, and
 * TListItems keeps the items in a power-of-two ring of slots so insertions and deletions at either
 * end move few entries. Items know their row through a position number minus the ring's base. In
 * owner-data mode a single reusable item is filled through OnData for whichever row is asked for,
 * and that fill is cached per row. Row inserts and removals are bracketed by FMovingRows, and bulk
 * changes by BeginUpdate/EndUpdate and a model reset. Edit results and the end-of-edit notice are
 * queued, so they arrive after Qt has finished committing and closing the editor.
 */
#include "platform/gui/ComCtrls.h"

#include "platform/gui/ControlWidget.h"
#include "platform/gui/Dispatch.h"
#include "platform/gui/FilteredLineEdit.h"
#include "platform/gui/QtGraphics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <bit>

// ---- The model --------------------------------------------------------------------------

// Rows are the items (under owner data, the rows OnData fills). While the
// list view is between BeginUpdate and EndUpdate the model keeps answering
// the row count it last announced, so the view stays consistent until the
// reset at the end.
class TListViewModel : public QAbstractTableModel {
public:
  // Starts with no rows; FShownRows changes only inside the insert, remove and reset brackets
  // below, so Qt always sees a count it was told about.
  explicit TListViewModel(TListView& owner) : FOwner(owner) {}

  // Flat table: children of any valid index have no rows.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FShownRows; }
  int columnCount(const QModelIndex& parent = {}) const override {
    // At least one column, so a list with no columns still shows its captions.
    return parent.isValid() ? 0 : std::max(1, FOwner.ColumnCount());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    // ItemAt answers nullptr for rows the view has but the items no longer have, which then show
    // as empty cells.
    TListItem* item = ItemAt(index.row());
    if (item == nullptr) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
      if (index.column() == 0) return QtText(item->Caption());
      // Column 1 is the first sub-item: for example column 3 reads SubItems()[2], and a missing
      // sub-item shows empty.
      const std::int32_t sub = index.column() - 1;
      if (sub < item->SubItems()->Count()) return QtText((*item->SubItems())[sub]);
      return {};
    }
    if (role == Qt::DecorationRole && index.column() == 0 && FOwner.StateImages() != nullptr) {
      // The state picture is supplied only for column 0; the delegate draws it itself instead of
      // as the caption's icon.
      if (TBitmap* image = FOwner.StateImages()->Bitmap(item->StateIndex()))
        return QPixmap::fromImage(BitmapToQImage(*image));
    }
    return {};
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // Columns beyond the real ones, such as the placeholder column of a list without columns, get
    // no header text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= FOwner.ColumnCount()) return {};
    return QString::fromStdString(FOwner.Column(section)->Caption());
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the caption column is editable, and only when the list is not read-only.
    if (index.column() == 0 && !FOwner.ReadOnly()) f |= Qt::ItemIsEditable;
    return f;
  }

  // A row both the view and the items have.
  bool HasRow(int row) const { return row >= 0 && row < FShownRows && row < FOwner.Items()->Count(); }

  TListItem* ItemAt(int row) const {
    // Under owner data the cached fill is reused (fresh = false), so repeated reads of the same
    // row call OnData once.
    if (!HasRow(row)) return nullptr;
    if (FOwner.OwnerData()) return FOwner.DataItem(row, false);
    return FOwner.Items()->Slot(row).get();
  }

  // Qt's ranges are inclusive: inserting 3 rows at 5 announces rows 5..7.
  void BeginInsert(int row, int count) { beginInsertRows({}, row, row + count - 1); }
  void EndInsert(int count) {
    // The count grows before endInsertRows, so the view reads the new count when the insert
    // completes.
    FShownRows += count;
    endInsertRows();
  }
  void BeginRemove(int row, int count) { beginRemoveRows({}, row, row + count - 1); }
  void EndRemove(int count) {
    FShownRows -= count;
    endRemoveRows();
  }
  void Reset(const std::function<void()>& change) {
    // change runs between Qt's begin and end, so no view reads happen while the items are
    // inconsistent; the shown count and the owner-data cache are then refreshed from the new
    // state.
    beginResetModel();
    change();
    FShownRows = FOwner.Items()->Count();
    FOwner.ForgetDataItem();
    endResetModel();
  }
  void RowsChanged(int first, int last) {
    // Clamped to the shown rows: first 3, last 10 with 5 shown rows reports rows 3..4; nothing is
    // reported when first passes last.
    last = std::min(last, FShownRows - 1);
    if (first <= last) emit dataChanged(index(first, 0), index(last, columnCount() - 1));
  }
  void HeaderChanged() {
    // An empty reset is enough to make Qt read the column count and headers again.
    beginResetModel();
    endResetModel();
  }

private:
  TListView& FOwner;
  int FShownRows = 0;
};

// ---- The view ---------------------------------------------------------------------------

class TListViewWidget : public QTreeView {
public:
  // Holds the list view by reference; the list view creates this widget and owns it.
  explicit TListViewWidget(TListView& owner) : FOwner(owner) {}

  using QTreeView::edit;
  // Closes an open editor without taking its text.
  void CancelEditor(QWidget* editor) { closeEditor(editor, QAbstractItemDelegate::RevertModelCache); }
  // Qt closes an editor whose row goes without leaving its editing state.
  void EditorGone() {
    // Without this, the view would stay in the editing state after the editor's row is removed and
    // would refuse further edits.
    if (state() == QAbstractItemView::EditingState) setState(QAbstractItemView::NoState);
  }

  // The press has been handled already: the copy of it that comes after
  // the control's own handling is dropped.
  void PressHandled() { FPressHandled = true; }
  // Cleared after the control's handling even if the copied press never arrived, so a later
  // genuine press is not dropped.
  void PressDone() { FPressHandled = false; }

protected:
  bool viewportEvent(QEvent* event) override {
    if (FPressHandled && event->type() == QEvent::MouseButtonPress) {
      // The flag is cleared at the first press seen, so exactly one press after PressHandled is
      // swallowed.
      FPressHandled = false;
      event->accept();
      return true;
    }
    // A list that drags its items keeps the one pressed: the mouse held
    // down neither moves the selection nor scrolls the rows under it, so a
    // drag carries what was pressed. The control itself still sees the moves.
    if (event->type() == QEvent::MouseMove && FOwner.DragMode() == dmAutomatic &&
        static_cast<QMouseEvent*>(event)->buttons().testFlag(Qt::LeftButton)) {
      // Accepting and returning true stops QTreeView from seeing the move.
      event->accept();
      return true;
    }
    // Every other event gets Qt's usual handling.
    return QTreeView::viewportEvent(event);
  }

  // While rows come or go, finding the current or selected row on the
  // screen would lay out every row again (each removal invalidates the
  // layout), which makes deleting many rows one by one quadratic; the next
  // painting shows the change anyway.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    // FMovingRows is set only while TListItems or SetCount inserts or removes rows.
    if (FOwner.FMovingRows)
      viewport()->update();
    else
      QTreeView::currentChanged(current, previous);
  }
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override {
    // Same reasoning as currentChanged: a repaint replaces the per-change layout work.
    if (FOwner.FMovingRows)
      viewport()->update();
    else
      QTreeView::selectionChanged(selected, deselected);
  }

  // Every start of an in-place edit asks OnEditing first.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    // These triggers go straight to Qt without consulting OnEditing.
    if (trigger == QAbstractItemView::NoEditTriggers || trigger == QAbstractItemView::CurrentChanged)
      return QTreeView::edit(index, trigger, event);
    TListItem* item = FOwner.FModel->ItemAt(index.row());
    // Only column 0 is edited, never in a read-only list, and never for a row without an item.
    if (item == nullptr || FOwner.ReadOnly() || index.column() != 0) return false;
    bool allow = true;
    GuardedCall(&FOwner, [&] {
      // OnEditing may set allow to false to veto the edit; it runs under GuardedCall.
      if (FOwner.OnEditing) FOwner.OnEditing(&FOwner, item, allow);
    });
    // Qt is asked to open the editor only when OnEditing left allow set.
    return allow && QTreeView::edit(index, trigger, event);
  }

  // Tab takes the text like Enter without going on to edit the next row:
  // an edit starts only where the list's owner starts one.
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    // Submit and close instead of moving on, so the text is committed but no editor opens on a
    // neighbouring row.
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem)
      hint = QAbstractItemDelegate::SubmitModelCache;
    QTreeView::closeEditor(editor, hint);
    // Called after Qt's close; EditorClosed ignores an editor it has already seen closed.
    GuardedCall(&FOwner, [&] { FOwner.EditorClosed(editor); });
  }

private:
  // Refers to the list view that created this widget.
  TListView& FOwner;
  // Set by PressHandled; see viewportEvent.
  bool FPressHandled = false;
};

// The first column of a list with StateImages keeps the image list's width
// at the left of every row for the state picture (drawn there when the
// item has one); the caption follows.
class TListViewDelegate : public QStyledItemDelegate {
public:
  // parent owns the delegate; the list view passes its view widget.
  TListViewDelegate(TListView& owner, QObject* parent) : QStyledItemDelegate(parent), FOwner(owner) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // room is the image list's width for column 0 of a list with state images, otherwise 0, in
    // which case Qt paints as usual.
    const std::int32_t room = StateRoom(index);
    if (room == 0) return QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = opt.widget != nullptr ? opt.widget->style() : QApplication::style();
    // The row's background and selection are drawn across the whole cell, picture area included.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    // Vertically centred: with a 20-pixel row and a 16-pixel picture it is drawn 2 pixels below
    // the cell's top.
    if (!picture.isNull())
      painter->drawPixmap(opt.rect.left(), opt.rect.top() + (opt.rect.height() - picture.height()) / 2, picture);
    // The caption is drawn after the picture area.
    opt.rect.setLeft(opt.rect.left() + room);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Qt's own size, widened by the picture area and made at least as tall as the images.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (const std::int32_t room = StateRoom(index); room > 0)
      size = QSize(size.width() + room, std::max(size.height(), FOwner.StateImages()->Height()));
    return size;
  }

  // The caption editor: an edit of the usual colours (not the list's), whose
  // pasted text passes the list's OnKeyPress.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                        const QModelIndex& index) const override {
    // The pasted-text filter captures the list itself rather than the delegate.
    TListView* owner = &FOwner;
    auto* editor = new TFilteredLineEdit([owner](const QString& text) { return owner->FilterPasted(text); }, parent);
    // Every role set, so that none follows the list's colours.
    QPalette usual = QApplication::palette(editor);
    // A resolve mask with every bit set marks every role as explicitly set, so the editor inherits
    // none of the list's palette.
    usual.setResolveMask(~QPalette::ResolveMask(0));
    editor->setPalette(usual);
    editor->setAutoFillBackground(true);
    // The list records the editor and the row being edited before Qt shows it.
    FOwner.EditorOpened(editor, index.row());
    return editor;
  }

  // The text is handed on after the commit; see TListView::EditCommitted.
  void setModelData(QWidget* editor, QAbstractItemModel* /*model*/, const QModelIndex& index) const override {
    // The model is never written to; the caption changes only through EditCommitted and the queued
    // FinishEdit.
    const std::string text = static_cast<QLineEdit*>(editor)->text().toStdString();
    GuardedCall(&FOwner, [&] { FOwner.EditCommitted(index.row(), text); });
  }

  // The editor leaves the state picture visible.
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override {
    // Qt first places the editor over the whole cell; it is then narrowed.
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (const std::int32_t room = StateRoom(index); room > 0)
      editor->setGeometry(editor->geometry().adjusted(room, 0, 0, 0));
  }

protected:
  // The editor's keys go to the list's key events first (the control's
  // filter on the editor, next in line); what passes them comes back here
  // forwarded and does the editor's own work: Enter takes the text, Esc
  // cancels.
  bool eventFilter(QObject* object, QEvent* event) override {
    // Returning false lets a direct key event continue to the control's filter; only the forwarded
    // copy reaches Qt's Enter and Esc handling.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && !IsForwardedEvent(event))
      return false;
    // Everything else, including the forwarded keys, gets the standard delegate handling.
    return QStyledItemDelegate::eventFilter(object, event);
  }

  // The picture is drawn apart from the caption's decoration.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // Qt fills in the option first; for cells with a picture area the icon it set is then removed.
    QStyledItemDelegate::initStyleOption(option, index);
    if (StateRoom(index) == 0) return;
    // Without this, Qt would draw the decoration a second time inside the caption area.
    option->features &= ~QStyleOptionViewItem::HasDecoration;
    option->icon = QIcon();
    option->decorationSize = QSize();
  }

private:
  std::int32_t StateRoom(const QModelIndex& index) const {
    // Non-zero only for column 0 of a list with an image list.
    return index.column() == 0 && FOwner.StateImages() != nullptr ? FOwner.StateImages()->Width() : 0;
  }

  // Refers to the list view whose state images and editing hooks it uses.
  TListView& FOwner;
};

namespace {

// Collects each row that has a range starting in column 0; with whole-row selection that yields
// one entry per selected row.
std::vector<std::int32_t> RowsOf(const QItemSelection& selection) {
  std::vector<std::int32_t> rows;
  // Rows come out in range order, not sorted.
  for (const QItemSelectionRange& range : selection)
    for (int row = range.top(); row <= range.bottom(); ++row)
      if (range.left() == 0) rows.push_back(row);
  // Returned to the selection-changed handler in the list view's constructor.
  return rows;
}

} // namespace

// ---- TListColumn --------------------------------------------------------------------------

void TListColumn::SetCaption(const std::string& value) {
  // Assigning the same caption does nothing, so no header reset happens.
  if (FCaption == value) return;
  // The new caption reaches the header through the reset in ColumnsChanged.
  FCaption = value;
  // Resets the header, which keeps the selection; see ColumnsChanged.
  FOwner.ColumnsChanged();
}

std::int32_t TListColumn::Width() const {
  // The header's live size is used because the user may have dragged the column.
  QHeaderView* header = FOwner.FView->header();
  // A hidden column (width 0) or one the header does not have yet answers the stored width.
  if (FIndex >= header->count() || FWidth == 0) return FWidth;
  // Otherwise the live section size from the header is returned.
  return header->sectionSize(FIndex);
}

void TListColumn::SetWidth(std::int32_t value) {
  // Negative widths are stored as 0, which hides the column.
  FWidth = std::max(value, 0);
  // Applied to the header immediately if the header already has the column.
  FOwner.ApplyColumnWidth(*this);
}

// ---- TListItem ----------------------------------------------------------------------------

TListItem::TListItem(TListView& owner) : FOwner(owner), FSubItems(std::make_unique<TStringList>()) {
  // Any change to the sub-items, as to the caption, refreshes the row and reports ctText.
  FSubItems->OnChange = [this] { FOwner.ItemChanged(this, ctText); };
}

void TListItem::SetCaption(const std::string& value) {
  // An unchanged caption fires no OnChange.
  if (FCaption == value) return;
  FCaption = value;
  // ItemChanged repaints the row and raises OnChange unless updating, filling or resetting.
  FOwner.ItemChanged(this, ctText);
}

void TListItem::SetStateIndex(std::int32_t value) {
  // An unchanged index fires no OnChange.
  if (FStateIndex == value) return;
  FStateIndex = value;
  // Reported as ctImage, unlike caption and sub-item changes.
  FOwner.ItemChanged(this, ctImage);
}

// FPos is a running position number; subtracting the list's current base gives the row, so
// shifting the items at the front only moves the base instead of renumbering every item.
std::int32_t TListItem::Index() const { return static_cast<std::int32_t>(FPos - FOwner.Items()->FBase); }

bool TListItem::Selected() const {
  // The empty parent index means a top-level row.
  return FOwner.FView->selectionModel()->isRowSelected(Index(), {});
}

void TListItem::SetSelected(bool value) {
  // In a single-selection list, selecting an item replaces the selection and makes it current.
  if (value && !FOwner.FMultiSelect) {
    // Goes through the list's SetItemIndex, which clears and selects the row in one call.
    FOwner.SetSelected(this);
    return;
  }
  // Whole-row select or deselect of the item's row, leaving the other selected rows as they are.
  const QModelIndex index = FOwner.FModel->index(Index(), 0);
  // Rows extends the single index to the whole row.
  FOwner.FView->selectionModel()->select(
      index, (value ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

// The current row, which may differ from the selected rows.
bool TListItem::Focused() const { return FOwner.FView->currentIndex().row() == Index(); }

void TListItem::SetFocused(bool value) {
  // NoUpdate moves the current row without touching the selection; unfocusing clears it only when
  // this item is current.
  if (value)
    FOwner.FView->selectionModel()->setCurrentIndex(FOwner.FModel->index(Index(), 0), QItemSelectionModel::NoUpdate);
  else if (Focused())
    FOwner.FView->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

// partialOK keeps Qt's minimal scrolling; otherwise the row is centred.
void TListItem::MakeVisible(bool partialOK) {
  // Both modes scroll only as Qt decides for the item's row in column 0.
  FOwner.FView->scrollTo(FOwner.FModel->index(Index(), 0),
                         partialOK ? QAbstractItemView::EnsureVisible : QAbstractItemView::PositionAtCenter);
}

bool TListItem::EditCaption() {
  // A read-only list never starts an edit.
  if (FOwner.FReadOnly) return false;
  // Edits always start on column 0, the caption.
  const QModelIndex index = FOwner.FModel->index(Index(), 0);
  // The row becomes current first.
  FOwner.FView->setCurrentIndex(index);
  // The edit still passes OnEditing in TListViewWidget::edit, which may refuse it.
  FOwner.FView->edit(index);
  // True only if an editor actually opened: createEditor calls EditorOpened, which sets FEditor.
  return FOwner.IsEditing();
}

// Deletes through the list, so the view and any pending edit are told.
void TListItem::Delete() { FOwner.Items()->Delete(Index()); }

// ---- TListItems ---------------------------------------------------------------------------

TListItems::~TListItems() = default;

// Index range is checked against Count in both modes.
TListItem* TListItems::Item(std::int32_t index) const {
  // Outside 0..Count-1 raises EListError with the index.
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, index));
  // fresh = true makes OnData fill the item again and lets exceptions from OnData reach the
  // caller.
  if (FOwner.OwnerData()) return FOwner.DataItem(index, true);
  // The pointer remains owned by the slots.
  return Slot(index).get();
}

void TListItems::SetCount(std::int32_t value) {
  // Only owner-data lists take a count; a list with its own items raises EInvalidOperation.
  if (!FOwner.OwnerData()) throw EInvalidOperation("A list view with items of its own takes no count");
  // Negative counts become 0.
  value = std::max(value, 0);
  const std::int32_t old = FCount;
  if (value == old) return;
  // The cached fill may describe a row that is about to go.
  FOwner.ForgetDataItem();
  // The count changes first: rows on their way out are no longer the
  // owner's to fill.
  FCount = value;
  // During an update the model reset at EndUpdate announces the new count.
  if (FOwner.Updating()) return;
  FOwner.FMovingRows = true;
  // For example 10 to 4 removes rows 4..9; 4 to 10 inserts rows 4..9.
  if (value > old) {
    // Owner-data rows hold no stored items, so nothing is placed between begin and end.
    FOwner.FModel->BeginInsert(old, value - old);
    FOwner.FModel->EndInsert(value - old);
  } else {
    // Removal starts at the new count, so the last old - value rows go.
    FOwner.FModel->BeginRemove(value, old - value);
    FOwner.FModel->EndRemove(old - value);
  }
  // Cleared after the model calls, so only these row moves skip the view's current and selection
  // layout work.
  FOwner.FMovingRows = false;
}

void TListItems::CheckOwnItems() const {
  // Raises EInvalidOperation for an owner-data list, which has no stored items to add to or
  // delete.
  if (FOwner.OwnerData()) throw EInvalidOperation("An owner-data list view has no items of its own");
}

// Appends at the end.
TListItem* TListItems::Add() { return Insert(Count()); }

// index may equal Count, which appends; anything else outside 0..Count raises EListError.
TListItem* TListItems::Insert(std::int32_t index) {
  CheckOwnItems();
  if (index < 0 || index > Count()) throw EListError(Format(SListIndexError, index));
  // The new item is empty, and its position is set by Place.
  auto item = std::unique_ptr<TListItem>(new TListItem(FOwner));
  TListItem* result = item.get();
  // Inside BeginUpdate/EndUpdate the model is not told; the reset at EndUpdate shows all changes
  // at once.
  if (FOwner.Updating()) {
    Place(index, std::move(item));
    return result;
  }
  FOwner.FMovingRows = true;
  // The model announces the row before the item exists, and EndInsert raises the shown count after
  // Place.
  FOwner.FModel->BeginInsert(index, 1);
  Place(index, std::move(item));
  FOwner.FModel->EndInsert(1);
  FOwner.FMovingRows = false;
  return result;
}

void TListItems::Delete(std::int32_t index) {
  // Owner-data lists raise EInvalidOperation here.
  CheckOwnItems();
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, index));
  if (FOwner.Updating()) {
    // The item is destroyed at the end of this statement, after pending edits that target it have
    // dropped it.
    FOwner.ItemsFreed(Take(index).get());
    return;
  }
  FOwner.FMovingRows = true;
  // The item is taken out between Qt's begin and end, so the view never reads a row the items
  // lack.
  FOwner.FModel->BeginRemove(index, 1);
  const std::unique_ptr<TListItem> gone = Take(index);
  FOwner.FModel->EndRemove(1);
  FOwner.FMovingRows = false;
  // Pending edits on the item forget it before it is destroyed when gone leaves scope.
  FOwner.ItemsFreed(gone.get());
}

void TListItems::Clear() {
  // Clearing an empty list does nothing, not even a model reset.
  if (FCount == 0) return;
  const auto empty = [this] {
    if (!FOwner.OwnerData()) {
      // nullptr drops every pending edit target.
      FOwner.ItemsFreed(nullptr);
      // The slots vector keeps its size; only the items are destroyed.
      for (std::int32_t i = 0; i < FCount; ++i) Slot(i).reset();
    }
    // Head, count and base restart at 0, so new items number from 0 again.
    FHead = 0;
    FCount = 0;
    FBase = 0;
  };
  // During an update the change is applied without a model reset; EndUpdate resets later.
  if (FOwner.Updating())
    empty();
  else
    FOwner.FModel->Reset(empty);
}

std::int32_t TListItems::IndexOf(const TListItem* item) const {
  // An item of another list, or nullptr, answers -1.
  return item != nullptr && &item->FOwner == &FOwner ? item->Index() : -1;
}

// Nested calls count up; each needs its EndUpdate.
void TListItems::BeginUpdate() { ++FOwner.FUpdateCount; }

void TListItems::EndUpdate() {
  // An unmatched EndUpdate is ignored.
  if (FOwner.FUpdateCount == 0) return;
  if (--FOwner.FUpdateCount > 0) return;
  // Only the outermost EndUpdate resets the model; FResetting suppresses the OnChange the
  // current-row signal would fire during the reset.
  FOwner.FResetting = true;
  FOwner.FModel->Reset([] {});
  FOwner.FResetting = false;
}

void TListItems::SetCapacity(std::int32_t value) {
  // Owner-data lists store no items, so capacity is ignored.
  if (FOwner.OwnerData()) return;
  const std::size_t wanted = static_cast<std::size_t>(std::max(value, FCount));
  // Never below the item count and rounded up to a power of two, as the index masks in Place and
  // Take require: value 100 with 20 items gives 128, and value 0 with no items gives no slots.
  const std::size_t size = wanted == 0 ? 0 : std::bit_ceil(wanted);
  if (size != FSlots.size()) Resize(size);
}

// The side before index moves one slot towards the head (renumbered by
// moving the base), or the side after it one slot away.
void TListItems::Place(std::int32_t index, std::unique_ptr<TListItem> item) {
  // A full ring doubles, starting at 16 slots.
  if (static_cast<std::size_t>(FCount) == FSlots.size()) Resize(std::max<std::size_t>(16, FSlots.size() * 2));
  // The shorter side moves: with 10 items, inserting at 3 moves the 3 items in front, inserting at
  // 7 moves the 3 items behind.
  if (index < FCount - index) {
    // The mask wraps the head backwards from slot 0 to the last slot.
    FHead = (FHead - 1) & (FSlots.size() - 1);
    // Lowering the base raises the row of every item from index on without touching their FPos.
    --FBase;
    for (std::int32_t i = 0; i < index; ++i) {
      Slot(i) = std::move(Slot(i + 1));
      // The moved front items keep their rows, so their positions drop with the base.
      --Slot(i)->FPos;
    }
  } else {
    for (std::int32_t i = FCount; i > index; --i) {
      Slot(i) = std::move(Slot(i - 1));
      // Each moved tail item gains a row, so its position rises by one.
      ++Slot(i)->FPos;
    }
  }
  // Position numbers can go below zero after many front insertions; only differences from the base
  // matter.
  item->FPos = FBase + index;
  Slot(index) = std::move(item);
  // The count rises only after the item is stored.
  ++FCount;
}

std::unique_ptr<TListItem> TListItems::Take(std::int32_t index) {
  // The slot is emptied before the gap is closed from the shorter side.
  std::unique_ptr<TListItem> item = std::move(Slot(index));
  // With 10 items, taking index 2 shifts the 2 front items; taking index 7 shifts the 2 behind it.
  if (index < FCount - 1 - index) {
    for (std::int32_t i = index; i > 0; --i) {
      Slot(i) = std::move(Slot(i - 1));
      // Front items move one row back toward the gap, and their position numbers rise.
      ++Slot(i)->FPos;
    }
    FHead = (FHead + 1) & (FSlots.size() - 1);
    // Raising the base lowers every later item's row by one without renumbering them.
    ++FBase;
  } else {
    for (std::int32_t i = index; i < FCount - 1; ++i) {
      Slot(i) = std::move(Slot(i + 1));
      // Tail items move down a row and their positions drop.
      --Slot(i)->FPos;
    }
  }
  --FCount;
  // The caller now owns the item.
  return item;
}

void TListItems::Resize(std::size_t size) {
  // size must be at least FCount; SetCapacity and Place ensure it.
  std::vector<std::unique_ptr<TListItem>> resized(size);
  for (std::int32_t i = 0; i < FCount; ++i) resized[static_cast<std::size_t>(i)] = std::move(Slot(i));
  FSlots = std::move(resized);
  // Items are copied in row order into a ring starting at slot 0; positions and base are
  // unchanged, so rows stay the same.
  FHead = 0;
}

void TListItems::Renumber() {
  // Positions become 0..Count-1 again, which AlphaSort needs after putting items in new slots.
  FBase = 0;
  for (std::int32_t i = 0; i < FCount; ++i) Slot(i)->FPos = i;
}

// ---- TListView ----------------------------------------------------------------------------

TListView::TListView(TComponent* owner)
    : TWinControl(owner), FItems(new TListItems(*this)), FModel(nullptr), FView(new TListViewWidget(*this)) {
  // The model is a child of the view, so it is destroyed with it.
  FModel = new TListViewModel(*this);
  FModel->setParent(FView);
  FView->setModel(FModel);
  FView->setItemDelegate(new TListViewDelegate(*this, FView));
  FView->setRootIsDecorated(false);
  // Uniform heights let Qt skip measuring every row; sizeHint makes all rows equally tall.
  FView->setUniformRowHeights(true);
  FView->setItemsExpandable(false);
  FView->setAllColumnsShowFocus(true);
  // Clicks select whole rows, which RowsOf and SelectedRows rely on.
  FView->setSelectionBehavior(QAbstractItemView::SelectRows);
  FView->setSelectionMode(QAbstractItemView::SingleSelection);
  // Edits start only by clicking an already selected row or the edit key; TListViewWidget::edit
  // still asks OnEditing.
  FView->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  FView->header()->setStretchLastSection(false);
  FView->header()->setSectionsMovable(false);
  FView->header()->setSectionsClickable(true);
  SetWidget(FView);
  // Viewport events reach HandleWidgetEvent, which handles presses there.
  ForwardEventsOf(FView->viewport());
  TControlStyle style = ControlStyle();
  style.Exclude(csSetCaption);
  SetControlStyle(style);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
  // Base and text colours come from the control's Color and Font.
  ApplyColors();
  // Default size 250 by 150, keeping the current position.
  SetBounds(Left(), Top(), 250, 150);
  // Connections use the view as context, so the destructor can disconnect them all at once.
  QObject::connect(FView->selectionModel(), &QItemSelectionModel::selectionChanged, FView,
                   [this](const QItemSelection& selected, const QItemSelection& deselected) {
                     GuardedCall(this, [&] { SelectionChanged(RowsOf(selected), RowsOf(deselected)); });
                   });
  QObject::connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, FView,
                   [this](const QModelIndex& current) {
                     GuardedCall(this, [&] {
                       // FResetting hides the current-row moves caused by resets and restores.
                       if (TListItem* item = FModel->ItemAt(current.row()); item != nullptr && !FResetting)
                         if (OnChange) OnChange(this, item, ctState);
                     });
                   });
  QObject::connect(FView->header(), &QHeaderView::sectionClicked, FView, [this](int section) {
    GuardedCall(this, [&] {
      // Placeholder sections beyond the real columns are ignored.
      if (OnColumnClick && section < ColumnCount()) OnColumnClick(this, Column(section));
    });
  });
}

TListView::~TListView() {
  *FLive = false;
  // The rows' owner may be gone already; the layout below still reads rows.
  OnData = nullptr;
  // Selection and header signals fired during the teardown below would otherwise reach a
  // half-destroyed list.
  QObject::disconnect(FView->selectionModel(), nullptr, FView, nullptr);
  QObject::disconnect(FView->header(), nullptr, FView, nullptr);
  // Releases the image list link.
  SetStateImages(nullptr);
  // Detaching the model before the view and model are destroyed.
  FView->setModel(nullptr);
}

TListColumn* TListView::Column(std::int32_t index) const {
  // Outside 0..ColumnCount-1 raises EListError with the index.
  if (index < 0 || index >= ColumnCount()) throw EListError(Format(SListIndexError, index));
  return FColumns[static_cast<std::size_t>(index)].get();
}

TListColumn* TListView::AddColumn() {
  // The column's index is its position, the count before it was added.
  FColumns.push_back(std::unique_ptr<TListColumn>(new TListColumn(*this, ColumnCount())));
  // The header reset makes Qt show the new column.
  ColumnsChanged();
  return FColumns.back().get();
}

void TListView::ColumnsChanged() {
  FResetting = true;
  // A model reset clears Qt's selection, so the selected rows are saved and selected again, with
  // FResetting keeping OnChange and OnSelectItem silent.
  const std::vector<std::int32_t> kept = SelectedRows();
  FModel->HeaderChanged();
  // Widths are applied again, since the reset rebuilt the header sections.
  for (const auto& column : FColumns) ApplyColumnWidth(*column);
  SelectRows(kept);
  FResetting = false;
}

std::vector<std::int32_t> TListView::SelectedRows() const {
  std::vector<std::int32_t> rows;
  for (const QModelIndex& index : FView->selectionModel()->selectedRows())
    if (FModel->HasRow(index.row())) rows.push_back(index.row());
  return rows;
}

void TListView::SelectRows(const std::vector<std::int32_t>& rows) {
  // Adds to whatever selection exists; the caller clears first when needed.
  for (const std::int32_t row : rows)
    FView->selectionModel()->select(FModel->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TListView::ApplyColumnWidth(const TListColumn& column) {
  // A column the header does not have yet is applied once the header grows.
  if (column.FIndex >= FView->header()->count()) return;
  // Width 0 hides the column; a positive width shows it at that size.
  FView->setColumnHidden(column.FIndex, column.FWidth == 0);
  if (column.FWidth > 0) FView->header()->resizeSection(column.FIndex, column.FWidth);
}

// The rows' height and the first column's room follow the pictures.
void TListView::SetStateImages(TImageList* value) {
  // Set answers false when the image list is unchanged.
  if (!FStateImages.Set(value)) return;
  // Recomputes row heights, which the delegate's sizeHint takes from the images.
  FView->doItemsLayout();
}

void TListView::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // A freed image list is dropped and the rows laid out again without the picture area.
  if (FStateImages.Removed(component, operation)) FView->doItemsLayout();
}

void TListView::SetMultiSelect(bool value) {
  if (FMultiSelect == value) return;
  FMultiSelect = value;
  // Multi-selection uses Qt's extended mode (Ctrl and Shift clicks).
  FView->setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// Read by flags, edit and EditCaption each time, so no view update is needed.
void TListView::SetReadOnly(bool value) { FReadOnly = value; }

void TListView::SetShowColumnHeaders(bool value) {
  if (FShowColumnHeaders == value) return;
  FShowColumnHeaders = value;
  // The header is hidden when headers are off.
  FView->setHeaderHidden(!value);
}

void TListView::SetOwnerData(bool value) {
  if (FOwnerData == value) return;
  // Items are cleared in the old mode, so stored items are freed and pending edits forgotten
  // before the mode switches.
  FItems->Clear();
  // The slots are released too.
  FItems->SetCapacity(0);
  FOwnerData = value;
  ForgetDataItem();
}

TListItem* TListView::DataItem(std::int32_t row, bool fresh) {
  // One reusable item serves every owner-data row; it is created on first use.
  if (!FDataItem) FDataItem.reset(new TListItem(*this));
  TListItem& item = *FDataItem;
  // A non-fresh request for the cached row answers the cached fill without calling OnData.
  if (!fresh && row == FDataRow) return &item;
  // The cache is invalid until the fill completes, so an exception from OnData leaves it invalid.
  FDataRow = -1;
  // FFilling stops the fill's own property changes from reaching ItemChanged.
  FFilling = true;
  struct TFilled {
    bool& Filling;
    // The flag is reset even if OnData throws.
    ~TFilled() { Filling = false; }
  } filled{FFilling};
  // Fields are set directly, so clearing them fires no change notifications.
  item.FCaption.clear();
  item.FSubItems->Clear();
  item.FStateIndex = -1;
  item.FData = nullptr;
  // Position is base plus row, so Index() answers row.
  item.FPos = FItems->FBase + row;
  if (OnData) {
    // The model's reads come from Qt, which an exception must not cross.
    if (fresh)
      OnData(this, &item);
    else
      GuardedCall(this, [&] { OnData(this, &item); });
  }
  // Recorded only after a successful fill.
  FDataRow = row;
  return &item;
}

void TListView::UpdateItems(std::int32_t first, std::int32_t last) {
  // The range is clamped to the items: for example 5..100 with 20 items becomes 5..19.
  first = std::max(first, 0);
  last = std::min(last, FItems->Count() - 1);
  if (first > last) return;
  // A cached fill inside the range is dropped, so the next read calls OnData again.
  if (FDataRow >= first && FDataRow <= last) ForgetDataItem();
  // During an update the reset at EndUpdate repaints everything.
  if (!Updating()) FModel->RowsChanged(first, last);
}

// nullptr when nothing is selected.
TListItem* TListView::Selected() const { return FModel->ItemAt(ItemIndex()); }

// nullptr clears the selection.
void TListView::SetSelected(TListItem* item) { SetItemIndex(item != nullptr ? item->Index() : -1); }

std::int32_t TListView::ItemIndex() const {
  const int focused = FView->currentIndex().row();
  // The current row wins when it is selected; otherwise the lowest selected row: with rows 5 and 2
  // selected and unselected row 7 current, answers 2.
  if (FModel->HasRow(focused) && FView->selectionModel()->isRowSelected(focused, {})) return focused;
  const std::vector<std::int32_t> rows = SelectedRows();
  return rows.empty() ? -1 : *std::min_element(rows.begin(), rows.end());
}

void TListView::SetItemIndex(std::int32_t value) {
  if (value < 0) {
    // Only the selection is cleared; the current row stays.
    FView->selectionModel()->clearSelection();
    return;
  }
  // Beyond the items raises EListError.
  if (value >= FItems->Count()) throw EListError(Format(SListIndexError, value));
  // Makes the row current and the only selected row.
  FView->selectionModel()->setCurrentIndex(FModel->index(value, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::int32_t TListView::SelCount() const {
  // Counts Qt's selected rows without the HasRow filter that SelectedRows applies.
  return static_cast<std::int32_t>(FView->selectionModel()->selectedRows().size());
}

// nullptr when no row is current.
TListItem* TListView::ItemFocused() const { return FModel->ItemAt(FView->currentIndex().row()); }

void TListView::SetItemFocused(TListItem* item) {
  // A non-null item becomes current, with the selection unchanged.
  if (item != nullptr)
    item->SetFocused(true);
  else
    FView->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

TListItem* TListView::GetItemAt(std::int32_t x, std::int32_t y) const {
  // x is measured from the rows' left edge (see ClientOffset) and y in viewport terms; with the
  // rows scrolled 40 pixels left, x 100 becomes viewport x 60.
  const QPoint pos = QPoint(x, y) - QPoint(FView->horizontalScrollBar()->value(), 0);
  // nullptr when no row is under the point.
  return FModel->ItemAt(FView->indexAt(pos).row());
}

// The top left of the viewport (inside the frame, below the headers), less
// the sideways scrolling: the rows' left edge.
TPoint TListView::ClientOffset() const {
  // Maps the viewport point (-scroll, 0) into the view, giving the frame and header offsets
  // together.
  const QPoint rows = FView->viewport()->mapTo(FView, QPoint(-FView->horizontalScrollBar()->value(), 0));
  return Point(rows.x(), rows.y());
}

// FEditor is set in EditorOpened and cleared in EditorClosed.
bool TListView::IsEditing() const { return FEditor != nullptr; }

void TListView::CancelEdit() {
  // Closes without committing, so no OnEdited follows.
  if (FEditor != nullptr) FView->CancelEditor(FEditor);
}

// ---- TListView: editing in place ------------------------------------------------------------

std::shared_ptr<TListView::TEditTarget> TListView::MakeEditTarget(std::int32_t row) {
  // The target outlives the editor in queued calls, through shared ownership.
  auto target = std::make_shared<TEditTarget>();
  // Owner-data rows have no lasting item, so the row is kept and refilled later; stored items are
  // kept by pointer, which ItemsFreed clears.
  if (FOwnerData)
    target->Row = row;
  else
    target->Item = FModel->ItemAt(row);
  // Expired targets are pruned whenever a new one is registered.
  std::erase_if(FEditTargets, [](const std::weak_ptr<TEditTarget>& t) { return t.expired(); });
  FEditTargets.push_back(target);
  return target;
}

TListItem* TListView::TargetItem(const TEditTarget& target, bool fresh) {
  // Stored items answer the kept pointer, nullptr when the item was deleted.
  if (!FOwnerData) return target.Item;
  // An owner-data row that no longer exists answers nullptr.
  if (target.Row < 0 || target.Row >= FItems->Count()) return nullptr;
  // fresh chooses between a new OnData fill and the cached one.
  return DataItem(target.Row, fresh);
}

void TListView::ItemsFreed(const TListItem* item) {
  for (const std::weak_ptr<TEditTarget>& weak : FEditTargets)
    if (const auto target = weak.lock(); target && (item == nullptr || target->Item == item)) target->Item = nullptr;
}

// The editor's events pass the control's filter (see HandleEditorEvent).
// Qt hides it when it closes it, or when its rows go; it is freed later.
void TListView::EditorOpened(QWidget* editor, std::int32_t row) {
  // Recorded here, so IsEditing turns true while createEditor runs.
  FEditor = editor;
  FEditTarget = MakeEditTarget(row);
  ForwardEventsOf(editor);
  // The destroyed signal catches an editor freed without a close or hide; alive skips it once the
  // list is gone.
  QObject::connect(editor, &QObject::destroyed, FView, [this, alive = FLive, editor] {
    if (*alive) GuardedCall(this, [&] { EditorClosed(editor); });
  });
}

// Called inside Qt's commit, which the editor's closing follows: OnEdited
// and OnChange wait until both are over.
void TListView::EditCommitted(std::int32_t row, const std::string& text) {
  // A commit without a current target, such as one arriving after the editor has already closed,
  // still gets a target for its row.
  const std::shared_ptr<TEditTarget> target = FEditTarget ? FEditTarget : MakeEditTarget(row);
  // Runs after Qt's commit and close have both finished.
  Queue([this, target, text] { FinishEdit(*target, text); });
}

// Queued after the edit's own events, so OnEditEnded comes last.
void TListView::EditorClosed(QWidget* editor) {
  // closeEditor, Hide and destroyed may all report the same editor; only the first report for the
  // current editor proceeds.
  if (editor == nullptr || editor != FEditor) return;
  FEditor = nullptr;
  // Leaves Qt's editing state, so later edits can start.
  FView->EditorGone();
  // The target is moved out so a second close finds none.
  const std::shared_ptr<TEditTarget> target = std::move(FEditTarget);
  if (!target) return;
  Queue([this, target] {
    // Taken tells whether FinishEdit applied the text, since FinishEdit was queued earlier.
    if (OnEditEnded) OnEditEnded(this, TargetItem(*target, true), target->Taken);
  });
}

void TListView::FinishEdit(TEditTarget& target, std::string text) {
  // A fresh fill gives owner-data handlers the row's current data; a deleted item ends the edit
  // without effect.
  TListItem* item = TargetItem(target, true);
  if (item == nullptr) return;
  if (OnEdited) {
    const auto alive = FLive;
    OnEdited(this, item, text);
    // OnEdited may destroy the list; nothing else is touched then.
    if (!*alive) return;
    // The item is looked up again, since OnEdited may have deleted it or refilled the row.
    item = TargetItem(target, false);
  }
  // Set even when the item vanished during OnEdited, so OnEditEnded reports the edit as taken.
  target.Taken = true;
  // The caption is set from text after OnEdited returns; SetCaption then raises OnChange.
  if (item != nullptr) item->SetCaption(text);
}

void TListView::Queue(std::function<void()> f) {
  QMetaObject::invokeMethod(
      FView,
      [this, alive = FLive, f = std::move(f)] {
        // Run through GuardedCall, so an exception does not cross Qt's event loop.
        if (*alive) GuardedCall(this, f);
      },
      Qt::QueuedConnection);
}

// The caption editor's keys are the list's own (and its focus the list's);
// its mouse stays its own: placing the caret is no press on the list. Its
// being hidden by itself (not with the list) is its closing.
bool TListView::HandleEditorEvent(QWidget* editor, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    // Keys and focus are treated as the list's own events.
    case QEvent::FocusIn: return TWinControl::HandleWidgetEvent(editor, event);
    case QEvent::Hide:
      // isHidden is true only when the editor itself was hidden, not when a parent such as the
      // list was.
      if (editor->isHidden()) EditorClosed(editor);
      return false;
    // Returning false lets the editor handle every other event itself.
    default: return false;
  }
}

QString TListView::FilterPasted(const QString& text) {
  // KeyPress handlers may destroy the list, which stops the filtering.
  const auto alive = FLive;
  QString filtered;
  GuardedCall(this, [&] {
    // Each pasted character passes KeyPress, which may alter it; the callback answers whether
    // filtering may go on.
    filtered = FilterTypedText(text, [&](char32_t& ch) {
      KeyPress(ch);
      return *alive;
    });
  });
  // Empty when GuardedCall stopped before a result was set.
  return filtered;
}

// ---- TListView: colours ---------------------------------------------------------------------

void TListView::ApplyColors() {
  QPalette palette = FView->palette();
  // Base is the rows' background and Text their text colour.
  palette.setColor(QPalette::Base, ColorToQColor(Color()));
  palette.setColor(QPalette::Text, ColorToQColor(Font()->Color()));
  // Other palette roles stay as they were.
  FView->setPalette(palette);
}

void TListView::ColorChanged() {
  TWinControl::ColorChanged();
  // The Qt palette follows the control's colour.
  ApplyColors();
}

void TListView::FontChanged() {
  TWinControl::FontChanged();
  // The font's colour becomes the rows' text colour.
  ApplyColors();
}

void TListView::AlphaSort() {
  // Owner-data rows belong to their owner, so they are not sorted.
  if (FOwnerData) return;
  TListItems& items = *FItems;
  std::vector<TListItem*> selected;
  // Selection and focus are saved as items, since their rows change, and restored after the reset.
  for (const QModelIndex& index : FView->selectionModel()->selectedRows())
    if (TListItem* item = FModel->ItemAt(index.row())) selected.push_back(item);
  TListItem* focused = ItemFocused();
  // Keeps the restoration below from firing OnChange and OnSelectItem.
  FResetting = true;
  FModel->Reset([&] {
    std::vector<std::unique_ptr<TListItem>> sorted;
    sorted.reserve(static_cast<std::size_t>(items.Count()));
    for (std::int32_t i = 0; i < items.Count(); ++i) sorted.push_back(std::move(items.Slot(i)));
    // Stable, so equal items keep their order; OnCompare decides when assigned, otherwise
    // case-insensitive captions.
    std::stable_sort(sorted.begin(), sorted.end(), [this](const auto& a, const auto& b) {
      std::int32_t compare = 0;
      if (OnCompare)
        OnCompare(this, a.get(), b.get(), 0, compare);
      else
        compare = CompareText(a->Caption(), b->Caption());
      return compare < 0;
    });
    for (std::size_t i = 0; i < sorted.size(); ++i) items.Slot(static_cast<std::int32_t>(i)) = std::move(sorted[i]);
    // Positions now match the new slots.
    items.Renumber();
  });
  // The focused item becomes current again at its new row.
  if (focused != nullptr) focused->SetFocused(true);
  for (TListItem* item : selected)
    FView->selectionModel()->select(FModel->index(item->Index(), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Cleared only after focus and selection are back.
  FResetting = false;
}

void TListView::ItemChanged(TListItem* item, TItemChange change) {
  // Changes made while OnData fills the item are part of the fill, not news.
  if (FFilling) return;
  // A change to the item that fills rows is the caller's own: the row is
  // filled again when it is shown.
  if (item == FDataItem.get()) ForgetDataItem();
  // Repainting is deferred to EndUpdate during an update.
  if (!Updating()) FModel->RowsChanged(item->Index(), item->Index());
  // OnChange fires even during an update; only resets silence it.
  if (OnChange && !FResetting) OnChange(this, item, change);
}

void TListView::SelectionChanged(const std::vector<std::int32_t>& selected,
                                 const std::vector<std::int32_t>& deselected) {
  // Selection changes caused by resets and their restoration are not reported.
  if (FResetting) return;
  // Rows without an item are skipped; others get OnChange with ctState, then OnSelectItem.
  const auto notify = [this](std::int32_t row, bool state) {
    TListItem* item = FModel->ItemAt(row);
    if (item == nullptr) return;
    if (OnChange) OnChange(this, item, ctState);
    if (OnSelectItem) OnSelectItem(this, item, state);
  };
  // Deselections come first: moving the selection from row 2 to 5 reports 2 unselected, then 5
  // selected.
  for (std::int32_t row : deselected) notify(row, false);
  for (std::int32_t row : selected) notify(row, true);
}

// A press selects the row under the mouse first, so a pop-up menu or
// OnMouseDown sees the item it was made on: the right button selects the
// row (keeping a selection it is part of); the left one goes through the
// list's own clicking (with Ctrl and Shift) before the control's handling,
// which then leaves it out.
bool TListView::HandleWidgetEvent(QWidget* widget, QEvent* event) {
  // Events of any other widget are the caption editor's.
  if (widget != FView && widget != FView->viewport()) return HandleEditorEvent(widget, event);
  // Only mouse presses on the viewport of an enabled list get special handling here.
  if (widget != FView->viewport() || event->type() != QEvent::MouseButtonPress || !InputEnabled())
    return TWinControl::HandleWidgetEvent(widget, event);
  auto* me = static_cast<QMouseEvent*>(event);
  if (me->button() == Qt::RightButton) {
    const QModelIndex index = FView->indexAt(me->position().toPoint());
    // A right press on an unselected row selects that row only; on a selected row it just makes it
    // current, keeping the selection.
    if (TListItem* item = FModel->ItemAt(index.row()); item != nullptr && !item->Selected())
      SetSelected(item);
    else if (item != nullptr)
      item->SetFocused(true);
  }
  // Buttons other than the left go to the control after that.
  if (me->button() != Qt::LeftButton) return TWinControl::HandleWidgetEvent(widget, event);
  const auto alive = FLive;
  const std::unique_ptr<QEvent> copy(event->clone());
  // A copy goes to the view first, so the selection has changed before the control's OnMouseDown.
  ForwardWidgetEvent(widget, copy.get());
  // Handlers run by the copy may destroy the list.
  if (!*alive) return true;
  // The original press reaches the view after the control's handling and is dropped there.
  FView->PressHandled();
  const bool result = TWinControl::HandleWidgetEvent(widget, event);
  // Cleared only while the list exists; the view goes with it otherwise.
  if (*alive) FView->PressDone();
  return result;
}

void TListView::EnabledChanged() {
  // The view follows the control's enabled state before the base class reacts.
  FView->setEnabled(Enabled());
  TWinControl::EnabledChanged();
}

namespace {

const bool registered = [] {
  // Registers the published properties with their defaults, plus the events, under the name
  // TListView.
  RegisterClassInfo<TListView, TWinControl>("TListView")
      .Component("StateImages", &TListView::StateImages, &TListView::SetStateImages)
      .Bool("MultiSelect", &TListView::MultiSelect, &TListView::SetMultiSelect, false)
      .Bool("ReadOnly", &TListView::ReadOnly, &TListView::SetReadOnly, false)
      .Bool("RowSelect", &TListView::RowSelect, &TListView::SetRowSelect, true)
      .Bool("ShowColumnHeaders", &TListView::ShowColumnHeaders, &TListView::SetShowColumnHeaders, true)
      .Bool("OwnerData", &TListView::OwnerData, &TListView::SetOwnerData, false)
      .Event("OnChange", &TListView::OnChange)
      .Event("OnSelectItem", &TListView::OnSelectItem)
      .Event("OnColumnClick", &TListView::OnColumnClick)
      .Event("OnEditing", &TListView::OnEditing)
      .Event("OnEdited", &TListView::OnEdited)
      .Event("OnEditEnded", &TListView::OnEditEnded)
      .Event("OnCompare", &TListView::OnCompare)
      .Event("OnData", &TListView::OnData);
  // The value only forces the registration to run at start-up.
  return true;
}();

} // namespace
