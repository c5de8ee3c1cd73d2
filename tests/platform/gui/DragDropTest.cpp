/*
 * Exercises drag and drop on a form holding three panels: a source that drags by itself, a target
 * that accepts only the source, and a bystander with no drag handlers. Every handler appends a
 * line to Log, so each test checks the exact order of start, over (enter, move, leave), drop and
 * end events with their coordinates. Once a press begins a drag, mouse events keep arriving at the
 * source, so At converts positions over other panels into source coordinates. The drag cursor is
 * read from Qt's override cursor, which must be gone when a drag ends.
 */
#include "ControlTestSupport.h"

#include "platform/gui/DragDrop.h"
#include "platform/gui/ExtCtrls.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace controltest;

namespace {

// Yields "nil" for a null pointer or a non-component, as in "end Source on nil" when no target
// took the drop.
std::string NameOf(TObject* object) {
  auto* component = dynamic_cast<TComponent*>(object);
  return component == nullptr ? "nil" : component->Name();
}

// A form with a list-like source that drags on its own, a target that takes
// drops from the source, and a bystander that takes nothing.
class DragDrop : public ::testing::Test {
protected:
  void SetUp() override {
    FForm = MakeForm("object DragForm: TForm\n  Width = 300\n  Height = 100\nend\n");
    // The panels are 80 x 80 at left 0, 100 and 200, so the point 5,5 in Target is 105,5 in the
    // source's coordinates.
    Source = AddPanel("Source", 0);
    Target = AddPanel("Target", 100);
    Bystander = AddPanel("Bystander", 200);
    Source->SetDragMode(dmAutomatic);
    // The handler leaves the drag object untouched, so the target sees the Source panel itself as
    // the source.
    Source->OnStartDrag = [this](TObject* sender, TDragObject*&) {
      Log.push_back("start " + NameOf(sender));
    };
    Source->OnEndDrag = [this](TObject* sender, TObject* target, std::int32_t x, std::int32_t y) {
      Log.push_back("end " + NameOf(sender) + " on " + NameOf(target) + " " + std::to_string(x) + "," +
                    std::to_string(y));
    };
    Source->OnClick = [this](TObject*) { Log.push_back("click"); };
    Target->OnDragOver = [this](TObject* sender, TObject* source, std::int32_t x, std::int32_t y,
                                TDragState state, bool& accept) {
      // The label is picked by the state's numeric value, so this array's order must match the
      // enumerator order of TDragState.
      static const char* const states[] = {"enter", "leave", "move"};
      Log.push_back(std::string("over ") + states[state] + " " + NameOf(sender) + " from " + NameOf(source) +
                    " " + std::to_string(x) + "," + std::to_string(y));
      // Only the Source panel itself is accepted, so a drag object handed over by OnStartDrag
      // would be refused here.
      accept = source == Source;
    };
    Target->OnDragDrop = [this](TObject* sender, TObject* source, std::int32_t x, std::int32_t y) {
      Log.push_back("drop " + NameOf(source) + " on " + NameOf(sender) + " " + std::to_string(x) + "," +
                    std::to_string(y));
    };
    FForm->Show();
  }

  TPanel* AddPanel(const char* name, std::int32_t left) {
    auto* panel = new TPanel(FForm.get());
    panel->SetName(name);
    panel->SetParent(FForm.get());
    panel->SetBounds(left, 0, 80, 80);
    return panel;
  }

  // A point of another control in the source's coordinates, where the mouse
  // events of a drag keep arriving.
  QPoint At(TControl* control, std::int32_t x, std::int32_t y) const {
    // Converts the target's client point to the screen, then from the screen to the source's
    // client coordinates.
    const TPoint p = Source->ScreenToClient(control->ClientToScreen(Point(x, y)));
    return {p.X, p.Y};
  }

  Qt::CursorShape OverrideShape() const {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    // No override cursor reads as the arrow, so both states compare as one shape.
    return cursor == nullptr ? Qt::ArrowCursor : cursor->shape();
  }

  TFormPtr<> FForm;
  TPanel* Source = nullptr;
  TPanel* Target = nullptr;
  TPanel* Bystander = nullptr;
  std::vector<std::string> Log;
};

TEST_F(DragDrop, StartsAtTheThresholdAndDropsOnATargetThatAccepts) {
  // A move of 3,2 pixels from the press stays below the drag threshold, so nothing starts.
  Press(Source, QPoint(10, 10));
  MoveTo(Source, QPoint(13, 12), Qt::LeftButton);
  EXPECT_TRUE(Log.empty()) << "below the threshold";
  EXPECT_FALSE(Source->Dragging());

  // One move both starts the drag and enters the target, which is why enter and move are both
  // logged at 5,6.
  MoveTo(Source, At(Target, 5, 6), Qt::LeftButton);
  EXPECT_TRUE(Source->Dragging());
  EXPECT_EQ(OverrideShape(), Qt::DragMoveCursor) << "the source's DragCursor over an accepting target";
  MoveTo(Source, At(Target, 7, 8), Qt::LeftButton);
  Release(Source, At(Target, 7, 8));

  // Besides each move, the release asks the target once more at 7,8 before dropping. The
  // coordinates are in the target's own client space throughout.
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "start Source", "over enter Target from Source 5,6", "over move Target from Source 5,6",
                     "over move Target from Source 7,8", "over move Target from Source 7,8",
                     "drop Source on Target 7,8", "end Source on Target 7,8"}));
  EXPECT_FALSE(Source->Dragging());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DragDrop, ARefusedDropEndsWithoutTarget) {
  Press(Source, QPoint(10, 10));
  MoveTo(Source, At(Target, 5, 5), Qt::LeftButton);
  MoveTo(Source, At(Bystander, 5, 5), Qt::LeftButton);
  // The bystander has no OnDragOver, so it refuses and the forbidden cursor shows.
  EXPECT_EQ(OverrideShape(), Qt::ForbiddenCursor);
  Release(Source, At(Bystander, 5, 5));
  // Leaving the target is reported at 105,5, the bystander's point 5,5 in the target's
  // coordinates. A drop no one accepted ends on nil at 0,0.
  EXPECT_EQ(Log, (std::vector<std::string>{"start Source", "over enter Target from Source 5,5",
                                           "over move Target from Source 5,5",
                                           "over leave Target from Source 105,5", "end Source on nil 0,0"}));
}

