#include "audio/KoTimer.h"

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
