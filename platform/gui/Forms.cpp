/*
 * Forms, the application object and the screen object, built on Qt widgets. A form keeps its own
 * bounds, visibility, window state and border style and pushes them into its top-level widget when
 * shown or changed. Qt events on that widget come back through HandleWidgetEvent as bounds, state,
 * activation and close requests. The application drives its own loop over Qt's event dispatcher,
 * turns quit requests into termination between events, reports exceptions and times hints. The
 * screen lists the forms, tracks the program's active form and owns the override cursor. Around
 * user handlers, methods check an alive flag, since a handler may destroy the object.
 */
#include "platform/gui/Forms.h"

#include "platform/gui/ControlWidget.h"
#include "platform/gui/Dispatch.h"
#include "platform/gui/HintWindow.h"
#include "platform/gui/Mouse.h"
#include "platform/gui/SessionSignals.h"
#include "platform/rtl/BusyCursor.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/MessageBox.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/TypInfo.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

// Both globals are made during static initialization, before any Qt application exists; the
// Qt-dependent setup of the application is done later by Initialize.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

// ---- GUI start-up routines ---------------------------------------------------------------

namespace {

// A function-local static is built on first use, so routines registered from other files' static
// initializers find the list ready whatever the order of initialization.
std::vector<void (*)()>& GuiStartupRoutines() {
  static std::vector<void (*)()> routines;
  return routines;
}

void RunGuiStartupRoutines() {
  if (!GuiApplicationRunning()) return;
  for (void (*routine)() : GuiStartupRoutines()) routine();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(RunGuiStartupRoutines)

bool GuiApplicationRunning() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// A routine registered while a GUI application already runs is also called at once. One registered
// earlier runs when the application object is constructed; under a non-GUI application object it
// does not run.
void AddGuiStartupRoutine(void (*routine)()) {
  GuiStartupRoutines().push_back(routine);
  if (GuiApplicationRunning()) routine();
}

namespace {

constexpr const char* SCannotFocus = "Cannot focus a disabled or invisible window";
constexpr const char* SCannotShowModal = "Cannot make a visible window modal";

// Line breaks of the system's texts ("\r", "\r\n") as the dialog shows them.
QString DialogText(const std::string& text) {
  // "\r\n" is replaced before a lone "\r", so one such break becomes one "\n" and not two:
  // "a\r\nb\rc" becomes "a\nb\nc".
  return QString::fromStdString(StringReplaceAll(StringReplaceAll(text, "\r\n", "\n"), "\r", "\n"));
}

void ShowMessageDialog(const std::string& text, const std::string& caption) {
  const auto show = [&] {
    // Nobody is left to press OK once the session has ended.
    if (Application != nullptr && Application->SessionEnded()) {
      std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
      return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), DialogText(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  // Qt widgets belong to the GUI thread, so from any other thread the dialog is run through
  // TThread::Synchronize.
  if (IsGuiThread())
    show();
  else
    TThread::Synchronize(show);
}

// Rethrows the stored exception only to learn its type. An Exception is copied as it is, another
// std::exception keeps its what() text, and anything else gets a fixed message.
Exception AsException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e;
  } catch (const std::exception& e) {
    return Exception(e.what());
  } catch (...) {
    return Exception("Unknown exception");
  }
}

// The cursors the busy-cursor seam replaced, innermost last.
std::vector<TCursor>& BusyCursors() {
  static auto* cursors = new std::vector<TCursor>;
  return *cursors;
}

// Integer division centres the size in the area: a 320 by 240 window in 0,0,1920,1080 gets its
// corner at (800, 420). A window larger than the area gets a corner before the area's own.
QRect CenteredIn(const QRect& area, std::int32_t width, std::int32_t height) {
  return {area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height};
}

// The offscreen platform has no stacking of windows (and says so on every
// attempt); elsewhere a window comes to the front.
void RaiseWindow(QWidget* window) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
}

QRect ScreenArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry() : QRect();
}

} // namespace

// Climbs to the topmost parent and answers it only if it is a form, so a control on a panel with
// no form above it gives nullptr.
TCustomForm* GetParentForm(const TControl* control) {
  if (control == nullptr) return nullptr;
  while (control->Parent() != nullptr) control = control->Parent();
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(control));
}

// ---- TCustomForm: moving with the mouse ------------------------------------------------

// Watches every mouse event of the program while the form follows the
// mouse: the press's offset between the form and the mouse is kept, so a
// move counts from the press, not from the last move.
class TFormMover : public QObject {
public:
  // The offset is the form's corner minus the press point: a form at (100, 100) pressed at (150,
  // 120) keeps (-50, -20), so with the mouse at (300, 200) it moves to (250, 180). The filter is
  // installed on the application object and removed by EndMove.
  TFormMover(TCustomForm& form, QPoint pressScreenPos)
      : FForm(form), FOffset(QPoint(form.Left(), form.Top()) - pressScreenPos) {
    QCoreApplication::instance()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::MouseMove) {
      const auto* me = static_cast<QMouseEvent*>(event);
      // A release the program never saw (outside its windows) ends it too.
      if (!me->buttons().testFlag(Qt::LeftButton)) {
        FForm.EndMove();
        return false;
      }
      const QPoint to = me->globalPosition().toPoint() + FOffset;
      FForm.SetBounds(to.x(), to.y(), FForm.Width(), FForm.Height());
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      FForm.EndMove();
    }
    return false;
  }

