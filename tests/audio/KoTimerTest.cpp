#include "audio/KoTimer.h"

#include "platform/mm/MMTimer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace KoTimer;

// The service's tick number at each call of one client, and the data passed.
class TCalls {
public:
  TKoTimerCallback Callback() {
    return [this](TKoTimerClient client, std::intptr_t data) {
      std::lock_guard lock(FLock);
      FTicks.push_back(TickCount());
      FClients.push_back(client);
      FData.push_back(data);
    };
  }
  std::size_t Size() {
    std::lock_guard lock(FLock);
    return FTicks.size();
  }
  std::vector<std::uint32_t> Ticks() {
    std::lock_guard lock(FLock);
    return FTicks;
  }
  std::vector<TKoTimerClient> Clients() {
    std::lock_guard lock(FLock);
    return FClients;
  }
  std::vector<std::intptr_t> Data() {
    std::lock_guard lock(FLock);
    return FData;
  }

private:
  std::mutex FLock;
  std::vector<std::uint32_t> FTicks;
  std::vector<TKoTimerClient> FClients;
  std::vector<std::intptr_t> FData;
};

// A registered client, removed when the test ends however it ends, so that
// no callback outlives the state it records into.
class TClient {
public:
  TClient(std::int32_t interval, bool paused, TKoTimerCallback callback, std::intptr_t data = 0)
      : FId(AddTimerClient(interval, paused, std::move(callback), data)) {}
  ~TClient() { RemoveTimerClient(FId); }
  TClient(const TClient&) = delete;
  TClient& operator=(const TClient&) = delete;
  TKoTimerClient Id() const { return FId; }

private:
  TKoTimerClient FId;
};

// Waits until the service has handled n more ticks.
bool WaitTicks(std::uint32_t n) {
  const std::uint32_t start = TickCount();
  return testsupport::PumpUntil([&] { return TickCount() - start >= n; });
}

bool WaitCalls(TCalls& calls, std::size_t n) {
  return testsupport::PumpUntil([&] { return calls.Size() >= n; });
}

// Waits until n periods of the service's length have passed, counted by a
// multimedia timer of its own: the service's ticks cannot show their absence.
bool WaitPeriods(int n) {
  std::atomic<int> fired{0};
  const auto count = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    ++*reinterpret_cast<std::atomic<int>*>(user);
  };
  const UINT id = timeSetEvent(TimerPeriod, 0, count, reinterpret_cast<DWORD_PTR>(&fired), TIME_PERIODIC);
  if (id == 0) return false;
  const bool passed = testsupport::PumpUntil([&] { return fired.load() >= n; });
  timeKillEvent(id);
  return passed;
}

TEST(KoTimer, IntervalsCountInWholeTicks) {
  struct Case {
    std::int32_t Interval;
    std::uint32_t Spacing; // ticks between calls
  };
  const std::vector<Case> cases{{10, 1}, {-5, 1}, {25, 1}, {26, 2}, {50, 2}, {60, 3}, {75, 3}, {100, 4}};
  std::vector<TCalls> calls(cases.size());
  std::vector<std::unique_ptr<TClient>> clients;
  const std::uint32_t before = TickCount();
  for (std::size_t i = 0; i < cases.size(); ++i)
    clients.push_back(std::make_unique<TClient>(cases[i].Interval, false, calls[i].Callback(),
                                                static_cast<std::intptr_t>(1000 + i)));
  EXPECT_TRUE(TimerRunning());
  ASSERT_TRUE(WaitCalls(calls.back(), 4));
  clients.clear();

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Interval);
    const auto ticks = calls[i].Ticks();
    ASSERT_GE(ticks.size(), 4u);
    EXPECT_GE(ticks[0], before + cases[i].Spacing);
    for (std::size_t k = 1; k < ticks.size(); ++k) EXPECT_EQ(ticks[k] - ticks[k - 1], cases[i].Spacing);
    for (const auto data : calls[i].Data()) EXPECT_EQ(data, static_cast<std::intptr_t>(1000 + i));
  }
  for (const auto client : calls[0].Clients()) EXPECT_NE(client, 0u);
  EXPECT_NE(calls[0].Clients().front(), calls[1].Clients().front());
}

