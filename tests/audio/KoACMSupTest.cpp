/*
 * Tests KoACMSup, which converts audio between formats through one or more stream steps, by
 * swapping KoACM's bound stream functions for fakes that count calls and forward them to the
 * platform's audio compression manager. The fake codec tag is simply 16-bit PCM under another
 * label, so a chain through it can be checked byte for byte against a direct PCM conversion. gFake
 * holds the counters and failure switches; SetUp zeroes it and binds the fakes, and TearDown
 * restores every binding the fixture saved when it was constructed. Records are driven the way a
 * caller drives them: fill SourceBuffer, call DoConvert, read OutputBuffer, then call
 * FinishConvert until it produces nothing.
 */
#include "audio/KoACMSup.h"

#include "support/PcmFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace pcmtest;

// Deterministic bytes with large steps between samples.
TBytes Noise(std::size_t bytes) {
  TBytes data(bytes);
  // Fixed seed, so the reference run and the chained runs see identical input in every test run.
  std::uint32_t state = 987654321;
  for (auto& b : data) {
    state = state * 1103515245u + 12345u;
    // Bits 16 to 23 of each new state become the byte.
    b = static_cast<std::uint8_t>(state >> 16);
  }
  return data;
}

// A stand-in codec: its format is 16-bit PCM under another tag. It turns
// into and out of 16-bit PCM of its own channels and rate and nothing else.
constexpr WORD kCodecTag = 0x7001;

// Only the tag differs from Pcm(16, channels, rate), so block align and byte rate match the PCM
// form, which FakeOpen relies on.
WAVEFORMATEX Codec(int channels, DWORD rate) { return WithTag(Pcm(16, channels, rate), kCodecTag); }

bool IsCodec(const WAVEFORMATEX* f) { return f != nullptr && f->wFormatTag == kCodecTag; }

// What the fake entry points do besides passing calls on to the platform.
struct TFakeState {
  // When set and true for a pair, query and real opens of that pair fail with ACMERR_NOTPOSSIBLE;
  // it is checked before the codec handling, so pairs involving the codec can be refused too.
  std::function<bool(const WAVEFORMATEX& source, const WAVEFORMATEX& dest)> Refuse;
  // Applies only to non-codec sources: the suggestion echoes the source whatever the flags asked
  // for.
  bool SuggestIgnoresRequest = false;
  // Query opens (ACM_STREAMOPENF_QUERY) and real opens are counted apart, refused ones included.
  int QueryOpens = 0;
  int Opens = 0;
  // Closes and unprepares are counted only when the platform call succeeds.
  int Closes = 0;
  // Counted before the failure check, so FailPrepareAt = 2 fails the second prepare since the last
  // reset.
  int Prepares = 0;
  int Unprepares = 0;
  int Converts = 0;
  int FailPrepareAt = 0; // the n-th prepare fails; 0 never
  int FailConvertAt = 0; // the n-th conversion fails; 0 never
  // Clears the done flag after every conversion, which otherwise succeeds.
  bool NeverDone = false;
};
// Plain function pointers can't capture state, so the fakes share this global; each test starts
// from a fresh copy.
TFakeState gFake;

MMRESULT FakeSuggest(HACMDRIVER driver, const WAVEFORMATEX* source, WAVEFORMATEX* dest, DWORD size,
                     DWORD flags) {
  if (IsCodec(source)) {
    // Decodes to its own layout only.
    const bool layoutAsked = (flags & (ACM_FORMATSUGGESTF_NCHANNELS | ACM_FORMATSUGGESTF_NSAMPLESPERSEC |
                                       ACM_FORMATSUGGESTF_WBITSPERSAMPLE)) != 0;
    // Width is not compared: Codec(2, 22050) asked for mono is refused, but asked for 8 bits at
    // its own layout it still yields Pcm(16, 2, 22050).
    if (layoutAsked &&
        (dest->nChannels != source->nChannels || dest->nSamplesPerSec != source->nSamplesPerSec))
      return ACMERR_NOTPOSSIBLE;
    *dest = WithTag(*source, WAVE_FORMAT_PCM);
    return MMSYSERR_NOERROR;
  }
  // Lets a test take away every intermediate format that differs from the source.
  if (gFake.SuggestIgnoresRequest && source != nullptr && dest != nullptr) {
    *dest = *source;
    return MMSYSERR_NOERROR;
  }
  return ::acmFormatSuggest(driver, source, dest, size, flags);
}

