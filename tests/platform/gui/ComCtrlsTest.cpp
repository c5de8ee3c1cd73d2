/*
 * Tests the list view by driving its Qt widget, a QTreeView, and checking two things: what the
 * view's model shows (rows, column texts, state pictures, selection) and what the list's own API
 * reports. ListFixture builds a shown-or-hidden form holding the list, with a visible caption
 * column and a zero-width column for sub-items. OwnerDataFixture switches the list to owner data,
 * so every row is filled from a vector through OnData. EditFixture logs the form's and the list's
 * key and edit events around in-place caption editing. Mouse and key events are sent straight to
 * the viewport or the editor, so no real input device is involved.
 */
#include "platform/gui/ComCtrls.h"

#include "platform/gui/ControlWidget.h"
#include "platform/gui/DragDrop.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/StrUtils.h"

#include "ControlTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLineEdit>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include <cstdint>
#include <string>
#include <vector>

using namespace controltest;
using testsupport::PumpUntil;

namespace {

// Each test gets a 400x300 form and a list of 380x280 inside it, with two columns: "Title" and a
// second of width 0, which the view keeps hidden (checked in HiddenColumnKeepsSubItems).
struct ListFixture : ::testing::Test {
  // The list is created in SetUp with this form as its owner, and the fixture never deletes it
  // itself.
  TFormPtr<> Form = MakeForm("object TForm\n  Width = 400\n  Height = 300\nend\n");
  TListView* List = nullptr;

  void SetUp() override {
    List = new TListView(Form.get());
    List->SetParent(Form.get());
    List->SetBounds(0, 0, 380, 280);
    List->AddColumn()->SetCaption("Title");
    // Width 0 hides this column, but AddItems still puts text in it, so the model can be read for
    // it.
    List->AddColumn()->SetWidth(0);
  }

  // Each caption c becomes one item with one sub-item "hidden-" + c, which is the text of column
  // 1. For example, "a" gives the sub-item "hidden-a".
  void AddItems(std::initializer_list<const char*> captions) {
    for (const char* c : captions) {
      TListItem* item = List->Items()->Add();
      item->SetCaption(c);
      item->SubItems()->Add(std::string("hidden-") + c);
    }
  }

  // The tests read rows through the view's model rather than through the list, so they check what
  // is actually shown.
  QTreeView* View() const { return static_cast<QTreeView*>(List->Widget()); }
  // Column 0's rectangle for the row, in viewport coordinates, which is where the synthesized
  // mouse events land.
  QRect RowRect(int row) const { return View()->visualRect(View()->model()->index(row, 0)); }

  // A press (or move) on the rows' widget at a point of it, as the mouse
  // makes one.
  void SendToRows(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* viewport = View()->viewport();
    // A move is sent with no buttons held; every other type reports its own button as held.
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button,
                      type == QEvent::MouseMove ? Qt::MouseButtons() : Qt::MouseButtons(button), modifiers);
    QApplication::sendEvent(viewport, &event);
  }
};

// State pictures of one colour each, size x size, every pixel drawn.
struct StatePictures {
  // No owner: the picture list lives exactly as long as this StatePictures.
  TImageList Images{nullptr};
  // Pictures are added in the order of colors, so {clRed, clLime} gives index 0 red and index 1
  // lime.
  StatePictures(std::int32_t size, std::initializer_list<TColor> colors) {
    Images.SetWidth(size);
    Images.SetHeight(size);
    for (TColor color : colors) {
      TBitmap bitmap;
      bitmap.SetSize(size, size);
      bitmap.Canvas()->Brush()->SetColor(color);
      bitmap.Canvas()->FillRect(Rect(0, 0, size, size));
      // Add is used with no mask colour, so unlike the masked pictures in
      // StateImagePerItemAndChangeEvents no pixel is see-through.
      Images.Add(&bitmap);
    }
  }
};

} // namespace

// Two nested BeginUpdate calls: the view receives the rows only once both brackets have closed.
TEST_F(ListFixture, ManyItemsInsideNestedUpdate) {
  List->Items()->BeginUpdate();
  List->Items()->BeginUpdate();
  for (int i = 0; i < 20000; ++i) List->Items()->Add()->SetCaption(std::to_string(i));
  List->Items()->EndUpdate();
  EXPECT_EQ(View()->model()->rowCount(), 0); // the outer bracket still holds
  List->Items()->EndUpdate();
  // All 20000 rows reach the model in one go at the outer EndUpdate.
  EXPECT_EQ(View()->model()->rowCount(), 20000);
  EXPECT_EQ(List->Items()->Item(19999)->Index(), 19999);
  // Row 12345's caption is "12345" because each caption is its index written as a decimal number.
  EXPECT_EQ(View()->model()->data(View()->model()->index(12345, 0)).toString(), "12345");
  // 20000 is one past the last index, so Item throws.
  EXPECT_THROW(List->Items()->Item(20000), EListError);
}

TEST_F(ListFixture, HiddenColumnKeepsSubItems) {
  AddItems({"a"});
  EXPECT_TRUE(View()->isColumnHidden(1));
  EXPECT_EQ(View()->model()->data(View()->model()->index(0, 1)).toString(), "hidden-a");
  // Sub-item 0 is column 1; changing it in place reaches the model without re-adding the item.
  List->Items()->Item(0)->SubItems()->SetString(0, "changed");
  EXPECT_EQ(View()->model()->data(View()->model()->index(0, 1)).toString(), "changed");
}

// A caption or sub-item of megabytes (a damaged library file) is shown cut:
// laying it out whole held the window for minutes. The item keeps its text.
TEST_F(ListFixture, TextsOfMegabytesAreShownCut) {
  AddItems({"a"});
  const std::string huge(10 * 1024 * 1024, 'z');
  List->Items()->Item(0)->SetCaption(huge);
  List->Items()->Item(0)->SubItems()->SetString(0, huge);
  // ShownText is the cut form of the text; both the caption column and the sub-item column must
  // show exactly that.
  const QString shown = QString::fromStdString(ShownText(huge));
  for (const int column : {0, 1})
    EXPECT_EQ(View()->model()->data(View()->model()->index(0, column)).toString(), shown) << column;
  // Only the display is cut; the item still returns the full 10 MiB caption.
  EXPECT_EQ(List->Items()->Item(0)->Caption(), huge);
}

// Case is ignored when sorting, so "Alpha" < "alpha2" < "beta" < "gamma". gamma moves from index 2
// to index 3 and must stay both selected and focused.
TEST_F(ListFixture, AlphaSortIgnoresCaseAndKeepsSelection) {
  AddItems({"beta", "Alpha", "gamma", "alpha2"});
  TListItem* gamma = List->Items()->Item(2);
  List->SetSelected(gamma);
  List->AlphaSort();
  std::vector<std::string> order;
  for (int i = 0; i < List->Items()->Count(); ++i) order.push_back(List->Items()->Item(i)->Caption());
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alpha2", "beta", "gamma"}));
  EXPECT_EQ(List->Selected(), gamma);
  EXPECT_EQ(gamma->Index(), 3);
  EXPECT_TRUE(gamma->Focused());
}

