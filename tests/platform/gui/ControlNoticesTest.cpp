// What a control hears besides clicks and keys: the mouse coming and going,
// the loss of a mouse capture, hints that change along the control, its
// pop-up menu, and the stored three-dimensional look.

#include "ControlTestSupport.h"

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/HintWindow.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Mouse.h"
#include "platform/rtl/Layout.h"

#include "support/TestSupport.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace controltest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

// Counts its notices; its hint depends on where the mouse is.
template <class Base>
class TListener : public Base {
public:
  using Base::Base;
  // Notices are logged in order as "enter", "leave", "cancel" or "cancel while captured".
  std::vector<std::string> Notices;
  // When set, this decides the hint for each client point; an empty string means no hint.
  std::function<std::string(TPoint)> HintAt;

protected:
  void MouseEnter() override { Notices.push_back("enter"); }
  void MouseLeave() override { Notices.push_back("leave"); }
  void CancelMode() override {
    // The text records whether the capture was still held when CancelMode ran. The capture tests
    // expect plain "cancel", so the capture is already gone by then.
    Notices.push_back(this->MouseCapture() ? "cancel while captured" : "cancel");
  }
  bool GetHintText(TPoint pos, std::string& text) override {
    // Without HintAt the base class decides, so listeners without HintAt keep the default hint
    // behaviour.
    if (!HintAt) return Base::GetHintText(pos, text);
    text = HintAt(pos);
    return !text.empty();
  }
};
using TGraphicListener = TListener<TGraphicControl>;
using TPanelListener = TListener<TPanel>;

struct TShownForm {
  // A fixed white form is shown, and events are pumped for 10 ms so the window is up before the
  // tests send their own events.
  TShownForm() : form(MakeForm("object TForm\n  Color = clWhite\nend\n")) {
    form->SetBounds(0, 0, 240, 120);
    form->Show();
    PumpFor(std::chrono::milliseconds(10));
  }
  // Releasing the mouse keeps a capture from one case from leaking into the next form.
  ~TShownForm() { ReleaseMouse(); }
  template <class T>
  T* Add(TRect bounds) {
    auto* control = new T(form.get());
    control->SetParent(form.get());
    control->SetBoundsRect(bounds);
    return control;
  }
  TFormPtr<> form;
};

void SendEnter(TControl* control) {
  // The local and window positions are both (1, 1); the screen position is mapped from the widget,
  // so the event matches the control's place on screen.
  QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(control->Widget()->mapToGlobal(QPoint(1, 1))));
  QApplication::sendEvent(control->Widget(), &event);
}

void SendLeave(TControl* control) {
  // A leave event carries no position, so a bare QEvent is enough.
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(control->Widget(), &event);
}

// All three cases expect both enter and leave, including the disabled ones.
TEST(MouseEnterLeave, ReachWindowlessAndDisabledControls) {
  TShownForm shown;
  struct TCase {
    const char* name;
    bool windowed;
    bool enabled;
  };
  for (const TCase& c : {TCase{"windowless", false, true}, TCase{"windowless disabled", false, false},
                         TCase{"windowed disabled", true, false}}) {
    TControl* control = nullptr;
    std::vector<std::string>* notices = nullptr;
    if (c.windowed) {
      auto* panel = shown.Add<TPanelListener>(Bounds(0, 0, 50, 50));
      control = panel;
      notices = &panel->Notices;
    } else {
      auto* graphic = shown.Add<TGraphicListener>(Bounds(0, 0, 50, 50));
      control = graphic;
      notices = &graphic->Notices;
    }
    control->SetEnabled(c.enabled);
    // Pumping first lets any enter caused by the real pointer arrive before the log is cleared.
    PumpFor(std::chrono::milliseconds(5));
    notices->clear(); // the real pointer may lie over the new control
    SendEnter(control);
    SendLeave(control);
    EXPECT_EQ(*notices, (std::vector<std::string>{"enter", "leave"})) << c.name;
    // Each control is deleted after its case, so the next one at the same bounds is the only
    // control there.
    delete control;
  }
}

