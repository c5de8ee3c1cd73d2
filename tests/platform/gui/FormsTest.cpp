/*
 * Tests forms built from textual layouts, checking both the framework's properties and the Qt
 * widgets beneath them. The areas covered are aligned nested panels, form creation and exception
 * routing through Application, closing, modal showing, focus and tab order, activation, placement
 * and window state. Each test makes its forms with MakeForm or Application->CreateForm and drives
 * them by calls such as Show, Close and SetBounds, or by sending Qt events. Where Qt acts later,
 * the test pumps the event loop with PumpUntil. Application, Screen, GCreateLog and
 * Application->OnException are shared by all tests, so a test clears the log before reading it and
 * resets OnException before it returns.
 */
#include "ControlTestSupport.h"

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/TypInfo.h"

#include "support/TestSupport.h"

#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace controltest;
using testsupport::PumpUntil;

namespace {

// ---- Creation order, OnCreate and the main form -----------------------------------------

std::vector<std::string> GCreateLog;

// A form whose handlers append to GCreateLog, so a test can see the order in which OnCreate and
// OnShow run and which form was main at the time.
class TRecordingForm : public TForm {
public:
  using TForm::TForm;
  void FormCreate(TObject*) {
    // The entry is "Name main" when this form is already main during its own OnCreate, "Name of
    // Other" when another form is main, and "Name of none" when there is no main form. For
    // example, the first CreateForm logs "First main", which shows that MainForm is set before
    // OnCreate runs.
    const TCustomForm* main = Application->MainForm();
    GCreateLog.push_back(Name() +
                         (main == this ? " main" : " of " + (main ? main->Name() : std::string("none"))));
  }
  void FormShow(TObject*) { GCreateLog.push_back(Name() + " shown"); }
  // Logs first and then throws, so a test can tell that the handler ran even though the exception
  // never reaches the test itself.
  void FailingCreate(TObject*) {
    GCreateLog.push_back(Name() + " failing");
    throw Exception("cannot create");
  }
};

// The immediately invoked lambda runs during static initialisation, before any test reads a
// layout. Layouts can then name TRecordingForm as a class and FormCreate, FormShow and
// FailingCreate as handlers by their strings.
const bool registered = [] {
  RegisterClassInfo<TRecordingForm, TForm>("TRecordingForm")
      .Method("FormCreate", &TRecordingForm::FormCreate)
      .Method("FormShow", &TRecordingForm::FormShow)
      .Method("FailingCreate", &TRecordingForm::FailingCreate);
  return true;
}();

// ---- A form built from a layout: nested panels aligned on every side ------------------

const char* const PanelsLayout = R"(object PanelsForm: TForm
  Left = 10
  Top = 20
  Width = 300
  Height = 200
  Color = clWhite
  object Header: TPanel
    Height = 40
    Align = alTop
    BevelOuter = bvNone
    Color = clRed
    object Badge: TPanel
      Width = 50
      Align = alLeft
      BevelOuter = bvNone
      Color = clYellow
    end
  end
  object Side: TPanel
    Width = 60
    Align = alLeft
    BevelOuter = bvNone
    Color = clLime
  end
  object Body: TPanel
    Align = alClient
    BorderWidth = 3
    Color = clBlue
    object BodyTop: TPanel
      Height = 10
      Align = alTop
      BevelOuter = bvNone
      Color = clFuchsia
    end
    object BodyRest: TPanel
      Align = alClient
      BevelOuter = bvNone
      Color = clAqua
    end
  end
  object Footer: TPanel
    Height = 30
    Align = alBottom
    BevelOuter = bvNone
    Color = clGray
  end
end
)";

// Looks a component up by name and casts it to TControl, giving nullptr when no component has that
// name or it is not a control.
TControl* Child(TComponent* form, const char* name) {
  return dynamic_cast<TControl*>(form->FindComponent(name));
}

// Worked numbers for the 300x200 client area. Header takes the top 40 rows and Footer the bottom
// 30, at y = 200 - 30 = 170. Side gets the 130 rows between them (200 - 40 - 30). Body takes the
// rest: x 60, width 300 - 60 = 240. Inside Body, the bevel (1) and the border (3) give an offset
// of 4 and an inner width of 240 - 8 = 232. BodyRest starts at y 4 + 10 = 14 and is 130 - 8 - 10 =
// 112 high.
TEST(FormLayout, AlignsNestedPanelsOnEverySide) {
  auto form = MakeForm(PanelsLayout);
  struct TCase {
    const char* Name;
    TRect Bounds;
  };
  // The footer comes last in the layout but bottoms are placed before the
  // left side; the body's children sit inside its raised bevel (1) and its
  // border (3).
  const TCase cases[] = {
      {"Header", Bounds(0, 0, 300, 40)},     {"Badge", Bounds(0, 0, 50, 40)},
      {"Footer", Bounds(0, 170, 300, 30)},   {"Side", Bounds(0, 40, 60, 130)},
      {"Body", Bounds(60, 40, 240, 130)},    {"BodyTop", Bounds(4, 4, 232, 10)},
      {"BodyRest", Bounds(4, 14, 232, 112)},
  };
  // The ASSERT ends the test before a missing control would be dereferenced, and streaming the
  // name shows which case failed.
  for (const TCase& c : cases) {
    TControl* control = Child(form.get(), c.Name);
    ASSERT_NE(control, nullptr) << c.Name;
    EXPECT_EQ(control->BoundsRect(), c.Bounds) << c.Name;
  }
  EXPECT_EQ(form->Left(), 10);
  EXPECT_EQ(form->Top(), 20);
}

