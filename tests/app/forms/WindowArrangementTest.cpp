/*
 * Checks the main window's layout functions by their numbers: panel geometry from the client size,
 * the playlist header and columns, how the two visual panels step and where their visuals go, grey
 * shades from a slider position, snapping of restored bounds, and placing boxes on the window or
 * the screen. Each test feeds chosen sizes and compares whole result structs. Where a function
 * compares against earlier state (the last width, or the arranged client size), the caller passes
 * that state by reference and the call updates it.
 */
#include "app/forms/WindowArrangement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Readable failures for the structs compared below.
static std::ostream& operator<<(std::ostream& os, const TBounds& b) {
  return os << "{" << b.Left << "," << b.Top << " " << b.Width << "x" << b.Height << "}";
}
static std::ostream& operator<<(std::ostream& os, const TVisuals& v) {
  return os << "{" << v.Visual1 << "," << v.Visual2 << "}";
}

namespace {

TEST(WindowArrangementTest, PlayListSideAndFillerFollowTheClientArea) {
  // The playlist takes the player's height as its top and the rest of the client height below it:
  // 550 - 177 = 373, 202 - 177 = 25.
  EXPECT_EQ(ArrangePlayListDisplay(800, 550, 177), (TPlayListPanelGeometry{177, 373, 800}));
  EXPECT_EQ(ArrangePlayListDisplay(640, 202, 177), (TPlayListPanelGeometry{177, 25, 640}));
  // The filler is the client width past 800 and is not clamped, so 640 - 800 gives -160.
  EXPECT_EQ(FillerPanelWidth(1024, 800), 224);
  EXPECT_EQ(FillerPanelWidth(640, 800), -160);
}

// The library side as the window's layout has it at 800 by 550.
TLibraryPanelSizes LayoutSizes() {
  TLibraryPanelSizes s;
  s.ClientWidth = 800;
  s.ClientHeight = 550;
  s.PlayerHeight = 177;
  s.Panel9Height = 449;
  s.Panel10Height = 449;
  s.ArtistViewHeight = 449;
  s.UserSelectionLeft = 0;
  s.Border1Left = 26;
  return s;
}

TEST(WindowArrangementTest, LibraryHeightsAndWidthsFromTheClientSize) {
  TArrangedClient arranged;
  // A default-built TArrangedClient does not match 800 by 550, so both directions count as changed
  // and the call records the new size in arranged.
  const TLibraryArrangement a = ArrangeCDLibraryDisplay(LayoutSizes(), arranged);
  ASSERT_TRUE(a.HeightChanged);
  // Library height is 550 - 177 = 373, and Panel9 is 50 less at 323; each list is 29 shorter than
  // its view (323 - 29 = 294, 107 - 29 = 78, 211 - 29 = 182).
  EXPECT_EQ(a.LibraryTop, 177);
  EXPECT_EQ(a.LibraryHeight, 373);
  EXPECT_EQ(a.Panel9Height, 323);
  EXPECT_EQ(a.AlbumViewHeight, 107); // 323 div 3
  EXPECT_EQ(a.TrackViewHeight, 211); // 323 - 107 - 5
  EXPECT_EQ(a.ArtistListHeight, 294);
  EXPECT_EQ(a.AlbumListHeight, 78);
  EXPECT_EQ(a.TrackListHeight, 182);
  ASSERT_TRUE(a.WidthChanged);
  // The selection width is the client width less its left and 8 (800 - 0 - 8 = 792). Border1 is 40
  // narrower, the users' right part sits at the selection width less 18 (774), and the button
  // window is 8 narrower than Border1 (744).
  EXPECT_EQ(a.LibraryWidth, 800);
  EXPECT_EQ(a.UserSelectionWidth, 792);
  EXPECT_EQ(a.Border1Width, 752);
  EXPECT_EQ(a.UsersRightLeft, 774);
  EXPECT_EQ(a.UserButtonWindowWidth, 744);
  EXPECT_EQ(arranged.Width, 800);
  EXPECT_EQ(arranged.Height, 550);
}

TEST(WindowArrangementTest, LibraryArrangesOnlyWhatChanged) {
  // arranged already holds the client size, so neither direction is reported as changed.
  TArrangedClient arranged{800, 550};
  TLibraryPanelSizes s = LayoutSizes();
  TLibraryArrangement a = ArrangeCDLibraryDisplay(s, arranged);
  EXPECT_FALSE(a.HeightChanged);
  EXPECT_FALSE(a.WidthChanged);

  // Taller only; Panel10 stands 10 shorter than Panel9 and keeps that.
  s.ClientHeight = 600;
  s.Panel9Height = 323;
  s.Panel10Height = 313;
  s.ArtistViewHeight = 323;
  // Panel9 becomes 600 - 177 - 50 = 373 and Panel10 becomes 363; the split is taken from 363, so
  // the gap of 10 survives.
  a = ArrangeCDLibraryDisplay(s, arranged);
  ASSERT_TRUE(a.HeightChanged);
  EXPECT_FALSE(a.WidthChanged);
  EXPECT_EQ(a.Panel9Height, 373);
  EXPECT_EQ(a.AlbumViewHeight, 121); // 363 div 3
  EXPECT_EQ(a.TrackViewHeight, 237); // 363 - 121 - 5
  EXPECT_EQ(a.ArtistListHeight, 344);
  EXPECT_EQ(arranged.Height, 600);

  // Wider only, with the selection panel standing in from the left.
  s.ClientWidth = 1024;
  s.UserSelectionLeft = 4;
  // Only the width moved: 1024 - 4 - 8 = 1012, and the other widths follow from it as they did at
  // 800.
  a = ArrangeCDLibraryDisplay(s, arranged);
  EXPECT_FALSE(a.HeightChanged);
  ASSERT_TRUE(a.WidthChanged);
  EXPECT_EQ(a.UserSelectionWidth, 1012);
  EXPECT_EQ(a.Border1Width, 972);
  EXPECT_EQ(a.UsersRightLeft, 994);
  EXPECT_EQ(a.UserButtonWindowWidth, 964);
  EXPECT_EQ(arranged.Width, 1024);
}

TEST(WindowArrangementTest, PlayListHeaderHidesTotalsAsItNarrows) {
  // The label ends at 70; the button panel is 336 wide.
  struct TCase {
    std::int32_t Width;
    TPlayListHeaderLayout Expected;
  };
  const TCase cases[] = {
      // Centred between 70 and the tracks panel: 70 + (668 - 70 - 336) div 2 + 2.
      {800, {true, true, 718, 668, 203}},
      {450, {true, true, 368, 318, 28}},
      // The tracks panel hides below 450; the time panel is the bound. (-39) div 2 is -19.
      {449, {false, true, 367, 317, 53}},
      {400, {false, true, 318, 268, 28}},
      // Both hide below 400; the header's width is the bound.
      {399, {false, false, 317, 267, 69}},
      {200, {false, false, 118, 68, -31}},
  };
  for (const TCase& c : cases) {
    // In every row TracksLeft is the width less 132 and TimeLeft the width less 82. The button
    // panel is centred between the label's end and the nearest panel still showing, with the
    // division truncating toward zero, so it can go negative, as at 200.
    const TPlayListHeaderLayout h = PlayListHeaderPanelResize(c.Width, 70, 336);
    EXPECT_EQ(h.TracksVisible, c.Expected.TracksVisible) << c.Width;
    EXPECT_EQ(h.TimeVisible, c.Expected.TimeVisible) << c.Width;
    EXPECT_EQ(h.TimeLeft, c.Expected.TimeLeft) << c.Width;
    EXPECT_EQ(h.TracksLeft, c.Expected.TracksLeft) << c.Width;
    EXPECT_EQ(h.ButtonPanelLeft, c.Expected.ButtonPanelLeft) << c.Width;
  }
}

TEST(WindowArrangementTest, PlayListColumnsOnlyWhenTheWidthChanges) {
  std::int32_t last = 0;
  // last starts at 0, so the first call counts as a change and stores 700.
  TPlayListColumns c = PlayListViewResize(700, last, 40, 60);
  ASSERT_TRUE(c.Changed);
  EXPECT_EQ(c.Artist, 140);
  EXPECT_EQ(c.Album, 140);
  EXPECT_EQ(c.Track, 300); // 700 - 40 - 140 - 140 - 60 - 20
  EXPECT_EQ(last, 700);

  // A width equal to last reports no change.
  EXPECT_FALSE(PlayListViewResize(700, last, 40, 60).Changed);

  // At 704, Artist and Album stay 140 and Track takes the 4 extra pixels.
  c = PlayListViewResize(704, last, 40, 60);
  ASSERT_TRUE(c.Changed);
  EXPECT_EQ(c.Artist, 140);
  EXPECT_EQ(c.Album, 140);
  EXPECT_EQ(c.Track, 304);
}

TEST(WindowArrangementTest, Panel1VisualStepsPastPanel2s) {
  struct TCase {
    TVisuals From;
    bool Advance;
    bool Panel2Visible;
    TVisuals Expected;
  };
  // Visual1 runs 1, 2, 3 and back to 1, skipping the value Visual2 holds while panel 2 shows; a
  // Visual2 of 0 is blank and skips nothing. With panel 2 hidden, Visual2 drops to 0 only when
  // Visual1 lands on it.
  const TCase cases[] = {
      {{2, 3}, true, true, {1, 3}}, // 3 is panel 2's: passed over
      {{1, 3}, true, true, {2, 3}},
      {{1, 2}, true, true, {3, 2}},
      {{3, 1}, true, true, {2, 1}},
      {{1, 0}, true, true, {2, 0}},
      {{3, 0}, true, true, {1, 0}},
      // Panel 2 hidden: nothing is passed over, panel 2 gives its visual up.
      {{2, 3}, true, false, {3, 0}},
      {{1, 2}, true, false, {2, 0}},
      {{1, 3}, true, false, {2, 3}},
      // Not advancing: only the same visual in both is undone.
      {{2, 3}, false, true, {2, 3}},
      {{2, 2}, false, true, {2, 0}},
      // Values out of range step to 1.
      {{0, 3}, true, true, {1, 3}},
      {{7, 1}, true, true, {2, 1}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ShowVisual1(c.From, c.Advance, c.Panel2Visible), c.Expected)
        << c.From << " advance " << c.Advance << " panel 2 " << c.Panel2Visible;

  // Clicking on through panel 1 with the cover in panel 2: 1, 2, 1, 2.
  TVisuals v{2, 3};
  std::vector<std::int32_t> seen;
  for (int i = 0; i < 4; ++i) seen.push_back((v = ShowVisual1(v, true, true)).Visual1);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2, 1, 2}));
  EXPECT_EQ(v.Visual2, 3);
}

