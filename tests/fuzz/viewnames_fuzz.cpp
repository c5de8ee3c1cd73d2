// Feeds arbitrary text to the view names as "User Names.txt", read
// directly and from the file. Whatever it holds, reading must not raise,
// must leave 32 names without a line break, report only lines beyond the
// 32nd, and what it then writes must read back quietly to the same names.

#include "app/library/ViewNames.h"
#include "app/upkeep/UserFiles.h"
#include "platform/rtl/StringList.h"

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

void CheckNames(const TViewNames& names) {
  Check(names.Names().size() == static_cast<std::size_t>(LibraryViewCount));
  for (const std::string& name : names.Names()) Check(name.find_first_of("\r\n") == std::string::npos);
  for (std::int32_t v = -1; v <= LibraryViewCount + 1; ++v) Check(names.CurrentViewName(v) == " " + names.Name(v) + " ");
  TViewNames again;
  std::int32_t events = 0;
  again.OnEvent = [&](const std::string&) { ++events; };
  again.ReadLines(names.Text());
  Check(events == 0);
  Check(again.Names() == names.Names());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TStringList lines;
  lines.SetText(text);
  TViewNames names;
  std::int32_t events = 0;
  names.OnEvent = [&](const std::string&) { ++events; };
  names.ReadLines(text);
  Check(events == (lines.Count() > LibraryViewCount ? 1 : 0));
  CheckNames(names);

  std::ofstream(UserFile(Folder(), UserNamesFileName), std::ios::binary | std::ios::trunc) << text;
  TViewNames loaded;
  Check(loaded.Load(Folder()));
  CheckNames(loaded);
  return 0;
}
