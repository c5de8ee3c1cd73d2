/*
 * Exercises the RIFF wave reader and writer. Small helpers build little-endian chunk images byte
 * by byte, two holder structs open a record from a memory block or from a file and free it when
 * they leave scope, and ReadAllData reopens a record, seeks to its first sample and collects every
 * byte ReadWave returns. Tests compare the record's fields (format, data offset and length, sample
 * counts, info and display texts) with those images or with fixture files, read written files
 * back, and check the codes returned for malformed input, null records, missing handles, read-only
 * files and absent resources.
 */
#include "audio/KoRIFF.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace KoWaveIO;
using namespace std::string_literals;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

constexpr FOURCC kINAM = mmioFOURCC('I', 'N', 'A', 'M');
constexpr FOURCC kIART = mmioFOURCC('I', 'A', 'R', 'T');
constexpr FOURCC kICMT = mmioFOURCC('I', 'C', 'M', 'T');

// Low byte first: LE16(0x1234) gives the bytes 34 12, and only the low 16 bits of v are used.
std::string LE16(std::uint32_t v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
// Built from two LE16 halves, low half first: LE32(0x12345678) gives 78 56 34 12.
std::string LE32(std::uint32_t v) { return LE16(v & 0xFFFF) + LE16(v >> 16); }

// A chunk with its declared size (the body's length unless given) and a pad byte after an odd body.
std::string Chunk(const std::string& id, const std::string& body, std::int64_t declared = -1) {
  // A declared size lets a case claim more bytes than the body holds; the pad byte below still
  // follows the real body length, so a 3-byte body yields id, size 3, 3 bytes and one zero, 12
  // bytes in all.
  const auto size = declared < 0 ? body.size() : static_cast<std::size_t>(declared);
  return id + LE32(static_cast<std::uint32_t>(size)) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string Riff(const std::string& body, const std::string& form = "WAVE", std::int64_t declared = -1) {
  // The RIFF size counts the 4-byte form type as well as the body, so an empty body declares 4; a
  // declared value overrides this to build headers that disagree with the file.
  const auto size = declared < 0 ? body.size() + 4 : static_cast<std::size_t>(declared);
  return "RIFF" + LE32(static_cast<std::uint32_t>(size)) + form + body;
}

std::string Fmt(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate, std::uint32_t avg,
                std::uint32_t align, std::uint32_t bits) {
  // The 16-byte body is tag, channels (2 bytes each), rate, byte rate (4 each), block align and
  // bits (2 each), so every Fmt chunk is 24 bytes with its header.
  return Chunk("fmt ", LE16(tag) + LE16(channels) + LE32(rate) + LE32(avg) + LE16(align) + LE16(bits));
}

std::string PcmFmt(std::uint32_t channels, std::uint32_t bits) {
  // Block align is whole bytes per frame, and the rate is fixed at 8000: PcmFmt(2, 16) has align 4
  // and 32000 bytes a second. With the 12-byte RIFF header, this 24-byte chunk and an 8-byte data
  // header, data starts at offset 44.
  const std::uint32_t align = channels * bits / 8;
  return Fmt(WAVE_FORMAT_PCM, channels, 8000, 8000 * align, align, bits);
}

std::string Bytes(std::size_t n, char first = 1) {
  std::string s(n, '\0');
  // Consecutive byte values let a read from the wrong offset show as a mismatch: Bytes(4) is 01 02
  // 03 04, and long runs wrap around through char.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i);
  return s;
}

using testsupport::Fixture;

// A record read from a wave image in an exact-size heap block, so that a
// read past its end is caught by the address sanitizer.
struct TMemoryWave {
  // The record is opened over Block's storage and its result code kept, so failing images can be
  // tested for both the code and a null record.
  explicit TMemoryWave(const std::string& bytes) : Block(bytes.begin(), bytes.end()) {
    Code = OpenWaveMemory(Record, Block.data(), static_cast<std::int64_t>(Block.size()));
  }
  // The destructor body frees the record before the Block member is destroyed, so the record never
  // outlives the bytes it was opened over.
  ~TMemoryWave() { FreeWaveRecord(Record); }
  // Copying is deleted so that two holders never free the same record.
  TMemoryWave(const TMemoryWave&) = delete;
  TMemoryWave& operator=(const TMemoryWave&) = delete;

  std::vector<char> Block;
  PKoWaveFileInfo Record = nullptr;
  std::int32_t Code = 0;
};

struct TFileWave {
  explicit TFileWave(const std::string& name, std::int32_t mode = kWaveModeFile) {
    // Reads a form of kind kFormWave in the given mode; the default reads a named file, and other
    // tests pass information-only, handle or resource modes.
    Code = ReadWaveInfo(Record, name, kFormWave, mode);
  }
  ~TFileWave() { FreeWaveRecord(Record); }
  TFileWave(const TFileWave&) = delete;
  TFileWave& operator=(const TFileWave&) = delete;

  PKoWaveFileInfo Record = nullptr;
  std::int32_t Code = 0;
};

// Every data byte the record delivers from its start, in odd-sized reads.
std::string ReadAllData(PKoWaveFileInfo record) {
  // Reopening and seeking to sample 0 make the result independent of where earlier calls left the
  // handle and position.
  EXPECT_EQ(ReopenWave(record), kWaveNoError);
  EXPECT_EQ(SeekWave(record, 0), kWaveNoError);
  std::string out;
  // An odd size of 777 makes reads end mid-frame and mid-buffer rather than on block boundaries.
  char buffer[777];
  for (;;) {
    const std::int32_t got = ReadWave(record, sizeof buffer, buffer);
    EXPECT_GE(got, 0);
    // Zero ends the data; a negative result is an error, already reported by the check above, and
    // also stops the loop.
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

DWORD AccessMode(HMMIO handle) {
  MMIOINFO info;
  EXPECT_EQ(mmioGetInfo(handle, &info, 0), MMSYSERR_NOERROR);
  // MMIO_RWMODE masks the flags down to the open mode, so callers can compare against MMIO_READ.
  return info.dwFlags & MMIO_RWMODE;
}

} // namespace

TEST(KoRIFF, ReadsThePCMFixturesInFilesAndMemory) {
  struct Case {
    const char* file;
    WORD channels;
    WORD bits;
    std::int64_t dataOffset;
  };
  const Case cases[] = {
      {"pcm8-mono.wav", 1, 8, 44},
      {"pcm8-stereo.wav", 2, 8, 44},
      {"pcm16-mono.wav", 1, 16, 44},
      {"pcm16-stereo.wav", 2, 16, 44},
      // The LIST chunk between the format and the data.
      {"pcm16-info.wav", 2, 16, 44 + 8 + 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadFileBytes(Fixture(c.file));
    ASSERT_FALSE(bytes.empty());
    TFileWave file(Fixture(c.file));
    TMemoryWave memory(bytes);
    // The same expectations apply whether the record came from the file or from its bytes in
    // memory.
    for (PKoWaveFileInfo r : {file.Record, memory.Record}) {
      ASSERT_NE(r, nullptr);
      const WORD align = static_cast<WORD>(c.channels * c.bits / 8);
      EXPECT_EQ(r->Format->wFormatTag, WAVE_FORMAT_PCM);
      EXPECT_EQ(r->Format->nChannels, c.channels);
      EXPECT_EQ(r->Format->wBitsPerSample, c.bits);
      EXPECT_EQ(r->Format->nSamplesPerSec, 11025u);
      EXPECT_EQ(r->Format->nBlockAlign, align);
      // An 18-byte format for PCM: a shorter format chunk is completed with a zero cbSize, as the
      // format test below shows.
      EXPECT_EQ(r->FormatSize, 18);
      EXPECT_EQ(r->FileSize, static_cast<std::int64_t>(bytes.size()));
      EXPECT_EQ(r->DataOffset, c.dataOffset);
      EXPECT_EQ(r->DataLength, 5512 * align);
      EXPECT_EQ(r->TotalSamples, 5512);
      EXPECT_EQ(r->PlayStart, 0);
      EXPECT_EQ(r->PlayEnd, 5512);
      // After ReadWaveInfo the record holds no open handle; ReadAllData reopens it before reading.
      EXPECT_EQ(r->Handle, nullptr) << "the reader closes the file again";
      EXPECT_EQ(ReadAllData(r), bytes.substr(static_cast<std::size_t>(c.dataOffset), 5512u * align));
      // After reading to the end, Position equals the total sample count.
      EXPECT_EQ(r->Position, 5512);
    }
    EXPECT_EQ(file.Record->FileName, Fixture(c.file));
    EXPECT_EQ(memory.Record->Mode, kWaveModeMemory);
  }
}

TEST(KoRIFF, ReadsTheInfoTextsOfAFixture) {
  TFileWave wave(Fixture("pcm16-info.wav"));
  ASSERT_EQ(wave.Code, kWaveNoError);
  EXPECT_EQ(GetInfoText(wave.Record, kINAM), "Fixture Name");
  EXPECT_EQ(GetInfoText(wave.Record, kIART), "Fixture Artist");
  EXPECT_EQ(GetInfoText(wave.Record, kICMT), "Odd");
  // Texts that are absent, or whose id is unknown, come back as an empty string.
  EXPECT_EQ(GetInfoText(wave.Record, mmioFOURCC('I', 'S', 'F', 'T')), "");
  EXPECT_EQ(GetInfoText(wave.Record, mmioFOURCC('X', 'Y', 'Z', 'W')), "");
}

TEST(KoRIFF, ReadsACompressedFormatWithItsExtraBytes) {
  TFileWave wave(Fixture("mp3-in-wave.wav"));
  ASSERT_EQ(wave.Code, kWaveNoError);
  const PKoWaveFileInfo r = wave.Record;
  EXPECT_EQ(r->Format->wFormatTag, 0x55);
  EXPECT_EQ(r->Format->cbSize, 12);
  EXPECT_EQ(r->FormatSize, 30);
  // WaveFormatSize agrees with the stored FormatSize: the 18-byte struct plus a cbSize of 12.
  EXPECT_EQ(WaveFormatSize(r->Format.get()), 30);
  // The odd-sized data chunk ends the file with its pad byte, which is no audio.
  const std::string mp3 = ReadFileBytes(Fixture("cbr-stereo-44k.mp3"));
  EXPECT_EQ(r->DataLength, static_cast<std::int64_t>(mp3.size()));
  // 33017 bytes at 16000 bytes and 44100 samples a second.
  EXPECT_EQ(r->TotalSamples, 91003);
  EXPECT_EQ(ReadAllData(r), mp3);
}

TEST(KoRIFF, MalformedWavesGiveTheirCodeOrTheDataThatIsReallyThere) {
  const std::string fmt8 = PcmFmt(1, 8);
  const std::string fmt16s = PcmFmt(2, 16);
  // A LIST of one INFO text, put after the data in several cases to check that chunks there do not
  // disturb the data found.
  const std::string info = Chunk("LIST", "INFO" + Chunk("INAM", "x\0"s));
  struct Case {
    const char* what;
    std::string bytes;
    std::int32_t code;
    std::int64_t dataLength; // when the code is 0
  };
  const Case cases[] = {
      {"empty", "", kWaveBadFile, 0},
      {"not RIFF", "RIFX" + LE32(4) + "WAVE", kWaveBadFile, 0},
      {"another form", Riff(fmt8 + Chunk("data", Bytes(4)), "AVI "), kWaveBadFile, 0},
      {"truncated header", "RIFF\x10\x00"s, kWaveBadFile, 0},
      {"RIFF without room for its form", "RIFF" + LE32(2) + "WA", kWaveBadFile, 0},
      {"no fmt", Riff(Chunk("data", Bytes(4))), kWaveNoFormat, 0},
      {"fmt header cut by the end of the file", Riff("fmt " + LE32(16) + "\x01\x00\x01\x00"s), kWaveBadFile,
       0},
      {"fmt shorter than 16 bytes", Riff(Chunk("fmt ", Bytes(14)) + Chunk("data", Bytes(4))), kWaveBadFile,
       0},
      {"fmt without data is an empty wave", Riff(fmt8 + info), kWaveNoError, 0},
      {"data before fmt", Riff(Chunk("data", Bytes(6)) + fmt8), kWaveNoError, 6},
      {"PCM with zero block align and byte rate",
       Riff(Fmt(WAVE_FORMAT_PCM, 2, 8000, 0, 0, 16) + Chunk("data", Bytes(10))), kWaveNoError, 8},
      {"PCM without channels", Riff(Fmt(WAVE_FORMAT_PCM, 0, 8000, 8000, 1, 8) + Chunk("data", Bytes(4))),
       kWaveBadFile, 0},
      {"PCM without a sample rate", Riff(Fmt(WAVE_FORMAT_PCM, 1, 0, 8000, 1, 8) + Chunk("data", Bytes(4))),
       kWaveBadFile, 0},
      {"PCM block too wide for its field",
       Riff(Fmt(WAVE_FORMAT_PCM, 0xFFFF, 8000, 8000, 1, 64) + Chunk("data", Bytes(4))), kWaveBadFile, 0},
      {"compressed with zero block align", Riff(Fmt(2, 1, 8000, 4000, 0, 4) + Chunk("data", Bytes(4))),
       kWaveBadFile, 0},
      {"compressed with zero byte rate", Riff(Fmt(2, 1, 8000, 0, 256, 4) + Chunk("data", Bytes(4))),
       kWaveBadFile, 0},
      {"compressed with zero sample rate", Riff(Fmt(2, 1, 0, 4000, 256, 4) + Chunk("data", Bytes(4))),
       kWaveBadFile, 0},
      {"compressed data rounded down to whole blocks",
       Riff(Fmt(2, 1, 8000, 4000, 256, 4) + Chunk("data", Bytes(600))), kWaveNoError, 512},
      {"odd chunks with pad bytes", Riff(Chunk("junk", Bytes(3)) + fmt8 + Chunk("data", Bytes(5)) + info),
       kWaveNoError, 5},
      {"odd data without its pad byte at the end", Riff(fmt8 + Chunk("data", Bytes(5))).substr(0, 44 + 5),
       kWaveNoError, 5},
      {"RIFF size larger than the file", Riff(fmt8 + Chunk("data", Bytes(7)), "WAVE", 100000), kWaveNoError,
       7},
      {"data size larger than the file", Riff(fmt16s + Chunk("data", Bytes(10), 100000)), kWaveNoError, 8},
      {"bytes appended after the wave", Riff(fmt8 + Chunk("data", Bytes(6))) + "TAG" + std::string(125, 'x'),
       kWaveNoError, 6},
      {"a chunk after the data running past the end",
       Riff(fmt8 + Chunk("data", Bytes(6)) + "LIST" + LE32(500) + "INFO"), kWaveNoError, 6},
      {"two data chunks: the first one counts",
       Riff(fmt8 + Chunk("data", Bytes(4)) + Chunk("data", Bytes(8))), kWaveNoError, 4},
      {"a second fmt ends the walk", Riff(fmt8 + Chunk("data", Bytes(4)) + fmt16s + Chunk("data", Bytes(8))),
       kWaveNoError, 4},
      {"DISP shorter than its format", Riff(fmt8 + Chunk("DISP", "\x01\x00"s) + Chunk("data", Bytes(2))),
       kWaveNoError, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryWave wave(c.bytes);
    EXPECT_EQ(wave.Code, c.code);
    if (c.code != kWaveNoError) {
      EXPECT_EQ(wave.Record, nullptr);
      continue;
    }
    ASSERT_NE(wave.Record, nullptr);
    EXPECT_EQ(wave.Record->DataLength, c.dataLength);
    // Whatever the headers claim, the reported data never runs past the bytes actually present.
    EXPECT_LE(wave.Record->DataOffset + wave.Record->DataLength, static_cast<std::int64_t>(c.bytes.size()));
    const std::string data = ReadAllData(wave.Record);
    ASSERT_EQ(static_cast<std::int64_t>(data.size()), c.dataLength);
    // The bytes read must be exactly those at DataOffset in the image, not just the right number
    // of them.
    EXPECT_EQ(data, c.bytes.substr(static_cast<std::size_t>(wave.Record->DataOffset), data.size()));
    // None of these images holds a usable DISP chunk, so every record must have an empty display
    // list.
    EXPECT_TRUE(wave.Record->DispList.Entries.empty());
  }
}

TEST(KoRIFF, FormatChunksAreCompletedAndTheirExtraSizeBounded) {
  // A 16-byte chunk becomes an 18-byte record with cbSize 0.
  TMemoryWave pcm(Riff(PcmFmt(1, 8) + Chunk("data", Bytes(2))));
  ASSERT_EQ(pcm.Code, kWaveNoError);
  EXPECT_EQ(pcm.Record->FormatSize, 18);
  EXPECT_EQ(pcm.Record->Format->cbSize, 0);

  // cbSize claims 65535 extra bytes; the chunk holds 2.
  const std::string header = LE16(2) + LE16(1) + LE32(8000) + LE32(4000) + LE16(256) + LE16(4);
  // The chunk holds the 16-byte header, a cbSize claiming 65535 and just 2 extra bytes, 20 bytes
  // in all.
  TMemoryWave huge(Riff(Chunk("fmt ", header + LE16(0xFFFF) + "\x07\x08"s) + Chunk("data", Bytes(256))));
  ASSERT_EQ(huge.Code, kWaveNoError);
  EXPECT_EQ(huge.Record->FormatSize, 20);
  // cbSize is bounded to the 2 extra bytes really present, and those follow the 18-byte struct
  // unchanged.
  EXPECT_EQ(huge.Record->Format->cbSize, 2);
  EXPECT_EQ(WaveFormatSize(huge.Record->Format.get()), 20);
  const char* extra = reinterpret_cast<const char*>(huge.Record->Format.get()) + 18;
  EXPECT_EQ(std::string(extra, 2), "\x07\x08");

  // A PCM format with wrong alignment and byte rate is read with both recomputed.
  TMemoryWave wrong(Riff(Fmt(WAVE_FORMAT_PCM, 2, 22050, 12345, 3, 16) + Chunk("data", Bytes(10))));
  ASSERT_EQ(wrong.Code, kWaveNoError);
  EXPECT_EQ(wrong.Record->Format->nBlockAlign, 4);
  EXPECT_EQ(wrong.Record->Format->nAvgBytesPerSec, 88200u);
  EXPECT_EQ(wrong.Record->DataLength, 8);
  EXPECT_EQ(wrong.Record->TotalSamples, 2);
}

TEST(KoRIFF, InfoSubChunksAreBoundedByTheListAndDecodedToUtf8) {
  // ICMT claims 100 bytes, but its list ends after 3; INAM is Windows-1252
  // without a terminating zero before the next sub-chunk's pad.
  const std::string body = "INFO" +
                           Chunk("INAM", "Gr\xFC\xDF"
                                         "e \x96 1"s) +
                           Chunk("IXXX", "skip\0"s) + "ICMT" + LE32(100) + "abc";
  const std::string wave = Riff(PcmFmt(1, 8) + Chunk("LIST", body) + Chunk("data", Bytes(2)));
  TMemoryWave w(wave);
  ASSERT_EQ(w.Code, kWaveNoError);
  // Decoded from Windows-1252 into UTF-8, with the pad byte not taken as part of the text.
  EXPECT_EQ(GetInfoText(w.Record, kINAM), "Grüße – 1");
  EXPECT_EQ(GetInfoText(w.Record, kICMT), "abc");
  // The stored list data is the list body without its 4-byte INFO form type.
  EXPECT_EQ(w.Record->InfoList.Data.size(), body.size() - 4);
  EXPECT_EQ(w.Record->DataLength, 2);

  // A list cut by the end of the file keeps what is there.
  const std::string cut = Riff(PcmFmt(1, 8) + "LIST" + LE32(400) + "INFO" + "IART" + LE32(300) + "Someone");
  TMemoryWave c(cut);
  ASSERT_EQ(c.Code, kWaveNoError);
  EXPECT_EQ(GetInfoText(c.Record, kIART), "Someone");
  // 15 bytes: the IART header of 8 plus 7 text bytes, after the INFO type.
  EXPECT_EQ(c.Record->InfoList.Data.size(), 15u);
  EXPECT_EQ(c.Record->DataLength, 0);
}

TEST(KoRIFF, InformationOnlyModeReadsTheListsOfAWaveWithoutFormat) {
  TempDir dir;
  const std::string name = dir.File("lists.wav");
  WriteFileBytes(name, Riff(Chunk("LIST", "INFO" + Chunk("INAM", "Only\0"s)) + Chunk("data", Bytes(4))));
  // In the default mode a missing format rejects the file with kWaveNoFormat.
  EXPECT_EQ(TFileWave(name).Code, kWaveNoFormat);
  TFileWave info(name, kWaveModeInfoOnly);
  ASSERT_EQ(info.Code, kWaveNoError);
  EXPECT_EQ(GetInfoText(info.Record, kINAM), "Only");
  EXPECT_EQ(info.Record->Format, nullptr);
  EXPECT_EQ(info.Record->DataLength, 0);
  // A record read for its lists alone has no format, so it cannot be reopened for audio.
  EXPECT_EQ(ReopenWave(info.Record), kWaveNoFormat);
}

TEST(KoRIFF, WritesAndReadsBackAWaveWithInfoAndDisplayChunks) {
  TempDir dir;
  const std::string name = dir.File("round.wav");
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 22050;
  format.nAvgBytesPerSec = 88200;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  // cbSize holds an arbitrary value; the check at offset 36 below shows it is written as 0.
  format.cbSize = 0x5555; // meaningless for PCM: never written
  PKoWaveFileInfo out = nullptr;
  // The record is built from the given format before any file exists; texts and display data set
  // next are written when the file is created and finished.
  ASSERT_EQ(NewWaveRecord(out, &format, sizeof format), kWaveNoError);
  EXPECT_EQ(SetInfoText(out, kINAM, "Grüße – Ärger"), kWaveNoError);
  EXPECT_EQ(SetInfoText(out, kIART, "Somebody"), kWaveNoError);
  EXPECT_EQ(SetInfoText(out, kICMT, "dropped again"), kWaveNoError);
  // Setting an empty text removes the one set before, so no ICMT appears in the file.
  EXPECT_EQ(SetInfoText(out, kICMT, ""), kWaveNoError);
  // Only known INFO ids are accepted; others return kWaveListBadArgument.
  EXPECT_EQ(SetInfoText(out, mmioFOURCC('N', 'O', 'P', 'E'), "x"), kWaveListBadArgument);
  EXPECT_EQ(SetDispText(out, "Déjà vu"), kWaveNoError);
  // 49 bytes, an odd length, whose header start does not describe the bytes that follow; the
  // reader must return exactly these 49.
  const std::string dib = "\x28\x00\x00\x00"s + Bytes(45); // 49 bytes, whatever its header claims
  EXPECT_EQ(SetDispData(out, kDispDIB, dib), kWaveNoError);
  // Display data of type 2 is accepted here, but it is never written and does not read back.
  EXPECT_EQ(SetDispData(out, 2, "not written"), kWaveNoError);
  ASSERT_EQ(CreateWaveFile(out, name), kWaveNoError);
  // The I/O buffer can be set only once a handle exists, so this follows CreateWaveFile.
  EXPECT_EQ(SetIOBuffer(out, 4096), kWaveNoError);

  const std::string audio = Bytes(4000, 7);
  for (std::size_t pos = 0; pos < audio.size(); pos += 1000)
    ASSERT_EQ(WriteWave(out, audio.data() + pos, 1000), 1000);
  EXPECT_EQ(out->DataLength, 4000);
  // 4000 bytes at 4 bytes a frame are 1000 samples.
  EXPECT_EQ(out->TotalSamples, 1000);
  // Closing fills in the chunk sizes; the size checks on the file below depend on it.
  EXPECT_EQ(CloseWaveFile(out), kWaveNoError);
  EXPECT_EQ(out->PlayEnd, 1000);
  const std::string file = ReadFileBytes(name);
  EXPECT_EQ(out->FileSize, static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(FreeWaveRecord(out), kWaveNoError);
  // FreeWaveRecord also sets the caller's pointer to null.
  EXPECT_EQ(out, nullptr);

  // On disk: sizes filled in, 18-byte format, texts in Windows-1252 with their zero.
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  // The RIFF size is the file length less the 8-byte RIFF header.
  EXPECT_EQ(file.substr(4, 4), LE32(static_cast<std::uint32_t>(file.size() - 8)));
  EXPECT_EQ(file.substr(12, 8), "fmt " + LE32(18));
  // The cbSize field at offsets 36 and 37 is 0, not the value passed in the format.
  EXPECT_EQ(file.substr(36, 2), LE16(0));
  EXPECT_EQ(file.substr(38, 8), "data" + LE32(4000));
  // A fact chunk holding the sample count, 1000, is written even for PCM.
  EXPECT_NE(file.find("fact" + LE32(4) + LE32(1000)), std::string::npos);
  // "Grüße – Ärger" is 13 bytes in Windows-1252, plus the terminating zero makes 14.
  EXPECT_NE(file.find("INAM" + LE32(14) +
                      "Gr\xFC\xDF"
                      "e \x96 \xC4rger\0"s),
            std::string::npos);
  EXPECT_EQ(file.find("ICMT"), std::string::npos);
  // The DISP size of 12 is the 4-byte type plus "Déjà vu" in 7 bytes and its zero.
  EXPECT_NE(file.find("DISP" + LE32(12) + LE32(kDispText) + "D\xE9j\xE0 vu\0"s), std::string::npos);
  EXPECT_EQ(file.find("not written"), std::string::npos);

  TFileWave in(name);
  ASSERT_EQ(in.Code, kWaveNoError);
  EXPECT_EQ(in.Record->Format->nChannels, 2);
  EXPECT_EQ(in.Record->Format->nSamplesPerSec, 22050u);
  EXPECT_EQ(in.Record->DataLength, 4000);
  EXPECT_EQ(in.Record->TotalSamples, 1000);
  EXPECT_EQ(GetInfoText(in.Record, kINAM), "Grüße – Ärger");
  EXPECT_EQ(GetInfoText(in.Record, kIART), "Somebody");
  EXPECT_EQ(GetInfoText(in.Record, kICMT), "");
  EXPECT_EQ(GetDispText(in.Record), "Déjà vu");
  std::string readDib;
  EXPECT_TRUE(GetDispData(in.Record, kDispDIB, readDib));
  EXPECT_EQ(readDib, dib);
  EXPECT_FALSE(GetDispData(in.Record, 2, readDib));
  EXPECT_EQ(ReadAllData(in.Record), audio);
}

TEST(KoRIFF, FinishedFilesReadBackWhateverWasWritten) {
  struct Case {
    const char* what;
    WORD channels;
    WORD bits;
    std::string data;
    std::function<void(PKoWaveFileInfo)> lists;
  };
  const Case cases[] = {
      {"no data at all", 1, 8, "", nullptr},
      {"odd data gets a pad byte", 1, 8, Bytes(3), nullptr},
      {"texts all empty: no LIST", 2, 16, Bytes(8),
       [](PKoWaveFileInfo r) {
         SetInfoText(r, kINAM, "gone");
         SetInfoText(r, kINAM, "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string name = dir.File("out.wav");
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = c.channels;
    format.wBitsPerSample = c.bits;
    format.nSamplesPerSec = 8000;
    format.nBlockAlign = static_cast<WORD>(c.channels * c.bits / 8);
    format.nAvgBytesPerSec = 8000u * format.nBlockAlign;
    PKoWaveFileInfo out = nullptr;
    ASSERT_EQ(NewWaveRecord(out, &format, sizeof format), kWaveNoError);
    if (c.lists) c.lists(out);
    ASSERT_EQ(CreateWaveFile(out, name), kWaveNoError);
    if (!c.data.empty()) {
      EXPECT_EQ(WriteWave(out, c.data.data(), static_cast<std::int32_t>(c.data.size())),
                static_cast<std::int32_t>(c.data.size()));
    }
    // Freeing a record still open for writing finishes the file, so no CloseWaveFile is called
    // here and sizes and padding must still come out right.
    EXPECT_EQ(FreeWaveRecord(out), kWaveNoError);

    const std::string file = ReadFileBytes(name);
    // An even length shows that a pad byte follows the odd 3-byte data.
    EXPECT_EQ(file.size() % 2, 0u);
    EXPECT_EQ(file.substr(4, 4), LE32(static_cast<std::uint32_t>(file.size() - 8)));
    // A record whose texts were all set and then emptied writes no LIST at all.
    EXPECT_EQ(file.find("LIST"), std::string::npos);
    TFileWave in(name);
    ASSERT_EQ(in.Code, kWaveNoError);
    EXPECT_EQ(in.Record->DataLength, static_cast<std::int64_t>(c.data.size()));
    EXPECT_EQ(ReadAllData(in.Record), c.data);
  }
}

TEST(KoRIFF, ReadPathsOpenReadOnly) {
  TempDir dir;
  const std::string name = dir.File("locked.wav");
  WriteFileBytes(name, ReadFileBytes(Fixture("pcm8-mono.wav")));
  // With the file read-only, any read path that asked for write access would fail to open it.
  ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
  EXPECT_TRUE(IsWaveFile(name));
  for (std::int32_t mode : {kWaveModeFile, kWaveModeHandle}) {
    SCOPED_TRACE(mode);
    TFileWave wave(name, mode);
    ASSERT_EQ(wave.Code, kWaveNoError);
    ASSERT_EQ(ReopenWave(wave.Record), kWaveNoError);
    // Both file and handle modes open the file for reading only.
    EXPECT_EQ(AccessMode(wave.Record->Handle), MMIO_READ);
    char buffer[10];
    EXPECT_EQ(ReadWave(wave.Record, 10, buffer), 10);
    // Writing into a file that was read would run over the chunks after its data.
    EXPECT_EQ(WriteWave(wave.Record, buffer, 10), -1);
    EXPECT_EQ(SetIOBuffer(wave.Record, 8192), kWaveNoError);
    EXPECT_EQ(CloseWaveFile(wave.Record), kWaveNoError);
  }
  ::chmod(name.c_str(), 0644);
  // The file is unchanged after all of the calls above.
  EXPECT_EQ(ReadFileBytes(name), ReadFileBytes(Fixture("pcm8-mono.wav")));
}

TEST(KoRIFF, MemoryWavesReadTheCallersBlockWithoutChangingIt) {
  const std::string bytes = ReadFileBytes(Fixture("pcm16-mono.wav"));
  TMemoryWave wave(bytes);
  ASSERT_EQ(wave.Code, kWaveNoError);
  ASSERT_EQ(ReopenWave(wave.Record), kWaveNoError);
  EXPECT_EQ(AccessMode(wave.Record->Handle), MMIO_READ);
  EXPECT_EQ(SetIOBuffer(wave.Record, 65536), kWaveNoError);
  char buffer[4];
  // Writing into a memory wave is refused, and the caller's block keeps its bytes.
  EXPECT_EQ(WriteWave(wave.Record, buffer, 4), -1);
  EXPECT_EQ(std::string(wave.Block.begin(), wave.Block.end()), bytes);

  PKoWaveFileInfo none = nullptr;
  // A null block or a zero size is refused, and the record pointer stays null.
  EXPECT_EQ(OpenWaveMemory(none, nullptr, 100), kWaveBadFile);
  EXPECT_EQ(OpenWaveMemory(none, bytes.data(), 0), kWaveBadFile);
  EXPECT_EQ(none, nullptr);
}

TEST(KoRIFF, SeekingIsBoundedByTheData) {
  const std::string bytes = ReadFileBytes(Fixture("pcm16-stereo.wav"));
  TMemoryWave wave(bytes);
  ASSERT_EQ(wave.Code, kWaveNoError);
  const PKoWaveFileInfo r = wave.Record;
  ASSERT_EQ(ReopenWave(r), kWaveNoError);
  struct Case {
    std::int64_t sample;
    std::int64_t position;
    std::int64_t bytePosition;
  };
  // Each frame is 4 bytes. Sample 1000 is byte 4000; -5 is clamped to 0; 5511 is byte 22044, which
  // leaves 4 bytes to read; 99999 is clamped to the end, 5512 samples or byte 22048, where the
  // read returns 0.
  const Case cases[] = {{1000, 1000, 4000}, {-5, 0, 0}, {5511, 5511, 22044}, {99999, 5512, 22048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    EXPECT_EQ(SeekWave(r, c.sample), kWaveNoError);
    EXPECT_EQ(r->Position, c.position);
    EXPECT_EQ(r->BytePosition, c.bytePosition);
    char buffer[8] = {};
    const std::int32_t got = ReadWave(r, 8, buffer);
    // The data is 22048 bytes, so a read of 8 returns fewer bytes near the end.
    const std::int64_t left = std::min<std::int64_t>(8, 22048 - c.bytePosition);
    EXPECT_EQ(got, left);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)),
              bytes.substr(static_cast<std::size_t>(44 + c.bytePosition), static_cast<std::size_t>(left)));
  }
  // A closed record keeps its position and goes back to it when re-opened.
  EXPECT_EQ(CloseWaveFile(r), kWaveNoError);
  // Seeking a closed record only moves its position: sample 10 is byte 40, read from offset 44 +
  // 40 once reopened.
  EXPECT_EQ(SeekWave(r, 10), kWaveNoError);
  ASSERT_EQ(ReopenWave(r), kWaveNoError);
  char buffer[4];
  EXPECT_EQ(ReadWave(r, 4, buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), bytes.substr(44 + 40, 4));
}

TEST(KoRIFF, OperationsRefuseMissingRecordsHandlesAndFormats) {
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.wBitsPerSample = 8;
  format.nSamplesPerSec = 8000;
  format.nAvgBytesPerSec = 8000;
  format.nBlockAlign = 1;
  WAVEFORMATEX noRate = format;
  noRate.nAvgBytesPerSec = 0;
  WAVEFORMATEX noBlock = format;
  noBlock.nBlockAlign = 0;
  PKoWaveFileInfo record = nullptr;
  char buffer[4] = {};
  // A null format, a zero byte rate or a zero block align each refuse the record and leave the
  // pointer null.
  EXPECT_EQ(NewWaveRecord(record, nullptr, 18), kWaveNoRecord);
  EXPECT_EQ(NewWaveRecord(record, &noRate, sizeof noRate), kWaveNoRecord);
  EXPECT_EQ(NewWaveRecord(record, &noBlock, sizeof noBlock), kWaveNoRecord);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(CreateWaveFile(nullptr, "x.wav"), kWaveNoRecord);
  EXPECT_EQ(SetIOBuffer(nullptr, 100), kWaveNoRecord);
  EXPECT_EQ(ReopenWave(nullptr), kWaveNoRecord);
  EXPECT_EQ(SeekWave(nullptr, 0), kWaveNoRecord);
  EXPECT_EQ(ReadWave(nullptr, 4, buffer), -1);
  EXPECT_EQ(WriteWave(nullptr, buffer, 4), -1);
  EXPECT_EQ(CloseWaveFile(nullptr), kWaveNoRecord);
  // record is still null here, so freeing it is refused too.
  EXPECT_EQ(FreeWaveRecord(record), kWaveNoRecord);
  EXPECT_EQ(SetInfoText(nullptr, kINAM, "x"), kWaveNoRecord);

  ASSERT_EQ(NewWaveRecord(record, &format, sizeof format), kWaveNoError);
  // The record is valid, but with no handle yet the buffer and I/O calls all fail.
  EXPECT_EQ(SetIOBuffer(record, 100), kWaveNoFormat) << "no handle yet";
  EXPECT_EQ(ReadWave(record, 4, buffer), -1);
  EXPECT_EQ(WriteWave(record, buffer, 4), -1);

  TempDir dir;
  // A folder cannot be created over; it is left alone.
  EXPECT_EQ(CreateWaveFile(record, dir.Path().string()), kWaveBadFile);
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path()));
  // A file in a folder that does not exist cannot be created either; in both cases the record
  // keeps no handle.
  EXPECT_EQ(CreateWaveFile(record, dir.File("missing/x.wav")), kWaveBadFile);
  EXPECT_EQ(record->Handle, nullptr);

  ASSERT_EQ(CreateWaveFile(record, dir.File("x.wav")), kWaveNoError);
  // A second create while a file is open is refused, and y.wav is never made.
  EXPECT_EQ(CreateWaveFile(record, dir.File("y.wav")), kWaveBadFile) << "already open";
  // A negative buffer size is refused even with a handle open.
  EXPECT_EQ(SetIOBuffer(record, -1), kWaveNoFormat);
  // A zero-length write is refused with -1, while a write of 4 bytes succeeds.
  EXPECT_EQ(WriteWave(record, buffer, 0), -1);
  EXPECT_EQ(WriteWave(record, buffer, 4), 4);
  EXPECT_EQ(FreeWaveRecord(record), kWaveNoError);
  EXPECT_FALSE(std::filesystem::exists(dir.File("y.wav")));
}

TEST(KoRIFF, IsWaveFileAnswersThroughTheInstalledProbe) {
  struct Case {
    std::string name;
    bool wave;
  };
  TempDir dir;
  // A well-formed RIFF whose form type is not WAVE, which must not count as a wave.
  WriteFileBytes(dir.File("riff-avi.wav"), Riff(PcmFmt(1, 8), "AVI "));
  const Case cases[] = {
      {Fixture("pcm16-stereo.wav"), true},    {Fixture("mp3-in-wave.wav"), true},
      {Fixture("cbr-stereo-44k.mp3"), false}, {Fixture("empty.mp3"), false},
      {dir.File("riff-avi.wav"), false},      {dir.File("missing.wav"), false},
      {dir.Path().string(), false},           {"RESOURCE://NO_SUCH_WAVE", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWaveFile(c.name), c.wave) << c.name;
}

TEST(KoRIFF, MissingResourcesAreNotFound) {
  for (const auto& [name, mode] : std::vector<std::pair<std::string, std::int32_t>>{
           {"RESOURCE://NO_SUCH_WAVE", kWaveModeFile},
           {"resource://no_such_wave", kWaveModeFile},
           {"NO_SUCH_WAVE", kWaveModeResource},
       }) {
    SCOPED_TRACE(name);
    TFileWave wave(name, mode);
    EXPECT_EQ(wave.Code, kWaveBadFile);
    EXPECT_EQ(wave.Record, nullptr);
    // The handle starts non-null so that the check below shows OpenRIFF clears it on failure.
    HMMIO handle = reinterpret_cast<HMMIO>(1);
    MMCKINFO chunk;
    TKoWaveResource resource;
    // A resource name is refused whether it is written with the prefix in either case in file mode
    // or given bare in resource mode, and both outputs are left null.
    EXPECT_EQ(OpenRIFF(handle, chunk, resource, mode, kFormWave, name), kWaveBadFile);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(resource, nullptr);
  }
}
