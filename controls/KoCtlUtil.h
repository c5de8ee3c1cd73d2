#pragma once
// The control routines of the library's shared utilities: points between
// two controls' client areas, the height a window's caption adds, the
// store-if-changed step of the controls' property setters, and the rounding
// of positions to pixels and back.

#include "platform/gui/Controls.h"

#include <cstdint>

// Nearest integer, halves to the even neighbour, held within the 32-bit
// range.
std::int32_t RoundEven(long double value);

namespace KoUtils {

// point, given in source's client coordinates, in target's (through the
// screen); unchanged when either control is missing.
TPoint ClientToClient(const TControl* target, const TControl* source, TPoint point);

// The caption height plus the sizing frame above and below it, in the
// metrics of the classic desktop the program's look follows.
std::int32_t GetCaptionHeight();

// Writes value into field; true when that changed it (the setter then
// repaints or notifies).
template <class T>
bool StoreChanged(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}

} // namespace KoUtils
