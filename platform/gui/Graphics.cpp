/*
 * Implements the rectangle helpers, the lookup from system colour to RGB, and the font, pen and
 * brush tools declared in the header. Every tool setter either goes through Update or ends in
 * Changed, so OnChange fires after a change of a value. Assign copies each field from a tool of
 * the same class and then notifies once; for any other source it falls back to the base Assign.
 * The font's point size is derived from Height at 96 dpi. A one-time static initializer registers
 * the published properties of the three tools, with their defaults, for the layout reader.
 */
#include "platform/gui/Graphics.h"

#include "platform/gui/Bitmap.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// ---- Points and rectangles ---------------------------------------------------

void InflateRect(TRect& r, std::int32_t dx, std::int32_t dy) {
  // Left and Top move by the negative amounts, so a positive dx widens the rectangle by 2*dx:
  // Rect(10, 10, 20, 20) with dx 2 and dy 0 becomes (8, 10, 22, 20).
  r.Left -= dx;
  r.Top -= dy;
  r.Right += dx;
  r.Bottom += dy;
}

void OffsetRect(TRect& r, std::int32_t dx, std::int32_t dy) {
  // Both edges on each axis move together, so width and height stay the same.
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
}

bool IntersectRect(TRect& dest, const TRect& a, const TRect& b) {
  // The overlap is the larger of the near edges and the smaller of the far ones: (0, 0, 10, 10)
  // and (5, 5, 20, 20) give (5, 5, 10, 10). Disjoint inputs give Right <= Left or Bottom <= Top. r
  // is built before dest is written, so dest may be one of the inputs.
  const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                std::min(a.Bottom, b.Bottom)};
  if (IsRectEmpty(r)) {
    // A non-overlap leaves the all-zero rectangle rather than the inverted one.
    dest = TRect{};
    return false;
  }
  dest = r;
  return true;
}

// ---- Colours -----------------------------------------------------------------

namespace {

constexpr TColor Hex(std::uint32_t rrggbb) {
  // Takes the colour as written, 0xRRGGBB, and reorders it through RGB, which keeps red in the low
  // byte: Hex(0x000080) puts 0x80 in bits 16-23, the blue byte.
  return RGB(static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
             static_cast<std::uint8_t>(rrggbb));
}

// The classic desktop scheme, by system colour index, so the owner-drawn
// look does not depend on the desktop theme.
constexpr TColor SystemColors[] = {
    Hex(0xC0C0C0), // scroll bar
    Hex(0x008080), // background
    Hex(0x000080), // active caption
    Hex(0x808080), // inactive caption
    Hex(0xC0C0C0), // menu
    Hex(0xFFFFFF), // window
    Hex(0x000000), // window frame
    Hex(0x000000), // menu text
    Hex(0x000000), // window text
    Hex(0xFFFFFF), // caption text
    Hex(0xC0C0C0), // active border
    Hex(0xC0C0C0), // inactive border
    Hex(0x808080), // application workspace
    Hex(0x000080), // highlight (selection)
    Hex(0xFFFFFF), // highlight text
    Hex(0xC0C0C0), // button face
    Hex(0x808080), // button shadow
    Hex(0x808080), // gray text
    Hex(0x000000), // button text
    Hex(0xC0C0C0), // inactive caption text
    Hex(0xFFFFFF), // button highlight
    Hex(0x000000), // 3D dark shadow
    Hex(0xC0C0C0), // 3D light
    Hex(0x000000), // info text
    Hex(0xFFFFE1), // info background
};

} // namespace

TColor ColorToRGB(TColor color) {
  // Only the system-colour tag in the top byte is resolved; a value with any other top byte comes
  // back as it was.
  if ((color & 0xFF000000u) != clSystemColor) return color;
  // The low 24 bits are the table index, so index 15 gives button face. An index past the 25
  // entries gives black instead of reading beyond the table.
  const TColor index = color & 0x00FFFFFFu;
  return index < std::size(SystemColors) ? SystemColors[index] : clBlack;
}

// ---- Drawing tools -------------------------------------------------------------

void TGraphicsObject::Changed() {
  // Every setter funnels into this. The sender passed is the tool itself, and nothing happens when
  // no handler is set.
  if (OnChange) OnChange(this);
}

