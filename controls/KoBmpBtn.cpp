/*
 * A bitmap button that draws a background, a frame that depends on its state, one cell of a glyph
 * strip and a caption. The source bitmap is split into NumGlyphs equal cells. When needed,
 * RebuildGlyph makes an owned strip with two more cells, a grey copy and an embossed disabled
 * copy, and GlyphIndex picks the cell from the enabled, pressed, down and hover state. The mouse
 * handlers keep FCaptured, FTracking, FPressed, FMouseInside and FDown consistent and call Redraw.
 * With double buffering, Paint saves the background into the lower half of an off-screen bitmap
 * twice the height, and Redraw restores it before drawing again.
 */
#include "controls/KoBmpBtn.h"

#include "controls/KoBmpUtil.h"
#include "controls/KoCtlUtil.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <vector>

using S = TKoButtonStyle;

namespace {

// Only these styles react to hover: SetHover redraws for them, and they are the styles that can
// use the grey cell.
bool HotStyle(TKoButtonStyle style) { return style == S::bsExplorer || style == S::bsHighLight; }

void Frame(TCanvas& canvas, TRect& rect, TColor top, std::int32_t width, TColor bottom) {
  Frame3D(&canvas, rect, ColorToDrawRGB(top), ColorToDrawRGB(bottom), width);
}

TColor GreyOf(TColor color) {
  // Red is taken from the low byte. Example: r = 100, g = 200, b = 50 gives (1100 + 11800 + 1500)
  // / 100 = 144, which becomes 0x909090.
  const std::uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  const std::uint32_t level = (11 * r + 59 * g + 30 * b) / 100;
  return level | (level << 8) | (level << 16);
}

// Cell dest of strip becomes a grey copy of cell 0; pixels in the key
// colour stay the key, so the cell stays see-through where cell 0 is.
void BuildGreyCell(TBitmap& strip, std::int32_t cellWidth, std::int32_t dest, TColor key) {
  // Reads cell 0 pixel by pixel and writes into cell dest at x offset dest × cellWidth.
  TCanvas* c = strip.Canvas();
  for (std::int32_t y = 0; y < strip.Height(); ++y)
    for (std::int32_t x = 0; x < cellWidth; ++x) {
      const TColor pixel = c->Pixels(x, y);
      c->SetPixels(dest * cellWidth + x, y, pixel == key ? key : GreyOf(pixel));
    }
}

// Cell dest becomes the embossed outline of cell 0's pixels that are
// neither white nor the colour of its top-left pixel, on the key colour.
void BuildDisabledCell(TBitmap& strip, std::int32_t cellWidth, std::int32_t dest, TColor key) {
  TCanvas* c = strip.Canvas();
  const std::int32_t h = strip.Height();
  // The top-left pixel of cell 0 stands for its background colour.
  const TColor c0 = c->Pixels(0, 0);
  // The mask is taken from cell 0 before anything is drawn, because the outline is laid twice from
  // the same shape.
  std::vector<bool> ink(static_cast<std::size_t>(cellWidth * h));
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < cellWidth; ++x) {
      const TColor pixel = c->Pixels(x, y);
      ink[static_cast<std::size_t>(y * cellWidth + x)] = pixel != ColorToDrawRGB(clWhite) && pixel != c0;
    }
  const std::int32_t left = dest * cellWidth;
  c->Brush()->SetColor(key);
  // Fills the destination cell with the key, so everything except the outline is drawn
  // see-through.
  c->FillRect(Rect(left, 0, left + cellWidth, h));
  const auto lay = [&](std::int32_t dx, std::int32_t dy, TColor color) {
    const TColor rgb = ColorToDrawRGB(color);
    // The loops stop dx and dy short of the edge, so shifted pixels stay inside the cell.
    for (std::int32_t y = 0; y + dy < h; ++y)
      for (std::int32_t x = 0; x + dx < cellWidth; ++x)
        if (ink[static_cast<std::size_t>(y * cellWidth + x)]) c->SetPixels(left + x + dx, y + dy, rgb);
  };
  // The highlight goes one pixel right and down, then the shadow is laid unshifted on top, which
  // gives an engraved look.
  lay(1, 1, clBtnHighlight);
  lay(0, 0, clBtnShadow);
}

} // namespace