private:
  TCustomForm& FForm;
  QPoint FOffset;
};

// ---- TCustomForm: life ------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  FVisible = false;
  FWidget->setWindowFlags(Qt::Window);
  FWidget->setFocusPolicy(Qt::NoFocus);
  SetColor(clBtnFace);
  SetBounds(0, 0, 320, 240);
  Screen->FForms.push_back(this);
}

TCustomForm::~TCustomForm() {
  delete FMover;
  Destroying();
  if (Screen->FProgramActiveForm == this) Screen->FProgramActiveForm = nullptr;
  auto& forms = Screen->FForms;
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

void TCustomForm::AfterConstruction() { CreateWith(std::nullopt); }

void TCustomForm::AfterConstruction(std::string_view layoutText) { CreateWith(layoutText); }

void TCustomForm::CreateWith(const std::optional<std::string_view>& layoutText) {
  std::optional<std::string> resource;
  if (!layoutText) resource = LoadResourceData(":/layouts/" + ClassName() + ".txt");
  if (layoutText)
    ReadComponentResource(this, *layoutText);
  else if (resource)
    ReadComponentResource(this, *resource);
  // FCreating is cleared before OnCreate, so a handler that sets Visible shows the form at once. A
  // Visible read from the layout only set the flag; the form is shown afterwards unless OnCreate
  // destroyed it or it is already on screen.
  FCreating = false;
  const auto alive = AliveFlag();
  DoCreate();
  if (*alive && FVisible && !FWidget->isVisible()) ShowWindow();
}

// An exception from OnCreate is reported through the application and does not reach the creator,
// so construction still completes.
void TCustomForm::DoCreate() {
  if (!OnCreate) return;
  try {
    OnCreate(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

// The mouse is released on every call. FDeactivating keeps OnDeactivate from running inside
// itself, and the guard clears the flag on any exit, even by exception, unless the handler
// destroyed the form.
void TCustomForm::Deactivate() {
  ReleaseMouse();
  if (FDeactivating || !OnDeactivate) return;
  FDeactivating = true;
  struct TReset {
    TCustomForm& Form;
    std::shared_ptr<bool> Alive;
    ~TReset() {
      if (*Alive) Form.FDeactivating = false;
    }
  } reset{*this, AliveFlag()};
  OnDeactivate(this);
}

// The form that was the program's active one is deactivated first.
void TCustomForm::WindowActivated() {
  // The new form is recorded before the previous one's OnDeactivate runs. Activate follows only if
  // this form survived that handler and is still the active one, since the handler may have
  // activated another form.
  TCustomForm* previous = Screen->FProgramActiveForm;
  if (previous == this) return;
  Screen->FProgramActiveForm = this;
  const auto alive = AliveFlag();
  if (previous != nullptr) GuardedCall(previous, [previous] { previous->Deactivate(); });
  if (*alive && Screen->FProgramActiveForm == this) Activate();
}

// ---- TCustomForm: showing ---------------------------------------------------------------

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

// While the form is being created or loaded, only the flag changes; the window follows later (see
// CreateWith).
void TCustomForm::SetVisible(bool value) {
  if (FVisible == value) return;
  FVisible = value;
  if (FCreating || Loading()) return;
  if (value)
    ShowWindow();
  else
    HideWindow();
  VisibleChanged();
}

void TCustomForm::ApplyVisible() {}

// OnShow runs before anything is shown, and a handler that destroys or hides the form stops the
// rest. The widget itself appears through ApplyWindowState (showNormal, showMaximized and so on),
// after the flags, which may hide it, the placement and the size limits.
void TCustomForm::ShowWindow() {
  const auto alive = AliveFlag();
  DoShow();
  if (!*alive || !FVisible) return;
  ApplyWindowFlags();
  PlaceOnShow();
  ApplySizeLimits();
  ApplyWindowState();
  RaiseWindow(FWidget);
  FWidget->activateWindow();
  FocusActiveControl();
}

// OnHide runs first and may make the form visible again, in which case the widget stays up. Hiding
// the program's active form deactivates it here, because no other form's activation does.
void TCustomForm::HideWindow() {
  const auto alive = AliveFlag();
  DoHide();
  if (!*alive || FVisible) return;
  FWidget->hide();
  if (Screen->FProgramActiveForm != this) return;
  Screen->FProgramActiveForm = nullptr;
  Deactivate();
}

// Only centered positions move the form, and its size is kept. Owner-centered uses the owner when
// that is another form and falls back to the primary screen otherwise, as main-form-centered does
// without a main form.
void TCustomForm::PlaceOnShow() {
  QRect area;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter: area = ScreenArea(); break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      const TCustomForm* around =
          FPosition == poMainFormCenter ? Application->MainForm() : dynamic_cast<const TCustomForm*>(Owner());
      area = around != nullptr && around != this
                 ? QRect(around->Left(), around->Top(), around->Width(), around->Height())
                 : ScreenArea();
      break;
    }
    default: return;
  }
  const QRect placed = CenteredIn(area, FWidth, FHeight);
  SetBounds(placed.left(), placed.top(), FWidth, FHeight);
}

// Dialog and tool styles replace the plain window flag, bsNone adds a frameless hint, and
// stay-on-top goes on any of them. Unchanged flags are not set again.
void TCustomForm::ApplyWindowFlags() {
  Qt::WindowFlags flags = Qt::Window;
  switch (FBorderStyle) {
    case bsNone: flags |= Qt::FramelessWindowHint; break;
    case bsDialog: flags = Qt::Dialog; break;
    case bsToolWindow:
    case bsSizeToolWin: flags = Qt::Tool; break;
    default: break;
  }
  if (FFormStyle == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  if (FWidget->windowFlags() == flags) return;
  const bool shown = FWidget->isVisible();
  // A change of flags hides the window; it comes back as it was.
  FWidget->setWindowFlags(flags);
  if (shown) ApplyWindowState();
}

// In the normal state, single, dialog and tool-window borders pin the minimum and maximum to the
// current size, so the window cannot be resized. Otherwise Constraints apply, with a maximum of 0
// meaning no limit.
void TCustomForm::ApplySizeLimits() {
  const bool fixed = FWindowState == wsNormal &&
                     (FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow);
  if (fixed) {
    FWidget->setMinimumSize(FWidth, FHeight);
    FWidget->setMaximumSize(FWidth, FHeight);
    return;
  }
  const TSizeConstraints& c = *Constraints();
  FWidget->setMinimumSize(c.MinWidth(), c.MinHeight());
  FWidget->setMaximumSize(c.MaxWidth() > 0 ? c.MaxWidth() : QWIDGETSIZE_MAX,
                          c.MaxHeight() > 0 ? c.MaxHeight() : QWIDGETSIZE_MAX);
}

// A borderless maximized form goes full screen rather than maximized.
void TCustomForm::ApplyWindowState() {
  switch (FWindowState) {
    case wsMinimized: FWidget->showMinimized(); break;
    case wsMaximized:
      if (FBorderStyle == bsNone)
        FWidget->showFullScreen();
      else
        FWidget->showMaximized();
      break;
    default: RestoreNormal(); break;
  }
}

// Qt keeps a window's normal place across one maximize, but not across a
// change of frame or a maximized window turned full screen: the form
// restores the bounds it had last while normal.
void TCustomForm::RestoreNormal() {
  // FRestoring stays set until this returns, even by exception. While it is set, ApplyBounds does
  // not record the passing bounds as normal and keeps the size read back after the move.
  const TRect normal = FNormalBounds;
  FRestoring = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FRestoring};
  FWidget->showNormal();
  SetBounds(normal.Left, normal.Top, normal.Width(), normal.Height());
  ApplyBounds();
}

void TCustomForm::ApplyBounds() {
  const Qt::WindowStates shown = FWidget->windowState();
  // Normal bounds are recorded only while the form is normal, not restoring, and its widget is
  // neither maximized nor full screen, so RestoreNormal has the last normal place to go back to.
  if (FWindowState == wsNormal && !FRestoring && !shown.testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen))
    FNormalBounds = BoundsRect();
  ApplySizeLimits();
  // The move's notice reads the window back before the resize: the size
  // wanted is taken first, or the old one would be applied again. Coming
  // back from the full screen, Qt itself puts back the normal size with its
  // frame; the size read back is kept then.
  const QSize wanted(FWidth, FHeight);
  // The move's notice may run SyncBoundsFromWidget and overwrite FWidth and FHeight with the
  // widget's old size. Outside a restore, the size saved before the move is applied; while
  // restoring, the size read back after it is kept.
  if (FWidget->pos() != QPoint(FLeft, FTop)) FWidget->move(FLeft, FTop);
  const QSize size = FRestoring ? QSize(FWidth, FHeight) : wanted;
  if (FWidget->size() != size) FWidget->resize(size);
}

void TCustomForm::SyncBoundsFromWidget() {
  const QPoint pos = FWidget->pos();
  const QSize size = FWidget->size();
  SetBounds(pos.x(), pos.y(), size.width(), size.height());
}

// A visible maximized form takes its state again, since the border style decides between maximized
// and full screen.
void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
  if (FBorderStyle == value) return;
  FBorderStyle = value;
  ApplyWindowFlags();
  ApplySizeLimits();
  if (FWidget->isVisible() && FWindowState == wsMaximized) ApplyWindowState();
}

