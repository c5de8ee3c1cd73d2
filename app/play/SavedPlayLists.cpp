/*
 * Keeps named playlists as "<encoded name>.kol" files in the library's folder, for the
 * saved-playlists panel. Names become file paths through Encode and PathOf. FilesOf and FileOf
 * find a name's file whatever its case, and every operation goes through them. Saving and deleting
 * rebuild or edit FItems and then raise OnListChanged; loading reads the file with
 * ParseSavedPlayList and hands the keys to TPlayList. A file that has vanished since it was listed
 * makes each operation rebuild the listing instead of acting. The user hears of each outcome only
 * through the On... callbacks.
 */
#include "app/play/SavedPlayLists.h"

#include "app/library/DbFields.h"
#include "app/library/FindFile.h"
#include "app/play/RestartPlayList.h"
#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The characters a file name cannot hold, in the order of their digits.
constexpr std::string_view kEscaped = "\\/:*?\"<>|";
constexpr std::size_t kExtensionLength = 4; // ".kol"

// The spaces inside the quotes are part of the message texts, for example " Mix ".
std::string Quoted(std::string_view name) { return "\" " + std::string(name) + " \""; }

std::string LoadedText(std::string_view name, bool appending) {
  return appending ? Quoted(name) + "  added to playlist" : "Replaced playlist with " + Quoted(name);
}

// A name a file can be made of: a NUL would end the path early.
bool UsableName(std::string_view name) { return !name.empty() && name.find('\0') == std::string_view::npos; }

// Two names for one file (a link, or a folder that ignores case).
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // The error_code overload does not raise: a path that cannot be compared counts as a different
  // file unless the two strings are equal.
  return a == b || std::filesystem::equivalent(a, b, error);
}

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
std::string SystemReason() { return std::strerror(errno); }

// The name a file of the folder is listed under.
std::string NameOfFile(const std::string& file) {
  const std::string base = ExtractFileName(file);
  // The last kExtensionLength characters are taken as ".kol" without being checked; the listing
  // passes only names matching "*.kol".
  return TSavedPlayLists::Decode(std::string_view(base).substr(0, base.size() - kExtensionLength));
}

} // namespace

// ---- The file ----------------------------------------------------------------------------

std::string FormatSavedPlayList(const TPlayListHeader& header, const std::vector<std::string>& keys) {
  std::size_t size = 64;
  for (const std::string& key : keys) size += key.size() + 2;
  std::string text;
  text.reserve(size);
  TPlayListHeader saved = header;
  // A saved playlist always starts from its top, whatever the current playlist's index is.
  saved.Index = 0;
  AppendPlayListHeader(text, saved);
  for (const std::string& key : keys) {
    text += key;
    text += PlayListLineEnd;
  }
  return text;
}

TSavedPlayList ParseSavedPlayList(const TStringList& lines) {
  TSavedPlayList saved;
  // No lines leaves every field empty and both modes not given.
  if (lines.Count() == 0) return saved;
  const std::string& line = lines[0];
  TPlayListHeader header;
  ReadPlayListHeader(line, header);
  saved.TotalTime = std::move(header.TotalTime);
  saved.TotalTracks = std::move(header.TotalTracks);
  // A header too short for a mode leaves it not given, so loading keeps the playlist's own setting
  // rather than turning it off.
  if (HasHeaderField(line, hfRepeat)) saved.RepeatOn = header.RepeatOn;
  if (HasHeaderField(line, hfShuffle)) saved.ShuffleOn = header.ShuffleOn;
  // lines.Count() is at least 1 here, so the reserve size is never negative.
  saved.Keys.reserve(static_cast<std::size_t>(lines.Count() - 1));
  for (std::int32_t i = 1; i < lines.Count(); ++i)
    if (!lines[i].empty()) saved.Keys.push_back(lines[i]);
  return saved;
}

// ---- Names -------------------------------------------------------------------------------

