#pragma once
// Buffered multimedia file I/O with RIFF chunk navigation, over POSIX files
// or a caller's memory block.
//
// Positions are 64-bit inside; what the calls hand out stays within RIFF's
// 32-bit world: mmioSeek answers offsets up to 2^31 - 1 (else -1), chunk
// offsets and sizes are 32-bit, and nothing is written past 4 GiB.
//
// A handle is used by one thread at a time.

#include "platform/mm/MMSystem.h"

#include <cstdint>
#include <cstdio> // SEEK_SET, SEEK_CUR, SEEK_END

using LONG = std::int32_t;
using FOURCC = std::uint32_t;

struct TMMIOFile;
using HMMIO = TMMIOFile*;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) noexcept {
  return static_cast<FOURCC>(static_cast<unsigned char>(a)) |
         (static_cast<FOURCC>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<FOURCC>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<FOURCC>(static_cast<unsigned char>(d)) << 24);
}

inline constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
inline constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');
inline constexpr FOURCC FOURCC_MEM = mmioFOURCC('M', 'E', 'M', ' ');

// Result codes.
inline constexpr MMRESULT MMIOERR_BASE = 256;
inline constexpr MMRESULT MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1;
inline constexpr MMRESULT MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2;
inline constexpr MMRESULT MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3;
inline constexpr MMRESULT MMIOERR_CANNOTCLOSE = MMIOERR_BASE + 4;
inline constexpr MMRESULT MMIOERR_CANNOTREAD = MMIOERR_BASE + 5;
inline constexpr MMRESULT MMIOERR_CANNOTWRITE = MMIOERR_BASE + 6;
inline constexpr MMRESULT MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;
inline constexpr MMRESULT MMIOERR_CANNOTEXPAND = MMIOERR_BASE + 8;
inline constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9;
inline constexpr MMRESULT MMIOERR_UNBUFFERED = MMIOERR_BASE + 10;
inline constexpr MMRESULT MMIOERR_PATHNOTFOUND = MMIOERR_BASE + 11;
inline constexpr MMRESULT MMIOERR_ACCESSDENIED = MMIOERR_BASE + 12;
inline constexpr MMRESULT MMIOERR_SHARINGVIOLATION = MMIOERR_BASE + 13;
inline constexpr MMRESULT MMIOERR_NETWORKERROR = MMIOERR_BASE + 14;
inline constexpr MMRESULT MMIOERR_TOOMANYOPENFILES = MMIOERR_BASE + 15;
inline constexpr MMRESULT MMIOERR_INVALIDFILE = MMIOERR_BASE + 16;

// mmioOpen flags. The sharing modes are accepted and ignored.
inline constexpr DWORD MMIO_RWMODE = 0x00000003;
inline constexpr DWORD MMIO_READ = 0x00000000;
inline constexpr DWORD MMIO_WRITE = 0x00000001;
inline constexpr DWORD MMIO_READWRITE = 0x00000002;
inline constexpr DWORD MMIO_COMPAT = 0x00000000;
inline constexpr DWORD MMIO_EXCLUSIVE = 0x00000010;
inline constexpr DWORD MMIO_DENYWRITE = 0x00000020;
inline constexpr DWORD MMIO_DENYREAD = 0x00000030;
inline constexpr DWORD MMIO_DENYNONE = 0x00000040;
inline constexpr DWORD MMIO_CREATE = 0x00001000;
inline constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
// Chunk flag: the chunk's size must be written back on ascending.
inline constexpr DWORD MMIO_DIRTY = 0x10000000;

// mmioDescend flags.
inline constexpr UINT MMIO_FINDCHUNK = 0x0010;
inline constexpr UINT MMIO_FINDRIFF = 0x0020;
inline constexpr UINT MMIO_FINDLIST = 0x0040;
// mmioCreateChunk flags.
inline constexpr UINT MMIO_CREATERIFF = 0x0020;
inline constexpr UINT MMIO_CREATELIST = 0x0040;
// mmioStringToFOURCC flag.
inline constexpr UINT MMIO_TOUPPER = 0x0010;

// Buffer size given to MMIO_ALLOCBUF opens that do not name one.
inline constexpr LONG MMIO_DEFAULTBUFFER = 32768;

// One chunk: its id, the size of its data (for "RIFF" and "LIST" including
// the 4-byte form type), the form type, and the file offset of its data
// (for "RIFF" and "LIST" that is where the form type is).
struct MMCKINFO {
  FOURCC ckid = 0;
  DWORD cksize = 0;
  FOURCC fccType = 0;
  DWORD dwDataOffset = 0;
  DWORD dwFlags = 0;
};
using LPMMCKINFO = MMCKINFO*;

