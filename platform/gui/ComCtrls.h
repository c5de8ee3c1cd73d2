#pragma once
// The list view in report style: columns, items with sub-items, state
// pictures, whole-row selection and in-place editing of captions. It shows
// its items through a Qt model, so a hundred thousand items stay fast:
// adding, inserting or deleting at either end costs the same however many
// items there are (in between, the shorter side is renumbered). With
// OwnerData it keeps no items at all: its owner says how many rows there
// are and fills a row when it is shown, so a long list that mirrors a
// model of the owner's is not held twice.

#include "platform/gui/Controls.h"
#include "platform/gui/ImgList.h"
#include "platform/rtl/ComponentLink.h"
#include "platform/rtl/StringList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QString;
class TListView;
class TListViewModel;
class TListViewWidget;

enum TItemChange : std::uint8_t { ctText, ctImage, ctState };

class TListColumn {
public:
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  // A width of 0 hides the column (its sub-items are still kept).
  std::int32_t Width() const;
  void SetWidth(std::int32_t value);
  std::int32_t Index() const { return FIndex; }

private:
  friend class TListView;
  TListColumn(TListView& owner, std::int32_t index) : FOwner(owner), FIndex(index) {}

  TListView& FOwner;
  std::int32_t FIndex;
  std::string FCaption;
  std::int32_t FWidth = 50;
};

class TListItem {
public:
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  // The texts of the columns after the first; changes show at once.
  TStringList* SubItems() const { return FSubItems.get(); }
  // The picture of the list view's StateImages before the caption; -1 for none.
  std::int32_t StateIndex() const { return FStateIndex; }
  void SetStateIndex(std::int32_t value);
  void* Data() const { return FData; }
  void SetData(void* value) { FData = value; }
  std::int32_t Index() const;
  TListView* ListView() const { return &FOwner; }

  bool Selected() const;
  void SetSelected(bool value);
  bool Focused() const;
  void SetFocused(bool value);
  // Scrolls the item into view (partly visible is enough when partialOK).
  void MakeVisible(bool partialOK);
  // Starts editing the caption in place; false when it cannot start.
  bool EditCaption();
  // Removes and frees the item.
  void Delete();

private:
  friend class TListView;
  friend class TListItems;
  friend class TListViewModel;
  explicit TListItem(TListView& owner);

  TListView& FOwner;
  std::string FCaption;
  std::unique_ptr<TStringList> FSubItems;
  std::int32_t FStateIndex = -1;
  void* FData = nullptr;
  // The index plus the items' base (TListItems::FBase).
  std::int64_t FPos = 0;
};

class TListItems {
public:
  ~TListItems();

  std::int32_t Count() const { return FCount; }
  // Owner data: the number of rows. Outside an update the rows come or go
  // at the end and the rows that stay keep their selection; inside one the
  // view shows the new count at the outermost EndUpdate, unselected, as
  // after any update. Raises EInvalidOperation on a list with items of its
  // own.
  void SetCount(std::int32_t value);
  // Raises EListError for an index out of range. Owner data: one item the
  // list view keeps for the purpose, filled for this row by OnData; it
  // stays so until the next call that fills it.
  TListItem* Item(std::int32_t index) const;
  TListItem* operator[](std::int32_t index) const { return Item(index); }
  // These three raise EInvalidOperation under owner data.
  TListItem* Add();
  TListItem* Insert(std::int32_t index);
  void Delete(std::int32_t index);
  // Frees every item (owner data: the count becomes 0); the capacity stays.
  void Clear();
  std::int32_t IndexOf(const TListItem* item) const;
  // Nested; the view catches up at the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  // How many items fit before the list grows (at least Count, except under
  // owner data, where nothing is kept). Setting it
  // before adding many items saves the growing on the way; it is rounded
  // up to a power of two and never goes below Count.
  std::int32_t Capacity() const { return static_cast<std::int32_t>(FSlots.size()); }
  void SetCapacity(std::int32_t value);

private:
  friend class TListItem;
  friend class TListView;
  friend class TListViewModel;
  explicit TListItems(TListView& owner) : FOwner(owner) {}

  // The items sit in a ring of slots from FHead on, so that the first and
  // the last are taken or put without moving the others; a change in
  // between moves the shorter side. An item's index is its FPos less FBase,
  // so only the side that moves is renumbered.
  std::unique_ptr<TListItem>& Slot(std::int32_t index) const {
    return FSlots[(FHead + static_cast<std::size_t>(index)) & (FSlots.size() - 1)];
  }
  void Place(std::int32_t index, std::unique_ptr<TListItem> item);
  std::unique_ptr<TListItem> Take(std::int32_t index);
  void Resize(std::size_t size);
  // Numbers the items 0, 1, ... afresh (after a sort).
  void Renumber();
  void CheckOwnItems() const;

