#include "platform/gui/ComCtrls.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QHeaderView>
#include <QTreeView>

#include <string>
#include <vector>

using namespace controltest;

namespace {

struct ListFixture : ::testing::Test {
  TFormPtr<> Form = MakeForm("object TForm\n  Width = 400\n  Height = 300\nend\n");
  TListView* List = nullptr;

  void SetUp() override {
    List = new TListView(Form.get());
    List->SetParent(Form.get());
    List->SetBounds(0, 0, 380, 280);
    List->AddColumn()->SetCaption("Title");
    List->AddColumn()->SetWidth(0);
  }

  void AddItems(std::initializer_list<const char*> captions) {
    for (const char* c : captions) {
      TListItem* item = List->Items()->Add();
      item->SetCaption(c);
      item->SubItems()->Add(std::string("hidden-") + c);
    }
  }

  QTreeView* View() const { return static_cast<QTreeView*>(List->Widget()); }
  QRect RowRect(int row) const { return View()->visualRect(View()->model()->index(row, 0)); }
};

} // namespace

TEST_F(ListFixture, ManyItemsInsideNestedUpdate) {
  List->Items()->BeginUpdate();
  List->Items()->BeginUpdate();
  for (int i = 0; i < 20000; ++i) List->Items()->Add()->SetCaption(std::to_string(i));
  List->Items()->EndUpdate();
  EXPECT_EQ(View()->model()->rowCount(), 0); // the outer bracket still holds
  List->Items()->EndUpdate();
  EXPECT_EQ(View()->model()->rowCount(), 20000);
  EXPECT_EQ(List->Items()->Item(19999)->Index(), 19999);
  EXPECT_EQ(View()->model()->data(View()->model()->index(12345, 0)).toString(), "12345");
  EXPECT_THROW(List->Items()->Item(20000), EListError);
}

TEST_F(ListFixture, HiddenColumnKeepsSubItems) {
  AddItems({"a"});
  EXPECT_TRUE(View()->isColumnHidden(1));
  EXPECT_EQ(View()->model()->data(View()->model()->index(0, 1)).toString(), "hidden-a");
  List->Items()->Item(0)->SubItems()->SetString(0, "changed");
  EXPECT_EQ(View()->model()->data(View()->model()->index(0, 1)).toString(), "changed");
}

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
  List->OnSelectItem = [&](TObject*, TListItem* item, bool selected) {
    events.emplace_back(item->Caption(), selected);
  };
  TListItem* atMouseDown = nullptr;
  List->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
    atMouseDown = List->Selected();
  };
  Form->Show();
  List->Items()->Item(0)->SetSelected(true);
  const QRect row2 = RowRect(2);
  QWidget* viewport = View()->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(row2.center()), QPointF(viewport->mapToGlobal(row2.center())),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  EXPECT_EQ(atMouseDown, List->Items()->Item(2));
  EXPECT_EQ(List->ItemFocused(), List->Items()->Item(2));
  EXPECT_EQ(List->SelCount(), 1);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], std::make_pair(std::string("a"), true));
  EXPECT_EQ(events[1], std::make_pair(std::string("a"), false));
  EXPECT_EQ(events[2], std::make_pair(std::string("c"), true));
}

TEST_F(ListFixture, EditCaptionRefusedOrReplaced) {
  AddItems({"old", "other"});
  Form->Show();
  TListItem* item = List->Items()->Item(0);
  List->OnEditing = [](TObject*, TListItem* i, bool& allow) { allow = i->Caption() != "other"; };
  List->OnEdited = [](TObject*, TListItem*, std::string& s) { s = "[" + s + "]"; };
  EXPECT_FALSE(List->Items()->Item(1)->EditCaption());
  ASSERT_TRUE(item->EditCaption());
  auto* editor = View()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("new");
  QMetaObject::invokeMethod(View(), "commitData", Q_ARG(QWidget*, editor));
  EXPECT_EQ(item->Caption(), "[new]");
  List->SetReadOnly(true);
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
    bitmap.Canvas()->SetPixels(0, 0, clFuchsia);
    images.AddMasked(&bitmap, clFuchsia);
  }
  List->SetStateImages(&images);
  AddItems({"a", "b", "c"});
  std::vector<TItemChange> changes;
  List->OnChange = [&](TObject*, TListItem*, TItemChange change) { changes.push_back(change); };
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
  EXPECT_FALSE(View()->model()->data(View()->model()->index(2, 0), Qt::DecorationRole).isValid());
  List->SetStateImages(nullptr);
}

TEST_F(ListFixture, DeleteKeepsIndicesAndColumnClickReports) {
  AddItems({"a", "b", "c"});
  List->Items()->Delete(0);
  EXPECT_EQ(List->Items()->Item(1)->Caption(), "c");
  EXPECT_EQ(List->Items()->Item(1)->Index(), 1);
  TListColumn* clicked = nullptr;
  List->OnColumnClick = [&](TObject*, TListColumn* column) { clicked = column; };
  emit View()->header()->sectionClicked(0);
  EXPECT_EQ(clicked, List->Column(0));
}
