// What the title labels show when nothing is left to play.

#include "app/play/IdleDisplay.h"

#include <gtest/gtest.h>

namespace {

// Hours and minutes are each padded to two digits: 425 is "07:05" and 754 is "12:34".
TEST(IdleDisplayTest, ClockTimesHaveTwoDigitsEach) {
  struct {
    std::int32_t Minutes;
    const char* Text;
  } const cases[] = {{0, "00:00"}, {5, "00:05"}, {425, "07:05"}, {600, "10:00"}, {754, "12:34"}, {1439, "23:59"}};
  for (const auto& c : cases) EXPECT_EQ(ClockTimeText(c.Minutes), c.Text) << c.Minutes;
}

// With play enabled, the artist label reports an empty or finished playlist and the album is
// blank. With play off, it shows the switch's start and stop, 07:05 and 23:00, whatever the item
// count. The leading blanks and tabs are part of the text.
TEST(IdleDisplayTest, ThePlaylistsStateOrTheTimerSwitchsWait) {
  struct {
    bool PlayEnabled;
    std::int32_t Items;
    const char* Artist;
    const char* Album;
    bool SwitchWaiting;
  } const cases[] = {
      {true, 0, "  Playlist Empty", "", false},
      {true, 3, "  End of Playlist", "", false},
      {false, 0, "   Tunebarn will start playing at  07:05", "\t\t\t  until  23:00", true},
      {false, 3, "   Tunebarn will start playing at  07:05", "\t\t\t  until  23:00", true},
  };
  for (const auto& c : cases) {
    const TIdleDisplay idle = IdleDisplay(c.PlayEnabled, c.Items, 7 * 60 + 5, 23 * 60);
    EXPECT_EQ(idle.Artist, c.Artist);
    EXPECT_EQ(idle.Album, c.Album);
    EXPECT_EQ(idle.SwitchWaiting, c.SwitchWaiting);
  }
}

} // namespace
