/*
 * Checks the compression-manager converter and the PCM converter built on it against an
 * independent model of the platform's PCM conversion. A TChain links a test source above a
 * converter and opens and starts it, after which the helpers pull the converted stream out buffer
 * by buffer. TPushSink instead catches buffers the converter pushes down. Failures are caused by
 * replacing KoACM::acmStreamConvert with FailingConvert, which counts calls in shared globals.
 * ACMBindingGuard is declared first in each test that changes the binding, so the original binding
 * is back before the next test.
 */
#include "audio/KoACMCvt.h"

#include "PcmTestChain.h"
#include "audio/KoObj.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace pcmtest;

namespace {

// Gives bits/channels/rate, for example "16/2/44100", or "none" for a null format, for trace
// messages.
std::string Describe(const WAVEFORMATEX* f) {
  if (f == nullptr) return "none";
  return std::to_string(f->wBitsPerSample) + "/" + std::to_string(f->nChannels) + "/" +
         std::to_string(f->nSamplesPerSec);
}

// Deterministic bytes with large steps between samples.
TBytes Noise(std::size_t bytes, std::uint32_t seed = 987654321) {
  TBytes data(bytes);
  for (auto& b : data) {
    // A linear congruential step. Bits 16 to 23 of each state give the next byte, and the same
    // seed always gives the same bytes, so the input and the model's expected output come from one
    // sequence.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  return data;
}

// The platform's PCM conversion as its interface promises it: samples as
// 16-bit values, mono to stereo by duplication, stereo to mono by the
// average rounded down, output frame j at source position j * Rs / Rd by
// linear interpolation truncated toward zero, the last frame held, and
// ceil(N * Rd / Rs) frames in all.
TBytes ExpectedConversion(const WAVEFORMATEX& src, const WAVEFORMATEX& dst, const TBytes& in) {
  using TFrame = std::array<std::int64_t, 2>;
  auto read = [&](std::size_t offset) -> std::int64_t {
    // 8-bit samples are unsigned around 128 and are widened to 16-bit range by multiplying by 256.
    // For example, 0xFF becomes 127 * 256 = 32512, and 0x80 becomes 0.
    if (src.wBitsPerSample == 8) return (static_cast<std::int64_t>(in[offset]) - 128) * 256;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(in[offset] | (in[offset + 1] << 8)));
  };
  const std::size_t n = in.size() / src.nBlockAlign;
  std::vector<TFrame> frames(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t p = i * src.nBlockAlign;
    const std::int64_t left = read(p);
    const std::int64_t right = src.nChannels == 2 ? read(p + src.wBitsPerSample / 8) : left;
    // The right shift rounds down, also for negative sums. For example, left -3 with right 0 gives
    // -2, not -1.
    frames[i] = dst.nChannels == 1 ? TFrame{(left + right) >> 1, 0} : TFrame{left, right};
  }
  std::vector<TFrame> out = frames;
  const std::int64_t rs = src.nSamplesPerSec, rd = dst.nSamplesPerSec;
  if (rs != rd && n > 0) {
    // The frame count is ceil(n * rd / rs). For 9999 frames going from 11025 to 22050, that is
    // 19998 frames.
    const auto m = static_cast<std::size_t>((static_cast<std::int64_t>(n) * rd + rs - 1) / rs);
    out.assign(m, TFrame{});
    for (std::size_t j = 0; j < m; ++j) {
      // Output frame j sits at source position j * rs / rd. From 11025 to 22050, frame 1 has pos
      // 11025, so i = 0 with the fraction 11025/22050, halfway between frames 0 and 1. The integer
      // division then truncates toward zero.
      const std::int64_t pos = static_cast<std::int64_t>(j) * rs;
      const auto i = static_cast<std::size_t>(pos / rd);
      const TFrame& a = frames[i];
      // Past the last source frame, the last frame is used again, which holds it for the tail.
      const TFrame& b = frames[std::min(i + 1, n - 1)];
      for (int ch = 0; ch < 2; ++ch) out[j][ch] = a[ch] + (b[ch] - a[ch]) * (pos % rd) / rd;
    }
  }
  TBytes bytes;
  for (const TFrame& f : out)
    for (int ch = 0; ch < dst.nChannels; ++ch) {
      if (dst.wBitsPerSample == 8) {
        // Going from 16-bit to 8-bit keeps the high byte and moves it back around 128.
        bytes.push_back(static_cast<std::uint8_t>((f[ch] >> 8) + 128));
      } else {
        // 16-bit output is written little-endian, low byte first.
        bytes.push_back(static_cast<std::uint8_t>(f[ch]));
        bytes.push_back(static_cast<std::uint8_t>(f[ch] >> 8));
      }
    }
  return bytes;
}

// A source linked above a converter, both opened and started.
template <class Converter> struct TChain {
  TTestSource Source;
  Converter Cvt{nullptr};

  // The converter is linked to the source straight away, so that ChangePWaveFormat can see the
  // input's format.
  TChain(const WAVEFORMATEX& format, TBytes data) : Source(format, std::move(data)) { Cvt.SetInput(&Source); }
  void Start() {
    // Every pulled chain is opened before it is started, and the tests rely on this order.
    Cvt.Opened();
    Cvt.Started();
  }
};

// The binding of the compression manager, restored after each test.
class ACMBindingGuard {
public:
  // Puts back the presence flag and the conversion function as they stood when the guard was made.
  // This keeps a test that clears ACMPresent or installs FailingConvert from affecting later
  // tests.
  ~ACMBindingGuard() {
    KoACM::ACMPresent = FPresent;
    KoACM::acmStreamConvert = FConvert;
  }

private:
  bool FPresent = KoACM::ACMPresent;
  KoACM::TAcmStreamConvert FConvert = KoACM::acmStreamConvert;
};

// Conversions fail from the given call on.
int gConvertCalls = 0;
int gFailFrom = 0;
MMRESULT FailingConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
  // The counter goes up before the comparison. With gFailFrom = 4, calls 1 to 3 reach the
  // platform's conversion, and calls 4 onward fail with MMSYSERR_ERROR.
  if (++gConvertCalls >= gFailFrom) return MMSYSERR_ERROR;
  return ::acmStreamConvert(stream, header, flags);
}

