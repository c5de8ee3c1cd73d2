// Window-procedure hooks on a form: the chain, newest first, splicing out
// of it in any order, consuming messages, and the owner check.
#include "controls/KoWndProc.h"

#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using controltest::MakeForm;
using controltest::Press;

// A hook that writes its name to a shared log and consumes the messages
// numbered Consume.
class TLoggingHook : public TKoWndProcComponent {
public:
  // The log is held by reference and shared by every hook on one THookedForm, which is how the
  // tests see the order in which hooks ran.
  TLoggingHook(TComponent* owner, std::string name, std::vector<std::string>& log)
      : TKoWndProcComponent(owner), FName(std::move(name)), FLog(log) {}
  // Zero matches no mouse press, so by default every message is passed on.
  std::uint32_t Consume = 0;
  using TKoWndProcComponent::DefaultWndProc;

protected:
  void WndProc(TMessage& message) override {
    // Only left-button presses are logged; every other message goes straight on down the chain.
    if (message.Msg != WM_LBUTTONDOWN) return TKoWndProcComponent::WndProc(message);
    FLog.push_back(FName);
    // Skipping the base call is how a hook consumes a message: older hooks and the form then never
    // see it.
    if (message.Msg != Consume) TKoWndProcComponent::WndProc(message);
  }

private:
  std::string FName;
  std::vector<std::string>& FLog;
};

struct THookedForm {
  controltest::TFormPtr<> Form = MakeForm("object TForm\n  Width = 200\n  Height = 120\nend\n");
  std::vector<std::string> Log;
  WNDPROC Own;

  THookedForm() {
    Form->Show();
    Form->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
      Log.push_back("form");
    };
    // Own is read after Show, once the form has a window. Every test expects this procedure back
    // once all hooks are gone.
    Own = GetWindowProc(FormHandle(Form.get()));
  }
  // Hooks are owned by the form, so any hook a test does not delete is freed with the form.
  TLoggingHook* Add(const std::string& name) { return new TLoggingHook(Form.get(), name, Log); }
  std::vector<std::string> Click() {
    // The log is cleared first, so each result holds only the calls made by one press.
    Log.clear();
    Press(Form.get(), {5, 5});
    return Log;
  }
  WNDPROC Installed() const { return GetWindowProc(FormHandle(Form.get())); }
};

using TLog = std::vector<std::string>;

TEST(KoWndProc, HooksChainNewestFirstAndSpliceOutInEitherOrder) {
  THookedForm f;
  TLoggingHook* a = f.Add("A");
  TLoggingHook* b = f.Add("B");
  EXPECT_EQ(f.Click(), TLog{"form"});
  a->Hook();
  b->Hook();
  EXPECT_TRUE(a->Hooked() && b->Hooked());
  // A hooked component has a nonzero Handle, which goes back to 0 once it is unhooked.
  EXPECT_NE(a->Handle(), 0u);
  EXPECT_EQ(f.Click(), (TLog{"B", "A", "form"}));

  // Unhooking A, which is not the outermost hook, splices it out of the chain without changing the
  // window's installed procedure.
  const WNDPROC outermost = f.Installed();
  a->Unhook();
  EXPECT_EQ(f.Installed(), outermost) << "B stays installed";
  EXPECT_EQ(f.Click(), (TLog{"B", "form"})) << "B passes straight to the form";
  EXPECT_EQ(a->Handle(), 0u);
  b->Unhook();
  EXPECT_EQ(f.Installed(), f.Own) << "the form's own procedure is back";
  EXPECT_EQ(f.Click(), TLog{"form"});

  a->Hook();
  b->Hook();
  b->Unhook();
  EXPECT_EQ(f.Click(), (TLog{"A", "form"})) << "unhooking the outermost reinstates the one before";
  a->Unhook();
  EXPECT_EQ(f.Installed(), f.Own);
}