  TListView& FOwner;
  mutable std::vector<std::unique_ptr<TListItem>> FSlots; // a power of two long, or empty
  std::size_t FHead = 0;
  std::int32_t FCount = 0;
  std::int64_t FBase = 0;
};

using TLVChangeEvent = std::function<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;
// Setting AllowEdit to false refuses the edit.
using TLVEditingEvent = std::function<void(TObject* Sender, TListItem* Item, bool& AllowEdit)>;
// S is the new caption; the handler may replace it (with the old caption to refuse).
using TLVEditedEvent = std::function<void(TObject* Sender, TListItem* Item, std::string& S)>;
// The end of an edit, after everything else it brought. Accepted: the text
// was taken (OnEdited has run); false when the edit was cancelled (Esc, or
// the editor went with the rows it stood on). Item is nullptr when the item
// is gone by then.
using TLVEditEndedEvent = std::function<void(TObject* Sender, TListItem* Item, bool Accepted)>;
using TLVCompareEvent =
    std::function<void(TObject* Sender, TListItem* Item1, TListItem* Item2, std::int32_t Data, std::int32_t& Compare)>;
// Owner data: fill Item's caption, sub-items and state picture for the row
// Item->Index(). Item comes empty (no caption, no sub-items, StateIndex
// -1); the handler must not change the list view's rows.
using TLVOwnerDataEvent = std::function<void(TObject* Sender, TListItem* Item)>;

// Report style only: one row per item, the caption in the first column and
// the sub-items in the others. Rows are always selected as a whole. A press
// of either button selects the row under the mouse before OnMouseDown runs
// (the left button as the list's own clicking does, with Ctrl and Shift).
//
// Client coordinates are those of the rows: X counts from the rows' left
// edge (which moves when the columns scroll sideways), Y from the top of the
// rows below the column headers. The mouse events, GetItemAt, the drag
// events, ClientToScreen and ScreenToClient all use them. The state
// picture of an item fills the leftmost StateImages->Width() pixels of its
// row (every row keeps that room while StateImages is set), so a press with
// X below that width is a press on the picture.
//
// Color fills the rows' background and the font's colour writes their
// texts, changed at any time. A caption being edited in place shows in an
// edit of the usual colours over its row; its keys are the list's own
// (OnKeyDown and OnKeyPress, the form's first when it previews keys; a key
// set to 0 stops there), pasted text passes OnKeyPress character by
// character, Enter (or the focus leaving) takes the text and Esc cancels.
// The text taken reaches OnEdited, then OnChange, once the editor has closed
// and the current event is over, so those handlers may reload or re-sort the
// list; OnEditEnded follows every edit.
class TListView : public TWinControl {
public:
  explicit TListView(TComponent* owner);
  ~TListView() override;

  TListItems* Items() const { return FItems.get(); }
  std::int32_t ColumnCount() const { return static_cast<std::int32_t>(FColumns.size()); }
  TListColumn* Column(std::int32_t index) const;
  TListColumn* AddColumn();

  TImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TImageList* value);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool value);
  // Captions cannot be edited in place.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool RowSelect() const { return FRowSelect; }
  void SetRowSelect(bool value) { FRowSelect = value; }
  bool ShowColumnHeaders() const { return FShowColumnHeaders; }
  void SetShowColumnHeaders(bool value);
  // The rows are the owner's (see OnData and TListItems::SetCount); a
  // change either way empties the list. An item handed out (by Items, to
  // an event, by Selected or GetItemAt) is then the one the list view
  // keeps for filling rows: take what is needed from it before asking for
  // another. AlphaSort does nothing: the owner keeps its rows in order.
  bool OwnerData() const { return FOwnerData; }
  void SetOwnerData(bool value);
  // The rows first..last (clipped to the rows there are) are shown anew;
  // under owner data OnData fills them again.
  void UpdateItems(std::int32_t first, std::int32_t last);

  // The first selected item (the focused one when it is selected), or nullptr.
  TListItem* Selected() const;
  void SetSelected(TListItem* item);
  std::int32_t SelCount() const;
  // The index of Selected, or -1; setting it selects that row alone and
  // makes it the focused one (-1 clears the selection).
  std::int32_t ItemIndex() const;
  void SetItemIndex(std::int32_t value);
  TListItem* ItemFocused() const;
  void SetItemFocused(TListItem* item);
  // The item whose row holds the point (client coordinates), or nullptr.
  TListItem* GetItemAt(std::int32_t x, std::int32_t y) const;
  // A caption is being edited in place.
  bool IsEditing() const;
  // Ends an edit in place as Esc does: the caption stays (OnEditEnded tells).
  void CancelEdit();

  // Sorts by caption with CompareText, or OnCompare when set; stable.
  void AlphaSort();

  void Notification(TComponent* component, TOperation operation) override;

  TLVChangeEvent OnChange;
  TLVSelectItemEvent OnSelectItem;
  TLVColumnClickEvent OnColumnClick;
  TLVEditingEvent OnEditing;
  TLVEditedEvent OnEdited;
  TLVEditEndedEvent OnEditEnded;
  TLVCompareEvent OnCompare;
  TLVOwnerDataEvent OnData;

