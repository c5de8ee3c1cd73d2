/*
 * Tests of the control layer: mouse events, painting, cursors, the parent tree, alignment, focus
 * and hints. Each test builds a shown white form through ShownForm and adds controls to it through
 * Add. It then drives them with the synthetic Qt events from the support header and checks either
 * an event log or pixels grabbed from the rendered form. PumpUntil and PumpFor run the event loop
 * for effects that reach the screen or fire only after a delay. Each form is freed by its TFormPtr
 * when the test ends.
 */
#include "ControlTestSupport.h"

#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Grids.h"
#include "platform/gui/HintWindow.h"
#include "platform/gui/StdCtrls.h"

#include "support/TestSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace controltest;
using testsupport::PumpUntil;

namespace {

// The white background lets pixel checks tell bare form from any control. The form sits at the
// screen origin and is shown, so Grab returns its rendered contents.
TFormPtr<> ShownForm(std::int32_t width = 200, std::int32_t height = 100) {
  auto form = MakeForm("object TForm\n  Color = clWhite\nend\n");
  form->SetBounds(0, 0, width, height);
  form->Show();
  return form;
}

// The owner is the form that holds the parent, or the parent itself when there is no form. Because
// of this, every control added under a form counts in that form's ComponentCount.
template <class T = TPanel>
T* Add(TWinControl* parent, TRect bounds, TColor color = clNone) {
  TComponent* form = GetParentForm(parent);
  auto* control = new T(form != nullptr ? form : parent);
  control->SetParent(parent);
  control->SetBoundsRect(bounds);
  // With clNone the colour is left alone, so the class's ParentColor setting still holds;
  // ColourAndFontFollowTheParentUntilSet relies on this.
  if (color != clNone) control->SetColor(color);
  return control;
}

// A windowless control filling a square in one colour, the rest untouched.
class TSquare : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;
  // Colour of the 4x4 corner square. Tests change it and call Invalidate to see a repaint.
  TColor Fill = clRed;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(Fill);
    // Only the corner 4x4 is filled. For a square placed at 10,10, form pixel 11,11 shows Fill,
    // while 20,20 shows whatever is beneath unless the control is opaque.
    Canvas()->FillRect(Rect(0, 0, 4, 4));
  }
};

// A painted windowed control that counts its paints.
class TCounter : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  // Compared before and after a step to tell a real Paint apart from drawing straight onto the
  // canvas.
  int Paints = 0;

protected:
  void Paint() override {
    ++Paints;
    Canvas()->Brush()->SetColor(clBlue);
    // Fills the whole client rect, so any pixel inside the control's bounds reads clBlue after a
    // paint.
    Canvas()->FillRect(ClientRect());
  }
};

// ---- Mouse -------------------------------------------------------------------------------

struct TMouseLog {
  // Handler calls in order of arrival, as "down <button> [double] x,y", "up <button>", "click",
  // "dblclick" and "move x,y [held]". The button appears as its integer value: the tests expect 0
  // for the left button and 1 for the right.
  std::vector<std::string> Events;
  void Attach(TControl* c) {
    // ssDouble in the shift state marks the press that belongs to a double click.
    c->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, std::int32_t x, std::int32_t y) {
      Events.push_back("down " + std::to_string(b) + (s.Contains(ssDouble) ? " double" : "") + " " +
                       std::to_string(x) + "," + std::to_string(y));
    };
    c->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, std::int32_t, std::int32_t) {
      Events.push_back("up " + std::to_string(b));
    };
    c->OnClick = [this](TObject*) { Events.push_back("click"); };
    c->OnDblClick = [this](TObject*) { Events.push_back("dblclick"); };
    c->OnMouseMove = [this](TObject*, TShiftState s, std::int32_t x, std::int32_t y) {
      // "held" is added when the shift state has any flag at all, such as a button held during the
      // move.
      Events.push_back("move " + std::to_string(x) + "," + std::to_string(y) + (s.Empty() ? "" : " held"));
    };
  }
};

// A press and release log down, click, up, so the click fires before the up. Qt's double-click
// event then logs dblclick first and a down flagged double after it.
TEST(ControlMouse, ClickDoubleClickAndMoveInTheirOrder) {
  auto form = ShownForm();
  TPanel* panel = Add(form.get(), Bounds(10, 10, 50, 50));
  TMouseLog log;
  log.Attach(panel);
  Click(panel, QPoint(3, 4));
  // Qt sends MouseButtonDblClick in place of the second press, so press, release, dblclick,
  // release is what a real double click delivers.
  SendMouse(panel, QEvent::MouseButtonDblClick, QPoint(3, 4), Qt::LeftButton, Qt::LeftButton);
  Release(panel, QPoint(3, 4));
  MoveTo(panel, QPoint(7, 8));
  Press(panel, QPoint(1, 1), Qt::RightButton);
  Release(panel, QPoint(1, 1), Qt::RightButton);
  EXPECT_EQ(log.Events,
            (std::vector<std::string>{"down 0 3,4", "click", "up 0", "dblclick", "down 0 double 3,4", "up 0",
                                      "move 7,8", "down 1 1,1", "up 1"}));
}

