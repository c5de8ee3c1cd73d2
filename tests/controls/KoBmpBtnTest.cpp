// Bitmap buttons: the cells they guess and build, the frames of the eight
// styles in each state, the caption placements, the cell chosen, mouse and
// key handling with its event order, the pop-up menu, layouts, and a demo
// picture of the buttons in their main states.
#include "controls/KoBmpBtn.h"

#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/Layout.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using controltest::MakeForm;
using controltest::PixelOf;
using enum TKoButtonStyle;

// Strip paints this into the first column of every cell, so the bottom-left pixel of a strip
// always has this colour.
const TColor Key = 0x00FF00FF;     // fuchsia: the see-through colour of the strips
// The same value as the forms' Color $00402010; a pixel of this colour means the button drew
// nothing there.
const TColor Parent = 0x00402010;  // a dark parent, not the button face

// System colour constants become the RGB value the grabbed picture holds, so PixelOf results can
// be compared with them.
TColor Rgb(TColor c) { return ColorToDrawRGB(c); }

// A strip of cells w x h: cell i filled with colours[i], a key-coloured
// column at x = 0 of every cell (the bottom-left pixel names the key).
std::unique_ptr<TBitmap> Strip(std::int32_t w, std::int32_t h, const std::vector<TColor>& colours) {
  // Cell i covers x from w * i to w * i + w. For example, w = 16 with three colours gives a
  // 48-wide strip with key columns at 0, 16 and 32.
  auto b = std::make_unique<TBitmap>();
  b->SetSize(w * static_cast<std::int32_t>(colours.size()), h);
  TCanvas* c = b->Canvas();
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const std::int32_t left = w * static_cast<std::int32_t>(i);
    c->Brush()->SetColor(colours[i]);
    c->FillRect(Rect(left, 0, left + w, h));
    c->Brush()->SetColor(Key);
    c->FillRect(Rect(left, 0, left + 1, h));
  }
  return b;
}

struct TButtonForm {
  // Members are initialised in declaration order, so Form exists before List and Button are
  // created with it as their owner.
  controltest::TFormPtr<> Form = MakeForm("object TForm\n  Width = 300\n  Height = 200\n  Color = $00402010\nend\n");
  TKoBitmapList* List = new TKoBitmapList(Form.get());
  TKoBitmapButton* Button = new TKoBitmapButton(Form.get());
  explicit TButtonForm(const std::vector<TColor>& cells = {clRed}, std::int32_t cell = 16) {
    List->SetName("Pictures");
    Button->SetName("Button");
    // An empty caption keeps text off the pixels the tests read.
    Button->SetCaption(""); // the name became the caption
    auto strip = Strip(cell, cell, cells);
    List->Add(strip.get());
    Button->SetParent(Form.get());
    // The 40 x 40 button at (20, 20) shows a 16 x 16 glyph centred at 12 to 28 in its own
    // coordinates. So At(12, 20) lands on the cell's key column and At(20, 20) inside the colour.
    Button->SetBounds(20, 20, 40, 40);
    Button->SetBitmapList(List);
    Button->SetBitmapIndex(0);
    Form->Show();
  }
  // The pixel at (x, y) of the button as the form shows it.
  TColor At(std::int32_t x, std::int32_t y) const {
    // Each call grabs the whole form again, so it sees the latest paint.
    return PixelOf(controltest::Grab(Form.get()), Button->Left() + x, Button->Top() + y);
  }
};

