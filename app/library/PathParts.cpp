/*
 * Splits a path at "/" into views into the given text, and finds the first ".CD" in its folder
 * part.
 */
#include "app/library/PathParts.h"

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts = Folders(path);
  parts.push_back(path.substr(path.rfind('/') + 1)); // npos + 1 is 0: the whole path
  return parts;
}

std::vector<std::string_view> Folders(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Each "/" ends a part, so the text after the last one is never pushed here.
  for (std::size_t sep; (sep = path.find('/', start)) != std::string_view::npos; start = sep + 1)
    parts.push_back(path.substr(start, sep - start));
  return parts;
}

std::size_t FindCDFolder(std::string_view path) {
  const std::size_t lastSep = path.rfind('/');
  if (lastSep == std::string_view::npos) return std::string_view::npos;
  // i + 3 <= lastSep keeps the match before the last "/": in "a/x.cd" lastSep is 1, so the file
  // name's ".cd" is never tested.
  for (std::size_t i = 0; i + 3 <= lastSep; ++i)
    if (path[i] == '.' && (path[i + 1] | 0x20) == 'c' && (path[i + 2] | 0x20) == 'd') return i;
  return std::string_view::npos;
}
