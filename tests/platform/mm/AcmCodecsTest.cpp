// The compression manager's decoders (IMA ADPCM, G.711 µ-law and A-law),
// through the manager's own calls, against sox's decodings of the fixtures.

#include "platform/mm/ACM.h"
#include "platform/mm/G711AcmDriver.h"
#include "platform/mm/ImaAdpcmAcmDriver.h"

#include "support/WaveFixture.h"
#include "support/AcmStream.h"
#include "support/PcmFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace pcmtest;
using wavefixture::LoadWave;
using wavefixture::Samples16;
using wavefixture::TWave;

// Every coded fixture. IMA ADPCM is defined down to the bit (shifted step
// parts, clamping, index table) and so is sox's decoder, so the decodings
// must agree exactly, like G.711's table lookups.
const char* const kCodedFixtures[] = {
    "ima-adpcm-mono", "ima-adpcm-stereo", "ima-adpcm-mono-36", "ima-adpcm-stereo-24",
    "mulaw-mono",     "alaw-stereo",      "mulaw-codes",       "alaw-codes",
};

// An open stream with one prepared header over the given buffers, undone on scope exit.
class TDecoding {
public:
  TDecoding(const WAVEFORMATEX* source, const WAVEFORMATEX& dest, TBytes& input, TBytes& output)
      : FStream(*source, dest) {
    FHeader.cbStruct = sizeof(ACMSTREAMHEADER);
    FHeader.pbSrc = input.data();
    FHeader.cbSrcLength = static_cast<DWORD>(input.size());
    FHeader.pbDst = output.data();
    FHeader.cbDstLength = static_cast<DWORD>(output.size());
    EXPECT_EQ(acmStreamPrepareHeader(FStream.Handle(), &FHeader, 0), MMSYSERR_NOERROR);
    FSourceLength = FHeader.cbSrcLength;
    FDestLength = FHeader.cbDstLength;
  }
  ~TDecoding() {
    FHeader.cbSrcLength = FSourceLength;
    FHeader.cbDstLength = FDestLength;
    EXPECT_EQ(acmStreamUnprepareHeader(FStream.Handle(), &FHeader, 0), MMSYSERR_NOERROR);
  }
  TDecoding(const TDecoding&) = delete;
  TDecoding& operator=(const TDecoding&) = delete;

  // Converts the first sourceBytes of the input into at most destBytes.
  const ACMSTREAMHEADER& Convert(DWORD sourceBytes, DWORD destBytes, DWORD flags) {
    FHeader.cbSrcLength = sourceBytes;
    FHeader.cbDstLength = destBytes;
    EXPECT_EQ(acmStreamConvert(FStream.Handle(), &FHeader, flags), MMSYSERR_NOERROR);
    EXPECT_NE(FHeader.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE, 0u);
    return FHeader;
  }
  DWORD Size(DWORD input, DWORD flags) const { return FStream.Size(input, flags); }

private:
  acmtest::TStream FStream;
  ACMSTREAMHEADER FHeader;
  DWORD FSourceLength = 0;
  DWORD FDestLength = 0;
};

// The PCM format the manager suggests for a coded format.
WAVEFORMATEX SuggestedPcm(const WAVEFORMATEX* coded) {
  WAVEFORMATEX pcm;
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  EXPECT_EQ(acmFormatSuggest(nullptr, coded, &pcm, sizeof(pcm), ACM_FORMATSUGGESTF_WFORMATTAG),
            MMSYSERR_NOERROR);
  return pcm;
}

