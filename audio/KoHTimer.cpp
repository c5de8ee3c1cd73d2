#include "audio/KoHTimer.h"

#include "audio/KoUtils.h"
#include "platform/mm/MMTimer.h"
#include "platform/rtl/MessageBox.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/TypInfo.h"

#include <mutex>

namespace {

// Ticks a busy GUI may have queued before further ones are dropped.
constexpr std::int32_t kMaxPendingTicks = 10;
constexpr std::uint32_t kThreadWaitMs = 5000;

UINT MinimumPeriod() {
  TIMECAPS caps{};
  return timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR ? caps.wPeriodMin : 1;
}

} // namespace

// What the timer thread shares with its timer. The thread frees itself when
// it ends, possibly after the timer has stopped waiting for it or is gone,
// so everything both sides touch lives here, kept alive by either side.
struct TKoTimerThreadState {
  TEvent Wake{false, false};
  TEvent StartedEnded{false, false};
  std::atomic<bool> Terminating{false};
  std::atomic<bool> InsideSynchronize{false};
  std::atomic<TThreadPriority> Priority{tpNormal};
  // The timer, or null once it has detached; changed only on the GUI thread
  // under the lock, which a tick on the thread itself holds while it runs.
  std::mutex Lock;
  TKoHiTimer* Timer = nullptr;
};

class TKoTimerThread : public TThread {
public:
  explicit TKoTimerThread(std::shared_ptr<TKoTimerThreadState> state)
      : TThread(true), FState(std::move(state)) {
    SetFreeOnTerminate(true);
  }

protected:
  void Execute() override {
    SetPriority(FState->Priority.load());
    FState->StartedEnded.SetEvent();
    while (!Terminated() && !FState->Terminating.load()) {
      FState->Wake.WaitFor(INFINITE);
      if (Terminated() || FState->Terminating.load()) break;
      if (Priority() != FState->Priority.load()) SetPriority(FState->Priority.load());
      Deliver();
    }
    FState->StartedEnded.SetEvent();
  }

private:
  void Deliver() {
    std::unique_lock lock(FState->Lock);
    TKoHiTimer* timer = FState->Timer;
    if (timer == nullptr || FState->Terminating.load()) return;
    if (!timer->Synchronize()) {
      // The timer waits for this lock before it detaches, so it is still
      // there to be named as the sender.
      timer->DeliverTick();
      return;
    }
    // Marked before the lock is released, so a stop on the GUI thread
    // either sees the mark or this thread sees its Terminating.
    FState->InsideSynchronize.store(true);
    lock.unlock();
    try {
      // The timer is read on the GUI thread, where it detaches.
      TThread::Synchronize([state = FState] {
        if (state->Timer != nullptr) state->Timer->DeliverTick();
      });
    } catch (...) {
      HandleMessageException(std::current_exception()); // no GUI thread to run it
    }
    FState->InsideSynchronize.store(false);
  }

  std::shared_ptr<TKoTimerThreadState> FState;
};

TKoHiTimer::TKoHiTimer(TComponent* owner) : TKoNonVisualComponent(owner) {}

TKoHiTimer::~TKoHiTimer() {
  FOnTimer = nullptr;
  FEnabled = false;
  UpdateTimer();
}

void TKoHiTimer::SetCallBackMode(TKoCBMode value) {
  if (value == FCallBackMode) return;
  if (value == cmCallback && !KoUtils::IsWin95)
    ShowMessageBox("\"CallBacks\" are called at interrupt time !\n\rThis is currently only supported under Windows 95",
                   "TKoHiTimer");
  Rebuild([&] { FCallBackMode = value; });
}

void TKoHiTimer::SetEnabled(bool value) {
  if (value == FEnabled) return;
  Rebuild([&] { FEnabled = value; });
}

void TKoHiTimer::SetInterval(std::uint32_t value) {
  if (value == FInterval) return;
  Rebuild([&] { FInterval = value; });
}

void TKoHiTimer::SetOnTimer(TNotifyEvent value) {
  Rebuild([&] { FOnTimer = std::move(value); });
}

void TKoHiTimer::SetPriority(TThreadPriority value) {
  FPriority = value;
  // The thread takes it over before its next tick.
  if (FThreadState) FThreadState->Priority.store(value);
}

void TKoHiTimer::SetDesigning(bool value) {
  const bool leaving = ComponentState().Contains(csDesigning) && !value;
  TKoNonVisualComponent::SetDesigning(value);
  if (leaving) UpdateTimer();
}

void TKoHiTimer::DoTimer() {
  if (FOnTimer && FEnabled) FOnTimer(this);
}

void TKoHiTimer::DeliverTick() noexcept {
  try {
    DoTimer();
  } catch (...) {
    HandleMessageException(std::current_exception(), this);
  }
}

void TKoHiTimer::UpdateTimer() {
  Rebuild([] {});
}

