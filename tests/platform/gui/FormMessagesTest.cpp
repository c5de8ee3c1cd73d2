// A form's Qt events as window messages: what a form's window procedure
// sees and stops, Perform reaching a control as the event would, and the
// application-wide mouse hook.
#include "ControlTestSupport.h"

#include "platform/gui/FormMessages.h"
#include "platform/gui/StdCtrls.h"

#include <QCloseEvent>
#include <QResizeEvent>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace controltest;

namespace {

// Compares only the message number and its two parameters, so the fourth field, which the recorder
// fills with 0, never affects a match.
bool operator==(const TMessage& a, const TMessage& b) {
  return a.Msg == b.Msg && a.WParam == b.WParam && a.LParam == b.LParam;
}

// Renders each message as "msg/wparam/lparam " so a mismatch prints readably and a single message
// can be searched for as text, as the WM_CHAR check below does.
std::string Describe(const std::vector<TMessage>& messages) {
  std::string text;
  for (const TMessage& m : messages)
    text += std::to_string(m.Msg) + "/" + std::to_string(m.WParam) + "/" + std::to_string(m.LParam) + " ";
  return text;
}

// A window procedure in front of the form's own: records each message and
// passes it on unless Consume says otherwise.
struct TRecorder {
  // The form's handle from FormHandle, used both to install the recorder and to put Previous back.
  HWND Handle = 0;
  // The procedure that was in place before. Messages that are not consumed go on to it, and the
  // destructor reinstalls it, so recorders on the same form must end in reverse order of creation.
  WNDPROC Previous;
  std::vector<TMessage> Seen;
  // By default nothing is consumed.
  std::function<bool(const TMessage&)> Consume = [](const TMessage&) { return false; };
  // Runs once the rest of the chain has returned, and never for a consumed message.
  std::function<void(const TMessage&)> After = [](const TMessage&) {};

