#pragma once
// The tree of visual components. Every control wraps one QWidget (Widget()):
// windowed controls (TWinControl) hold other controls, take the focus and
// receive keys; graphic controls (TGraphicControl) are windowless, painted
// over their parent and see-through where they do not paint unless their
// style has csOpaque. Controls that paint themselves (TGraphicControl,
// TCustomControl) draw through a canvas on a back buffer: Paint runs when
// the control was invalidated, and drawing on the canvas at any other time
// lands in the buffer at once and reaches the screen with the next
// (coalesced) screen update.
//
// Every call from Qt into a control goes through one dispatcher: an
// exception thrown by a handler goes to Application->OnException with the
// control as sender, never through Qt.

#include "platform/gui/Canvas.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/KeyCodes.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/ComponentLink.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/TSet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEvent;
class QPainter;
class QRect;
class QWidget;
class TControlCanvas;
class TControlEvents;
class TControlWidget;
class TDragObject;
class TControl;
class TScreenThrottle;
class TWinControl;

enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
inline constexpr const char* AlignNames[] = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

enum TDragMode : std::uint8_t { dmManual, dmAutomatic };
inline constexpr const char* DragModeNames[] = {"dmManual", "dmAutomatic"};

enum TDragState : std::uint8_t { dsDragEnter, dsDragLeave, dsDragMove };

enum TControlStyleItem : std::uint8_t {
  csAcceptsControls,
  csCaptureMouse,
  csClickEvents,
  csSetCaption,
  csOpaque,
  csDoubleClicks,
  csFixedWidth,
  csFixedHeight,
  csNoStdEvents,
  csReplicatable
};
using TControlStyle = TSet<TControlStyleItem>;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift,
                                       std::int32_t X, std::int32_t Y)>;
using TMouseMoveEvent =
    std::function<void(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y)>;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
// The character typed, as a code point; setting it to 0 swallows it.
using TKeyPressEvent = std::function<void(TObject* Sender, char32_t& Key)>;
// Source is the dragged control, or the drag object a start handler made.
using TDragOverEvent = std::function<void(TObject* Sender, TObject* Source, std::int32_t X, std::int32_t Y,
                                          TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, std::int32_t X, std::int32_t Y)>;
// A start handler may hand over a drag object of its own (owned by it, kept
// until the drag ends); otherwise the control itself is the source.
using TStartDragEvent = std::function<void(TObject* Sender, TDragObject*& DragObject)>;
// Target is nullptr when the drag was refused or cancelled.
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, std::int32_t X, std::int32_t Y)>;

// Control notices sent through TControl::Perform. CM_BUTTONPRESSED (WParam
// the group, LParam the sending control) and CM_TRANSPARENTCOLORCHANGED
// keep their classic numbers; the rest are ours.
inline constexpr std::uint32_t CM_BUTTONPRESSED = 0xB018;
inline constexpr std::uint32_t CM_TRANSPARENTCOLORCHANGED = 0xB0FA;
// The mouse came over the control or left it (see TControl::MouseEnter).
inline constexpr std::uint32_t CM_MOUSEENTER = 0xB013;
inline constexpr std::uint32_t CM_MOUSELEAVE = 0xB014;
// The control loses the mouse capture (see TControl::CancelMode).
inline constexpr std::uint32_t WM_CANCELMODE = 0x001F;
// WParam the character of an Alt+key nobody took; Result 1 when handled.
inline constexpr std::uint32_t CM_DIALOGCHAR = 0xB301;
inline constexpr std::uint32_t CM_ENABLEDCHANGED = 0xB302;
inline constexpr std::uint32_t CM_FONTCHANGED = 0xB303;
inline constexpr std::uint32_t CM_TEXTCHANGED = 0xB304;
inline constexpr std::uint32_t CM_COLORCHANGED = 0xB305;

// Whether ch is the accelerator of caption: the character after a single
// "&" ("&&" stands for "&"), compared without regard to case.
bool IsAccel(char32_t ch, const std::string& caption);

// The text before the first "|" of a hint (shown in the hint window) and
// the text after it.
std::string GetShortHint(const std::string& hint);
std::string GetLongHint(const std::string& hint);

// The hook is called for every screen update a control makes (after its
// throttle let it through); for measurements. An empty hook removes it.
void SetScreenUpdateHook(std::function<void(TControl* control)> hook);

