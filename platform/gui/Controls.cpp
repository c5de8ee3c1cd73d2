/*
 * Builds the control tree on Qt widgets. TControl keeps geometry, colour, font, cursor, hint and
 * 3D settings and mirrors them onto its QWidget; values flagged as taken from the parent are
 * copied down when the parent changes. TWinControl keeps its children in a graphic list and a
 * windowed list, which fix stacking, alignment passes, indexing and tab order, and routes keys
 * through form preview, accelerators and the widget's own handling. Qt events reach
 * HandleWidgetEvent through the control's event filter; mouse events are confined, moved into
 * client coordinates, offered to the drag manager and hints, then turned into click and mouse
 * handlers. The registration block describes the published properties for streaming.
 */
#include "platform/gui/Controls.h"

#include "platform/gui/ControlCanvas.h"
#include "platform/gui/ControlWidget.h"
#include "platform/gui/DragDrop.h"
#include "platform/gui/FormMessages.h"
#include "platform/gui/Forms.h"
#include "platform/gui/KeyMap.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Mouse.h"
#include "platform/gui/QtGraphics.h"
#include "platform/gui/ScreenThrottle.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {

// Thrown by SetFocus when the control has no parent form or CanFocus fails.
constexpr const char* SCannotFocus = "Cannot focus a disabled or invisible window";

// Other Qt buttons give nullopt; the mouse handler then passes the event on without calling
// MouseDown or MouseUp.
std::optional<TMouseButton> ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return mbLeft;
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return std::nullopt;
  }
}

// Used by ParentFontChanged to skip the Assign when the child's font already equals the parent's
// in every compared property.
bool SameFont(const TFont& a, const TFont& b) {
  return a.Name() == b.Name() && a.Height() == b.Height() && a.Style() == b.Style() &&
         a.Color() == b.Color() && a.Pitch() == b.Pitch() && a.Orientation() == b.Orientation();
}

// Our own widgets take what they are given; a standard widget gets a copy of
// the event for its own work, past the control filters.
bool EndInputEvent(QWidget* widget, QEvent* event, const std::shared_ptr<bool>& alive) {
  // The alive check skips forwarding when a handler has destroyed the control; the clone goes
  // through ForwardWidgetEvent, so this control's filter lets it reach the standard widget once.
  if (*alive && dynamic_cast<TControlWidget*>(widget) == nullptr) {
    const std::unique_ptr<QEvent> copy(event->clone());
    ForwardWidgetEvent(widget, copy.get());
  }
  // Accepting and returning true keeps Qt from delivering the original event to the widget.
  event->accept();
  return true;
}

// A function-local static, so the hook exists before any control asks for it; empty until
// SetScreenUpdateHook runs.
std::function<void(TControl*)>& ScreenUpdateHook() {
  static std::function<void(TControl*)> hook;
  return hook;
}

// The pointer is kept inside a confinement: a position outside it is moved
// back (where the windowing system allows) and handlers see the clamped one.
TPoint ConfinedScreenPos(TPoint screenPos) {
  const TPoint inside = ClampToClipCursor(screenPos);
  // The pointer is moved only when clamping changed the position.
  if (!(inside == screenPos)) SetCursorPos(inside.X, inside.Y);
  return inside;
}

} // namespace

// Floor rounds down on negative fractions too: x -0.5 gives -1, where a cast alone would give 0.
// Inner widgets are mapped into the control widget's coordinates.
QPoint ControlPos(QWidget* controlWidget, QWidget* widget, const QMouseEvent& event) {
  const QPoint local(static_cast<int>(std::floor(event.position().x())),
                     static_cast<int>(std::floor(event.position().y())));
  return widget == controlWidget ? local : widget->mapTo(controlWidget, local);
}

void SetScreenUpdateHook(std::function<void(TControl*)> hook) { ScreenUpdateHook() = std::move(hook); }

// "Save|Saves the file" gives "Save"; text with no bar is returned whole.
std::string GetShortHint(const std::string& hint) {
  const std::size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(0, bar);
}

// "Save|Saves the file" gives "Saves the file"; text with no bar is returned whole, so both hints
// equal it.
std::string GetLongHint(const std::string& hint) {
  const std::size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

// ---- TSizeConstraints ------------------------------------------------------------------

void TSizeConstraints::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TSizeConstraints*>(source);
  // Sources of any other class go to the base Assign.
  if (other == nullptr) return TPersistent::Assign(source);
  // OnChange is held back so the four setters do not each re-apply the owner's bounds; it fires
  // once afterwards even if no value changed.
  const TNotifyEvent onChange = std::move(OnChange);
  OnChange = nullptr;
  SetMinWidth(other->FMinWidth);
  SetMinHeight(other->FMinHeight);
  SetMaxWidth(other->FMaxWidth);
  SetMaxHeight(other->FMaxHeight);
  OnChange = onChange;
  if (OnChange) OnChange(this);
}

void TSizeConstraints::Update(std::int32_t& field, std::int32_t value) {
  // A negative limit becomes 0, which means no limit.
  value = std::max(value, 0);
  if (field == value) return;
  field = value;
  if (OnChange) OnChange(this);
}

std::int32_t TSizeConstraints::ConstrainWidth(std::int32_t width) const {
  if (FMaxWidth > 0) width = std::min(width, FMaxWidth);
  // The maximum is applied before the minimum, so the minimum wins when they cross: max 50, min 80
  // turns width 100 into 50 and then 80.
  return FMinWidth > 0 ? std::max(width, FMinWidth) : width;
}

std::int32_t TSizeConstraints::ConstrainHeight(std::int32_t height) const {
  if (FMaxHeight > 0) height = std::min(height, FMaxHeight);
  return FMinHeight > 0 ? std::max(height, FMinHeight) : height;
}

// ---- TControl: life -------------------------------------------------------------------

TControl::TControl(TComponent* owner)
    : TComponent(owner), FEvents(std::make_unique<TControlEvents>(this)),
      FAlive(std::make_shared<bool>(true)), FConstraints(std::make_unique<TSizeConstraints>()),
      FFont(std::make_unique<TFont>()) {
  // Font edits go through FontChangedByUser; a constraint change re-applies the current bounds so
  // SetBounds clamps them.
  FFont->OnChange = [this](TObject*) { FontChangedByUser(); };
  FConstraints->OnChange = [this](TObject*) { SetBounds(FLeft, FTop, FWidth, FHeight); };
  // Registered so ForEachControl can reach it until the destructor unregisters it.
  RegisterControl(this);
  // Every control starts with its own TControlWidget; SetWidget may later replace it with a
  // standard widget.
  SetWidget(new TControlWidget(this));
}