TEST_F(ListFixture, SelectionEventsAndRightPressSelects) {
  AddItems({"a", "b", "c"});
  std::vector<std::pair<std::string, bool>> events;
  // Records each selection change as (caption, selected), in the order they happen.
  List->OnSelectItem = [&](TObject*, TListItem* item, bool selected) {
    events.emplace_back(item->Caption(), selected);
  };
  TListItem* atMouseDown = nullptr;
  List->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
    // Reads the selection at the moment of the press, to check that the press selected the row
    // first.
    atMouseDown = List->Selected();
  };
  // The form is shown so that the rows have geometry for RowRect and hit testing.
  Form->Show();
  // Selecting "a" gives the first event, ("a", true).
  List->Items()->Item(0)->SetSelected(true);
  const QRect row2 = RowRect(2);
  QWidget* viewport = View()->viewport();
  // A right-button press on row 2. It must move the selection from "a" to "c" before OnMouseDown
  // runs, which yields the events ("a", false) and then ("c", true).
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(row2.center()), QPointF(viewport->mapToGlobal(row2.center())),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  EXPECT_EQ(atMouseDown, List->Items()->Item(2));
  EXPECT_EQ(List->ItemFocused(), List->Items()->Item(2));
  EXPECT_EQ(List->SelCount(), 1);
  // At least three events are required; any events after the first three are not checked.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], std::make_pair(std::string("a"), true));
  EXPECT_EQ(events[1], std::make_pair(std::string("a"), false));
  EXPECT_EQ(events[2], std::make_pair(std::string("c"), true));
}

TEST_F(ListFixture, EditCaptionRefusedOrReplaced) {
  AddItems({"old", "other"});
  Form->Show();
  TListItem* item = List->Items()->Item(0);
  // Editing is refused only for the item whose caption is "other".
  List->OnEditing = [](TObject*, TListItem* i, bool& allow) { allow = i->Caption() != "other"; };
  // OnEdited may rewrite the text. Here "new" becomes "[new]", and that rewritten text is what the
  // item keeps.
  List->OnEdited = [](TObject*, TListItem*, std::string& s) { s = "[" + s + "]"; };
  EXPECT_FALSE(List->Items()->Item(1)->EditCaption());
  ASSERT_TRUE(item->EditCaption());
  auto* editor = View()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("new");
  // Calls the view's commitData slot directly, as the view itself does when the editor commits.
  QMetaObject::invokeMethod(View(), "commitData", Q_ARG(QWidget*, editor));
  EXPECT_EQ(item->Caption(), "old") << "the text is taken once the commit is over";
  // PumpUntil runs the event loop until the deferred caption update lands.
  EXPECT_TRUE(PumpUntil([&] { return item->Caption() == "[new]"; }));
  List->SetReadOnly(true);
  // A read-only list refuses any caption edit.
  EXPECT_FALSE(item->EditCaption());
}

TEST_F(ListFixture, StateImagePerItemAndChangeEvents) {
  TImageList images(nullptr);
  images.SetWidth(4);
  images.SetHeight(4);
  for (TColor color : {clRed, clLime}) {
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    bitmap.Canvas()->Brush()->SetColor(color);
    bitmap.Canvas()->FillRect(Rect(0, 0, 4, 4));
    // Pixel (0,0) is painted in the mask colour, which AddMasked turns see-through.
    bitmap.Canvas()->SetPixels(0, 0, clFuchsia);
    images.AddMasked(&bitmap, clFuchsia);
  }
  List->SetStateImages(&images);
  AddItems({"a", "b", "c"});
  std::vector<TItemChange> changes;
  List->OnChange = [&](TObject*, TListItem*, TItemChange change) { changes.push_back(change); };
  // State index 1 is the lime picture, which the model shows as pure green. Setting a state index
  // reports ctImage, and setting a caption reports ctText.
  List->Items()->Item(0)->SetStateIndex(1);
  List->Items()->Item(1)->SetStateIndex(0);
  List->Items()->Item(2)->SetCaption("cc");
  EXPECT_EQ(changes, (std::vector<TItemChange>{ctImage, ctImage, ctText}));
  const auto pixel = [&](int row, int x, int y) {
    const QVariant v = View()->model()->data(View()->model()->index(row, 0), Qt::DecorationRole);
    return v.value<QPixmap>().toImage().pixelColor(x, y);
  };
  EXPECT_EQ(pixel(0, 2, 2), QColor(Qt::green));
  EXPECT_EQ(pixel(1, 2, 2), QColor(Qt::red));
  EXPECT_EQ(pixel(1, 0, 0).alpha(), 0); // the mask colour is see-through
  // Item 2 never got a state index, so it has no decoration at all.
  EXPECT_FALSE(View()->model()->data(View()->model()->index(2, 0), Qt::DecorationRole).isValid());
  // images is a local, so the list is detached from it before the test returns.
  List->SetStateImages(nullptr);
}

TEST_F(ListFixture, DeleteKeepsIndicesAndColumnClickReports) {
  AddItems({"a", "b", "c"});
  // After deleting "a", "b" and "c" shift down and are renumbered 0 and 1.
  List->Items()->Delete(0);
  EXPECT_EQ(List->Items()->Item(1)->Caption(), "c");
  EXPECT_EQ(List->Items()->Item(1)->Index(), 1);
  TListColumn* clicked = nullptr;
  List->OnColumnClick = [&](TObject*, TListColumn* column) { clicked = column; };
  // The header's signal is emitted directly instead of clicking the header.
  emit View()->header()->sectionClicked(0);
  EXPECT_EQ(clicked, List->Column(0));
}

TEST_F(ListFixture, LeftPressSelectsBeforeMouseDownOnceWithCtrlAndShift) {
  AddItems({"a", "b", "c", "d"});
  Form->Show();
  std::vector<std::int32_t> seen; // the selected rows at each OnMouseDown
  List->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
    seen.clear();
    for (std::int32_t i = 0; i < List->Items()->Count(); ++i)
      if (List->Items()->Item(i)->Selected()) seen.push_back(i);
  };
  int pressed = 0;
  // Counts the view's pressed signal, to show the press was handled by the view once and not
  // repeated.
  QObject::connect(View(), &QAbstractItemView::pressed, View(), [&] { ++pressed; });

  List->Items()->Item(0)->SetSelected(true);
  // Single select: pressing row 2 while row 0 is selected leaves only row 2 selected by the time
  // OnMouseDown runs.
  SendToRows(QEvent::MouseButtonPress, RowRect(2).center());
  EXPECT_EQ(seen, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(List->ItemFocused(), List->Items()->Item(2));
  EXPECT_EQ(pressed, 1); // the list's own clicking ran once
  SendToRows(QEvent::MouseButtonRelease, RowRect(2).center());

  // With multi-select, Ctrl+press on row 0 adds it to row 2. A Shift+press on row 3 then selects
  // the range from row 0, the row last pressed, to row 3.
  List->SetMultiSelect(true);
  SendToRows(QEvent::MouseButtonPress, RowRect(0).center(), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 2}));
  SendToRows(QEvent::MouseButtonRelease, RowRect(0).center(), Qt::LeftButton, Qt::ControlModifier);
  SendToRows(QEvent::MouseButtonPress, RowRect(3).center(), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 2, 3}));
  // Three presses in all, one view press each.
  EXPECT_EQ(pressed, 3);
}

