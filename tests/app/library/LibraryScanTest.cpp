#include "app/library/LibraryScan.h"

#include "app/library/DbFields.h"
#include "app/library/FindFile.h"
#include "app/library/LibraryDb.h"
#include "audio/KoMPEG.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::FileLines;
using testsupport::Fixture;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

TEST(LibraryScanTest, KeysStartAtTheAlbumFolderOrTheCDFolder) {
  struct TCase {
    const char* Path;
    const char* Prefix;
    const char* Key;
  };
  const TCase cases[] = {
      {"/music/Artist/Album/01 Song.mp3", "/music/Artist", "Album/01 Song.mp3"},
      {"/music/Artist/Box.CD/CD2/05 Song.MP3", "/music/Artist", "Box.CD/CD2/05 Song.MP3"},
      {"/music/Artist/Box.cd/05 Song.mp3", "/music/Artist", "Box.cd/05 Song.mp3"},
      {"/music/Artist/Album/Live.cd.mp3", "/music/Artist", "Album/Live.cd.mp3"}, // not a folder
      {"/Album/a.mp3", "", "Album/a.mp3"},
      {"/a.mp3", "", "a.mp3"},
      {"/music/Album/x", "", "music/Album/x"}, // the fifth-last character lies in "Album"
  };
  for (const TCase& c : cases) {
    const TKeySplit split = SplitKey(c.Path);
    EXPECT_EQ(split.Prefix, c.Prefix) << c.Path;
    EXPECT_EQ(split.Key, c.Key) << c.Path;
    if (split.Prefix.empty())
      EXPECT_EQ("/" + split.Key, c.Path);
    else
      EXPECT_EQ(split.Prefix + "/" + split.Key, c.Path);
  }
  EXPECT_EQ(ScanLine({"/m/A", "B/c.mp3"}, "USB"), "/m/A|B/c.mp3|USB|dt|");
}