// ---- Size constraints --------------------------------------------------------------

// Limits of a control's size; 0 means no limit.
class TSizeConstraints : public TPersistent {
public:
  void Assign(TPersistent* source) override;

  std::int32_t MinWidth() const { return FMinWidth; }
  void SetMinWidth(std::int32_t value) { Update(FMinWidth, value); }
  std::int32_t MinHeight() const { return FMinHeight; }
  void SetMinHeight(std::int32_t value) { Update(FMinHeight, value); }
  std::int32_t MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(std::int32_t value) { Update(FMaxWidth, value); }
  std::int32_t MaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(std::int32_t value) { Update(FMaxHeight, value); }

  // The width and height held within the limits.
  std::int32_t ConstrainWidth(std::int32_t width) const;
  std::int32_t ConstrainHeight(std::int32_t height) const;

  TNotifyEvent OnChange;

private:
  void Update(std::int32_t& field, std::int32_t value);

  std::int32_t FMinWidth = 0;
  std::int32_t FMinHeight = 0;
  std::int32_t FMaxWidth = 0;
  std::int32_t FMaxHeight = 0;
};

// ---- TControl ----------------------------------------------------------------------

// The largest width or height of a control, and the largest distance of
// its position from 0 (Qt's own limit on a widget's size).
inline constexpr std::int32_t MaxControlExtent = (1 << 24) - 1;