// The state picture fills the leftmost pixels of a row, and a press on it
// reports an X below the picture's width however the columns are scrolled.
// A list that drags its items keeps the item pressed: held down, the
// mouse moving onto the row above (before the drag starts) or out of the
// list (after it) neither moves the selection nor scrolls the list, however
// long it stays at the edge; what the drag carries is what was pressed.
TEST_F(ListFixture, ADragCarriesTheItemPressedWhereverTheMouseGoes) {
  // 40 rows, so the list can scroll vertically.
  for (int i = 0; i < 40; ++i) AddItems({"item"});
  List->SetDragMode(dmAutomatic);
  TListItem* carried = nullptr;
  List->OnStartDrag = [&](TObject*, TDragObject*&) { carried = List->Selected(); };
  Form->Show();
  // Scrolls first, so the press happens on a scrolled list; the ASSERT makes sure it really
  // scrolled.
  View()->verticalScrollBar()->setValue(10);
  const int scrolled = View()->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  const QRect pressed = RowRect(14);
  // One pixel below the row's top, so a move 3 pixels up lands on row 13.
  const QPoint at(pressed.center().x(), pressed.top() + 1);
  SendToRows(QEvent::MouseButtonPress, at);
  ASSERT_EQ(List->Selected(), List->Items()->Item(14));
  QWidget* viewport = View()->viewport();
  const auto heldMove = [&](QPoint to) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(viewport->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  };
  heldMove(at - QPoint(0, 3));
  EXPECT_EQ(List->Selected(), List->Items()->Item(14)) << "on the row above, before the drag";
  // y = -40 is above the viewport, which starts the drag. OnStartDrag then records what the
  // selection was at that moment.
  const QPoint outside(at.x(), -40);
  heldMove(outside);
  ASSERT_TRUE(List->Dragging());
  EXPECT_EQ(carried, List->Items()->Item(14));
  // Holds the mouse outside the list for 400 ms with the event loop running. Neither the selection
  // nor the scroll position may change.
  testsupport::PumpFor(std::chrono::milliseconds(400));
  heldMove(outside);
  EXPECT_EQ(List->Selected(), List->Items()->Item(14)) << "at the edge, during the drag";
  EXPECT_EQ(View()->verticalScrollBar()->value(), scrolled);
  SendToRows(QEvent::MouseButtonRelease, outside);
  EXPECT_EQ(List->Selected(), List->Items()->Item(14)) << "after it";
}

TEST_F(ListFixture, MouseXCountsFromTheRowsLeftEdgeWhereTheStatePictureIs) {
  StatePictures pictures(16, {clRed});
  List->SetStateImages(&pictures.Images);
  // A 1000-pixel column is wider than the list, so it can scroll sideways.
  List->Column(0)->SetWidth(1000); // wider than the list: it scrolls sideways
  AddItems({"a", "b", "c"});
  List->Items()->Item(0)->SetStateIndex(0);
  Form->Show();
  // Lets the shown form lay out and paint before the rows are grabbed.
  QApplication::processEvents();

  const QImage rows = View()->viewport()->grab().toImage();
  const int y = RowRect(0).center().y();
  // The 16-pixel red picture fills x = 0..15 of row 0; pixel 16 is already something else.
  EXPECT_EQ(rows.pixelColor(0, y), QColor(Qt::red));
  EXPECT_EQ(rows.pixelColor(15, y), QColor(Qt::red));
  EXPECT_NE(rows.pixelColor(16, y), QColor(Qt::red));

  struct TSeen {
    std::int32_t X = -1, Y = -1;
  } down, move;
  List->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, std::int32_t x, std::int32_t y) { down = {x, y}; };
  List->OnMouseMove = [&](TObject*, TShiftState, std::int32_t x, std::int32_t y) { move = {x, y}; };
  // X is reported in content coordinates: a press at viewport x 5 gives 5 unscrolled, or 45 with
  // the scroll at 40, and the move at x 6 gives 46.
  for (const int scrolled : {0, 40}) {
    View()->horizontalScrollBar()->setValue(scrolled);
    ASSERT_EQ(View()->horizontalScrollBar()->value(), scrolled);
    const QPoint at(5, RowRect(1).center().y());
    SendToRows(QEvent::MouseButtonPress, at);
    SendToRows(QEvent::MouseMove, at + QPoint(1, 0));
    SendToRows(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(down.X, 5 + scrolled) << scrolled;
    // Y counts from the top of the rows' widget, so a header of any height does not shift it.
    EXPECT_EQ(down.Y, at.y()) << scrolled; // from the top of the rows, below the headers
    EXPECT_EQ(move.X, 6 + scrolled) << scrolled;
    // GetItemAt takes the same scrolled coordinates the events report.
    EXPECT_EQ(List->GetItemAt(down.X, down.Y), List->Items()->Item(1)) << scrolled;
    // ClientToScreen and ScreenToClient map those scrolled coordinates to and from the viewport's
    // screen point in both directions.
    EXPECT_EQ(List->ClientToScreen(Point(down.X, down.Y)), ToTPoint(View()->viewport()->mapToGlobal(at)));
    EXPECT_EQ(List->ScreenToClient(ToTPoint(View()->viewport()->mapToGlobal(at))), Point(down.X, down.Y));
  }
  List->SetStateImages(nullptr);
}

