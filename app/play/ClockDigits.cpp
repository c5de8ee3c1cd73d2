/*
 * Holds the four hh:mm digits in an array ordered as the enum, each with its own maximum. Show
 * splits a minute of the day into the digits and Minutes joins them back. A roll steps one digit
 * and, at either end, recurses into the next more significant digit through Carry. FixHours then
 * puts right the hour of 24 to 29 such a roll can leave.
 */
#include "app/play/ClockDigits.h"

#include <optional>

namespace {

// The next more significant digit in the chain; none after the hours tens.
std::optional<TClockDigit> Carry(TClockDigit digit) {
  switch (digit) {
  case TClockDigit::MinutesUnits:
    return TClockDigit::MinutesTens;
  case TClockDigit::MinutesTens:
    return TClockDigit::HoursUnits;
  case TClockDigit::HoursUnits:
    return TClockDigit::HoursTens;
  case TClockDigit::HoursTens:
    break;
  }
  return std::nullopt;
}

} // namespace

std::int32_t TClockDigits::MaxValue(TClockDigit digit) {
  switch (digit) {
  case TClockDigit::HoursTens:
    return 2;
  case TClockDigit::MinutesTens:
    return 5;
  case TClockDigit::HoursUnits:
  case TClockDigit::MinutesUnits:
    break;
  }
  return 9;
}

void TClockDigits::SetDigit(TClockDigit digit, std::int32_t value) {
  // An out-of-range value is dropped without notice: Show(1800) gives hour 30, so hours tens
  // refuses 3 and keeps its old value, while hours units takes 0.
  if (value >= 0 && value <= MaxValue(digit)) FDigits[Index(digit)] = value;
}

void TClockDigits::Show(std::int32_t minutes) {
  const std::int32_t hours = minutes / 60;
  const std::int32_t mins = minutes % 60;
  SetDigit(TClockDigit::HoursTens, hours / 10);
  SetDigit(TClockDigit::HoursUnits, hours % 10);
  SetDigit(TClockDigit::MinutesTens, mins / 10);
  SetDigit(TClockDigit::MinutesUnits, mins % 10);
}

std::int32_t TClockDigits::Minutes() const {
  // Weights 600, 60, 10 and 1: 23:45 gives 1200 + 180 + 40 + 5 = 1425.
  return Digit(TClockDigit::HoursTens) * 600 + Digit(TClockDigit::HoursUnits) * 60 +
         Digit(TClockDigit::MinutesTens) * 10 + Digit(TClockDigit::MinutesUnits);
}

// From 09:59, rolling the minutes units forward wraps units 9, tens 5 and hours units 9 to 0, then
// raises hours tens to 1, giving 10:00. Hours tens at 2 wraps to 0 and stops there.
void TClockDigits::RollForward(TClockDigit digit) {
  std::int32_t& value = FDigits[Index(digit)];
  if (value < MaxValue(digit)) {
    ++value;
    return;
  }
  value = 0;
  if (const auto next = Carry(digit)) RollForward(*next);
}

void TClockDigits::RollBackward(TClockDigit digit) {
  std::int32_t& value = FDigits[Index(digit)];
  if (value > 0) {
    --value;
    return;
  }
  value = MaxValue(digit);
  if (const auto next = Carry(digit)) RollBackward(*next);
}

// From 00:00, rolling the minutes units back borrows all the way up to 29:59, and a false
// direction turns it into 23:59. From 23:59 forward the result is 24:00, and a true direction
// turns it into 00:00.
void TClockDigits::FixHours(bool rollingForward) {
  if (Digit(TClockDigit::HoursTens) != 2 || Digit(TClockDigit::HoursUnits) <= 3) return;
  if (rollingForward) {
    FDigits[Index(TClockDigit::HoursTens)] = 0;
    FDigits[Index(TClockDigit::HoursUnits)] = 0;
  } else {
    FDigits[Index(TClockDigit::HoursUnits)] = 3;
  }
}
