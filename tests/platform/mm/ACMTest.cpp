/*
 * Exercises the compression manager's PCM-to-PCM path through its public calls: format suggestion,
 * stream open and close, size queries, header prepare, convert and unprepare, and sample-exact
 * conversions of bit depth, channel count and rate. The helpers build a stream header over two
 * byte vectors and convert either in one START|END call or piece by piece. In the piecewise case,
 * unused bytes are carried into the next call and a guard zone is checked. The tests that compare
 * piecewise with whole output require the converter's state held between calls to give identical
 * bytes wherever the input is cut. Every conversion follows one order: prepare, then convert, then
 * unprepare with the lengths given at prepare time.
 */
#include "platform/mm/ACM.h"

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

// A deterministic 16-bit stereo signal with large steps between frames.
std::vector<int> Signal(int frames) {
  // Returns 2 * frames interleaved values so each stereo frame gets a left and a right sample.
  std::vector<int> values;
  std::uint32_t state = 12345;
  for (int i = 0; i < 2 * frames; ++i) {
    // A fixed-seed linear congruential step, so every run and every conversion sees the same
    // input.
    state = state * 1103515245u + 12345u;
    // Takes 16 bits from the middle of the state and shifts them from 0..65535 into the signed
    // range -32768..32767.
    values.push_back(static_cast<int>((state >> 8) & 0xFFFF) - 32768);
  }
  return values;
}

using acmtest::TStream;

// The header stores raw pointers into both vectors, so they must not be resized or destroyed while
// the header is prepared. Only the size, buffer and length fields are filled here.
ACMSTREAMHEADER Header(TBytes& source, TBytes& dest) {
  ACMSTREAMHEADER h;
  h.cbStruct = sizeof(ACMSTREAMHEADER);
  h.pbSrc = source.data();
  h.cbSrcLength = static_cast<DWORD>(source.size());
  h.pbDst = dest.data();
  h.cbDstLength = static_cast<DWORD>(dest.size());
  return h;
}

// The whole input in one call that starts and ends the stream.
TBytes ConvertWhole(const WAVEFORMATEX& source, const WAVEFORMATEX& dest, TBytes input) {
  TStream stream(source, dest);
  // acmStreamSize with the SOURCE flag answers an upper bound for the whole input. The output is
  // trimmed to cbDstLengthUsed afterwards.
  TBytes output(stream.Size(static_cast<DWORD>(input.size()), ACM_STREAMSIZEF_SOURCE));
  ACMSTREAMHEADER h = Header(input, output);
  EXPECT_EQ(acmStreamPrepareHeader(stream.Handle(), &h, 0), MMSYSERR_NOERROR);
  // START drops anything held from earlier calls, and END delivers what the converter still holds.
  // Together they make one call a complete conversion.
  EXPECT_EQ(acmStreamConvert(stream.Handle(), &h, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END),
            MMSYSERR_NOERROR);
  // With END, every input byte must be consumed, including a trailing partial frame.
  EXPECT_EQ(h.cbSrcLengthUsed, input.size());
  EXPECT_EQ(acmStreamUnprepareHeader(stream.Handle(), &h, 0), MMSYSERR_NOERROR);
  output.resize(h.cbDstLengthUsed);
  return output;
}

// Extra bytes past the prepared destination length, prefilled with kGuardByte, so any write beyond
// cbDstLength shows up as a changed byte.
constexpr std::size_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0xA5;