void TCustomForm::SetAutoSize(bool value) {
  if (FAutoSize == value) return;
  FAutoSize = value;
  AdjustSize();
}

void TCustomForm::ChildrenChanged() { AdjustSize(); }

void TCustomForm::Loaded() {
  TWinControl::Loaded();
  AdjustSize();
}

void TCustomForm::AdjustSize() {
  if (!FAutoSize || FAutoSizing || FWindowState != wsNormal || Loading() ||
      ComponentState().Contains(csDestroying))
    return;
  std::int32_t right = -1;
  std::int32_t bottom = -1;
  for (std::int32_t i = 0; i < ControlCount(); ++i) {
    const TControl* c = Controls(i);
    if (!c->Visible() || c->Align() != alNone) continue;
    right = std::max(right, c->Left() + c->Width());
    bottom = std::max(bottom, c->Top() + c->Height());
  }
  if (right < 0) return;
  // Resizing realigns the children, which asks again.
  FAutoSizing = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FAutoSizing};
  // The width is the frame's share (Width minus ClientWidth) plus the children's extent: Width
  // 336, ClientWidth 320 and a rightmost child ending at 250 give 266. Only visible children with
  // no alignment count.
  SetBounds(FLeft, FTop, FWidth - ClientWidth() + right, FHeight - ClientHeight() + bottom);
}

