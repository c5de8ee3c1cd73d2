#pragma once
// The texts of a playlist line made from its library record, and of the
// playlist's statistics displays. The artist and the duration text are the
// library lists' own (GetArtist, DurationSecondsText in LibraryView).

#include <cstdint>
#include <string>
#include <string_view>

// The seconds a record counts for in line texts and totals: its PlayTime
// (field 19, ms) div 1000, less 2. A play time below 2000 ms, or one that is
// not a number, counts as 0 rather than going negative.
std::int32_t PlaySeconds(std::string_view record);

// The caption of line index (from 0): index + 1 after six blanks (one
// digit), four (two digits), two (three digits) or none.
std::string PlayListNumber(std::int32_t index);

// Hours ":" minutes ":" seconds, each at least two digits ("01:02:03").
std::string TotalTimeText(std::int64_t seconds);

// The now-playing display after a count change: its text up to and
// including its first "/" (nothing when it has none), a blank, the count.
std::string NowPlayingCountText(std::string_view current, std::int32_t count);

// The now-playing display for a position: number " / " count ("3 / 10").
std::string NowPlayingText(std::int32_t number, std::int32_t count);
