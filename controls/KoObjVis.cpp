/*
 * PaintBevel draws the bands of a TKoBevel from the outside in, shrinking rect at each band, and
 * hands back the area left inside. The three control bases each own a bevel through TKoBevelOwner,
 * whose OnChange calls back into the control: Changed repaints, and for panels BevelChanged also
 * realigns the children inside the bevel. Each Paint draws the bevel first and then fills the
 * inside with Color, skips the fill, or passes the painting to an event.
 */
#include "controls/KoObjVis.h"

#include "platform/rtl/TypInfo.h"

#include <utility>

namespace {

// One bevel ring: lowered is shadow over light, raised the other way round;
// bvSpace only takes its width.
void PaintCut(TCanvas& canvas, TRect& rect, TBevelCut cut, std::int32_t width, TColor light, TColor shadow) {
  switch (cut) {
  case bvLowered:
    Frame3D(&canvas, rect, shadow, light, width);
    break;
  case bvRaised:
    Frame3D(&canvas, rect, light, shadow, width);
    break;
  case bvSpace:
    InflateRect(rect, -width, -width);
    break;
  case bvNone:
    break;
  }
}

} // namespace

void PaintBevel(const TKoBevel& bevel, TCanvas& canvas, TRect rect, TRect& innerRect, bool drawBorder) {
  // bsSingle adds a one-pixel window-frame line outside the outer bevel.
  if (bevel.BorderStyle() == bsSingle) Frame3D(&canvas, rect, clWindowFrame, clWindowFrame, 1);
  PaintCut(canvas, rect, bevel.BevelOuter(), bevel.BevelOuterWidth(), bevel.OuterLightColor(),
           bevel.OuterShadowColor());
  // An unpainted border band still takes its width, so the inner area does not depend on
  // drawBorder.
  if (drawBorder)
    Frame3D(&canvas, rect, bevel.BorderColor(), bevel.BorderColor(), bevel.BorderWidth());
  else
    InflateRect(rect, -bevel.BorderWidth(), -bevel.BorderWidth());
  PaintCut(canvas, rect, bevel.BevelInner(), bevel.BevelInnerWidth(), bevel.InnerLightColor(),
           bevel.InnerShadowColor());
  if (bevel.BorderSpace() > 0)
    Frame3D(&canvas, rect, bevel.BorderSpaceColor(), bevel.BorderSpaceColor(), bevel.BorderSpace());
  innerRect = rect;
}

// ---- TKoBevelOwner ----------------------------------------------------------------------

TKoBevelOwner::TKoBevelOwner(const TControl& control, std::function<void()> changed)
    : FControl(control), FBevel(std::make_unique<TKoBevel>()) {
  // The callback is moved into the lambda that the bevel calls on each change.
  FBevel->OnChange = [changed = std::move(changed)](TObject*) { changed(); };
}

// The derived control is already destroyed when this runs, and the bevel outlives this body, so
// its notices are cut off first.
TKoBevelOwner::~TKoBevelOwner() { FBevel->OnChange = nullptr; }

TRect TKoBevelOwner::BevelClientRect() const {
  // Built from Width and Height, not ClientRect.
  TRect rect = Rect(0, 0, FControl.Width(), FControl.Height());
  InflateRect(rect, -BevelExtent(), -BevelExtent());
  return rect;
}

namespace {

void PaintFilled(const TKoBevel& bevel, TCanvas& canvas, const TRect& client, TColor color, bool fill) {
  TRect inner;
  PaintBevel(bevel, canvas, client, inner, true);
  // With fill false the inside is left as it was.
  if (!fill) return;
  canvas.Brush()->SetColor(color);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.FillRect(inner);
}

} // namespace

// ---- TKoCustomControl -------------------------------------------------------------------

TKoCustomControl::TKoCustomControl(TComponent* owner)
    : TCustomControl(owner), TKoBevelOwner(*this, [this] { Changed(); }) {
  // The control paints its whole area.
  SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
}

// The look may differ while designing.
void TKoCustomControl::SetDesigning(bool value) {
  TCustomControl::SetDesigning(value);
  Invalidate();
}

void TKoCustomControl::Paint() { PaintFilled(*Bevel(), *Canvas(), ClientRect(), Color(), true); }

// ---- TKoCustomPanel ---------------------------------------------------------------------

TKoCustomPanel::TKoCustomPanel(TComponent* owner)
    : TCustomPanel(owner), TKoBevelOwner(*this, [this] { BevelChanged(); }) {
  // The edge is the TKoBevel alone.
  TCustomPanel::SetBorderWidth(0);
  // The framework panel's own edges are off, so only PaintBevel draws an edge.
  TCustomPanel::SetBevelOuter(bvNone);
  TCustomPanel::SetBevelInner(bvNone);
}

