// The library database: sorting with run bounds and key index, loading and
// saving both files, conversion, damaged files, the rebuild, and the work
// guard that keeps a message pump from running library commands under a sort.

#include "app/library/LibraryDb.h"

#include "LiteralSort.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "support/RecordFields.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

using testlibrary::LiteralSortByField;
using testsupport::FileLines;
using testsupport::Lines;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::string MakeRecord(const std::string& artist, const std::string& album, const std::string& track,
                       const std::string& key, const std::string& path = "/m") {
  std::vector<std::string> f = testsupport::ZeroRecordFields();
  f[rfAlbArt] = artist;
  f[rfAlbum] = album;
  f[rfTrack] = track;
  f[rfAvailable] = "y";
  f[rfArtFI] = f[rfArtLI] = f[rfAlbFI] = f[rfAlbLI] = "-1";
  f[rfKey] = key;
  f[rfPath] = path;
  f[rfComment] = "";
  return testsupport::JoinRecordFields(f);
}

std::unique_ptr<TStringList> ListOf(const std::vector<std::string>& lines) {
  auto list = std::make_unique<TStringList>();
  for (const std::string& l : lines) list->Add(l);
  return list;
}

std::vector<std::string> Keys(const TStringList& db) {
  std::vector<std::string> keys;
  for (std::int32_t i = 0; i < db.Count(); ++i) keys.push_back(GetField(db[i], rfKey));
  return keys;
}

// Every record is found through the key index, and each run bound field
// names the ends of a run of exactly equal artists (albums).
void ExpectListsAgree(const TLibraryDb& lib, const std::string& label) {
  const TStringList& db = lib.Database();
  ASSERT_EQ(lib.KeyIndex().Count(), db.Count()) << label;
  for (std::int32_t i = 0; i < db.Count(); ++i) {
    EXPECT_EQ(lib.dbKeyToIndex(GetField(db[i], rfKey)), i) << label << " record " << i;
    const std::int32_t artFI = StrToInt(GetField(db[i], rfArtFI));
    const std::int32_t artLI = StrToInt(GetField(db[i], rfArtLI));
    ASSERT_TRUE(artFI <= i && i <= artLI && artLI < db.Count()) << label << " record " << i;
    EXPECT_EQ(GetField(db[artFI], rfAlbArt), GetField(db[i], rfAlbArt)) << label;
    EXPECT_EQ(GetField(db[artLI], rfAlbArt), GetField(db[i], rfAlbArt)) << label;
  }
}

// A consistent pair of files holding these records.
void SavePair(const std::string& folder, const std::vector<std::string>& records) {
  TLibraryDb lib(folder);
  lib.OpenDB();
  ASSERT_TRUE(lib.InstallRecords(ListOf(records)));
  ASSERT_TRUE(lib.CloseDB());
}

const std::vector<std::string> kFiveRecords = {
    MakeRecord("abba", "Gold", "02 b", "Gold/02 b.mp3"),
    MakeRecord("Beatles", "Help", "01 a", "Help/01 a.mp3"),
    MakeRecord("ABBA", "Gold", "01 a", "Gold/01 a.mp3"),
    MakeRecord("abba", "gold", "03 c", "gold/03 c.mp3"),
    MakeRecord("abba", "Arrival", "01", "Arrival/01.mp3"),
};

TEST(LibraryDbTest, SortdbOrdersWithoutRegardToCaseAndCutsRunsExactly) {
  TempDir dir;
  TLibraryDb lib(dir.Path().string());
  lib.OpenDB();
  lib.Database().Assign(*ListOf(kFiveRecords));
  lib.SetCurrentKey("GOLD/02 B.MP3");
  lib.SetResortNeeded(true);
  ASSERT_TRUE(lib.Sortdb());
  EXPECT_EQ(Keys(lib.Database()), (std::vector<std::string>{"Arrival/01.mp3", "Gold/01 a.mp3", "Gold/02 b.mp3",
                                                           "gold/03 c.mp3", "Help/01 a.mp3"}));
  // "abba" and "ABBA" sort together but are runs of their own, and so are
  // "Gold" and "gold".
  const char* const bounds[] = {"0|0|0|0", "1|1|1|1", "2|3|2|2", "2|3|3|3", "4|4|4|4"};
  for (std::int32_t i = 0; i < 5; ++i) {
    const std::string& r = lib.Database()[i];
    EXPECT_EQ(GetField(r, 5) + "|" + GetField(r, 6) + "|" + GetField(r, 7) + "|" + GetField(r, 8), bounds[i])
        << "record " << i;
  }
  EXPECT_EQ(Lines(lib.KeyIndex()), (std::vector<std::string>{"Arrival/01.mp3|0|", "Gold/01 a.mp3|1|",
                                                            "Gold/02 b.mp3|2|", "gold/03 c.mp3|3|",
                                                            "Help/01 a.mp3|4|"}));
  EXPECT_EQ(lib.CurrentLine(), 2) << "the current track is found again by its key";
  EXPECT_EQ(lib.CurrentTrackFile(), "/m/GOLD/02 B.MP3");
  EXPECT_TRUE(lib.Changed());
  EXPECT_FALSE(lib.ResortNeeded());
  EXPECT_FALSE(lib.Sortdb()) << "nothing to do without resort needed";
}

