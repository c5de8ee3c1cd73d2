/*
 * Tests the file helpers against a real temporary folder. It covers RenameFile refusing to
 * overwrite, FindFirst/FindNext/FindClose with wildcard masks and attribute filters, path-string
 * functions, folder creation and removal, disk space, naming non-regular files, and the errno that
 * FileReadError reports. FindFixture builds one folder holding each kind of entry. Its Find helper
 * walks a search to the end, recording each entry's attributes, size and time by name. The
 * expected lists show the search order: names starting with a dot come first, letters compare
 * without regard to case, and accented names follow plain ones.
 */
#include "platform/rtl/Files.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(RenameFile, NeverReplacesAnExistingTarget) {
  TempDir dir;
  const std::string a = dir.File("a.txt"), b = dir.File("b.txt"), c = dir.File("c.txt");
  WriteFileBytes(a, "A");
  WriteFileBytes(b, "B");
  // A rename onto an existing file fails and leaves both files as they were. Renaming a file onto
  // itself fails as well.
  EXPECT_FALSE(RenameFile(a, b));
  EXPECT_EQ(ReadFileBytes(a), "A");
  EXPECT_EQ(ReadFileBytes(b), "B");
  EXPECT_FALSE(RenameFile(a, a));

  EXPECT_TRUE(RenameFile(a, c));
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(ReadFileBytes(c), "A");
  EXPECT_FALSE(RenameFile(a, dir.File("d.txt"))) << "missing source";

  ASSERT_TRUE(CreateDir(dir.File("Folder")));
  // A file cannot take a folder's name, and a folder cannot take a file's. A folder may move to a
  // free name.
  EXPECT_FALSE(RenameFile(c, dir.File("Folder")));
  EXPECT_TRUE(RenameFile(dir.File("Folder"), dir.File("Renamed")));
  EXPECT_TRUE(DirectoryExists(dir.File("Renamed")));
  EXPECT_FALSE(RenameFile(dir.File("Renamed"), b));
}