// Items go in and out at the front, the back and in between, live and
// inside an update, across the list's growing: every item keeps its place
// and index, and the view shows the same rows.
TEST_F(ListFixture, InsertAndDeleteAnywhereKeepOrderAndIndexes) {
  Form->Show();
  TListItems& items = *List->Items();
  std::vector<std::string> expected;
  int next = 0;
  // A fixed seed makes every run insert and delete at the same places.
  std::uint32_t seed = 7;
  const auto random = [&seed](std::uint32_t below) {
    // A linear congruential step, wrapping modulo 2^32 through unsigned overflow. The low 8 bits
    // are dropped before taking the remainder.
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::int32_t>((seed >> 8) % below);
  };
  // The count must match, the capacity may not fall below the count, and each item must have its
  // caption, its index and IndexOf's answer.
  const auto check = [&](int step) {
    ASSERT_EQ(items.Count(), static_cast<std::int32_t>(expected.size())) << step;
    ASSERT_GE(items.Capacity(), items.Count()) << step;
    for (std::int32_t i = 0; i < items.Count(); ++i) {
      ASSERT_EQ(items[i]->Caption(), expected[static_cast<std::size_t>(i)]) << step << " at " << i;
      ASSERT_EQ(items[i]->Index(), i) << step;
      ASSERT_EQ(items.IndexOf(items[i]), i) << step;
    }
    // The view is sampled only when its row count matches. Inside an update bracket it can lag
    // behind the items, so it is skipped there. Sampling also advances the seed.
    if (View()->model()->rowCount() == items.Count() && items.Count() > 0) {
      const int row = random(static_cast<std::uint32_t>(items.Count()));
      ASSERT_EQ(View()->model()->data(View()->model()->index(row, 0)).toString().toStdString(),
                expected[static_cast<std::size_t>(row)])
          << step;
    }
  };
  for (int step = 0; step < 600; ++step) {
    // In every block of 100 steps, steps 80 to 99 run inside one BeginUpdate (at 80) / EndUpdate
    // (at 99) pair.
    const bool bracketed = step % 100 >= 80;
    if (bracketed && step % 100 == 80) items.BeginUpdate();
    const std::int32_t count = items.Count();
    // Mostly at the ends, where the ring turns; growth first, then shrinking.
    const std::int32_t where = random(3) == 0 ? random(static_cast<std::uint32_t>(count + 1))
                               : random(2) == 0 ? 0
                                                : count;
    // Adds 70% of the time in the first 300 steps and 30% afterwards, so the list grows and then
    // shrinks. An empty list always adds.
    const bool add = count == 0 || random(100) < (step < 300 ? 70 : 30);
    if (add) {
      const std::string caption = std::to_string(next++);
      items.Insert(where)->SetCaption(caption);
      expected.insert(expected.begin() + where, caption);
    } else {
      // where may equal count, meaning the back, so it is clamped to the last item.
      const std::int32_t gone = std::min(where, count - 1);
      // Both ways of deleting are exercised: through the items and through the item itself.
      if (random(2) == 0)
        items.Delete(gone);
      else
        items[gone]->Delete();
      expected.erase(expected.begin() + gone);
    }
    if (bracketed && step % 100 == 99) items.EndUpdate();
    // Room is reserved ahead at step 150, and asked to shrink to nothing at step 450.
    if (step == 150) items.SetCapacity(1000);
    if (step == 450) items.SetCapacity(0); // never below the count
    check(step);
  }
  EXPECT_EQ(View()->model()->rowCount(), items.Count());
  // Clear must leave the list usable: the next item added gets index 0.
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
  items.Add()->SetCaption("after");
  EXPECT_EQ(items[0]->Index(), 0);
}

TEST_F(ListFixture, CapacityIsRoomAheadNeverBelowTheCount) {
  TListItems& items = *List->Items();
  // A large capacity is room ahead only; the count stays 0.
  items.SetCapacity(100000);
  EXPECT_GE(items.Capacity(), 100000);
  AddItems({"a", "b", "c"});
  // Asking for less than the count keeps at least the 3 items' room, yet drops the earlier 100000.
  items.SetCapacity(1);
  EXPECT_GE(items.Capacity(), 3);
  EXPECT_LT(items.Capacity(), 100000);
  EXPECT_EQ(items[2]->Caption(), "c");
  EXPECT_EQ(items[2]->Index(), 2);
}

// ---- Owner data: the rows are the owner's ---------------------------------------------------

namespace {

// A row as the owner keeps it. State -1 means no picture.
struct TOwnerRow {
  std::string Caption;
  std::string Sub;
  std::int32_t State = -1;
};

// A list view whose rows come from Rows through OnData; the state
// pictures are red (0) and lime (1).
struct OwnerDataFixture : ListFixture {
  // Two 4x4 pictures: 0 red and 1 lime.
  StatePictures Pictures{4, {clRed, clLime}};
  std::vector<TOwnerRow> Rows;
  std::int32_t Fills = 0;

  void SetUp() override {
    ListFixture::SetUp();
    List->SetStateImages(&Pictures.Images);
    List->SetOwnerData(true);
    // OnData fills the item from Rows at its index. Rows.at throws for an index past Rows, so Rows
    // must be at least as long as the count before SetCount.
    List->OnData = [this](TObject* sender, TListItem* item) {
      EXPECT_EQ(sender, List);
      ++Fills;
      const TOwnerRow& row = Rows.at(static_cast<std::size_t>(item->Index()));
      item->SetCaption(row.Caption);
      // The test expects exactly one sub-item after each fill, so each fill starts from empty
      // sub-items.
      item->SubItems()->Add(row.Sub);
      item->SetStateIndex(row.State);
    };
  }
  // Pictures is destroyed before the base fixture's form and list, so the list is detached from it
  // first.
  void TearDown() override { List->SetStateImages(nullptr); }

  // Rows "r0", "r1", ... with sub-items "s0", ... and no picture, shown.
  void MakeRows(std::int32_t count) {
    Rows.clear();
    for (std::int32_t i = 0; i < count; ++i) Rows.push_back({"r" + std::to_string(i), "s" + std::to_string(i)});
    // SetCount only tells the list how many rows there are; OnData supplies their contents.
    List->Items()->SetCount(count);
  }

  QString Shown(int row, int column = 0) const {
    return View()->model()->data(View()->model()->index(row, column)).toString();
  }
  QColor PictureAt(int row) const {
    const QVariant v = View()->model()->data(View()->model()->index(row, 0), Qt::DecorationRole);
    // Pixel (2,2) lies inside the 4x4 picture. A row with no picture gives an invalid QColor.
    return v.isValid() ? v.value<QPixmap>().toImage().pixelColor(2, 2) : QColor();
  }
  std::vector<std::int32_t> SelectedRows() const {
    // Reads the view's selection model, not the list's, so this checks what is actually shown as
    // selected.
    std::vector<std::int32_t> rows;
    for (std::int32_t i = 0; i < List->Items()->Count(); ++i)
      if (View()->selectionModel()->isRowSelected(i, {})) rows.push_back(i);
    return rows;
  }
};

} // namespace

