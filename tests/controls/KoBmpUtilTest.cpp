/*
 * Checks the KoUtils bitmap helpers against small hand-made pictures, and compares their pixels as
 * rows of letters. Size and pixel reads clamp out-of-range coordinates to the picture's edge, and
 * the transparent colour comes from the bottom-left pixel. Transparent drawing is traced for part
 * rectangles and clipping, on ordinary bitmaps and on an 8-bit palette canvas, and it must leave
 * the source unchanged. Tiling, the three-colour recolouring and rotated text are judged by the
 * pixels or the ink bounds they leave on a white picture.
 */
#include "controls/KoBmpUtil.h"

#include "DIBTestSupport.h"
#include "platform/gui/PixelTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using pixeltest::InkBounds;
using pixeltest::MakeBitmap;
using pixeltest::PixelAt;
using pixeltest::Rows;

// A picture whose pixel (x, y) has colour colors[y][x].
std::unique_ptr<TBitmap> Picture(const std::vector<std::vector<TColor>>& colors,
                                 TPixelFormat format = pf32bit) {
  // colors[0] sets the width, so colors must hold at least one row. Each row then overwrites the
  // black fill.
  auto picture = MakeBitmap(static_cast<std::int32_t>(colors[0].size()),
                            static_cast<std::int32_t>(colors.size()), clBlack, format);
  for (std::size_t y = 0; y < colors.size(); ++y)
    picture->WritePixels(0, static_cast<std::int32_t>(y), static_cast<std::int32_t>(colors[y].size()),
                         colors[y].data());
  return picture;
}

// The letters that Rows prints for each colour, so a whole picture compares as a list of strings.
const std::map<TColor, char> Legend = {{clWhite, '.'}, {clRed, 'R'},    {clBlue, 'B'},  {clLime, 'G'},
                                       {clBlack, 'K'}, {clSilver, 'S'}, {clYellow, 'Y'}};

TEST(KoBmpUtilTest, SizeAndPixels) {
  const auto picture = Picture({{clRed, clBlue, clLime}, {clYellow, clBlack, clWhite}});
  std::int32_t w = -1, h = -1;
  KoUtils::GetBitmapSize(picture.get(), w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(3, 2));
  // A null bitmap gives 0 × 0 instead of leaving w and h unchanged.
  KoUtils::GetBitmapSize(nullptr, w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(0, 0));

  const struct {
    TPoint At;
    TColor Color;
  } cases[] = {
      {{0, 0}, clRed},
      {{2, 1}, clWhite},
      {{-5, 1}, clYellow},
      {{99, -3}, clLime},
      {{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}, clYellow}};
  // Coordinates outside the picture are clamped: (-5, 1) reads (0, 1), which is yellow; (99, -3)
  // reads (2, 0), which is lime; the extreme pair reads (0, 1).
  for (const auto& c : cases)
    EXPECT_EQ(KoUtils::GetBitmapPixel(picture.get(), c.At), c.Color) << c.At.X << "," << c.At.Y;
  // The transparent colour is the bottom-left pixel, (0, 1).
  EXPECT_EQ(KoUtils::GetTransparentColor(picture.get()), clYellow);

  TBitmap empty;
  // An empty bitmap has no pixel to read, so both calls give CLR_INVALID.
  EXPECT_EQ(KoUtils::GetBitmapPixel(&empty, {0, 0}), CLR_INVALID);
  EXPECT_EQ(KoUtils::GetTransparentColor(&empty), CLR_INVALID);
  EXPECT_EQ(KoUtils::GetTransparentColor(nullptr), CLR_INVALID);
}

