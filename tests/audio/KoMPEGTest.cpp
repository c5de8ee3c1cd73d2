// The MPEG stream and file source against the decoder module itself: the PCM
// pulled through the chain must equal what a plain handle of the module
// decodes from the same file, read straight through its entry points.

#include "audio/KoMPEG.h"

#include "audio/KoDSPObj.h"
#include "audio/KoObj.h"
#include "platform/mpeg/KoMPEG32.h"
#include "platform/rtl/MessageBox.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/TypInfo.h"
#include "support/MpegModule.h"
#include "support/PullSink.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

using testsupport::Fixture;

// The message of the EKoMpegError that fn raises, or a note that it raised none.
std::string ErrorOf(const std::function<void()>& fn) {
  // Only EKoMpegError is caught; any other exception passes up and fails the test on its own.
  try {
    fn();
  } catch (const EKoMpegError& e) {
    return e.Message();
  }
  return "<no EKoMpegError>";
}

// ---- The module read directly ----------------------------------------------------

using TDirectModule = mpegtest::TMpegModule;

const TDirectModule& Direct() {
  const TDirectModule& m = mpegtest::MpegModule();
  // Throws with the name of the first missing entry point, so every case that needs the module
  // fails loudly instead of decoding nothing.
  if (!m.Missing.empty()) throw std::runtime_error("no " + m.Missing.front());
  return m;
}

// The whole PCM of a file as one handle of the module decodes it.
std::string ReferencePcm(const std::string& file, TChannelMode mode = cmBoth) {
  const TDirectModule& m = Direct();
  std::int32_t code = -1;
  // Init reports its status through the code pointer; the handle is released by Done below even if
  // a later step fails.
  TMpegHandle h = m.Init(&code, nullptr, 0);
  EXPECT_EQ(code, kMpegOk);
  std::string pcm;
  // Order matters: the channel mode is set before the file is named and opened, as the chain does,
  // so both decode with the same output layout.
  if (m.SetChannelMode(h, mode) == kMpegOk && m.SetFileName(h, file.c_str()) == kMpegOk &&
      m.OpenFile(h) == kMpegOk) {
    std::vector<char> buffer(65536);
    for (;;) {
      const std::int32_t n = m.ReadDataBytes(h, buffer.data(), static_cast<std::int32_t>(buffer.size()));
      EXPECT_GE(n, 0) << file;
      // A zero count marks the end of the stream; a negative one is also logged as a failure by
      // the check above before the loop stops.
      if (n <= 0) break;
      pcm.append(buffer.data(), static_cast<std::size_t>(n));
    }
  } else {
    ADD_FAILURE() << "the module cannot decode " << file;
  }
  m.Done(&h);
  return pcm;
}

// Reports where two PCM streams part, in frames, rather than dumping them.
void ExpectSamePcm(const std::string& actual, const std::string& expected, std::int32_t frameBytes,
                   const std::string& what) {
  // A stream with no format has zero frame bytes; clamping to 1 keeps the division defined and
  // reports bytes instead of frames.
  const std::int32_t unit = std::max(frameBytes, 1);
  EXPECT_EQ(actual.size(), expected.size())
      << what << ": " << actual.size() / unit << " vs " << expected.size() / unit << " frames";
  // Only the common prefix is compared, because the size check above already reports a length
  // difference.
  const auto end = actual.begin() + static_cast<std::ptrdiff_t>(std::min(actual.size(), expected.size()));
  const auto mismatch = std::mismatch(actual.begin(), end, expected.begin());
  if (mismatch.first != end) {
    // For stereo 44.1 kHz, with 4608 bytes per frame, a first difference at byte 10000 is reported
    // as frame 2.
    const auto at = mismatch.first - actual.begin();
    ADD_FAILURE() << what << ": PCM differs from byte " << at << " (frame " << at / unit << ")";
  }
}

// ---- A chain that ends in a test sink -------------------------------------------------

using audiotest::TLoopSetting;
using audiotest::TPullResult;
using TMpegTestSink = audiotest::TPullSink;

// Far more buffers than any fixture fills, so a pull with this limit only stops when the source
// ends.
constexpr std::int32_t AllBuffers = 1000000;

struct TChain {
  explicit TChain(std::int32_t bufferSize = 4096) {
    // The output is wired first, so the source's format reaches the sink whenever a file name is
    // set later.
    Source.SetOutput(&Sink);
    Sink.SetBufferSize(bufferSize);
  }
  void Start() {
    // The sink is told it is opened before it is started, and stopped before it is closed; the
    // source is driven through these notifications.
    Sink.Opened();
    Sink.Started();
  }
  void Stop() {
    Sink.Stopped();
    Sink.Closed();
  }
  std::string PlayAll() {
    Start();
    TPullResult r = Sink.Pull(AllBuffers);
    EXPECT_TRUE(r.Ended);
    Stop();
    return r.Pcm;
  }
  // Returns the stream object held by the source, for position and frame details the source does
  // not publish.
  TKoMpeg& Mpeg() { return *Source.Mpeg(); }

  TKoMPEGFile Source{nullptr};
  TMpegTestSink Sink{nullptr};
};

// Frequency of a mono 16-bit signal from its zero crossings, skipping the
// first and last quarter (encoder ramps).
double ToneFrequency(const std::string& pcm, std::int32_t rate) {
  const std::size_t samples = pcm.size() / 2;
  std::vector<std::int16_t> s(samples);
  std::memcpy(s.data(), pcm.data(), samples * 2);
  const std::size_t from = samples / 4, to = samples * 3 / 4;
  std::int32_t crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  // Each cycle crosses zero twice. Over a middle span of 22050 samples at 44100 Hz (0.5 s), a 440
  // Hz tone gives 440 crossings, and 440 / 2 * 44100 / 22050 = 440.
  return crossings / 2.0 * rate / static_cast<double>(to - from);
}

