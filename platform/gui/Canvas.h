#pragma once
// The drawing surface of the GUI layer, in the classic platform's manner. A
// TCanvas holds a pen, a brush, a font, a pen position, a copy mode and the
// text and background colours, and draws on a surface: an RGB image through
// QPainter, or any other kind of pixels a TCanvasSurface offers (bitmaps of
// 1 to 32 bits). Geometry follows the classic platform: right and bottom
// edges are exclusive, a line does not draw its end point, and thin lines,
// rectangles and fills are pixel exact. Coordinates are pixels, y growing
// downward.

#include "platform/gui/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SyncObjs.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class QImage;
class TBitmap;
class TGraphic;

// ---- Surfaces ------------------------------------------------------------------

// What a canvas draws on. Pixels travel as colour values (0x00BBGGRR); a
// surface stores each as the nearest colour it can hold.
class TCanvasSurface {
public:
  TCanvasSurface() = default;
  TCanvasSurface(const TCanvasSurface&) = delete;
  TCanvasSurface& operator=(const TCanvasSurface&) = delete;
  virtual ~TCanvasSurface() = default;

  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;
  // One bit per pixel, black and white: raster operations then translate
  // colours through the text and background colours.
  virtual bool Monochrome() const { return false; }
  // count pixels from (x, y) to the right; the span lies inside the surface.
  virtual void ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count, TColor* pixels) const = 0;
  virtual void WritePixels(std::int32_t x, std::int32_t y, std::int32_t count, const TColor* pixels) = 0;
  // An RGB32 image of the surface for QPainter, valid until EndPainting,
  // which keeps what was painted. Not called for an empty surface. Only
  // surfaces inside the platform layer paint; others derive from
  // TDibSurface (platform/gui/DibSurface.h), which does it for them.
  virtual QImage& BeginPainting() = 0;
  virtual void EndPainting() = 0;
};

// ---- Constants -----------------------------------------------------------------

// Raster operations: bits 16..23 are the boolean function of pattern P,
// source S and destination D; the result's bit for inputs (P, S, D) is
// function bit P * 4 + S * 2 + D. Every function works, not only these.
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr std::uint32_t SRCPAINT = 0x00EE0086;
inline constexpr std::uint32_t SRCAND = 0x008800C6;
inline constexpr std::uint32_t SRCINVERT = 0x00660046;
inline constexpr std::uint32_t SRCERASE = 0x00440328;
inline constexpr std::uint32_t NOTSRCCOPY = 0x00330008;
inline constexpr std::uint32_t NOTSRCERASE = 0x001100A6;
inline constexpr std::uint32_t MERGECOPY = 0x00C000CA;
inline constexpr std::uint32_t MERGEPAINT = 0x00BB0226;
inline constexpr std::uint32_t PATCOPY = 0x00F00021;
inline constexpr std::uint32_t PATPAINT = 0x00FB0A09;
inline constexpr std::uint32_t PATINVERT = 0x005A0049;
inline constexpr std::uint32_t DSTINVERT = 0x00550009;
inline constexpr std::uint32_t BLACKNESS = 0x00000042;
inline constexpr std::uint32_t WHITENESS = 0x00FF0062;

using TCopyMode = std::uint32_t;
inline constexpr TCopyMode cmBlackness = BLACKNESS;
inline constexpr TCopyMode cmDstInvert = DSTINVERT;
inline constexpr TCopyMode cmMergeCopy = MERGECOPY;
inline constexpr TCopyMode cmMergePaint = MERGEPAINT;
inline constexpr TCopyMode cmNotSrcCopy = NOTSRCCOPY;
inline constexpr TCopyMode cmNotSrcErase = NOTSRCERASE;
inline constexpr TCopyMode cmPatCopy = PATCOPY;
inline constexpr TCopyMode cmPatInvert = PATINVERT;
inline constexpr TCopyMode cmPatPaint = PATPAINT;
inline constexpr TCopyMode cmSrcAnd = SRCAND;
inline constexpr TCopyMode cmSrcCopy = SRCCOPY;
inline constexpr TCopyMode cmSrcErase = SRCERASE;
inline constexpr TCopyMode cmSrcInvert = SRCINVERT;
inline constexpr TCopyMode cmSrcPaint = SRCPAINT;
inline constexpr TCopyMode cmWhiteness = WHITENESS;