// The input in pieces of `piece` bytes with block alignment, then ended.
// Bytes a call leaves unused are passed again in front of the next piece.
// destCapacity 0 sizes the output by acmStreamSize for each piece; then every
// whole frame must be taken at once. The output buffer has a guard zone.
TBytes ConvertInPieces(const WAVEFORMATEX& source, const WAVEFORMATEX& dest, const TBytes& input,
                       std::size_t piece, DWORD destCapacity) {
  TStream stream(source, dest);
  // Capacity 0 selects sized mode. Up to nBlockAlign - 1 carried bytes can precede a piece, so the
  // room is sized for piece + nBlockAlign source bytes.
  const bool sized = destCapacity == 0;
  if (sized)
    destCapacity = stream.Size(static_cast<DWORD>(piece + source.nBlockAlign), ACM_STREAMSIZEF_SOURCE);
  // pending never grows past input.size(), so this buffer, prepared once, can always hold it.
  TBytes sourceBuffer(input.size() + 1);
  TBytes destBuffer(destCapacity + kGuard, kGuardByte);
  ACMSTREAMHEADER h = Header(sourceBuffer, destBuffer);
  // Only destCapacity is prepared, which leaves the kGuard tail outside anything the converter may
  // legally write.
  h.cbDstLength = destCapacity;
  EXPECT_EQ(acmStreamPrepareHeader(stream.Handle(), &h, 0), MMSYSERR_NOERROR);
  TBytes output, pending;
  std::size_t offset = 0;
  // The call bound turns a converter that never drains into a test failure instead of a hang.
  for (int calls = 0; calls < 1000000; ++calls) {
    // Once all input has been fed, take is 0 and later calls only resend pending bytes with END.
    const std::size_t take = std::min(piece, input.size() - offset);
    pending.insert(pending.end(), input.begin() + static_cast<std::ptrdiff_t>(offset),
                   input.begin() + static_cast<std::ptrdiff_t>(offset + take));
    offset += take;
    const bool last = offset == input.size();
    // The prepared pbSrc must not move, so the carried bytes plus the new piece are copied to its
    // start, and only cbSrcLength shrinks or grows within the prepared length.
    std::copy(pending.begin(), pending.end(), sourceBuffer.begin());
    h.cbSrcLength = static_cast<DWORD>(pending.size());
    // BLOCKALIGN on intermediate calls takes only whole frames. The final calls use END so a
    // partial frame and held frames are flushed.
    const DWORD flags = last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN;
    EXPECT_EQ(acmStreamConvert(stream.Handle(), &h, flags), MMSYSERR_NOERROR);
    EXPECT_NE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE, 0u);
    EXPECT_LE(h.cbDstLengthUsed, destCapacity);
    output.insert(output.end(), destBuffer.begin(), destBuffer.begin() + h.cbDstLengthUsed);
    // Consumed bytes are dropped. The rest, at least a partial frame, is sent again before the
    // next piece.
    pending.erase(pending.begin(), pending.begin() + h.cbSrcLengthUsed);
    if (sized && !last) {
      // In sized mode the acmStreamSize answer must leave room for every whole frame, so less than
      // one block may remain unused.
      EXPECT_LT(pending.size(), source.nBlockAlign) << "the sized output was too small";
    }
    // A small capacity may need several END calls to drain held output, so the loop stops only
    // when the last call takes nothing, leaves nothing and writes nothing.
    if (last && pending.empty() && h.cbDstLengthUsed == 0) break;
  }
  // Unprepare needs the lengths given at prepare time. cbDstLength was never changed after
  // preparing, but cbSrcLength was.
  h.cbSrcLength = static_cast<DWORD>(sourceBuffer.size());
  EXPECT_EQ(acmStreamUnprepareHeader(stream.Handle(), &h, 0), MMSYSERR_NOERROR);
  // Every guard byte must still hold kGuardByte.
  EXPECT_TRUE(std::all_of(destBuffer.begin() + destCapacity, destBuffer.end(), [](std::uint8_t b) {
    return b == kGuardByte;
  })) << "written past the output buffer";
  return output;
}

} // namespace

// The high word of the version holds major and minor, so 0x0200 means at least 2.00.
TEST(ACM, VersionIsAtLeast200) { EXPECT_GE(acmGetVersion() >> 16, 0x0200u); }