TControl::~TControl() {
  *FAlive = false;
  // FAlive is already false here, so dispatchers holding AliveFlag treat the control as gone from
  // this point on.
  Destroying();
  ReleaseMouseOf(this);
  FScreenThrottle.reset();
  TDragManager::ControlDestroyed(this);
  if (Application != nullptr) Application->ControlDestroyed(this);
  if (TCustomForm* form = GetParentForm(this); form != nullptr && form != this) form->ControlRemoved(this);
  if (FParent != nullptr) FParent->RemoveControl(this);
  UnregisterControl(this);
  // The filter and the widget are unhooked before disposal; DisposeWidget may delete the widget
  // later when it is still dispatching, and detached, it no longer calls back into this control.
  FEvents->Detach();
  UnregisterControlWidget(FWidget);
  if (auto* own = dynamic_cast<TControlWidget*>(FWidget)) own->Detach();
  DisposeWidget(FWidget);
  FWidget = nullptr;
}

// Any previous widget is unhooked and disposed. The new one is registered and filtered, and gets
// mouse tracking so moves with no button held arrive. It is then parented and given every current
// setting; Restack puts it back into its sibling order.
void TControl::SetWidget(QWidget* widget) {
  if (FWidget != nullptr) {
    UnregisterControlWidget(FWidget);
    FWidget->removeEventFilter(FEvents.get());
    if (auto* own = dynamic_cast<TControlWidget*>(FWidget)) own->Detach();
    DisposeWidget(FWidget);
  }
  FWidget = widget;
  RegisterControlWidget(widget, this);
  widget->installEventFilter(FEvents.get());
  widget->setMouseTracking(true);
  if (FParent != nullptr) widget->setParent(FParent->Widget());
  ApplyOpaque();
  ApplyBounds();
  ApplyVisible();
  ApplyCursor();
  ApplyFont();
  if (FParent != nullptr) FParent->Restack();
}

// Registering an inner widget lets ControlOfWidget, ControlOwningWidget and ApplyCursor treat it
// as this control's own.
void TControl::ForwardEventsOf(QWidget* widget) {
  RegisterControlWidget(widget, this);
  widget->installEventFilter(FEvents.get());
  widget->setMouseTracking(true);
}

void TControl::CreateBufferCanvas() {
  // Creates the buffer once; later calls keep the existing one.
  if (!FBufferCanvas) FBufferCanvas = std::make_unique<TControlCanvas>(*this);
}

TCanvas* TControl::BufferCanvas() const { return FBufferCanvas.get(); }

bool TControl::Loading() const {
  return ComponentState().Contains(csLoading) || ComponentState().Contains(csReading);
}

// ---- TControl: geometry ---------------------------------------------------------------

void TControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  // Held to the largest widget there can be, so that no right or bottom
  // edge computed from them, here or in Qt, passes the 32-bit range.
  left = std::clamp(left, -MaxControlExtent, MaxControlExtent);
  top = std::clamp(top, -MaxControlExtent, MaxControlExtent);
  // Width is first clamped to 0..MaxControlExtent and then to the constraints: -5 becomes 0, and
  // with MinWidth 20 becomes 20.
  width = FConstraints->ConstrainWidth(std::clamp(width, 0, MaxControlExtent));
  height = FConstraints->ConstrainHeight(std::clamp(height, 0, MaxControlExtent));
  // Unchanged bounds do nothing, which also ends the loop from alignment setting a child's bounds
  // to what they already are.
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  // A pure move re-applies geometry and asks the parent to realign; only a size change realigns
  // this control's own children and calls Resize.
  const bool resized = width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  ApplyBounds();
  RequestAlign();
  if (FParent != nullptr) FParent->ChildrenChanged();
  if (!resized) return;
  if (FWindowed) static_cast<TWinControl*>(this)->Realign();
  // OnResize is not fired while the control or its form is being read.
  if (!Loading()) Resize();
}

void TControl::ApplyBounds() {
  const QRect geometry(FLeft, FTop, FWidth, FHeight);
  // Geometry is set only when it differs, sparing Qt a redundant move and resize; the buffer
  // canvas then follows the new size.
  if (FWidget->geometry() != geometry) FWidget->setGeometry(geometry);
  if (FBufferCanvas) FBufferCanvas->SizeChanged();
}

TRect TControl::GetClientRect() const { return Rect(0, 0, FWidth, FHeight); }

// Keeps the non-client part: with Width 100 and ClientWidth 96, SetClientWidth(50) sets Width to
// 54; SaturatedSum keeps the sum inside the integer range.
void TControl::SetClientWidth(std::int32_t value) { SetWidth(SaturatedSum(value, FWidth - ClientWidth())); }

void TControl::SetClientHeight(std::int32_t value) { SetHeight(SaturatedSum(value, FHeight - ClientHeight())); }

TPoint TControl::ClientToScreen(TPoint point) const {
  // Client points are offset by ClientOffset before mapping to the screen; ScreenToClient undoes
  // both steps.
  return ToTPoint(FWidget->mapToGlobal(ToQPoint(point) + ToQPoint(ClientOffset())));
}

TPoint TControl::ScreenToClient(TPoint point) const {
  return ToTPoint(FWidget->mapFromGlobal(ToQPoint(point)) - ToQPoint(ClientOffset()));
}

void TControl::SetAlign(TAlign value) {
  if (FAlign == value) return;
  FAlign = value;
  // The parent realigns even when the new value is alNone, so the remaining aligned siblings can
  // take the freed space.
  if (FParent != nullptr) FParent->Realign();
}

void TControl::RequestAlign() {
  // Only an aligned control makes the parent realign.
  if (FParent != nullptr && FAlign != alNone) FParent->Realign();
}

// ---- TControl: tree and state ---------------------------------------------------------

void TControl::SetParent(TWinControl* value) {
  if (FParent == value) return;
  // A parent that is this control or one of its descendants would make a cycle; ContainsControl
  // walks up value's parents to find it.
  if (value == this || (FWindowed && static_cast<TWinControl*>(this)->ContainsControl(value)))
    throw EInvalidOperation("A control cannot be its own parent");
  if (TCustomForm* form = GetParentForm(this); form != nullptr && form != this) form->ControlRemoved(this);
  if (FParent != nullptr) FParent->RemoveControl(this);
  if (value != nullptr) value->InsertControl(this);
  // Inherited state is taken again from the new parent; each Parent*Changed does nothing unless
  // its Parent flag is set.
  ApplyCursor();
  ParentColorChanged();
  ParentFontChanged();
  ParentShowHintChanged();
  ParentCtl3DChanged();
}

void TControl::SetVisible(bool value) {
  if (FVisible == value) return;
  FVisible = value;
  // A hidden control gives up any mouse capture.
  if (!value) ReleaseMouseOf(this);
  ApplyVisible();
  if (FParent != nullptr) {
    FParent->Realign();
    FParent->ChildrenChanged();
  }
  VisibleChanged();
}

// A control with no parent keeps its widget hidden even when Visible is true.
void TControl::ApplyVisible() { FWidget->setVisible(FVisible && FParent != nullptr); }

bool TControl::Showing() const { return FWidget->isVisible(); }