// ---- Types ----------------------------------------------------------------------------

TEST(KoMPTypeTest, GenreNamesHoldTheTableAndAreLookedUpWithinBounds) {
  const TGenreNames& names = GenreNames();
  // Indexes -1, 126 and 255 fall outside the 126 entries and must give an empty name rather than
  // read past the table.
  ASSERT_EQ(names.size(), 126u);
  struct TCase {
    std::int32_t Genre;
    const char* Name;
  };
  const TCase cases[] = {{0, "Blues"},        {17, "Rock"},        {30, "Fusion"},
                         {67, "Psychadelic"}, {84, "Fusion"},      {93, "Psychedelic Rock"},
                         {124, "Euro-House"}, {125, "Dance Hall"}, {-1, ""},
                         {126, ""},           {255, ""}};
  for (const TCase& c : cases) EXPECT_EQ(GenreName(c.Genre), c.Name) << c.Genre;
  for (const std::string& name : names) EXPECT_FALSE(name.empty());

  const std::string saved = GenreNames()[12];
  // GenreNames hands back the table itself, so an edit shows through GenreName; the entry is
  // restored so later tests see the original.
  GenreNames()[12] = "Something Else";
  EXPECT_EQ(GenreName(12), "Something Else");
  GenreNames()[12] = saved;
}

TEST(KoMPTypeTest, InfoRecordIsDecodedByteByByte) {
  std::uint8_t record[KoMpegInfoSize];
  // Each byte starts with its own value, so a field read from the wrong offset shows up as a wrong
  // number instead of a zero.
  for (std::size_t i = 0; i < KoMpegInfoSize; ++i) record[i] = static_cast<std::uint8_t>(0xA0 + i);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) record[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  record[0] = 0;
  // Multi-byte fields are little-endian: layer at 1, sample rate at 5, playback rate at 9, bit
  // rate at 13, the mode byte at 17, frames at 18 and time at 22.
  put32(1, 3);
  put32(5, 22050);
  put32(9, 22051);
  // The high bit is set, so a signed read gives -128 where an unsigned one would give a large
  // positive value.
  put32(13, 0xFFFFFF80u); // read as signed
  record[17] = 3;
  put32(18, 0x01020304);
  put32(22, 123456);
  // This is 1152 samples at 44100 Hz in milliseconds, the length of one frame; its bit pattern is
  // copied little-endian into bytes 26 to 33.
  const double duration = 26.122448979591837;
  std::uint64_t bits;
  std::memcpy(&bits, &duration, sizeof bits);
  for (int i = 0; i < 8; ++i) record[26 + i] = static_cast<std::uint8_t>(bits >> (8 * i));

  const TKoMpegInfo info = DecodeMpegInfo(record);
  EXPECT_EQ(info.Version, v2LSF);
  EXPECT_EQ(info.Layer, 3);
  EXPECT_EQ(info.SampleRate, 22050);
  EXPECT_EQ(info.PlayBackRate, 22051);
  EXPECT_EQ(info.BitRate, -128);
  EXPECT_EQ(info.Mode, smSingleChannel);
  EXPECT_EQ(info.Frames, 0x01020304);
  EXPECT_EQ(info.Time, 123456);
  // Exact equality holds because the double is rebuilt from the same eight bytes, not computed.
  EXPECT_EQ(info.FrameDuration, duration);
  // The tag is taken from offset 38; none of the fields checked here comes from bytes 34 to 37,
  // which keep the fill pattern.
  for (std::size_t i = 0; i < KoID3TagSize; ++i) ASSERT_EQ(info.ID3Tag[i], record[38 + i]) << i;

  // Bytes the enumerations do not hold.
  record[0] = 7;
  record[17] = 9;
  const TKoMpegInfo odd = DecodeMpegInfo(record);
  // Byte values outside the enumerations fall back to v1 and stereo instead of producing an
  // out-of-range enum.
  EXPECT_EQ(odd.Version, v1);
  EXPECT_EQ(odd.Mode, smStereo);
}

// ---- Probes ---------------------------------------------------------------------------

TEST(KoMPEGProbeTest, TellsMpegFilesFromOthers) {
  TempDir dir;
  struct TCase {
    std::string Name;
    bool Mpeg;
  };
  const TCase cases[] = {
      {Fixture("cbr-stereo-44k.mp3"), true},      {Fixture("cbr-mono-44k-noxing.mp3"), true},
      {Fixture("vbr-stereo-44k-xing.mp3"), true}, {Fixture("mpeg2-mono-22k.mp3"), true},
      {Fixture("id3v2-id3v1.mp3"), true},         {Fixture("truncated.mp3"), true},
      {Fixture("mp3-in-wave.wav"), true},         {Fixture("pcm16-stereo.wav"), false},
      {Fixture("pcm8-mono.wav"), false},          {Fixture("not-mpeg.mp3"), false},
      {Fixture("empty.mp3"), false},              {dir.File("missing.mp3"), false},
      {dir.Path().string(), false},               {"", false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(IsMpegFile(c.Name), c.Mpeg) << c.Name;
    TKoMpegInfo info;
    // Layer is set to an impossible value so that a probe which writes to info and then fails is
    // caught.
    info.Layer = -77;
    EXPECT_EQ(ReadMpegFileInfo(c.Name, info), c.Mpeg) << c.Name;
    if (!c.Mpeg) {
      EXPECT_EQ(info.Layer, -77) << c.Name << ": info touched on failure";
    }
  }
}

// Opens of one file counted by the kernel while fn runs.
int OpensDuring(const std::string& file, const std::function<void()>& fn) {
  // The watch is non-blocking so the read loop below ends once the queued events are drained,
  // instead of waiting for more.
  const int watch = inotify_init1(IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, file.c_str(), IN_OPEN) < 0) {
    ADD_FAILURE() << "inotify: " << file;
    return -1;
  }
  // fn runs only after the watch is in place, so every open it makes is queued.
  fn();
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_OPEN) ++opens;
      // Events vary in length: each is a fixed header followed by len bytes of name, so the offset
      // steps by both.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  close(watch);
  return opens;
}