// Each row's caption, sub-items and state picture are what OnData gives for
// its index, as the view reads them and as Items hands them out; filling a
// row is no change to report, and the list keeps no items of its own.
TEST_F(OwnerDataFixture, RowsAreWhatOnDataGives) {
  std::vector<TItemChange> changes;
  List->OnChange = [&](TObject*, TListItem*, TItemChange change) { changes.push_back(change); };
  // States 1, 0 and -1 give green, red and no picture.
  Rows = {{"first", "a", 1}, {"second", "b", 0}, {"third", "c", -1}};
  List->Items()->SetCount(3);
  Form->Show();
  QApplication::processEvents();
  struct TCase {
    int Row;
    const char* Caption;
    const char* Sub;
    QColor Picture; // invalid: none
  };
  for (const TCase& c : {TCase{0, "first", "a", QColor(Qt::green)}, TCase{1, "second", "b", QColor(Qt::red)},
                         TCase{2, "third", "c", QColor()}}) {
    EXPECT_EQ(Shown(c.Row), c.Caption) << c.Row;
    EXPECT_EQ(Shown(c.Row, 1), c.Sub) << c.Row;
    EXPECT_EQ(PictureAt(c.Row), c.Picture) << c.Row;
    TListItem* item = List->Items()->Item(c.Row);
    EXPECT_EQ(item->Index(), c.Row);
    EXPECT_EQ(List->Items()->IndexOf(item), c.Row);
    EXPECT_EQ(item->Caption(), c.Caption);
    ASSERT_EQ(item->SubItems()->Count(), 1) << "sub-items start empty for every fill";
    EXPECT_EQ(item->SubItems()->Strings(0), c.Sub);
  }
  EXPECT_GT(Fills, 0);
  // Fills coming from OnData report no change.
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(View()->model()->rowCount(), 3);
  // Capacity 0: with owner data the list keeps no items of its own.
  EXPECT_EQ(List->Items()->Capacity(), 0);
  EXPECT_THROW(List->Items()->Item(3), EListError);
  // Adding, inserting and deleting items belong to the owner, so each throws.
  EXPECT_THROW(List->Items()->Add(), EInvalidOperation);
  EXPECT_THROW(List->Items()->Insert(0), EInvalidOperation);
  EXPECT_THROW(List->Items()->Delete(0), EInvalidOperation);
  // Sorting leaves the owner's order alone.
  List->AlphaSort(); // the owner's order stays
  EXPECT_EQ(Shown(0), "first");
  Rows[0].Caption = "changed";
  // Items asks OnData again on each access, so a change in Rows shows immediately.
  EXPECT_EQ(List->Items()->Item(0)->Caption(), "changed") << "Items asks OnData each time";
  // A list without owner data refuses SetCount.
  TListView own(Form.get());
  EXPECT_THROW(own.Items()->SetCount(1), EInvalidOperation);
}

// The count comes and goes at the end: rows that stay keep their
// selection, rows that go take theirs along; inside an update the new count
// shows at its end, unselected, as for a list with items of its own.
TEST_F(OwnerDataFixture, ACountChangeKeepsTheSelectionOfTheRowsThatStay) {
  struct TCase {
    const char* Name;
    std::int32_t From;
    std::vector<std::int32_t> Selected;
    std::int32_t To;
    bool InUpdate;
    std::vector<std::int32_t> Kept;
  };
  // Worked case: 6 rows with 1 and 4 selected shrink to 3. Row 4 goes, so only {1} is kept. Inside
  // an update, the selection is dropped altogether.
  const TCase cases[] = {
      {"grows", 3, {1}, 6, false, {1}},
      {"shrinks below the selection", 6, {0, 2}, 3, false, {0, 2}},
      {"shrinks past a selected row", 6, {1, 4}, 3, false, {1}},
      {"empties", 4, {2}, 0, false, {}},
      {"grows inside an update", 3, {1}, 5, true, {}},
      {"shrinks inside an update", 5, {1}, 2, true, {}},
  };
  List->SetMultiSelect(true);
  Form->Show();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The starting rows are made inside a bracket so the view receives the new count in one go.
    List->Items()->BeginUpdate();
    MakeRows(c.From);
    List->Items()->EndUpdate();
    ASSERT_EQ(View()->model()->rowCount(), c.From);
    for (const std::int32_t row : c.Selected) List->Items()->Item(row)->SetSelected(true);
    ASSERT_EQ(SelectedRows(), c.Selected);
    // The owner's rows change first, as a model's do before its notice.
    Rows.resize(static_cast<std::size_t>(std::max(c.From, c.To)));
    for (std::int32_t i = c.From; i < c.To; ++i) Rows[static_cast<std::size_t>(i)] = {"new" + std::to_string(i), ""};
    Rows.resize(static_cast<std::size_t>(c.To));
    if (c.InUpdate) List->Items()->BeginUpdate();
    List->Items()->SetCount(c.To);
    EXPECT_EQ(List->Items()->Count(), c.To);
    if (c.InUpdate) {
      EXPECT_EQ(View()->model()->rowCount(), c.From) << "the view waits for the update's end";
      List->Items()->EndUpdate();
    }
    EXPECT_EQ(View()->model()->rowCount(), c.To);
    EXPECT_EQ(SelectedRows(), c.Kept);
    // ItemIndex is the first kept row, or -1 when none is kept.
    EXPECT_EQ(List->ItemIndex(), c.Kept.empty() ? -1 : c.Kept.front());
    if (c.To > 0) {
      EXPECT_EQ(Shown(c.To - 1), QString::fromStdString(Rows.back().Caption));
      // Hit testing at the last row works with the new count.
      EXPECT_EQ(List->GetItemAt(5, RowRect(c.To - 1).center().y())->Index(), c.To - 1);
    }
    // Lets pending view work finish before the next case.
    QApplication::processEvents();
  }
}

// UpdateItems shows the rows it names anew, from OnData again: a row read
// before the owner changed it shows the change after the notice.
TEST_F(OwnerDataFixture, UpdateItemsShowsTheNamedRowsAnew) {
  MakeRows(4);
  Form->Show();
  std::vector<std::pair<int, int>> repainted;
  // Records each dataChanged range as the rows repainted.
  QObject::connect(
      View()->model(), &QAbstractItemModel::dataChanged, View(),
      [&](const QModelIndex& from, const QModelIndex& to) { repainted.emplace_back(from.row(), to.row()); });
  struct TCase {
    std::int32_t First, Last;
    std::vector<std::pair<int, int>> Repainted;
  };
  // Ranges are clamped to the 4 rows: (2,100) repaints 2..3, and (-5,0) repaints only 0.
  for (const TCase& c : {TCase{1, 1, {{1, 1}}}, TCase{2, 100, {{2, 3}}}, TCase{-5, 0, {{0, 0}}}}) {
    SCOPED_TRACE(c.First);
    repainted.clear();
    // Before the notice, each row in range shows its old caption and no picture; then the owner
    // changes the caption and sets picture 1.
    for (std::int32_t row = std::max(c.First, 0); row <= std::min(c.Last, 3); ++row) {
      ASSERT_EQ(Shown(row), QString::fromStdString(Rows[static_cast<std::size_t>(row)].Caption));
      ASSERT_FALSE(PictureAt(row).isValid());
      Rows[static_cast<std::size_t>(row)].Caption += "!";
      Rows[static_cast<std::size_t>(row)].State = 1;
    }
    List->UpdateItems(c.First, c.Last);
    EXPECT_EQ(repainted, c.Repainted);
    for (std::int32_t row = std::max(c.First, 0); row <= std::min(c.Last, 3); ++row) {
      EXPECT_EQ(Shown(row), QString::fromStdString(Rows[static_cast<std::size_t>(row)].Caption)) << row;
      EXPECT_EQ(PictureAt(row), QColor(Qt::green)) << row;
      // Puts each row back to no picture, so the next case starts from "no picture"; the range
      // those calls record is cleared when the next case starts.
      Rows[static_cast<std::size_t>(row)].State = -1;
      List->UpdateItems(row, row);
    }
  }
  repainted.clear();
  // A range wholly past the last row repaints nothing.
  List->UpdateItems(4, 9);
  EXPECT_TRUE(repainted.empty()) << "no such rows";
}

