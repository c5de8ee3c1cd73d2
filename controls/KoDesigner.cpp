/*
 * Draws the links between the components of a designed form as lines on a design surface and lets
 * the user make or break them with the mouse. A process-wide registry holds link kinds and
 * exclusions, and DesignerLinkAllowed combines them with the property's own class check and an
 * optional validator. While designing, TKoDesigner hooks the application's messages, turns mouse
 * positions into form client coordinates and routes them to height mode, the corner button or link
 * dragging, in that order. Every change redraws from a fresh scan of all allowed pairs, and a
 * change of links or height writes the form's layout and reports it through OnLayoutChanged.
 * TKoDesignerForm is the modal dialog that edits the designer's switches and hidden kinds.
 */
#include "controls/KoDesigner.h"

#include "platform/gui/Bitmap.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/DesignSurface.h"
#include "platform/gui/MessageBeep.h"
#include "platform/gui/Mouse.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Timers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <utility>

namespace {

// The size of a non-visual component's icon at its design position.
constexpr std::int32_t IconSize = 28;
// Side of the square handle drawn on each participant; HandleRect centres it vertically on the
// component's rectangle.
constexpr std::int32_t HandleSize = 5;
// The output handle lies this far right of the input handle.
constexpr std::int32_t OutputOffset = 27;
// The corner button is this square, placed 2 pixels in from the top right corner of the client
// area.
constexpr std::int32_t ButtonSize = 16;
// Pen width of the XOR line that follows the pointer in height mode.
constexpr std::int32_t HeightLineWidth = 2;
// Values of FButtonHeldBy; 0 means that no mouse button holds the corner button.
constexpr std::int32_t ButtonLeft = 1;
constexpr std::int32_t ButtonRight = 2;

// Kinds are the links that may be drawn; an exclusion vetoes a pair that it fits when it has the
// same side and property name as the kind being checked.
struct TLinkRegistry {
  std::vector<TKoLinkKind> Kinds;
  std::vector<TKoLinkKind> Exclusions;
};

// A function-local static, so it exists at its first use, even from registrations run while static
// objects are being initialised.
TLinkRegistry& Registry() {
  static TLinkRegistry registry;
  return registry;
}

// Every live designer; the constructor walks it to refuse a second designer per window.
std::vector<TKoDesigner*>& Designers() {
  static std::vector<TKoDesigner*> designers;
  return designers;
}

TKoLinkSide Opposite(TKoLinkSide side) { return side == lnInput ? lnOutput : lnInput; }

TPoint Centre(const TRect& r) { return Point(r.Left + r.Width() / 2, r.Top + r.Height() / 2); }

// nullptr unless the holder has a property of that name that holds a component and is writable;
// callers that dereference the result have first passed Fits, which requires it.
const TPropInfo* LinkProperty(TComponent* holder, const std::string& name) {
  const TPropInfo* prop = GetPropInfo(*holder, name);
  return prop != nullptr && prop->Kind == pkComponent && !prop->ReadOnly() ? prop : nullptr;
}

// Whether outer is inner or one of the windows inner lies in.
bool Contains(const TControl* outer, const TControl* inner) {
  // Walks from inner up its parent chain, so a form counts as containing itself.
  for (const TControl* c = inner; c != nullptr; c = c->Parent())
    if (c == outer) return true;
  return false;
}

// Clamps into the client area; for a 200 x 100 client, (250, -3) becomes (199, 0). The max keeps
// an empty client from giving an inverted range.
TPoint ClampToClient(const TCustomForm* form, TPoint p) {
  return Point(std::clamp(p.X, 0, std::max(form->ClientWidth() - 1, 0)),
               std::clamp(p.Y, 0, std::max(form->ClientHeight() - 1, 0)));
}

} // namespace

// ---- Link kinds --------------------------------------------------------------------------

std::string TKoLinkKind::Name() const { return HolderClass + "." + PropName + " -> " + TargetClass; }

// A component never links to itself; the class tests go by registered class name, and the property
// must exist and be writable.
bool TKoLinkKind::Fits(TComponent* holder, TComponent* target) const {
  if (holder == nullptr || target == nullptr || holder == target) return false;
  if (!holder->InheritsFrom(HolderClass) || !target->InheritsFrom(TargetClass)) return false;
  return LinkProperty(holder, PropName) != nullptr;
}

void RegisterDesignerLink(TKoLinkKind kind) { Registry().Kinds.push_back(std::move(kind)); }