std::string TSavedPlayLists::Encode(std::string_view name) {
  std::string encoded;
  encoded.reserve(name.size() + 8);
  for (const char c : name) {
    const std::size_t at = kEscaped.find(c);
    if (at == std::string_view::npos) {
      encoded += c;
    } else {
      encoded += '&';
      // The digit is 1 plus the character's place in kEscaped: "a/b" becomes "a&2b", because "/"
      // is at place 1.
      encoded += static_cast<char>('1' + at);
    }
  }
  return encoded;
}

std::string TSavedPlayLists::Decode(std::string_view encoded) {
  std::string name;
  name.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    // A "&" that is last, or not followed by 1 to 9, is copied as it is: "&0" and "R&B" stay
    // unchanged.
    const bool escape = c == '&' && i + 1 < encoded.size() && encoded[i + 1] >= '1' && encoded[i + 1] <= '9';
    if (escape) {
      // Advances i past the digit, so the pair adds one character.
      name += kEscaped[static_cast<std::size_t>(encoded[++i] - '1')];
    } else {
      name += c;
    }
  }
  return name;
}

TSavedPlayLists::TSavedPlayLists(TPlayList& playList)
    : FPlayList(playList), FFolder(playList.Library().Folder()) {}

std::string TSavedPlayLists::PathOf(std::string_view name) const {
  return UserFile(FFolder, Encode(name) + SavedPlayListExtension);
}

std::vector<std::string> TSavedPlayLists::FilesOf(std::string_view name) const {
  std::vector<std::string> files;
  // An empty name, or one holding NUL, finds no files.
  if (!UsableName(name)) return files;
  const std::string exact = PathOf(name);
  // The exact path is listed first, so FileOf prefers it over other spellings.
  if (FileExists(exact)) files.push_back(exact);
  // The encoded name holds no wildcard: the pattern matches its own name
  // in any case, and only regular files (hidden ones too).
  TSearchRec rec;
  // The exact path also serves as the search pattern; a match equal to exact is skipped so that it
  // is not listed twice.
  for (std::int32_t found = FindFirst(exact, faReadOnly | faHidden | faArchive, rec); found == 0;
       found = FindNext(rec)) {
    const std::string file = UserFile(FFolder, rec.Name);
    if (file != exact) files.push_back(file);
  }
  FindClose(rec);
  return files;
}

std::string TSavedPlayLists::FileOf(std::string_view name) const {
  const std::vector<std::string> files = FilesOf(name);
  return files.empty() ? std::string() : files.front();
}

void TSavedPlayLists::Event(const std::string& text) const {
  if (OnEvent) OnEvent(text);
}

void TSavedPlayLists::ListChanged() const {
  if (OnListChanged) OnListChanged();
}

std::int32_t TSavedPlayLists::ItemOfFile(const std::string& file) const {
  // The listing names each file by its own name, decoded.
  const std::string name = NameOfFile(file);
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Name == name) return static_cast<std::int32_t>(i);
  return -1;
}

// ---- The listing -------------------------------------------------------------------------

void TSavedPlayLists::GetSavedPlayLists() {
  FItems.clear();
  TFindFile finder(nullptr);
  finder.SetDirectory(FFolder);
  finder.SetFilter(std::string("*") + SavedPlayListExtension);
  // Regular files only: a pipe under the name would never be read anyway.
  finder.SetAttributes(TFileAttrs{ffReadOnly, ffHidden, ffArchive});
  finder.Execute();
  const TStringList& files = *finder.Files();
  // Each file gets a line even when it cannot be read; its track and time texts then stay empty.
  FItems.reserve(static_cast<std::size_t>(files.Count()));
  for (std::int32_t i = 0; i < files.Count(); ++i) {
    TSavedPlayListItem item;
    item.Name = NameOfFile(files[i]);
    TStringList lines;
    if (ReadUserFile(files[i], lines, OnEvent) == ufRead && lines.Count() > 0) {
      // Shown as they are written: a damaged header may hold anything.
      item.Tracks = ShownText(GetField(lines[0], hfTotalTracks));
      item.Time = ShownText(GetField(lines[0], hfTotalTime));
    }
    FItems.push_back(std::move(item));
  }
  // Raised after every rebuild, even when nothing was found.
  ListChanged();
}