// csClickEvents is excluded, so clicks come from Click calls in MouseUp and WndProc.
TKoBitmapButton::TKoBitmapButton(TComponent* owner) : TKoCustomBitmapListControl(owner) {
  TControlStyle style = ControlStyle();
  style.Exclude(csClickEvents).Exclude(csOpaque).Exclude(csDoubleClicks);
  SetControlStyle(style);
  SetTransparent(true);
  SetBounds(Left(), Top(), 40, 40);
}

TKoBitmapButton::~TKoBitmapButton() = default;

bool TKoBitmapButton::Building() const {
  const TComponentState state = ComponentState();
  // While the button is loading, reading or being destroyed, glyph rebuilding and creation of the
  // off-screen bitmap wait.
  return Loading() || state.Contains(csReading) || state.Contains(csDestroying);
}

// ---- Glyph ------------------------------------------------------------------------------------

TBitmap* TKoBitmapButton::Glyph() const { return FOwnGlyph ? FOwnGlyph.get() : GetBitmap(); }

void TKoBitmapButton::BitmapChanged() {
  TBitmap* bitmap = GetBitmap();
  // Cell count is guessed only while NumGlyphs is still 1 and the width is a whole multiple of the
  // height. 96×24 gives 4, and 120×24 gives 5, which is clamped to 4.
  if (!Building() && bitmap != nullptr && bitmap->Height() > 0 && FNumGlyphs == 1 &&
      bitmap->Width() % bitmap->Height() == 0)
    FNumGlyphs = std::clamp(bitmap->Width() / bitmap->Height(), 1, 4);
  RebuildGlyph();
  TKoCustomBitmapListControl::BitmapChanged();
}

void TKoBitmapButton::RebuildGlyph() {
  if (Building()) return;
  TBitmap* bitmap = GetBitmap();
  if (bitmap == nullptr || bitmap->Empty()) {
    FOwnGlyph.reset(); // never left drawing a strip of a bitmap that is gone
    return;
  }
  // Cell width: 96 / 4 = 24.
  const std::int32_t w = bitmap->Width() / FNumGlyphs, h = bitmap->Height();
  if (FAutoSize && w > 0 && h > 0) SetBounds(Left(), Top(), w, h);
  // Layout of the strip: cells 0 to N−1 are the originals, cell N is grey and cell N+1 is
  // disabled. With N = 1, index 1 is grey and index 2 disabled, which matches GlyphIndex.
  const bool extend = FNumGlyphs == 1 || (HotStyle(FButtonStyle) && FAutoGray);
  if (!extend || w <= 0) {
    // Without an owned strip, Glyph() falls back to the source bitmap.
    FOwnGlyph.reset();
  } else {
    auto strip = std::make_unique<TBitmap>();
    strip->SetSize(w * (FNumGlyphs + 2), h);
    strip->Canvas()->Draw(0, 0, bitmap);
    // Pixels in this colour are kept as the key in the grey cell and used to fill the disabled
    // cell.
    const TColor key = ColorToDrawRGB(GetTransparentColor());
    BuildGreyCell(*strip, w, FNumGlyphs, key);
    BuildDisabledCell(*strip, w, FNumGlyphs + 1, key);
    FOwnGlyph = std::move(strip);
  }
  Invalidate();
}

std::int32_t TKoBitmapButton::GlyphIndex() const {
  std::int32_t index = -1;
  // A handler that leaves index at −1 lets the built-in choice stand.
  if (OnGetGlyphIndex) OnGetGlyphIndex(const_cast<TKoBitmapButton*>(this), FPressed, index);
  if (index != -1) return index;
  const bool enabled = Enabled();
  index = 0;
  if (FNumGlyphs == 2 && !enabled) index = 1;
  // With 3 cells the order is normal, disabled, pressed. With 4, a down button takes cell 3.
  if (FNumGlyphs == 3) index = !enabled ? 1 : FPressed ? 2 : 0;
  if (FNumGlyphs == 4) index = !enabled ? 1 : FDown ? 3 : FPressed ? 2 : 0;
  // For a hot style at rest (enabled, not down, mouse outside, ShowDisabled set), the idle look is
  // the grey cell when AutoGray is set, otherwise cell 1.
  if (HotStyle(FButtonStyle) && enabled && !FDown && !FMouseInside && FShowDisabled) {
    if (FAutoGray)
      index = FNumGlyphs;
    else if (FNumGlyphs > 1)
      index = 1;
  }
  // A single-glyph button has no disabled cell of its own, so it uses the built one at index 2.
  if (!enabled && FNumGlyphs == 1) index = 2;
  return index;
}

