#pragma once
// The DIB canvas: a canvas over a device-independent bitmap of 8 (palette)
// or 24 bits per pixel with bottom-up rows, an optional background picture
// stretched or tiled into a second DIB of the same size, animated palette
// entries, and fast pixel primitives that write straight into the bits;
// the graphic control that owns one, and drawing a control at once.
//
// The primitives work on the canvas that last called BeginDraw, between
// BeginDraw and EndDraw only. They read the geometry that BeginDraw
// publishes process-wide (a lock serialises all direct drawing), never the
// canvas object itself, and do nothing when given another canvas than the
// one drawing. Coordinates are pixels with y growing downward; right and
// bottom edges are exclusive.

#include "controls/KoDIB.h"
#include "controls/KoObjVis.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Controls.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SyncObjs.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

TUNEBARN_DECLARE_EXCEPTION(EKoDIBError, Exception);

inline constexpr const char* SKoDIBNoDeviceContext = "Unable to access DIB device context";
inline constexpr const char* SKoDIBBitLength = "Bitlength not supported yet";
inline constexpr const char* SKoDIBRecreateWhileDrawing =
    "Attempt to create new DIB while initialized for drawing";
inline constexpr const char* SKoDIBAnimatedCount = "Invalid count of animated colors";
inline constexpr const char* SKoDIBAnimatedIndex = "Invalidate animated color index";
inline constexpr const char* SKoDIBGetPalette = "Get palette entries failed";
inline constexpr const char* SKoDIBSetPalette = "Set palette entries failed";
inline constexpr const char* SKoDIBAnimate = "Animation of palette entries failed";

// The most animated entries a canvas holds (they sit just below the last
// ten static colours).
inline constexpr std::int32_t MaxAnimatedColors = 236;

// The pixels of one DIB: rows bottom-up, each Stride bytes (a multiple of 4);
// row y of the picture starts at Bits + (Height - 1 - y) * Stride.
struct TKoDIBSection {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t BitsPerPixel = 8;
  std::int32_t Stride = 0;
  std::vector<std::uint8_t> Bits;

  bool Empty() const { return Bits.empty(); }
  std::uint8_t* Row(std::int32_t y) {
    return Bits.data() + static_cast<std::size_t>(Height - 1 - y) * static_cast<std::size_t>(Stride);
  }
  const std::uint8_t* Row(std::int32_t y) const {
    return Bits.data() + static_cast<std::size_t>(Height - 1 - y) * static_cast<std::size_t>(Stride);
  }
};

class TKoDIBCanvas : public TCanvas {
public:
  // A 1 x 1 black 8-bit DIB.
  TKoDIBCanvas();
  ~TKoDIBCanvas() override;

