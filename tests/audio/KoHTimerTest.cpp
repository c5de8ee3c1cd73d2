/*
 * Tests for the high-resolution timer and how it delivers ticks. A timer runs only with a nonzero
 * interval, Enabled set and an OnTimer handler. In window mode, ticks are queued as messages for
 * the GUI thread, with at most ten pending, and changing the interval drains the queue. Thread
 * mode ticks on the timer's own thread or synchronized to the GUI, and callback mode warns through
 * a message box. Exceptions from OnTimer reach the message exception handler with the timer as
 * sender, and the properties round-trip through the layout reader and writer. PumpUntil and
 * PumpFor run the message loop, while WaitUntil waits without pumping so queued ticks can pile up.
 */
#include "audio/KoHTimer.h"

#include "platform/rtl/Layout.h"
#include "platform/rtl/MessageBox.h"
#include "platform/rtl/Messages.h"
#include "support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using testsupport::PumpFor;
using testsupport::PumpUntil;
using testsupport::WaitUntil;

namespace {

// Puts the default exception handler back when a case ends.
struct TExceptionHandlerGuard {
  // Passing an empty handler restores the default, so a case that fails midway still leaves no
  // capturing lambda pointing at its dead locals.
  ~TExceptionHandlerGuard() { SetMessageExceptionHandler({}); }
};

// Both fields are atomics because in thread and callback modes the handler runs on another thread
// while the test reads them.
struct TickCounter {
  std::atomic<int> Count{0};
  std::atomic<bool> OffGuiThread{false};
  TNotifyEvent Handler() {
    return [this](TObject*) {
      // The flag is sticky: one tick off the GUI thread marks the whole run, even if later ticks
      // arrive on it.
      if (!IsGuiThread()) OffGuiThread = true;
      ++Count;
    };
  }
};

} // namespace

TEST(TKoHiTimer, NoTimerWithoutIntervalEnabledOrHandler) {
  TKoHiTimer timer(nullptr);
  EXPECT_FALSE(timer.TimerRunning()); // no handler yet
  TickCounter ticks;
  timer.SetOnTimer(ticks.Handler());
  EXPECT_TRUE(timer.TimerRunning());
  timer.SetInterval(0);
  EXPECT_FALSE(timer.TimerRunning());
  timer.SetInterval(50);
  EXPECT_TRUE(timer.TimerRunning());
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.TimerRunning());
}

TEST(TKoHiTimer, WindowTicksArriveOnTheGuiThread) {
  TKoHiTimer timer(nullptr);
  TickCounter ticks;
  timer.SetInterval(10);
  timer.SetOnTimer(ticks.Handler());
  EXPECT_TRUE(PumpUntil([&] { return ticks.Count >= 5; }));
  EXPECT_FALSE(ticks.OffGuiThread);
}

TEST(TKoHiTimer, ABlockedGuiGetsAtMostTenQueuedTicks) {
  TKoHiTimer timer(nullptr);
  TickCounter ticks;
  timer.SetInterval(10);
  timer.SetOnTimer(ticks.Handler());
  // The GUI thread is busy elsewhere while the ticks reach the cap and ten
  // periods more pass.
  ASSERT_TRUE(WaitUntil([&] { return timer.PendingMessages() >= 10; }));
  // With the queue already at ten, about ten more 10 ms periods pass here, and the count must not
  // grow past the cap.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(timer.PendingMessages(), 10);
  // A single pump handles the queued messages; a tick posted while they run may add the eleventh.
  ProcessMessages();
  // Ten queued ticks, perhaps one more that came while they were handled.
  EXPECT_GE(ticks.Count, 10);
  EXPECT_LE(ticks.Count, 11);
}

TEST(TKoHiTimer, ChangingTheIntervalDiscardsQueuedTicks) {
  TKoHiTimer timer(nullptr);
  TickCounter ticks;
  timer.SetInterval(10);
  timer.SetOnTimer(ticks.Handler());
  ASSERT_TRUE(WaitUntil([&] { return timer.PendingMessages() >= 3; }));
  // Ticks queued at the old 10 ms rate are dropped, and the new 5 s period is too long to tick
  // during the 50 ms pump below.
  timer.SetInterval(5000);
  EXPECT_EQ(timer.PendingMessages(), 0);
  PumpFor(50ms);
  EXPECT_EQ(ticks.Count, 0);
  EXPECT_TRUE(timer.TimerRunning());
}

TEST(TKoHiTimer, AHandlerThatRebuildsItsTimerKeepsThePendingCountSane) {
  // The application's tick disables and re-enables its own timer each time.
  TKoHiTimer timer(nullptr);
  int count = 0;
  // Starting at zero, the minimum can only fall if the pending count ever goes negative while the
  // handler rebuilds the timer during a drain.
  int lowestPending = 0;
  timer.SetInterval(5);
  timer.SetOnTimer([&](TObject*) {
    ++count;
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    lowestPending = std::min(lowestPending, timer.PendingMessages());
  });
  // Let ticks pile up first.
  ASSERT_TRUE(WaitUntil([&] { return timer.PendingMessages() >= 5; }));
  EXPECT_TRUE(PumpUntil([&] { return count >= 20; }));
  EXPECT_GE(lowestPending, 0);
  EXPECT_GE(timer.PendingMessages(), 0);
}

