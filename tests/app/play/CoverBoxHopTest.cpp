// The floating cover box on the blank screen: the next corner clockwise,
// 80 pixels in from the edges, and one move every 61 ticks.

#include "app/play/CoverBoxHop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The corners sit 80 pixels in: the right x is 1920 - 400 - 80 = 1440 and the bottom y is 1080 -
// 300 - 80 = 700.
constexpr std::int32_t ScreenWidth = 1920, ScreenHeight = 1080, BoxWidth = 400, BoxHeight = 300;
constexpr TBoxPlace TopLeft{80, 80}, TopRight{1440, 80}, BottomRight{1440, 700}, BottomLeft{80, 700};

TBoxPlace Next(TBoxPlace box) { return NextBoxCorner(ScreenWidth, ScreenHeight, BoxWidth, BoxHeight, box); }

// A place counts as left when x is at most 80 and as top when y is at most 80. Left and top go
// right; top alone goes down; neither goes left; left alone goes up. So (81, 80) goes to the
// bottom right and (700, 400) to the bottom left.
TEST(CoverBoxHopTest, TheBoxGoesToTheNextCornerClockwise) {
  struct {
    const char* Label;
    TBoxPlace From, To;
  } const cases[] = {
      {"top-left", TopLeft, TopRight},
      {"top-right", TopRight, BottomRight},
      {"bottom-right", BottomRight, BottomLeft},
      {"bottom-left", BottomLeft, TopLeft},
      {"at the screen's corner", {0, 0}, TopRight},
      {"80 is near", {80, 80}, TopRight},
      {"81 is beyond on the left", {81, 80}, BottomRight},
      {"81 is beyond on the top", {80, 81}, TopLeft},
      {"left in the middle", {700, 400}, BottomLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(Next(c.From), c.To);
  }
}

TEST(CoverBoxHopTest, TheBoxVisitsTheCornersInTurnOnceEvery61Ticks) {
  TCoverBoxHop hop;
  TBoxPlace box = TopLeft;
  std::vector<int> moveTicks;
  std::vector<TBoxPlace> visited;
  // 4 * 61 + 60 = 304 ticks. The box moves at ticks 61, 122, 183 and 244, and the 60 ticks after
  // the last move fall one short of a fifth.
  for (int tick = 1; tick <= 4 * 61 + 60; ++tick) {
    if (!hop.Tick(true)) continue;
    box = Next(box);
    moveTicks.push_back(tick);
    visited.push_back(box);
  }
  EXPECT_EQ(moveTicks, (std::vector<int>{61, 122, 183, 244}));
  EXPECT_EQ(visited, (std::vector<TBoxPlace>{TopRight, BottomRight, BottomLeft, TopLeft}));
}

// Hidden ticks leave the count at 60, and the next visible tick moves the box and resets the count
// to 0.
TEST(CoverBoxHopTest, OnlyTicksWhileTheBlankScreenShowsCount) {
  TCoverBoxHop hop;
  for (int tick = 0; tick < 60; ++tick) ASSERT_FALSE(hop.Tick(true));
  for (int tick = 0; tick < 200; ++tick) ASSERT_FALSE(hop.Tick(false));
  EXPECT_EQ(hop.Count(), 60);
  EXPECT_TRUE(hop.Tick(true));
  EXPECT_EQ(hop.Count(), 0);
}

} // namespace