TEST(KoTimer, PausedClientWaitsForEveryResume) {
  // The ticks come from a running client: with every client paused the timer rests.
  TCalls paced;
  TClient pacer(25, false, paced.Callback());
  TCalls calls;
  TClient client(25, true, calls.Callback());
  ASSERT_NE(client.Id(), 0u);
  ASSERT_TRUE(WaitTicks(3));
  EXPECT_EQ(calls.Size(), 0u) << "added paused";

  PauseTimerClient(client.Id());
  ResumeTimerClient(client.Id());
  ASSERT_TRUE(WaitTicks(3));
  EXPECT_EQ(calls.Size(), 0u) << "paused twice, resumed once";

  ResumeTimerClient(client.Id());
  ASSERT_TRUE(WaitCalls(calls, 1));

  // Resuming a running client does not bank a resume for later.
  ResumeTimerClient(client.Id());
  PauseTimerClient(client.Id());
  const std::size_t paused = calls.Size();
  ASSERT_TRUE(WaitTicks(3));
  EXPECT_EQ(calls.Size(), paused);
}

// Whichever way the last running client goes (paused, removed, or pausing
// itself from its callback), the timer rests while paused clients remain,
// and whichever way one comes back (resumed, added running), it ticks again.
TEST(KoTimer, TimerRestsWhileEveryClientIsPaused) {
  ASSERT_FALSE(TimerRunning());
  TCalls asleep;
  TClient paused(25, true, asleep.Callback());
  ASSERT_NE(paused.Id(), 0u);
  EXPECT_FALSE(TimerRunning()) << "added paused";
  const std::uint32_t before = TickCount();
  ASSERT_TRUE(WaitPeriods(4));
  EXPECT_EQ(TickCount(), before) << "ticks with only a paused client";

  enum class TLeave { Pause, Remove, PauseItself };
  for (const TLeave leave : {TLeave::Pause, TLeave::Remove, TLeave::PauseItself}) {
    SCOPED_TRACE(static_cast<int>(leave));
    TCalls calls;
    auto running = std::make_unique<TClient>(25, false, [&](TKoTimerClient client, std::intptr_t data) {
      calls.Callback()(client, data);
      if (leave == TLeave::PauseItself) PauseTimerClient(client);
    });
    ASSERT_NE(running->Id(), 0u);
    ASSERT_TRUE(WaitCalls(calls, 1));
    if (leave == TLeave::Pause) PauseTimerClient(running->Id());
    if (leave == TLeave::Remove) running.reset();
    ASSERT_TRUE(testsupport::PumpUntil([] { return !TimerRunning(); }));
    const std::uint32_t resting = TickCount();
    const std::size_t called = calls.Size();
    ASSERT_TRUE(WaitPeriods(4));
    EXPECT_EQ(TickCount(), resting);
    EXPECT_EQ(calls.Size(), called);
    EXPECT_EQ(asleep.Size(), 0u);
  }

  // A resume starts the timer at once; the client's interval counts from there.
  const std::uint32_t resumed = TickCount();
  ResumeTimerClient(paused.Id());
  EXPECT_TRUE(TimerRunning());
  ASSERT_TRUE(WaitCalls(asleep, 2));
  const auto ticks = asleep.Ticks();
  EXPECT_EQ(ticks[0], resumed + 1);
  EXPECT_EQ(ticks[1], ticks[0] + 1);
}

TEST(KoTimer, RemovingLastClientStopsTheTimerAndAddingStartsAnother) {
  ASSERT_FALSE(TimerRunning());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TCalls calls;
    TClient client(25, false, calls.Callback());
    ASSERT_NE(client.Id(), 0u);
    EXPECT_TRUE(TimerRunning());
    ASSERT_TRUE(WaitCalls(calls, 2));
    RemoveTimerClient(client.Id());
    EXPECT_FALSE(TimerRunning());
    const std::uint32_t ticks = TickCount();
    const std::size_t count = calls.Size();
    testsupport::PumpFor(80ms);
    EXPECT_EQ(TickCount(), ticks) << "ticks after the last client left";
    EXPECT_EQ(calls.Size(), count);
  }
}

TEST(KoTimer, StaleHandlesChangeNothing) {
  TCalls gone;
  TKoTimerClient removed = 0;
  {
    TClient client(25, false, gone.Callback());
    removed = client.Id();
  }
  ASSERT_NE(removed, 0u);

  TCalls live;
  TClient client(25, false, live.Callback());
  const TKoTimerClient id = client.Id();
  ASSERT_NE(id, 0u);
  EXPECT_NE(id, removed);
  const std::vector<void (*)(TKoTimerClient)> operations{RemoveTimerClient, PauseTimerClient,
                                                          ResumeTimerClient};
  for (const TKoTimerClient stale : {removed, TKoTimerClient{0}, TKoTimerClient{0xFFFFFFFFu}}) {
    for (const auto operation : operations) {
      operation(stale);
      const std::size_t count = live.Size();
      EXPECT_TRUE(WaitCalls(live, count + 1)) << stale;
      EXPECT_TRUE(TimerRunning()) << stale;
    }
  }
  // The count of clients is still right: removing the live one stops the timer.
  RemoveTimerClient(id);
  EXPECT_FALSE(TimerRunning());
}

