#pragma once
// "Restart Playlist.krl", the playlist carried from one run to the next: a
// header "index|total time|tracks|repeat|shuffle|" and one "key|played|"
// line per item, lines ending in CR LF. The total time and the track count
// are there for a reader; they are never read back. Saved playlists begin
// with the same header (SavedPlayLists).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TStringList;

inline constexpr const char* RestartPlayListFileName = "Restart Playlist.krl";

struct TRestartEntry {
  std::string Key;
  std::int32_t State = 0; // written as State mod 2: only "played" survives
};

// The first line of a playlist file.
struct TPlayListHeader {
  std::int32_t Index = 0;
  std::string TotalTime;
  std::string TotalTracks;
  bool RepeatOn = false;
  bool ShuffleOn = false;
};

// The header's fields.
enum TPlayListHeaderField : std::int32_t { hfIndex = 1, hfTotalTime, hfTotalTracks, hfRepeat, hfShuffle };

inline constexpr const char* PlayListLineEnd = "\r\n";

struct TRestartPlayList : TPlayListHeader {
  std::vector<TRestartEntry> Entries;
};

// Appends the header line with its line end to text: the time and track
// texts trimmed, a negative index as 0.
void AppendPlayListHeader(std::string& text, const TPlayListHeader& header);
// Reads the header's texts and modes (fields 2 to 5) from line: a mode is
// on only when its field is "1". The index is the caller's to read.
void ReadPlayListHeader(std::string_view line, TPlayListHeader& header);
// Whether the header line has the given field at all (a short header
// lacks the last ones).
bool HasHeaderField(std::string_view line, TPlayListHeaderField field);

// The event line of a playlist file whose tracks are not all in the
// library: what (the file or the playlist), ": ", "N of M tracks are not in
// the library".
std::string TracksNotInLibraryText(std::string_view what, std::size_t missing, std::size_t total);

// The file's text. A negative index is written as 0.
std::string FormatRestartPlayList(const TRestartPlayList& list);

// Reads the file's lines (fileName names it in event lines). False when
// they hold nothing (no lines, or blank ones only): nothing is restored.
// Otherwise the first line is the header: an index that is not a decimal
// number, or a negative one, reads as 0; repeat and shuffle are on only
// when their field is "1". Every further line that is not blank is an
// entry; a state that is not one of the item states 0, 1, 2 or 4 reads as
// 0. Each line read that way gives one line to onEvent.
bool ParseRestartPlayList(const TStringList& lines, const std::string& fileName, TRestartPlayList& list,
                          const std::function<void(const std::string& text)>& onEvent);