TEST(LibraryDbTest, SortdbEqualsThreeStablePassesOfTheLiteralSort) {
  static const char* const kWords[] = {"a", "A", "b", "B", "\xC3\xA9", "\xC3\x89", "", "ab"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> records;
    const std::size_t n = 1 + rng() % 200;
    // Keys equal without regard to case now and then: the index keeps
    // them in their records' order.
    for (std::size_t i = 0; i < n; ++i)
      records.push_back(MakeRecord(kWords[pick(rng)], kWords[pick(rng)], kWords[pick(rng)],
                                   std::string("k") + kWords[pick(rng)] + std::to_string(i % 50)));
    std::vector<std::string> expected = records;
    for (const std::int32_t field : {3, 2, 1}) expected = LiteralSortByField(expected, field, true, false).Lines;
    TempDir dir;
    TLibraryDb lib(dir.Path().string());
    ASSERT_TRUE(lib.InstallRecords(ListOf(records)));
    ASSERT_EQ(Keys(lib.Database()), Keys(*ListOf(expected))) << "round " << round;
    std::vector<std::string> entries;
    for (std::int32_t i = 0; i < lib.RecordCount(); ++i)
      entries.push_back(GetField(lib.Database()[i], rfKey) + "|" + std::to_string(i) + "|");
    EXPECT_EQ(Lines(lib.KeyIndex()), LiteralSortByField(entries, 1, true, false).Lines) << "round " << round;
  }
}

TEST(LibraryDbTest, BothFilesRoundTripAndAreWrittenOnlyWhenChanged) {
  TempDir dir;
  const std::string folder = dir.Path().string();
  TLibraryDb lib(folder);
  EXPECT_FALSE(lib.OpenDB()) << "no files: an empty library";
  EXPECT_TRUE(lib.Loaded());
  EXPECT_TRUE(lib.CloseDB());
  EXPECT_FALSE(std::filesystem::exists(dir.File(DatabaseFileName))) << "unchanged: nothing written";

  SavePair(folder, kFiveRecords);
  const std::vector<std::string> db = FileLines(dir.File(DatabaseFileName));
  const std::vector<std::string> index = FileLines(dir.File(KeyIndexFileName));
  ASSERT_EQ(db.size(), 6u);
  ASSERT_EQ(index.size(), 6u);
  EXPECT_EQ(db[0], DatabaseVersion);
  EXPECT_EQ(index[0], DatabaseVersion);
  for (std::size_t i = 1; i < db.size(); ++i) EXPECT_EQ(SeparatorCount(db[i]), RecordFieldCount);
  EXPECT_NE(ReadFileBytes(dir.File(DatabaseFileName)).find("\r\n"), std::string::npos);

  const std::string bytes = ReadFileBytes(dir.File(DatabaseFileName));
  std::int32_t notices = 0;
  lib.OnRebuildNotice = [&](const std::string&) { ++notices; };
  EXPECT_TRUE(lib.OpenDB());
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(lib.Changed());
  EXPECT_EQ(Lines(lib.Database()), std::vector<std::string>(db.begin() + 1, db.end()));
  EXPECT_TRUE(lib.OpenDB()) << "a second open keeps what is loaded";
  EXPECT_TRUE(lib.CloseDB());
  EXPECT_FALSE(lib.Loaded());
  EXPECT_EQ(lib.RecordCount(), 0);
  EXPECT_EQ(ReadFileBytes(dir.File(DatabaseFileName)), bytes);
  EXPECT_FALSE(std::filesystem::exists(dir.File(DatabaseBackupFileName)));

  // A change: the replaced database stays as the backup.
  lib.OpenDB();
  lib.Database().SetString(0, SetField(lib.Database()[0], "n", rfAvailable));
  lib.SetChanged(true);
  EXPECT_TRUE(lib.CloseDB());
  EXPECT_EQ(ReadFileBytes(dir.File(DatabaseBackupFileName)), bytes);
  EXPECT_EQ(GetField(FileLines(dir.File(DatabaseFileName)).at(1), rfAvailable), "n");
}

// A database kept elsewhere through a symlink: the save replaces the link's
// target, and the backup must hold the old data, not a second name for the
// link that would then show the new.
TEST(LibraryDbTest, ASymlinkedDatabaseKeepsItsOldDataAsTheBackup) {
  TempDir dir;
  TempDir elsewhere;
  SavePair(elsewhere.Path().string(), kFiveRecords);
  const std::string real = elsewhere.File(DatabaseFileName);
  const std::string bytes = ReadFileBytes(real);
  std::filesystem::create_symlink(real, dir.File(DatabaseFileName));
  std::filesystem::copy_file(elsewhere.File(KeyIndexFileName), dir.File(KeyIndexFileName));

  TLibraryDb lib(dir.Path().string());
  ASSERT_TRUE(lib.OpenDB());
  lib.Database().SetString(0, SetField(lib.Database()[0], "n", rfAvailable));
  lib.SetChanged(true);
  ASSERT_TRUE(lib.CloseDB());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File(DatabaseFileName)));
  EXPECT_EQ(GetField(FileLines(real).at(1), rfAvailable), "n");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.File(DatabaseBackupFileName)));
  EXPECT_EQ(ReadFileBytes(dir.File(DatabaseBackupFileName)), bytes);
}

