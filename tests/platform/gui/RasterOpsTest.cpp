/*
 * Tests the raster operations. RopCases pairs each ternary ROP code with a lambda giving the
 * expected bitwise result from pattern p, source s and destination d. That table checks
 * RopFunction and ApplyRop directly and then BitBlt on real bitmaps. Other tests check pen modes,
 * the colour rules between colour and monochrome surfaces, clipping, overlapping copies,
 * StretchBlt scaling and mirroring, and PatBlt tiling. The TransparentDraw and CanvasBlit tests
 * build on these blits: a mask sequence for drawing with a transparent colour, BrushCopy, CopyRect
 * with copy modes, and monochrome bitmaps drawn in the canvas colours.
 */
#include "platform/gui/RasterOps.h"

#include "PixelTestSupport.h"
#include "platform/gui/Bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using pixeltest::MakeBitmap;
using pixeltest::PixelAt;
using pixeltest::Rows;

using TRopFormula = std::function<std::uint32_t(std::uint32_t p, std::uint32_t s, std::uint32_t d)>;

// Expected works on 32 bits, and ~ sets the top byte, so every caller masks its result to 0xFFFFFF
// before comparing.
struct TRopCase {
  const char* Name;
  std::uint32_t Rop;
  TRopFormula Expected;
};

const std::vector<TRopCase>& RopCases() {
  // The table is built once, on first use, and shared by the ROP test and the BitBlt test.
  static const std::vector<TRopCase> cases = {
      {"SRCCOPY", SRCCOPY, [](auto, auto s, auto) { return s; }},
      {"NOTSRCCOPY", NOTSRCCOPY, [](auto, auto s, auto) { return ~s; }},
      {"SRCAND", SRCAND, [](auto, auto s, auto d) { return s & d; }},
      {"SRCPAINT", SRCPAINT, [](auto, auto s, auto d) { return s | d; }},
      {"SRCINVERT", SRCINVERT, [](auto, auto s, auto d) { return s ^ d; }},
      {"SRCERASE", SRCERASE, [](auto, auto s, auto d) { return s & ~d; }},
      {"NOTSRCERASE", NOTSRCERASE, [](auto, auto s, auto d) { return ~(s | d); }},
      {"MERGECOPY", MERGECOPY, [](auto p, auto s, auto) { return p & s; }},
      {"MERGEPAINT", MERGEPAINT, [](auto, auto s, auto d) { return ~s | d; }},
      {"DSTINVERT", DSTINVERT, [](auto, auto, auto d) { return ~d; }},
      {"BLACKNESS", BLACKNESS, [](auto, auto, auto) { return 0u; }},
      {"WHITENESS", WHITENESS, [](auto, auto, auto) { return ~0u; }},
      {"PATCOPY", PATCOPY, [](auto p, auto, auto) { return p; }},
      {"PATINVERT", PATINVERT, [](auto p, auto, auto d) { return p ^ d; }},
      {"PATPAINT", PATPAINT, [](auto p, auto s, auto d) { return p | ~s | d; }},
      {"0x00E20746", 0x00E20746, [](auto p, auto s, auto d) { return (s & p) | (~s & d); }},
  };
  return cases;
}

