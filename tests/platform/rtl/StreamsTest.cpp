/*
 * Checks the stream classes and the file helpers built on them. TMemoryStream and TFileStream both
 * go through the TStream rules on position, size, short reads and copying, and the file side adds
 * open modes, positions past 4 GiB, and errors that carry a message and an I/O result code.
 * Several tests build named pipes, sockets, folders and links to them and check that no reader
 * waits on them and no writer replaces them. The save helpers must keep the old file and leave no
 * temporary when a write fails, and RemoveStaleSaveFiles must clear only the temporaries of dead
 * processes.
 */
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "support/TestSupport.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Reads from the current position to the end; ReadBuffer raises on a short read, so a stream
// holding fewer bytes than Size() reports fails the test with EReadError.
std::string ReadAll(TStream& s) {
  std::string out(static_cast<std::size_t>(s.Size() - s.Position()), '\0');
  s.ReadBuffer(out.data(), static_cast<std::int32_t>(out.size()));
  return out;
}

// Writes the text's bytes without a terminator; WriteBuffer raises when not all of them are
// written, as the write-error tests show.
void WriteText(TStream& s, const std::string& text) {
  s.WriteBuffer(text.data(), static_cast<std::int32_t>(text.size()));
}

} // namespace

// Trace: "abc" gives size 3; the seek to 5 leaves bytes 3 and 4 unwritten, so "xy" makes the size
// 7 and those two read back as zeros.
TEST(TMemoryStream, WritingPastTheEndGrowsAndFillsTheGapWithZeros) {
  TMemoryStream m;
  WriteText(m, "abc");
  EXPECT_EQ(m.Size(), 3);
  EXPECT_EQ(m.Seek(5, soBeginning), 5);
  WriteText(m, "xy");
  EXPECT_EQ(m.Size(), 7);
  EXPECT_EQ(m.Position(), 7);
  m.SetPosition(0);
  EXPECT_EQ(ReadAll(m), std::string("abc\0\0xy", 7));
  // Overwriting inside keeps the size.
  m.Seek(-2, soEnd);
  WriteText(m, "Z");
  EXPECT_EQ(m.Size(), 7);
  // Memory() gives the bytes themselves, read here without going through the position.
  EXPECT_EQ(std::string(static_cast<const char*>(m.Memory()), 7), std::string("abc\0\0Zy", 7));
}

TEST(TMemoryStream, ShortReadsReturnWhatIsThereAndReadBufferRaises) {
  TMemoryStream m;
  WriteText(m, "12345");
  m.SetPosition(3);
  char buf[8] = {};
  // From position 3 only two of the five bytes remain, so Read returns 2 rather than raising.
  EXPECT_EQ(m.Read(buf, 8), 2);
  EXPECT_EQ(std::string(buf, 2), "45");
  EXPECT_EQ(m.Read(buf, 8), 0);
  m.Seek(100, soCurrent); // past the end is a valid position
  // Read past the end returns 0 as well.
  EXPECT_EQ(m.Read(buf, 1), 0);

  m.SetPosition(2);
  try {
    // From position 2 only three bytes remain for the four asked, so ReadBuffer raises.
    m.ReadBuffer(buf, 4);
    FAIL() << "short ReadBuffer did not raise";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), SReadError);
  }
  // A negative count raises, while zero reads nothing and succeeds.
  EXPECT_THROW(m.ReadBuffer(buf, -1), EReadError);
  EXPECT_NO_THROW(m.ReadBuffer(buf, 0));
}

TEST(TMemoryStream, SizeAndPositionRules) {
  TMemoryStream m;
  WriteText(m, "abcdef");
  m.SetSize(2);
  // The position was 6 after the write and is pulled back to the new end, 2.
  EXPECT_EQ(m.Position(), 2) << "a position past the new end moves to it";
  // Growing keeps the position and fills the new bytes with zeros, as ReadAll shows.
  m.SetSize(4);
  EXPECT_EQ(m.Position(), 2);
  m.SetPosition(0);
  EXPECT_EQ(ReadAll(m), std::string("ab\0\0", 4));
  // A position before the start is refused and the old one stays.
  EXPECT_THROW(m.Seek(-1, soBeginning), EStreamError);
  // From an end of 4 bytes, -5 would be position -1.
  EXPECT_THROW(m.Seek(-5, soEnd), EStreamError);
  // A negative size is refused too, and none of the three refusals moved the position from 4.
  EXPECT_THROW(m.SetSize(-1), EStreamError);
  EXPECT_EQ(m.Position(), 4);
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
}

