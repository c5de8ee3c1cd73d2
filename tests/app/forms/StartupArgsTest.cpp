#include "app/forms/StartupArgs.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <vector>
#include <unistd.h>

using testsupport::TempDir;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// Runs in a working folder of its own, then goes back.
class TWorkingFolder {
public:
  explicit TWorkingFolder(const fs::path& folder) : FOld(fs::current_path()) { fs::current_path(folder); }
  ~TWorkingFolder() { fs::current_path(FOld); }
  TWorkingFolder(const TWorkingFolder&) = delete;
  TWorkingFolder& operator=(const TWorkingFolder&) = delete;

private:
  fs::path FOld;
};

TEST(StartupArgsTest, RootsSwitchesAndArgumentsThatNameNoFolder) {
  TempDir dir;
  const std::string base = fs::canonical(dir.Path()).string();
  const std::string music = base + "/Music";
  const std::string live = music + "/Live Sets";
  fs::create_directories(live);
  WriteFileBytes(base + "/song.mp3", "x");
  const TWorkingFolder cwd(base);
  struct TCase {
    std::vector<std::string> Args;
    std::vector<std::string> Roots;
    bool Resume;
    std::vector<std::string> NotFolders;
  };
  const TCase cases[] = {
      {{}, {}, false, {}},
      {{"/r", music}, {music}, true, {}},             // any case; kept in its own case
      {{" /R ", music + "//"}, {music}, true, {}},    // trimmed; trailing "/" dropped
      {{"/", "/RX"}, {"/"}, false, {"/RX"}},          // "/" stays; "/RX" is neither
      {{music, "", "/r", "x"}, {music}, false, {}},   // read up to the first empty one
      // Relative folders are taken from the working folder, in their own case.
      {{"Music"}, {music}, false, {}},
      {{"Music/Live Sets/"}, {live}, false, {}},
      {{"./Music/../Music/Live Sets"}, {live}, false, {}},
      {{"."}, {base}, false, {}},
      {{"  "}, {}, false, {}}, // blank: names nothing
      // Named, but no folder.
      {{"music", dir.File("missing"), "d:\\music", "song.mp3", base + "/song.mp3", "Music/song.mp3"},
       {},
       false,
       {"music", dir.File("missing"), "d:\\music", "song.mp3", base + "/song.mp3", "Music/song.mp3"}},
      // A screen saver's switches, with their window numbers, are no folders.
      {{"/s", "-S", "/c:4711", "/C", "/p", "1234", "/a", "99", "Music"}, {music}, false, {}},
      {{"/s", "1234", "/x", "-q"}, {}, false, {"1234", "/x", "-q"}}, // "/s" takes no window number
      // The windowed switch, the screen saver's default, is no folder either.
      {{"/W", "-w", "/w:1", "Music"}, {music}, false, {}},
      {{"/w", "1234"}, {}, false, {"1234"}}, // it takes no window number
  };
  std::vector<TCase> all(std::begin(cases), std::end(cases));
  // A folder that reads like a switch with its window number is a root.
  const testsupport::RootFolder switchLike("a:Tunebarn");
  if (!switchLike.Path().empty()) all.push_back({{switchLike.Path(), "/a:1"}, {switchLike.Path()}, false, {}});
  for (const TCase& c : all) {
    const TStartupArgs read = ReadStartupArgs(c.Args);
    EXPECT_EQ(read.Roots, c.Roots) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(read.ResumeRequested, c.Resume) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(read.NotFolders, c.NotFolders) << ::testing::PrintToString(c.Args);
  }
  EXPECT_EQ(NotAFolderText("d:\\music"), "\"d:\\music\" is not a folder: it was not searched for music files");
}

} // namespace
