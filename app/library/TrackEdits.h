#pragma once
// What the track information window writes into the library, and the rules
// of its boxes, without the window: a name of the album (album artist,
// album title) written over the album's whole run, the track artist kept
// only when it differs from the album artist, the genre and view boxes'
// captions and what their checks mean in a record, and the split of a
// track title into the tag's title and track number.
//
// A record is named by its key, never by its list index: a sort moves the
// records while the window stays open. While library work is on the stack
// (its sort or scan swaps new lists in when it returns) a record's own
// field waits for the work by key (TLibraryDb::SetKeyField); a name over
// an album's run or a track title, which orders the album, is refused and
// reported as not written.

#include "app/library/GenreList.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TLibraryDb;

inline constexpr const char* NoArtistNameText = "! No Artist Name";
inline constexpr const char* NoAlbumTitleText = "! No Album Title";
// What the track title box shows for a title stored empty.
inline constexpr const char* NoTitleText = "00 No Title";
// The caption of a box without a name: wide enough to be right-clicked.
inline constexpr const char* UnnamedBoxCaption = "            ";
// View names are cut to this many characters for the buttons and boxes.
inline constexpr std::size_t ViewNameWidth = 30;
// Field 12 ("s", "m", "f") and field 13 ("s", "m", "l") by radio button.
inline constexpr std::string_view TempoCodes = "smf";
inline constexpr std::string_view LoudnessCodes = "sml";

// The list index of the record with this key (without regard to case); -1
// when the library holds none.
std::int32_t RecordIndexOfKey(const TLibraryDb& library, std::string_view key);

// What one edit wrote.
struct TTrackEdit {
  bool Written = false;          // false: no such record, or library work runs
  std::string Shown;             // the text the edit box shows afterwards
  std::vector<std::string> Keys; // the records written: their playlist lines show them
};

// Album artist: the trimmed text, "! No Artist Name" when empty, into
// field 1 of every record of the album's run (RenameArtistRun), each with
// field 14 ("y" when the name holds a comma) made anew. Changed and resort
// needed are set.
TTrackEdit SetAlbumArtist(TLibraryDb& library, std::string_view key, std::string_view typed);
// Album title: the same with field 2 and "! No Album Title", but resort
// needed is left as it was: the album list sorts its captions itself.
TTrackEdit SetAlbumTitle(TLibraryDb& library, std::string_view key, std::string_view typed);
// Track artist: field 15 takes the trimmed text, or nothing when that is
// the album artist (trimmed); an empty field shows the album artist.
TTrackEdit SetTrackArtist(TLibraryDb& library, std::string_view key, std::string_view typed);
// Track title: field 3 takes the trimmed text (RenameTrack), kept empty
// when empty, which shows as "00 No Title". Resort needed is left as it
// was: the track keeps its place until the library's next sort.
TTrackEdit SetTrackTitle(TLibraryDb& library, std::string_view key, std::string_view typed);
// Any other field of the record, as given, now or once library work has
// returned; changed is set when it differs.
TTrackEdit SetRecordField(TLibraryDb& library, std::string_view key, std::int32_t n, std::string_view value);

// The text the track artist box shows for a record: field 15, or the album
// artist when field 15 is empty.
std::string ShownTrackArtist(std::string_view record);

// Genres: slot s is character s + 1 of Type (anything but "0" is set).
bool HasGenre(std::string_view type, std::int32_t slot);
// Type made of the 32 slots' states.
std::string TypeOfSlots(const std::array<bool, GenreSlotCount>& slots);
// Views 1 to 32: character v of Library Views (anything but "0" is set).
bool InView(std::string_view views, std::int32_t view);
// Library Views with view v set or cleared (missing characters become "0").
std::string ViewsWith(std::string_view views, std::int32_t view, bool in);

// The caption of genre box k (the genre list's order): its name, blanks
// for an unused slot. A name keeps its "&&", which the box shows as "&".
std::string GenreBoxCaption(const TGenreList& genres, std::int32_t k);
// The caption of a view box: the name trimmed, cut to 30 characters, its
// "&" doubled for the box; blanks when empty.
std::string ViewBoxCaption(std::string_view name);
// The text a rename box shows for a box's caption: trimmed, "&&" as the
// box shows it ("R && B" reads "R & B").
std::string RenameEditText(std::string_view caption);
// Renames the genre of box k to what the rename box holds: its "&" doubled
// again, so "R & B" is stored "R && B" as before. The slot stays, so every
// record keeps its genres, and the list is sorted by name again.
void RenameGenreBox(TGenreList& genres, std::int32_t k, std::string_view editText);
// The view name of what the rename box holds: trimmed, cut to 30 characters.
std::string ViewNameOfEdit(std::string_view editText);

// A file's name in lines for a narrow label: broken after its folders'
// "/", as many folders on a line as fit width characters (a longer one
// stands alone), lines joined by "\r".
std::string FolderLines(std::string_view fileName, std::size_t width);

// The tag's title and track number of a track title: a title starting with
// two digits and a character from the blank up gives its characters 4 to
// 33 and the number of its digits; any other its first 30 characters and 0.
struct TTagTitle {
  std::string Title;
  std::int32_t TrackNo = 0;
};
TTagTitle TagTitleOf(std::string_view title);