TEST(LibraryDbTest, AnOldDatabaseIsConvertedToThirtyFourFields) {
  TempDir dir;
  // Two DBV010 records of 24 fields, already sorted with their run bounds.
  const std::string r0 = "A|X|01|y|0|1|0|1|X/01.mp3|1000|0000|m|m|n||n|/m|00 |5||0|5000000|0|0|";
  const std::string r1 = "A|X|02|y|0|1|0|1|X/02.mp3|1000|0000|m|m|n||n|/m|00 |5||0|5000000|0|0|";
  ASSERT_EQ(SeparatorCount(r0), 24);
  WriteFileBytes(dir.File(DatabaseFileName), "DBV010\r\n" + r0 + "\r\n" + r1 + "\r\n");
  WriteFileBytes(dir.File(KeyIndexFileName), "DBV010\r\nX/01.mp3|0|\r\nX/02.mp3|1|\r\n");
  TLibraryDb lib(dir.Path().string());
  std::int32_t notices = 0;
  lib.OnRebuildNotice = [&](const std::string&) { ++notices; };
  EXPECT_TRUE(lib.OpenDB());
  EXPECT_EQ(notices, 0);
  EXPECT_TRUE(lib.Changed());
  ASSERT_EQ(lib.RecordCount(), 2);
  // The new fields are a new record's: the usual volume (not silence) and a
  // pitch that reads as a number.
  EXPECT_EQ(lib.Database()[0], r0 + "16384|n|0|0000|0|0||n|0||");
  EXPECT_EQ(GetField(lib.Database()[1], rfVolume), "16384");
  EXPECT_EQ(GetField(lib.Database()[1], rfPitch), "0");
  EXPECT_TRUE(lib.CloseDB());
  EXPECT_EQ(FileLines(dir.File(DatabaseFileName)).at(0), DatabaseVersion);
  EXPECT_EQ(FileLines(dir.File(KeyIndexFileName)).at(0), DatabaseVersion);
}

// A converted record ends as a new record of its key does when its file
// gives no information: the old "0" volume played every track silent and an
// empty pitch could not be read as a number.
TEST(LibraryDbTest, ConvertedRecordsTakeANewRecordsLaterFields) {
  const char* const keys[] = {"Album/01 Song.mp3", "Box.CD/CD2/05 Song.mp3", "Box.CD/05 Song.mp3"};
  TNewRecordContext context;
  context.Probe = [](const std::string&, TKoMpegInfo&) { return mprNoInfo; };
  context.ReadCheck = [](const std::string&) { return 0; };
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    const std::string made = NewRecord(std::string("/m/Artist|") + key + "|", context);
    ASSERT_EQ(SeparatorCount(made), RecordFieldCount);
    std::string old;
    for (std::int32_t n = 1; n <= 24; ++n) old += GetField(made, n) + "|";
    TStringList lines;
    lines.Add(OldDatabaseVersion);
    lines.Add(old);
    ASSERT_TRUE(Convertdb(lines));
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[0], DatabaseVersion);
    EXPECT_EQ(lines[1], made);
  }
  TStringList multi;
  multi.Add(OldDatabaseVersion);
  multi.Add("A|B|C|y|0|0|0|0|Box.CD/CD2/05 Song.mp3|1|0|m|m|n||n|/m|00 |5||0|5000000|0|0|");
  ASSERT_TRUE(Convertdb(multi));
  EXPECT_EQ(GetField(multi[1], rfMultiCD), "y");
  EXPECT_EQ(GetField(multi[1], rfVolume), "16384");
}