TEST(TKoHiTimer, ThreadModeSynchronizedOrOnItsOwnThread) {
  for (const bool synchronize : {true, false}) {
    TKoHiTimer timer(nullptr);
    TickCounter ticks;
    timer.SetCallBackMode(cmThread);
    timer.SetSynchronize(synchronize);
    timer.SetWaitForTerminate(true);
    timer.SetInterval(10);
    timer.SetOnTimer(ticks.Handler());
    EXPECT_TRUE(PumpUntil([&] { return ticks.Count >= 5; })) << synchronize;
    // Synchronized ticks come on the GUI thread; unsynchronized ones come on the timer's thread.
    EXPECT_EQ(ticks.OffGuiThread.load(), !synchronize);
  }
}

TEST(TKoHiTimer, DestroyingStopsTicksInEveryModeWithoutWaitingForTheThread) {
  for (const TKoCBMode mode : {cmWindow, cmThread}) {
    for (int round = 0; round < 20; ++round) {
      TickCounter ticks;
      {
        TKoHiTimer timer(nullptr);
        timer.SetCallBackMode(mode);
        timer.SetWaitForTerminate(false); // the thread may outlive the timer
        timer.SetInterval(1);
        timer.SetOnTimer(ticks.Handler());
        // Varying the delay from 0 to 3 ms destroys the timer at different points, including
        // before any tick.
        PumpFor(std::chrono::milliseconds(round % 4));
      }
      // Any tick still queued or on its way when the timer died would raise the count during the
      // next 20 ms.
      const int after = ticks.Count;
      PumpFor(20ms);
      EXPECT_EQ(ticks.Count, after) << "mode " << int(mode);
    }
  }
}

TEST(TKoHiTimer, CallbackModeWarnsAndTicksOnTheTimerThread) {
  std::string shownText, shownCaption;
  SetMessageBoxHandler([&](const std::string& text, const std::string& caption) {
    shownText = text;
    shownCaption = caption;
  });
  {
    TKoHiTimer timer(nullptr);
    TickCounter ticks;
    // Setting the mode alone shows the box; no interval or handler is needed.
    timer.SetCallBackMode(cmCallback);
    EXPECT_EQ(shownCaption, "TKoHiTimer");
    EXPECT_EQ(shownText,
              "\"CallBacks\" are called at interrupt time !\n\rThis is currently only supported under Windows 95");
    EXPECT_EQ(timer.CallBackMode(), cmCallback);
    timer.SetInterval(10);
    timer.SetOnTimer(ticks.Handler());
    EXPECT_TRUE(PumpUntil([&] { return ticks.Count >= 3; }));
    EXPECT_TRUE(ticks.OffGuiThread);
  }
  SetMessageBoxHandler(nullptr);
}

// Whatever thread delivers the tick, an exception from OnTimer reaches the
// runtime's handler naming the timer, so the application can say which
// component failed.
TEST(TKoHiTimer, OnTimerExceptionsReachTheHandlerWithTheTimerAsSender) {
  struct TCase {
    TKoCBMode Mode;
    bool Synchronize;
  };
  const TCase cases[] = {{cmWindow, true}, {cmThread, true}, {cmThread, false}};
  for (const TCase& c : cases) {
    std::mutex lock;
    std::vector<std::pair<TObject*, std::string>> reported;
    // Declared inside the loop, so the default handler returns at the end of each case before the
    // next one installs its own.
    const TExceptionHandlerGuard handlerGuard;
    SetMessageExceptionHandler([&](TObject* sender, const std::exception& e) {
      std::lock_guard guard(lock);
      reported.emplace_back(sender, e.what());
    });
    {
      TKoHiTimer timer(nullptr);
      timer.SetName("HiTimer");
      timer.SetCallBackMode(c.Mode);
      timer.SetSynchronize(c.Synchronize);
      timer.SetWaitForTerminate(true);
      timer.SetInterval(10);
      timer.SetOnTimer([](TObject*) { throw EConvertError("'x' is not a valid integer value"); });
      EXPECT_TRUE(PumpUntil([&] {
        std::lock_guard guard(lock);
        return !reported.empty();
      })) << int(c.Mode) << " " << c.Synchronize;
      // Stops further throws before the lock is taken, so later reports cannot race the checks
      // below.
      timer.SetEnabled(false);
      std::lock_guard guard(lock);
      ASSERT_FALSE(reported.empty());
      EXPECT_EQ(reported.front().first, &timer) << int(c.Mode) << " " << c.Synchronize;
      EXPECT_EQ(reported.front().second, "'x' is not a valid integer value");
    }
  }
}

TEST(TKoHiTimer, ReadsItsLayout) {
  std::unique_ptr<TComponent> c(ReadComponent(
      "object HiTimer: TKoHiTimer\n  Interval = 100\n  Priority = tpLowest\n  Enabled = False\nend\n", nullptr));
  auto* timer = dynamic_cast<TKoHiTimer*>(c.get());
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->Interval(), 100u);
  EXPECT_EQ(timer->Priority(), tpLowest);
  EXPECT_FALSE(timer->Enabled());
  EXPECT_EQ(timer->CallBackMode(), cmWindow);
  const std::string written = WriteComponentResource(timer);
  EXPECT_NE(written.find("Interval = 100"), std::string::npos);
  // Only values that differ from their defaults are written, so the window default for the mode is
  // left out.
  EXPECT_EQ(written.find("CallBackMode"), std::string::npos); // the default is not written
}
