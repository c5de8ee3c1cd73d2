#pragma once
// The glyphs of the player's transport buttons: one 16 x 16 cell each, a
// black sign on a Fuchsia background that the buttons make see-through.
//   "BTN_PLAY"  a triangle pointing right
//   "BTN_PAUSE" two upright bars
//   "BTN_STOP"  a square
//   "BTN_NEXT"  a triangle pointing right against a bar
//   "BTN_PREV"  the same, mirrored
//   "BTN_FULL"  a frame with its corners drawn out: the size button of a
//               normal window (to full screen)
//   "BTN_SMALL" a small frame: the size button of the full screen (back)

#include "tools/bitmaps/Bmp4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bitmaps {

constexpr std::int32_t TransportCell = 16;

enum class TTransportSign : std::uint8_t { Play, Pause, Stop, Next, Previous, Full, Small };

struct TTransportGlyph {
  std::string Name; // resource name
  TTransportSign Sign;
};

// The glyphs.
std::vector<TTransportGlyph> TransportGlyphs();

// The glyph's pixels and its BMP file.
TPixels DrawTransportGlyph(TTransportSign sign);
std::string MakeTransportGlyphBmp(TTransportSign sign);

} // namespace bitmaps