void RegisterDesignerLinkExclusion(TKoLinkKind kind) { Registry().Exclusions.push_back(std::move(kind)); }

void ClearDesignerLinks() {
  Registry().Kinds.clear();
  Registry().Exclusions.clear();
}

const std::vector<TKoLinkKind>& DesignerLinkKinds() { return Registry().Kinds; }

// Checked in order of cost: the fit, then each exclusion, then the property's accepted class, and
// the validator last, only when one is set.
bool DesignerLinkAllowed(const TKoLinkKind& kind, TComponent* holder, TComponent* target) {
  if (!kind.Fits(holder, target)) return false;
  for (const TKoLinkKind& ex : Registry().Exclusions)
    if (ex.Side == kind.Side && SameText(ex.PropName, kind.PropName) && ex.Fits(holder, target)) return false;
  // The property's own class check would refuse the value.
  const TClassInfo* accepted = ClassInfoOf(LinkProperty(holder, kind.PropName)->ClassType);
  if (accepted != nullptr && !accepted->IsInstance(target)) return false;
  return !kind.Validate || kind.Validate(holder, target);
}

// ---- The designer: life ------------------------------------------------------------------

// A designer sees the mouse of the whole window its form lies in, so a form
// inside a designed one may not have its own.
TKoDesigner::TKoDesigner(TComponent* owner) : TKoWndProcComponent(owner) {
  for (const TKoDesigner* other : Designers())
    if (Contains(other->OwnerForm(), OwnerForm())) throw Exception("Only one Designer is allowed per Form");
  // The entry is added before StartDesigning, so the catch below must take it back out.
  Designers().push_back(this);
  if (!ComponentState().Contains(csDesigning)) return;
  try {
    StartDesigning();
  } catch (...) {
    // No destructor runs for a constructor that throws: take back the hooks
    // and the list entry, which would point at freed memory.
    StopDesigning();
    std::erase(Designers(), this);
    throw;
  }
}

TKoDesigner::~TKoDesigner() {
  StopDesigning();
  std::erase(Designers(), this);
}

// While designing, links are drawn only now, since RedrawLinks does nothing during loading; at run
// time a stored height is applied only when positive (the default is -1).
void TKoDesigner::Loaded() {
  TKoWndProcComponent::Loaded();
  if (ComponentState().Contains(csDesigning)) {
    RedrawLinks();
    return;
  }
  if (FRuntimeHeight > 0) OwnerForm()->SetClientHeight(FRuntimeHeight);
}

// Acts only on a change of state, so repeated calls never install the hooks twice.
void TKoDesigner::SetDesigning(bool value) {
  TKoWndProcComponent::SetDesigning(value);
  if (value && !FDesigning) StartDesigning();
  if (!value && FDesigning) StopDesigning();
}

// Without an owner the timer is held by FTimer alone; every second it redraws while AutoUpdate is
// on, picking up links changed elsewhere.
void TKoDesigner::StartDesigning() {
  FDesigning = true;
  FTimer = std::make_unique<TTimer>(nullptr);
  FTimer->SetInterval(1000);
  FTimer->OnTimer = [this](TObject*) {
    if (FAutoUpdate) RedrawLinks();
  };
  FButtonBitmap = std::make_unique<TBitmap>();
  try {
    FButtonBitmap->LoadFromResourceName("BTN_DESIGNER");
  } catch (const Exception&) {
    // Loading can fail; without the bitmap DrawButton and ButtonMouse do nothing.
    FButtonBitmap.reset(); // a program built without the picture shows no button
  }
  FSurface = std::make_unique<TDesignSurface>(OwnerForm());
  Hook();
  FMessageHook = AddApplicationMessageHook([this](TControl* control, const TMessage& message) {
    HookMessage(control, message);
  });
  RedrawLinks();
}

// Leaves nothing behind: no line, no confined cursor, no hook.
void TKoDesigner::StopDesigning() {
  // The guard lets both the constructor's catch and the destructor call this. EndDrag runs first,
  // while FSurface still exists, so the rubber line can be XOR-ed away.
  if (!FDesigning) return;
  FDesigning = false;
  EndDrag();
  FHeightMode = false;
  ReleaseCursor();
  FButtonHeldBy = 0;
  FButtonPressed = false;
  RemoveApplicationMessageHook(FMessageHook);
  FMessageHook = 0;
  Unhook();
  FTimer.reset();
  FSurface.reset();
}

