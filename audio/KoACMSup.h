#pragma once
// Conversions between wave formats through the compression manager (reached
// only through the KoACM entry points): whether a conversion can be done,
// the PCM format to convert to, and running a conversion over buffers as a
// chain of one or more streams (through intermediate PCM formats when no
// stream converts directly).
//
// Every operation except FormatsDiffer first needs the manager present with
// version 2.00 or later and otherwise answers failure (False, nil, -1), never
// an exception. A conversion record is used by one thread at a time.

#include "audio/KoACM.h"
#include "audio/KoUtils.h"
#include "platform/mm/ACM.h"

#include <cstdint>
#include <memory>
#include <vector>

// A block from KoUtils::GlobalAllocMem.
struct TKoACMBlockDeleter {
  void operator()(std::uint8_t* p) const noexcept { KoUtils::GlobalFreeMem(p); }
};
using TKoACMBlock = std::unique_ptr<std::uint8_t[], TKoACMBlockDeleter>;

// One stream of a conversion chain. The input of each conversion is gathered
// in the step's own staging area: first the bytes the previous conversion
// left unused, then the new input, so the buffer the input comes from is
// never written.
struct TKoACMStep {
  TKoACMStep() = default;
  // Unprepares the header (with its prepared lengths restored) and closes the stream.
  ~TKoACMStep();
  TKoACMStep(const TKoACMStep&) = delete;
  TKoACMStep& operator=(const TKoACMStep&) = delete;

  // Where the input comes from (not owned): the record's source buffer for
  // the first step, the previous step's destination for the others.
  std::uint8_t* SrcBuffer = nullptr;
  std::int32_t SrcSize = 0;
  TKoACMBlock DstBuffer;
  std::int32_t DstSize = 0;
  // Unconverted source bytes kept at the front of the staging area.
  std::int32_t Kept = 0;
  HACMSTREAM Stream = nullptr;
  // pbSrc/cbSrcLength: the staging area; pbDst/cbDstLength: the destination.
  // dwSrcUser and dwDstUser keep the full sizes.
  ACMSTREAMHEADER Header;
  TKoACMBlock Staging;
  std::int32_t StagingSize = 0;
};

// One running conversion, from KoACMSup::BeginConvert to KoACMSup::EndConvert.
struct TKoACMConversion {
  // Where the caller puts input; the last step's destination, where output is delivered.
  std::uint8_t* SourceBuffer = nullptr;
  std::uint8_t* OutputBuffer = nullptr;
  // Source bytes taken per call: the requested size rounded down to whole source blocks.
  std::int32_t BlockSize = 0;
  // Bytes of output of the last call, and how many of them the caller has handed on.
  std::int32_t OutputSize = 0;
  std::int32_t ReadPosition = 0;
  // A step kept unconverted input; the last call used input without output.
  bool RemainderPending = false;
  bool Drained = false;
  bool OwnsSource = false;
  std::vector<std::unique_ptr<TKoACMStep>> Steps;
  // The source buffer when the record made it (four times the block size).
  TKoACMBlock OwnedSource;
  // The first 18 bytes of the chain's first and last format.
  WAVEFORMATEX SourceFormat;
  WAVEFORMATEX OutputFormat;
};

namespace KoACMSup {

// True when both are non-nil and the tag, width, channels or rate differ.
// A pure comparison: it answers without the manager too.
bool FormatsDiffer(const WAVEFORMATEX* a, const WAVEFORMATEX* b) noexcept;

// dest := a PCM source's first 18 bytes, or the PCM format the manager
// suggests for another source when a stream from source to it can be opened;
// else all zero (tag 0 = no format).
void SuggestPCMFormat(const WAVEFORMATEX* source, WAVEFORMATEX& dest);

// Whether source converts to dest, directly or through intermediate PCM
// formats; True for formats that do not differ, without asking the manager.
// realTime False asks for quality (ACM_STREAMOPENF_NONREALTIME).
bool QueryConvert(const WAVEFORMATEX* source, const WAVEFORMATEX* dest, bool realTime);

// Builds the chain of streams for the conversion. sourceBuffer is where the
// caller will put input, at least size bytes; nil makes the record own one
// of four times the block size. nil when the manager is unusable, a format is
// nil, the formats do not differ, size holds no whole source block, or a step
// cannot be built (what was built is ended again).
TKoACMConversion* BeginConvert(const WAVEFORMATEX* source, const WAVEFORMATEX* dest, void* sourceBuffer,
                               std::int32_t size, bool realTime);

// Converts the first bytes (at most the block size) of the source buffer
// through every step. Returns the output bytes now in the output buffer (also
// OutputSize, with ReadPosition 0), or -1 when a conversion fails. After a
// failure the kept input is dropped and the output holds PCM silence as long
// as the given input would have lasted (nothing for an output that is not
// PCM), so that no unconverted byte is ever read as output.
std::int32_t DoConvert(TKoACMConversion* record, std::int32_t bytes);
// The same at the end of the stream: the streams deliver what they still
// hold. Called again while it returns output.
std::int32_t FinishConvert(TKoACMConversion* record, std::int32_t bytes);

// Drops the unread output and the kept input and restarts every stream.
// False for nil or an unusable manager.
bool ResetConvert(TKoACMConversion* record);

// Ends every stream, frees the record with its buffers and sets it to nil;
// nil is ignored.
void EndConvert(TKoACMConversion*& record) noexcept;

} // namespace KoACMSup

struct TKoACMConversionDeleter {
  void operator()(TKoACMConversion* p) const noexcept { KoACMSup::EndConvert(p); }
};
using TKoACMConversionPtr = std::unique_ptr<TKoACMConversion, TKoACMConversionDeleter>;
