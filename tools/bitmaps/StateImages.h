#pragma once
// The state pictures of the library lists and the playlist: strips of
// 16 x 16 cells, left to right, on a Fuchsia background that the image list
// makes see-through (TImageList::LoadStripFromResourceName with clFuchsia).
//   "LIBRARYSTATES" (artists and albums: how much of the run is in the view)
//     0 none: an empty box; 1 all: the box filled, with a tick;
//     2..8 a part: the box filled from the bottom, higher at each step
//   "TRACKSTATES" (tracks)
//     0 not in the view: the empty box; 1 in it: the filled box with a tick;
//     2 blank (not used); 3 unavailable: a grey box crossed out in red
//   "PLAYLISTSTATES" (playlist lines)
//     0 not played: a navy dot; 1 played: a grey tick; 2 playing: a green
//     play triangle; 3 blank (not used); 4 not available: a red cross

#include "tools/bitmaps/Bmp4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bitmaps {

constexpr std::int32_t StateCell = 16;

enum class TStatePicture : std::uint8_t {
  Blank,
  EmptyBox,
  FullBox,
  Share1, // the box filled a little ...
  Share2,
  Share3,
  Share4,
  Share5,
  Share6,
  Share7, // ... to nearly full
  CrossedBox,
  Dot,
  Tick,
  Play,
  Cross
};

struct TStateStripLayout {
  std::string Name; // resource name
  std::vector<TStatePicture> Cells;
};

// The three strips.
std::vector<TStateStripLayout> StateStripLayouts();

// The strip's pixels and its BMP file.
TPixels DrawStateStrip(const TStateStripLayout& strip);
std::string MakeStateStripBmp(const TStateStripLayout& strip);

} // namespace bitmaps
