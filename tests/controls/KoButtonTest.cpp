// Speed buttons: faces of each state in both bevels, glyph cells and their
// images, glyph and caption layouts, radio groups, accelerators and layouts.
#include "controls/KoButton.h"

#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/HintWindow.h"
#include "platform/rtl/Layout.h"
#include "support/TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using controltest::Grab;
using controltest::MakeForm;
using controltest::PixelOf;

constexpr TColor Face = 0xC0C0C0;
constexpr TColor Shadow = 0x808080;

struct TButtonForm {
  controltest::TFormPtr<> Form = MakeForm("object TForm\n  Width = 300\n  Height = 200\nend\n");
  TKoSpeedButton* Add(std::int32_t left, std::int32_t width = 25, std::int32_t height = 25) {
    auto* b = new TKoSpeedButton(Form.get());
    b->SetParent(Form.get());
    b->SetBounds(left, 10, width, height);
    return b;
  }
};

std::unique_ptr<TBitmap> SolidGlyph(std::int32_t w, std::int32_t h, TColor color) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(color);
  b->Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

// A glyph of one colour but its bottom-left pixel, which is the
// see-through colour.
std::unique_ptr<TBitmap> Glyph(std::int32_t w, std::int32_t h, TColor color) {
  auto b = SolidGlyph(w, h, color);
  b->Canvas()->SetPixels(0, h - 1, clOlive);
  return b;
}

// The bounding box of the pixels of one colour inside the bevel.
TRect BoxOf(const QImage& image, TColor color) {
  TRect box{image.width(), image.height(), -1, -1};
  for (int y = 2; y < image.height() - 2; ++y)
    for (int x = 2; x < image.width() - 2; ++x)
      if (PixelOf(image, x, y) == color) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box;
}

// Each bevel style is run through four states, and each state gets a fresh form and button so that
// no earlier state leaks into the picture. After Enter puts the button into its state, a grab of
// the button alone is checked at fixed pixels.
TEST(KoButtonTest, FacesOfEachStateInBothBevels) {
  TKoSpeedButton* b = nullptr;
  const int w = 25, h = 25;
  // One expected pixel, in the button's own coordinates.
  struct TProbe {
    int X, Y;
    TColor Color;
  };
  // Enter brings the shown button into the state under test. Probes list the pixels that state
  // must paint.
  struct TCase {
    const char* What;
    TBevelStyle Bevel;
    std::function<void()> Enter;
    std::vector<TProbe> Probes;
  };
  // Holds the mouse button down at (5, 5) without a release, so the grab shows the pressed face.
  const auto pressed = [&] { controltest::Press(b, QPoint(5, 5)); };
  // A group index comes first because an ungrouped button refuses SetDown, as
  // GroupedButtonsActAsARadioGroup checks.
  const auto latched = [&] {
    b->SetGroupIndex(1);
    b->SetDown(true);
  };
  // Raised: white highlight on the outer top and left, BevelColor on the outer bottom and right,
  // Shadow one pixel inside that. With w = 25 that puts navy at (24, 24) and Shadow at (23, 23).
  const std::vector<TProbe> raised = {{0, 0, clWhite},       {0, h - 2, clWhite},     {w - 1, h - 1, clNavy},
                                      {w - 1, 0, clNavy},    {1, 1, Face},            {w - 2, h - 2, Shadow},
                                      {w / 2, h / 2, Face}};
  // Lowered is etched: a navy line with a white line inside it on the top and left, and a navy
  // line with a white line outside it on the bottom and right. For example, (23, 5) is navy and
  // (24, 5) is white.
  const std::vector<TProbe> etched = {{0, 0, clNavy},        {w - 2, 5, clNavy},      {5, h - 2, clNavy},
                                      {1, 5, clWhite},       {5, 1, clWhite},         {w - 1, 5, clWhite},
                                      {5, h - 1, clWhite},   {w / 2, h / 2, Face}};
  // Pressed inverts the raised frame: navy outer top-left, white outer bottom-right, Shadow inner
  // top-left, and face at (23, 23).
  const std::vector<TProbe> down = {{0, 0, clNavy},          {w - 1, h - 1, clWhite}, {1, 1, Shadow},
                                    {w - 2, h - 2, Face},    {w / 2, h / 2, Face}};
  // The checker starts at the control's origin: even sums are DownColor.
  const std::vector<TProbe> latch = {{0, 0, clNavy}, {1, 1, Shadow}, {4, 4, clRed}, {5, 4, Face},
                                     {21, 21, clRed}, {20, 21, Face}};
  for (const TBevelStyle bevel : {bsRaised, bsLowered}) {
    // Pressed and latched expect the same pixels in both bevels. Disabled expects the same frame
    // as up, so disabling changes no bevel pixel.
    const TCase cases[] = {
        {"up", bevel, [] {}, bevel == bsRaised ? raised : etched},
        {"pressed", bevel, pressed, down},
        {"latched", bevel, latched, latch},
        {"disabled", bevel, [&] { b->SetEnabled(false); }, bevel == bsRaised ? raised : etched},
    };
    for (const TCase& c : cases) {
      TButtonForm g;
      b = g.Add(10);
      // Distinct DownColor and BevelColor values let each probe tell the checker and the outer
      // frame apart from the face and the shadow.
      b->SetDownColor(clRed);
      b->SetBevelColor(clNavy);
      b->SetBevel(c.Bevel);
      g.Form->Show();
      c.Enter();
      const QImage shot = Grab(b);
      for (const TProbe& p : c.Probes)
        EXPECT_EQ(PixelOf(shot, p.X, p.Y), p.Color)
            << c.What << (bevel == bsRaised ? " raised" : " lowered") << " at " << p.X << "," << p.Y;
    }
  }
}

