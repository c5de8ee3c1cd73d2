#pragma once
// The compression manager's G.711 decoders: µ-law (format tag 7) and A-law
// (tag 6), one 8-bit code per sample, to 16-bit PCM of the same channels and
// rate. The codes expand to the published segment values (µ-law up to
// ±32124, A-law up to ±32256).

#include "platform/mm/AcmDecoderStream.h"
#include "platform/mm/MMSystem.h"

#include <array>
#include <cstdint>

inline constexpr WORD WAVE_FORMAT_ALAW = 0x0006;
inline constexpr WORD WAVE_FORMAT_MULAW = 0x0007;

namespace G711AcmDriver {

// Tag 6 or 7, 8 bits, 1 or 2 channels, a block of one frame, and a decoded
// format the PCM driver takes.
bool IsSupportedFormat(const WAVEFORMATEX& format) noexcept;
// Whether a stream from source to dest can be opened.
bool CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) noexcept;

} // namespace G711AcmDriver

class TG711AcmStream : public TAcmDecoderStream {
public:
  // source must pass G711AcmDriver::IsSupportedFormat.
  explicit TG711AcmStream(const WAVEFORMATEX& source) noexcept;

protected:
  DWORD DecodeBlock(const std::uint8_t* block, DWORD bytes, std::uint8_t* dest) const noexcept override;

private:
  const std::array<std::int16_t, 256>& FTable;
  DWORD FChannels;
};
