#pragma once
// The program's resources: numbered strings and named data compiled into
// the program through the Qt resource system.

#include <cstdint>
#include <optional>
#include <string>

// The string resource with this number, "" when there is none. String
// tables are the files under ":/stringtable/", one "number<TAB>text" per
// line; "\n", "\r", "\t" and "\\" in a text stand for those characters.
std::string LoadStr(std::uint32_t id);

// The bytes of a named resource (a path such as ":/layouts/MainForm.txt"),
// or nothing when it does not exist.
std::optional<std::string> LoadResourceData(const std::string& path);
bool ResourceExists(const std::string& path);
