#pragma once
// A flat, owner-drawn push button whose glyph strip comes from a bitmap
// list. It builds a grey and a disabled cell when the strip lacks them,
// draws one of eight frame styles and a caption in nine placements, lights
// up while the mouse is over it, can latch (Switch, Down) and opens its
// pop-up menu below itself.
//
// The framework's form border style already owns the identifier bsNone, so
// the button styles are a scoped enumeration; layouts write them as plain
// identifiers ("ButtonStyle = bsNone").

#include "controls/KoBmpLst.h"

#include <cstdint>
#include <memory>

enum class TKoButtonStyle : std::uint8_t { bsRegular, bsIndent, bsLight, bsDark, bsMono, bsExplorer, bsHighLight, bsNone };
inline constexpr const char* KoButtonStyleNames[] = {"bsRegular", "bsIndent",    "bsLight", "bsDark",
                                                     "bsMono",    "bsExplorer", "bsHighLight", "bsNone"};

// The side of the button on which the caption stands.
enum TKoTextAlign : std::uint8_t {
  ttaTopLeft, ttaTop, ttaTopRight, ttaRight, ttaBottomRight, ttaBottom, ttaBottomLeft, ttaLeft, ttaCenter
};
inline constexpr const char* KoTextAlignNames[] = {"ttaTopLeft",    "ttaTop",    "ttaTopRight",
                                                   "ttaRight",      "ttaBottomRight", "ttaBottom",
                                                   "ttaBottomLeft", "ttaLeft",   "ttaCenter"};

class TKoBitmapButton : public TKoCustomBitmapListControl {
public:
  explicit TKoBitmapButton(TComponent* owner);
  ~TKoBitmapButton() override;

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  TKoTextAlign TextAlign() const { return FTextAlign; }
  void SetTextAlign(TKoTextAlign value);
  bool AutoGray() const { return FAutoGray; }
  void SetAutoGray(bool value);
  bool ShowDisabled() const { return FShowDisabled; }
  void SetShowDisabled(bool value);
  bool ShowPressed() const { return FShowPressed; }
  void SetShowPressed(bool value) { FShowPressed = value; }
  std::int32_t Spacing() const { return FSpacing; }
  void SetSpacing(std::int32_t value);
  std::uint32_t BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(std::uint32_t value);
  // At least 1.
  std::int32_t NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(std::int32_t value);
  TKoButtonStyle ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TKoButtonStyle value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  bool Down() const { return FDown; }
  void SetDown(bool value);
  // At least 0.
  std::int32_t DownIndentHoriz() const { return FDownIndentHoriz; }
  void SetDownIndentHoriz(std::int32_t value);
  std::int32_t DownIndentVert() const { return FDownIndentVert; }
  void SetDownIndentVert(std::int32_t value);
  bool Switch() const { return FSwitch; }
  void SetSwitch(bool value) { FSwitch = value; }
  bool DoubleBuffer() const { return FDoubleBuffer; }
  void SetDoubleBuffer(bool value);

  // The strip drawn from: the list's bitmap, or an own copy extended by the
  // grey and the disabled cell; nullptr without a bitmap.
  TBitmap* Glyph() const;
  // The cell drawn now.
  std::int32_t GlyphIndex() const;
  bool MouseInside() const { return FMouseInside; }
  bool PressedLook() const { return FPressed; }

  void Loaded() override;
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
  void WndProc(TMessage& message) override;
  void Click() override;

  TKoGetGylphIndex OnGetGlyphIndex;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseExit;

protected:
  void Paint() override;
  void BitmapChanged() override;
  void EnabledChanged() override;
  // A new caption is shown at once, not at the next hover.
  void TextChanged() override { Invalidate(); }
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  // The press is over when the mouse is taken away (a dialog, the window
  // deactivated); its own pop-up menu is the exception: the release follows.
  void CancelMode() override;

private:
  bool Building() const;
  bool Inside(std::int32_t x, std::int32_t y) const;
  void RebuildGlyph();
  // Draws the whole button on canvas.
  void DrawButton(TCanvas& canvas);
  void DrawBackground(TCanvas& canvas);
  void DrawStateFrame(TCanvas& canvas);
  void DrawGlyphAndCaption(TCanvas& canvas);
  // Shows a hover or press change at once.
  void Redraw();
  void SetHover(bool inside, const TNotifyEvent& event);

  std::unique_ptr<TBitmap> FOwnGlyph;
  std::unique_ptr<TBitmap> FOffscreen;
  bool FAutoSize = false;
  TKoTextAlign FTextAlign = ttaCenter;
  bool FAutoGray = true;
  bool FShowDisabled = true;
  bool FShowPressed = true;
  std::int32_t FSpacing = 2;
  std::uint32_t FBorderWidth = 1;
  std::int32_t FNumGlyphs = 1;
  TKoButtonStyle FButtonStyle = TKoButtonStyle::bsExplorer;
  bool FWordWrap = false;
  bool FDown = false;
  std::int32_t FDownIndentHoriz = 1;
  std::int32_t FDownIndentVert = 1;
  bool FSwitch = false;
  bool FDoubleBuffer = true;
  bool FPressed = false;
  bool FCaptured = false;
  bool FTracking = false;
  bool FMouseInside = false;
  bool FPopupOpen = false;
};
