/*
 * Checks mouse capture and cursor confinement on a shown form. TTracker is a graphic control that
 * records the client positions its MouseMove and MouseUp overrides receive. TShown builds a 200 x
 * 100 form with two trackers side by side, shows it and pumps events so the windows exist. The
 * tests press, move and release the mouse, then check what the handlers saw, where the pointer
 * ended up, and whether capture and the confinement rectangle are still held.
 */
#include "ControlTestSupport.h"

#include "platform/gui/Mouse.h"

#include "support/TestSupport.h"

#include <QCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace controltest;
using testsupport::PumpFor;

namespace {

// Records the positions its mouse handlers get.
class TTracker : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;
  std::vector<TPoint> Moves;
  std::vector<TPoint> Ups;

protected:
  void MouseMove(TShiftState, std::int32_t x, std::int32_t y) override { Moves.push_back(Point(x, y)); }
  void MouseUp(TMouseButton, TShiftState, std::int32_t x, std::int32_t y) override { Ups.push_back(Point(x, y)); }
};

struct TShown {
  TShown() : form(MakeForm("object TForm\n  Color = clWhite\nend\n")) {
    form->SetBounds(0, 0, 200, 100);
    tracker = new TTracker(form.get());
    tracker->SetParent(form.get());
    tracker->SetBounds(10, 10, 50, 30);
    other = new TTracker(form.get());
    other->SetParent(form.get());
    other->SetBounds(100, 10, 50, 30);
    form->Show();
    PumpFor(std::chrono::milliseconds(20));
  }
  // Releasing the mouse on teardown keeps capture from passing into the next test.
  ~TShown() { ReleaseMouse(); }
  TFormPtr<> form;
  TTracker* tracker;
  TTracker* other;
};

TEST(Mouse, SetAndGetCursorPos) {
  ASSERT_TRUE(SetCursorPos(40, 30));
  TPoint pos;
  ASSERT_TRUE(GetCursorPos(pos));
  EXPECT_EQ(pos, Point(40, 30));
}

TEST(Mouse, ConfinementClampsHandlersAndPointerUntilTheButtonIsReleased) {
  TShown shown;
  TTracker* t = shown.tracker;
  Press(t, QPoint(5, 5));
  const TPoint origin = t->ClientToScreen(Point(0, 0));
  // The clip starts 2 pixels inside the tracker's client origin and is 20 x 10, so client
  // positions are clamped to x 2..21 and y 2..11.
  const TRect clip = Bounds(origin.X + 2, origin.Y + 2, 20, 10);
  ASSERT_TRUE(ClipCursor(&clip));
  TRect held;
  ASSERT_TRUE(GetClipCursor(held));
  EXPECT_EQ(held, clip);

  struct TCase {
    QPoint pos;
    TPoint seen;
  };
  // Traced through the clip: (40,5) is clamped to x 21, the last column inside; (-5,25) becomes
  // (2,11); (0,0) becomes (2,2). (10,5) is already inside and is left as it is.
  for (const TCase& c : {TCase{{10, 5}, {10, 5}}, TCase{{40, 5}, {21, 5}}, TCase{{-5, 25}, {2, 11}},
                         TCase{{0, 0}, {2, 2}}}) {
    t->Moves.clear();
    MoveTo(t, c.pos, Qt::LeftButton);
    // Each MoveTo must produce exactly one move, so back() is the move for this case.
    ASSERT_EQ(t->Moves.size(), 1u);
    EXPECT_EQ(t->Moves.back(), c.seen) << c.pos.x() << "," << c.pos.y();
    TPoint pointer;
    GetCursorPos(pointer);
    EXPECT_TRUE(PtInRect(clip, pointer)) << "the pointer is moved back into the rectangle";
  }

  // With the button still held, a release at (40,40) is reported clamped to the corner (21,11).
  Release(t, QPoint(40, 40));
  EXPECT_EQ(t->Ups.back(), Point(21, 11)) << "the release itself is still confined";
  EXPECT_FALSE(GetClipCursor(held)) << "a button-up ends the confinement";
  t->Moves.clear();
  // After the button-up, the same kind of position reaches the handler unclamped.
  MoveTo(t, QPoint(40, 25));
  EXPECT_EQ(t->Moves.back(), Point(40, 25));
}

TEST(Mouse, ConfinementEndsWithTheControlThatSetIt) {
  TShown shown;
  // The press gives the tracker capture. Deleting the tracker must clear both the capture and the
  // clip it held.
  Press(shown.tracker, QPoint(5, 5));
  const TRect clip = Rect(0, 0, 10, 10);
  ClipCursor(&clip);
  delete shown.tracker;
  TRect held;
  EXPECT_FALSE(GetClipCursor(held));
  EXPECT_EQ(GetCaptureControl(), nullptr);
}

TEST(Mouse, CaptureFromPressToReleaseAndOnRequest) {
  TShown shown;
  TTracker* t = shown.tracker;
  EXPECT_FALSE(t->MouseCapture());
  Press(t, QPoint(5, 5));
  EXPECT_TRUE(t->MouseCapture());
  EXPECT_FALSE(shown.other->MouseCapture());
  Release(t, QPoint(5, 5));
  EXPECT_FALSE(t->MouseCapture());

  // Capture can also be set by request. Setting it on the other tracker takes it away from t, and
  // clearing it leaves no control with capture.
  t->SetMouseCapture(true);
  EXPECT_TRUE(t->MouseCapture());
  shown.other->SetMouseCapture(true);
  EXPECT_FALSE(t->MouseCapture()) << "one control has the mouse at a time";
  EXPECT_TRUE(shown.other->MouseCapture());
  shown.other->SetMouseCapture(false);
  EXPECT_EQ(GetCaptureControl(), nullptr);
}

TEST(Mouse, CaptureAndConfinementEndOnDeactivationModalLoopAndHiding) {
  TShown shown;
  const TRect clip = Rect(0, 0, 10, 10);
  TRect held;

  shown.tracker->SetMouseCapture(true);
  ClipCursor(&clip);
  // The first way it ends: a WindowDeactivate sent to the form's widget.
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(shown.form->Widget(), &deactivate);
  EXPECT_FALSE(shown.tracker->MouseCapture());
  EXPECT_FALSE(GetClipCursor(held));

  auto dialog = MakeForm("object TForm\nend\n");
  shown.tracker->SetMouseCapture(true);
  ClipCursor(&clip);
  // The dialog starts with mrNone. The zero-delay timer fires inside ShowModal's event loop and
  // sets mrOk, which ends the loop, so ShowModal returns and running a modal loop is shown to end
  // capture and clip.
  dialog->SetModalResult(mrNone);
  QTimer::singleShot(0, [&] { dialog->SetModalResult(mrOk); });
  dialog->ShowModal();
  EXPECT_FALSE(shown.tracker->MouseCapture());
  EXPECT_FALSE(GetClipCursor(held));

  shown.tracker->SetMouseCapture(true);
  // The third way it ends: hiding the control that holds capture.
  shown.tracker->Hide();
  EXPECT_FALSE(shown.tracker->MouseCapture());
}

} // namespace