TEST(LibraryScanTest, TrashFoldersAreRecognised) {
  struct TCase {
    const char* Path;
    bool Trash;
  };
  const TCase cases[] = {
      {"/media/usb/.Trash-1000/files/A/b.mp3", true}, {"/media/usb/.trash/A/b.mp3", true},
      {"/home/ann/.local/share/Trash/files/b.mp3", true}, {"/home/ann/.local/share/Trashy/b.mp3", false},
      {"/media/usb/.Trash-x/b.mp3", false},            {"/music/Trash/b.mp3", false},
      {"/music/A/.Trash.mp3", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsInTrash(c.Path), c.Trash) << c.Path;
}

// Folders nested below a folder until their path is past the system's
// limit, made and removed a level at a time (no whole path can name them).
class TDeepFolder {
public:
  explicit TDeepFolder(const fs::path& below) : FTop(below.string()) {
    std::string path = FTop;
    int fd = ::open(FTop.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd >= 0 && path.size() <= PATH_MAX) {
      ::mkdirat(fd, kName.c_str(), 0755);
      FFds.push_back(fd);
      fd = ::openat(fd, kName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      path += "/" + kName;
      if (FFirstTooLong.empty() && path.size() >= PATH_MAX) FFirstTooLong = path;
    }
    if (fd >= 0) ::close(fd);
  }
  ~TDeepFolder() {
    for (auto it = FFds.rbegin(); it != FFds.rend(); ++it) {
      ::unlinkat(*it, kName.c_str(), AT_REMOVEDIR);
      ::close(*it);
    }
  }
  TDeepFolder(const TDeepFolder&) = delete;
  TDeepFolder& operator=(const TDeepFolder&) = delete;
  // The shallowest of them whose path the system refuses.
  const std::string& FirstTooLong() const { return FFirstTooLong; }

private:
  inline static const std::string kName = std::string(200, 'd');
  std::string FTop;
  std::string FFirstTooLong;
  std::vector<int> FFds;
};

// Two roots laid out as a user keeps music, with the cases a scan must
// handle; the library's files go to their own folder.
class ScanFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Music = Dir.Path() / "Music";
    Backup = Dir.Path() / "Backup";
    UserFiles = (Dir.Path() / "User Files").string();
    fs::create_directories(UserFiles);
    Put(Music / "Artist/Album/01 Song.mp3", "cbr-stereo-44k.mp3");
    Put(Music / "Artist/Album/02 Duet@Guest Singer.mp3", "mpeg2-mono-22k.mp3");
    Put(Music / "Artist/Album/03 Fake.mp3", "not-mpeg.mp3");
    Put(Music / "Artist/Album/.04 Hidden.mp3", "cbr-stereo-44k.mp3");
    Put(Music / "Artist/Box.CD/CD1/01 Disc.mp3", "cbr-mono-44k-noxing.mp3");
    Put(Music / "Artist/Box.CD/CD2/01 Disc.mp3", "cbr-mono-44k-noxing.mp3");
    Put(Music / ".Trash-1000/files/Album/01 Gone.mp3", "cbr-stereo-44k.mp3");
    Put(Music / "Artist/Pipe|Album/01 Odd.mp3", "cbr-stereo-44k.mp3");
    fs::create_directory_symlink(Music, Music / "Artist/Album/loop");
    Put(Backup / "Copy/Album/01 Song.mp3", "id3v1.mp3");
    Put(Backup / "Copy/Other/03 New.mp3", "mpeg2-mono-22k.mp3");
    Library = std::make_unique<TLibraryDb>(UserFiles);
    Library->OnEvent = [this](const std::string& text) { Events.push_back(text); };
    Scan = std::make_unique<TLibraryScan>(*Library, Finder);
    Scan->VolumeLabel = [](const std::string& root) { return "LBL " + fs::path(root).filename().string(); };
    Scan->OnEvent = [this](const std::string& text) { Events.push_back(text); };
    Scan->OnStatus = [this](const std::string& text, std::int32_t) { Statuses.push_back(text); };
  }

  void Put(const fs::path& file, const std::string& fixture) {
    fs::create_directories(file.parent_path());
    WriteFileBytes(file.string(), ReadFileBytes(Fixture(fixture)));
  }

  std::string Roots(const std::vector<fs::path>& roots) {
    TStringList lines;
    for (const fs::path& r : roots) lines.Add(r.string() + "/"); // a trailing "/" is dropped
    const std::string file = UserFiles + "/" + LibraryPathsFileName;
    lines.SaveToFile(file);
    return file;
  }

  // Record fields by key.
  std::map<std::string, std::string> Records() const {
    std::map<std::string, std::string> byKey;
    const TStringList& db = Library->Database();
    for (std::int32_t i = 0; i < db.Count(); ++i) byKey[GetField(db[i], rfKey)] = db[i];
    return byKey;
  }

  void ExpectWholeAndIndexed() const {
    const TStringList& db = Library->Database();
    for (std::int32_t i = 0; i < db.Count(); ++i) {
      EXPECT_EQ(SeparatorCount(db[i]), 34) << db[i];
      EXPECT_EQ(Library->dbKeyToIndex(GetField(db[i], rfKey)), i) << db[i];
    }
    EXPECT_EQ(Library->KeyIndex().Count(), db.Count());
  }

  TempDir Dir;
  fs::path Music, Backup;
  std::string UserFiles;
  TFindFile Finder{nullptr};
  std::unique_ptr<TLibraryDb> Library;
  std::unique_ptr<TLibraryScan> Scan;
  std::vector<std::string> Events;
  std::vector<std::string> Statuses;
};