TEST(WindowArrangementTest, Panel2VisualStepsPastPanel1s) {
  struct TCase {
    TVisuals From;
    bool Advance;
    TVisuals Expected;
  };
  // Visual2 runs 0, 1, 2, 3 and back to 0, skipping Visual1's value; any value outside 0 to 3 goes
  // to 0.
  const TCase cases[] = {
      {{1, 0}, true, {1, 2}}, // 1 is panel 1's
      {{1, 2}, true, {1, 3}},
      {{1, 3}, true, {1, 0}},
      {{3, 2}, true, {3, 0}}, // 3 passed over, back to blank
      {{2, 0}, true, {2, 1}},
      {{2, 1}, true, {2, 3}},
      {{1, 5}, true, {1, 0}},
      {{1, -1}, true, {1, 0}},
      {{2, 3}, false, {2, 3}},
      {{1, 0}, false, {1, 0}},
      {{2, 2}, false, {2, 0}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ShowVisual2(c.From, c.Advance), c.Expected) << c.From << " advance " << c.Advance;

  // From {2, 0} the steps are 1, then 3 (passing over the 2), then blank 0, then 1 again.
  TVisuals v{2, 0};
  std::vector<std::int32_t> seen;
  for (int i = 0; i < 4; ++i) seen.push_back((v = ShowVisual2(v, true)).Visual2);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 3, 0, 1}));
}