// The panel is 50 wide, so x 80 is outside it. The held move is still reported to the panel with
// that outside coordinate, but the release there gives no click.
TEST(ControlMouse, ReleaseOutsideIsNoClick) {
  auto form = ShownForm();
  TPanel* panel = Add(form.get(), Bounds(10, 10, 50, 50));
  TMouseLog log;
  log.Attach(panel);
  Press(panel, QPoint(3, 4));
  MoveTo(panel, QPoint(80, 4), Qt::LeftButton);
  Release(panel, QPoint(80, 4));
  EXPECT_EQ(log.Events, (std::vector<std::string>{"down 0 3,4", "move 80,4 held", "up 0"}));
}

TEST(ControlMouse, WithoutDoubleClicksTheSecondPressIsAnotherClick) {
  auto form = ShownForm();
  TPanel* panel = Add(form.get(), Bounds(10, 10, 50, 50));
  // Without csDoubleClicks the double-click event counts as a plain second press: a down without
  // the double flag, followed by another click.
  panel->SetControlStyle(panel->ControlStyle() - TControlStyle{csDoubleClicks});
  TMouseLog log;
  log.Attach(panel);
  Click(panel, QPoint(1, 1));
  SendMouse(panel, QEvent::MouseButtonDblClick, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton);
  Release(panel, QPoint(1, 1));
  EXPECT_EQ(log.Events,
            (std::vector<std::string>{"down 0 1,1", "click", "up 0", "down 0 1,1", "click", "up 0"}));
}

TEST(ControlMouse, DisabledControlsGetNoInputAndChildrenKeepTheirLook) {
  auto form = ShownForm();
  TPanel* outer = Add(form.get(), Bounds(0, 0, 100, 80), clGreen);
  TPanel* inner = Add(outer, Bounds(10, 10, 40, 40), clYellow);
  auto* square = Add<TSquare>(outer, Bounds(60, 10, 20, 20));
  TMouseLog innerLog, outerLog, formLog;
  innerLog.Attach(inner);
  outerLog.Attach(outer);
  formLog.Attach(form.get());

  // Disabling outer stops input to inner while inner's own Enabled stays true. InputEnabled
  // reflects the whole chain of parents.
  outer->SetEnabled(false);
  Click(inner, QPoint(5, 5));
  EXPECT_TRUE(innerLog.Events.empty());
  EXPECT_TRUE(outerLog.Events.empty());
  EXPECT_TRUE(inner->Enabled());
  EXPECT_FALSE(inner->InputEnabled());
  // Form pixel 20,20 lies inside inner, which spans 10 to 50, so it must still read clYellow.
  EXPECT_EQ(PixelOf(Grab(form.get()), 20, 20), clYellow) << "the child is not greyed";

  // A disabled windowless control leaves the mouse to its parent.
  outer->SetEnabled(true);
  square->SetEnabled(false);
  Click(square, QPoint(2, 3));
  // The square sits at 60,10 in outer. The click at 2,3 reaches outer as 62,13, translated into
  // outer's coordinates.
  EXPECT_EQ(outerLog.Events, (std::vector<std::string>{"down 0 62,13", "click", "up 0"}));
}

// ---- Painting -----------------------------------------------------------------------------

TEST(ControlPaint, DrawingOutsidePaintReachesTheScreenWithoutAPaint) {
  auto form = ShownForm();
  auto* counter = Add<TCounter>(form.get(), Bounds(10, 10, 40, 30));
  EXPECT_EQ(PixelOf(Grab(form.get()), 30, 20), clBlue);
  const int paints = counter->Paints;
  ASSERT_GE(paints, 1);

  // Draws outside Paint: the red reaches the screen while the rest of the control stays blue and
  // Paints does not change.
  counter->Canvas()->Brush()->SetColor(clRed);
  counter->Canvas()->FillRect(Rect(0, 0, 5, 5));
  // Form pixel 12,12 is counter point 2,2. The drawing reaches the screen asynchronously, hence
  // PumpUntil.
  EXPECT_TRUE(PumpUntil([&] { return PixelOf(Grab(form.get()), 12, 12) == clRed; }));
  EXPECT_EQ(PixelOf(Grab(form.get()), 30, 20), clBlue);
  EXPECT_EQ(counter->Paints, paints);

  // Invalidate brings exactly one Paint, which fills everything blue again and covers the red.
  counter->Invalidate();
  EXPECT_TRUE(PumpUntil([&] { return PixelOf(Grab(form.get()), 12, 12) == clBlue; }));
  EXPECT_EQ(counter->Paints, paints + 1);
}

