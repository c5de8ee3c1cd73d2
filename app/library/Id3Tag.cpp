/*
 * Converts between a 128-byte ID3v1 tag and its fields, with each field at a fixed offset. TextAt
 * turns a Windows-1252 text that ends at a zero byte into UTF-8, and PutText writes UTF-8 back
 * into a zeroed tag. The track and genre bytes are read raw and written clamped to 0 to 255.
 */
#include "app/library/Id3Tag.h"

#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t kTitleAt = 3, kArtistAt = 33, kAlbumAt = 63, kYearAt = 93, kCommentAt = 97;
constexpr std::size_t kTrackFlagAt = 125, kTrackAt = 126, kGenreAt = 127;

std::string TextAt(const TKoID3Tag& tag, std::size_t at, std::size_t width) {
  const auto* first = reinterpret_cast<const char*>(tag.data()) + at;
  // strnlen stops at the width, so a field filled to its width with no zero byte ends there and
  // does not run into the next field.
  return Win1252ToUtf8(std::string_view(first, strnlen(first, width)));
}

// The rest of the width stays zero (the tag starts zeroed).
void PutText(TKoID3Tag& tag, std::size_t at, std::size_t width, const std::string& text) {
  const std::string bytes = Utf8ToWin1252(text);
  // The text is converted before it is cut, so the width counts tag bytes: a 35-character title
  // keeps its first 30.
  std::memcpy(tag.data() + at, bytes.data(), std::min(width, bytes.size()));
}

std::uint8_t ClampedByte(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

} // namespace

bool HasId3Tag(const TKoID3Tag& tag) noexcept { return tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G'; }

TId3Fields DecodeId3Tag(const TKoID3Tag& tag) {
  TId3Fields fields;
  fields.Title = TextAt(tag, kTitleAt, Id3NameWidth);
  fields.Artist = TextAt(tag, kArtistAt, Id3NameWidth);
  fields.Album = TextAt(tag, kAlbumAt, Id3NameWidth);
  fields.Year = TextAt(tag, kYearAt, Id3YearWidth);
  fields.Comment = TextAt(tag, kCommentAt, Id3CommentWidth);
  // DecodeId3Tag does not check for "TAG"; callers test HasId3Tag first.
  fields.Track = tag[kTrackFlagAt] == 0 ? tag[kTrackAt] : 0;
  fields.GenreNumber = tag[kGenreAt];
  return fields;
}

TKoID3Tag EncodeId3Tag(const TId3Fields& fields) {
  TKoID3Tag tag{};
  std::memcpy(tag.data(), "TAG", 3);
  PutText(tag, kTitleAt, Id3NameWidth, fields.Title);
  PutText(tag, kArtistAt, Id3NameWidth, fields.Artist);
  PutText(tag, kAlbumAt, Id3NameWidth, fields.Album);
  PutText(tag, kYearAt, Id3YearWidth, fields.Year);
  PutText(tag, kCommentAt, Id3CommentWidth, fields.Comment);
  // Byte 125 stays zero from the zeroed tag, so DecodeId3Tag reads this track number back.
  tag[kTrackAt] = ClampedByte(fields.Track);
  tag[kGenreAt] = ClampedByte(fields.GenreNumber);
  return tag;
}