void TCustomForm::SetFormStyle(TFormStyle value) {
  if (FFormStyle == value) return;
  FFormStyle = value;
  ApplyWindowFlags();
}

void TCustomForm::SetWindowState(TWindowState value) {
  if (FWindowState == value) return;
  FWindowState = value;
  ApplySizeLimits();
  if (FWidget->isVisible()) ApplyWindowState();
}

void TCustomForm::BringToFront() {
  if (!FWidget->isVisible()) return;
  RaiseWindow(FWidget);
  FWidget->activateWindow();
}

void TCustomForm::SendToBack() { FWidget->lower(); }

bool TCustomForm::Active() const { return FWidget->isActiveWindow(); }

void TCustomForm::TextChanged() { FWidget->setWindowTitle(QString::fromStdString(Caption())); }

// ---- TCustomForm: focus -------------------------------------------------------------------

bool TCustomForm::CanFocus() const { return FVisible && FEnabled; }

void TCustomForm::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation(SCannotFocus);
  FWidget->activateWindow();
  FocusActiveControl();
}

void TCustomForm::SetActiveControl(TWinControl* value) {
  if (FActiveControl == value) return;
  // The control must be another control of this form and, outside loading, able to take the focus;
  // nullptr is accepted. While loading, the focus check is skipped and the focus is not moved.
  if (value != nullptr &&
      (value == this || GetParentForm(value) != this || (!Loading() && !value->CanFocus())))
    throw EInvalidOperation(SCannotFocus);
  FActiveControl = value;
  if (!Loading() && FWidget->isVisible()) FocusActiveControl();
}

void TCustomForm::FocusActiveControl() {
  if (FActiveControl != nullptr && FActiveControl->CanFocus())
    FActiveControl->FWidget->setFocus(Qt::OtherFocusReason);
  else
    FWidget->setFocus(Qt::OtherFocusReason);
}

// OnExit runs for the control that loses the focus and each of its parents
// that no longer holds it, innermost first; OnEnter for each parent that
// newly holds it, outermost first, down to the control that has it.
void TCustomForm::FocusChanged(TWinControl* control) {
  TWinControl* focused = control == this ? nullptr : control;
  if (focused == FFocusedControl) return;
  TWinControl* old = FFocusedControl;
  FFocusedControl = focused;
  // The active control follows the focus but is kept when the focus goes to the form itself.
  if (focused != nullptr) FActiveControl = focused;
  const auto holds = [](TWinControl* container, TWinControl* c) {
    return c != nullptr && (container == c || container->ContainsControl(c));
  };
  std::vector<std::pair<TWinControl*, std::shared_ptr<bool>>> exits;
  TWinControl* common = old;
  // Exits walk up from the old control until a container that holds the new one, or the form;
  // enters walk up from the new control to that same point. With focus going from Edit1 on Panel1
  // to Edit2 on Panel2, the exits are Edit1 then Panel1, and the enters run Panel2 then Edit2.
  // Alive flags are taken before any handler runs, so a control destroyed by an earlier handler is
  // skipped.
  for (; common != nullptr && common != this && !holds(common, focused); common = common->FParent)
    exits.emplace_back(common, common->AliveFlag());
  std::vector<std::pair<TWinControl*, std::shared_ptr<bool>>> enters;
  for (TWinControl* c = focused; c != nullptr && c != this && c != common; c = c->FParent)
    enters.emplace_back(c, c->AliveFlag());
  for (auto& [c, alive] : exits)
    if (*alive) c->DoExit();
  for (auto it = enters.rbegin(); it != enters.rend(); ++it)
    if (*it->second) it->first->DoEnter();
}

