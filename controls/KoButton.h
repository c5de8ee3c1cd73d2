#pragma once
// The speed button: a windowless push button with a glyph and caption, a
// raised or etched bevel and a latched state painted as a checker in
// DownColor. Buttons with the same non-zero GroupIndex under one parent act
// as a radio group through CM_BUTTONPRESSED.
//
// The glyph machinery turns one bitmap of 1 to 4 cells (up, disabled, down,
// latched) into per-state images kept in image lists that every button with
// glyph cells of the same size shares (TGlyphCache, one per process).

#include "controls/KoObjVis.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/ImgList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

enum TButtonLayout : std::uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
inline constexpr const char* ButtonLayoutNames[] = {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"};

enum TBevelStyle : std::uint8_t { bsLowered, bsRaised };
inline constexpr const char* BevelStyleNames[] = {"bsLowered", "bsRaised"};

// Paint states; the ordinal is the glyph cell of the state.
enum TButtonState : std::uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };

// A set of indexes in use.
class TBitPool {
public:
  std::int32_t Size() const { return static_cast<std::int32_t>(FBits.size()); }
  void SetSize(std::int32_t value) { FBits.resize(static_cast<std::size_t>(std::max(value, 0)), false); }
  bool Bits(std::int32_t index) const;
  void SetBits(std::int32_t index, bool value);
  // The lowest index not in use; -1 when all are.
  std::int32_t OpenBit() const;

private:
  std::vector<bool> FBits;
};

// An image list whose entries are taken and given back by index: a freed
// index is reused by the next Add.
class TGlyphList : public TImageList {
public:
  TGlyphList(std::int32_t width, std::int32_t height);
  std::int32_t Add(TBitmap* image);
  std::int32_t AddMasked(TBitmap* image, TColor maskColor);
  // Frees the index only (its picture stays until reused).
  void Delete(std::int32_t index);
  // Indexes in use.
  std::int32_t UsedCount() const { return FCount; }

private:
  std::int32_t AllocateIndex();

  TBitPool FUsed;
  std::int32_t FCount = 0;
};

// The glyph lists by cell size.
class TGlyphCache {
public:
  // The list for that size, made when there is none.
  TGlyphList* GetList(std::int32_t width, std::int32_t height);
  // Frees a list nobody uses any more.
  void ReturnList(TGlyphList* list);
  bool Empty() const { return FLists.empty(); }

private:
  std::vector<std::unique_ptr<TGlyphList>> FLists;
};

class TButtonGlyph {
public:
  TButtonGlyph();
  ~TButtonGlyph();
  TButtonGlyph(const TButtonGlyph&) = delete;
  TButtonGlyph& operator=(const TButtonGlyph&) = delete;

  TBitmap* Glyph() const { return FOriginal.get(); }
  // Copies the bitmap; a bitmap whose width is a multiple of its height
  // sets NumGlyphs to the quotient (1 above 4).
  void SetGlyph(TBitmap* value);
  std::uint8_t NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(std::uint8_t value);
  TColor TransparentColor() const { return FTransparentColor; }

  // Draws glyph and caption into client; answers the caption's rectangle.
  TRect Draw(TCanvas* canvas, const TRect& client, const std::string& caption, TButtonLayout layout,
             std::int32_t margin, std::int32_t spacing, TButtonState state);
  // Drops the built images (they are made again when next drawn).
  void Invalidate();
  // The list index of the state's image, built on first use.
  std::int32_t CreateButtonGlyph(TButtonState state);

  TNotifyEvent OnChange;

private:
  void GlyphChanged();
  TPoint CellSize() const;
  void BuildEmbossed(TBitmap& image, std::int32_t width, std::int32_t height);
  void CalcButtonLayout(TCanvas* canvas, const TRect& client, const std::string& caption, TButtonLayout layout,
                        std::int32_t margin, std::int32_t spacing, TPoint& glyphPos, TRect& textBounds);
  void DrawButtonText(TCanvas* canvas, const std::string& caption, TRect textBounds, TButtonState state);

  std::unique_ptr<TBitmap> FOriginal;
  TGlyphList* FGlyphList = nullptr;
  std::array<std::int32_t, 4> FIndexs{-1, -1, -1, -1};
  TColor FTransparentColor = clOlive;
  std::uint8_t FNumGlyphs = 1;
};

class TKoSpeedButton : public TKoGraphicControl {
public:
  explicit TKoSpeedButton(TComponent* owner);
  ~TKoSpeedButton() override;

  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool value);
  std::int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(std::int32_t value);
  // Without a group always False; a down button is released only with
  // AllowAllUp. Going down releases the others of the group.
  bool Down() const { return FDown; }
  void SetDown(bool value);
  TBitmap* Glyph() const { return FGlyph->Glyph(); }
  void SetGlyph(TBitmap* value);
  std::uint8_t NumGlyphs() const { return FGlyph->NumGlyphs(); }
  void SetNumGlyphs(std::uint8_t value);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout value);
  std::int32_t Spacing() const { return FSpacing; }
  void SetSpacing(std::int32_t value);
  std::int32_t Margin() const { return FMargin; }
  // Values below -1 are ignored.
  void SetMargin(std::int32_t value);
  // The bevel style (this hides the library bevel of the base).
  TBevelStyle Bevel() const { return FBevel; }
  void SetBevel(TBevelStyle value);
  TColor DownColor() const { return FDownColor; }
  void SetDownColor(TColor value);
  TColor BevelColor() const { return FBevelColor; }
  void SetBevelColor(TColor value);

  TButtonState State() const { return FState; }
  // The glyph's colour table (empty for true-colour glyphs).
  std::vector<TColor> GetPalette() const { return Glyph()->Palette(); }

  void WndProc(TMessage& message) override;
  void Click() override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;
  void DblClick() override;
  bool GetHintText(TPoint clientPos, std::string& text) override;

private:
  void UpdateExclusive();
  void ButtonPressed(std::int32_t group, TKoSpeedButton* sender);
  bool Inside(std::int32_t x, std::int32_t y) const;
  // Face, bevel and latched pattern; answers the rectangle for the glyph.
  TRect PaintFace(TCanvas& canvas);

  std::unique_ptr<TButtonGlyph> FGlyph;
  std::int32_t FGroupIndex = 0;
  bool FDown = false;
  bool FAllowAllUp = false;
  TButtonLayout FLayout = blGlyphLeft;
  std::int32_t FSpacing = 4;
  std::int32_t FMargin = -1;
  TBevelStyle FBevel = bsRaised;
  TColor FDownColor = clWhite;
  TColor FBevelColor = clBlack;
  TButtonState FState = bsUp;
  bool FDragging = false;
};
