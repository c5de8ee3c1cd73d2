/*
 * Checks the KoAntex 4-bit ADPCM decoders of two families, tag 3 and tags 0x33/0x206, against
 * their difference tables, their behaviour at full scale, decoding split across calls, stereo
 * channel placement and a tag-0x11 reference decoding. Each decoder takes a TState holding a
 * Sample, StepIndex and LastCode per channel, and carries it from one call to the next. DecodeAll
 * runs a decoder over a byte vector and checks how many output bytes it reports and writes.
 * SplitBlocks reads tag-0x11 fixture blocks into per-channel codes, and Pack lays those codes out
 * in a family's byte order. The last test decodes the packed codes and bounds the gap to the
 * reference by the summed table differences.
 */
#include "audio/KoAntex.h"

#include "support/WaveFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using KoAntex::TState;
using TDecoder = std::int32_t (*)(TState&, std::int32_t, void*, const void*) noexcept;

// Step sizes indexed by step index 0..88. ReferenceDiff and the table test read the step for a row
// from here.
constexpr std::array<std::int32_t, 89> kSteps = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Step index change per code, indexed by the code's low three bits: codes 0 to 3 lower the index
// by one, and codes 4 to 7 raise it by 2, 4, 6 or 8. The fixture test clamps the result to 0..88.
constexpr std::array<std::int32_t, 8> kIndexAdjust = {-1, -1, -1, -1, 2, 4, 6, 8};

// The step as the 4-bit codec of format tag 0x11 computes it from the code's bits.
std::int32_t ReferenceDiff(std::int32_t index, std::int32_t code) {
  // index must already lie in 0..88, and code must be the magnitude only (0..7). Callers mask off
  // the sign bit with code & 7.
  const std::int32_t step = kSteps[static_cast<std::size_t>(index)];
  // Sums shifted copies of the step, truncating at each shift. At index 0 (step 7) code 2 gives 0
  // + 0 + 3 + 0 = 3 and code 7 gives 0 + 7 + 3 + 1 = 11, while both family tables hold 4 and 13
  // there. These are the kind of gaps the fixture test adds up.
  return (step >> 3) + (code & 4 ? step : 0) + (code & 2 ? step >> 1 : 0) + (code & 1 ? step >> 2 : 0);
}

// Returns the decoded samples of bytes, each byte holding two codes and so yielding four output
// bytes. The decoder's return value must equal that count.
std::vector<std::int16_t> DecodeAll(TDecoder decode, TState& state, const std::vector<std::uint8_t>& bytes) {
  // Eight spare bytes are filled with 0xAA so that a write past the expected end can be seen.
  std::vector<std::uint8_t> out(bytes.size() * 4 + 8, 0xAA);
  EXPECT_EQ(decode(state, static_cast<std::int32_t>(bytes.size()), out.data(), bytes.data()),
            static_cast<std::int32_t>(bytes.size() * 4));
  // The first byte after the expected output must still be 0xAA, so the decoder wrote no further.
  EXPECT_EQ(out[bytes.size() * 4], 0xAA);
  out.resize(bytes.size() * 4);
  return wavefixture::Samples16(out);
}

// Deterministic pseudo-random bytes from a linear congruential generator, taking bits 16..23 of
// each state. The same n and seed always give the same bytes.
std::vector<std::uint8_t> Noise(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  return bytes;
}

// One decoder family: its mono and stereo decoders, the accessor for its difference table, and the
// layout flags that Pack and the stereo test follow.
struct TFamily {
  const char* Name;
  TDecoder Mono, Stereo;
  const KoAntex::TDifferenceTable& (*Table)() noexcept;
  // How a frame's codes sit in a byte, and whether bytes come in swapped pairs.
  bool LeftHigh, Swapped;
};

