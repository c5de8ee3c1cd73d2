#include "platform/rtl/Threads.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <system_error>

namespace {

struct TSyncCall {
  TThreadMethod Method;
  bool Blocking = false; // Synchronize: the caller waits for Done
  std::exception_ptr Error;
  bool Done = false;
};

// One lock and one condition for the state of every thread and the calls
// waiting for the GUI thread: thread states change rarely, and a GUI thread
// in WaitFor must wake for either a finished thread or a new call.
struct TThreadState {
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<std::shared_ptr<TSyncCall>> Calls;
  HWND Wnd = 0; // wakes the GUI thread's event loop for new calls
};

TThreadState& State() {
  static TThreadState* state = new TThreadState; // outlives every thread
  return *state;
}

// Runs every call waiting for the GUI thread, oldest first.
void RunPendingCalls() {
  auto& s = State();
  for (;;) {
    std::shared_ptr<TSyncCall> call;
    {
      std::lock_guard lock(s.Lock);
      if (s.Calls.empty()) return;
      call = std::move(s.Calls.front());
      s.Calls.pop_front();
    }
    try {
      call->Method();
    } catch (...) {
      if (!call->Blocking) HandleMessageException(std::current_exception());
      else call->Error = std::current_exception();
    }
    if (call->Blocking) {
      std::lock_guard lock(s.Lock);
      call->Done = true;
      // From here the waiter alone owns the call and the exception in it.
      call.reset();
      s.Changed.notify_all();
    }
  }
}

// The window whose messages make the GUI thread run the calls. Lock held;
// raises when there is no application.
void EnsureCallWindow(TThreadState& s) {
  if (s.Wnd == 0) s.Wnd = AllocateHWnd([](TMessage&) { RunPendingCalls(); });
}

// Queues a call for the GUI thread and wakes its event loop. Lock held.
void PostCall(TThreadState& s, std::shared_ptr<TSyncCall> call) {
  EnsureCallWindow(s);
  s.Calls.push_back(std::move(call));
  PostMessage(s.Wnd, WM_USER, 0, 0);
  s.Changed.notify_all();
}

// Nice offsets from the thread's starting nice value, lowest priority first.
constexpr int NiceOffsets[] = {19, 10, 5, 0, -5, -10, -19};

} // namespace

TThread::TThread(bool createSuspended) : FCreateSuspended(createSuspended) {
  auto& s = State();
  try {
    FHandle = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    throw EThread(std::string("Thread creation error: ") + e.what());
  }
  // Wait until the thread knows its id, so ThreadID is valid at once.
  std::unique_lock lock(s.Lock);
  s.Changed.wait(lock, [this] { return FRunning; });
}

TThread::~TThread() {
  if (FThreadID == GetCurrentThreadId()) {
    // Freeing itself at the end of Run: nothing left to wait for.
    FHandle.detach();
    return;
  }
  TerminateAndWait();
  FHandle.join();
}

void TThread::TerminateAndWait() {
  if (FThreadID == GetCurrentThreadId()) return;
  {
    // Whoever destroys the object ends it; the thread must not free it too.
    std::lock_guard lock(State().Lock);
    FFreeOnTerminate = false;
  }
  Terminate();
  Resume();
  WaitUntilFinished();
}

void TThread::AfterConstruction() {
  if (!FCreateSuspended) Resume();
}

void TThread::Resume() {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  if (!FSuspended) return;
  FSuspended = false;
  s.Changed.notify_all();
}

bool TThread::Suspended() const {
  std::lock_guard lock(State().Lock);
  return FSuspended;
}

bool TThread::Finished() const {
  std::lock_guard lock(State().Lock);
  return FFinished;
}

std::int32_t TThread::WaitFor() {
  if (FThreadID == GetCurrentThreadId()) throw EThread("A thread cannot wait for itself");
  if (FreeOnTerminate()) throw EThread("Cannot call WaitFor on a FreeOnTerminate thread");
  WaitUntilFinished();
  return FReturnValue;
}

void TThread::WaitUntilFinished() {
  auto& s = State();
  std::unique_lock lock(s.Lock);
  if (!IsGuiThread()) {
    s.Changed.wait(lock, [this] { return FFinished; });
    return;
  }
  // The GUI thread keeps running the calls that workers wait for.
  while (!FFinished) {
    if (s.Calls.empty()) {
      s.Changed.wait(lock);
      continue;
    }
    lock.unlock();
    RunPendingCalls();
    lock.lock();
  }
}