// Open parameters and state. For a memory file: fccIOProc FOURCC_MEM (or no
// name and fccIOProc 0) and pchBuffer/cchBuffer the caller's block (null for
// an empty one), which stays the caller's and must outlive the handle; the
// block never grows, so adwInfo[0] (a growth step) is ignored. For a named
// file opened with MMIO_ALLOCBUF, cchBuffer > 0 chooses the buffer size;
// pchBuffer must be null there (caller-owned buffers for files are not
// offered), as must pIOProc (no custom I/O procedures).
struct MMIOINFO {
  DWORD dwFlags = 0;
  FOURCC fccIOProc = 0;
  void* pIOProc = nullptr;
  UINT wErrorRet = 0;
  LONG cchBuffer = 0;
  char* pchBuffer = nullptr;
  DWORD adwInfo[3] = {0, 0, 0};
  HMMIO hmmio = nullptr;
};
using LPMMIOINFO = MMIOINFO*;

FOURCC mmioStringToFOURCC(const char* sz, UINT flags) noexcept;

// Opens a named file, or a memory file when the info says so (see
// MMIOINFO). MMIO_READ opens read-only, so read-only files and media work;
// MMIO_CREATE creates or truncates. Without MMIO_ALLOCBUF the file is
// unbuffered. Null on failure, with the MMIOERR_ code in info->wErrorRet
// when info is given.
HMMIO mmioOpen(const char* szFilename, MMIOINFO* lpmmioinfo, DWORD dwOpenFlags) noexcept;
inline HMMIO mmioOpenA(const char* szFilename, MMIOINFO* lpmmioinfo, DWORD dwOpenFlags) noexcept {
  return mmioOpen(szFilename, lpmmioinfo, dwOpenFlags);
}
// Writes what is buffered and closes; the handle is gone even on failure.
MMRESULT mmioClose(HMMIO hmmio, UINT fuClose) noexcept;

// Bytes read (short at the end, 0 there) or -1 on error.
LONG mmioRead(HMMIO hmmio, char* pch, LONG cch) noexcept;
// Bytes written (all of them) or -1: read-only handle, I/O error, a memory
// block too small, or a file position past 4 GiB. A file may be written past
// its end after a seek there; the gap reads as zeros.
LONG mmioWrite(HMMIO hmmio, const char* pch, LONG cch) noexcept;
// New offset, or -1 (position unchanged) for a bad origin, a negative
// result or one above 2^31 - 1. Seeking past the end is allowed.
LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin) noexcept;

// Searches from the current position for a chunk: MMIO_FINDCHUNK matches
// lpck->ckid, MMIO_FINDRIFF / MMIO_FINDLIST match a "RIFF" / "LIST" chunk of
// form type lpck->fccType, no flag takes the next chunk. With a parent the
// search stays inside it; without one it runs to the end of the file. On
// success fills lpck (dwFlags 0) and leaves the position at the chunk's data,
// after the form type for "RIFF" and "LIST"; returns 0. Otherwise
// MMIOERR_CHUNKNOTFOUND (or MMIOERR_CANNOTREAD) with the position unchanged.
//
// cksize is reported as stored even when the chunk runs past its parent or
// the end of the file; reads simply stop at the end, and callers that need
// the real extent compare dwDataOffset + cksize with the file size
// (mmioSeek(h, 0, SEEK_END)). A "RIFF" or "LIST" chunk too small to hold a
// form type reports fccType 0 and the position at its data.
MMRESULT mmioDescend(HMMIO hmmio, MMCKINFO* lpck, const MMCKINFO* lpckParent, UINT wFlags) noexcept;
// Leaves a chunk. When it is dirty (MMIO_DIRTY) its size becomes the current
// position minus its data offset: written back with a pad byte when odd,
// stored in lpck->cksize, and the flag cleared (MMIOERR_CANNOTWRITE, or
// MMIOERR_CANNOTEXPAND for a full memory block, when that fails; the position
// is then unchanged). Otherwise ends at the chunk's end padded to even.
MMRESULT mmioAscend(HMMIO hmmio, MMCKINFO* lpck, UINT wFlags) noexcept;
// Writes a chunk header at the current position: "RIFF" or "LIST" with
// lpck->fccType for MMIO_CREATERIFF / MMIO_CREATELIST, else lpck->ckid, with
// lpck->cksize as the provisional size. Fills dwDataOffset, sets MMIO_DIRTY
// and leaves the position after the header (and form type).
MMRESULT mmioCreateChunk(HMMIO hmmio, MMCKINFO* lpck, UINT wFlags) noexcept;

// Replaces a file's buffer by one of cchBuffer bytes we allocate (0 makes
// the file unbuffered), after writing out the old one. pchBuffer must be
// null. Memory files need no buffer: 0 without effect.
MMRESULT mmioSetBuffer(HMMIO hmmio, char* pchBuffer, LONG cchBuffer, UINT wFlags) noexcept;
MMRESULT mmioFlush(HMMIO hmmio, UINT fuFlush) noexcept;
// Fills dwFlags (access mode, plus MMIO_DIRTY while written data waits in
// the buffer), fccIOProc, pchBuffer/cchBuffer (the buffer, or a memory
// file's block), adwInfo and hmmio. For looking only: the buffer is not for
// direct access.
MMRESULT mmioGetInfo(HMMIO hmmio, MMIOINFO* lpmmioinfo, UINT wFlags) noexcept;