// A database this version cannot read (a later format, random bytes) goes
// aside as it is, under the first free damaged name; the user is told where
// before anything can save a new database in its place.
TEST(LibraryDbTest, AnUnknownDatabaseIsKeptAsItIsAndTheUserToldWhere) {
  const std::string later = "DBV099\r\n" + MakeRecord("A", "B", "C", "B/C.mp3") + "\r\n";
  static constexpr char kRandom[] = "\x8f\x00\xff\x13garbage\r\n\xfe\xfe";
  const std::string random(kRandom, sizeof kRandom - 1);
  const struct {
    const char* Label;
    std::string Bytes;
    std::vector<const char*> Taken; // damaged names already in use
    std::string KeptAs;
  } cases[] = {
      {"later format, first set-aside", later, {}, DamagedDatabaseFileName},
      {"random bytes", random, {}, DamagedDatabaseFileName},
      {"beside earlier damaged lines", later, {DamagedDatabaseFileName}, std::string(DamagedDatabaseFileName) + ".1"},
      {"beside two", later, {DamagedDatabaseFileName, "Tunebarn.db.damaged.1"}, std::string(DamagedDatabaseFileName) + ".2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    TempDir dir;
    WriteFileBytes(dir.File(DatabaseFileName), c.Bytes);
    for (const char* taken : c.Taken) WriteFileBytes(dir.File(taken), "an older damaged line\r\n");
    TLibraryDb lib(dir.Path().string());
    std::vector<std::string> events, shown;
    lib.OnEvent = [&](const std::string& text) { events.push_back(text); };
    lib.OnStatus = [&](const std::string& text, std::int32_t) { shown.push_back(text); };
    EXPECT_FALSE(lib.OpenDB());
    EXPECT_TRUE(lib.Loaded());
    EXPECT_EQ(lib.RecordCount(), 0);
    EXPECT_EQ(ReadFileBytes(dir.File(c.KeptAs)), c.Bytes);
    for (const char* taken : c.Taken) EXPECT_EQ(ReadFileBytes(dir.File(taken)), "an older damaged line\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File(DatabaseFileName)));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(dir.File(c.KeptAs)), std::string::npos) << shown[0];
    EXPECT_EQ(events, shown);
    // A new library saved later stands beside it.
    lib.InstallRecords(ListOf(kFiveRecords));
    EXPECT_TRUE(lib.CloseDB());
    EXPECT_EQ(ReadFileBytes(dir.File(c.KeptAs)), c.Bytes);
  }
}

// Something other than a file under a library file's name is never opened
// (a pipe would hang the start); the user is told, and a save that cannot
// replace it says so.
TEST(LibraryDbTest, AFolderOrPipeInAFilesPlaceIsNamedAndNotRead) {
  const struct {
    const char* File;
    bool Pipe;
    const char* Kind;
  } cases[] = {{DatabaseFileName, false, "a folder"}, {DatabaseFileName, true, "a named pipe"},
               {KeyIndexFileName, true, "a named pipe"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " as " + c.Kind);
    TempDir dir;
    if (std::string(c.File) == KeyIndexFileName)
      WriteFileBytes(dir.File(DatabaseFileName), std::string(DatabaseVersion) + "\r\n" + kFiveRecords[0] + "\r\n");
    const std::string path = dir.File(c.File);
    if (c.Pipe)
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
      std::filesystem::create_directory(path);
    TLibraryDb lib(dir.Path().string());
    std::vector<std::string> shown;
    lib.OnStatus = [&](const std::string& text, std::int32_t) { shown.push_back(text); };
    lib.OpenDB();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], "\"" + path + "\" is " + c.Kind + ", not a file: it was not read");
  }
}

TEST(LibraryDbTest, DamagedRecordsGoAsideAndBlankLinesAreDropped) {
  TempDir dir;
  std::string g0 = MakeRecord("A", "B", "1", "B/1.mp3");
  std::string g1 = MakeRecord("A", "B", "2", "B/2.mp3");
  for (std::string* g : {&g0, &g1}) {
    *g = SetField(*g, "0", rfArtFI);
    *g = SetField(*g, "1", rfArtLI);
    *g = SetField(*g, "0", rfAlbFI);
    *g = SetField(*g, "1", rfAlbLI);
  }
  const std::string shortLine = g0.substr(0, g0.size() - 1); // 33 separators
  const std::string noKey = SetField(MakeRecord("A", "B", "3", "x"), "", rfKey);
  const std::string extra = g1 + "junk";
  WriteFileBytes(dir.File(DatabaseFileName),
                 "DBV011\r\n" + g0 + "\r\n\r\n   \r\n" + shortLine + "\r\n" + g1 + "\r\n" + noKey + "\r\n" + extra + "\r\n");
  WriteFileBytes(dir.File(KeyIndexFileName), "DBV011\r\nB/1.mp3|0|\r\nB/2.mp3|1|\r\n");
  TLibraryDb lib(dir.Path().string());
  std::vector<std::string> events;
  std::int32_t notices = 0;
  lib.OnEvent = [&](const std::string& text) { events.push_back(text); };
  lib.OnRebuildNotice = [&](const std::string&) { ++notices; };
  EXPECT_TRUE(lib.OpenDB());
  EXPECT_EQ(Lines(lib.Database()), (std::vector<std::string>{g0, g1}));
  EXPECT_EQ(notices, 0);
  EXPECT_TRUE(lib.Changed()) << "the file is written again without them";
  EXPECT_EQ(FileLines(dir.File(DamagedDatabaseFileName)), (std::vector<std::string>{shortLine, noKey, extra}));
  ASSERT_EQ(events.size(), 1u) << "one summary line";
  EXPECT_NE(events[0].find("3 damaged records"), std::string::npos) << events[0];
}