TEST(ControlPaint, WindowlessControlsShowTheParentUnlessOpaque) {
  auto form = ShownForm();
  TPanel* parent = Add(form.get(), Bounds(0, 0, 100, 100), clLime);
  // The bevel is turned off so the panel shows only its colour.
  parent->SetBevelOuter(bvNone);
  // The colour given here is yellow, but without csOpaque only the red corner is drawn. Form pixel
  // 20,20, which is square point 10,10, shows the lime parent.
  auto* square = Add<TSquare>(parent, Bounds(10, 10, 20, 20), clYellow);
  QImage image = Grab(form.get());
  EXPECT_EQ(PixelOf(image, 11, 11), clRed);
  EXPECT_EQ(PixelOf(image, 20, 20), clLime) << "not painted: the parent shows";

  // With csOpaque the square's background takes its yellow colour, and the red corner is still
  // drawn over it.
  square->SetControlStyle(square->ControlStyle() + TControlStyle{csOpaque});
  image = Grab(form.get());
  EXPECT_EQ(PixelOf(image, 11, 11), clRed);
  EXPECT_EQ(PixelOf(image, 20, 20), clYellow) << "opaque: filled with its colour";
}

TEST(ControlPaint, WindowlessControlsStayBelowWindowedOnes) {
  auto form = ShownForm();
  auto* square = Add<TSquare>(form.get(), Bounds(10, 10, 20, 20));
  TPanel* cover = Add(form.get(), Bounds(12, 12, 20, 20), clBlue);
  cover->SetBevelOuter(bvNone);
  square->BringToFront();
  // Pixel 13,13 lies inside both the square (10 to 30) and cover (12 to 32). BringToFront on the
  // windowless square does not lift it above the windowed panel.
  EXPECT_EQ(PixelOf(Grab(form.get()), 13, 13), clBlue);

  // A panel added later is drawn above cover. BringToFront and SendToBack then swap which of the
  // two shows at 13,13.
  TPanel* second = Add(form.get(), Bounds(12, 12, 20, 20), clGreen);
  second->SetBevelOuter(bvNone);
  EXPECT_EQ(PixelOf(Grab(form.get()), 13, 13), clGreen);
  cover->BringToFront();
  EXPECT_EQ(PixelOf(Grab(form.get()), 13, 13), clBlue);
  cover->SendToBack();
  EXPECT_EQ(PixelOf(Grab(form.get()), 13, 13), clGreen);
}

TEST(ControlPaint, AnImageShowsItsPicture) {
  auto form = ShownForm();
  auto* image = Add<TImage>(form.get(), Bounds(0, 0, 40, 40));
  TBitmap bitmap;
  bitmap.SetSize(4, 2);
  bitmap.Canvas()->Brush()->SetColor(clRed);
  bitmap.Canvas()->FillRect(Rect(0, 0, 4, 2));
  // Unstretched, the 4x2 bitmap sits at the top-left, so 1,1 is red and 10,10 is the white form.
  image->Picture()->SetGraphic(&bitmap);
  QImage shot = Grab(form.get());
  EXPECT_EQ(PixelOf(shot, 1, 1), clRed);
  EXPECT_EQ(PixelOf(shot, 10, 10), clWhite);
  // Stretched to the 40x40 image, the picture covers 30,30 as well.
  image->SetStretch(true);
  shot = Grab(form.get());
  EXPECT_EQ(PixelOf(shot, 30, 30), clRed);
  image->SetStretch(false);
  // AutoSize shrinks the image to the picture's 4x2.
  image->SetAutoSize(true);
  EXPECT_EQ(image->BoundsRect(), Bounds(0, 0, 4, 2));

  // A transparent picture lets the parent show where it has its transparent colour.
  bitmap.Canvas()->Brush()->SetColor(clLime);
  // The left two columns become lime and the right two stay red. Lime is then named as the
  // transparent colour.
  bitmap.Canvas()->FillRect(Rect(0, 0, 2, 2));
  bitmap.SetTransparentColor(clLime);
  image->Picture()->SetGraphic(&bitmap);
  image->SetTransparent(true);
  shot = Grab(form.get());
  // With Transparent on, 0,0 (lime in the bitmap) shows the white form while 3,1 keeps its red.
  EXPECT_EQ(PixelOf(shot, 0, 0), clWhite);
  EXPECT_EQ(PixelOf(shot, 3, 1), clRed);
}

// ---- Cursors -----------------------------------------------------------------------------