// A removed drag source ends the drag and a removed target is forgotten, so that no pointer to a
// freed component is kept.
void TKoDesigner::Notification(TComponent* component, TOperation operation) {
  TKoWndProcComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FDragFrom.Component) EndDrag();
  if (component == FDragTarget) FDragTarget = nullptr;
}

void TKoDesigner::WndProc(TMessage& message) {
  TKoWndProcComponent::WndProc(message);
  // A resize may bring the icon into the client area or take it out.
  if (message.Msg == WM_SIZE) RedrawLinks();
}

// ---- Properties --------------------------------------------------------------------------

void TKoDesigner::SetActive(bool value) {
  if (value == FActive) return;
  FActive = value;
  RedrawLinks();
}

void TKoDesigner::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  RedrawLinks();
}

void TKoDesigner::SetLineWidth(std::int32_t value) {
  if (value == FLineWidth) return;
  FLineWidth = value;
  RedrawLinks();
}

void TKoDesigner::SetMargin(std::int32_t value) {
  if (value == FMargin) return;
  FMargin = value;
  RedrawLinks();
}

// Only a trigger: true redraws at once and nothing is stored here.
void TKoDesigner::SetUpdate(bool value) {
  if (value) RedrawLinks();
}

void TKoDesigner::SetShowButton(bool value) {
  if (value == FShowButton) return;
  FShowButton = value;
  RedrawLinks();
}

void TKoDesigner::SetHiddenKinds(std::vector<std::string> names) {
  FHiddenKinds = std::move(names);
  RedrawLinks();
}

// Silent while Sound is off.
void TKoDesigner::Beep(std::uint32_t type) const {
  if (FSound) MessageBeep(type);
}

// ---- Geometry ----------------------------------------------------------------------------

TRect TKoDesigner::IconRect() const { return Bounds(DesignLeft(), DesignTop(), IconSize, IconSize); }

// True only when the whole icon lies inside the client area; a form shrunk just above the icon
// hides the links through LinksShown.
bool TKoDesigner::IconInClient() const {
  const TRect icon = IconRect();
  const TRect client = OwnerForm()->ClientRect();
  return icon.Left >= client.Left && icon.Top >= client.Top && icon.Right <= client.Right &&
         icon.Bottom <= client.Bottom;
}

bool TKoDesigner::LinksShown() const { return FActive && IconInClient(); }

// A non-visual component is its icon at its design position. A control nested deeper than the form
// has its position converted from its parent's client area through the screen into the form's
// client area.
TRect TKoDesigner::ComponentRect(TComponent* component) const {
  const auto* control = dynamic_cast<TControl*>(component);
  if (control == nullptr)
    return Bounds(component->DesignLeft(), component->DesignTop(), IconSize, IconSize);
  TPoint origin = Point(control->Left(), control->Top());
  if (control->Parent() != nullptr && control->Parent() != OwnerForm())
    origin = OwnerForm()->ScreenToClient(control->Parent()->ClientToScreen(origin));
  return Bounds(origin.X, origin.Y, control->Width(), control->Height());
}

// For a component at (10, 20) with height 30, the input handle is 5 x 5 at (10, 33) and the output
// handle at (37, 33).
TRect TKoDesigner::HandleRect(TComponent* component, TKoLinkSide side) const {
  const TRect r = ComponentRect(component);
  return Bounds(r.Left + (side == lnOutput ? OutputOffset : 0), r.Top + r.Height() / 2 - HandleSize / 2, HandleSize,
                HandleSize);
}

TRect TKoDesigner::ButtonRect() const {
  return Bounds(OwnerForm()->ClientWidth() - ButtonSize - 2, 2, ButtonSize, ButtonSize);
}

// Every component the form owns except the designer; both the holder and the target side of a link
// come from this list.
std::vector<TComponent*> TKoDesigner::Candidates() const {
  std::vector<TComponent*> result;
  TCustomForm* form = OwnerForm();
  for (std::int32_t i = 0; i < form->ComponentCount(); ++i)
    if (form->Components(i) != this) result.push_back(form->Components(i));
  return result;
}

// Compared by Name, e.g. "THolder.Prop -> TTarget", which is the text the designer window lists.
bool TKoDesigner::Visible(const TKoLinkKind& kind) const {
  return std::find(FHiddenKinds.begin(), FHiddenKinds.end(), kind.Name()) == FHiddenKinds.end();
}

