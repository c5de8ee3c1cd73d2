// Feeds arbitrary text to the genre list as "GenreList.kog", read directly
// and from the file. Whatever it holds, reading must not raise, must give
// one line per slot 00 to 31 in order by name, each one line ending in its
// slot, at most one event line, and what the list then writes must read
// back quietly to the same list.

#include "app/library/GenreList.h"
#include "app/upkeep/UserFiles.h"
#include "platform/rtl/StrUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tunebarn-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  return folder;
}

void CheckWhole(const TGenreList& list) {
  Check(list.Count() == GenreSlotCount);
  bool seen[GenreSlotCount] = {};
  for (std::int32_t k = 0; k < list.Count(); ++k) {
    const std::string& line = list.Line(k);
    Check(line.find_first_of("\r\n") == std::string::npos);
    const std::int32_t slot = list.SlotAt(k);
    Check(slot >= 0 && slot < GenreSlotCount && !seen[slot]);
    seen[slot] = true;
    Check(list.PositionOfSlot(slot) == k);
    Check(list.CaptionAt(k).size() + 3 <= line.size());
    if (k > 0) Check(CompareText(list.Line(k - 1), line) <= 0);
  }
}

void CheckRoundTrip(const TGenreList& list) {
  TGenreList again;
  std::int32_t events = 0;
  again.OnEvent = [&](const std::string&) { ++events; };
  Check(again.ReadLines(list.Text()) == 0);
  Check(events == 0);
  Check(again.Text() == list.Text());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TGenreList list;
  std::int32_t events = 0;
  list.OnEvent = [&](const std::string&) { ++events; };
  list.ReadLines(text);
  Check(events <= 1);
  CheckWhole(list);
  CheckRoundTrip(list);

  std::ofstream(UserFile(Folder(), GenreListFileName), std::ios::binary | std::ios::trunc) << text;
  TGenreList loaded;
  loaded.SetDefaultGenre(Folder());
  CheckWhole(loaded);
  CheckRoundTrip(loaded);
  return 0;
}