TEST_F(ScanFixture, TwoRootsMergeIntoOneLibraryWithDuplicatesListed) {
  ASSERT_TRUE(Scan->FindFiles(Roots({Music, Backup})));
  const std::string music = Music.string();
  const std::string backup = Backup.string();

  const auto records = Records();
  std::vector<std::string> keys;
  for (const auto& [key, record] : records) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Album/01 Song.mp3", "Album/02 Duet@Guest Singer.mp3",
                                            "Box.CD/CD1/01 Disc.mp3", "Box.CD/CD2/01 Disc.mp3",
                                            "Other/03 New.mp3"}));
  struct TExpect {
    const char* Key;
    std::string Path;
    const char* Label;
    const char* Fixture;
  };
  const TExpect expected[] = {
      {"Album/01 Song.mp3", music + "/Artist", "LBL Music", "cbr-stereo-44k.mp3"}, // the first root wins
      {"Album/02 Duet@Guest Singer.mp3", music + "/Artist", "LBL Music", "mpeg2-mono-22k.mp3"},
      {"Box.CD/CD2/01 Disc.mp3", music + "/Artist", "LBL Music", "cbr-mono-44k-noxing.mp3"},
      {"Other/03 New.mp3", backup + "/Copy", "LBL Backup", "mpeg2-mono-22k.mp3"},
  };
  for (const TExpect& e : expected) {
    const std::string& r = records.at(e.Key);
    EXPECT_EQ(GetField(r, rfPath), e.Path) << e.Key;
    EXPECT_EQ(GetField(r, rfVolumeLabel), e.Label) << e.Key;
    EXPECT_EQ(GetField(r, rfAvailable), "y") << e.Key;
    TKoMpegInfo info;
    ASSERT_TRUE(ReadMpegFileInfo(Fixture(e.Fixture), info));
    EXPECT_EQ(GetField(r, rfPlayTime), std::to_string(info.Time)) << e.Key;
  }
  EXPECT_EQ(GetField(records.at("Album/02 Duet@Guest Singer.mp3"), rfTrkArt), "Guest Singer");
  EXPECT_EQ(GetField(records.at("Box.CD/CD2/01 Disc.mp3"), rfAlbum), "Box -- CD2");
  ExpectWholeAndIndexed();
  EXPECT_TRUE(Library->Loaded());
  EXPECT_TRUE(Library->Changed());

  EXPECT_EQ(FileLines(UserFiles + "/" + DuplicatesFileName),
            (std::vector<std::string>{"Using :\t" + music + "/Artist/Album/01 Song.mp3",
                                      "Skipped :\t" + backup + "/Copy/Album/01 Song.mp3"}));
  EXPECT_FALSE(FileExists(UserFiles + "/DupLog.txt"));
  EXPECT_EQ(Events.size(), 1u);
  EXPECT_NE(Events.at(0).find("1 music files not added"), std::string::npos) << Events.at(0);
  const std::vector<std::string> statuses = {"Scanning  \"" + music + "\"  for music files",
                                             "Scanning  \"" + backup + "\"  for music files",
                                             "Sorting new music files",
                                             "Checking for duplicate music files",
                                             "Duplicate music files exist - view log for duplicate files\"",
                                             "Merging new music filenames into database",
                                             "Sorting database by Artist/Album/Track"};
  EXPECT_EQ(Statuses, statuses);
}

