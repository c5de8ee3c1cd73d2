/*
 * Tests the message layer: windows made with AllocateHWnd accept posts from any thread but run
 * their method only on the GUI thread, in posting order per window. Each test posts, often from
 * worker threads, then pumps the GUI thread with PumpUntil or PumpFor until the expected messages
 * arrive or time runs out. TRecordingWindow logs each message id and WParam and whether delivery
 * ran on the GUI thread, and most checks read that log back. The exception handler is global, so
 * TExceptionHandlerGuard restores it when a test ends.
 */
#include "platform/rtl/Messages.h"

#include "platform/rtl/Exceptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

// A hidden window that records every message it gets and whether it got it
// on the GUI thread; `also` runs after recording.
class TRecordingWindow {
public:
  explicit TRecordingWindow(std::function<void(TMessage&)> also = {}) {
    // The method captures this, so the logs live in the object; a copy of a TRecordingWindow would
    // still have the method writing into the original.
    FWnd = AllocateHWnd([this, also](TMessage& m) {
      FReceived.push_back(m.Msg);
      FParams.push_back(m.WParam);
      // FAllOnGui starts true and only ever turns false, so one delivery off the GUI thread spoils
      // the whole record.
      if (!IsGuiThread()) FAllOnGui = false;
      if (also) also(m);
    });
  }
  ~TRecordingWindow() { DeallocateHWnd(FWnd); }
  HWND Wnd() const { return FWnd; }
  const std::vector<std::uint32_t>& Received() const { return FReceived; }
  const std::vector<WPARAM>& Params() const { return FParams; }
  bool AllOnGui() const { return FAllOnGui; }

private:
  HWND FWnd = 0;
  std::vector<std::uint32_t> FReceived;
  std::vector<WPARAM> FParams;
  bool FAllOnGui = true;
};

// Puts the default exception handler back when a test ends.
struct TExceptionHandlerGuard {
  // Runs even when an ASSERT returns early, so a failed case cannot leave a handler that refers to
  // its dead locals.
  ~TExceptionHandlerGuard() { SetMessageExceptionHandler({}); }
};

} // namespace

TEST(Messages, PostsFromWorkersArriveOnGuiThreadInPostingOrderPerWindow) {
  constexpr WPARAM Count = 300;
  TRecordingWindow a;
  TRecordingWindow b;
  const auto poster = [](HWND wnd) {
    // ASSERT_TRUE here returns only from the lambda, so a failed post just ends that thread's
    // loop.
    for (WPARAM i = 0; i < Count; ++i) ASSERT_TRUE(PostMessage(wnd, WM_USER, i, 0));
  };
  std::thread ta(poster, a.Wnd());
  std::thread tb(poster, b.Wnd());
  ta.join();
  tb.join();
  // Two threads interleave their posts, yet each window must log 0..299 in order, which shows
  // per-window posting order is kept.
  ASSERT_TRUE(PumpUntil([&] { return a.Params().size() == Count && b.Params().size() == Count; }));
  for (const TRecordingWindow* w : {&a, &b}) {
    for (WPARAM i = 0; i < Count; ++i) ASSERT_EQ(w->Params()[i], i);
    EXPECT_TRUE(w->AllOnGui());
  }
}

TEST(Messages, FreedWindowDropsQueuedMessagesAndRefusesNewOnes) {
  std::vector<std::uint32_t> received;
  const HWND wnd = AllocateHWnd([&](TMessage& m) { received.push_back(m.Msg); });
  // Joining the worker makes sure all three posts are queued before the window is freed.
  std::thread([wnd] {
    for (std::uint32_t i = 0; i < 3; ++i) PostMessage(wnd, WM_USER + i, 0, 0);
  }).join();
  DeallocateHWnd(wnd);
  EXPECT_FALSE(PostMessage(wnd, WM_USER, 0, 0));
  EXPECT_FALSE(PostMessage(0, WM_USER, 0, 0));
  DeallocateHWnd(wnd); // a second free is harmless
  // Pumping afterwards gives any queued message a chance to arrive; none may.
  PumpFor(30ms);
  EXPECT_TRUE(received.empty());
}