TEST(KoBmpBtnTest, GuessesCellsAndBuildsGreyAndDisabledCells) {
  struct TCase {
    std::int32_t width, height, numGlyphs;
  };
  for (const TCase& c : {TCase{64, 16, 4}, TCase{80, 16, 4}, TCase{50, 16, 1}, TCase{16, 16, 1}}) {
    TButtonForm f;
    auto b = std::make_unique<TBitmap>();
    b->SetSize(c.width, c.height);
    // Each case swaps bitmap 0 of the list for a blank one of the given size, then reads the count
    // the button guesses from it.
    f.List->Put(0, b.get());
    EXPECT_EQ(f.Button->NumGlyphs(), c.numGlyphs) << c.width << " x " << c.height;
  }
  TButtonForm f({clRed}); // one 16 x 16 cell: red with a key column
  // A count of 0 is not kept: the button guesses 1 again from the 16-wide strip.
  f.Button->SetNumGlyphs(0);
  EXPECT_EQ(f.Button->NumGlyphs(), 1);
  TBitmap* glyph = f.Button->Glyph();
  ASSERT_NE(glyph, nullptr);
  ASSERT_EQ(glyph->Width(), 48) << "the cell, its grey copy and its disabled copy";
  TCanvas* g = glyph->Canvas();
  // x = 16 + 5 falls inside the grey copy, past its key column at x = 16.
  EXPECT_EQ(g->Pixels(16 + 5, 5), 0x001C1C1Cu) << "red weighs 11: 255 * 11 / 100 = 28";
  EXPECT_EQ(g->Pixels(16, 5), Key) << "key pixels stay the key in the grey cell";
  EXPECT_EQ(g->Pixels(32 + 5, 5), Rgb(clBtnShadow)) << "ink of the disabled cell";
  EXPECT_EQ(g->Pixels(32, 5), Key) << "the disabled cell's background is the key, not the button face";

  TButtonForm blue({clBlue});
  EXPECT_EQ(blue.Button->Glyph()->Canvas()->Pixels(16 + 5, 5), 0x004C4C4Cu) << "blue weighs 30: 76";

  // Two given cells and the hot style with AutoGray: grey cell 2, disabled 3.
  TButtonForm two({clRed, clLime});
  EXPECT_EQ(two.Button->NumGlyphs(), 2);
  // 64 = 4 * 16: two given cells plus the built grey and disabled cells.
  EXPECT_EQ(two.Button->Glyph()->Width(), 64);
  two.Button->SetButtonStyle(bsRegular);
  // With bsRegular and two given cells, nothing is built and the button uses the list's bitmap
  // directly.
  EXPECT_EQ(two.Button->Glyph(), two.List->Get(0)) << "enough cells: the list's own bitmap";
}

TEST(KoBmpBtnTest, ChoosesTheCellForEachState) {
  struct TCase {
    const char* name;
    std::vector<TColor> cells;
    TKoButtonStyle style;
    bool autoGray, enabled, down, inside;
    std::int32_t cell;
  };
  // Cell 0 is the first given cell. For a single given cell, 1 is the built grey cell and 2 the
  // built disabled cell.
  const TCase cases[] = {
      {"explorer away: grey", {clRed}, bsExplorer, true, true, false, false, 1},
      {"explorer inside: cell 0", {clRed}, bsExplorer, true, true, false, true, 0},
      {"explorer latched: cell 0", {clRed}, bsExplorer, true, true, true, false, 0},
      {"one cell disabled: built disabled cell", {clRed}, bsRegular, true, false, false, false, 2},
      {"two cells, no AutoGray, away: cell 1", {clRed, clLime}, bsHighLight, false, true, false, false, 1},
      {"two cells disabled", {clRed, clLime}, bsRegular, true, false, false, false, 1},
      {"four cells latched", {clRed, clLime, clBlue, clYellow}, bsRegular, true, true, true, false, 3},
      {"three cells disabled", {clRed, clLime, clBlue}, bsMono, true, false, false, false, 1},
  };
  for (const TCase& c : cases) {
    TButtonForm f(c.cells);
    TKoBitmapButton* b = f.Button;
    b->SetButtonStyle(c.style);
    b->SetAutoGray(c.autoGray);
    b->SetDown(c.down);
    // CM_MOUSEENTER marks the pointer as inside without any real mouse movement.
    if (c.inside) b->Perform(CM_MOUSEENTER, 0, 0);
    // Enabled is set last, after Down and hover, so each case's final state decides the cell.
    b->SetEnabled(c.enabled);
    EXPECT_EQ(b->GlyphIndex(), c.cell) << c.name;
  }
  TButtonForm f;
  std::int32_t asked = 0;
  f.Button->OnGetGlyphIndex = [&](TObject*, bool, std::int32_t& index) {
    ++asked;
    index = 7;
  };
  EXPECT_EQ(f.Button->GlyphIndex(), 7) << "the owner's choice wins";
  f.Button->Repaint();
  // Index 7 lies past the one-cell strip, so the glyph area keeps the parent's colour.
  EXPECT_EQ(f.At(20, 20), Parent) << "a cell outside the strip draws nothing";
  // More than one call: both GlyphIndex and the repaint ask the handler.
  EXPECT_GT(asked, 1);
}