// Selection goes by index: a press selects the row under the mouse before
// OnMouseDown, the events get the row's item as OnData fills it, and
// ItemIndex sets and reads the selected row.
TEST_F(OwnerDataFixture, RowsAreSelectedByIndex) {
  MakeRows(5);
  Form->Show();
  std::vector<std::pair<std::string, bool>> events;
  List->OnSelectItem = [&](TObject*, TListItem* item, bool selected) {
    events.emplace_back(item->Caption(), selected);
  };
  std::int32_t atMouseDown = -2;
  List->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, std::int32_t x, std::int32_t y) {
    atMouseDown = List->ItemIndex();
    EXPECT_EQ(List->GetItemAt(x, y)->Caption(), "r3");
  };
  // Selecting row 1 by index fires ("r1", true).
  List->SetItemIndex(1);
  EXPECT_EQ(List->Selected()->Caption(), "r1");
  SendToRows(QEvent::MouseButtonPress, RowRect(3).center());
  SendToRows(QEvent::MouseButtonRelease, RowRect(3).center());
  EXPECT_EQ(atMouseDown, 3);
  EXPECT_EQ(List->ItemIndex(), 3);
  EXPECT_EQ(List->Selected()->Index(), 3);
  EXPECT_EQ(List->ItemFocused()->Caption(), "r3");
  // The press on row 3 deselects r1 and selects r3, with each event carrying the item as OnData
  // filled it.
  EXPECT_EQ(events, (std::vector<std::pair<std::string, bool>>{{"r1", true}, {"r1", false}, {"r3", true}}));
  List->SetItemIndex(-1);
  EXPECT_EQ(List->ItemIndex(), -1);
  EXPECT_EQ(List->Selected(), nullptr);
  // Index 5 is past the last row, 4.
  EXPECT_THROW(List->SetItemIndex(5), EListError);
}

// ---- Editing captions in place ------------------------------------------------------------

namespace {

// A list of "alpha", "beta", "gamma" on a shown form that previews keys,
// with an edit beside it to take the focus. Log gets the form's and the
// list's key events ("form down 88", "list press x") and the edit events
// ("edited alpha > new", "change new", "taken new" / "dropped alpha").
struct EditFixture : ListFixture {
  TEdit* Other = nullptr;
  std::vector<std::string> Log;
  std::uint16_t SwallowDownAt = 0; // 1: the form, 2: the list
  std::uint16_t SwallowPressAt = 0;
  std::uint16_t SwallowKey = 0;    // 0: every key
  bool UpperCase = false;          // the form's OnKeyPress upper-cases letters

  void SetUp() override {
    ListFixture::SetUp();
    // The list is shortened so the edit fits below it at y 220.
    List->SetBounds(0, 0, 380, 200);
    Other = new TEdit(Form.get());
    Other->SetParent(Form.get());
    Other->SetBounds(0, 220, 100, 21);
    // With key preview on, the form sees each key before the list does.
    Form->SetKeyPreview(true);
    AddItems({"alpha", "beta", "gamma"});
    LogKeys(Form.get(), "form", 1);
    LogKeys(List, "list", 2);
    LogEdits();
    Form->Show();
    List->SetFocus();
  }

  void LogEdits() {
    List->OnEdited = [this](TObject*, TListItem* item, std::string& s) {
      Log.push_back("edited " + item->Caption() + " > " + s + (List->IsEditing() ? " (editor open)" : ""));
    };
    List->OnChange = [this](TObject*, TListItem* item, TItemChange change) {
      if (change == ctText) Log.push_back("change " + item->Caption());
    };
    List->OnEditEnded = [this](TObject*, TListItem* item, bool accepted) {
      Log.push_back(std::string(accepted ? "taken " : "dropped ") + (item != nullptr ? item->Caption() : "(gone)"));
    };
  }

  void LogKeys(TWinControl* control, const std::string& who, std::uint16_t me) {
    // A hook swallows when its own number, me, is the place chosen and the key matches, or
    // SwallowKey is 0 for any key.
    const auto swallows = [this, me](std::uint16_t at, std::uint32_t key) {
      return at == me && (SwallowKey == 0 || SwallowKey == key);
    };
    control->OnKeyDown = [=, this](TObject*, std::uint16_t& key, TShiftState) {
      Log.push_back(who + " down " + std::to_string(key));
      if (swallows(SwallowDownAt, key)) key = 0;
    };
    control->OnKeyPress = [=, this](TObject*, char32_t& key) {
      // Characters below a space are logged as numbers, for example Ctrl+V's 22.
      Log.push_back(who + " press " + (key < U' ' ? std::to_string(key) : std::string(1, static_cast<char>(key))));
      // Only the form, number 1, upper-cases, so the list sees the changed character.
      if (UpperCase && me == 1 && key >= U'a' && key <= U'z') key = key - U'a' + U'A';
      if (swallows(SwallowPressAt, key)) key = 0;
    };
    control->OnKeyUp = [=, this](TObject*, std::uint16_t& key, TShiftState) {
      Log.push_back(who + " up " + std::to_string(key));
    };
  }

