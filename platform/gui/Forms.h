#pragma once
// Windows of the program (forms), the application that creates them and
// runs the message loop, and the screen with its cursors.
//
// A form is made in two steps, because its layout binds handlers of the
// most derived class: construct it, then AfterConstruction reads its layout
// (the resource ":/layouts/<ClassName>.txt", or a given text) and fires
// OnCreate. Application->CreateForm does both.

#include "platform/gui/Controls.h"
#include "platform/rtl/ControlTypes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Messages.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTimer;
class TFormMover;
class THintWindow;

using TModalResult = std::int32_t;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };

enum TFormStyle : std::uint8_t { fsNormal, fsStayOnTop };
inline constexpr const char* FormStyleNames[] = {"fsNormal", "fsStayOnTop"};

enum TPosition : std::uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
inline constexpr const char* PositionNames[] = {"poDesigned",        "poDefault",        "poDefaultPosOnly",
                                                "poDefaultSizeOnly", "poScreenCenter",   "poDesktopCenter",
                                                "poMainFormCenter",  "poOwnerFormCenter"};

enum TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };
inline constexpr const char* WindowStateNames[] = {"wsNormal", "wsMinimized", "wsMaximized"};

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;

// ---- Forms ---------------------------------------------------------------------------

// A top-level window. Its Left and Top are screen coordinates and its size
// is its client size (the window manager's frame lies outside).
class TCustomForm : public TWinControl {
public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  // Reads the form's layout resource when there is one, then fires
  // OnCreate; an exception from OnCreate goes to Application->OnException
  // and the creation goes on. A layout that cannot be read raises (its
  // components are gone again). A form whose layout says Visible = True is
  // shown afterwards.
  void AfterConstruction();
  // The same with the given layout text instead of the resource.
  void AfterConstruction(std::string_view layoutText);

  // Shows the form and brings it to the front.
  void Show();
  void Hide() { SetVisible(false); }
  void SetVisible(bool value) override;
  // Shows the form modal (other windows take no input) and runs messages
  // until ModalResult is set (or Close sets mrCancel, or the application
  // terminates or the session ends), then hides it and answers ModalResult. Raises
  // EInvalidOperation "Cannot make a visible window modal" for a visible
  // or disabled form or one already modal.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }
  bool Modal() const { return FModal; }

  // Asks OnCloseQuery, then OnClose for the action (caHide by default):
  // caNone keeps the form, caHide hides it, caMinimize minimizes it, caFree
  // frees it after the current message. Closing the main form terminates
  // the application instead (the window stays). A modal form only sets
  // ModalResult to mrCancel.
  void Close();
  virtual bool CloseQuery();
  // Frees the form once the current message is handled.
  void Release();

  void BringToFront() override;
  void SendToBack() override;
  // The form's window is the active one.
  bool Active() const;

  // The control that has (or gets, when the form is shown) the focus;
  // nullptr puts the focus on the form itself. Raises EInvalidOperation
  // "Cannot focus a disabled or invisible window" for a control that cannot
  // take it.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* value);

  // Keys reach the form's OnKeyDown / OnKeyPress / OnKeyUp before the
  // focused control's.
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool value) { FKeyPreview = value; }

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle value);
  // Where the form appears each time it is shown.
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition value) { FPosition = value; }
  // A maximized form without border (bsNone) covers the whole screen.
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState value);

  // The client area reaches just to the right and bottom edges of the
  // visible controls that are not aligned (their Left and Top are the
  // margins), following them as they move, grow, shrink, come and go;
  // aligned controls fill what that leaves. Not while maximized or minimized.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);

  // Lets the mouse move the window until the left button comes up: call it
  // from an OnMouseDown (left button) of the form or a control on it, as a
  // form without border (bsNone) does to be dragged by its panels. Where
  // the windowing system moves windows itself (Wayland) it does the move;
  // elsewhere the form keeps the offset it had from the mouse at the press,
  // at each mouse move (the controls still see their mouse events).
  void BeginMove();
  // A move begun with BeginMove is under way (not on Wayland, where the
  // windowing system keeps it to itself).
  bool Moving() const { return FMover != nullptr; }

  bool CanFocus() const override;
  void SetFocus() override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  // A form is active for the program from its window's activation until
  // another form's window is activated or it hides: OnActivate then, and
  // OnDeactivate at the end. The program going behind another program's
  // window, or a message box coming up in front, ends nothing (nor does
  // their going away start anything again). OnDeactivate does not run again
  // while it runs (a dialog it shows may hand the activation around).
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

