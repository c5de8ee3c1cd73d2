// Panels, borders and the marker panel: value mapping, line limits,
// drawing at once, tracking with the mouse, layouts.

#include "controls/KoCstDlg.h"
#include "controls/KoMrkLst.h"
#include "controls/KoPanel.h"

#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/Mouse.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/WindowMessages.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace controltest;

namespace {

// A shown form holding one marker panel, 201 pixels wide without bevel.
struct TPanelForm {
  // The marker panel has no bevel, so each pixel column is a value column. With the default
  // 0..1000 window over 200 pixel steps, each pixel is 5 values, and the 101 rows map Y from 1000
  // at the top down to 0.
  explicit TPanelForm(std::int32_t width = 201) : form(MakeForm("object TForm\n  Color = clWhite\nend\n")) {
    form->SetBounds(0, 0, 320, 160);
    list = new TKoMarkerList(form.get());
    panel = new TKoMarkerPanel(form.get());
    panel->Bevel()->SetBevelOuter(bvNone);
    panel->SetColor(clBlack);
    panel->SetParent(form.get());
    panel->SetBounds(10, 10, width, 101);
    form->Show();
    // The short pump lets the form finish showing before the tests grab pixels or send mouse
    // events.
    testsupport::PumpFor(std::chrono::milliseconds(5));
  }
  // Releasing the mouse on teardown stops a capture left by a failed tracking case from reaching
  // the next case.
  ~TPanelForm() { ReleaseMouse(); }
  // Repaints first so the grab shows the current lines and not a stale frame.
  QImage Shot() {
    panel->Repaint();
    return Grab(panel);
  }
  TFormPtr<> form;
  TKoMarkerList* list;
  TKoMarkerPanel* panel;
};

TEST(KoMarkerPanel, MapsValuesToPixelsAndBackRoundingHalvesToEven) {
  TPanelForm f;
  TKoMarkerPanel* p = f.panel;
  EXPECT_EQ(p->ValueToPixelX(500), 100);
  EXPECT_EQ(p->PixelToValueX(100), 500);
  EXPECT_EQ(p->ValueToPixelX(1000), 200);
  EXPECT_EQ(p->ValueToPixelY(1000), 0) << "up is more";
  EXPECT_EQ(p->PixelToValueY(100), 0);
  // With a window of 0..400, each pixel is 2 values, so odd values fall on half pixels. Values 1,
  // 3, 5 and 7 become 0.5, 1.5, 2.5 and 3.5, and these round to the even pixels 0, 2, 2 and 4.
  p->SetDisplayX(0, 400); // two values per pixel
  struct TCase {
    std::int32_t value;
    std::int32_t pixel;
  };
  for (const TCase& c : {TCase{1, 0}, TCase{3, 2}, TCase{5, 2}, TCase{7, 4}})
    EXPECT_EQ(p->ValueToPixelX(c.value), c.pixel) << c.value;
  // A value far outside the window is clamped to ±16384 pixels instead of being converted in full.
  EXPECT_EQ(p->ValueToPixelXClamped(2000000000), 16384);
  EXPECT_EQ(p->ValueToPixelXClamped(-2000000000), -16384);
}

// Widths of 0 and 1 with a height of 1 leave no pixel span, and every pixel must then read as the
// window's start value on both axes.
TEST(KoMarkerPanel, APanelNoWiderThanItsBevelsReadsEveryPixelAsTheWindowStart) {
  for (std::int32_t width : {0, 1}) {
    TPanelForm f(width);
    f.panel->Bevel()->SetBevelOuter(bvNone);
    f.panel->SetHeight(1);
    EXPECT_EQ(f.panel->PixelToValueX(5), f.panel->DispMinX()) << width;
    EXPECT_EQ(f.panel->PixelToValueY(5), f.panel->DispMinY()) << width;
  }
}

TEST(KoMarkerPanel, RangeAndWindowLimits) {
  TPanelForm f;
  TKoMarkerPanel* p = f.panel;
  // The window must hold at least as many values as the panel has pixels (201 here), so 100..150
  // widens to 100..301. Near the end of the range, 900..950 is moved down to 799..1000.
  p->SetDisplayX(100, 150);
  EXPECT_EQ(p->DispMinX(), 100);
  EXPECT_EQ(p->DispMaxX(), 301) << "at least as many values as pixels (W - 2B)";
  p->SetDisplayX(900, 950);
  EXPECT_EQ(p->DispMinX(), 799);
  EXPECT_EQ(p->DispMaxX(), 1000) << "moved down to end at the range";
  p->SetRangeMaxX(100);
  EXPECT_EQ(p->DispMinX(), 0);
  EXPECT_EQ(p->DispMaxX(), 100) << "a range narrower than the span shows whole";
  // X ends given in either order come out sorted, and a BaseY outside the Y range is held at its
  // nearer end (5000 becomes 1000).
  p->SetRange(50, -50, 500, 0, 1000);
  EXPECT_EQ(p->RangeMinX(), -50);
  EXPECT_EQ(p->RangeMaxX(), 50);
  EXPECT_EQ(p->BaseY(), 500);
  p->SetRange(-50, 50, 5000, 1000, 0);
  EXPECT_EQ(p->BaseY(), 1000) << "BaseY held in the Y range";
  // A grid width of zero or less becomes 1.
  p->SetGridWidthX(0);
  EXPECT_FLOAT_EQ(p->GridWidthX(), 1.0f);
  p->SetGridWidthY(-3);
  EXPECT_FLOAT_EQ(p->GridWidthY(), 1.0f);
}

TEST(KoMarkerPanel, LineSettersHoldTheirOrder) {
  TPanelForm f;
  TKoMarkerPanel* p = f.panel;
  // A is kept below B, so 700 becomes 599.
  p->SetMarkerB(600);
  p->SetMarkerA(700);
  EXPECT_EQ(p->MarkerA(), 599);
  // A follows the locator only from 1 on, B from 0 on.
  p->SetMarkerA(-1);
  p->SetMarkerB(-1);
  p->SetLocator(0);
  p->SetMarkerA(50);
  EXPECT_EQ(p->MarkerA(), 50) << "a locator at 0 does not hold A";
  // A locator at 0 does not hold A, but it keeps B above itself, so -5 becomes 1. A locator at 300
  // then holds A at 299.
  p->SetMarkerB(-5);
  EXPECT_EQ(p->MarkerB(), 1) << "it holds B above it";
  p->SetLocator(300);
  p->SetMarkerA(400);
  EXPECT_EQ(p->MarkerA(), 299);
  // With markers in use, a locator of 900 is held between the markers at B (800), while -1 is
  // still accepted.
  p->SetUseMarkers(true);
  p->SetMarkerB(800);
  p->SetLocator(900);
  EXPECT_EQ(p->Locator(), 800) << "corralled between the markers";
  p->SetLocator(-1);
  EXPECT_EQ(p->Locator(), -1) << "but it can be taken away";
}

TEST(KoMarkerPanel, SnapsToTheGridLineBelowAlsoForNegativeValues) {
  TPanelForm f;
  TKoMarkerPanel* p = f.panel;
  // The display spans -1000..1000 over 200 pixels, which is 10 values per pixel.
  p->SetRange(-1000, 1000, 0, 1000, 0);
  p->SetDisplayX(-1000, 1000); // ten values per pixel
  p->SetSnapToGrid(true);
  struct TCase {
    std::int32_t pixel;
    std::int32_t value;
    bool snapped;
  };
  // Pixel 89 is -110 and snaps to -100. Pixel 82 is -180 and snaps to -200, and pixel 131 is 310
  // and snaps to 300. Pixels 85 and 115 read -150 and 150, return false and keep the raw value.
  for (const TCase& c : {TCase{85, -150, false}, TCase{89, -100, true}, TCase{82, -200, true},
                         TCase{131, 300, true}, TCase{115, 150, false}}) {
    std::int32_t value = 0;
    EXPECT_EQ(p->SnapX(c.pixel, value), c.snapped) << c.pixel;
    EXPECT_EQ(value, c.value) << c.pixel;
  }
}

TEST(KoMarkerPanel, InvertedLinesMoveAndLeaveTheBackgroundAsItWas) {
  for (bool solid : {false, true}) {
    TPanelForm f;
    TKoMarkerPanel* p = f.panel;
    p->SetDrawSolid(solid);
    p->SetDrawGriff(solid);
    p->SetDrawGridX(true);
    p->SetLocator(500);
    p->SetHelpLocator(300);
    const QImage first = f.Shot();
    // Locator 500 is at pixel 100. When not solid, it is drawn by inverting, so on black it shows
    // as the XOR of lime and black.
    EXPECT_EQ(PixelOf(first, 100, 50), solid ? clLime : (clLime ^ clBlack)) << solid;
    // Moved at once, outside the paint cycle.
    p->SetLocator(700);
    p->SetHelpLocator(450);
    testsupport::PumpFor(std::chrono::milliseconds(40));
    const QImage moved = Grab(p);
    p->SetLocator(-1);
    p->SetHelpLocator(-1);
    p->Repaint();
    const QImage plain = Grab(p);
    for (int x0 : {54, 94})
      for (int x = x0; x <= x0 + 12; ++x)
        for (int y = 0; y < 101; ++y)
          ASSERT_EQ(moved.pixel(x, y), plain.pixel(x, y)) << "solid " << solid << " at " << x << "," << y;
    EXPECT_EQ(PixelOf(moved, 140, 50), solid ? clLime : (clLime ^ clBlack));
    // The grid line under the locator's old place must be back after the move.
    EXPECT_EQ(PixelOf(plain, 100, 0), clGray) << "the grid line under the old place is back";
  }
}

TEST(KoMarkerPanel, ListMarkersNearTheEndsPaintInTheirColours) {
  TPanelForm f;
  f.panel->SetMarkerList(f.list);
  TKoMarker m;
  m.Position = 0;
  m.Color = clYellow;
  f.list->Add(m);
  m.Position = 1000;
  m.Color = clAqua;
  f.list->Add(m);
  m.Position = 500;
  m.Visible = false;
  f.list->Add(m);
  const QImage shot = f.Shot();
  // The markers at 0 and 1000 sit on the first and last columns (0 and 200), and the hidden marker
  // at 500 leaves column 100 black.
  EXPECT_EQ(PixelOf(shot, 0, 50), clYellow);
  EXPECT_EQ(PixelOf(shot, 200, 50), clAqua);
  EXPECT_EQ(PixelOf(shot, 100, 50), clBlack) << "an invisible marker is not drawn";
  // A second panel on the same list: both show a change of it.
  auto* second = new TKoMarkerPanel(f.form.get());
  second->Bevel()->SetBevelOuter(bvNone);
  second->SetColor(clBlack);
  second->SetParent(f.form.get());
  second->SetBounds(10, 120, 201, 30);
  second->SetMarkerList(f.list);
  f.panel->Repaint();
  second->Repaint();
  // Moving list item 0 to 250 (pixel 50) must repaint both panels that share the list.
  f.list->SetPosition(0, 250);
  testsupport::PumpFor(std::chrono::milliseconds(40));
  EXPECT_EQ(PixelOf(Grab(f.panel), 50, 50), clYellow);
  EXPECT_EQ(PixelOf(Grab(second), 50, 10), clYellow);
  // Deleting the list must clear the reference in every panel that used it.
  delete f.list;
  EXPECT_EQ(f.panel->MarkerList(), nullptr);
  EXPECT_EQ(second->MarkerList(), nullptr);
}

// ---- Tracking -------------------------------------------------------------------------------

struct TLog {
  std::vector<std::string> Lines;
  void Hook(TKoMarkerPanel* p) {
    p->OnTrackBegin = [this](TObject*) { Lines.push_back("begin"); };
    p->OnTrack = [this](TObject*) { Lines.push_back("track"); };
    p->OnTrackEnd = [this](TObject*) { Lines.push_back("end"); };
    const auto change = [this](const char* name) {
      return [this, name](TObject*, std::int32_t& v) { Lines.push_back(std::string(name) + " " + std::to_string(v)); };
    };
    p->OnLocatorChanged = change("L");
    p->OnMarkerAChanged = change("A");
    p->OnMarkerBChanged = change("B");
    p->OnMarkersChanged = [this](TObject*, TMarkerShift s, std::int32_t& a, std::int32_t& b) {
      Lines.push_back("pair " + std::to_string(s) + " " + std::to_string(a) + " " + std::to_string(b));
    };
  }
};

TEST(KoMarkerPanelTracking, EachModeWithItsLimits) {
  struct TCase {
    const char* name;
    bool useMarkers;
    bool useLocator;
    std::int32_t locator, a, b;
    std::int32_t pressAt;
    Qt::MouseButton button;
    std::int32_t dragTo;
    std::int32_t wantLocator, wantA, wantB;
  };
  // Pixels are 5 values each, so A at 200 is x = 40, B at 800 is x = 160 and locator 500 is x =
  // 100. For example, in "pair led by A" a drag from 40 to 190 shifts both markers by 750, and B's
  // 1150 is held at 1000, so A becomes 800. In "pair around the locator", +400 would pass locator
  // 300, so the pair stops at 299..499.
  const std::vector<TCase> cases = {
      {"locator corralled", true, true, 500, 200, 800, 100, Qt::LeftButton, 190, 800, 200, 800},
      {"locator in the window", false, true, 500, -1, -1, 100, Qt::LeftButton, 200, 1000, -1, -1},
      {"marker A below the locator", true, true, 500, 200, 800, 40, Qt::LeftButton, 150, 500, 499, 800},
      {"marker B above A", true, false, -1, 200, 800, 160, Qt::LeftButton, 10, -1, 200, 201},
      {"pair led by A", true, false, -1, 200, 400, 40, Qt::RightButton, 190, -1, 800, 1000},
      {"pair led by B", true, false, -1, 200, 400, 80, Qt::RightButton, 10, -1, 0, 200},
      {"pair around the locator", true, true, 300, 200, 400, 40, Qt::RightButton, 120, 300, 299, 499},
      {"pair jumping past its distance, led by A", true, false, -1, 200, 250, 40, Qt::RightButton, 10, -1, 50, 100},
      {"pair jumping past its distance, led by B", true, false, -1, 200, 250, 50, Qt::RightButton, 150, -1, 700, 750},
  };
  for (const TCase& c : cases) {
    TPanelForm f;
    TKoMarkerPanel* p = f.panel;
    // Auto-scroll is off so a drag near an edge does not move the window and change the value
    // mapping.
    p->SetAutoScroll(false);
    p->SetUseMarkers(c.useMarkers);
    p->SetUseLocator(c.useLocator);
    p->SetMarkerA(c.a);
    p->SetMarkerB(c.b);
    p->SetLocator(c.locator);
    Press(p, QPoint(c.pressAt, 50), c.button);
    EXPECT_NE(p->Tracking(), tmNone) << c.name;
    EXPECT_TRUE(p->MouseCapture()) << c.name;
    MoveTo(p, QPoint(c.dragTo, 50), c.button);
    Release(p, QPoint(c.dragTo, 50), c.button);
    EXPECT_EQ(p->Tracking(), tmNone) << c.name;
    EXPECT_EQ(p->Locator(), c.wantLocator) << c.name;
    EXPECT_EQ(p->MarkerA(), c.wantA) << c.name;
    EXPECT_EQ(p->MarkerB(), c.wantB) << c.name;
  }
}

TEST(KoMarkerPanelTracking, EventsComeBeforeTheSetterAndMayChangeTheValue) {
  TPanelForm f;
  TKoMarkerPanel* p = f.panel;
  p->SetAutoScroll(false);
  p->SetUseMarkers(true);
  p->SetMarkerA(200);
  p->SetMarkerB(400);
  TLog log;
  log.Hook(p);
  p->OnMarkerBChanged = [&log](TObject*, std::int32_t& v) {
    log.Lines.push_back("B " + std::to_string(v));
    v = 333;
  };
  // B at 400 (x = 80) is dragged to x = 70 (350). The change event fires before the store, and the
  // handler's 333 is what is kept.
  Press(p, QPoint(80, 50));
  MoveTo(p, QPoint(70, 50), Qt::LeftButton);
  Release(p, QPoint(70, 50));
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"begin", "B 350", "track", "end"}));
  EXPECT_EQ(p->MarkerB(), 333);

  log.Lines.clear();
  // A right drag of 10 pixels moves the pair by +50, so A becomes 250 and B becomes 383 from its
  // rewritten 333.
  Press(p, QPoint(40, 50), Qt::RightButton);
  MoveTo(p, QPoint(50, 50), Qt::RightButton);
  Release(p, QPoint(50, 50), Qt::RightButton);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"begin", "pair 4 250 383", "track", "end"}));

  log.Lines.clear();
  // A click on empty space at x = 150 (750) fires only the locator change, with no tracking
  // events, and the value is held at B (383).
  Press(p, QPoint(150, 50)); // empty space: the locator jumps there
  Release(p, QPoint(150, 50));
  EXPECT_EQ(log.Lines, std::vector<std::string>{"L 383"}) << "held between the markers";
  EXPECT_EQ(p->Locator(), 383);
}

