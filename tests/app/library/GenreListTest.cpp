// The genre list: the defaults and the file made from them, the order by
// name and the slot of each display position, lines that give no slot of
// their own, captions, renames and saving.

#include "app/library/GenreList.h"

#include "app/upkeep/UserFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::FileLines;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Lines are in display order, the order by name.
std::vector<std::string> ListLines(const TGenreList& list) {
  std::vector<std::string> lines;
  for (std::int32_t k = 0; k < list.Count(); ++k) lines.push_back(list.Line(k));
  return lines;
}

TEST(GenreListTest, AMissingFileIsWrittenWithTheDefaultsInSlotOrderAndLoadedSortedByName) {
  TempDir dir;
  TGenreList list;
  std::vector<std::string> events;
  list.OnEvent = [&](const std::string& e) { events.push_back(e); };
  // Given a folder, SetDefaultGenre writes the missing file there. It holds 32 lines in slot
  // order, each a name, a blank and a two-digit slot, with "zzzz" marking the unused slots 24 to
  // 31. A clean write raises no event.
  list.SetDefaultGenre(dir.Path().string());
  const std::vector<std::string> file = FileLines(dir.File(GenreListFileName));
  ASSERT_EQ(file.size(), 32u);
  EXPECT_EQ(file[0], "Ballad 00");
  EXPECT_EQ(file[6], "Cl. Rock 06");
  EXPECT_EQ(file[19], "R && B 19");
  EXPECT_EQ(file[23], "Soul 23");
  for (std::int32_t s = 24; s < 32; ++s) EXPECT_EQ(file[s], "zzzz " + std::to_string(s));
  EXPECT_TRUE(events.empty());

  ASSERT_EQ(list.Count(), 32);
  // "Cl. Rock" sorts before "Classical", "R && B" before "Rap".
  const std::vector<std::string> head = {"Ballad 00", "Beat 01",  "Big Band 02", "Blues 03",
                                         "Caberet 04", "Cl. Rock 06", "Classical 05", "Country 07"};
  const std::vector<std::string> lines = ListLines(list);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), head);
  // PositionOfSlot maps a slot to its display position; the line after "R && B 19" is "Rap 20".
  const std::int32_t rb = list.PositionOfSlot(19);
  EXPECT_EQ(list.Line(rb + 1), "Rap 20");
  EXPECT_EQ(list.CaptionAt(rb), "R && B");
  // "Cl. Rock" (slot 6) sorts before "Classical" (slot 5), so positions 5 and 6 hold slots 6 and
  // 5.
  EXPECT_EQ(list.SlotAt(5), 6);
  EXPECT_EQ(list.SlotAt(6), 5);
  for (std::int32_t k = 24; k < 32; ++k) {
    EXPECT_EQ(list.SlotAt(k), k) << "the unused slots come last, in slot order";
    EXPECT_EQ(list.CaptionAt(k), "");
  }
  // SlotAt and PositionOfSlot must undo each other for all 32 slots.
  for (std::int32_t s = 0; s < 32; ++s) EXPECT_EQ(list.SlotAt(list.PositionOfSlot(s)), s);
  EXPECT_EQ(TGenreList().Text(), list.Text()) << "a new list holds the defaults";
}

TEST(GenreListTest, AnExistingFileIsLoadedAsItIs) {
  TempDir dir;
  std::string text;
  // Slot 7 is named "Ambient" and every other slot is "zzzz". Slots below 10 get a leading zero,
  // and lines end in "\r\n".
  for (std::int32_t s = 0; s < 32; ++s) text += (s == 7 ? std::string("Ambient") : "zzzz") + " " + (s < 10 ? "0" : "") + std::to_string(s) + "\r\n";
  WriteFileBytes(dir.File(GenreListFileName), text);
  TGenreList list;
  list.SetDefaultGenre(dir.Path().string());
  EXPECT_EQ(list.Line(0), "Ambient 07");
  EXPECT_EQ(list.CaptionAt(0), "Ambient");
  // After "Ambient 07" comes "zzzz 00", so position 1 holds slot 0.
  EXPECT_EQ(list.SlotAt(1), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File(GenreListFileName)), text) << "not rewritten";
}

