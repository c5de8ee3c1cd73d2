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
  void Tick();
  bool Running() const;
  std::uint32_t Ticks() const { return FTicks.load(); }
  TTimerStartProc SetStartProc(TTimerStartProc proc);

private:
  TClientLink* Link(TKoTimerClient client);
  TClientRec* Find(TKoTimerClient client);
  void StopTimer(UINT timerId);

  // Serialises starting and stopping the multimedia timer. The tick never
  // takes it, so the timer can be killed (which waits for a running tick)
  // while it is held.
  std::mutex FControl;
  // Guards the list; held by the tick while it calls the clients.
  TCriticalSection FLock;
  TClientLink FHead;
  std::int32_t FCount = 0;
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

void TimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  reinterpret_cast<TTimerService*>(user)->Tick();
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

TKoTimerClient TTimerService::Add(std::int32_t interval, bool paused, TKoTimerCallback callback,
                                  std::intptr_t data) {
  std::lock_guard control(FControl);
  if (FLastId >= std::numeric_limits<TKoTimerClient>::max()) return 0;
  // Made before the timer starts, so that nothing can fail once it runs.
  auto rec = std::make_unique<TClientRec>();
  rec->Interval = std::max(interval, TimerPeriod);
  rec->Data = data;
  rec->Callback = std::move(callback);
  rec->PauseCount = paused ? 1 : 0;
  rec->Id = static_cast<TKoTimerClient>(FLastId + 1);
  if (FCount == 0) {
    timeBeginPeriod(TimerPeriod);
    const UINT timerId =
        FStartProc(TimerPeriod, 0, TimerProc, reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
    if (timerId == 0) {
      timeEndPeriod(TimerPeriod);
      return 0;
    }
    FTimerId = timerId;
  }
  const TKoTimerClient id = rec->Id;
  {
    std::lock_guard lock(FLock);
    TClientLink* tail = &FHead;
    while (*tail) tail = &(*tail)->Next;
    *tail = std::move(rec);
    ++FCount;
  }
  FLastId = id;
  return id;
}

void TTimerService::Pause(TKoTimerClient client) {
  std::lock_guard lock(FLock);
  if (TClientRec* rec = Find(client)) {
    ++rec->PauseCount;
    rec->Elapsed = 0;
  }
}

void TTimerService::Resume(TKoTimerClient client) {
  std::lock_guard lock(FLock);
  if (TClientRec* rec = Find(client); rec && rec->PauseCount > 0) --rec->PauseCount;
}

void TTimerService::Remove(TKoTimerClient client) {
  std::lock_guard control(FControl);
  TClientLink removed;
  UINT stopping = 0;
  {
    // Waits for a running tick, so the client's callback is not running.
    std::lock_guard lock(FLock);
    TClientLink* link = Link(client);
    if (link == nullptr) return;
    removed = std::move(*link);
    *link = std::move(removed->Next);
    if (--FCount == 0) stopping = FTimerId.exchange(0);
  }
  // Killing waits for a tick that started meanwhile; that tick takes the
  // list lock, so the lock must be released first.
  if (stopping != 0) StopTimer(stopping);
}

void TTimerService::Shutdown() {
  std::lock_guard control(FControl);
  TClientLink list;
  UINT stopping = 0;
  {
    std::lock_guard lock(FLock);
    list = std::move(FHead);
    FCount = 0;
    stopping = FTimerId.exchange(0);
  }
  if (stopping != 0) StopTimer(stopping);
  FreeList(std::move(list));
}

void TTimerService::StopTimer(UINT timerId) {
  timeKillEvent(timerId);
  timeEndPeriod(TimerPeriod);
}

void TTimerService::Tick() {
  struct TBusyScope {
    std::atomic<std::int32_t>& Busy;
    ~TBusyScope() { --Busy; }
  } busy{FBusy};
  // A tick that finds the previous one still running is dropped, not queued.
  if (++FBusy != 1) return;
  std::lock_guard lock(FLock);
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
  std::lock_guard control(FControl);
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
