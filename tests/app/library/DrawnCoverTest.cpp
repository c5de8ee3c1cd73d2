#include "app/library/DrawnCover.h"

#include "app/library/DbFields.h"
#include "app/library/NewRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Record(const std::string& albumArtist, const std::string& album, const char* surnameFirst) {
  std::string record(34, '|');
  record = SetField(record, albumArtist, rfAlbArt);
  record = SetField(record, album, rfAlbum);
  record = SetField(record, surnameFirst, rfXSurname);
  record = SetField(record, "Guest", rfTrkArt); // the track artist is not the cover's
  return SetField(record, "y", rfUseTrkArt);
}

TEST(DrawnCoverTest, ArtistTextTurnsSurnameFirstNamesAndEndsInBlanks) {
  struct TCase {
    const char* Artist;
    const char* SurnameFirst;
    const char* Expected;
  };
  const TCase cases[] = {
      {"Quartet, Harbour", "y", "Harbour Quartet "},
      {"Quartet, Harbour", "n", "Quartet, Harbour  "},
      {"Harbour Quartet", "y", "Harbour Quartet  "},
      {"Quartet,Harbour", "y", "Harbour Quartet "},
      {"", "n", "  "},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DrawnCoverArtist(Record(c.Artist, "Album", c.SurnameFirst)), c.Expected) << c.Artist;
}

TEST(DrawnCoverTest, ColourIndexFromTheTextsWindows1252Codes) {
  struct TCase {
    const char* Album;
    const char* Artist;
    std::int32_t Expected;
  };
  const TCase cases[] = {
      {"Abbey", "Ma", (121 + 77) & 7},
      {"Night Songs", "Harbour Quartet ", ('s' + 'H') & 7},
      // Two bytes in UTF-8, one in Windows-1252: "€" is 128, "Ö" is 214.
      {"Price in \xE2\x82\xAC", "A", (128 + 65) & 7},
      {"Z", "\xC3\x96sterreich", (90 + 214) & 7},
      // An empty text counts 0.
      {"", "K", 75 & 7},
      {"Blue", "", 'e' & 7},
      {"", "", 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(DrawnCoverColourIndex(c.Album, c.Artist), c.Expected) << c.Album;
}

TEST(DrawnCoverTest, CoverOfARecordTakesTheAlbumAndTheColourOfItsTexts) {
  const TDrawnCover cover = DrawnCoverOf(Record("Quartet, Harbour", "Night Songs", "y"));
  EXPECT_EQ(cover.Artist, "Harbour Quartet ");
  EXPECT_EQ(cover.Album, "Night Songs");
  // "s" (115) of the album and "H" (72) of the drawn artist text, not "Q" of the field.
  EXPECT_EQ(cover.Colour, DrawnCoverColours[(115 + 72) & 7]);
  EXPECT_EQ(cover.Colour, 3618671u);

  EXPECT_EQ(DrawnCoverColours, (std::array<std::uint32_t, 8>{0, 128, 8388608, 3618671, 8421440, 8404992, 5459223,
                                                              19018}));
}

TEST(DrawnCoverTest, FontSizeShrinksUntilTheArtistFitsAndStopsAtOne) {
  struct TCase {
    const char* Name;
    std::int32_t PixelsPerPoint; // width = size x this; 0: wider than the bound at every size
    std::int32_t Expected;
  };
  const TCase cases[] = {
      {"short name keeps 48", 8, 48},            // 384 wide at 48
      {"long name", 20, 20},                     // 420 at 21, 400 at 20
      {"very long name", 137, 2},                // 411 at 3, 274 at 2
      {"too long for any size", 411, 1},         // 411 even at 1: clipped
      {"endless name", 0, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::int32_t> asked;
    const std::int32_t size = DrawnArtistFontSize([&](std::int32_t fontSize) {
      asked.push_back(fontSize);
      if (fontSize < 1) return 0; // a loop without a floor ends here rather than running on
      return c.PixelsPerPoint == 0 ? 100000 : fontSize * c.PixelsPerPoint;
    });
    EXPECT_EQ(size, c.Expected);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), 48);
    EXPECT_GE(*std::min_element(asked.begin(), asked.end()), 1) << "no size below 1 is measured";
  }
}

TEST(DrawnCoverTest, FontSizeIsTheLargestNarrowerThanTheBound) {
  // A width that is not proportional to the size: the first size narrower than 411 wins.
  const std::vector<std::int32_t> widths = {0,   50,  100, 150, 200, 250, 300, 350, 405, 410,
                                            411, 412, 500, 600, 700, 800, 900};
  const std::int32_t size = DrawnArtistFontSize([&](std::int32_t s) {
    return s < static_cast<std::int32_t>(widths.size()) ? widths[static_cast<std::size_t>(s)] : 5000;
  });
  EXPECT_EQ(size, 9);
  EXPECT_LT(widths[static_cast<std::size_t>(size)], DrawnArtistWidthBound);
}

TEST(DrawnCoverTest, SmallCopySize) {
  struct TCase {
    std::int32_t Size;
    std::int32_t Expected;
  };
  // size x 100 div 283, but a font needs a size: the smallest shrunk names keep 1.
  const TCase cases[] = {{48, 16}, {30, 10}, {29, 10}, {28, 9}, {3, 1}, {2, 1}, {1, 1}};
  for (const TCase& c : cases) EXPECT_EQ(SmallCopyFontSize(c.Size), c.Expected) << c.Size;
}

} // namespace