// Checks two things: a disabled caption is drawn gray with a white copy and no black, and a
// grouped button that was down keeps its latched look across a disable and an enable.
TEST(KoButtonTest, DisabledCaptionIsEtchedAndADisabledDownButtonShowsLatchedAgainWhenEnabled) {
  TButtonForm f;
  TKoSpeedButton* b = f.Add(10, 60, 25);
  b->SetBevelColor(clNavy);
  b->SetCaption("Play");
  b->SetEnabled(false);
  f.Form->Show();
  const QImage shot = Grab(b);
  // BoxOf returns an inverted box when the colour is absent, so Left < Right proves that some gray
  // text was found.
  const TRect gray = BoxOf(shot, RGB(128, 128, 128));
  const TRect white = BoxOf(shot, clWhite);
  ASSERT_LT(gray.Left, gray.Right) << "text in gray";
  // A Right of -1 is BoxOf's untouched start, meaning that no black pixel lies inside the bevel.
  EXPECT_EQ(BoxOf(shot, clBlack).Right, -1) << "no black text while disabled";
  EXPECT_GT(white.Bottom, gray.Bottom) << "white copy one pixel lower";

  b->SetGroupIndex(2);
  b->SetEnabled(true);
  b->SetDown(true);
  // The grab in between makes the button actually paint its disabled face before it is enabled
  // again.
  b->SetEnabled(false);
  Grab(b);
  b->SetEnabled(true);
  // Shadow at (1, 1) is the inner top-left line of the down face, as in the latch probes above.
  EXPECT_EQ(PixelOf(Grab(b), 1, 1), Shadow) << "painted latched again";
  EXPECT_EQ(b->State(), bsExclusive);
}

// Scans the application's top-level widgets for a visible hint window and returns nullptr when
// none is shown.
THintWindow* VisibleHint() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* hint = dynamic_cast<THintWindow*>(w); hint != nullptr && hint->isVisible()) return hint;
  return nullptr;
}

// Asks the button itself, as the application does for the control under
// the mouse.
struct THintedButton : TKoSpeedButton {
  using TKoSpeedButton::TKoSpeedButton;
  std::string HintAt(TPoint p) {
    std::string text;
    // The text is returned only when GetHintText reports a hint. Otherwise "(none)" is returned,
    // so the test can compare plain strings.
    return GetHintText(p, text) ? text : "(none)";
  }
};

