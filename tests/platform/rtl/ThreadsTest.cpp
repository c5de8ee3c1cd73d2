/*
 * Checks the thread class's life cycle through a subclass whose Execute runs a given lambda. It
 * covers suspended creation and Resume, return values through WaitFor, Terminate and the
 * destructor, self-freeing threads, Synchronize and Queue onto the GUI thread, exceptions raised
 * in Execute, and per-thread priorities. The test's main thread is the GUI thread: calls bound for
 * it run either while a test pumps events with PumpUntil or PumpFor, or inside WaitFor. Tests that
 * install a message exception handler clear it on scope exit through a guard.
 */
#include "platform/rtl/Threads.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SyncObjs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace std::chrono_literals;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

// A thread whose Execute runs the body it is given. `destroyed`, when set,
// is raised by the destructor (on whichever thread it runs).
class TBodyThread : public TThread {
public:
  using TBody = std::function<void(TBodyThread&)>;
  // createSuspended defaults to true, so a test can set handlers and flags before the body can
  // run; the body is moved in and called by Execute.
  explicit TBodyThread(TBody body, bool createSuspended = true, std::atomic<bool>* destroyed = nullptr)
      : TThread(createSuspended), FBody(std::move(body)), FDestroyed(destroyed) {}
  // Stops and joins the thread before FBody and the references it captured go away, and only then
  // raises the destroyed flag; tests of self-freeing threads poll that flag to know the object is
  // gone.
  ~TBodyThread() override {
    TerminateAndWait();
    if (FDestroyed != nullptr) FDestroyed->store(true);
  }
  using TThread::ReturnValue;
  using TThread::SetReturnValue;

protected:
  void Execute() override { FBody(*this); }

private:
  TBody FBody;
  std::atomic<bool>* FDestroyed;
};

// Polls Terminated every millisecond, giving a body that ends only after Terminate, whether a test
// or the destructor calls it.
void UntilTerminated(TBodyThread& t) {
  while (!t.Terminated()) TThread::Sleep(1);
}

// Clearing the handler on scope exit keeps a handler that captures test locals from outliving
// them, even when an assertion returns early.
struct TExceptionHandlerGuard {
  ~TExceptionHandlerGuard() { SetMessageExceptionHandler({}); }
};

} // namespace

// A suspended thread already has an id of its own, distinct from the GUI thread's, yet runs
// nothing during 20 ms of pumping; only Resume starts it, and WaitFor then gives the value the
// body set.
TEST(TThread, SuspendedThreadRunsOnlyAfterResumeAndWaitForGivesReturnValue) {
  std::atomic<bool> ran{false};
  std::atomic<TThreadID> idInside{0};
  TBodyThread t([&](TBodyThread& self) {
    ran = true;
    idInside = GetCurrentThreadId();
    self.SetReturnValue(7);
  });
  EXPECT_TRUE(t.Suspended());
  EXPECT_NE(t.ThreadID(), 0u);
  EXPECT_NE(t.ThreadID(), GuiThreadId());
  PumpFor(20ms);
  EXPECT_FALSE(ran);
  t.AfterConstruction(); // made suspended: this does not start it
  EXPECT_TRUE(t.Suspended());
  t.Resume();
  EXPECT_FALSE(t.Suspended());
  EXPECT_EQ(t.WaitFor(), 7);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(idInside.load(), t.ThreadID());
  EXPECT_EQ(t.WaitFor(), 7); // again, at once
}

// Made running (false), the thread starts from AfterConstruction, and WaitFor gives the 3 the body
// set.
TEST(TThread, ThreadMadeRunningStartsWhenConstructionIsComplete) {
  TBodyThread t([](TBodyThread& self) { self.SetReturnValue(3); }, false);
  t.AfterConstruction();
  EXPECT_EQ(t.WaitFor(), 3);
}

// Start runs the polling body; it is still going after 10 ms, and only Terminate lets it finish.
TEST(TThread, TerminateEndsAPollingExecute) {
  TBodyThread t(UntilTerminated);
  t.Start();
  PumpFor(10ms);
  EXPECT_FALSE(t.Finished());
  t.Terminate();
  t.WaitFor();
  EXPECT_TRUE(t.Finished());
}