// The widget the mouse is over at the centre of a control (a list's rows,
// not its frame).
QWidget* UnderMouse(TControl* control) {
  QWidget* widget = control->Widget();
  // For scroll areas the cursor that counts is the viewport's, the area that shows the rows.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) return area->viewport();
  return widget;
}

// A blank cursor set on a container shows over every child that has
// crDefault, whatever its kind, without the screen's cursor.
TEST(ControlCursor, ABlankCursorReachesChildrenShowingTheDefault) {
  auto form = ShownForm(300, 200);
  TPanel* panel = Add(form.get(), Bounds(0, 0, 300, 200));
  // The children mix panels, a windowless square, a label, an edit, a memo, a grid, a list view
  // and a button, so windowless, windowed and scroll-area kinds are all covered.
  const std::vector<TControl*> children{
      Add(panel, Bounds(0, 0, 40, 40)),          Add<TSquare>(panel, Bounds(50, 0, 40, 40)),
      Add<TLabel>(panel, Bounds(100, 0, 40, 20)), Add<TEdit>(panel, Bounds(150, 0, 80, 24)),
      Add<TMemo>(panel, Bounds(0, 50, 80, 60)),   Add<TStringGrid>(panel, Bounds(90, 50, 100, 80)),
      Add<TListView>(panel, Bounds(200, 50, 90, 80)), Add<TButton>(panel, Bounds(0, 150, 60, 24)),
  };
  TPanel* own = Add(panel, Bounds(100, 150, 40, 40));
  // A child with its own cursor must keep it when the parent's cursor changes.
  own->SetCursor(crHandPoint);

  panel->SetCursor(crNone);
  for (TControl* c : children) {
    // The child's Cursor property stays crDefault; the blank is shown without changing it.
    EXPECT_EQ(c->Cursor(), crDefault);
    EXPECT_EQ(UnderMouse(c)->cursor().shape(), Qt::BlankCursor) << c->ClassName();
  }
  EXPECT_EQ(UnderMouse(own)->cursor().shape(), Qt::PointingHandCursor);
  // Neither the screen cursor nor a Qt override cursor is used: the blank comes only from the
  // widgets' own cursors.
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // A control that comes later takes it too; one that leaves does not.
  auto* later = Add<TEdit>(form.get(), Bounds(0, 0, 50, 20));
  // A control created elsewhere and moved under the panel picks up the blank; moved back out, it
  // loses it.
  later->SetParent(panel);
  EXPECT_EQ(UnderMouse(later)->cursor().shape(), Qt::BlankCursor);
  later->SetParent(form.get());
  EXPECT_NE(UnderMouse(later)->cursor().shape(), Qt::BlankCursor);

  // Setting the parent back to crDefault takes the blank away from every child.
  panel->SetCursor(crDefault);
  for (TControl* c : children) EXPECT_NE(UnderMouse(c)->cursor().shape(), Qt::BlankCursor) << c->ClassName();
}

// ---- The tree -----------------------------------------------------------------------------

TEST(ControlTree, ColourAndFontFollowTheParentUntilSet) {
  auto form = ShownForm();
  TPanel* panel = Add(form.get(), Bounds(0, 0, 50, 50));
  auto* child = Add<TSquare>(panel, Bounds(0, 0, 10, 10));
  // A fresh TSquare follows its parent, which shows the panel's clBtnFace.
  EXPECT_TRUE(child->ParentColor());
  EXPECT_EQ(child->Color(), clBtnFace);
  panel->SetColor(clTeal);
  panel->Font()->SetName("Arial");
  EXPECT_EQ(child->Color(), clTeal);
  EXPECT_EQ(child->Font()->Name(), "Arial");
  EXPECT_TRUE(child->ParentFont());

  // Setting the child's own font size or colour clears ParentFont or ParentColor, so the panel's
  // clNavy no longer reaches it.
  child->Font()->SetSize(14);
  child->SetColor(clRed);
  EXPECT_FALSE(child->ParentFont());
  EXPECT_FALSE(child->ParentColor());
  panel->SetColor(clNavy);
  EXPECT_EQ(child->Color(), clRed);
  // Turning ParentColor back on takes the parent's current colour at once.
  child->SetParentColor(true);
  EXPECT_EQ(child->Color(), clNavy);
}