TEST(KoMPEGProbeTest, OneLookAnswersWhetherAndWhatMpegAFileIs) {
  TempDir dir;
  // An MPEG WAVE file whose data chunk holds no stream.
  std::string wave = ReadFileBytes(Fixture("mp3-in-wave.wav"));
  const std::size_t data = wave.find("data");
  ASSERT_NE(data, std::string::npos);
  // The 4-byte chunk id and 4-byte size are kept and everything after them is zeroed, so the file
  // still looks like MPEG WAVE but holds no frame to read information from.
  std::fill(wave.begin() + static_cast<std::ptrdiff_t>(data + 8), wave.end(), '\0');
  WriteFileBytes(dir.File("silent-mpeg.wav"), wave);
  // A private copy keeps opens of the shared fixture by anything else out of the count.
  WriteFileBytes(dir.File("cbr-stereo-44k.mp3"), ReadFileBytes(Fixture("cbr-stereo-44k.mp3")));

  struct TCase {
    std::string Name;
    TMpegFileKind Answer;
    int Opens; // -1: not counted
  };
  // The open count of 1 shows that a single ExamineMpegFile call both recognizes the file and
  // fills its information.
  const TCase cases[] = {
      {dir.File("cbr-stereo-44k.mp3"), mfMpegInfo, 1},
      {Fixture("mp3-in-wave.wav"), mfMpegInfo, -1},
      {Fixture("truncated.mp3"), mfMpegInfo, -1},
      {dir.File("silent-mpeg.wav"), mfMpegNoInfo, -1},
      {Fixture("not-mpeg.mp3"), mfNotMpeg, -1},
      {Fixture("pcm16-stereo.wav"), mfNotMpeg, -1},
      {Fixture("empty.mp3"), mfNotMpeg, -1},
      {dir.File("missing.mp3"), mfNotMpeg, -1},
      {"", mfNotMpeg, -1},
  };
  for (const TCase& c : cases) {
    TKoMpegInfo info;
    info.Layer = -77;
    TMpegFileKind answer = mfNotMpeg;
    const auto probe = [&] { answer = ExamineMpegFile(c.Name, info); };
    if (c.Opens >= 0) {
      EXPECT_EQ(OpensDuring(c.Name, probe), c.Opens) << c.Name;
    } else {
      probe();
    }
    EXPECT_EQ(answer, c.Answer) << c.Name;
    // The layer is 3 only when information was read; for the other answers, info must keep the
    // sentinel.
    EXPECT_EQ(info.Layer, c.Answer == mfMpegInfo ? 3 : -77) << c.Name;
    // IsMpegFile accepts both MPEG answers, while ReadMpegFileInfo succeeds only when information
    // could be read.
    EXPECT_EQ(IsMpegFile(c.Name), c.Answer != mfNotMpeg) << c.Name;
    TKoMpegInfo read;
    EXPECT_EQ(ReadMpegFileInfo(c.Name, read), c.Answer == mfMpegInfo) << c.Name;
    if (c.Answer == mfMpegInfo) {
      EXPECT_EQ(read.Time, info.Time) << c.Name;
    }
  }
}

TEST(KoMPEGProbeTest, ReadsTheStreamInformation) {
  struct TCase {
    const char* File;
    TMpegVersion Version;
    std::int32_t SampleRate;
    TSampleMode Mode;
    std::int32_t BitRate; // 0: VBR, only checked to lie in the encoder's range
    std::int32_t Seconds; // of the signal encoded
  };
  const TCase cases[] = {
      {"cbr-stereo-44k.mp3", v1, 44100, smJointStereo, 128, 2},
      {"cbr-mono-44k-noxing.mp3", v1, 44100, smSingleChannel, 64, 2},
      {"mpeg2-mono-22k.mp3", v2LSF, 22050, smSingleChannel, 32, 2},
      {"id3v1.mp3", v1, 32000, smJointStereo, 96, 2},
      {"mp3-in-wave.wav", v1, 44100, smJointStereo, 128, 2},
      {"vbr-stereo-44k-xing.mp3", v1, 44100, smJointStereo, 0, 3},
  };
  for (const TCase& c : cases) {
    TKoMpegInfo info;
    ASSERT_TRUE(ReadMpegFileInfo(Fixture(c.File), info)) << c.File;
    EXPECT_EQ(info.Version, c.Version) << c.File;
    EXPECT_EQ(info.Layer, 3) << c.File;
    EXPECT_EQ(info.SampleRate, c.SampleRate) << c.File;
    EXPECT_EQ(info.PlayBackRate, c.SampleRate) << c.File;
    EXPECT_EQ(info.Mode, c.Mode) << c.File;
    if (c.BitRate != 0) EXPECT_EQ(info.BitRate, c.BitRate) << c.File;
    else EXPECT_TRUE(info.BitRate > 32 && info.BitRate < 320) << c.File << ": " << info.BitRate;
    // MPEG-1 frames hold 1152 samples and MPEG-2 LSF frames 576, so both 44.1 kHz v1 and 22.05 kHz
    // v2 give about 26.12 ms per frame.
    EXPECT_NEAR(info.FrameDuration, (c.Version == v1 ? 1152.0 : 576.0) * 1000 / c.SampleRate, 1e-9) << c.File;
    // The encoder adds up to a few frames of delay and padding.
    EXPECT_NEAR(info.Time, c.Seconds * 1000, 100) << c.File;
  }
}

