/*
 * Checks the KoWaveIO helpers that convert between bytes, samples and milliseconds for a
 * WAVEFORMATEX, along with record sizing, record copying, tag naming and the wave-file probe hook.
 * Each test builds formats with the local Format helper and compares each call against values
 * worked out by hand. The 32-bit conversions are expected to round halves away from zero and pad
 * bytes up to a whole block, while the 64-bit ones truncate. File conversions given an explicit
 * rate round halves to even. Zero divisors must raise EDivByZero, quotients past 32 bits must
 * raise EIntOverflow, and the last test puts back the process-wide probe it found.
 */
#include "audio/KoWaveIO.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace KoWaveIO;

namespace {

// Fills the six numeric fields in the order WAVEFORMATEX declares them; tests that depend on
// cbSize assign it afterwards.
WAVEFORMATEX Format(WORD tag, WORD channels, DWORD rate, DWORD avgBytes, WORD blockAlign, WORD bits) {
  WAVEFORMATEX f;
  f.wFormatTag = tag;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.nAvgBytesPerSec = avgBytes;
  f.nBlockAlign = blockAlign;
  f.wBitsPerSample = bits;
  return f;
}

// 44100 Hz stereo 16-bit with 4-byte blocks, so 176400 bytes per second is exactly 44100 × 4.
const WAVEFORMATEX kCd = Format(WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16);
// One byte per sample, so bytes, samples and the 22050 byte rate all coincide.
const WAVEFORMATEX kMono8 = Format(WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8);
// An ADPCM-like format: big blocks and a byte rate that is no multiple of the sample rate.
const WAVEFORMATEX kAdpcm = Format(0x11, 2, 44100, 44359, 2048, 4);
// One sample per second at two bytes per second with 1-byte blocks: a single byte is half a
// sample, which exposes how ties are rounded.
const WAVEFORMATEX kHalfByte = Format(WAVE_FORMAT_PCM, 1, 1, 2, 1, 8);

} // namespace

