/*
 * Draws speed buttons whose glyph cells come from shared image lists. TBitPool marks the taken
 * slots of a list; TGlyphList reuses freed slots of a fixed-size image list; a process-wide
 * TGlyphCache hands out one list per cell size and drops a list once no slot in it is used.
 * TButtonGlyph owns the original strip, builds one list image per button state the first time that
 * state is drawn, and gives the images back whenever the strip or the cell count changes.
 * TKoSpeedButton follows the mouse to set its state, keeps grouped buttons exclusive by
 * broadcasting CM_BUTTONPRESSED to its siblings, paints its face, and has the glyph lay out and
 * draw the image and caption.
 */
#include "controls/KoButton.h"

#include "platform/gui/RasterOps.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>

// ---- TBitPool -------------------------------------------------------------------------------

bool TBitPool::Bits(std::int32_t index) const {
  // Indexes outside the pool read as free.
  return index >= 0 && index < Size() && FBits[static_cast<std::size_t>(index)];
}

void TBitPool::SetBits(std::int32_t index, bool value) {
  // Writing past the end grows the pool; negative indexes are ignored.
  if (index >= Size()) SetSize(index + 1);
  if (index >= 0) FBits[static_cast<std::size_t>(index)] = value;
}

std::int32_t TBitPool::OpenBit() const {
  // Finds the lowest free slot; -1 means every slot is taken.
  const auto it = std::find(FBits.begin(), FBits.end(), false);
  return it == FBits.end() ? -1 : static_cast<std::int32_t>(it - FBits.begin());
}

// ---- TGlyphList -----------------------------------------------------------------------------

TGlyphList::TGlyphList(std::int32_t width, std::int32_t height) : TImageList(nullptr) {
  SetWidth(width);
  SetHeight(height);
}

std::int32_t TGlyphList::AllocateIndex() {
  // A freed slot is reused before the list grows by a blank image, and the pool is kept as long as
  // the list.
  std::int32_t index = FUsed.OpenBit();
  if (index < 0) {
    index = AddBlank();
    FUsed.SetSize(index + 1);
  }
  FUsed.SetBits(index, true);
  // FCount counts live slots only, not the list's length.
  ++FCount;
  return index;
}

std::int32_t TGlyphList::Add(TBitmap* image) {
  const std::int32_t index = AllocateIndex();
  Replace(index, image);
  return index;
}

std::int32_t TGlyphList::AddMasked(TBitmap* image, TColor maskColor) {
  const std::int32_t index = AllocateIndex();
  ReplaceMasked(index, image, maskColor);
  return index;
}

void TGlyphList::Delete(std::int32_t index) {
  // Only the slot is marked free; its image stays in the list until Replace overwrites it on
  // reuse. Deleting a free slot again changes nothing.
  if (!FUsed.Bits(index)) return;
  FUsed.SetBits(index, false);
  --FCount;
}

// ---- TGlyphCache ----------------------------------------------------------------------------

TGlyphList* TGlyphCache::GetList(std::int32_t width, std::int32_t height) {
  // Searched newest first; a size not seen yet gets a new list.
  for (auto it = FLists.rbegin(); it != FLists.rend(); ++it)
    if ((*it)->Width() == width && (*it)->Height() == height) return it->get();
  FLists.push_back(std::make_unique<TGlyphList>(width, height));
  return FLists.back().get();
}

void TGlyphCache::ReturnList(TGlyphList* list) {
  // A list with any slot still in use is kept.
  if (!list || list->UsedCount() != 0) return;
  std::erase_if(FLists, [list](const std::unique_ptr<TGlyphList>& l) { return l.get() == list; });
}

namespace {

// The process-wide glyph cache lives while glyph objects exist or it holds lists.
std::unique_ptr<TGlyphCache> GGlyphCache;
// Counts the live TButtonGlyph objects, so that the last one can free the cache.
std::int32_t GGlyphCount = 0;

TGlyphCache& GlyphCache() {
  // Created lazily, and again after the last glyph freed it.
  if (!GGlyphCache) GGlyphCache = std::make_unique<TGlyphCache>();
  return *GGlyphCache;
}

} // namespace

// ---- TButtonGlyph ---------------------------------------------------------------------------

TButtonGlyph::TButtonGlyph() : FOriginal(std::make_unique<TBitmap>()) {
  // Any change to the strip drops the cached cells, so that they are rebuilt from the new picture.
  FOriginal->OnChange = [this](TObject*) { GlyphChanged(); };
  ++GGlyphCount;
}