// When the set-aside file cannot be written, the damaged lines are not
// loaded but stay in the database file, behind the records, until a later
// load can move them.
TEST(LibraryDbTest, DamagedRecordsThatCannotGoAsideStayInTheDatabaseFile) {
  TempDir dir;
  const std::string folder = dir.Path().string();
  SavePair(folder, kFiveRecords);
  const std::vector<std::string> good = FileLines(dir.File(DatabaseFileName));
  ASSERT_EQ(good.size(), kFiveRecords.size() + 1);
  const std::vector<std::string> damaged = {"half a record|", "x|y"};
  std::string text = ReadFileBytes(dir.File(DatabaseFileName));
  for (const std::string& line : damaged) text += line + "\r\n";
  WriteFileBytes(dir.File(DatabaseFileName), text);
  std::filesystem::create_directory(dir.File(DamagedDatabaseFileName)); // cannot be written

  TLibraryDb lib(folder);
  std::vector<std::string> events;
  std::int32_t notices = 0;
  lib.OnEvent = [&](const std::string& t) { events.push_back(t); };
  lib.OnRebuildNotice = [&](const std::string&) { ++notices; };
  ASSERT_TRUE(lib.OpenDB());
  EXPECT_EQ(Lines(lib.Database()), std::vector<std::string>(good.begin() + 1, good.end()));
  EXPECT_FALSE(lib.Changed()) << "nothing to write for lines that could not go aside";
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().find("2 damaged records kept"), std::string::npos) << events.back();
  EXPECT_TRUE(lib.CloseDB());
  EXPECT_EQ(ReadFileBytes(dir.File(DatabaseFileName)), text) << "unchanged: not written";

  // A change is saved with the damaged lines after the records.
  ASSERT_TRUE(lib.OpenDB());
  lib.Database().SetString(0, SetField(lib.Database()[0], "n", rfAvailable));
  lib.SetChanged(true);
  ASSERT_TRUE(lib.CloseDB());
  std::vector<std::string> saved = FileLines(dir.File(DatabaseFileName));
  ASSERT_EQ(saved.size(), good.size() + damaged.size());
  EXPECT_EQ(std::vector<std::string>(saved.end() - 2, saved.end()), damaged);

  // Once the set-aside file can be written they move there, and the index
  // saved with the records still fits them.
  std::filesystem::remove(dir.File(DamagedDatabaseFileName));
  ASSERT_TRUE(lib.OpenDB());
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(lib.RecordCount(), 5);
  EXPECT_EQ(GetField(lib.Database()[0], rfAvailable), "n");
  EXPECT_EQ(FileLines(dir.File(DamagedDatabaseFileName)), damaged);
  EXPECT_TRUE(lib.Changed());
  ASSERT_TRUE(lib.CloseDB());
  EXPECT_EQ(FileLines(dir.File(DatabaseFileName)).size(), good.size());
}

// Ways the two files can disagree; each must bring the rebuild notice and
// a rebuild, never an error.
TEST(LibraryDbTest, FilesThatDisagreeAreRebuiltWithTheNotice) {
  struct TCase {
    const char* Label;
    void (*Damage)(std::vector<std::string>& db, std::vector<std::string>& index);
  };
  const TCase cases[] = {
      {"last ArtLI wrong", [](auto& db, auto&) { db.back() = SetField(db.back(), "3", rfArtLI); }},
      {"ArtLI not a number", [](auto& db, auto&) { db.back() = SetField(db.back(), "x", rfArtLI); }},
      {"middle AlbFI wrong", [](auto& db, auto&) { db[3] = SetField(db[3], "0", rfAlbFI); }},
      {"bounds beyond the end", [](auto& db, auto&) { db[1] = SetField(db[1], "99", rfAlbLI); }},
      {"index one entry short", [](auto&, auto& index) { index.pop_back(); }},
      {"index missing", [](auto&, auto& index) { index.clear(); }},
      {"index entry out of range", [](auto&, auto& index) { index[2] = SetField(index[2], "999", 2); }},
      {"index entry not a number", [](auto&, auto& index) { index[2] = SetField(index[2], "two", 2); }},
      {"index entries out of order", [](auto&, auto& index) { std::swap(index[1], index[3]); }},
      {"index points at another record",
       [](auto&, auto& index) {
         const std::string a = GetField(index[1], 2);
         index[1] = SetField(index[1], GetField(index[2], 2), 2);
         index[2] = SetField(index[2], a, 2);
       }},
      // A crash between the two writes: records in a new order, the old index.
      {"records reordered", [](auto& db, auto&) { std::swap(db[2], db[3]); }},
  };
  for (const TCase& c : cases) {
    TempDir dir;
    SavePair(dir.Path().string(), kFiveRecords);
    std::vector<std::string> db = FileLines(dir.File(DatabaseFileName));
    std::vector<std::string> index = FileLines(dir.File(KeyIndexFileName));
    ASSERT_FALSE(db.empty() || index.empty()) << c.Label;
    db.erase(db.begin());
    index.erase(index.begin());
    c.Damage(db, index);
    std::string dbText = "DBV011\r\n", indexText = "DBV011\r\n";
    for (const auto& l : db) dbText += l + "\r\n";
    for (const auto& l : index) indexText += l + "\r\n";
    WriteFileBytes(dir.File(DatabaseFileName), dbText);
    WriteFileBytes(dir.File(KeyIndexFileName), indexText);

    TLibraryDb lib(dir.Path().string());
    std::vector<std::string> notices;
    lib.OnRebuildNotice = [&](const std::string& text) {
      notices.push_back(text);
      EXPECT_TRUE(lib.Busy()) << "the box runs the event loop";
      EXPECT_FALSE(lib.Sortdb()) << c.Label;
    };
    EXPECT_NO_THROW(EXPECT_TRUE(lib.OpenDB())) << c.Label;
    ASSERT_EQ(notices, std::vector<std::string>{DatabaseProblemText}) << c.Label;
    EXPECT_EQ(lib.RecordCount(), 5) << c.Label;
    ExpectListsAgree(lib, c.Label);
    EXPECT_TRUE(lib.Changed()) << c.Label;
    EXPECT_TRUE(lib.CloseDB());
    notices.clear();
    lib.OpenDB();
    EXPECT_TRUE(notices.empty()) << c.Label << ": the rebuilt files agree";
  }
}