void TCustomForm::ControlRemoved(TControl* control) {
  const auto inside = [control](TWinControl* c) {
    if (c == nullptr) return false;
    if (c == control) return true;
    auto* container = dynamic_cast<TWinControl*>(control);
    return container != nullptr && container->ContainsControl(c);
  };
  // References to the removed control, or to anything it contains, are cleared so the form keeps
  // no pointer to a control that has left it.
  if (inside(FActiveControl)) FActiveControl = nullptr;
  if (inside(FFocusedControl)) FFocusedControl = nullptr;
}

// ---- TCustomForm: closing -----------------------------------------------------------------

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

// A modal form only sets mrCancel here, and its ShowModal loop then runs CloseModal. Otherwise
// OnCloseQuery may refuse and OnClose picks the action, caHide by default. The main form
// terminates the application for any action but caNone; any other action, caFree included, ends in
// Release.
void TCustomForm::Close() {
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  const auto alive = AliveFlag();
  DoClose(action);
  if (!*alive || action == caNone) return;
  if (Application->MainForm() == this)
    Application->Terminate();
  else if (action == caHide)
    Hide();
  else if (action == caMinimize)
    SetWindowState(wsMinimized);
  else
    Release();
}

// Called by the ShowModal loop once a result is set. A refusal or caNone resets the result so the
// loop goes on, and caFree also schedules deletion; hiding is left to the end of ShowModal.
void TCustomForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  if (action == caNone)
    FModalResult = mrNone;
  else if (action == caFree)
    Release();
}

void TCustomForm::Release() {
  // Deletion is queued on the application object, so the form outlives the call that released it;
  // the alive flag skips the delete if the form was destroyed first.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, alive = AliveFlag()] {
        if (*alive) delete this;
      },
      Qt::QueuedConnection);
}

TModalResult TCustomForm::ShowModal() {
  if (FVisible || !FEnabled || FModal) throw EInvalidOperation(SCannotShowModal);
  Application->CancelHint();
  ReleaseMouse();
  const auto alive = AliveFlag();
  FModal = true;
  FModalResult = mrNone;
  FWidget->setWindowModality(Qt::ApplicationModal);
  const auto endModal = [this] {
    FModal = false;
    Hide();
    FWidget->setWindowModality(Qt::NonModal);
  };
  try {
    Show();
    // One HandleMessage runs per turn. If the form was destroyed, the loop answers mrCancel
    // without touching it; termination or the end of the session cancels without asking
    // OnCloseQuery.
    for (;;) {
      Application->HandleMessage();
      if (!*alive) return mrCancel;
      if (Application->Terminated() || Application->SessionEnded())
        FModalResult = mrCancel;
      else if (FModalResult != mrNone)
        CloseModal();
      if (FModalResult != mrNone) break;
    }
  } catch (...) {
    // On an exception the form, if it still exists, is made non-modal and hidden again before the
    // exception goes on.
    if (*alive) endModal();
    throw;
  }
  const TModalResult result = FModalResult;
  endModal();
  return result;
}

// ---- TCustomForm: BeginMove ---------------------------------------------------------------

void TCustomForm::BeginMove() {
  EndMove();
  QWindow* window = FWidget->windowHandle();
  // On Wayland the compositor does the move when startSystemMove succeeds; otherwise a mover
  // follows the mouse from the last known mouse position.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && window != nullptr &&
      window->startSystemMove())
    return;
  FMover = new TFormMover(*this, LastMouseScreenPos());
}

// The mover may be inside its own event filter: it goes once that is over.
void TCustomForm::EndMove() {
  if (FMover == nullptr) return;
  // The filter is removed at once, so no further event reaches the mover, while its deletion
  // waits.
  QCoreApplication::instance()->removeEventFilter(FMover);
  FMover->deleteLater();
  FMover = nullptr;
}

// ---- TCustomForm: Qt events ---------------------------------------------------------------

bool TCustomForm::HandleWidgetEvent(QWidget* widget, QEvent* event) {
  if (widget == FWidget) {
    switch (event->type()) {
      case QEvent::Close:
        // The window manager's close (its button, Alt+F4) is our Close,
        // which decides whether and how the window goes.
        event->ignore();
        Close();
        return true;
      case QEvent::WindowActivate: WindowActivated(); return false;
      // The window lost the input (to another window of the program, a
      // message box or another program): the mouse is let go; the form's
      // own deactivation waits for another form (see WindowActivated).
      case QEvent::WindowDeactivate: ReleaseMouse(); return false;
      // A modal window opened over this one.
      case QEvent::WindowBlocked: ReleaseMouse(); return false;
      case QEvent::Move:
      case QEvent::Resize: SyncBoundsFromWidget(); return false;
      case QEvent::WindowStateChange: {
        const Qt::WindowStates state = FWidget->windowState();
        // Full screen reads back as maximized, matching how ApplyWindowState shows a borderless
        // maximized form.
        FWindowState = state.testFlag(Qt::WindowMinimized) ? wsMinimized
                       : state.testFlag(Qt::WindowMaximized) || state.testFlag(Qt::WindowFullScreen)
                           ? wsMaximized
                           : wsNormal;
        return false;
      }
      default: break;
    }
  }
  return TWinControl::HandleWidgetEvent(widget, event);
}

