/*
 * Checks how the picture of a track is found: FindCoverFile for a track path, FindCoverInFolder
 * for a folder, and IsAlbumOfDiscsFolder for the ".CD" ending test. Each case builds its own
 * MusicTree, asks for the cover of one track and compares both the kind and the full path against
 * paths from the same tree. The cases cover several rules: jpeg wins over bmp, the name's case is
 * ignored, and a disc folder inside a folder ending in ".CD" (any case) may use the parent's
 * picture. That fallback reaches only one level up, and the disc's own picture comes first. Kinds
 * are compared through KindName so that a failure prints a readable name.
 */
#include "app/library/CoverFiles.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// A music folder: files (paths below the root) are made with a few bytes,
// folders along the way as needed.
class MusicTree {
public:
  // The parent folders are made before each file is written, so nested paths work in any order;
  // create_directories does not fail on a folder an earlier file already made.
  explicit MusicTree(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
      fs::create_directories((Dir.Path() / f).parent_path());
      WriteFileBytes(Dir.File(f), "x");
    }
  }
  // The result is the full path under the tree's root, the form FindCoverFile is expected to
  // report.
  std::string Path(const std::string& relative) const { return Dir.File(relative); }

private:
  // Each tree holds its own TempDir, so every case starts from its own root and sees only its own
  // files.
  TempDir Dir;
};

// Any value other than Jpeg or Bmp, None included, prints as "none".
const char* KindName(TCoverKind kind) {
  switch (kind) {
  case TCoverKind::Jpeg: return "jpeg";
  case TCoverKind::Bmp: return "bmp";
  default: return "none";
  }
}

TEST(CoverFilesTest, PictureOfATrackByFolderAndName) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Files;
    const char* Track;
    TCoverKind Kind;
    const char* Found; // below the root; "" for none
  };
  // In "no further than the parent", the track's folder CD1 sits in X, which has no ending, so
  // Box.CD two levels up is never tried. In "ending inside the name only", "Box.CDs" does not end
  // in ".CD".
  const TCase cases[] = {
      {"jpeg in the track's folder", {"A/Album/01 Song.mp3", "A/Album/Cover.jpg"}, "A/Album/01 Song.mp3",
       TCoverKind::Jpeg, "A/Album/Cover.jpg"},
      {"jpeg before bmp", {"A/Album/01 Song.mp3", "A/Album/Cover.bmp", "A/Album/Cover.jpg"},
       "A/Album/01 Song.mp3", TCoverKind::Jpeg, "A/Album/Cover.jpg"},
      {"bmp when there is no jpeg", {"A/Album/01 Song.mp3", "A/Album/Cover.bmp"}, "A/Album/01 Song.mp3",
       TCoverKind::Bmp, "A/Album/Cover.bmp"},
      {"name in another case", {"A/Album/01 Song.mp3", "A/Album/cover.JPG"}, "A/Album/01 Song.mp3",
       TCoverKind::Jpeg, "A/Album/cover.JPG"},
      {"bmp name in another case", {"A/Album/01 Song.mp3", "A/Album/COVER.Bmp"}, "A/Album/01 Song.mp3",
       TCoverKind::Bmp, "A/Album/COVER.Bmp"},
      {"disc folder in a .CD album", {"A/Box.CD/CD1/01 Song.mp3", "A/Box.CD/Cover.jpg"}, "A/Box.CD/CD1/01 Song.mp3",
       TCoverKind::Jpeg, "A/Box.CD/Cover.jpg"},
      {"the ending in lower case", {"A/Box.cd/CD1/01 Song.mp3", "A/Box.cd/Cover.jpg"}, "A/Box.cd/CD1/01 Song.mp3",
       TCoverKind::Jpeg, "A/Box.cd/Cover.jpg"},
      {"bmp in a .Cd album", {"A/Box.Cd/CD2/01 Song.mp3", "A/Box.Cd/cover.bmp"}, "A/Box.Cd/CD2/01 Song.mp3",
       TCoverKind::Bmp, "A/Box.Cd/cover.bmp"},
      {"the disc's own picture first", {"A/Box.CD/CD1/01 Song.mp3", "A/Box.CD/Cover.jpg", "A/Box.CD/CD1/Cover.bmp"},
       "A/Box.CD/CD1/01 Song.mp3", TCoverKind::Bmp, "A/Box.CD/CD1/Cover.bmp"},
      {"parent without the ending", {"A/Box/CD1/01 Song.mp3", "A/Box/Cover.jpg"}, "A/Box/CD1/01 Song.mp3",
       TCoverKind::None, ""},
      {"ending inside the name only", {"A/Box.CDs/CD1/01 Song.mp3", "A/Box.CDs/Cover.jpg"},
       "A/Box.CDs/CD1/01 Song.mp3", TCoverKind::None, ""},
      {"no further than the parent", {"Box.CD/X/CD1/01 Song.mp3", "Box.CD/Cover.jpg"}, "Box.CD/X/CD1/01 Song.mp3",
       TCoverKind::None, ""},
      {"other pictures do not count", {"A/Album/01 Song.mp3", "A/Album/Front.jpg", "A/Album/Cover.png"},
       "A/Album/01 Song.mp3", TCoverKind::None, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const MusicTree tree(c.Files);
    const TCoverFile cover = FindCoverFile(tree.Path(c.Track));
    EXPECT_STREQ(KindName(cover.Kind), KindName(c.Kind));
    // *c.Found is the first character, so an empty Found means no picture and an empty FileName.
    EXPECT_EQ(cover.FileName, *c.Found ? tree.Path(c.Found) : "");
  }
}