protected:
  virtual void DoCreate();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& action);
  virtual void Activate();
  virtual void Deactivate();

  void TextChanged() override;
  bool HandleWidgetEvent(QWidget* widget, QEvent* event) override;
  void ChildrenChanged() override;
  void Loaded() override;
  void ApplyVisible() override;
  void ApplyBounds() override;

private:
  friend class TControl;
  friend class TFormMover;
  friend class TWinControl;

  void CreateWith(const std::optional<std::string_view>& layoutText);
  void EndMove();
  void ShowWindow();
  void HideWindow();
  void ApplyWindowFlags();
  void ApplySizeLimits();
  void ApplyWindowState();
  void RestoreNormal();
  void PlaceOnShow();
  void FocusActiveControl();
  void CloseModal();
  // The form's window was activated: it becomes the program's active form.
  void WindowActivated();
  // The focus moved to control (a control of this form, or the form itself).
  void FocusChanged(TWinControl* control);
  // A control of this form leaves it (freed or moved away).
  void ControlRemoved(TControl* control);
  void SyncBoundsFromWidget();
  void AdjustSize();

  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  bool FKeyPreview = false;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  TModalResult FModalResult = mrNone;
  bool FModal = false;
  bool FCreating = true;
  bool FDeactivating = false;
  bool FAutoSize = false;
  bool FAutoSizing = false;
  // The bounds while last normal (not maximized, minimized or full screen).
  TRect FNormalBounds;
  bool FRestoring = false;
  TFormMover* FMover = nullptr;
};

class TForm : public TCustomForm {
public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// The form a control sits on, or nullptr.
TCustomForm* GetParentForm(const TControl* control);

// ---- Application -----------------------------------------------------------------------

class TApplication : public TComponent {
public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& value);

  // The first form made with CreateForm.
  TCustomForm* MainForm() const { return FMainForm; }

  // Installs what the program needs from the GUI: the exception dispatcher
  // as the runtime's message exception handler, the message dialog, the
  // busy cursor, and the delivery of SIGTERM, SIGINT and the end of the
  // desktop session as a close of the main form. Run calls it as well.
  void Initialize();

  // Makes a form owned by the application, keeps it in reference, reads its
  // layout and runs its OnCreate (before CreateForm returns). The first form
  // made so becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    CreateFormWith(reference, std::nullopt);
  }
  template <class T>
  void CreateForm(T*& reference, std::string_view layoutText) {
    CreateFormWith(reference, layoutText);
  }

  // Shows the main form and runs messages until Terminate's request is
  // handled. Windows stay as they are.
  void Run();
  // Asks the message loop to end once it has handled what is pending; it
  // may be asked before Run, from any handler, and closes no window.
  void Terminate();
  // True once the loop has taken the request (Run then returns).
  bool Terminated() const { return FTerminated; }
  // True once SIGTERM, SIGINT or the end of the desktop session arrived:
  // from then on message dialogs answer mrCancel without waiting for a
  // user who is gone.
  bool SessionEnded() const { return FSessionEnded; }
  // Handles every pending message without waiting.
  void ProcessMessages();
  // Handles pending messages; when there were none, runs OnIdle and, when
  // it says it is done, waits for the next message.
  void HandleMessage();

  // What every handler called from Qt throws arrives here: OnException
  // when set (a non-runtime exception as an Exception with its text), else
  // ShowException.
  void HandleException(TObject* sender, std::exception_ptr error = std::current_exception());
  // Shows the message in a dialog titled with the application's title.
  void ShowException(const Exception& e);

  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value);
  // Milliseconds before a hint appears and before it goes again.
  std::int32_t HintPause() const { return FHintPause; }
  void SetHintPause(std::int32_t value) { FHintPause = value; }
  std::int32_t HintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(std::int32_t value) { FHintHidePause = value; }
  // Hides the hint; it comes back only over another control.
  void CancelHint();

  TThreadID MainThreadID() const { return GuiThreadId(); }

  void Notification(TComponent* component, TOperation operation) override;

  TIdleEvent OnIdle;
  TExceptionEvent OnException;