void TControl::SetEnabled(bool value) {
  if (FEnabled == value) return;
  FEnabled = value;
  EnabledChanged();
}

bool TControl::InputEnabled() const {
  // A disabled ancestor blocks input even for an enabled control.
  for (const TControl* c = this; c != nullptr; c = c->FParent)
    if (!c->FEnabled) return false;
  return true;
}

void TControl::SetColor(TColor value) {
  if (FColor == value) return;
  FColor = value;
  // An explicit colour stops following the parent.
  FParentColor = false;
  ColorChanged();
}

void TControl::SetParentColor(bool value) {
  if (FParentColor == value) return;
  FParentColor = value;
  // Turning ParentColor on copies the parent's colour at once; turning it off keeps the current
  // colour.
  if (value) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!FParentColor || FParent == nullptr || FColor == FParent->FColor) return;
  FColor = FParent->FColor;
  ColorChanged();
}

void TControl::SetParentFont(bool value) {
  if (FParentFont == value) return;
  FParentFont = value;
  if (value) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParentFont || FParent == nullptr || SameFont(*FFont, *FParent->FFont)) return;
  // The flag tells FontChangedByUser that this change comes from the parent, so ParentFont stays
  // true.
  FTakingParentFont = true;
  FFont->Assign(FParent->FFont.get());
  FTakingParentFont = false;
}

void TControl::FontChangedByUser() {
  // Any other font change ends following the parent's font.
  if (!FTakingParentFont) FParentFont = false;
  FontChanged();
}

void TControl::SetShowHint(bool value) {
  if (FShowHint == value) return;
  FShowHint = value;
  // An explicit value stops following the parent, and children that follow this control take the
  // new value.
  FParentShowHint = false;
  NotifyChildren(&TControl::ParentShowHintChanged);
}

void TControl::SetParentShowHint(bool value) {
  if (FParentShowHint == value) return;
  FParentShowHint = value;
  if (value) ParentShowHintChanged();
}

void TControl::ParentShowHintChanged() {
  if (!FParentShowHint || FParent == nullptr || FShowHint == FParent->FShowHint) return;
  FShowHint = FParent->FShowHint;
  NotifyChildren(&TControl::ParentShowHintChanged);
}

void TControl::NotifyChildren(void (TControl::*notification)()) {
  // Only windowed controls have children; graphic children are notified before windowed ones.
  if (!FWindowed) return;
  static_cast<TWinControl*>(this)->ForEachChild(
      [notification](TControl* child) { (child->*notification)(); });
}

void TControl::SetCaption(const std::string& value) {
  if (FCaption == value) return;
  FCaption = value;
  TextChanged();
}

void TControl::SetName(const std::string& value) {
  const auto* ownerControl = dynamic_cast<const TControl*>(Owner());
  // The caption follows the name only while it equals the old name: renaming "Button1" to "OK"
  // changes a caption of "Button1" to "OK" but leaves "Save" alone. Nothing changes while this
  // control or its owner control is loading.
  const bool changeText = FControlStyle.Contains(csSetCaption) && !Loading() && Name() == FCaption &&
                          (ownerControl == nullptr || !ownerControl->Loading());
  TComponent::SetName(value);
  if (changeText) SetCaption(value);
}

void TControl::SetCursor(TCursor value) {
  if (FCursor == value) return;
  FCursor = value;
  ApplyCursor();
}

void TControl::SetPointCursor(TCursor value) {
  if (FPointCursor == value) return;
  FPointCursor = value;
  ApplyCursor();
}

// At each level PointCursor wins over Cursor; the first level that sets something other than
// crDefault decides, walking up to the topmost parent.
TCursor TControl::ShownCursor() const {
  for (const TControl* c = this; c != nullptr; c = c->FParent) {
    const TCursor own = c->FPointCursor != crDefault ? c->FPointCursor : c->FCursor;
    if (own != crDefault) return own;
  }
  return crDefault;
}

namespace {

// The cursor a widget had before a control's cursor replaced it: a Qt
// widget may keep one of its own (an edit's I-beam), which Qt's
// inheritance from the parent widget never overrides.
constexpr const char* OwnCursorProperty = "tunebarnOwnCursor";

void ShowCursorOn(QWidget& widget, const QCursor* cursor) {
  // The first time a control's cursor is applied, the widget's own cursor is stored (or false when
  // it had none). Clearing restores it and drops the property, so the next application records
  // again.
  QVariant own = widget.property(OwnCursorProperty);
  if (cursor != nullptr) {
    if (!own.isValid())
      widget.setProperty(OwnCursorProperty,
                         widget.testAttribute(Qt::WA_SetCursor) ? QVariant(widget.cursor()) : QVariant(false));
    widget.setCursor(*cursor);
    return;
  }
  if (!own.isValid()) return;
  widget.setProperty(OwnCursorProperty, QVariant());
  if (own.typeId() == QMetaType::QCursor)
    widget.setCursor(own.value<QCursor>());
  else
    widget.unsetCursor();
}

} // namespace

// A control with crDefault shows the nearest ancestor's cursor over its
// whole area, its inner widgets included, and its own widgets' cursors
// where no ancestor sets one.
void TControl::ApplyCursor() {
  // With no Screen, or when no level sets a cursor, every widget gets its stored cursor back.
  const TCursor shown = Screen != nullptr ? ShownCursor() : crDefault;
  const HCURSOR handle = shown != crDefault ? Screen->Cursors(shown) : nullptr;
  // The pointer is used only while handle is alive, inside this method.
  const QCursor* cursor = handle.get();
  ShowCursorOn(*FWidget, cursor);
  // Only inner widgets owned by this control are set here; widgets of child controls are reached
  // by the recursion below.
  for (QWidget* inner : FWidget->findChildren<QWidget*>())
    if (ControlOwningWidget(inner) == this) ShowCursorOn(*inner, cursor);
  if (FWindowed)
    static_cast<TWinControl*>(this)->ForEachChild([](TControl* child) { child->ApplyCursor(); });
}

LRESULT TControl::Perform(std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // The message is handled at once through WndProc, and its Result is 0 unless a handler sets it.
  TMessage message{msg, wParam, lParam, 0};
  WndProc(message);
  return message.Result;
}

void TControl::WndProc(TMessage& message) {
  message.Result = 0;
  switch (message.Msg) {
    case CM_ENABLEDCHANGED: EnabledChanged(); break;
    case CM_FONTCHANGED: FontChanged(); break;
    case CM_TEXTCHANGED: TextChanged(); break;
    case CM_COLORCHANGED: ColorChanged(); break;
    case CM_MOUSEENTER: MouseEnter(); break;
    case CM_MOUSELEAVE: MouseLeave(); break;
    case WM_CANCELMODE: CancelMode(); break;
    // Messages with no case here go on to DeliverFormMessage.
    default: DeliverFormMessage(this, message); break;
  }
}

