/*
 * Converts between bytes, samples and milliseconds of a wave format, sizes and copies format
 * records, names format tags and holds the probe that decides whether a file is a wave. The 32-bit
 * conversions go through MulDivRound; those giving bytes are also rounded up to a whole block and
 * checked against 32 bits. The 64-bit file conversions work in 128-bit integers or long double.
 * The only shared state is the atomic probe pointer: SetWaveFileProbe replaces it and IsWaveFile
 * reads it.
 */
#include "audio/KoWaveIO.h"

#include "audio/KoMulDiv.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace KoWaveIO {

namespace {

using KoMulDiv::MulDivRound;

// The first row of a tag wins: 0x0011 is "IMA ADPCM", never "DVI ADPCM".
constexpr std::array<std::pair<WORD, const char*>, 38> kFormatTagNames{{
    {0x0000, "Unknown"},
    {0x0001, "PCM"},
    {0x020C, "PCM 32"},
    {0x0002, "Microsoft ADPCM"},
    {0x0003, "Mediavision's ADPCM"},
    {0x0005, "IBM CVSD"},
    {0x0006, "CCITT A-Law"},
    {0x0007, "CCITT mu-Law"},
    {0x0010, "OKI ADPCM"},
    {0x0011, "IMA ADPCM"},
    {0x0011, "DVI ADPCM"},
    {0x0012, "Mediaspace's ADPCM"},
    {0x0013, "Sierra's ADPCM"},
    {0x0014, "CCITT G.723 ADPCM"},
    {0x0015, "Digisound DIGISTD"},
    {0x0016, "Digisound DIGIFIX"},
    {0x0017, "Dialogic OKI ADPCM"},
    {0x0020, "Yamaha ADPCM"},
    {0x0021, "Sonarc"},
    {0x0022, "DSP Group's Truespeech"},
    {0x0023, "Echo SC1"},
    {0x0024, "Audiofile AF36"},
    {0x0025, "Audio Processing Technology"},
    {0x0026, "Audiofile AF10"},
    {0x0030, "Dolby AC2"},
    {0x0209, "Dolby AC2"},
    {0x0031, "GSM 6.10"},
    {0x0033, "Antex ADPCME"},
    {0x0039, "CS IMA ADPCM"},
    {0x0040, "CCITT G.721 ADPCM"},
    {0x0050, "MPEG 1"},
    {0x0055, "MPEG Layer-3"},
    {0x0200, "Creative's ADPCM"},
    {0x1001, "Olivetti's ADPCM"},
    {0x0204, "CDI-C"},
    {0x0205, "CDI-B"},
    {0x0206, "Antex-DVI-OKI ADPCME"},
    {0xFFFF, "*DEVELOPMENT ONLY TAG*"},
}};

// Atomic, so the probe can be swapped and read from different threads without a lock; nil means
// none is installed.
std::atomic<TWaveFileProbe> gWaveFileProbe{nullptr};

// Turns an unsigned rate field into the signed 32-bit argument that MulDivRound takes.
std::int32_t AsInt(DWORD value) noexcept { return static_cast<std::int32_t>(value); }

std::int64_t Narrow64(__int128 value) {
  if (value < std::numeric_limits<std::int64_t>::min() || value > std::numeric_limits<std::int64_t>::max())
    RaiseIntOverflow();
  return static_cast<std::int64_t>(value);
}

std::int32_t Narrow32(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    RaiseIntOverflow();
  return static_cast<std::int32_t>(value);
}

// The 64-bit counterpart of MulDivRound: q + (2 * r) div c.
std::int64_t MulDivRound64(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) RaiseDivByZero();
  // The 128-bit product keeps a * b from overflowing before the division.
  const __int128 p = static_cast<__int128>(a) * b;
  // Rounds half away from zero. For example, 7 * 1 / 2 gives 3 + 2 * 1 / 2 = 4, and -7 * 1 / 2
  // gives -3 + (-2) / 2 = -4.
  return Narrow64(p / c + 2 * (p % c) / c);
}

// The smallest multiple of the format's block alignment that is >= bytes.
std::int64_t UpToBlock(const WAVEFORMATEX& format, std::int64_t bytes) {
  const std::int64_t align = format.nBlockAlign;
  if (align == 0) RaiseDivByZero();
  std::int64_t blocks = bytes / align;
  // Division truncates toward zero, so a remainder adds one block. For example, align 4 and 10
  // bytes give 2 blocks, raised to 3, so 12. For -10 bytes, -8 is already >= -10 and stays.
  if (blocks * align < bytes) ++blocks;
  return blocks * align;
}

// Rounded to nearest, ties to the even neighbour; EIntOverflow outside 64 bits.
std::int64_t RoundHalfEven(long double x) {
  // Written as a negation so that NaN is rejected too. The upper bound 2^63 is exclusive, so the
  // cast below always fits.
  if (!(x >= -9223372036854775808.0L && x < 9223372036854775808.0L)) RaiseIntOverflow();
  const long double lower = std::floor(x);
  const long double fraction = x - lower;
  auto result = static_cast<std::int64_t>(lower);
  // For example, 2.5 stays 2, 3.5 becomes 4, and -2.5 (floor -3, fraction 0.5, odd) becomes -2.
  if (fraction > 0.5L || (fraction == 0.5L && result % 2 != 0)) {
    if (result == std::numeric_limits<std::int64_t>::max()) RaiseIntOverflow();
    ++result;
  }
  return result;
}

} // namespace

std::int32_t BytesToSamples(const WAVEFORMATEX* format, std::int32_t bytes) {
  if (format == nullptr) return 0;
  // For example, 44100 Hz 16-bit stereo has nAvgBytesPerSec 176400, so 1000 bytes give 1000 *
  // 44100 / 176400 = 250 samples.
  return MulDivRound(bytes, AsInt(format->nSamplesPerSec), AsInt(format->nAvgBytesPerSec));
}

