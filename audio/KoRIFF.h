#pragma once
// RIFF WAVE data in files, memory blocks and program resources: opening,
// measuring and parsing it into a file record, reading and writing its
// audio data, and keeping its "LIST"/"INFO" texts and "DISP" chunks.
//
// Every operation answers a result code (kWaveNoError = 0 on success) and
// raises nothing. A record is used by one thread at a time.
//
// Program resources: a name "RESOURCE://NAME" (any case, anywhere in the
// name) or a read in kWaveModeResource names the wave data compiled into
// the program as ":/waves/NAME.wav", with NAME upper-cased, since resource
// names are not case-sensitive.

#include "audio/KoWaveIO.h"
#include "platform/mm/MMIO.h"
#include "platform/mm/MMSystem.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Result codes.
inline constexpr std::int32_t kWaveNoError = 0;
inline constexpr std::int32_t kWaveListBadArgument = 2;
inline constexpr std::int32_t kWaveListIOError = 3;
inline constexpr std::int32_t kWaveListNoMemory = 4;
// No "fmt " chunk; or no open handle (or a negative size) for a buffer change.
inline constexpr std::int32_t kWaveNoFormat = 101;
inline constexpr std::int32_t kWaveNoRecord = 104;
// Not a RIFF file of the requested form, an unusable format, a missing
// resource, or an I/O failure.
inline constexpr std::int32_t kWaveBadFile = 106;
inline constexpr std::int32_t kWaveNoMemory = 107;

// Open modes (flags). 0 is a named file.
inline constexpr std::int32_t kWaveModeFile = 0;
inline constexpr std::int32_t kWaveModeResource = 2;
inline constexpr std::int32_t kWaveModeMemory = 4;
// A file without a "fmt " chunk still gives a record, holding only the lists.
inline constexpr std::int32_t kWaveModeInfoOnly = 8;
// A named file read unbuffered; such a record is never written.
inline constexpr std::int32_t kWaveModeHandle = 16;

// Clipboard formats of "DISP" chunks that are written back.
inline constexpr std::uint32_t kDispText = 1;
inline constexpr std::uint32_t kDispDIB = 8;

inline constexpr FOURCC kFormWave = mmioFOURCC('W', 'A', 'V', 'E');

enum TKoListState : std::uint8_t { lsFromFile, lsChanged, lsRemoved };

// One row of the table of known INFO ids.
struct TKoInfoId {
  FOURCC Id;
  const char* Name;
  const char* Description;
};

struct TKoInfoEntry {
  std::int32_t Index = 0; // row in KoWaveIO::InfoIds
  TKoListState State = lsFromFile;
  // The text found in the file: a stretch of the list's Data, in Windows-1252.
  std::size_t TextOffset = 0;
  std::size_t TextLength = 0;
  std::string Replacement; // UTF-8
};

struct TKoInfoList {
  std::vector<char> Data; // the body of the "INFO" list as read
  // One entry per known id, in table order.
  std::vector<TKoInfoEntry> Entries;
};

struct TKoDispEntry {
  std::uint32_t Format = 0; // clipboard format
  TKoListState State = lsFromFile;
  std::string Data;        // as read from the file
  std::string Replacement; // set by the program
};

struct TKoDispList {
  std::vector<TKoDispEntry> Entries;
};

// The bytes of a program resource while a record reads from them.
using TKoWaveResource = std::unique_ptr<std::string>;

// One open or measured wave. Positions and lengths are in bytes of the file
// unless they say samples.
struct TKoWaveFileInfo {
  std::int32_t Mode = kWaveModeFile;
  HMMIO Handle = nullptr;
  MMCKINFO RiffChunk;
  MMCKINFO DataChunk;
  std::int64_t FileSize = 0;
  std::int64_t DataLength = 0;
  std::int64_t DataOffset = 0; // file position of the first data byte
  std::int64_t TotalSamples = 0;
  std::int64_t PlayStart = 0;    // samples
  std::int64_t PlayEnd = 0;      // samples
  std::int64_t Position = 0;     // samples
  std::int64_t BytePosition = 0; // within the data
  std::string FileName;
  MMIOINFO MemoryInfo; // the memory block described, for kWaveModeMemory
  TKoInfoList InfoList;
  TKoDispList DispList;
  double ExactByteRate = 0.0; // 0 unless set
  TKoWaveResource Resource;
  TWaveFormatPtr Format;       // WAVEFORMATEX plus its extra bytes
  std::int32_t FormatSize = 0; // bytes in Format, at least 18
};
using PKoWaveFileInfo = TKoWaveFileInfo*;

