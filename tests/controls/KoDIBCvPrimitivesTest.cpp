/*
 * Checks the TKoDIBCanvas drawing primitives at 8 and 24 bits per pixel: spans, lines, rectangles,
 * single pixels, clearing, block copies and ellipses. Each case draws with one ink on a small
 * fresh canvas through dibtest::Draw. It then reads the canvas back as rows of characters or as a
 * set of points, so the expected picture can be written out. Most cases stress clipping: reversed
 * ends, coordinates far off the DIB and the int32 extremes must draw exactly the visible part
 * without overflowing. Primitives act only on a canvas with an open TKoDIBDrawScope.
 */
#include "controls/KoDIBCv.h"

#include "DIBTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <utility>

namespace {

using dibtest::RawPixel;
using TDrawFn = std::function<void(TKoDIBCanvas*)>;
using TPixelSet = std::set<std::pair<std::int32_t, std::int32_t>>;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Every primitive is checked on both depths the canvas offers.
class DIBPrimitiveTest : public testing::TestWithParam<std::int32_t> {
protected:
  std::int32_t Bits() const { return GetParam(); }
  // A palette index at 8 bits (red), an RGB value at 24.
  std::uint32_t Ink() const { return Bits() == 8 ? 249u : 0x0000FFu; }
  // The value a pixel of 0 becomes when XOR-ed with the inverse of the ink.
  std::uint32_t InverseInk() const { return ~Ink() & (Bits() == 8 ? 0xFFu : 0xFFFFFFu); }