TEST(KoBmpBtnTest, FramesOfTheEightStylesInEachState) {
  // A 0 in the table below means black.
  const TColor hi = Rgb(clBtnHighlight), sh = Rgb(clBtnShadow), face = Rgb(clBtnFace), dk = Rgb(cl3DDkShadow);
  struct TCase {
    TKoButtonStyle style;
    TColor normalTL, normalBR, pressedTL, pressedBR;
  };
  // Parent at a corner means the style drew no frame there. Explorer draws none until hovered;
  // HighLight and None never do.
  const TCase cases[] = {
      {bsRegular, hi, 0, 0, hi},          {bsIndent, sh, hi, 0, hi},
      {bsLight, hi, sh, sh, hi},          {bsDark, face, dk, dk, face},
      {bsMono, hi, dk, dk, hi},           {bsExplorer, Parent, Parent, sh, hi},
      {bsHighLight, Parent, Parent, Parent, Parent}, {bsNone, Parent, Parent, Parent, Parent},
  };
  for (const TCase& c : cases) {
    // The names table is indexed by the style's enum value.
    const std::string name = KoButtonStyleNames[static_cast<int>(c.style)];
    TButtonForm f;
    TKoBitmapButton* b = f.Button;
    b->SetButtonStyle(c.style);
    EXPECT_EQ(f.At(0, 0), c.normalTL) << name << " normal";
    EXPECT_EQ(f.At(39, 39), c.normalBR) << name << " normal";
    b->Perform(CM_MOUSEENTER, 0, 0);
    if (c.style == bsExplorer) {
      EXPECT_EQ(f.At(0, 0), hi) << "explorer hover raises";
      EXPECT_EQ(f.At(39, 39), sh);
    }
    controltest::Press(b, QPoint(10, 10));
    EXPECT_EQ(f.At(0, 0), c.pressedTL) << name << " pressed";
    EXPECT_EQ(f.At(39, 39), c.pressedBR) << name << " pressed";
    // (21, 21) falls inside the glyph whether or not the press shifts it, and it is still red cell
    // 0.
    EXPECT_EQ(f.At(20 + 1, 20 + 1), Rgb(clRed)) << name << ": cell 0 while pressed";
    controltest::Release(b, QPoint(10, 10));
    // The release and the leave come before the latched check, so only Down decides that frame.
    b->Perform(CM_MOUSELEAVE, 0, 0);
    b->SetDown(true);
    b->Repaint();
    EXPECT_EQ(f.At(0, 0), c.pressedTL) << name << " latched";
    b->SetDown(false);
    b->SetEnabled(false);
    b->Repaint();
    // (24, 24) falls inside the glyph, where the built disabled cell's ink is clBtnShadow.
    EXPECT_EQ(f.At(20 + 4, 20 + 4), sh) << name << " disabled: the built disabled cell";
  }
}

TEST(KoBmpBtnTest, OpaqueAndColouredKeyOverADarkParent) {
  TButtonForm f;
  TKoBitmapButton* b = f.Button;
  b->SetButtonStyle(bsHighLight);
  // 0x1C1C1C is the grey copy of red: 255 * 11 / 100 = 28 in each channel.
  EXPECT_EQ(f.At(20, 20), Rgb(0x001C1C1C)) << "grey while the mouse is away";
  EXPECT_EQ(f.At(12, 20), Parent) << "the key column of the grey cell shows the parent";
  b->SetEnabled(false);
  b->Repaint();
  EXPECT_EQ(f.At(20, 20), Rgb(clBtnShadow)) << "the disabled cell";
  EXPECT_EQ(f.At(12, 20), Parent) << "no opaque box around a disabled glyph";
  b->SetEnabled(true);
  // Opaque mode fills with Color; bsHighLight draws no frame, so (1, 1) shows the fill.
  b->SetTransparent(false);
  b->SetColor(clTeal);
  b->Repaint();
  EXPECT_EQ(f.At(1, 1), Rgb(clTeal)) << "opaque fills with Color";
}