// ---- Drawing -----------------------------------------------------------------------------

// One pass over every pair a kind allows (validators may be slow): the
// kinds in use, hidden ones too, since the designer window lists them.
TKoDesigner::TLinkScan TKoDesigner::ScanLinks() {
  TLinkScan scan;
  FKindsInUse.clear();
  const auto addOnce = [](auto& list, const auto& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
  };
  const std::vector<TComponent*> components = Candidates();
  // Kinds times holders times targets, so each kind costs n squared checks for n candidates.
  for (const TKoLinkKind& kind : DesignerLinkKinds())
    for (TComponent* holder : components)
      for (TComponent* target : components) {
        if (!DesignerLinkAllowed(kind, holder, target)) continue;
        addOnce(FKindsInUse, kind.Name());
        if (!Visible(kind)) continue;
        addOnce(scan.Participants, holder);
        addOnce(scan.Participants, target);
        // A link exists where the holder's property currently holds exactly this target.
        if (LinkProperty(holder, kind.PropName)->GetComponent(*holder) == target)
          scan.Links.push_back({&kind, holder, target});
      }
  return scan;
}

void TKoDesigner::RedrawLinks() {
  // Nothing is drawn without a surface, nor while the form is loading or being destroyed.
  if (!FSurface || ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  FSurface->Clear();
  const TLinkScan scan = ScanLinks();
  // The button is drawn even when the links are not shown.
  if (FShowButton) DrawButton();
  if (!LinksShown()) return;
  for (const TLink& link : scan.Links) DrawLink(link);
  TCanvas* canvas = FSurface->Canvas();
  canvas->Brush()->SetColor(clBlack);
  canvas->Brush()->SetStyle(bsSolid);
  // Handles are filled after the lines so that they cover the line ends.
  for (TComponent* c : scan.Participants) {
    canvas->FillRect(HandleRect(c, lnInput));
    canvas->FillRect(HandleRect(c, lnOutput));
  }
}

// Out of the holder's handle Margin pixels away from the component (left
// for the input side, right for the output side), across, and into the
// target's handle the same way.
void TKoDesigner::DrawLink(const TLink& link) {
  const TKoLinkSide from = link.Kind->Side;
  const TPoint a = Centre(HandleRect(link.Holder, from));
  const TPoint b = Centre(HandleRect(link.Target, Opposite(from)));
  const auto out = [this](TKoLinkSide side) { return side == lnOutput ? FMargin : -FMargin; };
  // A holder's output at a = (40, 35) and a target's input at b = (100, 80) with Margin 6 give
  // (40, 35), (46, 35), (94, 80), (100, 80).
  const TPoint points[] = {a, Point(a.X + out(from), a.Y), Point(b.X + out(Opposite(from)), b.Y), b};
  TCanvas* canvas = FSurface->Canvas();
  canvas->Pen()->SetColor(FColor);
  canvas->Pen()->SetWidth(FLineWidth);
  canvas->Pen()->SetMode(pmCopy);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Polyline(points);
}

// The released cell of the strip on the left, the pressed one on the right.
void TKoDesigner::DrawButton() {
  if (!FButtonBitmap || !FSurface) return;
  // The strip holds two cells side by side, so each is half its width.
  const std::int32_t cell = FButtonBitmap->Width() / 2;
  const TRect source = Bounds(FButtonPressed ? cell : 0, 0, cell, FButtonBitmap->Height());
  FSurface->Canvas()->SetCopyMode(cmSrcCopy);
  FSurface->Canvas()->CopyRect(ButtonRect(), FButtonBitmap->Canvas(), source);
}

// ---- Hit tests ---------------------------------------------------------------------------

TKoDesigner::THandleRef TKoDesigner::HandleAt(TPoint p) {
  // Scans afresh, so only handles of visible kinds can be hit; the first match in scan order wins.
  for (TComponent* c : ScanLinks().Participants)
    for (const TKoLinkSide side : {lnInput, lnOutput}) {
      TRect r = HandleRect(c, side);
      InflateRect(r, 1, 1); // a little slack around 5 pixels
      if (PtInRect(r, p)) return {c, side};
    }
  return {};
}

// A non-visual icon first (icons lie over the controls), else the
// innermost control under the point.
TComponent* TKoDesigner::ComponentAt(TPoint p, TComponent* except) const {
  TComponent* best = nullptr;
  std::int64_t bestArea = 0;
  for (TComponent* c : Candidates()) {
    if (c == except) continue;
    const TRect r = ComponentRect(c);
    if (!PtInRect(r, p)) continue;
    // The first icon under the point is returned at once.
    if (dynamic_cast<TControl*>(c) == nullptr) return c;
    // The smallest rectangle wins as the innermost control; on equal areas the earlier candidate
    // stays.
    const std::int64_t area = std::int64_t{r.Width()} * r.Height();
    if (best == nullptr || area < bestArea) {
      best = c;
      bestArea = area;
    }
  }
  return best;
}

// The first visible kind in registration order wins. If its side matches the dragged handle, the
// dragged component is the holder; otherwise it is the target, e.g. dragging from A's output onto
// B with an input-side kind makes B hold A.
TKoDesigner::TLink TKoDesigner::LinkFor(const THandleRef& from, TComponent* target) const {
  for (const TKoLinkKind& kind : DesignerLinkKinds()) {
    if (!Visible(kind)) continue;
    if (kind.Side == from.Side && DesignerLinkAllowed(kind, from.Component, target))
      return {&kind, from.Component, target};
    if (kind.Side != from.Side && DesignerLinkAllowed(kind, target, from.Component))
      return {&kind, target, from.Component};
  }
  return {nullptr, nullptr, nullptr};
}

void TKoDesigner::LinksChanged() {
  // Serialises the whole form, not only the changed property, and keeps the text in FLayoutText.
  FLayoutText = WriteComponentResource(OwnerForm());
  if (OnLayoutChanged) OnLayoutChanged(this, FLayoutText);
}

// ---- Mouse -------------------------------------------------------------------------------

void TKoDesigner::HookMessage(TControl* control, const TMessage& message) {
  TCustomForm* form = OwnerForm();
  // Only messages of controls on this designer's form count, and their positions are turned into
  // form client coordinates.
  if (!FSurface || control == nullptr || GetParentForm(control) != form) return;
  TPoint p = LParamToPoint(message.LParam);
  if (control != form) p = form->ScreenToClient(control->ClientToScreen(p));
  // Height mode takes every message; then the corner button; links only while they are shown or a
  // drag is going on.
  if (FHeightMode) return HeightMouse(message.Msg, p);
  if (ButtonMouse(message.Msg, p)) return;
  if (LinksShown() || FDragFrom.Component != nullptr) LinkMouse(message.Msg, message.WParam, p);
}

bool TKoDesigner::ButtonMouse(std::uint32_t msg, TPoint p) {
  if (!FShowButton || !FButtonBitmap) return false;
  const bool on = PtInRect(ButtonRect(), p);
  const auto press = [this](bool pressed) {
    FButtonPressed = pressed;
    DrawButton();
  };
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      // A press during a link drag is left to the drag.
      if (!on || FDragFrom.Component != nullptr) return false;
      // Relies on the message numbers: left-button down and double-click come below
      // WM_RBUTTONDOWN.
      FButtonHeldBy = msg < WM_RBUTTONDOWN ? ButtonLeft : ButtonRight;
      if (OwnerForm()->CanFocus()) OwnerForm()->SetFocus();
      press(true);
      return true;
    case WM_MOUSEMOVE:
      if (FButtonHeldBy == 0) return false;
      // Like a push button, it looks pressed only while the pointer is over it.
      if (on != FButtonPressed) press(on);
      return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      if (FButtonHeldBy == 0) return false;
      // Either button's release ends the hold, whichever button began it.
      const bool left = std::exchange(FButtonHeldBy, 0) == ButtonLeft;
      press(false);
      // The action fires only on a release over the button.
      if (on) ButtonReleased(left);
      return true;
    }
    default: return false;
  }
}

