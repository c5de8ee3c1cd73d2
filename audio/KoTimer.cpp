#include "audio/KoTimer.h"

#include "platform/mm/MMTimer.h"
#include "platform/rtl/SyncObjs.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace KoTimer {

namespace {

struct TClientRec {
  std::int32_t Interval = TimerPeriod;
  std::intptr_t Data = 0;
  TKoTimerCallback Callback;
  std::int32_t PauseCount = 0;
  std::int32_t Elapsed = 0;
  std::unique_ptr<TClientRec> Next; // registration order
  TKoTimerClient Id = 0;
};

using TClientLink = std::unique_ptr<TClientRec>;

// Frees a list link by link, so a long one cannot exhaust the stack.
void FreeList(TClientLink head) {
  while (head) head = std::move(head->Next);
}

class TTimerService {
public:
  TKoTimerClient Add(std::int32_t interval, bool paused, TKoTimerCallback callback, std::intptr_t data);
  void Pause(TKoTimerClient client);
  void Resume(TKoTimerClient client);
  void Remove(TKoTimerClient client);
  void Shutdown();
  void Tick(UINT timerId);
  bool Running() const;
  std::uint32_t Ticks() const { return FTicks.load(); }
  TTimerStartProc SetStartProc(TTimerStartProc proc);

private:
  TClientLink* Link(TKoTimerClient client);
  TClientRec* Find(TKoTimerClient client);
  bool StartTimer();
  UINT TimerToStop();
  static void StopTimer(UINT timerId);