// Samples pixels of the grabbed window against the layout's colours, with points taken from the
// bounds in the previous test.
TEST(FormLayout, ShowsEachPanelInItsColour) {
  auto form = MakeForm(PanelsLayout);
  form->Show();
  const QImage image = Grab(form.get());
  ASSERT_EQ(image.width(), 300);
  struct TCase {
    int X, Y;
    TColor Expected;
  };
  // Body sits at 60,40, so 62,42 lies two pixels in: past the 1-pixel bevel, inside the 3-pixel
  // blue border. 60,40 is the bevel's top-left corner. 299,169 is its bottom-right corner, since
  // 60 + 240 - 1 = 299 and 40 + 130 - 1 = 169.
  const TCase cases[] = {
      {150, 20, clRed},     {25, 20, clYellow}, {30, 100, clLime}, {150, 185, clGray},
      {120, 50, clFuchsia}, {150, 120, clAqua}, {62, 42, clBlue}, // the border inside the bevel
      {60, 40, clWhite},                                          // raised bevel: highlight top left
      {299, 169, clGray},                                         // and shadow bottom right
  };
  for (const TCase& c : cases) EXPECT_EQ(PixelOf(image, c.X, c.Y), c.Expected) << "at " << c.X << "," << c.Y;
}

// Worked numbers at 400x300. Footer moves to y 300 - 30 = 270. Body grows to 400 - 60 = 340 by 300
// - 40 - 30 = 230. BodyRest becomes 340 - 8 = 332 wide and 230 - 8 - 10 = 212 high.
TEST(FormLayout, ResizingTheFormRealignsTheChildren) {
  auto form = MakeForm(PanelsLayout);
  form->SetBounds(form->Left(), form->Top(), 400, 300);
  EXPECT_EQ(Child(form.get(), "Footer")->BoundsRect(), Bounds(0, 270, 400, 30));
  EXPECT_EQ(Child(form.get(), "Body")->BoundsRect(), Bounds(60, 40, 340, 230));
  EXPECT_EQ(Child(form.get(), "BodyRest")->BoundsRect(), Bounds(4, 14, 332, 212));
}

// Writes the form back out as a layout, reads that text into a fresh form, and requires that
// writing the copy gives the identical text.
TEST(FormLayout, WrittenLayoutReadsBackTheSameForm) {
  auto form = MakeForm(PanelsLayout);
  const std::string written = WriteComponentResource(form.get());
  // The original is destroyed before the copy is read, so the copy is built while no other form of
  // that name exists.
  form.reset();
  auto copy = MakeForm(written);
  EXPECT_EQ(WriteComponentResource(copy.get()), written);
  EXPECT_EQ(Child(copy.get(), "BodyRest")->BoundsRect(), Bounds(4, 14, 232, 112));
  EXPECT_EQ(Child(copy.get(), "Badge")->Parent(), Child(copy.get(), "Header"));
  EXPECT_EQ(Child(copy.get(), "Body")->Color(), clBlue);
  // The written layout must not mention ParentFont, even though the form was read and written with
  // default fonts.
  EXPECT_EQ(written.find("ParentFont"), std::string::npos) << written;
}

// With Visible = True in the layout, the form shows during its making. The log requires OnCreate
// before OnShow, and "of none" shows that MakeForm does not make the form main. ActiveControl
// names a child that is declared after it, so Inner must already exist when the form checks its
// active control.
TEST(FormLayout, VisibleFormsShowAfterOnCreateWithTheirActiveControl) {
  GCreateLog.clear();
  auto form = MakeForm<TRecordingForm>(R"(object Shown: TRecordingForm
  Visible = True
  ActiveControl = Inner
  OnCreate = FormCreate
  OnShow = FormShow
  object Inner: TPanel
  end
end
)");
  EXPECT_EQ(GCreateLog, (std::vector<std::string>{"Shown of none", "Shown shown"}));
  EXPECT_TRUE(form->Widget()->isVisible());
  EXPECT_EQ(form->ActiveControl(), form->FindComponent("Inner"));
}

// A property the class does not have makes reading fail with EReadError. The test then requires
// that the reference stays null and the screen's form count is unchanged.
TEST(FormLayout, BadLayoutRaisesAndLeavesNoForm) {
  const std::int32_t before = Screen->FormCount();
  TForm* form = nullptr;
  EXPECT_THROW(Application->CreateForm(form, "object F: TForm\n  Nonsense = 1\nend\n"), EReadError);
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(Screen->FormCount(), before);
}

// Builds a minimal layout. For example, ("Broken", "FailingCreate") gives "object Broken:
// TRecordingForm\n  OnCreate = FailingCreate\nend\n".
std::string RecordingLayout(const std::string& name, const std::string& handler = "FormCreate") {
  return "object " + name + ": TRecordingForm\n  OnCreate = " + handler + "\nend\n";
}