TEST(KoMPEGProbeTest, CarriesTheId3v1TagAndItsFields) {
  for (const char* file : {"id3v1.mp3", "id3v2-id3v1.mp3"}) {
    TKoMpegInfo info;
    ASSERT_TRUE(ReadMpegFileInfo(Fixture(file), info)) << file;
    const std::string bytes = ReadFileBytes(Fixture(file));
    // An ID3v1 tag is the last KoID3TagSize bytes of the file, and the record must carry exactly
    // those bytes.
    const std::string tail = bytes.substr(bytes.size() - KoID3TagSize);
    EXPECT_EQ(std::string(info.ID3Tag.begin(), info.ID3Tag.end()), tail) << file;

    auto text = [&](std::size_t at, std::size_t width) {
      const std::string field(info.ID3Tag.begin() + static_cast<std::ptrdiff_t>(at),
                              info.ID3Tag.begin() + static_cast<std::ptrdiff_t>(at + width));
      return field.substr(0, field.find('\0'));
    };
    EXPECT_EQ(text(0, 3), "TAG");
    EXPECT_EQ(text(3, 30), "Fixture Title");
    EXPECT_EQ(text(33, 30), "Fixture Artist");
    EXPECT_EQ(text(63, 30), "Fixture Album");
    EXPECT_EQ(text(93, 4), "2001");
    EXPECT_EQ(text(97, 28), "Fixture comment");
    // A zero at byte 125 followed by a track byte at 126 is the ID3v1.1 layout, where the comment
    // shrinks to 28 bytes.
    EXPECT_EQ(info.ID3Tag[125], 0);
    EXPECT_EQ(info.ID3Tag[126], 7);
    EXPECT_EQ(GenreName(info.ID3Tag[127]), "Rock");
  }
  TKoMpegInfo untagged;
  ASSERT_TRUE(ReadMpegFileInfo(Fixture("cbr-stereo-44k.mp3"), untagged));
  // A file without a tag leaves the whole tag array zeroed.
  EXPECT_EQ(untagged.ID3Tag, TKoID3Tag{});
}

// ---- The stream object ----------------------------------------------------------------

TEST(KoMpegTest, FileNameBringsTheInformationAndOneChange) {
  TKoMpeg mpeg;
  std::int32_t changes = 0;
  mpeg.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &mpeg);
    // The name is already stored when OnChange runs, so listeners can read the new state.
    EXPECT_EQ(mpeg.FileName(), Fixture("cbr-stereo-44k.mp3")) << "the name is known when the change is told";
    ++changes;
  };
  ASSERT_TRUE(mpeg.IsEmpty());
  EXPECT_EQ(mpeg.Version(), v1);
  EXPECT_EQ(mpeg.Frames(), 0);
  EXPECT_EQ(mpeg.Time(), 0);
  EXPECT_EQ(mpeg.FrameBytes(), 0);
  // An empty stream has no format; users must check for null before reading it.
  EXPECT_EQ(mpeg.PCMFormat(), nullptr);

  mpeg.SetFileName(Fixture("cbr-stereo-44k.mp3"));
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(mpeg.IsEmpty());
  TKoMpegInfo info;
  ASSERT_TRUE(ReadMpegFileInfo(Fixture("cbr-stereo-44k.mp3"), info));
  EXPECT_EQ(mpeg.Version(), info.Version);
  EXPECT_EQ(mpeg.Layer(), info.Layer);
  EXPECT_EQ(mpeg.Mode(), info.Mode);
  EXPECT_EQ(mpeg.BitRate(), info.BitRate);
  EXPECT_EQ(mpeg.SampleRate(), info.SampleRate);
  EXPECT_EQ(mpeg.PlayBackRate(), info.PlayBackRate);
  EXPECT_EQ(mpeg.Frames(), info.Frames);
  EXPECT_EQ(mpeg.Time(), info.Time);
  // 1152 samples per frame × 2 channels × 2 bytes per sample = 4608 bytes of 16-bit PCM.
  EXPECT_EQ(mpeg.FrameBytes(), 1152 * 4);
  const WAVEFORMATEX* format = mpeg.PCMFormat();
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(format->nChannels, 2);
  EXPECT_EQ(format->wBitsPerSample, 16);
  EXPECT_EQ(format->nSamplesPerSec, 44100u);

  mpeg.SetFileName("");
  EXPECT_TRUE(mpeg.IsEmpty());
  EXPECT_EQ(mpeg.FileName(), "");
  EXPECT_EQ(mpeg.Time(), 0);
}

TEST(KoMpegTest, BadFilesRaiseTheModulesTextAndLeaveNoStream) {
  TempDir dir;
  struct TCase {
    std::string Name;
    const char* Message;
  };
  const TCase cases[] = {
      {Fixture("not-mpeg.mp3"), "The file holds no MPEG audio"},
      {Fixture("empty.mp3"), "The file holds no MPEG audio"},
      {Fixture("pcm16-stereo.wav"), "The file holds no MPEG audio"},
      {dir.File("missing.mp3"), "The file cannot be opened"},
      {dir.Path().string(), "The file cannot be opened"},
  };
  TKoMpeg mpeg;
  for (const TCase& c : cases) {
    // Each case starts from an open, valid stream, so a failed SetFileName must also close and
    // forget the previous file.
    mpeg.SetFileName(Fixture("cbr-mono-44k-noxing.mp3"));
    mpeg.OpenFile();
    EXPECT_EQ(ErrorOf([&] { mpeg.SetFileName(c.Name); }), c.Message) << c.Name;
    EXPECT_TRUE(mpeg.IsEmpty()) << c.Name;
    EXPECT_FALSE(mpeg.IsFileOpen()) << c.Name;
    EXPECT_EQ(mpeg.FileName(), "") << c.Name;
    // A stream left empty returns 0 without touching the buffer, so a null pointer is accepted
    // here.
    EXPECT_EQ(mpeg.ReadData(nullptr, 100), 0) << c.Name;
  }
  // Refused values keep what was stored.
  EXPECT_EQ(ErrorOf([&] { mpeg.SetTrailingHeader(-1); }), "Invalid parameter");
  EXPECT_EQ(mpeg.TrailingHeader(), 0);
  // A position needs a stream.
  EXPECT_EQ(ErrorOf([&] { mpeg.SetPosition(12); }), "12: No MPEG file is set");
}

