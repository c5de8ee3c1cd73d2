/*
 * Google Test checks for the KoUtils helpers: the Windows-family flags, counter-to-microsecond
 * conversion, Delay and its handling of the Qt message loop, file size and free-space queries,
 * zero-filled global memory blocks, and the small integer, fill, move and compare routines. The
 * Delay tests queue a zero-time QTimer and use whether it ran to tell if Delay pumped messages.
 * Any timer still queued is drained before its lambda's local goes out of scope.
 */
#include "audio/KoUtils.h"
#include "platform/rtl/Exceptions.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using namespace KoUtils;
using std::chrono::milliseconds;

namespace {

// Truncates to whole milliseconds, which is why the Delay checks allow one millisecond less than
// the requested time.
std::int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

TEST(KoUtils, TheSystemReadsAsTheNTFamily) {
  EXPECT_FALSE(IsWin95);
  EXPECT_FALSE(IsWin98);
  EXPECT_TRUE(IsNT4);
}

TEST(KoUtils, CounterToMicroSecondsNeverOverflows) {
  struct Case {
    std::int64_t counter, frequency, expected;
  };
  // Each result is truncated rather than rounded: 10 counts at 3 Hz is 3.3333333 s, giving 3333333
  // µs, not 3333334. The last two cases show the conversion still works at the int64 maximum.
  const std::vector<Case> cases = {
      {0, 1000000000, 0},
      {1999, 1000, 1999000},
      {10, 3, 3333333},
      {123456789, 1000000, 123456789},
      // Three hours of a nanosecond counter: the plain product would pass 2^63.
      {INT64_C(10800000000000), 1000000000, INT64_C(10800000000)},
      {std::numeric_limits<std::int64_t>::max(), 1000000000, INT64_C(9223372036854775)},
      {std::numeric_limits<std::int64_t>::max(), 4294967295, INT64_C(2147483648499999)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CounterToMicroSeconds(c.counter, c.frequency), c.expected) << c.counter << " / " << c.frequency;
}

TEST(KoUtils, TimeGetMicroSecondsFollowsTheClock) {
  const std::int64_t first = TimeGetMicroSeconds();
  std::this_thread::sleep_for(milliseconds(20));
  const std::int64_t second = TimeGetMicroSeconds();
  // Accepts 19 ms rather than 20 to leave a millisecond of slack between the two clocks.
  EXPECT_GE(second - first, 19000);
}

TEST(KoUtils, DelayOfNothingReturnsWithoutHandlingMessages) {
  bool ran = false;
  QTimer::singleShot(0, [&ran] { ran = true; });
  // A zero or negative delay returns at once without touching the event queue, so the timer must
  // still be pending afterwards.
  Delay(0, true);
  Delay(-5, true);
  EXPECT_FALSE(ran);
  // Drains the pending timer here because its lambda writes to ran by reference.
  testsupport::PumpUntil([&ran] { return ran; });
}

TEST(KoUtils, DelayKeepsTheMessageLoopRunning) {
  bool ran = false;
  QTimer::singleShot(0, [&ran] { ran = true; });
  const auto start = std::chrono::steady_clock::now();
  // Passing true pumps messages while waiting, so the zero-time timer fires inside the delay.
  Delay(50, true);
  EXPECT_TRUE(ran);
  EXPECT_GE(ElapsedMs(start), 49);
}

TEST(KoUtils, DelayWithoutMessagesOnlySleeps) {
  bool ran = false;
  QTimer::singleShot(0, [&ran] { ran = true; });
  const auto start = std::chrono::steady_clock::now();
  // Passing false only sleeps, so the timer stays queued until the pump below.
  Delay(30, false);
  EXPECT_GE(ElapsedMs(start), 29);
  EXPECT_FALSE(ran);
  testsupport::PumpUntil([&ran] { return ran; });
}

TEST(KoUtils, DelayEndsWhenTheApplicationIsTerminating) {
  // A message handler starts the shut-down in the middle of a long delay.
  QTimer::singleShot(10, [] { SetApplicationTerminating(true); });
  const auto start = std::chrono::steady_clock::now();
  Delay(60000, true);
  // Cleared again so that later Delay calls are not ended at once.
  SetApplicationTerminating(false);
  EXPECT_LT(ElapsedMs(start), 30000);
}

TEST(KoUtils, GetFileSizeByName) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("track.mp3"), std::string(1234, 'x'));
  EXPECT_EQ(GetFileSizeByName(dir.File("track.mp3")), 1234);
  EXPECT_EQ(GetFileSizeByName(dir.File("missing.mp3")), -1);
}

TEST(KoUtils, GetDiskFreeAndDiskHasSpace) {
  testsupport::TempDir dir;
  std::int64_t free = -1, total = -1;
  // The file does not need to exist; the query succeeds while its folder does.
  EXPECT_TRUE(GetDiskFree(dir.File("file-to-come.wav"), free, total));
  EXPECT_GT(total, 0);
  EXPECT_GE(free, 0);
  EXPECT_LE(free, total);
  EXPECT_TRUE(DiskHasSpace(dir.File("x"), 0));
  EXPECT_FALSE(DiskHasSpace(dir.File("x"), std::numeric_limits<std::int64_t>::max()));

  const std::string missing = dir.File("no-such-folder/file.wav");
  // On failure the outputs are set to free 0 and total 1, and DiskHasSpace reports no room even
  // for zero bytes.
  EXPECT_FALSE(GetDiskFree(missing, free, total));
  EXPECT_EQ(free, 0);
  EXPECT_EQ(total, 1);
  EXPECT_FALSE(DiskHasSpace(missing, 0));
}

