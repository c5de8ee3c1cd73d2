/*
 * Tests the listing of visible sub-folders, the discovery of mount points, and the two controls
 * built on them: a directory tree shown in a Qt tree view, and a drive combo box that can drive
 * such a tree. Each test builds folders and symbolic links in a temporary directory, then checks
 * both the free functions and what the tree view shows. The tree reports each change of Directory
 * through OnChange, including one made by the user's pick in the view.
 */
#include "platform/gui/FileCtrl.h"

#include "ControlTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

using namespace controltest;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Linear search that is true if item appears anywhere in the list.
bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

TEST(FileCtrlTest, TreeHidesDotFoldersAndNeverFollowsCycles) {
  TempDir dir;
  const std::string root = dir.Path().string();
  fs::create_directories(dir.Path() / "Music" / "Artist" / "Album");
  fs::create_directories(dir.Path() / ".hidden" / "inner");
  fs::create_directories(dir.Path() / "b");
  // "back" points at the root, an ancestor of itself, which would make an endless tree. "toB"
  // points at a folder off the path.
  fs::create_directory_symlink(dir.Path(), dir.Path() / "Music" / "Artist" / "back");
  fs::create_directory_symlink(dir.Path() / "b", dir.Path() / "Music" / "toB");

  // The second argument names the ancestors. Dot folders are left out, and "b" sorts before
  // "Music", so the order ignores letter case (plain byte order would put "Music" first).
  EXPECT_EQ(VisibleSubFolders(root, {}), (std::vector<std::string>{"b", "Music"}));
  // A link to a folder elsewhere is shown, a link to an ancestor is not.
  EXPECT_EQ(VisibleSubFolders(root + "/Music", {root}), (std::vector<std::string>{"Artist", "toB"}));
  // "back" leads to root, which is in the ancestor list, so only Album remains.
  EXPECT_EQ(VisibleSubFolders(root + "/Music/Artist", {root + "/Music", root}),
            (std::vector<std::string>{"Album"}));

  auto form = MakeForm("object TForm\nend\n");
  auto* tree = new TDirectoryTree(form.get());
  tree->SetParent(form.get());
  std::vector<std::string> changes;
  tree->OnChange = [&](TObject* sender) { changes.push_back(static_cast<TDirectoryTree*>(sender)->Directory()); };
  // SetRoot selects and reports the root, then SetDirectory reports the Album folder with its
  // trailing slash dropped.
  tree->SetRoot(root);
  tree->SetDirectory(root + "/Music/Artist/Album/");
  EXPECT_EQ(tree->Directory(), root + "/Music/Artist/Album");
  EXPECT_EQ(changes, (std::vector<std::string>{root, root + "/Music/Artist/Album"}));
  auto* view = qobject_cast<QTreeWidget*>(tree->Widget());
  ASSERT_NE(view, nullptr);
  QTreeWidgetItem* current = view->currentItem();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->text(0), "Album");
  EXPECT_EQ(current->parent()->childCount(), 1); // "back" is left out
  // The root item shows "b" and "Music" but not ".hidden".
  EXPECT_EQ(view->topLevelItem(0)->childCount(), 2);
  // The user's pick is the new Directory.
  view->setCurrentItem(view->topLevelItem(0)->child(0));
  EXPECT_EQ(tree->Directory(), root + "/b");
  EXPECT_EQ(changes.back(), root + "/b");
  // A folder that does not exist raises EInOutError.
  EXPECT_THROW(tree->SetDirectory(root + "/missing"), EInOutError);

  // Opening the selected folder shows its sub-folders.
  tree->SetDirectory(root + "/Music");
  // Expanding the current Music item lists Artist and toB, Artist first.
  tree->ExpandDirectory();
  current = view->currentItem();
  ASSERT_NE(current, nullptr);
  EXPECT_TRUE(current->isExpanded());
  ASSERT_EQ(current->childCount(), 2);
  EXPECT_EQ(current->child(0)->text(0), "Artist");
}

TEST(FileCtrlTest, MountPointsAndTheComboDrivingTheTree) {
  // Called without arguments, the list holds the real filesystem root.
  EXPECT_TRUE(Has(MountPoints(), "/"));
  TempDir sys;
  const std::string base = sys.Path().string();
  // A fake system layout, with base as root and userhome as home. The result starts with base and
  // home, then base/home itself, each folder one level below media and mnt, and each folder two
  // levels below run/media. media/.cache is skipped as a dot folder.
  for (const char* p : {"home", "media/usb", "media/.cache", "mnt/disk", "run/media/ann/Stick", "userhome"})
    fs::create_directories(sys.Path() / p);
  const std::vector<std::string> points = MountPoints(base, base + "/userhome");
  EXPECT_EQ(points, (std::vector<std::string>{base, base + "/userhome", base + "/home", base + "/media/usb",
                                              base + "/mnt/disk", base + "/run/media/ann/Stick"}));

  auto form = MakeForm("object TForm\nend\n");
  auto* drives = new TDriveComboBox(form.get());
  auto* tree = new TDirectoryTree(form.get());
  // A new combo starts at "/", and linking a tree sets the tree's root to that drive.
  EXPECT_EQ(drives->Drive(), "/");
  drives->SetDirTree(tree);
  EXPECT_EQ(tree->Root(), "/");
  int changes = 0;
  drives->OnChange = [&](TObject*) { ++changes; };
  // An unknown mount point is ignored: Drive keeps "/" and OnChange does not run.
  drives->SetDrive("/not-a-mount-point");
  EXPECT_EQ(drives->Drive(), "/");
  EXPECT_EQ(changes, 0);
  // Deleting the tree clears the combo's link. After that, SetDirectory("/") keeps the same drive
  // and reports no change.
  delete tree;
  EXPECT_EQ(drives->DirTree(), nullptr);
  drives->SetDirectory("/");
  EXPECT_EQ(changes, 0);
}
