#include "platform/mm/MMTimer.h"

#include <gtest/gtest.h>

TEST(MMTimer, TimeGetTimeAdvances) {
  const DWORD a = timeGetTime();
  const DWORD b = timeGetTime();
  EXPECT_LE(a, b);
}
