/*
 * Tests the multimedia timer functions (timeSetEvent, timeKillEvent, timeGetDevCaps,
 * timeBeginPeriod and timeEndPeriod) and checks that the counter, timeGetTime and GetTickCount
 * share one time base. Most timer tests start timers on RecordingCallback with a TRecorder's
 * address as the user value. The callback records the start time and id under the recorder's lock,
 * runs the optional Action, and only then bumps Count, so a test that waits on Count knows those
 * callbacks have fully returned. Waits pump through testsupport helpers, and timing is checked
 * only as lower bounds plus loose counts, so a slow machine does not fail the suite.
 */
#include "platform/mm/MMTimer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// What the callbacks of one timer saw. The test hands its address over as
// the user value; Action runs inside the callback with the call's number.
struct TRecorder {
  // Lock guards Starts and Ids; Count is atomic so the test thread can poll it without taking the
  // lock.
  std::mutex Lock;
  std::vector<TClock::time_point> Starts;
  std::vector<UINT> Ids;
  std::atomic<int> Count{0};
  // Action is called outside Lock, so it may block or call timer functions without stalling
  // readers of Starts.
  std::function<void(UINT id, int call)> Action;

  // Copies under Lock because the timer thread may still be appending while the test reads.
  std::vector<TClock::time_point> StartsCopy() {
    std::lock_guard lock(Lock);
    return Starts;
  }
};

// The call number comes from Starts.size() inside the lock, so the first call is 1. Count is
// raised only after Action returns, so WaitCount(rec, n) means the n-th callback, Action included,
// has ended.
void RecordingCallback(UINT id, UINT /*msg*/, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto& rec = *reinterpret_cast<TRecorder*>(user);
  int call = 0;
  {
    std::lock_guard lock(rec.Lock);
    rec.Starts.push_back(TClock::now());
    rec.Ids.push_back(id);
    call = static_cast<int>(rec.Starts.size());
  }
  if (rec.Action) rec.Action(id, call);
  ++rec.Count;
}

// Passes resolution 0; delayMs is the first wait and, with TIME_PERIODIC, also the period.
UINT Start(TRecorder& rec, UINT delayMs, UINT flags) {
  return timeSetEvent(delayMs, 0, RecordingCallback, reinterpret_cast<DWORD_PTR>(&rec), flags);
}

// Polls Count while pumping; the tests assert on the result.
bool WaitCount(const TRecorder& rec, int count) {
  return testsupport::PumpUntil([&] { return rec.Count.load() >= count; });
}

// Call i of a timer started at t0 with this period may not come before its
// own grid point t0 + (i + 1) * period: no call comes early or is doubled.
void ExpectNoEarlyCalls(const std::vector<TClock::time_point>& starts, TClock::time_point t0,
                        std::chrono::milliseconds period) {
  // With a 10 ms period, index 2 must start no sooner than t0 + 30 ms. t0 is taken before Start,
  // which only loosens the bound.
  for (std::size_t i = 0; i < starts.size(); ++i)
    EXPECT_GE(starts[i], t0 + period * static_cast<int>(i + 1)) << "call " << i;
}

// A frequency of 1,000,000,000 means counter ticks are nanoseconds, so a 30 ms sleep is at least
// 30,000,000 ticks.
TEST(MMTimerClock, ClocksShareOneTimeBase) {
  std::int64_t frequency = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(frequency));
  EXPECT_EQ(frequency, 1000000000);

  std::int64_t c0 = 0;
  ASSERT_TRUE(QueryPerformanceCounter(c0));
  const DWORD ms0 = timeGetTime();
  const DWORD tick0 = GetTickCount();
  SleepMs(30);
  std::int64_t c1 = 0;
  ASSERT_TRUE(QueryPerformanceCounter(c1));
  const DWORD ms1 = timeGetTime();
  const DWORD tick1 = GetTickCount();

  EXPECT_GE(c1 - c0, 30 * 1000000LL);
  // Unsigned differences stay right across the 2^32 wrap.
  EXPECT_GE(DWORD(ms1 - ms0), 29u);
  EXPECT_GE(DWORD(tick1 - tick0), 29u);
  // GetTickCount is read after timeGetTime, so the unsigned difference is small; 5 ms is the
  // allowed gap between the two clocks.
  EXPECT_LE(DWORD(tick1 - ms1), 5u);
  // The millisecond clock is the counter in milliseconds, truncated to 32 bits.
  EXPECT_LE(DWORD(ms1 - static_cast<DWORD>(c1 / 1000000)), 5u);
}

