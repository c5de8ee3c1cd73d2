#include "platform/rtl/SyncObjs.h"

#include <gtest/gtest.h>
#include <thread>

TEST(TEvent, AutoResetReleasesOneWaitAndResets) {
  TEvent ev(false, false);
  EXPECT_EQ(ev.WaitFor(0), wrTimeout);
  ev.SetEvent();
  EXPECT_EQ(ev.WaitFor(0), wrSignaled);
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
  EXPECT_TRUE(cs.TryEnter());
  cs.Leave();
  cs.Leave();
  std::thread t([&] {
    EXPECT_TRUE(cs.TryEnter());
    cs.Leave();
  });
  t.join();
}
