/*
 * Checks how a bevel paints its nested rings and how three bevelled base controls keep their
 * layout and painting in step with that bevel. The parameterised case configures a bevel with one
 * colour per part, paints it onto a plain 20 x 20 bitmap and reads the middle of every edge one
 * ring at a time. It then checks that the inner rectangle, the total width and the control's
 * extent and client rectangle all equal the ring count. Typed tests count paints on each base to
 * check that repaints follow changes and nested updates. The remaining tests cover panel child
 * alignment, the paint hooks, caption placement, transparency and reading the bevel from layout
 * text as a sub-object.
 */
#include "controls/KoObjVis.h"

#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/PixelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using controltest::Grab;
using controltest::MakeForm;
using controltest::PixelOf;

// ---- PaintBevel ---------------------------------------------------------------------------

constexpr TColor Background = 0x00123456;
// Each bevel part gets its own colour, and Background matches none of them, so one pixel shows
// which part painted a ring or that nothing did.
constexpr TColor OuterLight = clRed;
constexpr TColor OuterShadow = clLime;
constexpr TColor InnerLight = clBlue;
constexpr TColor InnerShadow = clYellow;
constexpr TColor Border = clMaroon;
constexpr TColor Space = clNavy;

// The colours of one ring: top/left edges and bottom/right edges.
struct TRing {
  TColor TopLeft;
  TColor BottomRight;
};
// The expected ring where no part draws: the bitmap keeps its fill on both sides.
constexpr TRing Unpainted{Background, Background};

struct TBevelCase {
  std::string Name;
  std::function<void(TKoBevel&)> Setup;
  bool DrawBorder;
  // Entry k is the ring k pixels in from the edge, so the vector's size is the bevel's expected
  // total width.
  std::vector<TRing> Rings; // from outside in
};

// This runs before each case's Setup, so the cases set only styles and widths and the colours stay
// fixed.
void SetColours(TKoBevel& bevel) {
  bevel.SetOuterLightColor(OuterLight);
  bevel.SetOuterShadowColor(OuterShadow);
  bevel.SetInnerLightColor(InnerLight);
  bevel.SetInnerShadowColor(InnerShadow);
  bevel.SetBorderColor(Border);
  bevel.SetBorderSpaceColor(Space);
}

// Turns on one of each part, which gives six rings: the black bsSingle frame, the lowered outer
// ring, two border rings, the raised inner ring and one space ring.
void Everything(TKoBevel& b) {
  b.SetBorderStyle(bsSingle);
  b.SetBevelOuter(bvLowered);
  b.SetBorderWidth(2);
  b.SetBevelInner(bvRaised);
  b.SetBorderSpace(1);
}

// The table is static so the references that ValuesIn and the name generator keep stay valid for
// the whole run.
const std::vector<TBevelCase>& BevelCases() {
  static const std::vector<TBevelCase> cases{
      {"Defaults", [](TKoBevel&) {}, true, {{OuterShadow, OuterLight}}},
      {"RaisedOuterTwoWide",
       [](TKoBevel& b) {
         b.SetBevelOuter(bvRaised);
         b.SetBevelOuterWidth(2);
       },
       true,
       {{OuterLight, OuterShadow}, {OuterLight, OuterShadow}}},
      {"EveryPartOnce",
       Everything,
       true,
       {{clBlack, clBlack},
        {OuterShadow, OuterLight},
        {Border, Border},
        {Border, Border},
        {InnerLight, InnerShadow},
        {Space, Space}}},
      {"BorderLeftUnpainted",
       Everything,
       false,
       {{clBlack, clBlack}, {OuterShadow, OuterLight}, Unpainted, Unpainted, {InnerLight, InnerShadow},
        {Space, Space}}},
      {"SpaceCutsTakeTheirWidth",
       [](TKoBevel& b) {
         // An outer bvSpace ring of width 2 takes its two pixels without painting them, so the
         // lowered inner ring is drawn at offset 2.
         b.SetBevelOuter(bvSpace);
         b.SetBevelOuterWidth(2);
         b.SetBevelInner(bvLowered);
         b.SetBevelInnerWidth(1);
       },
       true,
       {Unpainted, Unpainted, {InnerShadow, InnerLight}}},
      {"InnerSpaceCut",
       [](TKoBevel& b) {
         // An inner space cut leaves two unpainted rings between the default outer ring and the
         // painted border space, for a width of 4.
         b.SetBevelInner(bvSpace);
         b.SetBevelInnerWidth(2);
         b.SetBorderSpace(1);
       },
       true,
       {{OuterShadow, OuterLight}, Unpainted, Unpainted, {Space, Space}}},
      {"Nothing", [](TKoBevel& b) { b.SetBevelOuter(bvNone); }, true, {}},
  };
  return cases;
}

