#pragma once
// The compression manager's IMA ADPCM decoder (format tag 0x11): 4-bit
// codes in blocks, to 16-bit PCM of the same channels and rate.
//
// A block holds per channel a 4-byte header (the first sample, 16 bits,
// then the step index and a reserved byte), then the codes of each channel
// in 4-byte words of 8 codes, low nibble first, the channels' words taking
// turns. Each code moves the sample by (step >> 3) plus step, step >> 1 and
// step >> 2 for its bits 4, 2 and 1, down when bit 8 is set, clamped to
// 16 bits; then the step index moves by the published adjustment.
//
// Any block size is taken: mono blocks of at least the header, stereo
// blocks of the headers and whole pairs of words. wSamplesPerBlock (in the
// 2 extra bytes) may give fewer frames than the block holds, never more;
// without it the block is decoded whole.

#include "platform/mm/AcmDecoderStream.h"
#include "platform/mm/MMSystem.h"

#include <cstdint>

inline constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;

namespace ImaAdpcmAcmDriver {

// Tag 0x11, 4 bits, 1 or 2 channels, a block as above whose decoded format
// the PCM driver takes. format must be followed by its cbSize extra bytes.
bool IsSupportedFormat(const WAVEFORMATEX& format) noexcept;
// Whether a stream from source to dest can be opened.
bool CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) noexcept;

} // namespace ImaAdpcmAcmDriver

class TImaAdpcmAcmStream : public TAcmDecoderStream {
public:
  // source must pass ImaAdpcmAcmDriver::IsSupportedFormat.
  explicit TImaAdpcmAcmStream(const WAVEFORMATEX& source) noexcept;

protected:
  DWORD DecodeBlock(const std::uint8_t* block, DWORD bytes, std::uint8_t* dest) const noexcept override;

private:
  DWORD FChannels;
  DWORD FBlockFrames;
};
