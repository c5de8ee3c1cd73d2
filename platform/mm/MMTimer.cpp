#include "platform/mm/MMTimer.h"

#include "platform/rtl/Threads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/timerfd.h>
#include <unistd.h>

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

// The kernel timer the service thread sleeps on. Setting it while the
// thread sleeps moves the thread's wake-up without waking it, so starting or
// killing a timer that is not due first costs the thread nothing.
class TWakeTimer {
public:
  TWakeTimer() : FFd(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) {
    if (FFd < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
  }
  // Never closed: a kill after the service has stopped may still set it.
  TWakeTimer(const TWakeTimer&) = delete;
  TWakeTimer& operator=(const TWakeTimer&) = delete;

  // Wakes the sleeper at due (at once when it has passed); the steady clock
  // is CLOCK_MONOTONIC. A set that changes nothing is skipped.
  void Set(TClock::time_point due) {
    if (due == FSet) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
    // At least 1 ns: a zero time would switch the timer off.
    const std::int64_t at = std::max<std::int64_t>(ns, 1);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(at / 1000000000);
    spec.it_value.tv_nsec = static_cast<long>(at % 1000000000);
    timerfd_settime(FFd, TFD_TIMER_ABSTIME, &spec, nullptr);
    FSet = due;
  }
  void Off() {
    if (FSet == TClock::time_point::max()) return;
    const itimerspec spec{};
    timerfd_settime(FFd, 0, &spec, nullptr);
    FSet = TClock::time_point::max();
  }
  // Sleeps until the time set passes (or a signal comes).
  void Sleep() const {
    std::uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t got = read(FFd, &expirations, sizeof expirations);
  }

private:
  int FFd;
  TClock::time_point FSet = TClock::time_point::max(); // max: off
};

class TTimerService {
public:
  UINT Add(UINT delayMs, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic);
  MMRESULT Kill(UINT id);
  void Shutdown();

private:
  void Run();
  std::map<UINT, TTimerEntry>::iterator Earliest();
  void SetWake();
  void Fire(std::unique_lock<std::mutex>& lock, UINT id);

  std::mutex FLock;
  std::unique_ptr<TWakeTimer> FWake; // made with the thread; set under the lock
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
      if (!FWake) FWake = std::make_unique<TWakeTimer>();
      FThread = std::thread([this] { Run(); });
      FThreadId = FThread.get_id();
    } catch (...) {
      FTimers.erase(id);
      throw;
    }
  }
  FLastId = id;
  SetWake();
  return id;
}

MMRESULT TTimerService::Kill(UINT id) {
  std::unique_lock lock(FLock);
  const auto it = FTimers.find(id);
  if (it == FTimers.end()) return MMSYSERR_INVALPARAM;
  FTimers.erase(it);
  SetWake();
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
    // Wakes the thread now, to see the stop.
    if (FWake) FWake->Set(TClock::time_point{});
  }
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

// Under the lock: the thread's wake-up at the earliest due time, none without timers.
void TTimerService::SetWake() {
  if (FStopping || !FWake) return;
  const auto next = Earliest();
  if (next == FTimers.end()) FWake->Off();
  else FWake->Set(next->second.Due);
}

void TTimerService::Run() {
  // Named, so that profilers and /proc tell it from the other threads.
  NameCurrentThread("mm timer");
  std::unique_lock lock(FLock);
  while (!FStopping) {
    const auto next = Earliest();
    if (next != FTimers.end() && TClock::now() >= next->second.Due) {
      Fire(lock, next->first);
      continue;
    }
    SetWake();
    // Starts and kills meanwhile set the wake-up anew without waking this thread.
    lock.unlock();
    FWake->Sleep();
    lock.lock();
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
