#pragma once
// The compression manager's built-in driver: PCM to PCM, changing width
// (8 <-> 16 bits), channels (mono <-> stereo) and rate (linear interpolation).
//
// Samples are carried as 16-bit values: an 8-bit sample x reads as
// (x - 128) << 8 and a value s writes as (s >> 8) + 128. Mono becomes stereo
// by duplication, stereo becomes mono by the average (rounded down).
//
// Output frame j of a rate change lies at source position j * Rs / Rd. Its
// value is a + (b - a) * f, truncated toward zero, where a and b are the
// source frames around that position and f its fraction; past the last
// frame, the last frame is held. A stream of N frames gives ceil(N * Rd / Rs)
// frames, however it is cut into calls.

#include "platform/mm/AcmDriverStream.h"
#include "platform/mm/MMSystem.h"

#include <array>
#include <cstdint>

namespace PcmAcmDriver {

// PCM of 8 or 16 bits, 1 or 2 channels, 4000..100000 samples per second,
// with nBlockAlign one whole frame.
bool IsSupportedFormat(const WAVEFORMATEX& format) noexcept;

// The answer to a format suggestion (see acmFormatSuggest): dest is written
// only on success.
MMRESULT Suggest(const WAVEFORMATEX& source, WAVEFORMATEX& dest, DWORD flags) noexcept;

} // namespace PcmAcmDriver

// One conversion stream of the driver, with the rate converter's position.
class TPcmAcmStream : public TAcmDriverStream {
public:
  // Both formats must pass PcmAcmDriver::IsSupportedFormat.
  TPcmAcmStream(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) noexcept;

  // See acmStreamSize; flags is ACM_STREAMSIZEF_SOURCE or _DESTINATION.
  MMRESULT Size(DWORD input, DWORD& output, DWORD flags) const noexcept override;

  // See acmStreamConvert: converts whole frames while the output fits.
  TUsed Convert(const std::uint8_t* source, DWORD sourceBytes, std::uint8_t* dest, DWORD destBytes,
                DWORD flags) noexcept override;

private:
  // One frame in the destination's channel layout, as 16-bit values.
  using TFrame = std::array<std::int32_t, 2>;
  struct TCursor {
    const std::uint8_t* Source;
    DWORD SourceBytes;
    DWORD SourceUsed;
    std::uint8_t* Dest;
    DWORD DestBytes;
    DWORD DestUsed;
  };

  bool HasSourceFrame(const TCursor& c) const noexcept {
    return c.SourceBytes - c.SourceUsed >= FSourceAlign;
  }
  bool HasRoom(const TCursor& c) const noexcept { return c.DestBytes - c.DestUsed >= FDestAlign; }
  TFrame Take(TCursor& c) const noexcept;
  void Emit(TCursor& c, const TFrame& frame) const noexcept;
  TFrame Interpolate(const TFrame& a, const TFrame& b, std::uint32_t phase) const noexcept;
  // Each returns whether it finished (False: the output is full).
  bool CopyFrames(TCursor& c) noexcept;
  bool Resample(TCursor& c) noexcept;
  bool DeliverTail(TCursor& c) noexcept;
  void Restart() noexcept;

  std::int32_t FSourceBits;
  std::int32_t FSourceChannels;
  std::uint32_t FSourceRate;
  DWORD FSourceAlign;
  std::int32_t FDestBits;
  std::int32_t FDestChannels;
  std::uint32_t FDestRate;
  DWORD FDestAlign;

  // The rate converter: the source frame at or before the next output
  // position, the frame after it once read, and the distance of the next
  // output position from the current frame, in units of 1 / FDestRate.
  TFrame FCurrent{};
  TFrame FNext{};
  bool FHaveCurrent = false;
  bool FHaveNext = false;
  std::uint32_t FPhase = 0;
};