class TControl : public TComponent {
public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  // ---- Position and size, in the parent's client coordinates (a form's in
  // screen coordinates).
  std::int32_t Left() const { return FLeft; }
  void SetLeft(std::int32_t value) { SetBounds(value, FTop, FWidth, FHeight); }
  std::int32_t Top() const { return FTop; }
  void SetTop(std::int32_t value) { SetBounds(FLeft, value, FWidth, FHeight); }
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t value) { SetBounds(FLeft, FTop, value, FHeight); }
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t value) { SetBounds(FLeft, FTop, FWidth, value); }
  // Every change of position or size goes through here. Sizes below 0
  // become 0 and are held within Constraints; sizes and positions are held
  // within MaxControlExtent either way; a change of size realigns the
  // control's children and, outside loading, fires OnResize.
  virtual void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& rect) { SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height()); }

  // The area children and painting use, in the control's own coordinates.
  virtual TRect GetClientRect() const;
  TRect ClientRect() const { return GetClientRect(); }
  std::int32_t ClientWidth() const { return GetClientRect().Width(); }
  void SetClientWidth(std::int32_t value);
  std::int32_t ClientHeight() const { return GetClientRect().Height(); }
  void SetClientHeight(std::int32_t value);
  // The screen position of the client area's top left.
  TPoint ClientOrigin() const { return ClientToScreen(Point(0, 0)); }
  TPoint ClientToScreen(TPoint point) const;
  TPoint ScreenToClient(TPoint point) const;
  // Where client coordinates start in the control's widget: (0, 0) unless
  // the widget puts a frame or headers around what the coordinates are
  // about (a list view counts from its rows). Mouse and drag positions,
  // ClientToScreen and ScreenToClient count from here.
  virtual TPoint ClientOffset() const { return Point(0, 0); }

  // Placement by the parent: the parent lays the control along one of its
  // sides or over the rest of its client area (see TWinControl::AlignControls).
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign value);
  TSizeConstraints* Constraints() const { return FConstraints.get(); }
  void SetConstraints(TSizeConstraints* value) { FConstraints->Assign(value); }

  // ---- The tree. A control may move to another parent at any time, also
  // into another window; nullptr takes it off the screen.
  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* value);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible on the screen: visible itself and all its parents.
  bool Showing() const;

  // A disabled control, and every control inside a disabled one, gets no
  // mouse or keyboard input; the children of a disabled control keep their
  // own look (they are not greyed).
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  // Enabled itself and all its parents.
  bool InputEnabled() const;

  // Colour and font follow the parent's while ParentColor / ParentFont are
  // set; setting them clears those flags.
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool value);
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* value) { FFont->Assign(value); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool value);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);

  // The hint is "short|long"; the short part shows in the hint window when
  // ShowHint holds (taken from the parent while ParentShowHint is set).
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& value) { FHint = value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool value);

  // A screen cursor number (see TScreen::Cursors); crDefault shows the
  // parent's (up to the nearest ancestor that sets one) over the whole
  // control, else the widget's own (an edit's I-beam).
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor value);
  // What the mouse shows over the control: its cursor or the ancestors'.
  TCursor ShownCursor() const;

  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode value) { FDragMode = value; }
  // The cursor over a target that accepts this control.
  TCursor DragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor value) { FDragCursor = value; }
  // Starts dragging this control: at once, or once the mouse (with the left
  // button held) has moved threshold pixels (the default threshold when -1).
  void BeginDrag(bool immediate, std::int32_t threshold = -1);
  // Ends a drag of this control, dropping it on the current target or not.
  void EndDrag(bool drop);
  bool Dragging() const;

  // A link to the control's pop-up menu; cleared when that component goes.
  // A TPopupMenu with AutoPopup opens at the mouse on a context-menu
  // request (the right button's release).
  TComponent* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TComponent* value);

  // The three-dimensional look of the classic platform: stored (and taken
  // from the parent while ParentCtl3D holds) for layouts, without effect
  // on the drawing.
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool value);
  bool ParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool value);

  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle value);

  // Windowed controls stay above the graphic controls of the same parent;
  // these move a control to the top or bottom of its own kind.
  virtual void BringToFront();
  virtual void SendToBack();

  // Whether the control has the mouse: from a press until the release of
  // the button, or while set here (then every mouse event goes to it until
  // it is cleared, the window is deactivated, a modal loop starts, or the
  // control hides or dies).
  bool MouseCapture() const;
  void SetMouseCapture(bool value);

  // Hands a message to WndProc and answers its Result.
  LRESULT Perform(std::uint32_t msg, WPARAM wParam, LPARAM lParam);
  // Handles a message; the default passes the framework's notices
  // (CM_ENABLEDCHANGED, CM_MOUSEENTER, WM_CANCELMODE, ...) to their hooks
  // and answers 0 to the rest.
  virtual void WndProc(TMessage& message);

  // A cursor shown while the mouse is over part of the control, without
  // changing Cursor (crDefault: Cursor again); kept until changed.
  void SetPointCursor(TCursor value);
  TCursor PointCursor() const { return FPointCursor; }

  // Screen updates the control has made since it was created (drawing at
  // once shows at most one per ScreenUpdatePeriodMs).
  std::uint64_t ScreenUpdateCount() const;
  // Whether an overlay is painted over the buffer (see SetOverlayVisible).
  bool OverlayVisible() const { return FOverlayVisible; }

  // Marks the control for painting at the next screen update.
  virtual void Invalidate();
  // Paints what is pending now.
  virtual void Update();
  void Repaint();

  // The widget that shows the control, for controls built on Qt widgets.
  QWidget* Widget() const { return FWidget; }

  void SetName(const std::string& value) override;
  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return true; }
  void SetParentComponent(TComponent* parent) override;
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnResize;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;