TEST(KoBmpUtilTest, TransparentDrawingLeavesDestinationAndSourceAlone) {
  const TColor Y = clYellow, R = clRed, B = clBlue;
  const auto source = Picture({{R, Y, B}, {Y, R, Y}});
  std::int32_t changes = 0;
  source->OnChange = [&](TObject*) { ++changes; };
  const struct {
    const char* Name;
    std::int32_t X, Y;
    TRect Src;
    std::vector<std::string> Rows;
  } cases[] = {
      {"whole", 1, 1, {0, 0, 3, 2}, {"......", ".R.B..", "..R...", "......"}},
      {"part", 1, 1, {1, 0, 3, 2}, {"......", "..B...", ".R....", "......"}},
      {"part beyond the picture", 1, 1, {-1, -1, 2, 5}, {"......", "......", "..R...", "...R.."}},
      {"off the top left", -1, -1, {0, 0, 3, 2}, {"R.....", "......", "......", "......"}},
      {"off the bottom right", 4, 3, {0, 0, 3, 2}, {"......", "......", "......", "....R."}},
  };
  // In "part beyond the picture" the source rectangle starts at (-1, -1). Source pixel (0, 0),
  // red, lands at (1 + 1, 1 + 1) = (2, 2), and pixel (1, 1) lands at (3, 3). The rectangle's parts
  // outside the picture draw nothing, and yellow pixels are skipped.
  for (const auto& c : cases) {
    auto dest = MakeBitmap(6, 4, clWhite);
    KoUtils::DrawTransparentBitmapRect(dest->Canvas(), source.get(), c.X, c.Y, c.Src, clYellow);
    EXPECT_EQ(Rows(*dest, Legend), c.Rows) << c.Name;
  }
  auto dest = MakeBitmap(6, 4, clWhite);
  // At (3, 2) the 3 × 2 source fits exactly into the 6 × 4 destination, and its yellow pixels
  // leave the white showing.
  KoUtils::DrawTransparentBitmap(dest->Canvas(), source.get(), 3, 2,
                                 KoUtils::GetTransparentColor(source.get()));
  EXPECT_EQ(Rows(*dest, Legend), (std::vector<std::string>{"......", "......", "...R.B", "....R."}));
  // The source keeps its pixels and fires no change.
  EXPECT_EQ(Rows(*source, Legend), (std::vector<std::string>{"RYB", "YRY"}));
  EXPECT_EQ(changes, 0);
}

TEST(KoBmpUtilTest, TransparentPixelsKeepTheIndexesOfAnEightBitCanvas) {
  // An 8-bit canvas cleared to an animated palette index whose colour is white.
  auto canvas = dibtest::MakeCanvas(8, 3, 1);
  canvas->SetAnimatedColorCount(1);
  const std::uint32_t animated = canvas->AnimatedColorIndex(0);
  canvas->SetAnimatedColor(0, clWhite);
  dibtest::Draw(*canvas, animated, [](TKoDIBCanvas* dc) { DIB_Clear(dc); });
  const auto source = Picture({{clWhite, clRed, clWhite}});
  // White is the transparent colour, so pixels 0 and 2 must keep the animated index rather than be
  // rewritten with a white index. Only the red pixel is written.
  KoUtils::DrawTransparentBitmap(canvas.get(), source.get(), 0, 0, clWhite);
  EXPECT_EQ(dibtest::RawPixel(*canvas, 0, 0), animated);
  EXPECT_EQ(dibtest::RawPixel(*canvas, 1, 0), 249u);
  EXPECT_EQ(dibtest::RawPixel(*canvas, 2, 0), animated);
}