// Requires that no earlier test left a main form behind, since the first form created here must
// become main.
TEST(Application, CreateFormRunsOnCreateInsideAndTheFirstFormIsMain) {
  ASSERT_EQ(Application->MainForm(), nullptr);
  GCreateLog.clear();
  TRecordingForm* first = nullptr;
  TRecordingForm* second = nullptr;
  Application->CreateForm(first, RecordingLayout("First"));
  EXPECT_EQ(GCreateLog, std::vector<std::string>{"First main"});
  Application->CreateForm(second, RecordingLayout("Second"));
  EXPECT_EQ(GCreateLog, (std::vector<std::string>{"First main", "Second of First"}));
  EXPECT_EQ(Application->MainForm(), first);
  EXPECT_EQ(second->Owner(), Application);
  // CreateForm does not show the form: Visible stays false without Visible = True in the layout.
  EXPECT_FALSE(first->Visible());

  // Second is freed before first, and freeing the main form must reset MainForm to nullptr.
  delete second;
  delete first;
  EXPECT_EQ(Application->MainForm(), nullptr);
}

// An exception thrown in OnCreate does not escape from making the form. It goes to OnException
// with the form as sender, and the form is still made with its name.
TEST(Application, ExceptionInOnCreateGoesToOnExceptionAndTheFormIsMade) {
  GCreateLog.clear();
  std::vector<std::string> reports;
  Application->OnException = [&](TObject* sender, const Exception& e) {
    reports.push_back(dynamic_cast<TComponent*>(sender)->Name() + ": " + e.Message());
  };
  auto form = MakeForm<TRecordingForm>(RecordingLayout("Broken", "FailingCreate"));
  // Reset before the checks, so no later test calls a handler that captured this test's local
  // reports vector.
  Application->OnException = nullptr;
  EXPECT_EQ(GCreateLog, std::vector<std::string>{"Broken failing"});
  EXPECT_EQ(reports, std::vector<std::string>{"Broken: cannot create"});
  EXPECT_EQ(form->Name(), "Broken");
}

// ---- Exceptions from handlers called by Qt ------------------------------------------------

TEST(Application, ExceptionInAClickHandlerReachesOnExceptionWithItsSender) {
  // Exceptions thrown by an OnClick that Qt dispatches must reach OnException with the clicked
  // panel as sender. They must not leave the event loop unable to deliver the next click.
  auto form = MakeForm("object ClickForm: TForm\n  Width = 200\n  Height = 100\nend\n");
  auto* faulty = new TPanel(form.get());
  faulty->SetName("Faulty");
  faulty->SetParent(form.get());
  faulty->OnClick = [](TObject*) { throw EListError("list index out of bounds"); };
  auto* healthy = new TPanel(form.get());
  healthy->SetName("Healthy");
  healthy->SetParent(form.get());
  // Healthy starts at x 100 so that a click at its own point 5,5 lands on it and not on Faulty.
  healthy->SetLeft(100);
  int healthyClicks = 0;
  healthy->OnClick = [&](TObject*) { ++healthyClicks; };

  std::vector<std::pair<TObject*, std::string>> reports;
  Application->OnException = [&](TObject* sender, const Exception& e) {
    reports.emplace_back(sender, e.Message());
  };
  form->Show();
  Click(faulty, QPoint(5, 5));
  Click(healthy, QPoint(5, 5));
  Application->OnException = nullptr;

  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, faulty);
  EXPECT_EQ(reports[0].second, "list index out of bounds");
  EXPECT_EQ(healthyClicks, 1);
}

// Exceptions that are not Exception reach OnException as one. A std::runtime_error keeps its
// what() text, and a thrown int becomes "Unknown exception". A null sender is passed through
// unchanged.
TEST(Application, ForeignExceptionsArriveAsExceptionsWithTheirText) {
  std::vector<std::string> reports;
  Application->OnException = [&](TObject* sender, const Exception& e) {
    reports.push_back((sender == nullptr ? "none: " : "sender: ") + e.Message());
  };
  Application->HandleException(nullptr, std::make_exception_ptr(std::runtime_error("disk on fire")));
  Application->HandleException(nullptr, std::make_exception_ptr(42));
  Application->OnException = nullptr;
  EXPECT_EQ(reports, (std::vector<std::string>{"none: disk on fire", "none: Unknown exception"}));
}

// ---- Closing --------------------------------------------------------------------------------

TEST(FormClose, RefusingOnCloseQueryKeepsTheFormOpen) {
  // While OnCloseQuery refuses, Close leaves the form and its widget visible and never calls
  // OnClose. Once it allows, the form hides and OnClose runs exactly once.
  auto form = MakeForm("object Closing: TForm\nend\n");
  bool allow = false;
  int closes = 0;
  form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = allow; };
  form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
  form->Show();
  form->Close();
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(form->Widget()->isVisible());
  EXPECT_EQ(closes, 0);

  allow = true;
  form->Close();
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->Widget()->isVisible());
  EXPECT_EQ(closes, 1);
}

// OnClose's action decides the outcome: caNone keeps the form shown, caHide hides it, and
// caMinimize keeps it visible but minimised.
TEST(FormClose, TheCloseActionDecidesWhatHappens) {
  struct TCase {
    TCloseAction Action;
    bool Visible;
    TWindowState State;
  };
  const TCase cases[] = {
      {caNone, true, wsNormal},
      {caHide, false, wsNormal},
      {caMinimize, true, wsMinimized},
  };
  for (const TCase& c : cases) {
    // Each case makes a new form, so the state left by one action does not carry into the next.
    auto form = MakeForm("object Acting: TForm\nend\n");
    form->OnClose = [&](TObject*, TCloseAction& action) { action = c.Action; };
    form->Show();
    form->Close();
    EXPECT_EQ(form->Visible(), c.Visible) << int(c.Action);
    EXPECT_EQ(form->WindowState(), c.State) << int(c.Action);
  }
}

