#pragma once
// Shared free routines of the audio library: the microsecond clock, memory
// blocks, operating-system flags, a delay that keeps the message loop
// running, disk space, and small integer and memory routines.

#include <cstddef>
#include <cstdint>
#include <string>

namespace KoUtils {

// Read by the wave-out device, the high-resolution timer and the start-up:
// this platform reads as the NT family.
extern const bool IsWin95;
extern const bool IsWin98;
extern const bool IsNT4;

// A 64-bit microsecond count from the performance counter; the millisecond
// clock * 1000 while the counter's frequency is unknown or below 2.
std::int64_t TimeGetMicroSeconds();
// counter * 1000000 / frequency without overflow, truncated; the frequency
// must be above 0.
std::int64_t CounterToMicroSeconds(std::int64_t counter, std::int64_t frequency) noexcept;

// Waits ms milliseconds. With processMessages the calling (GUI) thread keeps
// handling its messages meanwhile; the wait ends early once the application
// is terminating. Nothing happens for ms <= 0.
void Delay(std::int32_t ms, bool processMessages);
// Marks the application as being destroyed, so that a Delay in progress
// stops waiting.
void SetApplicationTerminating(bool terminating) noexcept;

std::int32_t Sign(std::int32_t n) noexcept;

// The size recorded by a directory search for the expanded name, -1 when the
// search finds nothing.
std::int64_t GetFileSizeByName(const std::string& name);
// Free (available to this user) and total bytes of the file system holding
// the folder of path. False with free 0 and total 1 when that fails, e.g.
// because the folder does not exist.
bool GetDiskFree(const std::string& path, std::int64_t& free, std::int64_t& total);
bool DiskHasSpace(const std::string& path, std::int64_t bytes);

// A zero-filled block; raises EOutOfMemory when none is left.
void* GlobalAllocMem(std::size_t size);
// Frees a block from GlobalAllocMem and sets p to nil; nil is ignored.
void GlobalFreeMem(void*& p) noexcept;
// Frees p and allocates a new zero-filled block: the contents are not kept.
void GlobalReAllocMem(void*& p, std::size_t size);

// Typed forms for blocks held through a typed pointer (e.g. a wave format).
template <class T> void GlobalFreeMem(T*& p) noexcept {
  void* block = p;
  GlobalFreeMem(block);
  p = nullptr;
}
template <class T> void GlobalReAllocMem(T*& p, std::size_t size) {
  void* block = p;
  p = nullptr;
  GlobalReAllocMem(block, size);
  p = static_cast<T*>(block);
}

void NoOp() noexcept;
std::int32_t ReturnZero() noexcept;
void SwapWord(std::uint16_t& a, std::uint16_t& b) noexcept;
void SwapLong(std::int32_t& a, std::int32_t& b) noexcept;
void SwapInt(std::int32_t& a, std::int32_t& b) noexcept;
std::int32_t Min(std::int32_t a, std::int32_t b) noexcept;
std::int32_t Max(std::int32_t a, std::int32_t b) noexcept;
// lo when x < lo, else the smaller of x and hi: crossed bounds give lo.
std::int32_t MinMax(std::int32_t x, std::int32_t lo, std::int32_t hi) noexcept;
// x clamped between a and b, whichever of them is larger.
std::int32_t MinMaxOrdered(std::int32_t x, std::int32_t a, std::int32_t b) noexcept;
bool InMinMax(std::int32_t x, std::int32_t lo, std::int32_t hi) noexcept;
bool InMinMaxOrdered(std::int32_t x, std::int32_t a, std::int32_t b) noexcept;
// x := x + n, wrapping around like the processor.
void IncLong(std::int32_t& x, std::int32_t n) noexcept;
// count bytes of value.
void FillByte(void* p, std::int32_t count, std::uint8_t value) noexcept;
// count div 4 copies of the 32-bit value (little-endian), then count mod 4
// bytes of its low byte.
void FillLong(void* p, std::int32_t count, std::int32_t value) noexcept;
// Copies count bytes; overlapping blocks are safe.
void MoveMem(const void* source, void* dest, std::int32_t count) noexcept;
// True when the count bytes are equal.
bool CompareMem(const void* p1, const void* p2, std::int32_t count) noexcept;

} // namespace KoUtils
