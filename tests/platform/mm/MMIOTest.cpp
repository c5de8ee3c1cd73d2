/*
 * Tests the multimedia file I/O layer: writing and reading RIFF chunks over files and over
 * caller-owned memory blocks, buffering, and the failure codes. Small builders (LE32, Chunk, Form,
 * RawChunk) make the expected bytes without the code under test. ExpectedWave is the reference
 * file that WriteSampleWave produces through the chunk calls and ReadSampleWave walks back through
 * searches. THandle closes each handle on scope exit, and tests that check mmioClose's result
 * release it first so it is not closed twice. A final randomized test compares buffered seeks,
 * reads and writes against the same calls on a plain file descriptor.
 */
#include "platform/mm/MMIO.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Reads exactly four characters, so the argument must have at least four.
FOURCC Fcc(const char* s) { return mmioFOURCC(s[0], s[1], s[2], s[3]); }

// Little-endian, the order RIFF sizes are stored in: 1000 becomes E8 03 00 00.
std::string LE32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A chunk as it lies in a file: id, size, body and a pad byte when odd.
std::string Chunk(const std::string& id, const std::string& body) {
  // The pad byte is not counted in the stored size: a 7-byte body is stored with size 7 and takes
  // 16 bytes in all.
  const std::string pad = body.size() % 2 ? std::string(1, '\0') : "";
  return id + LE32(static_cast<std::uint32_t>(body.size())) + body + pad;
}
std::string Form(const std::string& id, const std::string& type, const std::string& content) {
  // The form type counts as body, so the stored size includes its four bytes.
  return Chunk(id, type + content);
}
// A header claiming `size` bytes, followed by whatever is given.
std::string RawChunk(const std::string& id, std::uint32_t size, const std::string& present) {
  // Adds no padding and does not check the size against what follows, so tests can build chunks
  // that claim more than exists.
  return id + LE32(size) + present;
}

// Sixteen bytes, the fmt size ReadSampleWave expects; the tests only copy them.
const std::string kFmt = std::string("\x01\x00\x01\x00\x44\xAC\x00\x00\x44\xAC\x00\x00\x01\x00\x08\x00", 16);
const std::string kData = "\x80\x81\x82\x83\x84\x85\x86"; // odd: padded
const std::string kName = std::string("Song\0", 5);        // odd: padded
const std::string kArtist = std::string("Abc\0", 4);

// Byte layout: RIFF header and WAVE type 0..12, fmt 12..36, data 36..52 with its body at 44 and a
// pad at 51, LIST 52..90 holding INAM padded to 14 bytes and IART of 12; 90 in all, so the RIFF
// size is 82.
std::string ExpectedWave() {
  return Form("RIFF", "WAVE",
              Chunk("fmt ", kFmt) + Chunk("data", kData) +
                  Form("LIST", "INFO", Chunk("INAM", kName) + Chunk("IART", kArtist)));
}

struct Closer {
  void operator()(HMMIO h) const { mmioClose(h, 0); }
};
using THandle = std::unique_ptr<TMMIOFile, Closer>;

LONG Tell(HMMIO h) { return mmioSeek(h, 0, SEEK_CUR); }

std::string ReadBytes(HMMIO h, LONG count) {
  std::string s(static_cast<size_t>(count), '\0');
  const LONG got = mmioRead(h, s.data(), count);
  // A failed read (-1) gives an empty string; a short read trims to the bytes actually read.
  s.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return s;
}

void WriteChunk(HMMIO h, const char* id, const std::string& body) {
  MMCKINFO ck;
  ck.ckid = Fcc(id);
  ASSERT_EQ(mmioCreateChunk(h, &ck, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioWrite(h, body.data(), static_cast<LONG>(body.size())), static_cast<LONG>(body.size()));
  ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);
  // The ascend must have written the final size back into ck and cleared MMIO_DIRTY.
  EXPECT_EQ(ck.cksize, body.size());
  EXPECT_EQ(ck.dwFlags & MMIO_DIRTY, 0u);
}

