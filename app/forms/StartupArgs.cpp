#include "app/forms/StartupArgs.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

TStartupArgs ReadStartupArgs(const std::vector<std::string>& args) {
  TStartupArgs result;
  for (const std::string& given : args) {
    if (given.empty()) break;
    const std::string arg = Trim(given);
    if (SameText(arg, "/R")) {
      result.ResumeRequested = true;
      continue;
    }
    if (arg.empty() || arg[0] != '/' || !DirectoryExists(arg)) continue;
    std::string root = arg;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    result.Roots.push_back(root);
  }
  return result;
}