TEST_F(ScanFixture, RescansRefreshRecordsAndKeepTheirData) {
  ASSERT_TRUE(Scan->FindFiles(Roots({Music})));
  // Data the user gave a record survives a re-scan.
  TStringList& db = Library->Database();
  const std::int32_t song = Library->dbKeyToIndex("Album/01 Song.mp3");
  ASSERT_GE(song, 0);
  db.SetString(song, SetField(db[song], "f", rfTempo));

  // Renamed in case only; found again under another root; the music root gone.
  fs::rename(Music / "Artist/Album/01 Song.mp3", Music / "Artist/Album/01 SONG.mp3");
  Statuses.clear();
  ASSERT_TRUE(Scan->FindFiles(Roots({Music})));
  auto records = Records();
  ASSERT_EQ(records.count("Album/01 SONG.mp3"), 1u) << "the key takes the case found on disk";
  EXPECT_EQ(GetField(records["Album/01 SONG.mp3"], rfTempo), "f");
  EXPECT_EQ(records.size(), 4u);
  EXPECT_EQ(std::count(Statuses.begin(), Statuses.end(), "Sorting database by Key"), 1);

  ASSERT_TRUE(Scan->FindFiles(Roots({Backup})));
  records = Records();
  EXPECT_EQ(records.size(), 5u);
  const std::string& moved = records.at("Album/01 Song.mp3"); // its case on this disk
  EXPECT_EQ(GetField(moved, rfPath), Backup.string() + "/Copy");
  EXPECT_EQ(GetField(moved, rfVolumeLabel), "LBL Backup");
  EXPECT_EQ(GetField(moved, rfAvailable), "y");
  EXPECT_EQ(GetField(moved, rfTempo), "f");
  EXPECT_EQ(GetField(records.at("Box.CD/CD1/01 Disc.mp3"), rfAvailable), "n");
  ExpectWholeAndIndexed();

  Scan->Cleanup = true;
  ASSERT_TRUE(Scan->FindFiles(Roots({Backup})));
  records = Records();
  EXPECT_EQ(records.size(), 2u);
  for (const auto& [key, record] : records) EXPECT_EQ(GetField(record, rfAvailable), "y") << key;
  ExpectWholeAndIndexed();
}

// A close request stops the scan wherever it is asked: at a root, a folder
// or a new file. The library then stays as it was before the scan.
TEST_F(ScanFixture, AStopRequestEndsTheScanAndKeepsTheLibraryAsItWas) {
  ASSERT_TRUE(Scan->FindFiles(Roots({Music})));
  const std::vector<std::string> before = testsupport::Lines(Library->Database());
  Put(Backup / "Copy/Third/04 Late.mp3", "cbr-stereo-44k.mp3");
  std::int32_t asked = 0;
  for (const std::int32_t stopAt : {1, 2, 4, 8}) {
    SCOPED_TRACE(stopAt);
    Events.clear();
    asked = 0;
    Scan->StopRequested = [&] { return ++asked >= stopAt; };
    EXPECT_FALSE(Scan->FindFiles(Roots({Music, Backup})));
    EXPECT_EQ(asked, stopAt) << "asked no more once it said stop";
    EXPECT_EQ(testsupport::Lines(Library->Database()), before);
    EXPECT_EQ(Events, std::vector<std::string>{"The scan was stopped before its end: the library stays as it was before it"});
    ExpectWholeAndIndexed();
  }
  Scan->StopRequested = [&] { return ++asked < 0; };
  asked = 0;
  ASSERT_TRUE(Scan->FindFiles(Roots({Music, Backup})));
  EXPECT_GT(asked, 8) << "every case above stopped inside the scan";
  EXPECT_EQ(Records().count("Third/04 Late.mp3"), 1u);
}

TEST_F(ScanFixture, AStaleDuplicateLogIsNotReported) {
  WriteFileBytes(UserFiles + "/DupLog.txt", "Using :\t/x|A/b.mp3|\r\nSkipped :\t/y|A/b.mp3|\r\n");
  ASSERT_TRUE(Scan->FindFiles(Roots({Music})));
  EXPECT_FALSE(FileExists(UserFiles + "/" + DuplicatesFileName));
  EXPECT_FALSE(FileExists(UserFiles + "/DupLog.txt"));
}