TEST(KoMarkerPanelTracking, ListMarkerDragMovesTheHelpLocatorThenStoresThePosition) {
  TPanelForm f;
  TKoMarkerPanel* p = f.panel;
  p->SetAutoScroll(false);
  p->SetUseLocator(false);
  p->SetMarkerList(f.list);
  TKoMarker m;
  // Marker 300 is at x = 60 and the fixed marker 800 is at x = 160.
  m.Position = 300;
  m.Name = "Chorus";
  f.list->Add(m);
  m.Position = 800;
  m.Name = "Fixed";
  m.Fixed = true;
  f.list->Add(m);
  // A fixed marker keeps the panel's own cursor. A movable one shows a plain or grip line cursor,
  // depending on DrawGriff.
  EXPECT_EQ(p->GetCursor(Point(160, 5)), p->Cursor()) << "a fixed marker cannot be dragged";
  EXPECT_EQ(p->GetCursor(Point(61, 5)), crKoPlainLine);
  p->SetDrawGriff(true);
  EXPECT_EQ(p->GetCursor(Point(61, 5)), crKoGripLine);
  std::string hint;
  p->GetHint(Point(160, 5), hint);
  EXPECT_EQ(hint, "Fixed");

  Press(p, QPoint(60, 50));
  ASSERT_EQ(p->Tracking(), tmListMarker);
  // During the drag only the help locator moves (x = 190 gives 950), and the list item stays
  // unchanged.
  MoveTo(p, QPoint(190, 50), Qt::LeftButton);
  EXPECT_EQ(p->HelpLocator(), 950);
  EXPECT_EQ(f.list->Items(0).Position, 300) << "stored on release";
  // Pixel 300 would be 1500, which is held at the range end of 1000. Re-sorting after the store
  // puts Chorus after the fixed marker at index 1.
  MoveTo(p, QPoint(300, 50), Qt::LeftButton);
  Release(p, QPoint(300, 50));
  EXPECT_EQ(p->HelpLocator(), -1);
  EXPECT_EQ(f.list->Items(1).Position, 1000) << "held in the range and sorted";
  EXPECT_EQ(f.list->Items(1).Name, "Chorus");
}

