/*
 * Draws seven-segment digit strips and sign strips into a grid of palette indexes and writes each
 * as an uncompressed 4-bit BMP. StripSpecs lists the names and cell sizes. MakeStripBmp lays the
 * cells out left to right: TCellGeometry places the segments and dots, DrawDigitCell and
 * DrawSignCell paint them white or silver, and EncodeBmp4 writes the bytes. Pixels start black, so
 * anything left unpainted is background. The output depends only on the spec, so running it again
 * gives the same bytes.
 */
#include "tools/ledstrips/LedStrips.h"

#include <array>

namespace ledstrips {

namespace {

// Palette indexes of the standard 16-colour table below.
constexpr std::uint8_t Black = 0;
// Index 7 of StandardColors is 0xC0C0C0, the colour of unlit segments.
constexpr std::uint8_t Silver = 7;
constexpr std::uint8_t White = 15;

// Each entry is written as 0xRRGGBB, and EncodeBmp4 reverses it into the blue, green, red, zero
// order of a BMP palette entry.
constexpr std::array<std::uint32_t, 16> StandardColors = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF}; // 0xRRGGBB

// Segments a..g as bits 0..6: a top, b top right, c bottom right, d bottom,
// e bottom left, f top left, g middle.
constexpr std::array<std::uint8_t, 10> DigitSegments = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                        0x6D, 0x7D, 0x07, 0x7F, 0x6F};
// The sign marks as bits: period, colon, minus.
constexpr std::uint8_t MarkPeriod = 1;
// MakeStripBmp gives sign cell i (i ≥ 1) the mark 1 << (i - 1), so these values must stay 1, 2 and
// 4 for cells 1 to 3 to show the period, colon and minus in that order.
constexpr std::uint8_t MarkColon = 2;
constexpr std::uint8_t MarkMinus = 4;

struct TBox {
  // Boxes are half-open, so Right == Left or Bottom == Top is an empty box.
  std::int32_t Left, Top, Right, Bottom; // right and bottom exclusive
};

class TPixels {
public:
  // Every pixel starts as Black, so the gap column and the space between segments stay background.
  // The size is multiplied in int32 before the cast.
  TPixels(std::int32_t width, std::int32_t height)
      : FWidth(width), FHeight(height), FData(static_cast<std::size_t>(width * height), Black) {}

  // Each pixel is clipped to the grid, so a box partly or fully outside it writes only the pixels
  // inside, or none.
  void Fill(const TBox& box, std::uint8_t index) {
    for (std::int32_t y = box.Top; y < box.Bottom; ++y)
      for (std::int32_t x = box.Left; x < box.Right; ++x)
        if (x >= 0 && x < FWidth && y >= 0 && y < FHeight)
          FData[static_cast<std::size_t>(y * FWidth + x)] = index;
  }
  // At has no bounds check, so x and y must lie inside the grid; EncodeBmp4 loops only over Width
  // and Height.
  std::uint8_t At(std::int32_t x, std::int32_t y) const { return FData[static_cast<std::size_t>(y * FWidth + x)]; }
  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }

private:
  std::int32_t FWidth;
  std::int32_t FHeight;
  std::vector<std::uint8_t> FData;
};

// The geometry of one cell: the rightmost column stays dark as the gap
// to the next digit; segments are t pixels thick.
struct TCellGeometry {
  std::int32_t Width;  // drawn width (cell width less the gap)
  std::int32_t Height;
  // Thickness is 1 unless the drawn width is at least 10, and then it is width / 5. A cell 11 wide
  // gives width 10 and T = 2; a cell 21 wide gives T = 4; a cell 9 wide gives T = 1.
  std::int32_t T;
  // The middle bar is centred vertically: height 21 with T 2 gives MidTop 9, so the bar covers
  // rows 9 and 10.
  std::int32_t MidTop; // first row of the middle segment

  TCellGeometry(std::int32_t cellWidth, std::int32_t cellHeight)
      : Width(cellWidth - 1), Height(cellHeight), T(cellWidth - 1 >= 10 ? (cellWidth - 1) / 5 : 1),
        MidTop((cellHeight - T) / 2) {}

  // Horizontal bars are inset by T at both ends, and vertical bars lie between the rows of the
  // horizontal ones, so no two segments share a pixel. For width 10, T 2 and x0 0, segment a
  // covers columns 2 to 7 and rows 0 to 1, and segment b covers columns 8 to 9 and rows 2 to 8.
  // Any s outside 0 to 5 gives the middle bar.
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
    // For width 10 and T 2, left is x0 + 4, so the dot covers columns 4 and 5.
    const std::int32_t left = x0 + (Width - T) / 2;
    return {left, y, left + T, y + T};
  }
};

// Digit must be -1 to 9, and -1 leaves every segment unlit. All seven segments are always painted,
// either white or silver.
void DrawDigitCell(TPixels& pixels, const TCellGeometry& g, std::int32_t x0, std::int32_t digit) {
  const std::uint8_t lit = digit < 0 ? 0 : DigitSegments[static_cast<std::size_t>(digit)];
  for (std::int32_t s = 0; s < 7; ++s) pixels.Fill(g.Segment(s, x0), (lit >> s) & 1 ? White : Silver);
}

