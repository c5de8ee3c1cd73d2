// Writing an ID3v1 tag into a copy of a fixture: added after the music when
// the file has none, replaced in place when it has one (so a second write
// never adds a second tag), the music before it untouched; a missing or
// read-only file gives its I/O result code; a write that fails part way
// leaves the file as it was, byte for byte.

#include "app/library/Id3TagWriter.h"

#include "audio/KoMPEG.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "support/FaultyFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

using testsupport::Fixture;
using testsupport::TFaultyFile;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The length of an ID3v1 tag: when a file has one, it is always its last 128 bytes, so the music
// ends at the file's size minus this.
constexpr std::size_t kTag = 128;

// Encodes the fields and gives the tag as a string, so it can be compared with a slice of the
// file's bytes.
std::string TagBytes(const TId3Fields& fields) {
  const TKoID3Tag tag = EncodeId3Tag(fields);
  return std::string(reinterpret_cast<const char*>(tag.data()), tag.size());
}

// The title differs per write, so each write's tag can be told apart. Track 200 and the accented
// artist and album make the single-byte fields and Windows-1252 texts show up in the bytes.
TId3Fields SomeFields(const std::string& title) {
  TId3Fields f;
  f.Title = title;
  f.Artist = "Søren";
  f.Album = "Pièces";
  f.Year = "1999";
  f.Comment = "written";
  f.Track = 200;
  f.GenreNumber = 17;
  return f;
}

// Gives length bytes of 'm' whose last 128 are a tag titled "old". For example, 300 gives 172 'm'
// bytes and then the tag. Below 128 there is no room, so no tag is written.
std::string TaggedBytes(std::size_t length) {
  std::string bytes(length, 'm');
  if (length >= kTag) bytes.replace(length - kTag, kTag, TagBytes(SomeFields("old")));
  return bytes;
}

TEST(Id3TagWriterTest, ATagIsAddedOnceAndThenReplacedInPlace) {
  struct TCase {
    const char* Label;
    std::string Bytes;
    bool Tagged;
  };
  const std::string untagged = ReadFileBytes(Fixture("cbr-stereo-44k.mp3"));
  // The extra "x" moves the tag one byte away from the end, so the writer must treat this file as
  // untagged and add after the "x".
  std::string tagAtWrongPlace = TaggedBytes(300) + "x";
  const TCase cases[] = {
      {"untagged MP3", untagged, false},
      {"tagged MP3", ReadFileBytes(Fixture("id3v1.mp3")), true},
      {"empty file", "", false},
      {"shorter than a tag", "TAGxx", false},
      {"a tag that is not the last bytes", tagAtWrongPlace, false},
      {"nothing but a tag", TaggedBytes(kTag), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TempDir dir;
    const std::string file = dir.File("track.mp3");
    WriteFileBytes(file, c.Bytes);
    // Worked cases: "nothing but a tag" gives 128 - 128 = 0, so the whole file is the tag; the
    // empty file gives 0 with nothing to replace.
    const std::size_t music = c.Bytes.size() - (c.Tagged ? kTag : 0);

    // The result says which way the tag was written: true when it was appended, false when an
    // existing one was overwritten.
    EXPECT_EQ(WriteId3Tag(file, SomeFields("first")), !c.Tagged) << "true when added";
    std::string now = ReadFileBytes(file);
    ASSERT_EQ(now.size(), music + kTag);
    // Only the first music bytes are compared. A replaced tag's old bytes lie past music and are
    // expected to differ.
    EXPECT_TRUE(now.compare(0, music, c.Bytes, 0, music) == 0) << "the music is untouched";
    EXPECT_EQ(now.substr(music), TagBytes(SomeFields("first")));

    // The second write finds the tag the first one added.
    EXPECT_FALSE(WriteId3Tag(file, SomeFields("second")));
    now = ReadFileBytes(file);
    ASSERT_EQ(now.size(), music + kTag);
    EXPECT_TRUE(now.compare(0, music, c.Bytes, 0, music) == 0);
    EXPECT_EQ(now.substr(music), TagBytes(SomeFields("second")));
  }
}

TEST(Id3TagWriterTest, TheMpegReaderFindsTheWrittenTagAndTheSameMusic) {
  TempDir dir;
  const std::string file = dir.File("track.mp3");
  std::filesystem::copy_file(Fixture("cbr-stereo-44k.mp3"), file);
  TKoMpegInfo before;
  ASSERT_TRUE(ReadMpegFileInfo(file, before));
  ASSERT_FALSE(HasId3Tag(before.ID3Tag));
  WriteId3Tag(file, SomeFields("Café"));
  TKoMpegInfo after;
  ASSERT_TRUE(ReadMpegFileInfo(file, after));
  EXPECT_EQ(after.ID3Tag, EncodeId3Tag(SomeFields("Café")));
  EXPECT_EQ(DecodeId3Tag(after.ID3Tag).Title, "Café");
  // The appended tag is not read as music: frame count and play time stay as before the write.
  EXPECT_EQ(after.Frames, before.Frames);
  EXPECT_EQ(after.Time, before.Time);
}

TEST(Id3TagWriterTest, AMissingFileIsNotMadeAndGivesCode2NamingIt) {
  TempDir dir;
  const std::string file = dir.File("gone.mp3");
  try {
    WriteId3Tag(file, SomeFields("x"));
    ADD_FAILURE() << "wrote a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.ErrorCode(), 2);
    EXPECT_EQ(e.Message(), "Cannot open file \"" + file + "\". No such file or directory");
    EXPECT_EQ(Id3WriteFailureEvent(e.ErrorCode(), file),
              "Error code 2 (File not found) occurred while updating ID3 Tag on file " + file);
  }
  // A write to a missing file must not create it as a side effect of opening.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(Id3TagWriterTest, AReadOnlyFileGivesCode5AndStaysAsItWas) {
  TempDir dir;
  const std::string file = dir.File("track.mp3");
  std::filesystem::copy_file(Fixture("cbr-stereo-44k.mp3"), file);
  // Under the super-user, mode 0444 alone would not stop the write. TPermissionBits gives up those
  // overrides, and the test is skipped when that cannot be done.
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  testsupport::TPermissionBits permissionBits;
  if (!permissionBits.Active()) GTEST_SKIP() << "the super-user's file access overrides could not be given up";
  try {
    WriteId3Tag(file, SomeFields("x"));
    ADD_FAILURE() << "wrote a read-only file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.ErrorCode(), 5);
    EXPECT_EQ(e.Message(), "Cannot open file \"" + file + "\". Permission denied");
    EXPECT_EQ(Id3WriteFailureEvent(e.ErrorCode(), file),
              "Error code 5 (File is read only) occurred while updating ID3 Tag on file " + file);
  }
  EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(Fixture("cbr-stereo-44k.mp3")));
}

