/*
 * Implements the runtime's byte streams on POSIX calls: a memory stream kept in a std::vector and
 * a file stream on a descriptor, both using TStream's exact-count ReadBuffer, WriteBuffer and
 * CopyFrom on top of their own Read, Write and Seek. System failures become exceptions whose text
 * names the file and the reason, with a code mapped through IOResultCode. Whole-file saves write a
 * hidden temporary file beside the symlink-resolved target, fsync it, rename it over the target
 * and fsync the folder. The temporary name carries the saver's process id, so RemoveStaleSaveFiles
 * can later delete what dead processes left. Descriptor loops retry after EINTR and continue after
 * partial transfers.
 */
#include "platform/rtl/Streams.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* SFOpenErrorEx = "Cannot open file \"%s\". %s";
constexpr const char* SFCreateErrorEx = "Cannot create file \"%s\". %s";
constexpr const char* SFReadErrorEx = "Cannot read file \"%s\". %s";
constexpr const char* SFWriteErrorEx = "Cannot write file \"%s\". %s";
constexpr const char* SSeekError = "Invalid stream position";
// Size of the buffer CopyFrom moves through; a copy of 150000 bytes goes as 65536, 65536 and
// 18928.
constexpr std::int32_t kCopyChunk = 64 * 1024;
// Largest piece one Read or Write takes (int32 count), so whole-stream loads and saves are cut
// into pieces of at most this size.
constexpr std::int64_t kMaxChunk = std::numeric_limits<std::int32_t>::max();

std::string SysErrorText(int errorCode) {
  char buf[256];
  return strerror_r(errorCode, buf, sizeof buf);
}

// Why a file failed: the system's words, except for a refusal of
// something that is not a file, which says what stands there instead.
std::string ReasonText(const std::string& fileName, int errorCode) {
  // Only ENXIO and EISDIR ask NonRegularFileKind; an empty kind falls back to the system's own
  // text.
  const std::string kind =
      errorCode == ENXIO || errorCode == EISDIR ? NonRegularFileKind(fileName) : std::string();
  if (kind.empty()) return SysErrorText(errorCode);
  // When the name is a symlink, the message shows the resolved path, as the refusal concerns what
  // the link reaches.
  const std::string target = ResolveSaveTarget(fileName);
  if (target == fileName) return "It is " + kind + ", not a file";
  return "It links to " + kind + " (\"" + target + "\"), not a file";
}

// Raises E with the text made of format, the file's name and the reason,
// and the reason's I/O result code.
template <typename E>
[[noreturn]] void RaiseFileError(const char* format, const std::string& fileName, int errorCode) {
  // The message uses the raw errno, while the exception's code is mapped by IOResultCode.
  throw E(Format(format, fileName.c_str(), ReasonText(fileName, errorCode).c_str()), IOResultCode(errorCode));
}

[[noreturn]] void RaiseOpenError(const std::string& fileName, int errorCode) {
  RaiseFileError<EFOpenError>(SFOpenErrorEx, fileName, errorCode);
}

[[noreturn]] void RaiseCreateError(const std::string& fileName, int errorCode) {
  RaiseFileError<EFCreateError>(SFCreateErrorEx, fileName, errorCode);
}

[[noreturn]] void RaiseSeekError() { throw EStreamError(SSeekError); }

std::int64_t AddPosition(std::int64_t base, std::int64_t offset) {
  std::int64_t result = 0;
  // A sum past the int64 range counts as an invalid position, e.g. Seek(1, soCurrent) at
  // INT64_MAX.
  if (__builtin_add_overflow(base, offset, &result)) RaiseSeekError();
  return result;
}

// Moves count bytes with read() or write(), going on after interruptions and
// partial transfers. Returns the bytes moved before the end or an error.
template <typename Transfer>
std::int64_t TransferAll(Transfer transfer, std::int64_t count) {
  std::int64_t done = 0;
  while (done < count) {
    // Each system call gets at most 2^30 bytes, so one call never goes near the ssize_t limit.
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30));
    const ssize_t n = transfer(done, chunk);
    // An interrupted call retries the same piece; errno is left from the failing call.
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file or nothing written, a negative value a real error; both end the loop
    // with a short count that callers detect.
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t WriteAll(int fd, const void* data, std::int64_t count) {
  const auto* bytes = static_cast<const char*>(data);
  return TransferAll(
      [&](std::int64_t at, std::size_t n) { return ::write(fd, bytes + at, n); }, count);
}