// ---- Drawing -----------------------------------------------------------------------------------

void TKoBitmapButton::Paint() {
  // A button made in code is never loaded: its off-screen bitmap comes with
  // its first paint, so that hover changes can restore the background.
  if (FDoubleBuffer && !FOffscreen && !Building() && !ComponentState().Contains(csDesigning)) {
    FOffscreen = std::make_unique<TBitmap>();
    // The upper half is the working surface and the lower half keeps the background.
    FOffscreen->SetSize(Width(), 2 * Height());
  }
  if (FOffscreen) {
    const TRect client = Rect(0, 0, Width(), Height());
    // Saves the client area before the button draws over it, so Redraw can put back what lies
    // behind a transparent button.
    FOffscreen->Canvas()->CopyRect(Rect(0, Height(), Width(), 2 * Height()), Canvas(), client);
  }
  DrawButton(*Canvas());
}

void TKoBitmapButton::Redraw() {
  if (!Visible()) return;
  if (!FOffscreen) {
    DrawButton(*Canvas());
    return;
  }
  const TRect client = Rect(0, 0, Width(), Height());
  TCanvas* off = FOffscreen->Canvas();
  // Restores the saved background into the upper half, draws there and then copies the result to
  // the screen in one step. This way, hover redraws leave no trace of the previous frame.
  off->CopyRect(client, off, Rect(0, Height(), Width(), 2 * Height()));
  DrawButton(*off);
  Canvas()->CopyRect(client, off, client);
}

void TKoBitmapButton::DrawButton(TCanvas& canvas) {
  canvas.Brush()->SetColor(Color());
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Pen()->SetColor(clBlack);
  canvas.Pen()->SetWidth(static_cast<std::int32_t>(FBorderWidth));
  DrawBackground(canvas);
  DrawStateFrame(canvas);
  DrawGlyphAndCaption(canvas);
}

void TKoBitmapButton::DrawBackground(TCanvas& canvas) {
  const std::int32_t w = Width(), h = Height(), bw = static_cast<std::int32_t>(FBorderWidth);
  const bool opaque = !Transparent();
  TRect r;
  switch (FButtonStyle) {
    case S::bsRegular:
      // Transparent buttons get only the frame, while opaque ones get a filled rectangle.
      r = Rect(1, 1, w, h);
      if (opaque)
        canvas.Rectangle(r);
      else
        Frame(canvas, r, clBlack, bw, clBlack);
      break;
    case S::bsIndent:
      canvas.Pen()->SetColor(clBtnShadow);
      r = Rect(0, 0, w - 1, h - 1);
      if (opaque)
        canvas.Rectangle(r);
      else
        Frame(canvas, r, clBtnShadow, bw, clBtnShadow);
      // A shadow box at the top left and a highlight box one pixel lower right make an etched
      // outline.
      r = Rect(1, 1, w, h);
      Frame(canvas, r, clBtnHighlight, bw, clBtnHighlight);
      break;
    default:
      if (opaque) canvas.FillRect(Rect(0, 0, w, h));
      break;
  }
}