// Tag 3 keeps the left code in the low nibble and its bytes unswapped. The 0x33/0x206 family puts
// the left code in the high nibble and swaps each pair of bytes.
const TFamily kFamilies[] = {
    {"tag 3", KoAntex::DecodeMono3, KoAntex::DecodeStereo3, KoAntex::DifferenceTable3, false, false},
    {"tags 0x33/0x206", KoAntex::DecodeMonoE, KoAntex::DecodeStereoE, KoAntex::DifferenceTableE, true, true},
};

// The 4-bit codes of one block of a tag-0x11 file, per channel, with the
// block's starting sample and step index.
struct TBlock {
  // Taken from the block header: the first two bytes of a channel's four are its starting sample,
  // little-endian, and the third is its step index. The fourth byte is skipped.
  std::array<std::int16_t, 2> Sample{};
  std::array<std::int16_t, 2> Index{};
  // Codes in play order for each channel. Codes[1] stays empty for mono.
  std::array<std::vector<std::int32_t>, 2> Codes;
};

// Walks the data chunk in steps of nBlockAlign; a trailing partial block is dropped. Each block
// starts with a four-byte header per channel, and the codes follow.
std::vector<TBlock> SplitBlocks(const wavefixture::TWave& wave) {
  const std::size_t channels = wave.PFormat()->nChannels;
  const std::size_t align = wave.PFormat()->nBlockAlign;
  std::vector<TBlock> blocks;
  for (std::size_t at = 0; at + align <= wave.Data.size(); at += align) {
    const std::uint8_t* p = wave.Data.data() + at;
    TBlock block;
    for (std::size_t c = 0; c < channels; ++c) {
      block.Sample[c] = static_cast<std::int16_t>(p[4 * c] | (p[4 * c + 1] << 8));
      block.Index[c] = p[4 * c + 2];
    }
    // Groups of four bytes per channel in turn, low nibble first.
    for (std::size_t k = 4 * channels; k < align; ++k) {
      // Groups of four bytes alternate between channels. In stereo, k = 8..11 gives (0..3) / 4 % 2
      // = 0 (left), k = 12..15 gives 1 (right), and k = 16 is left again. In mono c is always 0.
      const std::size_t c = (k - 4 * channels) / 4 % channels;
      // Each byte yields two codes, so every channel gets 2 * (align - 4 * channels) / channels
      // codes.
      block.Codes[c].push_back(p[k] & 15);
      block.Codes[c].push_back(p[k] >> 4);
    }
    blocks.push_back(block);
  }
  return blocks;
}

// A block's codes as the family stores them.
std::vector<std::uint8_t> Pack(const TFamily& family, const TBlock& block, bool stereo) {
  // The header is not packed: the test sets the starting sample and step index in the TState
  // directly.
  std::vector<std::uint8_t> bytes;
  const std::vector<std::int32_t>& left = block.Codes[0];
  if (!stereo) {
    // Mono packs two successive codes per byte, the first in the high nibble. An odd final code
    // would be dropped, but SplitBlocks always yields an even count.
    for (std::size_t k = 0; k + 1 < left.size(); k += 2)
      bytes.push_back(static_cast<std::uint8_t>(left[k] << 4 | left[k + 1]));
    return bytes;
  }
  const std::vector<std::int32_t>& right = block.Codes[1];
  // Stereo packs one frame per byte, left and right codes placed by LeftHigh. For example, left 2
  // and right 7 give 0x27 when LeftHigh is set and 0x72 otherwise.
  for (std::size_t k = 0; k < left.size(); ++k)
    bytes.push_back(
        static_cast<std::uint8_t>(family.LeftHigh ? left[k] << 4 | right[k] : right[k] << 4 | left[k]));
  // With Swapped, each pair of bytes is exchanged. An odd last byte stays in place, as the paired
  // decoder reads it alone.
  if (family.Swapped)
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) std::swap(bytes[k], bytes[k + 1]);
  return bytes;
}

} // namespace

