// Tick scales: clamped settings, tick positions and lengths in both
// orientations, origins and styles, the connecting line, zones, and the
// missing canvas.
#include "controls/KoScale.h"

#include "platform/gui/Bitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct TSheet {
  TBitmap Bitmap;
  TKoScale Scale;
  TSheet() {
    Bitmap.SetSize(140, 80);
    Bitmap.Canvas()->Brush()->SetColor(clGray);
    Bitmap.Canvas()->FillRect(Rect(0, 0, 140, 80));
    Scale.SetCanvas(Bitmap.Canvas());
    Scale.SetColor(clRed);
  }
  TColor At(int x, int y) { return Bitmap.Canvas()->Pixels(x, y); }
};

// Each of the three out-of-range values is clamped: tick count 1 becomes 2, size 0 becomes 1 and
// enlarge-every -4 becomes 1. Each clamped write still fires OnChange once, which gives three
// notices.
TEST(KoScaleTest, SettingsAreClampedAndReportChanges) {
  TKoScale scale;
  int changes = 0;
  scale.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &scale);
    ++changes;
  };
  scale.SetTickCount(1);
  scale.SetSize(0);
  scale.SetEnlargeEvery(-4);
  EXPECT_EQ(scale.TickCount(), 2);
  EXPECT_EQ(scale.Size(), 1);
  EXPECT_EQ(scale.EnlargeEvery(), 1);
  EXPECT_EQ(changes, 3);
  // SetTickCount(2) writes the value already stored, so OnChange must not fire.
  scale.SetTickCount(2);
  EXPECT_EQ(changes, 3) << "no change, no notice";
  // Color2 is set first so that SetColor can be seen overwriting it. Color paints every zone.
  scale.SetColor2(clBlue);
  scale.SetColor(clLime);
  EXPECT_EQ(scale.Color2(), clLime) << "Color sets every zone";

  struct TCase {
    bool Connect;
    TKoScaleStyle Style;
    std::int32_t Extent;
  };
  // The three pairs pin Extent: 1 for an unconnected lowered scale, 2 for a connected coloured
  // one, 3 for a connected raised one.
  for (const TCase c : {TCase{false, stLowered, 1}, TCase{true, stColor, 2}, TCase{true, stRaised, 3}}) {
    scale.SetConnect(c.Connect);
    scale.SetStyle(c.Style);
    EXPECT_EQ(scale.Extent(), c.Extent);
  }
  TKoScale copy;
  // Assign copies the settings left by the last loop pass, which were stRaised and Connect true.
  copy.Assign(&scale);
  EXPECT_EQ(copy.Style(), stRaised);
  EXPECT_TRUE(copy.Connect());
}

// Draw without a canvas must throw EKoScaleError. FAIL is reached only if nothing is thrown.
TEST(KoScaleTest, DrawingWithoutCanvasRaises) {
  TKoScale scale;
  try {
    scale.Draw(Rect(0, 0, 100, 10), false);
    FAIL() << "no error";
  } catch (const EKoScaleError& e) {
    EXPECT_EQ(e.Message(), "Canvas needed for this operation");
  }
}

TEST(KoScaleTest, HorizontalTicksFromEitherEdgeInEachStyle) {
  struct TCase {
    TKoScaleStyle Style;
    TKoScaleOrigin Origin;
    bool Side;
    bool FromBottom;
  };
  // These cases show the ticks grow from the bottom edge exactly when (Origin == soOuter) differs
  // from Side. For example, soInner with Side true starts at the bottom, and soOuter with Side
  // true starts at the top.
  const TCase cases[] = {{stColor, soInner, false, false}, {stColor, soInner, true, true},
                         {stColor, soOuter, false, true},  {stLowered, soOuter, true, false},
                         {stRaised, soInner, true, true}};
  for (const TCase& c : cases) {
    TSheet s;
    s.Scale.SetStyle(c.Style);
    s.Scale.SetOrigin(c.Origin);
    // 100 wide: ticks every 10 pixels; 0, 5 and 10 are 7 long, the rest 3.
    s.Scale.Draw(Rect(10, 10, 110, 40), c.Side);
    // A coloured scale uses the scale colour, red. Etched styles draw black then white (lowered)
    // or white then black (raised), with the second copy one pixel to the right.
    const TColor first = c.Style == stColor ? clRed : c.Style == stLowered ? clBlack : clWhite;
    const TColor second = c.Style == stLowered ? clWhite : clBlack;
    const std::string what = std::to_string(c.Style) + "/" + std::to_string(c.Origin) + "/" + std::to_string(c.Side);
    // Bottom is exclusive, so measured from the bottom, depth 0 is row 39.
    const auto row = [&](int depth) { return c.FromBottom ? 40 - 1 - depth : 10 + depth; };
    // The last tick sits on Right itself.
    for (const int x : {10, 60, 110}) {
      EXPECT_EQ(s.At(x, row(6)), first) << what << " long tick at " << x;
      EXPECT_EQ(s.At(x, row(7)), clGray) << what;
    }
    EXPECT_EQ(s.At(20, row(2)), first) << what << " short tick";
    EXPECT_EQ(s.At(20, row(3)), clGray) << what;
    EXPECT_EQ(s.At(15, row(0)), clGray) << what << " between ticks";
    if (c.Style != stColor) EXPECT_EQ(s.At(21, row(2)), second) << what << " etched copy one pixel across";
    else EXPECT_EQ(s.At(21, row(2)), clGray) << what;
  }
}

