#pragma once
// The drag cursors: 32 x 32 pictures with the arrow at the top left (its
// tip the hot spot) and what is carried below it, written as cursor files
// for resources/cursors.
//   "NOTES"  one track: a note
//   "2NOTES" a saved playlist: two joined notes
//   "1CD"    an album: a disc
//   "2CDS"   an artist with several albums: two discs

#include "tools/bitmaps/Bmp4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bitmaps {

constexpr std::int32_t CursorSize = 32;
// The colour left see-through.
constexpr std::uint8_t CursorClear = Fuchsia;

enum class TCarried : std::uint8_t { Note, Notes, Disc, Discs };

struct TDragCursor {
  std::string Name; // resource name
  TCarried Carried;
};

// The four cursors.
std::vector<TDragCursor> DragCursors();

// The cursor's pixels (CursorClear where see-through) and its cursor file.
TPixels DrawDragCursor(TCarried carried);
std::string MakeDragCursorFile(TCarried carried);

} // namespace bitmaps
