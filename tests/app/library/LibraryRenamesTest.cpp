// Renames in place: a name is trimmed and written over its run of records
// only, with the surname flag following an album artist; list items sort
// by caption and say where each went.

#include "app/library/LibraryRenames.h"

#include "app/library/DbFields.h"
#include "app/library/LibraryDb.h"
#include "app/library/NewRecord.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "support/RecordFields.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <string>
#include <vector>

namespace {

std::string Record(const std::string& artist, const std::string& album, const std::string& title) {
  std::vector<std::string> f = testsupport::ZeroRecordFields();
  f[rfAlbArt] = artist;
  f[rfAlbum] = album;
  f[rfTrack] = title;
  f[rfKey] = album + "/" + title + ".mp3";
  f[rfXSurname] = artist.find(',') != std::string::npos ? "y" : "n";
  return testsupport::JoinRecordFields(f);
}

class LibraryRenamesTest : public ::testing::Test {
protected:
  LibraryRenamesTest() : Library(Dir.Path().string()) {
    auto list = std::make_unique<TStringList>();
    for (const auto& [artist, album, title] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"Harbour, Quartet", "One", "01 A"}, {"Harbour, Quartet", "One", "02 B"}, {"Harbour, Quartet", "Two", "01 C"},
             {"Other", "Three", "01 D"}})
      list->Add(Record(artist, album, title));
    Library.InstallRecords(std::move(list));
  }
  std::string Field(std::int32_t line, std::int32_t n) const { return GetField(Library.Database()[line], n); }

  testsupport::TempDir Dir;
  TLibraryDb Library;
};

TEST_F(LibraryRenamesTest, AnArtistRenameIsTrimmedAndWrittenOverItsRunWithItsSurnameFlag) {
  struct TCase {
    const char* Typed;
    const char* Stored;
    const char* Surname;
  } const cases[] = {{"  X  ", "X", "n"}, {" Quartet, The ", "Quartet, The", "y"}, {"A|B", "A\xC2\xA6" "B", "n"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    Library.SetChanged(false);
    Library.SetResortNeeded(false);
    EXPECT_EQ(RenameArtistRun(Library, 0, 2, c.Typed), Trim(c.Typed));
    for (std::int32_t line = 0; line <= 2; ++line) {
      EXPECT_EQ(Field(line, rfAlbArt), c.Stored);
      EXPECT_EQ(Field(line, rfXSurname), c.Surname);
    }
    EXPECT_EQ(Field(3, rfAlbArt), "Other");
    EXPECT_TRUE(Library.Changed());
    EXPECT_TRUE(Library.ResortNeeded());
  }
}

TEST_F(LibraryRenamesTest, AlbumAndTrackRenamesTouchOnlyTheirRecords) {
  EXPECT_EQ(RenameAlbumRun(Library, 0, 1, " New One "), "New One");
  EXPECT_EQ(Field(0, rfAlbum), "New One");
  EXPECT_EQ(Field(1, rfAlbum), "New One");
  EXPECT_EQ(Field(2, rfAlbum), "Two");
  EXPECT_EQ(RenameTrack(Library, 3, "01 Renamed  "), "01 Renamed");
  EXPECT_EQ(Field(3, rfTrack), "01 Renamed");
  EXPECT_EQ(Field(2, rfTrack), "01 C");
  // A run past the end of the library stops at its last record.
  RenameAlbumRun(Library, 3, 99, "Far");
  EXPECT_EQ(Field(3, rfAlbum), "Far");
}

TEST(SortItemsByCaption, SortsWithoutRegardToCaseAndSaysWhereEachWent) {
  std::vector<TArtistItem> items{{"beta"}, {"Alpha"}, {"gamma"}, {"alpha"}};
  const std::vector<std::int32_t> moved = SortItemsByCaption(items);
  std::vector<std::string> captions;
  for (const TArtistItem& item : items) captions.push_back(item.Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Alpha", "alpha", "beta", "gamma"}));
  EXPECT_EQ(moved, (std::vector<std::int32_t>{2, 0, 3, 1}));
}

} // namespace
