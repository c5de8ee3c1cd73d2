#include "tools/bitmaps/DragCursors.h"

#include <array>
#include <string_view>

namespace bitmaps {

namespace {

// The pictures, drawn here so that a review sees them: '.' leaves what is
// below; k black, w white, n navy.
constexpr std::array<std::string_view, 17> ArrowGlyph = {
    "k..........",
    "kk.........",
    "kwk........",
    "kwwk.......",
    "kwwwk......",
    "kwwwwk.....",
    "kwwwwwk....",
    "kwwwwwwk...",
    "kwwwwwwwk..",
    "kwwwwwwwwk.",
    "kwwwwwkkkkk",
    "kwwkwwk....",
    "kwk.kwwk...",
    "kk..kwwk...",
    "k....kwwk..",
    ".....kwwk..",
    "......kk...",
};

constexpr std::array<std::string_view, 14> NoteGlyph = {
    "...nn...",
    "...nnn..",
    "...n.nn.",
    "...n..nn",
    "...n...n",
    "...n...n",
    "...n..n.",
    "...n....",
    "...n....",
    "...n....",
    ".nnn....",
    "nnnn....",
    "nnnn....",
    ".nn.....",
};

constexpr std::array<std::string_view, 14> JoinedNotesGlyph = {
    "...nnnnnnnnn",
    "...nnnnnnnnn",
    "...n.......n",
    "...n.......n",
    "...n.......n",
    "...n.......n",
    "...n.......n",
    "...n.......n",
    "...n.......n",
    "...n.......n",
    ".nnn.....nnn",
    "nnnn....nnnn",
    "nnnn....nnnn",
    ".nn......nn.",
};

std::uint8_t PictureColor(char c) {
  switch (c) {
    case 'k': return Black;
    case 'w': return White;
    default: return Navy;
  }
}

template <std::size_t Rows>
void Picture(TPixels& pixels, const std::array<std::string_view, Rows>& picture, std::int32_t left, std::int32_t top) {
  for (std::size_t row = 0; row < Rows; ++row)
    for (std::size_t col = 0; col < picture[row].size(); ++col)
      if (picture[row][col] != '.')
        pixels.Set(left + static_cast<std::int32_t>(col), top + static_cast<std::int32_t>(row),
                   PictureColor(picture[row][col]));
}

// A disc of radius 8 centred on the corner (cx, cy) between four pixels: a
// black rim, silver face with a white gleam at the upper left, a grey ring
// round the hole, and the hole see-through. Distances are in half pixels,
// so a pixel's centre lies on whole numbers.
void DrawDisc(TPixels& pixels, std::int32_t cx, std::int32_t cy) {
  constexpr std::int32_t Rim = 16, Face = 14, Ring = 7, Hole = 4;
  for (std::int32_t y = cy - 8; y < cy + 8; ++y)
    for (std::int32_t x = cx - 8; x < cx + 8; ++x) {
      const std::int32_t dx = 2 * (x - cx) + 1;
      const std::int32_t dy = 2 * (y - cy) + 1;
      const std::int32_t d2 = dx * dx + dy * dy;
      if (d2 > Rim * Rim) continue;
      std::uint8_t color = Black;
      if (d2 <= Hole * Hole)
        color = CursorClear;
      else if (d2 <= Ring * Ring)
        color = Gray;
      else if (d2 <= Face * Face)
        color = dx < 0 && dy < 0 && dx > 2 * dy && dy > 2 * dx ? White : Silver;
      pixels.Set(x, y, color);
    }
}

} // namespace

std::vector<TDragCursor> DragCursors() {
  using enum TCarried;
  return {{"NOTES", Note}, {"2NOTES", Notes}, {"1CD", Disc}, {"2CDS", Discs}};
}

TPixels DrawDragCursor(TCarried carried) {
  TPixels pixels(CursorSize, CursorSize);
  pixels.Fill({0, 0, CursorSize, CursorSize}, CursorClear);
  switch (carried) {
    case TCarried::Note: Picture(pixels, NoteGlyph, 16, 14); break;
    case TCarried::Notes: Picture(pixels, JoinedNotesGlyph, 14, 14); break;
    case TCarried::Disc: DrawDisc(pixels, 22, 22); break;
    case TCarried::Discs:
      DrawDisc(pixels, 19, 19);
      DrawDisc(pixels, 23, 23);
      break;
  }
  Picture(pixels, ArrowGlyph, 0, 0);
  return pixels;
}

std::string MakeDragCursorFile(TCarried carried) { return EncodeCur4(DrawDragCursor(carried), CursorClear, 0, 0); }

} // namespace bitmaps