  explicit TRecorder(TCustomForm* form) : Handle(FormHandle(form)) {
    // The installed lambda captures this, so the recorder must stay where it is for as long as it
    // is installed.
    Previous = SetWindowProc(Handle, std::make_shared<const TWindowProc>(
                                         [this](HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
                                           const TMessage m{msg, wParam, lParam, 0};
                                           Seen.push_back(m);
                                           // A consumed message returns 0 at once without calling
                                           // Previous, so the form's own procedure never sees it.
                                           if (Consume(m)) return LRESULT{0};
                                           const LRESULT result = CallWindowProc(Previous, wnd, msg, wParam, lParam);
                                           // Runs after CallWindowProc, so its log entry marks the
                                           // point where the form's handling down the chain has
                                           // already finished.
                                           After(m);
                                           return result;
                                         }));
  }
  ~TRecorder() { SetWindowProc(Handle, Previous); }
};

// Packs a client point into an LParam the way mouse messages carry it.
LPARAM At(int x, int y) { return PointToLParam(Point(x, y)); }

TEST(FormMessages, PointsPackIntoSigned16BitHalves) {
  // The round trips include both 16-bit extremes and negative values.
  for (const TPoint p : {Point(0, 0), Point(5, 7), Point(-3, 40), Point(32767, -32768), Point(-1, -1)})
    EXPECT_EQ(LParamToPoint(PointToLParam(p)), p);
  // X goes into the low 16 bits and Y into the high 16 bits: 5 | (7 << 16) is 458757.
  EXPECT_EQ(PointToLParam(Point(5, 7)), 5 | (7 << 16));
  // -1 fills only the low half with ones (0xFFFF) without spreading its sign into Y.
  EXPECT_EQ(PointToLParam(Point(-1, 0)), 0xFFFF);
}

TEST(FormMessages, QtEventsOfTheFormReachItsWindowProcedureWithClassicNumbers) {
  auto form = MakeForm("object TForm\n  Width = 200\n  Height = 120\nend\n");
  form->Show();
  TRecorder recorder(form.get());
  struct TCase {
    const char* Name;
    std::function<void()> Send;
    std::vector<TMessage> Expected;
  };
  // Mouse messages carry the MK_ flags of the buttons and modifiers held after the event, so a
  // release has WParam 0. A key press gives WM_KEYDOWN with the virtual key ('A' for Qt::Key_A)
  // and LParam 1, a repeat count of one. WM_CHAR follows with the typed character ('a'), and
  // WM_KEYUP adds the classic bits 30 and 31 to its LParam. Keys without a character, such as
  // Key_Left, send no WM_CHAR.
  const std::vector<TCase> cases = {
      {"left press with Shift",
       [&] { SendMouse(form.get(), QEvent::MouseButtonPress, {5, 7}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier); },
       {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(5, 7)}}},
      {"move holding left with Ctrl",
       [&] { SendMouse(form.get(), QEvent::MouseMove, {9, 3}, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier); },
       {{WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, At(9, 3)}}},
      {"left release", [&] { Release(form.get(), {9, 3}); }, {{WM_LBUTTONUP, 0, At(9, 3)}}},
      {"left double click",
       [&] { SendMouse(form.get(), QEvent::MouseButtonDblClick, {1, 2}, Qt::LeftButton, Qt::LeftButton); },
       {{WM_LBUTTONDBLCLK, MK_LBUTTON, At(1, 2)}}},
      {"right press, release and double click",
       [&] {
         // The right button maps to the R messages and MK_RBUTTON in the same way.
         Press(form.get(), {4, 4}, Qt::RightButton);
         Release(form.get(), {4, 4}, Qt::RightButton);
         SendMouse(form.get(), QEvent::MouseButtonDblClick, {4, 4}, Qt::RightButton, Qt::RightButton);
       },
       {{WM_RBUTTONDOWN, MK_RBUTTON, At(4, 4)}, {WM_RBUTTONUP, 0, At(4, 4)}, {WM_RBUTTONDBLCLK, MK_RBUTTON, At(4, 4)}}},
      {"a typing key", [&] { KeyStroke(form.get(), Qt::Key_A, "a"); },
       {{WM_KEYDOWN, 'A', 1}, {WM_CHAR, 'a', 1}, {WM_KEYUP, 'A', LPARAM{1} | (LPARAM{3} << 30)}}},
      {"a key without character", [&] { KeyStroke(form.get(), Qt::Key_Left); },
       {{WM_KEYDOWN, VK_LEFT, 1}, {WM_KEYUP, VK_LEFT, LPARAM{1} | (LPARAM{3} << 30)}}},
      {"resize",
       [&] {
         // WM_SIZE packs the new client size like a point, with width 150 in the low half and
         // height 90 in the high half.
         QResizeEvent event(QSize(150, 90), QSize(200, 120));
         QApplication::sendEvent(form->Widget(), &event);
       },
       {{WM_SIZE, SIZE_RESTORED, At(150, 90)}}},
      {"activation",
       [&] {
         // Activation carries only WA_ACTIVE or WA_INACTIVE in WParam, with LParam 0.
         QEvent on(QEvent::WindowActivate), off(QEvent::WindowDeactivate);
         QApplication::sendEvent(form->Widget(), &on);
         QApplication::sendEvent(form->Widget(), &off);
       },
       {{WM_ACTIVATE, WA_ACTIVE, 0}, {WM_ACTIVATE, WA_INACTIVE, 0}}},
  };
  for (const TCase& c : cases) {
    // Seen is cleared so each case is compared only with the messages it caused.
    recorder.Seen.clear();
    c.Send();
    EXPECT_EQ(Describe(recorder.Seen), Describe(c.Expected)) << c.Name;
  }
}