// Spot-checks rows of both tables, then checks that every table grows along rows and columns and
// stays within 1 of (2 * col + 1) * step / 8.
TEST(KoAntex, DifferenceTablesHoldTheirKnownRows) {
  using Row = std::array<std::uint16_t, 8>;
  const KoAntex::TDifferenceTable& t3 = KoAntex::DifferenceTable3();
  EXPECT_EQ(t3[0], (Row{0, 2, 4, 6, 8, 10, 12, 13}));
  EXPECT_EQ(t3[1], (Row{1, 3, 5, 7, 9, 11, 13, 15}));
  EXPECT_EQ(t3[2], (Row{1, 3, 5, 7, 10, 12, 14, 16}));
  // Tag 3's last row runs past 32767 (up to 61438), while the other family's last row stops at
  // 32767. The wrap test depends on this.
  EXPECT_EQ(t3[88], (Row{4096, 12288, 20479, 28671, 36863, 45055, 53246, 61438}));
  const KoAntex::TDifferenceTable& te = KoAntex::DifferenceTableE();
  EXPECT_EQ(te[0], (Row{0, 2, 4, 6, 7, 9, 11, 13}));
  EXPECT_EQ(te[88], (Row{4095, 12287, 20479, 28671, 32767, 32767, 32767, 32767}));
  // Larger steps and larger codes never mean a smaller difference, and the
  // rows stay near (2 * code + 1) / 8 of their step.
  for (const TFamily& family : kFamilies) {
    const KoAntex::TDifferenceTable& t = family.Table();
    for (std::size_t row = 0; row < t.size(); ++row)
      for (std::size_t col = 0; col < 8; ++col) {
        if (col > 0) {
          EXPECT_GE(t[row][col], t[row][col - 1]) << family.Name << " " << row;
        }
        if (row > 0) {
          EXPECT_GE(t[row][col], t[row - 1][col]) << family.Name << " " << row;
        }
        // Example: row 0, col 7 gives 15 * 7 / 8 = 13.125, against 13 in both tables. Row 88, col
        // 0 gives 4095.875, against 4096 in tag 3 and 4095 in the other family.
        const double exact = (2.0 * col + 1) * kSteps[row] / 8;
        // Entries whose exact value reaches 32767 are skipped, since one family caps them there.
        // Row 88, col 4, for example, would be about 36864.
        if (exact < 32767) {
          EXPECT_NEAR(t[row][col], exact, 1.0) << family.Name << " " << row << "," << col;
        }
      }
  }
}

// Starts one channel at index 88 next to full scale and decodes one byte: a large code, then code
// 0.
TEST(KoAntex, TagThreeWrapsWhereTheOtherFamilyClamps) {
  struct TCase {
    TDecoder Decode;
    std::uint8_t Byte; // two codes, high nibble first
    std::int16_t Start, First;
    std::int16_t IndexAfter;
  };
  // Tag 3 wraps the 16-bit sample: 30000 + 28671 = 58671 becomes 58671 - 65536 = -6865. The other
  // family clamps to 32767 or -32768. Code 3 lowers the index from 88 to 87 and the trailing code
  // 0 lowers it to 86. Code 7 clamps at 88, and the code 0 then gives 87.
  const TCase cases[] = {
      {KoAntex::DecodeMono3, 0x30, 30000, static_cast<std::int16_t>(30000 + 28671 - 65536), 86},
      {KoAntex::DecodeMono3, 0x70, 30000, static_cast<std::int16_t>(30000 + 61438 - 65536), 87},
      {KoAntex::DecodeMono3, 0xF0, -30000, static_cast<std::int16_t>(-30000 - 61438 + 65536), 87},
      {KoAntex::DecodeMonoE, 0x70, 30000, 32767, 87},
      {KoAntex::DecodeMonoE, 0x30, 30000, 32767, 86},
      {KoAntex::DecodeMonoE, 0xF0, -30000, -32768, 87},
  };
  for (const TCase& c : cases) {
    TState state{};
    state[0].StepIndex = 88;
    state[0].Sample = c.Start;
    // One byte gives two samples: out[0] from the high-nibble code and out[1] from the trailing
    // code 0.
    const std::vector<std::int16_t> out = DecodeAll(c.Decode, state, {c.Byte});
    EXPECT_EQ(out[0], c.First) << int(c.Byte);
    // The step index never passes 88; the state carries the last sample and code.
    EXPECT_EQ(state[0].StepIndex, c.IndexAfter) << int(c.Byte);
    // The last code decoded is the low nibble, 0.
    EXPECT_EQ(state[0].LastCode, 0);
    EXPECT_EQ(state[0].Sample, out[1]);
  }
}