TButtonGlyph::~TButtonGlyph() {
  FOriginal->OnChange = nullptr;
  Invalidate();
  // The cache goes with the last glyph, and only when Empty reports that it holds no lists.
  if (--GGlyphCount == 0 && GGlyphCache && GGlyphCache->Empty()) GGlyphCache.reset();
}

void TButtonGlyph::Invalidate() {
  // Each state's slot is given back and reset to -1, so that CreateButtonGlyph rebuilds it on the
  // next draw.
  for (std::int32_t& index : FIndexs) {
    if (index >= 0 && FGlyphList) FGlyphList->Delete(index);
    index = -1;
  }
  if (FGlyphList) GlyphCache().ReturnList(FGlyphList);
  FGlyphList = nullptr;
}

void TButtonGlyph::GlyphChanged() {
  FTransparentColor = FOriginal->TransparentColor();
  Invalidate();
  if (OnChange) OnChange(nullptr);
}

void TButtonGlyph::SetGlyph(TBitmap* value) {
  Invalidate();
  FOriginal->Assign(value);
  // A strip of square cells sets the cell count: 64 x 16 gives 4, while 80 x 16 gives 5, which
  // exceeds 4 and becomes 1. A width that is no multiple of the height leaves the count as it was.
  if (value && !value->Empty() && value->Width() % value->Height() == 0) {
    const std::int32_t cells = value->Width() / value->Height();
    SetNumGlyphs(static_cast<std::uint8_t>(cells > 4 ? 1 : cells));
  }
  FTransparentColor = FOriginal->TransparentColor();
}

void TButtonGlyph::SetNumGlyphs(std::uint8_t value) {
  // Zero is ignored, because the count divides the strip's width in CellSize.
  if (value == 0 || value == FNumGlyphs) return;
  FNumGlyphs = value;
  Invalidate();
  if (OnChange) OnChange(nullptr);
}

TPoint TButtonGlyph::CellSize() const {
  if (FOriginal->Empty()) return {0, 0};
  return {FOriginal->Width() / FNumGlyphs, FOriginal->Height()};
}

// A cell drawn as raised from the face: the source's black pixels become a
// shadow-coloured shape with a white edge to its lower right.
void TButtonGlyph::BuildEmbossed(TBitmap& image, std::int32_t width, std::int32_t height) {
  const std::unique_ptr<TBitmap> mono = ColorMask(*FOriginal, clBlack);
  TCanvas* canvas = image.Canvas();
  canvas->Brush()->SetColor(clBtnFace);
  canvas->FillRect(Rect(0, 0, width, height));
  canvas->Brush()->SetColor(clBlack);
  canvas->SetTextColor(clWhite);
  // The pass offset by (1, 1) lays down the light edge that shows below and to the right of the
  // shape drawn by the two passes in place.
  BitBlt(canvas, 1, 1, width, height, mono->Canvas(), 0, 0, MERGEPAINT);
  BitBlt(canvas, 0, 0, width, height, mono->Canvas(), 0, 0, SRCAND);
  canvas->Brush()->SetColor(clBtnShadow);
  canvas->SetTextColor(clBlack);
  BitBlt(canvas, 0, 0, width, height, mono->Canvas(), 0, 0, SRCPAINT);
  // Leaves the canvas's copy mode at SRCCOPY for later drawing.
  canvas->SetCopyMode(SRCCOPY);
}

