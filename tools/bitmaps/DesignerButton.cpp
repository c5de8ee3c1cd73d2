#include "tools/bitmaps/DesignerButton.h"

#include "tools/bitmaps/Bmp4.h"

#include <array>
#include <string_view>

namespace bitmaps {

namespace {

// Two link handles joined by a link line, as the designer draws them.
// '.' lets the button face show; k black, w white, r red.
constexpr std::array<std::string_view, 10> Glyph = {
    "kkk.......",
    "kwk.......",
    "kkkrrrr...",
    "......r...",
    "......r...",
    "......r...",
    "......r...",
    "......rkkk",
    ".......kwk",
    ".......kkk",
};

std::uint8_t GlyphColor(char c) {
  switch (c) {
    case 'k': return Black;
    case 'w': return White;
    default: return Red;
  }
}

// A raised face: light top and left edges, dark bottom and right edges,
// a black outer line below and right; pressed, the edges swap and the
// glyph sinks by one pixel.
void DrawCell(TPixels& pixels, std::int32_t x0, bool pressed) {
  const std::int32_t n = DesignerButtonCell;
  pixels.Fill({x0, 0, x0 + n, n}, Silver);
  const std::uint8_t light = pressed ? Black : White;
  const std::uint8_t shade = pressed ? White : Black;
  pixels.Fill({x0, 0, x0 + n, 1}, light);
  pixels.Fill({x0, 0, x0 + 1, n}, light);
  pixels.Fill({x0, n - 1, x0 + n, n}, shade);
  pixels.Fill({x0 + n - 1, 0, x0 + n, n}, shade);
  if (pressed) {
    pixels.Fill({x0 + 1, 1, x0 + n - 1, 2}, Gray);
    pixels.Fill({x0 + 1, 1, x0 + 2, n - 1}, Gray);
  } else {
    pixels.Fill({x0 + 1, n - 2, x0 + n - 1, n - 1}, Gray);
    pixels.Fill({x0 + n - 2, 1, x0 + n - 1, n - 1}, Gray);
  }
  const std::int32_t shift = pressed ? 1 : 0;
  for (std::size_t row = 0; row < Glyph.size(); ++row)
    for (std::size_t col = 0; col < Glyph[row].size(); ++col)
      if (Glyph[row][col] != '.')
        pixels.Set(x0 + 3 + static_cast<std::int32_t>(col) + shift, 3 + static_cast<std::int32_t>(row) + shift,
                   GlyphColor(Glyph[row][col]));
}

} // namespace

std::string MakeDesignerButtonBmp() {
  TPixels pixels(2 * DesignerButtonCell, DesignerButtonCell);
  DrawCell(pixels, 0, false);
  DrawCell(pixels, DesignerButtonCell, true);
  return EncodeBmp4(pixels);
}

} // namespace bitmaps
