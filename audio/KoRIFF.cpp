/*
 * Reads and writes RIFF wave files through the multimedia I/O functions. Reading opens a named
 * file, a resource or a memory block, walks the chunks into a TWaveScan, and builds from it a
 * TKoWaveFileInfo record with the format, the bounds of the data and the INFO and DISP lists. The
 * reading handle is closed afterwards; ReopenWave opens the source again. Writing creates the
 * RIFF, "fmt " and "data" chunks, appends samples with WriteWave and finishes the file in
 * CloseWaveFile. Each read or write first seeks to DataOffset + BytePosition.
 */
#include "audio/KoRIFF.h"

#include "audio/KoUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace KoWaveIO {

// An info entry's Index is its position in this table. InfoIndex searches the table in order, and
// INFO sub-chunks are written in this order.
const std::array<TKoInfoId, 23> InfoIds{{
    {mmioFOURCC('I', 'A', 'R', 'L'), "Archival Location", "Where the subject of the file is archived."},
    {mmioFOURCC('I', 'A', 'R', 'T'), "Artist", "The artist of the original subject of the file."},
    {mmioFOURCC('I', 'C', 'M', 'S'), "Commissioned", "The person or body that commissioned the subject."},
    {mmioFOURCC('I', 'C', 'M', 'T'), "Comments", "General comments on the file or its subject."},
    {mmioFOURCC('I', 'C', 'O', 'P'), "Copyright", "The copyright notices of the file."},
    {mmioFOURCC('I', 'C', 'R', 'D'), "Creation date",
     "The date the subject was created, written year-month-day."},
    {mmioFOURCC('I', 'C', 'R', 'P'), "Cropped", "Whether and how the subject was cropped."},
    {mmioFOURCC('I', 'D', 'I', 'M'), "Dimensions", "The size of the original subject."},
    {mmioFOURCC('I', 'D', 'P', 'I'), "Dots Per Inch", "The resolution at which the subject was digitised."},
    {mmioFOURCC('I', 'E', 'N', 'G'), "Engineer", "The engineers who worked on the file."},
    {mmioFOURCC('I', 'G', 'N', 'R'), "Genre", "The genre of the original work."},
    {mmioFOURCC('I', 'K', 'E', 'Y'), "Keywords", "Keywords for the file or its subject."},
    {mmioFOURCC('I', 'L', 'G', 'T'), "Lightness", "The lightness setting of the digitiser."},
    {mmioFOURCC('I', 'M', 'E', 'D'), "Medium", "The medium of the original subject."},
    {mmioFOURCC('I', 'N', 'A', 'M'), "Name", "The title of the subject of the file."},
    {mmioFOURCC('I', 'P', 'L', 'T'), "Palette Setting", "The number of colours asked for when digitising."},
    {mmioFOURCC('I', 'P', 'R', 'D'), "Product", "The product the file was first made for."},
    {mmioFOURCC('I', 'S', 'B', 'J'), "Subject", "What the contents of the file are about."},
    {mmioFOURCC('I', 'S', 'F', 'T'), "Software", "The program that made the file."},
    {mmioFOURCC('I', 'S', 'H', 'P'), "Sharpness", "The sharpness setting of the digitiser."},
    {mmioFOURCC('I', 'S', 'R', 'C'), "Source", "Who supplied the original subject."},
    {mmioFOURCC('I', 'S', 'R', 'F'), "Source Form", "The form of the material that was digitised."},
    {mmioFOURCC('I', 'T', 'C', 'H'), "Technician", "The technician who digitised the subject."},
}};