TEST(KoWaveIO, ConversionsRoundAndFillTheLastBlock) {
  struct Case {
    const char* what;
    std::int32_t got;
    std::int32_t expected;
  };
  // Worked values: 1 ms of CD is 176.4 bytes, giving 176. 3 ms is 529.2 bytes, giving 529, padded
  // to the next 4-byte block, 532. 10 ms of ADPCM (about 443.6 bytes) and 1000 ADPCM samples
  // (about 1005.9 bytes) each pad to one 2048-byte block. 1766 CD bytes are 441.5 samples, rounded
  // away from zero to 442. A null format yields 0.
  const std::vector<Case> cases = {
      {"1 ms of CD audio (176.4 bytes)", TimeToBytes(&kCd, 1), 176},
      {"1 ms of 22050 8-bit mono", TimeToBytes(&kMono8, 1), 22},
      {"3 ms of CD audio: 529 bytes up to 532", TimeToBytes(&kCd, 3), 532},
      {"10 ms of ADPCM: one whole block", TimeToBytes(&kAdpcm, 10), 2048},
      {"1000 ADPCM samples: one whole block", SamplesToBytes(&kAdpcm, 1000), 2048},
      {"samples to bytes", SamplesToBytes(&kCd, 441), 1764},
      {"bytes to samples", BytesToSamples(&kCd, 1766), 442},
      {"half a sample rounds away from zero", BytesToSamples(&kHalfByte, 1), 1},
      {"minus half a sample rounds away from zero", BytesToSamples(&kHalfByte, -1), -1},
      {"bytes to time", BytesToTime(&kCd, 176400 * 3 + 88200), 3500},
      {"samples to time", SamplesToTime(&kMono8, 11025), 500},
      {"time to samples", TimeToSamples(&kMono8, 1), 22},
      {"nil format", BytesToSamples(nullptr, 1000), 0},
  };
  // The case label goes into the failure message, so a failing row names itself.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// The 64-bit variants are expected to drop the fraction instead of rounding, while still padding
// bytes up to whole blocks.
TEST(KoWaveIO, SixtyFourBitConversionsTruncate) {
  // 2^40 samples of CD audio: far beyond 32 bits.
  EXPECT_EQ(SamplesToBytes64(&kCd, std::int64_t{1} << 40), std::int64_t{4} << 40);
  // 44099 samples are 999.98 ms; truncation gives 999 where rounding would give 1000.
  EXPECT_EQ(SamplesToTime64(&kCd, 44099), 999);
  // A year of CD samples is about 1.39 × 10^12, beyond 32 bits, and the product with 1000 still
  // fits in 64 bits.
  EXPECT_EQ(SamplesToTime64(&kCd, std::int64_t{44100} * 3600 * 24 * 365),
            std::int64_t{1000} * 3600 * 24 * 365);
  // The same ADPCM case as the 32-bit table: about 1005.9 bytes, padded to one 2048-byte block.
  EXPECT_EQ(SamplesToBytes64(&kAdpcm, 1000), 2048);
  EXPECT_EQ(SamplesToBytes64(nullptr, 1000), 0);
}

// Each format zeroes one divisor, and every conversion that needs that divisor must throw
// EDivByZero rather than divide by zero.
TEST(KoWaveIO, AZeroRateOrBlockRaisesInsteadOfTrapping) {
  const WAVEFORMATEX noByteRate = Format(WAVE_FORMAT_PCM, 2, 44100, 0, 4, 16);
  const WAVEFORMATEX noSampleRate = Format(WAVE_FORMAT_PCM, 2, 0, 176400, 4, 16);
  const WAVEFORMATEX noBlock = Format(WAVE_FORMAT_PCM, 2, 44100, 176400, 0, 16);
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"BytesToSamples", [&] { BytesToSamples(&noByteRate, 100); }},
      {"BytesToTime", [&] { BytesToTime(&noByteRate, 100); }},
      {"SamplesToBytes", [&] { SamplesToBytes(&noSampleRate, 100); }},
      {"SamplesToBytes without block", [&] { SamplesToBytes(&noBlock, 100); }},
      {"SamplesToTime", [&] { SamplesToTime(&noSampleRate, 100); }},
      {"TimeToBytes without block", [&] { TimeToBytes(&noBlock, 100); }},
      {"SamplesToBytes64", [&] { SamplesToBytes64(&noSampleRate, 100); }},
      {"SamplesToBytes64 without block", [&] { SamplesToBytes64(&noBlock, 100); }},
      {"SamplesToTime64", [&] { SamplesToTime64(&noSampleRate, 100); }},
      {"FileBytesToSamples", [&] { FileBytesToSamples(&noByteRate, 0.0, 100); }},
      {"FileSamplesToBytes", [&] { FileSamplesToBytes(&noSampleRate, 0.0, 100); }},
      {"FileSamplesToBytes with a rate", [&] { FileSamplesToBytes(&noSampleRate, 176400.0, 100); }},
      {"FileSamplesToBytes with a rate, without block", [&] { FileSamplesToBytes(&noBlock, 176400.0, 100); }},
  };
  // Wrapping each call in a lambda lets EXPECT_THROW run it, and the label names the failing row.
  for (const auto& [what, call] : cases) EXPECT_THROW(call(), EDivByZero) << what;
}

TEST(KoWaveIO, AQuotientBeyond32BitsRaisesOverflow) {
  // A byte rate of 1 against 100000 samples per second makes 1000000 bytes into 10^11 samples,
  // past 2^31.
  const WAVEFORMATEX fast = Format(WAVE_FORMAT_PCM, 1, 100000, 1, 1, 8);
  EXPECT_THROW(BytesToSamples(&fast, 1000000), EIntOverflow);
  // 10^9 ms of CD audio is 1.764 × 10^11 bytes.
  EXPECT_THROW(TimeToBytes(&kCd, 1000000000), EIntOverflow);
}