  // 8 or 24; anything else raises EKoDIBError "Bitlength not supported yet".
  std::int32_t BitsPerPixel() const { return FBitsPerPixel; }
  void SetBitsPerPixel(std::int32_t value);
  // The picture's size; a change takes effect at the next use of the canvas
  // or BeginDraw, which re-create the DIB.
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t value) { SetExtent(0, 0, value, FHeight); }
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t value) { SetExtent(0, 0, FWidth, value); }
  // Only width and height count; left and top are the owner's position.
  virtual void SetExtent(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
  // Always (0, 0, Width, Height).
  TRect DIBClipRect() const { return FClipRect; }

  // The background picture, owned by the canvas: any change of it
  // re-creates the DIB. Setting copies the given picture (nullptr clears).
  TBitmap* BackGroundBitmap() const { return FBackGroundBitmap.get(); }
  void SetBackGroundBitmap(TBitmap* value);
  // Stretched over the whole DIB (default) or tiled at its own size.
  bool StretchBackGround() const { return FStretchBackGround; }
  void SetStretchBackGround(bool value);
  // Whether DrawTo selects the canvas's palette into the destination (there
  // is no palette-based screen here, so this changes no pixel).
  bool PaletteRealize() const { return FPaletteRealize; }
  void SetPaletteRealize(bool value);
  bool PaletteMapped() const { return FPaletteMapped; }
  void SetPaletteMapped(bool value) { FPaletteMapped = value; }
  // A palette whose entries 10-246 replace the black middle of the palette
  // while there is no background picture; kept as a copy when its version
  // is at least 0x300 and it has at most 256 entries, else cleared.
  void SetLogPalette(const TLogPalette* logPalette);

  // Builds the DIB anew (palette, background, black drawing bits). Raises
  // EKoDIBError between BeginDraw and EndDraw; the change is then made at
  // the next use of the canvas after EndDraw.
  void RecreateDIB();

  // The bits of the drawing and background DIBs (nullptr when absent).
  std::uint8_t* Bits() { return FDIB.Empty() ? nullptr : FDIB.Bits.data(); }
  std::uint8_t* BackBits() { return FBackDIB.Empty() ? nullptr : FBackDIB.Bits.data(); }
  const TKoDIBSection& DIB() const { return FDIB; }
  // Header and colour table of the drawing DIB; nullptr when absent.
  const TBitmapInfo* BitmapInfo() const { return FBitmapInfo.get(); }
  // The canvas's palette; nullptr when absent.
  const TLogPalette* Palette() const { return FPalette.get(); }

  // The colour as a pixel value: the RGB value at 24 bits, the nearest
  // palette index at 8 bits (system colours resolved first). Animated
  // entries are never matched: ordinary drawing on an 8-bit DIB keeps its
  // colours while they are animated.
  std::uint32_t ColorToPixel(TColor color) const;
  // The current colour of the primitives, while this canvas is drawing.
  void SetDrawColor(TColor color);
  void SetDrawRGB(TColor rgb);
  // A raw pixel value: a palette index (low byte) at 8 bits, RGB at 24.
  void SetDrawPixel(std::uint32_t value);

  // Copies rect.Right x rect.Bottom pixels from (srcX, srcY) of the DIB to
  // (rect.Left, rect.Top) of dc; only what lies inside the DIB is read.
  void DrawTo(TCanvas* dc, const TRect& rect, std::int32_t srcY, std::int32_t srcX);

  // Enters the process-wide drawing lock and publishes this canvas's
  // geometry for the primitives (pen position 0, 0); nested calls, also on
  // other canvases of the same thread, are allowed and EndDraw restores
  // what the outer drawing had published. Prefer TKoDIBDrawScope.
  void BeginDraw();
  void EndDraw();
  bool Drawing() const { return FDrawCount > 0; }

  // Animated palette entries: the n entries just below entry 247.
  std::int32_t AnimatedColorCount() const { return static_cast<std::int32_t>(FAnimatedColors.size()); }
  // 0..236, else EKoDIBError "Invalid count of animated colors".
  void SetAnimatedColorCount(std::int32_t value);
  std::int32_t AnimatedColorIndex(std::int32_t n) const { return FFirstAnimatedIndex + n; }
  // Changes the colour of animated entry n (0..count - 1, else EKoDIBError
  // "Invalidate animated color index"): the pixels using it change colour,
  // their indexes stay. Between BeginAnimate and EndAnimate the changes
  // are collected and made together at the outermost EndAnimate.
  void SetAnimatedColor(std::int32_t n, TColor color);
  void BeginAnimate();
  void EndAnimate();

protected:
  void CreateHandle() override;
  void FreeDIB();

private:
  class TSurface;
  friend class TKoDIBDrawScope;

  void CreateDIB();
  std::unique_ptr<TLogPalette> BuildPalette();
  void DrawBackGroundInto(TKoDIBSection& section, const TBitmapInfo& info, std::int32_t firstAnimated);
  void RequireIdle() const;
  // Reads the colour table and the palette, raising "Get palette entries
  // failed" when there are none.
  void RequirePaletteEntries() const;
  void EndDrawing(bool notify);
  std::uint8_t NearestIndex(TColor rgb) const;
  // Every change of the colour table goes through here: the remembered
  // nearest indexes are forgotten.
  void ColorTableChanged();

  std::unique_ptr<TSurface> FDC;
  std::int32_t FBitsPerPixel = 8;
  TKoDIBSection FDIB;
  TKoDIBSection FBackDIB;
  std::unique_ptr<TBitmapInfo> FBitmapInfo;
  std::unique_ptr<TLogPalette> FPalette;
  std::unique_ptr<TLogPalette> FLogPalette;
  bool FPaletteRealize = false;
  bool FPaletteMapped = false;
  std::int32_t FWidth = 1;
  std::int32_t FHeight = 1;
  TRect FClipRect{0, 0, 1, 1};
  std::unique_ptr<TBitmap> FBackGroundBitmap;
  bool FStretchBackGround = true;
  bool FRecreate = false;
  std::int32_t FDrawCount = 0;
  std::int32_t FFirstAnimatedIndex = 256;
  std::vector<TColor> FAnimatedColors;
  std::int32_t FAnimateCount = 0;
  std::vector<TColor> FCollectedColors;
  std::int32_t FRequestedAnimatedCount = 0;
  // The last nearest indexes found (8 bits): the displays ask for the same
  // few colours every frame, and each search walks the whole table. An
  // entry packs the table's generation (high half), the index and the
  // colour, so that it is read and written whole.
  mutable std::array<std::atomic<std::uint64_t>, 8> FNearestCache{};
  mutable std::atomic<std::uint32_t> FNearestNext{0};
  std::atomic<std::uint32_t> FTableGeneration{1};
};

