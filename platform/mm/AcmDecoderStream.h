#pragma once
// What the decoding drivers of the compression manager share: each turns a
// coded format into 16-bit PCM of the same channels and rate, block by
// block, with no state carried from one block to the next.

#include "platform/mm/AcmDriverStream.h"
#include "platform/mm/MMSystem.h"

#include <cstdint>

namespace AcmDecoder {

// 16-bit PCM of the source's channels and rate.
WAVEFORMATEX DecodedFormat(const WAVEFORMATEX& source) noexcept;
// Whether the decoded format is one the PCM driver takes, so that the
// decoded stream can be converted on.
bool HasUsableDecodedFormat(const WAVEFORMATEX& source) noexcept;
// Whether dest is the decoded format of source.
bool IsDecodedFormat(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) noexcept;
// The answer to a format suggestion for a supported coded source (see
// acmFormatSuggest): its decoded format, when that has the fields the flags
// fix. dest is written only on success.
MMRESULT Suggest(const WAVEFORMATEX& source, WAVEFORMATEX& dest, DWORD flags) noexcept;

// Writes a 16-bit sample little-endian.
inline void PutSample(std::uint8_t* p, std::int32_t value) noexcept {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace AcmDecoder

// A decoding stream: whole blocks of the source while their output fits.
// At the end of the stream (ACM_STREAMCONVERTF_END) a shorter last block
// gives what it holds; what cannot make a sample is used up and dropped.
class TAcmDecoderStream : public TAcmDriverStream {
public:
  MMRESULT Size(DWORD input, DWORD& output, DWORD flags) const noexcept override;
  TUsed Convert(const std::uint8_t* source, DWORD sourceBytes, std::uint8_t* dest, DWORD destBytes,
                DWORD flags) noexcept override;

protected:
  // blockBytes of source decode to blockFrames frames of channels samples.
  TAcmDecoderStream(DWORD blockBytes, DWORD blockFrames, DWORD channels) noexcept;
  // Decodes one block of bytes (the block size, or fewer for the last one)
  // to interleaved 16-bit samples at dest; returns the frames written, at
  // most blockFrames.
  virtual DWORD DecodeBlock(const std::uint8_t* block, DWORD bytes, std::uint8_t* dest) const noexcept = 0;

private:
  DWORD FBlockBytes;
  DWORD FFrameBytes;
  // Output bytes of a whole block.
  DWORD FBlockOutput;
};