// DrawText flags.
inline constexpr std::uint32_t DT_TOP = 0x0;
inline constexpr std::uint32_t DT_LEFT = 0x0;
inline constexpr std::uint32_t DT_CENTER = 0x1;
inline constexpr std::uint32_t DT_RIGHT = 0x2;
inline constexpr std::uint32_t DT_VCENTER = 0x4;
inline constexpr std::uint32_t DT_BOTTOM = 0x8;
inline constexpr std::uint32_t DT_WORDBREAK = 0x10;
inline constexpr std::uint32_t DT_SINGLELINE = 0x20;
inline constexpr std::uint32_t DT_EXPANDTABS = 0x40;
inline constexpr std::uint32_t DT_NOCLIP = 0x100;
inline constexpr std::uint32_t DT_CALCRECT = 0x400;
inline constexpr std::uint32_t DT_NOPREFIX = 0x800;

// Background modes: whether gaps of styled lines, hatch backgrounds and
// text cells are filled with the background colour.
inline constexpr std::int32_t TRANSPARENT = 1;
inline constexpr std::int32_t OPAQUE = 2;

// Pixels answers this outside the surface.
inline constexpr TColor CLR_INVALID = 0xFFFFFFFFu;

// ---- The canvas ------------------------------------------------------------------

class TCanvas : public TPersistent {
public:
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // The surface drawn on (not owned); nullptr detaches it.
  TCanvasSurface* Surface() const { return FSurface; }
  void SetSurface(TCanvasSurface* surface) { FSurface = surface; }
  bool HandleAllocated() const { return FSurface != nullptr; }
  // The surface, asking CreateHandle for one when none is attached; nullptr
  // when there is none.
  TCanvasSurface* AcquireSurface();
  // The same, raising EInvalidOperation "Canvas does not allow drawing"
  // when there is none.
  TCanvasSurface& RequireSurface();
  // The surface bounds (empty without a surface).
  TRect ClipRect() const;

  // A recursive lock for drawing from several threads.
  void Lock();
  void Unlock();
  bool TryLock();
  std::int32_t LockCount() const { return FLockCount; }