// Delay 0, a delay above 1,000,000 ms and a null callback are each refused with id 0, for both
// one-shot and periodic timers.
TEST(MMTimer, InvalidArgumentsAreRefused) {
  TRecorder rec;
  const auto user = reinterpret_cast<DWORD_PTR>(&rec);
  struct Case {
    UINT Delay;
    LPTIMECALLBACK Callback;
  };
  for (const Case c : {Case{0, RecordingCallback}, Case{1000001, RecordingCallback}, Case{25, nullptr}}) {
    EXPECT_EQ(timeSetEvent(c.Delay, 0, c.Callback, user, TIME_PERIODIC), 0u) << c.Delay;
    EXPECT_EQ(timeSetEvent(c.Delay, 0, c.Callback, user, TIME_ONESHOT), 0u) << c.Delay;
  }

  // The longest delay is accepted.
  const UINT longest = Start(rec, 1000000, TIME_ONESHOT);
  ASSERT_NE(longest, 0u);
  EXPECT_EQ(timeKillEvent(longest), TIMERR_NOERROR);
  // A killed id is stale. Id 0 and an id far past any handed out fail the same way.
  for (const UINT id : {0u, longest, longest + 1000000u})
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM) << id;

  TIMECAPS caps;
  // Only a non-null pointer with exactly sizeof(TIMECAPS) is accepted; one byte short or long
  // gives TIMERR_STRUCT.
  EXPECT_EQ(timeGetDevCaps(nullptr, sizeof(TIMECAPS)), TIMERR_STRUCT);
  for (const UINT size : {0u, UINT(sizeof(TIMECAPS) - 1), UINT(sizeof(TIMECAPS) + 1)})
    EXPECT_EQ(timeGetDevCaps(&caps, size), TIMERR_STRUCT) << size;
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof(TIMECAPS)), TIMERR_NOERROR);
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(caps.wPeriodMax, 1000000u);

  struct PeriodCase {
    UINT Period;
    MMRESULT Expected;
  };
  // timeBeginPeriod accepts exactly the range wPeriodMin..wPeriodMax. Each begin is paired with an
  // end of the same period, so no period stays raised.
  for (const PeriodCase c : {PeriodCase{0, TIMERR_NOCANDO}, PeriodCase{1, TIMERR_NOERROR},
                             PeriodCase{25, TIMERR_NOERROR}, PeriodCase{1000000, TIMERR_NOERROR},
                             PeriodCase{1000001, TIMERR_NOCANDO}}) {
    EXPECT_EQ(timeBeginPeriod(c.Period), c.Expected) << c.Period;
    EXPECT_EQ(timeEndPeriod(c.Period), c.Expected) << c.Period;
  }
  // The one long timer was killed long before its delay, so no callback ran.
  EXPECT_EQ(rec.Count.load(), 0);
}