void FailConversionsFrom(int call) {
  // Resets the count so that the numbering starts at the next conversion.
  gConvertCalls = 0;
  gFailFrom = call;
  KoACM::acmStreamConvert = FailingConvert;
}

// Returns the message of an Exception thrown by action, or an empty string when nothing is thrown.
// Other exception types pass through.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// A member below the converter that records what is pushed into it.
class TPushSink : public TKoDSPComponent {
public:
  TPushSink() : TKoDSPComponent(nullptr) { SetAllowInputLink(true); }
  void BufferReady(WAVEHDR* lpWaveHdr) override {
    // Records each pushed buffer's length and bytes, so the size of every piece can be checked as
    // well as the joined data.
    Pieces.push_back(lpWaveHdr->dwBytesRecorded);
    Data.insert(Data.end(), lpWaveHdr->lpData, lpWaveHdr->lpData + lpWaveHdr->dwBytesRecorded);
  }
  std::vector<DWORD> Pieces;
  TBytes Data;
};

} // namespace

TEST(TKoACMConverter, ConversionsInAChainMatchThePlatformConversion) {
  struct Case {
    WAVEFORMATEX Source;
    WAVEFORMATEX Dest;
    std::size_t Frames;
  };
  const Case cases[] = {
      {Pcm(16, 2, 44100), Pcm(8, 2, 44100), 30001},  {Pcm(8, 1, 22050), Pcm(16, 1, 22050), 20000},
      {Pcm(16, 1, 22050), Pcm(16, 2, 22050), 12345}, {Pcm(16, 2, 22050), Pcm(16, 1, 22050), 12345},
      {Pcm(16, 1, 11025), Pcm(16, 1, 22050), 9999},  {Pcm(16, 2, 44100), Pcm(16, 2, 22050), 30001},
      {Pcm(8, 1, 8000), Pcm(16, 2, 44100), 5003},    {Pcm(16, 2, 44100), Pcm(8, 1, 11025), 30001},
  };
  struct Cut {
    int BufferSize;
    std::size_t Chunk;
  };
  // Each case is pulled with several buffer sizes, down to 7 bytes, and several source Chunk
  // values. The result must not depend on how the stream is cut. The odd frame counts leave a
  // partial last block.
  const Cut cuts[] = {{4096, SIZE_MAX}, {1001, 777}, {65536, 8192}, {7, SIZE_MAX}};
  for (const Case& c : cases) {
    const TBytes input = Noise(c.Frames * c.Source.nBlockAlign);
    const TBytes expected = ExpectedConversion(c.Source, c.Dest, input);
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(Describe(&c.Source) + " -> " + Describe(&c.Dest) + ", buffer " +
                   std::to_string(cut.BufferSize));
      TChain<TKoACMConverter> chain(c.Source, input);
      chain.Source.Chunk = cut.Chunk;
      chain.Cvt.ChangePWaveFormat(&c.Dest);
      // The destination is reported as soon as ChangePWaveFormat is called, before the chain is
      // opened.
      EXPECT_TRUE(SameLayout(chain.Cvt.PWaveFormat(), c.Dest));
      chain.Start();
      const TBytes output = PullAll(chain.Cvt, cut.BufferSize);
      ASSERT_EQ(output.size(), expected.size());
      EXPECT_TRUE(output == expected);
    }
  }
}

