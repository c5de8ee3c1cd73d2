#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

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

TEST(Win1252, RoundTripsAndReplacesUnmappable) {
  const std::string bytes = "Caf\xe9 \x80 \x93quoted\x94";
  const std::string utf8 = Win1252ToUtf8(bytes);
  EXPECT_EQ(utf8, "Café € “quoted”");
  EXPECT_EQ(Utf8ToWin1252(utf8), bytes);
  EXPECT_EQ(Utf8ToWin1252("日本"), "??");
}