TEST(GenreListTest, LinesWithoutASlotOfTheirOwnAreDroppedWithOneEventAndMissingSlotsReadUnused) {
  TGenreList list;
  std::vector<std::string> events;
  list.OnEvent = [&](const std::string& e) { events.push_back(e); };
  const std::string text = "Rock 05\r\n"
                           "\r\n"         // blank: skipped quietly
                           "Jazz 5\r\n"   // one digit
                           "Soul 32\r\n"  // past the slots
                           "Folk05\r\n"   // no blank before the slot
                           "Pop 05\r\n"   // slot 05 again
                           "05\r\n"
                           "Metal 1x\r\n"
                           "Blues 31\r\n"
                           " 04\r\n";     // an empty name keeps its slot
  // Six lines are dropped: Jazz 5, Soul 32, Folk05, Pop 05, "05" and Metal 1x. The blank line is
  // not counted.
  EXPECT_EQ(list.ReadLines(text), 6);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("6 lines"), std::string::npos) << events[0];
  EXPECT_NE(events[0].find("line 3: Jazz 5"), std::string::npos) << events[0];
  EXPECT_NE(events[0].find("29 slots missing"), std::string::npos) << events[0];
  ASSERT_EQ(list.Count(), 32);
  // " 04" sorts first because its name is empty, and an empty name gives an empty caption.
  EXPECT_EQ(list.Line(0), " 04");
  EXPECT_EQ(list.CaptionAt(0), "");
  EXPECT_EQ(list.Line(1), "Blues 31");
  EXPECT_EQ(list.Line(2), "Rock 05");
  // A missing slot is filled as "zzzz" with its number and counts as unused.
  EXPECT_EQ(list.Line(3), "zzzz 00");
  EXPECT_EQ(list.CaptionAt(3), "");
  // Each of the 32 slots must appear at exactly one position.
  std::vector<bool> seen(32, false);
  for (std::int32_t k = 0; k < 32; ++k) {
    const std::int32_t slot = list.SlotAt(k);
    ASSERT_TRUE(slot >= 0 && slot < 32 && !seen[slot]) << k;
    seen[slot] = true;
  }

  events.clear();
  // A full default list drops nothing and raises no event.
  EXPECT_EQ(list.ReadLines(TGenreList().Text()), 0);
  EXPECT_TRUE(events.empty()) << "a whole list is read quietly";
}

TEST(GenreListTest, SavedListsReadBackAndAFailedSaveRaises) {
  TempDir dir;
  TGenreList list;
  // The outer blanks and the tab are trimmed, and each of "\r" and "\n" becomes a blank, giving
  // "Delta  Blues".
  list.SetName(3, "  Delta\r\nBlues\t ");
  list.SetName(24, "Ambient");
  // A name of blanks only makes slot 0 unused.
  list.SetName(0, "   ");
  EXPECT_EQ(list.Line(0), "Ambient 24");
  EXPECT_EQ(list.Line(list.PositionOfSlot(3)), "Delta  Blues 03");
  EXPECT_EQ(list.CaptionAt(list.PositionOfSlot(0)), "") << "an empty name is an unused slot";
  // Save writes the list file into the given folder; reading it back must give the same text.
  list.Save(dir.Path().string());
  TGenreList again;
  again.LoadFromFile(dir.File(GenreListFileName));
  EXPECT_EQ(again.Text(), list.Text());

  WriteFileBytes(dir.File("plain"), "x");
  // Saving under a path that is a regular file must throw.
  EXPECT_ANY_THROW(list.Save(dir.File("plain")));
}

TEST(GenreListTest, AFolderUnderTheNameLeavesTheDefaultsAndIsReported) {
  TempDir dir;
  std::filesystem::create_directory(dir.File(GenreListFileName));
  TGenreList list;
  // This change must not survive: SetDefaultGenre returns the list to the defaults when the file
  // name is taken by a folder.
  list.SetName(0, "Changed");
  std::vector<std::string> events;
  list.OnEvent = [&](const std::string& e) { events.push_back(e); };
  list.SetDefaultGenre(dir.Path().string());
  EXPECT_EQ(list.Text(), TGenreList().Text());
  ASSERT_EQ(events.size(), 1u);
  // Exactly one event reports the folder, and its text contains "not a file".
  EXPECT_NE(events[0].find("not a file"), std::string::npos) << events[0];
}

} // namespace
