// DrawText's end ellipsis: a line too wide for the rectangle is cut and
// ends in "...", in the measure and in the drawing.

#include "PixelTestSupport.h"

#include "platform/gui/Canvas.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

namespace {

using pixeltest::InkBounds;
using pixeltest::MakeBitmap;

TEST(DrawTextEllipsis, MeasureAndInkStayWithinTheWidth) {
  auto bitmap = MakeBitmap(300, 40);
  TCanvas* canvas = bitmap->Canvas();
  const std::string longText = "Bohemian Rhapsody (Remastered)";
  const std::int32_t full = canvas->TextWidth(longText);
  const std::int32_t dots = canvas->TextWidth("...");
  struct TCase {
    const char* name;
    std::string text;
    std::int32_t width;
    std::int32_t expected; // -1: at most the width, more than the dots
  };
  for (const TCase& c : {TCase{"fits", "Queen", 200, canvas->TextWidth("Queen")},
                         TCase{"exactly fits", longText, full, full},
                         TCase{"cut", longText, full / 2, -1},
                         TCase{"only the dots fit", longText, dots, dots}}) {
    TRect rect = Rect(0, 0, c.width, 40);
    canvas->DrawText(c.text, rect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    if (c.expected >= 0) {
      EXPECT_EQ(rect.Width(), c.expected) << c.name;
    } else {
      EXPECT_LE(rect.Width(), c.width) << c.name;
      EXPECT_GT(rect.Width(), dots) << c.name;
    }
  }

  // Drawn unclipped, the cut line still ends inside the rectangle, and the
  // dots are on the right of it.
  const TRect box = Rect(10, 5, 10 + full / 2, 35);
  TRect drawn = box;
  canvas->Brush()->SetStyle(bsClear);
  canvas->DrawText(longText, drawn, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  const TRect ink = InkBounds(*bitmap, clWhite);
  ASSERT_FALSE(IsRectEmpty(ink));
  EXPECT_LE(ink.Right, box.Right);
  EXPECT_GT(ink.Right, box.Right - dots - 3);
}

// A text of megabytes is measured and drawn as its shown start: a label or
// a drawn caption never lays it out whole.
TEST(DrawTextEllipsis, ATextOfMegabytesIsMeasuredAsItsShownStart) {
  auto bitmap = MakeBitmap(300, 40);
  TCanvas* canvas = bitmap->Canvas();
  const std::string huge(10 * 1024 * 1024, 'm');
  const std::string shown = ShownText(huge);
  EXPECT_EQ(canvas->TextWidth(huge), canvas->TextWidth(shown));
  TRect measured = Rect(0, 0, 0, 0), expected = Rect(0, 0, 0, 0);
  canvas->DrawText(huge, measured, DT_SINGLELINE | DT_CALCRECT);
  canvas->DrawText(shown, expected, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(measured.Width(), expected.Width());
  TRect cut = Rect(0, 0, 200, 40);
  canvas->DrawText(huge, cut, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_LE(cut.Width(), 200);
}

TEST(DrawTextEllipsis, EachLineIsCutOnItsOwn) {
  auto bitmap = MakeBitmap(300, 80);
  TCanvas* canvas = bitmap->Canvas();
  const std::int32_t width = canvas->TextWidth("Short");
  TRect rect = Rect(0, 0, width, 80);
  const std::int32_t height =
      canvas->DrawText("Short\rA much longer line", rect, DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_EQ(height, 2 * canvas->TextHeight("X"));
  EXPECT_LE(rect.Width(), width);
}

} // namespace