TEST(KoBmpBtnTest, CaptionStandsOnTheSideItIsGiven) {
  // An 80 x 60 button, a blue 16 x 16 glyph, spacing 2, a white caption
  // found as the spread of bright pixels. h: -1 at the left edge, 0 centred,
  // 1 at the right edge; v: -1 above the glyph, 0 centred, 1 below it.
  struct TCase {
    TKoTextAlign align;
    TRect glyph;
    int h, v;
  };
  // The glyph moves away from the caption, 2 from the edge: 80 - 16 - 2 = 62 for ttaLeft and 60 -
  // 16 - 2 = 42 for the top alignments. Centred it sits at (80 - 16) / 2 = 32 and (60 - 16) / 2 =
  // 22.
  const TCase cases[] = {
      {ttaTopLeft, Bounds(32, 42, 16, 16), -1, -1},  {ttaTop, Bounds(32, 42, 16, 16), 0, -1},
      {ttaTopRight, Bounds(32, 42, 16, 16), 1, -1},  {ttaRight, Bounds(2, 22, 16, 16), 1, 0},
      {ttaBottomRight, Bounds(32, 2, 16, 16), 1, 1}, {ttaBottom, Bounds(32, 2, 16, 16), 0, 1},
      {ttaBottomLeft, Bounds(32, 2, 16, 16), -1, 1}, {ttaLeft, Bounds(62, 22, 16, 16), -1, 0},
      {ttaCenter, Bounds(32, 22, 16, 16), 0, 0},
  };
  for (const TCase& c : cases) {
    TButtonForm f({clBlue});
    TKoBitmapButton* b = f.Button;
    b->SetBounds(20, 20, 80, 60);
    b->SetButtonStyle(bsNone);
    b->Font()->SetColor(clWhite);
    b->SetCaption("Ab");
    b->SetTextAlign(c.align);
    const QImage shot = controltest::Grab(f.Form.get());
    const std::string name = KoTextAlignNames[c.align];
    // + 8 reads the centre of the 16 x 16 glyph.
    EXPECT_EQ(PixelOf(shot, 20 + c.glyph.Left + 8, 20 + c.glyph.Top + 8), Rgb(clBlue)) << name << ": glyph";
    std::int32_t minX = 80, maxX = -1, minY = 60, maxY = -1;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x)
        if ((PixelOf(shot, 20 + x, 20 + y) & 0xFF) > 0x80) {
          minX = std::min(minX, x), maxX = std::max(maxX, x);
          minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    ASSERT_GE(maxX, 0) << name;
    // The + 1 rounds the midpoint up: for 10 to 13 the centre is (10 + 13 + 1) / 2 = 12.
    const std::int32_t cx = (minX + maxX + 1) / 2, cy = (minY + maxY + 1) / 2;
    if (c.h < 0) {
      EXPECT_LE(minX, 4) << name;
    }
    if (c.h > 0) {
      EXPECT_GE(maxX, 74) << name;
    }
    if (c.h == 0) {
      EXPECT_NEAR(cx, 40, 3) << name;
    }
    if (c.v < 0) {
      // The caption must lie wholly above the glyph's top row.
      EXPECT_LT(maxY, c.glyph.Top) << name;
    }
    if (c.v > 0) {
      EXPECT_GE(minY, c.glyph.Bottom) << name;
    }
    if (c.v == 0) {
      EXPECT_NEAR(cy, 30, 4) << name;
    }
    if (c.align == ttaRight) {
      EXPECT_GE(minX, c.glyph.Right) << name << ": beside the glyph";
    }
    if (c.align == ttaLeft) {
      EXPECT_LT(maxX, c.glyph.Left) << name << ": beside the glyph";
    }
  }
}