private:
  friend class TControl;
  friend class TWinControl;
  friend class TCustomForm;

  template <class T>
  void CreateFormWith(T*& reference, const std::optional<std::string_view>& layoutText) {
    T* form = new T(this);
    reference = form;
    AddForm(form);
    try {
      if (layoutText)
        form->AfterConstruction(*layoutText);
      else
        form->AfterConstruction();
    } catch (...) {
      reference = nullptr;
      delete form;
      throw;
    }
  }

  void AddForm(TCustomForm* form);
  void Report(TObject* sender, const Exception& e);
  void TakeQuitRequest();
  void Idle();
  void SessionEnding();
  // Answers every open modal window and message box as its close box would.
  void CancelModalWindows();
  // Hint tracking, fed by the controls' mouse events.
  void HintMouseMove(TControl* control, TPoint screenPos);
  void HintMouseLeave(TControl* control);
  void HintMovedWithin(TControl* control);
  void StartHintTimer();
  void ControlDestroyed(TControl* control);
  void ShowHintNow();
  void HideHint();

  std::string FTitle;
  TCustomForm* FMainForm = nullptr;
  bool FInitialized = false;
  // Terminate may be asked from any thread.
  std::atomic<bool> FQuitRequested{false};
  bool FTerminated = false;
  bool FSessionEnded = false;
  bool FShowHint = true;
  std::int32_t FHintPause = 500;
  std::int32_t FHintHidePause = 2500;
  TControl* FHintControl = nullptr;
  std::shared_ptr<bool> FHintControlAlive;
  bool FHintCancelled = false;
  TPoint FHintPos;
  QTimer* FHintShowTimer = nullptr;
  QTimer* FHintHideTimer = nullptr;
  THintWindow* FHintWindow = nullptr;
};

extern TApplication* Application;

// ---- Screen ----------------------------------------------------------------------------

class TScreen : public TComponent {
public:
  explicit TScreen(TComponent* owner);
  ~TScreen() override;

  // The size of the primary screen in pixels.
  std::int32_t Width() const;
  std::int32_t Height() const;
  // The screens, the primary one first, in desktop coordinates.
  std::int32_t MonitorCount() const;
  TRect MonitorBounds(std::int32_t index) const;

  // A cursor shown over every window while it is not crDefault.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor value);

  // The numbered cursor slots. A slot never set shows its standard shape
  // (an arrow for numbers without one). Setting a slot (crDrag and crNoDrop
  // included) changes every control showing that number; nullptr restores
  // the standard shape.
  HCURSOR Cursors(TCursor index) const;
  void SetCursors(TCursor index, HCURSOR cursor);

  std::int32_t FormCount() const { return static_cast<std::int32_t>(FForms.size()); }
  // Raises EListError for an index out of range.
  TCustomForm* Forms(std::int32_t index) const;
  // The form whose window is active, or nullptr.
  TCustomForm* ActiveForm() const;

  // The cursor a running drag shows over everything; nullopt when none runs.
  void SetDragCursor(std::optional<TCursor> cursor);

private:
  friend class TCustomForm;

  void ApplyOverrideCursor();

  TCursor FCursor = crDefault;
  std::optional<TCursor> FDragCursor;
  bool FOverrideSet = false;
  // The program's active form (see TCustomForm::OnActivate), or nullptr.
  TCustomForm* FProgramActiveForm = nullptr;
  std::map<TCursor, HCURSOR> FCursors;
  mutable std::map<TCursor, HCURSOR> FStandardCursors;
  std::vector<TCustomForm*> FForms;
};

extern TScreen* Screen;

// True while the program runs a GUI application (windows, cursors and
// fonts need one; a program on the core application alone has none).
bool GuiApplicationRunning();
// Runs routine each time a GUI application starts, before the program's
// own code, and at once when one is running: for what needs the GUI side,
// such as cursor pictures. Called from a static initialiser.
void AddGuiStartupRoutine(void (*routine)());

// Shows a screen cursor (the hourglass by default) for its lifetime and
// then the one before it, however the work ends.
class TScreenCursorGuard {
public:
  explicit TScreenCursorGuard(TCursor cursor = crHourGlass);
  ~TScreenCursorGuard();
  TScreenCursorGuard(const TScreenCursorGuard&) = delete;
  TScreenCursorGuard& operator=(const TScreenCursorGuard&) = delete;

private:
  TCursor FSaved;
};
