/*
 * Tests the MS ADPCM functions in KoADPCM directly: recognising the standard format, building the
 * PCM format to decode to and the ADPCM format to encode to, and decoding whole blocks. Decode
 * sizes its output with DecodedMSADPCMBytes, adds a 16-byte guard filled with 0xAA, and checks
 * that DecodeMSADPCM writes nothing past the count it returns. Deviations are made by patching
 * little-endian WAVEFORMATEX fields in a copy of a fixture's format bytes. Decodings are compared
 * with reference wave files.
 */
#include "audio/KoADPCM.h"

#include "support/WaveFixture.h"
#include "audio/KoPCMSup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using wavefixture::LoadWave;
using wavefixture::Samples16;
using wavefixture::TWave;

// Writes v low byte first, the order WAVEFORMATEX fields are stored in: 0x11 becomes 0x11, 0x00.
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t v) {
  bytes[at] = static_cast<std::uint8_t>(v);
  bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

WAVEFORMATEX Pcm(WORD bits, WORD channels, DWORD rate) {
  WAVEFORMATEX f;
  KoPCMSup::BuildPCMFormat(f, bits, channels, rate);
  return f;
}

std::vector<std::uint8_t> Decode(const TWave& wave, const WAVEFORMATEX& dest, std::int32_t sourceBytes) {
  std::vector<std::uint8_t> out(
      static_cast<std::size_t>(KoADPCM::DecodedMSADPCMBytes(wave.PFormat(), &dest, sourceBytes)) + 16, 0xAA);
  const std::int32_t n =
      KoADPCM::DecodeMSADPCM(wave.PFormat(), &dest, wave.Data.data(), sourceBytes, out.data());
  // With n + 16 inside the allocation, the call returned no more than DecodedMSADPCMBytes
  // predicted.
  EXPECT_LE(n + 16, static_cast<std::int32_t>(out.size()));
  // Nothing is written past what the call reports.
  for (std::size_t i = static_cast<std::size_t>(n); i < out.size(); ++i) EXPECT_EQ(out[i], 0xAA) << i;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The same blocks, each in a slot of slotBytes (padded with zeros), with
// nBlockAlign saying so: a block size the encoder would not choose.
TWave Reslot(const TWave& wave, std::int32_t slotBytes) {
  TWave out = wave;
  const std::size_t align = wave.PFormat()->nBlockAlign;
  out.Data.clear();
  for (std::size_t at = 0; at < wave.Data.size(); at += align) {
    // A shorter last block is copied as it is and still padded to a full slot.
    const std::size_t n = std::min(align, wave.Data.size() - at);
    out.Data.insert(out.Data.end(), wave.Data.begin() + static_cast<std::ptrdiff_t>(at),
                    wave.Data.begin() + static_cast<std::ptrdiff_t>(at + n));
    out.Data.resize(out.Data.size() + static_cast<std::size_t>(slotBytes) - n, 0);
  }
  out.PFormat()->nBlockAlign = static_cast<WORD>(slotBytes);
  return out;
}

} // namespace

// Patches use the standard offsets: 0 tag, 2 channels, 12 block align, 14 bits per sample, 16
// cbSize, 18 samples per block and 20 the pair count. Each 4-byte coefficient pair follows from
// offset 22.
TEST(KoADPCM, StandardFormatIsRecognisedAndEveryDeviationRefused) {
  const TWave wave = LoadWave("ms-adpcm-mono.wav");
  ASSERT_TRUE(KoADPCM::IsStandardMSADPCMFormat(wave.PFormat()));
  // In a 256-byte mono block the 7-byte header holds 2 samples and 249 bytes hold two codes each,
  // so 2 + 498 = 500.
  EXPECT_EQ(KoADPCM::SamplesPerBlock(wave.PFormat()), 500);
  EXPECT_FALSE(KoADPCM::IsStandardMSADPCMFormat(nullptr));

  struct TCase {
    const char* Name;
    std::function<void(std::vector<std::uint8_t>&)> Change;
    bool Standard;
  };
  // 501 samples need more than 256 bytes, and 255 bytes hold fewer than 500. One sample per block
  // is refused even though the header could carry it.
  const TCase cases[] = {
      {"unchanged", [](auto&) {}, true},
      {"tag 0x11", [](auto& f) { PutWord(f, 0, 0x11); }, false},
      {"8 bits", [](auto& f) { PutWord(f, 14, 8); }, false},
      {"3 channels", [](auto& f) { PutWord(f, 2, 3); }, false},
      {"extra bytes too few for the pairs", [](auto& f) { PutWord(f, 16, 30); }, false},
      {"eight pairs",
       [](auto& f) {
         // cbSize 36 = 4 + 8 × 4 has room for eight pairs and the record is resized to hold them,
         // so only the count causes the refusal.
         PutWord(f, 16, 36);
         PutWord(f, 20, 8);
         f.resize(18 + 36, 0);
       },
       false},
      {"a changed pair", [](auto& f) { PutWord(f, 22 + 4 * 5, 461); }, false},
      {"block align 0", [](auto& f) { PutWord(f, 12, 0); }, false},
      {"one sample more than the block holds", [](auto& f) { PutWord(f, 18, 501); }, false},
      {"block one byte too short", [](auto& f) { PutWord(f, 12, 255); }, false},
      {"one sample per block", [](auto& f) { PutWord(f, 18, 1); }, false},
      {"header-only blocks",
       [](auto& f) {
         // Two samples need only the 7-byte header, so a 7-byte block holding two samples is
         // accepted.
         PutWord(f, 18, 2);
         PutWord(f, 12, 7);
       },
       true},
  };
  for (const TCase& c : cases) {
    std::vector<std::uint8_t> format = wave.Format;
    c.Change(format);
    EXPECT_EQ(KoADPCM::IsStandardMSADPCMFormat(reinterpret_cast<const WAVEFORMATEX*>(format.data())),
              c.Standard)
        << c.Name;
  }
}

// Bits, Rate and Channels of 0 keep the source's 16 bits, 22050 Hz and two channels; nonzero
// values replace them. 12 bits is refused and leaves dest empty.
TEST(KoADPCM, BuildsThePcmFormatToDecodeTo) {
  const TWave wave = LoadWave("ms-adpcm-stereo.wav");
  struct TCase {
    std::int32_t Bits, Rate, Channels;
    WORD WantBits, WantChannels;
    DWORD WantRate;
  };
  for (const TCase& c :
       {TCase{0, 0, 0, 16, 2, 22050}, TCase{8, 0, 0, 8, 2, 22050}, TCase{16, 11025, 1, 16, 1, 11025}}) {
    TWaveFormatPtr dest;
    ASSERT_TRUE(KoADPCM::BuildADPCMFormat(wave.PFormat(), dest, c.Bits, c.Rate, c.Channels));
    const WAVEFORMATEX want = Pcm(c.WantBits, c.WantChannels, c.WantRate);
    EXPECT_EQ(std::memcmp(dest.get(), &want, sizeof want), 0) << c.Bits << " " << c.Rate;
  }
  TWaveFormatPtr dest;
  EXPECT_FALSE(KoADPCM::BuildADPCMFormat(wave.PFormat(), dest, 12, 0, 0));
  EXPECT_EQ(dest, nullptr);
}

TEST(KoADPCM, BuildsTheStandardFormatToEncodeTo) {
  struct TCase {
    DWORD Rate;
    WORD Channels;
    WORD BlockAlign, SamplesPerBlock;
    DWORD AvgBytes;
  };
  // The encoder's own choices for these rates (256, 500 and 1024, 1012).
  for (const TCase& c : {TCase{11025, 1, 256, 500, 5666}, TCase{22050, 2, 1024, 1012, 22358},
                         TCase{44100, 2, 2048, 2036, 44408}, TCase{8000, 1, 256, 500, 4112}}) {
    // Samples per block follow from the block size. A 1024-byte stereo block has a 14-byte header
    // with two samples per channel and 1010 code bytes, one sample per channel per byte, so 2 +
    // 1010 = 1012; 2048 bytes give 2036.
    const WAVEFORMATEX pcm = Pcm(16, c.Channels, c.Rate);
    TWaveFormatPtr dest;
    ASSERT_TRUE(KoADPCM::BuildADPCMFormat(&pcm, dest, 16, 0, 0));
    EXPECT_TRUE(KoADPCM::IsStandardMSADPCMFormat(dest.get())) << c.Rate;
    EXPECT_EQ(dest->wFormatTag, KoADPCM::WAVE_FORMAT_ADPCM);
    EXPECT_EQ(dest->nChannels, c.Channels);
    EXPECT_EQ(dest->nSamplesPerSec, c.Rate);
    EXPECT_EQ(dest->nBlockAlign, c.BlockAlign) << c.Rate;
    EXPECT_EQ(KoADPCM::SamplesPerBlock(dest.get()), c.SamplesPerBlock) << c.Rate;
    EXPECT_EQ(dest->nAvgBytesPerSec, c.AvgBytes) << c.Rate;
    // 32 = 2 + 2 + 7 × 4: samples per block, the pair count and seven pairs.
    EXPECT_EQ(dest->cbSize, 32);
  }
  // Neither a valid PCM source nor a standard one.
  WAVEFORMATEX odd = Pcm(16, 2, 44100);
  // 0x55 is neither PCM nor MS ADPCM, so nothing is built.
  odd.wFormatTag = 0x55;
  TWaveFormatPtr dest;
  EXPECT_FALSE(KoADPCM::BuildADPCMFormat(&odd, dest, 16, 0, 0));
  EXPECT_FALSE(KoADPCM::BuildADPCMFormat(nullptr, dest, 16, 0, 0));
}

// The 16-bit output must equal the reference bytes. The 8-bit output must equal each reference
// sample divided by 256 with truncation, plus 128.
TEST(KoADPCM, DecodesLikeTheReferenceDecoder) {
  for (const char* name : {"ms-adpcm-mono", "ms-adpcm-stereo"}) {
    const TWave wave = LoadWave(std::string(name) + ".wav");
    const TWave ref = LoadWave(std::string(name) + "-ref.wav");
    const WAVEFORMATEX pcm16 = Pcm(16, wave.PFormat()->nChannels, wave.PFormat()->nSamplesPerSec);
    const auto bytes = static_cast<std::int32_t>(wave.Data.size());
    const std::vector<std::uint8_t> out16 = Decode(wave, pcm16, bytes);
    EXPECT_EQ(out16, ref.Data) << name;

    const WAVEFORMATEX pcm8 = Pcm(8, wave.PFormat()->nChannels, wave.PFormat()->nSamplesPerSec);
    const std::vector<std::uint8_t> out8 = Decode(wave, pcm8, bytes);
    const std::vector<std::int16_t> want = Samples16(ref.Data);
    ASSERT_EQ(out8.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(out8[i], want[i] / 256 + 128) << name << " " << i;
  }
}

TEST(KoADPCM, DecodesOnlyWholeBlocks) {
  const TWave wave = Reslot(LoadWave("ms-adpcm-mono.wav"), 300);
  const TWave ref = LoadWave("ms-adpcm-mono-ref.wav");
  const WAVEFORMATEX pcm16 = Pcm(16, 1, 11025);
  // 500 samples of 16-bit mono give 1000 output bytes per block.
  const std::size_t blockOut = 500 * 2;
  struct TCase {
    std::int32_t SourceBytes;
    std::size_t Blocks;
  };
  // A block's codes end 256 bytes into its 300-byte slot: the padding need not be there.
  for (const TCase& c : {TCase{0, 0}, TCase{255, 0}, TCase{256, 1}, TCase{299, 1}, TCase{300, 1},
                         TCase{2 * 300 + 255, 2}, TCase{2 * 300 + 256, 3}, TCase{3 * 300, 3}}) {
    // 855 bytes hold two slots and 255 bytes of the third, one byte short of its codes, so two
    // blocks decode; 856 completes the third. The output is always a prefix of the reference.
    const std::vector<std::uint8_t> out = Decode(wave, pcm16, c.SourceBytes);
    ASSERT_EQ(out.size(), c.Blocks * blockOut) << c.SourceBytes;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), ref.Data.begin())) << c.SourceBytes;
  }
}