// "&&" is a literal ampersand and is skipped; the first single "&" marks the accelerator. "&File"
// matches 'f' or 'F'; "Save && Exit" matches nothing. Only the first marker counts, and a trailing
// "&" or invalid UTF-8 after it matches nothing.
bool IsAccel(char32_t ch, const std::string& caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    // The marked character is a whole code point, compared as SameText does.
    std::size_t length = 0;
    const std::uint32_t marked = DecodeUtf8(caption, i + 1, length);
    if (length == 0) return false;
    std::string a;
    std::string b;
    AppendUtf8(a, marked);
    AppendUtf8(b, ch);
    return SameText(a, b);
  }
  return false;
}

void TControl::ApplyFont() { FWidget->setFont(QtFont(*FFont)); }

void TControl::ApplyOpaque() {
  // Qt then skips clearing the background before paintEvent; only the control's own widget gets
  // the attribute.
  if (auto* own = dynamic_cast<TControlWidget*>(FWidget))
    own->setAttribute(Qt::WA_OpaquePaintEvent, FWindowed || FControlStyle.Contains(csOpaque));
}

void TControl::SetPopupMenu(TComponent* value) {
  FPopupMenu.Set(value);
}

void TControl::SetCtl3D(bool value) {
  // ParentCtl3D is cleared even when the value does not change.
  FParentCtl3D = false;
  if (FCtl3D == value) return;
  FCtl3D = value;
  NotifyChildren(&TControl::ParentCtl3DChanged);
}

void TControl::SetParentCtl3D(bool value) {
  if (FParentCtl3D == value) return;
  FParentCtl3D = value;
  if (value) ParentCtl3DChanged();
}

void TControl::ParentCtl3DChanged() {
  if (!FParentCtl3D || FParent == nullptr || FCtl3D == FParent->FCtl3D) return;
  FCtl3D = FParent->FCtl3D;
  NotifyChildren(&TControl::ParentCtl3DChanged);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // A popup menu that is being removed is no longer referenced.
  FPopupMenu.Removed(component, operation);
}

void TControl::SetControlStyle(TControlStyle value) {
  if (FControlStyle == value) return;
  FControlStyle = value;
  ApplyOpaque();
  // A change of csOpaque switches the buffer format, so SizeChanged may rebuild the buffer before
  // the repaint.
  if (FBufferCanvas) FBufferCanvas->SizeChanged();
  Invalidate();
}

void TControl::BringToFront() {
  // Stacking moves within the control's own list; Restack keeps every windowed sibling above every
  // graphic one.
  if (FParent != nullptr) FParent->MoveInStack(this, true);
}

void TControl::SendToBack() {
  if (FParent != nullptr) FParent->MoveInStack(this, false);
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* parent) {
  // A parent that is not a TWinControl is ignored.
  if (auto* control = dynamic_cast<TWinControl*>(parent)) SetParent(control);
}

void TControl::Loaded() {
  TComponent::Loaded();
  // While the parent is still loading, its own Loaded realigns all children at once.
  if (FParent != nullptr && !FParent->Loading()) RequestAlign();
}

// ---- TControl: painting ---------------------------------------------------------------

void TControl::Invalidate() {
  // Marks the buffer for repainting at the next Render; FWidget->update then schedules that paint.
  if (FBufferCanvas) FBufferCanvas->Invalidate();
  // A see-through windowless child's picture may hold the parent's pixels,
  // so it is painted again with the parent.
  if (FWindowed)
    for (TControl* child : static_cast<TWinControl*>(this)->FGraphicControls)
      if (!child->FControlStyle.Contains(csOpaque) && child->FBufferCanvas) child->FBufferCanvas->Invalidate();
  FWidget->update();
}