namespace KoWaveIO {

extern const std::array<TKoInfoId, 23> InfoIds;

// Opens the RIFF data of a file, a resource (kWaveModeResource or a
// "RESOURCE://" name) or a memory block (kWaveModeMemory, described by
// memoryInfo) read-only and descends into its first chunk, which must be
// "RIFF" of form formType. On success handle and chunk describe it and a
// resource's bytes are in resource; otherwise everything is closed and
// released and kWaveBadFile returned.
std::int32_t OpenRIFF(HMMIO& handle, MMCKINFO& chunk, TKoWaveResource& resource, std::int32_t mode,
                      FOURCC formType, const std::string& name, const MMIOINFO* memoryInfo = nullptr);

// Reads the wave into a new record (record receives it; nil on failure, and
// what it held before is not freed). The file is closed again afterwards.
// The data runs from the "data" chunk to the next chunk (its declared size
// is not trusted, but a pad byte and bytes appended after the wave are no
// audio), bounded by the file and rounded down to whole blocks. PCM formats
// get their block alignment and byte rate from channels, bits and rate;
// a format that leaves a divisor 0, or a "fmt " chunk shorter than 16 bytes,
// gives kWaveBadFile; cbSize is bounded by the chunk. A "fmt " chunk without
// a "data" chunk gives an empty wave.
std::int32_t ReadWaveInfo(PKoWaveFileInfo& record, const std::string& name, FOURCC formType,
                          std::int32_t mode, const MMIOINFO* memoryInfo = nullptr);
// Reads a wave image held in memory; the block stays the caller's and must
// outlive the record. kWaveBadFile for a nil block or size below 1.
std::int32_t OpenWaveMemory(PKoWaveFileInfo& record, const void* memory, std::int64_t size);

// A record for a new file with a copy of the format (formatBytes is how much
// the format block holds). kWaveNoRecord for a nil format or one whose
// sample rate, byte rate or block alignment is 0; kWaveNoMemory.
std::int32_t NewWaveRecord(PKoWaveFileInfo& record, const WAVEFORMATEX* format, std::size_t formatBytes);
// Creates the file (replacing one of that name) with its "RIFF", "fmt " and
// an open "data" chunk; the record keeps its lists, to be written when it is
// closed. kWaveBadFile for a record that is open; a failure after the file
// was created deletes it.
std::int32_t CreateWaveFile(PKoWaveFileInfo record, const std::string& name);

// The buffer of a named file's handle (0 = unbuffered); other records need
// none.
std::int32_t SetIOBuffer(PKoWaveFileInfo record, std::int32_t size);
// Opens a closed record's data again, read-only, and seeks to the current
// position; an open record only seeks. kWaveNoFormat for a record without
// a format.
std::int32_t ReopenWave(PKoWaveFileInfo record);
// Moves to a sample position, bounded by the data.
std::int32_t SeekWave(PKoWaveFileInfo record, std::int64_t sample);
// Reads up to bytes from the current position, never past the data, and
// advances it. Bytes read, 0 at the end, -1 without a record or handle.
std::int32_t ReadWave(PKoWaveFileInfo record, std::int32_t bytes, void* buffer);
// Writes at the current position of a record made by CreateWaveFile; the
// totals grow with it. Bytes written, or -1: nil record, no handle, bytes
// below 1, a kWaveModeHandle record, a record whose "data" chunk is not open
// for writing (writing there would run over the chunks that follow), or a
// write failure.
std::int32_t WriteWave(PKoWaveFileInfo record, const void* buffer, std::int32_t bytes);
// Finishes a written file ("data" size, "fact", "DISP" and "INFO" chunks,
// "RIFF" size) and closes the handle; positions are cleared.
std::int32_t CloseWaveFile(PKoWaveFileInfo record);
// Closes and frees the record and sets it to nil; kWaveNoRecord when it is nil.
std::int32_t FreeWaveRecord(PKoWaveFileInfo& record);

// KoWaveIO's file conversions with a record's format and exact byte rate;
// 0 for a nil record or one without a format.
std::int64_t FileBytesToSamples(const TKoWaveFileInfo* record, std::int64_t bytes);
std::int64_t FileSamplesToBytes(const TKoWaveFileInfo* record, std::int64_t samples);

// The row of a known INFO id, -1 for another.
std::int32_t InfoIndex(FOURCC id) noexcept;
// The current UTF-8 text of an INFO id: the replacement once changed, ""
// once removed, else the text from the file. "" for a nil record or an
// unknown id.
std::string GetInfoText(const TKoWaveFileInfo* record, FOURCC id);
// Replaces the text; an empty text removes it. kWaveListBadArgument for an
// unknown id, kWaveNoRecord, kWaveListNoMemory.
std::int32_t SetInfoText(PKoWaveFileInfo record, FOURCC id, const std::string& text);

// The current data of the first "DISP" entry of a clipboard format; false
// when there is none (or it was removed).
bool GetDispData(const TKoWaveFileInfo* record, std::uint32_t format, std::string& data);
// Replaces the data of the first entry of the format, or adds an entry;
// empty data removes it. DIB data is kept as raw packed-DIB bytes.
std::int32_t SetDispData(PKoWaveFileInfo record, std::uint32_t format, const std::string& data);
// The CF_TEXT entry as UTF-8 (up to its terminating zero), and its setter.
std::string GetDispText(const TKoWaveFileInfo* record);
std::int32_t SetDispText(PKoWaveFileInfo record, const std::string& text);

} // namespace KoWaveIO
