/*
 * Works out where the application's data files live, prepares that folder and reads single files
 * from it. ResolveUserFilesDir chooses the folder only from its arguments. UserFilesDir feeds it
 * the program folder and three environment variables and caches the answer for the process.
 * PrepareUserFilesDir creates the folder and checks it can be written before anything is saved
 * there. ReadUserFile tells a missing file (ufMissing) apart from one that must not be touched
 * (ufUnreadable); only the second is reported through onEvent.
 */
#include "app/upkeep/UserFiles.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/StringList.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* kUserFilesName = "User Files";

// Both write and search permission are needed to create a file inside a folder; access tests them
// against the process's real user.
bool Writable(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

// Only a folder the user made there on purpose: a build or install folder
// is no place for a library that must outlive it.
bool UsableBesideProgram(const std::string& programDir) {
  if (programDir.empty()) return false;
  const std::string folder = programDir + kUserFilesName;
  return DirectoryExists(folder) && Writable(folder);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

} // namespace

std::string ResolveUserFilesDir(const std::string& programDir, const std::string& overrideDir,
                                const std::string& xdgDataHome, const std::string& home) {
  // The override is taken as given, even when it does not exist; only a trailing delimiter is
  // dropped.
  if (!overrideDir.empty()) return ExcludeTrailingPathDelimiter(overrideDir);
  if (UsableBesideProgram(programDir)) return programDir + kUserFilesName;
  // The data-home rule: a relative XDG_DATA_HOME is invalid and ignored.
  std::string dataHome = xdgDataHome;
  // For example, XDG_DATA_HOME "data" with HOME "/home/u" gives
  // "/home/u/.local/share/Tunebarn/User Files".
  if (dataHome.empty() || dataHome[0] != '/') dataHome = home + "/.local/share";
  return ExcludeTrailingPathDelimiter(dataHome) + "/Tunebarn/" + kUserFilesName;
}

std::string UserFilesDir() {
  // A function-local static: resolved on the first call only, so later changes to the environment
  // are not seen.
  static const std::string folder = ResolveUserFilesDir(
      ProgramDir(), Env("TUNEBARN_USER_FILES"), Env("XDG_DATA_HOME"), Env("HOME"));
  return folder;
}

std::string PrepareUserFilesDir(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  int error = ec ? ec.value() : 0;
  // An existing folder leaves ec clear, so access supplies the reason (errno) when the folder is
  // there but cannot be written.
  if (error == 0 && !Writable(folder)) error = errno;
  if (error == 0) return std::string();
  return "The User Files folder \"" + folder + "\" cannot be used (" + std::strerror(error) +
         "): the library and settings of this session cannot be saved";
}

std::string NotAFileNotice(const std::string& fileName) {
  const std::string kind = NonRegularFileKind(fileName);
  if (kind.empty()) return std::string();
  return "\"" + fileName + "\" is " + kind + ", not a file: it was not read";
}

TUserFileRead ReadUserFile(const std::string& fileName, TStringList& lines,
                           const std::function<void(const std::string& text)>& onEvent) {
  // Checked before FileExists, so a folder or pipe under the name is reported and never opened.
  std::string problem = NotAFileNotice(fileName);
  if (problem.empty()) {
    if (!FileExists(fileName)) return ufMissing;
    try {
      lines.LoadFromFile(fileName);
      return ufRead;
    } catch (const std::exception& e) {
      problem = "\"" + fileName + "\" could not be read: " + e.what();
    }
  }
  if (onEvent) onEvent(problem);
  return ufUnreadable;
}

std::string UserFile(const std::string& folder, const std::string& name) {
  return IncludeTrailingPathDelimiter(folder) + name;
}