void TControl::Update() {
  // Paints at once, and only when the widget is visible.
  if (FWidget->isVisible()) FWidget->repaint();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::ScreenUpdate() {
  // The throttle is created on first use; each time it fires it schedules a widget paint and calls
  // the hook set by SetScreenUpdateHook.
  if (!FScreenThrottle)
    FScreenThrottle = std::make_unique<TScreenThrottle>([this] {
      FWidget->update();
      if (const auto& hook = ScreenUpdateHook()) hook(this);
    });
  FScreenThrottle->Request();
}

// Zero until the first ScreenUpdate has created the throttle.
std::uint64_t TControl::ScreenUpdateCount() const { return FScreenThrottle ? FScreenThrottle->Count() : 0; }

void TControl::PaintWidget(QPainter& painter, const QRect& area) {
  // A control without a buffer canvas paints nothing here.
  if (!FBufferCanvas) return;
  FBufferCanvas->Render(painter, area, [this] { FlushBuffer(); }, [this] { PaintBuffer(); });
  if (!FOverlayVisible) return;
  const QImage& buffer = FBufferCanvas->Image();
  if (buffer.isNull()) return;
  // The overlay is drawn on a scratch copy of the painted area only; what
  // the scratch holds elsewhere is never shown, so one image serves every
  // control (painting runs on the GUI thread alone).
  static QImage scratch;
  // The scratch is rebuilt only when the buffer size differs from the last one used.
  if (scratch.size() != buffer.size()) scratch = QImage(buffer.size(), QImage::Format_RGB32);
  // The area is cut to the buffer, so only pixels the buffer holds are copied and shown.
  const QRect painted = area & buffer.rect();
  {
    QPainter copy(&scratch);
    // Source mode replaces the scratch pixels instead of blending, so nothing from an earlier use
    // of the scratch shows through.
    copy.setCompositionMode(QPainter::CompositionMode_Source);
    copy.drawImage(painted.topLeft(), buffer, painted);
  }
  TImageSurface surface(scratch);
  TCanvas canvas;
  canvas.SetSurface(&surface);
  // The overlay goes on the scratch copy and leaves the buffer untouched, so hiding the overlay
  // needs only a widget update.
  PaintOverlay(canvas);
  // The surface is detached before the local surface it points to is destroyed.
  canvas.SetSurface(nullptr);
  painter.drawImage(painted.topLeft(), scratch, painted);
}

void TControl::SetOverlayVisible(bool value) {
  if (FOverlayVisible == value) return;
  FOverlayVisible = value;
  FWidget->update();
}

void TControl::OverlayChanged() {
  if (FOverlayVisible) FWidget->update();
}

bool TControl::MouseCapture() const { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool value) {
  if (value)
    SetCaptureControl(this);
  else if (MouseCapture())
    SetCaptureControl(nullptr);
}

void TControl::ColorChanged() { Invalidate(); }

void TControl::FontChanged() {
  ApplyFont();
  Invalidate();
}

void TControl::EnabledChanged() { Invalidate(); }

void TControl::TextChanged() {}

// ---- TControl: events -----------------------------------------------------------------

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

bool TControl::GetHintText(TPoint, std::string& text) {
  // Uses the part of Hint before any bar; an empty result means no hint.
  text = GetShortHint(FHint);
  return !text.empty();
}

void TControl::BeginDrag(bool immediate, std::int32_t threshold) {
  // The drag starts from the screen position of the latest mouse event.
  TDragManager::Begin(this, immediate, threshold, ToTPoint(LastMouseScreenPos()));
}

void TControl::EndDrag(bool drop) {
  if (Dragging()) TDragManager::End(drop);
}

bool TControl::Dragging() const { return TDragManager::SourceControl() == this; }

void TControl::DoStartDrag(TDragObject*& dragObject) {
  if (OnStartDrag) OnStartDrag(this, dragObject);
}

void TControl::DragOver(TObject* source, std::int32_t x, std::int32_t y, TDragState state, bool& accept) {
  // Without a handler the drop is refused; with one it starts as accepted and the handler may
  // refuse it.
  accept = false;
  if (!OnDragOver) return;
  accept = true;
  OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, std::int32_t x, std::int32_t y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::DoEndDrag(TObject* target, std::int32_t x, std::int32_t y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}

// ---- TControl: Qt events --------------------------------------------------------------

bool TControl::HandleWidgetEvent(QWidget* widget, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: return HandleMouseEvent(widget, event);
    case QEvent::Enter:
      // Enter and leave fire only for the control's own widget, so moving between its inner
      // widgets does not raise them; the hint hears every leave.
      if (widget == FWidget) Perform(CM_MOUSEENTER, 0, 0);
      return false;
    case QEvent::Leave:
      if (Application != nullptr) Application->HintMouseLeave(this);
      if (widget == FWidget) Perform(CM_MOUSELEAVE, 0, 0);
      return false;
    case QEvent::ContextMenu:
      return HandleContextMenu(ToTPoint(static_cast<QContextMenuEvent*>(event)->globalPos()));
    default: return false;
  }
}

bool TControl::HandleContextMenu(TPoint screenPos) {
  auto* menu = dynamic_cast<TPopupMenu*>(FPopupMenu.Get());
  // Returning false leaves the event to Qt when there is no TPopupMenu, it does not pop up by
  // itself, or input is disabled.
  if (menu == nullptr || !menu->AutoPopup() || !InputEnabled()) return false;
  menu->SetPopupComponent(this);
  menu->Popup(screenPos.X, screenPos.Y);
  return true;
}

bool TControl::BlockedInput(QEvent* event) const {
  // A disabled windowless control lets its parent have the mouse, as the
  // parent would on the classic platform; windowed ones swallow it.
  if (FWindowed)
    event->accept();
  else
    event->ignore();
  // Returns true in both cases, so the filter takes the event from the widget; an ignored mouse
  // event is still offered by Qt to the parent widget.
  return true;
}

bool TControl::HandleMouseEvent(QWidget* widget, QEvent* event) {
  auto* me = static_cast<QMouseEvent*>(event);
  // Kept in a local copy because a handler may destroy this control; the checks below then avoid
  // touching members.
  const auto alive = FAlive;
  const QPoint offset = ToQPoint(ClientOffset());
  // Client coordinates move by the same amount as confinement moved the screen point: a raw x of
  // 500 clamped to 480 reduces pos.x by 20.
  QPoint pos = ControlPos(FWidget, widget, *me) - offset;
  const TPoint rawScreenPos = ToTPoint(me->globalPosition().toPoint());
  const TPoint screenPos = ConfinedScreenPos(rawScreenPos);
  pos += ToQPoint(screenPos) - ToQPoint(rawScreenPos);
  SetLastMouseScreenPos(ToQPoint(screenPos));
  TShiftState shift = ShiftStateFromQt(me->modifiers(), me->buttons());

  switch (event->type()) {
    case QEvent::MouseMove: {
      // The drag manager sees moves first; when it takes one, hints and MouseMove are skipped.
      if (TDragManager::MouseMove(screenPos, me->buttons().testFlag(Qt::LeftButton)))
        return EndInputEvent(widget, event, alive);
      if (Application != nullptr) Application->HintMouseMove(this, screenPos);
      if (!InputEnabled()) return BlockedInput(event);
      MouseMove(shift, pos.x(), pos.y());
      return EndInputEvent(widget, event, alive);
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // Any press hides a pending or shown hint, even over a disabled control.
      if (Application != nullptr) Application->CancelHint();
      if (!InputEnabled()) return BlockedInput(event);
      const auto button = ButtonOf(me->button());
      // An unknown button reaches the widget without handlers and without taking the capture.
      if (!button) return EndInputEvent(widget, event, alive);
      // With csCaptureMouse a press takes the capture, so later moves and the release come to this
      // control.
      if (FControlStyle.Contains(csCaptureMouse) && GetCaptureControl() != this) SetCaptureControl(this);
      // Without csDoubleClicks a double click acts as another plain press.
      const bool doubleClick =
          event->type() == QEvent::MouseButtonDblClick && FControlStyle.Contains(csDoubleClicks);
      if (*button == mbLeft) {
        if (doubleClick) {
          DblClick();
          // DblClick may destroy the control, so nothing else is touched.
          if (!*alive) return true;
        } else {
          // Click is armed only by a plain left press with csClickEvents; automatic drag starts
          // with no immediate drag and the default threshold.
          FClicked = FControlStyle.Contains(csClickEvents);
          if (FDragMode == dmAutomatic) BeginDrag(false);
        }
      }
      // ssDouble is added only when the event counts as a double click.
      if (doubleClick) shift.Include(ssDouble);
      MouseDown(*button, shift, pos.x(), pos.y());
      return EndInputEvent(widget, event, alive);
    }
    case QEvent::MouseButtonRelease: {
      // The drag manager sees a left release first; when it ends a drag, no click or MouseUp
      // follows.
      if (me->button() == Qt::LeftButton && TDragManager::MouseUp(screenPos))
        return EndInputEvent(widget, event, alive);
      if (!InputEnabled()) return BlockedInput(event);
      const auto button = ButtonOf(me->button());
      if (!button) return EndInputEvent(widget, event, alive);
      if (*button == mbLeft && FClicked) {
        FClicked = false;
        // pos is client-relative, so the offset is added back to test against the widget
        // rectangle: offset (2,2) and pos (-1,5) give (1,7), inside.
        if (PtInRect(GetClientRect(), Point(pos.x() + offset.x(), pos.y() + offset.y()))) {
          Click();
          if (!*alive) return true;
        }
      }
      MouseUp(*button, shift, pos.x(), pos.y());
      if (!*alive) return true;
      // A button-up ends a confinement; the capture a press gave ends with
      // the last button.
      ClipCursor(nullptr);
      // The capture ends only when no button is held any more.
      if (me->buttons() == Qt::NoButton && MouseCapture()) SetCaptureControl(nullptr);
      return EndInputEvent(widget, event, alive);
    }
    default: return false;
  }
}

// ---- TWinControl ----------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
  // The base constructor applied opacity with FWindowed still false, so it is applied again.
  FWindowed = true;
  ApplyOpaque();
  ApplyFocusPolicy();
}

