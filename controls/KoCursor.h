#pragma once
// The library's own mouse cursors: numbers 1 to 31, registered in the
// screen's cursor list as 2001 to 2031 when the application starts.

#include "platform/gui/Cursors.h"

#include <cstdint>

inline constexpr std::int32_t KoCursorCount = 31;
inline constexpr TCursor KoCursorBase = 2000;

// Library cursor n (1 to KoCursorCount), drawn anew; nullptr for any other n.
HCURSOR LoadKoCursor(std::int32_t n);

// Puts cursor n into the screen's slot KoCursorBase + n for every n. Runs by
// itself at start-up; calling it again restores slots replaced since.
void RegisterKoCursors();
