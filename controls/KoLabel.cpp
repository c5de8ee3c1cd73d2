/*
 * Draws a caption with up to two offset copies behind it, a shadow pass and then a highlight pass,
 * each shifted by a direction times a depth, and then the face on top in the font colour or a
 * tiled texture. A preset sets the directions and depths of both passes at once, and any later
 * change by hand marks the style lsCustom. Paint first measures how far the copies reach (FLo,
 * FHi), and DrawCaption then shrinks the text box so that every copy stays inside the control. As
 * a button, the mouse handlers switch between the raised and sunken presets.
 */
#include "controls/KoLabel.h"

#include "controls/KoBmpUtil.h"

#include "platform/gui/Bitmap.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A one-pixel step for a direction; multiplied by a depth it gives the shift of a copy.
struct TOffset {
  std::int32_t Dx;
  std::int32_t Dy;
};
// Indexed by TKoLabelDirection, so the order must follow the enum: ldNone gives no shift and
// ldUpLeft gives (-1, -1).
constexpr TOffset Offsets[] = {{0, 0},  {0, -1}, {1, -1}, {1, 0},  {1, 1},
                               {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};

// Index 0 of each pair is the highlight pass and index 1 the shadow pass; KeepsButton says whether
// AsButton survives a switch to the style.
struct TPreset {
  TKoLabelDirection Direction[2];
  TKoLabelDepth Depth[2];
  bool KeepsButton;
};

TPreset PresetOf(TKoLabelStyle style) {
  switch (style) {
    case lsNone: return {{ldNone, ldNone}, {0, 0}, false};
    case lsRaised: return {{ldUpLeft, ldDownRight}, {1, 1}, true};
    case lsSunken: return {{ldDownRight, ldUpLeft}, {1, 1}, true};
    case lsShadow: return {{ldNone, ldDownRight}, {0, 2}, false};
    case lsFlying: return {{ldDownRight, ldDownRight}, {1, 5}, false};
    default: return {{ldNone, ldNone}, {0, 0}, false};
  }
}

} // namespace

TKoLabel::TKoLabel(TComponent* owner) : TKoGraphicControl(owner), FBitmap(std::make_unique<TBitmap>()) {
  Font()->SetName("Times New Roman");
  Font()->SetSize(20);
  Font()->SetColor(clBlack);
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetTransparent(true);
  SetBounds(Left(), Top(), 142, 33);
  // Any change to the texture, including an assignment through SetBitmap, repaints through this
  // handler.
  FBitmap->OnChange = [this](TObject*) { Invalidate(); };
}

// Detaches the handler, which captures this, before FBitmap is destroyed with the other members.
TKoLabel::~TKoLabel() { FBitmap->OnChange = nullptr; }

void TKoLabel::SetAlignment(TAlignment value) {
  if (FAlignment == value) return;
  FAlignment = value;
  Invalidate();
}

void TKoLabel::SetBitmap(TBitmap* value) {
  if (value == nullptr)
    FBitmap->Assign(nullptr);
  else
    FBitmap->Assign(value);
  Invalidate();
}

// Presets and layout reading also set depths and directions; only other changes turn the style
// into lsCustom.
void TKoLabel::BecomeCustom() {
  if (!FApplyingStyle && !Loading()) FEffectStyle = lsCustom;
}

void TKoLabel::SetDepth(int pass, TKoLabelDepth value) {
  // Depths out of range are clamped, so 25 is stored as 20 and -3 as 0.
  value = std::clamp(value, 0, 20);
  if (FDepth[pass] == value) return;
  FDepth[pass] = value;
  BecomeCustom();
  Invalidate();
}

void TKoLabel::SetDirection(int pass, TKoLabelDirection value) {
  if (FDirection[pass] == value) return;
  FDirection[pass] = value;
  BecomeCustom();
  Invalidate();
}

void TKoLabel::SetColour(int pass, TColor value) {
  if (FColour[pass] == value) return;
  FColour[pass] = value;
  Invalidate();
}

void TKoLabel::SetOption(int pass, TKoLabelOption value) {
  if (FOption[pass] == value) return;
  FOption[pass] = value;
  Invalidate();
}