// A right release, or a left one while the designer is inactive, opens the dialog.
void TKoDesigner::ButtonReleased(bool left) {
  if (left && FActive)
    ToggleHeight();
  else
    ShowDesignerForm();
}

// Between the run-time height (the designer's icon then lies just below
// the client area) and the height that shows every component.
void TKoDesigner::ToggleHeight() {
  TCustomForm* form = OwnerForm();
  // Without a stored height, the run-time height ends 5 pixels above the icon, e.g. icon top 300
  // gives 295.
  const std::int32_t runtime = FRuntimeHeight > 0 ? FRuntimeHeight : IconRect().Top - 5;
  // Shrinks only when the icon is visible and the height differs; otherwise grows to 5 pixels
  // below the lowest of the icon and every component, never below the current height.
  if (IconInClient() && form->ClientHeight() != runtime) {
    form->SetClientHeight(runtime);
  } else {
    std::int32_t height = std::max(form->ClientHeight(), IconRect().Bottom + 5);
    for (TComponent* c : Candidates()) height = std::max(height, ComponentRect(c).Bottom + 5);
    form->SetClientHeight(height);
  }
  RedrawLinks();
}

void TKoDesigner::LinkMouse(std::uint32_t msg, WPARAM keys, TPoint p) {
  if (FDragFrom.Component != nullptr) {
    // The release went to another window (the form lost the mouse): the
    // drag is over.
    if (msg == WM_MOUSEMOVE && (keys & MK_LBUTTON) == 0) return EndDrag();
    if (msg == WM_MOUSEMOVE) DragTo(p);
    if (msg == WM_LBUTTONUP) Drop(p);
    return;
  }
  // Outside a drag only presses matter: left starts a drag, right breaks links.
  if (msg != WM_LBUTTONDOWN && msg != WM_RBUTTONDOWN) return;
  const THandleRef handle = HandleAt(p);
  if (handle.Component == nullptr) return;
  if (msg == WM_LBUTTONDOWN) return StartDrag(handle);
  BreakLinksAt(handle);
}

