#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

TEST(CompareText, OrdersWithoutRegardToCaseIncludingNonAscii) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},           {"abc", "abd", -1},        {"ab", "abc", -1},
      {"Zeta", "alpha", 1},        {"ÄRGER", "ärger", 0},     {"Ölfass", "ölfass", 0},
      {"ΑΒΓ", "αβγ", 0},           {"Straße", "STRASSE", 1},  {"Émile", "emile", 1},
      {"", "", 0},                 {"a", "", 1},              {"[", "a", -1},
  };
  for (const auto& c : cases) {
    const int r = CompareText(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    const int back = CompareText(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << "antisymmetry " << c.a;
  }
  EXPECT_TRUE(SameText("Mötley", "MÖTLEY"));
}

TEST(CompareText, InvalidUtf8IsOrderedConsistently) {
  const std::string bad = "a\xff";
  EXPECT_EQ(CompareText(bad, bad), 0);
  EXPECT_GT(CompareText(bad, "az"), 0);
  EXPECT_LT(CompareText("az", bad), 0);
}

TEST(CompareText, KeysOrderAsTheTextsDo) {
  // Pieces in several cases and scripts, invalid bytes and a four-byte
  // character, joined at random: the keys' byte order must agree with
  // CompareText on every pair.
  static const char* const kPieces[] = {"a", "A", "b", "\xC3\xA9", "\xC3\x89", "\xC3\x9F", "ss", "\xCE\xA3",
                                        "\xCF\x83", "\xF0\x9F\x8E\xB5", "\xFF", "\xC3", "z", "0", " ", "\x7F"};
  std::mt19937 rng(99);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) {
    std::string s;
    for (std::size_t k = rng() % 5; k > 0; --k) s += kPieces[pick(rng)];
    texts.push_back(s);
  }
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const std::string& a : texts)
    for (const std::string& b : texts)
      ASSERT_EQ(sign(CompareTextKey(a).compare(CompareTextKey(b))), sign(CompareText(a, b)))
          << "'" << a << "' vs '" << b << "'";
}

TEST(StrToInt, StrictDecimal) {
  EXPECT_EQ(StrToInt("0"), 0);
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  EXPECT_EQ(StrToInt("+17"), 17);
  for (const char* bad : {"", " 1", "1 ", "0x10", "12a", "2147483648", "-", "+-1", "1.0"}) {
    EXPECT_THROW(StrToInt(bad), EConvertError) << '"' << bad << '"';
  }
  try {
    StrToInt("x1");
    ADD_FAILURE() << "'x1' was accepted";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1' is not a valid integer value");
  }
  EXPECT_EQ(StrToIntDef("zz", -5), -5);
}

TEST(StrUtils, CaseTrimFormat) {
  EXPECT_EQ(UpperCase("abc ä"), "ABC Ä");
  EXPECT_EQ(LowerCase("ÉCOLE"), "école");
  EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
  EXPECT_EQ(Format("%5d|%7.1f|%s", 42, 3.14159, "z"), "   42|    3.1|z");
  EXPECT_EQ(IntToStr(-12), "-12");
  EXPECT_EQ(IntToHex(0xAB, 4), "00AB");
  EXPECT_TRUE(StartsText("abc", "ABCdef"));
  EXPECT_TRUE(EndsText(".mp3", "Track.MP3"));
  EXPECT_FALSE(EndsText(".mp3", "mp3"));
}

// A text cut to a number of characters, never inside one; a byte that is
// not UTF-8 counts as one character.
TEST(StrUtils, LeftCharactersCountsCharactersNotBytes) {
  struct TCase {
    const char* Text;
    std::size_t Count;
    const char* Left;
  } const cases[] = {
      {"ABCDE", 3, "ABC"},      {"\xC3\x89" "COLE", 2, "\xC3\x89" "C"}, {"\xE2\x82\xAC\xE2\x82\xAC", 1, "\xE2\x82\xAC"},
      {"A\xFF" "B", 2, "A\xFF"}, {"short", 999, "short"},          {"", 3, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(LeftCharacters(c.Text, c.Count), c.Left) << c.Text;
}

// What a label or a list is given: at most the limit, never half a
// character, line breaks kept, a note of what was left out; a text of
// megabytes costs what its kept start does.
TEST(StrUtils, CutTextKeepsABoundedStartAndSaysWhatWasCut) {
  struct TCase {
    std::string Text;
    std::size_t Limit;
    std::string Cut;
  } const cases[] = {
      {"short", 10, "short"},
      {"Late\r\nNight", 20, "Late\r\nNight"},
      {"caf\xE9", 10, "caf\xE9"},
      {std::string(30, 'x'), 30, std::string(30, 'x')},
      {std::string(31, 'x'), 30, "xxxxxxxxxxx ... (20 bytes cut)"},
      {"abcdefghij\xC3\xA9" + std::string(21, 'x'), 30, "abcdefghij ... (23 bytes cut)"},
      {std::string(10, 'x'), 4, " ... (10 bytes cut)"},
  };
  for (const TCase& c : cases) EXPECT_EQ(CutText(c.Text, c.Limit), c.Cut) << c.Text;
  EXPECT_EQ(CutText("a\rb", 10, csEscapeBytes), "a\\x0Db");

  const std::string huge(10 * 1024 * 1024, 'N');
  const std::string shown = ShownText(huge);
  EXPECT_LE(shown.size(), ShownTextLimit);
  EXPECT_EQ(shown.substr(0, 100), std::string(100, 'N'));
  EXPECT_EQ(ShownText(shown), shown) << "a text cut once is never cut again";
  const std::string path(ShownTextLimit, 'p');
  EXPECT_EQ(ShownText(path), path) << "the longest path the system opens is shown whole";
}

TEST(StrUtils, CaseChangesKeepBytesThatAreNotUtf8) {
  // File names from old disks hold Latin-1 bytes; they must come back as they were.
  struct Case {
    const char* In;
    const char* Upper;
    const char* Lower;
  } cases[] = {
      {"caf\xE9.mp3", "CAF\xE9.MP3", "caf\xE9.mp3"},
      {"\xC3\xA9t\xE9 \xC3\x89", "\xC3\x89T\xE9 \xC3\x89", "\xC3\xA9t\xE9 \xC3\xA9"},
      {"\xFF\xFE" "ab", "\xFF\xFE" "AB", "\xFF\xFE" "ab"},
      {"x\xED\xA0\x80y", "X\xED\xA0\x80Y", "x\xED\xA0\x80y"}, // a surrogate's bytes
      {"cut \xC3", "CUT \xC3", "cut \xC3"},                     // a sequence cut off at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperCase(c.In), c.Upper) << c.In;
    EXPECT_EQ(LowerCase(c.In), c.Lower) << c.In;
  }
}

TEST(Win1252, RoundTripsAndReplacesUnmappable) {
  const std::string bytes = "Caf\xe9 \x80 \x93quoted\x94";
  const std::string utf8 = Win1252ToUtf8(bytes);
  EXPECT_EQ(utf8, "Café € “quoted”");
  EXPECT_EQ(Utf8ToWin1252(utf8), bytes);
  EXPECT_EQ(Utf8ToWin1252("日本"), "??");
}
