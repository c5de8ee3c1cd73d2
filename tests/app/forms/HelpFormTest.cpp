// The help balloon from its own layout, offscreen: its look, its height
// following the text, and the mouse and keys that end help mode or move it.

#include "app/forms/HelpForm.h"

#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/KeyCodes.h"
#include "platform/gui/StdCtrls.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <cstdint>
#include <string>

using controltest::TFormPtr;
using testsupport::PumpUntil;

namespace {

class HelpFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form.reset(new THelpForm(Application));
    Form->AfterConstruction();
    Form->OnHelpOff = [this] { ++HelpOffs; };
  }

  void ShowAt(std::int32_t left, std::int32_t top) {
    Form->SetBounds(left, top, Form->Width(), Form->Height());
    Form->Show();
    ASSERT_TRUE(PumpUntil([this] { return Form->Widget()->isVisible(); }));
  }

  // The mouse at a screen point as the windowing system reports it to a
  // control: its own coordinates count from where the window is now, so
  // they stay the same while the window follows the mouse.
  static void Send(TControl* control, QEvent::Type type, QPoint screen, Qt::MouseButton button,
                   Qt::MouseButtons buttons) {
    QWidget* widget = control->Widget();
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(screen)), QPointF(screen), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  static QPoint ScreenPointIn(TControl* control) { return control->Widget()->mapToGlobal(QPoint(10, 5)); }

  TRect Place() const { return Form->BoundsRect(); }

  int HelpOffs = 0;
  TFormPtr<THelpForm> Form;
};

TEST_F(HelpFormTest, TheBalloonAsLaidOut) {
  EXPECT_EQ(HelpForm, Form.get());
  EXPECT_EQ(Form->Caption(), "Tunebarn Help    V1.0.327");
  EXPECT_EQ(Form->BorderStyle(), bsNone);
  EXPECT_EQ(Form->FormStyle(), fsStayOnTop);
  EXPECT_EQ(Form->Color(), TColor(13303807));
  EXPECT_TRUE(Form->AutoSize());
  EXPECT_EQ(Form->Width(), 300);
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Form->HelpText->Parent(), Form->HelpPanel);
  EXPECT_EQ(Form->HelpPanel->Parent(), Form.get());
  EXPECT_TRUE(Form->HelpText->WordWrap());

  // Light yellow inside its border, with the text on it.
  Form->ShowText("Help");
  ShowAt(100, 100);
  const QImage shown = controltest::Grab(Form.get());
  EXPECT_EQ(controltest::PixelOf(shown, Form->Width() - 5, Form->Height() / 2), TColor(13303807));
}