void TKoDesigner::BreakLinksAt(const THandleRef& handle) {
  bool changed = false;
  for (const TLink& link : ScanLinks().Links) {
    // A link touches the handle when the component holds it on that side or is its target on the
    // opposite side.
    const bool held = link.Holder == handle.Component && link.Kind->Side == handle.Side;
    const bool ending = link.Target == handle.Component && Opposite(link.Kind->Side) == handle.Side;
    if (!held && !ending) continue;
    LinkProperty(link.Holder, link.Kind->PropName)->SetComponent(*link.Holder, nullptr);
    changed = true;
  }
  // Redraw and beep happen even when nothing was broken; the layout is written only after a
  // change.
  RedrawLinks();
  Beep(MB_ICONHAND);
  if (changed) LinksChanged();
}

void TKoDesigner::StartDrag(const THandleRef& handle) {
  FDragFrom = handle;
  // The line starts at the handle's centre; while FDragEnd equals the origin no line has been
  // drawn.
  FDragOrigin = Centre(HandleRect(handle.Component, handle.Side));
  FDragEnd = FDragOrigin;
  FDragTarget = nullptr;
  ConfineCursor();
  Beep(MB_OK);
}

void TKoDesigner::DragTo(TPoint p) {
  p = ClampToClient(OwnerForm(), p);
  // XOR-ing the old line again erases it; a zero-length line is skipped since none was drawn.
  if (FDragEnd != FDragOrigin) FSurface->XorLine(FDragOrigin, FDragEnd, clWhite, 1);
  FDragEnd = p;
  if (FDragEnd != FDragOrigin) FSurface->XorLine(FDragOrigin, FDragEnd, clWhite, 1);
  TComponent* target = ComponentAt(p, FDragFrom.Component);
  if (target == FDragTarget) return;
  FDragTarget = target;
  // Beeps once on entering a component that some visible kind accepts.
  if (target != nullptr && LinkFor(FDragFrom, target).Kind != nullptr) Beep(MB_OK);
}

void TKoDesigner::Drop(TPoint p) {
  // Copied first, because EndDrag clears FDragFrom.
  const THandleRef from = FDragFrom;
  TComponent* target = ComponentAt(ClampToClient(OwnerForm(), p), from.Component);
  // The rubber line is erased before any redraw.
  EndDrag();
  const TLink link = target != nullptr ? LinkFor(from, target) : TLink{nullptr, nullptr, nullptr};
  // No fitting kind: a hand beep and no change.
  if (link.Kind == nullptr) return Beep(MB_ICONHAND);
  LinkProperty(link.Holder, link.Kind->PropName)->SetComponent(*link.Holder, link.Target);
  RedrawLinks();
  Beep(MB_OK);
  LinksChanged();
}

void TKoDesigner::EndDrag() {
  if (FDragFrom.Component == nullptr) return;
  if (FSurface && FDragEnd != FDragOrigin) FSurface->XorLine(FDragOrigin, FDragEnd, clWhite, 1);
  FDragFrom = {};
  FDragTarget = nullptr;
  ReleaseCursor();
}