TEST(KoBmpBtnTest, MouseSwitchKeysAndEventOrder) {
  TButtonForm f;
  TKoBitmapButton* b = f.Button;
  std::vector<std::string> events;
  b->OnMouseEnter = [&](TObject*) { events.push_back("enter"); };
  b->OnMouseExit = [&](TObject*) { events.push_back("exit"); };
  b->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
    // The message records whether the pressed look is already set when OnMouseDown runs; OnMouseUp
    // below does the same at release.
    events.push_back(b->PressedLook() ? "down after press" : "down before press");
  };
  b->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
    events.push_back(b->PressedLook() ? "up before release" : "up after release");
  };
  b->OnClick = [&](TObject*) { events.push_back("click"); };
  b->Perform(CM_MOUSEENTER, 0, 0);
  // A press and release inside give down, up and click.
  controltest::Click(b, QPoint(5, 5));
  controltest::Press(b, QPoint(5, 5));
  // Dragging out with the left button held clears the pressed look; the release outside then gives
  // an up but no click.
  controltest::MoveTo(b, QPoint(60, 5), Qt::LeftButton);
  EXPECT_FALSE(b->PressedLook()) << "the pressed look follows the pointer";
  controltest::Release(b, QPoint(60, 5));
  b->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "down after press", "up after release", "click",
                                              "down after press", "up after release", "exit"}));

  // In switch mode a full click inside toggles Down, and only a release inside counts.
  b->SetSwitch(true);
  controltest::Click(b, QPoint(5, 5));
  EXPECT_TRUE(b->Down()) << "a click inside latches";
  controltest::Press(b, QPoint(5, 5));
  controltest::Release(b, QPoint(-3, 5));
  EXPECT_TRUE(b->Down()) << "a release outside changes nothing";
  controltest::Click(b, QPoint(5, 5));
  EXPECT_FALSE(b->Down());

  events.clear();
  b->SetCaption("&Play");
  // 1 means the key was taken: 'p' matches the & accelerator in "&Play"; 'x' matches nothing.
  EXPECT_EQ(b->Perform(CM_DIALOGCHAR, 'p', 0), 1);
  EXPECT_EQ(b->Perform(CM_DIALOGCHAR, 'x', 0), 0);
  b->SetEnabled(false);
  EXPECT_EQ(b->Perform(CM_DIALOGCHAR, 'p', 0), 0) << "a disabled button leaves the key";
  b->Perform(CM_MOUSEENTER, 0, 0);
  controltest::Click(b, QPoint(5, 5));
  // Only one click is recorded across the accelerator keys and the disabled button's enter and
  // click.
  EXPECT_EQ(events, std::vector<std::string>{"click"});
}

TEST(KoBmpBtnTest, PopupOpensBelowAndTheReleaseFollowsAtOnce) {
  TButtonForm f;
  TKoBitmapButton* b = f.Button;
  auto* menu = new TPopupMenu(f.Form.get());
  b->SetPopupMenu(menu);
  std::vector<std::string> events;
  TPoint shownAt;
  // The hook replaces the real menu: it records where the menu would open and returns null.
  SetPopupMenuHook([&](TPopupMenu*, std::int32_t x, std::int32_t y) {
    shownAt = Point(x, y);
    events.push_back("menu");
    return nullptr;
  });
  b->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, std::int32_t x, std::int32_t y) {
    events.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  };
  b->OnClick = [&](TObject*) { events.push_back("click"); };
  // A press alone opens the menu; the up and the click follow without any release.
  controltest::Press(b, QPoint(7, 9));
  SetPopupMenuHook(nullptr);
  // The menu opens at the button's left edge, 42 rows below its top.
  EXPECT_EQ(shownAt, b->ClientToScreen(Point(0, 42)));
  EXPECT_EQ(events, (std::vector<std::string>{"menu", "up 7,9", "click"}));
  EXPECT_FALSE(b->PressedLook());
  // The menu is removed so later presses do not open it.
  b->SetPopupMenu(nullptr);

  // The mouse taken away while pressed: the press ends without a click, and
  // the next press works.
  events.clear();
  controltest::Press(b, QPoint(7, 9));
  ASSERT_TRUE(b->PressedLook());
  // WM_CANCELMODE ends the press: no up or click is recorded for it.
  b->Perform(WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(b->PressedLook());
  controltest::Click(b, QPoint(7, 9));
  EXPECT_EQ(events, (std::vector<std::string>{"up 7,9", "click"}));
}

using TPaintCountingButton = controltest::TPaintCounting<TKoBitmapButton>;

// A caption set while the button shows is painted without the mouse
// coming near it.
TEST(KoBmpBtnTest, ANewCaptionIsPaintedAtOnce) {
  auto form = MakeForm("object TForm\n  Width = 200\n  Height = 100\nend\n");
  auto* button = new TPaintCountingButton(form.get());
  button->SetParent(form.get());
  button->SetBounds(10, 10, 170, 20);
  button->SetCaption(" All ");
  form->Show();
  Application->ProcessMessages();
  // The count is reset after the first paint, so only paints caused by the new caption are
  // counted.
  button->Paints = 0;
  button->SetCaption(" Jazz ");
  Application->ProcessMessages();
  EXPECT_EQ(button->Paints, 1);
}