namespace {

// A folder with files, folders, hidden entries, symlinks, a pipe and a
// read-only file, to search with FindFirst/FindNext.
class FindFixture : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"A.MP3", "c.txt", "noext", "Émile.mp3", "émile.Mp3", ".hidden.mp3",
                             "x1.mp3", "x22.mp3", "ro.mp3"})
      WriteFileBytes(FDir.File(name), "1");
    // b.mp3 holds two bytes while every other file holds one. That lets the size checks tell it
    // apart and show that link.mp3 reports its target's size.
    WriteFileBytes(FDir.File("b.mp3"), "bb");
    // Mode 0444 is what the attribute test expects to surface as faReadOnly.
    chmod(FDir.File("ro.mp3").c_str(), 0444);
    ASSERT_TRUE(CreateDir(FDir.File("Sub")));
    ASSERT_TRUE(CreateDir(FDir.File(".hdir")));
    // The symlink targets are relative, so they resolve inside the folder: link.mp3 to b.mp3 and
    // dirlink to Sub. broken.mp3 points at nothing.
    ASSERT_EQ(symlink("b.mp3", FDir.File("link.mp3").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.mp3", FDir.File("broken.mp3").c_str()), 0);
    ASSERT_EQ(symlink("Sub", FDir.File("dirlink").c_str()), 0);
    ASSERT_EQ(mkfifo(FDir.File("pipe.mp3").c_str(), 0644), 0);
  }

  // Stores FindFirst's code through first when given, so callers can check that an empty result
  // was reported as a failure. The loop ends on the first nonzero code, and FindClose then
  // releases the search.
  std::vector<std::string> Find(const std::string& mask, std::int32_t attr, std::int32_t* first = nullptr) {
    std::vector<std::string> names;
    TSearchRec rec;
    std::int32_t rc = FindFirst(FDir.File(mask), attr, rec);
    if (first != nullptr) *first = rc;
    while (rc == 0) {
      names.push_back(rec.Name);
      // The maps are keyed by name and overwritten on each call, so they hold the values from the
      // latest search.
      FAttrs[rec.Name] = rec.Attr;
      FSizes[rec.Name] = rec.Size;
      FTimes[rec.Name] = rec.Time;
      rc = FindNext(rec);
    }
    EXPECT_NE(rc, 0);
    FindClose(rec);
    return names;
  }

  TempDir FDir;
  std::map<std::string, std::int32_t> FAttrs;
  std::map<std::string, std::int64_t> FSizes;
  std::map<std::string, std::int64_t> FTimes;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(FindFixture, MasksAttributesWildcardsAndOrder) {
  struct Case {
    const char* mask;
    std::int32_t attr;
    Names expected;
  } cases[] = {
      {"*.mp3", 0, {"A.MP3", "b.mp3", "link.mp3", "ro.mp3", "x1.mp3", "x22.mp3", "Émile.mp3", "émile.Mp3"}},
      {"*.MP3", faHidden, {".hidden.mp3", "A.MP3", "b.mp3", "link.mp3", "ro.mp3", "x1.mp3", "x22.mp3",
                           "Émile.mp3", "émile.Mp3"}},
      {"*.*", 0, {"A.MP3", "b.mp3", "c.txt", "link.mp3", "noext", "ro.mp3", "x1.mp3", "x22.mp3",
                  "Émile.mp3", "émile.Mp3"}},
      {"*", faDirectory, {"A.MP3", "b.mp3", "c.txt", "dirlink", "link.mp3", "noext", "ro.mp3", "Sub",
                          "x1.mp3", "x22.mp3", "Émile.mp3", "émile.Mp3"}},
      {"*", faAnyFile, {".hdir", ".hidden.mp3", "A.MP3", "b.mp3", "c.txt", "dirlink", "link.mp3", "noext",
                        "pipe.mp3", "ro.mp3", "Sub", "x1.mp3", "x22.mp3", "Émile.mp3", "émile.Mp3"}},
      {"x?.mp3", 0, {"x1.mp3"}},
      {"X??.Mp3", 0, {"x22.mp3"}},
      {"?mile*", 0, {"Émile.mp3", "émile.Mp3"}},
      {"ÉMILE.MP3", 0, {"Émile.mp3", "émile.Mp3"}},
      {"no*.*", 0, {"noext"}},
      {"*.t?t", 0, {"c.txt"}},
      {"*x*", 0, {"c.txt", "noext", "x1.mp3", "x22.mp3"}},
      {"s*", faDirectory, {"Sub"}},
      {"s*", 0, {}},
      {"*.hdir", faDirectory, {}},
      {".*", faHidden | faDirectory, {".hdir", ".hidden.mp3"}},
      {"b.mp3", 0, {"b.mp3"}},
      {"bb.mp3", 0, {}},
  };
  // With attr 0 only plain files and file symlinks are listed. Hidden names need faHidden, folders
  // need faDirectory, and the pipe appears only with faAnyFile. '*.*' also matches noext. '?'
  // stands for one character, even the two-byte É, so x?.mp3 leaves out x22.mp3.
  for (const auto& c : cases) {
    std::int32_t first = -1;
    EXPECT_EQ(Find(c.mask, c.attr, &first), c.expected) << c.mask << " attr " << c.attr;
    // FindFirst must return 0 exactly when at least one name matches.
    EXPECT_EQ(first == 0, !c.expected.empty()) << c.mask;
  }
}

TEST_F(FindFixture, ReportsTheAttributesOfEachKindOfEntry) {
  const timespec times[2] = {{0, UTIME_OMIT}, {4102444800, 0}}; // beyond 2038
  // The first timespec leaves the access time as it is, so only the modification time changes.
  // FTimes must then hold that value in whole seconds, in 64 bits.
  ASSERT_EQ(utimensat(AT_FDCWD, FDir.File("b.mp3").c_str(), times, 0), 0);
  Find("*", faAnyFile);
  const std::map<std::string, std::int32_t> expected = {
      {"b.mp3", 0},           {"link.mp3", faSymLink},        {"dirlink", faDirectory | faSymLink},
      {"ro.mp3", faReadOnly}, {"Sub", faDirectory},           {".hdir", faDirectory | faHidden},
      {"pipe.mp3", faSysFile}, {".hidden.mp3", faHidden},
  };
  for (const auto& [name, attr] : expected) EXPECT_EQ(FAttrs[name], attr) << name;
  EXPECT_EQ(FSizes["b.mp3"], 2);
  // A file symlink reports the attribute faSymLink, yet the size of its target.
  EXPECT_EQ(FSizes["link.mp3"], 2) << "a symlink reports its target";
  EXPECT_EQ(FTimes["b.mp3"], 4102444800);
  // The dangling symlink is left out even with faAnyFile.
  EXPECT_EQ(FAttrs.count("broken.mp3"), 0u);
}

TEST_F(FindFixture, FailuresReturnNonZero) {
  TSearchRec rec;
  // A missing folder and a mask that matches nothing both give ENOENT. A file used as a folder
  // gives some other nonzero code.
  EXPECT_EQ(FindFirst(FDir.File("missing/*"), faAnyFile, rec), ENOENT);
  EXPECT_NE(FindFirst(FDir.File("b.mp3/*"), faAnyFile, rec), 0);
  EXPECT_EQ(FindFirst(FDir.File("*.wav"), faAnyFile, rec), ENOENT);
  EXPECT_NE(FindFirst(FDir.File("Sub/"), faAnyFile, rec), 0);
  // FindNext on a record whose search never started also fails, as it does again after FindClose
  // below.
  EXPECT_NE(FindNext(rec), 0);
  ASSERT_EQ(FindFirst(FDir.File("b.*"), 0, rec), 0);
  EXPECT_EQ(rec.Name, "b.mp3");
  EXPECT_NE(FindNext(rec), 0);
  FindClose(rec);
  EXPECT_NE(FindNext(rec), 0);
}

TEST(FileNames, ExpandFileName) {
  const std::string cwd = GetCurrentDir();
  ASSERT_FALSE(cwd.empty());
  // Relative inputs are joined to the current folder. When that folder is the root, base is empty,
  // so the expected result starts with one slash, not two.
  const std::string base = cwd == "/" ? "" : cwd;
  const struct {
    std::string in, out;
  } cases[] = {
      {"/a/b/c", "/a/b/c"},         {"/a/./b", "/a/b"},         {"/a/b/../c", "/a/c"},
      {"/a/b/..", "/a"},            {"/a/..", "/"},             {"/../../a", "/a"},
      {"//a///b", "/a/b"},          {"/a/b/", "/a/b/"},         {"/a/b/../", "/a/"},
      {"/", "/"},                   {"/a/b/.", "/a/b"},         {"/a/.../b", "/a/.../b"},
      {"/a/..b/c", "/a/..b/c"},     {"x/y", base + "/x/y"},     {"./x/../y", base + "/y"},
      {".", cwd},                   {"", ""},                   {"~/x", base + "/~/x"},
  };
  // The cases cover several rules. Dot segments resolve, and repeated slashes collapse. '..' above
  // the root stays at the root, while a trailing slash survives. '...' and '..b' are ordinary
  // names. An empty input stays empty, and '~' is not expanded.
  for (const auto& c : cases) EXPECT_EQ(ExpandFileName(c.in), c.out) << c.in;
}

TEST(FileNames, PartsAndExtensions) {
  const struct {
    std::string name, path, file, ext;
  } parts[] = {
      {"/music/Album/Track.mp3", "/music/Album/", "Track.mp3", ".mp3"},
      {"Track.tar.gz", "", "Track.tar.gz", ".gz"},
      {"/music/Al.bum/Track", "/music/Al.bum/", "Track", ""},
      {"/music/", "/music/", "", ""},
      {"noext", "", "noext", ""},
      {"dot.", "", "dot.", "."},
      {"", "", "", ""},
  };
  for (const auto& p : parts) {
    // Only the last dot in the file part starts the extension. A dot in a folder name gives none,
    // and a trailing dot gives '.' alone.
    EXPECT_EQ(ExtractFilePath(p.name), p.path) << p.name;
    EXPECT_EQ(ExtractFileName(p.name), p.file) << p.name;
    EXPECT_EQ(ExtractFileExt(p.name), p.ext) << p.name;
  }
  const struct {
    std::string name, ext, out;
  } changes[] = {
      {"/m/a/Track.mp3", ".txt", "/m/a/Track.txt"}, {"/m/a.b/Track", ".wav", "/m/a.b/Track.wav"},
      {"Track.tar.gz", ".x", "Track.tar.x"},        {"Track.mp3", "", "Track"},
      {"/m/dir/", ".x", "/m/dir/.x"},               {"Track", ".MP3", "Track.MP3"},
  };
  // Only the last extension is replaced, and an empty one removes it. For a name ending in a
  // slash, the extension becomes a new file part.
  for (const auto& c : changes) EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.out) << c.name;

  EXPECT_EQ(IncludeTrailingPathDelimiter("/m"), "/m/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/m/"), "/m/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/m/"), "/m");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/m"), "/m");
  // The root keeps its only slash.
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