TEST(WindowArrangementTest, VisualsPlacedInEachPanel) {
  struct TCase {
    const char* Name;
    std::int32_t Panel;
    std::int32_t Visual;
    std::int32_t ClientWidth;
    std::int32_t ClientHeight;
    TBounds Current;
    TBounds Expected;
  };
  // The clock keeps its size and top and is centred across the panel, (185 - 120) / 2 = 32. The
  // spectrum is inset 8 each side in panel 1 (185 - 16 = 169) and 12 in panel 2 (200 - 24 = 176).
  // The cover fills panel 1, but in panel 2 it is centred with top 2 and height 150 - 4 = 146.
  // Blank returns Current unchanged.
  const TCase cases[] = {
      {"clock centred in 1", 1, vsClock, 185, 140, {3, 20, 120, 60}, {32, 20, 120, 60}},
      {"clock centred in 2", 2, vsClock, 200, 150, {3, 20, 120, 60}, {40, 20, 120, 60}},
      // Half of -5 rounds toward zero.
      {"clock wider than the panel", 1, vsClock, 115, 140, {3, 20, 120, 60}, {-2, 20, 120, 60}},
      {"spectrum in 1", 1, vsSpectrum, 185, 140, {0, 5, 100, 130}, {8, 5, 169, 130}},
      {"spectrum in 2", 2, vsSpectrum, 200, 150, {0, 5, 100, 130}, {12, 5, 176, 130}},
      {"cover fills 1", 1, vsCover, 185, 140, {7, 2, 100, 100}, {0, 0, 185, 140}},
      {"cover in 2", 2, vsCover, 200, 150, {0, 0, 185, 140}, {7, 2, 185, 146}},
      {"cover wider than 2", 2, vsCover, 180, 150, {0, 0, 185, 140}, {-2, 2, 185, 146}},
      {"blank has no panel", 2, vsBlank, 200, 150, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(VisualBounds(c.Panel, c.Visual, c.ClientWidth, c.ClientHeight, c.Current), c.Expected) << c.Name;
}

TEST(WindowArrangementTest, FillerHidesPanel2BelowItsWidth) {
  struct TCase {
    std::int32_t Filler;
    std::int32_t Visual2;
    TBounds Current;
    bool Visible;
    std::int32_t PanelWidth;
    std::int32_t BlankWidth;
    TBounds Visual;
  };
  // Panel 2 shows from a filler width of 167; the panel is then filler - 16 wide and the blank
  // filler - 18. Placement follows the panel width: the clock at (151 - 120) / 2 = 15, the
  // spectrum keeping left 12 at 284 - 24 = 260 wide, the cover at (284 - 140) / 2 = 72. Hidden
  // rows check nothing else.
  const TCase cases[] = {
      {166, vsClock, {0, 20, 120, 60}, false, 0, 0, {0, 20, 120, 60}},
      {0, vsBlank, {0, 0, 0, 0}, false, 0, 0, {0, 0, 0, 0}},
      {167, vsClock, {0, 20, 120, 60}, true, 151, 149, {15, 20, 120, 60}},
      {300, vsClock, {0, 20, 120, 60}, true, 284, 282, {82, 20, 120, 60}},
      {300, vsSpectrum, {12, 5, 100, 130}, true, 284, 282, {12, 5, 260, 130}},
      {300, vsCover, {7, 2, 140, 146}, true, 284, 282, {72, 2, 140, 146}},
      {300, vsBlank, {1, 2, 3, 4}, true, 284, 282, {1, 2, 3, 4}},
  };
  for (const TCase& c : cases) {
    const TFillerLayout f = FillerPanelResize(c.Filler, c.Visual2, c.Current);
    EXPECT_EQ(f.Visual2Visible, c.Visible) << c.Filler;
    if (!c.Visible) continue;
    EXPECT_EQ(f.Visual2Width, c.PanelWidth) << c.Filler;
    EXPECT_EQ(f.BlankWidth, c.BlankWidth) << c.Filler;
    EXPECT_EQ(f.Visual, c.Visual) << c.Filler << " visual " << c.Visual2;
  }
}

TEST(WindowArrangementTest, SpectrumKindCycle) {
  struct TCase {
    std::int32_t Kind;
    std::int32_t Expected;
  };
  // The kinds step 1, 3, 2 and back to 1; any other value restarts at 1.
  const TCase cases[] = {{1, 3}, {3, 2}, {2, 1}, {0, 1}, {4, 1}, {-1, 1}};
  for (const TCase& c : cases) EXPECT_EQ(NextSpectrumKind(c.Kind), c.Expected) << c.Kind;
}

TEST(WindowArrangementTest, GreyShadesOfTheColourSlider) {
  struct TCase {
    std::int32_t Position;
    TGreyShades Expected;
  };
  // Each row gives, as grey levels, the position, the position plus 35 and the position less 15:
  // 50 gives 0x32, 0x55 and 0x23.
  const TCase cases[] = {
      {50, {0x323232, 0x555555, 0x232323}},
      {100, {0x646464, 0x878787, 0x555555}},
      {15, {0x0F0F0F, 0x323232, 0x000000}},
      // The lowest positions would make the shadow's level negative: it stays black
      // rather than turning into a near-white byte.
      {10, {0x0A0A0A, 0x2D2D2D, 0x000000}},
  };
  for (const TCase& c : cases) EXPECT_EQ(ColourChange(c.Position), c.Expected) << c.Position;
  // Grey repeats one level in all three bytes and clamps it to 0 through 255.
  EXPECT_EQ(Grey(0), 0u);
  EXPECT_EQ(Grey(255), 0xFFFFFFu);
  EXPECT_EQ(Grey(300), 0xFFFFFFu);
  EXPECT_EQ(Grey(-5), 0u);
}

TEST(WindowArrangementTest, RestoringANearlyFullScreenSizeSnapsToTheCompactPlayer) {
  struct TCase {
    TBounds Restored;
    TBounds Expected;
  };
  const TBounds compact{20, 20, 640, 177};
  // Maximized at 1920 by 1080.
  const TCase cases[] = {
      {{0, 0, 1915, 1075}, compact},
      {{0, 0, 1913, 1073}, compact},         // 7 short each way
      {{5, 5, 1920, 1080}, compact},
      {{0, 0, 1912, 1073}, {0, 0, 1912, 1073}}, // 8 short in width
      {{0, 0, 1913, 1072}, {0, 0, 1913, 1072}}, // 8 short in height
      {{0, 0, 1915, 900}, {0, 0, 1915, 900}},
      {InitialNormalBounds, InitialNormalBounds},
  };
  for (const TCase& c : cases) EXPECT_EQ(RestoredBounds(1920, 1080, c.Restored), c.Expected) << c.Restored;
  // The window's smallest size holds: the compact player is not narrower.
  EXPECT_EQ(CompactBounds.Width, MainFormMinWidth);
  EXPECT_EQ(CompactBounds.Height, MainFormMinHeight);
}

TEST(WindowArrangementTest, CoverBoxOpensOnTheWindow) {
  // A 200 by 200 box on an 800 by 550 window.
  struct TCase {
    std::int32_t Left;
    std::int32_t Top;
    std::int32_t ExpectedLeft;
    std::int32_t ExpectedTop;
  };
  // The box keeps its place while it lies wholly inside with left and top above 0 (left up to 800
  // - 200 = 600, top up to 350). Otherwise left falls back to 10 and top to 310, each decided on
  // its own.
  const TCase cases[] = {
      {100, 100, 100, 100}, {1, 1, 1, 1},        {0, 100, 10, 100},  {600, 100, 600, 100},
      {601, 100, 10, 100},  {100, 0, 100, 310},  {100, 350, 100, 350}, {100, 351, 100, 310},
      {-50, -50, 10, 310},  {900, 900, 10, 310},
  };
  for (const TCase& c : cases) {
    const TBounds b = CoverBoxBounds({c.Left, c.Top, 200, 200}, 800, 550);
    EXPECT_EQ(b, (TBounds{c.ExpectedLeft, c.ExpectedTop, 200, 200})) << c.Left << "," << c.Top;
  }
}

// The search-paths window at the first start: centred on the main window,
// but never over the message panel that says why it came.
TEST(WindowArrangementTest, AWindowOverTheMainWindowKeepsThePanelToReadClear) {
  // Centred on this owner, the 600 by 380 window sits at 40 + 100 = 140 and 40 + 85 = 125.
  const TBounds owner{40, 40, 800, 550};
  const TBounds panel{190, 240, 500, 170}; // bottom 410
  struct TCase {
    const char* Name;
    TBounds Owner;
    TBounds Screen;
    std::optional<TBounds> KeepClear;
    TBounds Expected;
  };
  // On a clash the window goes 4 below the panel (410 + 4 = 414) or, if that runs off the screen,
  // 4 above it (400 - 4 - 380 = 16). When neither fits on the screen it stays centred, and a
  // centred left of -200 is pulled in to 0.
  const TCase cases[] = {
      {"nothing to keep clear", owner, {0, 0, 1280, 1024}, std::nullopt, {140, 125, 600, 380}},
      {"the panel clear already", owner, {0, 0, 1280, 1024}, TBounds{40, 40, 90, 60}, {140, 125, 600, 380}},
      {"below the panel", owner, {0, 0, 1280, 1024}, panel, {140, 414, 600, 380}},
      {"above it when below leaves the screen", owner, {0, 0, 1280, 768}, TBounds{190, 400, 500, 170}, {140, 16, 600, 380}},
      {"centred when neither fits", owner, {0, 0, 1024, 600}, panel, {140, 125, 600, 380}},
      {"held on the screen sideways", {-300, 40, 800, 550}, {0, 0, 1280, 1024}, std::nullopt, {0, 125, 600, 380}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(PlaceClearOf(c.Owner, 600, 380, c.Screen, c.KeepClear), c.Expected) << c.Name;
}

} // namespace
