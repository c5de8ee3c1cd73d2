#pragma once
// The folder of the application's data files ("User Files"): in the user's
// data folder, so that removing a build or an install never takes the
// library with it; a "User Files" folder the user made beside the program
// (a portable install) is used instead. TUNEBARN_USER_FILES names it
// outright (tests and other places).

#include <cstdint>
#include <functional>
#include <string>

class TStringList;

// The folder from its inputs; no file is created. programDir ends in "/".
// overrideDir, xdgDataHome and home are the environment's values ("" when
// unset): overrideDir wins; else programDir + "User Files" when that
// folder exists and can be written; else xdgDataHome (or home +
// "/.local/share" when it is unset or relative) + "/Tunebarn/User Files".
std::string ResolveUserFilesDir(const std::string& programDir, const std::string& overrideDir,
                                const std::string& xdgDataHome, const std::string& home);

// The folder for this process, resolved once from the program's folder and
// the environment; without a trailing "/".
std::string UserFilesDir();

// Creates the folder with its parents when missing and checks that files
// can be made in it. "" when it can be used; else a text naming the folder
// and the system's reason.
std::string PrepareUserFilesDir(const std::string& folder);

// The notice for something other than a file under a user file's name (a
// folder, a pipe, a device: never opened, as a pipe would hang the start);
// "" when a file or nothing is there.
std::string NotAFileNotice(const std::string& fileName);

enum TUserFileRead : std::uint8_t { ufRead, ufMissing, ufUnreadable };

// Reads a user file into lines. Something other than a file in its place
// (NotAFileNotice) or a file that cannot be read gives ufUnreadable and one
// onEvent line naming it and why; the caller must then not save over it.
TUserFileRead ReadUserFile(const std::string& fileName, TStringList& lines,
                           const std::function<void(const std::string& text)>& onEvent);

// folder + "/" + name.
std::string UserFile(const std::string& folder, const std::string& name);