// The data decoded through the suggested format in pieces of at most
// `piece` bytes, block-aligned, the last one ending the stream; bytes a call
// leaves are passed again. Each call's output room is what acmStreamSize
// answers for its input.
std::vector<std::int16_t> Decode(const TWave& wave, std::size_t piece) {
  TBytes input = wave.Data;
  const WAVEFORMATEX pcm = SuggestedPcm(wave.PFormat());
  TBytes output(input.size() * 8 + 64);
  TDecoding decoding(wave.PFormat(), pcm, input, output);
  TBytes decoded;
  std::size_t offset = 0;    // taken by the decoder
  std::size_t delivered = 0; // handed to it
  for (int calls = 0; calls < 100000; ++calls) {
    delivered = std::min(input.size(), delivered + piece);
    const bool last = delivered == input.size();
    const auto bytes = static_cast<DWORD>(delivered - offset);
    // The source must stay where the header was prepared: the rest moves to the front.
    std::memmove(input.data(), wave.Data.data() + offset, bytes);
    const ACMSTREAMHEADER& h =
        decoding.Convert(bytes, decoding.Size(bytes, ACM_STREAMSIZEF_SOURCE),
                         last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN);
    EXPECT_LE(h.cbSrcLengthUsed, bytes);
    decoded.insert(decoded.end(), output.begin(), output.begin() + h.cbDstLengthUsed);
    offset += h.cbSrcLengthUsed;
    if (last && (offset == input.size() || h.cbSrcLengthUsed == 0)) break;
  }
  EXPECT_EQ(offset, wave.Data.size()) << "input left unused at the end";
  return Samples16(decoded);
}

// A coded format with its 2 extra bytes (wSamplesPerBlock for IMA ADPCM).
struct TCodedFormat {
  WAVEFORMATEX Format;
  std::uint16_t Extra = 0;
};

TCodedFormat Coded(WORD tag, WORD channels, WORD blockAlign, WORD bits, WORD cbSize = 0,
                   std::uint16_t extra = 0) {
  TCodedFormat f{};
  f.Format.wFormatTag = tag;
  f.Format.nChannels = channels;
  f.Format.nSamplesPerSec = 8000;
  f.Format.nAvgBytesPerSec = 4000;
  f.Format.nBlockAlign = blockAlign;
  f.Format.wBitsPerSample = bits;
  f.Format.cbSize = cbSize;
  f.Extra = extra;
  return f;
}
static_assert(sizeof(TCodedFormat) == sizeof(WAVEFORMATEX) + 2);

bool Opens(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) {
  return acmStreamOpen(nullptr, nullptr, &source, &dest, nullptr, 0, 0, ACM_STREAMOPENF_QUERY) ==
         MMSYSERR_NOERROR;
}

} // namespace

TEST(AcmCodecs, DecodeEveryFixtureAsSoxDoes) {
  for (const char* name : kCodedFixtures) {
    SCOPED_TRACE(name);
    const TWave wave = LoadWave(std::string(name) + ".wav");
    const TWave ref = LoadWave(std::string(name) + "-ref.wav");
    ASSERT_FALSE(wave.Data.empty());
    const WAVEFORMATEX pcm = SuggestedPcm(wave.PFormat());
    EXPECT_EQ(std::memcmp(&pcm, ref.PFormat(), sizeof(WAVEFORMATEX)), 0) << Describe(pcm);
    const std::vector<std::int16_t> expected = Samples16(ref.Data);
    // Whole, and in pieces that cut blocks anywhere.
    for (const std::size_t piece :
         {wave.Data.size(), std::size_t{333}, std::size_t{wave.PFormat()->nBlockAlign}}) {
      const std::vector<std::int16_t> got = Decode(wave, piece);
      ASSERT_EQ(got.size(), expected.size()) << "pieces of " << piece;
      std::size_t firstDifference = 0;
      while (firstDifference < got.size() && got[firstDifference] == expected[firstDifference])
        ++firstDifference;
      EXPECT_EQ(firstDifference, got.size()) << "pieces of " << piece;
    }
  }
}