TWinControl::~TWinControl() {
  // Each child's destructor removes it from this control's lists, so each loop shrinks until
  // empty.
  Destroying();
  while (!FWinControls.empty()) delete FWinControls.back();
  while (!FGraphicControls.empty()) delete FGraphicControls.back();
}

template <class F>
void TWinControl::ForEachChild(F&& f) const {
  // The lists are copied, so the callback may add or remove children.
  const std::vector<TControl*> graphic = FGraphicControls;
  const std::vector<TWinControl*> windowed = FWinControls;
  for (TControl* c : graphic) f(c);
  for (TWinControl* c : windowed) f(c);
}

std::int32_t TWinControl::ControlCount() const {
  return static_cast<std::int32_t>(FGraphicControls.size() + FWinControls.size());
}

TControl* TWinControl::Controls(std::int32_t index) const {
  // Graphic children come first: with 2 graphic and 3 windowed children, index 3 is
  // FWinControls[1].
  if (index < 0 || index >= ControlCount()) throw EListError(Format(SListIndexError, index));
  const auto graphic = static_cast<std::int32_t>(FGraphicControls.size());
  if (index < graphic) return FGraphicControls[static_cast<std::size_t>(index)];
  return FWinControls[static_cast<std::size_t>(index - graphic)];
}

bool TWinControl::ContainsControl(const TControl* control) const {
  // The walk starts at the control's parent, so a control does not contain itself and nullptr
  // contains nothing.
  for (const TControl* p = control != nullptr ? control->FParent : nullptr; p != nullptr; p = p->FParent)
    if (p == this) return true;
  return false;
}

void TWinControl::InsertControl(TControl* control) {
  control->FParent = this;
  if (control->FWindowed) {
    auto* windowed = static_cast<TWinControl*>(control);
    FWinControls.push_back(windowed);
    // A new windowed child goes to the end of the tab order.
    FTabList.push_back(windowed);
  } else {
    FGraphicControls.push_back(control);
  }
  // The widget follows the control into the parent's widget before geometry, visibility and
  // stacking are applied.
  control->FWidget->setParent(FWidget);
  control->ApplyBounds();
  control->ApplyVisible();
  Restack();
  if (control->FWindowed) ApplyTabOrder();
  if (control->FAlign != alNone) Realign();
  ChildrenChanged();
}

void TWinControl::RemoveControl(TControl* control) {
  const auto erase = [control](auto& list) {
    list.erase(std::remove(list.begin(), list.end(), control), list.end());
  };
  erase(FGraphicControls);
  erase(FWinControls);
  erase(FTabList);
  control->FParent = nullptr;
  // A control being destroyed keeps its widget as it is for the destructor to dispose.
  if (!control->ComponentState().Contains(csDestroying)) {
    control->FWidget->hide();
    control->FWidget->setParent(nullptr);
  }
  if (control->FAlign != alNone) Realign();
  // A parent being destroyed does not report each departing child.
  if (!ComponentState().Contains(csDestroying)) ChildrenChanged();
}

void TWinControl::Restack() {
  // Raising in list order puts the last control on top, windowed children above all graphic ones.
  for (TControl* c : FGraphicControls) c->FWidget->raise();
  for (TWinControl* c : FWinControls) c->FWidget->raise();
}

void TWinControl::MoveInStack(TControl* control, bool toFront) {
  // To front appends (top of the stack), to back inserts first; a control not in the list stays
  // put, though Restack still runs.
  const auto move = [&](auto& list, auto* item) {
    const auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    if (toFront)
      list.push_back(item);
    else
      list.insert(list.begin(), item);
  };
  if (control->FWindowed)
    move(FWinControls, static_cast<TWinControl*>(control));
  else
    move(FGraphicControls, control);
  Restack();
}

void TWinControl::Realign() {
  // FAligning blocks re-entry while children's SetBounds ask for alignment again; TReset clears it
  // even when a SetBounds throws.
  if (FAlignDisabled > 0 || FAligning || Loading() || ComponentState().Contains(csDestroying)) return;
  FAligning = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FAligning};
  TRect rect = GetClientRect();
  AdjustClientRect(rect);
  AlignControls(nullptr, rect);
}

void TWinControl::EnableAlign() {
  // An extra call with no matching disable is ignored; the one that brings the count to zero
  // realigns.
  if (FAlignDisabled == 0) return;
  if (--FAlignDisabled == 0) Realign();
}