  // Every drawing method calls Changing before and Changed after it draws;
  // the raw blits (BitBlt, StretchBlt, PatBlt) do not.
  virtual void Changing();
  virtual void Changed();
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* value) { FFont->Assign(value); }
  TPen* Pen() const { return FPen.get(); }
  void SetPen(TPen* value) { FPen->Assign(value); }
  TBrush* Brush() const { return FBrush.get(); }
  void SetBrush(TBrush* value) { FBrush->Assign(value); }
  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(TPoint value) { FPenPos = value; }
  TCopyMode CopyMode() const { return FCopyMode; }
  void SetCopyMode(TCopyMode value) { FCopyMode = value; }

  // The colours blits translate monochrome pixels with and text is drawn
  // in. A change of the brush sets the background colour and mode from it
  // (bsClear: TRANSPARENT), a change of the font the text colour; the
  // setters override that until the next change and answer the old value.
  TColor BkColor() const { return FBkColor; }
  TColor SetBkColor(TColor color);
  TColor TextColor() const { return FTextColor; }
  TColor SetTextColor(TColor color);
  std::int32_t BkMode() const { return FBkMode; }
  std::int32_t SetBkMode(std::int32_t mode);

  void MoveTo(std::int32_t x, std::int32_t y) { FPenPos = {x, y}; }
  // A line from the pen position to (x, y) without its end point; the pen
  // position becomes (x, y).
  void LineTo(std::int32_t x, std::int32_t y);
  // Lines through the points; the last point is not drawn.
  void Polyline(std::span<const TPoint> points);
  // The closed outline in the pen, filled with the brush (alternate rule).
  void Polygon(std::span<const TPoint> points);
  // Outline in the pen, inside in the brush. With a clear pen the filled
  // area ends one pixel before right and bottom, as on the classic platform.
  void Rectangle(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  void Rectangle(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
  // The ellipse inside the rectangle, outline in the pen, inside in the brush.
  void Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  void Ellipse(const TRect& rect) { Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom); }
  // The rectangle in the brush.
  void FillRect(const TRect& rect);
  // A one-pixel frame in the brush.
  void FrameRect(const TRect& rect);
  // Inverts every other pixel of the rectangle's border; drawing it again
  // removes it.
  void DrawFocusRect(const TRect& rect);

  // CLR_INVALID outside the surface; setting outside does nothing.
  TColor Pixels(std::int32_t x, std::int32_t y);
  void SetPixels(std::int32_t x, std::int32_t y, TColor color);

  // Text with its cell's top left at (x, y), rotated by Font's Orientation;
  // with an opaque background the cell is filled first. The pen position
  // moves to the end of the text.
  void TextOut(std::int32_t x, std::int32_t y, const std::string& text);
  std::int32_t TextWidth(const std::string& text) const;
  std::int32_t TextHeight(const std::string& text) const;
  // Text at (x, y) clipped to rect; with an opaque background the whole
  // rectangle is filled first.
  void TextRect(const TRect& rect, std::int32_t x, std::int32_t y, const std::string& text);
  // Formatted text (DT_... flags): lines broken at CR, LF or CR LF (not with
  // DT_SINGLELINE), words wrapped to the width with DT_WORDBREAK, tabs to
  // stops 8 average characters apart with DT_EXPANDTABS, "&&" shown as "&"
  // and "&x" as an underlined x unless DT_NOPREFIX. DT_VCENTER and DT_BOTTOM
  // apply to single lines only. DT_CALCRECT draws nothing and sets rect's
  // Right and Bottom to the text's extent. Answers the text's height.
  std::int32_t DrawText(const std::string& text, TRect& rect, std::uint32_t flags);

  // The graphic at its own size at (x, y), or stretched into rect.
  void Draw(std::int32_t x, std::int32_t y, TGraphic* graphic);
  void StretchDraw(const TRect& rect, TGraphic* graphic);
  // source of canvas stretched into dest with CopyMode.
  void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source);
  // source of bitmap stretched into dest, with the pixels of color replaced
  // by this canvas's brush.
  void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color);

protected:
  // Called when a surface is needed and none is attached; a canvas that
  // makes its surface on demand attaches it here.
  virtual void CreateHandle() {}

private:
  friend void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, std::int32_t width);
  class TDrawScope;
  class TPaintScope;

  void FontChanged();
  void BrushChanged();
  bool ThinPen() const;
  // Pixel drawing, clipped to the surface.
  void BlendSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, TColor color, TPenMode mode);
  void FillSolid(const TRect& rect, TColor color) { FillPattern(rect, pmCopy, &color); }
  // rect in the brush (or in solid when given), combined by mode.
  void FillPattern(const TRect& rect, TPenMode mode, const TColor* solid = nullptr);
  // A thin line without its end point; styleOffset carries a dash pattern
  // over joined segments.
  void ThinLine(TPoint from, TPoint to, std::int32_t& styleOffset);
  void ThinOutline(std::span<const TPoint> points, bool closed);
  // The band of a wide pen inside outer; inner gets what it leaves free.
  void WideRectangleFrame(const TRect& outer, std::int32_t width, TRect& inner);

  TCanvasSurface* FSurface = nullptr;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
  TPoint FPenPos;
  TCopyMode FCopyMode = cmSrcCopy;
  TColor FBkColor = clWhite;
  TColor FTextColor = clBlack;
  std::int32_t FBkMode = OPAQUE;
  TCriticalSection FLock;
  std::atomic<std::int32_t> FLockCount{0};
};

// width one-pixel rings inside rect, each ring's top and left edges in
// topColor and its bottom and right edges in bottomColor; the top-right and
// bottom-left corner pixels belong to the bottom and right edges. rect
// shrinks by width on every side. The pen is not used.
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, std::int32_t width);
