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

} // namespace

std::vector<TTransportGlyph> TransportGlyphs() {
  using enum TTransportSign;
  return {{"BTN_PLAY", Play}, {"BTN_PAUSE", Pause}, {"BTN_STOP", Stop}, {"BTN_NEXT", Next}, {"BTN_PREV", Previous}};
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
  }
  return pixels;
}

std::string MakeTransportGlyphBmp(TTransportSign sign) { return EncodeBmp4(DrawTransportGlyph(sign)); }

} // namespace bitmaps
