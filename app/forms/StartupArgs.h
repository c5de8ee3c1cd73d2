#pragma once
// The program's arguments as the first tick reads them: search roots, the
// resume switch, and the arguments that name no folder.

#include <string>
#include <vector>

struct TStartupArgs {
  // Existing folders, absolute or relative to the working folder, in their
  // own case, as absolute paths without a trailing "/" ("/" itself stays),
  // in the order given.
  std::vector<std::string> Roots;
  // "/R" (any case) was given.
  bool ResumeRequested = false;
  // The arguments (trimmed) that are neither a folder nor a switch, in the
  // order given: the user is told that they were not searched.
  std::vector<std::string> NotFolders;
};

// args: the arguments after the program's name. They are read up to the
// first empty one; each is trimmed first, and one left blank is skipped.
// Switches: "/R", and those a screen saver is started with ("/S", "/C",
// "/P", "/A", "/W", with "/" or "-", any case, with or without ":" and a window
// number; after "/P", "/A" or "/C" an argument of digits alone is that
// number). An existing absolute folder is never a switch ("/a:1" may be a
// folder).
TStartupArgs ReadStartupArgs(const std::vector<std::string>& args);

// The event line and message for an argument that names no folder.
std::string NotAFolderText(const std::string& arg);
