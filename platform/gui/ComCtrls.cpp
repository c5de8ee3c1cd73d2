#include "platform/gui/ComCtrls.h"

#include "platform/gui/Dispatch.h"
#include "platform/gui/QtGraphics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTreeView>

#include <algorithm>

// ---- The model --------------------------------------------------------------------------

// Rows are the items. While the list view is between BeginUpdate and
// EndUpdate the model keeps answering the row count it last announced, so
// the view stays consistent until the reset at the end.
class TListViewModel : public QAbstractTableModel {
public:
  explicit TListViewModel(TListView& owner) : FOwner(owner) {}

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FShownRows; }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : std::max(1, FOwner.ColumnCount());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    TListItem* item = ItemAt(index.row());
    if (item == nullptr) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
      if (index.column() == 0) return QString::fromStdString(item->Caption());
      const std::int32_t sub = index.column() - 1;
      if (sub < item->SubItems()->Count()) return QString::fromStdString((*item->SubItems())[sub]);
      return {};
    }
    if (role == Qt::DecorationRole && index.column() == 0 && FOwner.StateImages() != nullptr) {
      if (TBitmap* image = FOwner.StateImages()->Bitmap(item->StateIndex()))
        return QPixmap::fromImage(BitmapToQImage(*image));
    }
    return {};
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= FOwner.ColumnCount()) return {};
    return QString::fromStdString(FOwner.Column(section)->Caption());
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0 && !FOwner.ReadOnly()) f |= Qt::ItemIsEditable;
    return f;
  }

  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    TListItem* item = ItemAt(index.row());
    if (item == nullptr || role != Qt::EditRole || index.column() != 0) return false;
    std::string text = value.toString().toStdString();
    GuardedCall(&FOwner, [&] {
      if (FOwner.OnEdited) FOwner.OnEdited(&FOwner, item, text);
      item->SetCaption(text);
    });
    return true;
  }

  TListItem* ItemAt(int row) const {
    const auto& items = FOwner.Items()->FItems;
    if (row < 0 || row >= FShownRows || row >= static_cast<int>(items.size())) return nullptr;
    return items[static_cast<std::size_t>(row)].get();
  }

  void BeginInsert(int row) { beginInsertRows({}, row, row); }
  void EndInsert() {
    ++FShownRows;
    endInsertRows();
  }
  void BeginRemove(int row) { beginRemoveRows({}, row, row); }
  void EndRemove() {
    --FShownRows;
    endRemoveRows();
  }
  void Reset(const std::function<void()>& change) {
    beginResetModel();
    change();
    FShownRows = FOwner.Items()->Count();
    endResetModel();
  }
  void RowChanged(int row) {
    if (row < FShownRows) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  }
  void HeaderChanged() {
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
  explicit TListViewWidget(TListView& owner) : FOwner(owner) {}

  using QTreeView::edit;
  bool Editing() const { return state() == QAbstractItemView::EditingState; }

protected:
  // Every start of an in-place edit asks OnEditing first.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    if (trigger == QAbstractItemView::NoEditTriggers || trigger == QAbstractItemView::CurrentChanged)
      return QTreeView::edit(index, trigger, event);
    TListItem* item = FOwner.FModel->ItemAt(index.row());
    if (item == nullptr || FOwner.ReadOnly() || index.column() != 0) return false;
    bool allow = true;
    GuardedCall(&FOwner, [&] {
      if (FOwner.OnEditing) FOwner.OnEditing(&FOwner, item, allow);
    });
    return allow && QTreeView::edit(index, trigger, event);
  }

private:
  TListView& FOwner;
};

namespace {

std::vector<std::int32_t> RowsOf(const QItemSelection& selection) {
  std::vector<std::int32_t> rows;
  for (const QItemSelectionRange& range : selection)
    for (int row = range.top(); row <= range.bottom(); ++row)
      if (range.left() == 0) rows.push_back(row);
  return rows;
}

} // namespace

// ---- TListColumn --------------------------------------------------------------------------

void TListColumn::SetCaption(const std::string& value) {
  if (FCaption == value) return;
  FCaption = value;
  FOwner.ColumnsChanged();
}

std::int32_t TListColumn::Width() const {
  QHeaderView* header = FOwner.FView->header();
  if (FIndex >= header->count() || FWidth == 0) return FWidth;
  return header->sectionSize(FIndex);
}