MMRESULT FakeOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source, const WAVEFORMATEX* dest,
                  const WAVEFILTER* filter, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
  // Picks the counter by the query flag, then increments it.
  ++((flags & ACM_STREAMOPENF_QUERY) != 0 ? gFake.QueryOpens : gFake.Opens);
  if (gFake.Refuse && gFake.Refuse(*source, *dest)) return ACMERR_NOTPOSSIBLE;
  if (IsCodec(source) || IsCodec(dest)) {
    const WAVEFORMATEX& codec = IsCodec(source) ? *source : *dest;
    const WAVEFORMATEX& other = IsCodec(source) ? *dest : *source;
    const WAVEFORMATEX pcm = WithTag(codec, WAVE_FORMAT_PCM);
    // memcmp compares every field, cbSize included: Codec(1, 22050) accepts only Pcm(16, 1,
    // 22050), so Pcm(8, 1, 11025) into it needs a second step.
    if (std::memcmp(&pcm, &other, sizeof(pcm)) != 0) return ACMERR_NOTPOSSIBLE;
    // The codec's bytes are the PCM bytes: a stream that copies them.
    return ::acmStreamOpen(stream, driver, &pcm, &pcm, filter, callback, instance, flags);
  }
  return ::acmStreamOpen(stream, driver, source, dest, filter, callback, instance, flags);
}

MMRESULT FakeClose(HACMSTREAM stream, DWORD flags) {
  const MMRESULT result = ::acmStreamClose(stream, flags);
  if (result == MMSYSERR_NOERROR) ++gFake.Closes;
  return result;
}

MMRESULT FakePrepare(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
  // Fails without reaching the platform, so the header stays unprepared.
  if (++gFake.Prepares == gFake.FailPrepareAt) return MMSYSERR_NOMEM;
  return ::acmStreamPrepareHeader(stream, header, flags);
}

MMRESULT FakeUnprepare(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
  const MMRESULT result = ::acmStreamUnprepareHeader(stream, header, flags);
  if (result == MMSYSERR_NOERROR) ++gFake.Unprepares;
  return result;
}

MMRESULT FakeConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
  // An injected failure returns before the platform converts, leaving the header untouched.
  if (++gFake.Converts == gFake.FailConvertAt) return MMSYSERR_ERROR;
  const MMRESULT result = ::acmStreamConvert(stream, header, flags);
  // The conversion itself has finished; only completion is hidden from KoACMSup.
  if (gFake.NeverDone) header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
  return result;
}

// Bound as acmGetVersion in the case named version below 2.00.
DWORD OldVersion() { return 0x01FF0000; }

// Every test runs with the fakes bound and gets the real bindings back.
class KoACMSupTest : public ::testing::Test {
protected:
  // Only the six stream functions are swapped; ACMPresent, acmGetVersion and acmStreamSize stay as
  // they are unless a test changes them.
  void SetUp() override {
    gFake = TFakeState();
    KoACM::acmFormatSuggest = FakeSuggest;
    KoACM::acmStreamOpen = FakeOpen;
    KoACM::acmStreamClose = FakeClose;
    KoACM::acmStreamPrepareHeader = FakePrepare;
    KoACM::acmStreamUnprepareHeader = FakeUnprepare;
    KoACM::acmStreamConvert = FakeConvert;
  }
  // Restores all nine bindings, including the three SetUp leaves alone, since tests clear
  // ACMPresent, bind OldVersion or call Finalize.
  void TearDown() override {
    KoACM::ACMPresent = FSaved.Present;
    KoACM::acmGetVersion = FSaved.GetVersion;
    KoACM::acmFormatSuggest = FSaved.FormatSuggest;
    KoACM::acmStreamOpen = FSaved.StreamOpen;
    KoACM::acmStreamClose = FSaved.StreamClose;
    KoACM::acmStreamSize = FSaved.StreamSize;
    KoACM::acmStreamConvert = FSaved.StreamConvert;
    KoACM::acmStreamPrepareHeader = FSaved.PrepareHeader;
    KoACM::acmStreamUnprepareHeader = FSaved.UnprepareHeader;
  }

private:
  // The default member initializers run when gtest constructs the fixture, before SetUp, so these
  // hold the bindings as they were before any fake.
  struct {
    bool Present = KoACM::ACMPresent;
    KoACM::TAcmGetVersion GetVersion = KoACM::acmGetVersion;
    KoACM::TAcmFormatSuggest FormatSuggest = KoACM::acmFormatSuggest;
    KoACM::TAcmStreamOpen StreamOpen = KoACM::acmStreamOpen;
    KoACM::TAcmStreamClose StreamClose = KoACM::acmStreamClose;
    KoACM::TAcmStreamSize StreamSize = KoACM::acmStreamSize;
    KoACM::TAcmStreamConvert StreamConvert = KoACM::acmStreamConvert;
    KoACM::TAcmStreamPrepareHeader PrepareHeader = KoACM::acmStreamPrepareHeader;
    KoACM::TAcmStreamUnprepareHeader UnprepareHeader = KoACM::acmStreamUnprepareHeader;
  } FSaved;
};

