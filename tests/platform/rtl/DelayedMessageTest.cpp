/*
 * Tests PostMessageAfter, which delivers a message to a window after a delay in milliseconds and
 * returns a nonzero id, or zero for a freed window. Each TDelayedWindow owns a message window
 * whose handler records the message numbers and the time of the latest arrival. PumpUntil and
 * PumpFor from the test support process messages on this thread until the condition holds or the
 * time passes.
 */
#include "platform/rtl/Messages.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

struct TDelayedWindow {
  TDelayedWindow() {
    // The handler captures this, so the struct must not move or be copied while its window exists.
    Wnd = AllocateHWnd([this](TMessage& m) {
      Received.push_back(m.Msg);
      Arrived = std::chrono::steady_clock::now();
    });
  }
  ~TDelayedWindow() { DeallocateHWnd(Wnd); }
  HWND Wnd = 0;
  std::vector<std::uint32_t> Received;
  std::chrono::steady_clock::time_point Arrived;
};

TEST(DelayedMessage, ArrivesOnceNotBeforeItsDelay) {
  TDelayedWindow window;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NE(PostMessageAfter(window.Wnd, 30, WM_USER + 1, 0, 0), 0u);
  // A single immediate ProcessMessages pass must not deliver a message whose delay has not yet
  // passed.
  ProcessMessages();
  EXPECT_TRUE(window.Received.empty());
  ASSERT_TRUE(PumpUntil([&] { return !window.Received.empty(); }));
  EXPECT_GE(window.Arrived - start, 30ms);
  // Pumping past the first arrival checks that the message is not delivered a second time.
  PumpFor(50ms);
  EXPECT_EQ(window.Received, std::vector<std::uint32_t>{WM_USER + 1});
}

TEST(DelayedMessage, CancelledOrForAFreedWindowNeverArrives) {
  TDelayedWindow window;
  const std::uint64_t cancelled = PostMessageAfter(window.Wnd, 5, WM_USER + 1, 0, 0);
  PostMessageAfter(window.Wnd, 10, WM_USER + 2, 0, 0);
  // Cancelling by id stops only that message. The other one, posted with a longer delay, still
  // arrives.
  CancelDelayedMessage(cancelled);
  ASSERT_TRUE(PumpUntil([&] { return !window.Received.empty(); }));
  PumpFor(30ms);
  EXPECT_EQ(window.Received, std::vector<std::uint32_t>{WM_USER + 2});

  auto gone = std::make_unique<TDelayedWindow>();
  const HWND wnd = gone->Wnd;
  PostMessageAfter(wnd, 5, WM_USER + 3, 0, 0);
  gone.reset();
  PumpFor(30ms); // nothing to deliver to, and nothing crashes
  // Once the window is freed, posting to its old handle is refused with a zero id.
  EXPECT_EQ(PostMessageAfter(wnd, 5, WM_USER, 0, 0), 0u);
}

TEST(DelayedMessage, MayBeSetFromAnotherThread) {
  TDelayedWindow window;
  std::thread worker([&] { PostMessageAfter(window.Wnd, 5, WM_USER + 7, 0, 0); });
  // The worker is joined before pumping, so the only thing left to wait for is the delay.
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return !window.Received.empty(); }));
  EXPECT_EQ(window.Received.front(), WM_USER + 7);
}

} // namespace