void TListColumn::SetWidth(std::int32_t value) {
  FWidth = std::max(value, 0);
  FOwner.ApplyColumnWidth(*this);
}

// ---- TListItem ----------------------------------------------------------------------------

TListItem::TListItem(TListView& owner) : FOwner(owner), FSubItems(std::make_unique<TStringList>()) {
  FSubItems->OnChange = [this] { FOwner.ItemChanged(this, ctText); };
}

void TListItem::SetCaption(const std::string& value) {
  if (FCaption == value) return;
  FCaption = value;
  FOwner.ItemChanged(this, ctText);
}

void TListItem::SetStateIndex(std::int32_t value) {
  if (FStateIndex == value) return;
  FStateIndex = value;
  FOwner.ItemChanged(this, ctImage);
}

bool TListItem::Selected() const {
  return FOwner.FView->selectionModel()->isRowSelected(FIndex, {});
}

void TListItem::SetSelected(bool value) {
  if (value && !FOwner.FMultiSelect) {
    FOwner.SetSelected(this);
    return;
  }
  const QModelIndex index = FOwner.FModel->index(FIndex, 0);
  FOwner.FView->selectionModel()->select(
      index, (value ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

bool TListItem::Focused() const { return FOwner.FView->currentIndex().row() == FIndex; }

void TListItem::SetFocused(bool value) {
  if (value)
    FOwner.FView->selectionModel()->setCurrentIndex(FOwner.FModel->index(FIndex, 0), QItemSelectionModel::NoUpdate);
  else if (Focused())
    FOwner.FView->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

void TListItem::MakeVisible(bool partialOK) {
  FOwner.FView->scrollTo(FOwner.FModel->index(FIndex, 0),
                         partialOK ? QAbstractItemView::EnsureVisible : QAbstractItemView::PositionAtCenter);
}

bool TListItem::EditCaption() {
  if (FOwner.FReadOnly) return false;
  const QModelIndex index = FOwner.FModel->index(FIndex, 0);
  FOwner.FView->setCurrentIndex(index);
  FOwner.FView->edit(index);
  return FOwner.IsEditing();
}

void TListItem::Delete() { FOwner.Items()->Delete(FIndex); }

// ---- TListItems ---------------------------------------------------------------------------

TListItem* TListItems::Item(std::int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, index));
  return FItems[static_cast<std::size_t>(index)].get();
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(std::int32_t index) {
  if (index < 0 || index > Count()) throw EListError(Format(SListIndexError, index));
  auto item = std::unique_ptr<TListItem>(new TListItem(FOwner));
  TListItem* result = item.get();
  const bool live = !FOwner.Updating();
  if (live) FOwner.FModel->BeginInsert(index);
  FItems.insert(FItems.begin() + index, std::move(item));
  Renumber(index);
  if (live) FOwner.FModel->EndInsert();
  return result;
}

void TListItems::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, index));
  const bool live = !FOwner.Updating();
  if (live) FOwner.FModel->BeginRemove(index);
  const std::unique_ptr<TListItem> gone = std::move(FItems[static_cast<std::size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  Renumber(index);
  if (live) FOwner.FModel->EndRemove();
}

void TListItems::Clear() {
  if (FItems.empty()) return;
  if (FOwner.Updating()) {
    FItems.clear();
    return;
  }
  FOwner.FModel->Reset([this] { FItems.clear(); });
}

std::int32_t TListItems::IndexOf(const TListItem* item) const {
  return item != nullptr && &item->FOwner == &FOwner ? item->FIndex : -1;
}

void TListItems::BeginUpdate() { ++FOwner.FUpdateCount; }

void TListItems::EndUpdate() {
  if (FOwner.FUpdateCount == 0) return;
  if (--FOwner.FUpdateCount > 0) return;
  FOwner.FResetting = true;
  FOwner.FModel->Reset([] {});
  FOwner.FResetting = false;
}

void TListItems::Renumber(std::int32_t from) {
  for (std::size_t i = static_cast<std::size_t>(from); i < FItems.size(); ++i)
    FItems[i]->FIndex = static_cast<std::int32_t>(i);
}

// ---- TListView ----------------------------------------------------------------------------

TListView::TListView(TComponent* owner)
    : TWinControl(owner), FItems(new TListItems(*this)), FModel(nullptr), FView(new TListViewWidget(*this)) {
  FModel = new TListViewModel(*this);
  FModel->setParent(FView);
  FView->setModel(FModel);
  FView->setRootIsDecorated(false);
  FView->setUniformRowHeights(true);
  FView->setItemsExpandable(false);
  FView->setAllColumnsShowFocus(true);
  FView->setSelectionBehavior(QAbstractItemView::SelectRows);
  FView->setSelectionMode(QAbstractItemView::SingleSelection);
  FView->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  FView->header()->setStretchLastSection(false);
  FView->header()->setSectionsMovable(false);
  FView->header()->setSectionsClickable(true);
  SetWidget(FView);
  ForwardEventsOf(FView->viewport());
  TControlStyle style = ControlStyle();
  style.Exclude(csSetCaption);
  SetControlStyle(style);
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(Left(), Top(), 250, 150);
  QObject::connect(FView->selectionModel(), &QItemSelectionModel::selectionChanged, FView,
                   [this](const QItemSelection& selected, const QItemSelection& deselected) {
                     GuardedCall(this, [&] { SelectionChanged(RowsOf(selected), RowsOf(deselected)); });
                   });
  QObject::connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, FView,
                   [this](const QModelIndex& current) {
                     GuardedCall(this, [&] {
                       if (TListItem* item = FModel->ItemAt(current.row()); item != nullptr && !FResetting)
                         if (OnChange) OnChange(this, item, ctState);
                     });
                   });
  QObject::connect(FView->header(), &QHeaderView::sectionClicked, FView, [this](int section) {
    GuardedCall(this, [&] {
      if (OnColumnClick && section < ColumnCount()) OnColumnClick(this, Column(section));
    });
  });
}

TListView::~TListView() {
  QObject::disconnect(FView->selectionModel(), nullptr, FView, nullptr);
  QObject::disconnect(FView->header(), nullptr, FView, nullptr);
  SetStateImages(nullptr);
  FView->setModel(nullptr);
}

TListColumn* TListView::Column(std::int32_t index) const {
  if (index < 0 || index >= ColumnCount()) throw EListError(Format(SListIndexError, index));
  return FColumns[static_cast<std::size_t>(index)].get();
}

TListColumn* TListView::AddColumn() {
  FColumns.push_back(std::unique_ptr<TListColumn>(new TListColumn(*this, ColumnCount())));
  ColumnsChanged();
  return FColumns.back().get();
}

void TListView::ColumnsChanged() {
  FResetting = true;
  const std::vector<TListItem*> kept = [this] {
    std::vector<TListItem*> items;
    for (const QModelIndex& index : FView->selectionModel()->selectedRows()) items.push_back(FModel->ItemAt(index.row()));
    return items;
  }();
  FModel->HeaderChanged();
  for (const auto& column : FColumns) ApplyColumnWidth(*column);
  for (TListItem* item : kept)
    FView->selectionModel()->select(FModel->index(item->Index(), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  FResetting = false;
}

void TListView::ApplyColumnWidth(const TListColumn& column) {
  if (column.FIndex >= FView->header()->count()) return;
  FView->setColumnHidden(column.FIndex, column.FWidth == 0);
  if (column.FWidth > 0) FView->header()->resizeSection(column.FIndex, column.FWidth);
}

void TListView::SetStateImages(TImageList* value) {
  if (!FStateImages.Set(value)) return;
  FView->viewport()->update();
}

void TListView::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (FStateImages.Removed(component, operation)) FView->viewport()->update();
}

void TListView::SetMultiSelect(bool value) {
  if (FMultiSelect == value) return;
  FMultiSelect = value;
  FView->setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TListView::SetReadOnly(bool value) { FReadOnly = value; }

void TListView::SetShowColumnHeaders(bool value) {
  if (FShowColumnHeaders == value) return;
  FShowColumnHeaders = value;
  FView->setHeaderHidden(!value);
}

TListItem* TListView::Selected() const {
  if (TListItem* focused = ItemFocused(); focused != nullptr && focused->Selected()) return focused;
  const QModelIndexList rows = FView->selectionModel()->selectedRows();
  TListItem* first = nullptr;
  for (const QModelIndex& index : rows) {
    TListItem* item = FModel->ItemAt(index.row());
    if (item != nullptr && (first == nullptr || item->Index() < first->Index())) first = item;
  }
  return first;
}

void TListView::SetSelected(TListItem* item) {
  if (item == nullptr) {
    FView->selectionModel()->clearSelection();
    return;
  }
  FView->selectionModel()->setCurrentIndex(FModel->index(item->Index(), 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::int32_t TListView::SelCount() const {
  return static_cast<std::int32_t>(FView->selectionModel()->selectedRows().size());
}

TListItem* TListView::ItemFocused() const { return FModel->ItemAt(FView->currentIndex().row()); }

void TListView::SetItemFocused(TListItem* item) {
  if (item != nullptr)
    item->SetFocused(true);
  else
    FView->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

TListItem* TListView::GetItemAt(std::int32_t x, std::int32_t y) const {
  const QPoint pos = FView->viewport()->mapFrom(FView, QPoint(x, y));
  return FModel->ItemAt(FView->indexAt(pos).row());
}

bool TListView::IsEditing() const { return FView->Editing(); }

void TListView::AlphaSort() {
  auto& items = FItems->FItems;
  std::vector<TListItem*> selected;
  for (const QModelIndex& index : FView->selectionModel()->selectedRows())
    if (TListItem* item = FModel->ItemAt(index.row())) selected.push_back(item);
  TListItem* focused = ItemFocused();
  FResetting = true;
  FModel->Reset([&] {
    std::stable_sort(items.begin(), items.end(), [this](const auto& a, const auto& b) {
      std::int32_t compare = 0;
      if (OnCompare)
        OnCompare(this, a.get(), b.get(), 0, compare);
      else
        compare = CompareText(a->Caption(), b->Caption());
      return compare < 0;
    });
    FItems->Renumber(0);
  });
  if (focused != nullptr) focused->SetFocused(true);
  for (TListItem* item : selected)
    FView->selectionModel()->select(FModel->index(item->Index(), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  FResetting = false;
}

void TListView::ItemChanged(TListItem* item, TItemChange change) {
  if (!Updating()) FModel->RowChanged(item->Index());
  if (OnChange && !FResetting) OnChange(this, item, change);
}

void TListView::SelectionChanged(const std::vector<std::int32_t>& selected,
                                 const std::vector<std::int32_t>& deselected) {
  if (FResetting) return;
  const auto notify = [this](std::int32_t row, bool state) {
    TListItem* item = FModel->ItemAt(row);
    if (item == nullptr) return;
    if (OnChange) OnChange(this, item, ctState);
    if (OnSelectItem) OnSelectItem(this, item, state);
  };
  for (std::int32_t row : deselected) notify(row, false);
  for (std::int32_t row : selected) notify(row, true);
}

// A right press selects the row under the mouse first, so a pop-up menu or
// OnMouseDown sees the item it was opened on.
bool TListView::HandleWidgetEvent(QWidget* widget, QEvent* event) {
  if (widget == FView->viewport() && event->type() == QEvent::MouseButtonPress && InputEnabled()) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::RightButton) {
      const QModelIndex index = FView->indexAt(me->position().toPoint());
      if (TListItem* item = FModel->ItemAt(index.row()); item != nullptr && !item->Selected()) SetSelected(item);
      else if (item != nullptr) item->SetFocused(true);
    }
  }
  return TWinControl::HandleWidgetEvent(widget, event);
}

void TListView::EnabledChanged() {
  FView->setEnabled(Enabled());
  TWinControl::EnabledChanged();
}

namespace {

const bool registered = [] {
  RegisterClassInfo<TListView, TWinControl>("TListView")
      .Component("StateImages", &TListView::StateImages, &TListView::SetStateImages)
      .Bool("MultiSelect", &TListView::MultiSelect, &TListView::SetMultiSelect, false)
      .Bool("ReadOnly", &TListView::ReadOnly, &TListView::SetReadOnly, false)
      .Bool("RowSelect", &TListView::RowSelect, &TListView::SetRowSelect, true)
      .Bool("ShowColumnHeaders", &TListView::ShowColumnHeaders, &TListView::SetShowColumnHeaders, true)
      .Event("OnChange", &TListView::OnChange)
      .Event("OnSelectItem", &TListView::OnSelectItem)
      .Event("OnColumnClick", &TListView::OnColumnClick)
      .Event("OnEditing", &TListView::OnEditing)
      .Event("OnEdited", &TListView::OnEdited)
      .Event("OnCompare", &TListView::OnCompare);
  return true;
}();

} // namespace