TEST(KoMpegTest, LongAndNonAsciiNamesAreKeptWhole) {
  TempDir dir;
  std::filesystem::path folder = dir.Path();
  // Three 100-character folders push the full path past 300 bytes, and the file name adds
  // multi-byte UTF-8 characters.
  for (int i = 0; i < 3; ++i) folder /= std::string(100, static_cast<char>('a' + i));
  std::filesystem::create_directories(folder);
  const std::string name = (folder / "Ünïcødé – Tëst ♫.mp3").string();
  ASSERT_GT(name.size(), 300u);
  WriteFileBytes(name, ReadFileBytes(Fixture("mpeg2-mono-22k.mp3")));

  EXPECT_TRUE(IsMpegFile(name));
  TKoMpegInfo info;
  EXPECT_TRUE(ReadMpegFileInfo(name, info));
  TChain chain;
  chain.Source.SetFileName(name);
  EXPECT_EQ(chain.Source.FileName(), name);
  const std::string reference = ReferencePcm(Fixture("mpeg2-mono-22k.mp3"));
  ExpectSamePcm(chain.PlayAll(), reference, chain.Mpeg().FrameBytes(), name);
}

TEST(KoMpegTest, TrailingHeaderShortensTheStream) {
  TKoMpeg mpeg;
  std::int32_t changes = 0;
  mpeg.OnChange = [&](TObject*) { ++changes; };
  mpeg.SetFileName(Fixture("cbr-stereo-44k.mp3"));
  const std::int32_t frames = mpeg.Frames();
  mpeg.SetTrailingHeader(4180); // ten frames of 418 bytes
  EXPECT_EQ(mpeg.TrailingHeader(), 4180);
  // One change comes from the file name and one from the header; the second identical value below
  // adds none.
  EXPECT_EQ(changes, 2);
  // Allows one frame either way, because the frame count is estimated from bytes rather than
  // counted.
  EXPECT_NEAR(mpeg.Frames(), frames - 10, 1);
  mpeg.SetTrailingHeader(4180);
  EXPECT_EQ(changes, 2) << "an unchanged value does nothing";

  EXPECT_FALSE(mpeg.Exactposition());
  mpeg.SetExactposition(true);
  EXPECT_TRUE(mpeg.Exactposition());
}

TEST(KoMpegTest, ChannelModeSetsTheOutputChannels) {
  struct TCase {
    const char* File;
    TChannelMode Mode;
    WORD Channels;
    double Tone; // Hz of the mono output, 0 when not checked
  };
  const TCase cases[] = {
      {"cbr-stereo-44k.mp3", cmBoth, 2, 0},         {"cbr-stereo-44k.mp3", cmLeft, 1, 440},
      {"cbr-stereo-44k.mp3", cmRight, 1, 660},      {"cbr-stereo-44k.mp3", cmDownMix, 1, 0},
      {"cbr-mono-44k-noxing.mp3", cmBoth, 1, 1000}, {"cbr-mono-44k-noxing.mp3", cmLeft, 1, 1000},
      {"mpeg2-stereo-22k-vbr.mp3", cmRight, 1, 700},
  };
  for (const TCase& c : cases) {
    // ChannelModeNames is indexed by the mode value, giving readable trace lines.
    SCOPED_TRACE(std::string(c.File) + " mode " + ChannelModeNames[c.Mode]);
    TChain chain;
    chain.Source.SetChannelMode(c.Mode);
    chain.Source.SetFileName(Fixture(c.File));
    EXPECT_EQ(chain.Source.ChannelMode(), c.Mode);
    ASSERT_NE(chain.Sink.PWaveFormat(), nullptr);
    EXPECT_EQ(chain.Sink.PWaveFormat()->nChannels, c.Channels);
    const std::int32_t samplesPerFrame = chain.Source.Version() == v1 ? 1152 : 576;
    // For example, MPEG-2 with the right channel only gives 576 samples × 2 bytes × 1 channel =
    // 1152 bytes per frame.
    EXPECT_EQ(chain.Mpeg().FrameBytes(), samplesPerFrame * 2 * c.Channels);
    const std::string pcm = chain.PlayAll();
    ExpectSamePcm(pcm, ReferencePcm(Fixture(c.File), c.Mode), chain.Mpeg().FrameBytes(), c.File);
    if (c.Tone > 0) {
      // The stereo fixture carries different tones on the left (440 Hz) and right (660 Hz), so the
      // pitch shows which channel was taken; 15 Hz allows for counting error.
      EXPECT_NEAR(ToneFrequency(pcm, chain.Source.SampleRate()), c.Tone, 15);
    }
  }
}

TEST(KoMpegTest, ChannelModeChangeReachesTheChainAndIsRefusedWhileOpen) {
  TChain chain;
  std::int32_t changes = 0;
  chain.Source.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &chain.Source);
    ++changes;
  };
  chain.Source.SetFileName(Fixture("cbr-stereo-44k.mp3"));
  ASSERT_EQ(chain.Sink.PWaveFormat()->nChannels, 2);
  chain.Source.SetChannelMode(cmLeft);
  // Changing the mode re-announces the format down the chain, and the sink's format must follow
  // without a new file name.
  EXPECT_EQ(chain.Sink.PWaveFormat()->nChannels, 1) << "the chain must hear of the new format";
  EXPECT_EQ(changes, 2);
  chain.Source.SetChannelMode(cmLeft);
  EXPECT_EQ(changes, 2);

  chain.Start();
  // Once started, the mode is locked: the set throws and the previous mode stays.
  EXPECT_EQ(ErrorOf([&] { chain.Source.SetChannelMode(cmBoth); }), LoadResStr(60));
  EXPECT_EQ(chain.Source.ChannelMode(), cmLeft);
  chain.Stop();
  chain.Source.SetChannelMode(cmBoth);
  EXPECT_EQ(chain.Sink.PWaveFormat()->nChannels, 2);
}

