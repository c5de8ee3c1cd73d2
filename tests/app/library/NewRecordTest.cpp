// New library records from scan lines: names from the folders and the file
// name, or from the ID3v1 tag, with a probe that stands in for the MPEG
// module, and once through the module on the fixture files.

#include "app/library/NewRecord.h"

#include "app/library/DbFields.h"
#include "app/library/LibraryDb.h"
#include "audio/KoMPEG.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

using testsupport::TempDir;

namespace {

// A tag in its 128-byte form; texts are Windows-1252 bytes.
TKoID3Tag MakeTag(const std::string& title, const std::string& artist, const std::string& album,
                  const std::string& year, const std::string& comment, std::uint8_t track,
                  std::uint8_t genre) {
  // Value-initialised, so every byte the texts below do not reach stays zero, and a text shorter
  // than its width ends in zero bytes.
  TKoID3Tag tag{};
  std::memcpy(tag.data(), "TAG", 3);
  // Copies at most width bytes from offset at, so a longer text is cut and nothing is written past
  // its field: title 3 to 32, artist 33 to 62, album 63 to 92, year 93 to 96, comment 97 to 124.
  auto put = [&](std::size_t at, const std::string& s, std::size_t width) {
    std::memcpy(tag.data() + at, s.data(), std::min(width, s.size()));
  };
  put(3, title, 30);
  put(33, artist, 30);
  put(63, album, 30);
  put(93, year, 4);
  put(97, comment, 28);
  // The zero byte at 125 is what lets byte 126 count as the track number; the version 1.0 case in
  // the tag test puts a letter there, and the number then reads 0.
  tag[125] = 0;
  tag[126] = track;
  tag[127] = genre;
  return tag;
}

// What the fake probe reports for every file: by default a good read with a play time of 183000,
// which the defaults case expects in rfPlayTime, and an empty tag.
struct TProbeAnswer {
  TMpegProbeResult Result = mprInfo;
  std::int32_t Time = 183000;
  TKoID3Tag Tag{};
};

// Builds a context whose probe never opens a file: it copies the answer's time and tag into the
// info and returns its result. When probed is given, it stores the name it was asked for, so a
// test can check which path was probed, or that none was; probed must outlive every call.
TNewRecordContext Context(const TProbeAnswer& answer, bool useID3, std::string* probed = nullptr) {
  TNewRecordContext context;
  context.UseID3 = useID3;
  context.Probe = [answer, probed](const std::string& fileName, TKoMpegInfo& info) {
    if (probed != nullptr) *probed = fileName;
    info.Time = answer.Time;
    info.ID3Tag = answer.Tag;
    return answer.Result;
  };
  // A path counts as on /media/usb only when it starts with /media/usb/ (rfind from 0 is a prefix
  // test); any other path, the empty folder field included, gives /.
  context.MountPoint = [](const std::string& path) {
    return path.rfind("/media/usb/", 0) == 0 ? std::string("/media/usb") : std::string("/");
  };
  return context;
}

using TFields = std::map<std::int32_t, std::string>;

// The separator count is asserted first, so a record of the wrong shape stops before GetField
// reads fields that are not there. A fatal failure returns only from this helper, so a loop over
// cases goes on. Only the listed fields are compared.
void ExpectFields(const std::string& record, const TFields& expected, const std::string& label) {
  ASSERT_EQ(SeparatorCount(record), RecordFieldCount) << label << ": " << record;
  for (const auto& [n, value] : expected) EXPECT_EQ(GetField(record, n), value) << label << " field " << n;
}

// Each line holds the folder path, the file relative to it, then further fields. In the guest
// singer line, the album artist is the folder path's last part and the album is the file's folder.
// Its first three characters, 02 and a space, are the album number, and the name splits at @ into
// track and track artist, without the extension.
TEST(NewRecordTest, NamesComeFromTheFoldersAndTheFileName) {
  struct TCase {
    const char* Label;
    const char* Line;
    TFields Expected;
  };
  // A .CD folder in either case with a disc folder below it gives Box -- CD2 and rfMultiCD y. A
  // folder name of only three characters gives album number 00, and x.mp3.bak keeps its whole
  // name, since it does not end in the music extension.
  const TCase cases[] = {
      {"guest singer", "/media/usb/Music/Quiet Hours|02 Night Songs/01 Lantern@Guest Singer.mp3|LBL|dt|",
       {{rfAlbArt, "Quiet Hours"}, {rfAlbum, "02 Night Songs"}, {rfAlbumNo, "02 "}, {rfTrack, "01 Lantern"},
        {rfTrkArt, "Guest Singer"}, {rfUseTrkArt, "y"}, {rfMultiCD, "n"}, {rfXSurname, "n"},
        {rfPath, "/media/usb/Music/Quiet Hours"}, {rfKey, "02 Night Songs/01 Lantern@Guest Singer.mp3"}}},
      {"CD folder", "/music/Artist|Box.CD/CD2/05 Song.MP3|",
       {{rfAlbArt, "Artist"}, {rfAlbum, "Box -- CD2"}, {rfTrack, "05 Song"}, {rfMultiCD, "y"},
        {rfAlbumNo, "00 "}, {rfUseTrkArt, "n"}, {rfTrkArt, ""}}},
      // The ".CD" folder holding the file itself is no multi-CD album: the
      // artist's folder must not become the album.
      {"CD folder holding the file", "/music/Artist|Box.CD/05 Song.MP3|",
       {{rfAlbArt, "Artist"}, {rfAlbum, "Box"}, {rfMultiCD, "n"}}},
      {"lower-case cd", "/music/Artist|box.cd/disc 1/05 Song.mp3|",
       {{rfAlbArt, "Artist"}, {rfAlbum, "box -- disc 1"}, {rfMultiCD, "y"}}},
      {"no folders", "|Song.MP3|",
       {{rfAlbum, "! No Album Folder For These Tracks On /"},
        {rfAlbArt, "! No Artist Folder For These Albums On /"}, {rfTrack, "Song"}, {rfPath, ""}}},
      {"album folder only", "|Album/Song.mp3|",
       {{rfAlbum, "Album"}, {rfAlbArt, "! No Artist Folder For These Albums On /"}}},
      {"surname", "/m/Smith, John|12 Greatest/3 x.Mp3|",
       {{rfXSurname, "y"}, {rfAlbumNo, "12 "}, {rfTrack, "3 x"}}},
      {"album number needs more than three characters", "/m/A|12 /x.mp3.bak|",
       {{rfAlbumNo, "00 "}, {rfTrack, "x.mp3.bak"}}},
      {"defaults", "/m/A|B/C.mp3|LBL|dt|",
       {{rfAvailable, "y"}, {rfArtFI, "-1"}, {rfArtLI, "-1"}, {rfAlbFI, "-1"}, {rfAlbLI, "-1"},
        {rfViews, "10000000000000000000000000000000"}, {rfType, "00000000000000000000000000000000"},
        {rfTempo, "m"}, {rfLoud, "m"}, {rfPlayTime, "183000"}, {rfComp, ""}, {rfStartPos, "0"},
        {rfEndPos, "5000000"}, {rfFadeIn, "0"}, {rfFadeOut, "0"}, {rfVolume, "16384"}, {rfField27, "0"},
        {rfYear, "0000"}, {rfID3Genre, "0"}, {rfID3TrackNo, "0"}, {rfComment, ""}, {rfTagUsed, "n"},
        {rfPitch, "0"}, {rfVolumeLabel, ""}}},
  };
  // The probe reports a good read and the option is off, so every name comes from the line. The
  // probed name must be the folder field, a slash, then the file field; for |Song.MP3| that is
  // /Song.MP3.
  for (const TCase& c : cases) {
    std::string probed;
    const std::string record = NewRecord(c.Line, Context(TProbeAnswer(), false, &probed));
    ExpectFields(record, c.Expected, c.Label);
    EXPECT_EQ(probed, GetField(c.Line, 1) + "/" + GetField(c.Line, 2)) << c.Label;
  }
}

// The default lookup answers / for the empty folder field; the override answers /media/usb for any
// path, and that name ends the artist notice.
TEST(NewRecordTest, MissingFoldersNameTheMountPointHoldingTheFile) {
  // A file straight under a mount point: its folders are the mount point's.
  const std::string record = NewRecord("|Song.mp3|", Context(TProbeAnswer(), false));
  EXPECT_EQ(GetField(record, rfAlbum), "! No Album Folder For These Tracks On /");
  TNewRecordContext context = Context(TProbeAnswer(), false);
  context.MountPoint = [](const std::string&) { return std::string("/media/usb"); };
  EXPECT_EQ(GetField(NewRecord("|Song.mp3|", context), rfAlbArt),
            "! No Artist Folder For These Albums On /media/usb");
}

// The cases count calls of the mount lookup: none when both folders are in the line, and a single
// one whether one folder or both are missing.
TEST(NewRecordTest, TheMountTableIsAskedOnlyForAFileWithoutItsFolders) {
  // The lookup reads the mount table: a scan of a whole library must not
  // make it once per file.
  struct TCase {
    const char* Line;
    std::int32_t Lookups;
  };
  const TCase cases[] = {{"/m/Artist|Album/Song.mp3|", 0}, {"|Album/Song.mp3|", 1}, {"|Song.mp3|", 1}};
  for (const TCase& c : cases) {
    std::int32_t lookups = 0;
    TNewRecordContext context = Context(TProbeAnswer(), false);
    context.MountPoint = [&lookups](const std::string&) {
      ++lookups;
      return std::string("/media/usb");
    };
    EXPECT_FALSE(NewRecord(c.Line, context).empty()) << c.Line;
    EXPECT_EQ(lookups, c.Lookups) << c.Line;
  }
}

// 130 two-byte characters make 260 bytes. The record keeps 120 characters (240 bytes), so the cut
// counts UTF-8 characters and never splits one; the track name stops at the @.
TEST(NewRecordTest, TrackArtistAfterTheAtSignIsCutAt120Characters) {
  std::string artist;
  for (int i = 0; i < 130; ++i) artist += "\xC3\xA9"; // two bytes each
  const std::string record =
      NewRecord("/m/A|B/01 T@" + artist + ".mp3|", Context(TProbeAnswer(), false));
  std::string expected;
  for (int i = 0; i < 120; ++i) expected += "\xC3\xA9";
  EXPECT_EQ(GetField(record, rfTrkArt), expected);
  EXPECT_EQ(GetField(record, rfTrack), "01 T");
}

// Tag used: the title's Windows-1252 byte becomes its two-byte UTF-8 form, track byte 7 becomes
// the 07 prefix, the tag artist fills both artist fields, and the album number is 00. Blank texts
// fall back to the folder names, while an empty year stores 0000. A title with any non-blank
// character keeps its spaces, and track 0 then gives the 00 prefix.
TEST(NewRecordTest, TagNamesReplaceTheFolderNamesWhenTheOptionIsOn) {
  struct TCase {
    const char* Label;
    TKoID3Tag Tag;
    bool UseID3;
    TFields Expected;
  };
  const TCase cases[] = {
      {"tag used", MakeTag("Caf\xE9 Song", "Band", "Live", "1999", "nice", 7, 17), true,
       {{rfTrack, "07 Caf\xC3\xA9 Song"}, {rfAlbArt, "Band"}, {rfTrkArt, "Band"}, {rfUseTrkArt, "y"},
        {rfAlbum, "Live"}, {rfYear, "1999"}, {rfComment, "nice"}, {rfID3Genre, "17"},
        {rfID3TrackNo, "7"}, {rfTagUsed, "y"}, {rfAlbumNo, "00 "}}},
      {"option off", MakeTag("Title", "Band", "Live", "1999", "c", 7, 17), false,
       {{rfTrack, "01 Folder Song"}, {rfAlbArt, "Smith, John"}, {rfAlbum, "Folder Album"},
        {rfTagUsed, "n"}, {rfYear, "0000"}, {rfXSurname, "y"}}},
      // Separators and line breaks from a tag cannot enter the record.
      {"unsafe texts", MakeTag("Line\rBreak", "AC|DC", "A\nB", "2001", "x|y", 12, 255), true,
       {{rfTrack, "12 Line Break"}, {rfAlbArt, "AC\xC2\xA6" "DC"}, {rfAlbum, "A B"},
        {rfComment, "x\xC2\xA6y"}, {rfID3Genre, "255"}}},
      // Blank texts count as empty; the surname flag follows the tag's artist.
      {"blank texts", MakeTag("   ", "Doe, Jane", "  ", "", "", 0, 0), true,
       {{rfTrack, "01 Folder Song"}, {rfAlbum, "Folder Album"}, {rfAlbArt, "Doe, Jane"},
        {rfXSurname, "y"}, {rfYear, "0000"}, {rfID3TrackNo, "0"}}},
      {"tag artist without comma", MakeTag("T", "Band", "", "", "", 3, 0), true,
       {{rfAlbArt, "Band"}, {rfXSurname, "n"}, {rfTrack, "03 T"}}},
      {"blanks kept", MakeTag(" Spaced ", "", "", "", "", 0, 0), true, {{rfTrack, "00  Spaced "}}},
  };
  // Every case reads the same line, whose folder artist holds a comma, so the option-off case
  // shows the folder names with rfXSurname y.
  for (const TCase& c : cases) {
    TProbeAnswer answer;
    answer.Tag = c.Tag;
    ExpectFields(NewRecord("/m/Smith, John|Folder Album/01 Folder Song.mp3|", Context(answer, c.UseID3)),
                 c.Expected, c.Label);
  }
  // Version 1.0 tag: the byte before the track number is part of the comment.
  TProbeAnswer v10;
  v10.Tag = MakeTag("T", "", "", "", "", 5, 0);
  // Any non-zero byte here reads as comment text, so the track byte 5 is ignored.
  v10.Tag[125] = 'z';
  EXPECT_EQ(GetField(NewRecord("/m/A|B/C.mp3|", Context(v10, true)), rfID3TrackNo), "0");
}

// mprNotMpeg gives no record at all, even with the option on. mprNoInfo still gives one, but with
// play time 0 and the tag unread, so the names are the folder A and the file C.
TEST(NewRecordTest, TheProbeDecidesWhetherThereIsARecordAndItsPlayTime) {
  TProbeAnswer notMpeg;
  notMpeg.Result = mprNotMpeg;
  EXPECT_EQ(NewRecord("/m/A|B/C.mp3|", Context(notMpeg, true)), "");
  TProbeAnswer noInfo;
  noInfo.Result = mprNoInfo;
  noInfo.Tag = MakeTag("T", "Band", "Live", "1999", "c", 7, 17);
  ExpectFields(NewRecord("/m/A|B/C.mp3|", Context(noInfo, true)),
               {{rfPlayTime, "0"}, {rfTagUsed, "n"}, {rfAlbArt, "A"}, {rfTrack, "C"}}, "no info");
}

// The read check receives the full path before any probing. Each error number here gives a record
// named from the folders, with play time, year, track number and tag flag at their no-tag values.
// The out-parameter receives the error's message text.
TEST(NewRecordTest, AFileThatCannotBeReadGetsARecordWithoutPlayTimeOrTag) {
  TProbeAnswer tagged;
  tagged.Tag = MakeTag("T", "Band", "Live", "1999", "c", 7, 17);
  struct TCase {
    int Error;
    const char* Reason;
  };
  const TCase cases[] = {{EIO, "Input/output error"},
                         {EACCES, "Permission denied"},
                         {EISDIR, "Is a directory"},
                         {ENXIO, "No such device or address"}};
  for (const TCase& c : cases) {
    std::string probed;
    TNewRecordContext context = Context(tagged, true, &probed);
    std::string checked;
    context.ReadCheck = [&checked, &c](const std::string& fileName) {
      checked = fileName;
      return c.Error;
    };
    // Starts as stale to show that NewRecord overwrites it.
    std::string unreadable = "stale";
    ExpectFields(NewRecord("/m/Artist|Album/03 Song.mp3|LBL|dt|", context, &unreadable),
                 {{rfPlayTime, "0"}, {rfTagUsed, "n"}, {rfYear, "0000"}, {rfID3TrackNo, "0"},
                  {rfAlbArt, "Artist"}, {rfAlbum, "Album"}, {rfTrack, "03 Song"}, {rfAvailable, "y"},
                  {rfKey, "Album/03 Song.mp3"}, {rfPath, "/m/Artist"}},
                 c.Reason);
    EXPECT_EQ(unreadable, c.Reason);
    EXPECT_EQ(checked, "/m/Artist/Album/03 Song.mp3");
    EXPECT_EQ(probed, "") << c.Reason << ": a file that cannot be read is not probed";
  }
  // A readable file, and one that is gone, are the probe's to judge.
  for (const int error : {0, ENOENT}) {
    std::string probed;
    TNewRecordContext context = Context(tagged, true, &probed);
    context.ReadCheck = [error](const std::string&) { return error; };
    std::string unreadable = "stale";
    EXPECT_EQ(GetField(NewRecord("/m/A|B/C.mp3|", context, &unreadable), rfPlayTime), "183000") << error;
    EXPECT_EQ(unreadable, "") << error;
    EXPECT_EQ(probed, "/m/A/B/C.mp3") << error;
  }
}

// A default context uses the platform's read check and the MPEG module. Opening a named pipe for
// reading blocks until a writer opens it, so a hang here means the pipe was opened. Both names
// must come back with the ENXIO or EISDIR message.
TEST(NewRecordTest, APipeOrAFolderNamedAsMusicIsRecordedWithoutWaitingOnIt) {
  // Through the platform's check and the MPEG module, as a scan makes them:
  // opening a pipe for reading would wait for a writer.
  TempDir dir;
  const std::string album = dir.File("Artist/Album");
  // A folder whose name ends in .mp3, so the line names a folder as a music file.
  std::filesystem::create_directories(album + "/Folder.mp3");
  ASSERT_EQ(mkfifo((album + "/Pipe.mp3").c_str(), 0644), 0);
  const struct {
    const char* Name;
    const char* Reason;
  } cases[] = {{"Pipe", "No such device or address"}, {"Folder", "Is a directory"}};
  for (const auto& c : cases) {
    std::string unreadable;
    const std::string line = dir.File("Artist") + "|Album/" + c.Name + ".mp3|";
    ExpectFields(NewRecord(line, TNewRecordContext(), &unreadable),
                 {{rfPlayTime, "0"}, {rfTrack, c.Name}, {rfTagUsed, "n"}}, c.Name);
    EXPECT_EQ(unreadable, c.Reason);
  }
}

// A line break in either field, or an empty file field, gives an empty string. The three calls
// share probed, so its staying empty shows none of them reached the probe.
TEST(NewRecordTest, NamesThatCannotStandInAFieldGiveNoRecord) {
  std::string probed;
  EXPECT_EQ(NewRecord("/m/A|B/Line\nBreak.mp3|", Context(TProbeAnswer(), false, &probed)), "");
  EXPECT_EQ(NewRecord("/m/A\r|B/C.mp3|", Context(TProbeAnswer(), false, &probed)), "");
  EXPECT_EQ(NewRecord("/m/A||", Context(TProbeAnswer(), false, &probed)), "");
  EXPECT_EQ(probed, "") << "such files are not even probed";
}

// The folder field is the fixtures folder's parent, cut at its last slash, and the file field
// starts with fixtures/, so this holds only while that folder keeps that name. The expected play
// time is what ReadMpegFileInfo reports for the same file.
TEST(NewRecordTest, ReadsTheFixtureFilesThroughTheMpegModule) {
  const std::string fixtures = TUNEBARN_FIXTURES_DIR;
  TKoMpegInfo info;
  ASSERT_TRUE(ReadMpegFileInfo(fixtures + "/id3v1.mp3", info));
  TNewRecordContext context;
  context.UseID3 = true;
  const std::string tagged = NewRecord(fixtures.substr(0, fixtures.rfind('/')) + "|fixtures/id3v1.mp3|", context);
  ExpectFields(tagged, {{rfPlayTime, std::to_string(info.Time)}, {rfTagUsed, "y"}, {rfYear, "2001"},
                        {rfID3TrackNo, "7"}, {rfID3Genre, "17"}},
               "id3v1.mp3");
  EXPECT_NE(info.Time, 0);
  EXPECT_EQ(NewRecord(fixtures.substr(0, fixtures.rfind('/')) + "|fixtures/not-mpeg.mp3|", context), "");
  // RecordFile joins the record's path and key back into the full file name.
  EXPECT_EQ(RecordFile(tagged), fixtures + "/id3v1.mp3");
}

} // namespace
