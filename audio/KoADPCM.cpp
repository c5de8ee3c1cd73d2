/*
 * Decodes standard 4-bit ADPCM blocks (tag 2) to 8- or 16-bit PCM, and builds the matching format
 * record in either direction. DestSampleBytes gates each decode entry on a standard source and a
 * PCM destination with the same channel count. DecodeMSADPCM rejects the whole call on any bad
 * predictor index. It then runs DecodeBlock on each block, which seeds one TChannel per channel
 * from the block header and writes each nibble's sample through a TSampleWriter.
 */
#include "audio/KoADPCM.h"

#include "audio/KoPCMSup.h"
#include "audio/KoUtils.h"

#include <algorithm>

namespace KoADPCM {

namespace {

// Offsets of the extra fields in the record.
constexpr std::size_t kSamplesPerBlockOffset = kWaveFormatExSize;
// wNumCoef sits two bytes after wSamplesPerBlock, and the four-byte coefficient pairs start right
// after wNumCoef.
constexpr std::size_t kNumCoefOffset = kWaveFormatExSize + 2;
constexpr std::size_t kCoefOffset = kWaveFormatExSize + 4;

// Header bytes per channel: predictor index, step, sample 1, sample 2.
constexpr std::int32_t kBlockHeaderBytes = 7;
// Decode never lets the adapted step fall below this, so a run of small codes cannot shrink it to
// zero and freeze the predictor.
constexpr std::int32_t kMinStep = 16;
// A step this large already drives every non-zero code to full scale;
// holding it there keeps a corrupt block from overflowing the arithmetic.
constexpr std::int64_t kMaxStep = std::int64_t{1} << 24;

// Reads little-endian whatever the host byte order or alignment; ReadShort takes the same bits as
// signed.
std::uint16_t ReadWord(const std::uint8_t* p) noexcept {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::int16_t ReadShort(const std::uint8_t* p) noexcept { return static_cast<std::int16_t>(ReadWord(p)); }
void WriteWord(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

const std::uint8_t* Bytes(const WAVEFORMATEX* format) noexcept {
  return reinterpret_cast<const std::uint8_t*>(format);
}

// The block layout of a standard source format.
struct TBlockLayout {
  std::int32_t Channels = 0;
  std::int32_t BlockAlign = 0;
  std::int32_t SamplesPerBlock = 0;
  // Header and codes: what a block needs to be decoded.
  std::int32_t UsedBytes() const {
    // Example: mono with nBlockAlign 512 and wSamplesPerBlock 1012 needs 7 + (1010 + 1) / 2 = 512
    // bytes. The header already holds the first two samples, and an odd nibble count rounds up to
    // a whole byte.
    return kBlockHeaderBytes * Channels + ((SamplesPerBlock - 2) * Channels + 1) / 2;
  }
};

TBlockLayout LayoutOf(const WAVEFORMATEX& format) noexcept {
  TBlockLayout layout;
  layout.Channels = format.nChannels;
  layout.BlockAlign = format.nBlockAlign;
  layout.SamplesPerBlock = SamplesPerBlock(&format);
  return layout;
}

bool HasStandardCoefficients(const WAVEFORMATEX& format) noexcept {
  const std::uint8_t* p = Bytes(&format);
  // Only the seven standard pairs, in their order, qualify; a record listing more pairs or
  // different ones is rejected.
  if (ReadWord(p + kNumCoefOffset) != StandardCoefficientCount) return false;
  for (std::int32_t i = 0; i < StandardCoefficientCount; ++i) {
    const std::uint8_t* pair = p + kCoefOffset + 4 * static_cast<std::size_t>(i);
    if (ReadShort(pair) != StandardCoefficients[i].Coef1 ||
        ReadShort(pair + 2) != StandardCoefficients[i].Coef2)
      return false;
  }
  return true;
}

// The destination's sample width in bytes when it fits the source, else 0.
std::int32_t DestSampleBytes(const WAVEFORMATEX* source, const WAVEFORMATEX* dest) noexcept {
  // IsStandardMSADPCMFormat also limits the source to 1 or 2 channels, which DecodeBlock's
  // two-entry state array relies on.
  if (dest == nullptr || !IsStandardMSADPCMFormat(source)) return 0;
  if (dest->wFormatTag != WAVE_FORMAT_PCM || dest->nChannels != source->nChannels) return 0;
  if (dest->wBitsPerSample != 8 && dest->wBitsPerSample != 16) return 0;
  return dest->wBitsPerSample / 8;
}

// How many blocks of sourceBytes can be decoded.
std::int32_t WholeBlocks(const TBlockLayout& layout, std::int32_t sourceBytes) noexcept {
  if (sourceBytes <= 0) return 0;
  const std::int32_t full = sourceBytes / layout.BlockAlign;
  // A trailing partial block counts when its header and codes fit: with nBlockAlign 512, UsedBytes
  // 500 and 1100 bytes, full is 2 and the 76 left fall short, so 2.
  return full + (sourceBytes % layout.BlockAlign >= layout.UsedBytes() ? 1 : 0);
}

class TSampleWriter {
public:
  TSampleWriter(void* dest, std::int32_t sampleBytes)
      : FOut(static_cast<std::uint8_t*>(dest)), FStart(FOut), FSampleBytes(sampleBytes) {}
  // 8-bit output is unsigned: -32768 maps to 0, 0 to 128 and 32767 to 255. Division truncates
  // toward zero, so -255 through 255 all land on 128.
  void Put(std::int32_t sample) {
    if (FSampleBytes == 2) {
      WriteWord(FOut, static_cast<std::uint32_t>(sample));
      FOut += 2;
    } else {
      *FOut++ = static_cast<std::uint8_t>(sample / 256 + 128);
    }
  }
  std::int32_t Written() const { return static_cast<std::int32_t>(FOut - FStart); }

private:
  std::uint8_t* FOut;
  std::uint8_t* FStart;
  std::int32_t FSampleBytes;
};

struct TChannel {
  TCoefficientPair Coef{};
  std::int64_t Step = 0;
  std::int32_t Sample1 = 0;
  std::int32_t Sample2 = 0;

  std::int32_t Decode(std::int32_t code) {
    // Coefficients are 8.8 fixed point. With Sample1 100, Sample2 80 and pair {512, -256},
    // predicted is (51200 - 20480) >> 8 = 120, and code 3 with step 16 then gives 168.
    const std::int32_t predicted = (Sample1 * Coef.Coef1 + Sample2 * Coef.Coef2) >> 8;
    const std::int32_t signedCode = code >= 8 ? code - 16 : code;
    const auto sample =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(predicted + signedCode * Step, -32768, 32767));
    Sample2 = Sample1;
    Sample1 = sample;
    // The new step comes from the old step and the raw code. Step 16 with code 7 (table 614)
    // becomes 614 * 16 >> 8 = 38, while codes of magnitude below 4 shrink it by 230/256.
    Step = std::clamp<std::int64_t>((AdaptationTable[code] * Step) >> 8, kMinStep, kMaxStep);
    return sample;
  }
};

void DecodeBlock(const TBlockLayout& layout, const std::uint8_t* block, TSampleWriter& out) {
  const std::int32_t channels = layout.Channels;
  std::array<TChannel, 2> state{};
  for (std::int32_t c = 0; c < channels; ++c) {
    state[c].Coef = StandardCoefficients[block[c]];
    // Header fields are grouped by field, not by channel: first all predictor bytes, then all
    // steps, then all first samples, then all second samples.
    state[c].Step = ReadShort(block + channels + 2 * c);
    state[c].Sample1 = ReadShort(block + 3 * channels + 2 * c);
    state[c].Sample2 = ReadShort(block + 5 * channels + 2 * c);
  }
  // Sample2 is the older header sample, so it is written first; each block thus yields
  // wSamplesPerBlock frames.
  for (std::int32_t c = 0; c < channels; ++c) out.Put(state[c].Sample2);
  for (std::int32_t c = 0; c < channels; ++c) out.Put(state[c].Sample1);
  const std::uint8_t* codes = block + kBlockHeaderBytes * channels;
  const std::int32_t nibbles = (layout.SamplesPerBlock - 2) * channels;
  for (std::int32_t k = 0; k < nibbles; ++k) {
    // The high nibble is decoded before the low one and codes alternate between channels, so in
    // stereo each byte's high nibble is left and its low nibble right.
    const std::uint8_t byte = codes[k / 2];
    out.Put(state[k % channels].Decode(k % 2 == 0 ? byte >> 4 : byte & 15));
  }
}

} // namespace

std::uint16_t SamplesPerBlock(const WAVEFORMATEX* format) noexcept {
  if (format == nullptr || format->wFormatTag == WAVE_FORMAT_PCM || format->cbSize < 2) return 0;
  return ReadWord(Bytes(format) + kSamplesPerBlockOffset);
}

bool IsStandardMSADPCMFormat(const WAVEFORMATEX* format) noexcept {
  if (format == nullptr || format->wFormatTag != WAVE_FORMAT_ADPCM || format->wBitsPerSample != 4)
    return false;
  if (format->nChannels != 1 && format->nChannels != 2) return false;
  if (format->cbSize < StandardExtraBytes || !HasStandardCoefficients(*format)) return false;
  const TBlockLayout layout = LayoutOf(*format);
  return layout.SamplesPerBlock >= 2 && layout.UsedBytes() <= layout.BlockAlign;
}

bool BuildADPCMFormat(const WAVEFORMATEX* source, TWaveFormatPtr& dest, std::int32_t bits, std::int32_t rate,
                      std::int32_t channels) {
  dest.reset();
  if (source == nullptr) return false;
  const std::int32_t ch = channels > 0 ? channels : source->nChannels;
  const std::int64_t r = rate > 0 ? rate : std::int64_t{source->nSamplesPerSec};
  if (IsStandardMSADPCMFormat(source)) {
    const std::int32_t b = bits < 1 ? 16 : bits;
    if ((b != 8 && b != 16) || (ch != 1 && ch != 2)) return false;
    dest.reset(static_cast<WAVEFORMATEX*>(KoUtils::GlobalAllocMem(kWaveFormatExSize)));
    KoPCMSup::BuildPCMFormat(*dest, b, ch, static_cast<std::int32_t>(r));
    return true;
  }
  if (!KoPCMSup::IsValidPCMFormat(source) || (ch != 1 && ch != 2) || r > 0xFFFFFFFF) return false;
  // One 256-byte block per channel for every 11000 Hz, with at least one. At 44100 Hz mono that
  // gives 4 * 256 = 1024 bytes, and wSamplesPerBlock is (1024 - 7) * 8 / 4 + 2 = 2036.
  const std::int64_t blockAlign = (r > 11025 ? r / 11000 : 1) * 256 * ch;
  const std::int64_t samplesPerBlock = (blockAlign - kBlockHeaderBytes * ch) * 8 / (4 * ch) + 2;
  if (blockAlign > 0xFFFF || samplesPerBlock > 0xFFFF) return false;
  // Code bytes per second, plus one header for each whole block in that second, plus one more
  // header. At 44100 Hz mono: 22050 + 7 * 21 + 7 = 22204.
  const std::int64_t codeBytesPerSec = 4 * ch * r / 8;
  const std::int64_t avgBytes =
      kBlockHeaderBytes * ch * (codeBytesPerSec / blockAlign) + codeBytesPerSec + kBlockHeaderBytes * ch;
  dest.reset(static_cast<WAVEFORMATEX*>(KoUtils::GlobalAllocMem(kWaveFormatExSize + StandardExtraBytes)));
  WAVEFORMATEX& f = *dest;
  f.wFormatTag = WAVE_FORMAT_ADPCM;
  f.nChannels = static_cast<WORD>(ch);
  f.nSamplesPerSec = static_cast<DWORD>(r);
  f.nAvgBytesPerSec = static_cast<DWORD>(avgBytes);
  f.nBlockAlign = static_cast<WORD>(blockAlign);
  f.wBitsPerSample = 4;
  f.cbSize = StandardExtraBytes;
  auto* p = reinterpret_cast<std::uint8_t*>(dest.get());
  WriteWord(p + kSamplesPerBlockOffset, static_cast<std::uint32_t>(samplesPerBlock));
  WriteWord(p + kNumCoefOffset, StandardCoefficientCount);
  for (std::int32_t i = 0; i < StandardCoefficientCount; ++i) {
    std::uint8_t* pair = p + kCoefOffset + 4 * static_cast<std::size_t>(i);
    WriteWord(pair, static_cast<std::uint16_t>(StandardCoefficients[i].Coef1));
    WriteWord(pair + 2, static_cast<std::uint16_t>(StandardCoefficients[i].Coef2));
  }
  return true;
}

std::int32_t DecodedMSADPCMBytes(const WAVEFORMATEX* sourceFormat, const WAVEFORMATEX* destFormat,
                                 std::int32_t sourceBytes) noexcept {
  const std::int32_t sampleBytes = DestSampleBytes(sourceFormat, destFormat);
  if (sampleBytes == 0) return 0;
  const TBlockLayout layout = LayoutOf(*sourceFormat);
  // Example: 1100 bytes of mono 512-byte blocks holding 1012 samples each give 2 blocks, so 2 *
  // 1012 * 2 = 4048 bytes of 16-bit PCM.
  const std::int64_t bytes =
      std::int64_t{WholeBlocks(layout, sourceBytes)} * layout.SamplesPerBlock * layout.Channels * sampleBytes;
  return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, 0x7FFFFFFF));
}

std::int32_t DecodeMSADPCM(const WAVEFORMATEX* sourceFormat, const WAVEFORMATEX* destFormat,
                           const void* source, std::int32_t sourceBytes, void* dest) noexcept {
  const std::int32_t sampleBytes = DestSampleBytes(sourceFormat, destFormat);
  if (sampleBytes == 0 || source == nullptr || dest == nullptr) return 0;
  const TBlockLayout layout = LayoutOf(*sourceFormat);
  const std::int32_t blocks = WholeBlocks(layout, sourceBytes);
  const auto* in = static_cast<const std::uint8_t*>(source);
  auto blockAt = [&](std::int32_t b) { return in + static_cast<std::ptrdiff_t>(b) * layout.BlockAlign; };
  // One corrupt block spoils the whole call, before anything is written.
  for (std::int32_t b = 0; b < blocks; ++b)
    for (std::int32_t c = 0; c < layout.Channels; ++c)
      if (blockAt(b)[c] >= StandardCoefficientCount) return 0;
  TSampleWriter out(dest, sampleBytes);
  for (std::int32_t b = 0; b < blocks; ++b) DecodeBlock(layout, blockAt(b), out);
  return out.Written();
}

} // namespace KoADPCM