class PaintBevelTest : public testing::TestWithParam<TBevelCase> {};

TEST_P(PaintBevelTest, DrawsItsRingsAndAgreesWithTheControlsClientRect) {
  const TBevelCase& c = GetParam();
  constexpr std::int32_t size = 20;
  // Reading the middle of each edge (10) avoids the corners, where rings meet and their colours
  // overlap.
  constexpr std::int32_t mid = size / 2;
  TKoGraphicControl control(nullptr);
  control.SetBounds(0, 0, size, size);
  TKoBevel& bevel = *control.Bevel();
  SetColours(bevel);
  c.Setup(bevel);
  auto bitmap = pixeltest::MakeBitmap(size, size, Background, pf24bit);

  TRect inner;
  PaintBevel(bevel, *bitmap->Canvas(), Rect(0, 0, size, size), inner, c.DrawBorder);

  // For ring k the top and left edges are read at offset k, and the bottom and right edges at size
  // - 1 - k. For example, in the six-ring case ring 2 is read at rows and columns 2 and 17.
  for (std::size_t i = 0; i < c.Rings.size(); ++i) {
    const auto k = static_cast<std::int32_t>(i);
    const auto far = size - 1 - k;
    SCOPED_TRACE("ring " + std::to_string(k));
    EXPECT_EQ(pixeltest::PixelAt(*bitmap, mid, k), c.Rings[i].TopLeft);
    EXPECT_EQ(pixeltest::PixelAt(*bitmap, k, mid), c.Rings[i].TopLeft);
    EXPECT_EQ(pixeltest::PixelAt(*bitmap, mid, far), c.Rings[i].BottomRight);
    EXPECT_EQ(pixeltest::PixelAt(*bitmap, far, mid), c.Rings[i].BottomRight);
  }
  // Pixel (width, mid) is the first column inside the bevel, and PaintBevel must not fill it. In
  // the six-ring case inner is Rect(6, 6, 14, 14).
  const auto width = static_cast<std::int32_t>(c.Rings.size());
  EXPECT_EQ(pixeltest::PixelAt(*bitmap, width, mid), Background) << "the inside is left alone";
  EXPECT_EQ(inner, Rect(width, width, size - width, size - width));
  EXPECT_EQ(bevel.GetTotalWidth(), width);
  // The control works out its extent and client rectangle without painting, and they must match
  // what the paint reported.
  EXPECT_EQ(control.BevelExtent(), width);
  EXPECT_EQ(control.BevelClientRect(), inner);
}

// The name generator uses each case's Name as the test suffix, so the names must be unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cuts, PaintBevelTest, testing::ValuesIn(BevelCases()),
                         [](const testing::TestParamInfo<TBevelCase>& info) { return info.param.Name; });

// ---- The three bases ---------------------------------------------------------------------

// Counts paints; draws as the base does.
template <class Base>
class TCounting : public Base {
public:
  using Base::Base;
  // The counter is public so the test can reset it and read it between grabs.
  std::int32_t Paints = 0;

protected:
  // Counts the paint and then draws exactly as the base does, so the pixel checks stay valid.
  void Paint() override {
    ++Paints;
    Base::Paint();
  }
};

template <class Base>
class KoBaseTest : public testing::Test {};
using Bases = testing::Types<TKoCustomControl, TKoCustomPanel, TKoGraphicControl>;
// Every typed test runs once for each of the three bases listed above.
TYPED_TEST_SUITE(KoBaseTest, Bases);

