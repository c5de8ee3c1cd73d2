// The audio file against its sources read directly: what a pulling sink gets
// must be the decoder's (or the wave's) PCM with the volume course applied.
// The course is worked out here on its own, from the envelope's rules: the
// fade points in bytes, a linear integer ramp per channel between them, and
// each sample scaled by the level in units of 1/16384.

#include "audio/KoAudio.h"

#include "audio/KoDSPObj.h"
#include "audio/KoMPEG.h"
#include "platform/mm/ACM.h"
#include "platform/mm/ImaAdpcmAcmDriver.h"
#include "platform/rtl/TypInfo.h"
#include "support/PullSink.h"
#include "support/TestSupport.h"

#include "EnvelopeReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::PumpUntil;
using testsupport::TempDir;

using namespace envref;

const std::string kStereoMp3 = "cbr-stereo-44k.mp3";
const std::string kMonoMp3 = "cbr-mono-44k-noxing.mp3";
const std::string kStereoWave = "pcm16-stereo.wav";

// ---- The sources read directly --------------------------------------------------------------

std::uint32_t Little(const std::string& s, std::size_t at, int bytes) {
  // Reads bytes bytes of s at at as a little-endian value, from the highest byte down; the bytes
  // 0x10 0x27 give 0x2710. at + bytes must lie within s.
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = v << 8 | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

void PutLittle(std::string& s, std::size_t at, std::uint32_t v, int bytes) {
  // Writes the low byte first into bytes that s must already hold.
  for (int i = 0; i < bytes; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

struct TWaveData {
  WAVEFORMATEX Format{};
  std::string Data;
};

// The PCM format and data of a fixture wave.
TWaveData ReadWave(const std::string& file) {
  // Walks the RIFF chunks that follow the 12-byte RIFF/WAVE header.
  const std::string bytes = testsupport::ReadFileBytes(Fixture(file));
  TWaveData w;
  for (std::size_t pos = 12; pos + 8 <= bytes.size();) {
    const std::string id = bytes.substr(pos, 4);
    // A chunk claiming more than the file holds is cut to the bytes that remain.
    const std::size_t size = std::min<std::size_t>(Little(bytes, pos + 4, 4), bytes.size() - pos - 8);
    // Only the 16 base bytes of the fmt chunk are read, so cbSize stays 0. A fmt chunk shorter
    // than 16 bytes is ignored.
    if (id == "fmt " && size >= 16) {
      const std::size_t at = pos + 8;
      w.Format.wFormatTag = static_cast<WORD>(Little(bytes, at, 2));
      w.Format.nChannels = static_cast<WORD>(Little(bytes, at + 2, 2));
      w.Format.nSamplesPerSec = Little(bytes, at + 4, 4);
      w.Format.nAvgBytesPerSec = Little(bytes, at + 8, 4);
      w.Format.nBlockAlign = static_cast<WORD>(Little(bytes, at + 12, 2));
      w.Format.wBitsPerSample = static_cast<WORD>(Little(bytes, at + 14, 2));
    }
    // The data is returned as stored, compressed or not; a later data chunk replaces an earlier
    // one.
    if (id == "data") w.Data = bytes.substr(pos + 8, size);
    // Chunks of odd size are followed by one pad byte.
    pos += 8 + size + (size & 1);
  }
  return w;
}

// The PCM a fixture plays as, read without the audio file.
struct TSourcePcm {
  std::string Pcm;
  WAVEFORMATEX Format{};
};

// An .mp3 fixture gives ReadMpeg's decoded PCM. A wave gives its data as stored, so compressed
// waves are read through their -ref files.
TSourcePcm SourcePcm(const std::string& file) {
  if (file.ends_with(".mp3")) {
    TMpegReference ref = ReadMpeg(file);
    return {std::move(ref.Pcm), ref.Format};
  }
  TWaveData wave = ReadWave(file);
  return {std::move(wave.Data), wave.Format};
}

// ---- The volume course worked out here ----------------------------------------------------

// ---- A sink that pulls like the device -----------------------------------------------------

using audiotest::TLoopSetting;
using audiotest::TPullResult;
using TAudioFileTestSink = audiotest::TPullSink;

// A pull count meant to exceed any fixture's buffers, so that Pull runs until play ends.
constexpr std::int32_t AllBuffers = 1000000;

// An audio file whose play end lies where PlayEndOf puts it.
class TRangedAudioFile : public TKoAudioFile {
public:
  using TKoAudioFile::TKoAudioFile;
  // Maps the file length to a play end. When it is empty, the range stays as the base ResetRange
  // leaves it.
  std::function<std::int32_t(std::int32_t fileLength)> PlayEndOf;
  // The base range is set first, then replaced by one running from 0 to the file length with the
  // end from PlayEndOf. The play-end test sets PlayEndOf before loading and expects PlayEnd to
  // follow it.
  void ResetRange() override {
    TKoAudioFile::ResetRange();
    if (PlayEndOf) SetPlayRange(0, FileLength(), PlayEndOf(FileLength()));
  }
};

template <class TFile = TKoAudioFile>
struct TChain {
  // Wires the file's output to the sink, whose buffer size sets the size of every pull.
  explicit TChain(std::int32_t bufferSize = 4096) {
    File.SetOutput(&Sink);
    Sink.SetBufferSize(bufferSize);
  }
  // Opened, then Started, in the order the device signals them. Stop reverses this with Stopped,
  // then Closed.
  void Start() {
    Sink.Opened();
    Sink.Started();
  }
  void Stop() {
    Sink.Stopped();
    Sink.Closed();
  }
  TFile File{nullptr};
  TAudioFileTestSink Sink{nullptr};
};

// ---- Conversions and levels --------------------------------------------------------------

WAVEFORMATEX PcmFormat(int bits, int channels, DWORD rate) {
  // Derives the block align and byte rate: 16-bit stereo at 44100 Hz gives 4 bytes per frame and
  // 176400 bytes/s.
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = static_cast<WORD>(bits);
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

TEST(KoAudioTest, ConvertsMillisecondsAndBytesBeyond32Bits) {
  const WAVEFORMATEX cd = PcmFormat(16, 2, 44100);
  const WAVEFORMATEX low = PcmFormat(8, 1, 22050);
  const std::int64_t fourHours = 4LL * 3600 * 1000;
  struct TCase {
    const WAVEFORMATEX* Format;
    std::int64_t Ms, Bytes;
  };
  // At 176.4 bytes/ms, 1 ms is 176 bytes. 8-bit mono at 22050 Hz gives 22.05 and 66.15, which
  // become 22 and 66. Four hours give 2540160000 bytes, past 2^31, and a day gives 15240960000,
  // past 2^32. A null format gives 0.
  const TCase toBytes[] = {
      {&cd, 0, 0},
      {&cd, 1, 176},
      {&cd, 3, 532}, // 529.2 rounds to 529, then up to a frame
      {&low, 1, 22},
      {&low, 3, 66},
      {&cd, fourHours, 2540160000LL},
      {&cd, 24LL * 3600 * 1000, 15240960000LL},
      {nullptr, 1000, 0},
  };
  for (const TCase& c : toBytes) EXPECT_EQ(KoAudio::TimeToBytes64(c.Format, c.Ms), c.Bytes) << c.Ms << " ms";
  // Bytes round to the nearest millisecond: 88 bytes is 0.499 ms, giving 0, and 89 bytes is 0.505
  // ms, giving 1. 2^31 bytes is 12173943.58 ms, giving 12173944. A null format gives 0.
  const TCase toMs[] = {
      {&cd, 0, 0},
      {&cd, 0, 88},
      {&cd, 1, 89},
      {&cd, 1000, 176400},
      {&cd, fourHours, 2540160000LL},
      {&cd, 12173944, 2147483648LL},
      {nullptr, 0, 1000},
  };
  for (const TCase& c : toMs)
    EXPECT_EQ(KoAudio::BytesToTime64(c.Format, c.Bytes), c.Ms) << c.Bytes << " bytes";

  // A zero byte rate in BytesToTime64, or a zero block align in TimeToBytes64, raises EDivByZero
  // instead of returning a value.
  WAVEFORMATEX broken = cd;
  broken.nAvgBytesPerSec = 0;
  EXPECT_THROW(KoAudio::BytesToTime64(&broken, 100), EDivByZero);
  broken = cd;
  broken.nBlockAlign = 0;
  EXPECT_THROW(KoAudio::TimeToBytes64(&broken, 100), EDivByZero);
}

TEST(KoAudioTest, PanningLowersTheFarSide) {
  struct TCase {
    std::int32_t Volume, Panning, Left, Right;
  };
  // A positive panning lowers the left side and a negative one the right, by (32768 - |panning|) /
  // 32768 truncated. With volume 16384 and panning 16384, left is 8192. With 20000 and panning 1,
  // 19999.39 becomes 19999.
  const TCase cases[] = {
      {16384, 0, 16384, 16384}, {16384, 16384, 8192, 16384}, {16384, -16384, 16384, 8192},
      {32768, 32768, 0, 32768}, {32768, -32768, 32768, 0},   {20000, 1, 19999, 20000},
      {0, 12345, 0, 0},
  };
  for (const TCase& c : cases) {
    // Both outputs start at -1 so that one left unset would show.
    std::int32_t left = -1, right = -1;
    KoAudio::PanVolumes(c.Volume, c.Panning, left, right);
    EXPECT_EQ(left, c.Left) << c.Volume << "/" << c.Panning;
    EXPECT_EQ(right, c.Right) << c.Volume << "/" << c.Panning;
  }

  TKoAudioFile file(nullptr);
  // Volume is clamped to 0..32768 and panning to -32768..32768; values inside are kept unchanged.
  const std::int32_t volumes[][2] = {{40000, 32768}, {-5, 0}, {20000, 20000}};
  for (const auto& v : volumes) {
    file.SetVolume(v[0]);
    EXPECT_EQ(file.Volume(), v[1]) << v[0];
  }
  const std::int32_t pannings[][2] = {{40000, 32768}, {-40000, -32768}, {-100, -100}};
  for (const auto& p : pannings) {
    file.SetPanning(p[0]);
    EXPECT_EQ(file.Panning(), p[1]) << p[0];
  }
}

// ---- Files ----------------------------------------------------------------------------------

TEST(TKoAudioFile, TakesMpegAndWaveFilesAndNothingElse) {
  const TMpegReference mp3 = ReadMpeg(kStereoMp3);
  struct TCase {
    std::string Name;
    std::string Path;
    bool Error;
    bool Empty;
    TKoAudioFileType Type;
    std::int32_t Granule;
  };
  TempDir dir;
  // The granule is the MPEG frame size for MPEG data, even inside a wave. It is the PCM block
  // align for PCM waves, and 4 for the stereo ADPCM wave. A missing file or an empty name empties
  // the file without an error. A text file and an empty file raise the invalid-file error and also
  // empty it.
  const TCase cases[] = {
      {"MP3", Fixture(kStereoMp3), false, false, ftMpeg, mp3.FrameBytes},
      {"MP3 inside a wave", Fixture("mp3-in-wave.wav"), false, false, ftMpeg, mp3.FrameBytes},
      {"PCM wave", Fixture(kStereoWave), false, false, ftWave, 4},
      {"8-bit wave", Fixture("pcm8-mono.wav"), false, false, ftWave, 1},
      {"ADPCM wave", Fixture("ms-adpcm-stereo.wav"), false, false, ftWave, 4},
      {"missing file", dir.File("missing.mp3"), false, true, ftWave, 0},
      {"text file", Fixture("not-mpeg.mp3"), true, true, ftWave, 0},
      {"empty file", Fixture("empty.mp3"), true, true, ftWave, 0},
      {"no name", "", false, true, ftWave, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TKoAudioFile file(nullptr);
    // A file already held is closed whatever comes next.
    file.SetFileName(Fixture(kMonoMp3));
    ASSERT_FALSE(file.IsEmpty());
    // OnChange is attached after the first load, so only the second load's changes are counted.
    std::int32_t changes = 0;
    file.OnChange = [&](TObject* sender) {
      EXPECT_EQ(sender, &file);
      ++changes;
    };
    std::string error;
    try {
      file.SetFileName(c.Path);
    } catch (const EKoAudioError& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.Error ? "This is not a valid Audiofile" : "");
    EXPECT_EQ(file.IsEmpty(), c.Empty);
    EXPECT_EQ(file.FileType(), c.Type);
    EXPECT_EQ(file.GetGranule(), c.Granule);
    // After a refusal the file also drops the mono MP3 it held: no name, and a play end of 0.
    if (c.Empty) {
      EXPECT_EQ(file.PlayEnd(), 0);
      EXPECT_EQ(file.FileName(), "");
      continue;
    }
    EXPECT_GT(changes, 0);
    // Compared as paths so that differences in how the name is written do not matter.
    EXPECT_EQ(std::filesystem::path(file.FileName()), std::filesystem::path(c.Path));
    EXPECT_EQ(file.PlayStart(), 0);
    EXPECT_GT(file.PlayEnd(), 200);
    EXPECT_EQ(file.FileLength(), file.PlayEnd());
    EXPECT_EQ(file.FadeOutStart(), file.PlayEnd()) << "the automatic fade-out ends at the play end";
    if (c.Path == Fixture(kStereoMp3)) {
      EXPECT_EQ(file.PlayEnd(), mp3.Time);
    }
  }
}

// ---- The envelope on MPEG and WAVE data ----------------------------------------------------

TEST(TKoAudioFile, MpegPlaysTheDecodersPcmThroughItsEnvelope) {
  // Covers starts that are not on a frame, fades longer than the file, full volume panned left, a
  // mono file with panning, and buffer sizes that do not divide the data.
  const TEnvelopeCase cases[] = {
      {"plain", kStereoMp3, 0, 0, 0, -1, 16384, 0, 4096},
      {"fades with the automatic end", kStereoMp3, 0, 300, 400, -1, 16384, 0, 4096},
      {"from 500 ms, fade-out before the end", kStereoMp3, 500, 250, 300, 1500, 12000, 16384, 3000},
      {"loud and panned left, odd buffers", kStereoMp3, 200, 100, 200, 1700, 32768, -20000, 1764},
      {"fade-in longer than the file", kStereoMp3, 0, 5000, 0, -1, 16384, 0, 4096},
      {"mono takes the left level", kMonoMp3, 100, 150, 150, -1, 20000, 10000, 2048},
  };
  for (const TEnvelopeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TMpegReference ref = ReadMpeg(c.File);
    TChain<> chain(c.BufferSize);
    chain.File.SetFileName(Fixture(c.File));
    chain.File.SetPosition(c.Start);
    // A start is snapped to the nearest MPEG frame. Play reports the snapped time as its start,
    // and the PCM is cut at that frame's byte offset.
    const std::int64_t frame = std::llround(c.Start / ref.FrameDuration);
    const auto playStart = static_cast<std::int32_t>(std::llround(frame * ref.FrameDuration));
    const TEnvelope e = Apply(chain.File, c, ref.Time, playStart);
    chain.Start();
    EXPECT_EQ(chain.File.PlayStart(), playStart);
    const TPullResult r = chain.Sink.Pull(AllBuffers);
    EXPECT_TRUE(r.Ended);
    chain.Stop();

    const std::int64_t offset = frame * ref.FrameBytes;
    const std::int64_t available = static_cast<std::int64_t>(ref.Pcm.size()) - offset;
    // How much PCM play yields is worked out by LengthUntilEnd from the envelope, the buffer size
    // and the PCM left after the offset.
    const std::int64_t length = LengthUntilEnd(ref.Format, e, 0, c.BufferSize, available);
    const std::string expected =
        ShapedAt(ref.Format, e, MsToBytes(ref.Format, playStart),
                 ref.Pcm.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
    ExpectSamePcm(r.Pcm, expected, c.Name);
  }
}

TEST(TKoAudioFile, WavePlaysItsDataThroughItsEnvelope) {
  struct TCase {
    const char* File;
    const char* Reference; // the decoded data for a compressed file
    std::int32_t FadeIn, FadeOut, Volume, Panning, BufferSize;
  };
  const TCase cases[] = {
      {"pcm16-stereo.wav", "pcm16-stereo.wav", 0, 0, 16384, 0, 4096},
      {"pcm16-stereo.wav", "pcm16-stereo.wav", 100, 80, 30000, -8000, 1000},
      {"pcm8-mono.wav", "pcm8-mono.wav", 50, 100, 24000, 0, 777},
      {"ms-adpcm-stereo.wav", "ms-adpcm-stereo-ref.wav", 20, 0, 16384, 4000, 4096},
      {"ima-adpcm-stereo-24.wav", "ima-adpcm-stereo-24-ref.wav", 20, 30, 20000, -3000, 1000},
      {"mulaw-mono.wav", "mulaw-mono-ref.wav", 10, 10, 16384, 8000, 777},
      {"alaw-stereo.wav", "alaw-stereo-ref.wav", 0, 0, 16384, 0, 4096},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    // For PCM fixtures the reference is the file itself; for compressed ones it is their decoded
    // -ref wave.
    const TWaveData ref = ReadWave(c.Reference);
    TChain<> chain(c.BufferSize);
    chain.File.SetFileName(Fixture(c.File));
    ASSERT_EQ(chain.File.FileType(), ftWave);
    const std::int32_t length = chain.File.FileLength();
    // The file's length must lie within 1 ms of the reference data's duration.
    EXPECT_NEAR(length, BytesToMs(ref.Format, static_cast<std::int64_t>(ref.Data.size())), 1);
    const TEnvelopeCase ec{c.File, c.File, 0, c.FadeIn, c.FadeOut, -1, c.Volume, c.Panning, c.BufferSize};
    const TEnvelope e = Apply(chain.File, ec, length, 0);
    chain.Start();
    const TPullResult r = chain.Sink.Pull(AllBuffers);
    EXPECT_TRUE(r.Ended);
    chain.Stop();
    const std::int64_t size =
        LengthUntilEnd(ref.Format, e, 0, c.BufferSize, static_cast<std::int64_t>(ref.Data.size()));
    ExpectSamePcm(r.Pcm, ShapedAt(ref.Format, e, 0, ref.Data.substr(0, static_cast<std::size_t>(size))),
                  c.File);
  }
}

// ---- Changes during play ------------------------------------------------------------------

struct TStereoMp3Play {
  // Loads the stereo MP3, and presets the reference envelope's file length, play end and fade-out
  // start to the whole file. Tests copy the envelope and adjust it.
  TStereoMp3Play() : Ref(ReadMpeg(kStereoMp3)) {
    Chain.File.SetFileName(Fixture(kStereoMp3));
    Envelope.FileLength = Envelope.PlayEnd = Envelope.FadeOutStart = Ref.Time;
  }
  // The envelope after a move to ms: frames from the nearest frame, course
  // from ms itself.
  std::string PlayedFrom(std::int32_t ms, const std::string& pcm, const TEnvelope& e) const {
    const std::int64_t frame = std::llround(ms / Ref.FrameDuration);
    return ShapedAt(Ref.Format, e, MsToBytes(Ref.Format, ms),
                    Ref.Pcm.substr(static_cast<std::size_t>(frame * Ref.FrameBytes), pcm.size()));
  }
  // Cuts size bytes of the reference PCM at offset and shapes them as if they began at byte from
  // of the course.
  std::string Expected(std::int64_t offset, std::int64_t from, const TEnvelope& e, std::size_t size) const {
    return ShapedAt(Ref.Format, e, from, Ref.Pcm.substr(static_cast<std::size_t>(offset), size));
  }

  TMpegReference Ref;
  TChain<> Chain;
  TEnvelope Envelope;
};

TEST(TKoAudioFile, SeekDuringPlayFadesInFromTheNewPosition) {
  TStereoMp3Play play;
  TEnvelope e = play.Envelope;
  e.FadeIn = 300;
  // With a 300 ms fade-in and no fade-out, the fade-out start is taken from EffectiveFadeOutStart
  // rather than assumed to be the play end.
  e.FadeOutStart = EffectiveFadeOutStart(true, e.PlayEnd, 300, 0, -1);
  play.Chain.File.SetFadeIn(300);
  play.Chain.Start();
  const TPullResult head = play.Chain.Sink.Pull(5);
  ExpectSamePcm(head.Pcm, play.Expected(0, 0, e, head.Pcm.size()), "before the seek");
  // After five 4096-byte buffers, the position is their duration.
  EXPECT_EQ(play.Chain.File.Position(), BytesToMs(play.Ref.Format, 5 * 4096));

  // A seek during play sets both position and play start to exactly 1000, so the fade-in starts
  // again from there. The data comes from the nearest frame.
  play.Chain.File.SetPosition(1000);
  EXPECT_EQ(play.Chain.File.Position(), 1000);
  EXPECT_EQ(play.Chain.File.PlayStart(), 1000);
  const TPullResult rest = play.Chain.Sink.Pull(AllBuffers);
  EXPECT_TRUE(rest.Ended);
  e.PlayStart = 1000;
  ExpectSamePcm(rest.Pcm, play.PlayedFrom(1000, rest.Pcm, e), "after the seek");
  const std::int64_t frame = std::llround(1000 / play.Ref.FrameDuration);
  // Play then runs to the end of the decoded PCM from that frame.
  EXPECT_EQ(rest.Pcm.size(), play.Ref.Pcm.size() - static_cast<std::size_t>(frame * play.Ref.FrameBytes));

  // Positions outside the file are its ends.
  play.Chain.File.SetPosition(play.Ref.Time + 5000);
  EXPECT_EQ(play.Chain.File.Position(), play.Ref.Time);
  // A negative position gives 0, and the play start follows it.
  play.Chain.File.SetPosition(-500);
  EXPECT_EQ(play.Chain.File.Position(), 0);
  EXPECT_EQ(play.Chain.File.PlayStart(), 0);
  play.Chain.Stop();
}

TEST(TKoAudioFile, SeekDuringPlayDropsWhatTheDecoderHeld) {
  const TSourcePcm ref = SourcePcm("ms-adpcm-stereo-ref.wav");
  TChain<> chain(1000);
  chain.File.SetFileName(Fixture("ms-adpcm-stereo.wav"));
  chain.Start();
  // One 1000-byte buffer is pulled, so the decoder has already converted data past it.
  const TPullResult head = chain.Sink.Pull(1);
  ASSERT_EQ(head.Pcm.size(), 1000u);
  chain.File.SetPosition(0);
  const TPullResult r = chain.Sink.Pull(AllBuffers);
  chain.Stop();
  TEnvelope e;
  e.FileLength = e.PlayEnd = e.FadeOutStart = chain.File.PlayEnd();
  // The whole reference from its start is expected, with none of the earlier decoded PCM replayed.
  ExpectSamePcm(r.Pcm, ShapedAt(ref.Format, e, 0, ref.Pcm), "from the start again");
}

TEST(TKoAudioFile, FadeOutNowEndsPlayAndAStopBringsTheFadeOutBack) {
  TStereoMp3Play play;
  TKoAudioFile& file = play.Chain.File;
  file.SetFadeOut(150);
  const std::int32_t originalStart = file.FadeOutStart();
  // Before Start, an immediate fade-out changes nothing.
  file.FadeOutNow(400);
  EXPECT_EQ(file.FadeOutStart(), originalStart) << "only while started";

  play.Chain.Start();
  const TPullResult head = play.Chain.Sink.Pull(10);
  const std::int32_t at = BytesToMs(play.Ref.Format, 10 * 4096);
  // During play the fade-out starts at the position reached and lasts as long as the last request.
  // The fade-out set before play is what a stop restores.
  file.FadeOutNow(800);
  // A second request keeps what a stop restores.
  file.FadeOutNow(400);
  EXPECT_EQ(file.FadeOutStart(), at);
  EXPECT_EQ(file.FadeOut(), 400);
  const TPullResult rest = play.Chain.Sink.Pull(AllBuffers);
  EXPECT_TRUE(rest.Ended);

  TEnvelope e = play.Envelope;
  e.FadeOut = 400;
  e.FadeOutStart = at;
  const std::int64_t available = static_cast<std::int64_t>(play.Ref.Pcm.size()) - 10 * 4096;
  // Play is expected to end after the fade-out, before the decoded data runs out.
  const std::int64_t length = LengthUntilEnd(play.Ref.Format, e, 10 * 4096, 4096, available);
  ASSERT_LT(length, available) << "play ends after the fade-out";
  ExpectSamePcm(rest.Pcm,
                play.Expected(10 * 4096, MsToBytes(play.Ref.Format, at), e, static_cast<std::size_t>(length)),
                "the immediate fade-out");

  // Stopped alone, without Closed, already restores the fade-out. The next Started is expected to
  // play the whole file from 0 with that fade-out.
  play.Chain.Sink.Stopped();
  EXPECT_EQ(file.FadeOutStart(), originalStart);
  EXPECT_EQ(file.FadeOut(), 150);
  play.Chain.Sink.Started();
  const TPullResult again = play.Chain.Sink.Pull(AllBuffers);
  TEnvelope whole = play.Envelope;
  whole.FadeOut = 150;
  whole.FadeOutStart = originalStart;
  const std::int64_t wholeLength =
      LengthUntilEnd(play.Ref.Format, whole, 0, 4096, static_cast<std::int64_t>(play.Ref.Pcm.size()));
  ExpectSamePcm(again.Pcm, play.Expected(0, 0, whole, static_cast<std::size_t>(wholeLength)),
                "the next start");
  play.Chain.Stop();
}

TEST(TKoAudioFile, ResetGoesOnFromThePositionReached) {
  TStereoMp3Play play;
  play.Chain.File.SetFadeIn(300);
  play.Chain.Start();
  play.Chain.Sink.Pull(10);
  const std::int32_t at = BytesToMs(play.Ref.Format, 10 * 4096);
  // A reset keeps the position reached and makes it the new play start, so the fade-in applies
  // again from there.
  play.Chain.Sink.Reset();
  EXPECT_EQ(play.Chain.File.Position(), at);
  EXPECT_EQ(play.Chain.File.PlayStart(), at);
  const TPullResult rest = play.Chain.Sink.Pull(AllBuffers);
  TEnvelope e = play.Envelope;
  e.PlayStart = at;
  e.FadeIn = 300;
  e.FadeOutStart = EffectiveFadeOutStart(true, e.PlayEnd, 300, 0, -1);
  // The data goes on from byte 10 * 4096 without a gap.
  ExpectSamePcm(rest.Pcm,
                play.Expected(10 * 4096, MsToBytes(play.Ref.Format, at), e, play.Ref.Pcm.size() - 10 * 4096),
                "after the reset");
  play.Chain.Stop();
}

TEST(TKoAudioFile, PlayEndBeforeTheFileEndsPlayThereWithOnePad) {
  struct TCase {
    const char* File;
    std::int32_t PlayEnd; // > 0: that far before the file's end; else the play end itself
    bool Shaped;          // a play end below 2 ms builds no course
    char Pad;             // the silence of the format
  };
  const TCase cases[] = {
      {"cbr-stereo-44k.mp3", 500, true, '\0'},
      {"pcm16-stereo.wav", -1, false, '\0'},
      {"pcm8-mono.wav", 100, true, '\x80'},
  };
  // The play end is 500 ms before the end of the MP3, 1 ms into the 16-bit wave (too short for a
  // course, so the data plays raw), and 100 ms before the end of the 8-bit wave. Silence is 0 for
  // 16-bit data and 0x80 for unsigned 8-bit data.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const TSourcePcm ref = SourcePcm(c.File);
    TChain<TRangedAudioFile> chain;
    chain.File.PlayEndOf = [&](std::int32_t length) {
      return c.PlayEnd > 0 ? length - c.PlayEnd : -c.PlayEnd;
    };
    chain.File.SetFileName(Fixture(c.File));
    const std::int32_t length = chain.File.FileLength();
    const std::int32_t playEnd = c.PlayEnd > 0 ? length - c.PlayEnd : -c.PlayEnd;
    ASSERT_EQ(chain.File.PlayEnd(), playEnd);
    chain.Start();
    const TPullResult r = chain.Sink.Pull(AllBuffers);
    chain.Stop();
    EXPECT_TRUE(r.Ended);
    // The data is followed by exactly one closing buffer of four silent bytes.
    EXPECT_TRUE(r.MoreBeforeLast);
    ASSERT_EQ(r.Last, std::string(4, c.Pad)) << "one closing pad";
    // The expected data is the source cut at the play end's byte count.
    const std::string data = ref.Pcm.substr(0, static_cast<std::size_t>(MsToBytes(ref.Format, playEnd)));
    ASSERT_NE(data, std::string(data.size(), c.Pad)) << "the fixture's start is not silent";
    TEnvelope e;
    e.FileLength = length;
    e.PlayEnd = playEnd;
    e.FadeOutStart = playEnd;
    ExpectSamePcm(r.Pcm.substr(0, r.Pcm.size() - 4), c.Shaped ? ShapedAt(ref.Format, e, 0, data) : data,
                  c.File);
  }
}

TEST(TKoAudioFile, LoopsAsTheDeviceAsks) {
  TStereoMp3Play play;
  play.Chain.Start();
  // The loop setting asks for one loop: one loop marker, and the file's PCM played twice.
  const TPullResult r = play.Chain.Sink.Pull(AllBuffers, {true, 1});
  play.Chain.Stop();
  EXPECT_TRUE(r.Ended);
  EXPECT_EQ(r.LoopMarkers, 1);
  TEnvelope e = play.Envelope;
  e.FadeOutStart = e.PlayEnd;
  const std::string round = play.Expected(0, 0, e, play.Ref.Pcm.size());
  ExpectSamePcm(r.Pcm, round + round, "two rounds");
}

// An eight-hour MS-ADPCM wave, sparse on disk: its 641 MB decode to 2.5 GB
// of PCM. Its first blocks and those of its last eight seconds are the
// fixture's blocks; the blocks between are zeros, which decode to silence.
// At 22011 Hz a block of 1012 samples takes exactly 1024 bytes at the
// stated byte rate, and 87 blocks last exactly 4000 ms.
class TLongAdpcmWave {
public:
  // 22011 Hz times 4000 ms gives 88044 frames, or 87 blocks of 1012.
  static constexpr std::int32_t Rate = 22011;
  static constexpr std::int64_t BlocksPer4s = 87;
  // 87 * 7201 = 626487 blocks: 641522688 bytes of ADPCM and 2536019376 bytes of PCM, past 2^31.
  // That lasts 28804000 ms.
  static constexpr std::int64_t Blocks = BlocksPer4s * 7201;
  static constexpr std::int32_t Ms = 7201 * 4000;
  // The last 174 blocks (8 s) hold fixture data; everything between them and the head is zeros.
  static constexpr std::int64_t TailBlocks = 2 * BlocksPer4s;
  static constexpr std::int64_t BlockBytes = 1024;
  static constexpr std::int64_t PcmBlockBytes = 1012 * 4;

  explicit TLongAdpcmWave(const std::string& path)
      : Path(path), FDecoded(ReadWave("ms-adpcm-stereo-ref.wav").Data) {
    const std::string fixture = testsupport::ReadFileBytes(Fixture("ms-adpcm-stereo.wav"));
    std::string format = Chunk(fixture, "fmt ");
    FBlocks = Chunk(fixture, "data");
    // Offsets 4 and 8 of the fmt chunk are the sample rate and byte rate. 22011 * 1024 / 1012 is
    // exactly 22272, so 1024-byte blocks last 1012 frames at the stated byte rate.
    PutLittle(format, 4, Rate, 4);
    PutLittle(format, 8, static_cast<std::uint32_t>(Rate * BlockBytes / 1012), 4);
    const std::int64_t dataBytes = Blocks * BlockBytes;
    // The dots reserve the RIFF size at offset 4 and the fmt size at offset 16, filled in next.
    std::string header = "RIFF....WAVEfmt ....";
    // The RIFF size counts "WAVE", both chunk headers, the fmt chunk and the data; 641 MB fits in
    // 32 bits.
    PutLittle(header, 4, static_cast<std::uint32_t>(4 + 8 + format.size() + 8 + dataBytes), 4);
    PutLittle(header, 16, static_cast<std::uint32_t>(format.size()), 4);
    header += format + "data....";
    PutLittle(header, header.size() - 4, static_cast<std::uint32_t>(dataBytes), 4);
    std::ofstream out(path, std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    // The fixture's blocks become the head blocks 0, 1, 2 and so on, unchanged.
    out.write(FBlocks.data(), static_cast<std::streamsize>(FBlocks.size()));
    // The tail blocks cycle through the fixture's blocks, as FixtureBlock maps them.
    for (std::int64_t block = Blocks - TailBlocks; block < Blocks; ++block) {
      out.seekp(static_cast<std::streamoff>(header.size() + block * BlockBytes));
      out.write(FBlocks.data() + FixtureBlock(block) * BlockBytes, BlockBytes);
    }
    out.close();
    // Extending the file to its full length fills everything not written with zeros.
    std::filesystem::resize_file(path, header.size() + static_cast<std::uintmax_t>(dataBytes));
  }

  static WAVEFORMATEX Format() { return PcmFormat(16, 2, Rate); }
  // The decoded PCM of count blocks from block first.
  std::string Pcm(std::int64_t first, std::int64_t count) const {
    std::string pcm;
    for (std::int64_t block = first; block < first + count; ++block)
      pcm += FDecoded.substr(static_cast<std::size_t>(FixtureBlock(block) * PcmBlockBytes), PcmBlockBytes);
    return pcm;
  }

  std::string Path;

private:
  // Returns the payload of the first chunk with this id, or an empty string when there is none.
  static std::string Chunk(const std::string& bytes, const std::string& id) {
    for (std::size_t pos = 12; pos + 8 <= bytes.size();) {
      const std::size_t size = Little(bytes, pos + 4, 4);
      if (bytes.compare(pos, 4, id) == 0) return bytes.substr(pos + 8, size);
      pos += 8 + size + (size & 1);
    }
    return {};
  }
  // Head blocks map to themselves; tail blocks map to their offset into the tail, modulo the
  // fixture's block count.
  std::int64_t FixtureBlock(std::int64_t block) const {
    const std::int64_t count = static_cast<std::int64_t>(FBlocks.size()) / BlockBytes;
    return block < Blocks - TailBlocks ? block : (block - (Blocks - TailBlocks)) % count;
  }

  std::string FDecoded;
  std::string FBlocks;
};

TEST(TKoAudioFile, PlaysFilesOfMoreThan2GBOfPcm) {
  TempDir dir;
  const TLongAdpcmWave wave(dir.File("long.wav"));
  const WAVEFORMATEX f = TLongAdpcmWave::Format();
  TChain<> chain;
  chain.File.SetFileName(wave.Path);
  ASSERT_EQ(chain.File.FileType(), ftWave);
  ASSERT_EQ(chain.File.PlayEnd(), TLongAdpcmWave::Ms);
  TEnvelope e;
  e.FileLength = e.PlayEnd = TLongAdpcmWave::Ms;
  e.FadeIn = 100;
  e.FadeOut = 2000;
  e.FadeOutStart = e.PlayEnd - 2000;
  chain.File.SetFadeIn(e.FadeIn);
  chain.File.SetFadeOut(e.FadeOut);

  chain.Start();
  const TPullResult head = chain.Sink.Pull(5);
  // Five 4096-byte buffers take 20480 bytes, covered by six blocks of 4048 bytes.
  ExpectSamePcm(head.Pcm, ShapedAt(f, e, 0, wave.Pcm(0, 6).substr(0, 5 * 4096)), "the start");
  chain.Stop();

  // 4000 ms before the end is exactly the last 87 blocks, all within the tail.
  const std::int32_t from = e.PlayEnd - 4000;
  chain.File.SetPosition(from);
  chain.Start();
  EXPECT_EQ(chain.File.PlayStart(), from);
  const TPullResult first = chain.Sink.Pull(40);
  // The position must keep counting correctly with byte offsets past 2^31.
  EXPECT_EQ(chain.File.Position(), from + BytesToMs(f, 40 * 4096));
  const TPullResult rest = chain.Sink.Pull(AllBuffers);
  EXPECT_TRUE(rest.Ended);
  chain.Stop();
  e.PlayStart = from;
  const std::int64_t start = MsToBytes(f, from);
  ASSERT_GT(start, std::int64_t{1} << 31);
  ExpectSamePcm(
      first.Pcm + rest.Pcm,
      ShapedAt(f, e, start,
               wave.Pcm(TLongAdpcmWave::Blocks - TLongAdpcmWave::BlocksPer4s, TLongAdpcmWave::BlocksPer4s)),
      "the end");
}

// ---- Other threads ---------------------------------------------------------------------------

// Pulls buffers on its own thread as the device's buffer thread would, the
// device looping without end, until stopped or a load ends play.
class TPuller {
public:
  // The block is created with the looping setting and no loop limit, so play only ends through a
  // load reporting no more.
  explicit TPuller(TAudioFileTestSink& sink) : FSink(sink), FBlock(sink.NewBlock({true, 0})) {
    FThread = std::thread([this] { Run(); });
  }
  ~TPuller() {
    // The thread is joined before its block is freed, as the thread loads into that block.
    Stop();
    FreeBufferBlock(FBlock);
  }
  void Stop() {
    FStop.store(true);
    if (FThread.joinable()) FThread.join();
  }
  std::int32_t Loads() const { return FLoads.load(); }
  bool Ended() const { return FEnded.load(); }

private:
  // Loads one buffer after another until asked to stop or until a load reports that no more
  // follows.
  void Run() {
    while (!FStop.load()) {
      const TAudioFileTestSink::TLoad load = FSink.Load(*FBlock);
      // Each load counts, the last one included.
      ++FLoads;
      if (!load.More) {
        FEnded.store(true);
        return;
      }
    }
  }

  TAudioFileTestSink& FSink;
  TKoBufferBlock* FBlock;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FEnded{false};
  std::atomic<std::int32_t> FLoads{0};
  std::thread FThread;
};

TEST(TKoAudioFileThreads, SeeksAndFadesWhileAnotherThreadLoads) {
  TStereoMp3Play play;
  TKoAudioFile& file = play.Chain.File;
  file.SetFadeIn(50);
  play.Chain.Start();
  {
    auto puller = std::make_unique<TPuller>(play.Chain.Sink);
    ASSERT_TRUE(PumpUntil([&] { return puller->Loads() >= 10; }));
    for (std::int32_t i = 0; i < 200; ++i) {
      // An immediate fade-out may have ended play meanwhile; a seek plays on.
      if (puller->Ended()) puller = std::make_unique<TPuller>(play.Chain.Sink);
      // Seeks to positions spread over the first 2000 ms, changing volume and panning as the other
      // thread loads.
      file.SetPosition(i * 97 % 2000);
      file.SetVolume(8000 + i * 50);
      file.SetPanning(i % 2 == 0 ? -i * 100 : i * 100);
      const std::int32_t position = file.Position();
      EXPECT_GE(position, 0);
      // The position must stay between 0 and just past the file's length, whatever the other
      // thread has done.
      EXPECT_LE(position, play.Ref.Time + 100);
      if (i % 10 == 5) {
        // Every tenth step starts an immediate fade-out and then resets, which may end play on the
        // puller's side.
        file.FadeOutNow(30);
        file.Reset();
      }
    }
    const std::int32_t loads = puller->Loads();
    // Waits until play ends or five more loads pass, so the puller is known not to be stuck.
    EXPECT_TRUE(PumpUntil([&] { return puller->Ended() || puller->Loads() > loads + 5; }));
  }
  // What the file holds afterwards plays as it should.
  file.SetVolume(16384);
  file.SetPanning(0);
  file.SetPosition(1000);
  const TPullResult rest = play.Chain.Sink.Pull(AllBuffers);
  EXPECT_TRUE(rest.Ended);
  TEnvelope e = play.Envelope;
  e.PlayStart = 1000;
  e.FadeIn = 50;
  e.FadeOutStart = EffectiveFadeOutStart(true, e.PlayEnd, 50, 0, -1);
  ExpectSamePcm(rest.Pcm, play.PlayedFrom(1000, rest.Pcm, e), "after the threads");
  const std::int64_t frame = std::llround(1000 / play.Ref.FrameDuration);
  EXPECT_EQ(rest.Pcm.size(), play.Ref.Pcm.size() - static_cast<std::size_t>(frame * play.Ref.FrameBytes));
  play.Chain.Stop();
}

TEST(TKoAudioFileThreads, NewFileWhilePlayingEndsTheLoads) {
  const std::string cases[][2] = {{kStereoMp3, kStereoWave}, {kStereoWave, kStereoMp3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0] + " -> " + c[1]);
    TChain<> chain;
    chain.File.SetFileName(Fixture(c[0]));
    chain.Start();
    {
      TPuller puller(chain.Sink);
      ASSERT_TRUE(PumpUntil([&] { return puller.Loads() >= 20; }));
      // Loading another file while the other thread loads must end that thread's loads.
      chain.File.SetFileName(Fixture(c[1]));
      EXPECT_TRUE(PumpUntil([&] { return puller.Ended(); }));
    }
    EXPECT_EQ(chain.File.FileType(), c[1].ends_with(".mp3") ? ftMpeg : ftWave);
    // The next start plays the new file whole.
    chain.Stop();
    chain.Start();
    const TPullResult r = chain.Sink.Pull(AllBuffers);
    chain.Stop();
    const TSourcePcm ref = SourcePcm(c[1]);
    TEnvelope e;
    e.FileLength = e.PlayEnd = e.FadeOutStart = chain.File.PlayEnd();
    ExpectSamePcm(r.Pcm, ShapedAt(ref.Format, e, 0, ref.Pcm), "the new file");
  }
}

// ---- Publishing ---------------------------------------------------------------------------------

TEST(TKoAudioFile, IsRegisteredWithItsPublishedProperties) {
  TKoAudioFile file(nullptr);
  // Each listed property must be published, and Input must not be.
  for (const char* name :
       {"OnChange", "Output", "FileName", "Enabled", "MpegTrailingHeader", "FileType", "Volume", "Panning"})
    EXPECT_NE(GetPropInfo(file, name), nullptr) << name;
  EXPECT_EQ(GetPropInfo(file, "Input"), nullptr);
  // The published defaults: volume 16384, panning 0 and Enabled on.
  EXPECT_EQ(GetPropInfo(file, "Volume")->OrdDefault.value_or(-1), 16384);
  EXPECT_EQ(GetPropInfo(file, "Panning")->OrdDefault.value_or(-1), 0);
  EXPECT_EQ(GetPropInfo(file, "Enabled")->OrdDefault.value_or(-1), 1);
  // FileType is not stored, and setting it does not change the type taken from the file.
  EXPECT_FALSE(GetPropInfo(file, "FileType")->IsStored(file));

  GetPropInfo(file, "FileName")->SetStr(file, Fixture(kStereoMp3));
  EXPECT_EQ(GetPropInfo(file, "FileType")->GetOrd(file), ftMpeg);
  GetPropInfo(file, "FileType")->SetOrd(file, ftWave);
  EXPECT_EQ(file.FileType(), ftMpeg) << "the type follows from the file";
  GetPropInfo(file, "MpegTrailingHeader")->SetOrd(file, 128);
  EXPECT_EQ(file.MpegTrailingHeader(), 128);
}

} // namespace

TEST(TKoAudioFile, RefusesAWaveNoStageTurnsIntoPcmAndTakesTheNextFile) {
  // Fixtures with their format records changed.
  struct TCase {
    const char* Name;
    const char* Source;
    std::function<void(WAVEFORMATEX&)> Change;
    const char* Message;
  };
  // Each refusal names the format tag in four hex digits, the bits, the rate and the channels, as
  // mono, stereo or a count.
  const TCase cases[] = {
      {"a tag nothing decodes", kStereoWave.c_str(), [](WAVEFORMATEX& f) { f.wFormatTag = 0x1234; },
       "This wave format cannot be played (format tag 0x1234, 16 bits, 11025 Hz, stereo)"},
      {"24-bit PCM", kStereoWave.c_str(),
       [](WAVEFORMATEX& f) {
         f.wBitsPerSample = 24;
         f.nBlockAlign = 6;
       },
       "This wave format cannot be played (format tag 0x0001, 24 bits, 11025 Hz, stereo)"},
      {"IMA ADPCM of 3 channels", "ima-adpcm-mono.wav", [](WAVEFORMATEX& f) { f.nChannels = 3; },
       "This wave format cannot be played (format tag 0x0011, 4 bits, 11025 Hz, 3 channels)"},
      {"mu-law below the lowest rate", "mulaw-mono.wav", [](WAVEFORMATEX& f) { f.nSamplesPerSec = 2000; },
       "This wave format cannot be played (format tag 0x0007, 8 bits, 2000 Hz, mono)"},
  };
  const TWaveData next = ReadWave("ima-adpcm-stereo-ref.wav");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const std::string path = dir.File("changed.wav");
    std::string bytes = testsupport::ReadFileBytes(Fixture(c.Source));
    // The fmt payload starts eight bytes after the chunk id.
    const std::size_t at = bytes.find("fmt ") + 8;
    WAVEFORMATEX format{};
    // Only the 16 base bytes are read and written back, so cbSize and any extra format bytes keep
    // their values.
    std::memcpy(static_cast<void*>(&format), bytes.data() + at, 16);
    c.Change(format);
    std::memcpy(bytes.data() + at, &format, 16);
    testsupport::WriteFileBytes(path, bytes);

    TChain<> chain;
    chain.File.SetFileName(Fixture(kMonoMp3));
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string error;
      try {
        chain.File.SetFileName(path);
      } catch (const EKoAudioError& e) {
        error = e.Message();
      }
      // Refused again when asked again: the name was not kept.
      EXPECT_EQ(error, c.Message) << attempt;
      EXPECT_TRUE(chain.File.IsEmpty());
      EXPECT_EQ(chain.File.FileName(), "");
      EXPECT_EQ(chain.File.PlayEnd(), 0);
      // Neither the file nor the sink keeps a format after a refusal.
      EXPECT_EQ(chain.File.PWaveFormat(), nullptr);
      EXPECT_EQ(chain.Sink.PWaveFormat(), nullptr);
    }

    // After the refusals, a valid wave must load and play in full.
    chain.File.SetFileName(Fixture("ima-adpcm-stereo.wav"));
    TEnvelope e;
    e.FileLength = e.PlayEnd = e.FadeOutStart = chain.File.PlayEnd();
    chain.Start();
    const TPullResult r = chain.Sink.Pull(AllBuffers);
    chain.Stop();
    ExpectSamePcm(r.Pcm, ShapedAt(next.Format, e, 0, next.Data), c.Name);
  }
}

TEST(TKoAudioFile, PlaysImaAdpcmBlocksLargerThanAConversionTakesAtOnce) {
  // Two mono blocks of 9000 bytes (17993 frames each) of arbitrary codes,
  // more than the 8192 bytes the converter otherwise takes per conversion.
  constexpr WORD kBlock = 9000;
  struct TImaFormat {
    WAVEFORMATEX Format;
    std::uint16_t SamplesPerBlock;
  } ima{};
  // The fmt chunk is written straight from these bytes: an 18-byte WAVEFORMATEX followed by the
  // samples-per-block word, with no padding.
  static_assert(sizeof(TImaFormat) == 20);
  ima.Format.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
  ima.Format.nChannels = 1;
  ima.Format.nSamplesPerSec = 11025;
  ima.Format.nAvgBytesPerSec = 5516;
  ima.Format.nBlockAlign = kBlock;
  ima.Format.wBitsPerSample = 4;
  ima.Format.cbSize = 2;
  // One header sample plus two per remaining byte: (9000 - 4) * 2 + 1 = 17993.
  ima.SamplesPerBlock = (kBlock - 4) * 2 + 1;
  // Filled with the same generator as Noise in the decoder tests.
  std::string data(2 * kBlock, '\0');
  std::uint32_t seed = 7;
  for (char& byte : data) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 16);
  }
  // Step indexes in range.
  data[2] = 20;
  data[kBlock + 2] = 50;
  const auto little = [](std::uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  const std::string fmt(reinterpret_cast<const char*>(&ima), sizeof(ima));
  // The RIFF size written next is the size of this body.
  const std::string body = "WAVEfmt " + little(sizeof(ima)) + fmt + "data" + little(2 * kBlock) + data;
  TempDir dir;
  const std::string path = dir.File("big-blocks.wav");
  testsupport::WriteFileBytes(path, "RIFF" + little(static_cast<std::uint32_t>(body.size())) + body);

  // The decoder checked against sox elsewhere gives what should be heard.
  std::string pcm(4 * ima.SamplesPerBlock, '\0');
  TImaAdpcmAcmStream decoder(ima.Format);
  // Both blocks are decoded in a single call, with the end flag set.
  const auto used =
      decoder.Convert(reinterpret_cast<const std::uint8_t*>(data.data()), 2 * kBlock,
                      reinterpret_cast<std::uint8_t*>(pcm.data()), static_cast<DWORD>(pcm.size()),
                      ACM_STREAMCONVERTF_END);
  // All of the expected PCM must be written.
  ASSERT_EQ(used.Dest, pcm.size());

  TChain<> chain;
  chain.File.SetFileName(path);
  TEnvelope e;
  e.FileLength = e.PlayEnd = e.FadeOutStart = chain.File.PlayEnd();
  chain.Start();
  const TPullResult r = chain.Sink.Pull(AllBuffers);
  chain.Stop();
  ExpectSamePcm(r.Pcm, ShapedAt(PcmFormat(16, 1, 11025), e, 0, pcm), "9000-byte blocks");
}
