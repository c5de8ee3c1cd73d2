#pragma once
// Test support: while it lives, the shared 25 ms timer service starts on a
// timer that never fires, so that a test steps the displays' peak fall
// itself and no real tick can step it meanwhile.

#include "audio/KoTimer.h"
#include "platform/mm/MMTimer.h"

class TStillTimer {
public:
  TStillTimer() : FOld(KoTimer::SetTimerStartProc(Start)) {}
  ~TStillTimer() { KoTimer::SetTimerStartProc(FOld); }

private:
  static UINT Start(UINT, UINT, LPTIMECALLBACK, DWORD_PTR, UINT) {
    return timeSetEvent(1000000, 0, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}, 0, TIME_ONESHOT);
  }
  KoTimer::TTimerStartProc FOld;
};

