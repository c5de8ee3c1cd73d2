/*
 * Checks TFindFile, which collects the entries under Directory that match Filter and Attributes,
 * searching subfolders when Recurse is set. A test sets these properties and hooks BeforeExecute,
 * AfterExecute and OnNewPath, which reports each folder as it is searched and can abort. It then
 * calls Execute and reads Files, FileCount, FolderCount and TotalSize. The fixture Tree has a
 * hidden file, an upper-case extension, a link back to the root and an alias of Sub. The tests
 * require a breadth-first walk, one search per folder even through an alias, no entry into the
 * system's own trees, and an abort that ends only the current Execute.
 */
#include "app/library/FindFile.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// Each line is cut by the length of cut, which removes the root prefix. A line shorter than cut
// would make substr throw out_of_range.
std::vector<std::string> Lines(const TStringList& list, const std::string& cut = "") {
  std::vector<std::string> lines;
  for (std::int32_t i = 0; i < list.Count(); ++i) lines.push_back(list[i].substr(cut.size()));
  return lines;
}

// root/a.mp3, root/b.txt, root/.h.mp3, root/Sub/c.MP3, root/Sub/Deep/d.mp3,
// root/Sub/Deep/back -> root (a loop), root/Alias -> root/Sub.
class Tree {
public:
  // Every file holds 5 bytes, so three found files total 15.
  Tree() {
    fs::create_directories(Dir.Path() / "Sub" / "Deep");
    for (const char* f : {"a.mp3", "b.txt", ".h.mp3", "Sub/c.MP3", "Sub/Deep/d.mp3"})
      WriteFileBytes(Dir.File(f), "12345");
    // "back" points at the root itself, so following it would loop without end.
    fs::create_directory_symlink(Dir.Path(), Dir.Path() / "Sub" / "Deep" / "back");
    fs::create_directory_symlink(Dir.Path() / "Sub", Dir.Path() / "Alias");
  }
  std::string Root() const { return Dir.Path().string(); }

private:
  TempDir Dir;
};

TEST(FindFileTest, AttributesAreASetOfPowersOfTwo) {
  TFindFile finder(nullptr);
  // 0x27 is 0x01 | 0x02 | 0x04 | 0x20. Each attribute alone must give the same bit as its fa
  // constant.
  EXPECT_EQ(finder.Attributes().Mask(), 0x27u); // read-only, hidden, system, archive
  struct TCase {
    TFileAttr Attr;
    std::int32_t Value;
  };
  const TCase cases[] = {{ffReadOnly, faReadOnly}, {ffHidden, faHidden},       {ffSystem, faSysFile},
                         {ffVolumeID, faVolumeID}, {ffDirectory, faDirectory}, {ffArchive, faArchive}};
  for (const TCase& c : cases) EXPECT_EQ(TFileAttrs{c.Attr}.Mask(), static_cast<std::uint64_t>(c.Value));

  // Published with their defaults, so a layout can set them.
  const TClassInfo* info = GetClass("TFindFile");
  ASSERT_NE(info, nullptr);
  for (const char* name : {"Directory", "Filter", "Recurse", "Attributes", "Files", "BeforeExecute",
                           "AfterExecute", "OnNewPath"})
    EXPECT_NE(info->FindProperty(name), nullptr) << name;
  EXPECT_EQ(finder.Filter(), "*.*");
  EXPECT_FALSE(finder.Recurse());
}

TEST(FindFileTest, BreadthFirstSearchEndsInLinkLoopsAndSearchesEachFolderOnce) {
  Tree tree;
  const std::string root = tree.Root();
  TFindFile finder(nullptr);
  std::vector<std::string> events;
  finder.BeforeExecute = [&](TObject*) { events.push_back("before"); };
  finder.AfterExecute = [&](TObject*) { events.push_back("after"); };
  // Folder paths arrive with a trailing "/" and are recorded relative to the root.
  finder.OnNewPath = [&](TObject*, const std::string& path, bool&) { events.push_back(path.substr(root.size())); };
  finder.SetDirectory(root);
  finder.SetFilter("*.mp3");
  // Hidden is not among the attributes, so ".h.mp3" is left out. "*.mp3" still matches "c.MP3".
  finder.SetAttributes(TFileAttrs{ffReadOnly, ffArchive});
  finder.SetRecurse(true);
  finder.Execute();
  // The alias is met before Sub (names in order) and stands for it; the
  // link back to the root is never searched.
  EXPECT_EQ(events, (std::vector<std::string>{"before", "/", "/Alias/", "/Alias/Deep/", "after"}));
  // Files under Sub are reported only by their path through the alias.
  EXPECT_EQ(Lines(*finder.Files(), root), (std::vector<std::string>{"/a.mp3", "/Alias/c.MP3", "/Alias/Deep/d.mp3"}));
  EXPECT_EQ(finder.FileCount(), 3);
  EXPECT_EQ(finder.FolderCount(), 0);
  // Three files of 5 bytes give 15. FolderCount is 0 because folders were not asked for.
  EXPECT_EQ(finder.TotalSize(), 15);

  // One folder, every attribute: folders, hidden files and links count.
  finder.SetRecurse(false);
  finder.SetFilter("*.*");
  finder.SetAttributes(TFileAttrs{ffReadOnly, ffHidden, ffSystem, ffDirectory, ffArchive});
  finder.Execute();
  // The order is by name without regard to case, with ".h.mp3" first.
  EXPECT_EQ(Lines(*finder.Files(), root), (std::vector<std::string>{"/.h.mp3", "/a.mp3", "/Alias", "/b.txt", "/Sub"}));
  EXPECT_EQ(finder.FolderCount(), 1) << "a link to a folder is not exactly a folder";
  // The four files counted are ".h.mp3", "a.mp3", "b.txt" and the link "Alias".
  EXPECT_EQ(finder.FileCount(), 4);
}

