// Feeds arbitrary text to the library loader as "Tunebarn.db" and "Key.dbi"
// (the input up to its first form feed, and the rest). Whatever the files
// hold, loading must not raise, must leave only whole records, every record
// must be found through the key index, and a save followed by a load must
// give the same records without a rebuild.

#include "app/library/LibraryDb.h"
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
#include <vector>

// The loader makes no new records; the MPEG module is not part of this target.
std::string NewRecord(const std::string&, const TNewRecordContext&) { return std::string(); }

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

void Write(const std::string& name, const std::string& bytes) {
  std::ofstream(UserFile(Folder(), name), std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> Records(const TLibraryDb& lib) {
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < lib.Database().Count(); ++i) out.push_back(lib.Database()[i]);
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\f');
  for (const char* name : {DatabaseFileName, KeyIndexFileName, DamagedDatabaseFileName, DatabaseBackupFileName})
    DeleteFile(UserFile(Folder(), name));
  Write(DatabaseFileName, input.substr(0, split));
  if (split != std::string::npos) Write(KeyIndexFileName, input.substr(split + 1));

  TLibraryDb lib(Folder());
  lib.OpenDB();
  Check(lib.Loaded());
  Check(lib.KeyIndex().Count() == lib.RecordCount());
  for (std::int32_t i = 0; i < lib.RecordCount(); ++i) {
    const std::string& r = lib.Database()[i];
    Check(SeparatorCount(r) == RecordFieldCount && r.back() == '|' && !GetField(r, rfKey).empty());
    const std::int32_t at = lib.dbKeyToIndex(GetField(r, rfKey));
    Check(at >= 0 && at < lib.RecordCount() && SameText(GetField(lib.Database()[at], rfKey), GetField(r, rfKey)));
  }
  const std::vector<std::string> loaded = Records(lib);
  lib.SetChanged(true);
  Check(lib.CloseDB());

  TLibraryDb again(Folder());
  bool rebuilt = false;
  again.OnRebuildNotice = [&](const std::string&) { rebuilt = true; };
  again.OpenDB();
  Check(!rebuilt);
  Check(Records(again) == loaded);
  return 0;
}
