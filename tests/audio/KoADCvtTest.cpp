/*
 * Tests TKoADPCMConverter by placing it between a scripted source and a pulling sink. TChain links
 * TTestSource to the converter and the converter to TTestSink, sets the source format and the
 * output bit depth, and Start calls Opened and then Started. Each PullAll on the sink drives
 * BufferLoad through the converter, so every decoded byte reaches the test along the path a player
 * would use. Output is compared byte for byte with the fixtures' reference decodings, with a
 * single KoAntex decoder call, or with the untouched input where the converter passes data on.
 * Helpers reshape the data to force awkward block, chunk and buffer sizes.
 */
#include "audio/KoADCvt.h"

#include "support/WaveFixture.h"
#include "audio/KoADPCM.h"
#include "audio/KoAntex.h"
#include "audio/KoPCMSup.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using wavefixture::LoadWave;
using wavefixture::Samples16;
using wavefixture::TWave;

// Delivers its bytes, at most ChunkLimit (when above 0) per load. With the
// caller's block looping it starts again once, marking the wrap.
class TTestSource : public TKoDSPComponent {
public:
  explicit TTestSource(TComponent* owner) : TKoDSPComponent(owner) { SetAllowOutputLink(true); }

  void BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) override {
    ++Loads;
    // Copies no more than the buffer holds and what is left. With ChunkLimit 333 and a 1000-byte
    // buffer, each load returns at most 333 bytes, so the converter must gather partial blocks
    // across loads.
    std::size_t n = std::min<std::size_t>(lpWaveHdr->dwBufferLength, Data.size() - Position);
    if (ChunkLimit > 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(ChunkLimit));
    if (n > 0) std::memcpy(lpWaveHdr->lpData, Data.data() + Position, n);
    Position += n;
    lpWaveHdr->dwBytesRecorded = static_cast<DWORD>(n);
    // More is reported only while unread bytes remain, so the load that empties Data already says
    // false.
    moreBuffers = Position < Data.size();
    TKoBufferBlock& block = *BufferBlockOf(lpWaveHdr);
    // Wraps at most once per source. The load that reaches the end keeps its own bytes, sets the
    // block's LoopMarker to -1 and still claims more, so the next load starts again at byte 0.
    if (!moreBuffers && block.Looping != 0 && !Wrapped) {
      Wrapped = true;
      Position = 0;
      block.LoopMarker = -1;
      moreBuffers = true;
    }
  }

  std::vector<std::uint8_t> Data;
  // Read offset into Data; tests rewind the source by setting it back to 0.
  std::size_t Position = 0;
  std::int32_t ChunkLimit = 0;
  // Counts BufferLoad calls, so a test can show that the converter never asked for data.
  std::int32_t Loads = 0;
  bool Wrapped = false;
};

// Pulls buffers of its size from its input until the input has no more.
class TTestSink : public TKoDSPComponent {
public:
  explicit TTestSink(TComponent* owner) : TKoDSPComponent(owner) { SetAllowInputLink(true); }

  // Loads into one reused block until the input reports no more and joins the bytes each load
  // recorded. The cap of 100000 loads ends the test if a converter never finishes.
  std::vector<std::uint8_t> PullAll(std::int32_t bufferSize, bool looping = false) {
    // The block is released through FreeBufferBlock when PullAll returns.
    std::unique_ptr<TKoBufferBlock, void (*)(TKoBufferBlock*)> block(
        AllocBufferBlock(bufferSize), [](TKoBufferBlock* b) { FreeBufferBlock(b); });
    // Looping -1 makes TTestSource wrap once; 0 plays to the end.
    block->Looping = looping ? -1 : 0;
    std::vector<std::uint8_t> all;
    bool more = true;
    for (std::int32_t loads = 0; more && loads < 100000; ++loads) {
      // Length, count and marker are reset before each load, so a value left from the previous
      // load cannot pass for new output.
      block->Header.dwBufferLength = static_cast<DWORD>(bufferSize);
      block->Header.dwBytesRecorded = 0;
      block->LoopMarker = 0;
      Input()->BufferLoad(&block->Header, more);
      EXPECT_LE(block->Header.dwBytesRecorded, block->Header.dwBufferLength);
      all.insert(all.end(), block->Header.lpData, block->Header.lpData + block->Header.dwBytesRecorded);
      // A mark stores the output length after this buffer's bytes, so a mark equal to the
      // reference size means the marked buffer ended exactly at the loop point.
      if (block->LoopMarker != 0) LoopMarks.push_back(all.size());
    }
    return all;
  }

