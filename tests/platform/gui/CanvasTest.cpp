/*
 * Tests TCanvas drawing on TBitmap surfaces, and on a QImage through TImageSurface, by checking
 * the resulting pixels. PixelsOf lists where a colour appears, and Sorted puts point lists in
 * row-major order so expected lists can be written in any order. Rows and InkBounds turn a bitmap
 * into text rows or the bounding box of non-background pixels. The legends treat black as pen ink
 * and white as the untouched background of MakeBitmap. The groups cover lines, filled shapes,
 * pixel access, canvas state (colours, modes, notifications, locking), surfaces and text layout.
 */
#include "platform/gui/Canvas.h"

#include "PixelTestSupport.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/QtGraphics.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using pixeltest::InkBounds;
using pixeltest::MakeBitmap;
using pixeltest::PixelAt;
using pixeltest::Rows;

// Scans y then x, so the points come out top to bottom and left to right.
std::vector<TPoint> PixelsOf(const TBitmap& bitmap, TColor color) {
  std::vector<TPoint> points;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y)
    for (std::int32_t x = 0; x < bitmap.Width(); ++x)
      if (PixelAt(bitmap, x, y) == color) points.push_back({x, y});
  return points;
}

// Orders by Y and then by X, the order PixelsOf already produces, so only the hand-written
// expected list can change under sorting.
std::vector<TPoint> Sorted(std::vector<TPoint> points) {
  std::sort(points.begin(), points.end(),
            [](TPoint a, TPoint b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
  return points;
}

TEST(CanvasLineTest, LineToLeavesOutTheEndPoint) {
  // A case traced: from (0,2) to (4,0) the exact y at x = 1 is 1.5, a tie, and the pixel goes to
  // row 1, toward the end point. At x = 3 the exact y is 0.5, which gives row 0. From (7,2) the
  // start lies off the 6-wide surface, so only columns 0..5 show.
  const struct {
    TPoint From, To;
    std::vector<TPoint> Drawn;
  } cases[] = {
      {{0, 0}, {5, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {{5, 1}, {1, 1}, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      {{2, 0}, {2, 4}, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
      {{2, 4}, {2, 1}, {{2, 2}, {2, 3}, {2, 4}}},
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      // A tie between two rows goes toward the end point.
      {{0, 2}, {4, 0}, {{0, 2}, {1, 1}, {2, 1}, {3, 0}}},
      {{3, 3}, {3, 3}, {}},
      // Off the surface: only the visible part, no end point.
      {{-3, 1}, {2, 1}, {{0, 1}, {1, 1}}},
      {{7, 2}, {-100000, 2}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
  };
  for (const auto& c : cases) {
    auto bitmap = MakeBitmap(6, 5);
    TCanvas* canvas = bitmap->Canvas();
    canvas->MoveTo(c.From.X, c.From.Y);
    canvas->LineTo(c.To.X, c.To.Y);
    EXPECT_EQ(Sorted(PixelsOf(*bitmap, clBlack)), Sorted(c.Drawn))
        << c.From.X << "," << c.From.Y << " -> " << c.To.X << "," << c.To.Y;
    // The pen position always ends at the target, even when that lies far off the surface or
    // nothing was drawn.
    EXPECT_EQ(canvas->PenPos(), c.To);
  }
}

TEST(CanvasLineTest, PolylineDrawsEveryJointButNotTheLastPoint) {
  auto bitmap = MakeBitmap(5, 4);
  const TPoint points[] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  // Each segment omits its own end, but the next segment starts there, so every joint is drawn.
  // Only the last point, (0,3), stays white, as ".###." shows.
  bitmap->Canvas()->Polyline(points);
  EXPECT_EQ(Rows(*bitmap, {{clBlack, '#'}, {clWhite, '.'}}),
            (std::vector<std::string>{"####.", "...#.", "...#.", ".###."}));
}

TEST(CanvasLineTest, XorPenDrawnTwiceRestoresThePicture) {
  auto bitmap = MakeBitmap(8, 8, clNavy);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Pen()->SetMode(pmXor);
  canvas->Pen()->SetColor(clWhite);
  canvas->MoveTo(0, 1);
  canvas->LineTo(7, 6);
  // TColor values are combined bitwise here, so the pixel holds the two colours xor-ed. A second
  // identical pass restores all 64 navy pixels.
  EXPECT_EQ(PixelAt(*bitmap, 0, 1), clNavy ^ clWhite);
  canvas->MoveTo(0, 1);
  canvas->LineTo(7, 6);
  EXPECT_EQ(PixelsOf(*bitmap, clNavy).size(), 64u);
}

// The dot pattern here is 3 on and 3 off. With the default solid brush the gaps take the brush
// colour; once the brush is bsClear the gaps are left untouched.
TEST(CanvasLineTest, DottedPenFillsGapsOnlyWithAnOpaqueBackground) {
  auto bitmap = MakeBitmap(12, 2);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Pen()->SetStyle(psDot);
  canvas->Brush()->SetColor(clYellow);
  canvas->MoveTo(0, 0);
  canvas->LineTo(12, 0);
  canvas->Brush()->SetStyle(bsClear);
  canvas->MoveTo(0, 1);
  canvas->LineTo(12, 1);
  EXPECT_EQ(Rows(*bitmap, {{clBlack, '#'}, {clYellow, 'y'}, {clWhite, '.'}}),
            (std::vector<std::string>{"###yyy###yyy", "###...###..."}));
}

TEST(CanvasShapeTest, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  const std::map<TColor, char> legend{{clBlack, '#'}, {clRed, 'r'}, {clWhite, '.'}};
  auto bitmap = MakeBitmap(8, 6);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Brush()->SetColor(clRed);
  // Right and bottom are exclusive: the outline runs over columns 1..6 and rows 1..4, with the
  // brush filling inside it.
  canvas->Rectangle(1, 1, 7, 5);
  EXPECT_EQ(Rows(*bitmap, legend), (std::vector<std::string>{"........", ".######.", ".#rrrr#.", ".#rrrr#.",
                                                             ".######.", "........"}));

  // Reversed corners give the same rectangle.
  auto reversed = MakeBitmap(8, 6);
  reversed->Canvas()->Brush()->SetColor(clRed);
  reversed->Canvas()->Rectangle(7, 5, 1, 1);
  // Corners given in reverse order are normalised, so the rows match exactly.
  EXPECT_EQ(Rows(*reversed, legend), Rows(*bitmap, legend));
}

TEST(CanvasShapeTest, RectangleWithAClearPenStopsOnePixelEarly) {
  auto bitmap = MakeBitmap(6, 5);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Pen()->SetStyle(psClear);
  canvas->Brush()->SetColor(clRed);
  // With no outline the fill still stops before Right-1 and Bottom-1: columns 1..3 and rows 1..2
  // only.
  canvas->Rectangle(1, 1, 5, 4);
  EXPECT_EQ(Rows(*bitmap, {{clRed, 'r'}, {clWhite, '.'}}),
            (std::vector<std::string>{"......", ".rrr..", ".rrr..", "......", "......"}));
}

// A 2-pixel psInsideFrame pen stays within columns and rows 1..6, leaving the red fill at 3..4.
TEST(CanvasShapeTest, WidePenInsideFrameStaysInsideTheRectangle) {
  auto bitmap = MakeBitmap(8, 7);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Pen()->SetWidth(2);
  canvas->Pen()->SetStyle(psInsideFrame);
  canvas->Brush()->SetColor(clRed);
  canvas->Rectangle(1, 1, 7, 7);
  EXPECT_EQ(Rows(*bitmap, {{clBlack, '#'}, {clRed, 'r'}, {clWhite, '.'}}),
            (std::vector<std::string>{"........", ".######.", ".######.", ".##rr##.", ".##rr##.", ".######.",
                                      ".######."}));
}

TEST(CanvasShapeTest, FillRectAndFrameRectUseTheBrushWithExclusiveEdges) {
  auto bitmap = MakeBitmap(7, 6);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Brush()->SetColor(clBlue);
  // FillRect covers columns 1..3 and rows 1..2. The later FrameRect draws a 1-pixel border in the
  // brush colour over columns 3..6 and rows 2..5, overwriting the shared pixel at (3,2).
  canvas->FillRect(Rect(1, 1, 4, 3));
  canvas->Brush()->SetColor(clRed);
  canvas->FrameRect(Rect(3, 2, 7, 6));
  EXPECT_EQ(Rows(*bitmap, {{clBlue, 'b'}, {clRed, 'r'}, {clWhite, '.'}}),
            (std::vector<std::string>{".......", ".bbb...", ".bbrrrr", "...r..r", "...r..r", "...rrrr"}));

  // A clear brush fills nothing.
  canvas->Brush()->SetStyle(bsClear);
  canvas->FillRect(Rect(0, 0, 7, 6));
  EXPECT_EQ(PixelAt(*bitmap, 0, 0), clWhite);
}

// Within these 8 pixels only column 0 gets a hatch line. With OPAQUE the gaps take BkColor
// (yellow); with TRANSPARENT they keep the white beneath.
TEST(CanvasShapeTest, HatchedBrushLeavesGapsOnlyInTransparentMode) {
  auto bitmap = MakeBitmap(8, 2);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Brush()->SetColor(clRed);
  canvas->Brush()->SetStyle(bsVertical);
  canvas->SetBkColor(clYellow);
  canvas->FillRect(Rect(0, 0, 8, 1));
  canvas->SetBkMode(TRANSPARENT);
  canvas->FillRect(Rect(0, 1, 8, 2));
  const auto rows = Rows(*bitmap, {{clRed, 'r'}, {clYellow, 'y'}, {clWhite, '.'}});
  EXPECT_EQ(rows, (std::vector<std::string>{"ryyyyyyy", "r......."}));
}

TEST(CanvasShapeTest, EllipseAndPolygonStayInsideTheirBounds) {
  auto bitmap = MakeBitmap(20, 20);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Brush()->SetColor(clRed);
  canvas->Ellipse(2, 3, 12, 17);
  // The ellipse's ink fills its box exactly (exclusive right and bottom) but misses the corners.
  EXPECT_EQ(InkBounds(*bitmap, clWhite), Rect(2, 3, 12, 17));
  EXPECT_EQ(PixelAt(*bitmap, 7, 10), clRed);
  EXPECT_EQ(PixelAt(*bitmap, 2, 3), clWhite); // a corner of the box

  auto triangle = MakeBitmap(20, 20);
  const TPoint points[] = {{1, 1}, {15, 1}, {1, 15}};
  triangle->Canvas()->Brush()->SetColor(clRed);
  triangle->Canvas()->Polygon(points);
  // Vertices at 1 and 15 give inclusive ink up to 15, hence Rect(1,1,16,16). The vertex (1,1)
  // carries the black pen, and (14,14) lies beyond the slanted edge.
  EXPECT_EQ(InkBounds(*triangle, clWhite), Rect(1, 1, 16, 16));
  EXPECT_EQ(PixelAt(*triangle, 4, 4), clRed);
  EXPECT_EQ(PixelAt(*triangle, 1, 1), clBlack);
  EXPECT_EQ(PixelAt(*triangle, 14, 14), clWhite);
}

// Per the legend, clBtnHighlight comes out white and clBtnShadow gray. With width 2 the top and
// left rings take the top colour, the top-right and bottom-left corner pixels take the bottom
// colour, and r shrinks by 2 on every side.
TEST(CanvasShapeTest, Frame3DDrawsRingsWithTheOffCornersInTheBottomColor) {
  auto bitmap = MakeBitmap(6, 6, clSilver);
  TRect r = Rect(0, 0, 6, 6);
  Frame3D(bitmap->Canvas(), r, clBtnHighlight, clBtnShadow, 2);
  EXPECT_EQ(Rows(*bitmap, {{clWhite, 'T'}, {clGray, 'B'}, {clSilver, '.'}}),
            (std::vector<std::string>{"TTTTTB", "TTTTBB", "TT..BB", "TT..BB", "TBBBBB", "BBBBBB"}));
  EXPECT_EQ(r, Rect(2, 2, 4, 4));

  // Inside is untouched; the pen is not changed.
  auto frame = MakeBitmap(5, 4, clSilver);
  TRect inner = Rect(0, 0, 5, 4);
  frame->Canvas()->Pen()->SetColor(clLime);
  Frame3D(frame->Canvas(), inner, clRed, clBlue, 1);
  EXPECT_EQ(Rows(*frame, {{clRed, 'T'}, {clBlue, 'B'}, {clSilver, '.'}}),
            (std::vector<std::string>{"TTTTB", "T...B", "T...B", "BBBBB"}));
  EXPECT_EQ(frame->Canvas()->Pen()->Color(), clLime);
}

// Coordinates near plus or minus two billion must clip to the 4x3 surface. Here the 3-pixel pen on
// the edge at y = -1 inks only row 0, and the red fill covers rows 1..2, over the focus rectangle
// drawn first.
TEST(CanvasShapeTest, ShapesFarBeyondTheSurfaceDrawOnlyTheirVisiblePart) {
  auto bitmap = MakeBitmap(4, 3);
  TCanvas* canvas = bitmap->Canvas();
  canvas->DrawFocusRect(Rect(-2000000000, 1, 2000000000, 2000000000));
  canvas->Pen()->SetWidth(3);
  canvas->Brush()->SetColor(clRed);
  canvas->Rectangle(-2000000000, -1, 2000000000, 2000000000);
  EXPECT_EQ(Rows(*bitmap, {{clBlack, '#'}, {clRed, 'r'}, {clWhite, '.'}}),
            (std::vector<std::string>{"####", "rrrr", "rrrr"}));

  // A 1-pixel pen on the top edge at row 1 inks only that row. FrameRect with bottom 1 puts its
  // brush-coloured bottom edge on row 0.
  auto thin = MakeBitmap(4, 3);
  thin->Canvas()->Brush()->SetColor(clRed);
  thin->Canvas()->Rectangle(-2000000000, 1, 2000000000, 2000000000);
  thin->Canvas()->FrameRect(Rect(-2000000000, -2000000000, 2000000000, 1));
  EXPECT_EQ(Rows(*thin, {{clBlack, '#'}, {clRed, 'r'}, {clWhite, '.'}}),
            (std::vector<std::string>{"rrrr", "####", "rrrr"}));
}

TEST(CanvasShapeTest, FocusRectInvertsAlternatePixelsAndUndoesItself) {
  auto bitmap = MakeBitmap(6, 4);
  TCanvas* canvas = bitmap->Canvas();
  // Alternate pixels along the border are inverted, starting at the top-left. Drawing the same
  // rectangle again inverts them back, restoring all 24 white pixels.
  canvas->DrawFocusRect(Rect(0, 0, 6, 4));
  EXPECT_EQ(Rows(*bitmap, {{clBlack, '#'}, {clWhite, '.'}}),
            (std::vector<std::string>{"#.#.#.", ".....#", "#.....", ".#.#.#"}));
  canvas->DrawFocusRect(Rect(0, 0, 6, 4));
  EXPECT_EQ(PixelsOf(*bitmap, clWhite).size(), 24u);
}

TEST(CanvasPixelsTest, PixelsReadAndWriteWithinTheSurface) {
  auto bitmap = MakeBitmap(3, 3);
  TCanvas* canvas = bitmap->Canvas();
  // The system colour clBtnShadow is stored as gray. Reads outside the surface give CLR_INVALID,
  // and writes there change nothing.
  canvas->SetPixels(1, 2, clBtnShadow);
  EXPECT_EQ(canvas->Pixels(1, 2), clGray);
  EXPECT_EQ(canvas->Pixels(-1, 0), CLR_INVALID);
  EXPECT_EQ(canvas->Pixels(0, 3), CLR_INVALID);
  canvas->SetPixels(3, 0, clRed); // ignored
  EXPECT_EQ(PixelsOf(*bitmap, clRed).size(), 0u);
}

// BkColor and TextColor follow the brush and font colours until SetBkColor and SetTextColor
// override them; each setter returns the previous value. A bsClear brush turns BkMode to
// TRANSPARENT, and BkColor then reads the brush colour (red) again.
TEST(CanvasStateTest, BrushAndFontSetTheBlitColorsUntilOverridden) {
  TCanvas canvas;
  EXPECT_EQ(canvas.BkColor(), clWhite);
  EXPECT_EQ(canvas.TextColor(), clWindowText);
  EXPECT_EQ(canvas.BkMode(), OPAQUE);
  canvas.Brush()->SetColor(clRed);
  canvas.Font()->SetColor(clBlue);
  EXPECT_EQ(canvas.BkColor(), clRed);
  EXPECT_EQ(canvas.TextColor(), clBlue);
  EXPECT_EQ(canvas.SetBkColor(clYellow), clRed);
  EXPECT_EQ(canvas.SetTextColor(clLime), clBlue);
  EXPECT_EQ(canvas.BkColor(), clYellow);
  canvas.Brush()->SetStyle(bsClear);
  EXPECT_EQ(canvas.BkMode(), TRANSPARENT);
  EXPECT_EQ(canvas.BkColor(), clRed);
}

TEST(CanvasStateTest, DrawingNeedsASurfaceButMeasuringDoesNot) {
  TCanvas canvas;
  EXPECT_GT(canvas.TextWidth("Hello"), 0);
  EXPECT_GT(canvas.TextHeight("Hello"), 0);
  // Text can be measured without a surface, but any drawing call raises EInvalidOperation.
  EXPECT_THROW(canvas.LineTo(1, 1), EInvalidOperation);
  EXPECT_THROW(canvas.FillRect(Rect(0, 0, 1, 1)), EInvalidOperation);
}

// Each of the three operations fires OnChanging and then OnChange, once each, with the canvas as
// sender.
TEST(CanvasStateTest, EveryDrawingOperationNotifiesBeforeAndAfter) {
  auto bitmap = MakeBitmap(10, 10);
  TCanvas* canvas = bitmap->Canvas();
  std::vector<std::string> events;
  canvas->OnChanging = [&](TObject* sender) {
    EXPECT_EQ(sender, canvas);
    events.push_back("changing");
  };
  canvas->OnChange = [&](TObject*) { events.push_back("change"); };
  canvas->LineTo(3, 3);
  canvas->FillRect(Rect(0, 0, 2, 2));
  canvas->TextOut(0, 0, "x");
  EXPECT_EQ(events,
            (std::vector<std::string>{"changing", "change", "changing", "change", "changing", "change"}));
}

// Lock counts nested calls by the same thread, while TryLock from another thread fails until the
// count is back to 0. The second thread unlocks if it succeeded, so the canvas is not left locked
// when it is destroyed.
TEST(CanvasStateTest, LockIsRecursiveAndExcludesOtherThreads) {
  TCanvas canvas;
  canvas.Lock();
  canvas.Lock();
  EXPECT_EQ(canvas.LockCount(), 2);
  std::atomic<bool> otherGotIt{true};
  std::thread([&] { otherGotIt = canvas.TryLock(); }).join();
  EXPECT_FALSE(otherGotIt);
  canvas.Unlock();
  canvas.Unlock();
  EXPECT_EQ(canvas.LockCount(), 0);
  std::thread([&] {
    otherGotIt = canvas.TryLock();
    if (otherGotIt) canvas.Unlock();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

// Constructing TImageSurface converts the caller's image to Format_RGB32 in place, and drawing
// writes straight into it. FillRect(1,1,3,2) covers only x 1..2, so (3,1) stays white. The 3-pixel
// line from (0,0) to (3,2) passes over (1,1).
TEST(CanvasSurfaceTest, ImageSurfaceDrawsIntoTheCallersImage) {
  QImage image(4, 3, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  TImageSurface surface(image);
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  TCanvas canvas;
  canvas.SetSurface(&surface);
  canvas.Brush()->SetColor(RGB(10, 20, 30));
  canvas.FillRect(Rect(1, 1, 3, 2));
  EXPECT_EQ(image.pixel(1, 1), qRgb(10, 20, 30));
  EXPECT_EQ(image.pixel(3, 1), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.Pixels(2, 1), RGB(10, 20, 30));
  canvas.Pen()->SetWidth(3);
  canvas.MoveTo(0, 0);
  canvas.LineTo(3, 2);
  EXPECT_EQ(canvas.Pixels(1, 1), clBlack);
}

// ---- Text ----------------------------------------------------------------------------------

TEST(CanvasTextTest, TextOutFillsItsCellOnlyWithAnOpaqueBackground) {
  // With a solid brush, TextOut paints the whole cell, TextWidth by TextHeight at (2,3), so the
  // ink bounds equal the cell. The pen moves to the end of the text. With bsClear only the glyphs
  // are inked, and they stay inside that cell.
  auto bitmap = MakeBitmap(60, 20);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Brush()->SetColor(clYellow);
  canvas->TextOut(2, 3, "Hi");
  const std::int32_t w = canvas->TextWidth("Hi"), h = canvas->TextHeight("Hi");
  EXPECT_EQ(canvas->PenPos(), Point(2 + w, 3));
  EXPECT_EQ(InkBounds(*bitmap, clWhite), Bounds(2, 3, w, h));
  EXPECT_FALSE(PixelsOf(*bitmap, clBlack).empty());

  auto clear = MakeBitmap(60, 20);
  clear->Canvas()->Brush()->SetStyle(bsClear);
  clear->Canvas()->TextOut(2, 3, "Hi");
  EXPECT_TRUE(PixelsOf(*clear, clYellow).empty());
  const TRect ink = InkBounds(*clear, clWhite);
  EXPECT_GE(ink.Left, 2);
  EXPECT_GE(ink.Top, 3);
  EXPECT_LE(ink.Right, 2 + w);
  EXPECT_LE(ink.Bottom, 3 + h);
}

// Text is drawn on the widths the font measures: a letter repeated steps by
// exactly its measured width, never by a pixel more or less here and there
// (which opens gaps inside words).
TEST(CanvasTextTest, TextOutStepsEachLetterByItsMeasuredWidth) {
  // Eight copies of a letter leave seven gaps between them. Each step between copies, as measured
  // by InkSteps, must equal that letter's TextWidth.
  for (const std::int32_t height : {-11, -13, -16}) {
    for (const char* letter : {"m", "n", "o", "i"}) {
      SCOPED_TRACE(std::to_string(height) + " " + letter);
      auto bitmap = MakeBitmap(200, 24);
      TCanvas* canvas = bitmap->Canvas();
      canvas->Font()->SetHeight(height);
      std::string word;
      for (int i = 0; i < 8; ++i) word += letter;
      canvas->TextOut(2, 2, word);
      EXPECT_EQ(pixeltest::InkSteps(BitmapToQImage(*bitmap), ColorToQRgb(clWhite)),
                std::vector<int>(7, canvas->TextWidth(letter)));
      // Measuring adds up the same whole pixels: a label is as wide as its letters.
      EXPECT_EQ(canvas->TextWidth(word), 8 * canvas->TextWidth(letter));
    }
  }
}

// An orientation of 900 runs the text upward from the start point: the ink is taller than wide,
// ends at or above row 71 and starts at or right of x = 20.
TEST(CanvasTextTest, OrientationTurnsTheTextLine) {
  auto bitmap = MakeBitmap(80, 80);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Brush()->SetStyle(bsClear);
  canvas->Font()->SetOrientation(900);
  canvas->TextOut(20, 70, "WWWW");
  // Turned a quarter counter-clockwise: it runs upward from (20, 70).
  const TRect ink = InkBounds(*bitmap, clWhite);
  EXPECT_GT(ink.Height(), ink.Width());
  EXPECT_LE(ink.Bottom, 71);
  EXPECT_GE(ink.Left, 20);
}

// The text starts at (8,6) and runs past the right edge. The brush fills exactly the rectangle,
// and the glyphs are clipped to it, so the ink bounds are the rectangle.
TEST(CanvasTextTest, TextRectFillsTheRectangleAndClipsTheText) {
  auto bitmap = MakeBitmap(60, 30);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Brush()->SetColor(clYellow);
  canvas->TextRect(Rect(5, 5, 15, 25), 8, 6, "WWWW");
  EXPECT_EQ(InkBounds(*bitmap, clWhite), Rect(5, 5, 15, 25));
  EXPECT_FALSE(PixelsOf(*bitmap, clBlack).empty());
}

// Draws text with DrawText on a clear brush and answers the ink's bounds.
TRect DrawTextInk(const std::string& text, TRect rect, std::uint32_t flags, std::int32_t width = 120,
                  std::int32_t height = 60) {
  // A fresh bitmap each call keeps measurements independent, and bsClear means only glyph pixels
  // differ from white.
  auto bitmap = MakeBitmap(width, height);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Brush()->SetStyle(bsClear);
  canvas->DrawText(text, rect, flags);
  return InkBounds(*bitmap, clWhite);
}

// The tolerances allow for blank space at a glyph's sides and above it, so ink never sits exactly
// on the box edge.
TEST(CanvasTextTest, DrawTextAlignsTheInkInTheRectangle) {
  const TRect box = Rect(10, 5, 110, 55);
  const TRect left = DrawTextInk("Mm", box, DT_LEFT | DT_TOP | DT_SINGLELINE);
  const TRect center = DrawTextInk("Mm", box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  const TRect right = DrawTextInk("Mm", box, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
  ASSERT_FALSE(IsRectEmpty(left));
  EXPECT_NEAR(left.Left, box.Left, 2);
  EXPECT_LT(left.Top - box.Top, 8);
  EXPECT_NEAR(center.Left - box.Left, box.Right - center.Right, 3);
  EXPECT_NEAR(center.Top - box.Top, box.Bottom - center.Bottom, 4);
  EXPECT_NEAR(right.Right, box.Right, 2);
  EXPECT_LT(box.Bottom - right.Bottom, 6);
  // Vertical alignment is for single lines only.
  const TRect multi = DrawTextInk("Mm", box, DT_VCENTER | DT_BOTTOM);
  // Without DT_SINGLELINE the vertical flags have no effect, so the ink starts at the same top as
  // left-top.
  EXPECT_EQ(multi.Top, left.Top);
}

TEST(CanvasTextTest, DrawTextClipsToTheRectangleUnlessAskedNotTo) {
  const TRect narrow = Rect(10, 5, 20, 40);
  // Without DT_NOCLIP the ink is cut at the rectangle's right edge, and with it six W's run past
  // it.
  const TRect clipped = DrawTextInk("WWWWWW", narrow, DT_LEFT);
  EXPECT_LE(clipped.Right, narrow.Right);
  const TRect unclipped = DrawTextInk("WWWWWW", narrow, DT_LEFT | DT_NOCLIP);
  EXPECT_GT(unclipped.Right, narrow.Right);
}

// DT_CALCRECT returns the height and moves Right and Bottom to fit the text from the given
// top-left, without drawing. Here \r\n, \r and \n each end a line (4 lines). DT_SINGLELINE joins
// the lines, so "one\r\ntwo" measures as "onetwo". A single & is hidden, && gives one &, and
// DT_NOPREFIX keeps the &. Empty text measures 0 by 0.
TEST(CanvasTextTest, CalcRectMeasuresLinesTabsAndPrefixesWithoutDrawing) {
  auto bitmap = MakeBitmap(200, 100);
  TCanvas* canvas = bitmap->Canvas();
  const std::int32_t lineHeight = canvas->TextHeight("X");
  const struct {
    std::string Text;
    std::uint32_t Flags;
    std::int32_t Width;
    std::int32_t Lines;
  } cases[] = {
      {"Hello", 0, canvas->TextWidth("Hello"), 1},
      {"one\r\nlonger line\rx\ny", 0, canvas->TextWidth("longer line"), 4},
      {"one\r\ntwo", DT_SINGLELINE, canvas->TextWidth("onetwo"), 1},
      {"&File", 0, canvas->TextWidth("File"), 1},
      {"&File", DT_NOPREFIX, canvas->TextWidth("&File"), 1},
      {"a&&b", 0, canvas->TextWidth("a&b"), 1},
      {"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    TRect r = Rect(5, 7, 105, 8);
    const std::int32_t height = canvas->DrawText(c.Text, r, c.Flags | DT_CALCRECT);
    EXPECT_EQ(height, c.Lines * lineHeight) << c.Text;
    EXPECT_EQ(r, Rect(5, 7, 5 + c.Width, 7 + c.Lines * lineHeight)) << c.Text;
  }
  // The whole surface is still white, so no case drew anything.
  EXPECT_EQ(InkBounds(*bitmap, clWhite), TRect{});

  // A tab reaches the next stop, 8 average characters on.
  TRect tabbed = Rect(0, 0, 100, 10);
  canvas->DrawText("a\tb", tabbed, DT_CALCRECT | DT_EXPANDTABS);
  // With DT_EXPANDTABS the tab moves "b" to the first stop, 8 average character widths from the
  // left, so the right edge is that stop plus the width of "b".
  const std::int32_t stop = 8 * QFontMetrics(QtFont(*canvas->Font())).averageCharWidth();
  EXPECT_EQ(tabbed.Right, stop + canvas->TextWidth("b"));
}

// In a width that fits "one two", the words wrap to "one two", "three" and "four": 3 lines. Right
// becomes the wider of the limit and "three".
TEST(CanvasTextTest, WordBreakWrapsAtBlanksWithinTheWidth) {
  auto bitmap = MakeBitmap(200, 100);
  TCanvas* canvas = bitmap->Canvas();
  const std::int32_t lineHeight = canvas->TextHeight("X");
  const std::int32_t width = canvas->TextWidth("one two");
  TRect r = Rect(0, 0, width, 0);
  EXPECT_EQ(canvas->DrawText("one two three four", r, DT_WORDBREAK | DT_CALCRECT), 3 * lineHeight);
  EXPECT_EQ(r.Right, std::max(width, canvas->TextWidth("three")));
  // A word wider than the line stands alone and is not cut.
  TRect narrow = Rect(0, 0, 5, 0);
  // Even in a 5-pixel width each word gets its own line whole, so Right grows to the width of
  // "enormousword".
  canvas->DrawText("tiny enormousword", narrow, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(narrow.Bottom, 2 * lineHeight);
  EXPECT_EQ(narrow.Right, canvas->TextWidth("enormousword"));
  // Without DT_WORDBREAK the line stays whole.
  TRect whole = Rect(0, 0, width, 0);
  EXPECT_EQ(canvas->DrawText("one two three four", whole, DT_CALCRECT), lineHeight);
}

// The prefix underline reaches below the plain glyph's bottom, while the literal & adds width on
// the right.
TEST(CanvasTextTest, PrefixUnderlinesItsCharacter) {
  const TRect box = Rect(0, 0, 60, 30);
  const TRect plain = DrawTextInk("F", box, DT_LEFT);
  const TRect prefixed = DrawTextInk("&F", box, DT_LEFT);
  const TRect literal = DrawTextInk("&F", box, DT_LEFT | DT_NOPREFIX);
  EXPECT_EQ(prefixed.Top, plain.Top);
  EXPECT_GT(prefixed.Bottom, plain.Bottom);
  EXPECT_GT(literal.Right, plain.Right);
}

} // namespace