TEST(KoButtonTest, ADisabledButtonShowsNoHint) {
  TButtonForm f;
  f.Form->SetShowHint(true);
  auto* b = new THintedButton(f.Form.get());
  b->SetParent(f.Form.get());
  b->SetBounds(10, 10, 25, 25);
  TKoSpeedButton* other = f.Add(40);
  b->SetHint("Play");
  f.Form->Show();
  EXPECT_EQ(b->HintAt(Point(5, 5)), "Play");
  // A 10 ms pause lets PumpUntil see the hint quickly. The 500 ms value set at the end is the one
  // the later tests run with.
  Application->SetHintPause(10);
  controltest::MoveTo(b, QPoint(5, 5));
  ASSERT_TRUE(testsupport::PumpUntil([] { return VisibleHint() != nullptr; })) << "enabled, it has its hint";
  EXPECT_EQ(VisibleHint()->Text(), "Play");

  b->SetEnabled(false);
  EXPECT_EQ(b->HintAt(Point(5, 5)), "(none)");
  // The move comes after the disable, so the hint that is already shown has to go on this move.
  controltest::MoveTo(b, QPoint(6, 6));
  EXPECT_EQ(VisibleHint(), nullptr) << "disabling takes the hint away at the next move";
  // Leaving for the other button and coming back starts a new hint pause. The 50 ms pump below
  // outlasts the 10 ms pause.
  controltest::MoveTo(other, QPoint(5, 5));
  controltest::MoveTo(b, QPoint(5, 5));
  testsupport::PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(VisibleHint(), nullptr) << "and none comes after the pause";
  Application->SetHintPause(500);
  Application->CancelHint();
}

// Covers the glyph cache, which keeps one list per glyph size. Freed indexes are reused lowest
// first, and ReturnList frees a list only once none of its entries is used.
TEST(KoButtonTest, GlyphListsReuseFreedIndexesAndGoWhenUnused) {
  TGlyphCache cache;
  TGlyphList* list = cache.GetList(16, 16);
  EXPECT_EQ(cache.GetList(16, 16), list) << "one list per size";
  EXPECT_NE(cache.GetList(8, 8), list);
  auto red = SolidGlyph(16, 16, clRed);
  EXPECT_EQ(list->Add(red.get()), 0);
  EXPECT_EQ(list->AddMasked(red.get(), clRed), 1);
  EXPECT_EQ(list->Add(red.get()), 2);
  // Index 1 is deleted twice. UsedCount is still 2 afterwards, so the second delete of an already
  // free index changes nothing.
  list->Delete(1);
  list->Delete(1);
  EXPECT_EQ(list->UsedCount(), 2) << "a free index is freed once";
  EXPECT_EQ(list->Add(red.get()), 1) << "the lowest free index is taken again";
  EXPECT_EQ(list->Count(), 3) << "without growing the list";
  // Entries 0 and 1 are still in use, so ReturnList must keep the list, and GetList hands back the
  // same pointer.
  cache.ReturnList(list);
  EXPECT_EQ(cache.GetList(16, 16), list) << "a list in use stays";
  for (const int i : {0, 1, 2}) list->Delete(i);
  cache.ReturnList(list);
  // The 8 x 8 list was never filled, so returning it lets the cache become empty.
  cache.ReturnList(cache.GetList(8, 8));
  EXPECT_TRUE(cache.Empty()) << "unused lists are freed";
}

// The cell count follows the bitmap width: a width of one, two or four times the height gives that
// many cells. An 80-pixel width (five cells) and a 50-pixel width (not a multiple of 16) both fall
// back to one cell.
TEST(KoButtonTest, GlyphCellsAreGuessedFromTheBitmapShape) {
  struct TCase {
    std::int32_t W, H;
    std::uint8_t Cells;
  };
  const TCase cases[] = {{16, 16, 1}, {32, 16, 2}, {64, 16, 4}, {80, 16, 1}, {50, 16, 1}};
  for (const TCase& c : cases) {
    TKoSpeedButton b(nullptr);
    b.SetGlyph(SolidGlyph(c.W, c.H, clBlue).get());
    EXPECT_EQ(b.NumGlyphs(), c.Cells) << c.W << "x" << c.H;
  }
  TKoSpeedButton b(nullptr);
  // Seven cells are out of range and are stored as 4. Below, a margin of -2 is stored as -1.
  b.SetNumGlyphs(7);
  EXPECT_EQ(b.NumGlyphs(), 4);
  b.SetMargin(-2);
  EXPECT_EQ(b.Margin(), -1);
}

