/*
 * Implements the compression manager calls over a process-wide registry that maps counting handle
 * values to open streams. Each stream pairs the converter a built-in driver opened with the
 * headers prepared on it. Every call checks its flags first, then finds its stream through
 * WithStream and checks its header or output pointer. A stream is used by opening it, preparing a
 * header, converting one or more times, unpreparing and closing. The registry's mutex guards only
 * the map, not the streams themselves.
 */
#include "platform/mm/ACM.h"

#include "platform/mm/AcmDrivers.h"
#include "platform/mm/Guarded.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace {

// Version 4.00, build 0.
constexpr DWORD kVersion = 0x04000000;

// These masks are the flags each entry point accepts; a bit outside them gives MMSYSERR_INVALFLAG
// before the handle or any pointer is looked at.
constexpr DWORD kSuggestFlags = ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS |
                                ACM_FORMATSUGGESTF_NSAMPLESPERSEC | ACM_FORMATSUGGESTF_WBITSPERSAMPLE;
constexpr DWORD kOpenFlags = ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME;
constexpr DWORD kConvertFlags =
    ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;

// What a header was prepared with; it must come back the same to be unprepared.
struct TPreparedHeader {
  std::uint8_t* Source = nullptr;
  DWORD SourceLength = 0;
  std::uint8_t* Dest = nullptr;
  DWORD DestLength = 0;
};

// Headers are keyed by their address, so a header is known by where it lives, not by what it
// holds; closing the stream drops both the converter and these records.
struct TAcmStream {
  explicit TAcmStream(std::unique_ptr<TAcmDriverStream> converter) : Converter(std::move(converter)) {}
  std::unique_ptr<TAcmDriverStream> Converter;
  std::map<const ACMSTREAMHEADER*, TPreparedHeader> Prepared;
};

// The open streams by handle value. Values count up and are never reused.
class TAcmRegistry {
public:
  HACMSTREAM Add(std::shared_ptr<TAcmStream> stream) {
    std::lock_guard lock(FLock);
    // Pre-increment makes the first handle 1, so no handle equals nil, and the counter is never
    // reset.
    const auto handle = reinterpret_cast<HACMSTREAM>(++FLastValue);
    FStreams.emplace(handle, std::move(stream));
    return handle;
  }
  // This returns a shared reference, so the stream outlives a call in progress even if another
  // thread closes its handle meanwhile.
  std::shared_ptr<TAcmStream> Find(HACMSTREAM handle) {
    std::lock_guard lock(FLock);
    const auto it = FStreams.find(handle);
    return it == FStreams.end() ? nullptr : it->second;
  }
  bool Remove(HACMSTREAM handle) {
    // It is declared before the guard, so it is destroyed after the guard unlocks; the stream is
    // freed there only if no call still holds it.
    std::shared_ptr<TAcmStream> removed; // freed outside the lock
    std::lock_guard lock(FLock);
    const auto it = FStreams.find(handle);
    if (it == FStreams.end()) return false;
    removed = std::move(it->second);
    FStreams.erase(it);
    return true;
  }

private:
  std::mutex FLock;
  std::map<HACMSTREAM, std::shared_ptr<TAcmStream>> FStreams;
  std::uintptr_t FLastValue = 0;
};

TAcmRegistry& Registry() {
  // Never freed: a stream closed by a static object at exit still finds it.
  static TAcmRegistry* const registry = new TAcmRegistry;
  return *registry;
}

// An unknown or closed handle gives MMSYSERR_INVALHANDLE without running call; since flags are
// checked before this, bad flags win over a bad handle.
template <typename TCall> MMRESULT WithStream(HACMSTREAM handle, TCall call) noexcept {
  return Guarded([&] {
    const auto stream = Registry().Find(handle);
    return stream ? call(*stream) : MMSYSERR_INVALHANDLE;
  });
}

// A nil buffer passes only with length zero: pbSrc nil with cbSrcLength 0 is usable, with
// cbSrcLength 4 it is not.
bool HeaderUsable(const ACMSTREAMHEADER* header) noexcept {
  return header != nullptr && header->cbStruct >= sizeof(ACMSTREAMHEADER) &&
         (header->pbSrc != nullptr || header->cbSrcLength == 0) &&
         (header->pbDst != nullptr || header->cbDstLength == 0);
}

// Only the pointers are compared here, because unprepare wants equal lengths while convert allows
// shorter ones.
bool SameBuffers(const TPreparedHeader& prepared, const ACMSTREAMHEADER& header) noexcept {
  return prepared.Source == header.pbSrc && prepared.Dest == header.pbDst;
}

} // namespace

DWORD acmGetVersion() noexcept { return kVersion; }