TEST(KoBmpUtilTest, TilesAreAlignedToTheRectangleAndCutAtItsEdges) {
  const TColor R = clRed, G = clLime, B = clBlue, K = clBlack;
  const auto tile = Picture({{R, G, B}, {K, K, B}});
  auto dest = MakeBitmap(10, 7, clWhite);
  // Tiles start at the rectangle's top-left corner (1, 1), not at the canvas origin. The 8 × 5
  // rectangle cuts off the last column and row, so eight columns read RGBRGBRG.
  KoUtils::TileBitmap(dest->Canvas(), tile.get(), Rect(1, 1, 9, 6), SRCCOPY);
  EXPECT_EQ(Rows(*dest, Legend),
            (std::vector<std::string>{"..........", ".RGBRGBRG.", ".KKBKKBKK.", ".RGBRGBRG.", ".KKBKKBKK.",
                                      ".RGBRGBRG.", ".........."}));

  // Far-away corners: only the tiles on the picture are drawn, still aligned.
  constexpr std::int32_t far = -2000000000;
  auto wide = MakeBitmap(6, 3, clWhite);
  KoUtils::TileBitmap(wide->Canvas(), tile.get(), Rect(far, far, 4, 2), SRCCOPY);
  const std::vector<std::string> rows = Rows(*wide, Legend);
  for (std::int32_t y = 0; y < 3; ++y)
    for (std::int32_t x = 0; x < 6; ++x) {
      // Only x 0–3 and y 0–1 lie inside the rectangle, which ends at (4, 2).
      const bool inside = x < 4 && y < 2;
      // The column is the distance from the rectangle's left edge modulo 3, taken in 64 bits. At x
      // = 0 that is 2,000,000,000 % 3 = 2, a blue pixel, and 2,000,000,000 % 2 = 0 picks the first
      // row.
      const auto column = static_cast<std::size_t>((static_cast<std::int64_t>(x) - far) % 3);
      const auto row = static_cast<std::size_t>((static_cast<std::int64_t>(y) - far) % 2);
      const char expected = inside ? std::string(row == 0 ? "RGB" : "KKB")[column] : '.';
      EXPECT_EQ(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], expected) << x << "," << y;
    }

  // The raster operation is applied: inverting twice restores.
  dest = MakeBitmap(10, 7, clWhite);
  KoUtils::TileBitmap(dest->Canvas(), tile.get(), Rect(1, 1, 9, 6), SRCINVERT);
  // White XOR red gives aqua at the first tile pixel.
  EXPECT_EQ(PixelAt(*dest, 1, 1), clAqua);
  KoUtils::TileBitmap(dest->Canvas(), tile.get(), Rect(1, 1, 9, 6), SRCINVERT);
  // A second XOR restores white, so no pixel differs from white.
  EXPECT_EQ(InkBounds(*dest, clWhite), TRect{});
  TBitmap empty;
  // An empty tile, and a rectangle whose right and bottom lie before its left and top, both draw
  // nothing.
  KoUtils::TileBitmap(dest->Canvas(), &empty, Rect(0, 0, 10, 7), SRCCOPY);
  KoUtils::TileBitmap(dest->Canvas(), tile.get(), Rect(9, 6, 1, 1), SRCCOPY);
  EXPECT_EQ(InkBounds(*dest, clWhite), TRect{});
}

TEST(KoBmpUtilTest, RecolorBitmapMapsTheThreeColours) {
  const TColor W = clWhite, K = clBlack, S = clSilver, R = clRed;
  const struct {
    TPixelFormat Format;
    bool UseSilver;
    TColor White, Silver, Black;
    std::vector<TColor> Expected; // for white, black, silver and red pixels
  } cases[] = {
      {pf32bit, true, clLime, clYellow, clBlue, {clLime, clBlue, clYellow, clBlack}},
      {pf32bit, false, clLime, clYellow, clBlue, {clLime, clBlue, clBlue, clBlack}},
      {pf24bit, true, clLime, clYellow, clBlue, {clLime, clBlue, clYellow, clBlack}},
      // A colour-table bitmap keeps the exact new colours too.
      {pf4bit,
       true,
       RGB(1, 2, 3),
       RGB(7, 77, 177),
       RGB(200, 100, 50),
       {RGB(1, 2, 3), RGB(200, 100, 50), RGB(7, 77, 177), clBlack}},
  };
  // White, black and silver go to the given colours. With UseSilver false, silver takes the black
  // colour, and in every case the red pixel reads black afterwards.
  for (const auto& c : cases) {
    auto picture = Picture({{W, K, S, R}}, c.Format);
    std::int32_t changes = 0;
    picture->OnChange = [&](TObject*) { ++changes; };
    KoUtils::RecolorBitmap(picture.get(), c.UseSilver, c.White, c.Silver, c.Black);
    std::vector<TColor> got;
    for (std::int32_t x = 0; x < 4; ++x) got.push_back(PixelAt(*picture, x, 0));
    EXPECT_EQ(got, c.Expected) << c.Format << " " << c.UseSilver;
    // The bitmap reports its change at least once.
    EXPECT_GE(changes, 1);
  }
  auto picture = Picture({{W, K}});
  // System colours are resolved to plain values in the bitmap: button face reads as 0xC0C0C0 and
  // button shadow as 0x808080.
  KoUtils::RecolorBitmap(picture.get(), true, clBtnFace, clRed, clBtnShadow);
  EXPECT_EQ(PixelAt(*picture, 0, 0), 0xC0C0C0u);
  EXPECT_EQ(PixelAt(*picture, 1, 0), 0x808080u);
}

