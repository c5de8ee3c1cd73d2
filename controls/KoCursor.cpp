/*
 * Builds the library's 31 mouse cursors at run time from text pictures and puts them into the
 * screen's cursor list when the GUI starts. Each cursor number selects a base shape and a corner
 * badge from CursorDefs. LoadKoCursor turns the shape's rows into colours, paints the badge over
 * the bottom-right corner, copies the result into a 24-bit bitmap whose fuchsia pixels are
 * see-through, and creates a cursor with the shape's hot spot. RegisterKoCursors loops over the
 * numbers, and a static initialiser hands it to the GUI start-up routines.
 */
#include "controls/KoCursor.h"

#include "platform/gui/Bitmap.h"
#include "platform/gui/Forms.h"

#include <array>
#include <string_view>
#include <vector>

namespace {

// Cursor pictures are 16 x 16: '#' black, '+' white, '.' see-through.
constexpr std::int32_t CursorSize = 16;
using TPattern = std::array<std::string_view, CursorSize>;

// One picture: sixteen rows of sixteen pattern characters, plus the hot spot that becomes the
// cursor's click point, counted from the top-left pixel.
struct TShape {
  TPattern Rows;
  std::int32_t HotX;
  std::int32_t HotY;
};

// Hot spot (0, 0) puts the click point on the top-left pixel of the picture.
constexpr TShape Arrow{{"#...............", "##..............", "#+#.............", "#++#............",
                        "#+++#...........", "#++++#..........", "#+++++#.........", "#++++++#........",
                        "#+++++++#.......", "#++++++++#......", "#+++++#####.....", "#++#++#.........",
                        "#+#.#++#........", "##...#++#.......", "#....#++#.......", "......##........"},
                       0,
                       0};

// Hot spot (5, 0): column 5 of the top row.
constexpr TShape Hand{{".....##.........", "....#++#........", "....#++#........", "....#++#........",
                       "....#++###......", "....#++#++###...", "....#++#++#++##.", ".##.#++#++#++#+#",
                       "#++##++++++++#+#", "#+++#++++++++++#", ".#++++++++++++#.", "..#+++++++++++#.",
                       "..#++++++++++#..", "...#+++++++++#..", "....#+++++++#...", "....#########..."},
                      5,
                      0};

// A vertical line dragged sideways.
constexpr TShape SplitH{{"......#..#......", "......#..#......", "......#..#......", "....#.#..#.#....",
                         "...##.#..#.##...", "..#+###..###+#..", ".#++++#..#++++#.", "#+++++#..#+++++#",
                         ".#++++#..#++++#.", "..#+###..###+#..", "...##.#..#.##...", "....#.#..#.#....",
                         "......#..#......", "......#..#......", "......#..#......", "................"},
                        7,
                        7};

// A horizontal line dragged up or down.
constexpr TShape SplitV{{".......#........", "......#+#.......", ".....#+++#......", "....#+++++#.....",
                         "...#########....", "......#+#.......", "################", "................",
                         "................", "################", "......#+#.......", "...#########....",
                         "....#+++++#.....", ".....#+++#......", "......#+#.......", ".......#........"},
                        7,
                        7};

// The shapes with hot spot (7, 7) click at a pixel near the centre of the 16 x 16 picture.
constexpr TShape Cross{{".......#........", ".......#........", ".......#........", ".......#........",
                        ".......#........", ".......#........", "................", "######...######.",
                        "................", ".......#........", ".......#........", ".......#........",
                        ".......#........", ".......#........", ".......#........", "................"},
                       7,
                       7};

constexpr TShape Move{{".......#........", "......#+#.......", ".....#+++#......", "....###+###.....",
                       "...#..#+#..#....", "..##..#+#..##...", ".#+####+####+#..", "#+++++++++++++#.",
                       ".#+####+####+#..", "..##..#+#..##...", "...#..#+#..#....", "....###+###.....",
                       ".....#+++#......", "......#+#.......", ".......#........", "................"},
                      7,
                      7};

// Compile-time check used by the static_assert below: each row holds exactly CursorSize characters
// from the three-character alphabet, and the hot spot lies inside the picture.
constexpr bool ValidShape(const TShape& shape) {
  for (std::string_view row : shape.Rows) {
    if (row.size() != CursorSize) return false;
    for (char c : row)
      if (c != '#' && c != '+' && c != '.') return false;
  }
  return shape.HotX >= 0 && shape.HotX < CursorSize && shape.HotY >= 0 && shape.HotY < CursorSize;
}
// A mistyped row or hot spot therefore fails the build instead of misdrawing or misreading the
// pixel buffer at run time.
static_assert(ValidShape(Arrow) && ValidShape(Hand) && ValidShape(SplitH) && ValidShape(SplitV) &&
              ValidShape(Cross) && ValidShape(Move));

// A small sign in the bottom-right corner tells variants of a shape apart.
enum TBadge : std::uint8_t { bgNone, bgPlus, bgMinus, bgCross, bgBox, bgDot };

// One cursor: the shape it is drawn from and the badge that marks it as a variant, so several
// numbers reuse one picture.
struct TKoCursorDef {
  const TShape* Shape;
  TBadge Badge;
};

// Cursor n is entry n - 1.
constexpr std::array<TKoCursorDef, KoCursorCount> CursorDefs{{
    {&SplitH, bgNone},  {&SplitV, bgNone},  {&Arrow, bgPlus},   {&Arrow, bgMinus},  {&Hand, bgNone},
    {&Hand, bgPlus},    {&Hand, bgMinus},   {&Cross, bgNone},   {&Move, bgNone},    {&Arrow, bgBox},
    {&SplitH, bgDot},   {&SplitV, bgDot},   {&Arrow, bgCross},  {&Arrow, bgDot},    {&Hand, bgCross},
    {&Hand, bgBox},     {&Hand, bgDot},     {&Cross, bgPlus},   {&Cross, bgMinus},  {&Cross, bgCross},
    {&Cross, bgBox},    {&Cross, bgDot},    {&Move, bgPlus},    {&Move, bgMinus},   {&Move, bgCross},
    {&Move, bgBox},     {&Move, bgDot},     {&SplitH, bgPlus},  {&SplitH, bgMinus}, {&SplitV, bgPlus},
    {&SplitV, bgMinus},
}};

// Marks see-through pixels. Patterns and badges write only black or white, so this colour appears
// only where a '.' stood.
constexpr TColor SeeThrough = clFuchsia;

// Any character other than '#' or '+' becomes see-through; ValidShape has already ruled out
// characters outside the alphabet.
TColor PatternColor(char c) { return c == '#' ? clBlack : c == '+' ? clWhite : SeeThrough; }

// The badge's 5 x 5 sign inside a white square with a black edge at the
// bottom-right 7 x 7 pixels.
bool BadgeInk(TBadge badge, std::int32_t x, std::int32_t y) {
  // Coordinates run 0 to 4 inside the badge's inner square. For example, bgCross inks (0,0),
  // (1,1), (2,2) and (0,4), (4,0), which gives both diagonals.
  switch (badge) {
  case bgPlus:
    return x == 2 || y == 2;
  case bgMinus:
    return y == 2;
  case bgCross:
    return x == y || x == 4 - y;
  case bgBox:
    return x == 0 || x == 4 || y == 0 || y == 4;
  case bgDot:
    return x >= 1 && x <= 3 && y >= 1 && y <= 3;
  case bgNone:
    break;
  }
  return false;
}

// Overwrites the bottom-right 7 x 7 block, whatever the shape had there, so the badge stays
// readable over any picture.
void DrawBadge(std::vector<TColor>& pixels, TBadge badge) {
  if (badge == bgNone) return;
  // first = 9: the badge covers columns and rows 9 to 15.
  constexpr std::int32_t first = CursorSize - 7;
  for (std::int32_t y = 0; y < 7; ++y)
    for (std::int32_t x = 0; x < 7; ++x) {
      const bool edge = x == 0 || y == 0 || x == 6 || y == 6;
      // The inner 5 x 5 square is offset by one from the edge ring, so the ink test gets x - 1 and
      // y - 1.
      const bool ink = !edge && BadgeInk(badge, x - 1, y - 1);
      // Row-major index. For example, the badge's top-left corner (x = y = 0) is pixel 9 * 16 + 9
      // = 153.
      pixels[static_cast<std::size_t>((first + y) * CursorSize + first + x)] = edge || ink ? clBlack : clWhite;
    }
}

} // namespace

