// The player's display arithmetic: the track bar's sections for short and
// long tracks, the LED time digits and the time shown for a position, and
// the scroll of a title label too wide for its panel.

#include "app/play/PlayerDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TSections = std::vector<std::pair<std::int32_t, std::int32_t>>; // TB1..TB5 (left, width)

TSections AsPairs(const TTrackBarSections& s) {
  TSections pairs;
  for (const TTrackBarSection& section : s) pairs.emplace_back(section.Left, section.Width);
  return pairs;
}

TEST(PlayerDisplayTest, TrackBarSectionsAreTheTimesSharesOfTheWidth) {
  struct TCase {
    const char* Label;
    std::int32_t Length;
    TTrackBarPresets Presets;
    TSections Sections;
  };
  const TCase cases[] = {
      {"3 min", 180000, {10000, 5000, 170000, 6000}, {{4, 38}, {42, 19}, {4, 696}, {665, 23}, {688, 12}}},
      {"3 min, no presets", 180000, {0, 0, 180000, 0}, {{4, 0}, {4, 0}, {4, 696}, {704, 0}, {704, 0}}},
      // 700 × 10 500 000 does not fit 32 bits: the end used to land far off.
      {"3 h", 10800000, {60000, 30000, 10500000, 120000}, {{0, 3}, {3, 1}, {0, 700}, {680, 7}, {687, 13}}},
      {"3 h, end at the length", 10800000, {0, 0, 10800000, 0}, {{0, 0}, {0, 0}, {0, 700}, {700, 0}, {700, 0}}},
      // A held button's fade is below 0 for its first second.
      {"fade still below the latency", 180000, {10000, -900, 170000, -300},
       {{4, 38}, {42, 0}, {4, 696}, {665, 0}, {665, 35}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::optional<TTrackBarSections> s = TrackBarSections(700, c.Length, c.Presets);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(AsPairs(*s), c.Sections);
  }
  EXPECT_FALSE(TrackBarSections(700, 0, {}).has_value()) << "no track: the bar stays";
}

TEST(PlayerDisplayTest, TheTimeDigitsShowMinutesAndSeconds) {
  struct TCase {
    std::int32_t Seconds;
    bool CountUp;
    TTimeDigits Digits;
  };
  const TCase cases[] = {
      {0, true, {0, 0, 0, 0, false}},
      {199, false, {0, 3, 1, 9, true}},
      {59, true, {0, 0, 5, 9, false}},
      {3599, true, {5, 9, 5, 9, false}},
      {3600, true, {0, 0, 0, 0, false}}, // an hour wraps round
      {-1, false, {0, 0, 0, 0, true}},   // the count down's last moments
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TrackTimeDigits(c.Seconds, c.CountUp), c.Digits) << c.Seconds << (c.CountUp ? " up" : " down");
}

TEST(PlayerDisplayTest, TheTimeShownCountsUpOrTheWholeSecondsLeftLessOne) {
  struct TCase {
    std::int32_t Position;
    bool CountUp;
    std::int32_t Shown;
  };
  const TCase cases[] = {{0, true, 0},     {61999, true, 61},    {0, false, 199},
                         {1000, false, 198}, {1001, false, 197}, {199500, false, -1}};
  for (const TCase& c : cases)
    EXPECT_EQ(TrackTimeShown(c.Position, 200000, c.CountUp), c.Shown) << c.Position << (c.CountUp ? " up" : " down");
  // A 200 s track at its start, counting down.
  EXPECT_EQ(TrackTimeDigits(TrackTimeShown(0, 200000, false), false), (TTimeDigits{0, 3, 1, 9, true}));
}

TEST(PlayerDisplayTest, AWideTitleTravelsAPixelATickAndRestsTwentyTicksAtEachEnd) {
  // A label 3 pixels wider than its panel.
  TTitleScroll scroll;
  std::int32_t left = 0;
  std::string trail;
  for (int tick = 0; tick < 50; ++tick) {
    left = scroll.Step(left, 103, 100);
    trail += std::to_string(left) + " ";
  }
  std::string expected = "-1 -2 -3 ";
  for (int i = 0; i < 21; ++i) expected += "-3 "; // the turn, then 20 ticks' rest
  expected += "-2 -1 0 ";
  for (int i = 0; i < 21; ++i) expected += "0 ";
  expected += "-1 -2 ";
  EXPECT_EQ(trail, expected);

  TTitleScroll narrow;
  EXPECT_EQ(narrow.Step(0, 100, 100), 0) << "a label that fits stays";
  EXPECT_TRUE(narrow.ScrollLeft());
  EXPECT_EQ(narrow.ScrollPause(), 0);
}

} // namespace