TEST(KoWndProc, HookingTwiceInstallsOnceAndUnhookingTwiceDoesNothing) {
  THookedForm f;
  TLoggingHook* a = f.Add("A");
  a->Hook();
  a->Hook();
  EXPECT_EQ(f.Click(), (TLog{"A", "form"}));
  a->Unhook();
  a->Unhook();
  EXPECT_FALSE(a->Hooked());
  EXPECT_EQ(f.Installed(), f.Own);
  EXPECT_EQ(f.Click(), TLog{"form"});
  // Once unhooked, DefaultWndProc passes nothing on and returns 0, so the log keeps only the entry
  // from the earlier click.
  EXPECT_EQ(a->DefaultWndProc(WM_LBUTTONDOWN, MK_LBUTTON, 0), 0) << "unhooked, nothing is passed on";
  EXPECT_EQ(f.Log, TLog{"form"});
}

TEST(KoWndProc, AMessageNotPassedOnStops) {
  THookedForm f;
  TLoggingHook* a = f.Add("A");
  TLoggingHook* b = f.Add("B");
  a->Hook();
  b->Hook();
  a->Consume = WM_LBUTTONDOWN;
  EXPECT_EQ(f.Click(), (TLog{"B", "A"})) << "the form never sees it";
  b->Consume = WM_LBUTTONDOWN;
  EXPECT_EQ(f.Click(), TLog{"B"}) << "nor does the older hook";
  a->Consume = b->Consume = 0;
  EXPECT_EQ(f.Click(), (TLog{"B", "A", "form"}));
}

TEST(KoWndProc, AHookedComponentLeavesTheChainWhenFreed) {
  THookedForm f;
  TLoggingHook* a = f.Add("A");
  TLoggingHook* b = f.Add("B");
  a->Hook();
  b->Hook();
  // Deleting a hooked component takes it out of the chain, just as Unhook does.
  delete a;
  EXPECT_EQ(f.Click(), (TLog{"B", "form"}));
  delete b;
  EXPECT_EQ(f.Installed(), f.Own);
  EXPECT_EQ(f.Click(), TLog{"form"});
  // Components still hooked when their form goes are unhooked with it.
  f.Add("C")->Hook();
  f.Add("D")->Hook();
  // Resetting the form frees C and D while both are still hooked.
  f.Form.reset();
}

// A hook that leaves the chain from inside its own WndProc.
class TOneShotHook : public TKoWndProcComponent {
public:
  using TKoWndProcComponent::TKoWndProcComponent;
  int Seen = 0;

protected:
  void WndProc(TMessage& message) override {
    if (message.Msg == WM_LBUTTONDOWN) {
      ++Seen;
      // Unhook runs before the base WndProc, so the base call has nowhere left to pass the press,
      // and the form misses it.
      Unhook();
    }
    TKoWndProcComponent::WndProc(message);
  }
};

TEST(KoWndProc, AHookMayUnhookItselfWhileItRuns) {
  THookedForm f;
  auto* once = new TOneShotHook(f.Form.get());
  once->Hook();
  EXPECT_EQ(f.Click(), TLog{}) << "unhooked, it no longer passes the message on";
  EXPECT_EQ(f.Installed(), f.Own);
  EXPECT_EQ(f.Click(), TLog{"form"});
  EXPECT_EQ(once->Seen, 1);
}

TEST(KoWndProc, OnlyAFormMayOwnIt) {
  auto form = MakeForm("object TForm\nend\n");
  auto* panel = new TPanel(form.get());
  // A component with no owner of its own; used as an owner, the hook's constructor must refuse it,
  // as it refuses nullptr and the panel.
  TComponent plain(nullptr);
  std::vector<std::string> log;
  for (TComponent* owner : {static_cast<TComponent*>(nullptr), &plain, static_cast<TComponent*>(panel)}) {
    try {
      TLoggingHook hook(owner, "X", log);
      ADD_FAILURE() << "accepted a non-form owner";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Owner must be a Form");
    }
  }
  // The form still owns just the panel.
  EXPECT_EQ(form->ComponentCount(), 1) << "the refused component left no trace";
}

} // namespace