// Both passes destroy the thread through reset: a started body reaches its end and OnTerminate
// fires, while a never-started one is neither executed nor reported.
TEST(TThread, DestructorTerminatesAndWaitsForRunningAndNeverStartedThreads) {
  for (const bool start : {true, false}) {
    SCOPED_TRACE(start ? "running" : "never started");
    std::atomic<bool> executed{false};
    std::atomic<bool> ended{false};
    bool terminateCalled = false;
    auto t = std::make_unique<TBodyThread>([&](TBodyThread& self) {
      executed = true;
      UntilTerminated(self);
      ended = true;
    });
    t->SetOnTerminate([&](TObject*) { terminateCalled = true; });
    if (start) {
      t->Resume();
      // Waiting until the body has begun makes reset meet a running Execute rather than one still
      // starting.
      ASSERT_TRUE(PumpUntil([&] { return executed.load(); }));
    }
    t.reset();
    EXPECT_EQ(executed.load(), start);
    EXPECT_EQ(ended.load(), start);
    EXPECT_EQ(terminateCalled, start);
  }
}

// WaitFor on a free-on-terminate thread raises EThread. The handler records whether it runs on the
// GUI thread, after the body, with the thread as sender and before the destructor has run.
TEST(TThread, FreeOnTerminateThreadRunsOnTerminateOnGuiThreadThenDeletesItself) {
  std::atomic<bool> destroyed{false};
  std::vector<std::string> order;
  bool handlerOnGui = false;
  auto* t = new TBodyThread([&](TBodyThread&) { order.push_back("execute"); }, true, &destroyed);
  t->SetFreeOnTerminate(true);
  EXPECT_THROW(t->WaitFor(), EThread);
  t->SetOnTerminate([&](TObject* sender) {
    handlerOnGui = IsGuiThread();
    order.push_back(sender == t && !destroyed ? "terminate" : "wrong sender");
  });
  t->Resume(); // from here on t belongs to the thread
  ASSERT_TRUE(PumpUntil([&] { return destroyed.load(); }));
  EXPECT_EQ(order, (std::vector<std::string>{"execute", "terminate"}));
  EXPECT_TRUE(handlerOnGui);
}

// Nothing pumps here, so the sender and GUI-thread checks pass only if WaitFor made the
// OnTerminate call on the calling thread.
TEST(TThread, OnTerminateHasRunOnGuiThreadWhenWaitForReturns) {
  TObject* sender = nullptr;
  bool onGui = false;
  TBodyThread t([](TBodyThread&) {});
  t.SetOnTerminate([&](TObject* s) {
    sender = s;
    onGui = IsGuiThread();
  });
  t.Resume();
  t.WaitFor(); // without pumping: WaitFor itself must run the call
  EXPECT_EQ(sender, &t);
  EXPECT_TRUE(onGui);
}

// Runs twice: once with the GUI thread pumping until the thread finishes, once with it blocked in
// WaitFor. In both, the first call's write is visible when Synchronize returns, so the result is
// 1, and the exception thrown on the GUI thread reaches the worker as EListError.
TEST(TThread, SynchronizeRunsOnGuiThreadBlocksAndCarriesExceptionsBack) {
  enum TGuiWait { gwPump, gwWaitFor };
  for (const TGuiWait wait : {gwPump, gwWaitFor}) {
    SCOPED_TRACE(wait == gwPump ? "GUI pumps" : "GUI blocked in WaitFor");
    int value = 0;
    bool ranOnGui = false;
    std::string caught;
    TBodyThread t([&](TBodyThread& self) {
      TThread::Synchronize([&] {
        ranOnGui = IsGuiThread();
        value = 1;
      });
      self.SetReturnValue(value); // the call has finished by now
      try {
        TThread::Synchronize([] { throw EListError("sync failed"); });
      } catch (const EListError& e) {
        caught = e.Message();
      }
    });
    t.Resume();
    if (wait == gwPump) {
      ASSERT_TRUE(PumpUntil([&] { return t.Finished(); }));
    }
    EXPECT_EQ(t.WaitFor(), 1);
    EXPECT_TRUE(ranOnGui);
    EXPECT_EQ(caught, "sync failed");
  }
}

// On the GUI thread, Synchronize calls the function directly and its exception reaches the caller.
TEST(TThread, SynchronizeOnGuiThreadRunsDirectly) {
  int value = 0;
  TThread::Synchronize([&] { value = 5; });
  EXPECT_EQ(value, 5);
  EXPECT_THROW(TThread::Synchronize([] { throw EListError("direct"); }), EListError);
}

