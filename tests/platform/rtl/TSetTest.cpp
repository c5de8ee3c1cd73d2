/*
 * Checks TSet over a three-value enum: + forms a union, - a difference, * an intersection, <=
 * tests for a subset, and chained Exclude calls empty the set.
 */
#include "platform/rtl/TSet.h"

#include <gtest/gtest.h>

namespace {
enum TFruit : std::uint8_t { frApple, frPear, frPlum };
}

TEST(TSet, OperationsFollowSetAlgebra) {
  TSet<TFruit> a{frApple, frPlum};
  EXPECT_TRUE(a.Contains(frApple));
  EXPECT_FALSE(a.Contains(frPear));
  EXPECT_EQ((a + TSet<TFruit>{frPear}).Mask(), 0b111u);
  EXPECT_EQ((a - TSet<TFruit>{frApple}), TSet<TFruit>{frPlum});
  EXPECT_EQ((a * TSet<TFruit>{frPlum, frPear}), TSet<TFruit>{frPlum});
  EXPECT_TRUE(TSet<TFruit>{frPlum} <= a);
  EXPECT_FALSE(a <= TSet<TFruit>{frPlum});
  a.Exclude(frApple).Exclude(frPlum);
  EXPECT_TRUE(a.Empty());
}
