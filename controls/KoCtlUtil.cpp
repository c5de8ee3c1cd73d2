#include "controls/KoCtlUtil.h"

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
