#include "controls/KoDisplay.h"

#include "audio/KoTimer.h"
#include "support/TestSupport.h"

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

namespace {

// A display's peak as the peak timer sees it: one number the tick lowers by
// one down to 0. Raise is what the GUI thread does with a frame.
struct TFallingPeak {
  std::atomic<int> Peak{0};
  std::atomic<int> Falls{0};
  // Called with the answer raised is about to give (on the timer thread
  // while it decides to rest, or from Wake); returns the answer.
  std::function<bool(bool up)> Looked = [](bool up) { return up; };
  TKoPeakTimer Timer{[this] {
                       ++Falls;
                       int p = Peak.load();
                       while (p > 0 && !Peak.compare_exchange_weak(p, p - 1)) {
                       }
                     },
                     [this] { return Looked(Peak.load() > 0); }};
  void Raise(int to) {
    Peak = to;
    Timer.Wake();
  }
  // The peak is down and the timer rests.
  bool Rested() {
    return testsupport::PumpUntil([&] { return Peak.load() == 0 && Timer.Resting() && !KoTimer::TimerRunning(); });
  }
};

} // namespace

// With no peak up the timer rests, and the shared timer with it; a raise
// wakes it until the peak is down again. A pause asked for is counted apart.
TEST(KoPeakTimer, RestsWhileNoPeakIsUpAndWakesWithARaise) {
  ASSERT_FALSE(KoTimer::TimerRunning());
  TFallingPeak p;
  p.Timer.Update(false, false);
  ASSERT_TRUE(p.Timer.Exists());
  ASSERT_TRUE(p.Rested()) << "nothing to lower";
  const int falls = p.Falls.load();
  p.Timer.Wake();
  EXPECT_TRUE(p.Timer.Resting()) << "woken with no peak up";

  p.Raise(3);
  EXPECT_FALSE(p.Timer.Resting());
  EXPECT_TRUE(KoTimer::TimerRunning());
  ASSERT_TRUE(p.Rested());
  EXPECT_EQ(p.Falls.load(), falls + 3) << "the tick that lowers the peak to 0 rests";

  p.Timer.Update(false, true);
  p.Raise(2);
  EXPECT_FALSE(KoTimer::TimerRunning()) << "woken while asked to pause";
  p.Timer.Update(false, false);
  EXPECT_TRUE(KoTimer::TimerRunning());
  ASSERT_TRUE(p.Rested());

  p.Timer.Remove();
  EXPECT_FALSE(p.Timer.Exists());
}

// A raise on another thread lands while the tick decides to rest: before it
// marks the rest (the tick's second look sees the raise) or after (the
// raiser sees the mark and resumes once the tick is over). Either way the
// raised peak is lowered, never left standing on a resting timer.
TEST(KoPeakTimer, RaiseDuringTheRestIsNotLost) {
  for (const bool afterMark : {false, true}) {
    SCOPED_TRACE(afterMark ? "after the mark" : "before the mark");
    TFallingPeak p;
    std::thread raiser;
    std::atomic<int> looks{0};
    std::atomic<bool> armed{false};
    std::atomic<bool> made{false};
    // The timer thread's looks while it rests; the raiser's own look inside
    // Wake comes after the disarming and passes.
    p.Looked = [&](bool up) {
      if (!armed.load() || up) return up;
      const int look = ++looks;
      if (look != (afterMark ? 2 : 1)) return up;
      armed = false;
      raiser = std::thread([&] { p.Raise(1); });
      if (afterMark) {
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !p.Timer.Resting(); })) << "the raiser took the mark";
      } else {
        raiser.join(); // Wake found no mark: it did nothing
      }
      made = true;
      // The look before the mark was taken before the raise.
      return afterMark && p.Peak.load() > 0;
    };
    p.Timer.Update(false, false);
    ASSERT_TRUE(p.Rested());
    armed = true;
    p.Raise(1);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return made.load(); })) << "the raise was made";
    EXPECT_TRUE(p.Rested()) << "the raised peak was lowered";
    if (raiser.joinable()) raiser.join();
    p.Timer.Remove();
  }
}