// The panel and the window take the text's height, wrapped at the laid-out
// width; no text, no panel. Each text wraps at the full width, whatever
// came before it (a wrapped label narrows to its longest line).
TEST_F(HelpFormTest, TheBalloonTakesTheHeightOfItsText) {
  Form->ShowText("One line.");
  const std::int32_t line = Form->HelpText->Height();
  const std::int32_t oneLine = Form->Height();
  ASSERT_GT(oneLine, line);

  std::string longText;
  for (int i = 0; i < 30; ++i) longText += "Words that fill the balloon and wrap. ";
  struct TCase {
    const char* Name;
    std::string Text;
    int Lines; // 0: none (no panel); -1: many, wrapped at the full width
  };
  const TCase cases[] = {
      {"long", longText, -1},
      {"short again", "One line.", 1},
      {"two lines", "First line\r\nSecond line", 2},
      {"empty", "", 0},
      {"long after a short one", longText, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Form->ShowText(c.Text);
    EXPECT_EQ(Form->HelpText->Caption(), c.Text);
    EXPECT_EQ(Form->HelpPanel->Visible(), c.Lines != 0);
    EXPECT_EQ(Form->Width(), 300);
    if (c.Lines == 0) continue;
    EXPECT_EQ(Form->Height(), Form->HelpPanel->Height());
    EXPECT_EQ(Form->Height() - oneLine, Form->HelpText->Height() - line);
    EXPECT_LE(Form->HelpText->Left() + Form->HelpText->Width(), Form->HelpPanel->Width() - 4);
    if (c.Lines > 0) {
      EXPECT_EQ(Form->HelpText->Height(), c.Lines * line);
    } else {
      EXPECT_GT(Form->HelpText->Width(), 250);
      EXPECT_GT(Form->HelpText->Height(), 10 * line);
      EXPECT_LT(Form->HelpText->Height(), 30 * line);
    }
  }
}

// A press and release without a move, on the text or on its panel, ends
// help mode and leaves the balloon where it is; a drag moves it with the
// mouse and leaves help mode on.
TEST_F(HelpFormTest, AClickEndsHelpModeADragMovesTheBalloon) {
  Form->ShowText("Some help");
  ShowAt(100, 120);
  const TRect start = Place();
  for (TControl* part : {static_cast<TControl*>(Form->HelpText), static_cast<TControl*>(Form->HelpPanel)}) {
    SCOPED_TRACE(part->Name());
    const int before = HelpOffs;
    const QPoint at = ScreenPointIn(part);
    Send(part, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(HelpOffs, before);
    Send(part, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(HelpOffs, before + 1);
    EXPECT_EQ(Place(), start);
  }

  for (TControl* part : {static_cast<TControl*>(Form->HelpText), static_cast<TControl*>(Form->HelpPanel)}) {
    SCOPED_TRACE(part->Name());
    const TRect from = Place();
    const QPoint at = ScreenPointIn(part);
    Send(part, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Send(part, QEvent::MouseMove, at + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Place(), Rect(from.Left + 30, from.Top + 20, from.Right + 30, from.Bottom + 20));
    // Later moves count from the press too, wherever the window is by then.
    Send(part, QEvent::MouseMove, at + QPoint(45, -10), Qt::NoButton, Qt::LeftButton);
    Send(part, QEvent::MouseMove, at + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Place(), Rect(from.Left + 30, from.Top + 20, from.Right + 30, from.Bottom + 20));
    Send(part, QEvent::MouseButtonRelease, at + QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(HelpOffs, 2);
    EXPECT_EQ(Form->Widget()->pos(), QPoint(from.Left + 30, from.Top + 20));

    // Once released, the mouse leaves the balloon where it is.
    Send(part, QEvent::MouseMove, at + QPoint(80, 80), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(Place(), Rect(from.Left + 30, from.Top + 20, from.Right + 30, from.Bottom + 20));
  }

  // A move without the button held (its press went elsewhere) is no drag,
  // and the click that follows still ends help mode.
  const QPoint at = ScreenPointIn(Form->HelpText);
  const TRect here = Place();
  Send(Form->HelpText, QEvent::MouseMove, at + QPoint(20, 20), Qt::NoButton, Qt::NoButton);
  Send(Form->HelpText, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Send(Form->HelpText, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Place(), here);
  EXPECT_EQ(HelpOffs, 3);
}

// F1 in the balloon (and no other key) and closing it end help mode.
TEST_F(HelpFormTest, F1AndClosingEndHelpMode) {
  Form->ShowText("Some help");
  ShowAt(100, 100);
  struct TKey {
    std::uint16_t Key;
    std::uint16_t Left;
    int HelpOffs;
  };
  const TKey keys[] = {{VK_F1, 0, 1}, {'A', 'A', 0}, {VK_ESCAPE, VK_ESCAPE, 0}, {VK_F2, VK_F2, 0}};
  for (const TKey& k : keys) {
    SCOPED_TRACE(k.Key);
    HelpOffs = 0;
    std::uint16_t key = k.Key;
    Form->FormKeyDown(Form.get(), key, {});
    EXPECT_EQ(key, k.Left);
    EXPECT_EQ(HelpOffs, k.HelpOffs);
  }

  HelpOffs = 0;
  controltest::KeyStroke(Form.get(), Qt::Key_F1);
  EXPECT_EQ(HelpOffs, 1);

  HelpOffs = 0;
  Form->Close();
  EXPECT_EQ(HelpOffs, 1);
  EXPECT_FALSE(Form->Visible());
}

} // namespace
