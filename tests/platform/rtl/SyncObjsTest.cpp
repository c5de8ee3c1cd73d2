/*
 * Checks the sync wrappers: TEvent with auto and manual reset under zero and bounded waits,
 * TCriticalSection's recursive ownership, and TWakeSignal's tickets, where a sleeper takes a
 * ticket first and any Wake after that ticket ends its sleep, whether it came before or during the
 * wait.
 */
#include "platform/rtl/SyncObjs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(TEvent, AutoResetReleasesOneWaitAndResets) {
  TEvent ev(false, false);
  EXPECT_EQ(ev.WaitFor(0), wrTimeout);
  ev.SetEvent();
  EXPECT_EQ(ev.WaitFor(0), wrSignaled);
  // The successful wait used up the signal, so even a 10 ms wait now times out.
  EXPECT_EQ(ev.WaitFor(10), wrTimeout);
}

TEST(TEvent, ManualResetStaysSetUntilReset) {
  TEvent ev(true, false);
  std::thread t([&] { ev.SetEvent(); });
  EXPECT_EQ(ev.WaitFor(5000), wrSignaled);
  EXPECT_EQ(ev.WaitFor(0), wrSignaled);
  ev.ResetEvent();
  EXPECT_EQ(ev.WaitFor(0), wrTimeout);
  t.join();
}

TEST(TCriticalSection, IsRecursive) {
  TCriticalSection cs;
  cs.Enter();
  // The owner may enter again; two Leaves balance the two entries, after which another thread can
  // take it.
  EXPECT_TRUE(cs.TryEnter());
  cs.Leave();
  cs.Leave();
  std::thread t([&] {
    EXPECT_TRUE(cs.TryEnter());
    cs.Leave();
  });
  t.join();
}

TEST(TWakeSignal, AWakeAfterTheTicketEndsTheSleepWhenItCameBeforeOrDuringIt) {
  TWakeSignal signal;
  const auto never = TWakeSignal::TClock::now() + std::chrono::hours(1);
  // Before the sleep began: the sleep ends at once.
  const std::uint32_t first = signal.Ticket();
  signal.Wake();
  EXPECT_TRUE(signal.WaitUntil(first, never));
  // During the sleep, from another thread.
  const std::uint32_t second = signal.Ticket();
  EXPECT_FALSE(signal.Woken(second));
  std::thread sleeper([&] { signal.Wait(second); });
  // The pause lets the sleeper begin waiting before Wake, though Woken(second) must be true either
  // way.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  signal.Wake();
  sleeper.join();
  EXPECT_TRUE(signal.Woken(second));
}

TEST(TWakeSignal, ASleepWithoutWakeEndsAtItsDeadlineAndSaysSo) {
  TWakeSignal signal;
  const std::uint32_t ticket = signal.Ticket();
  const auto now = TWakeSignal::TClock::now();
  for (const auto deadline : {now - std::chrono::milliseconds(5), now + std::chrono::milliseconds(5)})
    EXPECT_FALSE(signal.WaitUntil(ticket, deadline));
  // A wake before the next ticket does not end a sleep on that ticket.
  signal.Wake();
  // The Wake came before this Ticket call, so the new ticket does not see it and the wait ends at
  // its 5 ms deadline.
  EXPECT_FALSE(signal.WaitUntil(signal.Ticket(), TWakeSignal::TClock::now() + std::chrono::milliseconds(5)));
}
