// The ID3 genre names: the file shipped beside the program holds the
// table's names in order; reading it appends "Undefined", which stands for
// every number without a name while the number itself is kept.

#include "app/library/Id3GenreList.h"

#include "audio/KoMPType.h"
#include "platform/rtl/Process.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::FileLines;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::vector<std::string> TableNames() {
  std::vector<std::string> names;
  for (std::int32_t g = 0; g < GenreCount; ++g) names.push_back(GenreName(g));
  return names;
}

TEST(Id3GenreListTest, TheShippedFileBesideTheProgramHoldsTheTableInOrder) {
  EXPECT_EQ(FileLines(std::string(TUNEBARN_RESOURCES_DIR) + "/" + Id3GenreListFileName), TableNames());
  // The build puts a copy beside every program, this one too.
  std::vector<std::string> expected = TableNames();
  expected.emplace_back("Undefined");
  std::vector<std::string> events;
  EXPECT_EQ(ReadId3GenreNames(ProgramDir(), [&](const std::string& e) { events.push_back(e); }), expected);
  EXPECT_TRUE(events.empty());
}

TEST(Id3GenreListTest, NamesAreTheLinesInOrderAndNoneWithoutAFile) {
  TempDir dir;
  const std::string folder = dir.Path().string();
  std::vector<std::string> events;
  const auto onEvent = [&](const std::string& e) { events.push_back(e); };
  EXPECT_TRUE(ReadId3GenreNames(folder, onEvent).empty());
  EXPECT_TRUE(events.empty()) << "a missing file is no event";

  WriteFileBytes(dir.File(Id3GenreListFileName), "Blues\r\n\r\nZydeco\nPolka");
  EXPECT_EQ(ReadId3GenreNames(folder, onEvent), (std::vector<std::string>{"Blues", "", "Zydeco", "Polka", "Undefined"}))
      << "an empty line keeps its number";

  std::filesystem::remove(dir.File(Id3GenreListFileName));
  std::filesystem::create_directory(dir.File(Id3GenreListFileName));
  EXPECT_TRUE(ReadId3GenreNames(folder, onEvent).empty());
  EXPECT_EQ(events.size(), 1u) << "a folder under the name is told";
}

TEST(Id3GenreListTest, ANumberWithoutANameShowsUndefinedAndChoosingUndefinedGives255) {
  const std::int32_t count = GenreCount + 1; // the shipped names and "Undefined"
  struct TCase {
    std::int32_t Number, Index;
  };
  for (const TCase c : {TCase{0, 0}, {17, 17}, {125, 125}, {126, 126}, {200, 126}, {255, 126}}) {
    EXPECT_EQ(Id3GenreIndex(c.Number, count), c.Index) << c.Number;
  }
  EXPECT_EQ(Id3GenreIndex(17, 0), -1) << "no names, nothing selected";
  for (const TCase c : {TCase{0, 0}, {17, 17}, {125, 125}, {255, 126}}) {
    EXPECT_EQ(Id3GenreNumberOfIndex(c.Index, count), c.Number) << c.Index;
  }
  // A file of more than 256 names: a name past 254 has no byte of its own.
  EXPECT_EQ(Id3GenreNumberOfIndex(254, 300), 254);
  EXPECT_EQ(Id3GenreNumberOfIndex(280, 300), 255);
}

} // namespace