// ---- Playing through the chain ---------------------------------------------------------

TEST(KoMPEGFileTest, DeliversTheModulesPcmWholeAndTimeMatchesIt) {
  const char* files[] = {"cbr-stereo-44k.mp3",        "cbr-mono-44k-noxing.mp3", "vbr-stereo-44k-xing.mp3",
                         "vbr-stereo-44k-noxing.mp3", "mpeg2-mono-22k.mp3",      "mpeg2-stereo-22k-vbr.mp3",
                         "id3v2-id3v1.mp3",           "mp3-in-wave.wav",         "truncated.mp3"};
  for (const char* file : files) {
    const std::string reference = ReferencePcm(Fixture(file));
    // Buffer sizes that do not divide the frame size check that frames split across buffers are
    // joined without loss.
    for (std::int32_t bufferSize : {4096, 1000, 65536}) {
      SCOPED_TRACE(std::string(file) + " in buffers of " + std::to_string(bufferSize));
      TChain chain(bufferSize);
      chain.Source.SetFileName(Fixture(file));
      const std::string pcm = chain.PlayAll();
      ExpectSamePcm(pcm, reference, chain.Mpeg().FrameBytes(), file);
      EXPECT_EQ(static_cast<std::int64_t>(pcm.size()),
                std::int64_t(chain.Mpeg().Frames()) * chain.Mpeg().FrameBytes());
      // Milliseconds of PCM delivered, from bytes divided by the format's bytes per second; the
      // source's Time must lie within one frame of it.
      const double ms = pcm.size() * 1000.0 / chain.Sink.PWaveFormat()->nAvgBytesPerSec;
      EXPECT_LE(std::abs(chain.Source.Time() - ms), chain.Mpeg().Info().FrameDuration);
    }
  }
}

TEST(KoMPEGFileTest, PlaysFromThePositionSetBeforeOrDuringPlay) {
  const std::string file = Fixture("vbr-stereo-44k-xing.mp3");
  const std::string reference = ReferencePcm(file);
  TChain probe;
  probe.Source.SetFileName(file);
  const std::int32_t frames = probe.Source.Frames();
  const std::int32_t frameBytes = probe.Mpeg().FrameBytes();
  ASSERT_GT(frames, 40);

  // Positions at and past the last frame clamp the expected PCM to empty, so playback must end
  // without data.
  for (std::int32_t frame : {0, 1, 2, 3, 17, frames / 2, frames - 1, frames, frames + 10}) {
    const std::size_t from = std::min<std::size_t>(reference.size(), std::size_t(frame) * frameBytes);
    const std::string expected = reference.substr(from);
    {
      SCOPED_TRACE("set before play: frame " + std::to_string(frame));
      TChain chain;
      chain.Source.SetFileName(file);
      chain.Mpeg().SetPosition(frame);
      ExpectSamePcm(chain.PlayAll(), expected, frameBytes, file);
    }
    {
      SCOPED_TRACE("set during play: frame " + std::to_string(frame));
      TChain chain;
      chain.Source.SetFileName(file);
      chain.Start();
      // Three buffers are pulled first, so the jump happens mid-stream and the decoder must
      // discard its state.
      const TPullResult head = chain.Sink.Pull(3);
      ExpectSamePcm(head.Pcm, reference.substr(0, head.Pcm.size()), frameBytes, "before the jump");
      chain.Mpeg().SetPosition(frame);
      // A position past the end is clamped to the frame count.
      EXPECT_EQ(chain.Mpeg().Position(), std::min(frame, frames));
      const TPullResult rest = chain.Sink.Pull(AllBuffers);
      EXPECT_TRUE(rest.Ended);
      ExpectSamePcm(rest.Pcm, expected, frameBytes, "after the jump");
      chain.Stop();
    }
  }
}

TEST(KoMPEGFileTest, EveryStartPlaysFromTheFrameTheFileOpenedAt) {
  const std::string file = Fixture("mpeg2-mono-22k.mp3");
  const std::string reference = ReferencePcm(file);
  TChain chain;
  chain.Source.SetFileName(file);
  chain.Mpeg().SetPosition(5);
  const std::int32_t frameBytes = chain.Mpeg().FrameBytes();
  chain.Start();
  // After 4 buffers the sink stops and restarts; playback must go back to frame 5, where the
  // stream was positioned when opened, not continue from where it stopped.
  chain.Sink.Pull(4);
  chain.Sink.Stopped();
  chain.Sink.Started();
  ExpectSamePcm(chain.Sink.Pull(AllBuffers).Pcm, reference.substr(std::size_t(5) * frameBytes), frameBytes,
                "after a restart");
  chain.Stop();
}