TEST(ControlTree, MovingToAnotherWindowTakesItsState) {
  auto first = ShownForm();
  auto second = ShownForm();
  second->SetColor(clYellow);
  TPanel* mover = Add(first.get(), Bounds(0, 0, 50, 50));
  TPanel* inner = Add(mover, Bounds(5, 5, 10, 10));
  mover->SetParentColor(true);
  // inner lies inside mover, so moving mover away must clear the first form's ActiveControl.
  first->SetActiveControl(inner);

  mover->SetParent(second.get());
  EXPECT_EQ(first->ActiveControl(), nullptr);
  EXPECT_EQ(first->ControlCount(), 0);
  EXPECT_EQ(second->ControlCount(), 1);
  // mover follows its parent and takes the second form's yellow. inner was not set to follow and
  // keeps clBtnFace.
  EXPECT_EQ(mover->Color(), clYellow);
  EXPECT_EQ(inner->Color(), clBtnFace);
  EXPECT_TRUE(mover->Showing());
  EXPECT_EQ(mover->Widget()->window(), second->Widget());

  // With no parent the panel is no longer showing. It is deleted here directly, and inner goes
  // with it.
  mover->SetParent(nullptr);
  EXPECT_FALSE(mover->Showing());
  EXPECT_EQ(second->ControlCount(), 0);
  delete mover;
}

// Windowed and windowless controls moved from one panel to another show
// and paint in the new one, and leave nothing behind in the old.
TEST(ControlTree, AControlMovedBetweenPanelsShowsAndPaintsThere) {
  // The same checks run for a windowed TCounter (blue) and a windowless TSquare (red corner).
  for (bool windowed : {true, false}) {
    SCOPED_TRACE(windowed ? "windowed" : "windowless");
    auto form = ShownForm(220, 100);
    TPanel* left = Add(form.get(), Bounds(0, 0, 100, 100), clLime);
    TPanel* right = Add(form.get(), Bounds(110, 0, 100, 100), clAqua);
    for (TPanel* p : {left, right}) p->SetBevelOuter(bvNone);
    TControl* mover = windowed ? static_cast<TControl*>(Add<TCounter>(left, Bounds(10, 10, 30, 30)))
                               : static_cast<TControl*>(Add<TSquare>(left, Bounds(10, 10, 30, 30)));
    const TColor look = windowed ? clBlue : clRed;
    EXPECT_EQ(PixelOf(Grab(form.get()), 11, 11), look);

    mover->SetParent(right);
    EXPECT_TRUE(mover->Showing());
    EXPECT_EQ(mover->Widget()->parentWidget(), right->Widget());
    QImage shot = Grab(form.get());
    // In right, which starts at x 110, the control at 10,10 shows at form pixel 121,11. The old
    // spot, 11,11, shows left's lime.
    EXPECT_EQ(PixelOf(shot, 121, 11), look);
    EXPECT_EQ(PixelOf(shot, 11, 11), clLime);
    // Painting goes on in the new parent.
    if (auto* counter = dynamic_cast<TCounter*>(mover)) {
      counter->Canvas()->Brush()->SetColor(clYellow);
      counter->Canvas()->FillRect(Rect(0, 0, 5, 5));
    } else {
      static_cast<TSquare*>(mover)->Fill = clYellow;
      mover->Invalidate();
    }
    EXPECT_TRUE(PumpUntil([&] { return PixelOf(Grab(form.get()), 121, 11) == clYellow; }));
    // Left 50 in right puts the control at form x 160. The yellow shows at 161,11 and the old
    // spot, 121,11, shows right's aqua.
    mover->SetLeft(50);
    shot = Grab(form.get());
    EXPECT_EQ(PixelOf(shot, 161, 11), clYellow);
    EXPECT_EQ(PixelOf(shot, 121, 11), clAqua);
  }
}

// A panel with children goes to another window and comes back: each time
// it shows and paints in the window that has it, and only there.
TEST(ControlTree, APanelMovedToAnotherFormAndBackShowsInEach) {
  auto first = ShownForm();
  auto second = ShownForm();
  TPanel* mover = Add(first.get(), Bounds(20, 20, 60, 60), clBlue);
  mover->SetBevelOuter(bvNone);
  auto* square = Add<TSquare>(mover, Bounds(10, 10, 20, 20));
  TPanel* inner = Add(mover, Bounds(30, 30, 20, 20), clYellow);
  inner->SetBevelOuter(bvNone);
  // Form pixel 25,25 is mover's own colour. 31,31 is inside the square's red corner (20 + 10 + 1),
  // and 55,55 is inside inner (20 + 30 + 5).
  const auto shows = [&](TFormPtr<>& form, TColor panel) {
    const QImage shot = Grab(form.get());
    return PixelOf(shot, 25, 25) == panel && PixelOf(shot, 31, 31) == clRed && PixelOf(shot, 55, 55) == clYellow;
  };
  EXPECT_TRUE(shows(first, clBlue));

  mover->SetParent(second.get());
  EXPECT_TRUE(mover->Showing());
  EXPECT_TRUE(square->Showing());
  EXPECT_TRUE(shows(second, clBlue));
  // The old form shows its white where the panel was, so nothing is left behind.
  EXPECT_EQ(PixelOf(Grab(first.get()), 25, 25), clWhite);
  mover->SetColor(clGreen);
  // A colour change on the moved panel reaches the new window's rendering after pumping.
  EXPECT_TRUE(PumpUntil([&] { return shows(second, clGreen); }));

  mover->SetParent(first.get());
  EXPECT_TRUE(mover->Showing());
  EXPECT_EQ(mover->Widget()->window(), first->Widget());
  EXPECT_TRUE(shows(first, clGreen));
  EXPECT_EQ(PixelOf(Grab(second.get()), 25, 25), clWhite);
  square->Fill = clFuchsia;
  square->Invalidate();
  // After coming back, the windowless square still repaints in the first form.
  EXPECT_TRUE(PumpUntil([&] { return PixelOf(Grab(first.get()), 31, 31) == clFuchsia; }));
}