TEST(KoUtils, GlobalMemoryBlocksAreZeroFilled) {
  void* p = GlobalAllocMem(64);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, std::vector<char>(64).data(), 64), 0);
  std::memset(p, 0x5A, 64);
  // GlobalReAllocMem takes the pointer by reference and updates it. The check below expects all
  // 128 bytes zeroed, including the 64 just set to 0x5A.
  GlobalReAllocMem(p, 128);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, std::vector<char>(128).data(), 128), 0);
  GlobalFreeMem(p);
  // GlobalFreeMem sets the pointer to null, which makes the second call a no-op.
  EXPECT_EQ(p, nullptr);
  GlobalFreeMem(p); // nil is ignored

  auto* words = static_cast<std::int32_t*>(GlobalAllocMem(0));
  EXPECT_NE(words, nullptr);
  GlobalFreeMem(words);
  EXPECT_EQ(words, nullptr);
}

// The sanitizers' allocators stop the program instead of failing.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(KoUtils, GlobalAllocMemRaisesWhenMemoryRunsOut) {
  EXPECT_THROW(GlobalAllocMem(std::numeric_limits<std::size_t>::max() / 2), EOutOfMemory);
  void* p = GlobalAllocMem(16);
  EXPECT_THROW(GlobalReAllocMem(p, std::numeric_limits<std::size_t>::max() / 2), EOutOfMemory);
  // A failed reallocation still releases the old block and nulls the pointer.
  EXPECT_EQ(p, nullptr); // the old block is gone either way
}
#endif

TEST(KoUtils, IntegerRoutines) {
  struct Case {
    const char* what;
    std::int32_t got, expected;
  };
  const std::vector<Case> cases = {
      {"Sign -", Sign(-7), -1},
      {"Sign 0", Sign(0), 0},
      {"Sign +", Sign(42), 1},
      {"Min", Min(-3, 2), -3},
      {"Max", Max(-3, 2), 2},
      {"ReturnZero", ReturnZero(), 0},
      {"MinMax below", MinMax(-1, 0, 10), 0},
      {"MinMax above", MinMax(11, 0, 10), 10},
      {"MinMax inside", MinMax(5, 0, 10), 5},
      {"MinMax crossed bounds: lo wins", MinMax(5, 10, 1), 10},
      {"MinMaxOrdered crossed bounds", MinMaxOrdered(5, 10, 1), 5},
      {"MinMaxOrdered above", MinMaxOrdered(12, 10, 1), 10},
      {"MinMaxOrdered below", MinMaxOrdered(0, 10, 1), 1},
      {"InMinMax edge", InMinMax(10, 0, 10), 1},
      {"InMinMax crossed", InMinMax(5, 10, 1), 0},
      {"InMinMaxOrdered crossed", InMinMaxOrdered(5, 10, 1), 1},
      {"InMinMaxOrdered edge", InMinMaxOrdered(1, 10, 1), 1},
      {"InMinMaxOrdered outside", InMinMaxOrdered(11, 10, 1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

  // IncLong wraps around rather than saturating: max + 1 becomes min.
  std::int32_t x = std::numeric_limits<std::int32_t>::max();
  IncLong(x, 1);
  EXPECT_EQ(x, std::numeric_limits<std::int32_t>::min());
  std::uint16_t a = 1, b = 2;
  SwapWord(a, b);
  // Encodes both swapped values in one number: a=2, b=1 gives 21.
  EXPECT_EQ(a * 10 + b, 21);
  std::int32_t c = -1, d = 7;
  SwapLong(c, d);
  // Swapping a variable with itself leaves it unchanged.
  SwapInt(c, c);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(d, -1);
  NoOp();
}

TEST(KoUtils, FillRoutinesWriteExactlyCountBytes) {
  std::vector<std::uint8_t> buffer(10, 0xEE);
  FillLong(buffer.data(), 6, 0x12345678);
  // Whole longs are written little-endian, and the two tail bytes get only the low byte 0x78, not
  // the next bytes of the pattern.
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12, 0x78, 0x78, 0xEE, 0xEE, 0xEE, 0xEE}));
  FillByte(buffer.data(), 7, 0x01);
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 1, 1, 0xEE, 0xEE, 0xEE}));
  // A zero or negative count writes nothing.
  FillLong(buffer.data(), 0, -1);
  FillByte(buffer.data(), -3, 0);
  EXPECT_EQ(buffer[0], 1);
}

TEST(KoUtils, MoveMemHandlesOverlapAndCompareMemComparesCountBytes) {
  std::vector<std::uint8_t> up = {1, 2, 3, 4, 5, 6, 7, 8};
  // The source comes first and the destination second. Overlap is handled as by memmove: 1..5 land
  // in slots 2..6.
  MoveMem(up.data(), up.data() + 2, 5);
  EXPECT_EQ(up, (std::vector<std::uint8_t>{1, 2, 1, 2, 3, 4, 5, 8}));
  std::vector<std::uint8_t> down = {1, 2, 3, 4, 5, 6, 7, 8};
  MoveMem(down.data() + 2, down.data(), 5);
  EXPECT_EQ(down, (std::vector<std::uint8_t>{3, 4, 5, 6, 7, 6, 7, 8}));
  MoveMem(down.data(), down.data(), 8);
  MoveMem(up.data(), down.data(), 0);
  EXPECT_EQ(down[0], 3);

  // After the move, bytes 0..1 and 2..3 both hold 1,2. A zero count compares as equal.
  EXPECT_TRUE(CompareMem(up.data(), up.data() + 2, 2));
  EXPECT_TRUE(CompareMem("abcx", "abcy", 3));
  EXPECT_FALSE(CompareMem("abcx", "abcy", 4));
  EXPECT_TRUE(CompareMem("a", "b", 0));
}
