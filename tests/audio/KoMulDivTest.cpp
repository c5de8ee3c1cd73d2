/*
 * Tests for the KoMulDiv helpers. MulDivRound rounds a half away from zero, while MulDiv32 and
 * MulDiv64 truncate toward zero. A zero divisor raises EDivByZero, and a quotient outside the
 * result type raises EIntOverflow. MulDiv64 must keep the full product even past 2^64. Sar is
 * checked on a negative value with shift counts of 1 and 33.
 */
#include "audio/KoMulDiv.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

using namespace KoMulDiv;

TEST(KoMulDiv, RoundingAndTruncation) {
  // 7 * 1 / 2 is 3.5, which rounds to 4 here and to -4 for -7, while the truncating MulDiv32 gives
  // 3 and -3.
  EXPECT_EQ(MulDivRound(7, 1, 2), 4);
  EXPECT_EQ(MulDivRound(-7, 1, 2), -4);
  EXPECT_EQ(MulDiv32(7, 1, 2), 3);
  EXPECT_EQ(MulDiv32(-7, 1, 2), -3);
  EXPECT_EQ(MulDivRound(44100, 176400, 44100), 176400);
  // The product passes 32 bits but the quotient fits.
  EXPECT_EQ(MulDiv32(1000000, 1000000, 1000000), 1000000);
  // 2^40 * 1000 / 2^20 = 2^20 * 1000 = 1048576000.
  EXPECT_EQ(MulDiv64(INT64_C(1) << 40, 1000, 1 << 20), INT64_C(1048576000));
  EXPECT_EQ(MulDiv64(INT64_C(3000000000000), 3, 9), INT64_C(1000000000000));
  EXPECT_EQ(Sar(-8, 1), -4);
  // A shift count of 33 is expected to act like 1.
  EXPECT_EQ(Sar(-8, 33), -4);
}

TEST(KoMulDiv, DivisionByZeroAndOverflowRaise) {
  EXPECT_THROW(MulDiv32(1, 1, 0), EDivByZero);
  EXPECT_THROW(MulDivRound(1, 1, 0), EDivByZero);
  EXPECT_THROW(MulDiv64(1, 1, 0), EDivByZero);
  EXPECT_THROW(MulDiv32(INT32_MAX, 4, 2), EIntOverflow);
  // INT32_MIN / -1 is 2^31, one past INT32_MAX.
  EXPECT_THROW(MulDivRound(INT32_MIN, 1, -1), EIntOverflow);
  EXPECT_THROW(MulDiv64(INT64_MAX, 4, 2), EIntOverflow);
  EXPECT_THROW(MulDiv64(INT64_MIN, -1, 1), EIntOverflow);
}

// Products beyond 2^64 keep every bit: a rounded product would be off by
// one or more in the quotient.
TEST(KoMulDiv, MulDiv64IsExactAtTheEdgesOfTheRange) {
  const struct {
    std::int64_t A, B, C, Expected;
  } cases[] = {
      {INT64_MAX, 3, 3, INT64_MAX},
      {INT64_MIN, 3, 3, INT64_MIN},
      {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
      {INT64_MIN, -1, -1, INT64_MIN},
      {INT64_MAX - 1, INT64_MAX, INT64_MAX - 1, INT64_MAX},
      {INT64_C(3037000499), INT64_C(3037000499), 1, INT64_C(9223372030926249001)},
      {-7, 1, 2, -3},
      {7, -1, 2, -3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MulDiv64(c.A, c.B, c.C), c.Expected) << c.A << " * " << c.B << " / " << c.C;
}