TEST(LibraryDbTest, AnIndexWithoutItsVersionLineIsJudgedByItsEntries) {
  TempDir dir;
  SavePair(dir.Path().string(), kFiveRecords);
  const std::string index = ReadFileBytes(dir.File(KeyIndexFileName));
  WriteFileBytes(dir.File(KeyIndexFileName), index.substr(index.find("\r\n") + 2));
  TLibraryDb lib(dir.Path().string());
  std::int32_t notices = 0;
  lib.OnRebuildNotice = [&](const std::string&) { ++notices; };
  EXPECT_TRUE(lib.OpenDB());
  EXPECT_EQ(notices, 0) << "no entry is taken for a version line";
  ExpectListsAgree(lib, "without version line");
}

TEST(LibraryDbTest, AnEmptyDatabaseIgnoresAStaleIndex) {
  TempDir dir;
  WriteFileBytes(dir.File(DatabaseFileName), "DBV011\r\n");
  WriteFileBytes(dir.File(KeyIndexFileName), "DBV011\r\nGold/01.mp3|0|\r\n");
  TLibraryDb lib(dir.Path().string());
  EXPECT_FALSE(lib.OpenDB());
  EXPECT_EQ(lib.dbKeyToIndex("Gold/01.mp3"), -1);
  EXPECT_EQ(lib.KeyIndex().Count(), 0);
}

// A library file that cannot be read is named on screen, and the library it
// holds is never saved over; an index that cannot be read is rebuilt.
TEST(LibraryDbTest, AFileThatCannotBeReadIsNamedAndTheDatabaseIsNotSavedOver) {
  const std::string unreadable = testsupport::UnreadableFile();
  if (unreadable.empty()) GTEST_SKIP() << "every file can be read here";
  {
    TempDir dir;
    std::filesystem::create_symlink(unreadable, dir.File(DatabaseFileName));
    TLibraryDb lib(dir.Path().string());
    std::vector<std::string> shown, failures;
    lib.OnStatus = [&](const std::string& text, std::int32_t) { shown.push_back(text); };
    lib.OnSaveFailed = [&](const std::string& text) { failures.push_back(text); };
    EXPECT_FALSE(lib.OpenDB());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("\"" + dir.File(DatabaseFileName) + "\" could not be read: ", 0), 0u) << shown[0];
    lib.InstallRecords(ListOf(kFiveRecords));
    EXPECT_FALSE(lib.CloseDB());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File(DatabaseFileName))) << "the user's file stays";
  }
  TempDir dir;
  WriteFileBytes(dir.File(DatabaseFileName), std::string(DatabaseVersion) + "\r\n" + kFiveRecords[0] + "\r\n");
  std::filesystem::create_symlink(unreadable, dir.File(KeyIndexFileName));
  TLibraryDb lib(dir.Path().string());
  std::vector<std::string> shown;
  lib.OnStatus = [&](const std::string& text, std::int32_t) { shown.push_back(text); };
  EXPECT_TRUE(lib.OpenDB());
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown[0].find("could not be read"), std::string::npos) << shown[0];
  ExpectListsAgree(lib, "rebuilt");
}

TEST(LibraryDbTest, AFailedWriteKeepsTheListsAndTheOldFiles) {
  TempDir dir;
  TLibraryDb lib(dir.Path().string());
  std::vector<std::string> failures;
  lib.OnSaveFailed = [&](const std::string& text) { failures.push_back(text); };
  lib.OpenDB();
  lib.InstallRecords(ListOf(kFiveRecords));
  std::filesystem::create_directory(dir.File(DatabaseFileName)); // cannot be replaced by a file
  EXPECT_FALSE(lib.CloseDB());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "The library (Tunebarn.db, Key.dbi) could not be saved: Cannot create file \"" +
                             dir.File(DatabaseFileName) + "\". It is a folder, not a file");
  EXPECT_FALSE(std::filesystem::exists(dir.File(KeyIndexFileName))) << "no index without its database";
  EXPECT_TRUE(lib.Loaded());
  EXPECT_TRUE(lib.Changed());
  EXPECT_EQ(lib.RecordCount(), 5);
  std::filesystem::remove(dir.File(DatabaseFileName));
  EXPECT_TRUE(lib.CloseDB());
  EXPECT_EQ(FileLines(dir.File(DatabaseFileName)).size(), 6u);
}