TEST(Messages, HandlesAreNeverReusedSoStaleMessagesCannotReachANewWindow) {
  std::set<HWND> seen;
  // Each freed handle keeps a pending WM_USER, so if a later window reused it, that stale message
  // would reach the new window.
  for (int i = 0; i < 500; ++i) {
    const HWND wnd = AllocateHWnd(nullptr);
    EXPECT_NE(wnd, 0u);
    EXPECT_TRUE(seen.insert(wnd).second) << "handle " << wnd << " came back";
    ASSERT_TRUE(PostMessage(wnd, WM_USER, 0, 0));
    DeallocateHWnd(wnd);
  }
  TRecordingWindow fresh;
  EXPECT_FALSE(seen.contains(fresh.Wnd()));
  PumpFor(30ms);
  EXPECT_TRUE(fresh.Received().empty());
}

TEST(Messages, RemovePostedMessagesDropsExactlyThatRangeOfThatWindow) {
  struct TCase {
    std::uint32_t First, Last;
    std::vector<std::uint32_t> Expected; // what window A still gets
  };
  // 0x800A is posted twice, so removal must drop every match; for example, the range
  // 0x800A..0x800B leaves 0x8009 and 0x800C.
  const std::vector<std::uint32_t> posted = {0x8009, 0x800A, 0x800B, 0x800A, 0x800C};
  const TCase cases[] = {
      {0x800A, 0x800A, {0x8009, 0x800B, 0x800C}},
      {0x800A, 0x800B, {0x8009, 0x800C}},
      {0x0000, 0xFFFF, {}},
      {0x800D, 0x8FFF, posted},
      {0x800B, 0x800A, posted}, // an empty range
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.First << ".." << c.Last);
    TRecordingWindow a;
    TRecordingWindow b;
    for (std::uint32_t msg : posted) PostMessage(a.Wnd(), msg, 0, 0);
    // Window B's matching message shows that removal touches only the named window.
    PostMessage(b.Wnd(), 0x800A, 0, 0);
    RemovePostedMessages(a.Wnd(), c.First, c.Last);
    // A message posted after the removal still arrives, after the rest.
    PostMessage(a.Wnd(), 0x9000, 0, 0);
    std::vector<std::uint32_t> expected = c.Expected;
    expected.push_back(0x9000);
    ASSERT_TRUE(
        PumpUntil([&] { return a.Received().size() >= expected.size() && b.Received().size() == 1; }));
    // The extra pump lets any surplus message arrive, so the equality check below can catch it.
    PumpFor(10ms);
    EXPECT_EQ(a.Received(), expected);
    EXPECT_EQ(b.Received(), std::vector<std::uint32_t>{0x800A});
  }
}

TEST(Messages, ExceptionInWindowMethodReachesHandlerAndDeliveryGoesOn) {
  struct TCase {
    std::function<void()> Raise;
    std::string Expected;
  };
  // The second case shows that a non-std exception reaches the handler with what() equal to
  // "Unknown exception".
  const TCase cases[] = {
      {[] { throw EListError("list broke"); }, "list broke"},
      {[] { throw 42; }, "Unknown exception"},
  };
  TExceptionHandlerGuard guard;
  for (const TCase& c : cases) {
    std::vector<std::string> reported;
    bool handlerOnGui = false;
    SetMessageExceptionHandler([&](TObject*, const std::exception& e) {
      reported.emplace_back(e.what());
      handlerOnGui = IsGuiThread();
    });
    TRecordingWindow w([&](TMessage& m) {
      // Recording happens before this throw, so WM_USER is counted; seeing WM_USER + 1 as well
      // proves delivery went on.
      if (m.Msg == WM_USER) c.Raise();
    });
    std::thread([&] {
      PostMessage(w.Wnd(), WM_USER, 0, 0);
      PostMessage(w.Wnd(), WM_USER + 1, 0, 0);
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return w.Received().size() == 2; }));
    EXPECT_EQ(reported, std::vector<std::string>{c.Expected});
    EXPECT_TRUE(handlerOnGui);
  }
}