TEST(ControlTree, AControlCannotBeItsOwnAncestor) {
  auto form = ShownForm();
  TPanel* outer = Add(form.get(), Bounds(0, 0, 50, 50));
  TPanel* inner = Add(outer, Bounds(0, 0, 10, 10));
  // Making a control its own child, or its own parent, throws EInvalidOperation and leaves the
  // parent as it was.
  EXPECT_THROW(outer->SetParent(inner), EInvalidOperation);
  EXPECT_THROW(outer->SetParent(outer), EInvalidOperation);
  EXPECT_EQ(outer->Parent(), form.get());
}

TEST(ControlTree, FreeingAContainerFreesItsChildren) {
  auto form = ShownForm();
  TPanel* outer = Add(form.get(), Bounds(0, 0, 50, 50));
  Add(outer, Bounds(0, 0, 10, 10));
  Add<TSquare>(outer, Bounds(0, 0, 10, 10));
  const std::int32_t owned = form->ComponentCount();
  // outer and its two children are all owned by the form through Add. Deleting outer therefore
  // drops ComponentCount by 3 and leaves no controls on the form.
  delete outer;
  EXPECT_EQ(form->ComponentCount(), owned - 3);
  EXPECT_EQ(form->ControlCount(), 0);
}

TEST(ControlTree, AHandlerMayFreeItsOwnControl) {
  auto form = ShownForm();
  TPanel* panel = Add(form.get(), Bounds(0, 0, 50, 50));
  bool upAfterFree = false;
  // The click fires before the up, so deleting the panel in OnClick must stop OnMouseUp from
  // running on the freed control.
  panel->OnClick = [panel](TObject*) { delete panel; };
  panel->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
    upAfterFree = true;
  };
  Click(panel, QPoint(5, 5));
  EXPECT_FALSE(upAfterFree);
  EXPECT_EQ(form->ControlCount(), 0);
  // Lets any queued events run after the panel is gone.
  testsupport::PumpFor(std::chrono::milliseconds(20));
}

TEST(ControlTree, NamingSetsTheCaptionWhileTheyMatch) {
  auto form = ShownForm();
  TPanel* panel = Add(form.get(), Bounds(0, 0, 50, 50));
  panel->SetName("Panel1");
  EXPECT_EQ(panel->Caption(), "Panel1");
  panel->SetCaption("Play");
  // The caption follows the name only while they match. Once the caption is "Play", renaming
  // leaves it alone.
  panel->SetName("Panel2");
  EXPECT_EQ(panel->Caption(), "Play");
}

TEST(ControlTree, CoordinatesMapBetweenClientAndScreen) {
  auto form = ShownForm();
  form->SetBounds(30, 40, 200, 100);
  TPanel* outer = Add(form.get(), Bounds(10, 20, 100, 60));
  auto* square = Add<TSquare>(outer, Bounds(5, 6, 10, 10));
  // The form's client area starts inside whatever frame the window has.
  const TPoint origin = form->ClientOrigin();
  EXPECT_EQ(outer->ClientOrigin(), Point(origin.X + 10, origin.Y + 20));
  // outer is at 10,20 in the client and the square is at 5,6 in outer, so square point 1,2 maps to
  // origin plus (10+5+1, 20+6+2), which is (16,28).
  EXPECT_EQ(square->ClientToScreen(Point(1, 2)), Point(origin.X + 16, origin.Y + 28));
  EXPECT_EQ(square->ScreenToClient(Point(origin.X + 16, origin.Y + 28)), Point(1, 2));
  EXPECT_GE(origin.X, 30);
  EXPECT_GE(origin.Y, 40);
}

// ---- Alignment ----------------------------------------------------------------------------

