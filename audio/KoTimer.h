#pragma once
// The shared 25 ms timer service: one periodic multimedia timer for the whole
// process, on which any number of clients hang a callback, each with its own
// interval. The meters use it for their falling peak marks.
//
// The timer runs only while some client is not paused: with every client
// paused it rests (no tick wakes the process), and it starts again when a
// client is resumed or an unpaused one is added.
//
// Clients are added, paused, resumed and removed from any thread (the GUI
// thread in the program). The callbacks run on the multimedia timer thread
// while the service's list is locked, so a callback must not add or remove
// clients (that would deadlock) and must hand any drawing to the GUI thread.
// A callback may pause and resume clients, its own too; a pause or resume
// from another thread waits for a running tick, so it comes after whatever
// that tick's callbacks paused or resumed.

#include "platform/mm/MMSystem.h"

#include <cstdint>
#include <functional>

namespace KoTimer {

// A client's handle: an id that is never reused, 0 for none. A handle of a
// removed client is harmless: removing, pausing or resuming it does nothing.
using TKoTimerClient = std::uint32_t;

// Called with the client's handle and its data.
using TKoTimerCallback = std::function<void(TKoTimerClient client, std::intptr_t data)>;

// The period of the service's timer, and the shortest interval of a client.
inline constexpr std::int32_t TimerPeriod = 25;

// Registers a client called every Interval ms (at least TimerPeriod), paused
// when Paused is set. An unpaused client starts the multimedia timer when it
// rests; when it cannot be started, the result is 0 and nothing is registered.
TKoTimerClient AddTimerClient(std::int32_t interval, bool paused, TKoTimerCallback callback,
                              std::intptr_t data);
// Pauses are counted: each needs its own resume. Pausing restarts the
// interval. Pausing the last running client stops the multimedia timer; a
// client's last resume starts it again (should that fail, the client waits,
// unpaused, for the next resume or add that starts it).
void PauseTimerClient(TKoTimerClient client);
void ResumeTimerClient(TKoTimerClient client);
// Unregisters the client; when this returns its callback neither runs nor
// will run. Removing the last running client stops the multimedia timer.
void RemoveTimerClient(TKoTimerClient client);

// Whether the multimedia timer runs (it does while there are clients and
// not all of them are paused).
bool TimerRunning();
// The number of ticks the service has handled since the program started;
// it stands still while the timer rests.
std::uint32_t TickCount();

// How the service starts its multimedia timer; timeSetEvent unless replaced,
// so that a failing start can be exercised. Returns the previous one.
using TTimerStartProc = UINT (*)(UINT delayMs, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                                 UINT flags);
TTimerStartProc SetTimerStartProc(TTimerStartProc proc);

} // namespace KoTimer
