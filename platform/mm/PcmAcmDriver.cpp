/*
 * Implements the built-in PCM-to-PCM driver: format checks and suggestions, buffer size bounds,
 * and a stream that converts width, channels and rate. Convert walks a cursor over the caller's
 * buffers and turns each source frame into 16-bit values in the destination's layout (Take), then
 * writes it (Emit). It does this directly when the rates match, or through Resample, whose frames
 * and phase persist between calls. START clears that state; END flushes the held last frame and
 * clears it once all of it fits.
 */
#include "platform/mm/PcmAcmDriver.h"

#include "platform/mm/ACM.h"

#include <cstdint>
#include <limits>

namespace {

constexpr DWORD kMinRate = 4000;
constexpr DWORD kMaxRate = 100000;

WAVEFORMATEX MakePcmFormat(std::int32_t bits, std::int32_t channels, DWORD rate) noexcept {
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = static_cast<WORD>(bits);
  // Two 16-bit channels make 4 bytes.
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = format.nBlockAlign * rate;
  format.cbSize = 0;
  return format;
}

std::int32_t ReadSample(const std::uint8_t* p, std::int32_t bits) noexcept {
  // Unsigned 8-bit samples are centred on 128: 0 reads as -32768 and 255 as 32512.
  if (bits == 8) return (static_cast<std::int32_t>(p[0]) - 128) * 256;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

void WriteSample(std::uint8_t* p, std::int32_t bits, std::int32_t value) noexcept {
  if (bits == 8) {
    p[0] = static_cast<std::uint8_t>((value >> 8) + 128);
    return;
  }
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) noexcept { return (a + b - 1) / b; }

} // namespace

namespace PcmAcmDriver {

bool IsSupportedFormat(const WAVEFORMATEX& format) noexcept {
  // nBlockAlign must be exactly one frame, so stereo 16-bit with nBlockAlign 8 fails.
  return format.wFormatTag == WAVE_FORMAT_PCM &&
         (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
         (format.nChannels == 1 || format.nChannels == 2) && format.nSamplesPerSec >= kMinRate &&
         format.nSamplesPerSec <= kMaxRate &&
         format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

MMRESULT Suggest(const WAVEFORMATEX& source, WAVEFORMATEX& dest, DWORD flags) noexcept {
  if (!IsSupportedFormat(source)) return ACMERR_NOTPOSSIBLE;
  if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) != 0 && dest.wFormatTag != WAVE_FORMAT_PCM)
    return ACMERR_NOTPOSSIBLE;
  const bool bitsFixed = (flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) != 0;
  const bool channelsFixed = (flags & ACM_FORMATSUGGESTF_NCHANNELS) != 0;
  const bool rateFixed = (flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) != 0;
  // Fixed fields come from dest and the rest from source. For example, source 16-bit stereo 44100
  // with only NCHANNELS set and dest.nChannels 1 gives 16-bit mono 44100 with nBlockAlign 2.
  const WAVEFORMATEX result = MakePcmFormat(bitsFixed ? dest.wBitsPerSample : source.wBitsPerSample,
                                            channelsFixed ? dest.nChannels : source.nChannels,
                                            rateFixed ? dest.nSamplesPerSec : source.nSamplesPerSec);
  if (!IsSupportedFormat(result)) return ACMERR_NOTPOSSIBLE;
  dest = result;
  return MMSYSERR_NOERROR;
}

} // namespace PcmAcmDriver

TPcmAcmStream::TPcmAcmStream(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) noexcept
    : FSourceBits(source.wBitsPerSample), FSourceChannels(source.nChannels),
      FSourceRate(source.nSamplesPerSec), FSourceAlign(source.nBlockAlign), FDestBits(dest.wBitsPerSample),
      FDestChannels(dest.nChannels), FDestRate(dest.nSamplesPerSec), FDestAlign(dest.nBlockAlign) {}

MMRESULT TPcmAcmStream::Size(DWORD input, DWORD& output, DWORD flags) const noexcept {
  const bool sameRate = FSourceRate == FDestRate;
  std::uint64_t bytes = 0;
  if (flags == ACM_STREAMSIZEF_SOURCE) {
    const std::uint64_t frames = CeilDiv(input, FSourceAlign);
    // One call may also deliver frames owed from before and, at the end of
    // the stream, those after the last frame.
    const std::uint64_t destFrames =
        sameRate || frames == 0 ? frames : CeilDiv((frames + 1) * FDestRate, FSourceRate) + 2;
    // With 10 source frames at 22050 into 44100: ceil(11 * 44100 / 22050) + 2 = 24 frames.
    bytes = destFrames * FDestAlign;
  } else {
    const std::uint64_t frames = input / FDestAlign;
    std::uint64_t sourceFrames = frames;
    if (!sameRate) {
      // The inverse of the bound above.
      const std::uint64_t reach = frames < 2 ? 0 : (frames - 2) * FSourceRate / FDestRate;
      // Traced back, 24 destination frames give reach 22 * 22050 / 44100 = 11, so 10 source
      // frames; fewer than 2 destination frames give 0.
      sourceFrames = reach < 1 ? 0 : reach - 1;
    }
    bytes = sourceFrames * FSourceAlign;
  }
  if (bytes > std::numeric_limits<DWORD>::max()) return ACMERR_NOTPOSSIBLE;
  output = static_cast<DWORD>(bytes);
  return MMSYSERR_NOERROR;
}

TPcmAcmStream::TUsed TPcmAcmStream::Convert(const std::uint8_t* source, DWORD sourceBytes, std::uint8_t* dest,
                                            DWORD destBytes, DWORD flags) noexcept {
  if ((flags & ACM_STREAMCONVERTF_START) != 0) Restart();
  TCursor c{source, sourceBytes, 0, dest, destBytes, 0};
  const bool sameRate = FSourceRate == FDestRate;
  const bool allTaken = sameRate ? CopyFrames(c) : Resample(c);
  if ((flags & ACM_STREAMCONVERTF_END) != 0 && allTaken) {
    // A partial frame can never be completed now.
    c.SourceUsed = sourceBytes;
    // If the tail did not fit, the held frame and phase stay, so the next call can go on
    // delivering it.
    if (sameRate || DeliverTail(c)) Restart();
  }
  return {c.SourceUsed, c.DestUsed};
}

TPcmAcmStream::TFrame TPcmAcmStream::Take(TCursor& c) const noexcept {
  const std::uint8_t* p = c.Source + c.SourceUsed;
  c.SourceUsed += FSourceAlign;
  const std::int32_t left = ReadSample(p, FSourceBits);
  const std::int32_t right = FSourceChannels == 2 ? ReadSample(p + FSourceBits / 8, FSourceBits) : left;
  // The arithmetic shift rounds the average down, so -3 and 0 give -2; a mono source gives x back.
  if (FDestChannels == 1) return {(left + right) >> 1, 0};
  return {left, right};
}

void TPcmAcmStream::Emit(TCursor& c, const TFrame& frame) const noexcept {
  std::uint8_t* p = c.Dest + c.DestUsed;
  c.DestUsed += FDestAlign;
  WriteSample(p, FDestBits, frame[0]);
  if (FDestChannels == 2) WriteSample(p + FDestBits / 8, FDestBits, frame[1]);
}

TPcmAcmStream::TFrame TPcmAcmStream::Interpolate(const TFrame& a, const TFrame& b,
                                                 std::uint32_t phase) const noexcept {
  TFrame result{};
  for (std::size_t ch = 0; ch < result.size(); ++ch) {
    // phase / FDestRate is the fraction, with the product widened to 64 bits. With a 0, b 1000,
    // phase 22050 and FDestRate 44100, the step is 500.
    const std::int64_t step = static_cast<std::int64_t>(b[ch] - a[ch]) * phase / FDestRate;
    result[ch] = a[ch] + static_cast<std::int32_t>(step);
  }
  return result;
}

bool TPcmAcmStream::CopyFrames(TCursor& c) noexcept {
  while (HasSourceFrame(c)) {
    if (!HasRoom(c)) return false;
    Emit(c, Take(c));
  }
  return true;
}

bool TPcmAcmStream::Resample(TCursor& c) noexcept {
  for (;;) {
    if (FHaveNext) {
      // Every output position between the current frame and the next.
      while (FPhase < FDestRate) {
        // Returning here keeps FPhase at the unwritten position, so the next call resumes there.
        if (!HasRoom(c)) return false;
        Emit(c, Interpolate(FCurrent, FNext, FPhase));
        FPhase += FSourceRate;
      }
      // Halving 44100 to 22050: phase 0 emits and rises to 44100, leaving 22050. The next pair
      // then emits nothing and returns the phase to 0, so every second frame is output.
      FPhase -= FDestRate;
      FCurrent = FNext;
      FHaveNext = false;
    }
    if (!HasSourceFrame(c)) return true;
    const TFrame frame = Take(c);
    if (FHaveCurrent) {
      FNext = frame;
      FHaveNext = true;
    } else {
      // This is the stream's first frame: there is no output until a second frame arrives.
      FCurrent = frame;
      FHaveCurrent = true;
    }
  }
}

bool TPcmAcmStream::DeliverTail(TCursor& c) noexcept {
  if (!FHaveCurrent) return true;
  // The last frame is held for the positions left before it. When doubling, these are phases 0 and
  // 22050, so N frames give 2N in all.
  while (FPhase < FDestRate) {
    if (!HasRoom(c)) return false;
    Emit(c, FCurrent);
    FPhase += FSourceRate;
  }
  return true;
}

void TPcmAcmStream::Restart() noexcept {
  FHaveCurrent = false;
  FHaveNext = false;
  FPhase = 0;
}