TEST(CancelMode, TheCaptureHolderHearsWhenItLosesTheMouse) {
  struct TCase {
    const char* name;
    std::function<void(TShownForm&, TGraphicListener* other)> loseIt;
  };
  const std::vector<TCase> cases = {
      {"window deactivated",
       [](TShownForm& s, TGraphicListener*) {
         QEvent event(QEvent::WindowDeactivate);
         QApplication::sendEvent(s.form->Widget(), &event);
       }},
      {"modal window over it",
       [](TShownForm& s, TGraphicListener*) {
         QEvent event(QEvent::WindowBlocked);
         QApplication::sendEvent(s.form->Widget(), &event);
       }},
      {"modal form shown",
       [](TShownForm&, TGraphicListener*) {
         auto dialog = MakeForm("object TForm\nend\n");
         // A zero-delay timer sets the modal result from inside ShowModal's loop; without it
         // ShowModal would not return and the test would hang.
         QTimer::singleShot(0, [d = dialog.get()] { d->SetModalResult(mrOk); });
         dialog->ShowModal();
       }},
      {"menu opened",
       [](TShownForm& s, TGraphicListener*) {
         // The hook returns nullptr so Popup clicks no item, and it is cleared before the lambda
         // ends so later cases run without it.
         SetPopupMenuHook([](TPopupMenu*, std::int32_t, std::int32_t) { return nullptr; });
         TPopupMenu menu(s.form.get());
         menu.Popup(10, 10);
         SetPopupMenuHook(nullptr);
       }},
      {"grab taken by another control", [](TShownForm&, TGraphicListener* other) { other->SetMouseCapture(true); }},
  };
  for (const TCase& c : cases) {
    // A fresh form for each case keeps captures and notices from carrying over.
    TShownForm shown;
    auto* holder = shown.Add<TGraphicListener>(Bounds(0, 0, 50, 50));
    auto* other = shown.Add<TGraphicListener>(Bounds(60, 0, 50, 50));
    holder->SetMouseCapture(true);
    c.loseIt(shown, other);
    // Exactly one plain "cancel" means the capture was released before CancelMode ran, and no
    // second notice followed.
    EXPECT_EQ(holder->Notices, std::vector<std::string>{"cancel"}) << c.name << ": once, the capture gone";
    EXPECT_FALSE(holder->MouseCapture()) << c.name;
    EXPECT_TRUE(other->Notices.empty()) << c.name << ": only the holder hears it";
  }
}

TEST(CancelMode, NoNoticeWithoutACaptureOrOnAPlainRelease) {
  TShownForm shown;
  auto* control = shown.Add<TGraphicListener>(Bounds(0, 0, 50, 50));
  // Any capture left from setup is cleared first, so only the test's own steps count.
  ReleaseMouse();
  control->SetMouseCapture(true);
  // Giving up the capture by itself, or a press and release, counts as no loss and sends no
  // notice.
  control->SetMouseCapture(false);
  Press(control, QPoint(5, 5));
  Release(control, QPoint(5, 5));
  EXPECT_TRUE(control->Notices.empty());
}

// The notices come as messages through WndProc: a control sees them there
// and one that keeps a message to itself keeps the hook from running.
TEST(ControlNotices, ArriveAsMessagesThroughWndProc) {
  // Swallow names one message that is not passed to the base WndProc; its default of 0 matches
  // none of the three notices.
  class TWatcher : public TGraphicListener {
  public:
    using TGraphicListener::TGraphicListener;
    std::vector<std::uint32_t> Seen;
    std::uint32_t Swallow = 0;
    void WndProc(TMessage& message) override {
      Seen.push_back(message.Msg);
      if (message.Msg != Swallow) TGraphicListener::WndProc(message);
    }
  };
  struct TCase {
    const char* name;
    std::uint32_t swallow;
    std::vector<std::string> notices;
  };
  // Whatever is kept back, WndProc still sees all three messages in the same order; only the hooks
  // behind a kept message stay silent.
  for (const TCase& c : {TCase{"passed on", 0, {"enter", "leave", "cancel"}},
                         TCase{"enter kept", CM_MOUSEENTER, {"leave", "cancel"}},
                         TCase{"cancel kept", WM_CANCELMODE, {"enter", "leave"}}}) {
    TShownForm shown;
    auto* control = shown.Add<TWatcher>(Bounds(0, 0, 50, 50));
    PumpFor(std::chrono::milliseconds(5));
    control->Notices.clear();
    control->Seen.clear();
    control->Swallow = c.swallow;
    SendEnter(control);
    SendLeave(control);
    control->SetMouseCapture(true);
    QEvent event(QEvent::WindowDeactivate);
    QApplication::sendEvent(shown.form->Widget(), &event);
    EXPECT_EQ(control->Notices, c.notices) << c.name;
    const std::vector<std::uint32_t> expected{CM_MOUSEENTER, CM_MOUSELEAVE, WM_CANCELMODE};
    std::vector<std::uint32_t> notices;
    // Other messages also pass through WndProc, so only the three notices are compared.
    for (std::uint32_t m : control->Seen)
      if (m == CM_MOUSEENTER || m == CM_MOUSELEAVE || m == WM_CANCELMODE) notices.push_back(m);
    EXPECT_EQ(notices, expected) << c.name;
  }
}