// BeginDraw on construction, EndDraw on destruction, so that an exception
// in between never leaves the process-wide drawing lock held.
class TKoDIBDrawScope {
public:
  explicit TKoDIBDrawScope(TKoDIBCanvas& canvas) : FCanvas(canvas) { FCanvas.BeginDraw(); }
  ~TKoDIBDrawScope();
  TKoDIBDrawScope(const TKoDIBDrawScope&) = delete;
  TKoDIBDrawScope& operator=(const TKoDIBDrawScope&) = delete;

private:
  TKoDIBCanvas& FCanvas;
  const int FExceptions = std::uncaught_exceptions();
};

// The lock held from BeginDraw to EndDraw; recursive.
TCriticalSection& KoDIBDrawLock();

// ---- Pixel primitives -------------------------------------------------------------
// All but DIB_SetPixel, DIB_GetPixel, DIB_CopyColumn and DIB_CopyRect draw in
// the current colour.

// Writes the raw value (index, or RGB at 24 bits) inside the clip rectangle.
void DIB_SetPixel(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y, std::uint32_t value);
// The raw value at (x, y) (RGB at 24 bits); -1 outside the clip rectangle.
std::int32_t DIB_GetPixel(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y);
void DIB_MoveTo(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y);
// DIB_Line from the pen position to (x, y); the pen moves to (x, y).
void DIB_LineTo(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y);
// The clipped line, always walked left to right; the right end (the lower
// one of a vertical line) is not drawn.
void DIB_Line(TKoDIBCanvas* canvas, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// The same pixels XOR-ed with the inverse of the current colour.
void DIB_XorLine(TKoDIBCanvas* canvas, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// Pixels [min, max) of row y.
void DIB_HLine(TKoDIBCanvas* canvas, std::int32_t x1, std::int32_t x2, std::int32_t y);
// Pixel i of the span (from its left end) where i mod 8 < 4; a span shorter
// than 4 pixels draws nothing.
void DIB_DashedHLine(TKoDIBCanvas* canvas, std::int32_t x1, std::int32_t x2, std::int32_t y);
// Pixel i where i mod (gap + 1) = 0; a gap below 1 counts as 1.
void DIB_DottedHLine(TKoDIBCanvas* canvas, std::int32_t x1, std::int32_t x2, std::int32_t y,
                     std::int32_t gap);
// Pixels [min, max) of column x.
void DIB_VLine(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y1, std::int32_t y2);
void DIB_DashedVLine(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y1, std::int32_t y2);
void DIB_DottedVLine(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y1, std::int32_t y2,
                     std::int32_t gap);
// Column pixels XOR-ed with the current colour, or with its inverse.
void DIB_XorVLine(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y1, std::int32_t y2);
void DIB_InvertVLine(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y1, std::int32_t y2);
// 8 bits only: rows y .. y + count - 1 of column x that are visible get
// consecutive bytes, the first byte going to the first visible row.
void DIB_CopyColumn(TKoDIBCanvas* canvas, std::int32_t x, std::int32_t y, const std::uint8_t* bytes,
                    std::int32_t count);
// Rows top and bottom - 1 and columns left and right - 1.
void DIB_FrameRect(TKoDIBCanvas* canvas, std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom);
void DIB_FillRect(TKoDIBCanvas* canvas, const TRect& rect);
void DIB_XorRect(TKoDIBCanvas* canvas, const TRect& rect);
// Dotted: only pixels whose column and row offsets from the rectangle's
// top-left corner are both even.
void DIB_FillRectDotted(TKoDIBCanvas* canvas, const TRect& rect, bool dotted);
// The whole DIB (at 8 bits the row padding too).
void DIB_Clear(TKoDIBCanvas* canvas);
// Copies width x height pixels at (sx, sy) of a buffer laid out like this
// DIB (often its own bits or its background's) to (dx, dy); both blocks are
// clipped together, and a move within one buffer is correct.
void DIB_CopyRect(TKoDIBCanvas* canvas, const std::uint8_t* sourceBits, std::int32_t sx, std::int32_t sy,
                  std::int32_t width, std::int32_t height, std::int32_t dx, std::int32_t dy);
// The outline of an ellipse from startAngle to endAngle, in degrees
// counter-clockwise from +x; an end below the start wraps through 0.
void DIB_Arc(TKoDIBCanvas* canvas, std::int32_t cx, std::int32_t cy, std::int32_t startAngle,
             std::int32_t endAngle, std::int32_t rx, std::int32_t ry);
// The filled ellipse: rows cy - ry .. cy + ry, columns cx - rx .. cx + rx.
void DIB_FillEllipse(TKoDIBCanvas* canvas, std::int32_t cx, std::int32_t cy, std::int32_t rx,
                     std::int32_t ry);

// ---- The DIB graphic control ---------------------------------------------------------------

// A graphic control that owns a DIB canvas of its own size. Descendants draw
// into the canvas between BeginDraw and EndDraw and copy it onto the
// control's canvas with DrawTo.
class TKoDIBGraphicControl : public TKoGraphicControl {
public:
  explicit TKoDIBGraphicControl(TComponent* owner);
  ~TKoDIBGraphicControl() override;

  void Loaded() override;
  // The canvas follows the control's size.
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;

  TKoDIBCanvas* DIBCanvas() const { return FDIBCanvas.get(); }
  std::int32_t BitsPerPixel() const { return FDIBCanvas->BitsPerPixel(); }
  virtual void SetBitsPerPixel(std::int32_t bits);

  // The picture the canvas draws its background from while
  // UseBackGroundDIB is on; setting copies it.
  TBitmap* BackGroundDIB() const { return FBackGroundDIB.get(); }
  void SetBackGroundDIB(TBitmap* value) { FBackGroundDIB->Assign(value); }
  // On only while BackGroundDIB holds a picture; while a layout is read the
  // value is kept and applied by Loaded.
  bool UseBackGroundDIB() const { return FUseBackGroundDIB; }
  void SetUseBackGroundDIB(bool value);
  bool PaletteRealize() const { return FDIBCanvas->PaletteRealize(); }
  void SetPaletteRealize(bool value);
  bool PaletteMapped() const { return FDIBCanvas->PaletteMapped(); }
  void SetPaletteMapped(bool value);
  // The canvas's palette while PaletteRealize is on, else none.
  virtual const TLogPalette* GetPalette() const;

  // Between BeginDraw and EndDraw of the canvas: the background DIB copied
  // into the drawing, or the whole drawing cleared to Color.
  virtual void DrawBackground();

  // Draws one frame at once, outside the paint cycle (as DrawDirect):
  // drawIntoDIB draws it into the DIB now, and a screen update is asked
  // for. The control's buffer takes the DIB's latest frame (CopyFrame) only
  // when the control next reaches the screen: a display drawing a thousand
  // frames a second converts only the few that are shown.
  void DrawFrameDirect(const std::function<void()>& drawIntoDIB);

  // Whether the readout of a display is shown: from a left press that
  // began it (BeginInfoMode) until the release.
  bool InfoMode() const { return FInfoMode; }

protected:
  // Copies the DIB's latest frame, and what is drawn over it, onto the
  // control's canvas.
  virtual void CopyFrame() {}
  void FlushBuffer() override;

  // The readout that follows the pointer while the left button is held on
  // a display: the mouse captured and confined to the control, hints off,
  // PaintOverlay drawing it at InfoPos. Not while disabled or designing.
  void BeginInfoMode(std::int32_t x, std::int32_t y);
  // Ends it as if the button were released where the pointer is.
  void EndInfoModeAtCursor();
  TPoint InfoPos() const { return FInfoPos; }
  void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) override;

private:
  void EndInfoMode();

  void ApplyUseBackGroundDIB(bool value);
  void BackGroundDIBChanged();

  std::unique_ptr<TKoDIBCanvas> FDIBCanvas;
  std::unique_ptr<TBitmap> FBackGroundDIB;
  bool FUseBackGroundDIB = false;
  bool FLoadedUseBackGroundDIB = false;
  // A frame drawn into the DIB that the control's buffer does not show yet.
  bool FFramePending = false;
  bool FInfoMode = false;
  bool FSavedShowHint = false;
  TPoint FInfoPos;
};

// Draws a control at once, outside the paint cycle: drawProc draws on the
// control's canvas (its back buffer) while the canvas is locked, and the
// control is then shown anew. Nothing happens unless the control shows on
// the screen (it and every parent up to its window are visible).
void DrawDirect(TGraphicControl* control, const std::function<void()>& drawProc);
// Whether DrawDirect would draw.
bool CanDrawDirect(TGraphicControl* control);
