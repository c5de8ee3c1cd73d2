// Feeds arbitrary text to the playlist as "Restart Playlist.krl" over a
// small library. Whatever the file holds, restoring must not raise, every
// item must be a library record with a valid state, the pick must lie in
// the list (-1 only for an empty one), and saving the restored list and
// restoring it again must give the same items with the played marks kept.

#include "FuzzLibrary.h"

#include "app/library/LibraryDb.h"
#include "app/play/PlayList.h"
#include "app/play/RestartPlayList.h"
#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

TLibraryDb& Library() {
  static TLibraryDb* library = fuzzlibrary::MakeLibrary({{"Gold", "01 One", "Gold/01.mp3", "y"},
                                                          {"Gold", "02 Two", "Gold/02.mp3", "y"},
                                                          {"gold", "02 Two", "gold/02.MP3", "y"},
                                                          {"Gone", "01 Lost", "Gone/01.mp3", "n"}});
  return *library;
}

struct TSnapshot {
  std::vector<std::string> Keys;
  std::vector<int> States;
  bool operator==(const TSnapshot&) const = default;
};

TSnapshot Snapshot(const TPlayList& list) {
  TSnapshot s;
  for (const TPlayListItem& item : list.ItemList()) {
    s.Keys.push_back(item.Key);
    s.States.push_back(item.State);
  }
  return s;
}

void CheckRestored(const TPlayList& list) {
  const TLibraryDb& lib = list.Library();
  for (const TPlayListItem& item : list.ItemList()) {
    const std::int32_t record = lib.dbKeyToIndex(item.Key);
    Check(record >= 0 && GetField(lib.Database()[record], rfKey) == item.Key);
    Check(item.State == psUnplayed || item.State == psPlayed || item.State == psPlaying ||
          item.State == psNotAvailable);
    Check(FieldView(lib.Database()[record], rfAvailable) != "n" || item.State == psNotAvailable);
    Check(!item.Track.empty() && !item.Caption.empty());
  }
  Check(list.Count() == 0 ? list.PickIndex() == -1 : list.PickIndex() >= 0 && list.PickIndex() < list.Count());
  Check(list.TotalTracksText() == std::to_string(list.Count()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TLibraryDb& lib = Library();
  const std::string file = UserFile(lib.Folder(), RestartPlayListFileName);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char*>(data), size);

  TPlayList list(lib);
  std::int32_t events = 0;
  list.OnEvent = [&](const std::string&) { ++events; };
  Check(list.ResumePlaying());
  CheckRestored(list);
  if (list.Count() == 0) return 0;

  // Saved and restored again: the same items; played marks stay, the
  // playing mark does not, records not available stay so.
  TSnapshot expected = Snapshot(list);
  for (std::size_t i = 0; i < expected.States.size(); ++i) {
    const bool available = FieldView(lib.Database()[lib.dbKeyToIndex(expected.Keys[i])], rfAvailable) != "n";
    expected.States[i] = available ? expected.States[i] % 2 : psNotAvailable;
  }
  const std::int32_t pick = list.PickIndex();
  list.SetPlayListIndex(pick);
  list.SetEndOfPlayList(false);
  Check(list.SaveCurrentPlayList());
  TPlayList again(lib);
  events = 0;
  again.OnEvent = [&](const std::string&) { ++events; };
  Check(again.ResumePlaying());
  Check(events == 0);
  CheckRestored(again);
  Check(Snapshot(again) == expected);
  Check(again.PickIndex() == pick);
  return 0;
}