TEST(KoButtonTest, GlyphAndCaptionFollowTheLayout) {
  TButtonForm f;
  TKoSpeedButton* b = f.Add(10, 25, 25);
  auto glyph = Glyph(16, 16, clBlue);
  b->SetGlyph(glyph.get());
  f.Form->Show();
  // Alone in the 20 x 20 inside (2, 2)-(22, 22) it is centred.
  EXPECT_EQ(BoxOf(Grab(b), clBlue), Rect(4, 4, 20, 20));
  controltest::Press(b, QPoint(5, 5));
  // A pressed glyph shifts right and down by one pixel: (4, 4)-(20, 20) becomes (5, 5)-(21, 21).
  EXPECT_EQ(BoxOf(Grab(b), clBlue), Rect(5, 5, 21, 21)) << "pressed moves it by one pixel";
  controltest::Release(b, QPoint(5, 5));

  // The button grows to 90 x 60 so that the glyph and the caption fit side by side or stacked.
  // BoxOf finds the glyph by its blue and the caption by its black.
  b->SetBounds(10, 10, 90, 60);
  b->SetCaption("Go");
  b->Font()->SetColor(clBlack);
  struct TCase {
    TButtonLayout Layout;
    bool GlyphFirst;
    bool Horizontal;
  };
  const TCase cases[] = {{blGlyphLeft, true, true},
                         {blGlyphRight, false, true},
                         {blGlyphTop, true, false},
                         {blGlyphBottom, false, false}};
  for (const TCase& c : cases) {
    b->SetLayout(c.Layout);
    const QImage shot = Grab(b);
    const TRect g = BoxOf(shot, clBlue);
    const TRect t = BoxOf(shot, clBlack);
    ASSERT_LT(t.Left, t.Right) << ButtonLayoutNames[c.Layout];
    if (c.Horizontal) {
      // For the horizontal layouts, one box must end before the other begins. The two EXPECT_EQ
      // lines check the order in both directions.
      EXPECT_EQ(c.GlyphFirst, g.Right <= t.Left) << ButtonLayoutNames[c.Layout];
      EXPECT_EQ(!c.GlyphFirst, t.Right <= g.Left) << ButtonLayoutNames[c.Layout];
      // The glyph is centred vertically: 2 + (27 - 8) = 21, using half the inside height and half
      // the 16-pixel glyph.
      EXPECT_EQ(g.Top, 2 + (55 / 2 - 8)) << "centred across the 85 x 55 inside";
    } else {
      EXPECT_EQ(c.GlyphFirst, g.Bottom <= t.Top) << ButtonLayoutNames[c.Layout];
      EXPECT_EQ(!c.GlyphFirst, t.Bottom <= g.Top) << ButtonLayoutNames[c.Layout];
      // For the vertical layouts the glyph is centred across: 2 + (42 - 8) = 36.
      EXPECT_EQ(g.Left, 2 + (85 / 2 - 8)) << "centred across the 85 x 55 inside";
    }
  }
}