TEST(ControlAlign, SidesStackInPositionOrderAndTheClientTakesTheRest) {
  auto form = ShownForm(200, 100);
  TPanel* lower = Add(form.get(), Bounds(0, 50, 10, 20));
  TPanel* upper = Add(form.get(), Bounds(0, 10, 10, 30));
  TPanel* right = Add(form.get(), Bounds(0, 0, 25, 10));
  TPanel* client = Add(form.get(), Bounds(0, 0, 1, 1));
  // The aligns are set while alignment is disabled, so they are all laid out together on
  // EnableAlign.
  form->DisableAlign();
  lower->SetAlign(alTop);
  upper->SetAlign(alTop);
  right->SetAlign(alRight);
  client->SetAlign(alClient);
  EXPECT_EQ(upper->Top(), 10) << "nothing moves while alignment is disabled";
  form->EnableAlign();
  // Top-aligned panels stack by their earlier Top, not by the order their Align was set. upper
  // (top 10) takes 0 to 30 and lower (top 50) takes 30 to 50.
  EXPECT_EQ(upper->BoundsRect(), Bounds(0, 0, 200, 30));
  EXPECT_EQ(lower->BoundsRect(), Bounds(0, 30, 200, 20));
  // alRight takes its 25 width at the right of what remains below y 50. alClient takes the rest:
  // 175 wide and 50 high.
  EXPECT_EQ(right->BoundsRect(), Bounds(175, 50, 25, 50));
  EXPECT_EQ(client->BoundsRect(), Bounds(0, 50, 175, 50));

  upper->SetVisible(false);
  // With upper hidden, lower moves up to 0 and the client starts at 20 with height 80. Growing
  // lower to 40 leaves the client 60.
  EXPECT_EQ(lower->Top(), 0);
  EXPECT_EQ(client->BoundsRect(), Bounds(0, 20, 175, 80));
  lower->SetHeight(40);
  EXPECT_EQ(client->BoundsRect(), Bounds(0, 40, 175, 60));
}

TEST(ControlAlign, ResizeFiresOnResizeOnlyForSizeChanges) {
  auto form = ShownForm();
  TPanel* panel = Add(form.get(), Bounds(0, 0, 50, 50));
  int resizes = 0;
  panel->OnResize = [&](TObject*) { ++resizes; };
  // A move alone fires no OnResize. The width change and the alLeft stretch to the form's height
  // each fire one.
  panel->SetLeft(10);
  EXPECT_EQ(resizes, 0);
  panel->SetWidth(60);
  panel->SetAlign(alLeft);
  EXPECT_EQ(resizes, 2);
}

// Positions and sizes at the 32-bit limits are held to the largest widget
// there is, so every edge computed from them fits; a client size asked for
// at the limit is held the same way.
TEST(ControlAlign, BoundsAtThe32BitLimitsAreHeldToTheLargestWidget) {
  auto form = ShownForm();
  TPanel* panel = Add(form.get(), Bounds(0, 0, 50, 50));
  panel->SetBounds(INT32_MAX, INT32_MIN, INT32_MAX, 1);
  // An x of INT32_MAX is held to MaxControlExtent and INT32_MIN to -MaxControlExtent, and the
  // width is held the same way.
  EXPECT_EQ(panel->BoundsRect(), Bounds(MaxControlExtent, -MaxControlExtent, MaxControlExtent, 1));
  panel->SetBounds(INT32_MIN, INT32_MAX, -1, INT32_MAX);
  // A negative width of -1 becomes 0.
  EXPECT_EQ(panel->BoundsRect(), Bounds(-MaxControlExtent, MaxControlExtent, 0, MaxControlExtent));
  panel->SetBounds(0, 0, 50, 50);
  panel->SetClientHeight(INT32_MIN);
  panel->SetClientWidth(INT32_MAX);
  // A client height of INT32_MIN gives height 0, and a client width of INT32_MAX is held to
  // MaxControlExtent.
  EXPECT_EQ(panel->BoundsRect(), Bounds(0, 0, MaxControlExtent, 0));
}

// ---- Focus --------------------------------------------------------------------------------

TEST(ControlFocus, EnterAndExitFollowTheFocusThroughContainers) {
  auto form = ShownForm();
  TPanel* left = Add(form.get(), Bounds(0, 0, 50, 50));
  TPanel* leftEdit = Add(left, Bounds(0, 0, 10, 10));
  TPanel* right = Add(form.get(), Bounds(60, 0, 50, 50));
  TPanel* rightEdit = Add(right, Bounds(0, 0, 10, 10));
  std::vector<std::string> log;
  for (auto [control, name] : {std::pair<TWinControl*, const char*>{left, "left"},
                               {leftEdit, "leftEdit"},
                               {right, "right"},
                               {rightEdit, "rightEdit"}}) {
    control->OnEnter = [&log, name = std::string(name)](TObject*) { log.push_back("enter " + name); };
    control->OnExit = [&log, name = std::string(name)](TObject*) { log.push_back("exit " + name); };
  }
  // Sends the focus event straight to the widget, without Qt moving the real focus.
  const auto focus = [](TControl* c) {
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(c->Widget(), &in);
  };
  focus(leftEdit);
  focus(rightEdit);
  focus(right);
  // Moving from leftEdit to rightEdit exits from the inside out and enters from the outside in.
  // Focusing right, which already holds rightEdit, exits only rightEdit.
  EXPECT_EQ(log, (std::vector<std::string>{"enter left", "enter leftEdit", "exit leftEdit", "exit left",
                                           "enter right", "enter rightEdit", "exit rightEdit"}));
  EXPECT_EQ(form->ActiveControl(), right);
}