TEST(KoBmpBtnTest, NewSizeReachesTheOffscreenPicture) {
  TButtonForm f;
  TKoBitmapButton* b = f.Button;
  b->SetButtonStyle(bsRegular);
  // bsRegular shows a highlight at the top-left when not pressed.
  EXPECT_EQ(f.At(0, 0), Rgb(clBtnHighlight)) << "painted once at 40 x 40";
  b->SetBounds(20, 20, 70, 50);
  b->Repaint();
  // (60, 45) lies only inside the new 70 x 50 size, so this press reaches it only after the
  // resize.
  controltest::Press(b, QPoint(60, 45)); // redrawn through the off-screen picture
  EXPECT_EQ(f.At(0, 0), 0u) << "pressed frame";
  EXPECT_EQ(f.At(69, 49), Rgb(clBtnHighlight)) << "the whole new size is drawn";
  controltest::Release(b, QPoint(60, 45));
  // After the release, the bottom-right corner is black again, the normal bsRegular look.
  EXPECT_EQ(f.At(69, 49), 0u);
}

TEST(KoBmpBtnTest, LayoutsWriteBackTheSameText) {
  TButtonForm f({clRed, clLime});
  TKoBitmapButton* b = f.Button;
  b->SetButtonStyle(bsNone);
  b->SetTextAlign(ttaBottomLeft);
  b->SetCaption("Stop");
  b->SetSwitch(true);
  b->SetDown(true);
  b->SetTransparentColor(clFuchsia);
  const std::string written = WriteComponentResource(f.Form.get());
  // Each key must appear in the written text; the message prints the whole layout.
  for (const char* key : {"ButtonStyle = bsNone", "TextAlign = ttaBottomLeft", "BitmapList = Pictures",
                          "NumGlyphs = 2", "Down = True", "ListItems"})
    EXPECT_NE(written.find(key), std::string::npos) << key << "\n" << written;
  // The written text is read into a new form and written again; the two texts must match.
  auto again = MakeForm(written);
  auto* copy = dynamic_cast<TKoBitmapButton*>(again->FindComponent("Button"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ButtonStyle(), bsNone);
  EXPECT_EQ(copy->NumGlyphs(), 2);
  EXPECT_TRUE(copy->DoubleBuffer());
  EXPECT_EQ(WriteComponentResource(again.get()), written);
}

// Every style normal, hovered, pressed, latched and disabled, a row each.
TEST(KoBmpBtnTest, DemoPictureOfTheStates) {
  auto form = MakeForm("object TForm\n  Width = 300\n  Height = 420\n  Color = $00402010\nend\n");
  auto* list = new TKoBitmapList(form.get());
  auto strip = Strip(16, 16, {clRed});
  strip->Canvas()->Brush()->SetColor(clYellow);
  // A yellow square at 5 to 10 inside the red cell makes the glyph's position and any shift
  // visible in the picture.
  strip->Canvas()->FillRect(Rect(5, 5, 11, 11));
  list->Add(strip.get());
  form->Show();
  for (int style = 0; style < 8; ++style)
    for (int state = 0; state < 5; ++state) {
      auto* b = new TKoBitmapButton(form.get());
      b->SetParent(form.get());
      // Columns are 56 apart for the states and rows 50 apart for the styles: 10 + 4 * 56 + 48 =
      // 282 fits the width of 300, and 10 + 7 * 50 + 44 = 404 fits the height of 420.
      b->SetBounds(10 + state * 56, 10 + style * 50, 48, 44);
      b->SetBitmapList(list);
      b->SetBitmapIndex(0);
      b->SetButtonStyle(static_cast<TKoButtonStyle>(style));
      b->SetTextAlign(ttaBottom);
      // + 2 drops the first two characters of the style's name.
      b->SetCaption(KoButtonStyleNames[style] + 2);
      b->Font()->SetColor(clWhite);
      b->Font()->SetSize(6);
      if (state == 1) b->Perform(CM_MOUSEENTER, 0, 0);
      if (state == 2) {
        b->Perform(CM_MOUSEENTER, 0, 0);
        // The press is never released, so the picture shows the pressed look.
        controltest::Press(b, QPoint(5, 5));
      }
      if (state == 3) b->SetDown(true);
      if (state == 4) b->SetEnabled(false);
    }
  const QImage shot = controltest::Grab(form.get());
  const QString file = QDir(QCoreApplication::applicationDirPath()).filePath("bitmap-button-demo.png");
  EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();
}

} // namespace