TEST(ACM, FormatSuggestHonoursEachFlag) {
  struct Case {
    const char* what;
    WAVEFORMATEX source;
    WAVEFORMATEX request; // the fields the flags name
    DWORD flags;
    MMRESULT result;
    WAVEFORMATEX expected;
  };
  // Each case below reads as: source cd, then the request fields that the flags pin. For example,
  // "bits" keeps cd's stereo and 44100 Hz but takes 8 bits from the request, while "no flags"
  // ignores the request entirely.
  const WAVEFORMATEX cd = Pcm(16, 2, 44100);
  const std::vector<Case> cases = {
      {"no flags follows the source", cd, WithTag(Pcm(8, 1, 8000), 0), 0, MMSYSERR_NOERROR, cd},
      {"tag PCM", cd, Pcm(8, 1, 8000), ACM_FORMATSUGGESTF_WFORMATTAG, MMSYSERR_NOERROR, cd},
      {"tag not offered", cd, WithTag(cd, 2), ACM_FORMATSUGGESTF_WFORMATTAG, ACMERR_NOTPOSSIBLE, {}},
      {"channels", cd, Pcm(8, 1, 8000), ACM_FORMATSUGGESTF_NCHANNELS, MMSYSERR_NOERROR, Pcm(16, 1, 44100)},
      {"rate", cd, Pcm(8, 1, 22050), ACM_FORMATSUGGESTF_NSAMPLESPERSEC, MMSYSERR_NOERROR, Pcm(16, 2, 22050)},
      {"bits", cd, Pcm(8, 1, 8000), ACM_FORMATSUGGESTF_WBITSPERSAMPLE, MMSYSERR_NOERROR, Pcm(8, 2, 44100)},
      {"all together", cd, Pcm(8, 1, 11025),
       ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS | ACM_FORMATSUGGESTF_NSAMPLESPERSEC |
           ACM_FORMATSUGGESTF_WBITSPERSAMPLE,
       MMSYSERR_NOERROR, Pcm(8, 1, 11025)},
      {"three channels", cd, Pcm(16, 3, 44100), ACM_FORMATSUGGESTF_NCHANNELS, ACMERR_NOTPOSSIBLE, {}},
      {"rate too low", cd, Pcm(16, 2, 3999), ACM_FORMATSUGGESTF_NSAMPLESPERSEC, ACMERR_NOTPOSSIBLE, {}},
      {"rate too high", cd, Pcm(16, 2, 100001), ACM_FORMATSUGGESTF_NSAMPLESPERSEC, ACMERR_NOTPOSSIBLE, {}},
      {"24 bits", cd, Pcm(24, 2, 44100), ACM_FORMATSUGGESTF_WBITSPERSAMPLE, ACMERR_NOTPOSSIBLE, {}},
      {"compressed source", WithTag(cd, 0x55), Pcm(16, 2, 44100), 0, ACMERR_NOTPOSSIBLE, {}},
  };
  for (const Case& c : cases) {
    WAVEFORMATEX dest = c.request;
    // cbSize is set to 99 so the full memcmp proves the suggestion rewrites cbSize rather than
    // keeping the caller's value.
    dest.cbSize = 99;
    EXPECT_EQ(acmFormatSuggest(nullptr, &c.source, &dest, sizeof(dest), c.flags), c.result) << c.what;
    // On failure the contents of dest are not checked.
    if (c.result != MMSYSERR_NOERROR) continue;
    EXPECT_EQ(std::memcmp(&dest, &c.expected, sizeof(dest)), 0)
        << c.what << ": " << Describe(dest) << " align " << dest.nBlockAlign << " rate "
        << dest.nAvgBytesPerSec << " cbSize " << dest.cbSize;
  }
}