  std::vector<std::size_t> LoopMarks;
};

struct TChain {
  TTestSource Source{nullptr};
  TKoADPCMConverter Converter{nullptr};
  TTestSink Sink{nullptr};

  // No Start is needed for the sink to see the announced format: the announcement test reads it
  // straight after construction and SetEnabled.
  TChain(const WAVEFORMATEX* format, std::vector<std::uint8_t> data, TKoBits bits = b16Bit) {
    Source.Data = std::move(data);
    Source.SetPWaveFormat(format);
    Converter.SetBitLength(bits);
    Converter.SetInput(&Source);
    Converter.SetOutput(&Sink);
  }
  // Opened alone lets nothing through; DeliversNothingUntilStarted relies on this order.
  void Start() {
    Converter.Opened();
    Converter.Started();
  }
};

// The same blocks, each in a slot of slotBytes (padded with zeros), with
// nBlockAlign saying so: block sizes the encoder would not choose.
TWave Reslot(const TWave& wave, std::int32_t slotBytes) {
  // Copies the blocks one at a time and adds slotBytes - align zeros after each. For example,
  // 256-byte blocks in 300-byte slots each get 44 zero bytes.
  TWave out = wave;
  const std::size_t align = wave.PFormat()->nBlockAlign;
  out.Data.clear();
  for (std::size_t at = 0; at < wave.Data.size(); at += align) {
    out.Data.insert(out.Data.end(), wave.Data.begin() + static_cast<std::ptrdiff_t>(at),
                    wave.Data.begin() + static_cast<std::ptrdiff_t>(at + align));
    out.Data.resize(out.Data.size() + static_cast<std::size_t>(slotBytes) - align, 0);
  }
  // nBlockAlign now gives the slot size, so the decoder must find each block's codes at the start
  // of a larger slot.
  out.PFormat()->nBlockAlign = static_cast<WORD>(slotBytes);
  return out;
}

std::vector<std::uint8_t> To8Bit(const std::vector<std::uint8_t>& pcm16) {
  std::vector<std::uint8_t> out;
  // Divides by 256 with truncation toward zero, then adds 128: -300 gives 127, both 0 and -1 give
  // 128, and 300 gives 129.
  for (std::int16_t s : Samples16(pcm16)) out.push_back(static_cast<std::uint8_t>(s / 256 + 128));
  return out;
}

// Pseudo-random bytes from a fixed seed, the same on every run; each byte takes bits 16 to 23 of
// the state.
std::vector<std::uint8_t> Noise(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::uint32_t seed = 99;
  for (auto& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  return bytes;
}

// A 4-bit format at 11025 Hz whose block alignment is one byte per channel; two channels give
// 11025 bytes per second.
WAVEFORMATEX NibbleFormat(WORD tag, WORD channels) {
  WAVEFORMATEX f;
  f.wFormatTag = tag;
  f.nChannels = channels;
  f.nSamplesPerSec = 11025;
  f.nAvgBytesPerSec = 11025u * channels / 2;
  f.nBlockAlign = channels;
  f.wBitsPerSample = 4;
  return f;
}

WAVEFORMATEX Pcm(WORD bits, WORD channels, DWORD rate) {
  WAVEFORMATEX f;
  KoPCMSup::BuildPCMFormat(f, bits, channels, rate);
  return f;
}

} // namespace

// Checks the published run-time type information: the defaults of Enabled (1) and BitLength
// (b16Bit), and that Input and Output are properties.
TEST(TKoADPCMConverter, IsRegisteredWithItsPublishedProperties) {
  TKoADPCMConverter converter(nullptr);
  const TPropInfo* enabled = GetPropInfo(converter, "Enabled");
  ASSERT_NE(enabled, nullptr);
  EXPECT_EQ(enabled->OrdDefault, 1);
  const TPropInfo* bits = GetPropInfo(converter, "BitLength");
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(bits->OrdDefault, b16Bit);
  EXPECT_NE(GetPropInfo(converter, "Input"), nullptr);
  EXPECT_NE(GetPropInfo(converter, "Output"), nullptr);
}