void TKoHiTimer::Rebuild(const std::function<void()>& change) {
  if (ComponentState().Contains(csDesigning)) {
    change();
    return;
  }
  // The tick source goes first: once the multimedia timer is killed no
  // callback reads the settings, and once the thread is detached no tick
  // runs on it, so the change below races with nothing.
  StopTimer();
  StopThread();
  change();
  if (FInterval == 0 || !FEnabled || !FOnTimer) return;
  if (FCallBackMode == cmWindow) FWindowHandle = AllocateHWnd([this](TMessage& m) { WndProc(m); });
  if (FCallBackMode == cmThread) StartThread();
  StartTimer();
}

void TKoHiTimer::StopThread() {
  if (!FThreadState) return;
  std::shared_ptr<TKoTimerThreadState> state = std::move(FThreadState);
  state->Terminating.store(true);
  state->Wake.SetEvent();
  // A tick being handed to this (GUI) thread cannot finish while we wait.
  if (FWaitForTerminate && !state->InsideSynchronize.load()) state->StartedEnded.WaitFor(kThreadWaitMs);
  {
    std::lock_guard lock(state->Lock);
    state->Timer = nullptr;
  }
  FThreadRunning = false;
}

void TKoHiTimer::StopTimer() {
  if (const UINT id = FTimerID.exchange(0); id != 0) {
    timeKillEvent(id);
    timeEndPeriod(MinimumPeriod());
  }
  if (const HWND wnd = FWindowHandle.exchange(0); wnd != 0) {
    RemovePostedMessages(wnd, WM_KOHITIMER, WM_KOHITIMER);
    DeallocateHWnd(wnd);
  }
  FPendingMessages.store(0);
}

void TKoHiTimer::StartThread() {
  auto state = std::make_shared<TKoTimerThreadState>();
  state->Priority.store(FPriority);
  state->Timer = this;
  TKoTimerThread* thread = nullptr;
  try {
    thread = new TKoTimerThread(state);
  } catch (const EThread&) {
    throw EKoHiTimerError("HiTimer:\n\r" + LoadResStr(88));
  }
  FThreadState = state;
  FThreadRunning = true;
  thread->Resume();
  if (state->StartedEnded.WaitFor(kThreadWaitMs) != wrSignaled) {
    StopThread();
    throw EKoHiTimerError("HiTimer:\n\r" + LoadResStr(88));
  }
}

void TKoHiTimer::StartTimer() {
  const UINT period = MinimumPeriod();
  timeBeginPeriod(period);
  const UINT id = timeSetEvent(FInterval, 0, &TKoHiTimer::CALLBACK_TimerProc,
                               reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
  if (id == 0) {
    timeEndPeriod(period);
    StopThread();
    StopTimer();
    throw EOutOfResources(SOutOfResources);
  }
  FTimerID = id;
}

void TKoHiTimer::CALLBACK_TimerProc(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  reinterpret_cast<TKoHiTimer*>(user)->TimerTick(id);
}

void TKoHiTimer::TimerTick(UINT id) {
  switch (FCallBackMode) {
    case cmWindow:
      if (FPendingMessages.load() < kMaxPendingTicks) {
        ++FPendingMessages;
        if (!PostMessage(FWindowHandle.load(), WM_KOHITIMER, id, 0)) --FPendingMessages;
      }
      break;
    case cmCallback:
      DoTimer();
      break;
    case cmThread:
      if (FThreadState) FThreadState->Wake.SetEvent();
      break;
  }
}

void TKoHiTimer::WndProc(TMessage& message) {
  if (message.Msg != WM_KOHITIMER || message.WParam != FTimerID.load()) {
    DefWindowProc(message);
    return;
  }
  // The tick is no longer pending once it is being handled; counting it
  // down first keeps the count from going below 0 when the handler
  // rebuilds the timer (which clears the count).
  std::int32_t pending = FPendingMessages.load();
  while (pending > 0 && !FPendingMessages.compare_exchange_weak(pending, pending - 1)) {
  }
  DeliverTick();
}

namespace {

constexpr const char* ThreadPriorityNames[] = {"tpIdle",   "tpLowest",  "tpLower",       "tpNormal",
                                               "tpHigher", "tpHighest", "tpTimeCritical"};

const bool registered = [] {
  RegisterClassInfo<TKoHiTimer, TKoNonVisualComponent>("TKoHiTimer")
      .Enum("CallBackMode", &TKoHiTimer::CallBackMode, &TKoHiTimer::SetCallBackMode, KoCBModeNames, cmWindow)
      .Bool("Enabled", &TKoHiTimer::Enabled, &TKoHiTimer::SetEnabled, true)
      .Integer("Interval", &TKoHiTimer::Interval, &TKoHiTimer::SetInterval, 1000u)
      .Event("OnTimer", &TKoHiTimer::OnTimer, &TKoHiTimer::SetOnTimer)
      .Enum("Priority", &TKoHiTimer::Priority, &TKoHiTimer::SetPriority, ThreadPriorityNames, tpNormal)
      .Bool("Synchronize", &TKoHiTimer::Synchronize, &TKoHiTimer::SetSynchronize, true)
      .Bool("WaitForTerminate", &TKoHiTimer::WaitForTerminate, &TKoHiTimer::SetWaitForTerminate, false);
  return true;
}();

} // namespace
