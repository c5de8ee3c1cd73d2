#pragma once
// Which tracks the library lists show and the playlist adds: the current
// view (character v of a record's Library Views is "1" when the record is
// in view v), the show-all switch, and the filter on words in the names,
// genre, tempo and loudness. TLibraryView tests records against them and
// builds the items of the artist, album and track lists as plain data; the
// main window fills its list views from those items and never reads the
// filter's rules itself.
//
// GUI thread only. LoadView pumps messages (step 500) as library work: a
// load, or an edit of the view flags, asked for from inside that pump (or
// any other library work's pump) is ignored. A load tests every record
// against the view and filter as they stood when it began.

#include "app/library/GenreList.h"
#include "app/library/ViewNames.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

class TLibraryDb;

inline constexpr std::int32_t GenreMaskLength = GenreSlotCount + 1;
inline constexpr std::int32_t LevelMaskLength = 4;

// The filter state of the main window. A mask's first character is "1"
// for no filter on it and "0" for a filter; the others say which values
// pass.
struct TLibraryFilter {
  bool FilterOn = false; // follows the "Filter On" button
  bool ShowAll = false;  // also list items outside the view
  std::string SearchWord; // upper case
  bool SearchOn = false;
  bool LeadingWildcard = false;
  bool TrailingWildcard = false;
  // Where the word is searched: album and track artist, album, track, comment.
  bool ArtistScope = false;
  bool AlbumScope = false;
  bool TrackScope = false;
  bool CommentScope = false;
  std::string GenreMask = std::string(GenreMaskLength, '1'); // character s + 2: slot s passes
  std::string TempoMask = std::string(LevelMaskLength, '1'); // then slow, medium, fast
  std::string LoudMask = std::string(LevelMaskLength, '1');  // then soft, medium, loud

  bool operator==(const TLibraryFilter&) const = default;
};

// What the filter window holds when "Filter On" is pressed.
struct TFilterDialogValues {
  std::string SearchText;
  bool Artists = false;
  bool Albums = false;
  bool Tracks = true;
  bool Comments = false;
  std::array<bool, GenreSlotCount> Genres{}; // by slot
  std::array<bool, 3> Tempo{};               // slow, moderate, fast
  std::array<bool, 3> Loudness{};            // soft, moderate, loud
};

// The filter "Filter On" makes of the window's values: the text upper-cased
// and trimmed is the word; a trailing "*" is cut and sets the trailing
// wildcard, then a leading "*" the leading one; search is on for a word
// with a scope. A mask passes what is checked; with none or all checked
// it is all "1" (no filter). The filter is on; show-all stays as in current.
TLibraryFilter FilterFromDialog(const TFilterDialogValues& values, const TLibraryFilter& current);

// A character that may stand beside a searched word: anything but a digit
// or a letter. Up to U+00FF a letter is a code that, with bits 5 and 7
// cleared, lies in "A" to "Z" (so "é" is a letter); above, every
// character counts as a letter.
bool IsDeliminator(char32_t c) noexcept;

// A run of records tested against a view and the filter.
struct TRangeTest {
  // 3 every record unavailable, 0 none passes, 1 every available record
  // passes, 2 some do.
  std::int32_t Status = 3;
  std::int32_t Passing = 0;
  std::int32_t Available = 0;
  // The play time of the passing records, each max(0, PlayTime div 1000 - 2).
  std::int64_t Seconds = 0;
};

// The state image of a run: status 0 and 1 as they are; status 2 gives 2 to
// 8 by the share passing (2 + passing x 7 div available); status 3 gives 3.
std::int32_t GetPropImageNo(const TRangeTest& range) noexcept;

// The seconds a track counts: PlayTime (ms) div 1000 - 2, and 0 below that.
std::int64_t TrackSeconds(std::int64_t playTimeMs) noexcept;
// "(m:ss)" of TrackSeconds: 185000 gives "(3:03)", 1500 gives "(0:00)".
std::string DurationText(std::int64_t playTimeMs);
// "(m:ss)" of a count of seconds: 183 gives "(3:03)".
std::string DurationSecondsText(std::int64_t seconds);
// "2 Artists  1 Album  30 Tracks  Time = 2:01:05".
std::string LibraryStatsText(std::int32_t artists, std::int32_t albums, std::int32_t tracks, std::int64_t seconds);
// The artist a record's track is shown with: its track artist (field 15)
// when that holds more than blanks, else its album artist.
std::string GetArtist(std::string_view record);
// "Quartet, Harbour" as "Harbour Quartet": the trimmed text after the first
// comma, a blank and the text before it; without a comma as it is.
std::string SurnameFirst(std::string_view name);
// The album list's caption for a record: its album artist, surname last
// (SurnameFirst) when X Surname/Name is "y".
std::string AlbumListCaption(std::string_view record);
// The track list's caption: the album's caption for a single album's
// tracks, else the album list's caption (the artist).
std::string TrackListCaption(bool single, const std::string& albumCaption, const std::string& albumListCaption);