protected:
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);
  virtual void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);
  virtual void Resize();
  // The mouse came over the control or left it; also for windowless and
  // disabled controls (a control checks its own state).
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  // The control held the mouse capture and loses it because its window was
  // deactivated, a modal dialog or menu opened or the grab was lost; the
  // capture is already released when this runs.
  virtual void CancelMode() {}

  // Notifications after a change of the control's own state; each repaints.
  virtual void ColorChanged();
  virtual void FontChanged();
  virtual void EnabledChanged();
  virtual void TextChanged();
  virtual void VisibleChanged() {}
  // The parent's colour, font or ShowHint changed (or the parent did).
  virtual void ParentColorChanged();
  virtual void ParentFontChanged();
  virtual void ParentShowHintChanged();

  // The hint to show for the mouse at clientPos; false shows none. The
  // default shows the short hint when it is not empty.
  virtual bool GetHintText(TPoint clientPos, std::string& text);

  virtual void DoStartDrag(TDragObject*& dragObject);
  virtual void DragOver(TObject* source, std::int32_t x, std::int32_t y, TDragState state, bool& accept);
  virtual void DragDrop(TObject* source, std::int32_t x, std::int32_t y);
  virtual void DoEndDrag(TObject* target, std::int32_t x, std::int32_t y);

  // Every Qt event of the control's widget (and of the widgets handed to
  // ForwardEventsOf) passes through here; true filters it out. Controls on
  // Qt widgets may extend it and call the inherited one.
  virtual bool HandleWidgetEvent(QWidget* widget, QEvent* event);
  // Replaces the control's widget (the standard controls do so in their
  // constructor); the control owns it. Position, visibility, parent,
  // cursor and font are applied to the new widget.
  void SetWidget(QWidget* widget);
  // Passes the events of an inner widget (a scroll area's viewport) through
  // HandleWidgetEvent as well, with positions in the control's coordinates.
  void ForwardEventsOf(QWidget* widget);

  // An overlay painted over the back buffer each time the control reaches
  // the screen, leaving the buffer itself untouched (a readout that follows
  // the mouse over a display). While OverlayVisible, PaintOverlay draws it
  // on a canvas holding a copy of the buffer; OverlayChanged shows a change
  // of it.
  void SetOverlayVisible(bool value);
  void OverlayChanged();
  virtual void PaintOverlay(TCanvas& /*canvas*/) {}
  // Brings the back buffer up to date just before the control is painted on
  // the screen: a display drawing many frames between two screen updates
  // copies only the latest one into the buffer, here.
  virtual void FlushBuffer() {}

  // A canvas on the control's back buffer (TGraphicControl and
  // TCustomControl make one); nullptr for the others.
  void CreateBufferCanvas();
  TCanvas* BufferCanvas() const;

  bool Loading() const;
  // Asks the parent to lay out its aligned children again.
  void RequestAlign();
  // Shows or hides the widget for the current state.
  virtual void ApplyVisible();
  virtual void ApplyBounds();

private:
  friend class TApplication;
  friend class TControlCanvas;
  friend class TControlEvents;
  friend class TControlWidget;
  friend class TWinControl;
  friend class TCustomForm;
  friend class TDragManager;
  friend class TDragControlObject;
  friend class TScreen;
  friend void NotifyCancelMode(TControl* control);

  // Paints the widget: the back buffer, or the plain background.
  virtual void PaintWidget(QPainter& painter, const QRect& area);
  virtual void PaintBuffer() {}
  bool HandleMouseEvent(QWidget* widget, QEvent* event);
  bool BlockedInput(QEvent* event) const;
  void ScreenUpdate();
  void ApplyCursor();
  void ApplyFont();
  void ApplyOpaque();
  void FontChangedByUser();
  void ParentCtl3DChanged();
  // A context-menu request at a screen position: the pop-up menu opens.
  bool HandleContextMenu(TPoint screenPos);
  // Runs a notification on every child control (for windowed controls).
  void NotifyChildren(void (TControl::*notification)());
  const std::shared_ptr<bool>& AliveFlag() const { return FAlive; }

  QWidget* FWidget = nullptr;
  std::unique_ptr<TControlEvents> FEvents;
  std::unique_ptr<TControlCanvas> FBufferCanvas;
  std::unique_ptr<TScreenThrottle> FScreenThrottle;
  bool FOverlayVisible = false;
  std::shared_ptr<bool> FAlive;
  TWinControl* FParent = nullptr;
  bool FWindowed = false;
  std::int32_t FLeft = 0;
  std::int32_t FTop = 0;
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  TAlign FAlign = alNone;
  std::unique_ptr<TSizeConstraints> FConstraints;
  bool FVisible = true;
  bool FEnabled = true;
  TColor FColor = clWindow;
  bool FParentColor = true;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  bool FTakingParentFont = false;
  std::string FCaption;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TCursor FCursor = crDefault;
  TCursor FPointCursor = crDefault;
  TDragMode FDragMode = dmManual;
  TCursor FDragCursor = crDrag;
  TComponentLink<TComponent> FPopupMenu{this};
  bool FCtl3D = true;
  bool FParentCtl3D = true;
  TControlStyle FControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  bool FClicked = false;
};

// ---- TWinControl -------------------------------------------------------------------