TEST_F(ScanFixture, AFileThatCannotBeReadIsAddedWithOneEventLine) {
  // As root nothing is refused for want of permission: the check answers.
  const std::string song = Music.string() + "/Artist/Album/01 Song.mp3";
  const std::string other = Backup.string() + "/Copy/Other/03 New.mp3";
  Library->RecordContext().UseID3 = true;
  Library->RecordContext().ReadCheck = [&](const std::string& file) {
    if (file == song) return EIO;
    if (file == other) return EACCES;
    return FileReadError(file);
  };
  ASSERT_TRUE(Scan->FindFiles(Roots({Music, Backup})));
  const auto records = Records();
  for (const char* key : {"Album/01 Song.mp3", "Other/03 New.mp3"}) {
    ASSERT_EQ(records.count(key), 1u) << key;
    const std::string& r = records.at(key);
    EXPECT_EQ(GetField(r, rfPlayTime), "0") << key;
    EXPECT_EQ(GetField(r, rfTagUsed), "n") << key;
    EXPECT_EQ(GetField(r, rfYear), "0000") << key;
    EXPECT_EQ(GetField(r, rfAvailable), "y") << key;
  }
  EXPECT_EQ(GetField(records.at("Other/03 New.mp3"), rfTrack), "03 New");
  EXPECT_EQ(records.size(), 5u);
  ExpectWholeAndIndexed();
  const std::vector<std::string> expected = {
      "1 music files not added: their names hold \"|\" or a control character",
      "\"" + song + "\" cannot be read (Input/output error): added without play time or tag",
      "\"" + other + "\" cannot be read (Permission denied): added without play time or tag"};
  EXPECT_EQ(Events, expected);
}

// Roots that are not there (an unplugged drive, a renamed folder, a name
// past the path limit) used to leave only tracks marked not available; now
// they are named, once, at the end, and the records stay.
TEST_F(ScanFixture, RootsThatAreNotFoldersAreNamedOnceAndTheirRecordsKept) {
  ASSERT_TRUE(Scan->FindFiles(Roots({Music, Backup})));
  const std::size_t before = Records().size();
  const std::string gone = (Dir.Path() / "Unplugged").string();
  std::string tooLong = Music.string();
  while (tooLong.size() <= PATH_MAX) tooLong += "/."; // the music folder, by a name past the limit
  struct TCase {
    std::vector<std::string> Roots;
    std::string Event; // "" none
  } const cases[] = {
      {{gone, Backup.string()}, "Search path not found: \"" + gone + "\"; the tracks found there before are kept as not available"},
      {{gone, tooLong},
       "Search paths not found: \"" + gone + "\", \"" + ShownText(tooLong) +
           "\"; the tracks found there before are kept as not available"},
      {{Music.string(), Backup.string()}, ""},
  };
  for (const TCase& c : cases) {
    Events.clear();
    Statuses.clear();
    WriteFileBytes(UserFiles + "/" + LibraryPathsFileName, c.Roots[0] + "\r\n" + c.Roots[1] + "\r\n");
    ASSERT_TRUE(Scan->FindFiles(UserFiles + "/" + LibraryPathsFileName)) << c.Event;
    EXPECT_EQ(Records().size(), before) << c.Event;
    const std::vector<std::string> expected = c.Event.empty() ? std::vector<std::string>{}
                                                               : std::vector<std::string>{c.Event};
    std::vector<std::string> named;
    std::copy_if(Events.begin(), Events.end(), std::back_inserter(named),
                 [](const std::string& e) { return e.find("not found") != std::string::npos; });
    EXPECT_EQ(named, expected);
    if (!c.Event.empty()) EXPECT_EQ(Statuses.back(), c.Event) << "the last text on the panel";
  }
  std::int32_t available = 0;
  for (const auto& [key, record] : Records()) available += GetField(record, rfAvailable) == "y";
  EXPECT_EQ(available, static_cast<std::int32_t>(before));
  EXPECT_FALSE(IsSearchRoot(tooLong));
  EXPECT_TRUE(IsSearchRoot(Music.string()));
}