TEST(RopTest, FunctionByteGivesTheBooleanFunctionOfEveryCode) {
  for (const TRopCase& c : RopCases()) {
    // f is the byte that is handed to ApplyRop and to the RopUses* checks below.
    const std::uint8_t f = RopFunction(c.Rop);
    // All eight combinations of single bits, then whole pixel values.
    for (std::uint32_t i = 0; i < 8; ++i) {
      // Bits 4, 2 and 1 of i set p, s and d to all ones or all zeros, covering the eight rows of
      // the truth table. For example, i = 5 gives p = 0xFFFFFF, s = 0, d = 0xFFFFFF.
      const std::uint32_t p = (i & 4) ? 0xFFFFFF : 0, s = (i & 2) ? 0xFFFFFF : 0, d = (i & 1) ? 0xFFFFFF : 0;
      EXPECT_EQ(ApplyRop(f, p, s, d), c.Expected(p, s, d) & 0xFFFFFF) << c.Name << " inputs " << i;
    }
    // Mixed values check that the function is applied to each bit on its own, not just to whole
    // values.
    EXPECT_EQ(ApplyRop(f, 0x3C3C3C, 0x00F0F0, 0x0FF00F), c.Expected(0x3C3C3C, 0x00F0F0, 0x0FF00F) & 0xFFFFFF)
        << c.Name;
  }
  // Each operand check is tested both ways: with a code that reads the operand and with one that
  // does not.
  EXPECT_TRUE(RopUsesSource(RopFunction(SRCCOPY)));
  EXPECT_FALSE(RopUsesSource(RopFunction(PATCOPY)));
  EXPECT_TRUE(RopUsesPattern(RopFunction(0x00E20746)));
  EXPECT_FALSE(RopUsesPattern(RopFunction(SRCINVERT)));
  EXPECT_TRUE(RopUsesDest(RopFunction(SRCAND)));
  EXPECT_FALSE(RopUsesDest(RopFunction(NOTSRCCOPY)));
}

TEST(RopTest, PenModesAreFunctionsOfPenAndDestination) {
  const struct {
    TPenMode Mode;
    std::function<std::uint32_t(std::uint32_t, std::uint32_t)> Expected;
  } cases[] = {
      {pmBlack, [](auto, auto) { return 0u; }},
      {pmWhite, [](auto, auto) { return ~0u; }},
      {pmNop, [](auto, auto d) { return d; }},
      {pmNot, [](auto, auto d) { return ~d; }},
      {pmCopy, [](auto p, auto) { return p; }},
      {pmNotCopy, [](auto p, auto) { return ~p; }},
      {pmMergePenNot, [](auto p, auto d) { return p | ~d; }},
      {pmMaskPenNot, [](auto p, auto d) { return p & ~d; }},
      {pmMergeNotPen, [](auto p, auto d) { return ~p | d; }},
      {pmMaskNotPen, [](auto p, auto d) { return ~p & d; }},
      {pmMerge, [](auto p, auto d) { return p | d; }},
      {pmNotMerge, [](auto p, auto d) { return ~(p | d); }},
      {pmMask, [](auto p, auto d) { return p & d; }},
      {pmNotMask, [](auto p, auto d) { return ~(p & d); }},
      {pmXor, [](auto p, auto d) { return p ^ d; }},
      {pmNotXor, [](auto p, auto d) { return ~(p ^ d); }},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ApplyRop(PenModeFunction(c.Mode), 0x3C3C3C, 0, 0x0FF00F),
              c.Expected(0x3C3C3C, 0x0FF00F) & 0xFFFFFF)
        << PenModeNames[c.Mode];
}

TEST(BitBltTest, EveryRasterOperationCombinesSourceBrushAndDestination) {
  // The brush colour serves as the pattern. The three values differ in their bit patterns, so each
  // operand's part in the result can be seen.
  const TColor src = 0x00F0F0, dst = 0x0FF00F, brush = 0x3C3C3C;
  for (const TRopCase& c : RopCases()) {
    auto source = MakeBitmap(3, 2, src);
    auto dest = MakeBitmap(5, 4, dst);
    dest->Canvas()->Brush()->SetColor(brush);
    // The 3 x 2 source lands at (1,1)..(3,2) of the 5 x 4 destination, so (2,2) lies inside and
    // (0,0) and (4,3) lie outside.
    ASSERT_TRUE(BitBlt(dest->Canvas(), 1, 1, 3, 2, source->Canvas(), 0, 0, c.Rop)) << c.Name;
    EXPECT_EQ(PixelAt(*dest, 2, 2), c.Expected(brush, src, dst) & 0xFFFFFF) << c.Name;
    EXPECT_EQ(PixelAt(*dest, 0, 0), dst) << c.Name; // outside the blit
    EXPECT_EQ(PixelAt(*dest, 4, 3), dst) << c.Name;
    EXPECT_EQ(PixelAt(*source, 0, 0), src) << c.Name;
  }
}