// With an explicit byte rate, halves go to the even neighbour: bytes 1, 3, 5 and 7 are 0.5, 1.5,
// 2.5 and 3.5 samples and give 0, 2, 2 and 4. Negative inputs mirror this.
TEST(KoWaveIO, FileConversionsWithAnExactRateRoundTiesToEven) {
  // 1000 samples per second at exactly 2000 bytes per second: a byte is half a sample.
  const WAVEFORMATEX f = Format(WAVE_FORMAT_PCM, 1, 1000, 2000, 1, 8);
  const std::vector<std::pair<std::int64_t, std::int64_t>> bytesToSamples = {
      {1, 0}, {3, 2}, {5, 2}, {7, 4}, {-1, 0}, {-3, -2}, {-5, -2}, {4, 2}};
  for (const auto& [bytes, samples] : bytesToSamples)
    EXPECT_EQ(FileBytesToSamples(&f, 2000.0, bytes), samples) << bytes << " bytes";
  // At 1999 bytes per second, 5 bytes are 2.501 samples, just past the tie, so the result is 3.
  EXPECT_EQ(FileBytesToSamples(&f, 1999.0, 5), 3); // 2.501...

  // Half a byte per sample in 4-byte blocks: half-even first, then up to the
  // block (9 samples = 4.5 bytes -> 4; rounding half away would give 8).
  const WAVEFORMATEX g = Format(WAVE_FORMAT_PCM, 2, 1000, 4000, 4, 16);
  // A rate of 500 over 1000 samples per second is half a byte per sample: 5 → 2.5 → 2, padded to
  // 4; 7 → 3.5 → 4; 10 → 5, padded to 8; 11 → 5.5 → 6, padded to 8.
  const std::vector<std::pair<std::int64_t, std::int64_t>> samplesToBytes = {{0, 0}, {5, 4},  {7, 4},
                                                                             {9, 4}, {10, 8}, {11, 8}};
  for (const auto& [samples, bytes] : samplesToBytes)
    EXPECT_EQ(FileSamplesToBytes(&g, 500.0, samples), bytes) << samples << " samples";
}

// A rate of 0.0 makes the file conversions fall back to the format's own rates, computed in 64
// bits.
TEST(KoWaveIO, FileConversionsWithoutARateUseTheFormatIn64Bits) {
  // A 3 GB 8-bit mono file: more samples than 32 bits hold.
  const WAVEFORMATEX f = Format(WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8);
  // 3000000000 exceeds 2^31 - 1. With one byte per sample, the expected count equals the input.
  EXPECT_EQ(FileBytesToSamples(&f, 0.0, 3000000000LL), 3000000000LL);
  EXPECT_EQ(FileSamplesToBytes(&f, 0.0, 3000000000LL), 3000000000LL);
  // The fallback rounds as BytesToSamples does: half away from zero.
  EXPECT_EQ(FileBytesToSamples(&kHalfByte, 0.0, 1), 1);
  EXPECT_EQ(FileBytesToSamples(&kHalfByte, 0.0, -1), -1);
  // The fallback still pads to whole 2048-byte blocks.
  EXPECT_EQ(FileSamplesToBytes(&kAdpcm, 0.0, 1000), 2048);
  // A null format gives 0 here as well.
  EXPECT_EQ(FileBytesToSamples(nullptr, 0.0, 1000), 0);
}

// Expected sizes: the 18-byte header alone for PCM, whatever cbSize says; otherwise 18 + cbSize,
// so 18 + 32 = 50 for the ADPCM-like tag.
TEST(KoWaveIO, WaveFormatSize) {
  WAVEFORMATEX pcm = kCd;
  pcm.cbSize = 22; // ignored for PCM
  WAVEFORMATEX adpcm = kAdpcm;
  adpcm.cbSize = 32;
  EXPECT_EQ(WaveFormatSize(nullptr), 0);
  EXPECT_EQ(WaveFormatSize(&pcm), 18);
  EXPECT_EQ(WaveFormatSize(&adpcm), 50);
}

TEST(KoWaveIO, CopyWaveFormatCopiesWhatTheRecordClaims) {
  // PCM with garbage in cbSize: 18 bytes, cbSize cleared.
  WAVEFORMATEX pcm = kCd;
  // A cbSize that a plain PCM record does not carry; the copy must report 0 and an 18-byte size.
  pcm.cbSize = 0xBEEF;
  TWaveFormatPtr copy(CopyWaveFormat(&pcm, sizeof pcm));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->cbSize, 0);
  // The copy must match kCd byte for byte over the whole record.
  EXPECT_EQ(std::memcmp(copy.get(), &kCd, sizeof kCd), 0);
  EXPECT_EQ(WaveFormatSize(copy.get()), 18);

  // Non-PCM: the extra bytes come along.
  std::vector<std::uint8_t> block(18 + 4);
  WAVEFORMATEX adpcm = kAdpcm;
  // cbSize claims exactly the four extra bytes placed after the 18-byte header.
  adpcm.cbSize = 4;
  std::memcpy(block.data(), &adpcm, 18);
  const std::uint8_t extra[4] = {1, 2, 3, 4};
  std::memcpy(block.data() + 18, extra, 4);
  // The length passed is the full 22 bytes, so the extra bytes are within reach of the copy.
  copy.reset(CopyWaveFormat(reinterpret_cast<const WAVEFORMATEX*>(block.data()), block.size()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy.get(), block.data(), block.size()), 0);

  // A null source or a zero length gives no copy at all.
  EXPECT_EQ(CopyWaveFormat(nullptr, 18), nullptr);
  EXPECT_EQ(CopyWaveFormat(&kCd, 0), nullptr);
}

