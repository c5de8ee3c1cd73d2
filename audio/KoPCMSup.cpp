/*
 * Works on raw 8- and 16-bit PCM frames, with 16-bit samples read and written little-endian byte
 * by byte. Each public routine checks the format with GetLayout and then walks whole frames only,
 * so a trailing partial frame is never read. ChangeRate sends the frame size to one of three
 * kernel instances. Its accumulator, destBytes and sourceBytes are carried by the caller from one
 * call to the next. ScanMinMax and FindLevelCrossing only read the buffer.
 */
#include "audio/KoPCMSup.h"

#include <cstddef>
#include <cstring>
#include <tuple>
#include <utility>

namespace KoPCMSup {

namespace {

// The sample layout of an 8/16-bit mono/stereo format.
struct TLayout {
  // Bytes per sample (1 or 2) and channels (1 or 2), so a frame is 1, 2 or 4 bytes.
  std::int32_t SampleBytes = 0;
  std::int32_t Channels = 0;
  std::int32_t FrameBytes() const noexcept { return SampleBytes * Channels; }
};

// The wFormatTag field is not checked here; callers that need PCM test it themselves.
bool GetLayout(const WAVEFORMATEX* format, TLayout& layout) noexcept {
  if (format == nullptr) return false;
  if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) return false;
  if (format->nChannels != 1 && format->nChannels != 2) return false;
  layout.SampleBytes = format->wBitsPerSample / 8;
  layout.Channels = format->nChannels;
  return true;
}

std::int32_t ReadSample16(const std::uint8_t* p) noexcept {
  // Builds the value unsigned, then reinterprets it as signed: the bytes FF FF give 65535 and then
  // -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

void WriteSample16(std::uint8_t* p, std::int32_t value) noexcept {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

// A sample as stored: 8-bit unsigned, 16-bit signed.
std::int32_t RawSample(const std::uint8_t* p, std::int32_t sampleBytes) noexcept {
  return sampleBytes == 1 ? p[0] : ReadSample16(p);
}

// Rising means a is below the threshold and b is at or above it. With threshold 100, the pair
// 99,100 crosses and 100,101 does not. Falling is the mirror case: a is above the threshold and b
// is at or below it.
bool Crosses(std::int64_t threshold, std::int32_t a, std::int32_t b, bool rising) noexcept {
  return rising ? threshold > a && threshold <= b : threshold < a && threshold >= b;
}

// One kernel serves every layout of the same frame size.
template <std::int32_t FrameBytes>
std::int32_t ChangeRateKernel(const std::uint8_t* source, std::uint8_t* dest, std::uint32_t step,
                              std::int32_t& accumulator, std::int32_t& destBytes,
                              std::int32_t& sourceBytes) noexcept {
  // The low 16 bits of acc hold the fraction of a source frame, and the bits above hold whole
  // frames to advance. With step 98304 (1.5) the first frame gives acc 98304, so the source
  // advances 1 frame and acc becomes 32768. The next frame gives acc 131072, an advance of 2, and
  // acc becomes 0. Source frames 0, 1, 3, … are copied.
  std::uint32_t acc = static_cast<std::uint32_t>(accumulator);
  std::int32_t destLeft = destBytes;
  std::int32_t sourceLeft = sourceBytes;
  std::int32_t written = 0;
  // Both the read of the current source frame and the write of a
  // destination frame need a whole frame of room.
  while (destLeft >= FrameBytes && sourceLeft >= FrameBytes) {
    std::memcpy(dest + written, source, FrameBytes);
    written += FrameBytes;
    destLeft -= FrameBytes;
    acc += step;
    const std::uint32_t advance = acc >> 16;
    if (advance != 0) {
      acc &= 0xFFFFu;
      sourceLeft -= static_cast<std::int32_t>(advance) * FrameBytes;
      // The pointer moves only while a whole frame remains, so it never points past the buffer.
      // sourceLeft alone records how far the step went beyond the end, and it may become negative.
      if (sourceLeft >= FrameBytes) source += static_cast<std::ptrdiff_t>(advance) * FrameBytes;
    }
  }
  accumulator = static_cast<std::int32_t>(acc);
  destBytes = destLeft;
  sourceBytes = sourceLeft;
  return written;
}

// The extremes of one channel, in the order they occur; the first
// occurrence of each wins.
std::pair<std::int32_t, std::int32_t> ScanChannel(const std::uint8_t* p, const TLayout& layout,
                                                  std::int32_t frames) noexcept {
  // Subtracting the centre puts 8-bit samples on a signed scale, so one comparison serves both
  // widths. The strict comparisons keep the first frame at which each extreme occurs.
  const std::int32_t centre = layout.SampleBytes == 1 ? 128 : 0;
  const std::int32_t fullScale = layout.SampleBytes == 1 ? 127 : 32767;
  std::int32_t minimum = fullScale, maximum = -fullScale;
  std::int32_t minIndex = 0, maxIndex = 0;
  for (std::int32_t k = 0; k < frames; ++k, p += layout.FrameBytes()) {
    const std::int32_t v = RawSample(p, layout.SampleBytes) - centre;
    if (v < minimum) {
      minimum = v;
      minIndex = k;
    }
    if (v > maximum) {
      maximum = v;
      maxIndex = k;
    }
  }
  // The pair is ordered by frame index. When both indices are equal, for example with a single
  // frame, the minimum comes first.
  if (maxIndex < minIndex) return {maximum + centre, minimum + centre};
  return {minimum + centre, maximum + centre};
}

} // namespace

bool IsValidPCMFormat(const WAVEFORMATEX* format) noexcept {
  TLayout layout;
  // The sample rate must lie between 4000 and 100000 inclusive, on top of the width and channel
  // limits of GetLayout.
  return GetLayout(format, layout) && format->wFormatTag == WAVE_FORMAT_PCM &&
         format->nSamplesPerSec >= 4000 && format->nSamplesPerSec <= 100000;
}

void BuildPCMFormat(WAVEFORMATEX& format, std::int32_t bits, std::int32_t channels,
                    std::int32_t rate) noexcept {
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = static_cast<WORD>(bits);
  // With 16 bits, 2 channels and 44100 Hz, nBlockAlign is 4 and nAvgBytesPerSec is 176400. The
  // inputs are not checked.
  format.nBlockAlign = static_cast<WORD>(bits * channels / 8);
  format.nAvgBytesPerSec = static_cast<DWORD>(format.nBlockAlign) * static_cast<DWORD>(rate);
  format.cbSize = 0;
}

std::int32_t FindLevelCrossing(const WAVEFORMATEX* format, const void* buffer, std::int32_t bytes,
                               std::int32_t level, std::int32_t mode, std::int32_t channel) noexcept {
  TLayout layout;
  if (buffer == nullptr || bytes <= 0 || (mode != 1 && mode != 2) || !GetLayout(format, layout)) return -1;
  const bool rising = mode == 1;
  const std::int64_t signedLevel = rising ? level : -static_cast<std::int64_t>(level);
  // The 8-bit threshold mirrors about the midpoint for a falling search.
  const std::int64_t threshold = layout.SampleBytes == 2 ? signedLevel * 327 : signedLevel * 127 / 100 + 128;
  const bool stereo = layout.Channels == 2;
  // Channel 0 tests both channels, channel 1 only the left and channel 2 only the right. Mono
  // tests the left channel, whatever channel says.
  const bool testLeft = !stereo || channel != 2;
  const bool testRight = stereo && channel != 1;
  const std::int32_t frameBytes = layout.FrameBytes();
  const std::int32_t frames = bytes / frameBytes;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  auto sample = [&](std::int32_t frame, std::int32_t ch) {
    return RawSample(p + frame * frameBytes + ch * layout.SampleBytes, layout.SampleBytes);
  };
  // A pair (k, k + 1) is tested only while three whole frames remain from k.
  for (std::int32_t k = 0; k + 3 <= frames; ++k) {
    // The returned offset is that of frame k+1. A hit on the right channel adds one sample width
    // to reach that channel's sample within the frame.
    if (testLeft && Crosses(threshold, sample(k, 0), sample(k + 1, 0), rising)) return (k + 1) * frameBytes;
    if (testRight && Crosses(threshold, sample(k, 1), sample(k + 1, 1), rising))
      return (k + 1) * frameBytes + layout.SampleBytes;
  }
  return -1;
}

std::int32_t ChangeRate(const WAVEFORMATEX* format, const void* source, void* dest, std::int32_t step,
                        std::int32_t& accumulator, std::int32_t& destBytes,
                        std::int32_t& sourceBytes) noexcept {
  TLayout layout;
  if (format == nullptr || format->wFormatTag != WAVE_FORMAT_PCM || !GetLayout(format, layout)) return 0;
  if (source == nullptr || dest == nullptr || step < 0) return 0;
  const auto* s = static_cast<const std::uint8_t*>(source);
  auto* d = static_cast<std::uint8_t*>(dest);
  const auto u = static_cast<std::uint32_t>(step);
  // GetLayout allows only frame sizes 1, 2 and 4, so the default case is the 16-bit stereo frame.
  switch (layout.FrameBytes()) {
  case 1: return ChangeRateKernel<1>(s, d, u, accumulator, destBytes, sourceBytes);
  case 2: return ChangeRateKernel<2>(s, d, u, accumulator, destBytes, sourceBytes);
  default: return ChangeRateKernel<4>(s, d, u, accumulator, destBytes, sourceBytes);
  }
}

std::int32_t ConvertPCMBits(std::int32_t destBits, void* dest, std::int32_t sourceBits,
                            std::int32_t sourceBytes, const void* source) noexcept {
  const bool widthsKnown = (destBits == 8 || destBits == 16) && (sourceBits == 8 || sourceBits == 16);
  // Null buffers, an empty or negative byte count and any width other than 8 or 16 all return 0
  // without writing.
  if (dest == nullptr || source == nullptr || sourceBytes <= 0 || !widthsKnown) return 0;
  if (destBits == sourceBits) {
    // memmove lets dest and source overlap when no conversion is needed.
    std::memmove(dest, source, static_cast<std::size_t>(sourceBytes));
    return sourceBytes;
  }
  const auto* s = static_cast<const std::uint8_t*>(source);
  auto* d = static_cast<std::uint8_t*>(dest);
  if (sourceBits == 8) {
    for (std::int32_t i = 0; i < sourceBytes; ++i)
      WriteSample16(d + 2 * static_cast<std::ptrdiff_t>(i), (s[i] - 128) * 256);
    return static_cast<std::int32_t>(2 * static_cast<std::int64_t>(sourceBytes));
  }
  // An odd trailing byte of a 16-bit source is ignored.
  const std::int32_t samples = sourceBytes / 2;
  for (std::int32_t i = 0; i < samples; ++i)
    d[i] = static_cast<std::uint8_t>(ReadSample16(s + 2 * static_cast<std::ptrdiff_t>(i)) / 256 + 128);
  return samples;
}

void ScanMinMax(const WAVEFORMATEX* format, const void* buffer, std::int32_t bytes, std::int32_t& leftFirst,
                std::int32_t& leftSecond, std::int32_t& rightFirst, std::int32_t& rightSecond) noexcept {
  TLayout layout;
  const bool known = GetLayout(format, layout);
  // An unknown format also reports 0 in all four outputs, the 16-bit silence value.
  const std::int32_t silence = known && layout.SampleBytes == 1 ? 128 : 0;
  leftFirst = leftSecond = rightFirst = rightSecond = silence;
  if (!known || buffer == nullptr || bytes < layout.FrameBytes()) return;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  const std::int32_t frames = bytes / layout.FrameBytes();
  std::tie(leftFirst, leftSecond) = ScanChannel(p, layout, frames);
  if (layout.Channels == 2)
    std::tie(rightFirst, rightSecond) = ScanChannel(p + layout.SampleBytes, layout, frames);
  else
    std::tie(rightFirst, rightSecond) = std::pair(leftFirst, leftSecond);
}

} // namespace KoPCMSup