TEST(FileNames, IsWithinMatchesWholeFolderNames) {
  const struct {
    std::string path, folder;
    bool within;
  } cases[] = {
      {"/music", "/music", true},        {"/music/Rock/a.mp3", "/music", true},
      {"/music2", "/music", false},      {"/musi", "/music", false},
      {"/music", "/music/Rock", false},  {"/anything", "/", true},
      {"/", "/", true},                  {"relative", "/", false},
      {"/Music/Rock", "/music", false},
  };
  // The folder must match whole components and case, so "/music2" and "/Music/Rock" are outside
  // "/music". A relative path is within nothing, not even the root.
  for (const auto& c : cases) EXPECT_EQ(IsWithin(c.path, c.folder), c.within) << c.path << " in " << c.folder;
}

TEST(Folders, ForceDirectoriesAndExistenceTests) {
  TempDir dir;
  const std::string deep = dir.File("a/b/c/");
  // Every missing level is created, and the trailing slash in the path is accepted.
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(dir.File("a/b/c")));
  EXPECT_TRUE(ForceDirectories(deep)) << "existing folders are fine";
  EXPECT_FALSE(ForceDirectories(""));

  WriteFileBytes(dir.File("a/file"), "12345");
  // A file standing where a folder level belongs makes the call fail, and the file stays as it
  // was.
  EXPECT_FALSE(ForceDirectories(dir.File("a/file/sub")));
  EXPECT_TRUE(FileExists(dir.File("a/file")));
  EXPECT_FALSE(FileExists(dir.File("a/b")));
  EXPECT_FALSE(DirectoryExists(dir.File("a/file")));
  EXPECT_EQ(FileSize(dir.File("a/file")), 5);
  EXPECT_EQ(FileSize(dir.File("a/missing")), -1);
  // FileSize returns -1 both for a missing entry and for a folder.
  EXPECT_EQ(FileSize(dir.File("a/b")), -1);

  EXPECT_FALSE(RemoveDir(dir.File("a/b"))) << "not empty";
  EXPECT_TRUE(RemoveDir(dir.File("a/b/c")));
  // DeleteFile leaves folders alone and fails on a file already deleted.
  EXPECT_FALSE(DeleteFile(dir.File("a/b")));
  EXPECT_TRUE(DeleteFile(dir.File("a/file")));
  EXPECT_FALSE(DeleteFile(dir.File("a/file")));

  std::int64_t freeBytes = -1, totalBytes = -1;
  // DiskFree reports the free and total bytes of the file system holding the path. It fails for a
  // path that does not exist.
  EXPECT_TRUE(DiskFree(dir.Path().string(), freeBytes, totalBytes));
  EXPECT_GT(totalBytes, 0);
  EXPECT_GE(freeBytes, 0);
  EXPECT_LE(freeBytes, totalBytes);
  EXPECT_FALSE(DiskFree(dir.File("missing/x"), freeBytes, totalBytes));
}

