#pragma once
// The ID3v1 tag, the last 128 bytes of an MP3 file, and the fields it
// holds. Texts are UTF-8 here and Windows-1252 in the tag (a character it
// cannot hold becomes "?"); each has a width in bytes, is read up to its
// first zero byte and written cut to its width and zero-padded. Since every
// character is one byte in the tag, a cut never splits one.
//
//   offset  width  content
//        0      3  "TAG"
//        3     30  title
//       33     30  artist
//       63     30  album
//       93      4  year
//       97     28  comment
//      125      1  zero: byte 126 is a track number
//      126      1  track number
//      127      1  genre number (255: none)

#include "audio/KoMPType.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t Id3NameWidth = 30;   // title, artist, album
inline constexpr std::size_t Id3YearWidth = 4;
inline constexpr std::size_t Id3CommentWidth = 28;
inline constexpr std::int32_t Id3MaxTrack = 255;
inline constexpr std::int32_t Id3NoGenre = 255;

struct TId3Fields {
  std::string Title, Artist, Album, Year, Comment;
  std::int32_t Track = 0;                // 0 to 255
  std::int32_t GenreNumber = Id3NoGenre; // the genre byte, kept as it is even beyond the known names
};

// Whether the bytes start with "TAG".
bool HasId3Tag(const TKoID3Tag& tag) noexcept;
// The fields of a tag (which should start with "TAG"). The track number is
// byte 126 when byte 125 is zero, else 0 (a tag whose comment runs over
// both bytes).
TId3Fields DecodeId3Tag(const TKoID3Tag& tag);
// The tag of the fields; a track or genre number outside 0 to 255 is
// clamped to that range.
TKoID3Tag EncodeId3Tag(const TId3Fields& fields);