std::atomic<int> gFailedStarts{0};

UINT FailingStart(UINT delayMs, UINT resolution, LPTIMECALLBACK, DWORD_PTR, UINT flags) {
  EXPECT_EQ(delayMs, 25u);
  EXPECT_EQ(resolution, 0u);
  EXPECT_EQ(flags, TIME_PERIODIC);
  ++gFailedStarts;
  return 0;
}

TEST(KoTimer, FailedStartLeavesTheServiceEmpty) {
  gFailedStarts = 0;
  TCalls refused;
  const TTimerStartProc previous = SetTimerStartProc(FailingStart);
  const TKoTimerClient failed = AddTimerClient(25, false, refused.Callback(), 0);
  SetTimerStartProc(previous);
  EXPECT_EQ(failed, 0u);
  EXPECT_EQ(gFailedStarts.load(), 1);
  EXPECT_FALSE(TimerRunning());

  // Had the failed client been counted, removing the next one would leave the timer running.
  TCalls calls;
  TClient client(25, false, calls.Callback());
  ASSERT_NE(client.Id(), 0u);
  EXPECT_TRUE(TimerRunning());
  EXPECT_TRUE(WaitCalls(calls, 1));
  RemoveTimerClient(client.Id());
  EXPECT_FALSE(TimerRunning());
  EXPECT_EQ(refused.Size(), 0u);
}

TEST(KoTimer, ResumeThatCannotStartTheTimerWaitsForTheNextStart) {
  gFailedStarts = 0;
  TCalls waiting;
  TClient client(25, true, waiting.Callback());
  ASSERT_NE(client.Id(), 0u);
  const TTimerStartProc previous = SetTimerStartProc(FailingStart);
  ResumeTimerClient(client.Id());
  SetTimerStartProc(previous);
  EXPECT_EQ(gFailedStarts.load(), 1);
  EXPECT_FALSE(TimerRunning());

  TCalls other;
  TClient starter(25, false, other.Callback());
  ASSERT_NE(starter.Id(), 0u);
  ASSERT_TRUE(WaitCalls(waiting, 1)) << "the resumed client is served by the next start";
  // It counts as running: the timer stays for it when the other goes, and rests when it pauses.
  RemoveTimerClient(starter.Id());
  EXPECT_TRUE(TimerRunning());
  PauseTimerClient(client.Id());
  EXPECT_FALSE(TimerRunning());
}

// A callback that runs on until the removal is waiting for it; removing its
// client must wait for it, whether the client is the last one (the timer is
// killed) or not.
TEST(KoTimer, RemoveWaitsForRunningCallback) {
  const int remover = testsupport::CurrentThreadTid();
  for (const bool last : {true, false}) {
    SCOPED_TRACE(last ? "last client" : "one of two");
    TCalls other;
    std::unique_ptr<TClient> keep;
    if (!last) keep = std::make_unique<TClient>(25, false, other.Callback());
    std::atomic<int> entered{0};
    std::atomic<bool> removing{false};
    std::atomic<bool> removeWaited{false};
    std::atomic<bool> finished{false};
    TClient blocking(25, false, [&](TKoTimerClient, std::intptr_t) {
      if (++entered > 1) return;
      testsupport::WaitUntil([&] { return removing.load(); });
      removeWaited = testsupport::WaitUntilAsleep(remover);
      finished = true;
    });
    ASSERT_NE(blocking.Id(), 0u);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return entered.load() > 0; }));
    removing = true;
    RemoveTimerClient(blocking.Id());
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(removeWaited.load());
    EXPECT_EQ(TimerRunning(), !last);
    const int calls = entered.load();
    if (!last) {
      ASSERT_TRUE(WaitTicks(3));
    }
    EXPECT_EQ(entered.load(), calls);
  }
}

TEST(KoTimerDeathTest, ProcessExitsCleanlyWithClientsLeft) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static std::atomic<int> calls{0};
        AddTimerClient(25, false, [](TKoTimerClient, std::intptr_t) { ++calls; }, 0);
        const auto slow = [](TKoTimerClient, std::intptr_t) { std::this_thread::sleep_for(10ms); };
        AddTimerClient(50, false, slow, 0);
        while (calls.load() < 2) std::this_thread::sleep_for(1ms);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

} // namespace