TEST(FormMessages, ConsumedMessagesStopTheEventAndPassedOnesReachTheFormFirst) {
  // KeyPreview makes the form's own key handlers run for the keys sent to it.
  auto form = MakeForm("object TForm\n  Width = 200\n  Height = 120\n  KeyPreview = True\nend\n");
  form->Show();
  std::vector<std::string> log;
  form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, std::int32_t x, std::int32_t y) {
    log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
  };
  form->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) { log.push_back("key " + std::to_string(key)); };
  form->OnKeyPress = [&](TObject*, char32_t& key) { log.push_back("char " + std::to_string(key)); };
  TRecorder recorder(form.get());
  recorder.After = [&](const TMessage& m) { log.push_back("after " + std::to_string(m.Msg)); };

  // "down" is logged before "after", so for the mouse the form's own handling happens inside the
  // CallWindowProc down the chain.
  Press(form.get(), {6, 8});
  EXPECT_EQ(log, (std::vector<std::string>{"down 6,8", "after " + std::to_string(WM_LBUTTONDOWN)}))
      << "the form handles the event inside the call down the chain";

  log.clear();
  // From here on, presses and characters are stopped at the recorder.
  recorder.Consume = [](const TMessage& m) { return m.Msg == WM_LBUTTONDOWN || m.Msg == WM_CHAR; };
  Press(form.get(), {6, 8});
  EXPECT_TRUE(log.empty()) << "a consumed press never reaches the form";

  KeyStroke(form.get(), Qt::Key_B, "b");
  // So the "after" entry for WM_KEYDOWN precedes "key 66", 66 being the virtual key of B. Nothing
  // logs the key-up itself, since the form has no OnKeyUp.
  EXPECT_EQ(log, (std::vector<std::string>{"after " + std::to_string(WM_KEYDOWN), "key 66",
                                           "after " + std::to_string(WM_KEYUP)}))
      << "the key goes on, once the chain is done, without the character that was consumed";

  log.clear();
  // Consuming WM_KEYDOWN also suppresses the character. 99 is 'c', so the search for a WM_CHAR
  // carrying 99 must fail, and the form's OnKeyDown never runs.
  recorder.Consume = [](const TMessage& m) { return m.Msg == WM_KEYDOWN; };
  KeyStroke(form.get(), Qt::Key_C, "c");
  EXPECT_EQ(Describe(recorder.Seen).find(std::to_string(WM_CHAR) + "/99/"), std::string::npos)
      << "no WM_CHAR after its WM_KEYDOWN was consumed";
  EXPECT_EQ(log, (std::vector<std::string>{"after " + std::to_string(WM_KEYUP)}));
}

TEST(FormMessages, SendMessageToTheFormHandleRunsTheChainAndTheFormsOwnHandling) {
  auto form = MakeForm("object TForm\n  Width = 200\n  Height = 120\nend\n");
  form->Show();
  std::vector<TPoint> downs;
  form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, std::int32_t x, std::int32_t y) {
    downs.push_back(Point(x, y));
  };
  // The handle is made once per form and returned again on each call.
  const HWND handle = FormHandle(form.get());
  EXPECT_EQ(FormHandle(form.get()), handle) << "one handle per form";
  TRecorder recorder(form.get());
  // SendMessage runs the recorder first and then the form's own procedure, which turns the press
  // into OnMouseDown at 12,3.
  SendMessage(handle, WM_LBUTTONDOWN, MK_LBUTTON, At(12, 3));
  EXPECT_EQ(Describe(recorder.Seen), Describe({{WM_LBUTTONDOWN, MK_LBUTTON, At(12, 3)}}));
  EXPECT_EQ(downs, std::vector<TPoint>{Point(12, 3)});
}

