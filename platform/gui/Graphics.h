#pragma once
// The basic drawing values of the GUI layer: points and rectangles, colours
// with their system-colour table, and the drawing tools a canvas holds:
// font, pen and brush. The tools are persistent objects that layouts set
// ("Font.Name = 'Arial'", "Font.Style = [fsBold]", "Pen.Color = clRed").

#include "platform/rtl/Colors.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Persistent.h"
#include "platform/rtl/TSet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TBitmap;

// A picture that cannot be read, and an operation a picture does not allow.
TUNEBARN_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
TUNEBARN_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);

// ---- Points and rectangles ---------------------------------------------------

struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  constexpr bool operator==(const TPoint&) const = default;
};

// Right and Bottom are exclusive: Rect(0, 0, 2, 2) holds four pixels.
struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  constexpr std::int32_t Width() const { return Right - Left; }
  constexpr std::int32_t Height() const { return Bottom - Top; }
  constexpr bool operator==(const TRect&) const = default;
};

constexpr TPoint Point(std::int32_t x, std::int32_t y) { return {x, y}; }
constexpr TRect Rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  return {left, top, right, bottom};
}
// a + b held to the 32-bit range instead of wrapping round.
constexpr std::int32_t SaturatedSum(std::int32_t a, std::int64_t b) {
  const std::int64_t sum = a + b;
  return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(sum);
}
// Right and Bottom are held at the 32-bit limits: no left and width make a
// rectangle that wraps round.
constexpr TRect Bounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  return {left, top, SaturatedSum(left, width), SaturatedSum(top, height)};
}
// True when the rectangle holds no pixel (Right <= Left or Bottom <= Top).
constexpr bool IsRectEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
constexpr bool PtInRect(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}
// Grows the rectangle by dx on the left and right and dy at the top and
// bottom (negative values shrink it).
void InflateRect(TRect& r, std::int32_t dx, std::int32_t dy);
void OffsetRect(TRect& r, std::int32_t dx, std::int32_t dy);
// The common part of a and b in dest; false (and dest empty at 0, 0) when
// they do not overlap.
bool IntersectRect(TRect& dest, const TRect& a, const TRect& b);

// ---- Colours -----------------------------------------------------------------

constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
constexpr std::uint8_t GetRValue(TColor c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t GetGValue(TColor c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t GetBValue(TColor c) { return static_cast<std::uint8_t>(c >> 16); }

// A system colour (0x800000xx) resolved through the fixed table of the
// classic desktop colours; an index outside the table gives black. Other
// values are returned unchanged (clNone and clDefault included).
TColor ColorToRGB(TColor color);
// The colour as drawn: system colours resolved, flag bits above the RGB
// value dropped.
inline TColor ColorToDrawRGB(TColor color) { return ColorToRGB(color) & 0xFFFFFFu; }

// ---- Drawing tools -------------------------------------------------------------

// Base of font, pen and brush: OnChange fires after every change of a value.
class TGraphicsObject : public TPersistent {
public:
  TNotifyEvent OnChange;

protected:
  virtual void Changed();
  // Stores value and notifies, only when it differs.
  template <class T>
  void Update(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Changed();
  }
};

enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
inline constexpr const char* FontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

enum TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };
inline constexpr const char* FontPitchNames[] = {"fpDefault", "fpVariable", "fpFixed"};

// Layouts measure in pixels of a 96 dpi screen.
inline constexpr std::int32_t ScreenPixelsPerInch = 96;

// The installed face that stands for a face name the layouts use ("Arial",
// "MS Sans Serif", "Small Fonts", ...; without regard to case); other names
// are returned as given.
std::string MapFontName(std::string_view name);

class TFont : public TGraphicsObject {
public:
  TFont() = default;
  void Assign(TPersistent* source) override;

  // The face name as the layout gives it; "" is ignored.
  const std::string& Name() const { return FName; }
  void SetName(const std::string& value);
  // Points: -Height * 72 / 96 rounded; setting it sets Height.
  std::int32_t Size() const;
  void SetSize(std::int32_t value);
  // Pixels: negative is the character height, positive the cell height
  // (ascent + descent).
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch value);
  // Angle of the text line in tenths of a degree, counter-clockwise.
  std::int32_t Orientation() const { return FOrientation; }
  void SetOrientation(std::int32_t value);

private:
  std::string FName = "MS Sans Serif";
  std::int32_t FHeight = -11;
  TFontStyles FStyle;
  TColor FColor = clWindowText;
  TFontPitch FPitch = fpDefault;
  std::int32_t FOrientation = 0;
};

enum TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
inline constexpr const char* PenStyleNames[] = {"psSolid",      "psDash",  "psDot",        "psDashDot",
                                                "psDashDotDot", "psClear", "psInsideFrame"};

// How the pen's colour combines with the pixels it covers.
enum TPenMode : std::uint8_t {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};
inline constexpr const char* PenModeNames[] = {
    "pmBlack",       "pmWhite",      "pmNop",         "pmNot",        "pmCopy",  "pmNotCopy",
    "pmMergePenNot", "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge",
    "pmMask",        "pmNotMask",    "pmXor",         "pmNotXor"};

class TPen : public TGraphicsObject {
public:
  void Assign(TPersistent* source) override;

  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle value);
  // Pixels; 0 draws as 1.
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t value);

private:
  TColor FColor = clBlack;
  TPenMode FMode = pmCopy;
  TPenStyle FStyle = psSolid;
  std::int32_t FWidth = 1;
};

enum TBrushStyle : std::uint8_t {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};
inline constexpr const char* BrushStyleNames[] = {"bsSolid",    "bsClear",     "bsHorizontal",
                                                  "bsVertical", "bsFDiagonal", "bsBDiagonal",
                                                  "bsCross",    "bsDiagCross"};

class TBrush : public TGraphicsObject {
public:
  TBrush();
  ~TBrush() override;
  void Assign(TPersistent* source) override;

  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle value);
  // A pattern that replaces the style while set: the brush keeps its own
  // copy of the given bitmap (nullptr or an empty bitmap clears it).
  TBitmap* Bitmap() const { return FBitmap.get(); }
  void SetBitmap(TBitmap* value);

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  std::unique_ptr<TBitmap> FBitmap;
};