TEST(AcmCodecs, ALastBlockCutShortGivesWhatItHoldsAtTheEnd) {
  // ima-adpcm-mono-36: 65 frames in 36-byte blocks, a header of 4 bytes,
  // then 2 codes a byte. ima-adpcm-stereo-24: 17 frames in 24-byte blocks,
  // 8 codes per channel in each pair of 4-byte words.
  struct TCase {
    const char* Name;
    DWORD Cut;          // bytes into the third block
    std::size_t Frames; // what they decode to at the end of the stream
  };
  const TCase cases[] = {
      {"ima-adpcm-mono-36", 4, 1},   {"ima-adpcm-mono-36", 5, 3},    {"ima-adpcm-mono-36", 3, 0},
      {"ima-adpcm-stereo-24", 8, 1}, {"ima-adpcm-stereo-24", 15, 1}, {"ima-adpcm-stereo-24", 16, 9},
      {"mulaw-codes", 0, 0},         {"alaw-stereo", 1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " cut at " + std::to_string(c.Cut));
    const TWave wave = LoadWave(std::string(c.Name) + ".wav");
    const std::vector<std::int16_t> ref = Samples16(LoadWave(std::string(c.Name) + "-ref.wav").Data);
    const WAVEFORMATEX& format = *wave.PFormat();
    const WAVEFORMATEX pcm = SuggestedPcm(&format);
    const std::size_t blockFrames = ref.size() / format.nChannels * format.nBlockAlign / wave.Data.size();
    const DWORD bytes = 2 * format.nBlockAlign + c.Cut;
    TBytes input(wave.Data.begin(), wave.Data.begin() + bytes);
    TBytes output(4096);
    TDecoding decoding(&format, pcm, input, output);
    const DWORD room = decoding.Size(bytes, ACM_STREAMSIZEF_SOURCE);
    // Block-aligned, the cut block waits for more input.
    ACMSTREAMHEADER h = decoding.Convert(bytes, room, ACM_STREAMCONVERTF_BLOCKALIGN);
    EXPECT_EQ(h.cbSrcLengthUsed, 2u * format.nBlockAlign);
    EXPECT_EQ(h.cbDstLengthUsed, 2 * blockFrames * pcm.nBlockAlign);
    // At the end of the stream it gives the frames it holds, and is used up.
    std::memmove(input.data(), input.data() + h.cbSrcLengthUsed, c.Cut);
    h = decoding.Convert(c.Cut, room, ACM_STREAMCONVERTF_END);
    EXPECT_EQ(h.cbSrcLengthUsed, c.Cut);
    ASSERT_EQ(h.cbDstLengthUsed, c.Frames * pcm.nBlockAlign);
    const std::vector<std::int16_t> tail =
        Samples16(TBytes(output.begin(), output.begin() + h.cbDstLengthUsed));
    const auto from = static_cast<std::ptrdiff_t>(2 * blockFrames * format.nChannels);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), ref.begin() + from));
  }
}

TEST(AcmCodecs, OutputRoomForOneBlockTakesOneBlock) {
  const TWave wave = LoadWave("ima-adpcm-stereo.wav");
  const WAVEFORMATEX pcm = SuggestedPcm(wave.PFormat());
  TBytes input = wave.Data;
  TBytes output(input.size() * 8);
  TDecoding decoding(wave.PFormat(), pcm, input, output);
  const DWORD block = wave.PFormat()->nBlockAlign;
  const DWORD blockOutput = decoding.Size(block, ACM_STREAMSIZEF_SOURCE);
  EXPECT_EQ(blockOutput, 505u * 4);
  EXPECT_EQ(decoding.Size(2 * blockOutput - 1, ACM_STREAMSIZEF_DESTINATION), block);
  for (const DWORD flags : {DWORD{ACM_STREAMCONVERTF_BLOCKALIGN}, DWORD{ACM_STREAMCONVERTF_END}}) {
    const ACMSTREAMHEADER& h = decoding.Convert(3 * block, 2 * blockOutput - 1, flags);
    EXPECT_EQ(h.cbSrcLengthUsed, block) << flags;
    EXPECT_EQ(h.cbDstLengthUsed, blockOutput) << flags;
  }
}