void TKoDesigner::ConfineCursor() {
  TCustomForm* form = OwnerForm();
  const TPoint origin = form->ClientOrigin();
  // The client area in screen coordinates, which ClipCursor expects.
  const TRect client = Bounds(origin.X, origin.Y, form->ClientWidth(), form->ClientHeight());
  ClipCursor(&client);
  FCursorConfined = true;
}

void TKoDesigner::ReleaseCursor() {
  // Releases only what was confined, so StopDesigning may call this always.
  if (!std::exchange(FCursorConfined, false)) return;
  ClipCursor(nullptr);
}

// ---- Height mode -------------------------------------------------------------------------

void TKoDesigner::StartHeightMode() {
  if (!FSurface) return;
  FHeightMode = true;
  // -1 means no line is drawn yet.
  FHeightY = -1;
  ConfineCursor();
  TPoint cursor;
  // Draws the line at the pointer at once instead of waiting for the first move.
  if (GetCursorPos(cursor)) HeightMouse(WM_MOUSEMOVE, OwnerForm()->ScreenToClient(cursor));
}

void TKoDesigner::HeightMouse(std::uint32_t msg, TPoint p) {
  const std::int32_t y = ClampToClient(OwnerForm(), p).Y;
  const std::int32_t width = OwnerForm()->ClientWidth();
  const auto line = [&](std::int32_t at) {
    if (at >= 0) FSurface->XorLine(Point(0, at), Point(width, at), clWhite, HeightLineWidth);
  };
  if (msg == WM_MOUSEMOVE) {
    line(FHeightY);
    FHeightY = y;
    line(FHeightY);
    return;
  }
  // Any left or right press ends the mode and stores the clamped y as the run-time height.
  if (msg != WM_LBUTTONDOWN && msg != WM_RBUTTONDOWN) return;
  line(FHeightY);
  FHeightY = -1;
  FHeightMode = false;
  ReleaseCursor();
  FRuntimeHeight = y;
  RedrawLinks();
  LinksChanged();
}

// ---- The designer window -----------------------------------------------------------------

// The window's own link to the designer tells whether the designer is
// still there once the window closed: it may go while the window is open
// (its form freed), and then nothing of it may be touched.
void TKoDesigner::ShowDesignerForm() {
  // Refuses reentry while the dialog is open.
  if (FShowingForm) return;
  TKoDesignerForm form(Application, this);
  FShowingForm = true;
  // Clears the flag on every way out, exceptions included, but only while the designer still
  // exists, since the flag belongs to it.
  struct TReset {
    const TKoDesignerForm& Form;
    bool& Flag;
    ~TReset() {
      if (Form.Designer() != nullptr) Flag = false;
    }
  } reset{form, FShowingForm};
  form.ShowModal();
  // The designer went away while the dialog was open: nothing of it may be touched.
  if (form.Designer() == nullptr) return;
  RedrawLinks();
  // Height mode starts only after the dialog has closed.
  if (form.HeightRequested()) StartHeightMode();
}

