/*
 * Computes, from plain numbers, what the player's displays show: the track bar's section
 * positions, the LED digits, the seconds shown and a scrolling title's left edge. TTitleScroll
 * alone keeps state between calls (its direction and the rest ticks left), so each label needs its
 * own object, stepped once per tick.
 */
#include "app/play/PlayerDisplay.h"

#include "app/play/PlayerControl.h"

#include <algorithm>
#include <limits>

namespace {

// width × ms div length, truncated, held to 32 bits. The product needs 64:
// at 700 pixels a 32-bit one overflows past 51 minutes.
std::int32_t Share(std::int32_t width, std::int32_t ms, std::int32_t length) {
  // The caller guarantees length above 0. For example, 700 pixels × PlayerLatency 1050 div 210000
  // ms gives 3.5, which truncates to 3.
  const std::int64_t share = static_cast<std::int64_t>(width) * ms / length;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(share, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::int32_t NotNegative(std::int32_t width) { return std::max(width, 0); }

} // namespace

std::optional<TTrackBarSections> TrackBarSections(std::int32_t width, std::int32_t length,
                                                  const TTrackBarPresets& presets) {
  if (length <= 0) return std::nullopt;
  TTrackBarSections s;
  auto& [tb1, tb2, tb3, tb4, tb5] = s;
  // The latency allowance is the bar's left margin.
  tb1.Left = Share(width, PlayerLatency, length);
  tb3.Left = tb1.Left;
  tb3.Width = NotNegative(width - tb3.Left);
  // The section widths are clamped but the left edges are not, so a large preset can still push a
  // left edge past the bar's width.
  tb1.Width = NotNegative(Share(width, presets.StartPos, length));
  tb2.Left = tb1.Left + tb1.Width;
  tb2.Width = NotNegative(Share(width, presets.FadeInLength, length));
  // EndPos is measured from the track's start, so the latency margin is added to it just as tb2's
  // left includes tb1's.
  tb4.Left = Share(width, presets.EndPos, length) + tb1.Left;
  tb4.Width = NotNegative(Share(width, presets.FadeOutLength, length));
  tb5.Left = tb4.Left + tb4.Width;
  tb5.Width = NotNegative(width - tb5.Left);
  return s;
}

TTimeDigits TrackTimeDigits(std::int32_t seconds, bool countUp) {
  const std::int32_t s = std::max(seconds, 0);
  TTimeDigits d;
  d.Seconds = s % 10;
  d.SecondsTens = s / 10 % 6;
  d.Minutes = s / 60 % 10;
  // 754 s gives 1, 2, 3 and 4, that is 12:34; at 3600 s the minutes wrap to 00.
  d.MinutesTens = s / 600 % 6;
  d.Minus = !countUp;
  return d;
}

std::int32_t TrackTimeShown(std::int32_t position, std::int32_t length, bool countUp) {
  if (countUp) return position / 1000;
  // For a 180000 ms track at position 0 this shows 179; at 179500 it shows -1, which
  // TrackTimeDigits displays as 00:00.
  return (length - position) / 1000 - 1;
}

std::int32_t TTitleScroll::Step(std::int32_t labelLeft, std::int32_t labelWidth, std::int32_t panelWidth) {
  if (labelWidth <= panelWidth) return labelLeft;
  if (FScrollPause > 0) {
    --FScrollPause;
    return labelLeft;
  }
  if (FScrollLeft) {
    // The right end is in view: rest, then turn back.
    if (panelWidth - labelWidth >= labelLeft) {
      FScrollLeft = false;
      FScrollPause = ScrollRestTicks;
      return labelLeft;
    }
    return labelLeft - 1;
  }
  // While moving right, the label stops once its left edge is back at 0 or beyond.
  if (labelLeft >= 0) {
    FScrollLeft = true;
    FScrollPause = ScrollRestTicks;
    return labelLeft;
  }
  return labelLeft + 1;
}