// Made with new and AfterConstruction rather than MakeForm, because with caFree the framework
// frees the form itself and no smart pointer may also own it.
TEST(FormClose, CaFreeFreesTheFormAfterTheCurrentMessage) {
  TForm* form = new TForm(Application);
  form->AfterConstruction("object Freed: TForm\nend\n");
  const std::int32_t count = Screen->FormCount();
  form->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
  form->Show();
  form->Close();
  // The form must survive Close itself and only go once queued events run, which PumpUntil waits
  // for by watching the form count drop by one.
  EXPECT_EQ(Screen->FormCount(), count) << "freed before the message loop ran";
  EXPECT_TRUE(PumpUntil([&] { return Screen->FormCount() == count - 1; }));
}

// A close requested on the Qt widget, as the window manager would send it, also asks OnCloseQuery.
// QWidget::close returns false when the close is refused.
TEST(FormClose, TheWindowManagersCloseAsksTheForm) {
  auto form = MakeForm("object Asked: TForm\nend\n");
  int queries = 0;
  form->OnCloseQuery = [&](TObject*, bool& canClose) {
    ++queries;
    canClose = false;
  };
  form->Show();
  EXPECT_FALSE(form->Widget()->close());
  EXPECT_EQ(queries, 1);
  EXPECT_TRUE(form->Widget()->isVisible());
}

// ---- Modal forms ------------------------------------------------------------------------------

TEST(FormModal, ShowModalReturnsTheModalResult) {
  // ShowModal blocks in its own loop, so each case ends it from a timer. The timer fires 20 ms
  // later inside that loop, checks that the widget is shown, then either sets ModalResult or calls
  // Close. Close gives mrCancel. Afterwards the form must be hidden, no longer modal, and have run
  // OnShow exactly once.
  struct TCase {
    const char* What;
    std::function<void(TCustomForm*)> End;
    TModalResult Expected;
  };
  const TCase cases[] = {
      {"ModalResult set", [](TCustomForm* f) { f->SetModalResult(mrOk); }, mrOk},
      {"closed", [](TCustomForm* f) { f->Close(); }, mrCancel},
  };
  for (const TCase& c : cases) {
    auto form = MakeForm("object Dialog: TForm\nend\n");
    int shows = 0;
    form->OnShow = [&](TObject*) { ++shows; };
    TCustomForm* raw = form.get();
    // Capturing by reference holds, because the timer fires while ShowModal for this case is still
    // running.
    QTimer::singleShot(20, [&] {
      EXPECT_TRUE(raw->Widget()->isVisible());
      c.End(raw);
    });
    EXPECT_EQ(form->ShowModal(), c.Expected) << c.What;
    EXPECT_FALSE(form->Visible()) << c.What;
    EXPECT_FALSE(form->Modal()) << c.What;
    EXPECT_EQ(shows, 1) << c.What;
  }
}

// Setting ModalResult goes through OnClose. At 10 ms mrOk is set, and the first OnClose refuses
// with caNone and queues mrYes. The second OnClose accepts, so ShowModal returns mrYes after two
// calls.
TEST(FormModal, OnCloseWithCaNoneKeepsTheModalFormRunning) {
  auto form = MakeForm("object Stubborn: TForm\nend\n");
  int refusals = 0;
  TCustomForm* raw = form.get();
  form->OnClose = [&](TObject*, TCloseAction& action) {
    // The counter counts every call, and only the first call, when it was still 0, refuses.
    if (refusals++ != 0) return;
    action = caNone;
    // The second request comes only after the refusal, so the two can never
    // land in the same pass of the loop.
    QTimer::singleShot(0, [raw] { raw->SetModalResult(mrYes); });
  };
  QTimer::singleShot(10, [raw] { raw->SetModalResult(mrOk); });
  EXPECT_EQ(form->ShowModal(), mrYes);
  EXPECT_EQ(refusals, 2);
}

// ShowModal on a form that is already visible raises EInvalidOperation instead of running a modal
// loop.
TEST(FormModal, AVisibleFormCannotBeShownModal) {
  auto form = MakeForm("object Shown: TForm\nend\n");
  form->Show();
  EXPECT_THROW(form->ShowModal(), EInvalidOperation);
}

// ---- Focus ----------------------------------------------------------------------------------

TEST(FormFocus, ActiveControlMustBeAbleToTakeTheFocus) {
  // A hidden control cannot take the focus, so setting it raises EInvalidOperation and leaves the
  // previous active control in place. nullptr clears the active control.
  auto form = MakeForm("object Focusing: TForm\nend\n");
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  auto* hidden = new TPanel(form.get());
  hidden->SetParent(form.get());
  hidden->SetVisible(false);
  form->Show();
  form->SetActiveControl(panel);
  EXPECT_EQ(form->ActiveControl(), panel);
  EXPECT_THROW(form->SetActiveControl(hidden), EInvalidOperation);
  EXPECT_EQ(form->ActiveControl(), panel);
  form->SetActiveControl(nullptr);
  EXPECT_EQ(form->ActiveControl(), nullptr);
}

