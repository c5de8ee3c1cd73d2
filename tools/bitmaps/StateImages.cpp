#include "tools/bitmaps/StateImages.h"

#include <array>
#include <string_view>

namespace bitmaps {

namespace {

// The marks, drawn here so that a review sees them: '.' leaves what is
// below; k black, l lime, and x the colour the mark is drawn in.
constexpr std::array<std::string_view, 7> TickGlyph = {
    "......x",
    ".....xx",
    "x...xxx",
    "xx.xxx.",
    "xxxxx..",
    ".xxx...",
    "..x....",
};

constexpr std::array<std::string_view, 8> CrossGlyph = {
    "xx....xx",
    "xxx..xxx",
    ".xxxxxx.",
    "..xxxx..",
    "..xxxx..",
    ".xxxxxx.",
    "xxx..xxx",
    "xx....xx",
};

constexpr std::array<std::string_view, 6> DotGlyph = {
    ".xxxx.",
    "xxxxxx",
    "xxxxxx",
    "xxxxxx",
    "xxxxxx",
    ".xxxx.",
};

constexpr std::array<std::string_view, 13> PlayGlyph = {
    "k......",
    "kk.....",
    "klk....",
    "kllk...",
    "klllk..",
    "kllllk.",
    "klllllk",
    "kllllk.",
    "klllk..",
    "kllk...",
    "klk....",
    "kk.....",
    "k......",
};

// The box: a black frame from 2 to 13, its inside 3..12 (10 x 10).
constexpr std::int32_t BoxOuter = 2;
constexpr std::int32_t BoxInner = 3;
constexpr std::int32_t BoxInside = 10;

// One cell of the strip, drawn in its own coordinates.
class TCell {
public:
  TCell(TPixels& pixels, std::int32_t x0) : FPixels(pixels), FX0(x0) {}

  void Fill(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, std::uint8_t color) {
    FPixels.Fill({FX0 + left, top, FX0 + right, bottom}, color);
  }

  template <std::size_t Rows>
  void Glyph(const std::array<std::string_view, Rows>& glyph, std::int32_t left, std::int32_t top,
             std::uint8_t color) {
    for (std::size_t row = 0; row < Rows; ++row)
      for (std::size_t col = 0; col < glyph[row].size(); ++col) {
        const char c = glyph[row][col];
        if (c == '.') continue;
        std::uint8_t index = color;
        if (c == 'k') index = Black;
        if (c == 'l') index = Lime;
        FPixels.Set(FX0 + left + static_cast<std::int32_t>(col), top + static_cast<std::int32_t>(row), index);
      }
  }

  // The framed box, its inside in one colour.
  void Box(std::uint8_t inside) {
    Fill(BoxOuter, BoxOuter, StateCell - BoxOuter, StateCell - BoxOuter, Black);
    Fill(BoxInner, BoxInner, BoxInner + BoxInside, BoxInner + BoxInside, inside);
  }

  // The box filled from the bottom: step 1 to 7 of 8 eighths, rounded, so
  // each step is higher than the one before and none is full.
  void ShareBox(std::int32_t step) {
    Box(White);
    const std::int32_t rows = (step * BoxInside + 4) / 8;
    Fill(BoxInner, BoxInner + BoxInside - rows, BoxInner + BoxInside, BoxInner + BoxInside, Green);
  }

private:
  TPixels& FPixels;
  std::int32_t FX0;
};

void DrawPicture(TCell& cell, TStatePicture picture) {
  switch (picture) {
    case TStatePicture::Blank: break;
    case TStatePicture::EmptyBox: cell.Box(White); break;
    case TStatePicture::FullBox:
      cell.Box(Green);
      cell.Glyph(TickGlyph, 4, 5, White);
      break;
    case TStatePicture::CrossedBox:
      cell.Box(Silver);
      cell.Glyph(CrossGlyph, 4, 4, Red);
      break;
    case TStatePicture::Dot: cell.Glyph(DotGlyph, 5, 5, Navy); break;
    case TStatePicture::Tick: cell.Glyph(TickGlyph, 4, 5, Gray); break;
    case TStatePicture::Play: cell.Glyph(PlayGlyph, 5, 2, Black); break;
    case TStatePicture::Cross: cell.Glyph(CrossGlyph, 4, 4, Red); break;
    default:
      cell.ShareBox(static_cast<std::int32_t>(picture) - static_cast<std::int32_t>(TStatePicture::Share1) + 1);
      break;
  }
}

} // namespace

std::vector<TStateStripLayout> StateStripLayouts() {
  using enum TStatePicture;
  return {
      {"LIBRARYSTATES", {EmptyBox, FullBox, Share1, Share2, Share3, Share4, Share5, Share6, Share7}},
      {"TRACKSTATES", {EmptyBox, FullBox, Blank, CrossedBox}},
      {"PLAYLISTSTATES", {Dot, Tick, Play, Blank, Cross}},
  };
}

TPixels DrawStateStrip(const TStateStripLayout& strip) {
  TPixels pixels(StateCell * static_cast<std::int32_t>(strip.Cells.size()), StateCell);
  pixels.Fill({0, 0, pixels.Width(), pixels.Height()}, Fuchsia);
  for (std::size_t i = 0; i < strip.Cells.size(); ++i) {
    TCell cell(pixels, StateCell * static_cast<std::int32_t>(i));
    DrawPicture(cell, strip.Cells[i]);
  }
  return pixels;
}

std::string MakeStateStripBmp(const TStateStripLayout& strip) { return EncodeBmp4(DrawStateStrip(strip)); }

} // namespace bitmaps