// Feeds the input through the record in pieces, then ends the stream.
TBytes RunRecord(TKoACMConversion* record, const TBytes& input, std::size_t piece) {
  TBytes output;
  // Each return must equal OutputSize with ReadPosition at 0, and all of OutputBuffer is read
  // after every call.
  auto take = [&](std::int32_t produced) {
    EXPECT_GE(produced, 0);
    EXPECT_EQ(produced, record->OutputSize);
    EXPECT_EQ(record->ReadPosition, 0);
    if (produced > 0) output.insert(output.end(), record->OutputBuffer, record->OutputBuffer + produced);
  };
  for (std::size_t offset = 0; offset < input.size();) {
    // DoConvert never gets more than BlockSize bytes: 6000 bytes in pieces of 4096 go in as 4096,
    // then 1904.
    const std::size_t n =
        std::min({piece, static_cast<std::size_t>(record->BlockSize), input.size() - offset});
    std::memcpy(record->SourceBuffer, input.data() + offset, n);
    offset += n;
    take(KoACMSup::DoConvert(record, static_cast<std::int32_t>(n)));
  }
  // Ends when FinishConvert returns zero or less; the 100-call cap keeps a record that never stops
  // producing from hanging the test.
  for (int call = 0; call < 100; ++call) {
    const std::int32_t produced = KoACMSup::FinishConvert(record, 0);
    take(produced);
    if (produced <= 0) break;
  }
  return output;
}

// The conversion as one straight stream: one block for all of the input.
TBytes ConvertDirect(const WAVEFORMATEX& source, const WAVEFORMATEX& dest, const TBytes& input) {
  TKoACMConversionPtr record(
      KoACMSup::BeginConvert(&source, &dest, nullptr, static_cast<std::int32_t>(input.size()), true));
  EXPECT_NE(record, nullptr) << Describe(source) << " -> " << Describe(dest);
  if (!record) return {};
  // Only a one-step record serves as the reference for chained results.
  EXPECT_EQ(record->Steps.size(), 1u);
  return RunRecord(record.get(), input, input.size());
}

} // namespace