// A folder the scan cannot open (here one nested past the path limit,
// which no permission lets anyone open) gets its event line, as an
// unreadable file has; the rest is scanned.
TEST_F(ScanFixture, AFolderThatCannotBeReadIsNamedInAnEventLine) {
  const auto unreadable = [this] {
    std::vector<std::string> named;
    for (const std::string& e : Events)
      if (e.find("cannot be read") != std::string::npos) named.push_back(e);
    return named;
  };
  {
    const TDeepFolder deep(Music / "Artist");
    ASSERT_TRUE(Scan->FindFiles(Roots({Music})));
    EXPECT_EQ(unreadable(), std::vector<std::string>{"\"" + deep.FirstTooLong() + "\" cannot be read (" +
                                                     std::strerror(ENAMETOOLONG) +
                                                     "): the music files below it were not scanned"});
    EXPECT_EQ(Records().count("Album/01 Song.mp3"), 1u);
  }

  // A folder its owner closed to everyone.
  const fs::path closed = Music / "Artist/Album";
  fs::permissions(closed, fs::perms::none);
  testsupport::TPermissionBits permissionBits;
  Events.clear();
  const bool scanned = Scan->FindFiles(Roots({Music}));
  fs::permissions(closed, fs::perms::owner_all);
  if (!permissionBits.Active()) GTEST_SKIP() << "the super-user's file access overrides could not be given up";
  ASSERT_TRUE(scanned);
  EXPECT_EQ(unreadable(), std::vector<std::string>{"\"" + closed.string() + "\" cannot be read (" +
                                                   std::strerror(EACCES) +
                                                   "): the music files below it were not scanned"});
}

// A finder that lists what it is given, as if the files had been found: a
// file can be replaced by anything between the listing and the reading.
class TListedFinder : public TFindFile {
public:
  TListedFinder() : TFindFile(nullptr) {}
  void Execute() override {
    Files()->Clear();
    for (const std::string& file : Listed) Files()->Add(file);
  }
  std::vector<std::string> Listed;
};