// The system's trees of processes, kernel objects and devices are never
// walked: not through links in a music folder, not as the root itself
// (/proc/self/root is "/" again). A visit there stops the search at once.
TEST(FindFileTest, TheSystemsOwnTreesAreNeverSearched) {
  TempDir dir;
  fs::create_directories(dir.Path() / "Album");
  WriteFileBytes(dir.File("Album/01.mp3"), "12345");
  for (const char* target : {"/proc/self", "/proc/self/root", "/sys", "/dev", "/dev/shm"})
    fs::create_directory_symlink(target, dir.Path() / (std::string("to") + fs::path(target).filename().string()));
  TFindFile finder(nullptr);
  std::vector<std::string> searched;
  finder.OnNewPath = [&](TObject*, const std::string& path, bool& abort) {
    searched.push_back(path);
    // Past 10 folders the search aborts, so a walk into a system tree cannot run on.
    abort = searched.size() > 10;
  };
  finder.SetFilter("*.mp3");
  finder.SetRecurse(true);
  // Searched lists the folders each root must report. Only the temporary root gives any: itself
  // and Album, with none of the links followed.
  const struct {
    std::string Root;
    std::vector<std::string> Searched;
  } cases[] = {
      {dir.Path().string(), {dir.Path().string() + "/", dir.Path().string() + "/Album/"}},
      {"/proc/self", {}},
      {dir.File("toroot"), {}},
      {"/dev", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Root);
    searched.clear();
    finder.SetDirectory(c.Root);
    finder.Execute();
    EXPECT_EQ(searched, c.Searched);
  }
  // After the last root, "/dev", Files must be empty rather than hold an earlier search's results.
  EXPECT_EQ(Lines(*finder.Files()), std::vector<std::string>{});
  finder.SetDirectory(dir.Path().string());
  finder.Execute();
  // The same finder still finds the album file once it is given the temporary root again.
  EXPECT_EQ(Lines(*finder.Files(), dir.Path().string()), std::vector<std::string>{"/Album/01.mp3"});
}

TEST(FindFileTest, AnAbortStopsOneSearchOnly) {
  Tree tree;
  TFindFile finder(nullptr);
  finder.SetDirectory(tree.Root());
  finder.SetRecurse(true);
  finder.SetFilter("*.mp3");
  int folders = 0;
  // The callback aborts when the second folder is announced, so only the root's files are kept.
  finder.OnNewPath = [&](TObject*, const std::string&, bool& abort) { abort = ++folders == 2; };
  finder.Execute();
  EXPECT_TRUE(finder.Aborted());
  EXPECT_EQ(folders, 2);
  // With the default attributes, which include hidden, the root holds "a.mp3" and ".h.mp3".
  EXPECT_EQ(finder.Files()->Count(), 2); // the root's files only

  // Starting at -10, the counter would need 12 folders to reach 2, and the tree has only three to
  // search.
  folders = -10;
  finder.Execute();
  EXPECT_FALSE(finder.Aborted());
  // The full search finds a.mp3, .h.mp3, c.MP3 and d.mp3.
  EXPECT_EQ(finder.Files()->Count(), 4) << "the next search runs in full";

  finder.SetDirectory("");
  finder.Execute();
  // An empty Directory gives no files.
  EXPECT_EQ(finder.Files()->Count(), 0);
  TStringList given;
  given.Add("x");
  finder.SetFiles(&given);
  EXPECT_EQ(Lines(*finder.Files()), (std::vector<std::string>{"x"}));
  // SetFiles takes the lines of the given list, but Files stays the finder's own list.
  EXPECT_NE(finder.Files(), &given);
}

} // namespace