// Deleting the outer panel frees the inner one it parents, and the form must then report no active
// control rather than a dangling pointer.
TEST(FormFocus, FreeingTheActiveControlClearsIt) {
  auto form = MakeForm("object Clearing: TForm\nend\n");
  auto* outer = new TPanel(form.get());
  outer->SetParent(form.get());
  auto* inner = new TPanel(form.get());
  inner->SetParent(outer);
  form->SetActiveControl(inner);
  delete outer;
  EXPECT_EQ(form->ActiveControl(), nullptr);
}

// SelectNext walks the windowed controls in tab order, each container
// followed by what it holds, wrapping round; it skips what cannot take the
// focus and, when asked, what is no tab stop.
TEST(FormFocus, SelectNextFollowsTheTabOrderAndWraps) {
  // A second form holds an edit that lies outside this form, so that case can check that a foreign
  // current control counts as none.
  auto form = MakeForm("object Selecting: TForm\n  Width = 300\n  Height = 200\nend\n");
  auto* other = MakeForm("object Elsewhere: TForm\nend\n").release();
  auto* outside = new TEdit(other);
  outside->SetParent(other);
  const auto edit = [&](TWinControl* parent, const char* name) {
    auto* e = new TEdit(form.get());
    e->SetName(name);
    e->SetParent(parent);
    return e;
  };
  TEdit* e0 = edit(form.get(), "e0");
  auto* panel = new TPanel(form.get());
  panel->SetName("panel");
  panel->SetParent(form.get());
  TEdit* e1 = edit(panel, "e1");
  TEdit* disabled = edit(panel, "disabled");
  disabled->SetEnabled(false);
  TEdit* e3 = edit(form.get(), "e3");
  TEdit* noTab = edit(form.get(), "noTab");
  noTab->SetTabStop(false);
  TEdit* hidden = edit(form.get(), "hidden");
  hidden->SetVisible(false);
  // Moving e3 to tab order 0 puts it before e0, which was created first.
  e3->SetTabOrder(0); // in tab order: e3, e0, panel (e1, disabled), noTab, hidden
  // The panel is no tab stop by default; the cases that check tab stops rely on this.
  ASSERT_FALSE(panel->TabStop());
  form->Show();
  // Focus only moves within an active window, so the test waits until the form is active.
  ASSERT_TRUE(PumpUntil([&] { return form->Active(); }));

  struct TCase {
    TWinControl* Container;
    TWinControl* Current;
    bool Forward, CheckTabStop;
    TWinControl* Expected;
  };
  const TCase cases[] = {
      {form.get(), e3, true, true, e0},
      {form.get(), e0, true, true, e1},          // into the panel, past it
      {form.get(), e0, true, false, panel},      // the panel itself when tab stops do not count
      {form.get(), e1, true, true, e3},          // past the disabled, no tab stop and hidden ones, round
      {form.get(), e1, true, false, noTab},
      {form.get(), e3, false, true, e1},         // backwards, round
      {form.get(), e1, false, true, e0},
      {form.get(), panel, false, true, e0},
      {form.get(), nullptr, true, true, e3},     // from the start
      {form.get(), nullptr, false, true, e1},    // from the end
      {form.get(), outside, true, true, e3},     // a control elsewhere counts as none
      {panel, e1, true, true, e1},               // inside the panel only: e1 is all there is
  };
  // Each case first puts the focus on noTab. SetFocus works there although it is no tab stop, so
  // every case starts from the same focus, away from the expected control.
  for (const TCase& c : cases) {
    SCOPED_TRACE((c.Current != nullptr ? c.Current->Name() : std::string("none")) + (c.Forward ? " forward" : " back") +
                 (c.CheckTabStop ? " tab stops" : ""));
    noTab->SetFocus();
    c.Container->SelectNext(c.Current, c.Forward, c.CheckTabStop);
    EXPECT_EQ(form->ActiveControl(), c.Expected) << form->ActiveControl()->Name();
    EXPECT_TRUE(c.Expected->Focused());
  }
  // Released from its smart pointer when made, the other form is freed here together with the edit
  // it owns.
  delete other;
}

// ---- Activation -----------------------------------------------------------------------------

namespace {

// Two shown forms, A active, whose activations go into Log ("A on", "A off").
struct TActivationForms {
  // A and B are members initialised in declaration order, before the constructor body runs.
  TFormPtr<> A = MakeForm("object A: TForm\nend\n");
  TFormPtr<> B = MakeForm("object B: TForm\nend\n");
  std::vector<std::string> Log;

  // B is shown first and A last, then A is made active. processEvents delivers the resulting
  // activations, and the Log is cleared so every test starts from an empty log with A active. The
  // handlers capture this, so the object must stay where it was built.
  TActivationForms() {
    for (TCustomForm* form : {A.get(), B.get()}) {
      form->OnActivate = [this, form](TObject*) { Log.push_back(form->Name() + " on"); };
      form->OnDeactivate = [this, form](TObject*) { Log.push_back(form->Name() + " off"); };
    }
    B->Show();
    A->Show();
    QApplication::setActiveWindow(A->Widget());
    QApplication::processEvents();
    Log.clear();
  }
  // The window system hands the activation to window (nullptr: another program).
  static void ActivateWindow(QWidget* window) {
    // processEvents delivers the activation change before returning, so Log already holds its
    // effects.
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
  }
};

} // namespace

