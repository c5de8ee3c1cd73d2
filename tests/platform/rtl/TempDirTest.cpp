// The tests' temporary folders: a test program leaves nothing in the
// system's temporary folder, though a death test's child process ends
// without running its destructors.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The children below each make a folder with a file in it and end without
// running its destructor; the test after them runs them in a program of
// their own and looks at what they left.
[[noreturn]] void MakeAFolderAndExit(bool atOnce) {
  TempDir child;
  WriteFileBytes(child.File("child"), "made by the child");
  if (atOnce) std::_Exit(0);
  std::exit(0);
}

TEST(TempDirDeathTest, ChildEndingWithExitAfterTheParentMadeAFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this body again: it makes a folder of its own here too.
  TempDir parent;
  WriteFileBytes(parent.File("parent"), "made by the parent");
  EXPECT_EXIT(MakeAFolderAndExit(false), testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFileBytes(parent.File("parent")), "made by the parent");
}

TEST(TempDirDeathTest, ChildEndingAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(MakeAFolderAndExit(true), testing::ExitedWithCode(0), "");
}

TEST(TempDirDeathTest, ForkedChildLeavesTheParentsFoldersInPlace) {
  // A forked copy of the parent runs the parent's exit handlers as its own.
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir parent;
  WriteFileBytes(parent.File("parent"), "made by the parent");
  EXPECT_EXIT(MakeAFolderAndExit(false), testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFileBytes(parent.File("parent")), "made by the parent");
}

TEST(TempDir, DeathTestsLeaveNothingInTheTemporaryFolder) {
  TempDir dir;
  const std::filesystem::path folder = dir.Path() / "tmp";
  std::filesystem::create_directory(folder);
  // The program's own run, without the root this one shares with its children.
  const std::string command = "env -u TUNEBARN_TEST_TMP TMPDIR='" + folder.string() + "' '" +
                              std::filesystem::read_symlink("/proc/self/exe").string() +
                              "' --gtest_filter='TempDirDeathTest.*' >'" + dir.File("out") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFileBytes(dir.File("out"));
  ASSERT_NE(ReadFileBytes(dir.File("out")).find("[  PASSED  ] 3 tests."), std::string::npos)
      << ReadFileBytes(dir.File("out"));
  std::string left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) left += entry.path().string() + "\n";
  EXPECT_EQ(left, "");
}

} // namespace