TEST(FormMessages, TheWindowProcedureApiRefusesUnknownHandles) {
  const auto proc = std::make_shared<const TWindowProc>([](HWND, std::uint32_t, WPARAM, LPARAM) { return 5; });
  // A null form has handle 0, and handle 0 is unknown: GetWindowProc returns nullptr, and
  // SetWindowProc installs nothing and returns nullptr.
  EXPECT_EQ(FormHandle(nullptr), 0u);
  EXPECT_EQ(GetWindowProc(0), nullptr);
  EXPECT_EQ(SetWindowProc(0, proc), nullptr);
  // CallWindowProc needs no known handle: a null procedure yields 0, and a given one is simply
  // called, returning its 5.
  EXPECT_EQ(CallWindowProc(nullptr, 0, WM_PAINT, 0, 0), 0);
  EXPECT_EQ(CallWindowProc(proc, 0, WM_PAINT, 0, 0), 5);

  HWND handle = 0;
  {
    auto form = MakeForm("object TForm\nend\n");
    handle = FormHandle(form.get());
    // A live form starts with its own procedure installed.
    const WNDPROC own = GetWindowProc(handle);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(SetWindowProc(handle, nullptr), nullptr) << "a null procedure is not installed";
    // SetWindowProc returns the procedure it replaces, so installing proc and then own again is a
    // round trip.
    EXPECT_EQ(SetWindowProc(handle, proc), own);
    EXPECT_EQ(SetWindowProc(handle, own), proc);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(GetWindowProc(handle), nullptr) << "the handle goes with the form";
}

// A windowless control that logs what reaches it.
class TProbe : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;
  // One line per overridden handler call, in the order the control received them.
  std::vector<std::string> Log;

protected:
  void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override {
    Log.push_back(Event("down", button, shift, x, y));
  }
  void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override {
    Log.push_back(Event("up", button, shift, x, y));
  }
  void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) override {
    // Moves are logged as mbLeft so they never carry the R marker; held buttons appear only
    // through shift.
    Log.push_back(Event("move", mbLeft, shift, x, y));
  }
  void Click() override { Log.push_back("click"); }
  void DblClick() override { Log.push_back("dblclick"); }

private:
  // Produces text such as "down R -2,50" or "move 3,4 shift left": the event, R for the right
  // button, the coordinates, then shift, ctrl and left for the held states.
  static std::string Event(const char* what, TMouseButton button, TShiftState shift, int x, int y) {
    std::string text = std::string(what) + (button == mbRight ? " R" : "") + " " + std::to_string(x) + "," +
                       std::to_string(y);
    if (shift.Contains(ssShift)) text += " shift";
    if (shift.Contains(ssCtrl)) text += " ctrl";
    if (shift.Contains(ssLeft)) text += " left";
    return text;
  }
};

TEST(FormMessages, PerformReachesAControlAsTheQtEventWould) {
  auto form = MakeForm("object TForm\n  Width = 200\n  Height = 120\nend\n");
  form->Show();
  auto* probe = new TProbe(form.get());
  probe->SetParent(form.get());
  // The probe covers 10,10 to 60,50 on the form, and Perform coordinates are the probe's own
  // client coordinates.
  probe->SetBounds(10, 10, 50, 40);
  struct TCase {
    std::uint32_t Msg;
    WPARAM WParam;
    LPARAM LParam;
    std::vector<std::string> Expected;
  };
  // A left release inside the probe gives "click" before "up", while one at 70,7, beyond the
  // 50-pixel width, gives no click. A right press at -2,50, outside the probe, still arrives. A
  // double-click message gives "dblclick" first, then the down it also carries.
  const std::vector<TCase> cases = {
      {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(3, 4), {"move 3,4 shift left"}},
      {WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, At(3, 4), {"down 3,4 ctrl left"}},
      {WM_LBUTTONUP, 0, At(3, 4), {"click", "up 3,4"}},
      {WM_RBUTTONDOWN, MK_RBUTTON, At(-2, 50), {"down R -2,50"}},
      {WM_RBUTTONUP, 0, At(-2, 50), {"up R -2,50"}},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, At(7, 7), {"dblclick", "down 7,7 left"}},
      {WM_LBUTTONUP, 0, At(70, 7), {"up 70,7"}},
  };
  for (const TCase& c : cases) {
    probe->Log.clear();
    // Perform returns 0 for each of these mouse messages.
    EXPECT_EQ(probe->Perform(c.Msg, c.WParam, c.LParam), 0);
    EXPECT_EQ(probe->Log, c.Expected) << "message " << c.Msg;
  }
}