TEST(TKoACMConverter, MoreBuffersEndsWithTheLastConvertedByte) {
  // The rate change holds the last frame back until the end of the stream,
  // so the tail comes from the end-of-stream conversion.
  const WAVEFORMATEX source = Pcm(16, 1, 11025), dest = Pcm(16, 2, 44100);
  // Going from 1001 mono 16-bit frames at 11025 to stereo at 44100 gives 4004 frames, which is
  // 16016 bytes. The sizes tried are one 4-byte frame, half the output, the exact size, and one
  // byte more.
  const TBytes input = Noise(1001 * 2);
  const TBytes expected = ExpectedConversion(source, dest, input);
  for (bool endWithLastData : {true, false})
    for (int size : {4, 8008, static_cast<int>(expected.size()), static_cast<int>(expected.size()) + 1}) {
      SCOPED_TRACE("buffer " + std::to_string(size));
      TChain<TKoACMConverter> chain(source, input);
      chain.Source.EndWithLastData = endWithLastData;
      chain.Cvt.ChangePWaveFormat(&dest);
      chain.Start();
      EXPECT_TRUE(PullAll(chain.Cvt, size) == expected);
      // Once it said so, nothing more comes.
      TGuardedBuffer buffer(size);
      TBytes rest;
      // After the end, PullOne returns false and adds no bytes.
      EXPECT_FALSE(PullOne(chain.Cvt, buffer, size, rest));
      EXPECT_TRUE(rest.empty());
    }
}

