// Feeds arbitrary bytes to the saved playlists: the first line is a name,
// the rest a saved playlist's file. The name, typed or read from a file
// name, must encode and decode back as the names are kept; the file, saved
// under that name, must be listed under it and found again, load without
// raising (every item a library record, the modes its header gives, the
// others kept), save again and load back the same, and rename and delete.

#include "FuzzLibrary.h"

#include "app/library/LibraryDb.h"
#include "app/play/PlayList.h"
#include "app/play/SavedPlayLists.h"
#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr std::string_view kEscaped = "\\/:*?\"<>|";

TLibraryDb& Library() {
  static TLibraryDb* library = fuzzlibrary::MakeLibrary({{"Gold", "01 One", "Gold/01.mp3"},
                                                          {"Gold", "02 Two", "Gold/02.mp3"},
                                                          {"gold", "02 Two", "gold/02.MP3"},
                                                          {"Rock", "01 Why", "Rock/01.mp3"}});
  return *library;
}

// Letters beyond ASCII may change their length or fold otherwise.
std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool HasEscaped(std::string_view text) { return text.find_first_of(kEscaped) != std::string_view::npos; }

bool HasEscape(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '&' && text[i + 1] >= '1' && text[i + 1] <= '9') return true;
  return false;
}

// Names as typed (encoded, then listed back) and as found in a folder.
void CheckNames(std::string_view name) {
  const std::string encoded = TSavedPlayLists::Encode(name);
  Check(!HasEscaped(encoded));
  Check(TSavedPlayLists::Encode(TSavedPlayLists::Decode(encoded)) == encoded);
  if (!HasEscape(name)) Check(TSavedPlayLists::Decode(encoded) == name);
  const std::string decoded = TSavedPlayLists::Decode(name);
  Check(decoded.size() <= name.size());
  if (!HasEscaped(name)) Check(TSavedPlayLists::Encode(decoded) == name);
}

std::vector<std::string> KeysOf(const TPlayList& list) {
  std::vector<std::string> keys;
  for (const TPlayListItem& item : list.ItemList()) keys.push_back(item.Key);
  return keys;
}

void RemoveSavedFiles(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == SavedPlayListExtension) std::filesystem::remove(entry.path());
}

// The keys of the file that the library knows, as it spells them.
std::vector<std::string> KnownKeys(const TSavedPlayList& saved, const TLibraryDb& lib) {
  std::vector<std::string> keys;
  for (const std::string& key : saved.Keys) {
    const std::int32_t record = lib.dbKeyToIndex(key);
    if (record >= 0) keys.push_back(GetField(lib.Database()[record], rfKey));
  }
  return keys;
}

void CheckFile(const std::string& name, const std::string& content) {
  TLibraryDb& lib = Library();
  RemoveSavedFiles(lib.Folder());
  const std::string encoded = TSavedPlayLists::Encode(name);
  const std::string file = UserFile(lib.Folder(), encoded + SavedPlayListExtension);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;

  TPlayList list(lib);
  TSavedPlayLists saved(list);
  saved.GetSavedPlayLists();
  Check(saved.Items().size() == 1);
  const std::string listed = saved.Items()[0].Name;
  Check(listed == TSavedPlayLists::Decode(encoded));
  Check(saved.FileOf(listed) == file);
  Check(saved.FileOf(AsciiUpper(listed)) != "");

  TStringList lines;
  lines.LoadFromFile(file);
  const TSavedPlayList parsed = ParseSavedPlayList(lines);
  list.SetRepeatOn(true);
  list.SetShuffleOn(true);
  const std::vector<std::string> known = KnownKeys(parsed, lib);
  // One whose keys are all gone from the library, or that has none, loads nothing.
  const bool loads = !known.empty();
  Check(saved.ReplacePlayList(listed) == loads);
  Check(KeysOf(list) == known);
  if (loads) {
    Check(list.RepeatOn() == parsed.RepeatOn.value_or(true));
    Check(list.ShuffleOn() == parsed.ShuffleOn.value_or(true));
    Check(list.TotalTracksText() == std::to_string(list.Count()));
  }

  if (list.Count() > 0) {
    Check(saved.SaveUserPlayList(listed));
    TPlayList again(lib);
    TSavedPlayLists againSaved(again);
    Check(againSaved.ReplacePlayList(listed));
    Check(KeysOf(again) == KeysOf(list));
    Check(again.RepeatOn() == list.RepeatOn() && again.ShuffleOn() == list.ShuffleOn());
  }

  const std::string other = listed == "Renamed" ? "Renamed again" : "Renamed";
  const TSavedPlayListRename renamed = saved.RenameSavedPlayList(listed, other);
  Check(renamed.Renamed && renamed.Caption == other);
  Check(saved.FileOf(listed).empty() || SameText(listed, other));
  Check(saved.DeleteSavedPlayList(other));
  Check(saved.FileOf(other).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\n');
  const std::string_view name = input.substr(0, end);
  const std::string content(end == std::string_view::npos ? std::string_view() : input.substr(end + 1));
  CheckNames(name);
  CheckNames(content);

  // A name that can stand as a file name: no NUL, within the system's limit.
  const std::string trimmed = Trim(name);
  if (trimmed.empty() || trimmed.find('\0') != std::string::npos ||
      TSavedPlayLists::Encode(trimmed).size() + 4 > 255)
    return 0;
  CheckFile(trimmed, content);
  return 0;
}