TEST(BitBltTest, MonochromeSourceTakesTheDestinationsTextAndBackgroundColors) {
  auto mask = MakeBitmap(3, 1, clBlack, pf1bit);
  ASSERT_TRUE(mask->Monochrome());
  mask->Canvas()->SetPixels(1, 0, clWhite);
  auto dest = MakeBitmap(3, 1, clGray);
  dest->Canvas()->SetTextColor(clRed);
  dest->Canvas()->SetBkColor(clBlue);
  BitBlt(dest->Canvas(), 0, 0, 3, 1, mask->Canvas(), 0, 0, SRCCOPY);
  // Black bits take the destination's text colour and white bits take its background colour, so
  // black, white, black gives "rbr".
  EXPECT_EQ(Rows(*dest, {{clRed, 'r'}, {clBlue, 'b'}}), std::vector<std::string>{"rbr"});
}

TEST(BitBltTest, ColorSourceOnMonochromeMarksItsBackgroundColorWhite) {
  auto source = MakeBitmap(4, 1, clRed);
  source->Canvas()->SetPixels(1, 0, clLime);
  source->Canvas()->SetPixels(3, 0, clLime);
  source->Canvas()->SetBkColor(clLime);
  auto mask = MakeBitmap(4, 1, clBlack, pf1bit);
  BitBlt(mask->Canvas(), 0, 0, 4, 1, source->Canvas(), 0, 0, SRCCOPY);
  // Source pixels equal to the source's background colour (lime) become white bits and all others
  // black, so red, lime, red, lime gives "0101".
  EXPECT_EQ(Rows(*mask, {{clBlack, '0'}, {clWhite, '1'}}), std::vector<std::string>{"0101"});
  // Monochrome to monochrome copies the bits as they are.
  auto copy = MakeBitmap(4, 1, clBlack, pf1bit);
  copy->Canvas()->SetTextColor(clWhite);
  // NOTSRCCOPY inverts 0101 to 1010. The text colour set on the copy does not tint bits that come
  // from a monochrome source.
  BitBlt(copy->Canvas(), 0, 0, 4, 1, mask->Canvas(), 0, 0, NOTSRCCOPY);
  EXPECT_EQ(Rows(*copy, {{clBlack, '0'}, {clWhite, '1'}}), std::vector<std::string>{"1010"});
}

TEST(BitBltTest, MaskRopLaysTheBrushWhereTheMaskIsSet) {
  // A monochrome mask through black text and white background colours:
  // 0x00E20746 keeps the destination where the mask is black.
  auto mask = MakeBitmap(4, 1, clBlack, pf1bit);
  mask->Canvas()->SetPixels(0, 0, clWhite);
  mask->Canvas()->SetPixels(2, 0, clWhite);
  auto dest = MakeBitmap(4, 1, clSilver);
  TCanvas* canvas = dest->Canvas();
  canvas->Brush()->SetColor(clBtnShadow);
  canvas->SetTextColor(clBlack);
  canvas->SetBkColor(clWhite);
  BitBlt(canvas, 0, 0, 4, 1, mask->Canvas(), 0, 0, 0x00E20746);
  // Mask bits 0 and 2 are set, so those pixels take the brush and the others keep silver. In the
  // legend, clBtnShadow reads back as clGray.
  EXPECT_EQ(Rows(*dest, {{clGray, 's'}, {clSilver, '.'}}), std::vector<std::string>{"s.s."});
}