// The colon dots are centred near a quarter and three quarters of the height: height 21 with T 2
// gives rows 4 and 14. The period sits on the bottom T rows, and the minus reuses the middle bar.
void DrawSignCell(TPixels& pixels, const TCellGeometry& g, std::int32_t x0, std::uint8_t lit) {
  const std::int32_t upper = g.Height / 4 - g.T / 2;
  const std::int32_t lower = g.Height * 3 / 4 - g.T / 2;
  pixels.Fill(g.Dot(x0, g.Height - g.T), lit & MarkPeriod ? White : Silver);
  pixels.Fill(g.Dot(x0, upper), lit & MarkColon ? White : Silver);
  pixels.Fill(g.Dot(x0, lower), lit & MarkColon ? White : Silver);
  pixels.Fill(g.Segment(6, x0), lit & MarkMinus ? White : Silver);
}

// Writes the low byte first: 0x12345678 over 4 bytes gives 78 56 34 12.
void PutLE(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string EncodeBmp4(const TPixels& pixels) {
  // Two pixels per byte, rounded up, then padded to a multiple of 4. A width of 44 needs 22 bytes,
  // padded to 24.
  const std::uint32_t rowBytes = static_cast<std::uint32_t>(((pixels.Width() + 1) / 2 + 3) / 4 * 4);
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(pixels.Height());
  // A 14-byte file header, a 40-byte info header and 16 palette entries of 4 bytes each add up to
  // 118.
  const std::uint32_t offset = 14 + 40 + 16 * 4;
  std::string out;
  out += "BM";
  PutLE(out, offset + imageBytes, 4);
  PutLE(out, 0, 4);
  PutLE(out, offset, 4);
  PutLE(out, 40, 4);
  PutLE(out, static_cast<std::uint32_t>(pixels.Width()), 4);
  // A positive height marks the rows as stored bottom-up, which the loop below follows.
  PutLE(out, static_cast<std::uint32_t>(pixels.Height()), 4);
  PutLE(out, 1, 2);
  PutLE(out, 4, 2);
  PutLE(out, 0, 4); // no compression
  PutLE(out, imageBytes, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  PutLE(out, 16, 4);
  PutLE(out, 0, 4);
  for (const std::uint32_t rgb : StandardColors) {
    out.push_back(static_cast<char>(rgb & 0xFF));
    out.push_back(static_cast<char>((rgb >> 8) & 0xFF));
    out.push_back(static_cast<char>((rgb >> 16) & 0xFF));
    out.push_back(0);
  }
  for (std::int32_t y = pixels.Height() - 1; y >= 0; --y) {
    // The row starts zeroed, so its padding bytes and the unused low nibble after an odd width
    // stay 0.
    std::string row(rowBytes, '\0');
    for (std::int32_t x = 0; x < pixels.Width(); ++x) {
      const std::uint8_t nibble = pixels.At(x, y);
      char& byte = row[static_cast<std::size_t>(x / 2)];
      // The even (left) pixel goes in the high nibble. Indexes never exceed 15, so the two nibbles
      // do not overlap.
      byte = static_cast<char>(static_cast<std::uint8_t>(byte) | (x % 2 == 0 ? nibble << 4 : nibble));
    }
    out += row;
  }
  return out;
}

} // namespace

// Two specs are made per size, digit first and then sign, for 26 in all. The suffix is used only
// in the name; the cells are drawn at W × H, so "13X21" is drawn 11 × 21.
std::vector<TStripSpec> StripSpecs() {
  struct TSize {
    const char* Suffix;
    std::int32_t W, H;
  };
  static constexpr TSize Sizes[] = {{"06X07", 4, 7},   {"07X11", 5, 9},   {"08X13", 7, 13},  {"11X19", 9, 19},
                                    {"13X20", 11, 20}, {"13X21", 11, 21}, {"15X24", 13, 24}, {"15X25", 13, 25},
                                    {"17X29", 15, 29}, {"18X25", 15, 23}, {"19X33", 17, 33}, {"21X37", 19, 37},
                                    {"23X41", 21, 41}};
  std::vector<TStripSpec> specs;
  for (const TSize& s : Sizes) {
    specs.push_back({std::string("LCD_") + s.Suffix, s.W, s.H, false});
    specs.push_back({std::string("LCDS_") + s.Suffix, s.W, s.H, true});
  }
  return specs;
}

// In a digit strip, cell 0 is blank and cell i shows digit i - 1. In a sign strip, cell 0 lights
// nothing. Strip width is CellWidth × cells, so an 11-wide digit strip is 121 pixels.
std::string MakeStripBmp(const TStripSpec& spec) {
  const std::int32_t cells = spec.Signs ? 4 : 11;
  TPixels pixels(spec.CellWidth * cells, spec.CellHeight);
  const TCellGeometry geometry(spec.CellWidth, spec.CellHeight);
  for (std::int32_t i = 0; i < cells; ++i) {
    const std::int32_t x0 = i * spec.CellWidth;
    if (spec.Signs)
      DrawSignCell(pixels, geometry, x0, i == 0 ? 0 : static_cast<std::uint8_t>(1 << (i - 1)));
    else
      DrawDigitCell(pixels, geometry, x0, i - 1);
  }
  return EncodeBmp4(pixels);
}

} // namespace ledstrips
