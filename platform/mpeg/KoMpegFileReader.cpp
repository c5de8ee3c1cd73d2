/*
 * Implements the reader over a POSIX file descriptor. Open accepts only regular files and records
 * their size. ReadAt repeats pread until it has count bytes or reaches the end of the file. Peek
 * serves byte ranges from one cached window that is refilled at the requested offset whenever a
 * range falls outside it. Open calls Close first, so one reader can be reused for several files.
 */
#include "platform/mpeg/KoMpegFileReader.h"

#include "platform/mpeg/KoMPEG32.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TKoMpegFileReader::~TKoMpegFileReader() { Close(); }

std::int32_t TKoMpegFileReader::Open(const std::string& name) {
  Close();
  // O_NONBLOCK so that a named pipe cannot hang the caller; it is refused below.
  const int handle = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (handle < 0) return kMpegErrCannotOpen;
  struct stat st {};
  // Directories, devices and pipes are refused here, so Size() is a real file length and reads
  // past it end cleanly.
  if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(handle);
    return kMpegErrCannotOpen;
  }
  FHandle = handle;
  FSize = st.st_size;
  return kMpegOk;
}

void TKoMpegFileReader::Close() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  FSize = 0;
  // Released, not kept: a closed stream may stay set for a long time.
  std::vector<std::uint8_t>().swap(FWindow);
  FWindowStart = 0;
  FFailed = false;
}

std::int64_t TKoMpegFileReader::ReadAt(std::int64_t offset, void* dest, std::size_t count) const {
  if (FHandle < 0 || offset < 0) return -1;
  auto* out = static_cast<std::uint8_t*>(dest);
  std::size_t done = 0;
  while (done < count) {
    // pread leaves the descriptor's position alone, which is why ReadAt can be const and does not
    // depend on earlier reads.
    const ssize_t n = ::pread(FHandle, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // A zero read is the end of the file, so a short count is returned rather than -1.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

const std::uint8_t* TKoMpegFileReader::Peek(std::int64_t offset, std::int32_t count) {
  // Written as offset > FSize - count so that offset + count cannot overflow; with FSize 100,
  // offset 98 and count 4 this gives 98 > 96, so nullptr.
  if (offset < 0 || count < 0 || count > kWindowSize || offset > FSize - count) return nullptr;
  const std::int64_t windowEnd = FWindowStart + static_cast<std::int64_t>(FWindow.size());
  if (offset < FWindowStart || offset + count > windowEnd) {
    // The window starts at offset and runs forward, so later peeks further on hit the cache; with
    // FSize 100000 and offset 90000 it holds 10000 bytes.
    const std::int64_t length = std::min<std::int64_t>(kWindowSize, FSize - offset);
    FWindow.resize(static_cast<std::size_t>(length));
    const std::int64_t got = ReadAt(offset, FWindow.data(), FWindow.size());
    // If the file shrank or the read failed, the window is emptied so that no part of the old
    // window is served.
    if (got < count) {
      FFailed = true;
      FWindow.clear();
      return nullptr;
    }
    FWindow.resize(static_cast<std::size_t>(got));
    FWindowStart = offset;
  }
  return FWindow.data() + (offset - FWindowStart);
}
