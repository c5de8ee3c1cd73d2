// The edit's focus selection and text alignment.

#include "ControlTestSupport.h"

#include "platform/gui/StdCtrls.h"

#include "support/TestSupport.h"

#include <QFocusEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace controltest;

namespace {

// Makes the protected LeftButtonDownAtFocus readable and keeps TEdit's constructors.
class TProbeEdit : public TEdit {
public:
  using TEdit::LeftButtonDownAtFocus;
  using TEdit::TEdit;
};

struct TEditForm {
  // The 300 x 100 form holds two edits, other at top 0 and edit at top 40. "Track 12" has 8
  // characters, which is the selection length of a full select and the caret position after End.
  TEditForm() : form(MakeForm("object TForm\nend\n")) {
    form->SetBounds(0, 0, 300, 100);
    other = Add(0);
    edit = Add(40);
    edit->SetText("Track 12");
    form->Show();
    // The window is activated and events are pumped so that later focus changes are real ones.
    form->Widget()->activateWindow();
    testsupport::PumpFor(std::chrono::milliseconds(10));
  }
  TProbeEdit* Add(std::int32_t top) {
    auto* e = new TProbeEdit(form.get());
    e->SetParent(form.get());
    e->SetBounds(10, top, 150, 24);
    return e;
  }
  TFormPtr<> form;
  TProbeEdit* other;
  TProbeEdit* edit;
};

TEST(EditAutoSelect, TheFocusSelectsAllUnlessTheLeftButtonBroughtIt) {
  struct TCase {
    const char* name;
    bool autoSelect;
    bool byMouse;
    std::int32_t selected;
    bool leftDown;
  };
  // By keyboard, AutoSelect selects all 8 characters, and without it nothing is selected. Focus
  // brought by a left press selects nothing even with AutoSelect, and LeftButtonDownAtFocus
  // records that press.
  for (const TCase& c : {TCase{"keyboard, AutoSelect", true, false, 8, false},
                         TCase{"keyboard, no AutoSelect", false, false, 0, false},
                         TCase{"left press, AutoSelect", true, true, 0, true}}) {
    // A new form per case, so no focus or selection carries over.
    TEditForm f;
    EXPECT_TRUE(f.edit->AutoSelect()) << "default";
    f.edit->SetAutoSelect(c.autoSelect);
    // Focus moves to the other edit first, so that focusing edit is a real change.
    f.other->SetFocus();
    if (c.byMouse) {
      // What Qt does before it delivers a real press.
      f.edit->Widget()->setFocus(Qt::MouseFocusReason);
      Press(f.edit, QPoint(5, 5));
    }
    else
      f.edit->SetFocus();
    ASSERT_TRUE(f.edit->Focused()) << c.name;
    EXPECT_EQ(f.edit->SelLength(), c.selected) << c.name;
    EXPECT_EQ(f.edit->LeftButtonDownAtFocus(), c.leftDown) << c.name;
    // The button is released so that no press is left open when the case ends.
    if (c.byMouse) Release(f.edit, QPoint(5, 5));
  }
}

TEST(EditAutoSelect, TheWindowComingBackKeepsTheCaret) {
  TEditForm f;
  f.edit->SetFocus();
  KeyStroke(f.edit, Qt::Key_End);
  ASSERT_EQ(f.edit->SelLength(), 0);
  // A focus-in for the window's return must leave the caret after the 8 characters and select
  // nothing.
  QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(f.edit->Widget(), &back);
  EXPECT_EQ(f.edit->SelLength(), 0);
  EXPECT_EQ(f.edit->SelStart(), 8);
}

TEST(EditAlignment, MovesTheTextWithoutRebuildingTheEdit) {
  TEditForm f;
  QWidget* widget = f.edit->Widget();
  f.edit->SetText("42");
  // For each alignment, the loop finds the leftmost dark pixel inside the edit, 3 pixels in from
  // the sides and 4 from top and bottom to skip the frame. In the 150-pixel edit, "42" must move
  // more than 20 pixels right at each step.
  std::int32_t lastLeft = -1;
  for (TAlignment a : {taLeftJustify, taCenter, taRightJustify}) {
    f.edit->SetTextAlignment(a);
    // The same widget after each change shows the alignment is applied without a new widget.
    EXPECT_EQ(f.edit->Widget(), widget);
    const QImage image = Grab(f.edit);
    std::int32_t left = image.width();
    for (int y = 4; y < image.height() - 4; ++y)
      for (int x = 3; x < image.width() - 3; ++x)
        if (qGray(image.pixel(x, y)) < 100) left = std::min(left, x);
    if (lastLeft >= 0) {
      EXPECT_GT(left, lastLeft + 20) << "alignment " << int(a);
    }
    lastLeft = left;
  }
}

} // namespace

namespace {

// The focus moves inside the edit's own handling of Tab; the controls
// still hear it.
TEST(EditFocus, TabFiresExitAndEnter) {
  TEditForm f;
  std::vector<std::string> log;
  f.edit->OnExit = [&log](TObject*) { log.push_back("exit edit"); };
  f.other->OnEnter = [&log](TObject*) { log.push_back("enter other"); };
  f.edit->SetFocus();
  // The edit's OnExit must be logged before the other edit's OnEnter.
  KeyStroke(f.edit, Qt::Key_Tab, "\t");
  ASSERT_TRUE(f.other->Focused());
  EXPECT_EQ(log, (std::vector<std::string>{"exit edit", "enter other"}));
}

} // namespace