// ---- TApplication ---------------------------------------------------------------------------

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication() {
  delete FHintShowTimer;
  delete FHintHideTimer;
  delete FHintWindow;
}

void TApplication::SetTitle(const std::string& value) {
  FTitle = value;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    QGuiApplication::setApplicationDisplayName(QString::fromStdString(value));
}

void TApplication::Initialize() {
  if (FInitialized) return;
  FInitialized = true;
  SetMessageExceptionHandler([this](TObject* sender, const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e))
      Report(sender, *own);
    else
      Report(sender, Exception(e.what()));
  });
  SetMessageBoxHandler(ShowMessageDialog);
  // The busy hooks keep a stack: each start pushes the screen cursor and shows the hourglass, and
  // each end restores the latest saved cursor. Calls off the GUI thread, and an end with nothing
  // saved, do nothing.
  SetBusyCursorHooks(
      [] {
        if (!IsGuiThread()) return;
        BusyCursors().push_back(Screen->Cursor());
        Screen->SetCursor(crHourGlass);
      },
      [] {
        if (!IsGuiThread() || BusyCursors().empty()) return;
        Screen->SetCursor(BusyCursors().back());
        BusyCursors().pop_back();
      });
  // Qt does not quit when the last window closes, so the loop ends only through Terminate.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    app->setQuitOnLastWindowClosed(false);
  WatchSessionEnd([this] { SessionEnding(); });
  SetTitle(FTitle);
}

void TApplication::AddForm(TCustomForm* form) {
  if (FMainForm == nullptr) FMainForm = form;
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FMainForm) FMainForm = nullptr;
}

void TApplication::Run() {
  Initialize();
  if (FMainForm == nullptr) return;
  // Showing the main form runs user handlers; an exception from them is reported, and the loop
  // still starts.
  if (!FMainForm->Visible()) GuardedCall(FMainForm, [this] { FMainForm->Show(); });
  while (!FTerminated) HandleMessage();
}

void TApplication::Terminate() {
  // Only a request is recorded here, and Qt's dispatcher is woken so a loop blocked in Idle
  // returns. FTerminated is set by TakeQuitRequest between events.
  FQuitRequested = true;
  if (QCoreApplication::instance() == nullptr) return;
  if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
    dispatcher->wakeUp();
}

void TApplication::TakeQuitRequest() {
  if (FQuitRequested.exchange(false)) FTerminated = true;
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TakeQuitRequest();
}

void TApplication::HandleMessage() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  const bool handled = dispatcher != nullptr && dispatcher->processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TakeQuitRequest();
  // Idle runs only when the dispatcher found nothing to do, and it may wait for the next event.
  if (!handled && !FTerminated) Idle();
}

void TApplication::Idle() {
  bool done = true;
  if (OnIdle) GuardedCall(this, [&] { OnIdle(this, done); });
  TakeQuitRequest();
  // An OnIdle that leaves done false asks for another idle turn at once. Otherwise the loop waits
  // for events, unless a quit is pending, since waiting would hold the quit up.
  if (!done || FTerminated || FQuitRequested) return;
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TakeQuitRequest();
}

void TApplication::SessionEnding() {
  // A window waiting for an answer would hold the close up for good.
  FSessionEnded = true;
  // From here on, message boxes print to stderr instead of waiting. Modal dialogs and forms are
  // cancelled, and the main form is closed, or the application terminated if there is no main
  // form.
  CancelModalWindows();
  GuardedCall(FMainForm, [this] {
    if (FMainForm != nullptr)
      FMainForm->Close();
    else
      Terminate();
  });
}

void TApplication::CancelModalWindows() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible()) dialog->reject();
  if (Screen == nullptr) return;
  for (std::int32_t i = 0; i < Screen->FormCount(); ++i)
    if (TCustomForm* form = Screen->Forms(i); form->Modal()) form->SetModalResult(mrCancel);
}

void TApplication::HandleException(TObject* sender, std::exception_ptr error) {
  if (!error) return;
  Report(sender, AsException(error));
}

void TApplication::Report(TObject* sender, const Exception& e) {
  if (!OnException) {
    ShowException(e);
    return;
  }
  // A handler set in OnException replaces the message box; an exception it throws is printed to
  // stderr and goes no further.
  try {
    OnException(sender, e);
  } catch (const std::exception& nested) {
    std::fprintf(stderr, "Exception in the exception handler: %s\n", nested.what());
  } catch (...) {
    std::fputs("Exception in the exception handler\n", stderr);
  }
}