// ---- Saving ------------------------------------------------------------------------------

bool TSavedPlayLists::NeedsOverwriteQuestion(std::string_view name) const {
  const std::string trimmed = Trim(name);
  // Trimming happens before both tests, so " Mix " compares as "Mix".
  return !SameText(trimmed, FRememberedName) && !FileOf(trimmed).empty();
}

std::string TSavedPlayLists::OverwriteQuestion(std::string_view name) {
  // The question shows the encoded name, the one the file has on disk.
  return Quoted(Encode(Trim(name))) + " already exists. Overwrite it?";
}

// The list now has one file: others of its name in another case go.
void TSavedPlayLists::RemoveOtherCases(std::string_view name, const std::string& saved) {
  for (const std::string& file : FilesOf(name)) {
    // On a folder that ignores case, the file just written can come back under another spelling;
    // SameFile keeps it from being deleted.
    if (SameFile(file, saved)) continue;
    // A file that cannot be deleted is reported, and the save still counts as done.
    if (!DeleteFile(file)) Event(ExtractFileName(file) + " could not be deleted: " + SystemReason());
  }
}

bool TSavedPlayLists::SaveUserPlayList(std::string_view name) {
  const std::string trimmed = Trim(name);
  // These checks run before anything is built or written, so a refused save leaves the disk and
  // the listing untouched.
  if (!UsableName(trimmed) || FPlayList.Count() == 0 || FPlayList.Library().InPump()) return false;
  TPlayListHeader header;
  header.TotalTime = FPlayList.TotalPlayingTimeText();
  header.TotalTracks = FPlayList.TotalTracksText();
  header.RepeatOn = FPlayList.RepeatOn();
  header.ShuffleOn = FPlayList.ShuffleOn();
  std::vector<std::string> keys;
  keys.reserve(FPlayList.ItemList().size());
  for (const TPlayListItem& item : FPlayList.ItemList()) keys.push_back(item.Key);
  const std::string text = FormatSavedPlayList(header, keys);
  const std::string path = PathOf(trimmed);
  try {
    // The listing is rebuilt and other spellings are removed only after this write succeeds; a
    // failed write returns before either.
    WriteFileAtomically(path, text.data(), static_cast<std::int64_t>(text.size()));
  } catch (const Exception& e) {
    if (OnSaveFailed) OnSaveFailed(ExtractFileName(path) + " could not be saved: " + e.Message());
    return false;
  }
  RemoveOtherCases(trimmed, path);
  GetSavedPlayLists();
  return true;
}

// ---- Loading -----------------------------------------------------------------------------

bool TSavedPlayLists::ReadSaved(std::string_view name, TSavedPlayList& saved) {
  const std::string file = FileOf(name);
  if (file.empty()) {
    // Gone since it was listed: the listing should not offer it again.
    GetSavedPlayLists();
    return false;
  }
  TStringList lines;
  // ReadUserFile reports its own failures through OnEvent.
  if (ReadUserFile(file, lines, OnEvent) != ufRead) return false;
  saved = ParseSavedPlayList(lines);
  return true;
}

bool TSavedPlayLists::AddSaved(std::string_view name, const TSavedPlayList& saved, bool replace) {
  const TLibraryDb& library = FPlayList.Library();
  const auto known = static_cast<std::size_t>(std::count_if(
      saved.Keys.begin(), saved.Keys.end(), [&](const std::string& key) { return library.dbKeyToIndex(key) >= 0; }));
  if (saved.Keys.empty()) {
    // Empty, cut short or not text at all: as one whose tracks are all gone.
    Event(Quoted(name) + ": the file holds no tracks; the playlist stays as it was");
    return false;
  }
  // When no key is known this message has already been sent, so the false below needs no event of
  // its own.
  if (known < saved.Keys.size()) Event(TracksNotInLibraryText(Quoted(name), saved.Keys.size() - known, saved.Keys.size()));
  if (known == 0) return false;
  // Taken before the playlist changes; with replace it is always false, which gives the "Replaced"
  // text.
  const bool appending = !replace && FPlayList.AddingToPlayList();
  if (replace)
    FPlayList.ReplaceWithKeys(saved.Keys, saved.RepeatOn, saved.ShuffleOn);
  else
    FPlayList.AddKeysToPlayList(saved.Keys, saved.RepeatOn, saved.ShuffleOn);
  // The message is shown only after the keys have gone into the playlist.
  if (OnTempMessage) OnTempMessage(LoadedText(name, appending), SavedPlayListMessageSeconds);
  return true;
}

