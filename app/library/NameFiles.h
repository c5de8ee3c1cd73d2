#pragma once
// What the small files of names ("GenreList.kog", "User Names.txt") share:
// reading one whole without letting a folder, a pipe or a read error stop
// the start, and keeping a name on one line of its file.

#include <functional>
#include <string>
#include <string_view>

// The name with every line break and other control character (C0, DEL, C1,
// U+2028, U+2029) as a blank, so that it stays one line of its file, and
// cut to ShownTextLimit bytes.
std::string OneLineName(std::string_view text);

// Reads a file of names into text. False, with text untouched, when the
// file is missing, and also (with an onEvent line naming it) when something
// other than a file stands there or it cannot be read.
bool ReadNameFile(const std::string& fileName, std::string& text,
                  const std::function<void(const std::string& text)>& onEvent);