TEST(Folders, NonRegularFileKindNamesWhatStandsInAFilesPlace) {
  TempDir dir;
  WriteFileBytes(dir.File("file"), "x");
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  const struct {
    std::string Name, Kind;
  } cases[] = {
      {dir.File("file"), ""}, {dir.File("missing"), ""},     {dir.Path().string(), "a folder"},
      {dir.File("pipe"), "a named pipe"}, {"/dev/null", "a device"},
  };
  // An empty result means a regular file or nothing at all. Folders, pipes and devices each get a
  // phrase meant to sit inside a message.
  for (const auto& c : cases) EXPECT_EQ(NonRegularFileKind(c.Name), c.Kind) << c.Name;
}

TEST(Files, FileReadErrorTellsWhyAFileCannotBeRead) {
  TempDir dir;
  WriteFileBytes(dir.File("song.mp3"), "ID3");
  WriteFileBytes(dir.File("empty.mp3"), "");
  ASSERT_TRUE(CreateDir(dir.File("folder.mp3")));
  ASSERT_EQ(mkfifo(dir.File("pipe.mp3").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.File("device.mp3").c_str()), 0);
  const struct {
    std::string Name;
    int Error;
  } cases[] = {
      {dir.File("song.mp3"), 0},
      {dir.File("empty.mp3"), 0},
      {dir.File("missing.mp3"), ENOENT},
      {dir.File("song.mp3/x.mp3"), ENOTDIR},
      {dir.File("folder.mp3"), EISDIR},
      // No writer: a plain open would wait for one for ever.
      {dir.File("pipe.mp3"), ENXIO},
      {dir.File("device.mp3"), ENXIO},
  };
  // Each case expects 0 for a readable file, even an empty one, and otherwise an errno value.
  // device.mp3 is a symlink, so the check must follow it to the device behind it.
  for (const auto& c : cases) EXPECT_EQ(FileReadError(c.Name), c.Error) << c.Name;
  // A regular file that opens but whose read fails: the kernel gives EIO for
  // the memory of a process at address 0.
  const int fd = ::open("/proc/self/mem", O_RDONLY);
  if (fd < 0) GTEST_SKIP() << "/proc/self/mem does not open here";
  ::close(fd);
  EXPECT_EQ(FileReadError("/proc/self/mem"), EIO);
}

