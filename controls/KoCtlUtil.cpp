#include "controls/KoCtlUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::int32_t RoundEven(long double value) {
  constexpr long double lo = std::numeric_limits<std::int32_t>::min();
  constexpr long double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(std::nearbyint(value), lo, hi));
}

namespace KoUtils {

namespace {

// Classic desktop metrics at 96 dpi: caption bar (with its border line) and
// the sizing frame of a window.
constexpr std::int32_t CaptionMetric = 19;
constexpr std::int32_t FrameMetric = 4;

} // namespace

TPoint ClientToClient(const TControl* target, const TControl* source, TPoint point) {
  if (!target || !source) return point;
  return target->ScreenToClient(source->ClientToScreen(point));
}

std::int32_t GetCaptionHeight() { return CaptionMetric + 2 * FrameMetric; }

} // namespace KoUtils
