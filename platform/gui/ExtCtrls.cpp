/*
 * Lays out and paints the panel's nested frames, places and paints the image control's picture,
 * and registers the published properties of both. Panel setters that change a frame realign the
 * children and repaint. AdjustClientRect removes the same layers that Paint draws, so children sit
 * inside the frame. TImage routes every change of its picture or options through PictureChanged,
 * which can resize the control and toggles csOpaque.
 */
#include "platform/gui/ExtCtrls.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>

namespace {

// A lowered cut puts shadow in topColor and highlight in bottomColor; every other cut, bvRaised
// included, swaps them.
void BevelColors(TBevelCut cut, TColor& topColor, TColor& bottomColor) {
  topColor = cut == bvLowered ? clBtnShadow : clBtnHighlight;
  bottomColor = cut == bvLowered ? clBtnHighlight : clBtnShadow;
}

} // namespace

// ---- TCustomPanel ------------------------------------------------------------------------

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks,
                   csReplicatable});
  // Keeps the position and sets the default size of 185 by 41.
  SetBounds(Left(), Top(), 185, 41);
  SetColor(clBtnFace);
}

void TCustomPanel::SetAlignment(TAlignment value) {
  if (FAlignment == value) return;
  FAlignment = value;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut value) {
  if (FBevelInner == value) return;
  FBevelInner = value;
  BordersChanged();
}

void TCustomPanel::SetBevelOuter(TBevelCut value) {
  if (FBevelOuter == value) return;
  FBevelOuter = value;
  BordersChanged();
}

void TCustomPanel::SetBevelWidth(std::int32_t value) {
  // SetBevelWidth(0) stores 1, so going from 1 to 0 counts as no change.
  value = std::max(value, 1);
  if (FBevelWidth == value) return;
  FBevelWidth = value;
  BordersChanged();
}

void TCustomPanel::SetBorderWidth(std::int32_t value) {
  value = std::max(value, 0);
  if (FBorderWidth == value) return;
  FBorderWidth = value;
  BordersChanged();
}

// The client area depends on the bevel and border fields, so children are realigned as well as
// repainted.
void TCustomPanel::BordersChanged() {
  Realign();
  Invalidate();
}

// The layers are removed in the same order Paint draws them: with BevelWidth 2, BorderWidth 3 and
// both bevels set, each side shrinks by 2+3+2=7, so 185 by 41 becomes 171 by 27 beyond what the
// base class removes.
void TCustomPanel::AdjustClientRect(TRect& rect) {
  TCustomControl::AdjustClientRect(rect);
  if (FBevelOuter != bvNone) InflateRect(rect, -FBevelWidth, -FBevelWidth);
  InflateRect(rect, -FBorderWidth, -FBorderWidth);
  if (FBevelInner != bvNone) InflateRect(rect, -FBevelWidth, -FBevelWidth);
}

// Draws the layers from outside in, outer bevel, border in the panel's colour, then inner bevel,
// in the order AdjustClientRect removes them.
void TCustomPanel::Paint() {
  TCanvas& canvas = *Canvas();
  TRect rect = ClientRect();
  TColor topColor = clNone;
  TColor bottomColor = clNone;
  if (FBevelOuter != bvNone) {
    BevelColors(FBevelOuter, topColor, bottomColor);
    Frame3D(&canvas, rect, topColor, bottomColor, FBevelWidth);
  }
  Frame3D(&canvas, rect, Color(), Color(), FBorderWidth);
  if (FBevelInner != bvNone) {
    BevelColors(FBevelInner, topColor, bottomColor);
    Frame3D(&canvas, rect, topColor, bottomColor, FBevelWidth);
  }
  canvas.Brush()->SetColor(Color());
  canvas.Brush()->SetStyle(bsSolid);
  canvas.FillRect(rect);
  if (Caption().empty()) return;
  canvas.Brush()->SetStyle(bsClear);
  canvas.Font()->Assign(Font());
  // The height of "W" serves as the line height.
  const std::int32_t fontHeight = canvas.TextHeight("W");
  // Centres one line in the remaining rect: Top 1, Bottom 40 and a font height of 13 give Top
  // (40+1-13)/2 = 14 and Bottom 27; the division rounds down.
  rect.Top = (rect.Bottom + rect.Top - fontHeight) / 2;
  rect.Bottom = rect.Top + fontHeight;
  const std::uint32_t align = FAlignment == taLeftJustify    ? DT_LEFT
                              : FAlignment == taRightJustify ? DT_RIGHT
                                                             : DT_CENTER;
  canvas.DrawText(Caption(), rect, DT_EXPANDTABS | DT_VCENTER | align);
}

