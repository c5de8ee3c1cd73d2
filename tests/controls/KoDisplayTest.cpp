#include "controls/KoDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct TPeak {
  std::int32_t peak, hold;
};

TPeak Read(TKoPeakHold& p) {
  TPeak r{};
  p.Change([&](std::int32_t& peak, std::int32_t& hold) {
    r = {peak, hold};
    return false;
  });
  return r;
}

void Raise(TKoPeakHold& p, std::int32_t to, std::int32_t hold) {
  p.Change([&](std::int32_t& peak, std::int32_t& h) {
    peak = to;
    h = hold;
    return true;
  });
}

} // namespace

// One tick from a peak of 5000 held 2 ticks, as the level bar (step 1, floor
// 0) and the needle meter (step 500, floor at the needle) let it fall.
TEST(KoPeakHold, FallHoldsThenDropsOrGoes) {
  struct TCase {
    const char* name;
    std::int32_t hold, speed, step, floor;
    bool fell;
    TPeak after;
  } cases[] = {
      {"still held", 2, 3, 1, 0, false, {5000, 1}},
      {"hold ends, drops a step", 1, 3, 1, 0, true, {4999, 3}},
      {"hold ends, speed 0 goes to the floor", 1, 0, 500, 1200, true, {1200, 0}},
      {"drop stops at the floor", 1, 2, 500, 4800, true, {4800, 2}},
      {"hold already cleared", 0, 2, 500, 0, true, {4500, 2}},
  };
  for (const TCase& c : cases) {
    TKoPeakHold p;
    Raise(p, 5000, c.hold);
    EXPECT_EQ(p.Fall(c.speed, c.step, c.floor), c.fell) << c.name;
    const TPeak after = Read(p);
    EXPECT_EQ(after.peak, c.after.peak) << c.name;
    EXPECT_EQ(after.hold, c.after.hold) << c.name;
  }
  TKoPeakHold none;
  EXPECT_FALSE(none.Fall(0, 1, 0)) << "no peak, nothing falls";
  EXPECT_EQ(Read(none).hold, 0);
  TKoPeakHold cleared;
  Raise(cleared, 7, 40);
  cleared.ClearHold();
  EXPECT_EQ(Read(cleared).peak, 7);
  EXPECT_TRUE(cleared.Fall(1, 1, 0)) << "a cleared hold falls at the next tick";
}

// The GUI thread raises while the timer thread ticks: each change sees and
// leaves a peak and hold that belong together (here always equal).
TEST(KoPeakHold, RaiseAndTickNeverTearThePair) {
  TKoPeakHold p;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread ticks([&] {
    while (!done.load())
      p.Change([&](std::int32_t& peak, std::int32_t& hold) {
        if (peak != hold) ++torn;
        if (peak <= 0) return false;
        --peak;
        --hold;
        return true;
      });
  });
  for (std::int32_t v = 1; v <= 200000; ++v)
    p.Change([&](std::int32_t& peak, std::int32_t& hold) {
      if (peak != hold) ++torn;
      peak = hold = v % 1000 + 1;
      return true;
    });
  done = true;
  ticks.join();
  EXPECT_EQ(torn.load(), 0);
}