HCURSOR LoadKoCursor(std::int32_t n) {
  // Numbers run from 1, so entry n - 1 of CursorDefs is used after this range check.
  if (n < 1 || n > KoCursorCount) return nullptr;
  const TKoCursorDef& def = CursorDefs[static_cast<std::size_t>(n - 1)];
  std::vector<TColor> pixels;
  // One colour per picture pixel, row by row, so row y starts at y * CursorSize.
  pixels.reserve(CursorSize * CursorSize);
  for (std::string_view row : def.Shape->Rows)
    for (char c : row) pixels.push_back(PatternColor(c));
  // The badge is drawn after the pattern so that it covers the pattern's corner pixels.
  DrawBadge(pixels, def.Badge);

  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(CursorSize, CursorSize);
  for (std::int32_t y = 0; y < CursorSize; ++y)
    bitmap.WritePixels(0, y, CursorSize, pixels.data() + static_cast<std::size_t>(y * CursorSize));
  // The transparent colour must match SeeThrough, which PatternColor wrote for '.', or the
  // background would show as a solid colour.
  bitmap.SetTransparentColor(SeeThrough);
  bitmap.SetTransparent(true);
  return CreateCursorFromBitmap(bitmap, def.Shape->HotX, def.Shape->HotY);
}

void RegisterKoCursors() {
  // Cursor pictures need the GUI side of the application.
  if (!GuiApplicationRunning() || Screen == nullptr) return;
  // Slot KoCursorBase + n receives cursor n; a number outside the range would have given a null
  // cursor.
  for (std::int32_t n = 1; n <= KoCursorCount; ++n)
    Screen->SetCursors(static_cast<TCursor>(KoCursorBase + n), LoadKoCursor(n));
}

namespace {

// Runs at static initialisation and only queues RegisterKoCursors; the early return inside it
// covers the case where no GUI is running.
[[maybe_unused]] const bool registered = (AddGuiStartupRoutine(RegisterKoCursors), true);

} // namespace