bool TSavedPlayLists::LoadUserPlayList(std::string_view name) {
  if (FPlayList.Library().InPump()) return false;
  TSavedPlayList saved;
  // The pump check comes first, so no file is read while a pump runs.
  return ReadSaved(name, saved) && AddSaved(name, saved, false);
}

bool TSavedPlayLists::ReplacePlayList(std::string_view name) {
  if (FPlayList.Library().InPump()) return false;
  TSavedPlayList saved;
  return ReadSaved(name, saved) && AddSaved(name, saved, true);
}

// ---- Deleting and renaming ---------------------------------------------------------------

bool TSavedPlayLists::DeleteSavedPlayList(std::string_view name) {
  const std::string file = FileOf(name);
  if (file.empty()) {
    // Gone since it was listed: the listing should not offer it again.
    GetSavedPlayLists();
    return false;
  }
  if (!DeleteFile(file)) {
    // The file and its line both stay when the delete fails.
    Event(ExtractFileName(file) + " could not be deleted: " + SystemReason());
    return false;
  }
  // The line is found by the deleted file's decoded name; if none matches, the listing is left as
  // it is and OnListChanged is not raised.
  const std::int32_t index = ItemOfFile(file);
  if (index >= 0) {
    FItems.erase(FItems.begin() + index);
    ListChanged();
  }
  return true;
}

TSavedPlayListRename TSavedPlayLists::RenameSavedPlayList(std::string_view oldName, std::string_view newCaption) {
  const std::string newName = Trim(newCaption);
  const auto refused = [&](std::string message) {
    return TSavedPlayListRename{false, std::string(oldName), std::move(message)};
  };
  // This comparison is exact, so "Mix" to "mix" goes on as a rename; an unchanged name returns
  // without an error message.
  if (newName == oldName) return TSavedPlayListRename{false, newName, ""};
  if (!UsableName(newName)) return refused("A saved playlist needs a name: it stays " + Quoted(oldName));
  const std::string oldFile = FileOf(oldName);
  if (oldFile.empty()) {
    GetSavedPlayLists();
    return refused(Quoted(oldName) + " is no longer there");
  }
  // Another playlist of the new name, in any case, keeps its file; a
  // change of case alone finds only the playlist's own.
  for (const std::string& file : FilesOf(newName))
    if (!SameFile(file, oldFile)) return refused(Quoted(newName) + " already exists: the playlist keeps its name");
  const std::string newFile = PathOf(newName);
  // When the encoded paths are equal nothing is renamed on disk, yet the listing line and
  // remembered name are still updated below.
  if (newFile != oldFile && !RenameFile(oldFile, newFile)) {
    // Captured at once, because the event call could change errno.
    const std::string reason = SystemReason();
    Event(ExtractFileName(oldFile) + " could not be renamed to " + ExtractFileName(newFile) + ": " + reason);
    return refused(Quoted(oldName) + " could not be renamed: " + reason);
  }
  const std::int32_t index = ItemOfFile(oldFile);
  // The line takes the new name as typed, not a re-decoded file name.
  if (index >= 0) FItems[static_cast<std::size_t>(index)].Name = newName;
  // Keeps the renamed playlist free of the overwrite question when it is saved under its new name.
  if (FRememberedName == oldName) FRememberedName = newName;
  return TSavedPlayListRename{true, newName, ""};
}