int OpenRetrying(const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Creates a fresh hidden file beside target; returns its descriptor and name.
int CreateTempBeside(const std::string& target, std::string& tempName) {
  // Shared by all threads; together with the process id it makes each name unique, and the pid
  // part is what SaverOfTempName reads back.
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = target.rfind('/');
  // The folder keeps its trailing slash; with no slash it is empty, so the temporary file lands in
  // the same relative folder as the target.
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  // Keep the temporary name well inside the file system's name limit.
  const std::string base =
      target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 100);
  for (int attempt = 0;; ++attempt) {
    tempName = folder + "." + base + "." + std::to_string(::getpid()) + "-" +
               std::to_string(counter.fetch_add(1)) + ".tmp";
    // O_EXCL makes the open fail on an existing name instead of reusing someone else's file.
    const int fd = OpenRetrying(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only EEXIST tries the next counter, at most 101 names; any other error returns -1 with errno
    // set.
    if (fd >= 0 || errno != EEXIST || attempt >= 100) return fd;
  }
}

// The process id in a name CreateTempBeside made (".NAME.PID-N.tmp"), or 0.
long SaverOfTempName(const std::string& name) {
  constexpr std::string_view suffix = ".tmp";
  // Cheap checks before parsing: a hidden name ending in ".tmp".
  if (name.size() < 8 || name[0] != '.' || !name.ends_with(suffix)) return 0;
  const std::size_t end = name.size() - suffix.size();
  const std::size_t dash = name.rfind('-', end);
  const std::size_t dot = dash == std::string::npos ? std::string::npos : name.rfind('.', dash);
  if (dot == std::string::npos || dot == 0) return 0;
  const auto digits = [&](std::size_t from, std::size_t to) {
    return to > from && std::all_of(name.begin() + from, name.begin() + to, [](char c) { return c >= '0' && c <= '9'; });
  };
  // Both parts must be nonempty digit runs, and dash - dot <= 10 keeps the pid to nine digits, so
  // std::stol below cannot overflow; ".a.123-4.tmp" yields 123.
  if (!digits(dot + 1, dash) || !digits(dash + 1, end) || dash - dot > 10) return 0;
  return std::stol(name.substr(dot + 1, dash - dot - 1));
}

void SyncFolderOf(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  // "/a/b" gives "/a/", "/x" gives "/", and a bare name gives ".".
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  // Syncing the folder is best effort; its failure is not reported.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

} // namespace

std::int32_t IOResultCode(int errorCode) noexcept {
  switch (errorCode) {
  case ENOENT: return 2;
  case EACCES:
  case EPERM:
  case EROFS: return 5;
  // EIO has the number of a refused access: a failing disk would read as a
  // read-only file.
  case EIO: return IOErrorResultCode;
  // Values not listed pass through unchanged, so a caller sees the errno number itself.
  default: return errorCode;
  }
}

void RaiseFileReadError(const std::string& fileName, int errorCode) {
  RaiseFileError<EReadError>(SFReadErrorEx, fileName, errorCode);
}

void RaiseFileWriteError(const std::string& fileName, int errorCode) {
  RaiseFileError<EWriteError>(SFWriteErrorEx, fileName, errorCode);
}

std::string ResolveSaveTarget(const std::string& fileName) {
  struct stat st {};
  // Only a symlink is resolved; a missing file or any lstat failure keeps the name as given.
  if (::lstat(fileName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return fileName;
  char* real = ::realpath(fileName.c_str(), nullptr);
  // A dangling link also keeps the link's own name.
  if (real == nullptr) return fileName;
  std::string target(real);
  std::free(real);
  return target;
}

// ---- TStream ----------------------------------------------------------------

void TStream::CheckPosition(std::int64_t position) {
  if (position < 0) RaiseSeekError();
}

std::int64_t TStream::Size() {
  // Saves the position, measures by seeking to the end, then restores; any stream whose Seek
  // supports soEnd gets Size this way.
  const std::int64_t position = Seek(0, soCurrent);
  const std::int64_t end = Seek(0, soEnd);
  Seek(position, soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, std::int32_t count) {
  // A short read for any reason, end of data or error, raises the same EReadError.
  if (count != 0 && Read(buffer, count) != count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, std::int32_t count) {
  if (count == 0) return;
  // Cleared first, so a short write that set no errno is told apart and mapped to ENOSPC below.
  errno = 0;
  if (Write(buffer, count) == count) return;
  // A write that stops short without a reason found the disk full.
  throw EWriteError(SWriteError, IOResultCode(errno != 0 ? errno : ENOSPC));
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // The source is rewound only in this whole-source case; otherwise copying starts at its current
  // position.
  if (count <= 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // The buffer is no larger than the copy; an empty whole source allocates nothing and returns 0.
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, kCopyChunk)));
  for (std::int64_t left = count; left > 0;) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(left, kCopyChunk));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// ---- TMemoryStream ----------------------------------------------------------

void TMemoryStream::Resize(std::int64_t newSize) {
  try {
    // Growing fills with zero bytes, and the data block may move.
    FData.resize(static_cast<std::size_t>(newSize));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  } catch (const std::length_error&) {
    // A size beyond the vector's max_size throws length_error, reported the same as a failed
    // allocation.
    throw EOutOfMemory(SOutOfMemory);
  }
}

std::int32_t TMemoryStream::Read(void* buffer, std::int32_t count) {
  const std::int64_t size = Size();
  // Seek may leave the position past the end; reading there returns 0.
  if (count <= 0 || FPosition >= size) return 0;
  const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, size - FPosition));
  std::memcpy(buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  // Keeps FPosition + count from overflowing before the resize.
  if (FPosition > std::numeric_limits<std::int64_t>::max() - count) throw EOutOfMemory(SOutOfMemory);
  const std::int64_t end = FPosition + count;
  // Writing past the end grows the data; at position 100 of a 10-byte stream, writing 5 bytes
  // gives 105 bytes with 10..99 zero.
  if (end > Size()) Resize(end);
  std::memcpy(FData.data() + FPosition, buffer, static_cast<std::size_t>(count));
  FPosition = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t base = origin == soBeginning ? 0 : (origin == soCurrent ? FPosition : Size());
  const std::int64_t position = AddPosition(base, offset);
  // Positions past the end are allowed; only negative ones raise.
  CheckPosition(position);
  FPosition = position;
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
  CheckPosition(newSize);
  Resize(newSize);
  FPosition = std::min(FPosition, newSize);
}

void TMemoryStream::Clear() {
  // Swapping with an empty vector frees the capacity, which clear() would keep.
  std::vector<std::uint8_t>().swap(FData);
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  FPosition = 0;
  // Loading from itself keeps the contents and only rewinds.
  if (&source == this) return;
  source.SetPosition(0);
  const std::int64_t size = source.Size();
  // Sized from source.Size() up front; a source yielding fewer bytes makes ReadBuffer raise
  // EReadError partway.
  Resize(size);
  for (std::int64_t at = 0; at < size;) {
    const auto n = static_cast<std::int32_t>(std::min(size - at, kMaxChunk));
    source.ReadBuffer(FData.data() + at, n);
    at += n;
  }
}

void TMemoryStream::SaveToStream(TStream& dest) const {
  // Writing into itself would grow (and move) the block being read.
  const std::vector<std::uint8_t> copy = &dest == this ? FData : std::vector<std::uint8_t>();
  const std::uint8_t* data = &dest == this ? copy.data() : FData.data();
  // Measured before writing, so writing into itself stops at the original length.
  const auto size = static_cast<std::int64_t>(FData.size());
  for (std::int64_t at = 0; at < size;) {
    const auto n = static_cast<std::int32_t>(std::min(size - at, kMaxChunk));
    dest.WriteBuffer(data + at, n);
    at += n;
  }
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  WriteFileAtomically(fileName, FData.data(), static_cast<std::int64_t>(FData.size()));
}

// ---- TFileStream ------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : FFileName(fileName) {
  const bool create = (mode & fmCreate) == fmCreate;
  int flags = O_CLOEXEC;
  if (create) {
    // fmCreate is all of 0xFF00, so a mode must carry every one of those bits to create; the other
    // bits then do not matter.
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    // Only the low two bits choose access; the share bits are masked off, and the value 3 is
    // refused as EINVAL.
    switch (mode & 0x3) {
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: RaiseOpenError(fileName, EINVAL);
    }
  }
  FHandle = OpenRegularFile(fileName, flags);
  if (FHandle < 0) {
    // Copied at once, since building the message runs lstat and other calls that may change errno.
    const int error = errno;
    if (create) RaiseCreateError(fileName, error);
    RaiseOpenError(fileName, error);
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

std::int32_t TFileStream::Read(void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  auto* bytes = static_cast<char*>(buffer);
  // Loops until count bytes or end of file, so a short result means the end or an error.
  return static_cast<std::int32_t>(TransferAll(
      [&](std::int64_t at, std::size_t n) { return ::read(FHandle, bytes + at, n); }, count));
}

std::int32_t TFileStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  return static_cast<std::int32_t>(WriteAll(FHandle, buffer, count));
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : (origin == soCurrent ? SEEK_CUR : SEEK_END);
  const off_t result = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  // lseek refuses a negative result, which surfaces here as EStreamError like a memory stream's
  // bad position.
  if (result < 0) RaiseSeekError();
  return result;
}

std::int64_t TFileStream::Size() {
  struct stat st {};
  // fstat failing falls back to measuring by seeking.
  if (::fstat(FHandle, &st) != 0) return TStream::Size();
  return st.st_size;
}

void TFileStream::SetSize(std::int64_t newSize) {
  CheckPosition(newSize);
  int rc;
  do {
    rc = ::ftruncate(FHandle, static_cast<off_t>(newSize));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) throw EWriteError(SWriteError, IOResultCode(errno));
  // Clamps the position to the new end, as TMemoryStream::SetSize does.
  if (Position() > newSize) SetPosition(newSize);
}

void TFileStream::Flush() {
  int rc;
  do {
    rc = ::fsync(FHandle);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) RaiseFileWriteError(FFileName, errno);
}

// ---- whole-file replacement -------------------------------------------------

void WriteFileAtomically(const std::string& fileName, const void* data, std::int64_t size) {
  TFileReplacement(fileName, data, size).Commit();
}

TFileReplacement::TFileReplacement(const std::string& fileName, const void* data, std::int64_t size)
    : FFileName(fileName), FTarget(ResolveSaveTarget(fileName)) {
  if (size < 0) RaiseFileWriteError(fileName, EINVAL);
  RefuseNonRegularTarget();
  // Created in the target's own folder, so the final rename stays on one file system.
  const int fd = CreateTempBeside(FTarget, FTempName);
  if (fd < 0) RaiseCreateError(fileName, errno);

  struct stat old {};
  if (::stat(FTarget.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ::fchmod(fd, old.st_mode & 07777);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only a privileged process may give the file away; it stays the saver's.
    }
  }

  // Cleared so a short write that set no errno becomes EIO below.
  errno = 0;
  int error = 0;
  if (WriteAll(fd, data, size) != size || ::fsync(fd) != 0) error = errno != 0 ? errno : EIO;
  // A close failure is kept only when nothing failed before it.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(FTempName.c_str());
    RaiseFileWriteError(fileName, error);
  }
}

TFileReplacement::~TFileReplacement() {
  if (!FTempName.empty()) ::unlink(FTempName.c_str());
}

void TFileReplacement::RefuseNonRegularTarget() const {
  if (const int error = NonRegularFileError(FTarget); error != 0) RaiseCreateError(FFileName, error);
}

void TFileReplacement::Commit() {
  // An empty temporary name means Commit already succeeded; a second call does nothing.
  if (FTempName.empty()) return;
  // It may have been put there since the bytes were written.
  RefuseNonRegularTarget();
  // On failure the name stays set, so the destructor removes the temporary file and the target is
  // untouched.
  if (::rename(FTempName.c_str(), FTarget.c_str()) != 0) RaiseCreateError(FFileName, errno);
  // Cleared before syncing, so the destructor cannot unlink the name that now belongs to the
  // target.
  FTempName.clear();
  SyncFolderOf(FTarget);
}

std::int32_t RemoveStaleSaveFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::int32_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const long pid = SaverOfTempName(name);
    // Only ESRCH, no such process, counts as dead; a live pid or EPERM from another user's process
    // keeps the file.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = IncludeTrailingPathDelimiter(folder) + name;
    struct stat st {};
    // lstat leaves symlinks and other non-regular entries with such names in place.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

bool AppendToFile(const std::string& fileName, const std::string& text) noexcept {
  // O_APPEND has every write start at the current end of the file.
  const int fd = OpenRegularFile(fileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto size = static_cast<std::int64_t>(text.size());
  errno = 0;
  int error = 0;
  if (WriteAll(fd, text.data(), size) != size) error = errno != 0 ? errno : EIO;
  if (::close(fd) != 0 && error == 0) error = errno;
  // errno is set last, so the caller reads the first failure and not whatever close or earlier
  // calls left.
  errno = error;
  return error == 0;
}
