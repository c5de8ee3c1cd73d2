#include "platform/rtl/SyncObjs.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the wake signal's count must be usable as a futex word");

// The steady clock is CLOCK_MONOTONIC, the clock an absolute futex wait
// without FUTEX_CLOCK_REALTIME measures against.
timespec MonotonicTime(TWakeSignal::TClock::time_point at) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000);
  t.tv_nsec = static_cast<long>(ns % 1000000000);
  return t;
}

int* FutexWord(std::atomic<std::uint32_t>& count) { return reinterpret_cast<int*>(&count); }

} // namespace

bool TWakeSignal::WaitUntil(std::uint32_t ticket, TClock::time_point deadline) {
  // Counted before the count is looked at, and the count changed before the
  // sleepers are: a Wake either sees this sleeper or this sleeper sees it.
  FSleepers.fetch_add(1);
  if (FCount.load() == ticket) {
    const bool forever = deadline == TClock::time_point::max();
    const timespec at = MonotonicTime(forever ? TClock::time_point() : deadline);
    // The kernel sleeps only while the word still holds ticket.
    syscall(SYS_futex, FutexWord(FCount), FUTEX_WAIT_BITSET_PRIVATE, static_cast<int>(ticket),
            forever ? nullptr : &at, nullptr, FUTEX_BITSET_MATCH_ANY);
  }
  FSleepers.fetch_sub(1);
  return Woken(ticket);
}

void TWakeSignal::Wake() {
  FCount.fetch_add(1);
  if (FSleepers.load() > 0) syscall(SYS_futex, FutexWord(FCount), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void TEvent::SetEvent() {
  {
    std::lock_guard lock(FMutex);
    FSignaled = true;
  }
  if (FManualReset) FCond.notify_all();
  else FCond.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard lock(FMutex);
  FSignaled = false;
}

bool TEvent::IsSet() const {
  std::lock_guard lock(FMutex);
  return FSignaled;
}

TWaitResult TEvent::WaitFor(std::uint32_t timeoutMs) {
  std::unique_lock lock(FMutex);
  const auto ready = [this] { return FSignaled; };
  if (timeoutMs == INFINITE) {
    FCond.wait(lock, ready);
  } else if (!FCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
    return wrTimeout;
  }
  if (!FManualReset) FSignaled = false;
  return wrSignaled;
}
