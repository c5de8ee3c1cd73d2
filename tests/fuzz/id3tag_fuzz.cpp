// Decodes the input's first 128 bytes as an ID3v1 tag and encodes texts and
// numbers taken from the whole input. Whatever they hold: a decoded text
// never takes more bytes in the tag than its width; encoding what was
// decoded gives the tag back (with the bytes after a text's first zero
// cleared, and byte 125 zero with no track number when it was not zero);
// an encoded text reads back as the first bytes of its Windows-1252 form up
// to its width or its first zero; the numbers come back clamped to a byte.

#include "app/library/Id3Tag.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

struct TText {
  std::size_t At, Width;
  std::string TId3Fields::*Field;
};
constexpr TText kTexts[] = {{3, 30, &TId3Fields::Title},   {33, 30, &TId3Fields::Artist}, {63, 30, &TId3Fields::Album},
                            {93, 4, &TId3Fields::Year},    {97, 28, &TId3Fields::Comment}};

// The tag as encoding its decoded fields gives it.
TKoID3Tag Normalized(TKoID3Tag tag) {
  std::memcpy(tag.data(), "TAG", 3);
  for (const TText& t : kTexts) {
    auto* first = tag.data() + t.At;
    std::fill(std::find(first, first + t.Width, 0), first + t.Width, 0);
  }
  if (tag[125] != 0) tag[125] = tag[126] = 0;
  return tag;
}

// What a text reads back as after encoding.
std::string Expected(const std::string& text, std::size_t width) {
  std::string bytes = Utf8ToWin1252(text).substr(0, width);
  return bytes.substr(0, bytes.find('\0'));
}

std::int32_t Int32At(const std::string& input, std::size_t at) {
  std::int32_t value = 0;
  if (input.size() >= at + 4) std::memcpy(&value, input.data() + at, 4);
  return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  TKoID3Tag tag{};
  std::memcpy(tag.data(), data, std::min(size, tag.size()));
  const TId3Fields decoded = DecodeId3Tag(tag);
  for (const TText& t : kTexts) Check(Utf8ToWin1252(decoded.*t.Field).size() <= t.Width);
  Check(decoded.Track >= 0 && decoded.Track <= 255 && decoded.GenreNumber >= 0 && decoded.GenreNumber <= 255);
  const TKoID3Tag again = EncodeId3Tag(decoded);
  Check(again == Normalized(tag));
  Check(HasId3Tag(again));

  TId3Fields fields;
  fields.Title = input;
  fields.Artist = input.substr(std::min<std::size_t>(size, 1));
  fields.Album = input.substr(std::min<std::size_t>(size, 2));
  fields.Year = input.substr(size / 2);
  fields.Comment = input.substr(size / 3);
  fields.Track = Int32At(input, 0);
  fields.GenreNumber = Int32At(input, 4);
  const TKoID3Tag encoded = EncodeId3Tag(fields);
  Check(HasId3Tag(encoded) && encoded[125] == 0);
  const TId3Fields back = DecodeId3Tag(encoded);
  for (const TText& t : kTexts) Check(Utf8ToWin1252(back.*t.Field) == Expected(fields.*t.Field, t.Width));
  Check(back.Track == std::clamp(fields.Track, 0, 255));
  Check(back.GenreNumber == std::clamp(fields.GenreNumber, 0, 255));
  return 0;
}