  // The open caption editor, or nullptr.
  QLineEdit* Editor() const {
    // The first visible line edit in the rows' widget.
    for (QLineEdit* editor : View()->viewport()->findChildren<QLineEdit*>())
      if (editor->isVisible()) return editor;
    return nullptr;
  }
  void StartEditing(std::int32_t row) {
    ASSERT_TRUE(List->Items()->Item(row)->EditCaption());
    ASSERT_NE(Editor(), nullptr);
    // An edit starts with the whole caption selected, so typed text replaces it.
    ASSERT_EQ(Editor()->selectedText(), QString::fromStdString(List->Items()->Item(row)->Caption()));
  }
  // One physical key as Qt sends it to the focused editor.
  void EditorKey(int qtKey, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* editor = Editor();
    ASSERT_NE(editor, nullptr);
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
    // The release goes only to an editor that is still the open one, since a press such as Enter
    // or Esc can close it.
    if (Editor() == editor) QApplication::sendEvent(editor, &release);
  }
  void Type(const std::string& text) {
    // Maps lowercase letters only: 'n' becomes Qt::Key_A + 13, which is Qt::Key_N.
    for (const char c : text) EditorKey(Qt::Key_A + (c - 'a'), QString(QChar(c)));
  }
  // Until the edit's events have all run.
  bool Ended() {
    // Done when editing has stopped and the last log line comes from OnEditEnded.
    return PumpUntil([this] {
      return !List->IsEditing() && !Log.empty() &&
             (Log.back().starts_with("taken") || Log.back().starts_with("dropped"));
    });
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (std::int32_t i = 0; i < List->Items()->Count(); ++i) captions.push_back(List->Items()->Item(i)->Caption());
    return captions;
  }
};

} // namespace

// While a caption is edited, each key passes the form (previewing) and the
// list before the editor, and a key set to 0 stops there; the editor types
// what the handlers leave.
TEST_F(EditFixture, TheEditorsKeysAreTheListsOwn) {
  struct TCase {
    const char* Name;
    bool Preview;
    std::uint16_t SwallowDownAt, SwallowPressAt, SwallowKey;
    bool UpperCase;
    int QtKey;
    const char* Text;
    std::vector<std::string> Events;
    const char* Shown; // the editor's text after the key
  };
  const TCase cases[] = {
      {"typed",
       true, 0, 0, 0, false, Qt::Key_X, "x",
       {"form down 88", "list down 88", "form press x", "list press x", "form up 88", "list up 88"},
       "x"},
      {"the list swallows the field separator",
       true, 0, 2, '|', false, Qt::Key_Bar, "|",
       {"form down 220", "list down 220", "form press |", "list press |", "form up 220", "list up 220"},
       "alpha"},
      {"the form swallows the character",
       true, 0, 1, 0, false, Qt::Key_X, "x",
       {"form down 88", "list down 88", "form press x", "form up 88", "list up 88"},
       "alpha"},
      {"the form changes the character",
       true, 0, 0, 0, true, Qt::Key_X, "x",
       {"form down 88", "list down 88", "form press x", "list press X", "form up 88", "list up 88"},
       "X"},
      {"the list swallows Delete",
       true, 2, 0, VK_DELETE, false, Qt::Key_Delete, "",
       {"form down 46", "list down 46", "form up 46", "list up 46"},
       "alpha"},
      {"the form swallows Delete",
       true, 1, 0, VK_DELETE, false, Qt::Key_Delete, "",
       {"form down 46", "form up 46", "list up 46"},
       "alpha"},
      {"Delete passes",
       true, 0, 0, 0, false, Qt::Key_Delete, "",
       {"form down 46", "list down 46", "form up 46", "list up 46"},
       ""},
      {"no preview", false, 1, 1, 0, false, Qt::Key_X, "x", {"list down 88", "list press x", "list up 88"}, "x"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts a fresh edit of row 0 and ends it with Esc, so the caption stays "alpha".
    StartEditing(0);
    // With preview off, the form sees no keys, even though its swallow settings are left on.
    Form->SetKeyPreview(c.Preview);
    SwallowDownAt = c.SwallowDownAt;
    SwallowPressAt = c.SwallowPressAt;
    SwallowKey = c.SwallowKey;
    UpperCase = c.UpperCase;
    Log.clear();
    // The bar character is sent with Shift held, as a keyboard types it.
    EditorKey(c.QtKey, QString::fromLatin1(c.Text), c.QtKey == Qt::Key_Bar ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(Log, c.Events);
    ASSERT_NE(Editor(), nullptr);
    // A swallowed key leaves "alpha" selected and unchanged. A typed key replaces the selection,
    // and a Delete that passes clears it.
    EXPECT_EQ(Editor()->text().toStdString(), c.Shown);
    SwallowDownAt = SwallowPressAt = SwallowKey = 0;
    UpperCase = false;
    EditorKey(Qt::Key_Escape);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(List->Items()->Item(0)->Caption(), "alpha");
  }
}

// Pasted text passes the list's OnKeyPress one character at a time, up to
// the first line break; a character set to 0 is left out.
TEST_F(EditFixture, PastedTextPassesOnKeyPressCharacterByCharacter) {
  // Edits "beta" with the list swallowing '|' in OnKeyPress.
  StartEditing(1);
  SwallowPressAt = 2;
  SwallowKey = '|';
  QApplication::clipboard()->setText("n|e w\nnext line");
  Log.clear();
  // Ctrl+V passes both handlers as character 22. The pasted characters then go to the list alone,
  // one at a time, up to the line break: "n|e w" loses '|' and gives "ne w".
  EditorKey(Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ(Log, (std::vector<std::string>{"form down 86", "list down 86", "form press 22", "list press 22",
                                           "list press n", "list press |",
                                           "list press e", "list press  ", "list press w", "form up 86",
                                           "list up 86"}));
  EXPECT_EQ(Editor()->text(), "ne w");
}

// Enter (or Tab, or the focus leaving) takes the text, Esc cancels; OnEdited and
// OnChange run once the editor has closed, and OnEditEnded follows every
// edit. A swallowed Enter or Esc leaves the edit open.
TEST_F(EditFixture, EnterTakesTheTextEscCancelsAndTheOwnerHearsEveryEnd) {
  struct TCase {
    const char* Name;
    std::function<void(EditFixture&)> End;
    std::vector<std::string> Events;
    const char* Caption;
  };
  const std::vector<TCase> cases = {
      {"Enter", [](EditFixture& f) { f.EditorKey(Qt::Key_Return, "\r"); },
       {"edited alpha > new", "change new", "taken new"}, "new"},
      {"keypad Enter", [](EditFixture& f) { f.EditorKey(Qt::Key_Enter, "\r", Qt::KeypadModifier); },
       {"edited alpha > new", "change new", "taken new"}, "new"},
      {"Tab, which opens no edit of the next row", [](EditFixture& f) { f.EditorKey(Qt::Key_Tab, "\t"); },
       {"edited alpha > new", "change new", "taken new"}, "new"},
      {"the focus leaves", [](EditFixture& f) { f.Other->SetFocus(); },
       {"edited alpha > new", "change new", "taken new"}, "new"},
      {"Esc", [](EditFixture& f) { f.EditorKey(Qt::Key_Escape, "\x1b"); }, {"dropped alpha"}, "alpha"},
      {"the program cancels it", [](EditFixture& f) { f.List->CancelEdit(); }, {"dropped alpha"}, "alpha"},
      {"OnEdited refuses",
       [](EditFixture& f) {
         f.List->OnEdited = [&f](TObject*, TListItem* item, std::string& s) {
           f.Log.push_back("edited " + item->Caption() + " > " + s);
           s = item->Caption();
         };
         f.EditorKey(Qt::Key_Return, "\r");
       },
       {"edited alpha > new", "taken alpha"}, "alpha"},
  };
  // The fixture's OnEdited is kept, because the "OnEdited refuses" case replaces it.
  const TLVEditedEvent onEdited = List->OnEdited;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from "alpha", since the earlier cases take "new".
    List->Items()->Item(0)->SetCaption("alpha");
    List->OnEdited = onEdited;
    List->SetFocus();
    StartEditing(0);
    Type("new");
    // Swallowed, Enter and Esc leave the edit open.
    SwallowPressAt = 2;
    EditorKey(Qt::Key_Return, "\r");
    EditorKey(Qt::Key_Escape, "\x1b");
    SwallowPressAt = 0;
    QApplication::processEvents();
    ASSERT_TRUE(List->IsEditing());
    Log.clear();
    c.End(*this);
    ASSERT_TRUE(Ended());
    // Key log lines are dropped, so only the edit events are compared.
    std::erase_if(Log, [](const std::string& e) { return e.starts_with("form ") || e.starts_with("list "); });
    EXPECT_EQ(Log, c.Events);
    EXPECT_EQ(List->Items()->Item(0)->Caption(), c.Caption);
    EXPECT_EQ(Editor(), nullptr);
  }
}

// The handlers of a taken text may reload, re-sort or empty the list: they
// run after Qt's commit, and what they free is not touched again.
TEST_F(EditFixture, HandlersOfTheTakenTextMayReloadOrResortTheList) {
  struct TCase {
    const char* Name;
    std::function<void(EditFixture&)> Install;
    std::vector<std::string> Events;
    std::vector<std::string> Captions;
  };
  const std::vector<TCase> cases = {
      {"OnEdited reloads the list",
       [](EditFixture& f) {
         // With OnChange off, the first case logs no change.
         f.List->OnChange = nullptr;
         f.List->OnEdited = [&f](TObject*, TListItem* item, std::string& s) {
           f.Log.push_back("edited " + item->Caption() + " > " + s);
           // Clearing frees the edited item, so OnEditEnded receives null and logs "(gone)".
           f.List->Items()->Clear();
           f.AddItems({"beta", "gamma", s.c_str()});
         };
       },
       {"edited alpha > zeta", "taken (gone)"},
       {"beta", "gamma", "zeta"}},
      {"OnChange re-sorts the list",
       [](EditFixture& f) {
         f.List->OnChange = [&f](TObject*, TListItem* item, TItemChange change) {
           if (change != ctText) return;
           f.Log.push_back("change " + item->Caption());
           // Sorts from inside OnChange, while the taken text is still being reported.
           f.List->AlphaSort();
         };
       },
       {"edited alpha > zeta", "change zeta", "taken zeta"},
       {"beta", "gamma", "zeta"}},
      {"OnEdited deletes the item",
       [](EditFixture& f) {
         f.List->OnEdited = [&f](TObject*, TListItem* item, std::string& s) {
           f.Log.push_back("edited " + item->Caption() + " > " + s);
           item->Delete();
         };
       },
       {"edited alpha > zeta", "taken (gone)"},
       {"beta", "gamma"}},
      {"OnEditEnded empties the list",
       [](EditFixture& f) {
         f.List->OnEditEnded = [&f](TObject*, TListItem* item, bool accepted) {
           f.Log.push_back(std::string(accepted ? "taken " : "dropped ") + item->Caption());
           f.List->Items()->Clear();
         };
       },
       {"edited alpha > zeta", "change zeta", "taken zeta"},
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The list and its handlers are reset each case, because the cases replace them.
    List->Items()->Clear();
    AddItems({"alpha", "beta", "gamma"});
    LogEdits();
    c.Install(*this);
    StartEditing(0);
    Type("zeta");
    Log.clear();
    EditorKey(Qt::Key_Return, "\r");
    ASSERT_TRUE(Ended());
    std::erase_if(Log, [](const std::string& e) { return e.starts_with("form ") || e.starts_with("list "); });
    EXPECT_EQ(Log, c.Events);
    EXPECT_EQ(Captions(), c.Captions);
    // Whatever the handlers did, the view ends with the same row count as the items.
    EXPECT_EQ(View()->model()->rowCount(), List->Items()->Count());
  }
}

// An item freed while its edit is open ends the edit, unaccepted.
TEST_F(EditFixture, AnEditWhoseItemGoesEndsUntaken) {
  StartEditing(1);
  Type("x");
  Log.clear();
  // Deleting the item being edited ends the edit as dropped, with no item.
  List->Items()->Delete(1);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(Log, (std::vector<std::string>{"dropped (gone)"}));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"alpha", "gamma"}));
}