TEST(FormMessages, PerformedKeysCloseAndFocusReachTheForm) {
  auto form = MakeForm("object TForm\n  KeyPreview = True\nend\n");
  form->Show();
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  std::vector<std::string> log;
  form->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) { log.push_back("down " + std::to_string(key)); };
  form->OnKeyUp = [&](TObject*, std::uint16_t& key, TShiftState) { log.push_back("up " + std::to_string(key)); };
  form->OnKeyPress = [&](TObject*, char32_t& key) { log.push_back("char " + std::to_string(key)); };
  form->OnClose = [&](TObject*, TCloseAction& action) {
    log.push_back("close");
    // caNone keeps the form open after WM_CLOSE so the rest of the test can still use it.
    action = caNone;
  };
  edit->OnEnter = [&](TObject*) { log.push_back("enter"); };

  TRecorder recorder(form.get());
  // Each call goes straight to the form's handling: VK_RETURN logs as 13, 'x' as 120 and 'Q' as
  // 81, and WM_CLOSE runs OnClose.
  form->Perform(WM_KEYDOWN, VK_RETURN, 1);
  form->Perform(WM_CHAR, 'x', 1);
  form->Perform(WM_KEYUP, 'Q', 1);
  form->Perform(WM_CLOSE, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"down 13", "char 120", "up 81", "close"}));
  EXPECT_TRUE(recorder.Seen.empty()) << "a direct call passes no window procedure";

  log.clear();
  // WM_SETFOCUS performed on the edit runs its OnEnter, as a real focus change would.
  edit->Perform(WM_SETFOCUS, 0, 0);
  EXPECT_EQ(log, std::vector<std::string>{"enter"});
  EXPECT_EQ(form->Perform(0x0084, 0, 0), 0) << "non-client messages have no source and do nothing";
}

TEST(FormMessages, TheApplicationHookSeesEveryControlsMouseInClientCoordinates) {
  auto form = MakeForm("object TForm\n  Width = 200\n  Height = 120\nend\n");
  form->Show();
  auto* probe = new TProbe(form.get());
  probe->SetParent(form.get());
  probe->SetBounds(10, 10, 50, 40);
  struct TSeen {
    TControl* Control;
    TMessage Message;
  };
  std::vector<TSeen> seen;
  std::vector<std::size_t> handledBefore;
  // Each hook call also records how many entries the probe had logged at that moment, which shows
  // whether the hook ran before delivery.
  const std::uint64_t id = AddApplicationMessageHook([&](TControl* control, const TMessage& message) {
    seen.push_back({control, message});
    handledBefore.push_back(probe->Log.size());
  });
  // The press lands on the probe and is reported for it at 4,5 in its own coordinates. The move
  // lands on the form and is reported for the form with WParam 0, since no button is held.
  Press(probe, {4, 5});
  MoveTo(form.get(), {30, 2});
  // A direct Perform bypasses the hook, so it adds no third entry.
  probe->Perform(WM_LBUTTONUP, 0, At(4, 5));
  ASSERT_EQ(seen.size(), 2u) << "a direct call is not a message the hook sees";
  EXPECT_EQ(seen[0].Control, probe);
  EXPECT_TRUE(seen[0].Message == (TMessage{WM_LBUTTONDOWN, MK_LBUTTON, At(4, 5)}));
  EXPECT_EQ(seen[1].Control, form.get());
  EXPECT_TRUE(seen[1].Message == (TMessage{WM_MOUSEMOVE, 0, At(30, 2)}));
  EXPECT_EQ(handledBefore.front(), 0u) << "the hook runs before delivery";
  EXPECT_EQ(probe->Log.front(), "down 4,5 left");

  // Removing the same id twice raises nothing, and afterwards a new press no longer reaches the
  // hook.
  RemoveApplicationMessageHook(id);
  RemoveApplicationMessageHook(id);
  Press(probe, {4, 5});
  EXPECT_EQ(seen.size(), 2u);
}

} // namespace