std::int32_t TButtonGlyph::CreateButtonGlyph(TButtonState state) {
  // A pressed button shows its up cell unless the strip has at least three cells.
  if (state == bsDown && FNumGlyphs < 3) state = bsUp;
  std::int32_t& index = FIndexs[state];
  // A state already built is drawn from the cache.
  if (index >= 0) return index;
  const TPoint size = CellSize();
  // An empty strip yields -1, and Draw then draws no image.
  if (size.X == 0 || size.Y == 0) return -1;
  if (!FGlyphList) FGlyphList = GlyphCache().GetList(size.X, size.Y);
  // The cell is picked by the state's value, falling back to cell 0 when the strip has fewer
  // cells.
  const std::int32_t cell = state < FNumGlyphs ? state : 0;
  const TRect dest = Rect(0, 0, size.X, size.Y);
  const TRect source = Bounds(cell * size.X, 0, size.X, size.Y);
  TBitmap image;
  image.SetSize(size.X, size.Y);
  image.Canvas()->Brush()->SetColor(clBtnFace);
  image.Canvas()->FillRect(dest);
  switch (state) {
    case bsUp:
    case bsDown:
      // BrushCopy draws the cell with its transparent colour shown as the face filled in just
      // before.
      image.Canvas()->BrushCopy(dest, FOriginal.get(), source, FTransparentColor);
      index = FGlyphList->Add(&image);
      break;
    case bsDisabled:
      // A strip with several cells has its own disabled cell; a single-cell strip gets the
      // embossed version.
      if (FNumGlyphs > 1)
        image.Canvas()->BrushCopy(dest, FOriginal.get(), source, FTransparentColor);
      else
        BuildEmbossed(image, size.X, size.Y);
      index = FGlyphList->Add(&image);
      break;
    case bsExclusive:
      image.Canvas()->CopyRect(dest, FOriginal->Canvas(), source);
      // The latched image is stored masked, so that the checker pattern painted behind it shows
      // through the transparent colour.
      index = FGlyphList->AddMasked(&image, FTransparentColor);
      break;
  }
  return index;
}

// Glyph and text placed along the layout's axis; div rounds toward zero.
void TButtonGlyph::CalcButtonLayout(TCanvas* canvas, const TRect& client, const std::string& caption,
                                    TButtonLayout layout, std::int32_t margin, std::int32_t spacing,
                                    TPoint& glyphPos, TRect& textBounds) {
  const TPoint c{client.Width(), client.Height()};
  const TPoint g = CellSize();
  TPoint t{0, 0};
  if (!caption.empty()) {
    TRect measure = Rect(0, 0, client.Width(), 0);
    // DT_CALCRECT only measures the caption within the client's width; nothing is drawn.
    canvas->DrawText(caption, measure, DT_CALCRECT);
    t = {measure.Width(), measure.Height()};
  }
  const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  // Across the axis both are centred.
  if (horizontal) {
    glyphPos.Y = c.Y / 2 - g.Y / 2;
    textBounds.Top = c.Y / 2 - t.Y / 2;
  } else {
    glyphPos.X = c.X / 2 - g.X / 2;
    textBounds.Left = c.X / 2 - t.X / 2;
  }
  const std::int32_t ca = horizontal ? c.X : c.Y;
  const std::int32_t ga = horizontal ? g.X : g.Y;
  const std::int32_t ta = horizontal ? t.X : t.Y;
  // With no glyph or no text, there is no gap between them.
  if (ta == 0 || ga == 0) spacing = 0;
  if (margin == -1) {
    if (spacing == -1) {
      // Automatic margin and spacing split the free space into three: a length of 100 with a 16
      // glyph and 40 of text gives 44 / 3 = 14 for each.
      margin = (ca - (ga + ta)) / 3;
      spacing = margin;
    } else {
      // An automatic margin centres the whole group: 100 / 2 - (16 + 4 + 40) / 2 = 20.
      margin = ca / 2 - (ga + spacing + ta) / 2;
    }
  } else if (spacing == -1) {
    // An automatic spacing with a fixed margin centres the text in what is left: (100 - (2 + 16))
    // / 2 - 40 / 2 = 21.
    spacing = (ca - (margin + ga)) / 2 - ta / 2;
  }
  std::int32_t glyphAt = 0;
  std::int32_t textAt = 0;
  if (layout == blGlyphLeft || layout == blGlyphTop) {
    glyphAt = margin;
    textAt = margin + ga + spacing;
  } else {
    // Right and bottom layouts measure the margin from the far end, with the text placed before
    // the glyph.
    glyphAt = ca - margin - ga;
    textAt = glyphAt - spacing - ta;
  }
  if (horizontal) {
    glyphPos.X = glyphAt;
    textBounds.Left = textAt;
  } else {
    glyphPos.Y = glyphAt;
    textBounds.Top = textAt;
  }
  glyphPos.X += client.Left;
  glyphPos.Y += client.Top;
  // The text rectangle takes the measured size of the caption, moved into client coordinates.
  textBounds = Bounds(textBounds.Left + client.Left, textBounds.Top + client.Top, t.X, t.Y);
}