// The worker signals the event while the GUI thread is not pumping, so Queue returned without
// waiting. Pumping later runs the three calls in order on the GUI thread, and the fourth call's
// exception goes to the message exception handler.
TEST(TThread, QueueDoesNotWaitAndRunsCallsInOrderOnGuiThread) {
  TExceptionHandlerGuard guard;
  std::vector<std::string> reported;
  SetMessageExceptionHandler([&](TObject*, const std::exception& e) { reported.emplace_back(e.what()); });
  std::vector<int> calls;
  bool allOnGui = true;
  TEvent queued;
  TBodyThread t([&](TBodyThread&) {
    for (int i = 0; i < 3; ++i) {
      TThread::Queue([&calls, &allOnGui, i] {
        calls.push_back(i);
        allOnGui = allOnGui && IsGuiThread();
      });
    }
    TThread::Queue([] { throw EListError("queued failure"); });
    queued.SetEvent();
  });
  t.Resume();
  // The GUI thread does not pump here: a blocking Queue would never return.
  ASSERT_EQ(queued.WaitFor(5000), wrSignaled);
  // The throwing call was queued last, so one report means all four calls have run.
  ASSERT_TRUE(PumpUntil([&] { return reported.size() == 1; }));
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(allOnGui);
  EXPECT_EQ(reported, std::vector<std::string>{"queued failure"});
  t.WaitFor();
}

// A thread kept by its owner stores the exception from Execute for FatalException, where it is
// rethrown as EListError.
TEST(TThread, ExceptionInExecuteEndsTheThreadAndIsKept) {
  TExceptionHandlerGuard guard;
  TBodyThread kept([](TBodyThread&) { throw EListError("execute failed"); });
  kept.Resume();
  kept.WaitFor();
  ASSERT_TRUE(kept.FatalException());
  EXPECT_THROW(std::rethrow_exception(kept.FatalException()), EListError);

  // A thread that frees itself cannot be asked, so it reports instead.
  std::vector<std::string> reported;
  SetMessageExceptionHandler([&](TObject*, const std::exception& e) { reported.emplace_back(e.what()); });
  std::atomic<bool> destroyed{false};
  auto* freed = new TBodyThread([](TBodyThread&) { throw EListError("lost otherwise"); }, true, &destroyed);
  freed->SetFreeOnTerminate(true);
  freed->Resume();
  // Waits for both the deletion and the report, so the check below sees the handler's single call.
  ASSERT_TRUE(PumpUntil([&] { return destroyed && !reported.empty(); }));
  EXPECT_EQ(reported, std::vector<std::string>{"lost otherwise"});
}

// A body calling WaitFor on its own thread gets EThread instead of waiting.
TEST(TThread, WaitForOnItselfRaises) {
  bool raised = false;
  TBodyThread t([&](TBodyThread& self) {
    try {
      self.WaitFor();
    } catch (const EThread&) {
      raised = true;
    }
  });
  t.Resume();
  t.WaitFor();
  EXPECT_TRUE(raised);
}

TEST(TThread, PriorityChangesTheThreadOnlyAndNeverFails) {
  // getpriority can return -1 as a valid nice value, so errno is cleared before the call.
  errno = 0;
  const int guiNice = getpriority(PRIO_PROCESS, 0);
  struct TCase {
    TThreadPriority Priority;
    int Offset;
  };
  // Lowering is always allowed, so these can be checked exactly.
  const TCase cases[] = {{tpLower, 5}, {tpLowest, 10}, {tpIdle, 19}};
  for (const TCase& c : cases) {
    TBodyThread t(UntilTerminated);
    t.Resume();
    t.SetPriority(c.Priority);
    EXPECT_EQ(t.Priority(), c.Priority);
    // Each thread's nice value is the GUI thread's plus the offset, capped at 19: from 0, tpLower
    // gives 5 and tpIdle gives 19. The GUI thread keeps its own value.
    EXPECT_EQ(getpriority(PRIO_PROCESS, t.ThreadID()), std::min(guiNice + c.Offset, 19));
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), guiNice);
  }
  TBodyThread t(UntilTerminated);
  // Raising may need privileges, so these are checked only to be stored and not to throw, on a
  // thread not yet started.
  for (TThreadPriority p : {tpTimeCritical, tpHighest, tpHigher, tpNormal}) {
    EXPECT_NO_THROW(t.SetPriority(p));
    EXPECT_EQ(t.Priority(), p);
  }
  t.Resume();
  t.Terminate();
  t.WaitFor();
  EXPECT_NO_THROW(t.SetPriority(tpLowest)); // after the end: stored, nothing applied
}
