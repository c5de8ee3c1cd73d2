#include "platform/mm/MMTimer.h"

#include "platform/rtl/Threads.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

inline constexpr UINT kPeriodMin = 1;
inline constexpr UINT kPeriodMax = 1000000;

struct TTimerEntry {
  LPTIMECALLBACK Callback = nullptr;
  DWORD_PTR User = 0;
  bool Periodic = false;
  TClock::duration Period{};
  TClock::time_point Due{};
};

// The first due time after now on the grid due + k * period, so that a late
// thread or an overrunning callback skips periods instead of bursting.
TClock::time_point NextDue(TClock::time_point due, TClock::duration period, TClock::time_point now) {
  due += period;
  if (due <= now) due += ((now - due) / period + 1) * period;
  return due;
}

class TTimerService {
public:
  UINT Add(UINT delayMs, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic);
  MMRESULT Kill(UINT id);
  void Shutdown();

private:
  void Run();
  std::map<UINT, TTimerEntry>::iterator Earliest();
  void Fire(std::unique_lock<std::mutex>& lock, UINT id);

  std::mutex FLock;
  std::condition_variable FWake; // the service thread waits here for the next due time
  std::condition_variable FIdle; // killers wait here for a running callback to end
  std::map<UINT, TTimerEntry> FTimers;
  std::thread FThread;
  std::thread::id FThreadId; // kept after shutdown, so a callback still running then is recognised
  std::uint64_t FLastId = 0;
  UINT FRunning = 0; // the timer whose callback runs now, 0 for none
  bool FStopping = false;
};

// Never freed: static objects may still kill their timers after the thread
// has been stopped at exit, which then only forgets them.
TTimerService& Service() {
  static TTimerService* const service = [] {
    auto* created = new TTimerService;
    std::atexit([] { Service().Shutdown(); });
    return created;
  }();
  return *service;
}

UINT TTimerService::Add(UINT delayMs, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic) {
  std::lock_guard lock(FLock);
  if (FStopping || FLastId >= std::numeric_limits<UINT>::max()) return 0;
  TTimerEntry entry;
  entry.Callback = callback;
  entry.User = user;
  entry.Periodic = periodic;
  entry.Period = std::chrono::milliseconds(delayMs);
  entry.Due = TClock::now() + entry.Period;
  const UINT id = static_cast<UINT>(FLastId + 1);
  FTimers.emplace(id, entry);
  if (!FThread.joinable()) {
    try {
      FThread = std::thread([this] { Run(); });
      FThreadId = FThread.get_id();
    } catch (...) {
      FTimers.erase(id);
      throw;
    }
  }
  FLastId = id;
  FWake.notify_one();
  return id;
}

MMRESULT TTimerService::Kill(UINT id) {
  std::unique_lock lock(FLock);
  const auto it = FTimers.find(id);
  if (it == FTimers.end()) return MMSYSERR_INVALPARAM;
  FTimers.erase(it);
  // On the service thread the running callback is the caller itself (or
  // another timer's), so waiting would never end.
  if (std::this_thread::get_id() != FThreadId) FIdle.wait(lock, [&] { return FRunning != id; });
  return TIMERR_NOERROR;
}

void TTimerService::Shutdown() {
  std::thread thread;
  {
    std::lock_guard lock(FLock);
    FStopping = true;
    thread = std::move(FThread);
  }
  FWake.notify_all();
  if (!thread.joinable()) return;
  // Exiting from inside a callback: the thread cannot wait for itself.
  if (thread.get_id() == std::this_thread::get_id()) thread.detach();
  else thread.join();
}

std::map<UINT, TTimerEntry>::iterator TTimerService::Earliest() {
  auto best = FTimers.end();
  for (auto it = FTimers.begin(); it != FTimers.end(); ++it)
    if (best == FTimers.end() || it->second.Due < best->second.Due) best = it;
  return best;
}

void TTimerService::Run() {
  // Named, so that profilers and /proc tell it from the other threads.
  NameCurrentThread("mm timer");
  std::unique_lock lock(FLock);
  while (!FStopping) {
    const auto next = Earliest();
    if (next == FTimers.end()) {
      FWake.wait(lock);
      continue;
    }
    // A copy: the entry may be killed while the lock is released.
    const TClock::time_point due = next->second.Due;
    if (TClock::now() < due) FWake.wait_until(lock, due);
    else Fire(lock, next->first);
  }
}

void TTimerService::Fire(std::unique_lock<std::mutex>& lock, UINT id) {
  const TTimerEntry entry = FTimers.at(id);
  FRunning = id;
  lock.unlock();
  try {
    entry.Callback(id, 0, entry.User, 0, 0);
  } catch (...) {
    // The thread is shared by every timer of the process; one faulty
    // callback must not end the others.
  }
  lock.lock();
  FRunning = 0;
  // The callback may have killed its timer (or any other) and started new ones.
  const auto it = FTimers.find(id);
  if (it != FTimers.end()) {
    if (entry.Periodic) it->second.Due = NextDue(entry.Due, entry.Period, TClock::now());
    else FTimers.erase(it);
  }
  FIdle.notify_all();
}

} // namespace

DWORD timeGetTime() noexcept {
  const auto now = TClock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

DWORD GetTickCount() noexcept { return timeGetTime(); }

bool QueryPerformanceCounter(std::int64_t& count) noexcept {
  count = std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch()).count();
  return true;
}

bool QueryPerformanceFrequency(std::int64_t& frequency) noexcept {
  frequency = 1000000000;
  return true;
}

void SleepMs(DWORD ms) {
  if (ms == 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size) noexcept {
  if (caps == nullptr || size != sizeof(TIMECAPS)) return TIMERR_STRUCT;
  caps->wPeriodMin = kPeriodMin;
  caps->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) noexcept {
  return period < kPeriodMin || period > kPeriodMax ? TIMERR_NOCANDO : TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) noexcept { return timeBeginPeriod(period); }

UINT timeSetEvent(UINT delayMs, UINT /*resolution*/, LPTIMECALLBACK callback, DWORD_PTR user,
                  UINT flags) noexcept {
  if (delayMs < kPeriodMin || delayMs > kPeriodMax || callback == nullptr) return 0;
  try {
    return Service().Add(delayMs, callback, user, (flags & TIME_PERIODIC) != 0);
  } catch (...) {
    return 0; // no memory or no thread
  }
}

MMRESULT timeKillEvent(UINT id) noexcept {
  try {
    return Service().Kill(id);
  } catch (...) {
    return MMSYSERR_ERROR; // the lock failed
  }
}