void TButtonGlyph::DrawButtonText(TCanvas* canvas, const std::string& caption, TRect textBounds,
                                  TButtonState state) {
  canvas->Brush()->SetStyle(bsClear);
  if (state == bsDisabled) {
    // Disabled text is drawn twice: a white copy one pixel down and right, then grey in place, for
    // an engraved look.
    OffsetRect(textBounds, 1, 1);
    canvas->Font()->SetColor(clWhite);
    canvas->DrawText(caption, textBounds, 0);
    OffsetRect(textBounds, -1, -1);
    canvas->Font()->SetColor(RGB(128, 128, 128));
    canvas->DrawText(caption, textBounds, 0);
  } else {
    canvas->DrawText(caption, textBounds, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

TRect TButtonGlyph::Draw(TCanvas* canvas, const TRect& client, const std::string& caption, TButtonLayout layout,
                         std::int32_t margin, std::int32_t spacing, TButtonState state) {
  TPoint glyphPos;
  TRect textBounds;
  CalcButtonLayout(canvas, client, caption, layout, margin, spacing, glyphPos, textBounds);
  const std::int32_t index = CreateButtonGlyph(state);
  if (index >= 0 && FGlyphList) FGlyphList->Draw(canvas, glyphPos.X, glyphPos.Y, index);
  if (!caption.empty()) DrawButtonText(canvas, caption, textBounds, state);
  // Returns where the caption was placed.
  return textBounds;
}

// ---- TKoSpeedButton ---------------------------------------------------------------------------

TKoSpeedButton::TKoSpeedButton(TComponent* owner)
    : TKoGraphicControl(owner), FGlyph(std::make_unique<TButtonGlyph>()) {
  // Sets the 25 x 25 default size.
  SetBounds(0, 0, 25, 25);
  // No csClickEvents: the button clicks itself on a release inside.
  SetControlStyle({csCaptureMouse, csOpaque, csDoubleClicks});
  // Any glyph change repaints the button.
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
  SetParentFont(true);
}

// Detaches the handler, whose lambda captures this, before FGlyph is destroyed with the members.
TKoSpeedButton::~TKoSpeedButton() { FGlyph->OnChange = nullptr; }

void TKoSpeedButton::SetGlyph(TBitmap* value) {
  FGlyph->SetGlyph(value);
  Invalidate();
}

void TKoSpeedButton::SetNumGlyphs(std::uint8_t value) {
  // At most 4 cells, the same limit SetGlyph uses when it counts the cells itself.
  value = std::min<std::uint8_t>(value, 4);
  if (value == FGlyph->NumGlyphs()) return;
  FGlyph->SetNumGlyphs(value);
  Invalidate();
}

void TKoSpeedButton::SetDown(bool value) {
  // A button with no group cannot latch down.
  if (FGroupIndex == 0) value = false;
  if (value == FDown) return;
  // A latched button is released directly only with AllowAllUp; otherwise it stays down until
  // another button of its group goes down.
  if (FDown && !FAllowAllUp) return;
  FDown = value;
  FState = value ? bsExclusive : bsUp;
  Invalidate();
  // Going down tells the group, whose other down button then releases.
  if (value) UpdateExclusive();
}

void TKoSpeedButton::SetGroupIndex(std::int32_t value) {
  if (FGroupIndex == value) return;
  FGroupIndex = value;
  // The broadcast makes the new group's buttons take this button's AllowAllUp and release if both
  // are down.
  UpdateExclusive();
}

void TKoSpeedButton::SetAllowAllUp(bool value) {
  if (FAllowAllUp == value) return;
  FAllowAllUp = value;
  UpdateExclusive();
}

void TKoSpeedButton::SetLayout(TButtonLayout value) {
  if (FLayout == value) return;
  FLayout = value;
  Invalidate();
}

void TKoSpeedButton::SetSpacing(std::int32_t value) {
  if (FSpacing == value) return;
  FSpacing = value;
  Invalidate();
}

void TKoSpeedButton::SetMargin(std::int32_t value) {
  if (FMargin == value || value < -1) return;
  FMargin = value;
  Invalidate();
}

void TKoSpeedButton::SetBevel(TBevelStyle value) {
  if (FBevel == value) return;
  FBevel = value;
  Invalidate();
}

void TKoSpeedButton::SetDownColor(TColor value) {
  if (FDownColor == value) return;
  FDownColor = value;
  Invalidate();
}

void TKoSpeedButton::SetBevelColor(TColor value) {
  if (FBevelColor == value) return;
  FBevelColor = value;
  Invalidate();
}

void TKoSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || !Parent()) return;
  // The sender travels in LParam and the group in WParam.
  TMessage message{CM_BUTTONPRESSED, static_cast<WPARAM>(FGroupIndex), reinterpret_cast<LPARAM>(this), 0};
  Parent()->Broadcast(message);
}

// Another button of the group went down or changed AllowAllUp. The fields
// are written directly: the setters would broadcast again.
void TKoSpeedButton::ButtonPressed(std::int32_t group, TKoSpeedButton* sender) {
  // The broadcast reaches the sender too, which ignores it.
  if (group != FGroupIndex || !sender || sender == this) return;
  // Only a sender that is down releases this button.
  if (sender->FDown && FDown) {
    FDown = false;
    FState = bsUp;
    Invalidate();
  }
  // Every group message copies AllowAllUp, so one value holds across the group.
  FAllowAllUp = sender->FAllowAllUp;
}

void TKoSpeedButton::WndProc(TMessage& message) {
  switch (message.Msg) {
    case CM_BUTTONPRESSED: {
      TControl* sender = reinterpret_cast<TControl*>(message.LParam);
      // A sender that is not a speed button casts to nullptr and is ignored.
      ButtonPressed(static_cast<std::int32_t>(message.WParam), dynamic_cast<TKoSpeedButton*>(sender));
      return;
    }
    case CM_DIALOGCHAR:
      // The caption's accelerator clicks an enabled button, and Result 1 marks the key as used.
      if (IsAccel(static_cast<char32_t>(message.WParam), Caption()) && TControl::Enabled()) {
        Click();
        message.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TKoGraphicControl::WndProc(message);
}

void TKoSpeedButton::Click() { TKoGraphicControl::Click(); }

void TKoSpeedButton::DblClick() {
  // A double click is passed on only while the button is down.
  if (FDown) TKoGraphicControl::DblClick();
}

bool TKoSpeedButton::GetHintText(TPoint clientPos, std::string& text) {
  // A disabled button shows no hint.
  return TControl::Enabled() && TKoGraphicControl::GetHintText(clientPos, text);
}

bool TKoSpeedButton::Inside(std::int32_t x, std::int32_t y) const {
  return x >= 0 && x < ClientWidth() && y >= 0 && y <= ClientHeight();
}

void TKoSpeedButton::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !TControl::Enabled()) return;
  // A latched button keeps its exclusive look while pressed, but the drag is tracked all the same.
  if (!FDown) {
    FState = bsDown;
    Repaint();
  }
  FDragging = true;
}

void TKoSpeedButton::MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoGraphicControl::MouseMove(shift, x, y);
  if (!FDragging) return;
  // A latched button stays exclusive throughout; otherwise the pressed look follows the pointer in
  // and out.
  const TButtonState state = FDown ? bsExclusive : Inside(x, y) ? bsDown : bsUp;
  if (state == FState) return;
  FState = state;
  Repaint();
}

