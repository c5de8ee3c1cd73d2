#pragma once
// Renames of the library's names in place: an artist over its run of
// records, an album over its run, one track's title. The names are
// trimmed; the records keep what depends on a name (the surname flag of an
// album artist with a comma) true. The database is marked changed and, as
// the caller says, to be re-sorted; the lists showing the items re-sort
// them by caption.
//
// GUI thread only, as the library is.

#include "app/library/LibraryView.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

class TLibraryDb;

// What a command refused during library work (a sort, a scan) shows, and
// for how many seconds: the lists it would use are swapped when the work
// returns.
inline constexpr const char* SortingDatabaseText = "Tunebarn's Database is being sorted.\rPlease wait a few seconds.";
inline constexpr std::int32_t SortingDatabaseSeconds = 4;

// The record with field 1 set to the album artist and field 14 (the surname
// flag) following it: "y" when the name has a comma.
std::string WithAlbumArtist(std::string_view record, std::string_view name);

// Whether a rename sets resort needed: edit mode's renames do; the track
// window's album title and track title leave the order to the next sort.
enum TRenameOrder : std::uint8_t { roResort, roKeepOrder };

// Each renames the records first..last (clipped to the library) and
// returns the trimmed name they now hold.
std::string RenameArtistRun(TLibraryDb& library, std::int32_t first, std::int32_t last, std::string_view name,
                            TRenameOrder order = roResort);
std::string RenameAlbumRun(TLibraryDb& library, std::int32_t first, std::int32_t last, std::string_view name,
                           TRenameOrder order = roResort);
std::string RenameTrack(TLibraryDb& library, std::int32_t record, std::string_view name,
                        TRenameOrder order = roResort);

// Sorts list items by caption without regard to case, stably, and returns
// where each item went (old index -> new index), for the items of other
// lists that refer to them by index.
template <class TItem>
std::vector<std::int32_t> SortItemsByCaption(std::vector<TItem>& items) {
  const std::vector<std::int32_t> order = CaptionOrder(items);
  std::vector<TItem> sorted;
  sorted.reserve(items.size());
  std::vector<std::int32_t> moved(items.size());
  for (std::size_t at = 0; at < order.size(); ++at) {
    sorted.push_back(std::move(items[static_cast<std::size_t>(order[at])]));
    moved[static_cast<std::size_t>(order[at])] = static_cast<std::int32_t>(at);
  }
  items = std::move(sorted);
  return moved;
}
