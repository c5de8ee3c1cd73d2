#pragma once
// The folder of the application's data files ("User Files"): beside the
// program when that folder can be written, else in the user's data folder.
// TUNEBARN_USER_FILES names it outright (tests and portable use).

#include <string>

// The folder from its inputs; no file is created. programDir ends in "/".
// overrideDir, xdgDataHome and home are the environment's values ("" when
// unset): overrideDir wins; else programDir + "User Files" when writable;
// else xdgDataHome (or home + "/.local/share") + "/Tunebarn/User Files".
std::string ResolveUserFilesDir(const std::string& programDir, const std::string& overrideDir,
                                const std::string& xdgDataHome, const std::string& home);

// The folder for this process, resolved once from the program's folder and
// the environment; without a trailing "/".
std::string UserFilesDir();

// folder + "/" + name.
std::string UserFile(const std::string& folder, const std::string& name);
