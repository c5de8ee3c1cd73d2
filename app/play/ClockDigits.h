#pragma once
// The LED clock's four digits, hh:mm, as the time-settings panel changes
// them with the mouse. The digits are chained, each to the next more
// significant one: minutes units → minutes tens (0 to 5) → hours units →
// hours tens (0 to 2), so rolling one past its end carries into the next
// (or borrows from it). The hours tens carries nowhere. A roll can leave
// an hour of 24 to 29, which FixHours puts right.
//
// GUI thread only.

#include <array>
#include <cstdint>

enum class TClockDigit : std::uint8_t { HoursTens, HoursUnits, MinutesTens, MinutesUnits };

class TClockDigits {
public:
  std::int32_t Digit(TClockDigit digit) const { return FDigits[Index(digit)]; }
  // The highest value of a digit; all start at 0.
  static std::int32_t MaxValue(TClockDigit digit);

  // Shows a minute of the day as hh:mm. A digit the minute would put
  // outside its range keeps its value, as the LED digit refuses it.
  void Show(std::int32_t minutes);
  // The minute of the day the digits show.
  std::int32_t Minutes() const;

  // One up; past the maximum to 0, carrying into the next digit.
  void RollForward(TClockDigit digit);
  // One down; below 0 to the maximum, borrowing from the next digit.
  void RollBackward(TClockDigit digit);
  // An hour above 23 left by a roll: rolling forward it becomes 00 (23:xx
  // went on to 00:xx), rolling back 23 (00:xx went back to 23:xx).
  void FixHours(bool rollingForward);

private:
  static constexpr std::size_t Index(TClockDigit digit) { return static_cast<std::size_t>(digit); }
  void SetDigit(TClockDigit digit, std::int32_t value);

  std::array<std::int32_t, 4> FDigits{};
};