void TApplication::ShowException(const Exception& e) {
  std::string message = e.Message();
  // A period is added after a last character above '.': "Failed" becomes "Failed.", while "Done."
  // stays as it is.
  if (!message.empty() && message.back() > '.') message += '.';
  ShowMessageBox(message, FTitle);
}

// ---- TApplication: hints ------------------------------------------------------------------

void TApplication::SetShowHint(bool value) {
  FShowHint = value;
  if (!value) CancelHint();
}

void TApplication::HintMouseMove(TControl* control, TPoint screenPos) {
  FHintPos = screenPos;
  // A move on the same live control goes to HintMovedWithin. Entering another control hides any
  // hint, clears the cancel and starts the pause anew for that control.
  if (control == FHintControl && FHintControlAlive && *FHintControlAlive) {
    HintMovedWithin(control);
    return;
  }
  HideHint();
  FHintControl = control;
  FHintControlAlive = control->AliveFlag();
  FHintCancelled = false;
  if (FShowHint) StartHintTimer();
}

// Hints per point: a hint on show follows the control's text at the mouse
// (a new text replaces it, none hides it); a move where none shows starts
// the pause again, so a part of the control with a text gets its hint.
void TApplication::HintMovedWithin(TControl* control) {
  if (!FShowHint || FHintCancelled) return;
  if (FHintWindow == nullptr || !FHintWindow->isVisible()) {
    if (FHintShowTimer == nullptr || !FHintShowTimer->isActive()) StartHintTimer();
    return;
  }
  std::string text;
  if (!control->ShowHint() || !control->GetHintText(control->ScreenToClient(FHintPos), text)) text.clear();
  if (text == FHintWindow->Text()) return;
  if (text.empty()) {
    HideHint();
    StartHintTimer();
    return;
  }
  FHintWindow->ActivateHint(Point(FHintPos.X, FHintPos.Y + 20), text);
}

void TApplication::StartHintTimer() {
  if (FHintShowTimer == nullptr) {
    FHintShowTimer = new QTimer;
    FHintShowTimer->setSingleShot(true);
    QObject::connect(FHintShowTimer, &QTimer::timeout,
                     [this] { GuardedCall(this, [this] { ShowHintNow(); }); });
  }
  // Starting again resets the pause; a negative pause counts as 0.
  FHintShowTimer->start(std::max(FHintPause, 0));
}

void TApplication::ShowHintNow() {
  if (!FShowHint || FHintCancelled || FHintControl == nullptr || !FHintControlAlive || !*FHintControlAlive)
    return;
  TControl* control = FHintControl;
  if (!control->ShowHint() || !control->Showing()) return;
  std::string text;
  if (!control->GetHintText(control->ScreenToClient(FHintPos), text) || text.empty()) return;
  if (FHintWindow == nullptr) FHintWindow = new THintWindow;
  FHintWindow->ActivateHint(Point(FHintPos.X, FHintPos.Y + 20), text);
  if (FHintHideTimer == nullptr) {
    FHintHideTimer = new QTimer;
    FHintHideTimer->setSingleShot(true);
    QObject::connect(FHintHideTimer, &QTimer::timeout, [this] { CancelHint(); });
  }
  // Each shown hint restarts the hide timer. Its timeout cancels rather than hides, so the hint
  // does not come back until the mouse enters another control.
  FHintHideTimer->start(std::max(FHintHidePause, 0));
}

void TApplication::HideHint() {
  if (FHintShowTimer != nullptr) FHintShowTimer->stop();
  if (FHintHideTimer != nullptr) FHintHideTimer->stop();
  if (FHintWindow != nullptr) FHintWindow->hide();
}

void TApplication::CancelHint() {
  // HideHint only takes the hint down; the cancel also blocks later hints for the current control.
  HideHint();
  FHintCancelled = true;
}

void TApplication::HintMouseLeave(TControl* control) {
  if (control != FHintControl) return;
  HideHint();
  FHintControl = nullptr;
  FHintControlAlive.reset();
}

void TApplication::ControlDestroyed(TControl* control) { HintMouseLeave(control); }

// ---- TScreen ------------------------------------------------------------------------------

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}

TScreen::~TScreen() = default;

std::int32_t TScreen::Width() const { return ScreenArea().width(); }

std::int32_t TScreen::Height() const { return ScreenArea().height(); }

namespace {

std::vector<QScreen*> ScreensPrimaryFirst() {
  std::vector<QScreen*> screens;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary != nullptr) screens.push_back(primary);
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != primary) screens.push_back(screen);
  return screens;
}

} // namespace

std::int32_t TScreen::MonitorCount() const { return static_cast<std::int32_t>(ScreensPrimaryFirst().size()); }