MMRESULT acmFormatSuggest(HACMDRIVER driver, const WAVEFORMATEX* source, WAVEFORMATEX* dest, DWORD destSize,
                          DWORD flags) noexcept {
  if ((flags & ~kSuggestFlags) != 0) return MMSYSERR_INVALFLAG;
  if (driver != nullptr) return MMSYSERR_INVALHANDLE;
  if (source == nullptr || dest == nullptr || destSize < sizeof(WAVEFORMATEX)) return MMSYSERR_INVALPARAM;
  return AcmDrivers::Suggest(*source, *dest, flags);
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source,
                       const WAVEFORMATEX* dest, const WAVEFILTER* filter, DWORD_PTR /*callback*/,
                       DWORD_PTR /*instance*/, DWORD flags) noexcept {
  if ((flags & ~kOpenFlags) != 0) return MMSYSERR_INVALFLAG;
  if (driver != nullptr) return MMSYSERR_INVALHANDLE;
  const bool query = (flags & ACM_STREAMOPENF_QUERY) != 0;
  // A nil stream is allowed only when querying; a given one is set to nil before the possibility
  // check, so a refused open leaves it nil.
  if (source == nullptr || dest == nullptr || (stream == nullptr && !query)) return MMSYSERR_INVALPARAM;
  if (stream != nullptr) *stream = nullptr;
  if (filter != nullptr || !AcmDrivers::CanConvert(*source, *dest)) return ACMERR_NOTPOSSIBLE;
  if (query) return MMSYSERR_NOERROR;
  // *stream is written only after Add has registered the new stream, so a failed open leaves it
  // nil.
  return Guarded([&] {
    *stream = Registry().Add(std::make_shared<TAcmStream>(AcmDrivers::Open(*source, *dest)));
    return MMSYSERR_NOERROR;
  });
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags) noexcept {
  if (flags != 0) return MMSYSERR_INVALFLAG;
  return Guarded([&] { return Registry().Remove(stream) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE; });
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags) noexcept {
  if (flags != ACM_STREAMSIZEF_SOURCE && flags != ACM_STREAMSIZEF_DESTINATION) return MMSYSERR_INVALFLAG;
  return WithStream(stream, [&](TAcmStream& s) {
    if (output == nullptr) return MMSYSERR_INVALPARAM;
    return s.Converter->Size(input, *output, flags);
  });
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) noexcept {
  if (flags != 0) return MMSYSERR_INVALFLAG;
  return WithStream(stream, [&](TAcmStream& s) {
    if (!HeaderUsable(header)) return MMSYSERR_INVALPARAM;
    // operator[] replaces any earlier record for this header, which is how preparing it again
    // takes the new buffers and lengths.
    s.Prepared[header] = {header->pbSrc, header->cbSrcLength, header->pbDst, header->cbDstLength};
    header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
  });
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) noexcept {
  if (flags != 0) return MMSYSERR_INVALFLAG;
  return WithStream(stream, [&](TAcmStream& s) {
    if (header == nullptr || header->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
    const auto it = s.Prepared.find(header);
    // Both the record and the status bit are needed: a header prepared on another stream carries
    // the bit but has no record here.
    if (it == s.Prepared.end() || (header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0)
      return ACMERR_UNPREPARED;
    const TPreparedHeader& prepared = it->second;
    if (!SameBuffers(prepared, *header) || prepared.SourceLength != header->cbSrcLength ||
        prepared.DestLength != header->cbDstLength)
      return MMSYSERR_INVALPARAM;
    s.Prepared.erase(it);
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
  });
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) noexcept {
  if ((flags & ~kConvertFlags) != 0) return MMSYSERR_INVALFLAG;
  return WithStream(stream, [&](TAcmStream& s) {
    if (header == nullptr || header->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
    const auto it = s.Prepared.find(header);
    if (it == s.Prepared.end() || (header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0)
      return ACMERR_UNPREPARED;
    // The lengths may shrink between conversions, never grow past what was prepared.
    const TPreparedHeader& prepared = it->second;
    // For example, with 4096 source bytes prepared, cbSrcLength 1000 passes and 5000 does not; a
    // moved pbSrc fails even at the same length.
    if (!SameBuffers(prepared, *header) || header->cbSrcLength > prepared.SourceLength ||
        header->cbDstLength > prepared.DestLength)
      return MMSYSERR_INVALPARAM;
    // DONE is cleared before converting and set again afterwards, so a reused header never shows
    // the previous result as finished.
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
    const TAcmDriverStream::TUsed used =
        s.Converter->Convert(header->pbSrc, header->cbSrcLength, header->pbDst, header->cbDstLength, flags);
    header->cbSrcLengthUsed = used.Source;
    header->cbDstLengthUsed = used.Dest;
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
  });
}
