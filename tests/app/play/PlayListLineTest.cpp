// The texts of playlist lines and statistics: artist choice, duration,
// line numbers, total time and the now-playing count.

#include "app/play/PlayListLine.h"

#include "app/library/LibraryView.h"
#include "PlayListFixture.h"

#include <gtest/gtest.h>

namespace {

using testplay::Record;

// Only an empty or blank-only track artist falls back to the album artist; one with spaces around
// text is kept as it stands.
TEST(PlayListLineTest, TheTrackArtistWinsWhenItHoldsMoreThanBlanks) {
  struct {
    const char* TrackArtist;
    const char* Expected;
  } const cases[] = {{"Guest Singer", "Guest Singer"}, {"  ", "Band"}, {"", "Band"}, {" x ", " x "}};
  for (const auto& c : cases)
    EXPECT_EQ(GetArtist(Record({"Band", "Album", "Track", "Album/T.mp3", "185000", c.TrackArtist})), c.Expected)
        << "track artist \"" << c.TrackArtist << "\"";
}

// 185000 less two seconds is 183 s, shown (3:03); 185999 rounds down to the same. Negative,
// non-numeric and empty times all give (0:00), and minutes are not capped at 59.
TEST(PlayListLineTest, DurationIsThePlayTimeLessTwoSecondsAndNeverNegative) {
  struct {
    const char* PlayTime;
    const char* Expected;
  } const cases[] = {
      {"185000", "(3:03)"}, {"185999", "(3:03)"}, {"62000", "(1:00)"},   {"2999", "(0:00)"},
      {"2000", "(0:00)"},   {"1999", "(0:00)"},   {"0", "(0:00)"},       {"-5000", "(0:00)"},
      {"abc", "(0:00)"},    {"", "(0:00)"},       {"6002000", "(100:00)"},
  };
  for (const auto& c : cases) {
    const std::string r = Record({"A", "B", "C", "B/C.mp3", c.PlayTime});
    EXPECT_EQ(DurationSecondsText(PlaySeconds(r)), c.Expected) << "PlayTime " << c.PlayTime;
  }
}

// Each extra digit takes away two spaces: six before one digit, four before two, two before three,
// none from four digits on.
TEST(PlayListLineTest, LineNumbersArePaddedToAFixedLook) {
  struct {
    std::int32_t Index;
    const char* Expected;
  } const cases[] = {{0, "      1"}, {6, "      7"}, {8, "      9"}, {9, "    10"},  {11, "    12"},
                     {98, "    99"}, {99, "  100"},  {998, "  999"}, {999, "1000"}, {123455, "123456"}};
  for (const auto& c : cases) EXPECT_EQ(PlayListNumber(c.Index), c.Expected) << "line " << c.Index;
}

// Hours do not wrap at 24: 360000 s is 100:00:00.
TEST(PlayListLineTest, TotalTimeShowsEachPartWithAtLeastTwoDigits) {
  struct {
    std::int64_t Seconds;
    const char* Expected;
  } const cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3723, "01:02:03"}, {86399, "23:59:59"}, {360000, "100:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(TotalTimeText(c.Seconds), c.Expected) << c.Seconds << " s";
}

// The text up to and including the first slash is kept and a space and the new count follow; with
// no slash nothing is kept, so "-1" with 4 gives " 4".
TEST(PlayListLineTest, NowPlayingKeepsItsTextUpToTheFirstSlash) {
  struct {
    const char* Current;
    std::int32_t Count;
    const char* Expected;
  } const cases[] = {{"3 / 10", 12, "3 / 12"}, {"0 / 0", 5, "0 / 5"}, {"a/b/c", 2, "a/ 2"}, {"-1", 4, " 4"}, {"", 0, " 0"}};
  for (const auto& c : cases) EXPECT_EQ(NowPlayingCountText(c.Current, c.Count), c.Expected) << c.Current;
  EXPECT_EQ(NowPlayingText(3, 10), "3 / 10");
}

} // namespace
