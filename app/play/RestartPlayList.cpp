/*
 * Writes and reads the restart playlist text, and shares its header helpers with the saved
 * playlists. A header is written by appending "field|" pieces and then the line end. When the text
 * is read, each field that cannot be used falls back to a default, and every such fallback is
 * reported through onEvent; one bad line never stops the rest from being read.
 */
#include "app/play/RestartPlayList.h"

#include "app/library/DbFields.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

#include <algorithm>

namespace {

void AppendField(std::string& text, std::string_view field) {
  text.append(field);
  // Every field, the last one included, ends in the separator, so a line of n fields holds n
  // separators.
  text += FieldSeparator;
}

// Accepts 0, 1, 2 and 4; 3 and anything outside 0 to 4 are rejected.
bool IsItemState(std::int32_t state) { return state >= 0 && state <= 4 && state != 3; }

// A line's text for an event line: long enough to recognise, never a flood.
std::string Quoted(std::string_view line) {
  constexpr std::size_t kShown = 60;
  // Text longer than 60 characters is cut at 60 and closed with "...".
  return "\"" + std::string(line.substr(0, kShown)) + (line.size() > kShown ? "...\"" : "\"");
}

} // namespace

void AppendPlayListHeader(std::string& text, const TPlayListHeader& header) {
  AppendField(text, IntToStr(std::max(header.Index, 0)));
  AppendField(text, Trim(header.TotalTime));
  AppendField(text, Trim(header.TotalTracks));
  AppendField(text, header.RepeatOn ? "1" : "0");
  AppendField(text, header.ShuffleOn ? "1" : "0");
  text += PlayListLineEnd;
}

void ReadPlayListHeader(std::string_view line, TPlayListHeader& header) {
  header.TotalTime = GetField(line, hfTotalTime);
  header.TotalTracks = GetField(line, hfTotalTracks);
  header.RepeatOn = FieldView(line, hfRepeat) == "1";
  header.ShuffleOn = FieldView(line, hfShuffle) == "1";
}

// Field n counts as present when the line has at least n separators: "0|1:00|3|" has 3, so
// hfTotalTracks is there but hfRepeat is not.
bool HasHeaderField(std::string_view line, TPlayListHeaderField field) { return SeparatorCount(line) >= field; }

std::string TracksNotInLibraryText(std::string_view what, std::size_t missing, std::size_t total) {
  // For example, what "x", 2 missing and 5 total give "x: 2 of 5 tracks are not in the library".
  return std::string(what) + ": " + std::to_string(missing) + " of " + std::to_string(total) +
         " tracks are not in the library";
}

std::string FormatRestartPlayList(const TRestartPlayList& list) {
  std::string text;
  std::size_t size = 64;
  // For each entry, the 5 extra characters cover two separators, the one-character state and the
  // CR LF.
  for (const TRestartEntry& e : list.Entries) size += e.Key.size() + 5;
  text.reserve(size);
  AppendPlayListHeader(text, list);
  for (const TRestartEntry& e : list.Entries) {
    AppendField(text, e.Key);
    // Only odd states are written as played: 1 becomes "1", while 0, 2 and 4 become "0".
    AppendField(text, e.State % 2 == 1 ? "1" : "0");
    text += PlayListLineEnd;
  }
  return text;
}

bool ParseRestartPlayList(const TStringList& lines, const std::string& fileName, TRestartPlayList& list,
                          const std::function<void(const std::string& text)>& onEvent) {
  list = TRestartPlayList();
  const std::string name = ExtractFileName(fileName);
  const auto bad = [&](std::int32_t line, const std::string& what) {
    // Line numbers are 0-based inside the loop; the message shows them 1-based.
    if (onEvent) onEvent(Format("%s, line %d: %s", name.c_str(), line + 1, what.c_str()));
  };
  bool empty = true;
  // The loop stops at the first line that is not blank; only a text made entirely of blank lines,
  // or no lines, counts as empty.
  for (std::int32_t i = 0; i < lines.Count() && empty; ++i) empty = Trim(lines[i]).empty();
  if (empty) return false;
  const std::string& header = lines[0];
  const std::string_view index = FieldView(header, hfIndex);
  if (!TryStrToInt(index, list.Index) || list.Index < 0) {
    bad(0, "the index " + Quoted(index) + " is not a number of 0 or more; the playlist starts at its top");
    list.Index = 0;
  }
  ReadPlayListHeader(header, list);
  for (std::int32_t i = 1; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    if (Trim(line).empty()) continue;
    TRestartEntry entry;
    // Field 1 is the key and field 2 is the state; a line without them gives an empty key or an
    // invalid state.
    entry.Key = GetField(line, 1);
    const std::string_view state = FieldView(line, 2);
    if (!TryStrToInt(state, entry.State) || !IsItemState(entry.State)) {
      bad(i, "the state " + Quoted(state) + " is not 0, 1, 2 or 4; the track loads unplayed");
      entry.State = 0;
    }
    list.Entries.push_back(std::move(entry));
  }
  return true;
}
