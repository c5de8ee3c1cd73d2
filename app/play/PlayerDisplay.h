#pragma once
// The arithmetic of the player's displays: the five sections of the track
// bar, the LED time digits, the time shown for a position, and the scroll
// of a title label wider than its panel. The form sets the controls from
// these; nothing here touches one.

#include <array>
#include <cstdint>
#include <optional>

// One section of the track bar, in pixels from the bar's left.
struct TTrackBarSection {
  std::int32_t Left = 0;
  std::int32_t Width = 0;
  friend bool operator==(const TTrackBarSection&, const TTrackBarSection&) = default;
};

// TB1 to TB5 (index 0 to 4): the skipped front, the fade-in, the played
// background, the fade-out and the skipped end.
using TTrackBarSections = std::array<TTrackBarSection, 5>;

struct TTrackBarPresets {
  std::int32_t StartPos = 0;
  std::int32_t FadeInLength = 0;
  std::int32_t EndPos = 0;
  std::int32_t FadeOutLength = 0;
};

// The sections for a bar width pixels wide over a track length ms long;
// none for a length of 0 or less (the bar stays as it is). Each is a
// time's share of the width, truncated; the products are 64-bit, so long
// tracks are drawn as short ones are. A section would be less than 0 wide
// only while a held set button's fade is still below the latency: it is 0.
std::optional<TTrackBarSections> TrackBarSections(std::int32_t width, std::int32_t length,
                                                  const TTrackBarPresets& presets);

// The LED time display.
struct TTimeDigits {
  std::int32_t MinutesTens = 0; // mmhLED
  std::int32_t Minutes = 0;     // mmlLED
  std::int32_t SecondsTens = 0; // sshLED
  std::int32_t Seconds = 0;     // sslLED
  bool Minus = false;           // MinusLED: the time counts down
  friend bool operator==(const TTimeDigits&, const TTimeDigits&) = default;
};

// The digits of seconds (mm:ss, minutes modulo 60); a time below 0, the
// last moments of a count down, shows 00:00.
TTimeDigits TrackTimeDigits(std::int32_t seconds, bool countUp);

// The seconds shown for a position in a track length ms long: elapsed when
// counting up, else the whole seconds left, less one.
std::int32_t TrackTimeShown(std::int32_t position, std::int32_t length, bool countUp);

// The scroll of one title label wider than its panel: it moves one pixel a
// tick towards one end, rests ScrollRestTicks there, and turns back.
inline constexpr std::int32_t ScrollRestTicks = 20;

class TTitleScroll {
public:
  // One tick: the label's new left. A label no wider than its panel stays.
  std::int32_t Step(std::int32_t labelLeft, std::int32_t labelWidth, std::int32_t panelWidth);
  bool ScrollLeft() const { return FScrollLeft; }
  std::int32_t ScrollPause() const { return FScrollPause; }

private:
  bool FScrollLeft = true;
  std::int32_t FScrollPause = 0;
};
