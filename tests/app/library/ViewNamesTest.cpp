// The names of the 32 views: the layout's captions until "User Names.txt"
// gives them, lines beyond the 32nd, names kept to one line, saving.

#include "app/library/ViewNames.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::FileLines;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The layout's 32 captions as the tests expect them: "All" for view 1, then "User 2" through "User
// 32".
std::vector<std::string> StartNames() {
  std::vector<std::string> names = {"All"};
  for (std::int32_t v = 2; v <= 32; ++v) names.push_back("User " + std::to_string(v));
  return names;
}

// A default TViewNames has "All" for view 1 and empty names elsewhere. Load returns false and
// changes nothing when the directory holds no UserNamesFileName; once the file is there, line n
// names view n.
TEST(ViewNamesTest, ViewsKeepTheLayoutsCaptionsUntilTheFileNamesThem) {
  EXPECT_EQ(TViewNames().Name(1), "All");
  EXPECT_EQ(TViewNames().Name(2), "");
  TempDir dir;
  TViewNames names(StartNames());
  EXPECT_FALSE(names.Load(dir.Path().string())) << "no file";
  EXPECT_EQ(names.Names(), StartNames());

  // CRLF lines whose third is empty, so view 3 is named "" instead of keeping "User 3".
  WriteFileBytes(dir.File(UserNamesFileName), "Everything\r\nParty\r\n\r\nQuiet\r\n");
  EXPECT_TRUE(names.Load(dir.Path().string()));
  EXPECT_EQ(names.Name(1), "Everything");
  EXPECT_EQ(names.Name(2), "Party");
  EXPECT_EQ(names.Name(3), "");
  EXPECT_EQ(names.Name(4), "Quiet");
  EXPECT_EQ(names.Name(5), "User 5") << "a view without a line keeps its caption";
  EXPECT_EQ(names.Name(32), "User 32");
}

TEST(ViewNamesTest, LinesBeyondTheThirtySecondAreIgnoredWithAnEvent) {
  TViewNames names(StartNames());
  std::vector<std::string> events;
  names.OnEvent = [&](const std::string& e) { events.push_back(e); };
  std::string text;
  for (std::int32_t i = 1; i <= 35; ++i) text += "Line " + std::to_string(i) + "\n";
  names.ReadLines(text);
  ASSERT_EQ(names.Names().size(), 32u);
  EXPECT_EQ(names.Name(32), "Line 32");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("3 lines"), std::string::npos) << events[0];
}

// Numbers 0, -1, 33 and 1000 all read view 1's name. CurrentViewName pads with one blank each
// side, so 7 gives " User 7 " and 40 falls back to " All ". SetName outside 1 to 32 names nothing.
TEST(ViewNamesTest, AViewNumberOutsideTheViewsReadsAsViewOneAndTheCurrentNameHasBlanksAround) {
  TViewNames names(StartNames());
  for (const std::int32_t v : {0, -1, 33, 1000}) EXPECT_EQ(names.Name(v), "All") << v;
  EXPECT_EQ(names.CurrentViewName(7), " User 7 ");
  EXPECT_EQ(names.CurrentViewName(40), " All ");
  names.SetName(33, "x");
  names.SetName(0, "x");
  EXPECT_EQ(names.Names(), StartNames()) << "no view there to name";
}

// SetName turns each break or tab into one space, so "\r\n" gives two ("Late  Night") and the tab,
// U+0085 and U+2028 give one each. Save writes one line per view, 32 even with view 4 empty, and
// Load reads the same list back.
TEST(ViewNamesTest, ANameStaysOneLineAndTheSavedNamesReadBack) {
  TempDir dir;
  TViewNames names(StartNames());
  names.SetName(2, "Late\r\nNight");
  // The literal is split so that the \x85 escape ends before "end".
  names.SetName(3, "Tab\there\xC2\x85" "end\xE2\x80\xA8x");
  names.SetName(4, "");
  EXPECT_EQ(names.Name(2), "Late  Night");
  EXPECT_EQ(names.Name(3), "Tab here end x");
  names.Save(dir.Path().string());
  const std::vector<std::string> file = FileLines(dir.File(UserNamesFileName));
  ASSERT_EQ(file.size(), 32u);
  EXPECT_EQ(file[1], "Late  Night");
  TViewNames again;
  EXPECT_TRUE(again.Load(dir.Path().string()));
  EXPECT_EQ(again.Names(), names.Names());

  // Saving into a path that is a plain file, not a directory, throws.
  WriteFileBytes(dir.File("plain"), "x");
  EXPECT_ANY_THROW(names.Save(dir.File("plain")));
}

// Start names past the 32nd are dropped, and with only two given, view 3 has an empty name.
TEST(ViewNamesTest, StartNamesBeyondThirtyTwoAreNotTakenAndMissingOnesAreEmpty) {
  std::vector<std::string> many = StartNames();
  many.push_back("Extra");
  EXPECT_EQ(TViewNames(many).Names(), StartNames());
  EXPECT_EQ(TViewNames({"All", "Two"}).Name(3), "");
}

} // namespace