// A save that fails part way replaces neither file: the next start finds
// the old pair, which agree. Cases: the disk refuses the database itself;
// the database is written whole and then the index cannot be written (its
// link points into a file system where nothing can be made).
TEST(LibraryDbTest, ASaveThatFailsPartWayLeavesTheOldPair) {
  const struct {
    const char* Label;
    bool IndexFails;
    const char* Reason;
  } cases[] = {{"database too large", false, "File too large"}, {"index cannot be written", true, "Key.dbi\". "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    TempDir dir;
    {
      TLibraryDb lib(dir.Path().string());
      lib.OpenDB();
      lib.InstallRecords(ListOf(kFiveRecords));
      ASSERT_TRUE(lib.CloseDB());
    }
    const std::string oldDb = ReadFileBytes(dir.File(DatabaseFileName));
    const std::string oldIndex = ReadFileBytes(dir.File(KeyIndexFileName));
    TLibraryDb lib(dir.Path().string());
    lib.OpenDB();
    std::vector<std::string> more(kFiveRecords.begin(), kFiveRecords.end());
    for (int i = 0; i < 40; ++i)
      more.push_back(MakeRecord("Artist " + std::to_string(i), std::string(60, 'a'), "T", "K" + std::to_string(i) + ".mp3"));
    lib.InstallRecords(ListOf(more));
    std::vector<std::string> failures;
    lib.OnSaveFailed = [&](const std::string& text) { failures.push_back(text); };
    if (c.IndexFails) {
      std::filesystem::remove(dir.File(KeyIndexFileName));
      std::filesystem::create_symlink("/proc/version", dir.File(KeyIndexFileName));
      EXPECT_FALSE(lib.CloseDB());
    } else {
      testsupport::TFileSizeLimit limit(static_cast<std::int64_t>(oldDb.size()) + 2000);
      EXPECT_FALSE(lib.CloseDB());
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find(c.Reason), std::string::npos) << failures[0];
    EXPECT_EQ(ReadFileBytes(dir.File(DatabaseFileName)), oldDb);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "no temporary left";
    if (c.IndexFails) continue;
    EXPECT_EQ(ReadFileBytes(dir.File(KeyIndexFileName)), oldIndex);
    TLibraryDb reopened(dir.Path().string());
    bool rebuilt = false;
    reopened.OnRebuildNotice = [&](const std::string&) { rebuilt = true; };
    EXPECT_TRUE(reopened.OpenDB());
    EXPECT_FALSE(rebuilt);
    EXPECT_EQ(reopened.RecordCount(), 5);
  }
}

TEST(LibraryDbTest, ProcessOtherMessagesPumpsOnceTheCountPassesNWhilePlaying) {
  TempDir dir;
  TLibraryDb lib(dir.Path().string());
  bool playing = true;
  std::int32_t pumps = 0;
  lib.IsPlaying = [&] { return playing; };
  lib.ProcessMessages = [&] { ++pumps; };
  for (int i = 0; i < 1000; ++i) lib.ProcessOtherMessages(100);
  EXPECT_EQ(pumps, 9) << "every 102nd call";
  // The counter is shared: a caller with a smaller n pumps at once.
  lib.ProcessOtherMessages(0);
  EXPECT_EQ(pumps, 10);
  playing = false;
  for (int i = 0; i < 1000; ++i) lib.ProcessOtherMessages(100);
  EXPECT_EQ(pumps, 10) << "no pumping while nothing plays";
}

// A click handled inside the sort's pump used to sort again under it,
// doubling or losing records, which were then saved.
TEST(LibraryDbTest, LibraryCommandsInsideThePumpAreIgnoredAndSeeListsThatAgree) {
  TempDir dir;
  TLibraryDb lib(dir.Path().string());
  std::vector<std::string> records;
  for (int i = 0; i < 500; ++i)
    records.push_back(MakeRecord("Artist " + std::to_string(i % 7), "Album " + std::to_string(i % 13),
                                 std::to_string(499 - i), "Album/" + std::to_string(i) + ".mp3"));
  lib.OpenDB();
  lib.InstallRecords(ListOf(records));
  lib.SetCurrentKey("album/250.MP3");
  lib.SetCurrentLine(lib.dbKeyToIndex("album/250.MP3"));
  // New records arrive, the library is marked for a resort.
  for (std::int32_t i = 0; i < lib.RecordCount(); i += 2)
    lib.Database().SetString(i, SetField(lib.Database()[i], "Z " + std::to_string(i), rfAlbArt));
  lib.SetResortNeeded(true);

  std::int32_t pumps = 0, idles = 0;
  lib.OnIdle = [&] { ++idles; };
  lib.IsPlaying = [] { return true; };
  lib.ProcessMessages = [&] {
    ++pumps;
    EXPECT_TRUE(lib.Busy());
    EXPECT_FALSE(lib.Sortdb());
    EXPECT_FALSE(lib.OpenDB());
    EXPECT_FALSE(lib.CloseDB());
    EXPECT_FALSE(lib.InstallRecords(ListOf({})));
    const std::int32_t before = lib.RecordCount();
    lib.SortByField(lib.Database(), rfKey, true, false);
    EXPECT_EQ(lib.RecordCount(), before);
    EXPECT_EQ(lib.CurrentTrackFile(), "/m/album/250.MP3");
    EXPECT_EQ(GetField(lib.Database()[lib.CurrentLine()], rfKey), "Album/250.mp3");
    for (std::int32_t i = 0; i < lib.RecordCount(); i += 37)
      EXPECT_EQ(lib.dbKeyToIndex(GetField(lib.Database()[i], rfKey)), i);
  };
  ASSERT_TRUE(lib.Sortdb());
  EXPECT_GT(pumps, 0);
  EXPECT_EQ(idles, 1) << "once, when the outermost work returned";
  EXPECT_FALSE(lib.Busy());
  std::vector<std::string> keys = Keys(lib.Database());
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> expected = Keys(*ListOf(records));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected) << "no record doubled or lost";
  ExpectListsAgree(lib, "after the sort");
  EXPECT_EQ(GetField(lib.Database()[lib.CurrentLine()], rfKey), "Album/250.mp3");
}

TEST(LibraryDbTest, WorkOpenedByACallerHoldsOffCommandsFromItsPumpAndEndsWithIdle) {
  TempDir dir;
  TLibraryDb lib(dir.Path().string());
  lib.OpenDB();
  std::int32_t idles = 0;
  lib.OnIdle = [&] { ++idles; };
  {
    TLibraryDb::TWork scan(lib);
    EXPECT_TRUE(lib.Busy());
    // The caller's own steps still run.
    EXPECT_TRUE(lib.InstallRecords(ListOf(kFiveRecords)));
    EXPECT_EQ(idles, 0);
  }
  EXPECT_EQ(idles, 1);
  EXPECT_EQ(lib.RecordCount(), 5);
}