// Each case links a source format, sets Enabled and BitLength, and compares the whole WAVEFORMATEX
// the sink receives. The expected record is either a PCM format built for the decoded output or
// the source's own where the converter passes it on. FormatSupported is true for decoded formats
// and for PCM, and false for the other pass-throughs.
TEST(TKoADPCMConverter, AnnouncesTheDecodedFormatOrPassesTheSourceOn) {
  const TWave ms = LoadWave("ms-adpcm-stereo.wav");
  const TWave ima = LoadWave("ima-adpcm-mono.wav");
  TWave oddPair = ms;
  // The standard MS ADPCM coefficient pairs start at offset 22, after cbSize, samples per block
  // and the pair count. This zeroes a byte of the fourth pair, and the converter must refuse the
  // changed pair.
  oddPair.Format[22 + 4 * 3] = 0;
  const WAVEFORMATEX pcm = Pcm(16, 2, 44100);
  const WAVEFORMATEX tag3 = NibbleFormat(KoAntex::WAVE_FORMAT_ADPCM3, 1);
  const WAVEFORMATEX tagE2 = NibbleFormat(KoAntex::WAVE_FORMAT_ADPCME2, 2);
  const WAVEFORMATEX tagE3ch = NibbleFormat(KoAntex::WAVE_FORMAT_ADPCME, 3);
  const WAVEFORMATEX ms16 = Pcm(16, 2, 22050), ms8 = Pcm(8, 2, 22050);
  const WAVEFORMATEX tag3out = Pcm(16, 1, 11025), tagE2out = Pcm(8, 2, 11025);
  struct TCase {
    const char* Name;
    const WAVEFORMATEX* Source;
    bool Enabled;
    TKoBits Bits;
    const WAVEFORMATEX* Announced; // nil: the source's own
    bool Supported;
  };
  // MS ADPCM stereo at 22050 Hz decodes to 22050 Hz stereo PCM at the chosen bits. The nibble tags
  // decode to 11025 Hz PCM with the source's channels, but three channels are refused.
  const TCase cases[] = {
      {"PCM", &pcm, true, b16Bit, nullptr, true},
      {"tag 2", ms.PFormat(), true, b16Bit, &ms16, true},
      {"tag 2, 8 bits", ms.PFormat(), true, b8Bit, &ms8, true},
      {"tag 2, disabled", ms.PFormat(), false, b16Bit, nullptr, false},
      {"tag 2, changed pair", oddPair.PFormat(), true, b16Bit, nullptr, false},
      {"tag 0x11", ima.PFormat(), true, b16Bit, nullptr, false},
      {"tag 3", &tag3, true, b16Bit, &tag3out, true},
      {"tag 0x206, 8 bits", &tagE2, true, b8Bit, &tagE2out, true},
      {"tag 0x33, 3 channels", &tagE3ch, true, b16Bit, nullptr, false},
  };
  for (const TCase& c : cases) {
    TChain chain(c.Source, {}, c.Bits);
    // Enabled is set after linking, so the announced format must follow the later setting.
    chain.Converter.SetEnabled(c.Enabled);
    const WAVEFORMATEX* want = c.Announced ? c.Announced : c.Source;
    const WAVEFORMATEX* got = chain.Sink.PWaveFormat();
    ASSERT_NE(got, nullptr) << c.Name;
    EXPECT_EQ(std::memcmp(got, want, sizeof(WAVEFORMATEX)), 0) << c.Name;
    EXPECT_EQ(chain.Converter.FormatSupported(), c.Supported) << c.Name;
  }
  // Without a source there is nothing to announce.
  TChain empty(&pcm, {});
  // Unlinking the source withdraws the format the sink was given.
  empty.Converter.SetInput(nullptr);
  EXPECT_EQ(empty.Sink.PWaveFormat(), nullptr);
  EXPECT_FALSE(empty.Converter.FormatSupported());
}

