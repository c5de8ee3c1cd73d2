/*
 * Reads the ID3 genre names from a user file, with "Undefined" added last, and maps a tag's genre
 * byte to an index in that list and back.
 */
#include "app/library/Id3GenreList.h"

#include "app/library/Id3Tag.h"
#include "app/upkeep/UserFiles.h"
#include "platform/rtl/StringList.h"

std::vector<std::string> ReadId3GenreNames(const std::string& folder,
                                           const std::function<void(const std::string& text)>& onEvent) {
  TStringList lines;
  if (ReadUserFile(UserFile(folder, Id3GenreListFileName), lines, onEvent) != ufRead) return {};
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(lines.Count()) + 1);
  for (std::int32_t i = 0; i < lines.Count(); ++i) names.push_back(lines[i]);
  names.emplace_back(Id3UndefinedGenre);
  return names;
}

std::int32_t Id3GenreIndex(std::int32_t genreNumber, std::int32_t nameCount) {
  if (nameCount <= 0) return -1;
  // With nameCount 5, numbers 0 to 3 map to themselves, and 4, 9 or -1 map to index 4
  // ("Undefined").
  return genreNumber >= 0 && genreNumber < nameCount - 1 ? genreNumber : nameCount - 1;
}

std::int32_t Id3GenreNumberOfIndex(std::int32_t index, std::int32_t nameCount) {
  // The last entry and any index of 255 or more give Id3NoGenre, so the byte written is always 0
  // to 255.
  return index >= 0 && index < nameCount - 1 && index < Id3NoGenre ? index : Id3NoGenre;
}