TEST(TStream, CopyFromWholeSourceOrCountFromItsPosition) {
  TMemoryStream src;
  WriteText(src, "0123456789");
  TMemoryStream dst;
  src.SetPosition(7);
  EXPECT_EQ(dst.CopyFrom(src, 0), 10) << "0 copies the whole source from its start";
  EXPECT_EQ(std::string(static_cast<const char*>(dst.Memory()), 10), "0123456789");

  src.SetPosition(4);
  TMemoryStream part;
  // A positive count copies from the current position, 4, so the three bytes are 4, 5 and 6.
  EXPECT_EQ(part.CopyFrom(src, 3), 3);
  EXPECT_EQ(std::string(static_cast<const char*>(part.Memory()), 3), "456");

  src.SetPosition(8);
  // From position 8 only two bytes are left for the five asked, so the copy raises EReadError.
  EXPECT_THROW(part.CopyFrom(src, 5), EReadError);
}

TEST(TMemoryStream, LoadAndSaveThroughStreamsAndFiles) {
  TempDir dir;
  TMemoryStream m;
  std::string bytes(200000, '\0');
  // i * 7 runs through every byte value, zero included, so a cut or shifted save shows in the
  // comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  WriteText(m, bytes);
  m.SaveToFile(dir.File("blob.bin"));
  EXPECT_EQ(ReadFileBytes(dir.File("blob.bin")), bytes);

  TMemoryStream back;
  WriteText(back, "old contents");
  // Loading replaces the old contents entirely and rewinds the position to 0.
  back.LoadFromFile(dir.File("blob.bin"));
  EXPECT_EQ(back.Size(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(back.Position(), 0);
  EXPECT_EQ(ReadAll(back), bytes);

  // Saving into itself appends a copy instead of reading freed memory.
  TMemoryStream self;
  WriteText(self, "ab");
  self.SaveToStream(self);
  self.SetPosition(0);
  EXPECT_EQ(ReadAll(self), "abab");
}

TEST(TFileStream, OpenModes) {
  TempDir dir;
  const std::string name = dir.File("data.bin");
  WriteFileBytes(name, "original");

  {
    // Opened for reading only: Write reports 0 bytes and WriteBuffer raises.
    TFileStream s(name, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(ReadAll(s), "original");
    EXPECT_EQ(s.Write("x", 1), 0);
    EXPECT_THROW(s.WriteBuffer("x", 1), EWriteError);
    // Share flags lock nothing: a second reader and a writer open as well.
    TFileStream again(name, fmOpenRead | fmShareExclusive);
    TFileStream writer(name, fmOpenWrite | fmShareExclusive);
  }
  {
    // fmOpenWrite does not truncate; writing "OR" overwrites the first two bytes in place.
    TFileStream s(name, fmOpenWrite);
    EXPECT_EQ(s.Size(), 8) << "open for writing keeps the contents";
    WriteText(s, "OR");
    char c;
    // A stream opened only for writing reads nothing.
    EXPECT_EQ(s.Read(&c, 1), 0);
  }
  EXPECT_EQ(ReadFileBytes(name), "ORiginal");
  {
    TFileStream s(name, fmOpenReadWrite);
    // Seeking to the end before writing appends, giving nine bytes.
    s.Seek(0, soEnd);
    WriteText(s, "!");
    s.SetPosition(0);
    EXPECT_EQ(ReadAll(s), "ORiginal!");
  }
  {
    TFileStream s(name, fmCreate);
    EXPECT_EQ(s.Size(), 0) << "create empties an existing file";
    WriteText(s, "new");
    s.SetPosition(0);
    EXPECT_EQ(ReadAll(s), "new");
  }
  EXPECT_EQ(ReadFileBytes(name), "new");
}

TEST(TFileStream, PositionsBeyond4GiB) {
  TempDir dir;
  TFileStream s(dir.File("sparse.bin"), fmCreate);
  // 5 GiB plus 3 is 5368709123, beyond any 32-bit offset; only one byte is written there.
  const std::int64_t far = (std::int64_t{5} << 30) + 3;
  EXPECT_EQ(s.Seek(far, soBeginning), far);
  WriteText(s, "z");
  EXPECT_EQ(s.Size(), far + 1);
  EXPECT_EQ(s.Position(), far + 1);
  // Seek returns the new position, one back from the end.
  EXPECT_EQ(s.Seek(-1, soCurrent), far);
  char c = 0;
  s.ReadBuffer(&c, 1);
  EXPECT_EQ(c, 'z');
  // Shrinking below the position pulls the position to the new end, 10.
  s.SetSize(10);
  EXPECT_EQ(s.Size(), 10);
  EXPECT_EQ(s.Position(), 10);
  // From a 10-byte end, -11 is position -1, which is refused.
  EXPECT_THROW(s.Seek(-11, soEnd), EStreamError);
}

// The error also carries the reason's I/O result code: 2 for a missing
// file, the system's own number for the others.
TEST(TFileStream, FailuresNameTheFileAndTheReason) {
  TempDir dir;
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string plain = dir.File("plain.bin");
  WriteFileBytes(plain, "x");
  struct Case {
    std::string name;
    std::uint16_t mode;
    bool create;
    std::string reason;
    std::int32_t code;
  } cases[] = {
      {dir.File("missing.bin"), fmOpenRead, false, "No such file or directory", 2},
      {dir.File("missing.bin"), fmOpenReadWrite, false, "No such file or directory", 2},
      {dir.File("no/such/folder.bin"), fmCreate, true, "No such file or directory", 2},
      {dir.Path().string(), fmOpenRead, false, "It is a folder, not a file", EISDIR},
      {dir.Path().string(), fmCreate, true, "It is a folder, not a file", EISDIR},
      {pipe, fmOpenRead, false, "It is a named pipe, not a file", ENXIO},
      {pipe, fmCreate, true, "It is a named pipe, not a file", ENXIO},
      {plain + "/inside.bin", fmOpenReadWrite, false, "Not a directory", ENOTDIR},
  };
  for (const auto& c : cases) {
    // Each case must raise; the create flag says which of the two errors is expected, and the
    // message is the file in quotes followed by the reason.
    try {
      TFileStream s(c.name, c.mode);
      ADD_FAILURE() << "opened " << c.name;
    } catch (const EFCreateError& e) {
      EXPECT_TRUE(c.create) << e.Message();
      EXPECT_EQ(e.Message(), "Cannot create file \"" + c.name + "\". " + c.reason);
      EXPECT_EQ(e.ErrorCode(), c.code) << e.Message();
    } catch (const EFOpenError& e) {
      EXPECT_FALSE(c.create) << e.Message();
      EXPECT_EQ(e.Message(), "Cannot open file \"" + c.name + "\". " + c.reason);
      EXPECT_EQ(e.ErrorCode(), c.code) << e.Message();
    }
  }
}

// A refused access is code 5 whichever way the system refuses it.
TEST(TFileStream, AFileThatMayNotBeWrittenGivesCode5) {
  // The three refusals of access map to 5, ENOENT to 2, and other numbers such as ENOSPC pass
  // through unchanged.
  for (const int error : {EACCES, EPERM, EROFS}) EXPECT_EQ(IOResultCode(error), 5) << error;
  EXPECT_EQ(IOResultCode(ENOENT), 2);
  EXPECT_EQ(IOResultCode(ENOSPC), ENOSPC);
  EXPECT_EQ(IOResultCode(EIO), IOErrorResultCode) << "EIO's own number is the code of a refused access";

  TempDir dir;
  const std::string name = dir.File("read-only.bin");
  WriteFileBytes(name, "kept");
  // 0444 leaves the file readable but writable by no one.
  ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
  testsupport::TPermissionBits permissionBits;
  // The opens below mean something only while TPermissionBits is in effect; without it they would
  // succeed.
  if (!permissionBits.Active()) GTEST_SKIP() << "the super-user's file access overrides could not be given up";
  for (const std::uint16_t mode : {fmOpenWrite, fmOpenReadWrite}) {
    try {
      TFileStream s(name, mode);
      ADD_FAILURE() << "opened a read-only file for writing";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.ErrorCode(), 5);
      EXPECT_EQ(e.Message(), "Cannot open file \"" + name + "\". Permission denied");
    }
  }
  try {
    // fmCreate would empty the file, and is refused with the same code.
    TFileStream s(name, fmCreate);
    ADD_FAILURE() << "emptied a read-only file";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.ErrorCode(), 5);
  }
  // None of the attempts changed the contents.
  EXPECT_EQ(ReadFileBytes(name), "kept");
}

// A write the system refuses keeps the stream's text and gives the reason's code.
TEST(TFileStream, AFailedWriteGivesTheReasonsCode) {
  TempDir dir;
  const std::string name = dir.File("data.bin");
  WriteFileBytes(name, "0123");
  {
    TFileStream s(name, fmOpenRead);
    try {
      // Writing to a stream opened for reading raises with the system's EBADF as its code.
      s.WriteBuffer("x", 1);
      ADD_FAILURE() << "wrote a stream open for reading";
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.Message(), "Stream write error");
      EXPECT_EQ(e.ErrorCode(), EBADF);
    }
  }
  TFileStream s(name, fmOpenReadWrite);
  s.Seek(0, soEnd);
  // The file already holds 4 bytes, so under a 6-byte limit only "45" of the six bytes fit before
  // the write is refused with EFBIG.
  testsupport::TFileSizeLimit limit(6);
  try {
    s.WriteBuffer("456789", 6);
    ADD_FAILURE() << "wrote past the size limit";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
    EXPECT_EQ(e.ErrorCode(), EFBIG);
  }
  // Flushed before the file is read from outside the stream.
  s.Flush();
  EXPECT_EQ(ReadFileBytes(name), "012345") << "what was written before the refusal stays";
}