namespace {

// -MulDiv(value, numerator, denominator) as the platform rounds it: half
// away from zero.
std::int32_t NegMulDiv(std::int32_t value, std::int32_t numerator, std::int32_t denominator) {
  // Multiplying in long double keeps value * numerator from overflowing 32 bits before the
  // division. lround rounds halves away from zero, and the sign is flipped after that.
  const long double exact = static_cast<long double>(value) * numerator / denominator;
  return -static_cast<std::int32_t>(std::lround(static_cast<double>(exact)));
}

// Pairs a face name as the layouts write it with the installed face used in its place.
struct TFaceAlias {
  const char* Name;
  const char* Face;
};

// Metric-compatible stand-ins for the faces the layouts name. The small
// bitmap face has no twin; a narrow sans keeps its captions short.
constexpr TFaceAlias FaceAliases[] = {
    {"Arial", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Small Fonts", "Liberation Sans Narrow"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
};

} // namespace

std::string MapFontName(std::string_view name) {
  // The search is linear and ignores case through SameText, and the first matching entry wins. An
  // unknown or empty name comes back as a copy of the input.
  for (const TFaceAlias& alias : FaceAliases)
    if (SameText(alias.Name, name)) return alias.Face;
  return std::string(name);
}

void TFont::Assign(TPersistent* source) {
  auto* font = dynamic_cast<TFont*>(source);
  // A source that is not a TFont goes to the base Assign. The fields are copied directly rather
  // than through the setters, so OnChange fires once, even when nothing differed.
  if (!font) return TGraphicsObject::Assign(source);
  FName = font->FName;
  FHeight = font->FHeight;
  FStyle = font->FStyle;
  FColor = font->FColor;
  FPitch = font->FPitch;
  FOrientation = font->FOrientation;
  Changed();
}

void TFont::SetName(const std::string& value) {
  // An empty name is ignored, so a set name is never replaced by "". An unchanged name fires no
  // event.
  if (value.empty() || value == FName) return;
  FName = value;
  Changed();
}

// Converts pixels to points: Height -11 gives -(-11 * 72 / 96) = 8.25, which rounds to 8. A
// positive (cell) height gives a negative size.
std::int32_t TFont::Size() const { return NegMulDiv(FHeight, 72, ScreenPixelsPerInch); }

// Size 8 gives Height -(8 * 96 / 72) = -10.67, which rounds to -11. The change goes through
// SetHeight, so OnChange fires only when the rounded height differs.
void TFont::SetSize(std::int32_t value) { SetHeight(NegMulDiv(value, ScreenPixelsPerInch, 72)); }

void TFont::SetHeight(std::int32_t value) { Update(FHeight, value); }

void TFont::SetStyle(TFontStyles value) { Update(FStyle, value); }

void TFont::SetColor(TColor value) { Update(FColor, value); }

void TFont::SetPitch(TFontPitch value) { Update(FPitch, value); }

void TFont::SetOrientation(std::int32_t value) { Update(FOrientation, value); }

void TPen::Assign(TPersistent* source) {
  auto* pen = dynamic_cast<TPen*>(source);
  // Same scheme as TFont::Assign: a non-pen source goes to the base class, and there is one
  // notification after all four fields are copied.
  if (!pen) return TGraphicsObject::Assign(source);
  FColor = pen->FColor;
  FMode = pen->FMode;
  FStyle = pen->FStyle;
  FWidth = pen->FWidth;
  Changed();
}

void TPen::SetColor(TColor value) { Update(FColor, value); }

void TPen::SetMode(TPenMode value) { Update(FMode, value); }

void TPen::SetStyle(TPenStyle value) { Update(FStyle, value); }

void TPen::SetWidth(std::int32_t value) { Update(FWidth, value); }

TBrush::TBrush() = default;
TBrush::~TBrush() = default;

void TBrush::Assign(TPersistent* source) {
  auto* brush = dynamic_cast<TBrush*>(source);
  if (!brush) return TGraphicsObject::Assign(source);
  FColor = brush->FColor;
  FStyle = brush->FStyle;
  // The old pattern is dropped first, so a source with no bitmap leaves this brush with none. A
  // source's bitmap is deep-copied into a new TBitmap, so each brush owns its own pattern.
  FBitmap.reset();
  if (brush->FBitmap) {
    FBitmap = std::make_unique<TBitmap>();
    FBitmap->Assign(brush->FBitmap.get());
  }
  Changed();
}

void TBrush::SetColor(TColor value) { Update(FColor, value); }

void TBrush::SetStyle(TBrushStyle value) { Update(FStyle, value); }

void TBrush::SetBitmap(TBitmap* value) {
  // A null or empty bitmap means clear. When nothing was set there is no change and no event.
  if (!value || value->Empty()) {
    if (!FBitmap) return;
    FBitmap.reset();
  } else {
    // The copy is complete before FBitmap is replaced, so passing this brush's own Bitmap() still
    // copies from a live object.
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(value);
    FBitmap = std::move(copy);
  }
  Changed();
}

namespace {

// Runs once during static initialization; the flag itself is never read. The colour idents are
// registered in the same step, ahead of the classes.
const bool registered = [] {
  RegisterColorIdents();
  RegisterClassInfo<TFont, TPersistent>("TFont")
      .Color("Color", &TFont::Color, &TFont::SetColor)
      .Integer("Height", &TFont::Height, &TFont::SetHeight)
      .String("Name", &TFont::Name, &TFont::SetName)
      .Integer("Orientation", &TFont::Orientation, &TFont::SetOrientation, 0)
      .Enum("Pitch", &TFont::Pitch, &TFont::SetPitch, FontPitchNames, fpDefault)
      // Height is what is written; Size is another view of it.
      .Integer("Size", &TFont::Size, &TFont::SetSize)
      .Stored(false)
      .Set("Style", &TFont::Style, &TFont::SetStyle, FontStyleNames, TFontStyles{});
  // The defaults listed for the pen match TPen's field initializers.
  RegisterClassInfo<TPen, TPersistent>("TPen")
      .Color("Color", &TPen::Color, &TPen::SetColor, clBlack)
      .Enum("Mode", &TPen::Mode, &TPen::SetMode, PenModeNames, pmCopy)
      .Enum("Style", &TPen::Style, &TPen::SetStyle, PenStyleNames, psSolid)
      .Integer("Width", &TPen::Width, &TPen::SetWidth, 1);
  // The brush defaults, clWhite and bsSolid, match TBrush's field initializers.
  RegisterClassInfo<TBrush, TPersistent>("TBrush")
      .Color("Color", &TBrush::Color, &TBrush::SetColor, clWhite)
      .Enum("Style", &TBrush::Style, &TBrush::SetStyle, BrushStyleNames, bsSolid);
  return true;
}();

} // namespace