// Writes ExpectedWave() through the chunk calls.
void WriteSampleWave(HMMIO h) {
  MMCKINFO riff;
  riff.fccType = Fcc("WAVE");
  // MMIO_CREATERIFF writes the RIFF id itself and leaves the position after the form type, at 12.
  ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
  EXPECT_EQ(riff.ckid, FOURCC_RIFF);
  EXPECT_EQ(riff.dwDataOffset, 8u);
  EXPECT_EQ(Tell(h), 12);
  WriteChunk(h, "fmt ", kFmt);
  WriteChunk(h, "data", kData);
  MMCKINFO list;
  list.fccType = Fcc("INFO");
  ASSERT_EQ(mmioCreateChunk(h, &list, MMIO_CREATELIST), MMSYSERR_NOERROR);
  WriteChunk(h, "INAM", kName);
  WriteChunk(h, "IART", kArtist);
  // Ascends innermost first, so the list's end is fixed before the form that contains it.
  ASSERT_EQ(mmioAscend(h, &list, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(riff.cksize, ExpectedWave().size() - 8);
}

// Reads ExpectedWave() back with searches, a walk and the padded ascends.
void ReadSampleWave(HMMIO h) {
  ASSERT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
  MMCKINFO riff;
  riff.fccType = Fcc("WAVE");
  // MMIO_FINDRIFF must match both the RIFF id and the WAVE type.
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  EXPECT_EQ(riff.cksize, ExpectedWave().size() - 8);
  EXPECT_EQ(riff.dwDataOffset, 8u);
  EXPECT_EQ(Tell(h), 12);

  MMCKINFO ck;
  ck.ckid = Fcc("fmt ");
  // With riff as parent, the search stays inside the form's body.
  ASSERT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  EXPECT_EQ(ck.cksize, 16u);
  EXPECT_EQ(ReadBytes(h, 16), kFmt);
  ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);

  ck.ckid = Fcc("data");
  ASSERT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  EXPECT_EQ(ck.cksize, kData.size());
  EXPECT_EQ(ck.dwDataOffset, 44u);
  // Reading only 3 of the 7 body bytes shows that the ascend moves to the chunk's padded end
  // however much was read.
  EXPECT_EQ(ReadBytes(h, 3), kData.substr(0, 3));
  ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(Tell(h), 52); // past the pad byte

  MMCKINFO list;
  list.fccType = Fcc("INFO");
  ASSERT_EQ(mmioDescend(h, &list, &riff, MMIO_FINDLIST), MMSYSERR_NOERROR);
  std::vector<std::pair<FOURCC, std::string>> entries;
  MMCKINFO sub;
  // Flag 0 takes whatever chunk comes next; the loop ends when the list's end is reached.
  while (mmioDescend(h, &sub, &list, 0) == MMSYSERR_NOERROR) {
    entries.emplace_back(sub.ckid, ReadBytes(h, static_cast<LONG>(sub.cksize)));
    ASSERT_EQ(mmioAscend(h, &sub, 0), MMSYSERR_NOERROR);
  }
  const std::vector<std::pair<FOURCC, std::string>> expected = {{Fcc("INAM"), kName}, {Fcc("IART"), kArtist}};
  EXPECT_EQ(entries, expected);
  ASSERT_EQ(mmioAscend(h, &list, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(Tell(h), static_cast<LONG>(ExpectedWave().size()));
  // At the end of the file a plain descend finds no header.
  EXPECT_EQ(mmioDescend(h, &ck, nullptr, 0), MMIOERR_CHUNKNOTFOUND);
}

THandle OpenFile(const std::string& path, DWORD flags, LONG bufferSize) {
  THandle h(mmioOpen(path.c_str(), nullptr, flags));
  // A negative size keeps the buffer MMIO_ALLOCBUF gave; zero or more replaces it.
  if (h && bufferSize >= 0) {
    EXPECT_EQ(mmioSetBuffer(h.get(), nullptr, bufferSize, 0), MMSYSERR_NOERROR);
  }
  return h;
}

// The block is borrowed: its size caps the file, and the vector must stay alive and unresized
// while the handle is open.
THandle OpenMemory(std::vector<char>& block, DWORD flags) {
  MMIOINFO info;
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = block.data();
  info.cchBuffer = static_cast<LONG>(block.size());
  THandle h(mmioOpen(nullptr, &info, flags));
  EXPECT_EQ(info.wErrorRet, MMSYSERR_NOERROR);
  // mmioOpen also reports the new handle through info.hmmio.
  EXPECT_EQ(info.hmmio, h.get());
  return h;
}

std::vector<char> Block(const std::string& bytes) { return std::vector<char>(bytes.begin(), bytes.end()); }

} // namespace

TEST(MMIO, StringToFourCC) {
  // Short names are padded with spaces, longer ones cut to four, and MMIO_TOUPPER uppercases the
  // letters kept.
  const struct {
    const char* text;
    UINT flags;
    const char* expected;
  } cases[] = {
      {"fmt", 0, "fmt "}, {"data", 0, "data"}, {"toolong", 0, "tool"},
      {"", 0, "    "},    {"wave", MMIO_TOUPPER, "WAVE"}, {"iNf", MMIO_TOUPPER, "INF "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(mmioStringToFOURCC(c.text, c.flags), Fcc(c.expected));
  }
  EXPECT_EQ(FOURCC_RIFF, 0x46464952u);
}

TEST(MMIO, WaveRoundTripThroughFilesOfEveryBufferSize) {
  TempDir dir;
  // -1: the buffer MMIO_ALLOCBUF gives; 0: unbuffered.
  for (const LONG bufferSize : {-1, 0, 1, 3, 16, 8192}) {
    SCOPED_TRACE(bufferSize);
    const std::string path = dir.File("out" + std::to_string(bufferSize) + ".wav");
    THandle h = OpenFile(path, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF, bufferSize);
    ASSERT_TRUE(h);
    WriteSampleWave(h.get());
    // The same handle reads what it has written, buffered or not.
    ReadSampleWave(h.get());
    // The close flushes what the handle still holds, so the bytes on disk are compared only after
    // it.
    ASSERT_EQ(mmioClose(h.release(), 0), MMSYSERR_NOERROR);
    EXPECT_EQ(ReadFileBytes(path), ExpectedWave());

    // Reopening read-only checks the file on disk, not what the writing handle had in its buffer.
    h = OpenFile(path, MMIO_READ | MMIO_ALLOCBUF, bufferSize);
    ASSERT_TRUE(h);
    ReadSampleWave(h.get());
  }
}

TEST(MMIO, CreateTruncatesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.File("old.wav");
  WriteFileBytes(path, std::string(100, 'x'));
  // MMIO_CREATE on the existing 100-byte file must cut it, leaving only the 10-byte chunk.
  THandle h(mmioOpen(path.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE));
  ASSERT_TRUE(h);
  WriteChunk(h.get(), "abcd", "12");
  ASSERT_EQ(mmioClose(h.release(), 0), MMSYSERR_NOERROR);
  EXPECT_EQ(ReadFileBytes(path), Chunk("abcd", "12"));
}

TEST(MMIO, MemoryFileOverACallersBlock) {
  // The block is exactly 90 bytes of a fill byte, so the final comparison proves every byte, pad
  // bytes included, was written.
  std::vector<char> block(ExpectedWave().size(), '\x55');
  {
    THandle h = OpenMemory(block, MMIO_READWRITE);
    ASSERT_TRUE(h);
    WriteSampleWave(h.get());
    ReadSampleWave(h.get());
    EXPECT_EQ(mmioSeek(h.get(), 0, SEEK_END), static_cast<LONG>(block.size()));
    // The block does not grow.
    EXPECT_EQ(mmioWrite(h.get(), "x", 1), -1);
    MMCKINFO ck;
    ck.ckid = Fcc("more");
    // A new chunk's header cannot fit either: CANNOTEXPAND, with the position left at the end.
    EXPECT_EQ(mmioCreateChunk(h.get(), &ck, 0), MMIOERR_CANNOTEXPAND);
    EXPECT_EQ(Tell(h.get()), static_cast<LONG>(block.size()));
    // Nor does the set buffer matter.
    EXPECT_EQ(mmioSetBuffer(h.get(), nullptr, 8192, 0), MMSYSERR_NOERROR);
    MMIOINFO info;
    ASSERT_EQ(mmioGetInfo(h.get(), &info, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(info.fccIOProc, FOURCC_MEM);
    // The info still shows the caller's block and its size after the buffer call.
    EXPECT_EQ(info.pchBuffer, block.data());
    EXPECT_EQ(info.cchBuffer, static_cast<LONG>(block.size()));
  }
  EXPECT_EQ(std::string(block.begin(), block.end()), ExpectedWave());

  // One byte short: the last pad byte no longer fits, and the chunk stays dirty.
  std::vector<char> small(block.size() - 1);
  THandle h = OpenMemory(small, MMIO_READWRITE);
  ASSERT_TRUE(h);
  // Starts 13 bytes before the 89-byte end, so the 8 header bytes and 5 body bytes fill it exactly
  // and the pad byte at 89 has no room.
  const LONG chunkStart = static_cast<LONG>(small.size()) - 13;
  ASSERT_EQ(mmioSeek(h.get(), chunkStart, SEEK_SET), chunkStart);
  MMCKINFO ck;
  ck.ckid = Fcc("odd ");
  ASSERT_EQ(mmioCreateChunk(h.get(), &ck, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioWrite(h.get(), "12345", 5), 5);
  EXPECT_EQ(mmioAscend(h.get(), &ck, 0), MMIOERR_CANNOTEXPAND);
  EXPECT_NE(ck.dwFlags & MMIO_DIRTY, 0u);
  // The position stays at the block's end, after the body.
  EXPECT_EQ(Tell(h.get()), static_cast<LONG>(small.size()));

  // Opened for reading, the block is never written.
  std::vector<char> readOnly = Block(ExpectedWave());
  THandle r = OpenMemory(readOnly, MMIO_READ);
  ASSERT_TRUE(r);
  ReadSampleWave(r.get());
  ASSERT_EQ(mmioSeek(r.get(), 0, SEEK_SET), 0);
  EXPECT_EQ(mmioWrite(r.get(), "x", 1), -1);
  MMCKINFO riff;
  riff.fccType = Fcc("WAVE");
  // Creating a chunk on a block opened for reading fails with CANNOTWRITE.
  EXPECT_EQ(mmioCreateChunk(r.get(), &riff, MMIO_CREATERIFF), MMIOERR_CANNOTWRITE);
  EXPECT_EQ(std::string(readOnly.begin(), readOnly.end()), ExpectedWave());
}

TEST(MMIO, ReadOnlyFileOpensForReading) {
  TempDir dir;
  const std::string path = dir.File("locked.wav");
  WriteFileBytes(path, ExpectedWave());
  // Read-only permission bits, so the open below must not ask for write access.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

  THandle h = OpenFile(path, MMIO_READ | MMIO_ALLOCBUF | MMIO_DENYWRITE, -1);
  ASSERT_TRUE(h);
  ReadSampleWave(h.get());
  EXPECT_EQ(mmioWrite(h.get(), "x", 1), -1);
  MMCKINFO ck;
  ck.ckid = Fcc("data");
  EXPECT_EQ(mmioCreateChunk(h.get(), &ck, 0), MMIOERR_CANNOTWRITE);
  // From offset 12 with no parent, the search finds data at 36; its body starts at 44.
  ASSERT_EQ(mmioSeek(h.get(), 12, SEEK_SET), 12);
  ASSERT_EQ(mmioDescend(h.get(), &ck, nullptr, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  // Marking the chunk dirty makes the ascend try to write its size; on this handle that fails and
  // the position stays at 44 instead of moving past the chunk.
  ck.dwFlags |= MMIO_DIRTY;
  EXPECT_EQ(mmioAscend(h.get(), &ck, 0), MMIOERR_CANNOTWRITE);
  EXPECT_EQ(Tell(h.get()), 44);
  EXPECT_EQ(mmioClose(h.release(), 0), MMSYSERR_NOERROR);
  EXPECT_EQ(ReadFileBytes(path), ExpectedWave());

  if (::geteuid() != 0) { // the super-user may write anyway
    MMIOINFO info;
    EXPECT_EQ(mmioOpen(path.c_str(), &info, MMIO_READWRITE), nullptr);
    EXPECT_EQ(info.wErrorRet, MMIOERR_ACCESSDENIED);
  }
}

TEST(MMIO, OpenFailuresGiveTheirCodes) {
  TempDir dir;
  // Opening a FIFO for reading would block until a writer appeared.
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  // A missing file and a missing folder give different codes, for reading and creating alike; a
  // directory, a FIFO and the whole MMIO_RWMODE mask used as the mode are all refused with
  // CANNOTOPEN.
  const struct {
    std::string name;
    DWORD flags;
    MMRESULT expected;
  } cases[] = {
      {dir.File("missing.wav"), MMIO_READ, MMIOERR_FILENOTFOUND},
      {dir.File("nofolder/x.wav"), MMIO_READ, MMIOERR_PATHNOTFOUND},
      {dir.File("nofolder/x.wav"), MMIO_CREATE | MMIO_WRITE, MMIOERR_PATHNOTFOUND},
      {dir.Path().string(), MMIO_READ, MMIOERR_CANNOTOPEN},
      {dir.File("pipe"), MMIO_READ, MMIOERR_CANNOTOPEN}, // refused, not waited on
      {dir.File("x.wav"), MMIO_CREATE | MMIO_RWMODE, MMIOERR_CANNOTOPEN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MMIOINFO info;
    EXPECT_EQ(mmioOpen(c.name.c_str(), &info, c.flags), nullptr);
    EXPECT_EQ(info.wErrorRet, c.expected);
  }
  MMIOINFO noBlock;
  noBlock.fccIOProc = FOURCC_MEM;
  noBlock.cchBuffer = 10;
  // A memory open given cchBuffer but no pchBuffer is refused.
  EXPECT_EQ(mmioOpen(nullptr, &noBlock, MMIO_READ), nullptr);
  EXPECT_EQ(noBlock.wErrorRet, MMIOERR_CANNOTOPEN);
}

TEST(MMIO, DescendSearchesStayInsideTheParent) {
  // Offsets: fmt 12..36, LIST 36..62 with its body at 44, data 62..74 with its body at 70, which
  // ends the form; junk lies outside it at 74 with its body at 82.
  const std::string bytes =
      Form("RIFF", "WAVE",
           Chunk("fmt ", kFmt) + Form("LIST", "INFO", Chunk("INAM", kName)) + Chunk("data", "abcd")) +
      Chunk("junk", "xy");
  std::vector<char> block = Block(bytes);
  THandle h = OpenMemory(block, MMIO_READ);
  ASSERT_TRUE(h);
  MMCKINFO riff;
  riff.fccType = Fcc("WAVE");
  ASSERT_EQ(mmioDescend(h.get(), &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);

  const struct {
    const char* what;
    UINT flags;
    const char* id;
    bool inRiff;
    MMRESULT expected;
    DWORD dataOffset;
  } cases[] = {
      {"absent chunk", MMIO_FINDCHUNK, "fact", true, MMIOERR_CHUNKNOTFOUND, 0},
      {"list of another type", MMIO_FINDLIST, "adtl", true, MMIOERR_CHUNKNOTFOUND, 0},
      {"chunk after the parent", MMIO_FINDCHUNK, "junk", true, MMIOERR_CHUNKNOTFOUND, 0},
      {"chunk before the position", MMIO_FINDCHUNK, "RIFF", true, MMIOERR_CHUNKNOTFOUND, 0},
      {"form of another type", MMIO_FINDRIFF, "AVI ", false, MMIOERR_CHUNKNOTFOUND, 0},
      {"chunk past others", MMIO_FINDCHUNK, "data", true, MMSYSERR_NOERROR, 70},
      {"list by type", MMIO_FINDLIST, "INFO", true, MMSYSERR_NOERROR, 44},
      {"without a parent to the end", MMIO_FINDCHUNK, "junk", false, MMSYSERR_NOERROR, 82},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each search starts at 12, just inside the form, so no case depends on the one before it.
    ASSERT_EQ(mmioSeek(h.get(), 12, SEEK_SET), 12);
    MMCKINFO ck;
    if (c.flags == MMIO_FINDCHUNK) ck.ckid = Fcc(c.id);
    else ck.fccType = Fcc(c.id);
    EXPECT_EQ(mmioDescend(h.get(), &ck, c.inRiff ? &riff : nullptr, c.flags), c.expected);
    if (c.expected == MMSYSERR_NOERROR) {
      EXPECT_EQ(ck.dwDataOffset, c.dataOffset);
    } else {
      EXPECT_EQ(Tell(h.get()), 12); // a failed search leaves the position alone
    }
  }

  std::vector<char> empty(1);
  MMIOINFO info;
  info.pchBuffer = empty.data();
  THandle none(mmioOpen(nullptr, &info, MMIO_READ));
  ASSERT_TRUE(none);
  MMCKINFO ck;
  EXPECT_EQ(mmioDescend(none.get(), &ck, nullptr, 0), MMIOERR_CHUNKNOTFOUND);
}

// Sizes that claim more than is there are reported as stored; reads stop at
// the end of what exists, for a file as for a block of exactly that size.
TEST(MMIO, MalformedSizesAreBoundedByWhatIsThere) {
  const std::string present = "0123456789";
  // RIFF claims 1000 bytes but there are only 64: fmt 12..36, LIST 36..46 with a two-byte body at
  // 44, then a data header at 46 claiming 0x7FFFFFF0 bytes with ten present from 54.
  const std::string bytes = RawChunk("RIFF", 1000, "WAVE" + Chunk("fmt ", kFmt) + Chunk("LIST", "ab") +
                                                       RawChunk("data", 0x7FFFFFF0u, present));
  TempDir dir;
  const std::string path = dir.File("short.wav");
  WriteFileBytes(path, bytes);
  std::vector<char> block = Block(bytes);
  // The same checks run over a memory block and over a file with a 16-byte buffer.
  const std::vector<std::pair<const char*, std::function<THandle()>>> openers = {
      {"memory", [&] { return OpenMemory(block, MMIO_READ); }},
      {"file", [&] { return OpenFile(path, MMIO_READ | MMIO_ALLOCBUF, 16); }},
  };
  for (const auto& [what, open] : openers) {
    SCOPED_TRACE(what);
    THandle h = open();
    ASSERT_TRUE(h);
    MMCKINFO riff;
    riff.fccType = Fcc("WAVE");
    ASSERT_EQ(mmioDescend(h.get(), &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.cksize, 1000u);

    MMCKINFO ck;
    // Steps over the fmt chunk.
    ASSERT_EQ(mmioDescend(h.get(), &ck, &riff, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(h.get(), &ck, 0), MMSYSERR_NOERROR);
    // A list too small for its type: no type, position at its data.
    ASSERT_EQ(mmioDescend(h.get(), &ck, &riff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(ck.ckid, FOURCC_LIST);
    EXPECT_EQ(ck.fccType, 0u);
    EXPECT_EQ(Tell(h.get()), static_cast<LONG>(ck.dwDataOffset));
    ASSERT_EQ(mmioAscend(h.get(), &ck, 0), MMSYSERR_NOERROR);

    ASSERT_EQ(mmioDescend(h.get(), &ck, &riff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(ck.ckid, Fcc("data"));
    EXPECT_EQ(ck.cksize, 0x7FFFFFF0u);
    // Asking for 4096 returns only the ten bytes present, and the next read returns nothing.
    EXPECT_EQ(ReadBytes(h.get(), 4096), present);
    EXPECT_EQ(ReadBytes(h.get(), 16), "");
    EXPECT_EQ(mmioSeek(h.get(), 0, SEEK_END), static_cast<LONG>(bytes.size()));
    // The caller bounds the chunk by the file and ascends past its real end.
    ASSERT_GT(std::int64_t(ck.dwDataOffset) + ck.cksize, std::int64_t(bytes.size()));
    ASSERT_EQ(mmioAscend(h.get(), &ck, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioDescend(h.get(), &ck, &riff, 0), MMIOERR_CHUNKNOTFOUND);
  }

  // A list whose header ends its parent: its type lies outside, so it does not count.
  std::vector<char> cut = Block(RawChunk("RIFF", 12, "WAVE" + Form("LIST", "INFO", "")));
  THandle c = OpenMemory(cut, MMIO_READ);
  ASSERT_TRUE(c);
  MMCKINFO riff;
  // The form's body ends at 20, right after the LIST header at 12..20, so the INFO type at 20..24
  // lies outside it.
  ASSERT_EQ(mmioDescend(c.get(), &riff, nullptr, 0), MMSYSERR_NOERROR);
  MMCKINFO ck;
  EXPECT_EQ(mmioDescend(c.get(), &ck, &riff, 0), MMIOERR_CHUNKNOTFOUND);
  // A size of 16 moves the form's end to 24, bringing the type inside; a search naming INFO then
  // finds the list.
  riff.cksize = 16;
  ASSERT_EQ(mmioDescend(c.get(), &ck, &riff, MMIO_FINDLIST), MMIOERR_CHUNKNOTFOUND);
  ck.fccType = Fcc("INFO");
  EXPECT_EQ(mmioDescend(c.get(), &ck, &riff, MMIO_FINDLIST), MMSYSERR_NOERROR);

  // A header cut short by the end, and a chunk claiming 4 GiB - 1.
  for (const std::string& tail : {std::string("dat"), RawChunk("big ", 0xFFFFFFFFu, "x")}) {
    std::vector<char> b = Block(Chunk("fmt ", kFmt) + tail);
    THandle h = OpenMemory(b, MMIO_READ);
    ASSERT_TRUE(h);
    MMCKINFO ck;
    ASSERT_EQ(mmioDescend(h.get(), &ck, nullptr, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(h.get(), &ck, 0), MMSYSERR_NOERROR);
    // Only the big chunk's tail is longer than eight bytes: its header is whole, so it is found
    // with its size as stored, and the ascend lands where nothing is left to read.
    if (tail.size() > 8) {
      ASSERT_EQ(mmioDescend(h.get(), &ck, nullptr, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(ck.cksize, 0xFFFFFFFFu);
      ASSERT_EQ(mmioAscend(h.get(), &ck, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(mmioRead(h.get(), b.data(), 1), 0);
    }
    // Neither tail leaves a further chunk; three bytes are too few for a header.
    EXPECT_EQ(mmioDescend(h.get(), &ck, nullptr, 0), MMIOERR_CHUNKNOTFOUND);
  }
}

TEST(MMIO, AscendRefusesADirtyChunkItHasNotReached) {
  std::vector<char> block(64);
  THandle h = OpenMemory(block, MMIO_READWRITE);
  ASSERT_TRUE(h);
  MMCKINFO ck;
  ck.ckid = Fcc("data");
  ck.dwDataOffset = 40; // the position is 0: the size would be negative
  ck.dwFlags = MMIO_DIRTY;
  // Refused before anything is written: the position stays 0 and the zeroed block is untouched.
  EXPECT_EQ(mmioAscend(h.get(), &ck, 0), MMIOERR_CANNOTWRITE);
  EXPECT_EQ(Tell(h.get()), 0);
  EXPECT_EQ(std::string(block.begin(), block.end()), std::string(64, '\0'));
}

TEST(MMIO, BufferSizeIsSetAndReported) {
  TempDir dir;
  const std::string path = dir.File("b.wav");
  WriteFileBytes(path, "abc");
  MMIOINFO info;
  // A size given through info together with MMIO_ALLOCBUF sets the buffer the open allocates.
  info.cchBuffer = 8192;
  THandle h(mmioOpen(path.c_str(), &info, MMIO_READWRITE | MMIO_ALLOCBUF));
  ASSERT_TRUE(h);
  MMIOINFO state;
  ASSERT_EQ(mmioGetInfo(h.get(), &state, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(state.cchBuffer, 8192);
  EXPECT_NE(state.pchBuffer, nullptr);
  EXPECT_EQ(state.dwFlags & MMIO_RWMODE, MMIO_READWRITE);

  // Overwrites the first two of the file's three bytes; they stay in the buffer, marking it dirty,
  // until the flush.
  ASSERT_EQ(mmioWrite(h.get(), "xy", 2), 2);
  ASSERT_EQ(mmioGetInfo(h.get(), &state, 0), MMSYSERR_NOERROR);
  EXPECT_NE(state.dwFlags & MMIO_DIRTY, 0u);
  EXPECT_EQ(ReadFileBytes(path), "abc"); // still buffered
  ASSERT_EQ(mmioFlush(h.get(), 0), MMSYSERR_NOERROR);
  EXPECT_EQ(ReadFileBytes(path), "xyc");

  char own[16];
  // A caller's own buffer and a negative size are both rejected; size 0 turns buffering off and
  // leaves no buffer pointer.
  EXPECT_EQ(mmioSetBuffer(h.get(), own, sizeof own, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mmioSetBuffer(h.get(), nullptr, -1, 0), MMSYSERR_INVALPARAM);
  ASSERT_EQ(mmioSetBuffer(h.get(), nullptr, 0, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioGetInfo(h.get(), &state, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(state.cchBuffer, 0);
  EXPECT_EQ(state.pchBuffer, nullptr);

  // Without info, MMIO_ALLOCBUF gives MMIO_DEFAULTBUFFER.
  THandle plain(mmioOpen(path.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF));
  ASSERT_EQ(mmioGetInfo(plain.get(), &state, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(state.cchBuffer, MMIO_DEFAULTBUFFER);
}

// Random seeks, reads and writes through the buffer give the same results
// and the same file as the same calls made directly on a file descriptor.
TEST(MMIO, BufferedIOMatchesDirectFileIO) {
  TempDir dir;
  // A fixed seed makes every run use the same file contents and the same operations.
  std::mt19937 random(12345);
  std::string initial(10000, '\0');
  for (char& c : initial) c = static_cast<char>(random());

  const LONG sizes[] = {0, 1, 7, 16, 4096, MMIO_DEFAULTBUFFER};
  for (const LONG bufferSize : sizes) {
    SCOPED_TRACE(bufferSize);
    const std::string ours = dir.File("ours" + std::to_string(bufferSize));
    const std::string direct = dir.File("direct" + std::to_string(bufferSize));
    WriteFileBytes(ours, initial);
    WriteFileBytes(direct, initial);
    THandle h = OpenFile(ours, MMIO_READWRITE, bufferSize);
    ASSERT_TRUE(h);
    const int fd = ::open(direct.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);

    // Counts up to three buffers plus 50 let a single call span several buffer fills; an
    // unbuffered handle gets up to 50.
    const int maxCount = 3 * bufferSize + 50;
    std::uniform_int_distribution<int> pick(0, 99);
    for (int step = 0; step < 2000; ++step) {
      // Operations by share: 15 % seeks, 40 % reads, 42 % writes, 2 % flushes and 1 % buffer
      // changes.
      const int op = pick(random);
      if (op < 15) {
        const int origin = std::array{SEEK_SET, SEEK_CUR, SEEK_END}[random() % 3];
        // SEEK_SET offsets run 0..11999 and the others −9000..2999, so some seeks pass the end and
        // some fall before the start; where lseek refuses, mmioSeek must return -1.
        const LONG offset = static_cast<LONG>(random() % 12000) - (origin == SEEK_SET ? 0 : 9000);
        const off_t expected = ::lseek(fd, offset, origin);
        ASSERT_EQ(mmioSeek(h.get(), offset, origin), expected < 0 ? -1 : static_cast<LONG>(expected)) << step;
      } else if (op < 55) {
        const int count = static_cast<int>(random() % (maxCount + 1));
        std::string expected(count, '\0');
        const ssize_t got = ::read(fd, expected.data(), count);
        ASSERT_GE(got, 0);
        expected.resize(got);
        // Reads at or past the end must match the descriptor's short or empty read.
        ASSERT_EQ(ReadBytes(h.get(), count), expected) << step;
      } else if (op < 97) {
        std::string bytes(random() % (maxCount + 1), '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        // After a seek past the end, a write extends both files and leaves the same gap in each.
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        const LONG count = static_cast<LONG>(bytes.size());
        ASSERT_EQ(mmioWrite(h.get(), bytes.data(), count), count) << step;
      } else if (op < 99) {
        ASSERT_EQ(mmioFlush(h.get(), 0), MMSYSERR_NOERROR);
      } else {
        // A buffer change in mid-stream keeps what was written.
        ASSERT_EQ(mmioSetBuffer(h.get(), nullptr, sizes[random() % std::size(sizes)], 0), MMSYSERR_NOERROR);
      }
    }
    ASSERT_EQ(mmioClose(h.release(), 0), MMSYSERR_NOERROR);
    ::close(fd);
    // Closing flushes whatever is still buffered before the two files are compared byte for byte.
    EXPECT_EQ(ReadFileBytes(ours), ReadFileBytes(direct));
  }
}
