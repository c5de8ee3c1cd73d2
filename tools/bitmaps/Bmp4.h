#pragma once
// A 16-colour picture and its BMP or cursor file, for the pictures we draw
// by rule and commit to resources/: the file must come out the same byte
// for byte each time, so the header and palette are fixed.

#include <cstdint>
#include <string>
#include <vector>

namespace bitmaps {

// Indexes of the standard 16-colour palette every file carries.
enum TColorIndex : std::uint8_t {
  Black = 0, Maroon = 1, Green = 2, Olive = 3, Navy = 4, Purple = 5, Teal = 6, Silver = 7,
  Gray = 8, Red = 9, Lime = 10, Yellow = 11, Blue = 12, Fuchsia = 13, Aqua = 14, White = 15
};

struct TBox {
  std::int32_t Left, Top, Right, Bottom; // right and bottom exclusive
};

// Palette indexes, row by row from the top; starts black.
class TPixels {
public:
  TPixels(std::int32_t width, std::int32_t height);

  // Fills the part of the box that lies inside the picture.
  void Fill(const TBox& box, std::uint8_t index);
  void Set(std::int32_t x, std::int32_t y, std::uint8_t index) { Fill({x, y, x + 1, y + 1}, index); }
  std::uint8_t At(std::int32_t x, std::int32_t y) const { return FData[static_cast<std::size_t>(y * FWidth + x)]; }
  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }

private:
  std::int32_t FWidth;
  std::int32_t FHeight;
  std::vector<std::uint8_t> FData;
};

// The uncompressed 4-bit BMP file of the picture.
std::string EncodeBmp4(const TPixels& pixels);
// A cursor file (.cur) of one 4-bit picture: the pixels of index
// transparent are see-through (its mask), the hot spot is (hotX, hotY).
std::string EncodeCur4(const TPixels& pixels, std::uint8_t transparent, std::int32_t hotX, std::int32_t hotY);

} // namespace bitmaps