// ---- TImage ------------------------------------------------------------------------------

TImage::TImage(TComponent* owner) : TGraphicControl(owner), FPicture(std::make_unique<TPicture>()) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetBounds(Left(), Top(), 105, 105);
  // The handler captures this; the destructor clears it before the member picture is destroyed.
  FPicture->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage() { FPicture->OnChange = nullptr; }

void TImage::SetStretch(bool value) {
  if (FStretch == value) return;
  FStretch = value;
  PictureChanged();
}

void TImage::SetCenter(bool value) {
  if (FCenter == value) return;
  FCenter = value;
  PictureChanged();
}

void TImage::SetTransparent(bool value) {
  if (FTransparent == value) return;
  FTransparent = value;
  PictureChanged();
}

void TImage::SetAutoSize(bool value) {
  if (FAutoSize == value) return;
  FAutoSize = value;
  PictureChanged();
}

// Without Stretch the picture keeps its size. With Center, a 45 by 25 picture in a 105 by 105
// client is shifted by 30,40; a picture larger than the client gets a negative offset.
TRect TImage::DestRect() const {
  if (FStretch) return ClientRect();
  TRect rect = Rect(0, 0, FPicture->Width(), FPicture->Height());
  if (FCenter) OffsetRect(rect, (ClientWidth() - rect.Width()) / 2, (ClientHeight() - rect.Height()) / 2);
  return rect;
}

void TImage::PictureChanged() {
  TGraphic* graphic = FPicture->Graphic();
  // Changing the graphic comes back here through the picture's OnChange.
  if (graphic != nullptr && graphic->Transparent() != FTransparent)
    return graphic->SetTransparent(FTransparent);
  // Sizing comes before the coverage test so that Width and Height below are already the new ones.
  if (graphic != nullptr && FAutoSize && !graphic->Empty())
    SetBounds(Left(), Top(), graphic->Width(), graphic->Height());
  // An opaque picture that covers the control hides the parent entirely.
  const bool covers = graphic != nullptr && !graphic->Empty() && !FTransparent &&
                      (FStretch || (graphic->Width() >= Width() && graphic->Height() >= Height()));
  TControlStyle style = ControlStyle();
  if (covers)
    style.Include(csOpaque);
  else
    style.Exclude(csOpaque);
  SetControlStyle(style);
  Invalidate();
}

void TImage::Paint() {
  TGraphic* graphic = FPicture->Graphic();
  // StretchDraw is used in every mode; without Stretch, DestRect has the picture's own size, so
  // nothing is scaled.
  if (graphic != nullptr && !graphic->Empty()) Canvas()->StretchDraw(DestRect(), graphic);
}

// ---- Registration ------------------------------------------------------------------------

namespace {

// Runs once during static initialisation; each default matches the field initialiser in the
// header.
const bool registered = [] {
  RegisterClassInfo<TCustomPanel, TCustomControl>("TCustomPanel")
      .Enum("Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment, AlignmentNames, taCenter)
      .Enum("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner, BevelCutNames, bvNone)
      .Enum("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter, BevelCutNames, bvRaised)
      .Integer("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth, 1)
      .Integer("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth, 0);
  RegisterClassInfo<TPanel, TCustomPanel>("TPanel");
  RegisterClassInfo<TImage, TGraphicControl>("TImage")
      .Bool("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize, false)
      .Bool("Center", &TImage::Center, &TImage::SetCenter, false)
      .Bool("Stretch", &TImage::Stretch, &TImage::SetStretch, false)
      .Bool("Transparent", &TImage::Transparent, &TImage::SetTransparent, false);
  return true;
}();

} // namespace