// Block sizes that do not divide the 4096-byte pulls, or exceed them, lose
// nothing; neither do sources that deliver odd amounts.
TEST(TKoADPCMConverter, DecodesBlocksOfAnySizeLikeTheReferenceDecoder) {
  // Slot 0 keeps the encoded blocks. 300 pads the 256-byte mono blocks, and 1500 and 5000 pad the
  // 1024-byte stereo blocks, 5000 being larger than a 4096-byte pull. SinkBuffer and ChunkLimit
  // vary how much each load asks for and how much it gets.
  struct TCase {
    const char* Name;
    std::int32_t Slot; // 0: as encoded
    std::int32_t SinkBuffer, ChunkLimit;
  };
  const TCase cases[] = {
      {"ms-adpcm-mono", 0, 4096, 0},         {"ms-adpcm-mono", 300, 1000, 0},
      {"ms-adpcm-mono", 300, 2048, 777},     {"ms-adpcm-stereo", 0, 4096, 0},
      {"ms-adpcm-stereo", 1500, 3000, 1000}, {"ms-adpcm-stereo", 5000, 4096, 0},
      {"ms-adpcm-stereo", 5000, 512, 1234},
  };
  for (const TCase& c : cases)
    for (TKoBits bits : {b16Bit, b8Bit}) {
      TWave wave = LoadWave(std::string(c.Name) + ".wav");
      if (c.Slot > 0) wave = Reslot(wave, c.Slot);
      // The reference has no padding, so every slot size must yield the same samples.
      const std::vector<std::uint8_t> ref = LoadWave(std::string(c.Name) + "-ref.wav").Data;
      TChain chain(wave.PFormat(), wave.Data, bits);
      chain.Source.ChunkLimit = c.ChunkLimit;
      chain.Start();
      const std::vector<std::uint8_t> out = chain.Sink.PullAll(c.SinkBuffer);
      // The 8-bit output must equal the 16-bit reference mapped through To8Bit.
      EXPECT_TRUE(out == (bits == b16Bit ? ref : To8Bit(ref)))
          << c.Name << " slot " << c.Slot << " bits " << int(bits) << ": " << out.size() << " bytes";
    }
}

// Decodes the same noise once with the KoAntex decoder and then through the converter in 1000-byte
// pulls, with and without 333-byte source chunks. Equal output shows that the converter carries
// decoder state across loads and drops nothing.
TEST(TKoADPCMConverter, DecodesNibbleTagsLikeOneDecoderCall) {
  struct TCase {
    WORD Tag, Channels;
    std::int32_t (*Decode)(KoAntex::TState&, std::int32_t, void*, const void*) noexcept;
  };
  const TCase cases[] = {
      {KoAntex::WAVE_FORMAT_ADPCM3, 1, KoAntex::DecodeMono3},
      {KoAntex::WAVE_FORMAT_ADPCM3, 2, KoAntex::DecodeStereo3},
      {KoAntex::WAVE_FORMAT_ADPCME, 2, KoAntex::DecodeStereoE},
      {KoAntex::WAVE_FORMAT_ADPCME2, 1, KoAntex::DecodeMonoE},
      {KoAntex::WAVE_FORMAT_ADPCME2, 2, KoAntex::DecodeStereoE},
  };
  const std::vector<std::uint8_t> data = Noise(10001);
  for (const TCase& c : cases) {
    // The reference decode starts from a zeroed state, so the converter matches only if it starts
    // from the same state.
    KoAntex::TState state{};
    // Each input byte holds two 4-bit codes, each becoming a 16-bit sample, so 10001 input bytes
    // give 40004 output bytes.
    std::vector<std::uint8_t> want(data.size() * 4);
    c.Decode(state, static_cast<std::int32_t>(data.size()), want.data(), data.data());
    const WAVEFORMATEX format = NibbleFormat(c.Tag, c.Channels);
    for (std::int32_t chunk : {0, 333})
      for (TKoBits bits : {b16Bit, b8Bit}) {
        TChain chain(&format, data, bits);
        chain.Source.ChunkLimit = chunk;
        chain.Start();
        const std::vector<std::uint8_t> out = chain.Sink.PullAll(1000);
        EXPECT_TRUE(out == (bits == b16Bit ? want : To8Bit(want)))
            << "tag " << c.Tag << " channels " << c.Channels << " chunk " << chunk << " bits " << int(bits);
      }
  }
}