TYPED_TEST(KoBaseTest, BevelChangesRepaintOnceAndSameValuesNot) {
  auto form = MakeForm("object TForm\n  Width = 100\n  Height = 80\nend\n");
  form->Show();
  auto* control = new TCounting<TypeParam>(form.get());
  control->SetParent(form.get());
  control->SetBounds(4, 4, 40, 30);
  control->SetColor(clAqua);
  // The first grab absorbs the initial paint. The default lowered outer ring shows its shadow grey
  // at the top-left corner.
  Grab(control);
  EXPECT_EQ(PixelOf(Grab(control), 0, 0), clGray) << "the default lowered bevel";
  control->Paints = 0;

  TKoBevel* bevel = control->Bevel();
  // These are the values the bevel already has, so the setters must not invalidate the control.
  bevel->SetBevelOuter(bvLowered);
  bevel->SetBevelOuterWidth(1);
  Grab(control);
  EXPECT_EQ(control->Paints, 0);

  // Updates nest, so the inner EndUpdate only lowers the count and the changes stay pending.
  bevel->BeginUpdate();
  bevel->BeginUpdate();
  bevel->SetBevelOuter(bvRaised);
  bevel->SetBevelOuterWidth(3);
  bevel->EndUpdate();
  Grab(control);
  EXPECT_EQ(control->Paints, 0) << "nothing before the outermost EndUpdate";
  // A change made inside the outer update joins the others, and all of them produce exactly one
  // paint.
  bevel->SetBorderStyle(bsSingle);
  bevel->EndUpdate();
  Grab(control);
  EXPECT_EQ(control->Paints, 1);
  const QImage image = Grab(control);
  // Column 0 is the black bsSingle frame and columns 1 to 3 are the raised width-3 light. Column
  // 38 is the shadow beside the black right frame at 39, and column 4 is the client colour.
  EXPECT_EQ(PixelOf(image, 0, 0), clBlack);
  EXPECT_EQ(PixelOf(image, 1, 10), clWhite);
  EXPECT_EQ(PixelOf(image, 3, 10), clWhite);
  EXPECT_EQ(PixelOf(image, 38, 10), clGray);
  EXPECT_EQ(PixelOf(image, 4, 10), clAqua);

  // Assigning copies into the owned bevel with one change.
  TKoBevel other;
  other.SetBevelInner(bvLowered);
  other.SetBorderWidth(2);
  control->Paints = 0;
  // The assignment copies every setting of other, including its border style, into the owned
  // bevel. The extent of 4 fits other's one-pixel lowered outer ring, its border of width 2 and
  // its one-pixel inner ring.
  control->SetBevel(&other);
  EXPECT_NE(control->Bevel(), &other);
  EXPECT_EQ(control->Bevel()->BorderWidth(), 2);
  EXPECT_EQ(control->Bevel()->BevelOuter(), bvLowered);
  EXPECT_EQ(control->BevelExtent(), 4);
  Grab(control);
  EXPECT_EQ(control->Paints, 1);
}

// A 60 x 40 panel with its default one-pixel bevel gives an alClient child 1..59 by 1..39. Setting
// a border width of 3 realigns the child at once to 4..56 by 4..36.
TEST(KoCustomPanelTest, ChildrenAreAlignedInsideTheBevelAndFollowItsChanges) {
  auto form = MakeForm("object TForm\nend\n");
  auto* panel = new TKoCustomPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(0, 0, 60, 40);
  auto* child = new TKoGraphicControl(form.get());
  child->SetParent(panel);
  child->SetAlign(alClient);
  EXPECT_EQ(child->BoundsRect(), Rect(1, 1, 59, 39));
  panel->Bevel()->SetBorderWidth(3);
  EXPECT_EQ(child->BoundsRect(), panel->BevelClientRect());
  EXPECT_EQ(child->BoundsRect(), Rect(4, 4, 56, 36));
}

// With OnCustomPaint set, the whole panel must show only its Color: no bevel ring, no ink from the
// wide caption, and no call to the background hook.
TEST(KoCustomPanelTest, CustomPaintAlonePaintsThePanel) {
  auto form = MakeForm("object TForm\n  Color = clWhite\nend\n");
  form->Show();
  auto* panel = new TKoCustomPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(0, 0, 60, 30);
  panel->SetColor(clAqua);
  panel->SetCaption("WWWWWWWW");
  panel->Bevel()->SetBevelOuter(bvRaised);
  panel->Bevel()->SetBevelOuterWidth(2);
  TObject* sender = nullptr;
  panel->OnCustomPaint = [&](TObject* s) { sender = s; };
  bool background = false;
  panel->OnPaintBackground = [&](TObject*, TCanvas*, const TRect&) { background = true; };
  panel->Invalidate();

  const QImage image = Grab(panel);
  EXPECT_EQ(sender, panel);
  EXPECT_FALSE(background);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      ASSERT_EQ(PixelOf(image, x, y), clAqua) << "no bevel, caption or other paint at " << x << "," << y;
}

// The background hook receives BevelClientRect. With DrawBorder off, the two-pixel red border band
// next to the outer ring is not painted.
TEST(KoCustomPanelTest, TheBackgroundHookGetsTheInsideOfTheBevel) {
  auto form = MakeForm("object TForm\nend\n");
  form->Show();
  auto* panel = new TKoCustomPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(0, 0, 40, 30);
  panel->SetColor(clAqua);
  panel->Bevel()->SetBorderWidth(2);
  panel->Bevel()->SetBorderColor(clRed);
  panel->SetDrawBorder(false);
  TRect given;
  panel->OnPaintBackground = [&](TObject* sender, TCanvas* canvas, const TRect& rect) {
    EXPECT_EQ(sender, panel);
    given = rect;
    canvas->Brush()->SetColor(clBlue);
    canvas->FillRect(rect);
  };
  panel->Invalidate();
  const QImage image = Grab(panel);
  EXPECT_EQ(given, panel->BevelClientRect());
  EXPECT_EQ(PixelOf(image, 20, 15), clBlue);
  EXPECT_NE(PixelOf(image, 1, 15), clRed) << "the border band is not drawn without DrawBorder";
}