  std::unique_ptr<TKoDIBCanvas> Canvas(std::int32_t w, std::int32_t h) const {
    return dibtest::MakeCanvas(Bits(), w, h);
  }
  // Draws with the ink on a fresh w by h canvas and returns it as strings, with '#' for ink and
  // '.' for an empty pixel.
  std::vector<std::string> DrawRows(std::int32_t w, std::int32_t h, const TDrawFn& draw) const {
    auto canvas = Canvas(w, h);
    dibtest::Draw(*canvas, Ink(), draw);
    return dibtest::Rows(*canvas, Ink());
  }
  // The same picture as the set of (x, y) positions holding ink, for shapes that are easier to
  // give as points.
  TPixelSet DrawPixels(std::int32_t w, std::int32_t h, const TDrawFn& draw) const {
    TPixelSet pixels;
    const std::vector<std::string> rows = DrawRows(w, h, draw);
    for (std::size_t y = 0; y < rows.size(); ++y)
      for (std::size_t x = 0; x < rows[y].size(); ++x)
        if (rows[y][x] == '#') pixels.insert({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    return pixels;
  }
};

// Names each run Bits8 or Bits24.
INSTANTIATE_TEST_SUITE_P(Depths, DIBPrimitiveTest, testing::Values(8, 24),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                           return "Bits" + std::to_string(info.param);
                         });

// The column x of a picture read top to bottom.
std::string Column(const std::vector<std::string>& rows, std::size_t x) {
  std::string column;
  for (const std::string& row : rows) column += row[x];
  return column;
}

// A span covers x1 up to but not including x2 once the ends are in order, so 9 to 5 gives pixels 5
// to 8; with the int32 extremes it covers the whole row. Dashes repeat 4 on, 4 off from the span's
// left end: kMin is a multiple of 8, so from kMin pixel 0 starts an on dash. A dotted span sets
// one pixel, then skips gap pixels, with a gap below 1 counting as 1. So gap 3 gives a period of
// 4, and gap kMax gives a single dot without overflow.
TEST_P(DIBPrimitiveTest, HorizontalSpans) {
  const struct {
    const char* Name;
    TDrawFn Draw;
    const char* Row1;
  } cases[] = {
      {"solid", [](TKoDIBCanvas* c) { DIB_HLine(c, 2, 6, 1); }, "..####......"},
      {"empty", [](TKoDIBCanvas* c) { DIB_HLine(c, 5, 5, 1); }, "............"},
      {"reversed", [](TKoDIBCanvas* c) { DIB_HLine(c, 9, 5, 1); }, ".....####..."},
      {"left cut", [](TKoDIBCanvas* c) { DIB_HLine(c, -5, 3, 1); }, "###........."},
      {"right cut", [](TKoDIBCanvas* c) { DIB_HLine(c, 8, 100, 1); }, "........####"},
      {"huge", [](TKoDIBCanvas* c) { DIB_HLine(c, kMax, kMin, 1); }, "############"},
      {"beyond right", [](TKoDIBCanvas* c) { DIB_HLine(c, 12, 20, 1); }, "............"},
      {"dashed 3", [](TKoDIBCanvas* c) { DIB_DashedHLine(c, 0, 3, 1); }, "............"},
      {"dashed 4", [](TKoDIBCanvas* c) { DIB_DashedHLine(c, 2, 6, 1); }, "..####......"},
      {"dashed 10", [](TKoDIBCanvas* c) { DIB_DashedHLine(c, 0, 10, 1); }, "####....##.."},
      {"dashed reversed", [](TKoDIBCanvas* c) { DIB_DashedHLine(c, 10, 0, 1); }, "####....##.."},
      // The pattern runs from the span's own left end, also off the DIB.
      {"dashed cut", [](TKoDIBCanvas* c) { DIB_DashedHLine(c, -4, 12, 1); }, "....####...."},
      {"dashed huge", [](TKoDIBCanvas* c) { DIB_DashedHLine(c, kMin, kMax, 1); }, "####....####"},
      {"dotted 1", [](TKoDIBCanvas* c) { DIB_DottedHLine(c, 0, 12, 1, 1); }, "#.#.#.#.#.#."},
      {"dotted gap 0", [](TKoDIBCanvas* c) { DIB_DottedHLine(c, 0, 12, 1, 0); }, "#.#.#.#.#.#."},
      {"dotted gap -5", [](TKoDIBCanvas* c) { DIB_DottedHLine(c, 0, 12, 1, -5); }, "#.#.#.#.#.#."},
      {"dotted 3", [](TKoDIBCanvas* c) { DIB_DottedHLine(c, 0, 12, 1, 3); }, "#...#...#..."},
      {"dotted from 1", [](TKoDIBCanvas* c) { DIB_DottedHLine(c, 1, 12, 1, 2); }, ".#..#..#..#."},
      {"dotted cut", [](TKoDIBCanvas* c) { DIB_DottedHLine(c, -3, 12, 1, 2); }, "#..#..#..#.."},
      {"dotted huge gap", [](TKoDIBCanvas* c) { DIB_DottedHLine(c, 0, 12, 1, kMax); }, "#..........."},
  };
  // Each case draws on row 1 of a 12x3 canvas; rows 0 and 2 must stay empty.
  for (const auto& c : cases) {
    const std::vector<std::string> rows = DrawRows(12, 3, c.Draw);
    EXPECT_EQ(rows, (std::vector<std::string>{"............", c.Row1, "............"})) << c.Name;
  }
}

// Each row or column lies off the 12x3 canvas: y of -1, 3 or kMin, or x of -1, 12 or kMax.
// Whatever the ends, not one pixel may be drawn, for every kind of span.
TEST_P(DIBPrimitiveTest, SpansOnRowsOrColumnsOutsideDrawNothing) {
  const TDrawFn draws[] = {
      [](TKoDIBCanvas* c) { DIB_HLine(c, 0, 12, -1); },
      [](TKoDIBCanvas* c) { DIB_HLine(c, 0, 12, 3); },
      [](TKoDIBCanvas* c) { DIB_HLine(c, 0, 12, kMin); },
      [](TKoDIBCanvas* c) { DIB_DashedHLine(c, 0, 12, 3); },
      [](TKoDIBCanvas* c) { DIB_DottedHLine(c, 0, 12, -1, 1); },
      [](TKoDIBCanvas* c) { DIB_VLine(c, -1, 0, 3); },
      [](TKoDIBCanvas* c) { DIB_VLine(c, 12, 0, 3); },
      [](TKoDIBCanvas* c) { DIB_DashedVLine(c, kMax, 0, 3); },
      [](TKoDIBCanvas* c) { DIB_DottedVLine(c, 12, 0, 3, 1); },
      [](TKoDIBCanvas* c) { DIB_XorVLine(c, -1, 0, 3); },
      [](TKoDIBCanvas* c) { DIB_InvertVLine(c, 12, 0, 3); },
  };
  for (std::size_t i = 0; i < std::size(draws); ++i)
    EXPECT_EQ(DrawPixels(12, 3, draws[i]), TPixelSet{}) << "case " << i;
}

TEST_P(DIBPrimitiveTest, VerticalSpans) {
  const struct {
    const char* Name;
    TDrawFn Draw;
    const char* Column1;
  } cases[] = {
      {"solid", [](TKoDIBCanvas* c) { DIB_VLine(c, 1, 2, 6); }, "..####......"},
      {"empty", [](TKoDIBCanvas* c) { DIB_VLine(c, 1, 5, 5); }, "............"},
      {"reversed", [](TKoDIBCanvas* c) { DIB_VLine(c, 1, 9, 5); }, ".....####..."},
      {"top cut", [](TKoDIBCanvas* c) { DIB_VLine(c, 1, -100, 3); }, "###........."},
      {"huge", [](TKoDIBCanvas* c) { DIB_VLine(c, 1, kMin, kMax); }, "############"},
      {"dashed 10", [](TKoDIBCanvas* c) { DIB_DashedVLine(c, 1, 0, 10); }, "####....##.."},
      {"dashed 3", [](TKoDIBCanvas* c) { DIB_DashedVLine(c, 1, 0, 3); }, "###........."},
      {"dashed cut", [](TKoDIBCanvas* c) { DIB_DashedVLine(c, 1, -4, 12); }, "....####...."},
      {"dotted 1", [](TKoDIBCanvas* c) { DIB_DottedVLine(c, 1, 0, 12, 1); }, "#.#.#.#.#.#."},
      {"dotted gap 0", [](TKoDIBCanvas* c) { DIB_DottedVLine(c, 1, 12, 0, 0); }, "#.#.#.#.#.#."},
      {"dotted 2 cut", [](TKoDIBCanvas* c) { DIB_DottedVLine(c, 1, -3, 12, 2); }, "#..#..#..#.."},
  };
  // The same rules apply on column 1 of a 3x12 canvas, read top to bottom; columns 0 and 2 must
  // stay empty.
  for (const auto& c : cases) {
    const std::vector<std::string> rows = DrawRows(3, 12, c.Draw);
    EXPECT_EQ(Column(rows, 0), "............") << c.Name;
    EXPECT_EQ(Column(rows, 1), c.Column1) << c.Name;
    EXPECT_EQ(Column(rows, 2), "............") << c.Name;
  }
}

// DIB_XorVLine XORs the draw pixel into rows 1 to 3 of column 1. DIB_InvertVLine, given its ends
// backwards, XORs the inverse of the ink into the same rows of column 2, which at 24 bits turns 0
// into 0xFFFF00. Drawing both again restores the zeros, since v ^ k ^ k = v.
TEST_P(DIBPrimitiveTest, XorColumnsUndoThemselves) {
  auto canvas = Canvas(3, 6);
  TKoDIBDrawScope scope(*canvas);
  canvas->SetDrawPixel(Ink());
  DIB_XorVLine(canvas.get(), 1, 1, 4);
  DIB_InvertVLine(canvas.get(), 2, 4, 1);
  for (std::int32_t y = 0; y < 6; ++y) {
    const bool inSpan = y >= 1 && y < 4;
    EXPECT_EQ(RawPixel(*canvas, 1, y), inSpan ? Ink() : 0u) << y;
    EXPECT_EQ(RawPixel(*canvas, 2, y), inSpan ? InverseInk() : 0u) << y;
  }
  DIB_XorVLine(canvas.get(), 1, 1, 4);
  DIB_InvertVLine(canvas.get(), 2, 1, 4);
  for (std::int32_t y = 0; y < 6; ++y)
    for (std::int32_t x = 0; x < 3; ++x) EXPECT_EQ(RawPixel(*canvas, x, y), 0u) << x << "," << y;
}

// A line leaves out the end with the larger coordinate along its main direction, whichever end
// comes first. So 10,0 to 0,0 draws x 0 to 9, 3,5 to 3,1 draws y 1 to 4, and a zero-length line
// draws nothing. Between the ends the minor coordinate is rounded to nearest: from (0,0) to (6,2)
// the exact y is 2/3 at x = 2 and 4/3 at x = 4, and both become 1.
TEST_P(DIBPrimitiveTest, Lines) {
  const struct {
    const char* Name;
    std::int32_t X1, Y1, X2, Y2;
    TPixelSet Drawn;
  } cases[] = {
      {"leftward keeps the left end",
       10,
       0,
       0,
       0,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
      {"cut at the right edge", 10, 2, 30, 2, {{10, 2}, {11, 2}, {12, 2}, {13, 2}, {14, 2}}},
      {"diagonal", 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"diagonal backward", 4, 4, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"vertical upward", 3, 5, 3, 1, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
      {"shallow", 0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
      {"steep", 0, 0, 2, 6, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}},
      {"rising", 0, 5, 4, 1, {{0, 5}, {1, 4}, {2, 3}, {3, 2}}},
      {"zero length", 3, 3, 3, 3, {}},
      {"outside left", -5, -5, -1, 20, {}},
      {"outside right", 20, 0, 30, 7, {}},
      // Far ends must not overflow the clipping arithmetic.
      {"huge diagonal",
       -1000000000,
       -1000000000,
       1000000000,
       1000000000,
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},
      {"huge horizontal",
       kMin,
       3,
       kMax,
       3,
       {{0, 3},
        {1, 3},
        {2, 3},
        {3, 3},
        {4, 3},
        {5, 3},
        {6, 3},
        {7, 3},
        {8, 3},
        {9, 3},
        {10, 3},
        {11, 3},
        {12, 3},
        {13, 3},
        {14, 3}}},
      {"huge vertical", 3, kMax, 3, kMin, {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}}},
      // Through (0, 3) at 45 degrees; each clipped end lands on a pixel.
      {"huge rising", -1000000000, 1000000003, 1000000000, -999999997, {{0, 3}, {1, 2}, {2, 1}}},
  };
  for (const auto& c : cases) {
    const TPixelSet drawn =
        DrawPixels(16, 8, [&](TKoDIBCanvas* canvas) { DIB_Line(canvas, c.X1, c.Y1, c.X2, c.Y2); });
    EXPECT_EQ(drawn, c.Drawn) << c.Name;
  }
}

// Each DIB_LineTo starts at the pen left by the call before and omits its larger end like
// DIB_Line. So (5,1) comes from the second segment, not the first, and (5,4) from none, since the
// last segment runs leftward and keeps only its left end.
TEST_P(DIBPrimitiveTest, LineToFollowsThePen) {
  const std::vector<std::string> rows = DrawRows(7, 6, [](TKoDIBCanvas* c) {
    DIB_MoveTo(c, 1, 1);
    DIB_LineTo(c, 5, 1);
    DIB_LineTo(c, 5, 4);
    DIB_LineTo(c, 1, 4);
  });
  EXPECT_EQ(rows,
            (std::vector<std::string>{".......", ".#####.", ".....#.", ".....#.", ".####..", "......."}));
}

// DIB_XorLine XORs the inverse of the ink rather than the ink, over the pixels DIB_Line would set,
// and leaves out (6,2) just as DIB_Line does. Drawn backwards it covers exactly those pixels
// again, so the canvas returns to zeros.
TEST_P(DIBPrimitiveTest, XorLineInvertsWithTheInverseColourAndUndoesItself) {
  auto canvas = Canvas(8, 8);
  TKoDIBDrawScope scope(*canvas);
  canvas->SetDrawPixel(Ink());
  DIB_XorLine(canvas.get(), 0, 0, 6, 2);
  EXPECT_EQ(RawPixel(*canvas, 0, 0), InverseInk());
  EXPECT_EQ(RawPixel(*canvas, 5, 2), InverseInk());
  EXPECT_EQ(RawPixel(*canvas, 6, 2), 0u);
  DIB_XorLine(canvas.get(), 6, 2, 0, 0);
  for (std::int32_t y = 0; y < 8; ++y)
    for (std::int32_t x = 0; x < 8; ++x) EXPECT_EQ(RawPixel(*canvas, x, y), 0u) << x << "," << y;
}

// Rectangles are {left, top, right, bottom}, put in order, with right and bottom left out:
// {1,1,4,3} fills x 1 to 3 on rows 1 and 2. DIB_FrameRect outlines the pixels that fill would
// cover, so (1,1,5,4) has its right edge at x = 4. With kMin and kMax every edge of the frame lies
// off the DIB and nothing shows, while the fill covers everything. In both cases shown the dotted
// fill sets only pixels with odd x and odd y, and false fills solid.
TEST_P(DIBPrimitiveTest, Rectangles) {
  const struct {
    const char* Name;
    TDrawFn Draw;
    std::vector<std::string> Rows;
  } cases[] = {
      {"fill",
       [](TKoDIBCanvas* c) {
         DIB_FillRect(c, {1, 1, 4, 3});
       },
       {"........", ".###....", ".###....", "........", "........", "........"}},
      {"fill unsorted",
       [](TKoDIBCanvas* c) {
         DIB_FillRect(c, {4, 3, 1, 1});
       },
       {"........", ".###....", ".###....", "........", "........", "........"}},
      {"fill top left cut",
       [](TKoDIBCanvas* c) {
         DIB_FillRect(c, {-10, -10, 2, 2});
       },
       {"##......", "##......", "........", "........", "........", "........"}},
      {"fill bottom right cut",
       [](TKoDIBCanvas* c) {
         DIB_FillRect(c, {6, 4, 1000000, 1000000});
       },
       {"........", "........", "........", "........", "......##", "......##"}},
      {"fill huge",
       [](TKoDIBCanvas* c) {
         DIB_FillRect(c, {kMin, kMin, kMax, kMax});
       },
       {"########", "########", "########", "########", "########", "########"}},
      {"fill outside",
       [](TKoDIBCanvas* c) {
         DIB_FillRect(c, {8, 0, 10, 6});
       },
       {"........", "........", "........", "........", "........", "........"}},
      {"frame",
       [](TKoDIBCanvas* c) { DIB_FrameRect(c, 1, 1, 5, 4); },
       {"........", ".####...", ".#..#...", ".####...", "........", "........"}},
      {"frame cut",
       [](TKoDIBCanvas* c) { DIB_FrameRect(c, -1, -1, 3, 3); },
       {"..#.....", "..#.....", "###.....", "........", "........", "........"}},
      {"frame huge",
       [](TKoDIBCanvas* c) { DIB_FrameRect(c, kMin, kMin, kMax, kMax); },
       {"........", "........", "........", "........", "........", "........"}},
      {"dotted",
       [](TKoDIBCanvas* c) {
         DIB_FillRectDotted(c, {1, 1, 6, 5}, true);
       },
       {"........", ".#.#.#..", "........", ".#.#.#..", "........", "........"}},
      {"dotted cut",
       [](TKoDIBCanvas* c) {
         DIB_FillRectDotted(c, {-1, -1, 4, 4}, true);
       },
       {"........", ".#.#....", "........", ".#.#....", "........", "........"}},
      {"not dotted",
       [](TKoDIBCanvas* c) {
         DIB_FillRectDotted(c, {1, 1, 3, 2}, false);
       },
       {"........", ".##.....", "........", "........", "........", "........"}},
  };
  for (const auto& c : cases) EXPECT_EQ(DrawRows(8, 6, c.Draw), c.Rows) << c.Name;
}

// Unlike DIB_XorLine, DIB_XorRect XORs the ink itself, so the block reads as '#'. The second call
// gives the same rectangle with its corners swapped and clears it again.
TEST_P(DIBPrimitiveTest, XorRectUndoesItself) {
  auto canvas = Canvas(6, 4);
  TKoDIBDrawScope scope(*canvas);
  canvas->SetDrawPixel(Ink());
  DIB_XorRect(canvas.get(), {1, 1, 4, 3});
  EXPECT_EQ(dibtest::Rows(*canvas, Ink()),
            (std::vector<std::string>{"......", ".###..", ".###..", "......"}));
  DIB_XorRect(canvas.get(), {4, 3, 1, 1});
  EXPECT_EQ(dibtest::Rows(*canvas, Ink()),
            (std::vector<std::string>{"......", "......", "......", "......"}));
}

TEST_P(DIBPrimitiveTest, PixelsAreReadAndWrittenInsideTheClipOnly) {
  auto canvas = Canvas(4, 3);
  TKoDIBDrawScope scope(*canvas);
  DIB_SetPixel(canvas.get(), 3, 2, Ink());
  DIB_SetPixel(canvas.get(), 0, 0, 7);
  EXPECT_EQ(DIB_GetPixel(canvas.get(), 3, 2), static_cast<std::int32_t>(Ink()));
  EXPECT_EQ(DIB_GetPixel(canvas.get(), 0, 0), 7);
  EXPECT_EQ(RawPixel(*canvas, 3, 2), Ink());
  // Off the DIB a write is dropped and a read gives -1, also at the int32 extremes.
  for (const auto& [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {kMin, kMax}}) {
    DIB_SetPixel(canvas.get(), x, y, Ink());
    EXPECT_EQ(DIB_GetPixel(canvas.get(), x, y), -1) << x << "," << y;
  }
  // '?' marks the 7, which is neither ink nor zero; only (3,2) holds ink, so none of the five
  // writes off the DIB reached a pixel on it.
  EXPECT_EQ(dibtest::Rows(*canvas, Ink()), (std::vector<std::string>{"?...", "....", "...#"}));
}

TEST_P(DIBPrimitiveTest, ClearCoversTheWholeDIB) {
  auto canvas = Canvas(5, 3);
  dibtest::Draw(*canvas, Bits() == 8 ? 7u : 0x203040u, [](TKoDIBCanvas* c) { DIB_Clear(c); });
  const TKoDIBSection& dib = canvas->DIB();
  // The bytes of real pixels in a row; the rest up to Stride is padding, which stays zero at 24
  // bits but is filled by DIB_Clear at 8.
  const std::size_t used =
      static_cast<std::size_t>(dib.Width) * static_cast<std::size_t>(dib.BitsPerPixel / 8);
  for (std::int32_t y = 0; y < 3; ++y)
    for (std::size_t i = 0; i < static_cast<std::size_t>(dib.Stride); ++i) {
      const std::uint8_t byte =
          dib.Bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(dib.Stride) + i];
      if (Bits() == 8) {
        // The row padding is cleared too.
        EXPECT_EQ(byte, 7) << y << ":" << i;
      } else if (i < used) {
        // Each 3-byte pixel holds the value high byte first: 0x203040 is stored as 0x20, 0x30,
        // 0x40.
        EXPECT_EQ(byte, (std::array<std::uint8_t, 3>{0x20, 0x30, 0x40})[i % 3]) << y << ":" << i;
      } else {
        EXPECT_EQ(byte, 0) << y << ":" << i;
      }
    }
}

// The source is the canvas's own buffer, so the scroll cases copy onto overlapping pixels. Each
// copied pixel must still get its value from before the copy, as if the source were read in full
// first. In "scroll right", (3,0) must get value(2,0) = 3, not a value already moved.
TEST_P(DIBPrimitiveTest, CopyRectKeepsSourceAndDestinationAligned) {
  constexpr std::int32_t W = 6, H = 4;
  // Different for every pixel of the 6x4 canvas and at most 36, so it fits an 8-bit pixel.
  const auto value = [](std::int32_t x, std::int32_t y) {
    return static_cast<std::uint32_t>(1 + x + 10 * y);
  };
  const struct {
    const char* Name;
    std::int32_t Sx, Sy, Width, Height, Dx, Dy;
  } cases[] = {
      {"inside", 0, 0, 2, 2, 3, 1},
      {"source off the left", -2, 0, 4, 2, 1, 1},
      {"source off the top", 1, -3, 2, 5, 3, 0},
      {"destination off the left", 0, 0, 4, 2, -2, 1},
      {"destination off the bottom", 0, 0, 3, 3, 2, 2},
      {"too large", 1, 1, 10, 10, 0, 0},
      {"scroll left", 1, 0, 5, 4, 0, 0},
      {"scroll right", 0, 0, 5, 4, 1, 0},
      {"scroll down", 0, 0, 6, 3, 0, 1},
      {"scroll up", 0, 1, 6, 3, 0, 0},
      {"huge", -1000000000, 0, 2000000000, 4, 0, 0},
      {"huge destination", 0, 0, kMax, kMax, kMin, kMin},
      {"no width", 0, 0, 0, 4, 1, 0},
      {"negative height", 0, 0, 4, -1, 1, 0},
  };
  for (const auto& c : cases) {
    auto canvas = Canvas(W, H);
    TKoDIBDrawScope scope(*canvas);
    for (std::int32_t y = 0; y < H; ++y)
      for (std::int32_t x = 0; x < W; ++x) DIB_SetPixel(canvas.get(), x, y, value(x, y));
    DIB_CopyRect(canvas.get(), canvas->Bits(), c.Sx, c.Sy, c.Width, c.Height, c.Dx, c.Dy);
    for (std::int32_t y = 0; y < H; ++y)
      for (std::int32_t x = 0; x < W; ++x) {
        // A pixel of the destination block whose source pixel lies on the
        // DIB gets that pixel's original value; every other pixel stays.
        const std::int64_t srcX = static_cast<std::int64_t>(c.Sx) + x - c.Dx;
        const std::int64_t srcY = static_cast<std::int64_t>(c.Sy) + y - c.Dy;
        const bool inBlock =
            x - static_cast<std::int64_t>(c.Dx) >= 0 && x - static_cast<std::int64_t>(c.Dx) < c.Width &&
            y - static_cast<std::int64_t>(c.Dy) >= 0 && y - static_cast<std::int64_t>(c.Dy) < c.Height;
        const bool copied = inBlock && srcX >= 0 && srcX < W && srcY >= 0 && srcY < H;
        const std::uint32_t expected =
            copied ? value(static_cast<std::int32_t>(srcX), static_cast<std::int32_t>(srcY)) : value(x, y);
        EXPECT_EQ(RawPixel(*canvas, x, y), expected) << c.Name << " at " << x << "," << y;
      }
  }
}

// Only the top row of the 2x2 source block holds ink, so row 1 gets ink at x 2 and 3 and row 2
// stays empty.
TEST_P(DIBPrimitiveTest, CopyRectFromAnotherBuffer) {
  auto source = Canvas(4, 3);
  dibtest::Draw(*source, Ink(), [](TKoDIBCanvas* c) { DIB_FillRect(c, {0, 0, 2, 1}); });
  auto canvas = Canvas(4, 3);
  dibtest::Draw(*canvas, Ink(), [&](TKoDIBCanvas* c) { DIB_CopyRect(c, source->Bits(), 0, 0, 2, 2, 2, 1); });
  EXPECT_EQ(dibtest::Rows(*canvas, Ink()), (std::vector<std::string>{"....", "..##", "...."}));
}

// Rows above the DIB are cut from the span but not from the bytes: at y = -2 the span covers rows
// -2 to 1, and rows 0 and 1 get the first two bytes, 11 and 12. At y = 4 the bottom leaves rows 4
// and 5, and from kMin the four rows never reach row 0.
TEST_P(DIBPrimitiveTest, CopyColumnWritesBytesFromTheFirstVisibleRow) {
  const std::vector<std::uint8_t> bytes = {11, 12, 13, 14};
  const struct {
    std::int32_t X, Y;
    std::vector<std::uint32_t> Column1; // rows 0..5 of column 1
  } cases[] = {
      {1, 1, {0, 11, 12, 13, 14, 0}}, {1, -2, {11, 12, 0, 0, 0, 0}}, {1, 4, {0, 0, 0, 0, 11, 12}},
      {1, kMin, {0, 0, 0, 0, 0, 0}},  {-1, 0, {0, 0, 0, 0, 0, 0}},   {3, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto canvas = Canvas(3, 6);
    dibtest::Draw(*canvas, Ink(), [&](TKoDIBCanvas* dc) {
      DIB_CopyColumn(dc, c.X, c.Y, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    });
    std::vector<std::uint32_t> column;
    for (std::int32_t y = 0; y < 6; ++y) column.push_back(RawPixel(*canvas, 1, y));
    // Raw palette indexes: a 24-bit DIB is left alone.
    EXPECT_EQ(column, Bits() == 8 ? c.Column1 : std::vector<std::uint32_t>(6, 0)) << c.X << "," << c.Y;
  }
}

// ---- Ellipses ---------------------------------------------------------------------------

TEST_P(DIBPrimitiveTest, FilledEllipsesOfSmallRadii) {
  // A radius counts pixels from the centre to the edge: radius 2 about (3,3) spans rows and
  // columns 1 to 5, with the corners of that square left out.
  EXPECT_EQ(DrawRows(7, 7, [](TKoDIBCanvas* c) { DIB_FillEllipse(c, 3, 3, 2, 2); }),
            (std::vector<std::string>{".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..",
                                      "......."}));
  EXPECT_EQ(DrawRows(5, 5, [](TKoDIBCanvas* c) { DIB_FillEllipse(c, 2, 2, 1, 1); }),
            (std::vector<std::string>{".....", "..#..", ".###.", "..#..", "....."}));
  // A zero horizontal radius draws nothing, even on the centre row.
  EXPECT_EQ(DrawRows(5, 5, [](TKoDIBCanvas* c) { DIB_FillEllipse(c, 2, 2, 0, 2); }).at(2), ".....");
}

TEST_P(DIBPrimitiveTest, FilledEllipseRowsAreSymmetricAndContainTheOutline) {
  constexpr std::int32_t cx = 10, cy = 9;
  // For every pair of radii the fill must reach cx ± rx on the centre row and cy ± ry in the
  // centre column. The full 0 to 360 degree outline must lie inside the fill, mirror both ways and
  // stay within the radii.
  for (std::int32_t rx = 1; rx <= 9; ++rx)
    for (std::int32_t ry = 1; ry <= 8; ++ry) {
      SCOPED_TRACE(testing::Message() << "radii " << rx << "," << ry);
      const TPixelSet fill = DrawPixels(21, 19, [&](TKoDIBCanvas* c) { DIB_FillEllipse(c, cx, cy, rx, ry); });
      const TPixelSet outline =
          DrawPixels(21, 19, [&](TKoDIBCanvas* c) { DIB_Arc(c, cx, cy, 0, 360, rx, ry); });
      // The rightmost column belongs to the fill: every row mirrors about cx.
      for (const auto& [x, y] : fill) EXPECT_TRUE(fill.count({2 * cx - x, y})) << x << "," << y;
      EXPECT_TRUE(fill.count({cx + rx, cy}));
      EXPECT_TRUE(fill.count({cx - rx, cy}));
      EXPECT_TRUE(fill.count({cx, cy - ry}));
      EXPECT_TRUE(fill.count({cx, cy + ry}));
      for (const auto& [x, y] : outline) {
        EXPECT_TRUE(fill.count({x, y})) << x << "," << y;
        EXPECT_TRUE(outline.count({2 * cx - x, y}) && outline.count({x, 2 * cy - y})) << x << "," << y;
        EXPECT_LE(std::abs(x - cx), rx);
        EXPECT_LE(std::abs(y - cy), ry);
      }
    }
}

TEST_P(DIBPrimitiveTest, ArcsBetweenAngles) {
  constexpr std::int32_t cx = 10, cy = 10, r = 8;
  const auto arc = [&](std::int32_t start, std::int32_t end) {
    return DrawPixels(21, 21, [&](TKoDIBCanvas* c) { DIB_Arc(c, cx, cy, start, end, r, r); });
  };
  const TPixelSet full = arc(0, 360);
  EXPECT_GT(full.size(), 40u);
  // Whole turns added to the ends change nothing: 90 to 450 and -360 to 0 both draw the full
  // circle.
  EXPECT_EQ(arc(90, 450), full);
  EXPECT_EQ(arc(-360, 0), full);
  // Equal angles draw nothing. For 10 to 11, the start lies 8·cos 10° ≈ 7.88 right of and 8·sin
  // 10° ≈ 1.39 above the centre, which lands on (cx+7, cy-1).
  EXPECT_EQ(arc(10, 10), TPixelSet{});
  // A sweep below 2 degrees plots the start point alone.
  EXPECT_EQ(arc(10, 11), (TPixelSet{{cx + 7, cy - 1}}));
  EXPECT_EQ(DrawPixels(21, 21, [&](TKoDIBCanvas* c) { DIB_Arc(c, cx, cy, 0, 90, 0, r); }), TPixelSet{});

  const TPixelSet quarter = arc(0, 90);
  // Angles grow counter-clockwise from the right, with y growing downward: 0 degrees is (cx+r,
  // cy), 90 is (cx, cy-r), and a quarter from 0 stays in the upper right.
  EXPECT_TRUE(quarter.count({cx + r, cy}) && quarter.count({cx, cy - r}));
  for (const auto& [x, y] : quarter) EXPECT_TRUE(x >= cx && y <= cy) << x << "," << y;
  const TPixelSet opposite = arc(180, 270);
  for (const auto& [x, y] : opposite) EXPECT_TRUE(x <= cx && y >= cy) << x << "," << y;

  // An end below the start runs counter-clockwise through 0 degrees.
  const TPixelSet wrapped = arc(350, 10);
  EXPECT_FALSE(wrapped.empty());
  // Every pixel of 350 to 10 lies well right of the centre, so the arc took the short way through
  // 0.
  for (const auto& [x, y] : wrapped) EXPECT_GT(x, cx + r / 2) << x << "," << y;
  EXPECT_EQ(arc(-10, 10), wrapped);
  TPixelSet halves = arc(350, 360);
  const TPixelSet upper = arc(0, 10);
  halves.insert(upper.begin(), upper.end());
  // The wrapped arc is exactly the pieces 350 to 360 and 0 to 10, and together with 10 to 350 it
  // makes the whole circle; 10 to 350 alone leaves out the point at 0 degrees.
  EXPECT_EQ(wrapped, halves);
  TPixelSet whole = wrapped;
  const TPixelSet rest = arc(10, 350);
  whole.insert(rest.begin(), rest.end());
  EXPECT_EQ(whole, full);
  EXPECT_FALSE(rest.count({cx + r, cy}));
}

// Covers radii 1 to 8, starts every 25 degrees and ends 5 to 340 degrees back. Each such end must
// draw the same pixels as the end one turn later, never an empty or reversed sweep.
TEST_P(DIBPrimitiveTest, AnEndBelowTheStartIsTheArcEndingOneTurnLater) {
  for (std::int32_t r : {1, 2, 3, 8})
    for (std::int32_t start = 0; start < 360; start += 25)
      for (std::int32_t back : {5, 20, 100, 200, 340}) {
        const std::int32_t end = start - back;
        const auto arc = [&](std::int32_t to) {
          return DrawPixels(21, 21, [&](TKoDIBCanvas* c) { DIB_Arc(c, 10, 10, start, to, r, r); });
        };
        EXPECT_EQ(arc(end), arc(end + 360)) << "radius " << r << " from " << start << " to " << end;
      }
}

TEST_P(DIBPrimitiveTest, EllipsesWithHugeRadiiOrCentres) {
  // At radius 2^30 the circle's top falls by about x²/(2R) over the 4 columns each side of the
  // centre, far under a pixel, so it is straight along row 4. The fill covers that row and all
  // below it.
  constexpr std::int32_t R = 1 << 30;
  // The top of a giant circle runs flat through row 4.
  EXPECT_EQ(DrawRows(9, 7, [](TKoDIBCanvas* c) { DIB_Arc(c, 4, 4 + R, 0, 360, R, R); }),
            (std::vector<std::string>{".........", ".........", ".........", ".........", "#########",
                                      ".........", "........."}));
  EXPECT_EQ(DrawRows(9, 7, [](TKoDIBCanvas* c) { DIB_FillEllipse(c, 4, 4 + R, R, R); }),
            (std::vector<std::string>{".........", ".........", ".........", ".........", "#########",
                                      "#########", "#########"}));
  // A radius of kMax fills all 63 pixels of the 9x7 canvas, while its outline lies wholly off the
  // DIB.
  EXPECT_EQ(DrawPixels(9, 7, [](TKoDIBCanvas* c) { DIB_FillEllipse(c, 4, 3, kMax, kMax); }).size(), 63u);
  EXPECT_EQ(DrawPixels(9, 7, [](TKoDIBCanvas* c) { DIB_Arc(c, 4, 3, 0, 360, kMax, kMax); }), TPixelSet{});
  // Centres at the int32 extremes put the radius-5 shapes far off the DIB; centre plus or minus
  // radius must not wrap round onto it.
  for (const auto& [cx, cy] : {std::pair{kMin, kMin}, {kMax, 3}, {4, kMax}}) {
    EXPECT_EQ(DrawPixels(9, 7, [&](TKoDIBCanvas* c) { DIB_FillEllipse(c, cx, cy, 5, 5); }), TPixelSet{});
    EXPECT_EQ(DrawPixels(9, 7, [&](TKoDIBCanvas* c) { DIB_Arc(c, cx, cy, 0, 360, 5, 5); }), TPixelSet{});
  }
}

TEST_P(DIBPrimitiveTest, PrimitivesActOnlyOnTheCanvasThatIsDrawing) {
  auto drawing = Canvas(4, 4);
  auto other = Canvas(4, 4);
  // Outside any drawing nothing is published.
  DIB_FillRect(drawing.get(), {0, 0, 4, 4});
  // Even a pixel on the DIB reads as -1 outside a scope.
  EXPECT_EQ(DIB_GetPixel(drawing.get(), 0, 0), -1);
  {
    TKoDIBDrawScope scope(*drawing);
    drawing->SetDrawPixel(Ink());
    other->SetDrawPixel(0);
    // Only the canvas with an open scope takes writes: filling other or a null canvas here changes
    // nothing, and other reads as -1.
    DIB_FillRect(other.get(), {0, 0, 4, 4});
    DIB_FillRect(nullptr, {0, 0, 4, 4});
    EXPECT_EQ(DIB_GetPixel(other.get(), 0, 0), -1);
    DIB_HLine(drawing.get(), 0, 4, 0);
  }
  // Row 0, drawn inside the scope, holds ink, and other stays empty throughout.
  EXPECT_EQ(dibtest::Rows(*drawing, Ink())[0], "####");
  EXPECT_EQ(dibtest::Rows(*other, Ink()), (std::vector<std::string>{"....", "....", "....", "...."}));
}

} // namespace