// A corrupt block becomes silence as long as the block would have played;
// the blocks around it still decode, and no undecoded byte gets through.
TEST(TKoADPCMConverter, CorruptBlockBecomesSilence) {
  // Mono blocks are 256 bytes holding 500 samples, so the fifth block starts at byte 1024 and its
  // output fills bytes 4000 to 4999 of the 16-bit reference.
  for (TKoBits bits : {b16Bit, b8Bit}) {
    TWave wave = LoadWave("ms-adpcm-mono.wav");
    // The block's first byte is its predictor index, and 9 is past the seven standard coefficient
    // pairs.
    wave.Data[4 * 256] = 9;
    std::vector<std::uint8_t> want = LoadWave("ms-adpcm-mono-ref.wav").Data;
    std::fill(want.begin() + 4 * 1000, want.begin() + 5 * 1000, 0);
    // Zeroed 16-bit samples map to 128, which is silence for unsigned 8-bit samples.
    if (bits == b8Bit) want = To8Bit(want);
    TChain chain(wave.PFormat(), wave.Data, bits);
    chain.Start();
    EXPECT_TRUE(chain.Sink.PullAll(4096) == want) << int(bits);
    // A bad block does not make the format unsupported.
    EXPECT_TRUE(chain.Converter.FormatSupported());
  }
}

// A PCM source with the converter enabled and an ADPCM source with it disabled both reach the sink
// as the unchanged input bytes.
TEST(TKoADPCMConverter, PassesPcmAndDisabledSourcesThrough) {
  const TWave ms = LoadWave("ms-adpcm-mono.wav");
  const WAVEFORMATEX pcm = Pcm(16, 1, 11025);
  for (bool adpcm : {false, true}) {
    TChain chain(adpcm ? ms.PFormat() : &pcm, ms.Data);
    chain.Converter.SetEnabled(!adpcm);
    chain.Start();
    EXPECT_EQ(chain.Sink.PullAll(1000), ms.Data) << adpcm;
  }
}

// Opened alone, and Started followed by Stopped, both leave the source unread, so Loads stays 0.
TEST(TKoADPCMConverter, DeliversNothingUntilStarted) {
  const TWave ms = LoadWave("ms-adpcm-mono.wav");
  TChain chain(ms.PFormat(), ms.Data);
  chain.Converter.Opened();
  EXPECT_TRUE(chain.Sink.PullAll(1000).empty());
  EXPECT_EQ(chain.Source.Loads, 0);
  chain.Converter.Started();
  chain.Converter.Stopped();
  EXPECT_TRUE(chain.Sink.PullAll(1000).empty());
  EXPECT_EQ(chain.Source.Loads, 0);
}

// After the end, a reset (a seek or a loop back of the source) decodes again.
TEST(TKoADPCMConverter, ResetAfterTheEndDecodesAgain) {
  // The source is rewound by hand before Reset, as a seek would do. The converter must then drop
  // its end-of-data state and decode the whole file again.
  const TWave ms = LoadWave("ms-adpcm-mono.wav");
  const std::vector<std::uint8_t> ref = LoadWave("ms-adpcm-mono-ref.wav").Data;
  TChain chain(ms.PFormat(), ms.Data);
  chain.Start();
  ASSERT_EQ(chain.Sink.PullAll(4096), ref);
  chain.Source.Position = 0;
  chain.Converter.Reset();
  EXPECT_EQ(chain.Sink.PullAll(4096), ref);
}

// A 20000-byte pull with looping set receives the decoding twice, and the only loop mark falls at
// the end of the first copy. So the converter ends the buffer at the mark and passes the marker
// back to the sink.
TEST(TKoADPCMConverter, LoopMarkEndsTheBufferAndTravelsBack) {
  const TWave ms = LoadWave("ms-adpcm-mono.wav");
  const std::vector<std::uint8_t> ref = LoadWave("ms-adpcm-mono-ref.wav").Data;
  TChain chain(ms.PFormat(), ms.Data);
  chain.Start();
  const std::vector<std::uint8_t> out = chain.Sink.PullAll(20000, true);
  std::vector<std::uint8_t> want = ref;
  want.insert(want.end(), ref.begin(), ref.end());
  EXPECT_EQ(out, want);
  EXPECT_EQ(chain.Sink.LoopMarks, std::vector<std::size_t>{ref.size()});
}
