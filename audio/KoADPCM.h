#pragma once
// 4-bit ADPCM with format tag 2 in blocks: per block and channel a predictor
// index, the first step size and two starting samples, then the codes. Only
// the standard format is handled: 1 or 2 channels, 4 bits, and the seven
// standard coefficient pairs.
//
// The format record's extra bytes follow the 18-byte header in the same
// block (cbSize of them): wSamplesPerBlock, wNumCoef, then wNumCoef pairs of
// signed 16-bit coefficients, all little-endian.

#include "audio/KoWaveIO.h"
#include "platform/mm/MMSystem.h"

#include <array>
#include <cstdint>

namespace KoADPCM {

inline constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;
inline constexpr std::int32_t StandardCoefficientCount = 7;
// cbSize of the standard format: the two counts and seven pairs.
inline constexpr WORD StandardExtraBytes = 4 + 4 * StandardCoefficientCount;

struct TCoefficientPair {
  std::int16_t Coef1;
  std::int16_t Coef2;
};
inline constexpr std::array<TCoefficientPair, StandardCoefficientCount> StandardCoefficients = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};
inline constexpr std::array<std::int32_t, 16> AdaptationTable = {230, 230, 230, 230, 307, 409, 512, 614,
                                                                 768, 614, 512, 409, 307, 230, 230, 230};

// wSamplesPerBlock of a non-PCM record with at least two extra bytes, else 0.
std::uint16_t SamplesPerBlock(const WAVEFORMATEX* format) noexcept;

// True only for the standard format, whose record is long enough for its
// extra bytes and whose blocks (nBlockAlign bytes) hold the header of each
// channel and the codes of wSamplesPerBlock (at least 2) frames.
bool IsStandardMSADPCMFormat(const WAVEFORMATEX* format) noexcept;

// For a standard source: the PCM format to decode to (bits 8 or 16, or 16
// when below 1; the source's channels and rate where 0 is given). For a
// valid PCM source: the standard format to encode to (the source's channels
// and rate where 0 is given). False, with dest nil, for anything else.
bool BuildADPCMFormat(const WAVEFORMATEX* source, TWaveFormatPtr& dest, std::int32_t bits, std::int32_t rate,
                      std::int32_t channels);

// The most DecodeMSADPCM writes for sourceBytes: wSamplesPerBlock frames
// for each block it can decode. 0 when the formats do not fit each other.
std::int32_t DecodedMSADPCMBytes(const WAVEFORMATEX* sourceFormat, const WAVEFORMATEX* destFormat,
                                 std::int32_t sourceBytes) noexcept;

// Decodes the whole blocks of source (one every nBlockAlign bytes; a block
// counts as whole when its header and codes lie within sourceBytes) into
// destFormat's PCM (8 or 16 bits, the source's channels). Returns the bytes
// written. A block whose predictor index is out of range makes the call
// write nothing and return 0; so do formats that do not fit each other.
std::int32_t DecodeMSADPCM(const WAVEFORMATEX* sourceFormat, const WAVEFORMATEX* destFormat,
                           const void* source, std::int32_t sourceBytes, void* dest) noexcept;

} // namespace KoADPCM