void TWinControl::AlignControls(TControl* control, TRect& rect) {
  // Each pass takes its controls off the remaining rect: in a 200x100 client, a top child 20 high
  // gets (0,0,200,20), then a left child 30 wide gets (0,20,30,80).
  for (const TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    ForEachChild([&](TControl* c) {
      if (c->FVisible && c->FAlign == align) list.push_back(c);
    });
    // Nearest to the side it is aligned to first; the control that asked
    // for the alignment goes before others at the same place.
    const auto key = [align](const TControl* c) {
      switch (align) {
        case alTop: return c->FTop;
        // Keys are negated edges so the control nearest the bottom comes first: bottom edges 100
        // and 90 give keys -100 and -90.
        case alBottom: return -(c->FTop + c->FHeight);
        case alLeft: return c->FLeft;
        case alRight: return -(c->FLeft + c->FWidth);
        default: return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(), [&](const TControl* a, const TControl* b) {
      if (key(a) != key(b)) return key(a) < key(b);
      // On a tie the control that asked for alignment goes first.
      return a == control && b != control;
    });
    for (TControl* c : list) {
      // Width and height stop at zero when earlier passes used up the rect.
      const std::int32_t width = std::max(rect.Width(), 0);
      const std::int32_t height = std::max(rect.Height(), 0);
      switch (align) {
        case alTop:
          c->SetBounds(rect.Left, rect.Top, width, c->FHeight);
          rect.Top += c->FHeight;
          break;
        case alBottom:
          c->SetBounds(rect.Left, rect.Bottom - c->FHeight, width, c->FHeight);
          rect.Bottom -= c->FHeight;
          break;
        case alLeft:
          c->SetBounds(rect.Left, rect.Top, c->FWidth, height);
          rect.Left += c->FWidth;
          break;
        case alRight:
          c->SetBounds(rect.Right - c->FWidth, rect.Top, c->FWidth, height);
          rect.Right -= c->FWidth;
          break;
        // The rect is not shrunk, so every alClient control gets the same remaining area.
        default: c->SetBounds(rect.Left, rect.Top, width, height); break;
      }
    }
  }
}

void TWinControl::SetTabStop(bool value) {
  if (FTabStop == value) return;
  FTabStop = value;
  ApplyFocusPolicy();
}

void TWinControl::ApplyFocusPolicy() {
  // Only the control's own widget gets a policy; Tab alone gives it focus, not a click.
  if (dynamic_cast<TControlWidget*>(FWidget) != nullptr)
    FWidget->setFocusPolicy(FTabStop ? Qt::TabFocus : Qt::NoFocus);
}

std::int32_t TWinControl::TabOrder() const {
  if (FParent == nullptr) return -1;
  const auto& list = FParent->FTabList;
  const auto it = std::find(list.begin(), list.end(), this);
  // -1 means no parent, or not in the parent's tab list.
  return it == list.end() ? -1 : static_cast<std::int32_t>(it - list.begin());
}

void TWinControl::SetTabOrder(std::int32_t value) {
  FTabOrder = value;
  // While loading the value is only stored; Loaded then sorts all siblings.
  if (Loading() || FParent == nullptr) return;
  auto& list = FParent->FTabList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  const auto count = static_cast<std::int32_t>(list.size());
  // An index out of range goes to the end: with 3 siblings, 7 and -1 both give position 3.
  const std::int32_t index = value < 0 || value > count ? count : value;
  list.insert(list.begin() + index, this);
  FParent->ApplyTabOrder();
}

void TWinControl::AppendTabOrderList(std::vector<TWinControl*>& list) const {
  // Depth first, each child followed by its own descendants, so a tab order is a flattened tree.
  for (TWinControl* child : FTabList) {
    list.push_back(child);
    child->AppendTabOrderList(list);
  }
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
  std::vector<TWinControl*> list;
  AppendTabOrderList(list);
  if (list.empty()) return;
  const auto count = static_cast<std::ptrdiff_t>(list.size());
  std::ptrdiff_t start = std::find(list.begin(), list.end(), current) - list.begin();
  // When current is not in the list, the first step lands on the first control going forward and
  // on the last one going back.
  if (start == count) start = forward ? count - 1 : 0;
  std::ptrdiff_t i = start;
  do {
    // Adding count - 1 steps back without a negative remainder; the loop ends after testing start
    // itself, so current may be chosen again when nothing else can take focus.
    i = (i + (forward ? 1 : count - 1)) % count;
    TWinControl* candidate = list[static_cast<std::size_t>(i)];
    if (candidate->CanFocus() && (!checkTabStop || candidate->FTabStop)) {
      candidate->SetFocus();
      return;
    }
  } while (i != start);
}

void TWinControl::ApplyTabOrder() {
  // Chains each pair, giving Qt's focus chain the order of FTabList.
  for (std::size_t i = 1; i < FTabList.size(); ++i)
    QWidget::setTabOrder(FTabList[i - 1]->FWidget, FTabList[i]->FWidget);
}

bool TWinControl::CanFocus() const {
  const TCustomForm* form = GetParentForm(this);
  if (form == nullptr) return false;
  // Every level from this control up to the form must be visible and enabled; the form itself is
  // not tested, and the check reads Visible, not Showing.
  for (const TControl* c = this; c != form; c = c->FParent)
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

bool TWinControl::Focused() const { return FWidget->hasFocus(); }

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (form == nullptr || !CanFocus()) throw EInvalidOperation(SCannotFocus);
  // The active control is recorded even when the form is not shown; widget focus moves only on a
  // shown form.
  form->SetActiveControl(this);
  if (form->Showing()) {
    form->FWidget->activateWindow();
    FWidget->setFocus(Qt::OtherFocusReason);
  }
}

void TWinControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
  ForEachChild([&](TControl* c) {
    // Only children owned by root are reported.
    if (c->Owner() == root) proc(c);
  });
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // Tab orders read from a layout apply once all siblings exist.
  std::stable_sort(FTabList.begin(), FTabList.end(), [](const TWinControl* a, const TWinControl* b) {
    const auto order = [](const TWinControl* c) {
      return c->FTabOrder < 0 ? std::numeric_limits<std::int32_t>::max() : c->FTabOrder;
    };
    return order(a) < order(b);
  });
  ApplyTabOrder();
  Realign();
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  NotifyChildren(&TControl::ParentColorChanged);
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  NotifyChildren(&TControl::ParentFontChanged);
}

void TWinControl::PaintWidget(QPainter& painter, const QRect& area) {
  // A windowed control without a buffer shows a plain fill of its colour.
  if (BufferCanvas() != nullptr)
    TControl::PaintWidget(painter, area);
  else
    painter.fillRect(area, ColorToQColor(ColorToDrawRGB(Color())));
}

void TWinControl::KeyDown(std::uint16_t& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyPress(char32_t& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::KeyUp(std::uint16_t& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

bool TWinControl::HandleWidgetEvent(QWidget* widget, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return HandleKeyEvent(widget, event);
    case QEvent::FocusIn:
      // Focus coming back from a popup is not reported to the form.
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        if (TCustomForm* form = GetParentForm(this)) form->FocusChanged(this);
      }
      return false;
    default: return TControl::HandleWidgetEvent(widget, event);
  }
}

// One physical key: KeyDown (the form's first when it previews keys), then,
// for a key that types a character, KeyPress in the same order. A handler
// that sets the key to 0 stops that event there. The widget's own handling
// (a standard widget's typing, focus moves with Tab) follows unless the key
// press (for a character) or the key down (for other keys) was stopped.
bool TWinControl::HandleKeyEvent(QWidget* widget, QEvent* event) {
  auto* ke = static_cast<QKeyEvent*>(event);
  const auto alive = AliveFlag();
  const bool up = event->type() == QEvent::KeyRelease;
  if (!up && Application != nullptr) Application->CancelHint();
  // Input on a disabled control is swallowed, as are auto-repeat releases, so held keys give no
  // key-up per repeat.
  if (!InputEnabled() || (up && ke->isAutoRepeat())) {
    event->accept();
    return true;
  }
  std::uint16_t key = VirtualKeyOf(*ke);
  const TShiftState shift = ShiftStateFromQt(ke->modifiers(), Qt::NoButton);
  // Escape ends an active drag without dropping and goes no further.
  if (!up && key == VK_ESCAPE && TDragManager::Active()) {
    TDragManager::End(false);
    event->accept();
    return true;
  }
  // A key with no virtual code counts as passed without calling KeyDown.
  bool keyPassed = key == 0 || DispatchKeyDown(key, shift, up);
  if (!*alive) return true;
  // Accelerators are tried only on key down, after every KeyDown handler let the key pass.
  if (!up && keyPassed && DispatchAccelerator(key, shift)) {
    event->accept();
    return true;
  }
  const char32_t typed = up ? 0 : KeyCharOf(*ke);
  char32_t ch = typed;
  bool charPassed = true;
  if (typed != 0) {
    charPassed = DispatchKeyPress(ch);
    if (!*alive) return true;
  }
  // A typed character is delivered when KeyPress kept it; other keys when KeyDown kept them.
  const bool deliver = typed != 0 ? charPassed : keyPassed;
  if (deliver) {
    // A handler that changed the character gets a new event carrying the new text: a KeyPress
    // turning 'a' into 'A' makes the widget type "A".
    if (typed != 0 && ch != typed) {
      QKeyEvent changed(ke->type(), ke->key(), ke->modifiers(), KeyCharText(ch), ke->isAutoRepeat(),
                        ke->count());
      ForwardWidgetEvent(widget, &changed);
    } else {
      const std::unique_ptr<QEvent> copy(event->clone());
      ForwardWidgetEvent(widget, copy.get());
    }
  }
  event->accept();
  return true;
}

void TWinControl::Broadcast(TMessage& message) {
  for (std::int32_t i = 0; i < ControlCount(); ++i) {
    Controls(i)->WndProc(message);
    // Stops at the first control whose handler sets a non-zero result.
    if (message.Result != 0) return;
  }
}

bool TWinControl::DialogChar(char32_t ch) {
  for (std::int32_t i = 0; i < ControlCount(); ++i) {
    TControl* child = Controls(i);
    // Hidden or disabled children are skipped together with their descendants.
    if (!child->Visible() || !child->Enabled()) continue;
    if (child->Perform(CM_DIALOGCHAR, ch, 0) != 0) return true;
    if (auto* win = dynamic_cast<TWinControl*>(child); win && win->DialogChar(ch)) return true;
  }
  return false;
}

// An Alt+letter or Alt+digit that no KeyDown handler took is offered to the
// form's controls as an accelerator.
bool TWinControl::DispatchAccelerator(std::uint16_t key, TShiftState shift) {
  // Alt must be held without Ctrl, and only letters and digits qualify.
  if (!shift.Contains(ssAlt) || shift.Contains(ssCtrl)) return false;
  if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) return false;
  TCustomForm* form = GetParentForm(this);
  // The whole form is searched; a control with no form searches its own children.
  TWinControl* root = form != nullptr ? static_cast<TWinControl*>(form) : this;
  return root->DialogChar(static_cast<char32_t>(key));
}