// The rectangle is 20 wide and 45 high, so ticks run down the left edge. A short tick at y 14
// covers x 10 to 12, and a long one reaches x 16.
TEST(KoScaleTest, VerticalTicksRoundHalvesToEven) {
  TSheet s;
  // 45 high: tick i at 10 + 4.5 i, so tick 1 falls on 14.5 and goes to 14.
  s.Scale.Draw(Rect(10, 10, 30, 55), false);
  EXPECT_EQ(s.At(10, 14), clRed);
  EXPECT_EQ(s.At(10, 15), clGray);
  EXPECT_EQ(s.At(12, 14), clRed);
  EXPECT_EQ(s.At(13, 14), clGray) << "short ticks are 3 long";
  EXPECT_EQ(s.At(16, 10), clRed) << "tick 0 is long";
  EXPECT_EQ(s.At(16, 32), clRed) << "tick 5 at 32.5 goes to 32";
  EXPECT_EQ(s.At(16, 33), clGray);
  TSheet r;
  // With Side true the ticks start at the right edge instead. Right is 30 and exclusive, so a
  // short tick covers x 29, 28 and 27.
  r.Scale.Draw(Rect(10, 10, 30, 55), true);
  EXPECT_EQ(r.At(29, 14), clRed) << "from the right edge";
  EXPECT_EQ(r.At(27, 14), clRed);
  EXPECT_EQ(r.At(26, 14), clGray);
}

TEST(KoScaleTest, ConnectingLineAndZones) {
  TSheet s;
  s.Scale.SetConnect(true);
  s.Scale.Draw(Rect(10, 10, 110, 40), false);
  // Top is 10, so y 9 lies just outside the rectangle.
  EXPECT_EQ(s.At(15, 9), clRed) << "line above the ticks";
  EXPECT_EQ(s.At(110, 9), clRed) << "to Right + 1, outside the rectangle";

  TSheet z;
  z.Scale.SetColor2(clLime);
  z.Scale.SetColor3(clBlue);
  z.Scale.SetPoint1(3);
  z.Scale.SetPoint2(7);
  // With 11 ticks, x 30 is 20 pixels in, which is below 27.3, so it is red. x 40 and x 70 lie
  // between 27.3 and 63.6, so they are lime. x 80 is 70 pixels in, past 63.6, so it is blue.
  z.Scale.SetTickCount(11);
  z.Scale.Draw(Rect(10, 10, 110, 40), false);
  // Zone limits 3/11 and 7/11 of 100 pixels: 27.3 and 63.6; tick i at
  // x = 10 + 10 i.
  struct TProbe {
    int X;
    TColor Color;
  };
  for (const TProbe p : {TProbe{10, clRed}, TProbe{30, clRed}, TProbe{40, clLime}, TProbe{70, clLime},
                         TProbe{80, clBlue}})
    EXPECT_EQ(z.At(p.X, 10), p.Color) << p.X;
  // The second draw is placed lower at y 50 so that it does not overlap the first.
  z.Scale.SetStyle(stLowered);
  z.Scale.Draw(Rect(10, 50, 110, 70), false);
  EXPECT_EQ(z.At(70, 50), clBlack) << "etched scales have no zones";
}

} // namespace