// Columns of the caption's ink, by alignment.
struct TCaptionCase {
  TAlignment Alignment;
  bool InkInLeftQuarter;
  bool InkInRightQuarter;
};

class KoPanelCaptionTest : public testing::TestWithParam<TCaptionCase> {};

// Ink is any non-white pixel inside the one-pixel bevel ring. On the 200-pixel panel, the first 50
// and last 50 columns are the quarters, and the ink's middle row must lie within 4 of row 20.
TEST_P(KoPanelCaptionTest, TheCaptionIsCentredVerticallyAndAligned) {
  const TCaptionCase& c = GetParam();
  auto form = MakeForm("object TForm\nend\n");
  form->Show();
  auto* panel = new TKoCustomPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(0, 0, 200, 40);
  panel->SetColor(clWhite);
  panel->Font()->SetColor(clBlack);
  panel->SetCaption("II");
  panel->SetAlignment(c.Alignment);
  const QImage image = Grab(panel);
  int first = image.width();
  int last = -1;
  int top = image.height();
  int bottom = -1;
  for (int y = 1; y < image.height() - 1; ++y)
    for (int x = 1; x < image.width() - 1; ++x)
      if (PixelOf(image, x, y) != clWhite) {
        first = std::min(first, x);
        last = std::max(last, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(last, 0) << "no caption drawn";
  EXPECT_EQ(first < 50, c.InkInLeftQuarter);
  EXPECT_EQ(last >= 150, c.InkInRightQuarter);
  EXPECT_LE(std::abs((top + bottom) / 2 - 20), 4) << "rows " << top << ".." << bottom;
}

// Centred text in a 200-pixel panel touches neither quarter, so both flags are false.
INSTANTIATE_TEST_SUITE_P(Alignments, KoPanelCaptionTest,
                         testing::Values(TCaptionCase{taLeftJustify, true, false},
                                         TCaptionCase{taCenter, false, false},
                                         TCaptionCase{taRightJustify, false, true}));

// A 30 x 20 control at (10, 10): pixel (25, 20) lies inside it. The default bevel puts its grey
// shadow at (10, 10) and its white light at (39, 29).
TEST(KoGraphicControlTest, TransparentLeavesTheInsideToTheParent) {
  auto form = MakeForm("object TForm\n  Color = clBlue\nend\n");
  form->Show();
  auto* control = new TKoGraphicControl(form.get());
  control->SetParent(form.get());
  control->SetBounds(10, 10, 30, 20);
  control->SetColor(clRed);
  EXPECT_TRUE(control->ControlStyle().Contains(csOpaque));
  EXPECT_EQ(PixelOf(Grab(form.get()), 25, 20), clRed);

  // Transparency drops csOpaque, so the form's blue shows through the inside, but the bevel ring
  // is still painted.
  control->SetTransparent(true);
  EXPECT_FALSE(control->ControlStyle().Contains(csOpaque));
  const QImage see = Grab(form.get());
  EXPECT_EQ(PixelOf(see, 25, 20), clBlue);
  EXPECT_EQ(PixelOf(see, 10, 10), clGray) << "the bevel is still drawn";
  EXPECT_EQ(PixelOf(see, 39, 29), clWhite);

  control->SetTransparent(false);
  EXPECT_TRUE(control->ControlStyle().Contains(csOpaque));
  EXPECT_EQ(PixelOf(Grab(form.get()), 25, 20), clRed);
}

// Dotted names such as Bevel.BorderWidth set the owned bevel's properties while the layout is
// read. The panel's extent of 4 is its raised outer ring of 1 plus the border width of 3.
TEST(KoBasesLayoutTest, BevelIsWrittenAndReadAsASubObject) {
  auto form = MakeForm(R"(object TForm
  object Panel: TKoCustomPanel
    Alignment = taLeftJustify
    Bevel.BevelOuter = bvRaised
    Bevel.BorderWidth = 3
    object Box: TKoGraphicControl
      Transparent = True
      Bevel.BevelInner = bvLowered
    end
  end
end
)");
  auto* panel = dynamic_cast<TKoCustomPanel*>(form->FindComponent("Panel"));
  auto* box = dynamic_cast<TKoGraphicControl*>(form->FindComponent("Box"));
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(panel->Alignment(), taLeftJustify);
  EXPECT_EQ(panel->Bevel()->BevelOuter(), bvRaised);
  EXPECT_EQ(panel->BevelExtent(), 4);
  // The inherited BevelOuter is separate from the Bevel sub-object and stays off, so the framework
  // never paints a second bevel.
  EXPECT_EQ(panel->BevelOuter(), bvNone) << "the framework panel's own bevel stays off";
  EXPECT_TRUE(box->Transparent());
  EXPECT_EQ(box->Bevel()->BevelInner(), bvLowered);
}

} // namespace