TEST_F(ScanFixture, PipesDevicesAndFoldersNamedAsMusicNeverHoldTheScanUp) {
  const fs::path album = Music / "Artist/Album";
  ASSERT_EQ(mkfifo((album / "05 Pipe.mp3").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", album / "06 Device.mp3");
  fs::create_directories(album / "07 Folder.mp3");
  // The search lists none of them.
  ASSERT_TRUE(Scan->FindFiles(Roots({Music})));
  EXPECT_EQ(Records().size(), 4u);
  EXPECT_EQ(Events.size(), 1u); // the name with "|"

  // Listed all the same, they are recorded without being waited on.
  TListedFinder listed;
  for (const char* name : {"05 Pipe.mp3", "06 Device.mp3", "07 Folder.mp3"})
    listed.Listed.push_back((album / name).string());
  TLibraryScan scan(*Library, listed);
  Events.clear();
  scan.OnEvent = [this](const std::string& text) { Events.push_back(text); };
  ASSERT_TRUE(scan.FindFiles(Roots({Music})));
  const auto records = Records();
  for (const char* key : {"Album/05 Pipe.mp3", "Album/06 Device.mp3", "Album/07 Folder.mp3"}) {
    ASSERT_EQ(records.count(key), 1u) << key;
    EXPECT_EQ(GetField(records.at(key), rfPlayTime), "0") << key;
  }
  const std::string prefix = "\"" + album.string() + "/";
  const std::string suffix = "): added without play time or tag";
  const std::vector<std::string> expected = {
      prefix + "05 Pipe.mp3\" cannot be read (No such device or address" + suffix,
      prefix + "06 Device.mp3\" cannot be read (No such device or address" + suffix,
      prefix + "07 Folder.mp3\" cannot be read (Is a directory" + suffix};
  EXPECT_EQ(Events, expected);
}

TEST_F(ScanFixture, ANameThatIsNotUtf8KeepsItsBytesThroughScanSaveLoadAndOpen) {
  // Latin-1 names from an old disk: "Été" and "café".
  const std::string folder = "\xC9t\xE9";
  const std::string name = "caf\xE9.mp3";
  const fs::path file = Music / "Artist" / folder / name;
  Put(file, "cbr-stereo-44k.mp3");
  const std::string key = folder + "/" + name;
  ASSERT_TRUE(Scan->FindFiles(Roots({Music})));
  const std::int32_t at = Library->dbKeyToIndex(key);
  ASSERT_GE(at, 0);
  const std::string record = Library->Database()[at];
  EXPECT_EQ(GetField(record, rfKey), key);
  EXPECT_EQ(GetField(record, rfPath), Music.string() + "/Artist");
  EXPECT_EQ(GetField(record, rfAlbum), folder);
  EXPECT_EQ(GetField(record, rfTrack), "caf\xE9");
  TKoMpegInfo info;
  ASSERT_TRUE(ReadMpegFileInfo(Fixture("cbr-stereo-44k.mp3"), info));
  EXPECT_EQ(GetField(record, rfPlayTime), std::to_string(info.Time));
  ASSERT_TRUE(Library->CloseDB());

  // A fresh library loads the same line, with nothing set aside or rebuilt.
  TLibraryDb loaded(UserFiles);
  std::vector<std::string> loadEvents;
  loaded.OnEvent = [&](const std::string& text) { loadEvents.push_back(text); };
  loaded.OnRebuildNotice = [&](const std::string& text) { loadEvents.push_back(text); };
  ASSERT_TRUE(loaded.OpenDB());
  EXPECT_TRUE(loadEvents.empty()) << ::testing::PrintToString(loadEvents);
  EXPECT_FALSE(FileExists(UserFiles + "/" + DamagedDatabaseFileName));
  const std::int32_t again = loaded.dbKeyToIndex(key);
  ASSERT_GE(again, 0);
  EXPECT_EQ(loaded.Database()[again], record);

  // The record's file opens: as bytes and through the MPEG module.
  const std::string opened = RecordFile(loaded.Database()[again]);
  EXPECT_EQ(opened, file.string());
  EXPECT_TRUE(FileExists(opened));
  EXPECT_EQ(ReadFileBytes(opened), ReadFileBytes(Fixture("cbr-stereo-44k.mp3")));
  TKoMpegInfo openedInfo;
  EXPECT_TRUE(ReadMpegFileInfo(opened, openedInfo));

  // A scan of the loaded library finds the same record again.
  TLibraryScan rescan(loaded, Finder);
  ASSERT_TRUE(rescan.FindFiles(Roots({Music})));
  EXPECT_EQ(loaded.RecordCount(), 5);
  EXPECT_EQ(GetField(loaded.Database()[loaded.dbKeyToIndex(key)], rfKey), key);
}

TEST_F(ScanFixture, NoRootsNoScan) {
  for (const bool present : {false, true}) {
    Events.clear();
    const std::string file = UserFiles + "/" + LibraryPathsFileName;
    if (present) WriteFileBytes(file, "\r\n  \r\n");
    EXPECT_FALSE(Scan->FindFiles(file));
    EXPECT_FALSE(Library->Loaded());
    EXPECT_TRUE(Statuses.empty());
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0], "No search paths in \"Library Paths.txt\": the library was not scanned");
  }
}

// A roots file that cannot be read (no permission, a pipe in its place) is
// named in one event line; the scan does not run and nothing raises out of
// the start-up that asked for it.
TEST_F(ScanFixture, ARootsFileThatCannotBeReadIsNamedAndNotScanned) {
  const std::string file = UserFiles + "/" + LibraryPathsFileName;
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "pipe" : "no permission");
    Events.clear();
    fs::remove(file);
    std::unique_ptr<testsupport::TPermissionBits> bits;
    if (pipe) {
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    } else {
      bits = std::make_unique<testsupport::TPermissionBits>();
      if (!bits->Active()) continue; // the permission bits cannot be made to count here
      Roots({Music});
      ASSERT_EQ(chmod(file.c_str(), 0), 0);
    }
    bool scanned = true;
    EXPECT_NO_THROW(scanned = Scan->FindFiles(file));
    EXPECT_FALSE(scanned);
    EXPECT_FALSE(Library->Loaded());
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_NE(Events[0].find(file), std::string::npos) << Events[0];
  }
}

} // namespace