TEST(Messages, SendMessageCallsTheMethodAtOnceOnTheGuiThreadOnly) {
  // SendMessage returns the method's Result, 40 + 2 = 42; a window with no method and a freed
  // handle both give 0.
  const HWND adder = AllocateHWnd([](TMessage& m) { m.Result = static_cast<LRESULT>(m.WParam) + m.LParam; });
  const HWND plain = AllocateHWnd(nullptr);
  EXPECT_EQ(SendMessage(adder, WM_USER, 40, 2), 42);
  EXPECT_EQ(SendMessage(plain, WM_USER, 40, 2), 0);
  DeallocateHWnd(adder);
  EXPECT_EQ(SendMessage(adder, WM_USER, 40, 2), 0);
  bool raised = false;
  // From a worker thread, SendMessage throws EInvalidOperation instead of running the method.
  std::thread([&] {
    try {
      SendMessage(plain, WM_USER, 0, 0);
    } catch (const EInvalidOperation&) {
      raised = true;
    }
  }).join();
  EXPECT_TRUE(raised);
  DeallocateHWnd(plain);
}

TEST(Messages, WindowMayFreeItselfInsideItsMethod) {
  int calls = 0;
  HWND wnd = 0;
  // wnd is set only after AllocateHWnd returns, but the method runs during PumpFor, by which time
  // wnd holds the handle.
  wnd = AllocateHWnd([&](TMessage& m) {
    ++calls;
    DeallocateHWnd(wnd);
    m.Result = 1; // the method object must still be alive here
  });
  for (int i = 0; i < 3; ++i) PostMessage(wnd, WM_USER, 0, 0);
  PumpFor(30ms);
  // Freeing inside the first call drops the two posts still queued, so calls stays 1.
  EXPECT_EQ(calls, 1);
}

TEST(Messages, WaitMessageWakesForAPostAndTimesOutOtherwise) {
  PumpFor(20ms); // nothing left over from earlier tests
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitMessage(20));
  // The 15 ms lower bound allows for timer slack against the requested 20.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 15ms);

  TRecordingWindow w;
  // The post comes only once the GUI thread is asleep in its wait.
  const int gui = testsupport::CurrentThreadTid();
  std::thread poster([&] {
    // Posting only once the GUI thread is asleep checks that a post wakes a blocked wait.
    testsupport::WaitUntilAsleep(gui);
    PostMessage(w.Wnd(), WM_USER, 0, 0);
  });
  bool woken = false;
  // Repeats until the message is recorded; woken holds only the last wait's result.
  for (int i = 0; i < 100 && w.Received().empty(); ++i) woken = WaitMessage(10000);
  poster.join();
  EXPECT_TRUE(woken);
  EXPECT_EQ(w.Received().size(), 1u);
  PostMessage(w.Wnd(), WM_USER + 1, 0, 0);
  // ProcessMessages delivers the queued post before it returns, so the count is already 2.
  ProcessMessages();
  EXPECT_EQ(w.Received().size(), 2u);

  bool workerResult = true;
  // On a worker thread WaitMessage returns false.
  std::thread([&] { workerResult = WaitMessage(1); }).join();
  EXPECT_FALSE(workerResult);
}

TEST(Messages, GuiThreadIdentity) {
  EXPECT_TRUE(IsGuiThread());
  EXPECT_NE(GuiThreadId(), 0u);
  // Equality with the current thread shows the tests themselves run on the GUI thread.
  EXPECT_EQ(GuiThreadId(), GetCurrentThreadId());
  bool workerIsGui = true;
  TThreadID workerId = 0;
  std::thread([&] {
    workerIsGui = IsGuiThread();
    workerId = GetCurrentThreadId();
  }).join();
  EXPECT_FALSE(workerIsGui);
  EXPECT_NE(workerId, 0u);
  EXPECT_NE(workerId, GuiThreadId());
}