// Checks the images drawn for the normal, disabled and latched states from one glyph, and checks
// that the bitmap the button holds keeps its own pixels throughout.
TEST(KoButtonTest, GlyphImagesPerStateLeaveTheSourceAlone) {
  TButtonForm f;
  TKoSpeedButton* b = f.Add(10);
  // Black shape on an olive (see-through) background.
  auto glyph = SolidGlyph(16, 16, clOlive);
  // The black square covers (4, 4)-(12, 12) of the glyph. Everything else stays olive, and olive
  // is the colour taken as see-through.
  glyph->Canvas()->Brush()->SetColor(clBlack);
  glyph->Canvas()->FillRect(Rect(4, 4, 12, 12));
  b->SetGlyph(glyph.get());
  b->SetDownColor(clRed);
  f.Form->Show();
  QImage shot = Grab(b);
  EXPECT_EQ(PixelOf(shot, 5, 5), Face) << "see-through pixels show the face";
  EXPECT_EQ(PixelOf(shot, 10, 10), clBlack);

  b->SetEnabled(false);
  shot = Grab(b);
  // The shape lies at (8, 8)-(16, 16) of the button.
  EXPECT_EQ(PixelOf(shot, 10, 10), Shadow) << "embossed shape";
  EXPECT_EQ(PixelOf(shot, 15, 15), Shadow);
  // The highlight is the shape offset by one pixel down and right, covering (9, 9)-(17, 17). (16,
  // 8) lies above it and keeps the face, while (16, 16) and (9, 16) are white.
  EXPECT_EQ(PixelOf(shot, 16, 8), Face) << "above the highlight";
  EXPECT_EQ(PixelOf(shot, 16, 16), clWhite) << "highlight to the lower right";
  EXPECT_EQ(PixelOf(shot, 9, 16), clWhite);
  EXPECT_EQ(PixelOf(shot, 5, 5), Face);
  // The glyph's pixel (8, 8) lies inside its black square, so it must still be black after the
  // disabled image was built.
  EXPECT_EQ(b->Glyph()->Canvas()->Pixels(8, 8), clBlack) << "the source is never touched";
  EXPECT_EQ(b->Glyph()->Canvas()->Pixels(0, 0), clOlive);

  b->SetEnabled(true);
  b->SetGroupIndex(1);
  b->SetDown(true);
  shot = Grab(b);
  // Latched: the olive pixels let the checker through.
  const TColor a = PixelOf(shot, 6, 6), c = PixelOf(shot, 7, 6);
  // Either checker phase is accepted here. The check only needs the two neighbouring see-through
  // pixels to differ, one DownColor and one face.
  EXPECT_TRUE((a == clRed && c == Face) || (a == Face && c == clRed)) << std::hex << a << " " << c;
  EXPECT_EQ(PixelOf(shot, 11, 11), clBlack);
}

// Buttons sharing a group index act as a radio group: clicking one puts the others in that group
// up and leaves other groups alone. AllowAllUp set on one button reaches the rest of its group.
TEST(KoButtonTest, GroupedButtonsActAsARadioGroup) {
  TButtonForm f;
  TKoSpeedButton* a = f.Add(10);
  TKoSpeedButton* b = f.Add(40);
  TKoSpeedButton* other = f.Add(70);
  f.Form->Show();
  a->SetDown(true);
  // With group index 0, SetDown is ignored.
  EXPECT_FALSE(a->Down()) << "no group, never down";
  for (TKoSpeedButton* x : {a, b}) x->SetGroupIndex(1);
  other->SetGroupIndex(2);
  other->SetDown(true);
  int clicks = 0;
  for (TKoSpeedButton* x : {a, b}) x->OnClick = [&](TObject*) { ++clicks; };

  controltest::Click(a, QPoint(3, 3));
  EXPECT_TRUE(a->Down());
  controltest::Click(a, QPoint(3, 3));
  EXPECT_TRUE(a->Down()) << "the down button of a group without AllowAllUp stays down";
  // The click lands on the last row inside the button, at ClientHeight - 1.
  controltest::Click(b, QPoint(3, a->ClientHeight() - 1));
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  EXPECT_TRUE(other->Down()) << "another group is left alone";
  // Three clicks are counted, including the second click on the button that was already down,
  // although its state did not change.
  EXPECT_EQ(clicks, 3);

  b->SetAllowAllUp(true);
  EXPECT_TRUE(a->AllowAllUp()) << "AllowAllUp spreads through the group";
  EXPECT_FALSE(other->AllowAllUp());
  controltest::Press(b, QPoint(3, 3));
  // A release at Y = ClientHeight still counts as a click: the button goes up and the click count
  // rises to 4.
  controltest::Release(b, QPoint(3, b->ClientHeight()));
  EXPECT_FALSE(b->Down()) << "a release at Y = ClientHeight is inside";
  EXPECT_EQ(clicks, 4);
  controltest::Press(a, QPoint(3, 3));
  // A release at X = ClientWidth counts as outside: neither a click nor a change of Down follows.
  controltest::Release(a, QPoint(a->ClientWidth(), 3));
  EXPECT_FALSE(a->Down()) << "X = ClientWidth is outside";
  EXPECT_EQ(clicks, 4);
}

