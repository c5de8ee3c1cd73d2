#pragma once
// Clocks and multimedia timers.

#include "platform/mm/MMSystem.h"

// Milliseconds since an arbitrary start, wrapping at 2^32 like the platform's.
DWORD timeGetTime() noexcept;