bool TWinControl::DispatchKeyDown(std::uint16_t& key, TShiftState shift, bool up) {
  const auto alive = AliveFlag();
  TCustomForm* form = GetParentForm(this);
  // With KeyPreview the form's handler runs first, and a key it zeroes never reaches this control.
  if (form != nullptr && form != this && form->KeyPreview()) {
    if (up)
      form->KeyUp(key, shift);
    else
      form->KeyDown(key, shift);
    if (key == 0 || !*alive) return false;
  }
  if (up)
    KeyUp(key, shift);
  else
    KeyDown(key, shift);
  // True when the key survived every handler.
  return key != 0;
}

bool TWinControl::DispatchKeyPress(char32_t& key) {
  const auto alive = AliveFlag();
  TCustomForm* form = GetParentForm(this);
  // Same preview order as KeyDown; the result tells whether the character survived.
  if (form != nullptr && form != this && form->KeyPreview()) {
    form->KeyPress(key);
    if (key == 0 || !*alive) return false;
  }
  KeyPress(key);
  return key != 0;
}

// ---- Painted controls -----------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) { CreateBufferCanvas(); }

// A windowed control with a buffer, so PaintWidget takes the buffer path instead of filling with
// the colour.
TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) { CreateBufferCanvas(); }

// ---- Registration ---------------------------------------------------------------------

namespace {

// Runs during static initialization, before any layout is read. Stored predicates skip values
// taken from the parent, and TabOrder is written only for controls with a parent.
const bool registered = [] {
  RegisterColorIdents();
  RegisterCursorIdents();
  RegisterClassInfo<TSizeConstraints, TPersistent>("TSizeConstraints")
      .Integer("MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight, 0)
      .Integer("MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth, 0)
      .Integer("MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight, 0)
      .Integer("MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth, 0);
  RegisterClassInfo<TControl, TComponent>("TControl")
      .Integer("Left", &TControl::Left, &TControl::SetLeft)
      .Integer("Top", &TControl::Top, &TControl::SetTop)
      .Integer("Width", &TControl::Width, &TControl::SetWidth)
      .Integer("Height", &TControl::Height, &TControl::SetHeight)
      .Enum("Align", &TControl::Align, &TControl::SetAlign, AlignNames, alNone)
      .String("Caption", &TControl::Caption, &TControl::SetCaption, "")
      .Color("Color", &TControl::Color, &TControl::SetColor)
      .Stored([](TControl& c) { return !c.ParentColor(); })
      .Bool("ParentColor", &TControl::ParentColor, &TControl::SetParentColor)
      .Persistent("Font", &TControl::Font)
      .Stored([](TControl& c) { return !c.ParentFont(); })
      .Bool("ParentFont", &TControl::ParentFont, &TControl::SetParentFont, true)
      .IntConsts("Cursor", "TCursor", &TControl::Cursor, &TControl::SetCursor, crDefault)
      .IntConsts("DragCursor", "TCursor", &TControl::DragCursor, &TControl::SetDragCursor, crDrag)
      .Enum("DragMode", &TControl::DragMode, &TControl::SetDragMode, DragModeNames, dmManual)
      .Bool("Enabled", &TControl::Enabled, &TControl::SetEnabled, true)
      .String("Hint", &TControl::Hint, &TControl::SetHint, "")
      .Bool("ShowHint", &TControl::ShowHint, &TControl::SetShowHint)
      .Stored([](TControl& c) { return !c.ParentShowHint(); })
      .Bool("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint, true)
      .Component("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu)
      .Bool("Ctl3D", &TControl::Ctl3D, &TControl::SetCtl3D)
      .Stored([](TControl& c) { return !c.ParentCtl3D(); })
      .Bool("ParentCtl3D", &TControl::ParentCtl3D, &TControl::SetParentCtl3D, true)
      .Bool("Visible", &TControl::Visible, &TControl::SetVisible, true)
      .Event("OnClick", &TControl::OnClick)
      .Event("OnDblClick", &TControl::OnDblClick)
      .Event("OnDragDrop", &TControl::OnDragDrop)
      .Event("OnDragOver", &TControl::OnDragOver)
      .Event("OnEndDrag", &TControl::OnEndDrag)
      .Event("OnMouseDown", &TControl::OnMouseDown)
      .Event("OnMouseMove", &TControl::OnMouseMove)
      .Event("OnMouseUp", &TControl::OnMouseUp)
      .Event("OnResize", &TControl::OnResize)
      .Event("OnStartDrag", &TControl::OnStartDrag);
  RegisterClassInfo<TWinControl, TControl>("TWinControl")
      .Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder)
      .Stored([](TWinControl& c) { return c.Parent() != nullptr; })
      .Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, false)
      .Event("OnEnter", &TWinControl::OnEnter)
      .Event("OnExit", &TWinControl::OnExit)
      .Event("OnKeyDown", &TWinControl::OnKeyDown)
      .Event("OnKeyPress", &TWinControl::OnKeyPress)
      .Event("OnKeyUp", &TWinControl::OnKeyUp);
  RegisterClassInfo<TGraphicControl, TControl>("TGraphicControl");
  RegisterClassInfo<TCustomControl, TWinControl>("TCustomControl");
  return true;
}();

} // namespace
