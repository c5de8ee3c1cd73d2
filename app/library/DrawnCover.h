#pragma once
// The cover drawn for a track without a cover picture: the album artist in
// large letters over the album title on a colour picked from the two texts,
// so that one album always gets the same colour. The main window puts these
// texts, sizes and colour into its labels and panels; measuring a text is
// the window's, so the size rule asks it through a callback.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Colour values with red in the low byte, then green, then blue.
inline constexpr std::array<std::uint32_t, 8> DrawnCoverColours = {0,       128,     8388608, 3618671,
                                                                   8421440, 8404992, 5459223, 19018};

inline constexpr std::int32_t DrawnArtistLargestSize = 48;
// The artist text must stay narrower than this many pixels.
inline constexpr std::int32_t DrawnArtistWidthBound = 411;

// The artist text: the album artist (field 1) and a blank, turned from
// "Quartet, Harbour" into "Harbour Quartet" when the record says the name
// is written surname first (X Surname/Name "y"), then one more blank.
std::string DrawnCoverArtist(std::string_view record);
// The colour's index in DrawnCoverColours: (the code of the album text's
// last character + the code of the artist text's first) and 7, the codes
// being the Windows-1252 bytes of the texts; an empty text counts 0.
std::int32_t DrawnCoverColourIndex(std::string_view album, std::string_view artist);

// The width in pixels of the artist text at a font size.
using TTextWidthAt = std::function<std::int32_t(std::int32_t fontSize)>;
// The font size of the artist text: from 48 down by 1 while the text is
// DrawnArtistWidthBound pixels wide or wider, but never below 1: a name too
// long for any size is shown at size 1 and clipped.
std::int32_t DrawnArtistFontSize(const TTextWidthAt& widthAt);
// The font size of the small copy shown in a visual panel: fontSize x 100
// div 283, at least 1 (a font of size 0 has no size).
std::int32_t SmallCopyFontSize(std::int32_t fontSize) noexcept;

struct TDrawnCover {
  std::string Artist;
  std::string Album; // field 2
  std::uint32_t Colour = 0;
};

// The texts and colour of a record's drawn cover.
TDrawnCover DrawnCoverOf(std::string_view record);
