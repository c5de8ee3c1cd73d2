#include "app/forms/StartupArgs.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstddef>

namespace {

bool IsDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The letter of a screen saver's switch ("/s", "-P", "/c:1234", "/W"), or 0.
char ScreenSaverSwitch(const std::string& arg) {
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return 0;
  const char letter = arg[1] >= 'A' && arg[1] <= 'Z' ? static_cast<char>(arg[1] + 32) : arg[1];
  if (letter != 's' && letter != 'c' && letter != 'p' && letter != 'a' && letter != 'w') return 0;
  return arg.size() == 2 || arg[2] == ':' ? letter : 0;
}

// Whether a switch without ":" takes the next argument as its window number.
bool TakesWindowNumber(const std::string& arg, char letter) {
  return arg.size() == 2 && (letter == 'p' || letter == 'a' || letter == 'c');
}

// The folder an argument names, as an absolute path without a trailing "/";
// "" when it names none. A relative name is taken from the working folder.
std::string FolderNamed(const std::string& arg) {
  std::string folder = arg[0] == '/' ? arg : ExpandFileName(arg);
  if (!DirectoryExists(folder)) return std::string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

} // namespace

TStartupArgs ReadStartupArgs(const std::vector<std::string>& args) {
  TStartupArgs result;
  for (std::size_t i = 0; i < args.size() && !args[i].empty(); ++i) {
    const std::string arg = Trim(args[i]);
    if (arg.empty()) continue;
    if (SameText(arg, "/R")) {
      result.ResumeRequested = true;
      continue;
    }
    // An existing absolute folder is a root even when it reads like a switch.
    const bool absoluteFolder = arg[0] == '/' && DirectoryExists(arg);
    if (const char letter = ScreenSaverSwitch(arg); letter != 0 && !absoluteFolder) {
      if (TakesWindowNumber(arg, letter) && i + 1 < args.size() && IsDigits(Trim(args[i + 1]))) ++i;
      continue;
    }
    if (std::string folder = FolderNamed(arg); !folder.empty())
      result.Roots.push_back(std::move(folder));
    else
      result.NotFolders.push_back(arg);
  }
  return result;
}

std::string NotAFolderText(const std::string& arg) {
  return "\"" + arg + "\" is not a folder: it was not searched for music files";
}
