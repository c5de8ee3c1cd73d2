#pragma once
// Synchronisation objects: recursive critical sections, events, the wake
// signal of a thread that sleeps often and the interlocked counters that
// threads share.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A recursive lock. Usable with std::lock_guard / std::unique_lock.
class TCriticalSection {
public:
  void Enter() { FMutex.lock(); }
  void Leave() { FMutex.unlock(); }
  bool TryEnter() { return FMutex.try_lock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

private:
  std::recursive_mutex FMutex;
};

enum TWaitResult : std::uint8_t { wrSignaled, wrTimeout, wrAbandoned, wrError };

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

// An event with manual or automatic reset. An auto-reset event releases one
// waiter per SetEvent and resets itself; a manual-reset event stays set
// until ResetEvent.
class TEvent {
public:
  explicit TEvent(bool manualReset = false, bool initialState = false)
      : FManualReset(manualReset), FSignaled(initialState) {}
  void SetEvent();
  void ResetEvent();
  // Waits up to timeoutMs (INFINITE for no limit).
  TWaitResult WaitFor(std::uint32_t timeoutMs = INFINITE);
  bool IsSet() const;

private:
  const bool FManualReset;
  mutable std::mutex FMutex;
  std::condition_variable FCond;
  bool FSignaled;
};

// Wakes a thread that sleeps with its own lock released, for threads that
// sleep and wake many times a second. Unlike a condition variable, a wake
// costs a system call only while the thread sleeps, and the sleeper takes
// its lock again as an uncontended lock: after a condition variable's wait
// the lock counts as contended, so its next release is a system call too.
//
// The sleeper takes a ticket while it holds its lock and finds nothing to
// do, releases the lock and sleeps on the ticket; any Wake after the ticket
// was taken ends the sleep, even one that comes before the sleep begins.
// Like a condition variable's wait, a sleep may end early: the sleeper
// looks again under its lock.
class TWakeSignal {
public:
  using TClock = std::chrono::steady_clock;

  std::uint32_t Ticket() const { return FCount.load(); }
  // Whether a Wake came after the ticket was taken.
  bool Woken(std::uint32_t ticket) const { return FCount.load() != ticket; }
  void Wait(std::uint32_t ticket) { WaitUntil(ticket, TClock::time_point::max()); }
  // Also ends once deadline has passed. Returns Woken(ticket).
  bool WaitUntil(std::uint32_t ticket, TClock::time_point deadline);
  void Wake();

private:
  // The word the sleeper sleeps on: each Wake changes it.
  std::atomic<std::uint32_t> FCount{0};
  std::atomic<std::int32_t> FSleepers{0};
};

// Interlocked counters the units share between threads.
inline std::int32_t InterlockedIncrement(std::atomic<std::int32_t>& v) noexcept { return ++v; }
inline std::int32_t InterlockedDecrement(std::atomic<std::int32_t>& v) noexcept { return --v; }
inline std::int32_t InterlockedExchange(std::atomic<std::int32_t>& v, std::int32_t n) noexcept {
  return v.exchange(n);
}