// FEffectStyle is set before the setters run, and FApplyingStyle stops those setters from turning
// it back into lsCustom. Colours and options are left as they are.
void TKoLabel::ApplyPreset(TKoLabelStyle style) {
  FEffectStyle = style;
  if (style == lsCustom) return;
  const TPreset preset = PresetOf(style);
  FApplyingStyle = true;
  for (int pass = 0; pass < 2; ++pass) {
    SetDirection(pass, preset.Direction[pass]);
    SetDepth(pass, preset.Depth[pass]);
  }
  FApplyingStyle = false;
}

void TKoLabel::SetEffectStyle(TKoLabelStyle value) {
  if (FEffectStyle == value) return;
  if (Loading()) {
    FEffectStyle = value;
    return;
  }
  // Flying text gets a gray highlight and every other style gets white; the colour is set even for
  // lsCustom.
  SetColourHighlight(value == lsFlying ? clGray : clWhite);
  ApplyPreset(value);
  // Only raised and sunken keep the button behaviour.
  if (value == lsCustom || !PresetOf(value).KeepsButton) FAsButton = false;
  Invalidate();
}

void TKoLabel::SetAsButton(bool value) {
  if (FAsButton == value) return;
  FAsButton = value;
  // Turning AsButton off leaves the style alone; turning it on outside loading forces lsRaised.
  if (value && !Loading()) SetEffectStyle(lsRaised);
}

void TKoLabel::SetAngle(TKoAngle value) {
  value = std::clamp(value, 0, 360);
  if (FAngle == value) return;
  FAngle = value;
  // Cosine and sine are kept for DrawCaption's bounding box of the rotated text.
  const long double radians = value * std::numbers::pi_v<long double> / 180;
  FCos = std::cos(radians);
  FSin = std::sin(radians);
  // Rotated text is placed by its bounding box, so alignment is reset to left.
  if (value != 0) SetAlignment(taLeftJustify);
  Invalidate();
}

// ---- Paint ----------------------------------------------------------------------------------

void TKoLabel::DrawCaption(TCanvas& canvas, std::int32_t dx, std::int32_t dy, TColor color) {
  canvas.Font()->Assign(Font());
  canvas.Font()->SetColor(color);
  canvas.Brush()->SetStyle(bsClear);
  const std::int32_t extra = FHi - FLo;
  // The layout box leaves room for the copies: with FLo -1 and FHi 1 on a 142x33 label it is (1,
  // 1, 141, 32), so a copy shifted one pixel either way stays inside.
  TRect box = Rect(-FLo, -FLo, Width() - FHi, Height() - FHi);
  if (FAngle == 0) {
    const std::uint32_t align = FAlignment == taRightJustify ? DT_RIGHT : FAlignment == taCenter ? DT_CENTER : DT_LEFT;
    OffsetRect(box, dx, dy);
    canvas.DrawText(Caption(), box, DT_WORDBREAK | DT_EXPANDTABS | align);
    return;
  }
  // The rotated text's bounding box is centred where the plain text would
  // stand, and kept inside the control.
  TRect plain = box;
  canvas.Font()->SetOrientation(0);
  // DT_CALCRECT only measures: plain gets the extent of the unrotated wrapped text, and its centre
  // places the rotated text.
  canvas.DrawText(Caption(), plain, DT_WORDBREAK | DT_EXPANDTABS | DT_CALCRECT);
  const long double w = canvas.TextWidth(Caption());
  const long double h = canvas.TextHeight(Caption());
  // These are the corners of the rotated text relative to its start point. Screen y grows
  // downward, so a positive angle turns the baseline upward. At 90 degrees xs is {0, 0, h, h} and
  // ys is {0, -w, 0, -w}, so the box is h wide and w tall.
  const long double xs[] = {0, w * FCos, h * FSin, w * FCos + h * FSin};
  const long double ys[] = {0, -w * FSin, h * FCos, -w * FSin + h * FCos};
  const long double minX = *std::min_element(std::begin(xs), std::end(xs));
  const long double maxX = *std::max_element(std::begin(xs), std::end(xs));
  const long double minY = *std::min_element(std::begin(ys), std::end(ys));
  const long double maxY = *std::max_element(std::begin(ys), std::end(ys));
  const long double boxW = maxX - minX;
  const long double boxH = maxY - minY;
  long double left = (plain.Left + plain.Right) / 2.0L - boxW / 2;
  long double top = (plain.Top + plain.Bottom) / 2.0L - boxH / 2;
  // When the box is larger than the room, the upper bound is raised to the lower one because
  // std::clamp needs lo not above hi. Such text is then pinned to the top left.
  left = std::clamp(left, static_cast<long double>(-FLo), std::max<long double>(-FLo, Width() - extra - FLo - boxW));
  top = std::clamp(top, static_cast<long double>(-FLo), std::max<long double>(-FLo, Height() - extra - FLo - boxH));
  canvas.Font()->SetOrientation(FAngle * 10);
  // Subtracting minX and minY moves the start point so that the box's corner lands on (left, top).
  // At 90 degrees minY is -w, so drawing starts w pixels lower and runs upward.
  canvas.TextOut(static_cast<std::int32_t>(std::lround(left - minX)) + dx,
                 static_cast<std::int32_t>(std::lround(top - minY)) + dy, Caption());
}