// OnDblClick is expected only while the button is down, and an ungrouped button is never down.
TEST(KoButtonTest, DoubleClicksCountOnlyWhileDown) {
  TButtonForm f;
  TKoSpeedButton* b = f.Add(10);
  f.Form->Show();
  int doubles = 0;
  b->OnDblClick = [&](TObject*) { ++doubles; };
  // Sends a click, a double-click event and a release, so the button sees a full double click.
  const auto doubleClick = [&] {
    controltest::Click(b, QPoint(3, 3));
    controltest::SendMouse(b, QEvent::MouseButtonDblClick, QPoint(3, 3), Qt::LeftButton, Qt::LeftButton);
    controltest::Release(b, QPoint(3, 3));
  };
  doubleClick();
  EXPECT_EQ(doubles, 0) << "an ungrouped button is never down";
  b->SetGroupIndex(3);
  b->SetAllowAllUp(true);
  // With group 3 and AllowAllUp, the first click of the pair puts the button down, so the double
  // click counts.
  doubleClick();
  EXPECT_EQ(doubles, 1);
}

// Alt with the letter marked by & in a caption clicks that button. A plain letter does not, and a
// disabled button ignores its accelerator.
TEST(KoButtonTest, AltLetterClicksTheButtonWithThatAccelerator) {
  TButtonForm f;
  TKoSpeedButton* play = f.Add(10, 60, 25);
  play->SetCaption("&Play");
  TKoSpeedButton* stop = f.Add(80, 60, 25);
  stop->SetCaption("&Stop");
  f.Form->Show();
  int plays = 0, stops = 0;
  play->OnClick = [&](TObject*) { ++plays; };
  stop->OnClick = [&](TObject*) { ++stops; };
  controltest::KeyStroke(f.Form.get(), Qt::Key_S, "s", Qt::AltModifier);
  controltest::KeyStroke(f.Form.get(), Qt::Key_P, "p");
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(plays, 0) << "a plain letter is no accelerator";
  play->SetEnabled(false);
  controltest::KeyStroke(f.Form.get(), Qt::Key_P, "p", Qt::AltModifier);
  EXPECT_EQ(plays, 0);
}

// A layout written back out, read in again and written a second time must give identical text,
// glyph data included.
TEST(KoButtonTest, LayoutsWriteBackTheSameText) {
  TKoSpeedButton source(nullptr);
  auto glyph = SolidGlyph(32, 16, clBlue);
  source.SetGlyph(glyph.get());
  // The source button is written first only to obtain the text form of a two-cell glyph.
  std::string layout = WriteComponentResource(&source);
  const std::string glyphData = layout.substr(layout.find("Glyph.Data"));
  // Keeps the text from "Glyph.Data" through the first closing brace, which ends the glyph's data
  // block.
  const std::string glyphLines = glyphData.substr(0, glyphData.find("}") + 1);

  // View2 is Down in group 1 together with View1, and it sets every property that has a
  // non-default value, so all of them go through the round trip.
  const std::string text = "object TForm\n"
                           "  object View1: TKoSpeedButton\n    Left = 0\n    Top = 0\n    Width = 25\n"
                           "    Height = 25\n    AllowAllUp = True\n    GroupIndex = 1\n    " +
                           glyphLines + "\n    NumGlyphs = 2\n  end\n"
                           "  object View2: TKoSpeedButton\n    Left = 30\n    Top = 0\n    Width = 25\n"
                           "    Height = 25\n    AllowAllUp = True\n    GroupIndex = 1\n    Down = True\n    Caption = '&Two'\n"
                           "    Layout = blGlyphTop\n    Margin = 2\n    Spacing = -1\n    Bevel = bsLowered\n"
                           "    DownColor = clYellow\n    BevelColor = clMaroon\n  end\nend\n";
  auto form = MakeForm(text);
  auto* one = dynamic_cast<TKoSpeedButton*>(form->FindComponent("View1"));
  auto* two = dynamic_cast<TKoSpeedButton*>(form->FindComponent("View2"));
  ASSERT_TRUE(one && two);
  EXPECT_TRUE(two->Down());
  EXPECT_TRUE(one->AllowAllUp() && two->AllowAllUp());
  EXPECT_EQ(one->Glyph()->Width(), 32);
  EXPECT_EQ(one->NumGlyphs(), 2);
  const std::string written = WriteComponentResource(form.get());
  EXPECT_NE(written.find("Glyph.Data"), std::string::npos);
  auto again = MakeForm(written);
  // The second write must match the first exactly.
  EXPECT_EQ(WriteComponentResource(again.get()), written);
}

} // namespace