bool TThread::FreeOnTerminate() const {
  std::lock_guard lock(State().Lock);
  return FFreeOnTerminate;
}

void TThread::SetFreeOnTerminate(bool value) {
  std::lock_guard lock(State().Lock);
  FFreeOnTerminate = value;
}

void TThread::SetPriority(TThreadPriority value) {
  if (FPriority.exchange(value) == value) return;
  ApplyPriority();
}

void TThread::ApplyPriority() {
  // Only while the thread lives: a dead thread's id may name another one.
  std::lock_guard lock(State().Lock);
  if (!FRunning) return;
  const int nice = std::clamp(FBaseNice + NiceOffsets[FPriority.load()], -20, 19);
  (void)setpriority(PRIO_PROCESS, FThreadID, nice);
}

void TThread::SetOnTerminate(TNotifyEvent value) {
  std::lock_guard lock(State().Lock);
  FOnTerminate = std::move(value);
}

std::exception_ptr TThread::FatalException() const {
  std::lock_guard lock(State().Lock);
  return FFatalException;
}

void TThread::Run() {
  auto& s = State();
  {
    std::unique_lock lock(s.Lock);
    FThreadID = GetCurrentThreadId();
    FBaseNice = getpriority(PRIO_PROCESS, 0);
    FRunning = true;
    s.Changed.notify_all();
    s.Changed.wait(lock, [this] { return !FSuspended; });
  }
  // A thread ended before it ever ran has nothing to report.
  if (!Terminated()) {
    RunExecute();
    DoTerminate();
  }
  std::unique_lock lock(s.Lock);
  FFinished = true;
  FRunning = false;
  s.Changed.notify_all();
  if (!FFreeOnTerminate) return;
  lock.unlock();
  delete this;
}

void TThread::RunExecute() {
  std::exception_ptr error;
  try {
    Execute();
    return;
  } catch (...) {
    error = std::current_exception();
  }
  auto& s = State();
  std::unique_lock lock(s.Lock);
  if (!FFreeOnTerminate) {
    FFatalException = std::move(error);
    return;
  }
  // Nobody can ask a thread that frees itself: report it instead, handing
  // the exception over whole so that only the GUI thread holds it.
  try {
    EnsureCallWindow(s);
  } catch (...) {
    lock.unlock();
    HandleMessageException(error); // no GUI thread to take it
    return;
  }
  PostCall(s, std::make_shared<TSyncCall>(
                  TSyncCall{[error = std::move(error)] { std::rethrow_exception(error); }, false, nullptr, false}));
}

void TThread::DoTerminate() {
  TNotifyEvent handler;
  {
    std::lock_guard lock(State().Lock);
    handler = FOnTerminate;
  }
  if (!handler) return;
  try {
    Synchronize([this, &handler] {
      try {
        handler(this);
      } catch (...) {
        HandleMessageException(std::current_exception()); // on the GUI thread, as for messages
      }
    });
  } catch (...) {
    HandleMessageException(std::current_exception()); // no GUI thread to run it
  }
}

void TThread::Synchronize(TThreadMethod method) {
  if (IsGuiThread()) {
    method();
    return;
  }
  auto call = std::make_shared<TSyncCall>(TSyncCall{std::move(method), true, nullptr, false});
  auto& s = State();
  {
    std::unique_lock lock(s.Lock);
    PostCall(s, call);
    s.Changed.wait(lock, [&call] { return call->Done; });
  }
  if (call->Error) std::rethrow_exception(call->Error);
}

void TThread::Queue(TThreadMethod method) {
  if (IsGuiThread()) {
    method();
    return;
  }
  auto& s = State();
  std::lock_guard lock(s.Lock);
  PostCall(s, std::make_shared<TSyncCall>(TSyncCall{std::move(method), false, nullptr, false}));
}

void NameCurrentThread(const char* name) {
  char cut[16] = {};
  std::strncpy(cut, name, sizeof cut - 1);
  pthread_setname_np(pthread_self(), cut);
}

void TThread::Sleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