TEST(KoMarkerPanelTracking, AutoScrollRecentresAndMovesThePointer) {
  TPanelForm f;
  TKoMarkerPanel* p = f.panel;
  // The window of 0..400 gives 2 values per pixel, so locator 100 is at x = 50.
  p->SetDisplayX(0, 400);
  p->SetLocator(100);
  Press(p, QPoint(50, 50));
  // Pixel 198 is value 396. Auto-scroll centres the window on it (196..596) and moves the pointer
  // to the locator's new pixel, 100.
  MoveTo(p, QPoint(198, 50), Qt::LeftButton);
  EXPECT_EQ(p->Locator(), 396);
  EXPECT_EQ(p->DispMinX(), 196);
  EXPECT_EQ(p->DispMaxX(), 596);
  TPoint pointer;
  GetCursorPos(pointer);
  EXPECT_EQ(pointer, p->ClientToScreen(Point(p->ValueToPixelX(396), 50)));
  // Pixel 2 in the 196..596 window is 200, and centring on it puts the window start at 0.
  MoveTo(p, QPoint(2, 50), Qt::LeftButton);
  EXPECT_EQ(p->Locator(), 200);
  EXPECT_EQ(p->DispMinX(), 0) << "held at the range's start";
  Release(p, QPoint(2, 50));
}

