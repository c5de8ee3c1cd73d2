/*
 * Turns a library record into a drawn cover. DrawnCoverOf reads the album artist and album fields
 * and passes both texts to DrawnCoverColourIndex to choose one of the eight colours. The font-size
 * rules are separate calls that the window makes with its own text measurements.
 */
#include "app/library/DrawnCover.h"

#include "app/library/DbFields.h"
#include "app/library/LibraryView.h"
#include "app/library/NewRecord.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

std::string DrawnCoverArtist(std::string_view record) {
  std::string artist = std::string(FieldView(record, rfAlbArt)) + " ";
  if (FieldView(record, rfXSurname) == "y") artist = SurnameFirst(artist);
  return artist + " ";
}

std::int32_t DrawnCoverColourIndex(std::string_view album, std::string_view artist) {
  const std::string albumBytes = Utf8ToWin1252(album);
  const std::string artistBytes = Utf8ToWin1252(artist);
  const std::int32_t last = albumBytes.empty() ? 0 : static_cast<unsigned char>(albumBytes.back());
  const std::int32_t first = artistBytes.empty() ? 0 : static_cast<unsigned char>(artistBytes.front());
  // Masking with 7 keeps the index within the eight colours. For example, an album ending in "e"
  // (101) and an artist text starting with "H" (72) give 173 & 7 = 5.
  return (last + first) & 7;
}

std::int32_t DrawnArtistFontSize(const TTextWidthAt& widthAt) {
  std::int32_t size = DrawnArtistLargestSize;
  while (size > 1 && widthAt(size) >= DrawnArtistWidthBound) --size;
  return size;
}

// For example, 48 × 100 / 283 = 16. Sizes 1 and 2 work out to 0 and are raised to 1.
std::int32_t SmallCopyFontSize(std::int32_t fontSize) noexcept { return std::max(1, fontSize * 100 / 283); }

TDrawnCover DrawnCoverOf(std::string_view record) {
  TDrawnCover cover;
  cover.Artist = DrawnCoverArtist(record);
  cover.Album = std::string(FieldView(record, rfAlbum));
  cover.Colour = DrawnCoverColours[static_cast<std::size_t>(DrawnCoverColourIndex(cover.Album, cover.Artist))];
  return cover;
}
