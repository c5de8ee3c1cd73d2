// The ID3v1 tag codec: texts at their offsets, read up to a zero byte and
// written cut to their width in Windows-1252 bytes and zero-padded; the
// track number behind a zero byte 125; track and genre bytes clamped; a
// genre number beyond the known names kept.

#include "app/library/Id3Tag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A tag of raw bytes: "TAG", then the given bytes at their offsets.
TKoID3Tag RawTag(std::initializer_list<std::pair<std::size_t, std::string>> parts) {
  TKoID3Tag tag{};
  std::memcpy(tag.data(), "TAG", 3);
  for (const auto& [at, bytes] : parts) std::memcpy(tag.data() + at, bytes.data(), bytes.size());
  return tag;
}

std::string Bytes(const TKoID3Tag& tag, std::size_t at, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(tag.data()) + at, width);
}

// width bytes: text then zeros.
std::string Padded(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), '\0'); }

TEST(Id3TagTest, DecodingReadsEachTextUpToItsZeroWithinItsWidthFromWindows1252) {
  const std::string thirty(30, 'A');
  struct TCase {
    const char* Label;
    TKoID3Tag Tag;
    TId3Fields Expected;
  };
  const TCase cases[] = {
      {"every field",
       RawTag({{3, "Title"}, {33, "Artist"}, {63, "Album"}, {93, "2001"}, {97, "Comment"}, {126, "\x07"},
               {127, "\x11"}}),
       {"Title", "Artist", "Album", "2001", "Comment", 7, 17}},
      // Full-width texts have no zero: each stops at its width, not in the next field.
      {"full widths",
       RawTag({{3, thirty}, {33, std::string(30, 'B')}, {63, std::string(30, 'C')}, {93, "19999"},
               {97, std::string(28, 'D')}}),
       {thirty, std::string(30, 'B'), std::string(30, 'C'), "1999", std::string(28, 'D'), 0, 0}},
      {"Windows-1252", RawTag({{3, "Caf\xE9"}, {33, "\x80 \x9F"}, {127, "\xFF"}}),
       {"Café", "€ Ÿ", "", "", "", 0, 255}},
      {"bytes after the zero", RawTag({{3, std::string("ab\0cd", 5)}}), {"ab", "", "", "", "", 0, 0}},
      // Byte 125 not zero: a comment runs over bytes 125 and 126; no track number.
      {"no track number", RawTag({{97, std::string(28, 'x')}, {125, "yz"}}),
       {"", "", "", "", std::string(28, 'x'), 0, 0}},
      {"track 255, genre beyond the names", RawTag({{126, "\xFF\xC8"}}), {"", "", "", "", "", 255, 200}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_TRUE(HasId3Tag(c.Tag));
    const TId3Fields f = DecodeId3Tag(c.Tag);
    EXPECT_EQ(f.Title, c.Expected.Title);
    EXPECT_EQ(f.Artist, c.Expected.Artist);
    EXPECT_EQ(f.Album, c.Expected.Album);
    EXPECT_EQ(f.Year, c.Expected.Year);
    EXPECT_EQ(f.Comment, c.Expected.Comment);
    EXPECT_EQ(f.Track, c.Expected.Track);
    EXPECT_EQ(f.GenreNumber, c.Expected.GenreNumber);
  }
  TKoID3Tag none{};
  EXPECT_FALSE(HasId3Tag(none));
  std::memcpy(none.data(), "TAX", 3);
  EXPECT_FALSE(HasId3Tag(none));
}

TEST(Id3TagTest, EncodingCutsEachTextToItsWidthInWindows1252BytesAndPadsWithZeros) {
  struct TCase {
    const char* Label;
    std::string Text;
    std::string Title;   // the 30 bytes expected at offset 3
    std::string Comment; // the 28 bytes expected at offset 97
  };
  const std::string a29(29, 'a');
  const std::string e30 = [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "é";
    return s;
  }();
  const TCase cases[] = {
      {"short", "Night", Padded("Night", 30), Padded("Night", 28)},
      {"one byte per character", "Café", Padded("Caf\xE9", 30), Padded("Caf\xE9", 28)},
      {"beyond Windows-1252", "日本 €", Padded("?? \x80", 30), Padded("?? \x80", 28)},
      // 31 characters, 34 bytes in UTF-8: cut after the whole "é".
      {"cut after a whole character", a29 + "é€", a29 + "\xE9", (a29 + "\xE9\x80").substr(0, 28)},
      // 60 bytes in UTF-8 but 30 characters: all of them fit the title.
      {"thirty two-byte characters", e30, std::string(30, '\xE9'), std::string(28, '\xE9')},
      {"empty", "", std::string(30, '\0'), std::string(28, '\0')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TId3Fields f;
    f.Title = c.Text;
    f.Comment = c.Text;
    f.Artist = "Artist";
    const TKoID3Tag tag = EncodeId3Tag(f);
    EXPECT_EQ(Bytes(tag, 0, 3), "TAG");
    EXPECT_EQ(Bytes(tag, 3, 30), c.Title);
    EXPECT_EQ(Bytes(tag, 33, 30), Padded("Artist", 30)) << "the title never runs into the artist";
    EXPECT_EQ(Bytes(tag, 97, 28), c.Comment);
    EXPECT_EQ(tag[125], 0) << "the comment never runs into the track number's marker";
  }
  TId3Fields f;
  f.Album = std::string(31, 'L');
  f.Year = "20245";
  const TKoID3Tag tag = EncodeId3Tag(f);
  EXPECT_EQ(Bytes(tag, 63, 30), std::string(30, 'L'));
  EXPECT_EQ(Bytes(tag, 93, 4), "2024");
  EXPECT_EQ(Bytes(tag, 97, 28), std::string(28, '\0'));
}

TEST(Id3TagTest, TrackAndGenreNumbersAreBytesAndOutOfRangeNumbersAreClamped) {
  struct TCase {
    std::int32_t Track, Genre;
    std::uint8_t TrackByte, GenreByte;
  };
  const TCase cases[] = {{0, 0, 0, 0},       {7, 17, 7, 17},     {99, 125, 99, 125}, {100, 126, 100, 126},
                         {255, 255, 255, 255}, {256, 300, 255, 255}, {-1, -5, 0, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "track " << c.Track << ", genre " << c.Genre);
    TId3Fields f;
    f.Track = c.Track;
    f.GenreNumber = c.Genre;
    const TKoID3Tag tag = EncodeId3Tag(f);
    EXPECT_EQ(tag[125], 0);
    EXPECT_EQ(tag[126], c.TrackByte);
    EXPECT_EQ(tag[127], c.GenreByte);
    const TId3Fields back = DecodeId3Tag(tag);
    EXPECT_EQ(back.Track, c.TrackByte);
    EXPECT_EQ(back.GenreNumber, c.GenreByte);
  }
  EXPECT_EQ(EncodeId3Tag(TId3Fields())[127], 255) << "new fields have no genre";
}

TEST(Id3TagTest, FieldsThatFitComeBackUnchanged) {
  const TId3Fields cases[] = {
      {"Café de Flore", "Ünal & Søren", "Pièces (1999)", "1999", "€5 — live", 200, 200},
      {std::string(30, 'T'), std::string(30, 'A'), std::string(30, 'L'), "2024", std::string(28, 'C'), 1, 0},
      {"", "", "", "", "", 0, 255},
  };
  for (const TId3Fields& f : cases) {
    SCOPED_TRACE(f.Title);
    const TId3Fields back = DecodeId3Tag(EncodeId3Tag(f));
    EXPECT_EQ(back.Title, f.Title);
    EXPECT_EQ(back.Artist, f.Artist);
    EXPECT_EQ(back.Album, f.Album);
    EXPECT_EQ(back.Year, f.Year);
    EXPECT_EQ(back.Comment, f.Comment);
    EXPECT_EQ(back.Track, f.Track);
    EXPECT_EQ(back.GenreNumber, f.GenreNumber);
  }
}

} // namespace
