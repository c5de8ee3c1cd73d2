#pragma once
// The audio compression manager: format suggestion and conversion streams
// between wave formats.
//
// Drivers built in (platform/mm/AcmDrivers): PCM to PCM (8 or 16 bits, 1 or
// 2 channels, 4000 to 100000 samples per second, nBlockAlign of whole sample
// frames), changing width, channels and rate in any combination; and
// decoders of IMA ADPCM (format tag 0x11) and G.711 µ-law (7) and A-law (6)
// to 16-bit PCM of the same channels and rate. Formats come with their
// cbSize extra bytes. Any other format tag, and any encoding to these, is
// refused with ACMERR_NOTPOSSIBLE, as on a machine without that codec.
//
// Conversions are synchronous: acmStreamConvert has finished the header
// (ACMSTREAMHEADER_STATUSF_DONE set, used lengths filled in) when it returns.
// A stream is used by one thread at a time; different streams may be used on
// different threads. Handles are never reused, so a stale one finds nothing.

#include "platform/mm/MMSystem.h"

#include <cstdint>

struct HACMSTREAM__;
using HACMSTREAM = HACMSTREAM__*;
// No driver handles are handed out: every call takes nil for "any driver".
struct HACMDRIVER__;
using HACMDRIVER = HACMDRIVER__*;
// Filters are not offered; a stream may only be opened without one.
struct WAVEFILTER;

inline constexpr MMRESULT ACMERR_BASE = 512;
inline constexpr MMRESULT ACMERR_NOTPOSSIBLE = ACMERR_BASE + 0;
inline constexpr MMRESULT ACMERR_BUSY = ACMERR_BASE + 1;
inline constexpr MMRESULT ACMERR_UNPREPARED = ACMERR_BASE + 2;
inline constexpr MMRESULT ACMERR_CANCELED = ACMERR_BASE + 3;

// acmFormatSuggest: which fields of the destination record are requirements
// rather than left to the driver.
inline constexpr DWORD ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
inline constexpr DWORD ACM_FORMATSUGGESTF_NCHANNELS = 0x00020000;
inline constexpr DWORD ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x00040000;
inline constexpr DWORD ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x00080000;
inline constexpr DWORD ACM_FORMATSUGGESTF_TYPEMASK = 0x00FF0000;

// acmStreamOpen. NONREALTIME asks for quality over speed; the built-in
// driver's conversion is the same either way.
inline constexpr DWORD ACM_STREAMOPENF_QUERY = 0x00000001;
inline constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x00000004;

// acmStreamSize: whether the given size is of the source or the destination.
inline constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;
inline constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x00000001;
inline constexpr DWORD ACM_STREAMSIZEF_QUERYMASK = 0x0000000F;

// acmStreamConvert.
inline constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
inline constexpr DWORD ACM_STREAMCONVERTF_START = 0x00000010;
inline constexpr DWORD ACM_STREAMCONVERTF_END = 0x00000020;

inline constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_INQUEUE = 0x00100000;

// One conversion's buffers, widened for 64-bit pointers. cbStruct must be
// sizeof(ACMSTREAMHEADER). dwUser, dwSrcUser and dwDstUser belong to the
// caller; reserved belongs to the driver.
struct ACMSTREAMHEADER {
  DWORD cbStruct = 0;
  DWORD fdwStatus = 0;
  DWORD_PTR dwUser = 0;
  std::uint8_t* pbSrc = nullptr;
  DWORD cbSrcLength = 0;
  DWORD cbSrcLengthUsed = 0;
  DWORD_PTR dwSrcUser = 0;
  std::uint8_t* pbDst = nullptr;
  DWORD cbDstLength = 0;
  DWORD cbDstLengthUsed = 0;
  DWORD_PTR dwDstUser = 0;
  DWORD_PTR reserved[10] = {};
};
using PACMSTREAMHEADER = ACMSTREAMHEADER*;

// 0xMMmmBBBB: major, minor, build. The high word is 0x0200 or more.
DWORD acmGetVersion() noexcept;

// Fills dest (destSize bytes, at least 18) with a format that source can be
// converted to. The fields named by the flags are taken from dest as given;
// the others follow the source. ACMERR_NOTPOSSIBLE when no driver can.
MMRESULT acmFormatSuggest(HACMDRIVER driver, const WAVEFORMATEX* source, WAVEFORMATEX* dest, DWORD destSize,
                          DWORD flags) noexcept;

// Opens a conversion from source to dest. With ACM_STREAMOPENF_QUERY it only
// answers whether the conversion is possible and opens nothing (stream may
// then be nil; a given one is set to nil). callback and instance are ignored:
// every conversion is synchronous.
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source,
                       const WAVEFORMATEX* dest, const WAVEFILTER* filter, DWORD_PTR callback,
                       DWORD_PTR instance, DWORD flags) noexcept;
// Headers still prepared are forgotten with the stream.
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags) noexcept;

// With ACM_STREAMSIZEF_SOURCE: a destination size that holds the output of
// one conversion of input source bytes (an upper bound when the rate
// changes). With ACM_STREAMSIZEF_DESTINATION: a source size whose conversion
// fits in input destination bytes. ACMERR_NOTPOSSIBLE when the answer would
// not fit 32 bits.
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags) noexcept;

// Remembers the header's buffers and lengths and sets
// ACMSTREAMHEADER_STATUSF_PREPARED. Preparing a prepared header again
// remembers the new ones.
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) noexcept;
// The header must carry the buffers and lengths it was prepared with
// (MMSYSERR_INVALPARAM otherwise); ACMERR_UNPREPARED for one not prepared on
// this stream.
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) noexcept;

// Converts cbSrcLength bytes at pbSrc into at most cbDstLength bytes at
// pbDst; the buffers must be the prepared ones and the lengths no larger
// than prepared. Whole source frames are converted while the output fits;
// the rest is left unused for the caller to pass again. The driver carries
// the rate converter's position from one call to the next, so a stream
// converted in pieces gives the same output as in one piece.
// ACM_STREAMCONVERTF_START forgets that position first.
// ACM_STREAMCONVERTF_END ends the stream: the last frame's output is
// delivered, a trailing partial frame is used up and dropped, and the
// position is forgotten once everything fitted.
// ACM_STREAMCONVERTF_BLOCKALIGN converts whole blocks only, which for PCM is
// always the case.
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) noexcept;