TEST(ControlFocus, TabOrderFromALayoutFollowsTheTabOrderValues) {
  // The layout declares A, B and C in an order different from their TabOrder values. The values
  // read back as written, and moving A to 0 pushes B to 1.
  auto form = MakeForm(R"(object TabForm: TForm
  object A: TPanel
    TabOrder = 2
  end
  object B: TPanel
    TabOrder = 0
  end
  object C: TPanel
    TabOrder = 1
  end
end
)");
  const auto order = [&](const char* name) {
    // dynamic_cast is not checked; every name asked for is a panel in the layout.
    return dynamic_cast<TWinControl*>(form->FindComponent(name))->TabOrder();
  };
  EXPECT_EQ(order("B"), 0);
  EXPECT_EQ(order("C"), 1);
  EXPECT_EQ(order("A"), 2);
  dynamic_cast<TWinControl*>(form->FindComponent("A"))->SetTabOrder(0);
  EXPECT_EQ(order("A"), 0);
  EXPECT_EQ(order("B"), 1);
}

// ---- Hints --------------------------------------------------------------------------------

THintWindow* VisibleHint() {
  // Returns the first visible hint window among the top-level widgets, or null when none is
  // visible.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* hint = dynamic_cast<THintWindow*>(w); hint != nullptr && hint->isVisible()) return hint;
  return nullptr;
}

TEST(ControlHint, TheShortHintShowsAfterThePauseUntilCancelled) {
  auto form = ShownForm();
  form->SetShowHint(true);
  TPanel* panel = Add(form.get(), Bounds(0, 0, 50, 50));
  TPanel* silent = Add(form.get(), Bounds(60, 0, 50, 50));
  panel->SetHint("Play|Starts the current track");
  // A 10 ms pause lets PumpUntil see the hint quickly. The panel's ShowHint comes from the form.
  Application->SetHintPause(10);
  EXPECT_TRUE(panel->ShowHint()) << "taken from the form";

  MoveTo(panel, QPoint(5, 5));
  ASSERT_TRUE(PumpUntil([] { return VisibleHint() != nullptr; }));
  // Only the part before "|" is shown.
  EXPECT_EQ(VisibleHint()->Text(), "Play");
  Application->CancelHint();
  EXPECT_EQ(VisibleHint(), nullptr);
  // After CancelHint, a move within the same control brings no hint; the mouse has to reach
  // another control first.
  MoveTo(panel, QPoint(6, 6));
  testsupport::PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(VisibleHint(), nullptr) << "cancelled until the mouse reaches another control";

  MoveTo(silent, QPoint(5, 5));
  MoveTo(panel, QPoint(5, 5));
  EXPECT_TRUE(PumpUntil([] { return VisibleHint() != nullptr; }));
  // Turning ShowHint off on the application hides the hint at once and keeps new ones from
  // showing.
  Application->SetShowHint(false);
  EXPECT_EQ(VisibleHint(), nullptr);
  MoveTo(silent, QPoint(5, 5));
  MoveTo(panel, QPoint(5, 5));
  testsupport::PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(VisibleHint(), nullptr);
  Application->SetShowHint(true);

  // It goes again by itself after the hide pause.
  Application->SetHintHidePause(30);
  MoveTo(silent, QPoint(5, 5));
  MoveTo(panel, QPoint(5, 5));
  // With a 30 ms hide pause the hint appears and then goes by itself.
  EXPECT_TRUE(PumpUntil([] { return VisibleHint() != nullptr; }));
  EXPECT_TRUE(PumpUntil([] { return VisibleHint() == nullptr; }));
  // Application outlives the test, so the pauses are set back here; otherwise later tests would
  // run with the short ones.
  Application->SetHintHidePause(2500);
  Application->SetHintPause(500);
}

TEST(ControlHint, ShortAndLongParts) {
  // "|" splits the short part from the long; without it, both parts are the whole string.
  EXPECT_EQ(GetShortHint("Play|Starts it"), "Play");
  EXPECT_EQ(GetLongHint("Play|Starts it"), "Starts it");
  EXPECT_EQ(GetShortHint("Only"), "Only");
  EXPECT_EQ(GetLongHint("Only"), "Only");
}

} // namespace