TEST(MMTimer, IdsAreNeverZeroNorReused) {
  TRecorder rec;
  std::set<UINT> ids;
  std::vector<UINT> live;
  for (int i = 0; i < 40; ++i) {
    // The 1,000,000 ms delay keeps every timer from firing during the test, so only id handling is
    // exercised.
    const UINT id = Start(rec, 1000000, i % 2 ? TIME_PERIODIC : TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(ids.insert(id).second) << id;
    // Kill every other one at once, so freed ids are there to be reused.
    if (i % 2) EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    else live.push_back(id);
  }
  // Kills the kept one-shot timers; each must still be live.
  for (const UINT id : live) EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
}

TEST(MMTimer, OneShotFiresOnceAfterItsDelay) {
  TRecorder rec;
  const auto t0 = TClock::now();
  const UINT id = Start(rec, 20, TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitCount(rec, 1));
  // Gives a one-shot timer 100 ms to fire a second time if it wrongly would.
  testsupport::PumpFor(100ms);
  EXPECT_EQ(rec.Count.load(), 1);
  EXPECT_EQ(rec.Ids.at(0), id);
  ExpectNoEarlyCalls(rec.StartsCopy(), t0, 20ms);
  // A one-shot timer is gone once it has fired.
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MMTimer, PeriodicKeepsItsRate) {
  TRecorder rec;
  const auto t0 = TClock::now();
  const UINT id = Start(rec, 10, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  testsupport::PumpFor(300ms);
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  const int count = rec.Count.load();
  // 50 ms more after the kill catches a call that was already scheduled.
  testsupport::PumpFor(50ms);
  EXPECT_EQ(rec.Count.load(), count) << "called after it was killed";

  // About 30 calls: none comes early (so there are never too many), and
  // even a loaded machine loses only some.
  ExpectNoEarlyCalls(rec.StartsCopy(), t0, 10ms);
  // 300 ms at 10 ms gives about 30 calls; 8 is the lower bound a loaded machine must still reach.
  EXPECT_GE(count, 8);
}

TEST(MMTimer, OverrunSkipsMissedPeriodsInsteadOfBursting) {
  TRecorder rec;
  std::atomic<TClock::rep> blockEnd{0};
  // Call 2 blocks for five periods. Its end time is stored as a steady_clock tick count so it fits
  // an atomic integer.
  rec.Action = [&](UINT, int call) {
    if (call != 2) return;
    std::this_thread::sleep_for(50ms); // five periods
    blockEnd = TClock::now().time_since_epoch().count();
  };
  const auto t0 = TClock::now();
  const UINT id = Start(rec, 10, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  // Waiting for 8 calls ensures several calls come after the blocked one.
  ASSERT_TRUE(WaitCount(rec, 8));
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);

  const auto starts = rec.StartsCopy();
  ExpectNoEarlyCalls(starts, t0, 10ms);
  const TClock::time_point end{TClock::duration(blockEnd.load())};
  // Once the long call has returned, at most one call per period follows,
  // however late the thread is; a catch-up would fire the five missed ones now.
  const auto soon = std::count_if(starts.begin(), starts.end(),
                                  [&](auto t) { return t >= end && t <= end + 20ms; });
  // The window is two periods long after the block ends, so at most 2 calls fit without a catch-up
  // burst.
  EXPECT_LE(soon, 2);
}

// A callback that runs on until Kill is waiting for it; Kill must not return
// before it has ended.
TEST(MMTimer, KillWaitsForRunningCallback) {
  // Captured on the test thread; the callback uses it to see the test thread blocked inside
  // timeKillEvent.
  const int killer = testsupport::CurrentThreadTid();
  for (const UINT flags : {TIME_ONESHOT, TIME_PERIODIC}) {
    TRecorder rec;
    std::atomic<bool> entered{false};
    std::atomic<bool> killing{false};
    std::atomic<bool> killWaited{false};
    std::atomic<bool> finished{false};
    // Enters, waits until the test is about to kill, waits for the killer thread to sleep, then
    // marks finished. So finished is set only while timeKillEvent is already waiting.
    rec.Action = [&](UINT, int) {
      entered = true;
      testsupport::WaitUntil([&] { return killing.load(); });
      killWaited = testsupport::WaitUntilAsleep(killer);
      finished = true;
    };
    const UINT id = Start(rec, 5, flags);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return entered.load(); }));
    killing = true;
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR) << flags;
    // finished must already be true when timeKillEvent returns.
    EXPECT_TRUE(finished.load()) << flags;
    EXPECT_TRUE(killWaited.load()) << flags;
    testsupport::PumpFor(30ms);
    // Exactly one call: for the periodic timer the kill also stops any further call.
    EXPECT_EQ(rec.Count.load(), 1) << flags;
  }
}