class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* owner);
  // Frees the child controls first.
  ~TWinControl() override;

  // The child controls: graphic ones first, then windowed ones, each in
  // stacking order (bottom first).
  std::int32_t ControlCount() const;
  // Raises EListError for an index out of range.
  TControl* Controls(std::int32_t index) const;
  // True for a child, grandchild, ... of this control.
  bool ContainsControl(const TControl* control) const;

  // Lays out the aligned children: first those along the top (in the order
  // of their Top), then the bottom, left and right (outermost first) and
  // finally alClient over the rest. Not while loading or between
  // DisableAlign and EnableAlign (the last EnableAlign catches up).
  void Realign();
  void DisableAlign() { ++FAlignDisabled; }
  void EnableAlign();
  // The alignment itself, inside rect (the client rectangle as
  // AdjustClientRect leaves it); control is the one whose change asked for
  // it, placed first among equals.
  virtual void AlignControls(TControl* control, TRect& rect);
  virtual void AdjustClientRect(TRect& /*rect*/) {}

  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool value);
  // The position in the parent's tab order; -1 without parent.
  std::int32_t TabOrder() const;
  void SetTabOrder(std::int32_t value);
  // Moves the focus to the control after current (before it when not
  // forward) among the windowed controls inside this one, in tab order,
  // each container followed by what it holds, wrapping round at the end.
  // It takes the first that can take the focus and, when checkTabStop,
  // is a tab stop. A current that is not inside starts the search at the
  // first (or last) control; when no other control qualifies, current keeps
  // or takes the focus itself.
  void SelectNext(TWinControl* current, bool forward, bool checkTabStop);

  // Hands the message to every child control, windowless ones included, in
  // the order of Controls, until one answers a non-zero Result.
  void Broadcast(TMessage& message);
  // Offers an accelerator character to the visible, enabled controls inside
  // (depth first) as CM_DIALOGCHAR until one takes it; true when taken.
  bool DialogChar(char32_t ch);

  // Visible and enabled up to its form.
  virtual bool CanFocus() const;
  bool Focused() const;
  // Raises EInvalidOperation "Cannot focus a disabled or invisible window"
  // when it cannot take the focus.
  virtual void SetFocus();

  void GetChildren(const TGetChildProc& proc, TComponent* root) override;
  void Loaded() override;

  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

protected:
  virtual void KeyDown(std::uint16_t& key, TShiftState shift);
  virtual void KeyPress(char32_t& key);
  virtual void KeyUp(std::uint16_t& key, TShiftState shift);
  virtual void DoEnter();
  virtual void DoExit();

  void ColorChanged() override;
  void FontChanged() override;
  bool HandleWidgetEvent(QWidget* widget, QEvent* event) override;
  // A child control moved, was resized, shown or hidden, came or went.
  virtual void ChildrenChanged() {}

private:
  friend class TControl;
  friend class TCustomForm;

  void PaintWidget(QPainter& painter, const QRect& area) override;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  void Restack();
  void ApplyTabOrder();
  void ApplyFocusPolicy();
  // The windowed controls inside, in tab order, each followed by its own.
  void AppendTabOrderList(std::vector<TWinControl*>& list) const;
  void MoveInStack(TControl* control, bool toFront);
  // The key routing of one key event; see the .cpp.
  bool HandleKeyEvent(QWidget* widget, QEvent* event);
  bool DispatchKeyDown(std::uint16_t& key, TShiftState shift, bool up);
  bool DispatchKeyPress(char32_t& key);
  bool DispatchAccelerator(std::uint16_t key, TShiftState shift);
  template <class F>
  void ForEachChild(F&& f) const;

  std::vector<TControl*> FGraphicControls;
  std::vector<TWinControl*> FWinControls;
  std::vector<TWinControl*> FTabList;
  std::int32_t FAlignDisabled = 0;
  bool FAligning = false;
  bool FTabStop = false;
  std::int32_t FTabOrder = -1;
};

// ---- Painted controls ----------------------------------------------------------------

// A windowless control that paints itself on its back buffer.
class TGraphicControl : public TControl {
public:
  explicit TGraphicControl(TComponent* owner);
  TCanvas* Canvas() const { return BufferCanvas(); }

protected:
  virtual void Paint() {}

private:
  void PaintBuffer() override { Paint(); }
};

// A windowed control that paints itself; its buffer is filled with Color
// before Paint runs.
class TCustomControl : public TWinControl {
public:
  explicit TCustomControl(TComponent* owner);
  TCanvas* Canvas() const { return BufferCanvas(); }

protected:
  virtual void Paint() {}

private:
  void PaintBuffer() override { Paint(); }
};