// ---- Hints per point ----------------------------------------------------------------------

THintWindow* VisibleHint() {
  // Searches the top-level widgets for a visible hint window; returns nullptr if none is shown.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* hint = dynamic_cast<THintWindow*>(w); hint != nullptr && hint->isVisible()) return hint;
  return nullptr;
}

std::string HintText() {
  THintWindow* hint = VisibleHint();
  // An empty string means no hint is showing.
  return hint != nullptr ? hint->Text() : "";
}

TEST(HintPerPoint, EachMoveAsksForTheTextAtThePointer) {
  TShownForm shown;
  shown.form->SetShowHint(true);
  auto* control = shown.Add<TGraphicListener>(Bounds(0, 0, 120, 40));
  // Trace: x = 10 gives "A", x = 50 gives "B", and x = 90 gives an empty text, which hides the
  // hint.
  control->HintAt = [](TPoint p) -> std::string { return p.X < 40 ? "A" : p.X < 80 ? "B" : ""; };
  // A short pause makes the first hint appear quickly; the pause is set back to 500 and the hint
  // cancelled at the end, so later tests do not see it.
  Application->SetHintPause(10);

  MoveTo(control, QPoint(10, 10));
  ASSERT_TRUE(PumpUntil([] { return HintText() == "A"; }));
  MoveTo(control, QPoint(20, 10));
  // Moving within the same part keeps "A" without waiting for a new pause.
  EXPECT_EQ(HintText(), "A");
  MoveTo(control, QPoint(50, 10));
  EXPECT_EQ(HintText(), "B") << "a new text replaces the hint at once";
  MoveTo(control, QPoint(90, 10));
  EXPECT_EQ(VisibleHint(), nullptr) << "no text hides it";
  MoveTo(control, QPoint(10, 10));
  EXPECT_TRUE(PumpUntil([] { return HintText() == "A"; })) << "a part with a text shows again after the pause";
  Application->SetHintPause(500);
  Application->CancelHint();
}

// ---- Pop-up menu --------------------------------------------------------------------------

constexpr const char* MenuLayout = R"(object TForm
  object Menu: TPopupMenu
    object PlayItem: TMenuItem
      Caption = '&Play'
    end
    object Line: TMenuItem
      Caption = '-'
    end
    object StopItem: TMenuItem
      Caption = 'Stop'
      Enabled = False
    end
  end
  object Host: TPanel
    Left = 10
    Top = 10
    Width = 100
    Height = 60
    PopupMenu = Menu
    Ctl3D = False
    object Inner: TPanel
      Width = 30
      Height = 30
    end
  end
end
)";

struct TMenuForm {
  // Parts are looked up by name; dynamic_cast yields nullptr if a name is missing or has another
  // type. The destructor clears any popup hook a test set.
  TMenuForm() : form(MakeForm(MenuLayout)) {
    menu = dynamic_cast<TPopupMenu*>(form->FindComponent("Menu"));
    host = dynamic_cast<TPanel*>(form->FindComponent("Host"));
    inner = dynamic_cast<TPanel*>(form->FindComponent("Inner"));
    form->Show();
  }
  ~TMenuForm() { SetPopupMenuHook(nullptr); }
  TFormPtr<> form;
  TPopupMenu* menu;
  TPanel* host;
  TPanel* inner;
};

void SendContextMenu(TControl* control, QPoint pos) {
  // The event carries the position in widget coordinates and the same point in screen coordinates.
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, control->Widget()->mapToGlobal(pos));
  QApplication::sendEvent(control->Widget(), &event);
}

