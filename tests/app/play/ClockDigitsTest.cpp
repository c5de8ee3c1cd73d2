// The clock's four digits: a minute shown as hh:mm and read back, and the
// mouse's rolls with their carry along the chain and the hour put right.

#include "app/play/ClockDigits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using enum TClockDigit;

// Minute of the day: At(7, 5) is 425.
constexpr std::int32_t At(std::int32_t hours, std::int32_t minutes) { return hours * 60 + minutes; }

// Reads the four digits as "hh:mm" straight from Digit, so a digit that refused a value shows what
// it kept.
std::string Shown(const TClockDigits& d) {
  return std::to_string(d.Digit(HoursTens)) + std::to_string(d.Digit(HoursUnits)) + ":" +
         std::to_string(d.Digit(MinutesTens)) + std::to_string(d.Digit(MinutesUnits));
}

TEST(ClockDigitsTest, AMinuteShowsAsHoursAndMinutesAndReadsBack) {
  struct {
    std::int32_t Minutes;
    const char* Shown;
  } const cases[] = {{0, "00:00"}, {5, "00:05"}, {At(7, 5), "07:05"}, {At(12, 34), "12:34"}, {At(23, 59), "23:59"}};
  for (const auto& c : cases) {
    TClockDigits digits;
    // Showing 18:48 first puts other values in the digits, so each case checks that Show rewrites
    // them and that Minutes reads the new minute back.
    digits.Show(At(18, 48));
    digits.Show(c.Minutes);
    EXPECT_EQ(Shown(digits), c.Shown);
    EXPECT_EQ(digits.Minutes(), c.Minutes);
  }
}

TEST(ClockDigitsTest, ADigitOutOfItsRangeKeepsItsValue) {
  // A minute from a settings file beyond the day: the hours tens refuses 5.
  TClockDigits digits;
  // At(50, 0) is 3000 minutes. The hours tens keeps the 1 left by 12:34, and the other three
  // digits take 0, giving "10:00".
  digits.Show(At(12, 34));
  digits.Show(At(50, 0));
  EXPECT_EQ(Shown(digits), "10:00");
}

// FixHours runs after each roll, with the roll's direction, and puts the hour right. Minutes units
// forward at 12:59 carries through the minutes tens into the hours units, giving 13:00. The hours
// tens rolls from 2 to 0 without a carry, so 23:00 becomes 03:00. At 14:00 the tens rolls from 1
// to 2, making 24:00, and forward gives 00:00. At 04:00 it rolls back from 0 to 2, making 24:00,
// and backward gives 23:00.
TEST(ClockDigitsTest, RollsCarryAlongTheChainAndKeepTheHourBelow24) {
  struct {
    const char* Label;
    std::int32_t From;
    TClockDigit Digit;
    bool Forward;
    const char* Shown;
  } const cases[] = {
      {"hours units forward at 23", At(23, 45), HoursUnits, true, "00:45"},
      {"hours units back at 00", At(0, 45), HoursUnits, false, "23:45"},
      {"minutes units forward at 23:59", At(23, 59), MinutesUnits, true, "00:00"},
      {"minutes units back at 00:00", At(0, 0), MinutesUnits, false, "23:59"},
      {"minutes units forward at 12:59", At(12, 59), MinutesUnits, true, "13:00"},
      {"minutes tens forward at 12:50", At(12, 50), MinutesTens, true, "13:00"},
      {"minutes tens back at 13:05", At(13, 5), MinutesTens, false, "12:55"},
      {"minutes units back at 10:00", At(10, 0), MinutesUnits, false, "09:59"},
      {"hours units forward at 19", At(19, 30), HoursUnits, true, "20:30"},
      {"hours units back at 20", At(20, 30), HoursUnits, false, "19:30"},
      {"hours tens forward at 2x carries nowhere", At(23, 0), HoursTens, true, "03:00"},
      {"hours tens forward to 24", At(14, 0), HoursTens, true, "00:00"},
      {"hours tens back to 24", At(4, 0), HoursTens, false, "23:00"},
      {"minutes units forward in the day", At(8, 41), MinutesUnits, true, "08:42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    TClockDigits digits;
    digits.Show(c.From);
    if (c.Forward) {
      digits.RollForward(c.Digit);
    } else {
      digits.RollBackward(c.Digit);
    }
    digits.FixHours(c.Forward);
    EXPECT_EQ(Shown(digits), c.Shown);
  }
}

} // namespace
