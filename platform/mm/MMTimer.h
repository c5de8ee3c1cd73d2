#pragma once
// Clocks and multimedia timers.
//
// All timers of the process are served by one thread, started on first use
// and stopped at process exit. Callbacks of different timers run one after
// another on that thread. A periodic timer keeps a fixed rate: when a
// callback overruns or the thread is late, the missed periods are skipped,
// never called back-to-back. The thread sleeps until the first timer is due;
// starting or killing a timer moves that wake-up without waking the thread.

#include "platform/mm/MMSystem.h"

#include <cstdint>

// Milliseconds since an arbitrary start, wrapping at 2^32 like the platform's.
DWORD timeGetTime() noexcept;
// The same clock as timeGetTime.
DWORD GetTickCount() noexcept;
// A nanosecond counter; always succeeds.
bool QueryPerformanceCounter(std::int64_t& count) noexcept;
// The counter's frequency, 1 000 000 000.
bool QueryPerformanceFrequency(std::int64_t& frequency) noexcept;
// Sleeps the calling thread; 0 only yields.
void SleepMs(DWORD ms);

// Periods from 1 ms to 1 000 000 ms; TIMERR_STRUCT for a null record or a wrong size.
MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size) noexcept;
// The clock's resolution is fixed, so these only check the period
// (TIMERR_NOCANDO outside the range timeGetDevCaps reports).
MMRESULT timeBeginPeriod(UINT period) noexcept;
MMRESULT timeEndPeriod(UINT period) noexcept;

// Starts a timer that calls callback after delayMs, once (TIME_ONESHOT) or
// every delayMs (TIME_PERIODIC); the resolution is ignored. Returns the
// timer's id, which is never 0 and never reused, or 0 when the delay is 0 or
// above 1 000 000 ms, the callback is null, or the service cannot run.
UINT timeSetEvent(UINT delayMs, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                  UINT flags) noexcept;
// Stops a timer: MMSYSERR_INVALPARAM for an id that is unknown, already
// killed or a one-shot that has fired. When it returns, no callback of the
// timer runs or will run -- except when it is called on the service thread
// (from a callback), where it returns at once and the timer never fires again.
MMRESULT timeKillEvent(UINT id) noexcept;
