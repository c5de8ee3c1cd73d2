/*
 * Expands G.711 codes through two 256-entry tables that are computed at compile time from the
 * segment formulas. IsSupportedFormat checks a format first, the stream then picks its table by
 * format tag, and DecodeBlock turns each one-frame block into one 16-bit sample per channel,
 * interleaved.
 */
#include "platform/mm/G711AcmDriver.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::int32_t kSignBit = 0x80;
constexpr std::int32_t kSegmentMask = 0x70;
constexpr std::int32_t kSegmentShift = 4;
constexpr std::int32_t kMantissaMask = 0x0F;
constexpr std::int32_t kMuLawBias = 0x84;

// Codes are sent inverted; the bias keeps the segments' steps even.
constexpr std::int16_t MuLawToLinear(std::uint8_t code) {
  // Example: code 0xFF inverts to 0, so t is 0x84 << 0 = 132, and with the sign bit clear the
  // sample is 132 - 132 = 0.
  const std::int32_t u = ~code & 0xFF;
  const std::int32_t t = (((u & kMantissaMask) << 3) + kMuLawBias) << ((u & kSegmentMask) >> kSegmentShift);
  return static_cast<std::int16_t>((u & kSignBit) != 0 ? kMuLawBias - t : t - kMuLawBias);
}

// Even bits are sent inverted; a set sign bit means a positive sample.
constexpr std::int16_t ALawToLinear(std::uint8_t code) {
  // Example: code 0xD5 gives a = 0x80 and segment 0, so t = 0 + 8 = 8, and the sample is a
  // positive 8 because the sign bit is set.
  const std::int32_t a = code ^ 0x55;
  const std::int32_t segment = (a & kSegmentMask) >> kSegmentShift;
  std::int32_t t = (a & kMantissaMask) << 4;
  if (segment == 0)
    t += 8;
  else
    t = (t + 0x108) << (segment - 1);
  return static_cast<std::int16_t>((a & kSignBit) != 0 ? t : -t);
}

// Expand runs on every code from 0 to 255, so lookups by a code byte never need a range check.
template <std::int16_t (*Expand)(std::uint8_t)> constexpr std::array<std::int16_t, 256> MakeTable() {
  std::array<std::int16_t, 256> table{};
  for (std::size_t code = 0; code < table.size(); ++code)
    table[code] = Expand(static_cast<std::uint8_t>(code));
  return table;
}

constexpr std::array<std::int16_t, 256> kMuLaw = MakeTable<MuLawToLinear>();
constexpr std::array<std::int16_t, 256> kALaw = MakeTable<ALawToLinear>();

} // namespace

namespace G711AcmDriver {

bool IsSupportedFormat(const WAVEFORMATEX& format) noexcept {
  return (format.wFormatTag == WAVE_FORMAT_MULAW || format.wFormatTag == WAVE_FORMAT_ALAW) &&
         format.wBitsPerSample == 8 && (format.nChannels == 1 || format.nChannels == 2) &&
         format.nBlockAlign == format.nChannels && AcmDecoder::HasUsableDecodedFormat(format);
}

bool CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) noexcept {
  return IsSupportedFormat(source) && AcmDecoder::IsDecodedFormat(source, dest);
}

} // namespace G711AcmDriver

TG711AcmStream::TG711AcmStream(const WAVEFORMATEX& source) noexcept
    : TAcmDecoderStream(source.nBlockAlign, 1, source.nChannels),
      FTable(source.wFormatTag == WAVE_FORMAT_MULAW ? kMuLaw : kALaw), FChannels(source.nChannels) {}

DWORD TG711AcmStream::DecodeBlock(const std::uint8_t* block, DWORD bytes, std::uint8_t* dest) const noexcept {
  // A last frame missing a channel makes no sample.
  if (bytes < FChannels) return 0;
  // Channel c's sample is written 2 bytes after the previous channel's, so the frame comes out
  // interleaved.
  for (DWORD c = 0; c < FChannels; ++c)
    AcmDecoder::PutSample(dest + 2 * c, FTable[block[c]]);
  return 1;
}
