// Where the application keeps its data files.

#include "app/upkeep/UserFiles.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using testsupport::TempDir;

// ResolveUserFilesDir chooses the folder in this order. First comes the override, with its
// trailing slash dropped. Next is an existing "User Files" folder beside the program. Next is the
// data home with the application's folder and "User Files" added. Last is home's .local/share.
TEST(UserFilesDirTest, ChoosesTheFolderByOverrideWritabilityAndDataHome) {
  TempDir dir, portable;
  // Program folders are passed with a trailing slash, and the function adds "User Files" directly
  // after it.
  const std::string program = dir.Path().string() + "/";
  // A portable install: the user made the folder beside the program.
  std::filesystem::create_directory(portable.Path() / "User Files");
  const std::string portableProgram = portable.Path().string() + "/";
  const std::string missing = dir.Path().string() + "/no/such/program/";
  struct TCase {
    const char* Name;
    std::string ProgramDir, Override, DataHome, Home, Expected;
  };
  const TCase cases[] = {
      {"override wins, its trailing slash dropped", program, "/tmp/uf/", "/x", "/h", "/tmp/uf"},
      {"an existing folder beside the program", portableProgram, "", "/x", "/h", portableProgram + "User Files"},
      {"a build folder without one: data home", program, "", "/x", "/h", "/x/Tunebarn/User Files"},
      {"program folder missing: data home", missing, "", "/data", "/h", "/data/Tunebarn/User Files"},
      {"no data home: home's share folder", missing, "", "", "/h",
       "/h/.local/share/Tunebarn/User Files"},
      {"relative data home ignored", missing, "", "rel/data", "/h",
       "/h/.local/share/Tunebarn/User Files"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ResolveUserFilesDir(c.ProgramDir, c.Override, c.DataHome, c.Home), c.Expected) << c.Name;
}

TEST(UserFilesDirTest, AnExistingFolderBesideTheProgramThatCannotBeWrittenIsPassedOver) {
  if (::geteuid() == 0) GTEST_SKIP() << "the super-user may write anyway";
  TempDir dir;
  const std::filesystem::path folder = dir.Path() / "User Files";
  std::filesystem::create_directory(folder);
  // The folder can be read and entered but not written to, so it is passed over and the data home
  // is used, even though the folder exists.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(ResolveUserFilesDir(dir.Path().string() + "/", "", "/data", "/h"),
            "/data/Tunebarn/User Files");
  // Write permission is restored so that TempDir can remove the folder.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// The folder is made with its parents; one that cannot be made is named
// with the system's reason, and nothing is made in its place.
TEST(UserFilesDirTest, PrepareMakesTheFolderOrSaysWhyItCannot) {
  TempDir dir;
  const std::string deep = dir.File("share/Tunebarn/User Files");
  // An empty string means success. The missing parents "share" and "Tunebarn" are made along with
  // the folder.
  EXPECT_EQ(PrepareUserFilesDir(deep), "");
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_EQ(PrepareUserFilesDir(deep), "") << "an existing folder is fine";
  testsupport::WriteFileBytes(dir.File("file"), "x");
  // A path below a regular file cannot be made. The message quotes the path and puts the system's
  // reason in parentheses.
  const std::string underAFile = dir.File("file/User Files");
  EXPECT_EQ(PrepareUserFilesDir(underAFile), "The User Files folder \"" + underAFile +
                                                 "\" cannot be used (Not a directory): the library and settings "
                                                 "of this session cannot be saved");
}

// UserFile adds a slash only when the folder does not already end with one, so both joins give
// exactly one.
TEST(UserFilesDirTest, UserFileJoinsWithOneSlash) {
  EXPECT_EQ(UserFile("/a/User Files", "Tunebarn.db"), "/a/User Files/Tunebarn.db");
  EXPECT_EQ(UserFile("/a/User Files/", "Key.dbi"), "/a/User Files/Key.dbi");
}

} // namespace