TKoDesignerForm::TKoDesignerForm(TComponent* owner, TKoDesigner* designer) : TForm(owner) {
  // The link whose Removed check in Notification reports that the designer went away.
  FDesigner.Set(designer);
  SetCaption("Designer");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(260);
  SetClientHeight(248);
  FActiveBox = AddCheckBox("Active", 8, designer->Active());
  FAutoUpdateBox = AddCheckBox("AutoUpdate", 30, designer->AutoUpdate());
  FSoundBox = AddCheckBox("Sound", 52, designer->Sound());

  FKindList = new TListView(this);
  FKindList->SetParent(this);
  FKindList->SetBounds(8, 78, 244, 124);
  FKindList->SetMultiSelect(true);
  FKindList->SetReadOnly(true);
  FKindList->SetShowColumnHeaders(false);
  FKindList->AddColumn()->SetWidth(236);
  // Rescans first so that KindsInUse is current.
  designer->RedrawLinks();
  for (const std::string& name : designer->KindsInUse()) FKindList->Items()->Add()->SetCaption(name);
  const auto& hidden = designer->HiddenKinds();
  for (std::int32_t i = 0; i < FKindList->Items()->Count(); ++i) {
    TListItem* item = FKindList->Items()->Item(i);
    // A selected item is a shown kind.
    item->SetSelected(std::find(hidden.begin(), hidden.end(), item->Caption()) == hidden.end());
  }
  FKindList->SetEnabled(designer->Active());
  // Every selection change is applied to the designer at once.
  FKindList->OnSelectItem = [this](TObject*, TListItem*, bool) { Apply(); };

  FActiveBox->OnClick = [this](TObject*) {
    FDesigner->SetActive(FActiveBox->Checked());
    FKindList->SetEnabled(FActiveBox->Checked());
  };
  FAutoUpdateBox->OnClick = [this](TObject*) { FDesigner->SetAutoUpdate(FAutoUpdateBox->Checked()); };
  FSoundBox->OnClick = [this](TObject*) { FDesigner->SetSound(FSoundBox->Checked()); };

  FAllButton = AddButton("All", 8, 212);
  FAllButton->OnClick = [this](TObject*) { SelectAll(true); };
  FNoneButton = AddButton("None", 70, 212);
  FNoneButton->OnClick = [this](TObject*) { SelectAll(false); };
  FHeightButton = AddButton("Height", 132, 212);
  FHeightButton->OnClick = [this](TObject*) {
    // Closes the dialog as OK; ShowDesignerForm starts height mode once ShowModal returns.
    FHeightRequested = true;
    SetModalResult(mrOk);
  };
  AddButton("OK", 194, 212)->SetModalResult(mrOk);
  AfterConstruction();
}

void TKoDesignerForm::Notification(TComponent* component, TOperation operation) {
  TForm::Notification(component, operation);
  // Losing the designer closes the dialog as cancelled.
  if (FDesigner.Removed(component, operation)) SetModalResult(mrCancel);
}

TCheckBox* TKoDesignerForm::AddCheckBox(const std::string& caption, std::int32_t top, bool checked) {
  auto* box = new TCheckBox(this);
  box->SetParent(this);
  box->SetBounds(8, top, 160, 20);
  box->SetCaption(caption);
  box->SetChecked(checked);
  return box;
}

TButton* TKoDesignerForm::AddButton(const std::string& caption, std::int32_t left, std::int32_t top) {
  auto* button = new TButton(this);
  button->SetParent(this);
  button->SetBounds(left, top, 58, 25);
  button->SetCaption(caption);
  return button;
}

void TKoDesignerForm::SelectAll(bool selected) {
  // Apply runs once more after all items are set, whatever OnSelectItem did meanwhile.
  for (std::int32_t i = 0; i < FKindList->Items()->Count(); ++i) FKindList->Items()->Item(i)->SetSelected(selected);
  Apply();
}

// The kinds left unselected are hidden.
void TKoDesignerForm::Apply() {
  std::vector<std::string> hidden;
  for (std::int32_t i = 0; i < FKindList->Items()->Count(); ++i) {
    const TListItem* item = FKindList->Items()->Item(i);
    if (!item->Selected()) hidden.push_back(item->Caption());
  }
  FDesigner->SetHiddenKinds(std::move(hidden));
}

// ---- Registration ------------------------------------------------------------------------

namespace {

// Runs while static objects are initialised; the defaults here are the published ones, and
// RuntimeHeight -1 means none, since Loaded applies only positive heights.
const bool registered = [] {
  RegisterClassInfo<TKoDesigner, TKoNonVisualComponent>("TKoDesigner")
      .Bool("Active", &TKoDesigner::Active, &TKoDesigner::SetActive, true)
      .Color("Color", &TKoDesigner::Color, &TKoDesigner::SetColor, clRed)
      .Integer("LineWidth", &TKoDesigner::LineWidth, &TKoDesigner::SetLineWidth, 1)
      .Integer("Margin", &TKoDesigner::Margin, &TKoDesigner::SetMargin, 6)
      .Bool("AutoUpdate", &TKoDesigner::AutoUpdate, &TKoDesigner::SetAutoUpdate, true)
      .Bool("Update", &TKoDesigner::Update, &TKoDesigner::SetUpdate, false)
      .Bool("Sound", &TKoDesigner::Sound, &TKoDesigner::SetSound, true)
      .Bool("ShowButton", &TKoDesigner::ShowButton, &TKoDesigner::SetShowButton, false)
      .Integer("RuntimeHeight", &TKoDesigner::RuntimeHeight, &TKoDesigner::SetRuntimeHeight, -1);
  return true;
}();

} // namespace
