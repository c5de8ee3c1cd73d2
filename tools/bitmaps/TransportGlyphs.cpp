#include "tools/bitmaps/TransportGlyphs.h"

#include <cstdlib>

namespace bitmaps {

namespace {

// A triangle pointing right (or left): its flat side at column side, its
// point halfHeight columns away, its rows centreY - halfHeight to
// centreY + halfHeight, each as long as its distance from the tip allows.
void Triangle(TPixels& pixels, std::int32_t side, std::int32_t centreY, std::int32_t halfHeight, bool right) {
  for (std::int32_t y = centreY - halfHeight; y <= centreY + halfHeight; ++y) {
    const std::int32_t length = halfHeight + 1 - std::abs(y - centreY);
    if (right)
      pixels.Fill({side, y, side + length, y + 1}, Black);
    else
      pixels.Fill({side - length + 1, y, side + 1, y + 1}, Black);
  }
}

// The outline of the rectangle left, top to right, bottom (exclusive), 2 wide.
void Frame(TPixels& pixels, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  pixels.Fill({left, top, right, top + 2}, Black);
  pixels.Fill({left, bottom - 2, right, bottom}, Black);
  pixels.Fill({left, top, left + 2, bottom}, Black);
  pixels.Fill({right - 2, top, right, bottom}, Black);
}

} // namespace

std::vector<TTransportGlyph> TransportGlyphs() {
  using enum TTransportSign;
  return {{"BTN_PLAY", Play}, {"BTN_PAUSE", Pause}, {"BTN_STOP", Stop}, {"BTN_NEXT", Next}, {"BTN_PREV", Previous},
          {"BTN_FULL", Full},  {"BTN_SMALL", Small}};
}

TPixels DrawTransportGlyph(TTransportSign sign) {
  TPixels pixels(TransportCell, TransportCell);
  pixels.Fill({0, 0, TransportCell, TransportCell}, Fuchsia);
  switch (sign) {
    case TTransportSign::Play: Triangle(pixels, 5, 8, 6, true); break;
    case TTransportSign::Pause:
      pixels.Fill({4, 3, 7, 14}, Black);
      pixels.Fill({9, 3, 12, 14}, Black);
      break;
    case TTransportSign::Stop: pixels.Fill({4, 4, 12, 12}, Black); break;
    // A column left open between the point and the bar.
    case TTransportSign::Next:
      Triangle(pixels, 3, 8, 5, true);
      pixels.Fill({10, 3, 12, 14}, Black);
      break;
    case TTransportSign::Previous:
      Triangle(pixels, 12, 8, 5, false);
      pixels.Fill({4, 3, 6, 14}, Black);
      break;
    // Corners only, reaching to the cell's edges: "as large as it goes".
    case TTransportSign::Full:
      for (const bool right : {false, true})
        for (const bool bottom : {false, true}) {
          const std::int32_t x = right ? 10 : 1;
          const std::int32_t y = bottom ? 10 : 1;
          pixels.Fill({x, bottom ? 13 : 1, x + 5, bottom ? 15 : 3}, Black);
          pixels.Fill({right ? 13 : 1, y, right ? 15 : 3, y + 5}, Black);
        }
      break;
    case TTransportSign::Small: Frame(pixels, 5, 5, 11, 11); break;
  }
  return pixels;
}

std::string MakeTransportGlyphBmp(TTransportSign sign) { return EncodeBmp4(DrawTransportGlyph(sign)); }

} // namespace bitmaps