TEST(Id3TagWriterTest, AFailedWriteOrFlushLeavesTheFileByteForByte) {
  struct TCase {
    const char* Label;
    const char* Fixture;
    // The number of bytes after which the stream's write fails; 0 means nothing reaches the file.
    std::int32_t WriteStopsAfter; // -1: the write succeeds
    bool FlushFails;
    std::int32_t Code;
  };
  const TCase cases[] = {
      {"adding, the write stops part way", "cbr-stereo-44k.mp3", 60, false, ENOSPC},
      {"adding, nothing written", "cbr-stereo-44k.mp3", 0, false, ENOSPC},
      {"adding, the flush fails", "cbr-stereo-44k.mp3", -1, true, EDQUOT},
      {"replacing, the write stops part way", "id3v1.mp3", 60, false, ENOSPC},
      {"replacing, the flush fails", "id3v1.mp3", -1, true, EDQUOT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TempDir dir;
    const std::string file = dir.File("track.mp3");
    std::filesystem::copy_file(Fixture(c.Fixture), file);
    const std::string before = ReadFileBytes(file);
    try {
      TFaultyFile stream(file, c.WriteStopsAfter, c.FlushFails);
      // This overload takes an already opened stream and an encoded tag, so the failure comes from
      // the stream rather than the disk.
      WriteId3Tag(stream, EncodeId3Tag(SomeFields("new")));
      ADD_FAILURE() << "the write succeeded";
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.ErrorCode(), c.Code);
      // rfind at position 0 tests only the prefix: the system's reason for the failure follows the
      // file's name.
      EXPECT_EQ(e.Message().rfind("Cannot write file \"" + file + "\". ", 0), 0u) << e.Message();
    }
    // Whether the tag was being added or replaced, a failed write must leave the file's bytes
    // exactly as before.
    EXPECT_EQ(ReadFileBytes(file), before);
  }
}

// The same through the file's name, with a real refusal: a size limit just
// past the file's end stops the added tag part way.
TEST(Id3TagWriterTest, AnAddedTagTheDiskRefusesPartWayIsCutOffAgain) {
  TempDir dir;
  const std::string file = dir.File("track.mp3");
  std::filesystem::copy_file(Fixture("cbr-stereo-44k.mp3"), file);
  const std::string before = ReadFileBytes(file);
  try {
    // A tag needs 128 bytes past the end, but only 50 fit under this limit, so the write fails
    // with EFBIG. The limit lives inside the try block and is lifted before the file is read back.
    testsupport::TFileSizeLimit limit(static_cast<std::int64_t>(before.size()) + 50);
    WriteId3Tag(file, SomeFields("new"));
    ADD_FAILURE() << "the write past the limit succeeded";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.ErrorCode(), EFBIG);
    EXPECT_EQ(e.Message(), "Cannot write file \"" + file + "\". File too large");
  }
  EXPECT_EQ(ReadFileBytes(file), before);
}

TEST(Id3TagWriterTest, ErrorCodesReadAsTheirMeaning) {
  struct TCase {
    std::int32_t Code;
    const char* Text;
  };
  // Only codes 2 and 5 have names; any other code, 0 included, reads as an unknown error.
  for (const TCase c : {TCase{2, "Error code 2 (File not found)"}, {5, "Error code 5 (File is read only)"},
                        {27, "Error code 27 (Unknown error)"}, {0, "Error code 0 (Unknown error)"}}) {
    EXPECT_EQ(TranslateIOError(c.Code), c.Text);
  }
  // EIO's own number is 5: a failing disk once read as a read-only file,
  // and the system's words were left out as if the code had named it.
  try {
    RaiseFileWriteError("/music/a.mp3", EIO);
  } catch (const EStreamError& e) {
    // The exception carries a code other than 5, so the translation cannot call a disk failure a
    // read-only file.
    EXPECT_EQ(TranslateIOError(e.ErrorCode()), "Error code 101 (Unknown error)");
    EXPECT_FALSE(Id3ErrorCodeNamed(e.ErrorCode()));
    // The system's own description of EIO must still appear in the message.
    EXPECT_NE(e.Message().find(std::strerror(EIO)), std::string::npos) << e.Message();
  }
}

} // namespace