TEST(KoBmpUtilTest, RotatedTextIsPlacedByOrientation) {
  TBitmap probe;
  probe.SetSize(1, 1);
  probe.Canvas()->Font()->SetName("Arial");
  probe.Canvas()->Font()->SetHeight(-14);
  const std::string text = "Level";
  // Measures the text in the font the call will use. The checks below need text wider than it is
  // tall, so horizontal and vertical ink can be told apart.
  const std::int32_t w = probe.Canvas()->TextWidth(text), h = probe.Canvas()->TextHeight(text);
  ASSERT_GT(w, h);

  const auto draw = [&](std::int32_t x, std::int32_t y, std::int32_t orientation) {
    auto picture = MakeBitmap(160, 160, clWhite);
    TCanvas* canvas = picture->Canvas();
    // The canvas starts in a different font, size and colour, so the checks inside show that the
    // call puts them back.
    canvas->Font()->SetName("Small Fonts");
    canvas->Font()->SetHeight(-7);
    canvas->Font()->SetColor(clRed);
    canvas->Brush()->SetStyle(bsClear);
    KoUtils::DrawRotatedText(canvas, x, y, text, "Arial", -14, orientation);
    // The canvas's own font comes back.
    EXPECT_EQ(canvas->Font()->Name(), "Small Fonts");
    EXPECT_EQ(canvas->Font()->Height(), -7);
    EXPECT_EQ(canvas->Font()->Orientation(), 0);
    EXPECT_EQ(canvas->TextColor(), clRed);
    return InkBounds(*picture, clWhite);
  };
  // Orientation 0 writes left to right from x, centred vertically on y. The ink starts at 20 and
  // stays between y − h/2 and y − h/2 + h.
  const TRect left = draw(20, 80, 0);
  ASSERT_FALSE(IsRectEmpty(left));
  EXPECT_GE(left.Left, 20);
  EXPECT_GE(left.Top, 80 - h / 2);
  EXPECT_LE(left.Bottom, 80 - h / 2 + h);
  EXPECT_GT(left.Width(), left.Height());

  // Orientation 1 ends at x, so the ink lies between 140 − w and 140.
  const TRect right = draw(140, 80, 1);
  EXPECT_LE(right.Right, 140);
  EXPECT_GE(right.Left, 140 - w);
  EXPECT_GE(right.Top, 80 - h / 2);

  // Orientation 2 runs down from y and is centred across x. The ink is taller than it is wide and
  // lies between 20 and 20 + w.
  const TRect up = draw(80, 20, 2);
  ASSERT_FALSE(IsRectEmpty(up));
  EXPECT_GT(up.Height(), up.Width());
  EXPECT_GE(up.Top, 20);
  EXPECT_LE(up.Bottom, 20 + w);
  EXPECT_GE(up.Left, 80 - h / 2);
  EXPECT_LE(up.Right, 80 - h / 2 + h);
}

} // namespace