TRect TScreen::MonitorBounds(std::int32_t index) const {
  const std::vector<QScreen*> screens = ScreensPrimaryFirst();
  if (index < 0 || index >= static_cast<std::int32_t>(screens.size())) throw EListError(Format(SListIndexError, index));
  const QRect r = screens[static_cast<std::size_t>(index)]->geometry();
  // Rect takes the right and bottom edges: a 1920 by 1080 screen at (1920, 0) gives (1920, 0,
  // 3840, 1080).
  return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

void TScreen::SetCursor(TCursor value) {
  if (FCursor == value) return;
  FCursor = value;
  ApplyOverrideCursor();
}

void TScreen::SetDragCursor(std::optional<TCursor> cursor) {
  if (FDragCursor == cursor) return;
  FDragCursor = cursor;
  ApplyOverrideCursor();
}

void TScreen::ApplyOverrideCursor() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  // A drag cursor wins over the screen cursor, and crDefault means no override. Qt's override
  // stack is kept one deep: pushed once, then changed in place, and popped when nothing is left to
  // show.
  std::optional<TCursor> shown = FDragCursor;
  if (!shown && FCursor != crDefault) shown = FCursor;
  if (!shown) {
    if (FOverrideSet) QGuiApplication::restoreOverrideCursor();
    FOverrideSet = false;
    return;
  }
  const QCursor cursor = *Cursors(*shown);
  if (FOverrideSet) {
    QGuiApplication::changeOverrideCursor(cursor);
  } else {
    QGuiApplication::setOverrideCursor(cursor);
    FOverrideSet = true;
  }
}

HCURSOR TScreen::Cursors(TCursor index) const {
  if (const auto it = FCursors.find(index); it != FCursors.end()) return it->second;
  // Custom cursors come first. A standard cursor is made on first request and cached, and an index
  // with no standard cursor caches the crDefault one.
  HCURSOR& standard = FStandardCursors[index];
  if (!standard) standard = StandardCursor(index);
  if (!standard) standard = StandardCursor(crDefault);
  return standard;
}

void TScreen::SetCursors(TCursor index, HCURSOR cursor) {
  if (cursor)
    FCursors[index] = std::move(cursor);
  else
    FCursors.erase(index);
  // Controls showing that index take the new cursor at once; a null cursor removes the custom one
  // and brings back the standard.
  ForEachControl([index](TControl* control) {
    if (control->Cursor() == index) control->ApplyCursor();
  });
  // A slot on show takes its new shape at once.
  if (FCursor == index || FDragCursor == index) ApplyOverrideCursor();
}

TCustomForm* TScreen::Forms(std::int32_t index) const {
  if (index < 0 || index >= FormCount()) throw EListError(Format(SListIndexError, index));
  return FForms[static_cast<std::size_t>(index)];
}

TCustomForm* TScreen::ActiveForm() const {
  // Comes from Qt's active window, so it is nullptr while another program has the input.
  // FProgramActiveForm, by contrast, changes only when a form of the program activates, hides or
  // is destroyed.
  return dynamic_cast<TCustomForm*>(ControlOwningWidget(QApplication::activeWindow()));
}

TScreenCursorGuard::TScreenCursorGuard(TCursor cursor) : FSaved(Screen->Cursor()) {
  Screen->SetCursor(cursor);
}

TScreenCursorGuard::~TScreenCursorGuard() {
  try {
    Screen->SetCursor(FSaved);
  } catch (...) {
    // A cursor that cannot be restored must not end the program.
  }
}

// ---- Registration ---------------------------------------------------------------------------

namespace {

const bool registered = [] {
  // Registration runs during static initialization; ClientHeight and ClientWidth can be read and
  // set through the registry but are marked as not stored.
  RegisterClassInfo<TCustomForm, TWinControl>("TCustomForm")
      .Component("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl)
      .Bool("AutoSize", &TCustomForm::AutoSize, &TCustomForm::SetAutoSize, false)
      .Enum("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle, FormBorderStyleNames,
            bsSizeable)
      .Integer("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight)
      .Stored(false)
      .Integer("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth)
      .Stored(false)
      .Persistent("Constraints", &TCustomForm::Constraints)
      .Enum("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle, FormStyleNames, fsNormal)
      .Bool("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview, false)
      .Enum("Position", &TCustomForm::Position, &TCustomForm::SetPosition, PositionNames, poDesigned)
      .Bool("Visible", &TCustomForm::Visible, &TCustomForm::SetVisible, false)
      .Enum("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState, WindowStateNames,
            wsNormal)
      .Event("OnActivate", &TCustomForm::OnActivate)
      .Event("OnClose", &TCustomForm::OnClose)
      .Event("OnCloseQuery", &TCustomForm::OnCloseQuery)
      .Event("OnCreate", &TCustomForm::OnCreate)
      .Event("OnDeactivate", &TCustomForm::OnDeactivate)
      .Event("OnHide", &TCustomForm::OnHide)
      .Event("OnShow", &TCustomForm::OnShow);
  RegisterClassInfo<TForm, TCustomForm>("TForm");
  return true;
}();

} // namespace