// Whether the artist of an artist's first record has one album: its run
// ends where its first album's does (fields 6 and 8).
bool ArtistHasOneAlbum(std::string_view firstRecord);

// The messages of a load that finds no record, in order.
inline constexpr const char* EmptyLibraryMessages[] = {"Tunebarn database not found or empty",
                                                       "Have MP3 Folders been correctly setup and searched",
                                                       "  for .MP3 files?"};

// List items refer to records by index: a re-sort of the database must be
// followed by a new load. ImageIndex is the item's state image.
struct TArtistItem {
  std::string Caption; // album artist
  std::int32_t ImageIndex = 0;
  std::int32_t ArtFI = 0;
  std::int32_t ArtLI = 0;
};

struct TAlbumItem {
  std::string Caption; // album
  std::int32_t AlbFI = 0;
  std::int32_t AlbLI = 0;
  std::int32_t ArtistItem = 0; // index in the artist list
  std::int32_t ImageIndex = 0;
};

struct TTrackItem {
  std::string Caption; // track
  std::int32_t Record = 0;
  std::int32_t ArtistItem = 0;
  std::int32_t AlbumItem = 0; // index in the album list (after its sort)
  std::string Duration;       // DurationText
  std::int32_t ImageIndex = 0; // 0 fails, 1 passes, 3 unavailable
};

struct TViewLoad {
  bool Ignored = false; // asked inside library work's pump: nothing was done
  bool Loaded = false;  // the database is loaded and holds records
  std::vector<TArtistItem> Artists; // sorted by caption
  std::int32_t ArtistCount = 0;     // artists with a passing track
  std::int32_t AlbumCount = 0;      // CountAlbums
  std::int32_t TrackCount = 0;      // passing tracks
  std::int64_t Seconds = 0;         // their play time
  std::string Stats;                // LibraryStatsText of the four
};

struct TAlbumListLoad {
  std::string Caption;            // AlbumListCaption of the artist's first record
  std::vector<TAlbumItem> Albums; // sorted by caption
  std::vector<TTrackItem> Tracks; // every listed album's tracks, in database order
  std::string TrackListCaption;
};

class TLibraryView {
public:
  explicit TLibraryView(TLibraryDb& library);

  TLibraryDb& Library() const { return FLibrary; }

  // The current view, 1 to 32 (CurrentUser of the settings): a number
  // outside that reads as view 1.
  std::int32_t CurrentView() const { return FView; }
  void SetCurrentView(std::int32_t view) { FView = ValidView(view); }

  const TLibraryFilter& Filter() const { return FFilter; }
  // A mask of the wrong length is taken as no filter on it.
  void SetFilter(const TLibraryFilter& filter);
  void SetFilterOn(bool value) { FFilter.FilterOn = value; }
  void SetShowAll(bool value) { FFilter.ShowAll = value; }
  bool ShowAll() const { return FFilter.ShowAll; }

  // A record against view v and the filter: 2 its file is unavailable, 0 it
  // is not in the view or fails the filter, 1 it passes. A record index
  // outside the database gives 2.
  std::int32_t TestTrack(std::int32_t record, std::int32_t view) const;
  // Records first to last (a record outside the database counts as
  // unavailable).
  TRangeTest TestRange(std::int32_t first, std::int32_t last, std::int32_t view) const;
  // The album runs of the whole database in the current view with status 1
  // or 2 (or 0 with show-all).
  std::int32_t CountAlbums() const;

  // Opens the database (sorting it when needed) and builds the artist list
  // and the statistics of the current view: artist runs of status 1 or 2
  // (or 0 with show-all) are listed. Not Loaded when the database is empty:
  // the caller shows EmptyLibraryMessages and asks for a scan.
  TViewLoad LoadView();
  // The albums of an artist item (status 1 or 2, or 0 with show-all) and
  // their tracks.
  TAlbumListLoad LoadAlbumList(const TArtistItem& artist, std::int32_t artistItem) const;
  // The tracks of an album item: those that pass, or every one with show-all.
  std::vector<TTrackItem> LoadTrackList1(const TAlbumItem& album, std::int32_t albumItem) const;

  // Writes "1" (inView) or "0" into character v of Library Views of records
  // first to last and marks the database changed. Ignored inside a pump.
  void SetInView(std::int32_t first, std::int32_t last, std::int32_t view, bool inView);
  // The click on an item's state image in the current view: an image other
  // than 1 puts the records in the view, image 1 takes them out. Returns the
  // item's new image (1 or 0); inside a pump nothing changes and image
  // comes back.
  std::int32_t ToggleInView(std::int32_t first, std::int32_t last, std::int32_t image);

private:
  TLibraryDb& FLibrary;
  std::int32_t FView = 1;
  TLibraryFilter FFilter;
};

// The order of items by caption (CompareText): the indexes of items, sorted;
// equal captions keep their order.
template <typename Item>
std::vector<std::int32_t> CaptionOrder(const std::vector<Item>& items) {
  std::vector<std::int32_t> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return CompareText(items[static_cast<std::size_t>(a)].Caption, items[static_cast<std::size_t>(b)].Caption) < 0;
  });
  return order;
}
