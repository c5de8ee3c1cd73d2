/*
 * Tests the KoMath long double helpers in three table-driven groups. Results inside each
 * function's domain are compared with expected values, and Floor is checked for rounding toward
 * minus infinity into a 64-bit integer. Arguments outside the domain must raise one of three
 * exception classes. Each case carries a label that is streamed into its failure message, so a
 * failing row can be identified.
 */
#include "audio/KoMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace KoMath;

TEST(KoMath, ValuesInsideTheDomain) {
  // One row per call: the call is evaluated while the table is built, so got already holds the
  // result.
  struct Case {
    const char* what;
    long double got;
    long double expected;
  };
  // The FMod rows show that the result takes the sign of x and ignores the sign of y: -7 mod 3
  // gives -1, and 7 mod -3 gives 1.
  const std::vector<Case> cases = {
      {"MaxFloat", MaxFloat(-2.5L, -3.0L), -2.5L},
      {"MinMaxFloat below", MinMaxFloat(-1.0L, 0.0L, 10.0L), 0.0L},
      {"MinMaxFloat at lo", MinMaxFloat(0.0L, 0.0L, 10.0L), 0.0L},
      {"MinMaxFloat at hi", MinMaxFloat(10.0L, 0.0L, 10.0L), 10.0L},
      {"MinMaxFloat above", MinMaxFloat(11.0L, 0.0L, 10.0L), 10.0L},
      {"MinMaxFloat inside", MinMaxFloat(4.5L, 0.0L, 10.0L), 4.5L},
      {"FMod", FMod(7.5L, 2.0L), 1.5L},
      {"FMod keeps the sign of x", FMod(-7.0L, 3.0L), -1.0L},
      {"FMod negative y", FMod(7.0L, -3.0L), 1.0L},
      {"Ln", Ln(std::numbers::e_v<long double>), 1.0L},
      {"Log2", Log2(8.0L), 3.0L},
      {"Log2 below 1", Log2(0.25L), -2.0L},
      {"Log10", Log10(1000.0L), 3.0L},
      {"Power", Power(2.0L, 10.0L), 1024.0L},
      {"Power root", Power(9.0L, 0.5L), 3.0L},
      {"Power negative exponent", Power(4.0L, -1.0L), 0.25L},
  };
  // Both sides are narrowed to double for EXPECT_NEAR, and the 1e-12 tolerance is absolute, which
  // suits these results of small magnitude.
  for (const Case& c : cases)
    EXPECT_NEAR(static_cast<double>(c.got), static_cast<double>(c.expected), 1e-12) << c.what;
}

TEST(KoMath, FloorRoundsTowardMinusInfinity) {
  // Edge rows: -0.0 floors to 0, a tiny negative -1e-30 still floors to -1, and 3e15 + 0.5 checks
  // that a large value keeps its half fraction only until it is dropped.
  const std::vector<std::pair<long double, std::int64_t>> cases = {{1.9L, 1},
                                                                   {-1.5L, -2},
                                                                   {-2.0L, -2},
                                                                   {-0.0L, 0},
                                                                   {-1e-30L, -1},
                                                                   {0.5L, 0},
                                                                   {3e15L + 0.5L, 3000000000000000}};
  // x is streamed as a double so gtest can print which input failed.
  for (const auto& [x, expected] : cases) EXPECT_EQ(Floor(x), expected) << static_cast<double>(x);
}

TEST(KoMath, ArgumentsOutsideTheDomainRaise) {
  // Names the exception class each row expects, matched against the catch clause that fires.
  enum TFault { fInvalid, fZeroDivide, fOverflow };
  struct Case {
    const char* what;
    std::function<void()> call;
    TFault fault;
  };
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  // Zero arguments raise a zero divide and negative ones an invalid operation. FMod(1, 0) counts
  // as a zero divide, but 0 by 0 counts as invalid. Floor(1e30) is invalid because the result does
  // not fit 64 bits.
  const std::vector<Case> cases = {
      {"Log2(0)", [] { Log2(0.0L); }, fZeroDivide},
      {"Ln(0)", [] { Ln(0.0L); }, fZeroDivide},
      {"Log10(0)", [] { Log10(0.0L); }, fZeroDivide},
      {"Log2(-1)", [] { Log2(-1.0L); }, fInvalid},
      {"Log10(-5)", [] { Log10(-5.0L); }, fInvalid},
      {"FMod(1, 0)", [] { FMod(1.0L, 0.0L); }, fZeroDivide},
      {"FMod(0, 0)", [] { FMod(0.0L, 0.0L); }, fInvalid},
      {"FMod quotient overflow", [] { FMod(1e4000L, 1e-4000L); }, fOverflow},
      {"Power(0, 2)", [] { Power(0.0L, 2.0L); }, fZeroDivide},
      {"Power(-8, 1/3)", [] { Power(-8.0L, 1.0L / 3.0L); }, fInvalid},
      {"Power(10, 1e6)", [] { Power(10.0L, 1e6L); }, fOverflow},
      {"Floor(1e30)", [] { Floor(1e30L); }, fInvalid},
      {"Floor(NaN)", [nan] { Floor(nan); }, fInvalid},
  };
  // Each call must throw; returning normally is a failure. An exception of any other type is
  // caught by none of the three clauses, leaves the loop and ends the test.
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << " raised nothing";
    } catch (const EInvalidOp&) {
      EXPECT_EQ(c.fault, fInvalid) << c.what;
    } catch (const EZeroDivide&) {
      EXPECT_EQ(c.fault, fZeroDivide) << c.what;
    } catch (const EOverflow&) {
      EXPECT_EQ(c.fault, fOverflow) << c.what;
    }
  }
}