void TKoBitmapButton::DrawStateFrame(TCanvas& canvas) {
  TRect r = Rect(0, 0, Width(), Height());
  const std::int32_t bw = static_cast<std::int32_t>(FBorderWidth);
  if (FPressed) {
    // An Explorer button pressed while hovered or down shows sunken when ShowPressed is set and
    // raised otherwise.
    if (FButtonStyle == S::bsExplorer && (FMouseInside || FDown)) {
      if (FShowPressed)
        Frame(canvas, r, clBtnShadow, bw, clBtnHighlight);
      else
        Frame(canvas, r, clBtnHighlight, bw, clBtnShadow);
      return;
    }
    // Other styles draw no pressed frame unless ShowPressed is set.
    if (!FShowPressed) return;
    switch (FButtonStyle) {
      case S::bsRegular:
      case S::bsIndent:
        Frame(canvas, r, clBlack, bw, clBtnHighlight);
        Frame(canvas, r, clBtnShadow, bw, clBtnFace);
        break;
      case S::bsLight: Frame(canvas, r, clBtnShadow, 1, clBtnHighlight); break;
      case S::bsDark: Frame(canvas, r, cl3DDkShadow, 1, clBtnFace); break;
      case S::bsMono: Frame(canvas, r, cl3DDkShadow, 1, clBtnHighlight); break;
      default: break;
    }
    return;
  }
  switch (FButtonStyle) {
    case S::bsRegular:
      Frame(canvas, r, clBtnHighlight, bw, clBlack);
      Frame(canvas, r, clBtnFace, bw, clBtnShadow);
      break;
    case S::bsIndent: Frame(canvas, r, clBtnShadow, bw, clBtnHighlight); break;
    case S::bsLight: Frame(canvas, r, clBtnHighlight, 1, clBtnShadow); break;
    case S::bsDark: Frame(canvas, r, clBtnFace, 1, cl3DDkShadow); break;
    case S::bsMono: Frame(canvas, r, clBtnHighlight, 1, cl3DDkShadow); break;
    case S::bsExplorer:
      // Explorer style is framed only while the mouse is inside.
      if (FMouseInside) Frame(canvas, r, clBtnHighlight, bw, clBtnShadow);
      break;
    default: break;
  }
}

void TKoBitmapButton::DrawGlyphAndCaption(TCanvas& canvas) {
  const std::int32_t W = Width(), H = Height();
  TBitmap* bitmap = GetBitmap();
  TBitmap* glyph = Glyph();
  std::int32_t cell = 0, gw = 0, gh = 0;
  if (bitmap != nullptr) {
    cell = bitmap->Width() / FNumGlyphs;
    // If the bitmap is narrower than NumGlyphs, the cell is 0 and the whole width is used.
    gw = cell < 1 ? bitmap->Width() : cell;
    gh = bitmap->Height();
  }
  std::int32_t top = (H - gh) / 2, left = (W - gw) / 2;
  switch (FTextAlign) {
    case ttaBottomRight:
    case ttaBottom:
    // Text below puts the glyph at the top, and text above puts it at the bottom, each FSpacing
    // from the edge.
    case ttaBottomLeft: top = FSpacing; break;
    case ttaTopLeft:
    case ttaTop:
    case ttaTopRight: top = H - gh - FSpacing; break;
    default: break;
  }
  // Text on the left puts the glyph at the right, and text on the right puts it at the left.
  if (FTextAlign == ttaLeft) left = W - gw - FSpacing;
  if (FTextAlign == ttaRight) left = FSpacing;
  const bool shifted = FPressed && FShowPressed;
  // Pressing shifts the glyph and the caption by the same indent.
  const std::int32_t dx = shifted ? FDownIndentHoriz : 0, dy = shifted ? FDownIndentVert : 0;

  if (glyph != nullptr && gh > 0) {
    const std::int32_t index = GlyphIndex();
    // With a cell of 24 and index 2, the source spans x 48 to 72.
    const TRect src = Rect(cell * index, 0, cell * (index + 1), gh);
    const TColor key = Transparent() ? GetTransparentColor() : KoUtils::GetBitmapPixel(glyph, Point(src.Left, gh));
    KoUtils::DrawTransparentBitmapRect(&canvas, glyph, left + dx, top + dy, src, key);
  }

  if (Caption().empty()) return;
  const std::uint32_t flags = DT_END_ELLIPSIS | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE);
  canvas.Font()->Assign(Font());
  TRect text = Rect(0, 0, W, H);
  // DT_CALCRECT only measures: text shrinks to the needed size and nothing is drawn.
  canvas.DrawText(Caption(), text, flags | DT_CALCRECT);
  const std::int32_t tw = text.Width(), th = text.Height();
  // Positions are relative to the glyph: below starts FSpacing under it, and above ends FSpacing
  // over it.
  const std::int32_t below = top + gh + FSpacing, above = top - th - FSpacing;
  const std::int32_t right = W - tw - FSpacing, centreX = W / 2 - tw / 2, centreY = H / 2 - th / 2;
  TPoint at;
  switch (FTextAlign) {
    case ttaTopLeft: at = Point(FSpacing, above); break;
    case ttaTop: at = Point(centreX, above); break;
    case ttaTopRight: at = Point(right, above); break;
    case ttaRight: at = Point(right, centreY); break;
    case ttaBottomRight: at = Point(right, below); break;
    case ttaBottom: at = Point(centreX, below); break;
    case ttaBottomLeft: at = Point(FSpacing, below); break;
    case ttaLeft: at = Point(FSpacing, centreY); break;
    case ttaCenter: at = Point(centreX, centreY); break;
  }
  text = Bounds(at.X + dx, at.Y + dy, tw, th);
  canvas.Brush()->SetStyle(bsClear);
  // DT_CENTER centres each wrapped line within the measured width.
  const std::uint32_t drawFlags = flags | DT_CENTER | DT_NOCLIP;
  if (Enabled()) {
    canvas.DrawText(Caption(), text, drawFlags);
    return;
  }
  // A disabled caption is drawn as a highlight copy one pixel down and right, then in shadow on
  // top.
  TRect lit = Bounds(text.Left + 1, text.Top + 1, tw, th);
  canvas.Font()->SetColor(clBtnHighlight);
  canvas.DrawText(Caption(), lit, drawFlags);
  canvas.Font()->SetColor(clBtnShadow);
  canvas.DrawText(Caption(), text, drawFlags);
}