// A music or user-files folder can hold a named pipe; with no writer on the
// other end a blocking open or read would wait for ever. Every reader refuses
// it at once, and a create over it leaves it as it was.
TEST(FileReaders, ANamedPipeIsRefusedAtOnce) {
  TempDir dir;
  const std::string pipe = dir.File("list.m3u");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    const char* Reader;
    std::function<void()> Load;
  } cases[] = {
      {"TFileStream read", [&] { TFileStream s(pipe, fmOpenRead | fmShareDenyNone); }},
      {"TFileStream write", [&] { TFileStream s(pipe, fmOpenWrite); }},
      {"TFileStream read/write", [&] { TFileStream s(pipe, fmOpenReadWrite); }},
      {"TMemoryStream", [&] { TMemoryStream().LoadFromFile(pipe); }},
      {"TStringList", [&] { TStringList().LoadFromFile(pipe); }},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE names the reader in any failure; each one must raise EFOpenError rather than
    // block.
    SCOPED_TRACE(c.Reader);
    EXPECT_THROW(c.Load(), EFOpenError);
  }
  // fmCreate over the pipe raises EFCreateError, and the stat below shows it is still a fifo.
  EXPECT_THROW(TFileStream(pipe, fmCreate), EFCreateError);
  struct stat st {};
  ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(AppendToFile, CreatesThenAddsAndRefusesWhatIsNotARegularFile) {
  TempDir dir;
  const std::string log = dir.File("log.txt");
  // The first call creates the missing file, the second appends.
  EXPECT_TRUE(AppendToFile(log, "one\r\n"));
  EXPECT_TRUE(AppendToFile(log, "two\r\n"));
  EXPECT_EQ(ReadFileBytes(log), "one\r\ntwo\r\n");
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // These refusals return false without raising; the stat below shows the pipe stayed a fifo.
  EXPECT_FALSE(AppendToFile(pipe, "lost"));
  EXPECT_FALSE(AppendToFile(dir.Path().string(), "lost"));
  EXPECT_FALSE(AppendToFile(dir.File("no/such/folder.txt"), "lost"));
  struct stat st {};
  ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// No writer replaces, fills or deletes something that is not a regular
// file, whether it stands under the name or at the end of its links: a user
// file linked to a device or a pipe keeps its link, and the device or pipe
// stays what it was. The refusal names the file and what is there.
TEST(FileWriters, NothingIsWrittenOverWhatIsNotAFile) {
  namespace fs = std::filesystem;
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  fs::create_directory(dir.File("folder"));
  fs::create_symlink(dir.File("pipe"), dir.File("to-pipe"));
  fs::create_symlink(dir.File("to-pipe"), dir.File("to-link-to-pipe"));
  fs::create_symlink(dir.File("folder"), dir.File("to-folder"));
  // Never a device of the system: on a build without the rule it would be
  // replaced. A device node of our own where the user may make one.
  std::vector<std::string> names = {"pipe", "to-pipe", "to-link-to-pipe", "folder", "to-folder", "to-socket"};
  // The socket is bound to a path so that a socket file exists to link to; the name must fit in
  // sun_path, which is checked first.
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketName = dir.File("socket");
  ASSERT_LT(socketName.size(), sizeof address.sun_path);
  socketName.copy(address.sun_path, socketName.size());
  ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink(socketName, dir.File("to-socket"));
  // mknod may be refused to an ordinary user; only when it succeeds is a link to the device added
  // to the names.
  if (::mknod(dir.File("device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) {
    fs::create_symlink(dir.File("device"), dir.File("to-device"));
    names.push_back("to-device");
  }
  // Records, for each name, the type of the entry itself and of what it leads to, the link target,
  // and the folder's entry count; an equal snapshot means nothing was replaced, deleted or added.
  const auto kinds = [&] {
    std::string all;
    for (const std::string& name : names) {
      const fs::path p = dir.File(name);
      all += name + ":" + std::to_string(static_cast<int>(fs::symlink_status(p).type())) + "/" +
             std::to_string(static_cast<int>(fs::status(p).type())) +
             (fs::is_symlink(p) ? "->" + fs::read_symlink(p).string() : "") + " ";
    }
    return all + "entries:" + std::to_string(std::distance(fs::directory_iterator(dir.Path()), {}));
  };
  const std::string before = kinds();
  const std::string text = "new\r\n";
  const struct {
    const char* Writer;
    std::function<bool(const std::string&)> Write; // false: refused without raising
  } writers[] = {
      {"WriteFileAtomically", [&](const std::string& f) { WriteFileAtomically(f, text.data(), 5); return true; }},
      {"TFileReplacement", [&](const std::string& f) { TFileReplacement(f, text.data(), 5).Commit(); return true; }},
      {"TStringList", [&](const std::string& f) { TStringList l; l.Add("new"); l.SaveToFile(f); return true; }},
      {"TFileStream create", [&](const std::string& f) { TFileStream s(f, fmCreate); return true; }},
      {"TFileStream write", [&](const std::string& f) { TFileStream s(f, fmOpenReadWrite); return true; }},
      {"AppendToFile", [&](const std::string& f) { return AppendToFile(f, text); }},
      {"DeleteFile", [&](const std::string& f) { return DeleteFile(f); }},
  };
  // Every writer is tried on every name.
  for (const auto& w : writers)
    for (const std::string& name : names) {
      SCOPED_TRACE(std::string(w.Writer) + " " + name);
      try {
        // A writer that refuses without raising must return false and leave ENXIO or EISDIR in
        // errno.
        EXPECT_FALSE(w.Write(dir.File(name)));
        EXPECT_TRUE(errno == ENXIO || errno == EISDIR) << errno;
      } catch (const EStreamError& e) {
        // A raising writer must name the file in quotes and say what is there.
        EXPECT_NE(e.Message().find("\"" + dir.File(name) + "\""), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(", not a file"), std::string::npos) << e.Message();
      }
      // After each attempt the snapshot must match the one taken before any writer ran.
      EXPECT_EQ(kinds(), before);
    }
  ::close(socket);
  try {
    // Through two links the refusal names the canonical path of the pipe at their end.
    WriteFileAtomically(dir.File("to-link-to-pipe"), text.data(), 5);
    ADD_FAILURE() << "saved over a pipe";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + dir.File("to-link-to-pipe") + "\". It links to a named pipe (\"" +
                               fs::canonical(dir.File("pipe")).string() + "\"), not a file");
  }
  try {
    // Named directly, the pipe is described as what it is.
    TFileStream s(dir.File("pipe"), fmOpenReadWrite);
    ADD_FAILURE() << "opened a pipe";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + dir.File("pipe") + "\". It is a named pipe, not a file");
  }
  // A link that leads nowhere is no device: the save replaces the link.
  fs::create_symlink(dir.File("gone"), dir.File("dangling"));
  // The save succeeds and the name then holds the new bytes.
  WriteFileAtomically(dir.File("dangling"), text.data(), 5);
  EXPECT_EQ(ReadFileBytes(dir.File("dangling")), "new\r\n");
}

// A save that the disk refuses part way (a full disk, a quota, a size
// limit) says which file and why, and leaves the old file and no temporary.
TEST(WriteFileAtomically, AFailedWriteNamesTheFileAndTheReasonAndKeepsTheOldFile) {
  TempDir dir;
  const std::string file = dir.File("Tunebarn.set");
  WriteFileBytes(file, "old");
  const std::string big(64 * 1024, 'x');
  try {
    testsupport::TFileSizeLimit limit(4096);
    // 64 KiB cannot be written under the 4096-byte limit, so the save fails part way.
    WriteFileAtomically(file, big.data(), static_cast<std::int64_t>(big.size()));
    ADD_FAILURE() << "the write past the limit succeeded";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Cannot write file \"" + file + "\". File too large");
    EXPECT_EQ(e.ErrorCode(), EFBIG);
  }
  EXPECT_EQ(ReadFileBytes(file), "old");
  // One entry means no temporary was left beside the old file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// Files that must agree are replaced together or not at all.
TEST(TFileReplacement, NothingIsReplacedUntilCommitAndAnUncommittedOneLeavesNoTrace) {
  TempDir dir;
  const std::string first = dir.File("a.db"), second = dir.File("a.idx");
  WriteFileBytes(first, "old a");
  WriteFileBytes(second, "old b");
  const std::string big(64 * 1024, 'x');
  {
    // Preparing a replacement leaves the target untouched until Commit.
    TFileReplacement a(first, "new a", 5);
    EXPECT_EQ(ReadFileBytes(first), "old a");
    testsupport::TFileSizeLimit limit(4096);
    // This replacement raises while it is being built, under the limit.
    EXPECT_THROW(TFileReplacement(second, big.data(), static_cast<std::int64_t>(big.size())), EWriteError);
  }
  // Leaving the block without Commit keeps both originals, and two entries mean a's prepared data
  // left no file behind.
  EXPECT_EQ(ReadFileBytes(first), "old a");
  EXPECT_EQ(ReadFileBytes(second), "old b");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
  {
    // Both are prepared before either is committed, so a failure while preparing b would leave
    // both old files, as the first block showed.
    TFileReplacement a(first, "new a", 5), b(second, "new b", 5);
    a.Commit();
    b.Commit();
  }
  EXPECT_EQ(ReadFileBytes(first), "new a");
  EXPECT_EQ(ReadFileBytes(second), "new b");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

// A save killed before its rename leaves a full-size temporary file; the
// next start removes those of processes that are gone, and only those.
TEST(RemoveStaleSaveFiles, RemovesTheTemporariesOfDeadSaversOnly) {
  TempDir dir;
  // The child exits at once and is reaped, so its pid names a process that is gone.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
  // A name counts only if it is hidden, ends in the dead pid, a dash, a counter of digits and
  // .tmp; the parent's own pid stands for a saver that is still running.
  const std::string names[] = {
      ".Tunebarn.db." + dead + "-0.tmp",      // removed
      ".Key.dbi." + dead + "-12.tmp",         // removed
      ".Tunebarn.db." + alive + "-3.tmp",     // a save of this process
      "Tunebarn.db." + dead + "-0.tmp",       // not one of ours: not hidden
      ".Tunebarn.db." + dead + "-x.tmp",      // not one of ours
      ".notes.tmp",
      "Tunebarn.db",
  };
  for (const std::string& name : names) WriteFileBytes(dir.File(name), "data");
  // Only the first two names qualify, so the count returned is 2.
  EXPECT_EQ(RemoveStaleSaveFiles(dir.Path().string()), 2);
  // i >= 2 is true exactly for the names that must be kept.
  for (std::size_t i = 0; i < std::size(names); ++i)
    EXPECT_EQ(std::filesystem::exists(dir.File(names[i])), i >= 2) << names[i];
}
