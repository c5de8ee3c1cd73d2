/*
 * Implements the mmio file calls over two kinds of open file: a caller's fixed memory block, and a
 * POSIX file with a single write-back buffer window. An HMMIO points at a TMMIOFile, and every
 * call reads and moves that file's FPos; mmioSeek only sets FPos, and Read or Write act at it
 * later. The chunk calls read and write RIFF headers through the same Read and Write.
 * mmioCreateChunk writes a header carrying the caller's size and marks the chunk dirty. mmioAscend
 * then rewrites that size from the position reached and pads odd sizes to even.
 */
#include "platform/mm/MMIO.h"

#include "platform/rtl/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Chunk offsets are 32-bit, so no byte of a RIFF file lies at or past 4 GiB.
constexpr std::int64_t kFileLimit = std::int64_t(1) << 32;
// This is the largest offset that fits the 32-bit dwDataOffset field, and a chunk search stops at
// a header whose data would start past it.
constexpr std::int64_t kMaxChunkOffset = kFileLimit - 1;
// mmioSeek returns the new position as a LONG, so targets beyond LONG's maximum are refused rather
// than truncated.
constexpr std::int64_t kMaxSeekResult = std::numeric_limits<LONG>::max();

std::uint32_t GetLE32(const char* p) noexcept {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
         (std::uint32_t(b[3]) << 24);
}

