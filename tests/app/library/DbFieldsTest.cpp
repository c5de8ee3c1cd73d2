// The field routines of the library's "|" lines.

#include "app/library/DbFields.h"

#include "LiteralSort.h"
#include "platform/rtl/StringList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using testlibrary::LiteralSortByField;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

// Fields are numbered from 1, and each field is closed by a "|". Field 0, a negative number, a
// number past the last separator and the unclosed tail of "a|b" all give "". GetField and
// FieldView must agree on every case.
TEST(DbFieldsTest, GetFieldTakesTheTextBetweenSeparators) {
  struct TCase {
    const char* Line;
    std::int32_t N;
    const char* Expected;
  };
  const TCase cases[] = {
      {"a|b|", 2, "b"}, {"a|b|", 1, "a"}, {"a|b|", 0, ""}, {"a|b|", -1, ""}, {"a|b|", 3, ""},
      {"a|b", 2, ""},   {"||x|", 3, "x"}, {"||x|", 2, ""}, {"", 1, ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GetField(c.Line, c.N), c.Expected) << c.Line << " field " << c.N;
    EXPECT_EQ(FieldView(c.Line, c.N), c.Expected) << c.Line << " field " << c.N;
  }
}

TEST(DbFieldsTest, SetFieldReplacesOneFieldAndKeepsTheRest) {
  struct TCase {
    const char* Line;
    const char* Value;
    std::int32_t N;
    const char* Expected;
  };
  // Number 0 leaves the line as it is. Filling field 3 of "a|" adds one empty field first, giving
  // "a||x|". A "|" in the value is swapped for a two-byte sequence, and each byte of "\r\n"
  // becomes a blank, so two blanks replace the break.
  const TCase cases[] = {
      {"a|b|c|", "x", 2, "a|x|c|"},
      {"a|b|c|", "", 1, "|b|c|"},
      {"a|b|c|", "x", 3, "a|b|x|"},
      {"a|b|c|", "x", 0, "a|b|c|"},
      {"a|", "x", 3, "a||x|"},         // missing fields come in empty
      {"a|b", "x", 2, "a|x|"},         // an unclosed field is closed
      {"a|b|c|", "p|q", 2, "a|p\xC2\xA6q|c|"}, // a separator cannot enter
      {"a|b|c|", "l1\r\nl2", 2, "a|l1  l2|c|"}, // nor a line break
  };
  for (const TCase& c : cases) EXPECT_EQ(SetField(c.Line, c.Value, c.N), c.Expected) << c.Line;
}

TEST(DbFieldsTest, SetFieldKeepsARestOfAnyLength) {
  // A long path in field 17 and the fields after it must all survive an
  // edit of field 1.
  std::string record;
  // Builds 34 fields "f1|f2|…", with field 17 being "/" followed by 3000 'p' characters.
  for (int i = 1; i <= 34; ++i)
    record += (i == 17 ? "/" + std::string(3000, 'p') : "f" + std::to_string(i)) + "|";
  const std::string edited = SetField(record, "New Artist", 1);
  // Exactly 34 separators after the edit means no field was lost, split or added.
  EXPECT_EQ(SeparatorCount(edited), 34);
  EXPECT_EQ(GetField(edited, 1), "New Artist");
  EXPECT_EQ(GetField(edited, 17), "/" + std::string(3000, 'p'));
  EXPECT_EQ(GetField(edited, 34), "f34");
}

// Safe says whether the text is already clean. The third check requires that cleaning always
// yields text IsFieldSafe accepts. Each control byte turns into one blank, and the two-byte C1
// break also turns into a single blank. Plain blanks are kept.
TEST(DbFieldsTest, CleanFieldTextMakesSeparatorsAndControlsHarmless) {
  struct TCase {
    std::string Text, Expected;
    bool Safe;
  };
  const TCase cases[] = {
      {"Caf\xC3\xA9 Night", "Caf\xC3\xA9 Night", true},
      {"AC|DC", "AC\xC2\xA6" "DC", false},
      {"a\rb\nc\td", "a b c d", false},
      {std::string("a\0b", 3), "a b", false},
      {"a\x7F" "b", "a b", false},
      {"a\xC2\x85" "b", "a b", false}, // U+0085, a C1 line break
      {"  ", "  ", true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CleanFieldText(c.Text), c.Expected) << c.Text;
    EXPECT_EQ(IsFieldSafe(c.Text), c.Safe) << c.Text;
    EXPECT_TRUE(IsFieldSafe(CleanFieldText(c.Text))) << c.Text;
  }
}