TEST(MMTimer, KillFromOwnCallbackStopsIt) {
  TRecorder rec;
  std::atomic<MMRESULT> result{MMSYSERR_ERROR};
  rec.Action = [&](UINT id, int call) {
    // Kills itself from inside call 3; the result is kept for the test thread.
    if (call == 3) result = timeKillEvent(id);
  };
  const UINT id = Start(rec, 5, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitCount(rec, 3));
  testsupport::PumpFor(50ms);
  // No fourth call follows the kill made inside call 3.
  EXPECT_EQ(rec.Count.load(), 3);
  EXPECT_EQ(result.load(), TIMERR_NOERROR);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MMTimer, CallbackMayStartAndKillOtherTimers) {
  TRecorder pending;
  TRecorder started;
  // The pending timer never fires; only first's callback kills it.
  const UINT pendingId = Start(pending, 1000000, TIME_PERIODIC);
  ASSERT_NE(pendingId, 0u);
  std::atomic<MMRESULT> killResult{MMSYSERR_ERROR};
  std::atomic<UINT> startedId{0};
  TRecorder first;
  // Inside a callback, kills one timer and starts another, both through the public calls.
  first.Action = [&](UINT, int) {
    killResult = timeKillEvent(pendingId);
    startedId = Start(started, 5, TIME_ONESHOT);
  };
  ASSERT_NE(Start(first, 5, TIME_ONESHOT), 0u);
  ASSERT_TRUE(WaitCount(first, 1));
  EXPECT_EQ(killResult.load(), TIMERR_NOERROR);
  EXPECT_NE(startedId.load(), 0u);
  EXPECT_TRUE(WaitCount(started, 1));
  EXPECT_EQ(timeKillEvent(pendingId), MMSYSERR_INVALPARAM);
}

TEST(MMTimer, AllTimersShareOneThreadOneCallbackAtATime) {
  std::atomic<int> active{0};
  std::atomic<int> maxActive{0};
  std::mutex lock;
  std::set<std::thread::id> threads;
  // Counts callbacks running at once and the threads they run on. The 1 ms sleep widens the window
  // in which overlapping calls would show.
  const auto action = [&](UINT, int) {
    const int now = ++active;
    maxActive = std::max(maxActive.load(), now);
    {
      std::lock_guard guard(lock);
      threads.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(1ms);
    --active;
  };
  TRecorder a;
  TRecorder b;
  a.Action = action;
  b.Action = action;
  const UINT ida = Start(a, 2, TIME_PERIODIC);
  const UINT idb = Start(b, 3, TIME_PERIODIC);
  ASSERT_TRUE(WaitCount(a, 10));
  ASSERT_TRUE(WaitCount(b, 10));
  EXPECT_EQ(timeKillEvent(ida), TIMERR_NOERROR);
  EXPECT_EQ(timeKillEvent(idb), TIMERR_NOERROR);
  EXPECT_EQ(maxActive.load(), 1);
  std::lock_guard guard(lock);
  EXPECT_EQ(threads.size(), 1u);
  // The shared callback thread is not the test thread.
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// Counts then sleeps, so the timer thread is often inside a callback when the process exits.
void SlowCallback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  reinterpret_cast<std::atomic<int>*>(user)->fetch_add(1);
  std::this_thread::sleep_for(2ms);
}

TEST(MMTimerDeathTest, ProcessExitsCleanlyWithTimersRunning) {
  // The threadsafe style re-executes the binary for the child, so the timers start in a fresh
  // process. The child exits with one fast and one never-firing timer live and must still exit
  // with code 0.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static std::atomic<int> calls{0};
        timeSetEvent(1, 0, SlowCallback, reinterpret_cast<DWORD_PTR>(&calls), TIME_PERIODIC);
        timeSetEvent(1000000, 0, SlowCallback, reinterpret_cast<DWORD_PTR>(&calls), TIME_PERIODIC);
        while (calls.load() < 3) std::this_thread::sleep_for(1ms);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

} // namespace