void TKoCustomPanel::SetDesigning(bool value) {
  TCustomPanel::SetDesigning(value);
  Invalidate();
}

void TKoCustomPanel::BevelChanged() {
  // Realign places the children again inside the new bevel extent (see AlignControls).
  Realign();
  Changed();
}

void TKoCustomPanel::SetDrawBorder(bool value) {
  if (FDrawBorder == value) return;
  FDrawBorder = value;
  Changed();
}

void TKoCustomPanel::AlignControls(TControl* control, TRect& rect) {
  // Children are placed inside the bevel on every side.
  InflateRect(rect, -BevelExtent(), -BevelExtent());
  TCustomPanel::AlignControls(control, rect);
}

TRect TKoCustomPanel::ClientToScreenRect(const TRect& rect) const {
  const TPoint topLeft = ClientToScreen(Point(rect.Left, rect.Top));
  const TPoint bottomRight = ClientToScreen(Point(rect.Right, rect.Bottom));
  return Rect(topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y);
}

void TKoCustomPanel::Paint() {
  // A custom painter replaces bevel, background and caption alike.
  if (OnCustomPaint) {
    OnCustomPaint(this);
    return;
  }
  TCanvas& canvas = *Canvas();
  TRect inner;
  PaintBevel(*Bevel(), canvas, ClientRect(), inner, FDrawBorder);
  if (OnPaintBackground) {
    OnPaintBackground(this, &canvas, inner);
  } else {
    canvas.Brush()->SetColor(Color());
    canvas.Brush()->SetStyle(bsSolid);
    canvas.FillRect(inner);
  }
  if (!Caption().empty()) PaintCaption(canvas, inner);
}

// One line as high as "W", centred vertically in rect.
void TKoCustomPanel::PaintCaption(TCanvas& canvas, TRect rect) {
  canvas.Brush()->SetStyle(bsClear);
  canvas.Font()->Assign(Font());
  const std::int32_t textHeight = canvas.TextHeight("W");
  // Example: inner top 10, bottom 50 and text height 16 give top 22 and bottom 38.
  rect.Top = (rect.Top + rect.Bottom - textHeight) / 2;
  rect.Bottom = rect.Top + textHeight;
  const std::uint32_t align = Alignment() == taLeftJustify    ? DT_LEFT
                              : Alignment() == taRightJustify ? DT_RIGHT
                                                              : DT_CENTER;
  canvas.DrawText(Caption(), rect, DT_EXPANDTABS | DT_VCENTER | align);
}

// ---- TKoGraphicControl ------------------------------------------------------------------

TKoGraphicControl::TKoGraphicControl(TComponent* owner)
    : TGraphicControl(owner), TKoBevelOwner(*this, [this] { Changed(); }) {
  SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
}

void TKoGraphicControl::SetDesigning(bool value) {
  TGraphicControl::SetDesigning(value);
  Invalidate();
}

void TKoGraphicControl::SetTransparent(bool value) {
  if (FTransparent == value) return;
  FTransparent = value;
  TControlStyle style = ControlStyle();
  // Dropping csOpaque tells the framework that the parent may show through.
  if (value)
    style.Exclude(csOpaque);
  else
    style.Include(csOpaque);
  SetControlStyle(style);
  Invalidate();
}

void TKoGraphicControl::Paint() { PaintFilled(*Bevel(), *Canvas(), ClientRect(), Color(), !FTransparent); }

// ---- Registration -----------------------------------------------------------------------

namespace {

const bool registered = [] {
  RegisterClassInfo<TKoCustomControl, TCustomControl>("TKoCustomControl")
      .Persistent("Bevel", &TKoCustomControl::Bevel);
  // Derived from the framework panel's registered parent, so that layouts
  // cannot switch the panel's own bevels back on.
  RegisterClassInfo<TKoCustomPanel, TCustomControl>("TKoCustomPanel")
      .Enum("Alignment", &TKoCustomPanel::Alignment, &TKoCustomPanel::SetAlignment, AlignmentNames, taCenter)
      .Persistent("Bevel", &TKoCustomPanel::Bevel);
  RegisterClassInfo<TKoGraphicControl, TGraphicControl>("TKoGraphicControl")
      .Persistent("Bevel", &TKoGraphicControl::Bevel)
      .Bool("Transparent", &TKoGraphicControl::Transparent, &TKoGraphicControl::SetTransparent, false);
  return true;
}();

} // namespace