TEST(KoMarkerPanelTracking, CancelModeReleasesTheButtonsStillDown) {
  TPanelForm f;
  TKoMarkerPanel* p = f.panel;
  p->SetLocator(500);
  TLog log;
  log.Hook(p);
  Press(p, QPoint(100, 50));
  ASSERT_EQ(p->Tracking(), tmLocator);
  // Losing capture cancels the tracking, with a begin and end but no track event, so a later move
  // leaves the locator at 500.
  ReleaseMouse();
  EXPECT_EQ(p->Tracking(), tmNone);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"begin", "end"}));
  MoveTo(p, QPoint(150, 50));
  EXPECT_EQ(p->Locator(), 500) << "no tracking after the cancel";
}

TEST(KoMarkerPanel, HintsNameTheLineUnderThePointer) {
  TPanelForm f;
  TKoMarkerPanel* p = f.panel;
  p->SetUseMarkers(true);
  p->SetLocator(500);
  p->SetMarkerA(200);
  p->SetMarkerB(800);
  p->SetDefaultHint("Track");
  EXPECT_EQ(p->Hint(), "Track");
  struct TCase {
    std::int32_t x;
    const char* hint;
  };
  // The locator is x = 100, A is x = 40 and B is x = 160. 36 still names A and 164 names B, but 35
  // and 165 get the default hint, as does x = 60 between the lines.
  for (const TCase& c : {TCase{100, "Locator"}, TCase{103, "Locator"}, TCase{36, "Marker A"},
                         TCase{35, "Track"}, TCase{164, "Marker B"}, TCase{165, "Track"}, TCase{60, "Track"}}) {
    std::string text;
    p->GetHint(Point(c.x, 5), text);
    EXPECT_EQ(text, c.hint) << c.x;
  }
}