TEST(KoADPCM, CorruptPredictorIndexSpoilsTheWholeCall) {
  TWave wave = LoadWave("ms-adpcm-stereo.wav");
  const WAVEFORMATEX pcm16 = Pcm(16, 2, 22050);
  const auto bytes = static_cast<std::int32_t>(wave.Data.size());
  // The unchanged data decodes, so the later empty result comes from the patch alone.
  ASSERT_GT(Decode(wave, pcm16, bytes).size(), 0u);
  // The right channel's index of the third block; an incomplete last block
  // is not looked at.
  wave.Data[2 * 1024 + 1] = 7;
  // One bad index in any complete block empties the whole result, not just that block.
  EXPECT_TRUE(Decode(wave, pcm16, bytes).empty());
  // Two blocks of 1012 stereo 16-bit frames at 4 bytes each give 8096 bytes.
  EXPECT_EQ(Decode(wave, pcm16, 2 * 1024).size(), 2u * 1012 * 4);
  // Only 20 bytes of the third block are present, so its index is never checked.
  EXPECT_EQ(Decode(wave, pcm16, 2 * 1024 + 20).size(), 2u * 1012 * 4);
}

// A mono destination for a stereo source and a 24-bit destination are both refused by the size
// function and by the decoder.
TEST(KoADPCM, FormatsThatDoNotFitDecodeNothing) {
  const TWave wave = LoadWave("ms-adpcm-stereo.wav");
  std::vector<std::uint8_t> out(100000);
  const auto bytes = static_cast<std::int32_t>(wave.Data.size());
  for (const WAVEFORMATEX& dest : {Pcm(16, 1, 22050), Pcm(24, 2, 22050)}) {
    EXPECT_EQ(KoADPCM::DecodedMSADPCMBytes(wave.PFormat(), &dest, bytes), 0);
    EXPECT_EQ(KoADPCM::DecodeMSADPCM(wave.PFormat(), &dest, wave.Data.data(), bytes, out.data()), 0);
  }
  const WAVEFORMATEX pcm = Pcm(16, 2, 22050);
  // A PCM source and a negative byte count also decode nothing.
  EXPECT_EQ(KoADPCM::DecodeMSADPCM(&pcm, &pcm, wave.Data.data(), bytes, out.data()), 0);
  EXPECT_EQ(KoADPCM::DecodeMSADPCM(wave.PFormat(), &pcm, wave.Data.data(), -5, out.data()), 0);
}
