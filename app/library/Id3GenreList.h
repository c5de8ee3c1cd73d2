#pragma once
// The names of the ID3v1 genres that the track information window offers:
// "ID3GenreList.txt" in the program's folder, one name per line, a line's
// index being its genre number, and "Undefined" after them for every number
// the file gives no name. A tag's genre number is kept as it is even when
// it shows as "Undefined", so writing the tag again keeps it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* Id3GenreListFileName = "ID3GenreList.txt";
inline constexpr const char* Id3UndefinedGenre = "Undefined";

// The file's names in folder, then "Undefined"; none when the file is
// missing or cannot be read (onEvent then hears why, as for a user file).
std::vector<std::string> ReadId3GenreNames(const std::string& folder,
                                           const std::function<void(const std::string& text)>& onEvent = {});
// The index in names (as ReadId3GenreNames gives them) shown for a genre
// number: its own name, or the last ("Undefined") for a number without one;
// -1 when there are no names.
std::int32_t Id3GenreIndex(std::int32_t genreNumber, std::int32_t nameCount);
// The genre number that choosing names[index] gives: the index, or 255
// (no genre) for the last ("Undefined") and for any index a byte cannot hold.
std::int32_t Id3GenreNumberOfIndex(std::int32_t index, std::int32_t nameCount);
