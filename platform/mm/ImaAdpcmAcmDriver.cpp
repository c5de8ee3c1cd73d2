/*
 * Decodes IMA ADPCM blocks. Each channel starts from the sample and step index in its header, and
 * each following 4-bit code moves that sample by one TChannel::Step. The frames per block come
 * from wSamplesPerBlock when the format states it, and otherwise from the block size.
 * IsSupportedFormat checks the block's shape so that DecodeBlock's reads stay inside a block, and
 * a short last block decodes only the frames it holds.
 */
#include "platform/mm/ImaAdpcmAcmDriver.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::array<std::int32_t, 89> kSteps = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the code's low 3 bits: small codes shrink the step, and large ones grow it.
constexpr std::array<std::int32_t, 8> kIndexAdjust = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr std::int32_t kMaxIndex = 88;

constexpr DWORD kHeaderBytes = 4; // per channel
constexpr DWORD kWordBytes = 4;   // 8 codes of one channel
constexpr DWORD kCodesPerWord = 8;

// Codes per channel in bytes of block data (after the headers). Stereo
// codes come in pairs of words; mono ones are read byte by byte.
DWORD CodesIn(DWORD dataBytes, DWORD channels) noexcept {
  // Mono packs two codes per byte. Example for stereo: 2040 data bytes make 255 pairs of words,
  // which is 2040 codes per channel; a partial pair at the end is dropped.
  if (channels == 1) return 2 * dataBytes;
  return dataBytes / (kWordBytes * channels) * kCodesPerWord;
}

// The frames a block of nBlockAlign bytes holds; 0 when it holds no header.
DWORD FramesIn(DWORD blockBytes, DWORD channels) noexcept {
  if (blockBytes < kHeaderBytes * channels) return 0;
  // The header's sample counts as the first frame. Example: a 256-byte mono block holds 1 + 2 ×
  // 252 = 505 frames.
  return 1 + CodesIn(blockBytes - kHeaderBytes * channels, channels);
}

// wSamplesPerBlock, when the format carries it; 0 otherwise.
DWORD StatedFrames(const WAVEFORMATEX& format) noexcept {
  if (format.cbSize < 2) return 0;
  std::uint8_t extra[2];
  // The extra bytes follow the structure in memory. They are copied out and read little-endian, so
  // their alignment does not matter.
  std::memcpy(extra, reinterpret_cast<const std::uint8_t*>(&format) + sizeof(WAVEFORMATEX), sizeof(extra));
  return static_cast<DWORD>(extra[0] | extra[1] << 8);
}

DWORD BlockFrames(const WAVEFORMATEX& format) noexcept {
  const DWORD stated = StatedFrames(format);
  return stated != 0 ? stated : FramesIn(format.nBlockAlign, format.nChannels);
}

struct TChannel {
  std::int32_t Sample;
  std::int32_t Index;

  std::int32_t Step(std::int32_t code) noexcept {
    const std::int32_t step = kSteps[static_cast<std::size_t>(Index)];
    std::int32_t delta = step >> 3;
    if ((code & 4) != 0) delta += step;
    if ((code & 2) != 0) delta += step >> 1;
    if ((code & 1) != 0) delta += step >> 2;
    // Example: with sample 0 and index 0 (step 7), code 5 gives delta 0 + 7 + 1 = 8, so the sample
    // becomes 8 and the index becomes 4.
    Sample = std::clamp((code & 8) != 0 ? Sample - delta : Sample + delta, -32768, 32767);
    Index = std::clamp(Index + kIndexAdjust[static_cast<std::size_t>(code & 7)], 0, kMaxIndex);
    return Sample;
  }
};

} // namespace

namespace ImaAdpcmAcmDriver {

bool IsSupportedFormat(const WAVEFORMATEX& format) noexcept {
  const DWORD channels = format.nChannels;
  if (format.wFormatTag != WAVE_FORMAT_IMA_ADPCM || format.wBitsPerSample != 4 ||
      (channels != 1 && channels != 2) || !AcmDecoder::HasUsableDecodedFormat(format))
    return false;
  const DWORD block = format.nBlockAlign;
  const DWORD holds = FramesIn(block, channels);
  // Stereo blocks end on a whole pair of words.
  if (holds == 0 || (channels == 2 && (block - kHeaderBytes * channels) % (kWordBytes * channels) != 0))
    return false;
  // A stated count of 0 means none was given, and it passes. A stated count larger than the block
  // holds is refused.
  return StatedFrames(format) <= holds;
}

bool CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) noexcept {
  return IsSupportedFormat(source) && AcmDecoder::IsDecodedFormat(source, dest);
}

} // namespace ImaAdpcmAcmDriver

TImaAdpcmAcmStream::TImaAdpcmAcmStream(const WAVEFORMATEX& source) noexcept
    : TAcmDecoderStream(source.nBlockAlign, BlockFrames(source), source.nChannels),
      FChannels(source.nChannels), FBlockFrames(BlockFrames(source)) {}

DWORD TImaAdpcmAcmStream::DecodeBlock(const std::uint8_t* block, DWORD bytes,
                                      std::uint8_t* dest) const noexcept {
  // A truncated block gives fewer frames. A block with fewer bytes than the headers gives 0, and
  // the loop never runs.
  const DWORD frames = std::min(FramesIn(bytes, FChannels), FBlockFrames);
  const std::uint8_t* data = block + kHeaderBytes * FChannels;
  for (DWORD c = 0; c < FChannels && frames > 0; ++c) {
    const std::uint8_t* header = block + kHeaderBytes * c;
    // A damaged index is taken as the largest rather than read past the table.
    TChannel channel{static_cast<std::int16_t>(header[0] | header[1] << 8),
                     std::min<std::int32_t>(header[2], kMaxIndex)};
    std::uint8_t* out = dest + 2 * c;
    AcmDecoder::PutSample(out, channel.Sample);
    for (DWORD n = 0; n + 1 < frames; ++n) {
      const DWORD word = n / kCodesPerWord;
      const DWORD inWord = n % kCodesPerWord;
      // Example for stereo, with n 9 and channel 1: this is word 1 and code 1 within it, so the
      // byte is (1 × 2 + 1) × 4 + 0 = 12, high nibble. For mono the formula reduces to byte n / 2.
      const std::uint8_t byte = data[(word * FChannels + c) * kWordBytes + inWord / 2];
      const std::int32_t code = (inWord % 2) == 0 ? byte & 0x0F : byte >> 4;
      out += 2 * FChannels;
      AcmDecoder::PutSample(out, channel.Step(code));
    }
  }
  return frames;
}