TEST(BitBltTest, BlitWithinOneSurfaceSeesTheOriginalPixels) {
  auto bitmap = MakeBitmap(5, 1);
  const TColor colors[] = {clRed, clLime, clBlue, clYellow, clWhite};
  for (std::int32_t x = 0; x < 5; ++x) bitmap->Canvas()->SetPixels(x, 0, colors[x]);
  // Shifting right by one within the same row gives "rrgby": every pixel is read before it is
  // overwritten.
  BitBlt(bitmap->Canvas(), 1, 0, 4, 1, bitmap->Canvas(), 0, 0, SRCCOPY);
  const std::map<TColor, char> legend{{clRed, 'r'}, {clLime, 'g'}, {clBlue, 'b'}, {clYellow, 'y'}};
  EXPECT_EQ(Rows(*bitmap, legend), std::vector<std::string>{"rrgby"});
  // Then shifting left by one: "rgby" from x 1..4 lands on x 0..3, which leaves "rgbyy".
  BitBlt(bitmap->Canvas(), 0, 0, 4, 1, bitmap->Canvas(), 1, 0, SRCCOPY);
  EXPECT_EQ(Rows(*bitmap, legend), std::vector<std::string>{"rgbyy"});
}

TEST(BitBltTest, PixelsOutsideEitherSurfaceAreLeftAlone) {
  auto source = MakeBitmap(2, 2, clRed);
  auto dest = MakeBitmap(4, 4);
  // Source rows 1..2 of a 2-row bitmap: the second row does not exist.
  BitBlt(dest->Canvas(), -1, 1, 3, 2, source->Canvas(), -1, 1, SRCCOPY);
  EXPECT_EQ(Rows(*dest, {{clRed, 'r'}, {clWhite, '.'}}),
            (std::vector<std::string>{"....", "rr..", "....", "...."}));
  // A blit wholly outside the destination still reports success.
  EXPECT_TRUE(BitBlt(dest->Canvas(), 100, 100, 5, 5, source->Canvas(), 0, 0, SRCCOPY));
}

