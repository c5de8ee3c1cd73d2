#pragma once
// The parts of a native path or key ("Artist/Album.CD/CD1/01 Song.mp3") that
// naming and scanning look at. The views point into the given text.

#include <cstddef>
#include <string_view>
#include <vector>

// Every part between "/"s, the file name last; a leading "/" gives an empty first part.
std::vector<std::string_view> SplitPath(std::string_view path);
// The folder parts only: SplitPath without the file name.
std::vector<std::string_view> Folders(std::string_view path);
// Where ".CD" (any case) first stands in a folder of the path, or npos; a
// ".cd" inside the file name marks no album folder.
std::size_t FindCDFolder(std::string_view path);