// ---- Mouse and keys ----------------------------------------------------------------------------

bool TKoBitmapButton::Inside(std::int32_t x, std::int32_t y) const {
  // Right and bottom edges are exclusive.
  return x >= 0 && y >= 0 && x < Width() && y < Height();
}

void TKoBitmapButton::SetHover(bool inside, const TNotifyEvent& event) {
  // A disabled or down button ignores hover, so a switched-down button keeps its look.
  if (!Enabled() || FDown) return;
  FMouseInside = inside;
  if (HotStyle(FButtonStyle)) Redraw();
  if (event) event(this);
}

void TKoBitmapButton::MouseEnter() { SetHover(true, OnMouseEnter); }
void TKoBitmapButton::MouseLeave() { SetHover(false, OnMouseExit); }

void TKoBitmapButton::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  // Any left press on an enabled button captures, but tracking and the pressed look start only
  // when the press lands inside.
  if (button == mbLeft && Enabled() && !FCaptured) {
    FCaptured = true;
    if (Inside(x, y)) {
      FTracking = true;
      FPressed = true;
      Redraw();
    }
  }
  TKoCustomBitmapListControl::MouseDown(button, shift, x, y);
  auto* menu = dynamic_cast<TPopupMenu*>(PopupMenu());
  // The menu opens only for the left button with AutoPopup set, two pixels below the button.
  if (button != mbLeft || menu == nullptr || !menu->AutoPopup()) return;
  const TPoint at = ClientToScreen(Point(0, Height() + 2));
  menu->SetPopupComponent(this);
  FPopupOpen = true;
  // TReset clears FPopupOpen when the scope ends, even on an exception. While the menu is up,
  // CancelMode sees the flag and leaves the press state alone.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FPopupOpen};
  menu->Popup(at.X, at.Y);
  // The menu took the release.
  MouseUp(button, shift, x, y);
}

void TKoBitmapButton::MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) {
  TKoCustomBitmapListControl::MouseMove(shift, x, y);
  // Only a press that started inside and is not held by Down is tracked.
  if (!FTracking || FDown) return;
  const bool inside = Inside(x, y);
  // Redraws only when the pointer crosses the edge.
  if (inside == FPressed) return;
  FPressed = inside;
  Redraw();
}