TEST(KoAntex, TwoCallsDecodeLikeOne) {
  // 301 bytes is odd, so the paired stereo decoder also meets an unpaired last byte.
  const std::vector<std::uint8_t> bytes = Noise(301, 7);
  for (const TFamily& family : kFamilies)
    for (TDecoder decode : {family.Mono, family.Stereo}) {
      TState whole{};
      const std::vector<std::int16_t> once = DecodeAll(decode, whole, bytes);
      // Split on byte pairs: stereo 0x33/0x206 data is paired.
      for (std::size_t split : {0, 2, 150, 300}) {
        TState state{};
        std::vector<std::int16_t> twice = DecodeAll(
            decode, state,
            std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(split)));
        const std::vector<std::int16_t> rest = DecodeAll(
            decode, state,
            std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(split), bytes.end()));
        twice.insert(twice.end(), rest.begin(), rest.end());
        EXPECT_EQ(twice, once) << family.Name << " split " << split;
        // Both channels' full state must match the single call, for the mono decoders too.
        for (std::size_t c = 0; c < 2; ++c) {
          EXPECT_EQ(state[c].Sample, whole[c].Sample);
          EXPECT_EQ(state[c].StepIndex, whole[c].StepIndex);
          EXPECT_EQ(state[c].LastCode, whole[c].LastCode);
        }
      }
    }
}

TEST(KoAntex, StereoDecodersPlaceTheChannels) {
  // One byte: left 2, right 7 (or the reverse nibbles), from silence.
  for (const TFamily& family : kFamilies) {
    // From silence at index 0, the left code 2 must add t[0][2] and the right code 7 must add
    // t[0][7]. The indexes become 0 (0 - 1, clamped) and 8 (0 + 8).
    TState state{};
    const std::uint8_t byte = family.LeftHigh ? 0x27 : 0x72;
    const std::vector<std::int16_t> out = DecodeAll(family.Stereo, state, {byte});
    const KoAntex::TDifferenceTable& t = family.Table();
    EXPECT_EQ(out[0], t[0][2]) << family.Name;
    EXPECT_EQ(out[1], t[0][7]) << family.Name;
    EXPECT_EQ(state[0].StepIndex, 0);
    EXPECT_EQ(state[1].StepIndex, 8);
  }
}

TEST(KoAntex, PairedStereoTakesAnUnpairedLastByteAlone) {
  // The paired decoder takes 0x12 and 0x34 as a swapped pair, decoding 0x34 first, then decodes
  // 0x56 alone.
  const std::vector<std::uint8_t> bytes = {0x12, 0x34, 0x56};
  TState whole{};
  const std::vector<std::int16_t> out = DecodeAll(KoAntex::DecodeStereoE, whole, bytes);
  TState state{};
  std::vector<std::int16_t> want;
  // The expected samples come from decoding one byte per call in that order, with the state
  // carried across calls.
  for (std::uint8_t b : {0x34, 0x12, 0x56}) {
    const std::vector<std::int16_t> frame = DecodeAll(KoAntex::DecodeStereoE, state, {b});
    want.insert(want.end(), frame.begin(), frame.end());
  }
  EXPECT_EQ(out, want);
}