TEST(KoMPEGFileTest, LoopsAsTheDeviceAsks) {
  const std::string file = Fixture("mpeg2-mono-22k.mp3");
  const std::string reference = ReferencePcm(file);
  // The +1 rounds up, so this many 4096-byte buffers always covers at least one whole play.
  const std::int32_t buffersPerPlay = static_cast<std::int32_t>(reference.size() / 4096) + 1;
  struct TCase {
    TLoopSetting Loop;
    std::int32_t Plays; // whole plays before the end; without an end, plays' worth of buffers pulled
    bool Ends;
  };
  const TCase cases[] = {
      {{false, 0}, 1, true}, {{true, 1}, 2, true}, {{true, 2}, 3, true}, {{true, 0}, 5, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("loop count " + std::to_string(c.Loop.LoopCount) + (c.Loop.Looping ? " looping" : ""));
    TChain chain;
    chain.Source.SetFileName(file);
    chain.Start();
    const TPullResult r = chain.Sink.Pull(c.Ends ? AllBuffers : buffersPerPlay * c.Plays, c.Loop);
    chain.Stop();
    EXPECT_EQ(r.Ended, c.Ends);
    std::string expected;
    while (expected.size() < r.Pcm.size() + reference.size()) expected += reference;
    if (c.Ends) expected.resize(reference.size() * std::size_t(c.Plays));
    else expected.resize(r.Pcm.size());
    ExpectSamePcm(r.Pcm, expected, chain.Mpeg().FrameBytes(), "looped play");
    // One marker in each buffer where the file wrapped around.
    const auto wraps = static_cast<std::int32_t>(c.Ends ? c.Plays - 1 : r.Pcm.size() / reference.size());
    EXPECT_EQ(r.LoopMarkers, wraps);
    if (!c.Ends) {
      EXPECT_GE(wraps, c.Plays - 1);
    }
  }
}

TEST(KoMPEGFileTest, DisabledOrUnstartedSourceDeliversEndlessSilence) {
  const std::string file = Fixture("mpeg2-mono-22k.mp3");
  const std::int32_t buffers = static_cast<std::int32_t>(ReferencePcm(file).size() / 4096) * 2;
  for (const bool start : {true, false}) {
    SCOPED_TRACE(start ? "disabled" : "not started");
    TChain chain;
    chain.Source.SetFileName(file);
    // Each case makes only one of the two conditions fail: started but disabled, or enabled but
    // never started.
    chain.Source.SetEnabled(!start);
    chain.Sink.Opened();
    if (start) chain.Sink.Started();
    const TPullResult r = chain.Sink.Pull(buffers);
    EXPECT_FALSE(r.Ended);
    // Silence keeps the full buffer size and the stream never ends, so the device keeps running.
    EXPECT_EQ(r.Pcm, std::string(std::size_t(buffers) * 4096, '\0'));
    chain.Stop();
  }
}

TEST(KoMPEGFileTest, EmptySourceEndsAtOnce) {
  // An empty stream ends when enabled, and even when disabled.
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    TChain chain;
    chain.Source.SetEnabled(enabled);
    chain.Start();
    const TPullResult r = chain.Sink.Pull(10);
    EXPECT_TRUE(r.Ended);
    // An empty stream ends on its first buffer and puts no PCM in it, whether enabled or not.
    EXPECT_EQ(r.Buffers, 1);
    EXPECT_TRUE(r.Pcm.empty());
    chain.Stop();
  }
}

TEST(KoMPEGFileTest, AssignCopiesTheStreamAndClearsSafely) {
  TKoMPEGFile source(nullptr);
  source.SetTrailingHeader(418);
  source.SetFileName(Fixture("cbr-stereo-44k.mp3"));
  source.SetChannelMode(cmRight);
  source.Mpeg()->SetPosition(9);

  TChain copy;
  // Assign copies the file, trailing header, channel mode and position, and must announce the new
  // single-channel format to the copy's sink.
  copy.Source.Assign(&source);
  EXPECT_EQ(copy.Source.FileName(), source.FileName());
  EXPECT_EQ(copy.Source.TrailingHeader(), 418);
  EXPECT_EQ(copy.Source.ChannelMode(), cmRight);
  EXPECT_EQ(copy.Mpeg().Position(), 9);
  EXPECT_EQ(copy.Sink.PWaveFormat()->nChannels, 1);
  const std::string reference = ReferencePcm(Fixture("cbr-stereo-44k.mp3"), cmRight);
  const std::int32_t frameBytes = copy.Mpeg().FrameBytes();
  const std::string played = copy.PlayAll();
  // The comparison is limited to the length played, so only the start and content are checked, not
  // where the copy ends.
  ExpectSamePcm(played, reference.substr(std::size_t(9) * frameBytes, played.size()), frameBytes, "copy");
  EXPECT_EQ(copy.Source.Frames(), source.Frames());

  // From an empty stream: cleared, without a failure over the missing position.
  TKoMPEGFile empty(nullptr);
  copy.Source.Assign(&empty);
  EXPECT_TRUE(copy.Mpeg().IsEmpty());
  EXPECT_EQ(copy.Source.FileName(), "");

  std::int32_t changes = 0;
  copy.Source.OnChange = [&](TObject*) { ++changes; };
  copy.Source.SetFileName(Fixture("cbr-mono-44k-noxing.mp3"));
  copy.Source.Assign(nullptr);
  // One change from the file name and one from the clear that Assign(nullptr) does.
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(copy.Mpeg().IsEmpty());

  TKoBevel bevel;
  // An object of an unrelated class cannot be assigned to either the source or its stream.
  EXPECT_THROW(copy.Source.Assign(&bevel), EAssignError);
  EXPECT_THROW(copy.Mpeg().Assign(&bevel), EAssignError);
}

TEST(KoMPEGFileTest, ClearLeavesTheStreamClosedSoItOpensAgain) {
  TKoMpeg mpeg;
  mpeg.SetFileName(Fixture("mpeg2-mono-22k.mp3"));
  mpeg.OpenFile();
  ASSERT_TRUE(mpeg.IsFileOpen());
  mpeg.Clear();
  // Clear must close the decoder handle too; otherwise the next OpenFile would find the stream
  // still open and the reads would fail.
  EXPECT_FALSE(mpeg.IsFileOpen());
  mpeg.SetFileName(Fixture("mpeg2-mono-22k.mp3"));
  mpeg.OpenFile();
  std::vector<char> buffer(4096);
  EXPECT_EQ(mpeg.ReadData(buffer.data(), 4096), 4096);
}