// A form is deactivated when another form of the program becomes active or
// it hides, not when the program goes behind another program or a message
// box comes up; and it is not activated again when they go.
TEST(FormActivation, DeactivationIsAnotherFormTakingOverOrTheFormHiding) {
  // The steps run in order, each from the state the previous one left. After B takes over, another
  // program coming to the front and B coming back log nothing. Going away and returning at A logs
  // "B off", "A on". A hiding logs "A off", and B hiding then logs nothing because B is not
  // active.
  TActivationForms f;
  // The box lives for the whole test because the steps' lambdas refer to it.
  QMessageBox box;
  struct TStep {
    const char* Name;
    std::function<void()> Do;
    std::vector<std::string> Log;
  };
  const std::vector<TStep> steps = {
      {"another form is activated", [&] { f.ActivateWindow(f.B->Widget()); }, {"A off", "B on"}},
      {"another program comes to the front", [&] { f.ActivateWindow(nullptr); }, {}},
      {"the program comes back", [&] { f.ActivateWindow(f.B->Widget()); }, {}},
      {"a message box comes and goes",
       [&] {
         box.show();
         f.ActivateWindow(&box);
         box.hide();
         f.ActivateWindow(f.B->Widget());
       },
       {}},
      {"the program goes, then comes back at the other form",
       [&] {
         f.ActivateWindow(nullptr);
         f.ActivateWindow(f.A->Widget());
       },
       {"B off", "A on"}},
      {"the active form hides", [&] { f.A->Hide(); }, {"A off"}},
      {"a form hides that is not the active one", [&] { f.B->Hide(); }, {}},
      {"a form shows again", [&] { f.A->Show(); f.ActivateWindow(f.A->Widget()); }, {"A on"}},
  };
  for (const TStep& step : steps) {
    f.Log.clear();
    step.Do();
    EXPECT_EQ(f.Log, step.Log) << step.Name;
  }
}

// A message box shown by OnDeactivate does not run it again while the box
// is up, however the activation goes round meanwhile.
TEST(FormActivation, OnDeactivateIsNotRunAgainWhileItsOwnDialogIsUp) {
  // A's OnDeactivate opens a modal box, and while the box runs its own loop the activation moves
  // round A, the box and B twice. depth counts nested calls of the handler, so deepest would reach
  // 2 if the framework ran it again during the box.
  TActivationForms f;
  int depth = 0;
  int deepest = 0;
  f.A->OnDeactivate = [&](TObject*) {
    f.Log.push_back("A off");
    deepest = std::max(deepest, ++depth);
    // Only the outermost call opens the box, so a nested call would be seen by the counters
    // without stacking a second dialog.
    if (depth == 1) {
      // The box sits on the handler's stack, and the timer captures it by reference. That holds
      // because the timer fires inside box.exec(), which runs the nested loop.
      QMessageBox box(QMessageBox::NoIcon, "Tunebarn", "Save ?", QMessageBox::Yes | QMessageBox::No);
      QTimer::singleShot(0, [&] {
        // The box's owner comes to the front and goes again, twice.
        for (int i = 0; i < 2; ++i) {
          TActivationForms::ActivateWindow(f.A->Widget());
          TActivationForms::ActivateWindow(&box);
          TActivationForms::ActivateWindow(f.B->Widget());
        }
        box.done(QMessageBox::No);
      });
      box.exec();
    }
    --depth;
  };
  // This single activation of B is the only deactivation of A in the first half. The log must hold
  // one "A off" first and end with "B on".
  TActivationForms::ActivateWindow(f.B->Widget());
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(std::count(f.Log.begin(), f.Log.end(), "A off"), 1);
  EXPECT_EQ(f.Log.front(), "A off");
  EXPECT_EQ(f.Log.back(), "B on");
  // Once it is over, the next deactivation runs it again.
  TActivationForms::ActivateWindow(f.A->Widget());
  TActivationForms::ActivateWindow(f.B->Widget());
  EXPECT_EQ(std::count(f.Log.begin(), f.Log.end(), "A off"), 2);
}

// ---- Placement and window state ---------------------------------------------------------------

TEST(FormPlacement, ScreenCentreAndFullScreen) {
  // With poScreenCenter, Left is (screen width - 200) / 2 and Top is (screen height - 100) / 2. On
  // a 1920-wide screen Left would be 860.
  auto form =
      MakeForm("object Placed: TForm\n  Width = 200\n  Height = 100\n  Position = poScreenCenter\nend\n");
  form->Show();
  EXPECT_EQ(form->Left(), (Screen->Width() - 200) / 2);
  EXPECT_EQ(form->Top(), (Screen->Height() - 100) / 2);

  // A borderless form maximised must become a Qt full-screen window. Its size reaches the screen's
  // only after Qt has handled the change, hence PumpUntil.
  auto full = MakeForm("object Full: TForm\n  BorderStyle = bsNone\n  WindowState = wsMaximized\nend\n");
  full->Show();
  EXPECT_TRUE(full->Widget()->windowState().testFlag(Qt::WindowFullScreen));
  EXPECT_TRUE(
      PumpUntil([&] { return full->Width() == Screen->Width() && full->Height() == Screen->Height(); }));
}