TEST(BitBltTest, CallsWithoutWhatTheOperationNeedsFail) {
  auto dest = MakeBitmap(2, 2);
  EXPECT_FALSE(BitBlt(dest->Canvas(), 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(nullptr, 0, 0, 2, 2, dest->Canvas(), 0, 0, SRCCOPY));
  // PatBlt fails for an operation that needs a source, and for a canvas with no surface.
  EXPECT_FALSE(PatBlt(dest->Canvas(), 0, 0, 2, 2, SRCINVERT));
  TCanvas detached;
  EXPECT_FALSE(PatBlt(&detached, 0, 0, 2, 2, PATCOPY));
  // DSTINVERT reads no source, so a null source is allowed; white is inverted to black.
  EXPECT_TRUE(BitBlt(dest->Canvas(), 0, 0, 2, 2, nullptr, 0, 0, DSTINVERT));
  EXPECT_EQ(PixelAt(*dest, 1, 1), clBlack);
}

TEST(StretchBltTest, NearestPixelScalingAndMirroring) {
  auto source = MakeBitmap(2, 2);
  TCanvas* s = source->Canvas();
  s->SetPixels(0, 0, clRed);
  s->SetPixels(1, 0, clLime);
  s->SetPixels(0, 1, clBlue);
  s->SetPixels(1, 1, clYellow);
  const std::map<TColor, char> legend{
      {clRed, 'r'}, {clLime, 'g'}, {clBlue, 'b'}, {clYellow, 'y'}, {clWhite, '.'}};

  auto grown = MakeBitmap(4, 4);
  // Doubling repeats each source pixel in a 2 x 2 block.
  StretchBlt(grown->Canvas(), 0, 0, 4, 4, s, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(Rows(*grown, legend), (std::vector<std::string>{"rrgg", "rrgg", "bbyy", "bbyy"}));

  auto mirrored = MakeBitmap(2, 2);
  // A negative width drawn from x = 2 mirrors each row, so "rg" becomes "gr".
  StretchBlt(mirrored->Canvas(), 2, 0, -2, 2, s, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(Rows(*mirrored, legend), (std::vector<std::string>{"gr", "yb"}));

  auto shrunk = MakeBitmap(1, 1);
  // Shrinking 4 x 4 to 1 x 1 picks a single source pixel, here red.
  StretchBlt(shrunk->Canvas(), 0, 0, 1, 1, grown->Canvas(), 0, 0, 4, 4, SRCCOPY);
  EXPECT_EQ(PixelAt(*shrunk, 0, 0), clRed);
}

TEST(PatBltTest, BrushPatternsAreTiledFromTheSurfaceOrigin) {
  auto dest = MakeBitmap(10, 1);
  TCanvas* canvas = dest->Canvas();
  auto pattern = MakeBitmap(3, 1, clRed);
  pattern->Canvas()->SetPixels(0, 0, clBlue);
  canvas->Brush()->SetBitmap(pattern.get());
  // The pattern is b, r, r and is tiled from x 0 of the surface, not from the blit's left edge, so
  // x 2 takes pattern pixel 2 (r) and x 3 takes pixel 0 (b): "..rbrrbrrb".
  ASSERT_TRUE(PatBlt(canvas, 2, 0, 8, 1, PATCOPY));
  EXPECT_EQ(Rows(*dest, {{clRed, 'r'}, {clBlue, 'b'}, {clWhite, '.'}}),
            std::vector<std::string>{"..rbrrbrrb"});

  auto hatched = MakeBitmap(9, 2);
  hatched->Canvas()->Brush()->SetStyle(bsVertical);
  hatched->Canvas()->Brush()->SetColor(clRed);
  hatched->Canvas()->SetBkColor(clYellow);
  hatched->Canvas()->SetBkMode(TRANSPARENT); // blits fill the gaps anyway
  // Only row 0 is painted. The vertical hatch lines fall at x 0 and x 8 in red. Despite
  // TRANSPARENT, the gaps are filled with the yellow background colour.
  PatBlt(hatched->Canvas(), 0, 0, 9, 1, PATCOPY);
  EXPECT_EQ(Rows(*hatched, {{clRed, 'r'}, {clYellow, 'y'}, {clWhite, '.'}}),
            (std::vector<std::string>{"ryyyyyyyr", "........."}));
}

TEST(BitBltTest, IndexedDestinationsStoreTheNearestTableColor) {
  auto dest = MakeBitmap(2, 1, clWhite, pf4bit);
  auto source = MakeBitmap(2, 1, RGB(250, 10, 5));
  source->Canvas()->SetPixels(1, 0, RGB(120, 120, 130));
  // A 4-bit destination stores the closest colour in its table: (250,10,5) becomes red and
  // (120,120,130) becomes gray.
  BitBlt(dest->Canvas(), 0, 0, 2, 1, source->Canvas(), 0, 0, SRCCOPY);
  EXPECT_EQ(PixelAt(*dest, 0, 0), clRed);
  EXPECT_EQ(PixelAt(*dest, 1, 0), clGray);
}

// The steps of drawing a bitmap with a transparent colour through masks:
// the destination gets the picture except where it has that colour, and the
// picture itself is restored afterwards without a change notice.
TEST(TransparentDrawTest, MaskSequenceLeavesTheSourceUntouched) {
  auto source = MakeBitmap(3, 2, clOlive);
  source->Canvas()->SetPixels(1, 0, clRed);
  source->Canvas()->SetPixels(2, 1, clBlue);
  auto dest = MakeBitmap(4, 3, clSilver);
  int sourceChanges = 0;
  source->OnChange = [&](TObject*) { ++sourceChanges; };
  const std::vector<TColor> before = [&] {
    std::vector<TColor> pixels(6);
    for (int y = 0; y < 2; ++y) source->ReadPixels(0, y, 3, &pixels[static_cast<std::size_t>(y) * 3]);
    return pixels;
  }();

  TBitmap saved;
  saved.Assign(source.get());
  auto mask = MakeBitmap(3, 2, clBlack, pf1bit);
  auto inverse = MakeBitmap(3, 2, clBlack, pf1bit);
  auto work = MakeBitmap(3, 2);
  source->Canvas()->SetBkColor(clOlive);
  // With background olive, the olive pixels become white mask bits and the red and blue pixels
  // become black.
  BitBlt(mask->Canvas(), 0, 0, 3, 2, source->Canvas(), 0, 0, SRCCOPY);
  BitBlt(inverse->Canvas(), 0, 0, 3, 2, mask->Canvas(), 0, 0, NOTSRCCOPY);
  BitBlt(work->Canvas(), 0, 0, 3, 2, dest->Canvas(), 1, 1, SRCCOPY);
  work->Canvas()->SetTextColor(clBlack);
  work->Canvas()->SetBkColor(clWhite);
  // ANDing with the mask, in black and white, keeps the destination where the source was olive and
  // turns the picture's pixels black.
  BitBlt(work->Canvas(), 0, 0, 3, 2, mask->Canvas(), 0, 0, SRCAND);
  source->BeginSilentEdit();
  source->Canvas()->SetTextColor(clBlack);
  source->Canvas()->SetBkColor(clWhite);
  // Inside the silent edit, the source ANDed with the inverse mask keeps red and blue and turns
  // olive black, ready to be ORed over the work copy.
  BitBlt(source->Canvas(), 0, 0, 3, 2, inverse->Canvas(), 0, 0, SRCAND);
  BitBlt(work->Canvas(), 0, 0, 3, 2, source->Canvas(), 0, 0, SRCPAINT);
  BitBlt(dest->Canvas(), 1, 1, 3, 2, work->Canvas(), 0, 0, SRCCOPY);
  // The source is restored from the saved copy before the silent edit ends, so the test sees no
  // change.
  source->Canvas()->CopyRect(Rect(0, 0, 3, 2), saved.Canvas(), Rect(0, 0, 3, 2));
  source->EndSilentEdit();

  // Source (1,0) red lands at (2,1) and source (2,1) blue at (3,2). Everything that was olive
  // shows the silver below.
  EXPECT_EQ(Rows(*dest, {{clSilver, '.'}, {clRed, 'r'}, {clBlue, 'b'}}),
            (std::vector<std::string>{"....", "..r.", "...b"}));
  std::vector<TColor> after(6);
  for (int y = 0; y < 2; ++y) source->ReadPixels(0, y, 3, &after[static_cast<std::size_t>(y) * 3]);
  EXPECT_EQ(after, before);
  EXPECT_EQ(sourceChanges, 0);
  // Outside a silent edit the same copy is a change.
  source->Canvas()->CopyRect(Rect(0, 0, 3, 2), saved.Canvas(), Rect(0, 0, 3, 2));
  EXPECT_EQ(sourceChanges, 1);
}

TEST(TransparentDrawTest, TransparentBitmapDrawsAroundItsTransparentColor) {
  auto picture = MakeBitmap(3, 2, clOlive);
  picture->Canvas()->SetPixels(1, 0, clRed);
  picture->SetTransparent(true);
  EXPECT_EQ(picture->TransparentColor(), clOlive); // the bottom-left pixel
  auto dest = MakeBitmap(3, 2, clSilver);
  int changes = 0;
  picture->OnChange = [&](TObject*) { ++changes; };
  // Olive, taken as the automatic transparent colour, is skipped. The picture keeps its pixels and
  // sends no change notice.
  dest->Canvas()->Draw(0, 0, picture.get());
  EXPECT_EQ(Rows(*dest, {{clSilver, '.'}, {clRed, 'r'}}), (std::vector<std::string>{".r.", "..."}));
  EXPECT_EQ(PixelAt(*picture, 0, 0), clOlive);
  EXPECT_EQ(changes, 0);

  // A fixed colour replaces the automatic one.
  picture->SetTransparentColor(clRed);
  EXPECT_EQ(picture->TransparentMode(), tmFixed);
  auto second = MakeBitmap(3, 2, clSilver);
  second->Canvas()->StretchDraw(Rect(0, 0, 3, 2), picture.get());
  // With red now fixed as the transparent colour, olive is drawn and the red pixel lets silver
  // show: "o.o".
  EXPECT_EQ(Rows(*second, {{clSilver, '.'}, {clOlive, 'o'}}), (std::vector<std::string>{"o.o", "ooo"}));
  picture->SetTransparentMode(tmAuto);
  EXPECT_EQ(picture->TransparentColor(), clOlive);
}

TEST(CanvasBlitTest, BrushCopyReplacesOneColorWithTheBrush) {
  auto picture = MakeBitmap(3, 1, clOlive);
  picture->Canvas()->SetPixels(1, 0, clRed);
  auto dest = MakeBitmap(3, 1);
  dest->Canvas()->Brush()->SetColor(clBtnFace);
  // Olive pixels take the brush colour, which reads back as clSilver in the legend, and red is
  // copied. Afterwards the canvas background colour reads clBtnFace.
  dest->Canvas()->BrushCopy(Rect(0, 0, 3, 1), picture.get(), Rect(0, 0, 3, 1), clOlive);
  EXPECT_EQ(Rows(*dest, {{clSilver, 'f'}, {clRed, 'r'}}), std::vector<std::string>{"frf"});
  EXPECT_EQ(dest->Canvas()->BkColor(), clBtnFace);
}

TEST(CanvasBlitTest, CopyRectHonoursTheCopyMode) {
  auto source = MakeBitmap(2, 1, 0x00FF00);
  auto dest = MakeBitmap(2, 1, 0x0000FF);
  dest->Canvas()->SetCopyMode(cmSrcPaint);
  dest->Canvas()->CopyRect(Rect(0, 0, 2, 1), source->Canvas(), Rect(0, 0, 2, 1));
  // cmSrcPaint ORs: 0x00FF00 | 0x0000FF = 0x00FFFF.
  EXPECT_EQ(PixelAt(*dest, 0, 0), 0x00FFFFu);
  dest->Canvas()->SetCopyMode(cmSrcInvert);
  dest->Canvas()->CopyRect(Rect(0, 0, 1, 1), source->Canvas(), Rect(0, 0, 1, 1));
  // cmSrcInvert XORs the one-pixel copy: 0x00FFFF ^ 0x00FF00 = 0x0000FF.
  EXPECT_EQ(PixelAt(*dest, 0, 0), 0x0000FFu);
}

TEST(CanvasBlitTest, MonochromeBitmapDrawsInTheCanvasColors) {
  auto mask = MakeBitmap(2, 1, clBlack, pf1bit);
  mask->Canvas()->SetPixels(1, 0, clWhite);
  auto dest = MakeBitmap(2, 1, clSilver);
  dest->Canvas()->Draw(0, 0, mask.get());
  // With the canvas's starting colours, the bits come out as black and white.
  EXPECT_EQ(Rows(*dest, {{clBlack, '0'}, {clWhite, '1'}}), std::vector<std::string>{"01"});
  dest->Canvas()->SetTextColor(clRed);
  dest->Canvas()->SetBkColor(clBlue);
  dest->Canvas()->Draw(0, 0, mask.get());
  EXPECT_EQ(Rows(*dest, {{clRed, 'r'}, {clBlue, 'b'}}), std::vector<std::string>{"rb"});
  // Drawn transparently, its white pixels leave the destination alone.
  mask->SetTransparentColor(clWhite);
  mask->SetTransparent(true);
  auto over = MakeBitmap(2, 1, clSilver);
  over->Canvas()->SetTextColor(clRed);
  // With white made transparent, the white bit leaves silver and the black bit is drawn in the
  // text colour, red. The text colour itself is unchanged afterwards.
  over->Canvas()->Draw(0, 0, mask.get());
  EXPECT_EQ(Rows(*over, {{clRed, 'r'}, {clSilver, '.'}}), std::vector<std::string>{"r."});
  EXPECT_EQ(over->Canvas()->TextColor(), clRed);
}

} // namespace