TEST(CoverFilesTest, OnlyARegularFileIsAPicture) {
  // A folder and a pipe under the picture's name are passed over for the next name.
  const MusicTree tree({"A/Album/01 Song.mp3", "A/Album/Cover.bmp"});
  // A folder named Cover.jpg must be skipped in favour of Cover.bmp, not taken as the jpeg.
  fs::create_directory(tree.Path("A/Album/Cover.jpg"));
  TCoverFile cover = FindCoverFile(tree.Path("A/Album/01 Song.mp3"));
  EXPECT_STREQ(KindName(cover.Kind), "bmp");

  const MusicTree piped({"A/Album/01 Song.mp3"});
  // mkfifo makes a named pipe under the jpeg name. With no bmp present, the result must be "none".
  // The ASSERT stops the test if the pipe cannot be made.
  ASSERT_EQ(::mkfifo(piped.Path("A/Album/Cover.jpg").c_str(), 0644), 0);
  cover = FindCoverFile(piped.Path("A/Album/01 Song.mp3"));
  EXPECT_STREQ(KindName(cover.Kind), "none");
}

TEST(CoverFilesTest, PathsWithoutAUsableFolderHaveNoPicture) {
  // A bare file name would look in the current folder, which is not the track's.
  EXPECT_STREQ(KindName(FindCoverFile("01 Song.mp3").Kind), "none");
  EXPECT_STREQ(KindName(FindCoverFile("").Kind), "none");
  // A folder that does not exist gives no picture, even when the grandparent ends in ".CD".
  EXPECT_STREQ(KindName(FindCoverFile("/nowhere-at-all/Box.CD/CD1/01 Song.mp3").Kind), "none");
  // An empty folder name gives "none" rather than searching the current folder.
  EXPECT_STREQ(KindName(FindCoverInFolder("").Kind), "none");
  // The folder with or without its trailing "/".
  const MusicTree tree({"Album/Cover.jpg"});
  EXPECT_STREQ(KindName(FindCoverInFolder(tree.Path("Album")).Kind), "jpeg");
  EXPECT_STREQ(KindName(FindCoverInFolder(tree.Path("Album/")).Kind), "jpeg");
}

TEST(CoverFilesTest, AlbumOfDiscsFolderByItsEnding) {
  struct TCase {
    const char* Folder;
    bool Expected;
  };
  // The ending matches in any case, and a trailing "/" is allowed. ".CD" alone counts, but "CD"
  // without the dot does not. "/m/Box.CD/CD1" is judged by its last name only.
  const TCase cases[] = {{"/m/Box.CD", true},  {"/m/Box.cd/", true}, {"Box.cD", true},   {".CD", true},
                         {"/m/Box.CDs", false}, {"/m/BoxCD", false},  {"/m/Box.CD/CD1", false},
                         {"CD", false},         {"", false},          {"/", false}};
  for (const TCase& c : cases) EXPECT_EQ(IsAlbumOfDiscsFolder(c.Folder), c.Expected) << c.Folder;
}

} // namespace