TEST(TKoACMConverter, FormatTravelsDownTheChain) {
  TTestSource source(Pcm(16, 2, 44100));
  TKoACMConverter cvt(nullptr);
  TKoDSPComponent sink(nullptr);
  cvt.SetInput(&source);
  sink.SetInput(&cvt);
  // Nothing asked for: the input's format goes on.
  EXPECT_TRUE(SameLayout(sink.PWaveFormat(), Pcm(16, 2, 44100)));
  const WAVEFORMATEX dest = Pcm(8, 1, 22050);
  cvt.ChangePWaveFormat(&dest);
  EXPECT_TRUE(SameLayout(sink.PWaveFormat(), dest));
  // A new input format keeps the requested output.
  const WAVEFORMATEX other = Pcm(16, 1, 11025);
  source.SetPWaveFormat(&other);
  EXPECT_TRUE(SameLayout(sink.PWaveFormat(), dest));
  cvt.SetEnabled(false);
  EXPECT_TRUE(SameLayout(sink.PWaveFormat(), other));
  cvt.SetEnabled(true);
  EXPECT_TRUE(SameLayout(sink.PWaveFormat(), dest));
  // A destination no stream reaches: the input's format goes on.
  WAVEFORMATEX codec = dest;
  // A tag other than PCM, which no conversion stream reaches.
  codec.wFormatTag = 0x7001;
  cvt.ChangePWaveFormat(&codec);
  EXPECT_TRUE(SameLayout(sink.PWaveFormat(), other));
}

