/*
 * Checks MountPointOf and VolumeLabelOf against a fake system root, then MountPointOf against the
 * real system. FakeSystem builds that root in a temporary folder: a mountinfo table, empty device
 * files and label links. Both functions take the root as a second argument, and each case gives
 * the expected mount point and label for one path.
 */
#include "platform/rtl/Volumes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::TempDir;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// A system folder with a mount table and label links as the device
// manager lays them out.
class FakeSystem {
public:
  // The table covers the root, an escaped space in a mount point, a mount point that is a prefix
  // of another name, a subvolume on a mapper device, a mount with no device file, and two mounts
  // stacked on /mnt/over.
  FakeSystem() {
    fs::create_directories(Dir.Path() / "proc/self");
    fs::create_directories(Dir.Path() / "dev/disk/by-label");
    fs::create_directories(Dir.Path() / "dev/mapper");
    for (const char* device : {"sda1", "sdb1", "sdc1", "sdd1", "dm-0"}) WriteFileBytes(Root() + "/dev/" + device, "");
    // The mapper name links to dm-0, so the lookup must follow the link to find the Vault label.
    fs::create_symlink("../dm-0", Dir.Path() / "dev/mapper/vault");
    WriteFileBytes(Root() + "/proc/self/mountinfo",
                   "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                   "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
                   "40 22 8:17 / /media/usb\\040stick rw shared:30 - vfat /dev/sdb1 rw\n"
                   "41 22 8:33 / /media/usb rw - ext4 /dev/sdc1 rw\n"
                   "42 22 0:45 /@data /mnt/data rw shared:31 master:2 - btrfs /dev/mapper/vault rw\n"
                   "43 22 0:50 / /home rw - tmpfs tmpfs rw\n"
                   "44 22 8:49 / /mnt/over rw - ext4 /dev/sdc1 rw\n"
                   "45 44 8:49 / /mnt/over rw - ext4 /dev/sdd1 rw\n");
    Label("System", "../../sda1");
    // The \x20 and \x2f escapes in the link name come back decoded as a space and a slash.
    Label("My\\x20Music\\x2fMix", "../../sdb1");
    Label("Vault", "../../dm-0");
    Label("Upper", "../../sdd1");
  }

  std::string Root() const { return Dir.Path().string(); }

private:
  void Label(const std::string& name, const std::string& target) {
    fs::create_symlink(target, Dir.Path() / "dev/disk/by-label" / name);
  }

  TempDir Dir;
};

TEST(VolumesTest, MountPointAndLabelOfPathsOnAFakeSystem) {
  FakeSystem system;
  struct TCase {
    const char* Path;
    const char* MountPoint;
    const char* Label;
  };
  const TCase cases[] = {
      {"/", "/", "System"},
      {"/usr/share/music", "/", "System"},
      {"/media/usb stick/Artist/Album", "/media/usb stick", "My Music/Mix"}, // escapes decoded
      {"/media/usb stick/", "/media/usb stick", "My Music/Mix"},
      {"/media/usb/Album", "/media/usb", ""},        // no label link for that device
      {"/media/usb2/Album", "/", "System"},          // "/media/usb" is not a folder of it
      {"/mnt/data/Music", "/mnt/data", "Vault"},     // device reached through a link
      {"/home/ann", "/home", ""},                    // no device at all
      {"/mnt/over/x", "/mnt/over", "Upper"},         // the mount on top wins
      {"/media/usb/../usb stick/a", "/media/usb stick", "My Music/Mix"},
  };
  for (const TCase& c : cases) {
    // The path is printed with each failure, so a failing case can be told apart.
    EXPECT_EQ(MountPointOf(c.Path, system.Root()), c.MountPoint) << c.Path;
    EXPECT_EQ(VolumeLabelOf(c.Path, system.Root()), c.Label) << c.Path;
  }
}

// An empty root has no mountinfo, and both functions give an empty string instead of failing.
TEST(VolumesTest, UnknownWithoutAMountTable) {
  TempDir empty;
  EXPECT_EQ(MountPointOf("/music", empty.Path().string()), "");
  EXPECT_EQ(VolumeLabelOf("/music", empty.Path().string()), "");
}

TEST(VolumesTest, TheRealSystemHoldsEveryFolderOnSomeMount) {
  TempDir dir;
  const std::string point = MountPointOf(dir.Path().string());
  ASSERT_FALSE(point.empty());
  // The temporary folder is resolved with canonical, since its path may pass through links, and
  // the mount point must be a prefix of the result.
  const std::string resolved = fs::canonical(dir.Path()).string();
  EXPECT_EQ(resolved.compare(0, point.size(), point), 0) << point << " / " << resolved;
  EXPECT_EQ(MountPointOf("/"), "/");
}

} // namespace
