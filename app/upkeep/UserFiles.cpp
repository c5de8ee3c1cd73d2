#include "app/upkeep/UserFiles.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/Process.h"

#include <cstdlib>
#include <unistd.h>

namespace {

constexpr const char* kUserFilesName = "User Files";

bool Writable(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

// A folder that exists is used when this user can write into it; one that
// does not yet exist needs a writable parent to be created in.
bool UsableBesideProgram(const std::string& programDir) {
  if (programDir.empty()) return false;
  const std::string folder = programDir + kUserFilesName;
  if (DirectoryExists(folder)) return Writable(folder);
  return Writable(programDir);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

} // namespace

std::string ResolveUserFilesDir(const std::string& programDir, const std::string& overrideDir,
                                const std::string& xdgDataHome, const std::string& home) {
  if (!overrideDir.empty()) return ExcludeTrailingPathDelimiter(overrideDir);
  if (UsableBesideProgram(programDir)) return programDir + kUserFilesName;
  // The data-home rule: a relative XDG_DATA_HOME is invalid and ignored.
  std::string dataHome = xdgDataHome;
  if (dataHome.empty() || dataHome[0] != '/') dataHome = home + "/.local/share";
  return ExcludeTrailingPathDelimiter(dataHome) + "/Tunebarn/" + kUserFilesName;
}

std::string UserFilesDir() {
  static const std::string folder = ResolveUserFilesDir(
      ProgramDir(), Env("TUNEBARN_USER_FILES"), Env("XDG_DATA_HOME"), Env("HOME"));
  return folder;
}

std::string UserFile(const std::string& folder, const std::string& name) {
  return IncludeTrailingPathDelimiter(folder) + name;
}