namespace {

constexpr FOURCC kChunkFormat = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kChunkData = mmioFOURCC('d', 'a', 't', 'a');
constexpr FOURCC kChunkFact = mmioFOURCC('f', 'a', 'c', 't');
constexpr FOURCC kChunkDisp = mmioFOURCC('D', 'I', 'S', 'P');
constexpr FOURCC kListInfo = mmioFOURCC('I', 'N', 'F', 'O');

// The fields every "fmt " chunk holds; cbSize follows when there is room.
constexpr std::int64_t kMinFormatChunk = 16;
// No format record is longer than its 16-bit cbSize can say.
constexpr std::int64_t kMaxFormatBytes = kWaveFormatExSize + 0xFFFF;

// The prefix is found anywhere in a name, not only at its start.
constexpr std::string_view kResourcePrefix = "RESOURCE://";

// Modes that read a block in memory rather than a named file.
constexpr std::int32_t kMemoryModes = kWaveModeResource | kWaveModeMemory;

// Reads little-endian byte by byte, whatever the host byte order or the pointer's alignment.
std::uint16_t GetLE16(const char* p) noexcept {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t GetLE32(const char* p) noexcept {
  return std::uint32_t(GetLE16(p)) | (std::uint32_t(GetLE16(p + 2)) << 16);
}

void PutLE16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void PutLE32(std::string& out, std::uint32_t v) {
  PutLE16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  PutLE16(out, static_cast<std::uint16_t>(v >> 16));
}

// When the text holds no zero, find returns npos and the whole text is kept.
std::string UpToZero(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// Closes a handle that has not been handed on.
class THandleGuard {
public:
  // Holds a reference to the caller's handle. Code that swaps the handle out leaves nullptr
  // behind, and then the guard closes nothing.
  explicit THandleGuard(HMMIO& handle) : FHandle(handle) {}
  ~THandleGuard() {
    if (FHandle != nullptr) mmioClose(FHandle, 0);
    FHandle = nullptr;
  }
  THandleGuard(const THandleGuard&) = delete;
  THandleGuard& operator=(const THandleGuard&) = delete;

private:
  HMMIO& FHandle;
};

// Where "RESOURCE://" begins in name (compared without regard to case), or npos.
std::size_t FindResourcePrefix(const std::string& name) {
  for (std::size_t i = 0; i + kResourcePrefix.size() <= name.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < kResourcePrefix.size() && match; ++k) {
      char c = name[i + k];
      // Only ASCII lower-case letters are folded, which is enough because the prefix is all upper
      // case.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      match = c == kResourcePrefix[k];
    }
    if (match) return i;
  }
  return std::string::npos;
}

std::int32_t EffectiveMode(std::int32_t mode, const std::string& name) {
  // An explicit memory or resource mode is left as it is. Otherwise a name containing the prefix
  // is read as a resource.
  if ((mode & kMemoryModes) == 0 && FindResourcePrefix(name) != std::string::npos) mode |= kWaveModeResource;
  return mode;
}

std::string ResourcePath(const std::string& name) {
  const std::size_t prefix = FindResourcePrefix(name);
  const std::string bare = prefix == std::string::npos ? name : name.substr(prefix + kResourcePrefix.size());
  return ":/waves/" + UpperCase(bare) + ".wav";
}

HMMIO OpenMemoryBlock(const char* block, std::int64_t size) {
  // The size must be at least 1 and fit the LONG field cchBuffer.
  if (block == nullptr || size < 1 || size > std::numeric_limits<LONG>::max()) return nullptr;
  MMIOINFO info;
  info.fccIOProc = FOURCC_MEM;
  // Opened read-only: the block is never written.
  info.pchBuffer = const_cast<char*>(block);
  info.cchBuffer = static_cast<LONG>(size);
  return mmioOpen(nullptr, &info, MMIO_READ);
}

HMMIO OpenSource(TKoWaveResource& resource, std::int32_t mode, const std::string& name,
                 const MMIOINFO* memoryInfo) {
  // Memory mode reads the caller's block again each time, so that block must stay alive while the
  // handle is in use.
  if (mode & kWaveModeMemory) {
    if (memoryInfo == nullptr) return nullptr;
    return OpenMemoryBlock(memoryInfo->pchBuffer, memoryInfo->cchBuffer);
  }
  if (mode & kWaveModeResource) {
    std::optional<std::string> bytes = LoadResourceData(ResourcePath(name));
    if (!bytes) return nullptr;
    // The loaded bytes are kept in resource, which the caller holds, because the memory handle
    // reads straight from them and they must outlive it.
    resource = std::make_unique<std::string>(std::move(*bytes));
    return OpenMemoryBlock(resource->data(), static_cast<std::int64_t>(resource->size()));
  }
  if (name.empty()) return nullptr;
  // Read-only, so that files on read-only media and without write permission open.
  const DWORD buffering = (mode & kWaveModeHandle) ? 0 : MMIO_ALLOCBUF;
  return mmioOpen(name.c_str(), nullptr, MMIO_READ | buffering);
}

// ---- reading ---------------------------------------------------------------

// What the walk over the chunks found.
struct TWaveScan {
  // The walk fills these fields chunk by chunk. DataEnd is the header start of the first chunk
  // after "data". FormatBytes holds the raw "fmt " bytes, converted later by BuildFormat.
  HMMIO Handle = nullptr;
  MMCKINFO Riff;
  std::int64_t FileSize = 0;
  bool HaveFormat = false;
  bool HaveData = false;
  bool HaveFact = false;
  bool HaveInfo = false;
  bool DataEndFound = false;
  std::string FormatBytes;
  MMCKINFO Data;
  std::int64_t DataDeclaredSize = 0;
  std::int64_t DataEnd = 0;
  TKoInfoList Info;
  TKoDispList Disp;
};

bool ReadExactly(HMMIO handle, std::string& out, std::int64_t count) {
  // The resize may throw std::bad_alloc, which the callers turn into a no-memory code. A short
  // read fails, and a zero count succeeds without reading.
  out.resize(static_cast<std::size_t>(count));
  return count == 0 || mmioRead(handle, out.data(), static_cast<LONG>(count)) == count;
}

void InitInfoEntries(TKoInfoList& list) {
  list.Entries.clear();
  list.Entries.resize(InfoIds.size());
  // One entry per InfoIds row, each knowing its row, so later code can index Entries by InfoIndex.
  for (std::size_t i = 0; i < InfoIds.size(); ++i) list.Entries[i].Index = static_cast<std::int32_t>(i);
}

// Sub-chunks of id, size, text (padded to even); each is bounded by the data
// present, and the text ends at its first zero. The first text of an id wins.
void ParseInfo(TKoInfoList& list) {
  const auto size = static_cast<std::int64_t>(list.Data.size());
  std::int64_t pos = 0;
  // A sub-chunk is parsed only when its 8-byte header is present.
  while (pos + 8 <= size) {
    const char* header = list.Data.data() + pos;
    const FOURCC id = GetLE32(header);
    const std::int64_t declared = GetLE32(header + 4);
    // Text past the end of the list is cut off. With 20 bytes of data and a declared size of 100
    // at position 0, 12 bytes are read, and position 108 then ends the loop.
    const std::int64_t length = std::min(declared, size - pos - 8);
    const std::string_view text(header + 8, static_cast<std::size_t>(length));
    const std::int32_t index = InfoIndex(id);
    // A first text of length zero does not block a later text with the same id.
    if (index >= 0 && list.Entries[index].TextLength == 0) {
      list.Entries[index].TextOffset = static_cast<std::size_t>(pos + 8);
      list.Entries[index].TextLength = std::min(text.find('\0'), text.size());
    }
    // The step uses the declared size plus a pad byte when it is odd, so a declared 5 moves on by
    // 14 bytes.
    pos += 8 + declared + (declared & 1);
  }
}

std::int32_t ReadInfoChunk(TWaveScan& scan, const MMCKINFO& ck) {
  // Only the first INFO list is read; later ones are skipped.
  if (scan.HaveInfo) return kWaveNoError;
  scan.HaveInfo = true;
  // The size of a LIST chunk includes its 4-byte type, which the descend has already read.
  const std::int64_t length = std::max<std::int64_t>(std::int64_t(ck.cksize) - 4, 0);
  std::string body;
  try {
    if (!ReadExactly(scan.Handle, body, length)) return kWaveListIOError;
    scan.Info.Data.assign(body.begin(), body.end());
  } catch (const std::bad_alloc&) {
    return kWaveListNoMemory;
  }
  ParseInfo(scan.Info);
  return kWaveNoError;
}

std::int32_t ReadDispChunk(TWaveScan& scan, const MMCKINFO& ck) {
  // Too short to hold its clipboard format: not a display chunk.
  if (ck.cksize < 4) return kWaveNoError;
  try {
    std::string format;
    TKoDispEntry entry;
    // The first 4 bytes hold the clipboard format; the rest of the chunk is the entry's data.
    if (!ReadExactly(scan.Handle, format, 4) || !ReadExactly(scan.Handle, entry.Data, ck.cksize - 4))
      return kWaveListIOError;
    entry.Format = GetLE32(format.data());
    scan.Disp.Entries.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return kWaveListNoMemory;
  }
  return kWaveNoError;
}

std::int32_t ReadFormatChunk(TWaveScan& scan, const MMCKINFO& ck) {
  // A chunk shorter than the 16 fixed fields makes the whole file bad.
  if (ck.cksize < kMinFormatChunk) return kWaveBadFile;
  scan.HaveFormat = true;
  const std::int64_t length = std::min<std::int64_t>(ck.cksize, kMaxFormatBytes);
  try {
    if (!ReadExactly(scan.Handle, scan.FormatBytes, length)) return kWaveBadFile;
  } catch (const std::bad_alloc&) {
    return kWaveNoMemory;
  }
  return kWaveNoError;
}

// Handles one chunk of the walk; stop ends the walk.
std::int32_t ReadChunk(TWaveScan& scan, const MMCKINFO& ck, std::int64_t declaredSize, bool& stop) {
  switch (ck.ckid) {
    // LIST chunks of other types are skipped without being read.
    case FOURCC_LIST: return ck.fccType == kListInfo ? ReadInfoChunk(scan, ck) : kWaveNoError;
    case kChunkDisp: return ReadDispChunk(scan, ck);
    case kChunkFormat:
      // A second "fmt " chunk ends the walk, and the first one found is used.
      if (scan.HaveFormat) {
        stop = true;
        return kWaveNoError;
      }
      return ReadFormatChunk(scan, ck);
    case kChunkData:
      // A second "data" chunk ends the walk. The size stored is the declared one, before
      // WalkChunks cuts it.
      if (scan.HaveData) {
        stop = true;
      } else {
        scan.HaveData = true;
        scan.Data = ck;
        scan.DataDeclaredSize = declaredSize;
      }
      return kWaveNoError;
    case kChunkFact:
      // Its sample count is replaced by the one measured, so only its presence matters.
      stop = scan.HaveFact;
      scan.HaveFact = true;
      return kWaveNoError;
    default: return kWaveNoError;
  }
}

std::int32_t WalkChunks(TWaveScan& scan) {
  const std::int64_t riffEnd = std::int64_t(scan.Riff.dwDataOffset) + scan.Riff.cksize;
  for (;;) {
    MMCKINFO ck;
    // A failed descend means no further chunk, and the walk ends without error.
    if (mmioDescend(scan.Handle, &ck, &scan.Riff, 0) != MMSYSERR_NOERROR) return kWaveNoError;
    const std::int64_t start = ck.dwDataOffset;
    const std::int64_t declaredSize = ck.cksize;
    // Where this chunk starts is known even when its size is not to be trusted.
    if (scan.HaveData && !scan.DataEndFound) {
      // dwDataOffset is past the 8-byte chunk header, so subtracting 8 gives where the chunk
      // following "data" begins.
      scan.DataEnd = start - 8;
      scan.DataEndFound = true;
    }
    // The chunk claims to run past the end of RIFF. With format and data already found, the walk
    // stops there. Otherwise the chunk's size is cut to what the file holds, so its read stays
    // inside the file.
    if (start + declaredSize > riffEnd) {
      if (scan.HaveFormat && scan.HaveData) return kWaveNoError;
      ck.cksize = static_cast<DWORD>(std::min(declaredSize, scan.FileSize - start));
    }
    bool stop = false;
    const std::int32_t result = ReadChunk(scan, ck, declaredSize, stop);
    if (result != kWaveNoError) return result;
    // A failed ascend also ends the walk quietly, keeping whatever was found.
    if (stop || mmioAscend(scan.Handle, &ck, 0) != MMSYSERR_NOERROR) return kWaveNoError;
  }
}

// The format chunk as a record of at least 18 bytes, checked so that no
// conversion divides by 0: PCM gets its block alignment and byte rate from
// its channels, bits and rate; other formats must state theirs.
std::int32_t BuildFormat(const std::string& bytes, TWaveFormatPtr& format, std::int32_t& formatSize) {
  const char* b = bytes.data();
  WAVEFORMATEX f;
  f.wFormatTag = GetLE16(b);
  f.nChannels = GetLE16(b + 2);
  f.nSamplesPerSec = GetLE32(b + 4);
  f.nAvgBytesPerSec = GetLE32(b + 8);
  f.nBlockAlign = GetLE16(b + 12);
  f.wBitsPerSample = GetLE16(b + 14);
  const auto size = std::max<std::int64_t>(static_cast<std::int64_t>(bytes.size()), kWaveFormatExSize);
  // A 16- or 17-byte chunk leaves no room for cbSize. The clamp below then forces cbSize to 0,
  // because size minus the header size is 0.
  if (static_cast<std::int64_t>(bytes.size()) >= kWaveFormatExSize) f.cbSize = GetLE16(b + 16);
  // cbSize never claims more extra bytes than the chunk holds.
  f.cbSize = static_cast<WORD>(std::min<std::int64_t>(f.cbSize, size - kWaveFormatExSize));
  if (f.wFormatTag == WAVE_FORMAT_PCM) {
    // The stated block alignment and byte rate of a PCM record are replaced. For 2 channels, 16
    // bits and 44100 Hz they become 4 and 176400.
    const std::int64_t align = std::int64_t(f.nChannels) * f.wBitsPerSample / 8;
    const std::int64_t rate = align * f.nSamplesPerSec;
    // The computed values must be non-zero and fit their WORD and DWORD fields.
    if (align == 0 || align > 0xFFFF || rate == 0 || rate > 0xFFFFFFFFLL) return kWaveBadFile;
    f.nBlockAlign = static_cast<WORD>(align);
    f.nAvgBytesPerSec = static_cast<DWORD>(rate);
  } else if (f.nBlockAlign == 0 || f.nAvgBytesPerSec == 0 || f.nSamplesPerSec == 0) {
    return kWaveBadFile;
  }
  auto* block = static_cast<WAVEFORMATEX*>(KoUtils::GlobalAllocMem(static_cast<std::size_t>(size)));
  std::memcpy(block, &f, kWaveFormatExSize);
  // Extra bytes are copied only when the chunk held more than the fixed header.
  if (size > kWaveFormatExSize && static_cast<std::int64_t>(bytes.size()) > kWaveFormatExSize)
    std::memcpy(reinterpret_cast<char*>(block) + kWaveFormatExSize, b + kWaveFormatExSize,
                bytes.size() - kWaveFormatExSize);
  format.reset(block);
  formatSize = static_cast<std::int32_t>(size);
  return kWaveNoError;
}

// The data ends where the next chunk begins. When no chunk follows, it ends
// with the file, unless both the "RIFF" and the "data" chunk say they end
// sooner (bytes appended after the wave are no audio). A pad byte after
// odd-sized data is no audio either.
std::int64_t DataEnd(const TWaveScan& scan) {
  const std::int64_t offset = scan.Data.dwDataOffset;
  const std::int64_t declaredEnd = offset + scan.DataDeclaredSize;
  const std::int64_t riffEnd = std::int64_t(scan.Riff.dwDataOffset) + scan.Riff.cksize;
  // With no chunk after "data", the later of the RIFF end and the declared data end is used,
  // capped at the file size. A 1000-byte file whose RIFF ends at 900 and whose data ends at 950
  // gives 950.
  std::int64_t end =
      scan.DataEndFound ? scan.DataEnd : std::min(scan.FileSize, std::max(riffEnd, declaredEnd));
  // With data at offset 44 and an odd declared size of 101, an end of 146 takes in the pad byte
  // and is cut back to 145.
  if ((scan.DataDeclaredSize & 1) && end == declaredEnd + 1) end = declaredEnd;
  return std::max(end, offset);
}

std::int32_t BuildRecord(TWaveScan& scan, std::int32_t mode, const std::string& name,
                         const MMIOINFO* memoryInfo, PKoWaveFileInfo& record) {
  auto r = std::make_unique<TKoWaveFileInfo>();
  // In info-only mode a file without a format still gets a record, with no format and no data
  // length.
  if (scan.HaveFormat) {
    const std::int32_t result = BuildFormat(scan.FormatBytes, r->Format, r->FormatSize);
    if (result != kWaveNoError) return result;
  }
  r->Mode = mode;
  r->RiffChunk = scan.Riff;
  r->FileSize = scan.FileSize;
  r->FileName = name;
  if (memoryInfo != nullptr) r->MemoryInfo = *memoryInfo;
  r->InfoList = std::move(scan.Info);
  r->DispList = std::move(scan.Disp);
  // A format without a "data" chunk is an empty wave; its header is never audio.
  r->DataOffset = std::int64_t(scan.Riff.dwDataOffset) + scan.Riff.cksize;
  if (scan.HaveData && r->Format) {
    r->DataChunk = scan.Data;
    r->DataOffset = scan.Data.dwDataOffset;
    const std::int64_t align = r->Format->nBlockAlign;
    // BuildFormat guarantees a non-zero block alignment. The length is rounded down to whole
    // blocks, so 1003 bytes with alignment 4 give 1000.
    r->DataLength = (DataEnd(scan) - r->DataOffset) / align * align;
  }
  r->TotalSamples = FileBytesToSamples(r.get(), r->DataLength);
  r->PlayEnd = r->TotalSamples;
  // The caller owns the record from here and frees it with FreeWaveRecord.
  record = r.release();
  return kWaveNoError;
}

std::int32_t ReadWaveInfoChecked(PKoWaveFileInfo& record, const std::string& name, FOURCC formType,
                                 std::int32_t mode, const MMIOINFO* memoryInfo) {
  TWaveScan scan;
  TKoWaveResource resource;
  std::int32_t result = OpenRIFF(scan.Handle, scan.Riff, resource, mode, formType, name, memoryInfo);
  if (result != kWaveNoError) return result;
  // The guard closes the reading handle on every return, and the local resource is released with
  // it. The record starts closed.
  THandleGuard guard(scan.Handle);
  const LONG fileSize = mmioSeek(scan.Handle, 0, SEEK_END);
  // After the size is measured at the end, the position moves back past the 4-byte form type, so
  // the walk descends into the first sub-chunk.
  if (fileSize < 0 || mmioSeek(scan.Handle, static_cast<LONG>(scan.Riff.dwDataOffset) + 4, SEEK_SET) < 0)
    return kWaveBadFile;
  scan.FileSize = fileSize;
  // A RIFF chunk claiming more than the file holds is cut to the file's end before its sub-chunks
  // are checked against it.
  if (std::int64_t(scan.Riff.dwDataOffset) + scan.Riff.cksize > scan.FileSize)
    scan.Riff.cksize = static_cast<DWORD>(scan.FileSize - scan.Riff.dwDataOffset);
  InitInfoEntries(scan.Info);
  result = WalkChunks(scan);
  if (result != kWaveNoError) return result;
  // Without a format the file is refused, except in info-only mode.
  if (!scan.HaveFormat && (mode & kWaveModeInfoOnly) == 0) return kWaveNoFormat;
  return BuildRecord(scan, mode, name, memoryInfo, record);
}

// ---- writing ---------------------------------------------------------------

bool WriteBytes(HMMIO handle, const std::string& bytes) {
  // Writing nothing counts as success.
  return bytes.empty() ||
         mmioWrite(handle, bytes.data(), static_cast<LONG>(bytes.size())) == static_cast<LONG>(bytes.size());
}

bool WriteChunk(HMMIO handle, FOURCC id, const std::string& bytes) {
  MMCKINFO ck;
  ck.ckid = id;
  ck.cksize = static_cast<DWORD>(bytes.size());
  // The size set up front only describes the chunk. mmioAscend corrects it if the data written
  // differs and adds the pad byte after odd-sized data.
  return mmioCreateChunk(handle, &ck, 0) == MMSYSERR_NOERROR && WriteBytes(handle, bytes) &&
         mmioAscend(handle, &ck, 0) == MMSYSERR_NOERROR;
}

// The format as stored: the 18 header bytes field by field, then the extra bytes.
std::string FormatChunkBytes(const TKoWaveFileInfo& record) {
  const WAVEFORMATEX& f = *record.Format;
  std::string out;
  PutLE16(out, f.wFormatTag);
  PutLE16(out, f.nChannels);
  PutLE32(out, f.nSamplesPerSec);
  PutLE32(out, f.nAvgBytesPerSec);
  PutLE16(out, f.nBlockAlign);
  PutLE16(out, f.wBitsPerSample);
  // PCM records are stored with cbSize 0, whatever the record holds.
  PutLE16(out, f.wFormatTag == WAVE_FORMAT_PCM ? 0 : f.cbSize);
  // Extra bytes are limited to the smaller of what the format claims and what the record actually
  // holds.
  const std::int32_t size = std::min(WaveFormatSize(&f), record.FormatSize);
  if (size > kWaveFormatExSize)
    out.append(reinterpret_cast<const char*>(record.Format.get()) + kWaveFormatExSize,
               static_cast<std::size_t>(size - kWaveFormatExSize));
  return out;
}

// The text of an entry in its 8-bit form: the file's bytes while unchanged.
std::string InfoEntryBytes(const TKoInfoList& list, const TKoInfoEntry& entry) {
  switch (entry.State) {
    // A changed text is stored in Windows-1252, cut at its first zero.
    case lsChanged: return UpToZero(Utf8ToWin1252(entry.Replacement));
    case lsRemoved: return std::string();
    default:
      // An offset outside the list's bytes, and the default empty entry, both give empty text,
      // which is not written.
      if (entry.TextOffset + entry.TextLength > list.Data.size()) return std::string();
      return std::string(list.Data.data() + entry.TextOffset, entry.TextLength);
  }
}

const std::string* DispEntryData(const TKoDispEntry& entry) {
  switch (entry.State) {
    case lsChanged: return &entry.Replacement;
    // nullptr for a removed entry; the callers skip it or report no data.
    case lsRemoved: return nullptr;
    default: return &entry.Data;
  }
}

bool WriteInfoList(HMMIO handle, const TKoInfoList& list) {
  std::vector<std::pair<FOURCC, std::string>> texts;
  for (const TKoInfoEntry& entry : list.Entries) {
    std::string text = InfoEntryBytes(list, entry);
    if (!text.empty()) texts.emplace_back(InfoIds[entry.Index].Id, std::move(text));
  }
  // Collecting the texts first means a list with nothing to write creates no LIST chunk at all.
  if (texts.empty()) return true;
  MMCKINFO info;
  info.fccType = kListInfo;
  if (mmioCreateChunk(handle, &info, MMIO_CREATELIST) != MMSYSERR_NOERROR) return false;
  for (auto& [id, text] : texts)
    if (!WriteChunk(handle, id, text + '\0')) return false;
  return mmioAscend(handle, &info, 0) == MMSYSERR_NOERROR;
}

bool WriteDispList(HMMIO handle, const TKoDispList& list) {
  for (const TKoDispEntry& entry : list.Entries) {
    const std::string* data = DispEntryData(entry);
    // Only text and DIB entries are written. Entries of other formats, even ones read from the
    // file, are left out, as are removed and empty ones.
    if ((entry.Format != kDispText && entry.Format != kDispDIB) || data == nullptr || data->empty()) continue;
    std::string bytes;
    PutLE32(bytes, entry.Format);
    // A DIB goes back as the bytes it holds: they are bounded by what was read
    // or given, where the sizes in its header may claim more or less.
    bytes += entry.Format == kDispText ? UpToZero(*data) + '\0' : *data;
    if (!WriteChunk(handle, kChunkDisp, bytes)) return false;
  }
  return true;
}

// Closes the "data" chunk, adds "fact" and the lists, and closes "RIFF".
std::int32_t FinishWrittenFile(TKoWaveFileInfo& r) {
  // The written samples are flushed before any chunk is closed.
  if (mmioFlush(r.Handle, 0) != MMSYSERR_NOERROR) return kWaveBadFile;
  // Marking both chunks dirty makes mmioAscend write back their real sizes.
  r.RiffChunk.dwFlags |= MMIO_DIRTY;
  r.DataChunk.dwFlags |= MMIO_DIRTY;
  std::string fact;
  // The sample count is capped at the largest 32-bit value.
  PutLE32(fact, static_cast<std::uint32_t>(std::min<std::int64_t>(r.TotalSamples, 0xFFFFFFFFLL)));
  // The position moves to the end of the data before "data" is closed. The chunk then covers
  // DataLength even after SeekWave moved back.
  if (mmioSeek(r.Handle, static_cast<LONG>(r.DataOffset + r.DataLength), SEEK_SET) < 0 ||
      mmioAscend(r.Handle, &r.DataChunk, 0) != MMSYSERR_NOERROR || !WriteChunk(r.Handle, kChunkFact, fact))
    return kWaveBadFile;
  // After data come fact, then the DISP chunks, then the INFO list, and only then is RIFF closed.
  if (!WriteDispList(r.Handle, r.DispList) || !WriteInfoList(r.Handle, r.InfoList)) return kWaveListIOError;
  if (mmioAscend(r.Handle, &r.RiffChunk, 0) != MMSYSERR_NOERROR) return kWaveBadFile;
  // A failed seek gives FileSize 0 rather than a negative size.
  r.FileSize = std::max<LONG>(mmioSeek(r.Handle, 0, SEEK_END), 0);
  r.PlayEnd = r.TotalSamples;
  return kWaveNoError;
}

std::int32_t CreateWaveFileChecked(TKoWaveFileInfo& r, const std::string& name) {
  HMMIO handle = mmioOpen(name.c_str(), nullptr, MMIO_CREATE | MMIO_ALLOCBUF | MMIO_READWRITE);
  if (handle == nullptr) return kWaveBadFile;
  MMCKINFO riff;
  riff.fccType = kFormWave;
  MMCKINFO format;
  format.ckid = kChunkFormat;
  MMCKINFO data;
  data.ckid = kChunkData;
  // "data" is created and left open, so WriteWave appends samples to it. The data chunk comes back
  // from mmioCreateChunk marked dirty, and WriteWave and CloseWaveFile test that mark to know the
  // record is being written.
  const bool written = mmioCreateChunk(handle, &riff, MMIO_CREATERIFF) == MMSYSERR_NOERROR &&
                       mmioCreateChunk(handle, &format, 0) == MMSYSERR_NOERROR &&
                       WriteBytes(handle, FormatChunkBytes(r)) &&
                       mmioAscend(handle, &format, 0) == MMSYSERR_NOERROR &&
                       mmioCreateChunk(handle, &data, 0) == MMSYSERR_NOERROR;
  if (!written) {
    mmioClose(handle, 0);
    // Any failed step closes and deletes the partial file, and the record is left unchanged.
    DeleteFile(name);
    return kWaveBadFile;
  }
  r.Mode = kWaveModeFile;
  r.Handle = handle;
  r.RiffChunk = riff;
  r.DataChunk = data;
  r.DataOffset = data.dwDataOffset;
  r.FileSize = r.DataOffset;
  // A new file starts empty, with all positions at zero.
  r.DataLength = r.TotalSamples = r.PlayStart = r.PlayEnd = r.Position = r.BytePosition = 0;
  r.FileName = name;
  r.Resource.reset();
  return kWaveNoError;
}

std::int32_t SetCurrentPosition(TKoWaveFileInfo& r) {
  const std::int64_t target = r.DataOffset + r.BytePosition;
  // mmioSeek takes a LONG, so a larger position is refused rather than cut.
  if (target > std::numeric_limits<LONG>::max()) return kWaveBadFile;
  return mmioSeek(r.Handle, static_cast<LONG>(target), SEEK_SET) < 0 ? kWaveBadFile : kWaveNoError;
}

TKoDispEntry* FindDispEntry(TKoDispList& list, std::uint32_t format) {
  for (TKoDispEntry& entry : list.Entries)
    if (entry.Format == format) return &entry;
  return nullptr;
}

bool ProbeWaveFile(const std::string& fileName) {
  HMMIO handle = nullptr;
  MMCKINFO chunk;
  TKoWaveResource resource;
  // A name containing the resource prefix is probed as a resource.
  if (OpenRIFF(handle, chunk, resource, kWaveModeFile, kFormWave, fileName) != kWaveNoError) return false;
  mmioClose(handle, 0);
  return true;
}

// The probe is installed during static initialisation.
[[maybe_unused]] const bool gProbeInstalled = (SetWaveFileProbe(&ProbeWaveFile), true);

} // namespace

std::int32_t OpenRIFF(HMMIO& handle, MMCKINFO& chunk, TKoWaveResource& resource, std::int32_t mode,
                      FOURCC formType, const std::string& name, const MMIOINFO* memoryInfo) {
  // Both outputs are cleared first, so the caller gets nullptr and no resource on every failure.
  handle = nullptr;
  resource.reset();
  try {
    HMMIO opened = OpenSource(resource, EffectiveMode(mode, name), name, memoryInfo);
    THandleGuard guard(opened);
    MMCKINFO riff;
    if (opened != nullptr && mmioDescend(opened, &riff, nullptr, 0) == MMSYSERR_NOERROR &&
        riff.ckid == FOURCC_RIFF && riff.fccType == formType) {
      chunk = riff;
      // The swap hands the open handle to the caller and leaves the guard holding nullptr, so only
      // a failed open is closed here.
      std::swap(handle, opened);
      return kWaveNoError;
    }
  } catch (const std::bad_alloc&) {
  } catch (const Exception&) {
  }
  // Allocation failures and library exceptions become the same bad-file result as a wrong header.
  resource.reset();
  return kWaveBadFile;
}

std::int32_t ReadWaveInfo(PKoWaveFileInfo& record, const std::string& name, FOURCC formType,
                          std::int32_t mode, const MMIOINFO* memoryInfo) {
  record = nullptr;
  try {
    // record stays nullptr unless the read succeeds. Exceptions become result codes here.
    return ReadWaveInfoChecked(record, name, formType, EffectiveMode(mode, name), memoryInfo);
  } catch (const std::bad_alloc&) {
    return kWaveNoMemory;
  } catch (const EOutOfMemory&) {
    return kWaveNoMemory;
  } catch (const Exception&) {
    return kWaveBadFile;
  }
}

std::int32_t OpenWaveMemory(PKoWaveFileInfo& record, const void* memory, std::int64_t size) {
  record = nullptr;
  if (memory == nullptr || size < 1 || size > std::numeric_limits<LONG>::max()) return kWaveBadFile;
  MMIOINFO info;
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = const_cast<char*>(static_cast<const char*>(memory));
  info.cchBuffer = static_cast<LONG>(size);
  // The record keeps the block's address for ReopenWave, so the block must outlive the record.
  return ReadWaveInfo(record, std::string(), kFormWave, kWaveModeMemory, &info);
}

std::int32_t NewWaveRecord(PKoWaveFileInfo& record, const WAVEFORMATEX* format, std::size_t formatBytes) {
  record = nullptr;
  if (format == nullptr || formatBytes == 0) return kWaveNoRecord;
  WAVEFORMATEX header;
  // At most the fixed header is copied into the local record, only to check its fields.
  std::memcpy(&header, format, std::min<std::size_t>(formatBytes, kWaveFormatExSize));
  // A zero rate, byte rate or block alignment would make the sample and byte conversions divide by
  // zero.
  if (header.nSamplesPerSec == 0 || header.nAvgBytesPerSec == 0 || header.nBlockAlign == 0)
    return kWaveNoRecord;
  try {
    auto r = std::make_unique<TKoWaveFileInfo>();
    // The record has a format and an empty info list, but no handle until CreateWaveFile.
    r->Format.reset(CopyWaveFormat(format, formatBytes));
    r->FormatSize = WaveFormatSize(r->Format.get());
    InitInfoEntries(r->InfoList);
    record = r.release();
    return kWaveNoError;
  } catch (const std::bad_alloc&) {
    return kWaveNoMemory;
  } catch (const Exception&) {
    return kWaveNoMemory;
  }
}

std::int32_t CreateWaveFile(PKoWaveFileInfo record, const std::string& name) {
  if (record == nullptr) return kWaveNoRecord;
  // A record that is already open, or has no format, cannot become a new file.
  if (record->Handle != nullptr || !record->Format || name.empty()) return kWaveBadFile;
  try {
    return CreateWaveFileChecked(*record, name);
  } catch (const std::bad_alloc&) {
    return kWaveBadFile;
  }
}

std::int32_t SetIOBuffer(PKoWaveFileInfo record, std::int32_t size) {
  if (record == nullptr) return kWaveNoRecord;
  if (record->Handle == nullptr || size < 0) return kWaveNoFormat;
  // Memory, resource and handle modes keep their buffering, and the call counts as success.
  if (record->Mode & (kMemoryModes | kWaveModeHandle)) return kWaveNoError;
  return mmioSetBuffer(record->Handle, nullptr, size, 0) == MMSYSERR_NOERROR ? kWaveNoError : kWaveBadFile;
}

std::int32_t ReopenWave(PKoWaveFileInfo record) {
  if (record == nullptr) return kWaveNoRecord;
  // An open record is not reopened; either way the position is restored from BytePosition.
  if (record->Handle == nullptr) {
    if (!record->Format) return kWaveNoFormat;
    // Only memory mode passes the saved block. Other modes reopen by name.
    const MMIOINFO* memoryInfo = (record->Mode & kWaveModeMemory) ? &record->MemoryInfo : nullptr;
    MMCKINFO riff;
    const std::int32_t result = OpenRIFF(record->Handle, riff, record->Resource, record->Mode,
                                         record->RiffChunk.fccType, record->FileName, memoryInfo);
    if (result != kWaveNoError) return result;
  }
  return SetCurrentPosition(*record);
}

std::int32_t SeekWave(PKoWaveFileInfo record, std::int64_t sample) {
  if (record == nullptr) return kWaveNoRecord;
  try {
    // Seeks outside the range are clamped, so a request beyond the end goes to TotalSamples.
    record->Position = std::clamp<std::int64_t>(sample, 0, record->TotalSamples);
    // The byte position never passes DataLength, even when the sample-to-byte conversion rounds
    // up. A conversion that throws leaves Position already clamped but BytePosition as before.
    record->BytePosition = std::min(FileSamplesToBytes(record, record->Position), record->DataLength);
  } catch (const Exception&) {
    return kWaveBadFile;
  }
  // Without a handle the position is only stored; ReopenWave seeks to it later.
  return record->Handle == nullptr ? kWaveNoError : SetCurrentPosition(*record);
}

std::int32_t ReadWave(PKoWaveFileInfo record, std::int32_t bytes, void* buffer) {
  if (record == nullptr || record->Handle == nullptr || bytes < 0 || (buffer == nullptr && bytes > 0))
    return -1;
  // Reads stop at the end of the data, and 0 is returned there rather than an error.
  const std::int64_t wanted = std::min<std::int64_t>(bytes, record->DataLength - record->BytePosition);
  if (wanted <= 0) return 0;
  if (SetCurrentPosition(*record) != kWaveNoError) return -1;
  const LONG got = mmioRead(record->Handle, static_cast<char*>(buffer), static_cast<LONG>(wanted));
  if (got < 0) return -1;
  record->BytePosition += got;
  try {
    // A failed conversion keeps the old sample position while BytePosition has already moved on.
    record->Position = FileBytesToSamples(record, record->BytePosition);
  } catch (const Exception&) {
  }
  return got;
}

std::int32_t WriteWave(PKoWaveFileInfo record, const void* buffer, std::int32_t bytes) {
  // Writing needs a record created by CreateWaveFile and not yet closed, which its dirty data
  // chunk shows. Handle mode is refused.
  if (record == nullptr || record->Handle == nullptr || bytes < 1 || buffer == nullptr ||
      (record->Mode & kWaveModeHandle) || (record->DataChunk.dwFlags & MMIO_DIRTY) == 0)
    return -1;
  if (SetCurrentPosition(*record) != kWaveNoError) return -1;
  if (mmioWrite(record->Handle, static_cast<const char*>(buffer), bytes) != bytes) return -1;
  record->BytePosition += bytes;
  try {
    // Overwriting earlier data leaves the length alone. Writing past the end grows DataLength and
    // TotalSamples.
    if (record->BytePosition > record->DataLength) {
      record->DataLength = record->BytePosition;
      record->TotalSamples = FileBytesToSamples(record, record->DataLength);
    }
    record->Position = FileBytesToSamples(record, record->BytePosition);
  } catch (const Exception&) {
  }
  return bytes;
}

std::int32_t CloseWaveFile(PKoWaveFileInfo record) {
  if (record == nullptr) return kWaveNoRecord;
  std::int32_t result = kWaveNoError;
  if (record->Handle != nullptr) {
    // Only a record being written is finished. A record that was read is simply closed.
    if (record->DataChunk.dwFlags & MMIO_DIRTY) {
      try {
        result = FinishWrittenFile(*record);
      } catch (const std::bad_alloc&) {
        result = kWaveListNoMemory;
      }
    }
    // A close failure is reported only when finishing succeeded, so the first error wins.
    if (mmioClose(record->Handle, 0) != MMSYSERR_NOERROR && result == kWaveNoError) result = kWaveBadFile;
    record->Handle = nullptr;
  }
  // The record survives with its format and lists, positioned at the start, and can be reopened.
  record->Resource.reset();
  record->Position = record->BytePosition = 0;
  return result;
}

std::int32_t FreeWaveRecord(PKoWaveFileInfo& record) {
  if (record == nullptr) return kWaveNoRecord;
  const std::int32_t result = CloseWaveFile(record);
  delete record;
  // Nulling the caller's pointer guards against a later call with a freed record.
  record = nullptr;
  return result;
}

std::int64_t FileBytesToSamples(const TKoWaveFileInfo* record, std::int64_t bytes) {
  if (record == nullptr) return 0;
  return FileBytesToSamples(record->Format.get(), record->ExactByteRate, bytes);
}

std::int64_t FileSamplesToBytes(const TKoWaveFileInfo* record, std::int64_t samples) {
  if (record == nullptr) return 0;
  return FileSamplesToBytes(record->Format.get(), record->ExactByteRate, samples);
}

std::int32_t InfoIndex(FOURCC id) noexcept {
  for (std::size_t i = 0; i < InfoIds.size(); ++i)
    if (InfoIds[i].Id == id) return static_cast<std::int32_t>(i);
  return -1;
}

std::string GetInfoText(const TKoWaveFileInfo* record, FOURCC id) {
  const std::int32_t index = InfoIndex(id);
  // Unknown ids, and a list not built from InfoIds, give empty text.
  if (record == nullptr || index < 0 || static_cast<std::size_t>(index) >= record->InfoList.Entries.size())
    return std::string();
  const TKoInfoEntry& entry = record->InfoList.Entries[index];
  // A changed entry already holds UTF-8. Text from the file is converted from Windows-1252.
  return entry.State == lsChanged ? entry.Replacement
                                  : Win1252ToUtf8(InfoEntryBytes(record->InfoList, entry));
}

std::int32_t SetInfoText(PKoWaveFileInfo record, FOURCC id, const std::string& text) {
  if (record == nullptr) return kWaveNoRecord;
  const std::int32_t index = InfoIndex(id);
  if (index < 0) return kWaveListBadArgument;
  try {
    // A list not sized to InfoIds is rebuilt first, which drops its earlier edits, so indexing by
    // InfoIndex is valid.
    if (record->InfoList.Entries.size() != InfoIds.size()) InitInfoEntries(record->InfoList);
    TKoInfoEntry& entry = record->InfoList.Entries[index];
    entry.Replacement = text;
    // Empty text marks the entry removed, so it is not written.
    entry.State = text.empty() ? lsRemoved : lsChanged;
  } catch (const std::bad_alloc&) {
    return kWaveListNoMemory;
  }
  return kWaveNoError;
}

bool GetDispData(const TKoWaveFileInfo* record, std::uint32_t format, std::string& data) {
  data.clear();
  if (record == nullptr) return false;
  for (const TKoDispEntry& entry : record->DispList.Entries) {
    if (entry.Format != format) continue;
    const std::string* current = DispEntryData(entry);
    // Only the first entry of the format counts. If it is removed, no data is reported, even when
    // a later entry has the same format.
    if (current == nullptr) return false;
    data = *current;
    return true;
  }
  return false;
}

std::int32_t SetDispData(PKoWaveFileInfo record, std::uint32_t format, const std::string& data) {
  if (record == nullptr) return kWaveNoRecord;
  try {
    TKoDispEntry* entry = FindDispEntry(record->DispList, format);
    if (entry == nullptr) {
      // Empty data for a format not present adds nothing. Empty data for an existing entry marks
      // it removed.
      if (data.empty()) return kWaveNoError;
      entry = &record->DispList.Entries.emplace_back();
      entry->Format = format;
    }
    entry->Replacement = data;
    entry->State = data.empty() ? lsRemoved : lsChanged;
  } catch (const std::bad_alloc&) {
    return kWaveListNoMemory;
  }
  return kWaveNoError;
}

std::string GetDispText(const TKoWaveFileInfo* record) {
  std::string data;
  if (!GetDispData(record, kDispText, data)) return std::string();
  // The stored bytes are cut at their first zero and converted from Windows-1252 to UTF-8.
  return Win1252ToUtf8(UpToZero(data));
}

std::int32_t SetDispText(PKoWaveFileInfo record, const std::string& text) {
  try {
    // The text is stored as Windows-1252 up to its first zero, so text that becomes empty removes
    // the entry.
    return SetDispData(record, kDispText, UpToZero(Utf8ToWin1252(text)));
  } catch (const std::bad_alloc&) {
    return kWaveListNoMemory;
  }
}

} // namespace KoWaveIO
