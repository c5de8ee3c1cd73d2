#pragma once
// What the player's title labels show when nothing is left to play: the
// playlist's state, or, while the timer switch waits for its start minute,
// when play starts and stops.

#include <cstdint>
#include <string>

inline constexpr const char* PlayListEmptyText = "  Playlist Empty";
inline constexpr const char* EndOfPlayListText = "  End of Playlist";

struct TIdleDisplay {
  std::string Artist; // ArtistLbl
  std::string Album;  // AlbumLbl ("" leaves it empty)
  // The timer switch waits: its lamp shows red.
  bool SwitchWaiting = false;
};

// A minute of the day as "hh:mm", each part at least two digits ("07:05").
std::string ClockTimeText(std::int32_t minutes);

// playEnabled false: the timer switch waits from startMinute to stopMinute.
TIdleDisplay IdleDisplay(bool playEnabled, std::int32_t itemCount, std::int32_t startMinute,
                         std::int32_t stopMinute);