TEST(AcmCodecs, SuggestionsAndStreamsOnlyForWhatTheDecodersTake) {
  const WAVEFORMATEX alaw = Coded(WAVE_FORMAT_ALAW, 2, 2, 8).Format;
  const TCodedFormat ima = Coded(WAVE_FORMAT_IMA_ADPCM, 2, 24, 4, 2, 17);
  struct TCase {
    const char* Name;
    TCodedFormat Source;
    bool Taken;
  };
  const TCase cases[] = {
      {"mu-law mono", Coded(WAVE_FORMAT_MULAW, 1, 1, 8), true},
      {"A-law stereo", Coded(WAVE_FORMAT_ALAW, 2, 2, 8), true},
      {"mu-law of 16 bits", Coded(WAVE_FORMAT_MULAW, 1, 2, 16), false},
      {"A-law, 3 channels", Coded(WAVE_FORMAT_ALAW, 3, 3, 8), false},
      {"A-law, 2 frames a block", Coded(WAVE_FORMAT_ALAW, 1, 2, 8), false},
      {"IMA mono, 5-byte blocks", Coded(WAVE_FORMAT_IMA_ADPCM, 1, 5, 4), true},
      {"IMA mono, header only", Coded(WAVE_FORMAT_IMA_ADPCM, 1, 4, 4), true},
      {"IMA mono, shorter than a header", Coded(WAVE_FORMAT_IMA_ADPCM, 1, 3, 4), false},
      {"IMA stereo, 24-byte blocks of 17", ima, true},
      {"IMA stereo, fewer samples stated", Coded(WAVE_FORMAT_IMA_ADPCM, 2, 24, 4, 2, 10), true},
      {"IMA stereo, more samples stated", Coded(WAVE_FORMAT_IMA_ADPCM, 2, 24, 4, 2, 18), false},
      {"IMA stereo, half a word pair", Coded(WAVE_FORMAT_IMA_ADPCM, 2, 20, 4), false},
      {"IMA, 3 bits", Coded(WAVE_FORMAT_IMA_ADPCM, 1, 256, 3), false},
      {"IMA, 3 channels", Coded(WAVE_FORMAT_IMA_ADPCM, 3, 36, 4), false},
      {"MPEG layer 3", Coded(0x55, 2, 1, 0), false},
      {"a tag nothing knows", Coded(0x1234, 1, 1, 8), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WAVEFORMATEX pcm;
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    const MMRESULT suggested =
        acmFormatSuggest(nullptr, &c.Source.Format, &pcm, sizeof(pcm), ACM_FORMATSUGGESTF_WFORMATTAG);
    ASSERT_EQ(suggested, c.Taken ? MMSYSERR_NOERROR : ACMERR_NOTPOSSIBLE);
    const WAVEFORMATEX decoded = Pcm(16, c.Source.Format.nChannels, 8000);
    EXPECT_EQ(Opens(c.Source.Format, decoded), c.Taken);
    if (!c.Taken) continue;
    EXPECT_EQ(std::memcmp(&pcm, &decoded, sizeof(pcm)), 0) << Describe(pcm);
    // Only to 16 bits of the same channels and rate; nothing is encoded.
    const int channels = c.Source.Format.nChannels;
    EXPECT_FALSE(Opens(c.Source.Format, Pcm(8, channels, 8000)));
    EXPECT_FALSE(Opens(c.Source.Format, Pcm(16, 3 - channels, 8000)));
    EXPECT_FALSE(Opens(c.Source.Format, Pcm(16, channels, 11025)));
    EXPECT_FALSE(Opens(decoded, c.Source.Format));
  }
  // A suggestion that must keep a field the decoder cannot give is refused.
  struct TFixed {
    const char* Name;
    DWORD Flag;
    WAVEFORMATEX Dest;
  };
  WAVEFORMATEX tagged;
  tagged.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
  const TFixed fixed[] = {
      {"tag", ACM_FORMATSUGGESTF_WFORMATTAG, tagged},
      {"channels", ACM_FORMATSUGGESTF_NCHANNELS, Pcm(16, 1, 8000)},
      {"rate", ACM_FORMATSUGGESTF_NSAMPLESPERSEC, Pcm(16, 2, 22050)},
      {"bits", ACM_FORMATSUGGESTF_WBITSPERSAMPLE, Pcm(8, 2, 8000)},
  };
  for (const WAVEFORMATEX* source : {&alaw, &ima.Format}) {
    for (const TFixed& f : fixed) {
      WAVEFORMATEX dest = f.Dest;
      EXPECT_EQ(acmFormatSuggest(nullptr, source, &dest, sizeof(dest), f.Flag), ACMERR_NOTPOSSIBLE) << f.Name;
    }
    WAVEFORMATEX dest = Pcm(16, 2, 8000);
    EXPECT_EQ(acmFormatSuggest(nullptr, source, &dest, sizeof(dest),
                               ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS |
                                   ACM_FORMATSUGGESTF_NSAMPLESPERSEC | ACM_FORMATSUGGESTF_WBITSPERSAMPLE),
              MMSYSERR_NOERROR);
  }
}
