#pragma once
// The control routines of the library's shared utilities: points between
// two controls' client areas and the height a window's caption adds.

#include "platform/gui/Controls.h"

#include <cstdint>

namespace KoUtils {

// point, given in source's client coordinates, in target's (through the
// screen); unchanged when either control is missing.
TPoint ClientToClient(const TControl* target, const TControl* source, TPoint point);

// The caption height plus the sizing frame above and below it, in the
// metrics of the classic desktop the program's look follows.
std::int32_t GetCaptionHeight();

} // namespace KoUtils