// A shown window switched to full screen and back, the border first or the
// state first: full screen has no frame, and the window comes back framed
// where and as large as it was.
TEST(FormPlacement, FullScreenAndBackOnAShownForm) {
  // normal holds the framework's bounds and framed the Qt geometry before the switch. Both must
  // come back after leaving full screen, whichever order border and state are changed in.
  for (bool borderFirst : {true, false}) {
    SCOPED_TRACE(borderFirst ? "border first" : "state first");
    auto form = MakeForm("object Framed: TForm\n  Left = 40\n  Top = 30\n  Width = 250\n  Height = 120\nend\n");
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return form->Widget()->isVisible(); }));
    const TRect normal = form->BoundsRect();
    const QRect framed = form->Widget()->geometry();
    const auto change = [&](TFormBorderStyle border, TWindowState state) {
      if (borderFirst) form->SetBorderStyle(border);
      form->SetWindowState(state);
      if (!borderFirst) form->SetBorderStyle(border);
    };
    const QRect screen(0, 0, Screen->Width(), Screen->Height());

    change(bsNone, wsMaximized);
    EXPECT_TRUE(PumpUntil([&] { return form->Widget()->geometry() == screen; })) << form->Widget()->geometry().width();
    EXPECT_TRUE(form->Widget()->isVisible());
    EXPECT_TRUE(form->Widget()->windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_TRUE(form->Widget()->windowFlags().testFlag(Qt::FramelessWindowHint));
    // In full screen the form's bounds cover the whole screen while WindowState still reads
    // wsMaximized.
    EXPECT_EQ(form->BoundsRect(), Rect(0, 0, screen.width(), screen.height()));
    EXPECT_EQ(form->WindowState(), wsMaximized);

    change(bsSizeable, wsNormal);
    EXPECT_TRUE(PumpUntil([&] { return form->Widget()->geometry() == framed; })) << "framed " << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height() << " got "
        << form->Widget()->geometry().x() << "," << form->Widget()->geometry().y() << " "
        << form->Widget()->geometry().width() << "x" << form->Widget()->geometry().height();
    EXPECT_TRUE(form->Widget()->isVisible());
    EXPECT_EQ(form->Widget()->windowState(), Qt::WindowNoState);
    EXPECT_FALSE(form->Widget()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form->BoundsRect(), normal);
    // Rect takes right and bottom, so 40 + 250 = 290 and 30 + 120 = 150.
    EXPECT_EQ(normal, Rect(40, 30, 290, 150));
    EXPECT_EQ(form->WindowState(), wsNormal);
    EXPECT_EQ(form->BorderStyle(), bsSizeable);
  }
}

// A shown window given a new place and size at once takes both: the move's
// own notice must not put the old size back before the resize.
TEST(FormPlacement, AShownFormMovedAndResizedAtOnceKeepsBoth) {
  auto form = MakeForm("object Moved: TForm\n  Left = 40\n  Top = 30\n  Width = 250\n  Height = 120\nend\n");
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->isVisible(); }));
  // 60,50 at 300x200 gives Rect(60, 50, 360, 250). It is checked right away and again after Qt has
  // reported both changes, so a move report carrying the old 250x120 would fail the second check.
  form->SetBounds(60, 50, 300, 200);
  EXPECT_EQ(form->BoundsRect(), Rect(60, 50, 360, 250));
  EXPECT_TRUE(PumpUntil([&] { return form->Widget()->pos() == QPoint(60, 50) && form->Widget()->size() == QSize(300, 200); }));
  EXPECT_EQ(form->BoundsRect(), Rect(60, 50, 360, 250));
}

// A help window: a word-wrapped label 300 wide, the form around it.
TEST(FormPlacement, AutoSizeFollowsTheControlsExtent) {
  // Repeats one phrase count times; 6 copies wrap in a few lines at width 300, while 40 make the
  // label several times taller.
  const auto words = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "Words that wrap. ";
    return text;
  };
  auto form = MakeForm(R"(object Help: TForm
  AutoSize = True
  Width = 500
  Height = 400
  object Text: TLabel
    Left = 8
    Top = 6
    Width = 300
    WordWrap = True
    Caption = ')" + words(6) + R"('
  end
  object Spare: TPanel
    Left = 0
    Top = 0
    Width = 600
    Height = 500
    Visible = False
  end
  object Bar: TPanel
    Height = 20
    Align = alBottom
  end
end
)");
  auto* label = dynamic_cast<TLabel*>(form->FindComponent("Text"));
  ASSERT_NE(label, nullptr);
  form->Show();
  // Hidden and aligned controls take no part.
  const auto fits = [&] {
    // With AutoSize the client area is the extent of the shown, unaligned controls. Here that is
    // the label's right edge (8 + width) and its bottom edge (6 + height).
    return form->ClientWidth() == 8 + label->Width() && form->ClientHeight() == 6 + label->Height();
  };
  EXPECT_TRUE(fits()) << form->ClientWidth() << "x" << form->ClientHeight();
  // The wrapped label is at most 300 wide, so with its left of 8 the client width cannot pass 308.
  EXPECT_GT(form->ClientWidth(), 250);
  EXPECT_LE(form->ClientWidth(), 308);
  const std::int32_t few = form->ClientHeight();

  label->SetCaption(words(40));
  const std::int32_t tall = form->ClientHeight();
  EXPECT_GT(tall, 2 * few);
  EXPECT_TRUE(fits());
  // The form's own height must also reach the Qt widget once events are handled.
  EXPECT_TRUE(PumpUntil([&] { return form->Widget()->height() == form->Height(); }));
  label->SetCaption(words(6));
  EXPECT_LT(form->ClientHeight(), tall / 2);
  EXPECT_TRUE(fits());
  const std::int32_t shortAgain = form->ClientHeight();

  // A control shown, moved or added counts at once.
  auto* spare = dynamic_cast<TControl*>(form->FindComponent("Spare"));
  // The 600x500 spare panel at 0,0 now has the largest extent, so the form grows to its width and
  // height.
  spare->SetVisible(true);
  EXPECT_EQ(form->BoundsRect().Width(), 600);
  EXPECT_EQ(form->ClientHeight(), 500);
  // Shrunk to 100x10 at 10,10, the spare panel lies inside the label's extent, which decides the
  // size again.
  spare->SetBounds(10, 10, 100, 10);
  EXPECT_TRUE(fits());
  auto* added = new TPanel(form.get());
  // Its bounds are set before it is parented, so it joins at 350x120. The client width becomes 350
  // because the label is at most 308 wide.
  added->SetBounds(0, 0, 350, 120);
  added->SetParent(form.get());
  EXPECT_EQ(form->ClientWidth(), 350);
  EXPECT_EQ(form->ClientHeight(), std::max(120, shortAgain));
  // The aligned bar lies along the bottom of what the others leave.
  auto* bar = dynamic_cast<TControl*>(form->FindComponent("Bar"));
  // The aligned bar is placed inside the size the other controls set and takes the full client
  // width of 350.
  EXPECT_EQ(bar->Top() + bar->Height(), form->ClientHeight());
  EXPECT_EQ(bar->Width(), 350);
  delete added;
  EXPECT_TRUE(fits());

  // Without AutoSize the form keeps its size.
  form->SetAutoSize(false);
  label->SetCaption(words(40));
  EXPECT_EQ(form->ClientHeight(), shortAgain);
}

