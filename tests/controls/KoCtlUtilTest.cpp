/*
 * Tests KoUtils::ClientToClient, which moves a point from one control's client coordinates into
 * another's, and RoundEven, which turns a long double into a 32-bit integer.
 */
#include "controls/KoCtlUtil.h"

#include "platform/gui/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The first argument is the control the result is measured in, and the second is the one the point
// starts in. Both controls lie on the form, so the form's own position cancels out: (0,0) in b, at
// (30,40), is (25,33) in a, at (5,7). A null target returns the point unchanged.
TEST(KoCtlUtilTest, ClientToClientGoesThroughTheScreen) {
  auto form =
      controltest::MakeForm("object TForm\n  Left = 50\n  Top = 60\n  Width = 200\n  Height = 150\nend\n");
  auto* a = new TGraphicControl(form.get());
  a->SetParent(form.get());
  a->SetBounds(5, 7, 20, 20);
  auto* b = new TGraphicControl(form.get());
  b->SetParent(form.get());
  b->SetBounds(30, 40, 20, 20);
  EXPECT_EQ(KoUtils::ClientToClient(b, a, Point(1, 2)), Point(1 + 5 - 30, 2 + 7 - 40));
  EXPECT_EQ(KoUtils::ClientToClient(a, b, Point(0, 0)), Point(25, 33));
  EXPECT_EQ(KoUtils::ClientToClient(form.get(), a, Point(3, 3)), Point(8, 10));
  EXPECT_EQ(KoUtils::ClientToClient(nullptr, a, Point(3, 4)), Point(3, 4));
}

// Halves go to the even neighbour; what lies beyond 32 bits is held at the
// ends rather than converted (which would be undefined).
TEST(KoCtlUtilTest, RoundEvenRoundsHalvesToEvenWithinThirtyTwoBits) {
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
  struct TCase {
    long double Value;
    std::int32_t Rounded;
  };
  for (const TCase& c : {TCase{0.5L, 0}, TCase{1.5L, 2}, TCase{2.5L, 2}, TCase{-0.5L, 0}, TCase{-1.5L, -2},
                         TCase{2.49L, 2}, TCase{-2.51L, -3}, TCase{1e12L, hi}, TCase{-1e12L, lo}})
    EXPECT_EQ(RoundEven(c.Value), c.Rounded) << static_cast<double>(c.Value);
}

} // namespace