TEST(PopupMenu, LayoutBuildsTheItemsAndWritesThemBack) {
  TMenuForm f;
  ASSERT_NE(f.menu, nullptr);
  ASSERT_EQ(f.menu->Count(), 3);
  EXPECT_EQ(f.menu->Items(0)->Caption(), "&Play");
  EXPECT_FALSE(f.menu->Items(2)->Enabled());
  EXPECT_TRUE(f.menu->AutoPopup());
  EXPECT_EQ(f.host->PopupMenu(), f.menu);
  // The menu has three items, so index 3 is out of range and throws EListError.
  EXPECT_THROW(f.menu->Items(3), EListError);

  // Writing the form, reading it back and writing it again must give the same text.
  const std::string written = WriteComponentResource(f.form.get());
  auto copy = MakeForm(written);
  EXPECT_EQ(WriteComponentResource(copy.get()), written);
  EXPECT_NE(written.find("PopupMenu = Menu"), std::string::npos);
  EXPECT_NE(written.find("Ctl3D = False"), std::string::npos);
}

TEST(PopupMenu, ContextRequestOpensItAtThePointerAndClicksTheChoice) {
  TMenuForm f;
  std::vector<std::string> clicks;
  for (std::int32_t i = 0; i < f.menu->Count(); ++i)
    f.menu->Items(i)->OnClick = [&clicks](TObject* sender) {
      clicks.push_back(static_cast<TMenuItem*>(sender)->Name());
    };
  TPoint shownAt{-1, -1};
  std::int32_t choice = 0;
  // The hook records the screen point the menu opened at and returns Items(choice) as the picked
  // item.
  SetPopupMenuHook([&](TPopupMenu* menu, std::int32_t x, std::int32_t y) {
    shownAt = Point(x, y);
    return menu->Items(choice);
  });

  SendContextMenu(f.inner, QPoint(5, 6));
  // Inner has no PopupMenu of its own, so the host's menu opens at inner's (5, 6) in screen
  // coordinates, and PopupComponent is the host.
  EXPECT_EQ(shownAt, f.inner->ClientToScreen(Point(5, 6))) << "a child without a menu passes the request up";
  EXPECT_EQ(clicks, std::vector<std::string>{"PlayItem"});
  EXPECT_EQ(f.menu->PopupComponent(), f.host);

  choice = 2;
  SendContextMenu(f.host, QPoint(1, 1));
  // Items(2) is StopItem, which the layout disables.
  EXPECT_EQ(clicks.size(), 1u) << "a disabled item does not click";

  // With AutoPopup off, a context request opens nothing; an explicit Popup(3, 4) still goes
  // through the hook at those coordinates and clicks PlayItem.
  f.menu->SetAutoPopup(false);
  shownAt = Point(-1, -1);
  SendContextMenu(f.host, QPoint(1, 1));
  EXPECT_EQ(shownAt, Point(-1, -1)) << "without AutoPopup only Popup opens it";
  choice = 0;
  f.menu->Popup(3, 4);
  EXPECT_EQ(shownAt, Point(3, 4));
  EXPECT_EQ(clicks.size(), 2u);
}

TEST(PopupMenu, ItemsAndLinksSurviveEitherSideGoingFirst) {
  TMenuForm f;
  // Deleting the separator item drops the count from 3 to 2.
  delete f.menu->Items(1);
  EXPECT_EQ(f.menu->Count(), 2);
  // Deleting the menu clears the host's link to it. PlayItem can still be found on the form, with
  // its Menu() now nullptr.
  delete f.menu;
  EXPECT_EQ(f.host->PopupMenu(), nullptr);
  auto* item = dynamic_cast<TMenuItem*>(f.form->FindComponent("PlayItem"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Menu(), nullptr);
}

// ---- Ctl3D ----------------------------------------------------------------------------------

TEST(Ctl3D, FollowsTheParentUntilSetItself) {
  TMenuForm f;
  // The layout sets Ctl3D = False on Host only; Inner takes that value while ParentCtl3D is on.
  EXPECT_FALSE(f.host->Ctl3D());
  EXPECT_FALSE(f.inner->Ctl3D()) << "taken from the parent";
  EXPECT_TRUE(f.inner->ParentCtl3D());
  // Setting Ctl3D directly turns ParentCtl3D off.
  f.inner->SetCtl3D(true);
  EXPECT_FALSE(f.inner->ParentCtl3D());
  // Turning ParentCtl3D back on takes the host's false again, and a later change on the host
  // reaches the inner panel.
  f.inner->SetParentCtl3D(true);
  EXPECT_FALSE(f.inner->Ctl3D());
  f.host->SetCtl3D(true);
  EXPECT_TRUE(f.inner->Ctl3D());
}

} // namespace