void TKoBitmapButton::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
  // Other buttons, a disabled state and releases without a capture go straight to the base class.
  if (button != mbLeft || !Enabled() || !FCaptured) {
    TKoCustomBitmapListControl::MouseUp(button, shift, x, y);
    return;
  }
  FCaptured = false;
  FTracking = false;
  // A button held down as a switch stays pressed.
  if (!FDown) FPressed = false;
  const bool inside = Inside(x, y);
  FMouseInside = inside;
  // A switch toggles Down only when released inside, and SetDown invalidates the button instead of
  // redrawing it.
  if (!FSwitch)
    Redraw();
  else if (inside)
    SetDown(!FDown);
  TKoCustomBitmapListControl::MouseUp(button, shift, x, y);
  // Click fires only for a release inside, after the base class has handled the release.
  if (inside) Click();
}

void TKoBitmapButton::CancelMode() {
  // Undoes a press without clicking, unless the popup menu is open or nothing was captured.
  if (FPopupOpen || !FCaptured) return;
  FCaptured = false;
  FTracking = false;
  if (!FDown) FPressed = false;
  Redraw();
}

void TKoBitmapButton::Click() { TKoCustomBitmapListControl::Click(); }

void TKoBitmapButton::WndProc(TMessage& message) {
  // A caption accelerator clicks the button, and Result = 1 marks the message as handled.
  if (message.Msg == CM_DIALOGCHAR && Enabled() && IsAccel(static_cast<char32_t>(message.WParam), Caption())) {
    Click();
    message.Result = 1;
    return;
  }
  TKoCustomBitmapListControl::WndProc(message);
  // The grey and disabled cells depend on the key colour, so they are rebuilt after the base class
  // has updated it.
  if (message.Msg == CM_TRANSPARENTCOLORCHANGED) RebuildGlyph();
}

void TKoBitmapButton::EnabledChanged() {
  // Disabling clears every transient mouse state but keeps FDown.
  if (!Enabled()) FPressed = FTracking = FCaptured = FMouseInside = false;
  TKoCustomBitmapListControl::EnabledChanged();
}

// ---- Properties -------------------------------------------------------------------------------

void TKoBitmapButton::Loaded() {
  TKoCustomBitmapListControl::Loaded();
  RebuildGlyph();
  const bool buffer = FDoubleBuffer;
  // Flipping the flag first defeats SetDoubleBuffer's no-change return, so it now creates or drops
  // the off-screen bitmap with loading finished.
  FDoubleBuffer = !buffer;
  SetDoubleBuffer(buffer);
}

// The off-screen bitmap takes the new size.
void TKoBitmapButton::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  // The bitmap is resized only when the size actually changes, and it stays twice the height.
  if (FOffscreen && (width != Width() || height != Height())) FOffscreen->SetSize(width, 2 * height);
  TKoCustomBitmapListControl::SetBounds(left, top, width, height);
}

void TKoBitmapButton::SetDoubleBuffer(bool value) {
  // When nothing changed it does nothing, except that a true value without a bitmap yet retries
  // creation.
  if (value == FDoubleBuffer && (!value || FOffscreen)) return;
  FDoubleBuffer = value;
  if (!value) {
    FOffscreen.reset();
  } else {
    const TComponentState state = ComponentState();
    // At design time or while building, only the flag is stored. Paint or Loaded creates the
    // bitmap later.
    if (state.Contains(csDesigning) || Building()) return;
    FOffscreen = std::make_unique<TBitmap>();
    FOffscreen->SetSize(Width(), 2 * Height());
  }
  Repaint();
}

void TKoBitmapButton::SetDown(bool value) {
  if (value == FDown) return;
  FDown = value;
  // Setting Down also sets tracking and pressed, so the button draws pressed; clearing it releases
  // both.
  FTracking = value;
  FPressed = value;
  Invalidate();
}

void TKoBitmapButton::SetNumGlyphs(std::int32_t value) {
  // At least 1, because the cell width is divided by it.
  value = std::max(value, 1);
  if (value == FNumGlyphs) return;
  FNumGlyphs = value;
  RebuildGlyph();
}