// A byte count of zero or below must return 0, write nothing and leave the state untouched.
// Channel 1 is preset to index 40 so that any reset would show.
TEST(KoAntex, NothingToDecodeLeavesTheStateAlone) {
  for (const TFamily& family : kFamilies)
    for (TDecoder decode : {family.Mono, family.Stereo})
      for (std::int32_t bytes : {0, -4}) {
        TState state{};
        state[1].StepIndex = 40;
        std::uint8_t in = 0x77, out = 0xAA;
        EXPECT_EQ(decode(state, bytes, &out, &in), 0);
        EXPECT_EQ(out, 0xAA);
        EXPECT_EQ(state[1].StepIndex, 40);
      }
}

// The fixtures hold 4-bit codes in the blocks of format tag 0x11, which use
// the same step sizes and index adjustment with differences computed from
// the code's bits. Fed the same codes from the same start, each family's
// samples may differ from the reference decoding only by what their
// difference tables differ, summed along the way (clamping never widens a
// gap; the signals stay clear of full scale, so nothing wraps).
TEST(KoAntex, DecodesFixtureCodesWithinTheTablesRounding) {
  for (const char* name : {"ima-adpcm-mono", "ima-adpcm-stereo"}) {
    // The fixture holds the tag-0x11 blocks, and its -ref wave holds their decoded 16-bit PCM.
    const wavefixture::TWave wave = wavefixture::LoadWave(std::string(name) + ".wav");
    const std::vector<std::int16_t> ref =
        wavefixture::Samples16(wavefixture::LoadWave(std::string(name) + "-ref.wav").Data);
    const std::size_t channels = wave.PFormat()->nChannels;
    const bool stereo = channels == 2;
    const std::vector<TBlock> blocks = SplitBlocks(wave);
    ASSERT_GT(blocks.size(), 3u) << name;
    // The header sample is a block's first frame, so each block has one frame more than it has
    // codes per channel.
    const std::size_t frames = blocks[0].Codes[0].size() + 1;
    // The reference holds every frame of every block, header samples included.
    ASSERT_EQ(ref.size(), blocks.size() * frames * channels) << name;
    for (const TFamily& family : kFamilies) {
      std::int64_t worst = 0;
      for (std::size_t b = 0; b < blocks.size(); ++b) {
        const TBlock& block = blocks[b];
        TState state{};
        for (std::size_t c = 0; c < channels; ++c) {
          // Each block is decoded on its own, starting from its header sample and step index.
          state[c].Sample = block.Sample[c];
          state[c].StepIndex = block.Index[c];
          // The reference's first frame of each block must equal the header sample.
          ASSERT_EQ(ref[b * frames * channels + c], block.Sample[c]);
        }
        const std::vector<std::int16_t> out =
            DecodeAll(stereo ? family.Stereo : family.Mono, state, Pack(family, block, stereo));
        ASSERT_EQ(out.size(), (frames - 1) * channels);
        for (std::size_t c = 0; c < channels; ++c) {
          // Tracks the step index as the reference decoding would, to look up both differences for
          // each code.
          std::int32_t index = block.Index[c];
          std::int64_t bound = 0;
          for (std::size_t k = 0; k + 1 < frames; ++k) {
            const std::int32_t code = block.Codes[c][k];
            // The bound grows by the table's gap to the reference difference at each code.
            bound += std::abs(family.Table()[static_cast<std::size_t>(index)][code & 7] -
                              ReferenceDiff(index, code & 7));
            index = std::clamp(index + kIndexAdjust[code & 7], 0, 88);
            const std::int64_t gap =
                std::abs(out[k * channels + c] - ref[(b * frames + k + 1) * channels + c]);
            ASSERT_LE(gap, bound) << name << " " << family.Name << " block " << b << " frame " << k;
            worst = std::max(worst, gap);
          }
        }
      }
      // A gross fault (channels swapped, nibbles reversed) shows far above rounding.
      EXPECT_LT(worst, 200) << name << " " << family.Name;
    }
  }
}
