/*
 * Implements the shared routines. The microsecond clock reads the performance counter through a
 * frequency cached after its first successful read, and falls back to the multimedia millisecond
 * clock. Delay either sleeps or pumps the message loop until the time is up or
 * SetApplicationTerminating has been called. Memory blocks pair calloc with free. The rest are
 * independent integer and byte helpers.
 */
#include "audio/KoUtils.h"

#include "platform/mm/MMTimer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/Process.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace KoUtils {

// Each flag is computed once, during static initialization, from the platform's version queries.
const bool IsWin95 =
    Win32Platform() == VER_PLATFORM_WIN32_WINDOWS && Win32MajorVersion() == 4 && Win32MinorVersion() == 0;
const bool IsWin98 =
    Win32Platform() == VER_PLATFORM_WIN32_WINDOWS && Win32MajorVersion() == 4 && Win32MinorVersion() == 10;
const bool IsNT4 = Win32Platform() == VER_PLATFORM_WIN32_NT && Win32MajorVersion() >= 4;

namespace {

// Set by SetApplicationTerminating and checked before each wait in Delay's message loop.
std::atomic<bool> gApplicationTerminating{false};

// 0 until the first successful read of the counter's frequency.
std::atomic<std::int64_t> gCounterFrequency{0};

std::int64_t CounterFrequency() {
  std::int64_t frequency = gCounterFrequency.load(std::memory_order_relaxed);
  // Relaxed order is enough because only the value itself is shared; a race between threads at
  // worst repeats the query.
  if (frequency != 0) return frequency;
  // A failed or non-positive read is not cached, so the next call tries again.
  if (!QueryPerformanceFrequency(frequency) || frequency <= 0) return 0;
  // A frequency above 32 bits is stored as 1. TimeGetMicroSeconds treats anything below 2 as
  // unusable and then always uses the millisecond clock.
  if (frequency > 0xFFFFFFFFLL) frequency = 1;
  gCounterFrequency.store(frequency, std::memory_order_relaxed);
  return frequency;
}

// The folder part of a path, including its last separator; "." when there is none.
std::string FolderOf(const std::string& path) {
  // Only '/' counts as a separator; for "a/b.wav" the result is "a/".
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

} // namespace

std::int64_t CounterToMicroSeconds(std::int64_t counter, std::int64_t frequency) noexcept {
  constexpr std::int64_t kMicro = 1000000;
  // Splitting into whole seconds and a remainder keeps every product small. The remainder times
  // 10^6 stays below frequency * 10^6, which fits because the cached frequency is at most 32 bits.
  // For counter 2500000 and frequency 1000000: 2 * 1000000 + 500000 * 1000000 / 1000000 = 2500000.
  return counter / frequency * kMicro + counter % frequency * kMicro / frequency;
}

std::int64_t TimeGetMicroSeconds() {
  const std::int64_t frequency = CounterFrequency();
  std::int64_t counter = 0;
  // A frequency of 0 (unreadable) or 1 (over 32 bits), or a failed counter read, falls back to the
  // millisecond clock.
  if (frequency < 2 || !QueryPerformanceCounter(counter))
    return static_cast<std::int64_t>(timeGetTime()) * 1000;
  return CounterToMicroSeconds(counter, frequency);
}

void Delay(std::int32_t ms, bool processMessages) {
  if (ms <= 0) return;
  if (!processMessages) {
    SleepMs(static_cast<DWORD>(ms));
    return;
  }
  const DWORD start = GetTickCount();
  while (!gApplicationTerminating.load()) {
    // Unsigned difference: the tick count may wrap during the wait.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= static_cast<DWORD>(ms)) return;
    // Waits only for the remaining time; with ms 100 and 30 elapsed, it waits at most 70. A false
    // result ends the delay.
    if (!WaitMessage(static_cast<DWORD>(ms) - elapsed)) return;
    ProcessMessages();
  }
}

void SetApplicationTerminating(bool terminating) noexcept { gApplicationTerminating.store(terminating); }

std::int32_t Sign(std::int32_t n) noexcept { return (n > 0) - (n < 0); }

std::int64_t GetFileSizeByName(const std::string& name) {
  TSearchRec rec;
  const bool found = FindFirst(ExpandFileName(name), faAnyFile, rec) == 0;
  const std::int64_t size = found ? rec.Size : -1;
  // Called whether or not the search found anything.
  FindClose(rec);
  return size;
}

bool GetDiskFree(const std::string& path, std::int64_t& free, std::int64_t& total) {
  // On failure, a total of 1 keeps a free/total ratio defined (it comes out as 0).
  if (DiskFree(FolderOf(path), free, total)) return true;
  free = 0;
  total = 1;
  return false;
}

bool DiskHasSpace(const std::string& path, std::int64_t bytes) {
  std::int64_t free = 0;
  std::int64_t total = 0;
  // Also false when the disk query fails.
  return GetDiskFree(path, free, total) && free >= bytes;
}

void* GlobalAllocMem(std::size_t size) {
  // At least one byte, so that a block is never nil.
  void* p = std::calloc(size == 0 ? 1 : size, 1);
  if (p == nullptr) throw EOutOfMemory(SOutOfMemory);
  return p;
}

void GlobalFreeMem(void*& p) noexcept {
  std::free(p);
  p = nullptr;
}

void GlobalReAllocMem(void*& p, std::size_t size) {
  // Freeing first means a failed allocation throws with p already nil.
  GlobalFreeMem(p);
  p = GlobalAllocMem(size);
}

void NoOp() noexcept {}

std::int32_t ReturnZero() noexcept { return 0; }

void SwapWord(std::uint16_t& a, std::uint16_t& b) noexcept { std::swap(a, b); }

void SwapLong(std::int32_t& a, std::int32_t& b) noexcept { std::swap(a, b); }

void SwapInt(std::int32_t& a, std::int32_t& b) noexcept { std::swap(a, b); }

std::int32_t Min(std::int32_t a, std::int32_t b) noexcept { return a < b ? a : b; }

std::int32_t Max(std::int32_t a, std::int32_t b) noexcept { return a > b ? a : b; }

std::int32_t MinMax(std::int32_t x, std::int32_t lo, std::int32_t hi) noexcept {
  return x < lo ? lo : Min(x, hi);
}

std::int32_t MinMaxOrdered(std::int32_t x, std::int32_t a, std::int32_t b) noexcept {
  return a <= b ? MinMax(x, a, b) : MinMax(x, b, a);
}

bool InMinMax(std::int32_t x, std::int32_t lo, std::int32_t hi) noexcept { return lo <= x && x <= hi; }

bool InMinMaxOrdered(std::int32_t x, std::int32_t a, std::int32_t b) noexcept {
  return a <= b ? InMinMax(x, a, b) : InMinMax(x, b, a);
}

void IncLong(std::int32_t& x, std::int32_t n) noexcept {
  // The addition is done unsigned so it wraps without signed overflow; 0x7FFFFFFF + 1 gives
  // -2147483648.
  x = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(n));
}

void FillByte(void* p, std::int32_t count, std::uint8_t value) noexcept {
  if (count > 0) std::memset(p, value, static_cast<std::size_t>(count));
}

void FillLong(void* p, std::int32_t count, std::int32_t value) noexcept {
  if (count <= 0) return;
  const auto v = static_cast<std::uint32_t>(value);
  // The bytes are built low byte first, so the order does not depend on the host. For 0x11223344
  // with count 6: 44 33 22 11, then 44 44.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                 static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  auto* out = static_cast<std::uint8_t*>(p);
  for (std::int32_t i = 0; i < count / 4; ++i, out += 4) std::memcpy(out, bytes, 4);
  std::memset(out, bytes[0], static_cast<std::size_t>(count % 4));
}

void MoveMem(const void* source, void* dest, std::int32_t count) noexcept {
  if (count > 0 && source != dest) std::memmove(dest, source, static_cast<std::size_t>(count));
}

bool CompareMem(const void* p1, const void* p2, std::int32_t count) noexcept {
  // A count of 0 or below compares equal without touching either pointer.
  return count <= 0 || std::memcmp(p1, p2, static_cast<std::size_t>(count)) == 0;
}

} // namespace KoUtils
