#pragma once
// Wave format records: conversions between bytes, samples and milliseconds
// for a format, sizing and copying of format records, and tag names.
//
// The conversions raise EDivByZero for a format whose byte rate, sample
// rate or block alignment is 0, and EIntOverflow when a 32-bit result does
// not fit; a nil format gives 0.

#include "audio/KoUtils.h"
#include "platform/mm/MMSystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Owns a format block from KoWaveIO::CopyWaveFormat.
struct TWaveFormatDeleter {
  void operator()(WAVEFORMATEX* p) const noexcept { KoUtils::GlobalFreeMem(p); }
};
using TWaveFormatPtr = std::unique_ptr<WAVEFORMATEX, TWaveFormatDeleter>;

namespace KoWaveIO {

// bytes * nSamplesPerSec / nAvgBytesPerSec, rounded half away from zero.
std::int32_t BytesToSamples(const WAVEFORMATEX* format, std::int32_t bytes);
// Milliseconds: bytes * 1000 / nAvgBytesPerSec, rounded.
std::int32_t BytesToTime(const WAVEFORMATEX* format, std::int32_t bytes);
// samples * nAvgBytesPerSec / nSamplesPerSec, rounded, then up to a whole block.
std::int32_t SamplesToBytes(const WAVEFORMATEX* format, std::int32_t samples);
std::int32_t SamplesToTime(const WAVEFORMATEX* format, std::int32_t samples);
std::int32_t TimeToSamples(const WAVEFORMATEX* format, std::int32_t ms);
// ms * nAvgBytesPerSec / 1000, rounded, then up to a whole block.
std::int32_t TimeToBytes(const WAVEFORMATEX* format, std::int32_t ms);
// 64-bit, computed in extended precision and truncated (bytes then up to a whole block).
std::int64_t SamplesToBytes64(const WAVEFORMATEX* format, std::int64_t samples);
std::int64_t SamplesToTime64(const WAVEFORMATEX* format, std::int64_t samples);

// The conversions of an open file. exactByteRate is the file's measured byte
// rate, 0 when it has none: then they are BytesToSamples / SamplesToBytes
// (in 64 bits). With a rate, the result is rounded to nearest with ties to
// the even neighbour (bytes then up to a whole block).
std::int64_t FileBytesToSamples(const WAVEFORMATEX* format, double exactByteRate, std::int64_t bytes);
std::int64_t FileSamplesToBytes(const WAVEFORMATEX* format, double exactByteRate, std::int64_t samples);

// 0 for nil; 18 for PCM; else 18 + cbSize.
std::int32_t WaveFormatSize(const WAVEFORMATEX* format);
// A zero-filled copy made by KoUtils::GlobalAllocMem (free it with
// KoUtils::GlobalFreeMem), WaveFormatSize bytes long; a PCM copy has cbSize
// 0. sourceBytes is how much the source block holds: no more is read, and
// the part of the copy it does not cover stays zero. nil for a nil format
// or an empty source.
WAVEFORMATEX* CopyWaveFormat(const WAVEFORMATEX* format, std::size_t sourceBytes);

// The name of the format's tag; "Unknown" for nil or an unlisted tag.
void GetFormatTagName(const WAVEFORMATEX* format, std::string& name);

// Whether the file opens as a RIFF WAVE file. The check is done by the
// probe that the RIFF file layer installs at start-up; until one is
// installed every file answers False.
using TWaveFileProbe = bool (*)(const std::string& fileName);
// Returns the probe it replaces.
TWaveFileProbe SetWaveFileProbe(TWaveFileProbe probe) noexcept;
bool IsWaveFile(const std::string& fileName);

} // namespace KoWaveIO