// The rows show Color and the font's colour, changed at run time; the
// caption editor keeps the usual colours.
TEST_F(ListFixture, TheRowsShowColorAndTheFontColour) {
  // Wide glyphs, so the captions cover many pixels.
  AddItems({"MMMMMMMM", "WWWWWWWW"});
  Form->Show();
  struct TCase {
    TColor Background, Text;
  };
  for (const TCase& c : {TCase{TColor(0x800000), clWhite}, TCase{clBlack, clLime}, TCase{clWindow, clWindowText}}) {
    SCOPED_TRACE(c.Background);
    List->SetColor(c.Background);
    List->Font()->SetColor(c.Text);
    QApplication::processEvents();
    const QImage rows = View()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect row = RowRect(1);
    // The bottom-right corner lies below the two rows and must be the background colour.
    EXPECT_EQ(PixelOf(rows, rows.width() - 2, rows.height() - 2), ColorToDrawRGB(c.Background)) << "below the rows";
    int text = 0;
    int other = 0;
    // Scans 80 pixels of row 1. Every pixel must be either the text colour or the background
    // colour, so the caption may not blend into any other shade.
    for (int y = row.top(); y <= row.bottom(); ++y)
      for (int x = row.left(); x < row.left() + 80; ++x) {
        const TColor pixel = PixelOf(rows, x, y);
        if (pixel == ColorToDrawRGB(c.Text)) ++text;
        else if (pixel != ColorToDrawRGB(c.Background)) ++other;
      }
    EXPECT_GT(text, 20) << "the caption in the font's colour";
    EXPECT_EQ(other, 0) << "nothing in any third colour";
  }
  // Non-default colours, to show that the editor does not take them on.
  List->SetColor(TColor(0x800000));
  List->Font()->SetColor(clWhite);
  ASSERT_TRUE(List->Items()->Item(0)->EditCaption());
  auto* editor = View()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // The editor keeps the application's palette for its base and text.
  EXPECT_EQ(editor->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
  EXPECT_EQ(editor->palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
}