// The face in the font colour, or the texture where the letters are.
void TKoLabel::DrawFace(TCanvas& canvas, std::int32_t dx, std::int32_t dy) {
  if (FBitmap->Empty()) {
    DrawCaption(canvas, dx, dy, Font()->Color());
    return;
  }
  // The mask is white everywhere except where the letters are, which are black.
  TBitmap mask;
  mask.SetPixelFormat(pf32bit);
  mask.SetSize(Width(), Height());
  mask.Canvas()->Brush()->SetColor(clWhite);
  mask.Canvas()->FillRect(Rect(0, 0, Width(), Height()));
  DrawCaption(*mask.Canvas(), dx, dy, clBlack);
  const TRect all = Rect(0, 0, Width(), Height());
  // Three raster passes put the texture only inside the letters: XOR with the texture, AND with
  // the mask, then XOR again. Where the mask is white, (d xor t) xor t gives back d. Where it is
  // black, the AND leaves 0 and the second XOR gives t.
  KoUtils::TileBitmap(&canvas, FBitmap.get(), all, SRCINVERT);
  canvas.SetCopyMode(cmSrcAnd);
  canvas.CopyRect(all, mask.Canvas(), all);
  canvas.SetCopyMode(cmSrcCopy);
  KoUtils::TileBitmap(&canvas, FBitmap.get(), all, SRCINVERT);
}

void TKoLabel::Paint() {
  TCanvas& canvas = *Canvas();
  if (!Transparent()) {
    canvas.Brush()->SetColor(Color());
    canvas.Brush()->SetStyle(bsSolid);
    canvas.FillRect(ClientRect());
  }
  FLo = 0;
  FHi = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const TOffset o = Offsets[FDirection[pass]];
    // Both the x and y shifts of each pass widen the range. Raised text (ldUpLeft 1, ldDownRight
    // 1) gives FLo -1 and FHi 1; flying text (ldDownRight 1 and 5) gives FLo 0 and FHi 5.
    for (std::int32_t v : {o.Dx * FDepth[pass], o.Dy * FDepth[pass]}) {
      FLo = std::min(FLo, v);
      FHi = std::max(FHi, v);
    }
  }
  // The shadow goes first, so the highlight lies over it and the face lies over both.
  for (int pass : {1, 0}) {
    const TOffset o = Offsets[FDirection[pass]];
    const std::int32_t depth = FDepth[pass];
    if (depth == 0 || (o.Dx == 0 && o.Dy == 0)) continue;
    // An extruded pass draws a copy at every step from 1 to depth, and a normal pass draws only at
    // depth: depth 3 draws at 3 alone, or at 1, 2 and 3 when extruded.
    const std::int32_t first = FOption[pass] == loExtrude && depth > 1 ? 1 : depth;
    for (std::int32_t i = first; i <= depth; ++i) DrawCaption(canvas, o.Dx * i, o.Dy * i, FColour[pass]);
  }
  DrawFace(canvas, 0, 0);
}