// A field written for the loaded track while a scan builds its merge on a
// copy used to go with the lists the install replaced; it now waits by key
// and is made on the installed lists before the idle handler runs.
TEST(LibraryDbTest, TrackFieldsWrittenDuringWorkWaitForItAndFollowTheKey) {
  TempDir dir;
  TLibraryDb lib(dir.Path().string());
  lib.OpenDB();
  ASSERT_TRUE(lib.InstallRecords(ListOf(kFiveRecords)));
  lib.SetChanged(false);
  lib.SetCurrentKey("Help/01 a.mp3");
  lib.SetCurrentLine(lib.dbKeyToIndex("Help/01 a.mp3"));
  std::string seenByIdle;
  lib.OnIdle = [&] { seenByIdle = GetField(lib.Database()[lib.dbKeyToIndex("Help/01 a.mp3")], rfVolume); };
  {
    TLibraryDb::TWork scan(lib);
    auto merged = std::make_unique<TStringList>();
    merged->Assign(lib.Database());
    // The new record sorts first: every old one moves.
    merged->Add(MakeRecord("Aardvark", "A", "01", "A/01.mp3"));
    lib.SetCurrentTrackField(rfVolume, "20000");
    lib.SetCurrentTrackField(rfStartPos, "1500");
    lib.SetCurrentTrackField(rfVolume, "30000");
    EXPECT_EQ(GetField(lib.Database()[lib.CurrentLine()], rfVolume), "0") << "the lists in place stay as they are";
    EXPECT_EQ(GetField(lib.CurrentRecord(), rfVolume), "30000") << "but the track's record reads as written";
    ASSERT_EQ(lib.WaitingFieldWrites().size(), 3u);
    EXPECT_TRUE(lib.InstallRecords(std::move(merged)));
    EXPECT_EQ(lib.WaitingFieldWrites().size(), 3u) << "the caller's work is still on the stack";
  }
  EXPECT_TRUE(lib.WaitingFieldWrites().empty());
  const std::int32_t line = lib.dbKeyToIndex("Help/01 a.mp3");
  EXPECT_EQ(line, lib.CurrentLine());
  EXPECT_EQ(GetField(lib.Database()[line], rfVolume), "30000") << "in the order written";
  EXPECT_EQ(GetField(lib.Database()[line], rfStartPos), "1500");
  EXPECT_EQ(seenByIdle, "30000");
  EXPECT_TRUE(lib.Changed());

  // Outside work the write is made at once; a record that does not change
  // leaves the database unchanged; without a loaded track nothing happens.
  lib.SetChanged(false);
  lib.SetCurrentTrackField(rfVolume, "30000");
  EXPECT_FALSE(lib.Changed());
  lib.SetCurrentTrackField(rfPitch, "-2");
  EXPECT_TRUE(lib.Changed());
  EXPECT_EQ(GetField(lib.Database()[line], rfPitch), "-2");
  lib.SetCurrentLine(-1);
  EXPECT_EQ(lib.CurrentRecord(), "");
  const std::string before = lib.Database().Text();
  lib.SetCurrentTrackField(rfPitch, "3");
  EXPECT_EQ(lib.Database().Text(), before);
}

TEST(LibraryDbTest, AWaitingWriteForATrackThatLeftTheLibraryIsDropped) {
  TempDir dir;
  TLibraryDb lib(dir.Path().string());
  lib.OpenDB();
  ASSERT_TRUE(lib.InstallRecords(ListOf(kFiveRecords)));
  lib.SetCurrentKey("Help/01 a.mp3");
  lib.SetCurrentLine(lib.dbKeyToIndex("Help/01 a.mp3"));
  {
    TLibraryDb::TWork scan(lib);
    lib.SetCurrentTrackField(rfVolume, "20000");
    std::vector<std::string> rest = kFiveRecords;
    rest.erase(rest.begin() + 1);
    EXPECT_TRUE(lib.InstallRecords(ListOf(rest)));
  }
  EXPECT_TRUE(lib.WaitingFieldWrites().empty());
  EXPECT_EQ(lib.RecordCount(), 4);
  for (std::int32_t i = 0; i < lib.RecordCount(); ++i) EXPECT_EQ(GetField(lib.Database()[i], rfVolume), "0");
}

} // namespace

// A duplicates' log that cannot be written (something not a file stands
// under its name) is told in an event line; the sort it belongs to stands.
TEST(LibraryDbTest, ADuplicatesLogThatCannotBeWrittenLeavesTheSortDone) {
  TempDir dir;
  const std::string log = dir.File(DupLogFileName);
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  TLibraryDb lib(dir.Path().string());
  std::vector<std::string> events;
  lib.OnEvent = [&](const std::string& text) { events.push_back(text); };
  TStringList list;
  for (const char* line : {"b|1|", "a|1|", "b|2|"}) list.Add(line);
  EXPECT_NO_THROW(lib.SortByField(list, 1, true, true));
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a|1|", "b|1|"}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find(DupLogFileName), std::string::npos) << events[0];
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