void PutLE32(char* p, std::uint32_t v) noexcept {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool IsWritable(DWORD access) noexcept {
  return (access & MMIO_RWMODE) == MMIO_WRITE || (access & MMIO_RWMODE) == MMIO_READWRITE;
}

// Reads until count bytes, the end of the file or an error (-1).
std::int64_t ReadFullAt(int handle, char* dest, std::int64_t count, std::int64_t pos) noexcept {
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(handle, dest + done, static_cast<size_t>(count - done), pos + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

// A write that returns 0 bytes counts as a failure, so the loop cannot spin. After a partial write
// the loop continues from where it stopped, and bytes already written stay written if a later
// write fails.
bool WriteFullAt(int handle, const char* src, std::int64_t count, std::int64_t pos) noexcept {
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t put = ::pwrite(handle, src + done, static_cast<size_t>(count - done), pos + done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += put;
  }
  return true;
}

} // namespace

// An open file: a position and the byte store behind it. Read and Write work
// at FPos and advance it; on failure FPos is left where it was.
struct TMMIOFile {
  // Only the read/write mode bits are kept; other open flags, such as MMIO_CREATE, are dropped.
  explicit TMMIOFile(DWORD access) : FAccess(access & MMIO_RWMODE) {}
  virtual ~TMMIOFile() = default;
  TMMIOFile(const TMMIOFile&) = delete;
  TMMIOFile& operator=(const TMMIOFile&) = delete;

  // Bytes read, short at the end, or -1.
  virtual LONG Read(char* dest, LONG count) noexcept = 0;
  // All bytes or an MMIOERR_ code.
  virtual MMRESULT Write(const char* src, LONG count) noexcept = 0;
  // Returns false when the size cannot be found, and mmioSeek then fails a SEEK_END seek.
  virtual bool Size(std::int64_t& size) noexcept = 0;
  virtual MMRESULT Flush() noexcept = 0;
  virtual MMRESULT SetBuffer(LONG size) noexcept = 0;
  virtual MMRESULT Close() noexcept = 0;
  virtual void Describe(MMIOINFO& info) const noexcept = 0;

  bool CanWrite() const noexcept { return IsWritable(FAccess); }

  DWORD FAccess;
  // Every call on the handle uses this one position, and mmioSeek and the chunk calls set it
  // directly. It may lie past the end of the file, where reads return 0.
  std::int64_t FPos = 0;
};

namespace {

// A caller's block of fixed size.
class TMemoryFile final : public TMMIOFile {
public:
  // The block is not owned: Close does nothing with it, and no member frees it.
  TMemoryFile(char* block, LONG size, DWORD access) : TMMIOFile(access), FBlock(block), FSize(size) {}

  LONG Read(char* dest, LONG count) noexcept override {
    if (FPos >= FSize) return 0;
    const std::int64_t n = std::min<std::int64_t>(count, FSize - FPos);
    std::memcpy(dest, FBlock + FPos, static_cast<size_t>(n));
    FPos += n;
    return static_cast<LONG>(n);
  }

  MMRESULT Write(const char* src, LONG count) noexcept override {
    if (!CanWrite()) return MMIOERR_CANNOTWRITE;
    // The block never grows, so a write that would pass FSize is refused whole and copies nothing.
    // Example: with FSize 100 and FPos 98, a 4-byte write fails.
    if (FPos + count > FSize) return MMIOERR_CANNOTEXPAND;
    std::memcpy(FBlock + FPos, src, static_cast<size_t>(count));
    FPos += count;
    return MMSYSERR_NOERROR;
  }

  bool Size(std::int64_t& size) noexcept override {
    size = FSize;
    return true;
  }
  MMRESULT Flush() noexcept override { return MMSYSERR_NOERROR; }
  MMRESULT SetBuffer(LONG) noexcept override { return MMSYSERR_NOERROR; }
  MMRESULT Close() noexcept override { return MMSYSERR_NOERROR; }

  void Describe(MMIOINFO& info) const noexcept override {
    info.dwFlags = FAccess;
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = FBlock;
    info.cchBuffer = static_cast<LONG>(FSize);
  }

private:
  char* FBlock;
  std::int64_t FSize;
};

// A POSIX file with one buffer window [FBufStart, FBufStart + FBufLen) that
// always holds the file's current bytes for that range: read from the file,
// or written and not yet flushed (the dirty part [FDirtyLo, FDirtyHi)).
// Requests of at least the buffer's size bypass it.
class TDiskFile final : public TMMIOFile {
public:
  // A new file starts unbuffered, with an empty FBuffer and so a Capacity of 0; only SetBuffer
  // gives it a window.
  TDiskFile(int handle, DWORD access) : TMMIOFile(access), FHandle(handle) {}
  ~TDiskFile() override {
    if (FHandle >= 0) ::close(FHandle);
  }

  LONG Read(char* dest, LONG count) noexcept override {
    const std::int64_t start = FPos;
    std::int64_t done = 0;
    while (done < count) {
      // The request is served from the window as far as the window reaches; a request that spans
      // its end takes the rest from the next refill.
      if (InWindow(FPos)) {
        const std::int64_t n = std::min<std::int64_t>(count - done, FBufStart + FBufLen - FPos);
        std::memcpy(dest + done, FBuffer.data() + (FPos - FBufStart), static_cast<size_t>(n));
        FPos += n;
        done += n;
        continue;
      }
      // Dirty bytes must reach the file before the window is dropped, or the refill would
      // overwrite them.
      if (!WriteBack()) return Fail(start);
      FBufLen = 0;
      const std::int64_t rest = count - done;
      // A remainder at least as big as the buffer goes straight into the caller's memory, and this
      // is always the case when unbuffered. Breaking out is correct because ReadFullAt comes back
      // short only at the end of the file.
      if (rest >= Capacity()) {
        const std::int64_t got = ReadFullAt(FHandle, dest + done, rest, FPos);
        if (got < 0) return Fail(start);
        FPos += got;
        done += got;
        break;
      }
      // The window is refilled from FPos. A short result means the end of the file, and a result
      // of 0 leaves an empty window and ends the read.
      const std::int64_t got = ReadFullAt(FHandle, FBuffer.data(), Capacity(), FPos);
      if (got < 0) return Fail(start);
      FBufStart = FPos;
      FBufLen = got;
      if (got == 0) break;
    }
    return static_cast<LONG>(done);
  }

  MMRESULT Write(const char* src, LONG count) noexcept override {
    // The write is refused before anything is copied when the mode is read-only or the write would
    // carry the file past 4 GiB.
    if (!CanWrite() || FPos + count > kFileLimit) return MMIOERR_CANNOTWRITE;
    const std::int64_t start = FPos;
    std::int64_t done = 0;
    while (done < count) {
      // Bytes go into the window as long as they extend it without a gap. Writing over bytes that
      // were read in overwrites them and widens the dirty range.
      if (CanGrowWindowAt(FPos)) {
        const std::int64_t offset = FPos - FBufStart;
        const std::int64_t n = std::min<std::int64_t>(count - done, Capacity() - offset);
        std::memcpy(FBuffer.data() + offset, src + done, static_cast<size_t>(n));
        MarkDirty(offset, offset + n);
        // FBufLen grows only when the write passes its end, so bytes that were read in after the
        // written range stay in the window.
        FBufLen = std::max(FBufLen, offset + n);
        FPos += n;
        done += n;
        continue;
      }
      if (!WriteBack()) return WriteFailed(start);
      // The emptied window restarts at FPos, and a remainder smaller than the buffer is copied
      // into it on the next pass.
      FBufStart = FPos;
      FBufLen = 0;
      const std::int64_t rest = count - done;
      // Large remainders skip the window, and so does every write when the file is unbuffered.
      if (rest >= Capacity()) {
        if (!WriteFullAt(FHandle, src + done, rest, FPos)) return WriteFailed(start);
        FPos += rest;
        done += rest;
      }
    }
    return MMSYSERR_NOERROR;
  }

  bool Size(std::int64_t& size) noexcept override {
    struct stat st {};
    if (::fstat(FHandle, &st) != 0) return false;
    size = st.st_size;
    // Dirty bytes past the file's end are counted, so a SEEK_END seek sees writes that have not
    // been flushed yet.
    if (IsDirty()) size = std::max(size, FBufStart + FDirtyHi);
    return true;
  }

  MMRESULT Flush() noexcept override { return WriteBack() ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE; }

  // The window is flushed before the swap so that no dirty bytes are lost. If the flush or the
  // allocation fails, the old buffer stays in place. A size of 0 leaves the file unbuffered.
  MMRESULT SetBuffer(LONG size) noexcept override {
    if (!WriteBack()) return MMIOERR_CANNOTWRITE;
    try {
      std::vector<char> buffer(static_cast<size_t>(size));
      FBuffer.swap(buffer);
    } catch (const std::bad_alloc&) {
      return MMIOERR_OUTOFMEMORY;
    }
    FBufLen = 0;
    return MMSYSERR_NOERROR;
  }

  // The descriptor is closed even when the flush fails, and FHandle becomes -1 so the destructor
  // does not close it a second time. A flush error is reported in preference to a close error.
  MMRESULT Close() noexcept override {
    MMRESULT result = Flush();
    if (::close(FHandle) != 0 && result == MMSYSERR_NOERROR) result = MMIOERR_CANNOTCLOSE;
    FHandle = -1;
    return result;
  }

  void Describe(MMIOINFO& info) const noexcept override {
    info.dwFlags = FAccess | (IsDirty() ? MMIO_DIRTY : 0) | (FBuffer.empty() ? 0 : MMIO_ALLOCBUF);
    info.pchBuffer = FBuffer.empty() ? nullptr : const_cast<char*>(FBuffer.data());
    info.cchBuffer = static_cast<LONG>(FBuffer.size());
  }

private:
  std::int64_t Capacity() const noexcept { return static_cast<std::int64_t>(FBuffer.size()); }
  bool InWindow(std::int64_t pos) const noexcept { return pos >= FBufStart && pos < FBufStart + FBufLen; }
  // Writing at pos keeps the window contiguous and inside the buffer.
  bool CanGrowWindowAt(std::int64_t pos) const noexcept {
    // Example: with a window start of 100, a length of 40 and a capacity of 64, writes may start
    // anywhere from 100 to 140. A write at 141 would leave a gap, and one at 164 would fall
    // outside the buffer.
    return pos >= FBufStart && pos <= FBufStart + FBufLen && pos < FBufStart + Capacity();
  }
  bool IsDirty() const noexcept { return FDirtyLo < FDirtyHi; }

  // The new range is merged with any earlier dirty range into one span. WriteBack may then rewrite
  // clean bytes between the two, but those bytes already match the file.
  void MarkDirty(std::int64_t lo, std::int64_t hi) noexcept {
    if (IsDirty()) {
      lo = std::min(lo, FDirtyLo);
      hi = std::max(hi, FDirtyHi);
    }
    FDirtyLo = lo;
    FDirtyHi = hi;
  }

  // Only the dirty span is written, at its file offset. The window stays valid afterwards and is
  // now clean.
  bool WriteBack() noexcept {
    if (!IsDirty()) return true;
    if (!WriteFullAt(FHandle, FBuffer.data() + FDirtyLo, FDirtyHi - FDirtyLo, FBufStart + FDirtyLo))
      return false;
    FDirtyLo = FDirtyHi = 0;
    return true;
  }

  // A failed read restores FPos, but any bytes already copied to dest stay there.
  LONG Fail(std::int64_t start) noexcept {
    FPos = start;
    return -1;
  }
  MMRESULT WriteFailed(std::int64_t start) noexcept {
    FPos = start;
    return MMIOERR_CANNOTWRITE;
  }

  int FHandle;
  std::vector<char> FBuffer;
  std::int64_t FBufStart = 0;
  std::int64_t FBufLen = 0;
  std::int64_t FDirtyLo = 0;
  std::int64_t FDirtyHi = 0;
};

// info may be null for a named open, and then only the code is returned.
MMRESULT OpenFailed(MMIOINFO* info, MMRESULT code) noexcept {
  if (info != nullptr) info->wErrorRet = code;
  return code;
}

bool ParentFolderExists(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  // The folder is the text before the last slash: "a.wav" gives ".", "/a.wav" gives "/", and
  // "dir/a.wav" gives "dir".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

MMRESULT OpenErrorCode(int error, const std::string& name) {
  switch (error) {
    // ENOENT covers both a missing file and a missing folder, and checking the folder tells the
    // two codes apart.
    case ENOENT: return ParentFolderExists(name) ? MMIOERR_FILENOTFOUND : MMIOERR_PATHNOTFOUND;
    case ENOTDIR: return MMIOERR_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS: return MMIOERR_ACCESSDENIED;
    case EMFILE:
    case ENFILE: return MMIOERR_TOOMANYOPENFILES;
    case ENOMEM: return MMIOERR_OUTOFMEMORY;
    case EBUSY:
    case ETXTBSY: return MMIOERR_SHARINGVIOLATION;
    default: return MMIOERR_CANNOTOPEN;
  }
}

HMMIO OpenMemory(MMIOINFO& info, DWORD flags) {
  // A memory open needs a block for any nonzero size and no custom I/O procedure. A null block of
  // size 0 opens as an empty file.
  if ((info.pchBuffer == nullptr && info.cchBuffer != 0) || info.cchBuffer < 0 || info.pIOProc != nullptr) {
    OpenFailed(&info, MMIOERR_CANNOTOPEN);
    return nullptr;
  }
  return new TMemoryFile(info.pchBuffer, info.cchBuffer, flags);
}

HMMIO OpenNamed(const std::string& name, MMIOINFO* info, DWORD flags) {
  // A named open takes no caller buffer and no I/O procedure. Any fccIOProc other than FOURCC_MEM
  // is refused here, because FOURCC_MEM goes to the memory path instead.
  if (info != nullptr && (info->pchBuffer != nullptr || info->pIOProc != nullptr || info->fccIOProc != 0)) {
    OpenFailed(info, MMIOERR_CANNOTOPEN);
    return nullptr;
  }
  int mode = O_RDONLY;
  if ((flags & MMIO_RWMODE) == MMIO_WRITE) mode = O_WRONLY;
  // MMIO_CREATE with the read mode opens the file read-write, and a create always truncates an
  // existing file.
  if ((flags & MMIO_RWMODE) == MMIO_READWRITE || ((flags & MMIO_CREATE) && mode == O_RDONLY)) mode = O_RDWR;
  if (flags & MMIO_CREATE) mode |= O_CREAT | O_TRUNC;
  // A FIFO or a device is refused rather than waited on.
  const int handle = OpenRegularFile(name, mode | O_CLOEXEC);
  if (handle < 0) {
    OpenFailed(info, OpenErrorCode(errno, name));
    return nullptr;
  }
  // The recorded access comes from the final mode, so a create in read mode reports
  // MMIO_READWRITE.
  const DWORD access = (mode & O_ACCMODE) == O_RDONLY ? MMIO_READ
                       : (mode & O_ACCMODE) == O_WRONLY ? MMIO_WRITE
                                                        : MMIO_READWRITE;
  auto* file = new TDiskFile(handle, access);
  if (flags & MMIO_ALLOCBUF) {
    // A positive cchBuffer sets the buffer size; otherwise MMIO_DEFAULTBUFFER is used.
    const LONG size = info != nullptr && info->cchBuffer > 0 ? info->cchBuffer : MMIO_DEFAULTBUFFER;
    const MMRESULT result = file->SetBuffer(size);
    if (result != MMSYSERR_NOERROR) {
      // Deleting the file object closes its descriptor through the destructor.
      delete file;
      OpenFailed(info, result);
      return nullptr;
    }
  }
  return file;
}

// Reads exactly count bytes at pos: 0, MMIOERR_CHUNKNOTFOUND when the file
// ends first, MMIOERR_CANNOTREAD on an I/O error.
MMRESULT ReadExactAt(TMMIOFile& file, std::int64_t pos, char* dest, LONG count) noexcept {
  // FPos is moved first. After a short read FPos is left wherever Read put it, and the chunk
  // callers then restore it or set it again.
  file.FPos = pos;
  const LONG got = file.Read(dest, count);
  if (got < 0) return MMIOERR_CANNOTREAD;
  return got == count ? MMSYSERR_NOERROR : MMIOERR_CHUNKNOTFOUND;
}

bool IsFormChunk(FOURCC id) noexcept { return id == FOURCC_RIFF || id == FOURCC_LIST; }

bool ChunkMatches(const MMCKINFO& found, const MMCKINFO& wanted, UINT flags) noexcept {
  // Only the first search flag present counts, checked in the order chunk, RIFF, LIST. With none
  // of them set, the first chunk found matches.
  if (flags & MMIO_FINDCHUNK) return found.ckid == wanted.ckid;
  if (flags & MMIO_FINDRIFF) return found.ckid == FOURCC_RIFF && found.fccType == wanted.fccType;
  if (flags & MMIO_FINDLIST) return found.ckid == FOURCC_LIST && found.fccType == wanted.fccType;
  return true;
}

// Walks the chunk headers from the current position up to limit; every
// step moves forward by at least a header, so the walk always ends.
MMRESULT FindChunk(TMMIOFile& file, MMCKINFO& ck, std::int64_t limit, UINT flags) noexcept {
  // A copy of the request is kept because ck is overwritten only on a match.
  const MMCKINFO wanted = ck;
  std::int64_t pos = file.FPos;
  while (pos + 8 <= limit) {
    char header[12];
    MMRESULT result = ReadExactAt(file, pos, header, 8);
    if (result != MMSYSERR_NOERROR) return result;
    MMCKINFO found;
    found.ckid = GetLE32(header);
    found.cksize = GetLE32(header + 4);
    const std::int64_t data = pos + 8;
    // Data past the 32-bit offset limit cannot be described, so the search stops and reports the
    // chunk as not found.
    if (data > kMaxChunkOffset) break;
    found.dwDataOffset = static_cast<DWORD>(data);
    std::int64_t body = data;
    // RIFF and LIST chunks carry a form type in their first 4 data bytes, and the match and the
    // new position then come after that type.
    if (IsFormChunk(found.ckid) && found.cksize >= 4) {
      if (data + 4 > limit) break;
      result = ReadExactAt(file, data, header + 8, 4);
      if (result != MMSYSERR_NOERROR) return result;
      found.fccType = GetLE32(header + 8);
      body += 4;
    }
    if (ChunkMatches(found, wanted, flags)) {
      ck = found;
      // On a match FPos is at the chunk's body: the start of its data, or 4 bytes later for a form
      // chunk.
      file.FPos = body;
      return MMSYSERR_NOERROR;
    }
    // Chunks are padded to even sizes. Example: a header at 12 with cksize 5 has its data at 20,
    // and the next header is read at 26.
    pos = data + found.cksize + (found.cksize & 1);
  }
  return MMIOERR_CHUNKNOTFOUND;
}

// Writes a dirty chunk's real size (and pad byte) back; the position is at the chunk's end.
MMRESULT WriteChunkSize(TMMIOFile& file, MMCKINFO& ck) noexcept {
  // Example: with data at 20 and FPos at 25, the size is 5. A pad byte goes at 25, the size field
  // is written at 16, and FPos returns to 25 so that mmioAscend steps on to 26.
  const std::int64_t end = file.FPos;
  const std::int64_t size = end - ck.dwDataOffset;
  // A dwDataOffset below 4 would put the size field before the start of the file.
  if (ck.dwDataOffset < 4 || size < 0 || size > kMaxChunkOffset) return MMIOERR_CANNOTWRITE;
  MMRESULT result = MMSYSERR_NOERROR;
  if (size & 1) {
    const char pad = 0;
    result = file.Write(&pad, 1);
  }
  if (result == MMSYSERR_NOERROR) {
    char field[4];
    PutLE32(field, static_cast<std::uint32_t>(size));
    file.FPos = std::int64_t(ck.dwDataOffset) - 4;
    result = file.Write(field, 4);
  }
  // FPos is restored whether or not the writes worked.
  file.FPos = end;
  if (result != MMSYSERR_NOERROR) return result;
  ck.cksize = static_cast<DWORD>(size);
  ck.dwFlags &= ~MMIO_DIRTY;
  return MMSYSERR_NOERROR;
}

} // namespace

FOURCC mmioStringToFOURCC(const char* sz, UINT flags) noexcept {
  // Unused characters stay as spaces, and only the first 4 characters count: "wav" with
  // MMIO_TOUPPER gives "WAV ".
  char c[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; sz != nullptr && i < 4 && sz[i] != '\0'; ++i) {
    c[i] = sz[i];
    if ((flags & MMIO_TOUPPER) && c[i] >= 'a' && c[i] <= 'z') c[i] = static_cast<char>(c[i] - 'a' + 'A');
  }
  return mmioFOURCC(c[0], c[1], c[2], c[3]);
}

HMMIO mmioOpen(const char* szFilename, MMIOINFO* lpmmioinfo, DWORD dwOpenFlags) noexcept {
  // wErrorRet is cleared up front, so a successful open leaves no earlier error behind.
  if (lpmmioinfo != nullptr) lpmmioinfo->wErrorRet = MMSYSERR_NOERROR;
  if ((dwOpenFlags & MMIO_RWMODE) == MMIO_RWMODE) {
    OpenFailed(lpmmioinfo, MMIOERR_CANNOTOPEN);
    return nullptr;
  }
  const bool named = szFilename != nullptr && szFilename[0] != '\0';
  // FOURCC_MEM always means a memory open, even when a name is given. Without a name, a buffer
  // with no procedure code also means a memory open.
  const bool memory =
      lpmmioinfo != nullptr && (lpmmioinfo->fccIOProc == FOURCC_MEM ||
                                (!named && lpmmioinfo->fccIOProc == 0 && lpmmioinfo->pchBuffer != nullptr));
  if (!named && !memory) {
    OpenFailed(lpmmioinfo, MMIOERR_FILENOTFOUND);
    return nullptr;
  }
  try {
    // The memory path can dereference lpmmioinfo because memory is only true when lpmmioinfo is
    // non-null.
    const HMMIO handle =
        memory ? OpenMemory(*lpmmioinfo, dwOpenFlags) : OpenNamed(szFilename, lpmmioinfo, dwOpenFlags);
    if (handle != nullptr && lpmmioinfo != nullptr) lpmmioinfo->hmmio = handle;
    return handle;
  } catch (const std::bad_alloc&) {
    OpenFailed(lpmmioinfo, MMIOERR_OUTOFMEMORY);
    return nullptr;
  }
}

MMRESULT mmioClose(HMMIO hmmio, UINT) noexcept {
  if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
  const MMRESULT result = hmmio->Close();
  // The handle is freed even when Close fails, so it must not be used again.
  delete hmmio;
  return result;
}

LONG mmioRead(HMMIO hmmio, char* pch, LONG cch) noexcept {
  if (hmmio == nullptr || cch < 0 || (pch == nullptr && cch > 0)) return -1;
  // A zero count succeeds without touching the file, even at or past its end.
  if (cch == 0) return 0;
  return hmmio->Read(pch, cch);
}

LONG mmioWrite(HMMIO hmmio, const char* pch, LONG cch) noexcept {
  if (hmmio == nullptr || cch < 0 || (pch == nullptr && cch > 0)) return -1;
  if (cch == 0) return 0;
  // To the caller a write is all or nothing: it returns the count on success and -1 on any
  // failure.
  return hmmio->Write(pch, cch) == MMSYSERR_NOERROR ? cch : -1;
}

LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin) noexcept {
  if (hmmio == nullptr) return -1;
  std::int64_t base = 0;
  switch (iOrigin) {
    case SEEK_SET: break;
    case SEEK_CUR: base = hmmio->FPos; break;
    case SEEK_END:
      if (!hmmio->Size(base)) return -1;
      break;
    default: return -1;
  }
  // Offsets may be negative, and seeking past the end is allowed. Targets below 0 or beyond LONG's
  // range fail and leave FPos unchanged.
  const std::int64_t target = base + lOffset;
  if (target < 0 || target > kMaxSeekResult) return -1;
  hmmio->FPos = target;
  return static_cast<LONG>(target);
}

MMRESULT mmioDescend(HMMIO hmmio, MMCKINFO* lpck, const MMCKINFO* lpckParent, UINT wFlags) noexcept {
  if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
  if (lpck == nullptr) return MMSYSERR_INVALPARAM;
  // Without a parent, the search runs to the end of the file. With a parent, it stays inside the
  // parent's data, whose size includes the parent's form type.
  const std::int64_t limit = lpckParent != nullptr
                                 ? std::int64_t(lpckParent->dwDataOffset) + lpckParent->cksize
                                 : std::numeric_limits<std::int64_t>::max();
  const std::int64_t start = hmmio->FPos;
  const MMRESULT result = FindChunk(*hmmio, *lpck, limit, wFlags);
  // A failed search puts the position back where it started.
  if (result != MMSYSERR_NOERROR) hmmio->FPos = start;
  return result;
}

MMRESULT mmioAscend(HMMIO hmmio, MMCKINFO* lpck, UINT) noexcept {
  if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
  if (lpck == nullptr) return MMSYSERR_INVALPARAM;
  // A chunk made by mmioCreateChunk carries MMIO_DIRTY, so its size is first rewritten from the
  // current position.
  if (lpck->dwFlags & MMIO_DIRTY) {
    const MMRESULT result = WriteChunkSize(*hmmio, *lpck);
    if (result != MMSYSERR_NOERROR) return result;
  }
  const std::int64_t size = lpck->cksize;
  // The step past the chunk includes the pad byte of an odd size.
  hmmio->FPos = std::int64_t(lpck->dwDataOffset) + size + (size & 1);
  return MMSYSERR_NOERROR;
}

MMRESULT mmioCreateChunk(HMMIO hmmio, MMCKINFO* lpck, UINT wFlags) noexcept {
  if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
  if (lpck == nullptr) return MMSYSERR_INVALPARAM;
  const bool form = (wFlags & (MMIO_CREATERIFF | MMIO_CREATELIST)) != 0;
  // The create flags override lpck->ckid, and MMIO_CREATERIFF wins over MMIO_CREATELIST.
  const FOURCC id = (wFlags & MMIO_CREATERIFF)   ? FOURCC_RIFF
                    : (wFlags & MMIO_CREATELIST) ? FOURCC_LIST
                                                 : lpck->ckid;
  const std::int64_t start = hmmio->FPos;
  // The data offset must fit the 32-bit field.
  if (start + 8 > kMaxChunkOffset) return MMIOERR_CANNOTWRITE;
  char header[12];
  PutLE32(header, id);
  PutLE32(header + 4, lpck->cksize);
  PutLE32(header + 8, lpck->fccType);
  // Form chunks also write fccType. Their data offset therefore points at that type, and the size
  // counted later includes it.
  const MMRESULT result = hmmio->Write(header, form ? 12 : 8);
  if (result != MMSYSERR_NOERROR) return result;
  lpck->ckid = id;
  lpck->dwDataOffset = static_cast<DWORD>(start + 8);
  // This replaces any flags the caller set; the dirty mark tells mmioAscend to patch the size.
  lpck->dwFlags = MMIO_DIRTY;
  return MMSYSERR_NOERROR;
}

MMRESULT mmioSetBuffer(HMMIO hmmio, char* pchBuffer, LONG cchBuffer, UINT) noexcept {
  if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
  // Caller-supplied buffers are refused; only an internal buffer of the given size is made, and 0
  // means unbuffered. A memory file accepts any size and ignores it.
  if (pchBuffer != nullptr || cchBuffer < 0) return MMSYSERR_INVALPARAM;
  return hmmio->SetBuffer(cchBuffer);
}

MMRESULT mmioFlush(HMMIO hmmio, UINT) noexcept {
  if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
  return hmmio->Flush();
}

MMRESULT mmioGetInfo(HMMIO hmmio, MMIOINFO* lpmmioinfo, UINT) noexcept {
  if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
  if (lpmmioinfo == nullptr) return MMSYSERR_INVALPARAM;
  *lpmmioinfo = MMIOINFO{};
  // The record was zeroed just before, so any field a file kind does not set reads as 0.
  hmmio->Describe(*lpmmioinfo);
  lpmmioinfo->hmmio = hmmio;
  return MMSYSERR_NOERROR;
}