TEST(TKoACMConverter, UnableToConvertOnlyWhenAConversionIsNeeded) {
  ACMBindingGuard guard;
  WAVEFORMATEX codec = Pcm(16, 2, 44100);
  codec.wFormatTag = 0x7001;
  const WAVEFORMATEX same = Pcm(16, 2, 44100), other = Pcm(8, 1, 22050);
  struct Case {
    const char* Name;
    const WAVEFORMATEX* Dest;
    bool ManagerPresent;
    bool Raises;
  };
  const Case cases[] = {
      {"no destination", nullptr, true, false},
      {"the input's own format", &same, true, false},
      {"the input's format without a manager", &same, false, false},
      {"a format no stream reaches", &codec, true, true},
      {"another PCM format without a manager", &other, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case sets the presence flag itself, and the guard restores it afterwards.
    KoACM::ACMPresent = c.ManagerPresent;
    TChain<TKoACMConverter> chain(same, Noise(4000));
    if (c.Dest) chain.Cvt.ChangePWaveFormat(c.Dest);
    EXPECT_EQ(ErrorOf([&] { chain.Cvt.Opened(); }),
              c.Raises ? "Unable to convert to destination format" : "");
    // In raising cases the chain never opened, so nothing is pulled.
    if (c.Raises) continue;
    // Without a conversion the input passes unchanged.
    chain.Cvt.Started();
    EXPECT_TRUE(PullAll(chain.Cvt, 1024) == chain.Source.Data);
  }
  // A converter without any input opens too.
  TKoPCMConverter alone(nullptr);
  EXPECT_EQ(ErrorOf([&] { alone.Opened(); }), "");
}

TEST(TKoACMConverter, FailingConversionGivesSilenceOrEndsNeverRawBytes) {
  ACMBindingGuard guard;
  // Constant 16-bit stereo input whose bytes differ from both the converted
  // 8-bit value and 8-bit silence.
  const WAVEFORMATEX source = Pcm(16, 2, 44100), dest = Pcm(8, 1, 44100);
  const std::size_t frames = 2048 * 20;
  TBytes input;
  for (std::size_t i = 0; i < frames * 2; ++i) {
    input.push_back(0x7F);
    input.push_back(0x3F);
  }
  // Each 16-bit sample is 0x3F7F. Both channels are equal, so the average keeps 0x3F7F, and the
  // 8-bit value is (0x3F7F >> 8) + 128 = 0xBF.
  const std::uint8_t converted = 0x3F + 0x80, silence = 0x80;

  {
    SCOPED_TRACE("small buffers: silence as long as the input lasts");
    TChain<TKoACMConverter> chain(source, input);
    chain.Cvt.ChangePWaveFormat(&dest);
    chain.Start();
    // The first three conversions succeed, each giving 2048 bytes. From the fourth on, silence
    // keeps the output at one byte per input frame, 40960 bytes in all.
    FailConversionsFrom(4);
    const TBytes output = PullAll(chain.Cvt, 2048);
    EXPECT_EQ(output.size(), frames);
    EXPECT_TRUE(
        std::all_of(output.begin(), output.begin() + 3 * 2048, [&](auto b) { return b == converted; }));
    EXPECT_TRUE(std::all_of(output.begin() + 3 * 2048, output.end(), [&](auto b) { return b == silence; }));
  }
  {
    SCOPED_TRACE("large buffers: the conversion is given up and the stream ends");
    TChain<TKoACMConverter> chain(source, input);
    chain.Cvt.ChangePWaveFormat(&dest);
    chain.Start();
    // With 65536-byte buffers, the second conversion fails during the first pull, and this raises
    // the error.
    FailConversionsFrom(2);
    TGuardedBuffer buffer(65536);
    TBytes output;
    EXPECT_EQ(ErrorOf([&] { PullOne(chain.Cvt, buffer, 65536, output); }),
              "Unable to convert to destination format");
    const int loads = chain.Source.Loads;
    WAVEHDR* header = buffer.Prepare();
    bool more = true;
    // Once the conversion has been given up, BufferLoad reports no more data and does not load
    // from the source.
    chain.Cvt.BufferLoad(header, more);
    EXPECT_FALSE(more);
    EXPECT_EQ(header->dwBytesRecorded, 0u);
    EXPECT_EQ(chain.Source.Loads, loads) << "the input is not passed on";
    // The format announced downstream is still the converted one.
    EXPECT_TRUE(SameLayout(chain.Cvt.PWaveFormat(), dest));
  }
}

TEST(TKoACMConverter, PushedBuffersAreConvertedInPiecesOfTheBufferSize) {
  ACMBindingGuard guard;
  const WAVEFORMATEX source = Pcm(16, 2, 22050), dest = Pcm(8, 2, 22050);
  TTestSource top(source);
  TKoACMConverter cvt(nullptr);
  TPushSink sink;
  cvt.SetInput(&top);
  cvt.SetOutput(&sink);
  cvt.ChangePWaveFormat(&dest);
  // Each push of 10000 bytes of 16-bit stereo (2500 frames) becomes 5000 bytes of 8-bit stereo.
  // These are handed down in pieces of at most 1000 bytes.
  cvt.SetBufferSize(1000);
  cvt.Opened();
  cvt.Started();
  const TBytes input = Noise(30000);
  TGuardedBuffer buffer(10000);
  for (std::size_t offset = 0; offset < input.size(); offset += 10000) {
    WAVEHDR* header = buffer.Prepare();
    std::memcpy(header->lpData, input.data() + offset, 10000);
    header->dwBytesRecorded = 10000;
    cvt.BufferReady(header);
  }
  EXPECT_TRUE(sink.Data == ExpectedConversion(source, dest, input));
  EXPECT_TRUE(
      std::all_of(sink.Pieces.begin(), sink.Pieces.end(), [](DWORD n) { return n >= 1 && n <= 1000; }));

  // A failing step: an error, and nothing more goes down as if converted.
  FailConversionsFrom(1);
  sink.Data.clear();
  WAVEHDR* header = buffer.Prepare();
  std::memcpy(header->lpData, input.data(), 10000);
  header->dwBytesRecorded = 10000;
  EXPECT_EQ(ErrorOf([&] { cvt.BufferReady(header); }), "Unable to convert to destination format");
  cvt.BufferReady(header);
  EXPECT_TRUE(sink.Data.empty());
}

TEST(TKoACMConverter, StopDropsUnreadOutput) {
  const WAVEFORMATEX source = Pcm(16, 2, 44100), dest = Pcm(8, 1, 44100);
  const TBytes input = Noise(8192 * 4);
  const TBytes expected = ExpectedConversion(source, dest, input);
  TChain<TKoACMConverter> chain(source, input);
  chain.Cvt.ChangePWaveFormat(&dest);
  chain.Start();
  TGuardedBuffer buffer(1000);
  TBytes first;
  // Going from 16-bit stereo to 8-bit mono is a 4:1 ratio. The first converted block holds 2048
  // bytes. 1000 of them are pulled here, and Stopped drops the other 1048.
  ASSERT_TRUE(PullOne(chain.Cvt, buffer, 1000, first));
  chain.Cvt.Stopped();
  chain.Cvt.Started();
  // The rest of the first converted block is gone; the next block follows.
  TBytes next;
  PullOne(chain.Cvt, buffer, 1000, next);
  EXPECT_TRUE(std::equal(next.begin(), next.end(), expected.begin() + 2048));
}

TEST(TKoACMConverter, InputWrappingAroundEndsTheBufferWithTheMark) {
  const WAVEFORMATEX source = Pcm(16, 2, 44100), dest = Pcm(8, 1, 44100);
  TChain<TKoACMConverter> chain(source, Noise(8192 * 8));
  // The source wraps at its second load. The buffer's loop count should then fall from 3 to 2, the
  // buffer should end after two 2048-byte blocks, and LoopMarker should be set.
  chain.Source.WrapAtLoad = 2;
  chain.Cvt.ChangePWaveFormat(&dest);
  chain.Start();
  TGuardedBuffer buffer(65536);
  buffer.Block().LoopCount = 3;
  buffer.Block().LoopsLeft = 3;
  TBytes out;
  EXPECT_TRUE(PullOne(chain.Cvt, buffer, 65536, out));
  // The buffer ends with the block the source marked.
  EXPECT_EQ(out.size(), 2u * 2048);
  EXPECT_NE(buffer.Block().LoopMarker, 0);
  EXPECT_EQ(buffer.Block().LoopsLeft, 2);
}

TEST(TKoPCMConverter, PropertiesAreClampedAndPublished) {
  TKoPCMConverter cvt(nullptr);
  struct RateCase {
    std::int32_t Set, Stored;
  };
  // The sample rate is kept between 8000 and 88200. For example, 96000 is stored as 88200 and 4000
  // as 8000.
  for (const RateCase c : {RateCase{96000, 88200}, {4000, 8000}, {22050, 22050}, {88200, 88200}}) {
    cvt.SetSampleRate(c.Set);
    EXPECT_EQ(cvt.SampleRate(), c.Stored) << c.Set;
  }
  cvt.SetMode(mStereo);
  // An undefined mode value leaves the stereo mode that was set just before.
  cvt.SetMode(static_cast<TKoMode>(2));
  EXPECT_EQ(cvt.Mode(), mStereo);
  cvt.SetBitLength(static_cast<TKoBits>(7));
  EXPECT_EQ(cvt.BitLength(), b8Bit);

  // The published properties carry their defaults: sample rate 11025 and quality cqLow.
  const TPropInfo* rate = GetPropInfo(cvt, "SampleRate");
  ASSERT_NE(rate, nullptr);
  EXPECT_EQ(rate->OrdDefault, 11025);
  EXPECT_EQ(GetPropInfo(cvt, "Required")->OrdDefault, 7);
  EXPECT_EQ(GetPropInfo(cvt, "Quality")->OrdDefault, cqLow);
  EXPECT_NE(GetPropInfo(cvt, "Input"), nullptr);
  EXPECT_TRUE(FindClass("TKoPCMConverter").InheritsFrom("TKoACMConverter"));
}

TEST(TKoPCMConverter, OutputFormatFollowsTheProperties) {
  const WAVEFORMATEX source = Pcm(16, 2, 44100);
  struct Case {
    const char* Name;
    bool AutoConvert;
    TKoRequiredParams Required;
    WAVEFORMATEX Output;
  };
  // The properties ask for 8-bit mono at 11025.
  const Case cases[] = {
      {"automatic: the suggestion, which is the input", true, {rpBits, rpChannels, rpSampleRate}, source},
      {"all required", false, {rpBits, rpChannels, rpSampleRate}, Pcm(8, 1, 11025)},
      {"bits", false, {rpBits}, Pcm(8, 2, 44100)},
      {"channels", false, {rpChannels}, Pcm(16, 1, 44100)},
      {"rate", false, {rpSampleRate}, Pcm(16, 2, 11025)},
      {"nothing", false, {}, source},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestSource top(source);
    TKoPCMConverter cvt(nullptr);
    TKoDSPComponent sink(nullptr);
    cvt.SetInput(&top);
    sink.SetInput(&cvt);
    cvt.SetRequired(c.Required);
    cvt.SetAutoConvert(c.AutoConvert);
    EXPECT_TRUE(SameLayout(sink.PWaveFormat(), c.Output)) << Describe(sink.PWaveFormat());
  }
}

TEST(TKoPCMConverter, PropertyChangesTakeEffectAtOnce) {
  TTestSource top(Pcm(16, 2, 44100));
  TKoPCMConverter cvt(nullptr);
  TKoDSPComponent sink(nullptr);
  cvt.SetInput(&top);
  sink.SetInput(&cvt);
  // The change shows at the sink at once, without opening the chain.
  cvt.SetAutoConvert(false);
  EXPECT_TRUE(SameLayout(sink.PWaveFormat(), Pcm(8, 1, 11025)));
  cvt.SetSampleRate(22050);
  EXPECT_TRUE(SameLayout(sink.PWaveFormat(), Pcm(8, 1, 22050)));
  cvt.SetBitLength(b16Bit);
  cvt.SetMode(mStereo);
  EXPECT_TRUE(SameLayout(sink.PWaveFormat(), Pcm(16, 2, 22050)));
  cvt.SetAutoConvert(true);
  EXPECT_TRUE(SameLayout(sink.PWaveFormat(), Pcm(16, 2, 44100)));
}

TEST(TKoPCMConverter, AutomaticConversionOfPCMPassesBuffersUntouched) {
  const WAVEFORMATEX format = Pcm(16, 2, 44100);
  TChain<TKoPCMConverter> chain(format, Noise(50000));
  chain.Start();
  TGuardedBuffer buffer(4096);
  TBytes out;
  // When the input is already PCM and conversion is automatic, the caller's own header goes to the
  // source, so no copy is made.
  PullOne(chain.Cvt, buffer, 4096, out);
  // The caller's own buffer went to the source.
  ASSERT_FALSE(chain.Source.Headers.empty());
  EXPECT_EQ(chain.Source.Headers.back(), &buffer.Block().Header);
  TBytes rest = PullAll(chain.Cvt, 4096);
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_TRUE(out == chain.Source.Data);
}

TEST(TKoPCMConverter, InvalidWaveFormatUnlessDesigning) {
  const WAVEFORMATEX adpcm = pcmtest::AdpcmFormat();
  for (const pcmtest::TPcmOnlyCase& c : pcmtest::PcmOnlyCases()) {
    TKoPCMConverter cvt(nullptr);
    cvt.SetDesigning(c.Designing);
    // PcmOnlyCases pairs each format and designing flag with whether "Invalid WaveFormat" is
    // expected.
    EXPECT_EQ(ErrorOf([&] { cvt.ChangePWaveFormat(c.Format); }), c.Raises ? LoadResStr(62) : "");
  }
  EXPECT_EQ(LoadResStr(62), "Invalid WaveFormat");

  // What the converter itself passed on (here an input it does not convert)
  // comes back through the chain base after loading: that is no request.
  TTestSource top(adpcm);
  TKoPCMConverter cvt(nullptr);
  // A disabled converter passes the ADPCM input (tag 2) on, and Loaded must not treat that format
  // as a request to convert to it.
  cvt.SetEnabled(false);
  cvt.SetInput(&top);
  EXPECT_EQ(ErrorOf([&] { cvt.Loaded(); }), "");
  EXPECT_EQ(cvt.PWaveFormat()->wFormatTag, 2);
}