TEST_F(DragDrop, ADisabledTargetPassesTheDropToItsParent) {
  // A disabled target gets no OnDragOver at all, and the form beneath has no drag handlers, so the
  // drop ends without a target.
  Target->SetEnabled(false);
  Press(Source, QPoint(10, 10));
  MoveTo(Source, At(Target, 5, 5), Qt::LeftButton);
  Release(Source, At(Target, 5, 5));
  EXPECT_EQ(Log, (std::vector<std::string>{"start Source", "end Source on nil 0,0"}));
}

TEST_F(DragDrop, EscapeCancels) {
  Press(Source, QPoint(10, 10));
  MoveTo(Source, At(Target, 5, 5), Qt::LeftButton);
  // Escape ends the drag at once. The release that follows must not report a second end, which the
  // count checks.
  KeyStroke(Source, Qt::Key_Escape, "\x1b");
  EXPECT_FALSE(Source->Dragging());
  Release(Source, At(Target, 5, 5));
  EXPECT_EQ(Log.back(), "end Source on nil 0,0");
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "end Source on nil 0,0"), 1);
}

TEST_F(DragDrop, ReleasingBeforeTheThresholdIsAClick) {
  Press(Source, QPoint(10, 10));
  // The move stays within 2,2 pixels of the press, so the release is an ordinary click and no drag
  // event fires.
  MoveTo(Source, QPoint(12, 12), Qt::LeftButton);
  Release(Source, QPoint(12, 12));
  EXPECT_EQ(Log, std::vector<std::string>{"click"});
}

TEST_F(DragDrop, TheDragCursorSlotsCanBeReplaced) {
  const HCURSOR notes = std::make_shared<const QCursor>(Qt::PointingHandCursor);
  Source->OnStartDrag = [&](TObject*, TDragObject*&) {
    // Slots replaced inside OnStartDrag already govern this drag: both the refused and the
    // accepted position show the replaced cursor.
    Screen->SetCursors(crDrag, notes);
    Screen->SetCursors(crNoDrop, notes);
  };
  Press(Source, QPoint(10, 10));
  MoveTo(Source, At(Bystander, 5, 5), Qt::LeftButton);
  EXPECT_EQ(OverrideShape(), Qt::PointingHandCursor);
  MoveTo(Source, At(Target, 5, 5), Qt::LeftButton);
  EXPECT_EQ(OverrideShape(), Qt::PointingHandCursor);
  Release(Source, At(Target, 5, 5));
  // Screen is global, so the slots are emptied again, which brings back the standard drag cursor.
  Screen->SetCursors(crDrag, nullptr);
  Screen->SetCursors(crNoDrop, nullptr);
  EXPECT_EQ(Screen->Cursors(crDrag)->shape(), Qt::DragMoveCursor);
}

TEST_F(DragDrop, AStartHandlerMayHandOverItsOwnDragObject) {
  TDragObject custom;
  TObject* seenSource = nullptr;
  // The target then sees the handed-over object instead of the panel. custom lives until the test
  // ends, so it outlasts the drag.
  Source->OnStartDrag = [&](TObject*, TDragObject*& object) { object = &custom; };
  // Replaced because the fixture's handler accepts only the Source panel itself.
  Target->OnDragOver = [&](TObject*, TObject* source, std::int32_t, std::int32_t, TDragState, bool& accept) {
    seenSource = source;
    accept = true;
  };
  Press(Source, QPoint(10, 10));
  MoveTo(Source, At(Target, 5, 5), Qt::LeftButton);
  // While dragging, DragTarget names the control under the mouse; after the accepted release,
  // Dropped is true.
  EXPECT_EQ(custom.DragTarget(), Target);
  Release(Source, At(Target, 5, 5));
  EXPECT_EQ(seenSource, &custom);
  EXPECT_TRUE(custom.Dropped());
}

TEST_F(DragDrop, FreeingTheSourceEndsTheDrag) {
  Press(Source, QPoint(10, 10));
  MoveTo(Source, At(Target, 5, 5), Qt::LeftButton);
  // Deleting the source mid-drag must end the drag manager's drag and remove the override cursor.
  delete Source;
  EXPECT_FALSE(TDragManager::Active());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