TEST(FormPlacement, ConstraintsHoldTheSize) {
  // The layout asks for 100x100, but MinWidth and MinHeight hold the form at 640x202. A larger
  // size set later is accepted as given.
  auto form = MakeForm(
      "object Limited: TForm\n  Constraints.MinWidth = 640\n  Constraints.MinHeight = 202\n  Width = 100\n"
      "  Height = 100\nend\n");
  EXPECT_EQ(form->Width(), 640);
  EXPECT_EQ(form->Height(), 202);
  form->SetBounds(0, 0, 800, 300);
  EXPECT_EQ(form->Width(), 800);
}

// A borderless form dragged by its panel: it keeps the offset it had from
// the mouse at the press until the left button comes up.
TEST(FormPlacement, BeginMoveOnAPanelPressDragsTheFormUntilRelease) {
  // The borderless form starts at 100,80 at 200x150, which is Rect(100, 80, 300, 230).
  auto form = MakeForm(
      "object Bare: TForm\n  BorderStyle = bsNone\n  Left = 100\n  Top = 80\n  Width = 200\n  Height = 150\n"
      "  object Grip: TPanel\n    Left = 10\n    Top = 10\n    Width = 100\n    Height = 40\n  end\nend\n");
  auto* grip = dynamic_cast<TPanel*>(form->FindComponent("Grip"));
  ASSERT_NE(grip, nullptr);
  std::vector<TPoint> seen; // the panel's own mouse moves go on
  // Only a left press starts the move, through BeginMove called from the panel's own handler.
  grip->OnMouseDown = [&](TObject*, TMouseButton button, TShiftState, std::int32_t, std::int32_t) {
    if (button == mbLeft) form->BeginMove();
  };
  grip->OnMouseMove = [&](TObject*, TShiftState, std::int32_t x, std::int32_t y) { seen.push_back(Point(x, y)); };
  form->Show();
  ASSERT_EQ(form->BoundsRect(), Rect(100, 80, 300, 230));

  // The mouse's screen positions as it goes; the panel under it moves along.
  const QPoint press = grip->Widget()->mapToGlobal(QPoint(5, 5));
  // Every event keeps the local point 5,5 and changes only the screen position, so any movement of
  // the form must come from the screen positions.
  const auto send = [&](QEvent::Type type, QPoint screen, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(5, 5), QPointF(screen), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(grip->Widget(), &event);
  };
  send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(form->Moving());
  // A move of +30,+20 from the press moves the form from 100,80 to 130,100, keeping the offset
  // from the mouse.
  send(QEvent::MouseMove, press + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(form->BoundsRect(), Rect(130, 100, 330, 250));
  // -10,+45 from the press gives 90,125. The widget's position must match, and the panel's
  // OnMouseMove must still have seen both moves.
  send(QEvent::MouseMove, press + QPoint(-10, 45), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(form->BoundsRect(), Rect(90, 125, 290, 275));
  EXPECT_EQ(form->Widget()->pos(), QPoint(90, 125));
  EXPECT_EQ(seen.size(), 2u);
  send(QEvent::MouseButtonRelease, press + QPoint(-10, 45), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(form->Moving());
  // After the release, mouse moves no longer shift the form.
  send(QEvent::MouseMove, press + QPoint(50, 50), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(form->BoundsRect(), Rect(90, 125, 290, 275));

  // A right press does not start it; a move without the left button held
  // (its release went elsewhere) ends one.
  send(QEvent::MouseButtonPress, press, Qt::RightButton, Qt::RightButton);
  EXPECT_FALSE(form->Moving());
  send(QEvent::MouseButtonRelease, press, Qt::RightButton, Qt::NoButton);
  send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
  // A move reporting no buttons held ends the drag begun by the left press, without moving the
  // form.
  send(QEvent::MouseMove, press + QPoint(0, 10), Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(form->Moving());
  EXPECT_EQ(form->BoundsRect(), Rect(90, 125, 290, 275));
}

} // namespace