void TKoBitmapButton::SetAutoSize(bool value) {
  if (value == FAutoSize) return;
  FAutoSize = value;
  RebuildGlyph();
}
void TKoBitmapButton::SetAutoGray(bool value) {
  if (value == FAutoGray) return;
  FAutoGray = value;
  RebuildGlyph();
}
void TKoBitmapButton::SetButtonStyle(TKoButtonStyle value) {
  if (value == FButtonStyle) return;
  FButtonStyle = value;
  // The style decides whether the grey and disabled cells are needed.
  RebuildGlyph();
  Invalidate();
}
void TKoBitmapButton::SetTextAlign(TKoTextAlign value) {
  if (KoUtils::StoreChanged(FTextAlign, value)) Invalidate();
}
void TKoBitmapButton::SetShowDisabled(bool value) {
  if (KoUtils::StoreChanged(FShowDisabled, value)) Invalidate();
}
void TKoBitmapButton::SetSpacing(std::int32_t value) {
  if (KoUtils::StoreChanged(FSpacing, value)) Invalidate();
}
void TKoBitmapButton::SetBorderWidth(std::uint32_t value) {
  if (KoUtils::StoreChanged(FBorderWidth, value)) Invalidate();
}
void TKoBitmapButton::SetWordWrap(bool value) {
  if (KoUtils::StoreChanged(FWordWrap, value)) Invalidate();
}
void TKoBitmapButton::SetDownIndentHoriz(std::int32_t value) {
  // Negative indents are stored as 0.
  if (KoUtils::StoreChanged(FDownIndentHoriz, std::max(value, 0))) Invalidate();
}
void TKoBitmapButton::SetDownIndentVert(std::int32_t value) {
  if (KoUtils::StoreChanged(FDownIndentVert, std::max(value, 0))) Invalidate();
}

// ---- Registration -----------------------------------------------------------------------

namespace {

// The registered defaults match what the constructor sets: 40×40 and transparent.
const bool registered = [] {
  using B = TKoBitmapButton;
  RegisterClassInfo<TKoBitmapButton, TKoCustomBitmapListControl>("TKoBitmapButton")
      .Integer("Width", &B::Width, &B::SetWidth, 40)
      .Integer("Height", &B::Height, &B::SetHeight, 40)
      .Bool("Transparent", &B::Transparent, &B::SetTransparent, true)
      .Bool("AutoSize", &B::AutoSize, &B::SetAutoSize, false)
      .Enum("TextAlign", &B::TextAlign, &B::SetTextAlign, KoTextAlignNames, ttaCenter)
      .Bool("AutoGray", &B::AutoGray, &B::SetAutoGray, true)
      .Bool("ShowDisabled", &B::ShowDisabled, &B::SetShowDisabled, true)
      .Bool("ShowPressed", &B::ShowPressed, &B::SetShowPressed, true)
      .Integer("Spacing", &B::Spacing, &B::SetSpacing, 2)
      .Integer("BorderWidth", &B::BorderWidth, &B::SetBorderWidth, 1)
      .Integer("NumGlyphs", &B::NumGlyphs, &B::SetNumGlyphs, 1)
      .Enum("ButtonStyle", &B::ButtonStyle, &B::SetButtonStyle, KoButtonStyleNames, S::bsExplorer)
      .Bool("WordWrap", &B::WordWrap, &B::SetWordWrap, false)
      .Bool("Down", &B::Down, &B::SetDown, false)
      .Integer("DownIndentHoriz", &B::DownIndentHoriz, &B::SetDownIndentHoriz, 1)
      .Integer("DownIndentVert", &B::DownIndentVert, &B::SetDownIndentVert, 1)
      .Bool("Switch", &B::Switch, &B::SetSwitch, false)
      .Bool("DoubleBuffer", &B::DoubleBuffer, &B::SetDoubleBuffer, true)
      .Event("OnGetGlyphIndex", &B::OnGetGlyphIndex)
      .Event("OnMouseEnter", &B::OnMouseEnter)
      .Event("OnMouseExit", &B::OnMouseExit);
  return true;
}();

} // namespace