// ---- Pictures and layouts -------------------------------------------------------------------

TEST(KoPanelPictures, CaptionBevelAndBorders) {
  auto form = MakeForm(R"(object TForm
  Color = clNavy
  object Panel: TKoPanel
    Width = 120
    Height = 40
    Color = clWhite
    Caption = 'MMMM'
    Bevel.BevelOuter = bvRaised
    Bevel.BevelOuterWidth = 2
  end
  object Opaque: TKoBorder
    Left = 130
    Color = clYellow
  end
  object Clear: TKoBorder
    Left = 130
    Top = 50
    Transparent = True
  end
end
)");
  form->SetBounds(0, 0, 330, 100);
  form->Show();
  const QImage shot = Grab(form.get());
  // The panel's raised outer ring of width 2 gives white at its top-left and grey at its far
  // corner (119, 39).
  EXPECT_EQ(PixelOf(shot, 0, 0), clWhite) << "raised: light top left";
  EXPECT_EQ(PixelOf(shot, 119, 39), clGray) << "shadow bottom right";
  bool ink = false;
  for (int x = 30; x < 90; ++x) ink = ink || PixelOf(shot, x, 20) == clBlack;
  EXPECT_TRUE(ink) << "the caption in the middle";
  // A default TKoBorder draws a lowered frame. The opaque one fills its inside with yellow, while
  // the transparent one shows the form's navy.
  EXPECT_EQ(PixelOf(shot, 130, 0), clGray) << "lowered frame";
  EXPECT_EQ(PixelOf(shot, 200, 20), clYellow);
  EXPECT_EQ(PixelOf(shot, 200, 70), clNavy) << "a transparent border shows its parent";
}