// ---- As a button ----------------------------------------------------------------------------

bool TKoLabel::InsideClient(std::int32_t x, std::int32_t y) const {
  // The edges count as inside, so x may equal ClientWidth.
  return x >= 0 && x <= ClientWidth() && y >= 0 && y <= ClientHeight();
}

void TKoLabel::ShowPressed(bool pressed) {
  const TKoLabelStyle style = pressed ? lsSunken : lsRaised;
  if (FEffectStyle == style) return;
  // This uses ApplyPreset and not SetEffectStyle, so the highlight colour and AsButton are kept.
  ApplyPreset(style);
  Invalidate();
}

void TKoLabel::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  if (FAsButton && button == mbLeft && Enabled() && FEffectStyle != lsSunken) ShowPressed(true);
  TKoGraphicControl::MouseDown(button, shift, x, y);
}

void TKoLabel::MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) {
  // Only the held buttons are compared. The press shows only while the left button alone is down:
  // sunken inside the client area and raised when dragged out.
  const TShiftState buttons = shift * TShiftState{ssLeft, ssRight, ssMiddle};
  if (FAsButton && buttons == TShiftState{ssLeft}) ShowPressed(InsideClient(x, y));
  TKoGraphicControl::MouseMove(shift, x, y);
}

void TKoLabel::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  // When the button is released outside, the label keeps whatever look the last move gave it.
  if (FAsButton && button == mbLeft && InsideClient(x, y)) ShowPressed(false);
  TKoGraphicControl::MouseUp(button, shift, x, y);
}

// ---- Registration ---------------------------------------------------------------------------

namespace {

// Registers the published properties with the same defaults the constructor and member
// initializers set. While a layout is read, the style setters only store, so reading EffectStyle
// after the depths and directions does not overwrite them.
const bool registered = [] {
  RegisterClassInfo<TKoLabel, TKoGraphicControl>("TKoLabel")
      .Integer("Width", &TKoLabel::Width, &TKoLabel::SetWidth, 142)
      .Integer("Height", &TKoLabel::Height, &TKoLabel::SetHeight, 33)
      .Bool("Transparent", &TKoLabel::Transparent, &TKoLabel::SetTransparent, true)
      .Enum("Alignment", &TKoLabel::Alignment, &TKoLabel::SetAlignment, AlignmentNames, taLeftJustify)
      .Integer("DepthHighlight", &TKoLabel::DepthHighlight, &TKoLabel::SetDepthHighlight, 1)
      .Integer("DepthShadow", &TKoLabel::DepthShadow, &TKoLabel::SetDepthShadow, 1)
      .Enum("DirectionHighlight", &TKoLabel::DirectionHighlight, &TKoLabel::SetDirectionHighlight,
            KoLabelDirectionNames, ldUpLeft)
      .Enum("DirectionShadow", &TKoLabel::DirectionShadow, &TKoLabel::SetDirectionShadow, KoLabelDirectionNames,
            ldDownRight)
      .Color("ColourHighlight", &TKoLabel::ColourHighlight, &TKoLabel::SetColourHighlight, clWhite)
      .Color("ColourShadow", &TKoLabel::ColourShadow, &TKoLabel::SetColourShadow, clGray)
      .Enum("StyleHighlight", &TKoLabel::StyleHighlight, &TKoLabel::SetStyleHighlight, KoLabelOptionNames, loNormal)
      .Enum("StyleShadow", &TKoLabel::StyleShadow, &TKoLabel::SetStyleShadow, KoLabelOptionNames, loNormal)
      .Enum("EffectStyle", &TKoLabel::EffectStyle, &TKoLabel::SetEffectStyle, KoLabelStyleNames, lsRaised)
      .Bool("AsButton", &TKoLabel::AsButton, &TKoLabel::SetAsButton, false)
      .Integer("Angle", &TKoLabel::Angle, &TKoLabel::SetAngle, 0);
  return true;
}();

} // namespace
