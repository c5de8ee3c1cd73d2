#pragma once
// Synchronisation objects: recursive critical sections, events and the
// interlocked counters that threads share.

#include <atomic>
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

// Interlocked counters the units share between threads.
inline std::int32_t InterlockedIncrement(std::atomic<std::int32_t>& v) noexcept { return ++v; }
inline std::int32_t InterlockedDecrement(std::atomic<std::int32_t>& v) noexcept { return --v; }
inline std::int32_t InterlockedExchange(std::atomic<std::int32_t>& v, std::int32_t n) noexcept {
  return v.exchange(n);
}
