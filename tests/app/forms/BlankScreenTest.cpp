// The blank screen from its own layout, offscreen: the whole screen in
// black without a pointer while it shows, every key handed on and consumed,
// the release that restores the screen, and a panel of another window moved
// onto it and back.

#include "app/forms/BlankScreen.h"

#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/KeyCodes.h"
#include "platform/gui/StdCtrls.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using controltest::TFormPtr;
using testsupport::PumpUntil;

namespace {

class BlankScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form.reset(new TBlankScreen(Application));
    Form->AfterConstruction();
    Form->OnShown = [this] { Calls.push_back("shown"); };
    Form->OnRestore = [this] { Calls.push_back(Form->Visible() ? "restore while showing" : "restore"); };
  }

  void ShowFull() {
    Form->Show();
    ASSERT_TRUE(PumpUntil([this] { return Form->Width() == Screen->Width() && Form->Height() == Screen->Height(); }));
  }

  std::vector<std::string> Calls;
  TFormPtr<TBlankScreen> Form;
};

TEST_F(BlankScreenTest, TheScreenAsLaidOut) {
  EXPECT_EQ(BlankScreen, Form.get());
  EXPECT_EQ(Form->BorderStyle(), bsNone);
  EXPECT_EQ(Form->WindowState(), wsMaximized);
  EXPECT_EQ(Form->Color(), clBlack);
  EXPECT_EQ(Form->Cursor(), crHandPoint);
  EXPECT_TRUE(Form->KeyPreview());
  EXPECT_FALSE(Form->Visible());

  // The keys in words, ending with the way back.
  const std::string& hint = Form->Hint();
  for (const char* part : {"\">\"", "\"PgDn\"", "\"<\"", "\"PgUp\"", "\"Up/Dn-Arrow\"", "Spacebar", "\"Home\""})
    EXPECT_NE(hint.find(part), std::string::npos) << part;
  const std::string last = "Click to restore screen.";
  ASSERT_GE(hint.size(), last.size());
  EXPECT_EQ(hint.substr(hint.size() - last.size()), last);
  EXPECT_EQ(hint.find('|'), std::string::npos);
}

// Shown: the whole screen, black, no pointer over it or over what sits on
// it, the focus on the window itself; hidden: its own pointer again.
TEST_F(BlankScreenTest, ShowingCoversTheScreenAndHidesThePointerUntilHidden) {
  auto* panel = new TPanel(Form.get());
  panel->SetParent(Form.get());
  panel->SetBounds(10, 10, 40, 40);
  ShowFull();
  EXPECT_EQ(Calls, (std::vector<std::string>{"shown"}));
  EXPECT_EQ(Form->BoundsRect(), Rect(0, 0, Screen->Width(), Screen->Height()));
  EXPECT_EQ(Form->Cursor(), crNone);
  EXPECT_EQ(panel->ShownCursor(), crNone);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_EQ(Form->ActiveControl(), nullptr);
  const QImage shown = controltest::Grab(Form.get());
  EXPECT_EQ(controltest::PixelOf(shown, Form->Width() / 2, Form->Height() / 2), clBlack);
  EXPECT_EQ(controltest::PixelOf(shown, Form->Width() - 1, Form->Height() - 1), clBlack);

  Form->Hide();
  EXPECT_EQ(Form->Cursor(), crHandPoint);
  EXPECT_EQ(panel->ShownCursor(), crHandPoint);

  // Every showing hides it again.
  Calls.clear();
  ShowFull();
  EXPECT_EQ(Form->Cursor(), crNone);
  EXPECT_EQ(Calls, (std::vector<std::string>{"shown"}));
}