// The list is already in order of field 2 without regard to case. The three "bar" lines test that
// the first equal one (index 1) is returned. The two multi-byte words test that case folding also
// covers them. "banana" falls between entries, and "zzz" falls past the last one; both must give
// -1, as does an empty list.
TEST(DbFieldsTest, FindByFieldFindsTheFirstOfEqualFieldsWithoutRegardToCase) {
  TStringList list;
  for (const char* line : {"x|apple|", "x|Bar|", "y|bar|", "z|BAR|", "x|cherry|", "x|\xC3\xA9t\xC3\xA9|"})
    list.Add(line);
  EXPECT_EQ(FindByField(list, 2, "bar"), 1);
  EXPECT_EQ(FindByField(list, 2, "APPLE"), 0);
  EXPECT_EQ(FindByField(list, 2, "Cherry"), 4);
  EXPECT_EQ(FindByField(list, 2, "\xC3\x89T\xC3\x89"), 5);
  EXPECT_EQ(FindByField(list, 2, "banana"), -1);
  EXPECT_EQ(FindByField(list, 2, "zzz"), -1);
  TStringList empty;
  EXPECT_EQ(FindByField(empty, 1, "a"), -1);
}

// Lines whose field 2 comes from a small set of words in several cases, so
// that most lines have equals with and without regard to case.
std::vector<std::string> RandomLines(std::mt19937& rng, std::size_t count) {
  // The empty word makes some fields empty, and the several spellings of each word create ties
  // that differ only in case.
  static const char* const kWords[] = {"abba", "ABBA", "Abba", "beta", "Beta", "", "\xC3\xA9t\xC3\xA9",
                                       "\xC3\x89T\xC3\x89", "zed", "a"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i)
    lines.push_back(std::to_string(i) + "|" + kWords[pick(rng)] + "|" + kWords[pick(rng)] + "|");
  return lines;
}

TEST(DbFieldsTest, SortLinesByFieldGivesWhatTheLiteralInsertionGives) {
  // A fixed seed makes every round repeatable when a comparison fails.
  std::mt19937 rng(20261212);
  for (int round = 0; round < 40; ++round) {
    // Each round holds between 1 and 300 lines.
    const std::vector<std::string> lines = RandomLines(rng, 1 + rng() % 300);
    for (const std::int32_t n : {2, 3, 5}) {
      for (const bool ignoreCase : {true, false}) {
        for (const bool drop : {true, false}) {
          const auto expected = LiteralSortByField(lines, n, ignoreCase, drop);
          std::vector<std::string> log;
          std::int32_t pumps = 0;
          const std::vector<std::string> sorted = SortLinesByField(
              lines, n, ignoreCase, drop,
              [&](std::int32_t k) {
                EXPECT_EQ(k, 100);
                ++pumps;
              },
              &log);
          ASSERT_EQ(sorted, expected.Lines) << "round " << round << " field " << n;
          EXPECT_EQ(pumps, static_cast<std::int32_t>(lines.size()));
          // The duplicate log is compared only when duplicates are dropped.
          if (drop) {
            EXPECT_EQ(log, expected.Log) << "round " << round << " field " << n;
          }
        }
      }
    }
  }
}

// SortByField sorts a TStringList in place and is given the log path. The file must appear only
// when a line is really dropped.
TEST(DbFieldsTest, SortByFieldWritesTheDuplicateLogOnlyWhenItDropsSomething) {
  TempDir dir;
  const std::string dupLog = dir.File(DupLogFileName);
  auto sort = [&](std::vector<std::string> lines, bool drop) {
    TStringList list;
    for (auto& l : lines) list.Add(l);
    // No progress callback is passed; nullptr is accepted.
    SortByField(list, 2, true, drop, nullptr, dupLog);
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < list.Count(); ++i) out.push_back(list[i]);
    return out;
  };
  EXPECT_EQ(sort({"/r1|B/2.mp3|", "/r2|a/1.mp3|"}, true),
            (std::vector<std::string>{"/r2|a/1.mp3|", "/r1|B/2.mp3|"}));
  EXPECT_FALSE(std::filesystem::exists(dupLog)) << "no duplicates: no log";
  EXPECT_EQ(sort({"/r1|A/1.mp3|", "/r2|b/2.mp3|", "/r2|a/1.MP3|"}, false).size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(dupLog)) << "nothing dropped: no log";
  EXPECT_EQ(sort({"/r1|A/1.mp3|", "/r2|b/2.mp3|", "/r2|a/1.MP3|"}, true),
            (std::vector<std::string>{"/r1|A/1.mp3|", "/r2|b/2.mp3|"}));
  // "A/1.mp3" and "a/1.MP3" tie without regard to case. The earlier line is kept, and the log
  // pairs it with the skipped one as "Using :\t" and "Skipped :\t" lines ending in "\r\n".
  EXPECT_EQ(ReadFileBytes(dupLog), "Using :\t/r1|A/1.mp3|\r\nSkipped :\t/r2|a/1.MP3|\r\n");
}

} // namespace
