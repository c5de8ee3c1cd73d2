/*
 * Checks that RegisterWindowMessage gives one number per name within the registered range. Names
 * match without regard to case, an empty name gives 0, and threads registering the same names at
 * once all get the same numbers.
 */
#include "platform/rtl/WindowMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(RegisterWindowMessage, OneNumberPerNameInTheRegisteredRange) {
  const std::uint32_t first = RegisterWindowMessage("commdlg_FileNameOK");
  const std::uint32_t second = RegisterWindowMessage("commdlg_ShareViolation");
  EXPECT_GE(first, FirstRegisteredMessage);
  EXPECT_LE(first, LastRegisteredMessage);
  EXPECT_NE(first, second);
  EXPECT_EQ(RegisterWindowMessage("commdlg_FileNameOK"), first);
  EXPECT_EQ(RegisterWindowMessage("COMMDLG_FILENAMEOK"), first) << "names are compared without regard to case";
  // The Kelvin sign folds to "k" but is its own upper case.
  EXPECT_EQ(RegisterWindowMessage("\xE2\x84\xAA" "elvin"), RegisterWindowMessage("kelvin"))
      << "names are compared as SameText compares them";
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(RegisterWindowMessage, ThreadsRegisteringTheSameNamesAgree) {
  std::vector<std::vector<std::uint32_t>> seen(4);
  std::vector<std::thread> threads;
  for (auto& ids : seen)
    threads.emplace_back([&ids] {
      // Four threads register the same 50 names at once; each must see the same sequence, and the
      // 50 numbers must be distinct.
      for (int i = 0; i < 50; ++i) ids.push_back(RegisterWindowMessage("threaded " + std::to_string(i)));
    });
  for (auto& t : threads) t.join();
  for (const auto& ids : seen) EXPECT_EQ(ids, seen.front());
  EXPECT_EQ(std::set<std::uint32_t>(seen.front().begin(), seen.front().end()).size(), 50u);
}

} // namespace
