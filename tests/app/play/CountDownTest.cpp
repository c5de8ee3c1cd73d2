// The 1 s tick's count-downs: each acts once, when it reaches 0 from 1,
// and the preset cover's holds while the presets are unsaved.

#include "app/play/CountDown.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Whether each of the given number of ticks acted, in order.
std::vector<bool> TickFor(TCountDown& count, int seconds) {
  std::vector<bool> acted;
  for (int i = 0; i < seconds; ++i) acted.push_back(count.Tick());
  return acted;
}

// Set(3) ticks to 2, 1 and 0, acts on the third tick, then stays at 0. Zero never acts, and a
// negative value neither acts nor moves.
TEST(CountDownTest, ActsOnceWhenItReachesZeroFromOne) {
  struct {
    std::int32_t Set;
    std::vector<bool> Acted;
  } const cases[] = {
      {0, {false, false, false}},
      {1, {true, false, false}},
      {3, {false, false, true, false, false}},
      {-2, {false, false}},
  };
  for (const auto& c : cases) {
    TCountDown count;
    count.Set(c.Set);
    EXPECT_EQ(TickFor(count, static_cast<int>(c.Acted.size())), c.Acted) << c.Set;
    EXPECT_EQ(count.Value(), c.Set < 0 ? c.Set : 0);
  }
}

// Tick 1 brings TempMessage from 1 to 0, tick 2 brings Message and PresetCover to 0, and tick 3
// brings VisualPanel to 0. Tick 4 finds all four at 0.
TEST(CountDownTest, EachCountOfTheTickActsOnItsOwn) {
  TTickCounts counts;
  counts.Message.Set(2);
  counts.TempMessage.Set(1);
  counts.VisualPanel.Set(3);
  counts.PresetCover.Set(2);
  const TTickCountsDue expected[] = {
      {false, true, false, false},
      {true, false, false, true},
      {false, false, true, false},
      {false, false, false, false},
  };
  for (const TTickCountsDue& due : expected) EXPECT_EQ(counts.Tick(false), due);
}

// The cover, set to 2, drops to 1 on the first tick and stays at 1 while the presets are changed.
// It reaches 0 and closes on the fifth tick, and the sixth does nothing. Message, set to 3, still
// reaches 0.
TEST(CountDownTest, ThePresetCoverStaysOpenWhilePresetsAreUnsaved) {
  TTickCounts counts;
  counts.PresetCover.Set(2);
  counts.Message.Set(3);
  struct {
    bool PresetsChanged;
    bool Close;
  } const seconds[] = {{false, false}, {true, false}, {true, false}, {true, false}, {false, true}, {false, false}};
  for (const auto& second : seconds) EXPECT_EQ(counts.Tick(second.PresetsChanged).ClosePresetCover, second.Close);
  EXPECT_EQ(counts.Message.Value(), 0) << "the other counts went on";
}

} // namespace