TEST(KoWaveIO, CopyWaveFormatNeverReadsPastItsSource) {
  // cbSize claims 100 extra bytes, the block holds 4. The source sits in a
  // heap block of exactly its size, so an over-read shows under the sanitizer.
  WAVEFORMATEX header = kAdpcm;
  header.cbSize = 100;
  const std::uint8_t extra[4] = {9, 8, 7, 6};
  const auto source = std::make_unique<std::uint8_t[]>(22);
  std::memcpy(source.get(), &header, 18);
  std::memcpy(source.get() + 18, extra, 4);
  // The copy is sized by cbSize, 18 + 100 = 118 bytes, but reads only the 22 bytes the length
  // allows.
  TWaveFormatPtr copy(CopyWaveFormat(reinterpret_cast<const WAVEFORMATEX*>(source.get()), 22));
  ASSERT_NE(copy, nullptr);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(copy.get());
  EXPECT_EQ(std::memcmp(bytes, source.get(), 22), 0);
  // Bytes 22 through 117 are the part cbSize claimed but the source lacked, and each must be zero.
  for (int i = 22; i < 118; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;

  // A source shorter than the header: what it holds, the rest zero.
  const auto tiny = std::make_unique<std::uint8_t[]>(4);
  // Four bytes cover the 16-bit wFormatTag and nChannels; the sample rate and cbSize fall outside
  // and come out zero.
  std::memcpy(tiny.get(), &header, 4);
  copy.reset(CopyWaveFormat(reinterpret_cast<const WAVEFORMATEX*>(tiny.get()), 4));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->wFormatTag, kAdpcm.wFormatTag);
  EXPECT_EQ(copy->nChannels, kAdpcm.nChannels);
  EXPECT_EQ(copy->nSamplesPerSec, 0u);
  EXPECT_EQ(copy->cbSize, 0);
}

TEST(KoWaveIO, GetFormatTagName) {
  // An unlisted tag and tag 0 both report "Unknown".
  const std::vector<std::pair<int, const char*>> cases = {{0x0011, "IMA ADPCM"},
                                                          {0x9999, "Unknown"},
                                                          {0x0000, "Unknown"},
                                                          {0x0001, "PCM"},
                                                          {0x020C, "PCM 32"},
                                                          {0x0209, "Dolby AC2"},
                                                          {0x1001, "Olivetti's ADPCM"},
                                                          {0x0055, "MPEG Layer-3"},
                                                          {0xFFFF, "*DEVELOPMENT ONLY TAG*"}};
  std::string name;
  for (const auto& [tag, expected] : cases) {
    // Only the tag is set, so the name can depend on nothing else.
    WAVEFORMATEX f;
    f.wFormatTag = static_cast<WORD>(tag);
    GetFormatTagName(&f, name);
    EXPECT_EQ(name, expected) << std::hex << tag;
  }
  // Starting from stale text shows that the null case replaces the string rather than keeping or
  // appending to it.
  name = "stale";
  GetFormatTagName(nullptr, name);
  EXPECT_EQ(name, "Unknown");
}

TEST(KoWaveIO, IsWaveFileAsksTheInstalledProbe) {
  // The probe in place when the test starts answers false for this name.
  EXPECT_FALSE(IsWaveFile("anything.wav"));
  // Static, so the lambda can reach it without a capture.
  static std::string asked;
  // SetWaveFileProbe hands back the previous probe, which is kept so the last line can restore it
  // for later tests.
  const TWaveFileProbe installed = SetWaveFileProbe([](const std::string& name) {
    asked = name;
    return name == "yes.wav";
  });
  EXPECT_TRUE(IsWaveFile("yes.wav"));
  EXPECT_FALSE(IsWaveFile("no.wav"));
  // The probe saw the name of the latest query.
  EXPECT_EQ(asked, "no.wav");
  // With no probe installed, IsWaveFile answers false, even for the name the removed probe
  // accepted.
  SetWaveFileProbe(nullptr);
  EXPECT_FALSE(IsWaveFile("yes.wav"));
  SetWaveFileProbe(installed);
}