std::int32_t BytesToTime(const WAVEFORMATEX* format, std::int32_t bytes) {
  if (format == nullptr) return 0;
  return MulDivRound(bytes, 1000, AsInt(format->nAvgBytesPerSec));
}

std::int32_t SamplesToBytes(const WAVEFORMATEX* format, std::int32_t samples) {
  if (format == nullptr) return 0;
  const std::int32_t bytes =
      MulDivRound(samples, AsInt(format->nAvgBytesPerSec), AsInt(format->nSamplesPerSec));
  return Narrow32(UpToBlock(*format, bytes));
}

std::int32_t SamplesToTime(const WAVEFORMATEX* format, std::int32_t samples) {
  if (format == nullptr) return 0;
  return MulDivRound(samples, 1000, AsInt(format->nSamplesPerSec));
}

std::int32_t TimeToSamples(const WAVEFORMATEX* format, std::int32_t ms) {
  if (format == nullptr) return 0;
  return MulDivRound(ms, AsInt(format->nSamplesPerSec), 1000);
}

std::int32_t TimeToBytes(const WAVEFORMATEX* format, std::int32_t ms) {
  if (format == nullptr) return 0;
  // For example, 11025 Hz 16-bit stereo (176400 / 4 = 44100 bytes per second, block 4): 7 ms gives
  // 308.7, rounded to 309, then raised to 312.
  return Narrow32(UpToBlock(*format, MulDivRound(ms, AsInt(format->nAvgBytesPerSec), 1000)));
}

std::int64_t SamplesToBytes64(const WAVEFORMATEX* format, std::int64_t samples) {
  if (format == nullptr) return 0;
  return UpToBlock(*format, KoMulDiv::MulDiv64(samples, format->nAvgBytesPerSec, format->nSamplesPerSec));
}

std::int64_t SamplesToTime64(const WAVEFORMATEX* format, std::int64_t samples) {
  if (format == nullptr) return 0;
  return KoMulDiv::MulDiv64(samples, 1000, format->nSamplesPerSec);
}

std::int64_t FileBytesToSamples(const WAVEFORMATEX* format, double exactByteRate, std::int64_t bytes) {
  if (format == nullptr) return 0;
  // Without a measured rate, a format whose byte rate is 0 raises EDivByZero inside MulDivRound64.
  if (exactByteRate == 0.0) return MulDivRound64(bytes, format->nSamplesPerSec, format->nAvgBytesPerSec);
  // A sample rate of 0 gives 0 here. For example, 1000 bytes at 44100 Hz with a rate of 176400.0
  // give 250.
  return RoundHalfEven(static_cast<long double>(bytes) * format->nSamplesPerSec / exactByteRate);
}

std::int64_t FileSamplesToBytes(const WAVEFORMATEX* format, double exactByteRate, std::int64_t samples) {
  if (format == nullptr) return 0;
  if (exactByteRate == 0.0)
    return UpToBlock(*format, MulDivRound64(samples, format->nAvgBytesPerSec, format->nSamplesPerSec));
  // Dividing a float by zero raises nothing; it yields infinity or NaN, which RoundHalfEven would
  // report as an overflow. This check raises EDivByZero instead, as the integer path does.
  if (format->nSamplesPerSec == 0) RaiseDivByZero();
  return UpToBlock(*format,
                   RoundHalfEven(static_cast<long double>(samples) * exactByteRate / format->nSamplesPerSec));
}

std::int32_t WaveFormatSize(const WAVEFORMATEX* format) {
  if (format == nullptr) return 0;
  // For PCM, cbSize is not counted at all, whatever it holds.
  if (format->wFormatTag == WAVE_FORMAT_PCM) return kWaveFormatExSize;
  return kWaveFormatExSize + format->cbSize;
}

WAVEFORMATEX* CopyWaveFormat(const WAVEFORMATEX* format, std::size_t sourceBytes) {
  if (format == nullptr || sourceBytes == 0) return nullptr;
  // The header itself is read only as far as the source holds it.
  WAVEFORMATEX header;
  std::memcpy(&header, format, std::min<std::size_t>(sourceBytes, kWaveFormatExSize));
  const auto size = static_cast<std::size_t>(WaveFormatSize(&header));
  auto* copy = static_cast<WAVEFORMATEX*>(KoUtils::GlobalAllocMem(size));
  // Never reads past sourceBytes. Any bytes of the copy beyond the source stay as GlobalAllocMem
  // left them.
  std::memcpy(copy, format, std::min(size, sourceBytes));
  // The PCM size leaves out the extra bytes, so cbSize must not announce any.
  if (header.wFormatTag == WAVE_FORMAT_PCM) copy->cbSize = 0;
  return copy;
}

void GetFormatTagName(const WAVEFORMATEX* format, std::string& name) {
  name = "Unknown";
  if (format == nullptr) return;
  const auto row = std::find_if(kFormatTagNames.begin(), kFormatTagNames.end(),
                                [format](const auto& r) { return r.first == format->wFormatTag; });
  if (row != kFormatTagNames.end()) name = row->second;
}

// The exchange hands back the previous probe in the same atomic step, so a caller can restore it
// later.
TWaveFileProbe SetWaveFileProbe(TWaveFileProbe probe) noexcept { return gWaveFileProbe.exchange(probe); }

bool IsWaveFile(const std::string& fileName) {
  const TWaveFileProbe probe = gWaveFileProbe.load();
  // Without a probe, every file answers False.
  return probe != nullptr && probe(fileName);
}

} // namespace KoWaveIO