TEST(FindFirst, NamesThatAreNotUtf8AreFoundWithTheirBytes) {
  // A Latin-1 "café" beside the UTF-8 one: each byte that starts no
  // sequence counts as one character, and sorts after every letter.
  TempDir dir;
  for (const char* name : {"caf\xE9.mp3", "caf\xC3\xA9.mp3", "b.mp3"}) WriteFileBytes(dir.File(name), "1");
  const struct {
    const char* Mask;
    Names Expected;
  } cases[] = {
      {"*.MP3", {"b.mp3", "caf\xC3\xA9.mp3", "caf\xE9.mp3"}},
      {"CAF?.mp3", {"caf\xC3\xA9.mp3", "caf\xE9.mp3"}},
      {"caf\xE9*", {"caf\xE9.mp3"}},
  };
  for (const auto& c : cases) {
    Names found;
    TSearchRec rec;
    // Each case starts a fresh search on the same record and closes it afterwards. The lone byte
    // in the last mask matches itself only, so the UTF-8 name is not found.
    for (std::int32_t rc = FindFirst(dir.File(c.Mask), 0, rec); rc == 0; rc = FindNext(rec)) found.push_back(rec.Name);
    FindClose(rec);
    EXPECT_EQ(found, c.Expected) << c.Mask;
  }
}
