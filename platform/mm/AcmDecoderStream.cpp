/*
 * Holds what the decoding streams share: helpers that build and check the 16-bit PCM format a
 * coded source decodes to, and a stream base that sizes and converts in whole blocks. For each
 * block it calls the subclass's DecodeBlock.
 */
#include "platform/mm/AcmDecoderStream.h"

#include "platform/mm/ACM.h"
#include "platform/mm/PcmAcmDriver.h"

#include <cstdint>
#include <limits>

namespace AcmDecoder {

WAVEFORMATEX DecodedFormat(const WAVEFORMATEX& source) noexcept {
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = source.nChannels;
  format.nSamplesPerSec = source.nSamplesPerSec;
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(2 * source.nChannels);
  // For example, stereo at 22050 samples per second gives nBlockAlign 4 and nAvgBytesPerSec 88200.
  format.nAvgBytesPerSec = format.nBlockAlign * source.nSamplesPerSec;
  format.cbSize = 0;
  return format;
}

bool HasUsableDecodedFormat(const WAVEFORMATEX& source) noexcept {
  return PcmAcmDriver::IsSupportedFormat(DecodedFormat(source));
}

bool IsDecodedFormat(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) noexcept {
  return PcmAcmDriver::IsSupportedFormat(dest) && dest.wBitsPerSample == 16 &&
         dest.nChannels == source.nChannels && dest.nSamplesPerSec == source.nSamplesPerSec;
}

MMRESULT Suggest(const WAVEFORMATEX& source, WAVEFORMATEX& dest, DWORD flags) noexcept {
  const WAVEFORMATEX decoded = DecodedFormat(source);
  // A field is fixed only when its flag is set: NCHANNELS with dest.nChannels 2 for a mono source
  // is refused, while the same dest without the flag gets 1.
  const bool fits =
      ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) == 0 || dest.wFormatTag == decoded.wFormatTag) &&
      ((flags & ACM_FORMATSUGGESTF_NCHANNELS) == 0 || dest.nChannels == decoded.nChannels) &&
      ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) == 0 || dest.nSamplesPerSec == decoded.nSamplesPerSec) &&
      ((flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) == 0 || dest.wBitsPerSample == decoded.wBitsPerSample);
  if (!fits) return ACMERR_NOTPOSSIBLE;
  dest = decoded;
  return MMSYSERR_NOERROR;
}

} // namespace AcmDecoder

TAcmDecoderStream::TAcmDecoderStream(DWORD blockBytes, DWORD blockFrames, DWORD channels) noexcept
    : FBlockBytes(blockBytes), FFrameBytes(2 * channels), FBlockOutput(blockFrames * 2 * channels) {}

MMRESULT TAcmDecoderStream::Size(DWORD input, DWORD& output, DWORD flags) const noexcept {
  std::uint64_t bytes = 0;
  // With blocks of 100 bytes decoding to 400, a source of 250 bytes rounds up to 3 blocks, giving
  // 1200; a destination of 1000 bytes holds 2 whole blocks, giving 200 source bytes.
  if (flags == ACM_STREAMSIZEF_SOURCE) {
    // A shorter last block may come with the end of the stream.
    const std::uint64_t blocks = (std::uint64_t{input} + FBlockBytes - 1) / FBlockBytes;
    bytes = blocks * FBlockOutput;
  } else {
    bytes = std::uint64_t{input} / FBlockOutput * FBlockBytes;
  }
  if (bytes > std::numeric_limits<DWORD>::max()) return ACMERR_NOTPOSSIBLE;
  output = static_cast<DWORD>(bytes);
  return MMSYSERR_NOERROR;
}

TAcmDriverStream::TUsed TAcmDecoderStream::Convert(const std::uint8_t* source, DWORD sourceBytes,
                                                   std::uint8_t* dest, DWORD destBytes,
                                                   DWORD flags) noexcept {
  TUsed used;
  // Room for a full block is needed even for a short last one, because DecodeBlock may write up to
  // blockFrames frames.
  const auto hasRoom = [&] { return destBytes - used.Dest >= FBlockOutput; };
  while (sourceBytes - used.Source >= FBlockBytes && hasRoom()) {
    used.Dest += DecodeBlock(source + used.Source, FBlockBytes, dest + used.Dest) * FFrameBytes;
    used.Source += FBlockBytes;
  }
  const DWORD rest = sourceBytes - used.Source;
  // With the figures above, 250 bytes into 1200 take two blocks (200 bytes used, 800 written). END
  // then decodes the last 50 bytes. Without END, or with less than 400 bytes of room left, those
  // 50 bytes stay unused.
  if ((flags & ACM_STREAMCONVERTF_END) != 0 && rest < FBlockBytes && hasRoom()) {
    if (rest > 0) used.Dest += DecodeBlock(source + used.Source, rest, dest + used.Dest) * FFrameBytes;
    used.Source = sourceBytes;
  }
  return used;
}
