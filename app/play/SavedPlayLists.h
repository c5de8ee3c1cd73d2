#pragma once
// The saved playlists: named playlists kept as files "<encoded name>.kol"
// in the library's folder, their listing, and saving, loading, adding,
// deleting and renaming them. A file is the playlist header of the restart
// playlist with index 0, then one key per line, lines ending in CR LF.
//
// Names compare without regard to case: a name finds the file written
// under it exactly, else one that differs only in case. The characters a
// file name cannot hold are written "&1" to "&9"; an "&" of the name
// itself stays as it is, as in the files already kept, so the name "a&1"
// is listed back as "a\" (which still finds its file).
//
// GUI thread only. What changes the playlist goes through TPlayList and is
// ignored inside its pumps, as its own operations are.

#include "app/play/PlayList.h"
#include "app/play/RestartPlayList.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TStringList;

inline constexpr const char* SavedPlayListExtension = ".kol";
// How long the messages of loads and refused renames stay.
inline constexpr std::int32_t SavedPlayListMessageSeconds = 4;

// What a saved playlist's file holds.
struct TSavedPlayList {
  std::string TotalTime;
  std::string TotalTracks;
  // Not given when the header is too short to hold the field.
  std::optional<bool> RepeatOn;
  std::optional<bool> ShuffleOn;
  std::vector<std::string> Keys;
};

// The file's text: the header (index 0; the texts trimmed), then the keys.
std::string FormatSavedPlayList(const TPlayListHeader& header, const std::vector<std::string>& keys);
// Reads a file's lines: the first is the header (missing fields read as
// empty texts and modes not given), every further line that is not empty
// is a key. Never raises.
TSavedPlayList ParseSavedPlayList(const TStringList& lines);

// One line of the listing: the name, then header fields 3 and 2.
struct TSavedPlayListItem {
  std::string Name;
  std::string Tracks;
  std::string Time;
};

// The answer to a rename: the caption the list shows afterwards (the new
// name trimmed, or the old one when refused) and, when refused, why.
struct TSavedPlayListRename {
  bool Renamed = false;
  std::string Caption;
  std::string Message; // "" unless refused
};

class TSavedPlayLists {
public:
  explicit TSavedPlayLists(TPlayList& playList);
  TSavedPlayLists(const TSavedPlayLists&) = delete;
  TSavedPlayLists& operator=(const TSavedPlayLists&) = delete;

  // ---- Names ----
  // Each of \ / : * ? " < > | becomes "&" and its place in that row (1-9).
  static std::string Encode(std::string_view name);
  // The inverse: "&" and a digit 1-9 become that character; any other "&"
  // is copied as it is.
  static std::string Decode(std::string_view encoded);
  // The file of a name: the exact one when it is there, else the first that
  // differs only in case; "" when none. Only regular files count.
  std::string FileOf(std::string_view name) const;

  // ---- The listing ----
  const std::vector<TSavedPlayListItem>& Items() const { return FItems; }
  // Lists every "*.kol" file of the folder (names starting with "." too) in
  // the file finder's order; a file that is empty or damaged is listed with
  // the counts it has (empty ones). Raises OnListChanged.
  void GetSavedPlayLists();

  // ---- Saving ----
  // The name of the saved playlist last clicked.
  const std::string& RememberedName() const { return FRememberedName; }
  void SetRememberedName(std::string value) { FRememberedName = std::move(value); }
  // Whether saving under name must ask first: another saved playlist has
  // that name (the one last clicked is overwritten without a question).
  bool NeedsOverwriteQuestion(std::string_view name) const;
  // The question: `" ENCODED " already exists. Overwrite it?`.
  static std::string OverwriteQuestion(std::string_view name);
  // Writes the playlist under name (trimmed) in one step: a failed write
  // leaves the old file whole and is told through OnSaveFailed. Then a file
  // of the same name in another case goes, and the listing is rebuilt.
  // False when nothing was saved: no name, no items, inside a pump, or the
  // write failed.
  bool SaveUserPlayList(std::string_view name);

  // ---- Loading ----
  // Appends the saved playlist's tracks (the add button): into an empty
  // playlist with its modes. Shows `" NAME "  added to playlist` or, when
  // the playlist was cleared for it, `Replaced playlist with " NAME "` (4 s). False, with
  // nothing touched, when the file is gone (the listing is then rebuilt),
  // cannot be read, holds no track of the library, or inside a pump.
  bool LoadUserPlayList(std::string_view name);
  // Replaces the playlist with the saved one (the load button): the file is
  // read first, and only then is the playlist cleared, set to play from its
  // top and loaded. True when done: the window then skips to the next track.
  bool ReplacePlayList(std::string_view name);

  // ---- Deleting and renaming ----
  // Deletes the file of name and its line; false, leaving both, when there
  // is no file or it cannot be deleted (an event line).
  bool DeleteSavedPlayList(std::string_view name);
  // Renames the saved playlist oldName to newCaption trimmed. Nothing is
  // done for the same name; a change of case alone is a rename. Refused,
  // with both files left as they were, for an empty name, a name another
  // saved playlist has, a file that is gone (the listing is rebuilt) or a
  // rename the system refuses.
  TSavedPlayListRename RenameSavedPlayList(std::string_view oldName, std::string_view newCaption);

  // ---- What the form shows ----
  // The listing changed: show Items() anew.
  std::function<void()> OnListChanged;
  std::function<void(const std::string& text, std::int32_t seconds)> OnTempMessage;
  // A line for the event log.
  std::function<void(const std::string& text)> OnEvent;
  // A save failed: the file and the system's reason.
  std::function<void(const std::string& text)> OnSaveFailed;

private:
  std::string PathOf(std::string_view name) const;
  // The files whose names equal name's file without regard to case, the
  // exact one first.
  std::vector<std::string> FilesOf(std::string_view name) const;
  // Reads name's file; false (the listing rebuilt when it is gone) when it
  // cannot be had.
  bool ReadSaved(std::string_view name, TSavedPlayList& saved);
  // Appends the saved keys (in place of the playlist with replace) and says
  // so; keys gone from the library are named in an event line. False, the
  // playlist as it was (an event line), when none of its keys is in the
  // library or it has none (an empty or damaged file).
  bool AddSaved(std::string_view name, const TSavedPlayList& saved, bool replace);
  // Deletes the files of name other than saved (another case of it).
  void RemoveOtherCases(std::string_view name, const std::string& saved);
  // The listing's line of a file; -1 none.
  std::int32_t ItemOfFile(const std::string& file) const;
  void Event(const std::string& text) const;
  void ListChanged() const;

  TPlayList& FPlayList;
  std::string FFolder;
  std::vector<TSavedPlayListItem> FItems;
  std::string FRememberedName;
};