protected:
  bool HandleWidgetEvent(QWidget* widget, QEvent* event) override;
  void EnabledChanged() override;
  void ColorChanged() override;
  void FontChanged() override;
  TPoint ClientOffset() const override;

private:
  friend class TListColumn;
  friend class TListItem;
  friend class TListItems;
  friend class TListViewDelegate;
  friend class TListViewModel;
  friend class TListViewWidget;

  void ItemChanged(TListItem* item, TItemChange change);
  void ColumnsChanged();
  void ApplyColumnWidth(const TListColumn& column);
  bool Updating() const { return FUpdateCount > 0; }
  void SelectionChanged(const std::vector<std::int32_t>& selected, const std::vector<std::int32_t>& deselected);
  std::vector<std::int32_t> SelectedRows() const;
  void SelectRows(const std::vector<std::int32_t>& rows);
  // Owner data: the kept item filled for row by OnData. The model's reads
  // (fresh false) reuse it while it holds that row: a row is painted from
  // many reads, one per column and role.
  TListItem* DataItem(std::int32_t row, bool fresh);
  void ForgetDataItem() { FDataRow = -1; }
  void ApplyColors();

  // ---- Editing in place. An edit's item as its queued events find it:
  // the item (cleared when it is freed meanwhile), or under owner data the
  // row; Taken once OnEdited has had the text.
  struct TEditTarget {
    TListItem* Item = nullptr;
    std::int32_t Row = -1;
    bool Taken = false;
  };
  std::shared_ptr<TEditTarget> MakeEditTarget(std::int32_t row);
  // The target's item now (under owner data filled afresh when fresh, or
  // nullptr once the row is gone).
  TListItem* TargetItem(const TEditTarget& target, bool fresh);
  // item was freed (nullptr: every item was).
  void ItemsFreed(const TListItem* item);
  void EditorOpened(QWidget* editor, std::int32_t row);
  void EditCommitted(std::int32_t row, const std::string& text);
  void EditorClosed(QWidget* editor);
  void FinishEdit(TEditTarget& target, std::string text);
  bool HandleEditorEvent(QWidget* editor, QEvent* event);
  QString FilterPasted(const QString& text);
  // Runs f after the current event, unless the list view has gone by then.
  void Queue(std::function<void()> f);

  std::unique_ptr<TListItems> FItems;
  std::vector<std::unique_ptr<TListColumn>> FColumns;
  TListViewModel* FModel;
  TListViewWidget* FView;
  TComponentLink<TImageList> FStateImages{this};
  bool FMultiSelect = false;
  bool FReadOnly = false;
  bool FRowSelect = true;
  bool FShowColumnHeaders = true;
  bool FOwnerData = false;
  // Owner data: the item OnData fills, the row it holds (-1: none) and
  // whether OnData is filling it now (its changes are no news then).
  std::unique_ptr<TListItem> FDataItem;
  std::int32_t FDataRow = -1;
  bool FFilling = false;
  std::int32_t FUpdateCount = 0;
  bool FResetting = false;
  // Rows are being inserted or removed: the view leaves finding them on
  // the screen to its next painting.
  bool FMovingRows = false;
  // The caption editor while one is open and its edit's target; the
  // targets with events still queued.
  QWidget* FEditor = nullptr;
  std::shared_ptr<TEditTarget> FEditTarget;
  std::vector<std::weak_ptr<TEditTarget>> FEditTargets;
  // Cleared when the list view goes, for handlers that may free it.
  std::shared_ptr<bool> FLive = std::make_shared<bool>(true);
};