// Each key goes to the main window's handlers with the screen as sender,
// then no further: the key-down and the key-press of one stroke both, also
// when a control on the screen has the focus (it neither hears nor types).
TEST_F(BlankScreenTest, EveryKeyGoesToTheGivenHandlersAndNoFurther) {
  std::vector<std::uint16_t> downs;
  std::vector<char32_t> presses;
  std::vector<TObject*> senders;
  Form->OnKeyDownTo = [&](TObject* sender, std::uint16_t& key, TShiftState) {
    downs.push_back(key);
    senders.push_back(sender);
  };
  Form->OnKeyPressTo = [&](TObject* sender, char32_t& key) {
    presses.push_back(key);
    senders.push_back(sender);
  };
  auto* edit = new TEdit(Form.get());
  edit->SetParent(Form.get());
  edit->SetBounds(10, 10, 100, 24);
  int editHeard = 0;
  edit->OnKeyDown = [&](TObject*, std::uint16_t&, TShiftState) { ++editHeard; };
  edit->OnKeyPress = [&](TObject*, char32_t&) { ++editHeard; };
  ShowFull();

  struct TStroke {
    const char* Name;
    int QtKey;
    const char* Text;
    std::uint16_t Down;
    char32_t Press; // 0: the key types nothing
  };
  const TStroke strokes[] = {
      {"next", Qt::Key_Greater, ">", VK_OEM_PERIOD, U'>'},
      {"page down", Qt::Key_PageDown, "", VK_NEXT, 0},
      {"up", Qt::Key_Up, "", VK_UP, 0},
      {"space", Qt::Key_Space, " ", VK_SPACE, U' '},
      {"home", Qt::Key_Home, "", VK_HOME, 0},
  };
  for (TWinControl* target : {static_cast<TWinControl*>(Form.get()), static_cast<TWinControl*>(edit)}) {
    for (const TStroke& s : strokes) {
      SCOPED_TRACE(std::string(s.Name) + " on " + target->ClassName());
      downs.clear();
      presses.clear();
      senders.clear();
      controltest::KeyStroke(target, s.QtKey, QString::fromLatin1(s.Text));
      EXPECT_EQ(downs, std::vector<std::uint16_t>{s.Down});
      EXPECT_EQ(presses, s.Press != 0 ? std::vector<char32_t>{s.Press} : std::vector<char32_t>{});
      for (TObject* sender : senders) EXPECT_EQ(sender, Form.get());
    }
  }
  EXPECT_EQ(editHeard, 0);
  EXPECT_EQ(edit->Text(), "");

  // Consumed: whatever the handler leaves, the key is 0 afterwards.
  std::uint16_t key = VK_NEXT;
  Form->FormKeyDown(Form.get(), key, {});
  EXPECT_EQ(key, 0);
  char32_t ch = U'>';
  Form->FormKeyPress(Form.get(), ch);
  EXPECT_EQ(ch, 0u);
  // Without handlers the keys are consumed all the same.
  Form->OnKeyDownTo = nullptr;
  Form->OnKeyPressTo = nullptr;
  key = VK_UP;
  Form->FormKeyDown(Form.get(), key, {});
  EXPECT_EQ(key, 0);
}

TEST_F(BlankScreenTest, AReleaseRestoresTheScreenAndMovesGoToTheMainWindow) {
  std::vector<TObject*> moved;
  Form->OnMouseMoved = [&](TObject* sender, TShiftState, std::int32_t, std::int32_t) { moved.push_back(sender); };
  ShowFull();
  Calls.clear();
  controltest::MoveTo(Form.get(), QPoint(300, 200));
  EXPECT_EQ(moved, (std::vector<TObject*>{Form.get()}));

  // The main window hears of it while the screen still shows, then the
  // screen is gone and its pointer back.
  controltest::Press(Form.get(), QPoint(300, 200));
  EXPECT_TRUE(Calls.empty());
  controltest::Release(Form.get(), QPoint(300, 200));
  EXPECT_EQ(Calls, (std::vector<std::string>{"restore while showing"}));
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Form->Cursor(), crHandPoint);

  // A main window that hides the screen itself: hidden once, all the same.
  int hides = 0;
  Form->OnHide = [&](TObject* sender) {
    ++hides;
    Form->FormHide(sender);
  };
  Form->OnRestore = [this] { Form->Hide(); };
  ShowFull();
  controltest::Click(Form.get(), QPoint(10, 10), Qt::RightButton);
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(Form->Cursor(), crHandPoint);
}

// The main window's cover box is moved onto the screen and back: a panel
// of another window shows on the screen, takes its mouse there, and is the
// other window's again afterwards.
TEST_F(BlankScreenTest, APanelOfAnotherWindowWorksOnTheScreenAndBack) {
  auto home = controltest::MakeForm("object Home: TForm\n  Width = 300\n  Height = 200\n  Color = clSilver\nend\n");
  auto* box = new TPanel(home.get());
  box->SetParent(home.get());
  box->SetBounds(20, 20, 120, 90);
  box->SetColor(clRed);
  box->SetBevelOuter(bvNone);
  std::vector<TObject*> pressed;
  box->OnMouseDown = [&](TObject* sender, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
    pressed.push_back(sender);
  };
  home->Show();

  box->SetParent(Form.get());
  box->SetBounds(80, 80, 120, 90);
  ShowFull();
  Calls.clear();
  EXPECT_TRUE(box->Showing());
  const QImage onScreen = controltest::Grab(Form.get());
  EXPECT_EQ(controltest::PixelOf(onScreen, 140, 125), clRed);
  EXPECT_EQ(controltest::PixelOf(onScreen, 40, 40), clBlack);
  controltest::Click(box, QPoint(10, 10));
  EXPECT_EQ(pressed, (std::vector<TObject*>{box}));
  // The box's own click is the box's: the screen is not restored by it.
  EXPECT_TRUE(Form->Visible());
  EXPECT_EQ(Calls, std::vector<std::string>{});

  box->SetParent(home.get());
  box->SetBounds(20, 20, 120, 90);
  Form->Hide();
  EXPECT_TRUE(box->Showing());
  EXPECT_EQ(box->ShownCursor(), crDefault);
  const QImage atHome = controltest::Grab(home.get());
  EXPECT_EQ(controltest::PixelOf(atHome, 60, 60), clRed);
  pressed.clear();
  controltest::Click(box, QPoint(10, 10));
  EXPECT_EQ(pressed, (std::vector<TObject*>{box}));
}

} // namespace