TEST_F(KoACMSupTest, FormatsDiffer) {
  const WAVEFORMATEX base = Pcm(16, 2, 44100);
  WAVEFORMATEX otherAlign = base;
  // Block align, byte rate and cbSize change here, yet the pair is expected not to differ; only
  // tag, width, channels and rate count.
  otherAlign.nBlockAlign = 8;
  otherAlign.nAvgBytesPerSec = 1;
  otherAlign.cbSize = 4;
  struct Case {
    const WAVEFORMATEX* a;
    const WAVEFORMATEX* b;
    bool differ;
  };
  const WAVEFORMATEX tag = WithTag(base, 2), bits = Pcm(8, 2, 44100), channels = Pcm(16, 1, 44100),
                     rate = Pcm(16, 2, 44101);
  // A null on either side is expected to report no difference.
  const std::vector<Case> cases = {
      {&base, &base, false},    {&base, &otherAlign, false}, {&base, &tag, true},     {&base, &bits, true},
      {&base, &channels, true}, {&base, &rate, true},        {nullptr, &base, false}, {&base, nullptr, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(KoACMSup::FormatsDiffer(cases[i].a, cases[i].b), cases[i].differ) << "case " << i;
  // A comparison needs no manager.
  KoACM::ACMPresent = false;
  // With ACMPresent false the comparison still answers.
  EXPECT_TRUE(KoACMSup::FormatsDiffer(&base, &rate));
}

TEST_F(KoACMSupTest, SuggestPCMFormat) {
  WAVEFORMATEX pcm = Pcm(8, 1, 11025);
  pcm.cbSize = 3;
  WAVEFORMATEX dest;
  // A PCM source comes back whole, cbSize included, with no query open.
  KoACMSup::SuggestPCMFormat(&pcm, dest);
  EXPECT_EQ(std::memcmp(&dest, &pcm, sizeof(dest)), 0);
  EXPECT_EQ(gFake.QueryOpens, 0);

  const WAVEFORMATEX codec = Codec(2, 22050);
  // The fake suggestion decodes the codec to its own layout in 16 bits.
  KoACMSup::SuggestPCMFormat(&codec, dest);
  const WAVEFORMATEX decoded = Pcm(16, 2, 22050);
  EXPECT_EQ(std::memcmp(&dest, &decoded, sizeof(dest)), 0) << Describe(dest);

  // No suggestion, or one that no stream reaches, leaves no format.
  const WAVEFORMATEX unknown = WithTag(Pcm(16, 2, 22050), 0x55);
  KoACMSup::SuggestPCMFormat(&unknown, dest);
  EXPECT_EQ(dest.wFormatTag, 0);
  // Every open is now refused, so the suggested Pcm(16, 2, 22050) can't be reached and the whole
  // struct, not just the tag, is expected cleared.
  gFake.Refuse = [](const WAVEFORMATEX&, const WAVEFORMATEX&) { return true; };
  KoACMSup::SuggestPCMFormat(&codec, dest);
  const WAVEFORMATEX zero;
  EXPECT_EQ(std::memcmp(&dest, &zero, sizeof(dest)), 0);
}

TEST_F(KoACMSupTest, UnusableManagerAnswersFailureWithoutErrors) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const std::vector<Case> cases = {
      {"not present", [] { KoACM::ACMPresent = false; }},
      {"version below 2.00", [] { KoACM::acmGetVersion = OldVersion; }},
      {"unbound", [] { KoACM::Finalize(); }},
  };
  const WAVEFORMATEX source = Pcm(16, 2, 44100), dest = Pcm(8, 1, 22050);
  for (const Case& c : cases) {
    // Built while the manager still works, so the later calls test a live record under a spoiled
    // manager.
    TKoACMConversion* record = KoACMSup::BeginConvert(&source, &dest, nullptr, 4096, true);
    ASSERT_NE(record, nullptr);
    c.spoil();
    EXPECT_FALSE(KoACMSup::QueryConvert(&source, &dest, true)) << c.what;
    // Even identical formats, which need no stream, are answered false.
    EXPECT_FALSE(KoACMSup::QueryConvert(&source, &source, true)) << c.what;
    EXPECT_EQ(KoACMSup::BeginConvert(&source, &dest, nullptr, 4096, true), nullptr) << c.what;
    WAVEFORMATEX suggestion;
    KoACMSup::SuggestPCMFormat(&source, suggestion);
    EXPECT_EQ(suggestion.wFormatTag, 0) << c.what;
    // DoConvert reports failure on a live record once the manager is unusable.
    EXPECT_EQ(KoACMSup::DoConvert(record, 4096), -1) << c.what;
    EXPECT_FALSE(KoACMSup::ResetConvert(record)) << c.what;
    // Initialize restores what the case spoiled; SetUp then binds the fakes again and zeroes the
    // counters, so the close counted next is the record's own.
    KoACM::Initialize();
    SetUp();
    // EndConvert nulls the caller's pointer, and the record's single stream is closed once.
    KoACMSup::EndConvert(record);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(gFake.Closes, 1) << c.what;
  }
  // After the loop the manager is back, its version's high word reaching kRequiredVersion.
  EXPECT_TRUE(KoACM::ACMPresent);
  EXPECT_GE(KoACM::acmGetVersion() >> 16, KoACM::kRequiredVersion);
}

TEST_F(KoACMSupTest, QueryConvert) {
  // Rates change in 16 bits only, widths at equal rates only.
  const auto stepwise = [](const WAVEFORMATEX& s, const WAVEFORMATEX& d) {
    if (s.nSamplesPerSec != d.nSamplesPerSec && (s.wBitsPerSample != 16 || d.wBitsPerSample != 16))
      return true;
    return s.wBitsPerSample != d.wBitsPerSample && s.nSamplesPerSec != d.nSamplesPerSec;
  };
  // Nothing that changes the rate.
  const auto noRateChange = [](const WAVEFORMATEX& s, const WAVEFORMATEX& d) {
    return s.nSamplesPerSec != d.nSamplesPerSec;
  };
  struct Case {
    const char* what;
    WAVEFORMATEX source, dest;
    std::function<bool(const WAVEFORMATEX&, const WAVEFORMATEX&)> refuse;
    bool ignoreRequests;
    bool possible;
  };
  // The codec cases rely on FakeOpen: only the codec's exact PCM form reaches it, so Pcm(8, 1,
  // 11025) to Codec(1, 22050) needs Pcm(16, 1, 22050) between.
  const std::vector<Case> cases = {
      {"direct", Pcm(16, 2, 44100), Pcm(8, 1, 8000), nullptr, false, true},
      {"unknown tag", WithTag(Pcm(16, 2, 44100), 0x55), Pcm(16, 2, 44100), nullptr, false, false},
      {"to an unknown tag", Pcm(16, 2, 44100), WithTag(Pcm(16, 2, 44100), 0x55), nullptr, false, false},
      {"through an intermediate", Pcm(8, 1, 11025), Pcm(16, 1, 22050), nullptr, false, true},
      {"intermediate rate change in 16 bits", Pcm(16, 1, 11025), Pcm(8, 1, 22050), stepwise, false, true},
      {"no intermediate helps", Pcm(8, 1, 11025), Pcm(16, 1, 22050), stepwise, false, false},
      {"same layout, refused", Pcm(8, 2, 11025), Pcm(16, 2, 11025), [](auto&, auto&) { return true; }, false,
       false},
      {"from a codec", Codec(2, 22050), Pcm(8, 1, 11025), nullptr, false, true},
      {"to a codec that wants 16 bits", Pcm(8, 1, 11025), Codec(1, 22050), nullptr, false, true},
      {"suggestions that ignore the request", Pcm(16, 2, 44100), Pcm(16, 2, 22050), noRateChange, true,
       false},
  };
  for (const Case& c : cases) {
    gFake.Refuse = c.refuse;
    gFake.SuggestIgnoresRequest = c.ignoreRequests;
    // The answer is expected to be the same for both values of the last argument.
    EXPECT_EQ(KoACMSup::QueryConvert(&c.source, &c.dest, true), c.possible) << c.what;
    EXPECT_EQ(KoACMSup::QueryConvert(&c.source, &c.dest, false), c.possible) << c.what;
  }
  // Queries make query opens only; no stream is really opened.
  EXPECT_EQ(gFake.Opens, 0);

  gFake = TFakeState();
  const WAVEFORMATEX same = Pcm(16, 2, 44100);
  EXPECT_TRUE(KoACMSup::QueryConvert(&same, &same, true));
  // Identical formats are accepted without asking the platform.
  EXPECT_EQ(gFake.QueryOpens, 0);
  EXPECT_FALSE(KoACMSup::QueryConvert(nullptr, &same, true));
}

TEST_F(KoACMSupTest, BeginConvertBuildsTheRecord) {
  const WAVEFORMATEX source = Pcm(16, 2, 44100), dest = Pcm(8, 2, 44100);
  TKoACMConversionPtr owned(KoACMSup::BeginConvert(&source, &dest, nullptr, 1023, true));
  ASSERT_NE(owned, nullptr);
  // 1023 is rounded down to whole 4-byte frames: 255 frames, 1020 bytes.
  EXPECT_EQ(owned->BlockSize, 1020);
  EXPECT_TRUE(owned->OwnsSource);
  owned->SourceBuffer[4 * 1020 - 1] = 1; // four blocks are there
  ASSERT_EQ(owned->Steps.size(), 1u);    // only the width differs: one step
  EXPECT_EQ(owned->OutputBuffer, owned->Steps[0]->DstBuffer.get());
  EXPECT_EQ(owned->Steps[0]->SrcBuffer, owned->SourceBuffer);
  EXPECT_EQ(owned->Steps[0]->SrcSize, 1020);
  // 16 to 8 bits halves the bytes, so at least 510.
  EXPECT_GE(owned->Steps[0]->DstSize, 510);
  EXPECT_EQ(gFake.Opens, 1);
  EXPECT_EQ(gFake.Prepares, 1);

  std::memcpy(owned->SourceBuffer, Samples(16, {-32768, 256, 32767, -1}).data(), 8);
  EXPECT_EQ(KoACMSup::DoConvert(owned.get(), 8), 4);
  // Each expected byte is the sample's high byte plus 128: -32768 gives 0, 256 gives 129, 32767
  // gives 255, -1 gives 127.
  EXPECT_EQ(TBytes(owned->OutputBuffer, owned->OutputBuffer + 4), TBytes({0, 129, 255, 127}));

  TBytes callers(4096);
  // With the caller's buffer, the record converts from it and does not own it.
  TKoACMConversionPtr borrowed(KoACMSup::BeginConvert(&source, &dest, callers.data(), 4096, false));
  ASSERT_NE(borrowed, nullptr);
  EXPECT_FALSE(borrowed->OwnsSource);
  EXPECT_EQ(borrowed->SourceBuffer, callers.data());

  const WAVEFORMATEX unknown = WithTag(source, 0x55);
  // Identical formats, an unreachable tag, a null source, a block below one 4-byte frame and a
  // negative block each yield no record.
  EXPECT_EQ(KoACMSup::BeginConvert(&source, &source, nullptr, 4096, true), nullptr);
  EXPECT_EQ(KoACMSup::BeginConvert(&source, &unknown, nullptr, 4096, true), nullptr);
  EXPECT_EQ(KoACMSup::BeginConvert(nullptr, &dest, nullptr, 4096, true), nullptr);
  EXPECT_EQ(KoACMSup::BeginConvert(&source, &dest, nullptr, 3, true), nullptr);
  EXPECT_EQ(KoACMSup::BeginConvert(&source, &dest, nullptr, -4, true), nullptr);
  owned.reset();
  borrowed.reset();
  // Each opened stream is closed, and each of the two single-step records unprepares its one
  // header.
  EXPECT_EQ(gFake.Closes, gFake.Opens);
  EXPECT_EQ(gFake.Unprepares, 2);
}

TEST_F(KoACMSupTest, ChainsMatchTheDirectConversion) {
  const auto stepwise = [](const WAVEFORMATEX& s, const WAVEFORMATEX& d) {
    if (s.nSamplesPerSec != d.nSamplesPerSec && (s.wBitsPerSample != 16 || d.wBitsPerSample != 16))
      return true;
    return s.wBitsPerSample != d.wBitsPerSample && s.nSamplesPerSec != d.nSamplesPerSec;
  };
  struct Case {
    const char* what;
    WAVEFORMATEX source, dest;
    std::function<bool(const WAVEFORMATEX&, const WAVEFORMATEX&)> refuse;
    // The PCM conversion the chain amounts to.
    WAVEFORMATEX plainSource, plainDest;
  };
  const std::vector<Case> cases = {
      {"intermediate PCM", Pcm(16, 1, 11025), Pcm(8, 1, 22050), stepwise, Pcm(16, 1, 11025),
       Pcm(8, 1, 22050)},
      {"from a codec", Codec(2, 22050), Pcm(8, 1, 11025), nullptr, Pcm(16, 2, 22050), Pcm(8, 1, 11025)},
      {"to a codec", Pcm(8, 1, 11025), Codec(1, 22050), nullptr, Pcm(8, 1, 11025), Pcm(16, 1, 22050)},
  };
  const TBytes input = Noise(6000);
  for (const Case& c : cases) {
    // The codec's bytes are PCM bytes, so this plain conversion gives the exact bytes the chain
    // must produce.
    const TBytes expected = ConvertDirect(c.plainSource, c.plainDest, input);
    ASSERT_FALSE(expected.empty());
    gFake.Refuse = c.refuse;
    // 333 is a multiple of neither 2 nor 4, so pieces of 16-bit input end inside a frame; 4096 is
    // capped at BlockSize.
    for (const std::size_t piece : {1000u, 333u, 4096u}) {
      TKoACMConversionPtr record(KoACMSup::BeginConvert(&c.source, &c.dest, nullptr, 4096, true));
      ASSERT_NE(record, nullptr) << c.what;
      EXPECT_EQ(record->Steps.size(), 2u) << c.what;
      EXPECT_EQ(RunRecord(record.get(), input, piece), expected) << c.what << " in pieces of " << piece;
    }
    // Cleared so the next case's reference conversion runs unrefused.
    gFake.Refuse = nullptr;
  }
}

TEST_F(KoACMSupTest, KeptBytesNeverSpillPastTheCallersBuffer) {
  const WAVEFORMATEX source = Pcm(16, 2, 22050), dest = Pcm(16, 1, 44100);
  const std::int32_t block = 1024;
  const std::size_t guard = 64;
  // Bytes past the block are filled with 0xA5 to catch writes beyond the caller's 1024.
  TBytes buffer(block + guard, 0xA5);
  TKoACMConversionPtr record(KoACMSup::BeginConvert(&source, &dest, buffer.data(), block, true));
  ASSERT_NE(record, nullptr);
  // Pieces that end inside a frame, so each call keeps bytes for the next.
  const TBytes input = Noise(20 * block);
  TBytes output;
  std::size_t offset = 0;
  for (const std::int32_t n : {1023, 1024, 1022, 1024, 1024, 1, 1024, 1021, 1024, 1024}) {
    std::memcpy(buffer.data(), input.data() + offset, static_cast<std::size_t>(n));
    offset += static_cast<std::size_t>(n);
    const std::int32_t produced = KoACMSup::DoConvert(record.get(), n);
    ASSERT_GE(produced, 0);
    // After 1023 bytes, 3 bytes of a 4-byte frame are pending; after 4093, 1 byte.
    EXPECT_EQ(record->RemainderPending, offset % 4 != 0) << "after " << offset << " bytes";
    output.insert(output.end(), record->OutputBuffer, record->OutputBuffer + produced);
  }
  EXPECT_TRUE(std::all_of(buffer.begin() + block, buffer.end(), [](std::uint8_t b) { return b == 0xA5; }))
      << "written past the caller's buffer";
  for (std::int32_t produced = 1; produced > 0;) {
    produced = KoACMSup::FinishConvert(record.get(), 0);
    ASSERT_GE(produced, 0);
    output.insert(output.end(), record->OutputBuffer, record->OutputBuffer + produced);
  }
  const TBytes used(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(offset));
  // The ten pieces total 9211 bytes, 3 past a frame boundary; FinishConvert given no bytes leaves
  // them unconverted, so the reference omits them.
  EXPECT_EQ(output, ConvertDirect(source, dest, TBytes(used.begin(), used.end() - offset % 4)));
}

TEST_F(KoACMSupTest, FlagsOfTheLastCall) {
  const WAVEFORMATEX source = Pcm(16, 1, 8000), dest = Pcm(16, 1, 16000);
  TKoACMConversionPtr record(KoACMSup::BeginConvert(&source, &dest, nullptr, 64, true));
  ASSERT_NE(record, nullptr);
  std::memcpy(record->SourceBuffer, Samples(16, {100, 200, 300}).data(), 6);
  // The first frame waits for the second: input used, nothing out.
  EXPECT_EQ(KoACMSup::DoConvert(record.get(), 2), 0);
  // Drained is expected set after the call that produced nothing, and cleared after the one that
  // produced output.
  EXPECT_TRUE(record->Drained);
  EXPECT_FALSE(record->RemainderPending);
  // The two unconverted samples move to the front, as a caller refills the buffer.
  std::memmove(record->SourceBuffer, record->SourceBuffer + 2, 4);
  EXPECT_EQ(KoACMSup::DoConvert(record.get(), 3), 4); // 100, 150; half a frame kept
  EXPECT_FALSE(record->Drained);
  EXPECT_TRUE(record->RemainderPending);
  EXPECT_EQ(TBytes(record->OutputBuffer, record->OutputBuffer + 4), Samples(16, {100, 150}));
  // The kept byte is the first of sample 300; its second byte, at index 3, goes to the front so
  // FinishConvert's one byte completes that frame.
  record->SourceBuffer[0] = record->SourceBuffer[3];
  EXPECT_EQ(KoACMSup::FinishConvert(record.get(), 1), 8); // 200, 250, 300, 300
  EXPECT_FALSE(record->RemainderPending);
  EXPECT_EQ(TBytes(record->OutputBuffer, record->OutputBuffer + 8), Samples(16, {200, 250, 300, 300}));
  // Nothing remains after the flush.
  EXPECT_EQ(KoACMSup::FinishConvert(record.get(), 0), 0);
}

TEST_F(KoACMSupTest, FailedConversionDeliversSilenceNotInput) {
  struct Case {
    const char* what;
    WAVEFORMATEX source, dest;
    int failingConvert;
    std::int32_t silence;
    std::uint8_t silenceByte;
  };
  const std::vector<Case> cases = {
      // 4000 bytes of 16-bit stereo at 22050 Hz last as long as 1000 bytes of 8-bit mono at 22050 Hz.
      {"second step of a codec chain", Codec(2, 22050), Pcm(8, 1, 22050), 2, 1000, 0x80},
      {"first step of a codec chain", Codec(2, 22050), Pcm(8, 1, 22050), 1, 1000, 0x80},
      {"16-bit output", Pcm(8, 2, 11025), Pcm(16, 2, 22050), 1, 16000, 0x00},
      {"into a codec", Pcm(16, 1, 22050), Codec(1, 22050), 1, 0, 0},
  };
  for (const Case& c : cases) {
    gFake = TFakeState();
    TKoACMConversionPtr record(KoACMSup::BeginConvert(&c.source, &c.dest, nullptr, 4000, true));
    ASSERT_NE(record, nullptr) << c.what;
    const TBytes input = Noise(4000);
    // A partial frame is kept from a good call before the failing one.
    std::memcpy(record->SourceBuffer, input.data(), 3999);
    // 3999 leaves a partial frame for 2- and 4-byte frames alike, so a remainder is kept.
    ASSERT_GE(KoACMSup::DoConvert(record.get(), 3999), 0) << c.what;
    ASSERT_TRUE(record->RemainderPending) << c.what;
    std::memcpy(record->SourceBuffer, input.data(), 4000);
    // Counted from now: 1 fails this call's first conversion, 2 its second.
    gFake.FailConvertAt = gFake.Converts + c.failingConvert;
    EXPECT_EQ(KoACMSup::DoConvert(record.get(), 4000), -1) << c.what;
    // For 16-bit output, 4000 bytes of 8-bit stereo at 11025 are 2000 frames; at 22050 in 16-bit
    // stereo that is 4000 frames of 4 bytes, 16000 bytes.
    EXPECT_EQ(record->OutputSize, c.silence) << c.what;
    EXPECT_EQ(record->ReadPosition, 0);
    EXPECT_FALSE(record->RemainderPending) << c.what;
    // 8-bit silence is 0x80 and 16-bit silence is 0x00; none of the input leaks through.
    EXPECT_TRUE(std::all_of(record->OutputBuffer, record->OutputBuffer + record->OutputSize,
                            [&](std::uint8_t b) { return b == c.silenceByte; }))
        << c.what;
    // No step keeps bytes from before the failure.
    for (const auto& step : record->Steps) EXPECT_EQ(step->Kept, 0) << c.what;
    // The conversion goes on afterwards.
    std::memcpy(record->SourceBuffer, input.data(), 4000);
    // The next call converts again.
    EXPECT_GT(KoACMSup::DoConvert(record.get(), 4000), 0) << c.what;
  }
}

TEST_F(KoACMSupTest, ADoneBitThatNeverComesEndsTheWait) {
  const WAVEFORMATEX source = Pcm(16, 2, 44100), dest = Pcm(8, 2, 44100);
  TKoACMConversionPtr record(KoACMSup::BeginConvert(&source, &dest, nullptr, 1024, true));
  ASSERT_NE(record, nullptr);
  gFake.NeverDone = true;
  // The wait for the done flag ends without it, and the call counts as failed.
  EXPECT_EQ(KoACMSup::DoConvert(record.get(), 1024), -1);
  // 1024 bytes of 16-bit stereo are 256 frames, 512 bytes as 8-bit stereo.
  EXPECT_EQ(record->OutputSize, 512); // silence
}

TEST_F(KoACMSupTest, ResetConvertStartsAfresh) {
  const WAVEFORMATEX source = Pcm(16, 2, 44100), dest = Pcm(8, 1, 48000);
  const TBytes input = Noise(4000);
  TKoACMConversionPtr record(KoACMSup::BeginConvert(&source, &dest, nullptr, 2048, true));
  ASSERT_NE(record, nullptr);
  // A complete run from a fresh record, the reference for the run after the reset.
  const TBytes fresh = RunRecord(record.get(), input, 2048);

  // Midway, with output unread and a partial frame kept.
  std::memcpy(record->SourceBuffer, input.data(), 1001);
  ASSERT_GT(KoACMSup::DoConvert(record.get(), 1001), 0);
  ASSERT_TRUE(record->RemainderPending);
  // Output partly read by the caller.
  record->ReadPosition = 10;
  EXPECT_TRUE(KoACMSup::ResetConvert(record.get()));
  // Unread output is dropped: ReadPosition catches up with OutputSize.
  EXPECT_EQ(record->ReadPosition, record->OutputSize);
  EXPECT_FALSE(record->RemainderPending);
  EXPECT_EQ(record->Steps[0]->Kept, 0);
  // The run after the reset matches the first, so nothing from before the reset reaches the
  // output.
  EXPECT_EQ(RunRecord(record.get(), input, 2048), fresh);
  EXPECT_FALSE(KoACMSup::ResetConvert(nullptr));
}

TEST_F(KoACMSupTest, EndConvertFreesWhatWasBuilt) {
  // The second step's header cannot be prepared: the first step is ended again.
  gFake.FailPrepareAt = 2;
  const WAVEFORMATEX codec = Codec(2, 22050), dest = Pcm(8, 1, 11025);
  // Both streams of the codec chain were opened and both closed again, but only the first,
  // prepared header is unprepared.
  EXPECT_EQ(KoACMSup::BeginConvert(&codec, &dest, nullptr, 4096, true), nullptr);
  EXPECT_EQ(gFake.Opens, 2);
  EXPECT_EQ(gFake.Closes, 2);
  EXPECT_EQ(gFake.Unprepares, 1);

  gFake = TFakeState();
  TKoACMConversion* record = KoACMSup::BeginConvert(&codec, &dest, nullptr, 4096, true);
  ASSERT_NE(record, nullptr);
  // Lengths left shortened by a conversion are restored before unpreparing.
  std::memset(record->SourceBuffer, 0, 100);
  ASSERT_GE(KoACMSup::DoConvert(record, 100), 0);
  KoACMSup::EndConvert(record);
  EXPECT_EQ(record, nullptr);
  // Both steps' streams closed and both headers unprepared.
  EXPECT_EQ(gFake.Closes, 2);
  EXPECT_EQ(gFake.Unprepares, 2);
  // A second call receives the nulled pointer; the test expects it simply to return.
  KoACMSup::EndConvert(record);
}