TEST(KoPanelLayout, EveryControlWritesBackWhatItRead) {
  const std::string layout = R"(object TForm
  object Markers: TKoMarkerList
  end
  object Panel: TKoPanel
    Width = 100
    Height = 30
    Caption = 'Deck'
    Ctl3D = False
    Bevel.BevelOuter = bvRaised
    Bevel.BorderWidth = 2
    object Edge: TKoBorder
      Transparent = True
    end
  end
  object Editor: TKoMarkerPanel
    Top = 50
    Width = 201
    Height = 101
    RangeMaxX = 5000
    DispMaxX = 2000
    GridWidthX = 250
    DrawGridX = True
    SnapToGrid = True
    UseMarkers = True
    MarkerA = 100
    MarkerB = 900
    Locator = 400
    DrawSolid = True
    DrawGriff = True
    LocatorColor = clBlue
    DefaultHint = 'Drag the lines'
    MarkerList = Markers
  end
end
)";
  auto form = MakeForm(layout);
  auto* editor = dynamic_cast<TKoMarkerPanel*>(form->FindComponent("Editor"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->DispMaxX(), 2000);
  EXPECT_EQ(editor->Locator(), 400);
  EXPECT_NE(editor->MarkerList(), nullptr);
  // Writing, reading back and writing again must give the same text. The listed lines check that
  // non-default values, the Bevel sub-property and the reference to the marker list are written at
  // all.
  const std::string written = WriteComponentResource(form.get());
  auto copy = MakeForm(written);
  EXPECT_EQ(WriteComponentResource(copy.get()), written);
  for (const char* line : {"MarkerList = Markers", "Bevel.BorderWidth = 2", "Ctl3D = False", "DrawGriff = True",
                           "GridWidthX = 250"})
    EXPECT_NE(written.find(line), std::string::npos) << line;
}

TEST(KoCstDlg, TheDialogNoticesAreRegisteredByName) {
  // Each dialog notice ID must be the value registered for its name. The two compared IDs must
  // differ, and FileNameOK's must lie in the registered message range.
  EXPECT_EQ(LBSelChangedNotifyMessage(), RegisterWindowMessage("commdlg_LBSelChangedNotify"));
  EXPECT_EQ(ShareViolationMessage(), RegisterWindowMessage("commdlg_ShareViolation"));
  EXPECT_EQ(FileNameOKMessage(), RegisterWindowMessage("commdlg_FileNameOK"));
  EXPECT_NE(ShareViolationMessage(), FileNameOKMessage());
  EXPECT_GE(FileNameOKMessage(), FirstRegisteredMessage);
}

} // namespace