  // Guards the list, the count of running clients and the timer's id; the
  // tick holds it while it calls the clients. Recursive, so that a callback
  // may pause and resume clients. The timer is started under it but killed
  // after it is released: killing waits for a running tick, which takes it.
  TCriticalSection FLock;
  TClientLink FHead;
  std::int32_t FRunning = 0; // clients not paused; the timer runs while there are any
  std::atomic<UINT> FTimerId{0}; // read without a lock by Running
  std::uint64_t FLastId = 0;
  TTimerStartProc FStartProc = timeSetEvent;
  std::atomic<std::int32_t> FBusy{0};
  std::atomic<std::uint32_t> FTicks{0};
};

// Never freed: at exit the timer is stopped and the clients are freed, and
// removals from other static objects after that stay harmless.
TTimerService& Service() {
  static TTimerService* const service = [] {
    auto* created = new TTimerService;
    std::atexit([] { Service().Shutdown(); });
    return created;
  }();
  return *service;
}

void TimerProc(UINT timerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  reinterpret_cast<TTimerService*>(user)->Tick(timerId);
}

TClientLink* TTimerService::Link(TKoTimerClient client) {
  for (TClientLink* link = &FHead; *link; link = &(*link)->Next)
    if ((*link)->Id == client) return link;
  return nullptr;
}

TClientRec* TTimerService::Find(TKoTimerClient client) {
  TClientLink* link = Link(client);
  return link ? link->get() : nullptr;
}

// Under the lock, while the timer is stopped.
bool TTimerService::StartTimer() {
  timeBeginPeriod(TimerPeriod);
  const UINT timerId = FStartProc(TimerPeriod, 0, TimerProc, reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
  if (timerId == 0) {
    timeEndPeriod(TimerPeriod);
    return false;
  }
  FTimerId = timerId;
  return true;
}

// Under the lock: the timer's id, taken for StopTimer once the lock is
// released, when no running client is left; 0 otherwise.
UINT TTimerService::TimerToStop() { return FRunning == 0 ? FTimerId.exchange(0) : 0; }

void TTimerService::StopTimer(UINT timerId) {
  if (timerId == 0) return;
  // On the timer's own thread (a callback pausing the last running client)
  // this returns at once; the tick then calls no one, all being paused.
  timeKillEvent(timerId);
  timeEndPeriod(TimerPeriod);
}

TKoTimerClient TTimerService::Add(std::int32_t interval, bool paused, TKoTimerCallback callback,
                                  std::intptr_t data) {
  // Made before the timer starts, so that nothing can fail once it runs.
  auto rec = std::make_unique<TClientRec>();
  rec->Interval = std::max(interval, TimerPeriod);
  rec->Data = data;
  rec->Callback = std::move(callback);
  rec->PauseCount = paused ? 1 : 0;
  std::lock_guard lock(FLock);
  if (FLastId >= std::numeric_limits<TKoTimerClient>::max()) return 0;
  if (!paused && FTimerId.load() == 0 && !StartTimer()) return 0;
  const auto id = static_cast<TKoTimerClient>(FLastId + 1);
  rec->Id = id;
  TClientLink* tail = &FHead;
  while (*tail) tail = &(*tail)->Next;
  *tail = std::move(rec);
  if (!paused) ++FRunning;
  FLastId = id;
  return id;
}

void TTimerService::Pause(TKoTimerClient client) {
  UINT stopping = 0;
  {
    std::lock_guard lock(FLock);
    TClientRec* rec = Find(client);
    if (rec == nullptr) return;
    rec->Elapsed = 0;
    if (rec->PauseCount++ == 0) {
      --FRunning;
      stopping = TimerToStop();
    }
  }
  StopTimer(stopping);
}

void TTimerService::Resume(TKoTimerClient client) {
  std::lock_guard lock(FLock);
  TClientRec* rec = Find(client);
  if (rec == nullptr || rec->PauseCount == 0 || --rec->PauseCount > 0) return;
  ++FRunning;
  // A failed start leaves the client waiting for the next resume or add that starts the timer.
  if (FTimerId.load() == 0) StartTimer();
}

void TTimerService::Remove(TKoTimerClient client) {
  TClientLink removed;
  UINT stopping = 0;
  {
    // Waits for a running tick, so the client's callback is not running.
    std::lock_guard lock(FLock);
    TClientLink* link = Link(client);
    if (link == nullptr) return;
    removed = std::move(*link);
    *link = std::move(removed->Next);
    if (removed->PauseCount == 0) {
      --FRunning;
      stopping = TimerToStop();
    }
  }
  StopTimer(stopping);
}

void TTimerService::Shutdown() {
  TClientLink list;
  UINT stopping = 0;
  {
    std::lock_guard lock(FLock);
    list = std::move(FHead);
    FRunning = 0;
    stopping = TimerToStop();
  }
  StopTimer(stopping);
  FreeList(std::move(list));
}

void TTimerService::Tick(UINT timerId) {
  struct TBusyScope {
    std::atomic<std::int32_t>& Busy;
    ~TBusyScope() { --Busy; }
  } busy{FBusy};
  // A tick that finds the previous one still running is dropped, not queued.
  if (++FBusy != 1) return;
  std::lock_guard lock(FLock);
  // The last tick of a timer stopped meanwhile (its kill waits for it) is not counted.
  if (timerId != FTimerId.load()) return;
  ++FTicks;
  for (TClientRec* rec = FHead.get(); rec; rec = rec->Next.get()) {
    if (rec->PauseCount > 0) continue;
    // 64-bit, so that an interval near 2^31 cannot wrap.
    const std::int64_t elapsed = std::int64_t{rec->Elapsed} + TimerPeriod;
    if (elapsed < rec->Interval) {
      rec->Elapsed = static_cast<std::int32_t>(elapsed);
      continue;
    }
    rec->Elapsed = 0;
    if (rec->Callback) rec->Callback(rec->Id, rec->Data);
  }
}

bool TTimerService::Running() const { return FTimerId.load() != 0; }

TTimerStartProc TTimerService::SetStartProc(TTimerStartProc proc) {
  std::lock_guard lock(FLock);
  return std::exchange(FStartProc, proc ? proc : timeSetEvent);
}

} // namespace

TKoTimerClient AddTimerClient(std::int32_t interval, bool paused, TKoTimerCallback callback,
                              std::intptr_t data) {
  return Service().Add(interval, paused, std::move(callback), data);
}

void PauseTimerClient(TKoTimerClient client) {
  if (client != 0) Service().Pause(client);
}

void ResumeTimerClient(TKoTimerClient client) {
  if (client != 0) Service().Resume(client);
}

void RemoveTimerClient(TKoTimerClient client) {
  if (client != 0) Service().Remove(client);
}

bool TimerRunning() { return Service().Running(); }

std::uint32_t TickCount() { return Service().Ticks(); }

TTimerStartProc SetTimerStartProc(TTimerStartProc proc) { return Service().SetStartProc(proc); }

} // namespace KoTimer
