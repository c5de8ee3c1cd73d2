#pragma once
// The small libraries the playlist fuzz targets load their files against:
// records of one artist with the album, title, key and availability given,
// in a fresh folder under the temporary folder, made once per process.

#include "app/library/LibraryDb.h"
#include "app/library/NewRecord.h"
#include "platform/rtl/StringList.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fuzzlibrary {

struct TTrack {
  std::string Album;
  std::string Title;
  std::string Key;
  const char* Available = "y";
};

inline std::string Record(const TTrack& track) {
  std::vector<std::string> f(RecordFieldCount + 1, "0");
  f[rfAlbArt] = "Artist";
  f[rfAlbum] = track.Album;
  f[rfTrack] = track.Title;
  f[rfAvailable] = track.Available;
  f[rfKey] = track.Key;
  f[rfTrkArt] = "";
  f[rfPath] = "/m";
  f[rfPlayTime] = "185000";
  std::string r;
  for (int i = 1; i <= RecordFieldCount; ++i) r += f[i] + "|";
  return r;
}

// A library of the tracks; traps when it cannot be made.
inline TLibraryDb* MakeLibrary(const std::vector<TTrack>& tracks) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tunebarn-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) __builtin_trap();
  auto* library = new TLibraryDb(pattern);
  auto records = std::make_unique<TStringList>();
  for (const TTrack& track : tracks) records->Add(Record(track));
  if (!library->InstallRecords(std::move(records))) __builtin_trap();
  return library;
}

} // namespace fuzzlibrary
