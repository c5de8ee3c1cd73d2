#pragma once
// The seven-segment strips the LED digits copy their cells from, drawn by
// rule so that they can be made again byte for byte: 4-bit BMP files with
// the sixteen standard colours, lit segments white, unlit segments silver
// (192, 192, 192), background black. A digit strip holds 11 cells (no
// segment lit, then 0 to 9), a sign strip 4 (nothing lit, period, colon,
// minus).

#include <cstdint>
#include <string>
#include <vector>

namespace bitmaps {

struct TStripLayout {
  std::string Name;   // resource name, e.g. "LCD_13X21" or "LCDS_13X21"
  std::int32_t CellWidth;
  std::int32_t CellHeight;
  bool Signs;         // a sign strip (4 cells) rather than a digit strip (11)
};

// Every strip the digits use: a digit and a sign strip per size.
std::vector<TStripLayout> StripLayouts();

// The BMP file of one strip.
std::string MakeStripBmp(const TStripLayout& strip);

} // namespace bitmaps