void TKoSpeedButton::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoGraphicControl::MouseUp(button, shift, x, y);
  if (!FDragging) return;
  FDragging = false;
  const bool inside = Inside(x, y);
  // The state is reset before the branches, which then latch, toggle or repaint.
  FState = bsUp;
  if (FGroupIndex == 0) {
    Repaint();
  } else if (inside) {
    // A release inside toggles Down; SetDown may refuse the toggle, and Paint then restores the
    // exclusive look.
    SetDown(!FDown);
  } else {
    // A release outside a latched button puts its exclusive look back.
    if (FDown) FState = bsExclusive;
    Repaint();
  }
  // The click fires only for a release inside.
  if (inside) Click();
}

TRect TKoSpeedButton::PaintFace(TCanvas& canvas) {
  TRect rect = Rect(0, 0, Width(), Height());
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clBtnFace);
  canvas.FillRect(rect);
  // Both the pressed and the latched state draw sunken.
  const bool down = FState == bsDown || FState == bsExclusive;
  if (down) {
    // Two nested one-pixel frames form each bevel, with the outer frame in BevelColor on the
    // sunken or lit side.
    Frame3D(&canvas, rect, FBevelColor, clBtnHighlight, 1);
    Frame3D(&canvas, rect, clBtnShadow, clBtnFace, 1);
  } else if (FBevel == bsRaised) {
    Frame3D(&canvas, rect, clBtnHighlight, FBevelColor, 1);
    Frame3D(&canvas, rect, clBtnFace, clBtnShadow, 1);
  } else {
    const std::int32_t l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    canvas.Pen()->SetStyle(psSolid);
    canvas.Pen()->SetColor(FBevelColor);
    canvas.Brush()->SetStyle(bsClear);
    // The etched bevel is a BevelColor outline with highlight lines just inside and along the far
    // edges.
    canvas.Rectangle(l, t, r - 1, b - 1);
    canvas.Pen()->SetColor(clBtnHighlight);
    const TPoint inner[] = {{l + 1, b}, {l + 1, t + 1}, {r - 2, t + 1}};
    canvas.Polyline(inner);
    const TPoint outer[] = {{r - 1, t}, {r - 1, b - 1}, {l + 1, b - 1}};
    canvas.Polyline(outer);
    // The etched edge takes two pixels, as the raised one does.
    InflateRect(rect, -2, -2);
  }
  rect.Right -= 1;
  rect.Bottom -= 1;
  // The contents shift one pixel down and right while pressed.
  if (down) OffsetRect(rect, 1, 1);
  if (FState == bsExclusive) {
    // A checker aligned to the control, one face pixel and one DownColor.
    TBitmap pattern;
    pattern.SetSize(8, 8);
    // An 8 x 8 checker alternates DownColor and the face colour, pixel by pixel.
    for (std::int32_t y = 0; y < 8; ++y)
      for (std::int32_t x = 0; x < 8; ++x)
        pattern.Canvas()->SetPixels(x, y, x % 2 == y % 2 ? FDownColor : clBtnFace);
    canvas.Brush()->SetBitmap(&pattern);
    canvas.FillRect(Rect(rect.Left, rect.Top, rect.Right - 1, rect.Bottom - 1));
    canvas.Brush()->SetBitmap(nullptr);
  }
  // Returns the area left inside the bevel for the glyph and caption.
  return rect;
}

