#include "tools/bitmaps/LedStrips.h"

#include "tools/bitmaps/Bmp4.h"

#include <array>

namespace bitmaps {

namespace {

// Segments a..g as bits 0..6: a top, b top right, c bottom right, d bottom,
// e bottom left, f top left, g middle.
constexpr std::array<std::uint8_t, 10> DigitSegments = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                        0x6D, 0x7D, 0x07, 0x7F, 0x6F};
// The sign marks as bits: period, colon, minus.
constexpr std::uint8_t MarkPeriod = 1;
constexpr std::uint8_t MarkColon = 2;
constexpr std::uint8_t MarkMinus = 4;

// The geometry of one cell: the rightmost column stays dark as the gap
// to the next digit; segments are t pixels thick.
struct TCellGeometry {
  std::int32_t Width;  // drawn width (cell width less the gap)
  std::int32_t Height;
  std::int32_t T;
  std::int32_t MidTop; // first row of the middle segment

  TCellGeometry(std::int32_t cellWidth, std::int32_t cellHeight)
      : Width(cellWidth - 1), Height(cellHeight), T(cellWidth - 1 >= 10 ? (cellWidth - 1) / 5 : 1),
        MidTop((cellHeight - T) / 2) {}

  TBox Segment(std::int32_t s, std::int32_t x0) const {
    const std::int32_t l = x0;
    const std::int32_t r = x0 + Width;
    switch (s) {
      case 0: return {l + T, 0, r - T, T};
      case 1: return {r - T, T, r, MidTop};
      case 2: return {r - T, MidTop + T, r, Height - T};
      case 3: return {l + T, Height - T, r - T, Height};
      case 4: return {l, MidTop + T, l + T, Height - T};
      case 5: return {l, T, l + T, MidTop};
      default: return {l + T, MidTop, r - T, MidTop + T};
    }
  }

  // A square dot of t pixels centred across, with its top at row y.
  TBox Dot(std::int32_t x0, std::int32_t y) const {
    const std::int32_t left = x0 + (Width - T) / 2;
    return {left, y, left + T, y + T};
  }
};

void DrawDigitCell(TPixels& pixels, const TCellGeometry& g, std::int32_t x0, std::int32_t digit) {
  const std::uint8_t lit = digit < 0 ? 0 : DigitSegments[static_cast<std::size_t>(digit)];
  for (std::int32_t s = 0; s < 7; ++s) pixels.Fill(g.Segment(s, x0), (lit >> s) & 1 ? White : Silver);
}

void DrawSignCell(TPixels& pixels, const TCellGeometry& g, std::int32_t x0, std::uint8_t lit) {
  const std::int32_t upper = g.Height / 4 - g.T / 2;
  const std::int32_t lower = g.Height * 3 / 4 - g.T / 2;
  pixels.Fill(g.Dot(x0, g.Height - g.T), lit & MarkPeriod ? White : Silver);
  pixels.Fill(g.Dot(x0, upper), lit & MarkColon ? White : Silver);
  pixels.Fill(g.Dot(x0, lower), lit & MarkColon ? White : Silver);
  pixels.Fill(g.Segment(6, x0), lit & MarkMinus ? White : Silver);
}

} // namespace

std::vector<TStripLayout> StripLayouts() {
  struct TSize {
    const char* Suffix;
    std::int32_t W, H;
  };
  static constexpr TSize Sizes[] = {{"06X07", 4, 7},   {"07X11", 5, 9},   {"08X13", 7, 13},  {"11X19", 9, 19},
                                    {"13X20", 11, 20}, {"13X21", 11, 21}, {"15X24", 13, 24}, {"15X25", 13, 25},
                                    {"17X29", 15, 29}, {"18X25", 15, 23}, {"19X33", 17, 33}, {"21X37", 19, 37},
                                    {"23X41", 21, 41}};
  std::vector<TStripLayout> strips;
  for (const TSize& s : Sizes) {
    strips.push_back({std::string("LCD_") + s.Suffix, s.W, s.H, false});
    strips.push_back({std::string("LCDS_") + s.Suffix, s.W, s.H, true});
  }
  return strips;
}

std::string MakeStripBmp(const TStripLayout& strip) {
  const std::int32_t cells = strip.Signs ? 4 : 11;
  TPixels pixels(strip.CellWidth * cells, strip.CellHeight);
  const TCellGeometry geometry(strip.CellWidth, strip.CellHeight);
  for (std::int32_t i = 0; i < cells; ++i) {
    const std::int32_t x0 = i * strip.CellWidth;
    if (strip.Signs)
      DrawSignCell(pixels, geometry, x0, i == 0 ? 0 : static_cast<std::uint8_t>(1 << (i - 1)));
    else
      DrawDigitCell(pixels, geometry, x0, i - 1);
  }
  return EncodeBmp4(pixels);
}

} // namespace bitmaps