TEST(KoMPEGFileTest, SeekingPastTheEndReturnsAtTheEnd) {
  TKoMpeg mpeg;
  mpeg.SetFileName(Fixture("truncated.mp3"));
  mpeg.OpenFile();
  mpeg.SetPosition(mpeg.Frames() + 1000);
  EXPECT_TRUE(mpeg.IsDone());
  std::vector<char> buffer(4096);
  // Once the position is past the end, the stream is done and reads return zero bytes instead of
  // failing.
  EXPECT_EQ(mpeg.ReadData(buffer.data(), 4096), 0);
}

TEST(KoMPEGFileTest, PublishesTheStreamsProperties) {
  TKoMPEGFile source(nullptr);
  for (const char* name : {"OnChange", "Output", "Enabled", "FileName", "TrailingHeader", "Version", "Layer",
                           "Mode", "BitRate", "SampleRate", "PlayBackRate", "Frames", "Time", "ChannelMode",
                           "Exactposition"})
    EXPECT_NE(GetPropInfo(source, name), nullptr) << name;
  EXPECT_EQ(GetPropInfo(source, "Input"), nullptr);
  // An ordinal default of 1 makes Enabled true by default, so the streamed value is written only
  // when it is false.
  EXPECT_EQ(GetPropInfo(source, "Enabled")->OrdDefault.value_or(-1), 1);

  GetPropInfo(source, "FileName")->SetStr(source, Fixture("cbr-mono-44k-noxing.mp3"));
  GetPropInfo(source, "ChannelMode")->SetOrd(source, cmLeft);
  EXPECT_EQ(source.ChannelMode(), cmLeft);
  const std::int64_t frames = GetPropInfo(source, "Frames")->GetOrd(source);
  GetPropInfo(source, "Frames")->SetOrd(source, 3);
  // Frames only shows the stream's count; setting it through the property is accepted and ignored.
  EXPECT_EQ(GetPropInfo(source, "Frames")->GetOrd(source), frames) << "a view's setter does nothing";
  // The mono fixture reports single channel whatever channel mode is chosen.
  EXPECT_EQ(GetPropInfo(source, "Mode")->GetOrd(source), smSingleChannel);
}

// ---- Without the module ----------------------------------------------------------------------

// Run in a fresh process, where the module has not been loaded yet; exits
// with 0 when everything held.
[[noreturn]] void ProbeWithBrokenModule(const std::string& folder, const std::string& boxText) {
  std::int32_t boxes = 0;
  std::string shown;
  // Boxes are counted so that the repeated failed loads below show that the user is warned once,
  // not on every probe.
  SetMessageBoxHandler([&](const std::string& text, const std::string&) {
    ++boxes;
    shown = text;
  });
  SetMpegLibraryFolder(folder);
  bool ok = true;
  auto expect = [&](bool condition, const char* what) {
    if (!condition) std::fprintf(stderr, "failed: %s\n", what);
    ok = ok && condition;
  };
  TKoMpegInfo info;
  // Three rounds show that the probes keep answering false after the first failed load, instead of
  // throwing.
  for (int i = 0; i < 3; ++i) {
    expect(!IsMpegFile(Fixture("cbr-stereo-44k.mp3")), "IsMpegFile answers False");
    expect(!ReadMpegFileInfo(Fixture("cbr-stereo-44k.mp3"), info), "ReadMpegFileInfo answers False");
  }
  expect(!LoadMpegLibrary(), "LoadMpegLibrary fails");
  expect(ErrorOf([] { TKoMPEGFile source(nullptr); }) == "Unable to load KoMPEG32.DLL", "the source refuses");
  expect(boxes == 1, "one message box");
  expect(shown == boxText, "the box's text");
  // The module found later is used.
  SetMpegLibraryFolder("");
  expect(IsMpegFile(Fixture("cbr-stereo-44k.mp3")), "a later load succeeds");
  expect(boxes == 1, "no box once loaded");
  // In a death-test child, the exit code is the only result the parent sees, so every check is
  // folded into it.
  std::exit(ok ? 0 : 1);
}

TEST(KoMPEGLoadDeathTest, MissingModuleShowsOneBoxAndProbesFailCleanly) {
  // The threadsafe style re-runs the test binary for each child, so the module starts unloaded
  // there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  // The folder holds a file but none with the module's name, so the load finds nothing.
  WriteFileBytes(dir.File("unrelated.so"), "not a library");
  EXPECT_EXIT(ProbeWithBrokenModule(dir.Path().string(), "Unable to load KoMPEG32.DLL"),
              testing::ExitedWithCode(0), "");
  // A file of the module's name that is no library counts as missing.
  WriteFileBytes(dir.File(KoMpegLibraryName), "not a library");
  EXPECT_EXIT(ProbeWithBrokenModule(dir.Path().string(), "Unable to load KoMPEG32.DLL"),
              testing::ExitedWithCode(0), "");
}

TEST(KoMPEGLoadDeathTest, LibraryWithoutTheEntryPointsIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Any small system library stands in for a module without mpeg_Version.
  void* stand_in = dlopen("libutil.so.1", RTLD_LAZY | RTLD_LOCAL);
  link_map* map = nullptr;
  // dlinfo gives the link map, whose l_name is the path of the file actually loaded.
  if (stand_in == nullptr || dlinfo(stand_in, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
    GTEST_SKIP() << "no stand-in library";
  TempDir dir;
  // The library's bytes are copied under the module's file name, so the load succeeds but the
  // version entry point is not found.
  WriteFileBytes(dir.File(KoMpegLibraryName), ReadFileBytes(map->l_name));
  dlclose(stand_in);
  // A library that loads but lacks the entry points gets its own message, different from a missing
  // module.
  EXPECT_EXIT(ProbeWithBrokenModule(dir.Path().string(), "Invalid Mpeg Decoder DLL version"),
              testing::ExitedWithCode(0), "");
}

} // namespace