void TKoSpeedButton::Paint() {
  // At run time a disabled button takes the disabled look and drops any drag; in design mode it
  // keeps its normal look.
  if (!TControl::Enabled() && !ComponentState().Contains(csDesigning)) {
    FState = bsDisabled;
    FDragging = false;
  } else if (FState == bsDisabled) {
    FState = bsUp;
  }
  // A Down button shows latched whenever it is not being pressed, also
  // after it was disabled.
  if (FDown && FState == bsUp) FState = bsExclusive;
  TCanvas& canvas = *Canvas();
  canvas.Font()->Assign(Font());
  const TRect inner = PaintFace(canvas);
  canvas.Font()->Assign(Font());
  // The glyph and caption are laid out within the face's inner rectangle for the current state.
  FGlyph->Draw(&canvas, inner, Caption(), FLayout, FMargin, FSpacing, FState);
}

// ---- Registration -----------------------------------------------------------------------

namespace {

const bool registered = [] {
  // Publishes the properties with their defaults; Glyph is streamed as a persistent object.
  RegisterClassInfo<TKoSpeedButton, TKoGraphicControl>("TKoSpeedButton")
      .Bool("AllowAllUp", &TKoSpeedButton::AllowAllUp, &TKoSpeedButton::SetAllowAllUp, false)
      .Integer("GroupIndex", &TKoSpeedButton::GroupIndex, &TKoSpeedButton::SetGroupIndex, 0)
      .Bool("Down", &TKoSpeedButton::Down, &TKoSpeedButton::SetDown, false)
      .Persistent("Glyph", &TKoSpeedButton::Glyph)
      .Enum("Layout", &TKoSpeedButton::Layout, &TKoSpeedButton::SetLayout, ButtonLayoutNames, blGlyphLeft)
      .Integer("Margin", &TKoSpeedButton::Margin, &TKoSpeedButton::SetMargin, -1)
      .Integer("NumGlyphs", &TKoSpeedButton::NumGlyphs, &TKoSpeedButton::SetNumGlyphs, 1)
      .Integer("Spacing", &TKoSpeedButton::Spacing, &TKoSpeedButton::SetSpacing, 4)
      .Enum("Bevel", &TKoSpeedButton::Bevel, &TKoSpeedButton::SetBevel, BevelStyleNames, bsRaised)
      .Color("DownColor", &TKoSpeedButton::DownColor, &TKoSpeedButton::SetDownColor, clWhite)
      .Color("BevelColor", &TKoSpeedButton::BevelColor, &TKoSpeedButton::SetBevelColor, clBlack);
  return true;
}();

} // namespace