TEST(ACM, FormatSuggestChecksItsArguments) {
  const WAVEFORMATEX source = Pcm(16, 2, 44100);
  WAVEFORMATEX dest;
  // Unknown flag bits, a buffer one byte short of a WAVEFORMATEX, null formats and a driver handle
  // other than null are each refused with their own error.
  EXPECT_EQ(acmFormatSuggest(nullptr, &source, &dest, sizeof(dest), 0x1), MMSYSERR_INVALFLAG);
  EXPECT_EQ(acmFormatSuggest(nullptr, &source, &dest, sizeof(dest) - 1, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(acmFormatSuggest(nullptr, nullptr, &dest, sizeof(dest), 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(acmFormatSuggest(nullptr, &source, nullptr, sizeof(dest), 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(acmFormatSuggest(reinterpret_cast<HACMDRIVER>(1), &source, &dest, sizeof(dest), 0),
            MMSYSERR_INVALHANDLE);
}

TEST(ACM, StreamOpenQueryAnswersWithoutOpening) {
  const WAVEFORMATEX source = Pcm(16, 2, 44100), dest = Pcm(8, 1, 22050);
  // Preset to a non-null value so the check below proves that a query writes null into the handle.
  HACMSTREAM handle = reinterpret_cast<HACMSTREAM>(7);
  EXPECT_EQ(acmStreamOpen(&handle, nullptr, &source, &dest, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
            MMSYSERR_NOERROR);
  EXPECT_EQ(handle, nullptr);
  // A query may pass a null handle pointer, while an open without QUERY may not.
  EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &source, &dest, nullptr, 0, 0,
                          ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME),
            MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &source, &dest, nullptr, 0, 0, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(acmStreamOpen(&handle, nullptr, &source, &dest, nullptr, 0, 0, 0x2), MMSYSERR_INVALFLAG);

  HACMSTREAM first = nullptr, second = nullptr;
  ASSERT_EQ(acmStreamOpen(&first, nullptr, &source, &dest, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME),
            MMSYSERR_NOERROR);
  ASSERT_EQ(acmStreamOpen(&second, nullptr, &source, &dest, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(acmStreamClose(first, 0), MMSYSERR_NOERROR);
  // A handle that has been closed is refused by close and by acmStreamSize alike.
  EXPECT_EQ(acmStreamClose(first, 0), MMSYSERR_INVALHANDLE);
  DWORD size = 0;
  EXPECT_EQ(acmStreamSize(first, 100, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_INVALHANDLE);
  // Bad flags are refused before closing, so second stays open for the next line.
  EXPECT_EQ(acmStreamClose(second, 1), MMSYSERR_INVALFLAG);
  EXPECT_EQ(acmStreamClose(second, 0), MMSYSERR_NOERROR);
}

TEST(ACM, FormatsWithoutADriverAreRefused) {
  const WAVEFORMATEX pcm = Pcm(16, 2, 44100);
  WAVEFORMATEX badAlign = pcm;
  // 16-bit stereo needs a block of 4 bytes, so an alignment of 2 is inconsistent.
  badAlign.nBlockAlign = 2;
  const std::vector<WAVEFORMATEX> refused = {
      WithTag(pcm, 2),   WithTag(pcm, 0x55), WithTag(pcm, 0),   Pcm(24, 2, 44100),
      Pcm(16, 3, 44100), Pcm(16, 2, 3999),   Pcm(8, 1, 100001), badAlign,
  };
  for (const WAVEFORMATEX& other : refused) {
    // Each refused format is tried both as source and as destination against plain CD PCM.
    for (const bool otherIsSource : {true, false}) {
      const WAVEFORMATEX& source = otherIsSource ? other : pcm;
      const WAVEFORMATEX& dest = otherIsSource ? pcm : other;
      HACMSTREAM handle = nullptr;
      EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &source, &dest, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
                ACMERR_NOTPOSSIBLE)
          << Describe(source) << " -> " << Describe(dest);
      // A real open fails the same way as the query and leaves the handle null.
      EXPECT_EQ(acmStreamOpen(&handle, nullptr, &source, &dest, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
      EXPECT_EQ(handle, nullptr);
    }
  }
}

TEST(ACM, StreamSizeInBothDirections) {
  struct Case {
    WAVEFORMATEX source, dest;
    DWORD flags, input, expected;
  };
  const DWORD src = ACM_STREAMSIZEF_SOURCE, dst = ACM_STREAMSIZEF_DESTINATION;
  const std::vector<Case> cases = {
      {Pcm(16, 2, 44100), Pcm(8, 1, 44100), src, 4000, 1000},
      {Pcm(16, 2, 44100), Pcm(8, 1, 44100), src, 4002, 1001}, // a partial frame may complete later
      {Pcm(16, 2, 44100), Pcm(8, 1, 44100), dst, 1000, 4000},
      {Pcm(8, 1, 22050), Pcm(16, 2, 22050), src, 1000, 4000},
      {Pcm(8, 1, 22050), Pcm(16, 2, 22050), dst, 4003, 1000},
      // A rate change answers a bound: ceil((frames + 1) * Rd / Rs) + 2 frames.
      {Pcm(16, 1, 8000), Pcm(16, 1, 16000), src, 2000, 2 * (2002 + 2)},
      {Pcm(16, 1, 16000), Pcm(16, 1, 8000), src, 2000, 2 * (501 + 2)},
      {Pcm(16, 1, 44100), Pcm(16, 1, 48000), src, 882, 2 * (482 + 2)},
      // ... and the source whose output surely fits: (frames - 2) * Rs / Rd - 1 frames.
      {Pcm(16, 1, 8000), Pcm(16, 1, 16000), dst, 4008, 2 * 1000},
      {Pcm(16, 1, 8000), Pcm(16, 1, 16000), dst, 2, 0},
      {Pcm(16, 1, 44100), Pcm(16, 1, 44100), src, 0, 0},
  };
  for (const Case& c : cases) {
    TStream stream(c.source, c.dest);
    EXPECT_EQ(stream.Size(c.input, c.flags), c.expected)
        << Describe(c.source) << " -> " << Describe(c.dest) << " flags " << c.flags << " input " << c.input;
  }
  TStream stream(Pcm(8, 1, 4000), Pcm(16, 2, 100000));
  DWORD output = 0;
  // 8-bit mono at 4000 Hz to 16-bit stereo at 100000 Hz multiplies bytes by 100, so this input
  // overflows a DWORD and is refused.
  EXPECT_EQ(acmStreamSize(stream.Handle(), 0xFFFFFFF0u, &output, src), ACMERR_NOTPOSSIBLE);
  EXPECT_EQ(acmStreamSize(stream.Handle(), 100, nullptr, src), MMSYSERR_INVALPARAM);
  EXPECT_EQ(acmStreamSize(stream.Handle(), 100, &output, 2), MMSYSERR_INVALFLAG);
}

TEST(ACM, HeaderPrepareConvertUnprepare) {
  TStream stream(Pcm(16, 2, 44100), Pcm(8, 1, 44100));
  // Ten bytes: two 16-bit stereo frames plus one lone sample, which is half a frame.
  TBytes source = Samples(16, {256, 512, -256, -512, 1000});
  TBytes dest(16);
  ACMSTREAMHEADER h = Header(source, dest);
  // Convert and unprepare both refuse a header that was never prepared.
  EXPECT_EQ(acmStreamConvert(stream.Handle(), &h, 0), ACMERR_UNPREPARED);
  EXPECT_EQ(acmStreamUnprepareHeader(stream.Handle(), &h, 0), ACMERR_UNPREPARED);

  ASSERT_EQ(acmStreamPrepareHeader(stream.Handle(), &h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(h.fdwStatus, ACMSTREAMHEADER_STATUSF_PREPARED);
  EXPECT_EQ(acmStreamConvert(stream.Handle(), &h, 0x8), MMSYSERR_INVALFLAG);

  // Two whole frames; the half frame at the end stays unused.
  ASSERT_EQ(acmStreamConvert(stream.Handle(), &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_NE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE, 0u);
  EXPECT_EQ(h.cbSrcLengthUsed, 8u);
  EXPECT_EQ(h.cbDstLengthUsed, 2u);
  // Stereo to mono averages (256 + 512) / 2 = 384, and 16 to 8 bits gives (384 >> 8) + 128 = 129.
  // The negative frame gives -384 >> 8 = -2, so 126.
  EXPECT_EQ(dest[0], (384 >> 8) + 128);
  EXPECT_EQ(dest[1], (-384 >> 8) + 128);

  // Lengths may shrink, not grow; the buffers must stay.
  h.cbSrcLength = 4;
  // A shorter source length than the prepared one is accepted and fully used.
  EXPECT_EQ(acmStreamConvert(stream.Handle(), &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbSrcLengthUsed, 4u);
  h.cbSrcLength = 11;
  // 11 bytes exceeds the 10 that were prepared, a moved destination pointer and a smaller cbStruct
  // are refused too.
  EXPECT_EQ(acmStreamConvert(stream.Handle(), &h, 0), MMSYSERR_INVALPARAM);
  h.cbSrcLength = 10;
  h.pbDst = dest.data() + 1;
  EXPECT_EQ(acmStreamConvert(stream.Handle(), &h, 0), MMSYSERR_INVALPARAM);
  h.pbDst = dest.data();
  h.cbStruct = sizeof(ACMSTREAMHEADER) - 1;
  EXPECT_EQ(acmStreamConvert(stream.Handle(), &h, 0), MMSYSERR_INVALPARAM);
  h.cbStruct = sizeof(ACMSTREAMHEADER);

  // Unpreparing wants the prepared lengths back.
  h.cbDstLength = 8;
  // 8 differs from the prepared 16, so unprepare refuses until the length is restored.
  EXPECT_EQ(acmStreamUnprepareHeader(stream.Handle(), &h, 0), MMSYSERR_INVALPARAM);
  h.cbDstLength = 16;
  EXPECT_EQ(acmStreamUnprepareHeader(stream.Handle(), &h, 1), MMSYSERR_INVALFLAG);
  EXPECT_EQ(acmStreamUnprepareHeader(stream.Handle(), &h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(h.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED, 0u);
  EXPECT_EQ(acmStreamUnprepareHeader(stream.Handle(), &h, 0), ACMERR_UNPREPARED);
  EXPECT_EQ(acmStreamConvert(stream.Handle(), &h, 0), ACMERR_UNPREPARED);

  // A header is prepared per stream.
  TStream other(Pcm(16, 2, 44100), Pcm(8, 1, 44100));
  ASSERT_EQ(acmStreamPrepareHeader(other.Handle(), &h, 0), MMSYSERR_NOERROR);
  // A header prepared on other is treated as unprepared by stream.
  EXPECT_EQ(acmStreamConvert(stream.Handle(), &h, 0), ACMERR_UNPREPARED);
  EXPECT_EQ(acmStreamUnprepareHeader(other.Handle(), &h, 0), MMSYSERR_NOERROR);

  ACMSTREAMHEADER missing = Header(source, dest);
  missing.pbSrc = nullptr;
  // A header with no source buffer cannot be prepared.
  EXPECT_EQ(acmStreamPrepareHeader(stream.Handle(), &missing, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(acmStreamPrepareHeader(stream.Handle(), &h, 4), MMSYSERR_INVALFLAG);
}

TEST(ACM, EndUsesUpAPartialFrameAndStartForgetsThePosition) {
  // Doubling the rate inserts a midpoint after each frame, which needs the following frame, so the
  // newest frame is held until more input or END arrives.
  TStream stream(Pcm(16, 1, 8000), Pcm(16, 1, 16000));
  TBytes source = Samples(16, {0, 1000, 2000});
  source.push_back(0x55); // half a frame
  TBytes dest(64);
  ACMSTREAMHEADER h = Header(source, dest);
  ASSERT_EQ(acmStreamPrepareHeader(stream.Handle(), &h, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(acmStreamConvert(stream.Handle(), &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbSrcLengthUsed, 6u);
  // Three frames with BLOCKALIGN give 0, 500, 1000 and 1500, and 2000 stays held. The odd byte is
  // left unused.
  EXPECT_EQ(TBytes(dest.begin(), dest.begin() + h.cbDstLengthUsed), Samples(16, {0, 500, 1000, 1500}));

  // Starting again forgets frame 2000; ending delivers the held last frame.
  h.cbSrcLength = 7;
  // With END, all 7 bytes are taken, the half frame gives no sample, and the held 2000 is
  // delivered with itself repeated as the final midpoint, for 6 frames.
  ASSERT_EQ(acmStreamConvert(stream.Handle(), &h, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END),
            MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbSrcLengthUsed, 7u);
  EXPECT_EQ(TBytes(dest.begin(), dest.begin() + h.cbDstLengthUsed),
            Samples(16, {0, 500, 1000, 1500, 2000, 2000}));

  // After the end nothing is held.
  h.cbSrcLength = 0;
  // An empty END right after an ended stream produces no bytes.
  ASSERT_EQ(acmStreamConvert(stream.Handle(), &h, ACM_STREAMCONVERTF_END), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbDstLengthUsed, 0u);
  // Restores the prepared source length so unprepare accepts the header.
  h.cbSrcLength = static_cast<DWORD>(source.size());
  EXPECT_EQ(acmStreamUnprepareHeader(stream.Handle(), &h, 0), MMSYSERR_NOERROR);
}

TEST(ACM, ConversionsMatchComputedSamples) {
  struct Case {
    const char* what;
    WAVEFORMATEX source, dest;
    std::vector<int> input, expected;
  };
  // Worked examples: 8 to 16 bits is (v - 128) << 8. 16 to 8 is (v >> 8) + 128, so -257 gives 126.
  // Stereo to mono of (-3, -4) gives -4, so the average rounds down. (16, 17) at 8 bits averages
  // -28672 and -28416 to -28544.
  const std::vector<Case> cases = {
      {"8 to 16 bits",
       Pcm(8, 1, 8000),
       Pcm(16, 1, 8000),
       {0, 1, 127, 128, 129, 255},
       {-32768, -32512, -256, 0, 256, 32512}},
      {"16 to 8 bits",
       Pcm(16, 1, 8000),
       Pcm(8, 1, 8000),
       {-32768, -257, -256, -1, 0, 255, 256, 32767},
       {0, 126, 127, 127, 128, 128, 129, 255}},
      {"mono to stereo", Pcm(16, 1, 8000), Pcm(16, 2, 8000), {5, -7}, {5, 5, -7, -7}},
      {"stereo to mono",
       Pcm(16, 2, 8000),
       Pcm(16, 1, 8000),
       {3, 4, -3, -4, 32767, 32767, -32768, -32768},
       {3, -4, 32767, -32768}},
      {"8-bit stereo to mono", Pcm(8, 2, 8000), Pcm(8, 1, 8000), {16, 17, 0, 255, 200, 100}, {16, 127, 150}},
      {"8-bit stereo to 16-bit mono", Pcm(8, 2, 8000), Pcm(16, 1, 8000), {16, 17}, {-28544}},
      {"16-bit mono to 8-bit stereo", Pcm(16, 1, 8000), Pcm(8, 2, 8000), {-512, 511}, {126, 126, 129, 129}},
      {"double rate",
       Pcm(16, 1, 8000),
       Pcm(16, 1, 16000),
       {0, 1000, 2000, -2000},
       {0, 500, 1000, 1500, 2000, 0, -2000, -2000}},
      {"half rate", Pcm(16, 1, 16000), Pcm(16, 1, 8000), {0, 100, 200, 300, 400}, {0, 200, 400}},
      {"three halves", Pcm(16, 1, 8000), Pcm(16, 1, 12000), {0, 300, 600, 900}, {0, 200, 400, 600, 800, 900}},
      {"triple rate truncates toward zero",
       Pcm(16, 1, 8000),
       Pcm(16, 1, 24000),
       {0, -1000},
       {0, -333, -666, -1000, -1000, -1000}},
      {"rate, channels and bits",
       Pcm(16, 2, 8000),
       Pcm(8, 1, 16000),
       {0, 0, 1024, 2048},
       {128, 131, 134, 134}},
  };
  for (const Case& c : cases) {
    // Input and expected values are packed by Samples at each side's bit depth and compared as raw
    // bytes.
    const TBytes output = ConvertWhole(c.source, c.dest, Samples(c.source.wBitsPerSample, c.input));
    EXPECT_EQ(output, Samples(c.dest.wBitsPerSample, c.expected)) << c.what;
  }
}

TEST(ACM, RateChangeInPiecesEqualsWhole) {
  struct Pair {
    WAVEFORMATEX source, dest;
  };
  const std::vector<Pair> pairs = {
      {Pcm(16, 2, 44100), Pcm(16, 2, 48000)}, {Pcm(16, 2, 48000), Pcm(16, 2, 44100)},
      {Pcm(16, 2, 22050), Pcm(8, 1, 44100)},  {Pcm(16, 2, 44100), Pcm(16, 1, 8000)},
      {Pcm(16, 2, 4000), Pcm(16, 2, 100000)}, {Pcm(16, 2, 44100), Pcm(8, 2, 44100)},
  };
  // 997 frames, a prime count, so the frame total is not a multiple of any piece size or rate
  // ratio used here.
  const int frames = 997;
  const TBytes input = Samples(16, Signal(frames));
  for (const Pair& p : pairs) {
    const TBytes whole = ConvertWhole(p.source, p.dest, input);
    // Ceiling of frames * Rd / Rs. For 44100 to 48000 Hz: 997 * 48000 / 44100 = 1085.17, which
    // rounds up to 1086 frames.
    const std::uint64_t expectedFrames =
        (static_cast<std::uint64_t>(frames) * p.dest.nSamplesPerSec + p.source.nSamplesPerSec - 1) /
        p.source.nSamplesPerSec;
    EXPECT_EQ(whole.size(), expectedFrames * p.dest.nBlockAlign)
        << Describe(p.source) << " -> " << Describe(p.dest);
    // Pieces cutting frames apart, and outputs too small for a piece.
    for (const std::size_t piece : {1u, 3u, 4u, 101u, 1024u, 4000u}) {
      EXPECT_EQ(ConvertInPieces(p.source, p.dest, input, piece, 0), whole)
          << Describe(p.source) << " -> " << Describe(p.dest) << " in pieces of " << piece;
    }
    // Fixed capacities smaller than a 1024-byte piece's output force several calls per piece with
    // carried input. Every result must still equal the whole conversion.
    for (const DWORD capacity : {4u, 40u, 1000u}) {
      EXPECT_EQ(ConvertInPieces(p.source, p.dest, input, 1024, capacity), whole)
          << Describe(p.source) << " -> " << Describe(p.dest) << " into " << capacity << " bytes";
    }
  }
}

TEST(ACM, DestinationSizeAnswersASourceThatFits) {
  const std::vector<std::pair<WAVEFORMATEX, WAVEFORMATEX>> pairs = {
      {Pcm(16, 2, 44100), Pcm(16, 2, 48000)},
      {Pcm(8, 1, 4000), Pcm(16, 2, 100000)},
      {Pcm(16, 2, 48000), Pcm(8, 1, 11025)},
  };
  const TBytes input = Samples(16, Signal(20000));
  for (const auto& [source, dest] : pairs) {
    TStream stream(source, dest);
    const DWORD capacity = 4000;
    // Asks which source length is sure to fit 4000 output bytes, then checks that each call takes
    // all of it.
    const DWORD piece = stream.Size(capacity, ACM_STREAMSIZEF_DESTINATION);
    ASSERT_GT(piece, 0u);
    ASSERT_LE(piece, input.size());
    TBytes sourceBuffer(input.begin(), input.begin() + piece);
    TBytes destBuffer(capacity);
    ACMSTREAMHEADER h = Header(sourceBuffer, destBuffer);
    ASSERT_EQ(acmStreamPrepareHeader(stream.Handle(), &h, 0), MMSYSERR_NOERROR);
    // Repeated, so that what the converter holds from before counts too.
    for (int call = 0; call < 4; ++call) {
      ASSERT_EQ(acmStreamConvert(stream.Handle(), &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
      EXPECT_EQ(h.cbSrcLengthUsed, piece) << Describe(source) << " -> " << Describe(dest);
    }
    // An empty END call flushes held frames before unpreparing. The source length is then restored
    // to the prepared piece.
    h.cbSrcLength = 0;
    ASSERT_EQ(acmStreamConvert(stream.Handle(), &h, ACM_STREAMCONVERTF_END), MMSYSERR_NOERROR);
    h.cbSrcLength = piece;
    EXPECT_EQ(acmStreamUnprepareHeader(stream.Handle(), &h, 0), MMSYSERR_NOERROR);
  }
}
