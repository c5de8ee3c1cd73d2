// The wave object and the wave file component. What a source delivers must
// be the data stored in the file, frame for frame, whatever the buffer size,
// play range, cuts, position and time format; what a sink records must read
// back as what passed through it.

#include "audio/KoWave.h"

#include "PcmTestChain.h"
#include "support/WaveFixture.h"
#include "audio/KoCutLst.h"
#include "audio/KoRIFF.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/Streams.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using pcmtest::FrameIndex;
using pcmtest::IndexFrames;
using pcmtest::Pcm;
using pcmtest::PullAll;
using pcmtest::PullOne;
using pcmtest::TBytes;
using pcmtest::TGuardedBuffer;
using pcmtest::TTestSource;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

using testsupport::Fixture;

// Returns only the data chunk of the fixture: the bytes that the source tests compare their output
// against.
TBytes FixtureData(const std::string& name) { return wavefixture::LoadWave(name).Data; }

// The message of the EKoWaveError that fn raises, or a note that it raised none.
std::string ErrorOf(const std::function<void()>& fn) {
  // Only EKoWaveError is caught; any other exception propagates and fails the test outright.
  try {
    fn();
  } catch (const EKoWaveError& e) {
    return e.Message();
  }
  return "<no EKoWaveError>";
}

// Writes a PCM wave of frames made by IndexFrames, through the RIFF writer alone.
std::string WriteIndexWave(const TempDir& dir, const std::string& name, int bits, int channels,
                           std::int64_t frames, DWORD rate = 11025) {
  const std::string path = dir.File(name);
  const WAVEFORMATEX format = Pcm(bits, channels, rate);
  // IndexFrames makes each frame carry its own index, so played data can be decoded back into the
  // frame numbers it came from.
  const TBytes data = IndexFrames(bits, channels, frames);
  PKoWaveFileInfo record = nullptr;
  // The record goes through NewWaveRecord, CreateWaveFile, WriteWave and FreeWaveRecord in that
  // order. The path is returned only after the record is freed, and callers read the file only
  // after that.
  EXPECT_EQ(KoWaveIO::NewWaveRecord(record, &format, sizeof format), kWaveNoError);
  EXPECT_EQ(KoWaveIO::CreateWaveFile(record, path), kWaveNoError);
  // WriteWave reports the number of bytes it wrote, which is expected to be the whole buffer.
  EXPECT_EQ(KoWaveIO::WriteWave(record, data.data(), static_cast<std::int32_t>(data.size())),
            static_cast<std::int32_t>(data.size()));
  EXPECT_EQ(KoWaveIO::FreeWaveRecord(record), kWaveNoError);
  return path;
}

// The frame indices carried by 16-bit stereo data.
std::vector<std::int64_t> Indices(const TBytes& data) {
  std::vector<std::int64_t> out;
  // Four bytes per 16-bit stereo frame; a trailing partial frame is ignored.
  for (std::size_t at = 0; at + 4 <= data.size(); at += 4) out.push_back(FrameIndex(data, at, 16, 2));
  return out;
}

// A half-open run of frame indices.
struct TStretch {
  std::int64_t From;
  std::int64_t To; // exclusive
};

// Lists every index of each stretch in order; for example, {{0, 2}, {5, 7}} gives 0, 1, 5, 6.
std::vector<std::int64_t> Expand(const std::vector<TStretch>& stretches) {
  std::vector<std::int64_t> out;
  for (const TStretch& s : stretches)
    for (std::int64_t i = s.From; i < s.To; ++i) out.push_back(i);
  return out;
}

// Opens and starts a source, pulls it dry and closes it.
TBytes Play(TKoWaveFile& source, int bufferSize) {
  // Drives the component in the order Opened, Started, pull, Closed.
  source.Opened();
  source.Started();
  TBytes out = PullAll(source, bufferSize);
  source.Closed();
  return out;
}

// Reads a wave through a fresh wave object.
TBytes ReadBack(const std::string& path) {
  TKoWave wave;
  wave.SetFileName(path);
  wave.OpenFile();
  TBytes out;
  std::vector<std::uint8_t> buffer(5000);
  // Read returns a positive count while data remains and -1 once the range is done, so the loop
  // stops at the first non-positive answer.
  for (std::int32_t got; (got = wave.Read(buffer.data(), 5000)) > 0;)
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
  return out;
}

// Each test gets its own temporary directory for the files it writes.
class KoWaveTest : public ::testing::Test {
protected:
  TempDir FDir;
};

// ---- Playing ---------------------------------------------------------------------------

TEST_F(KoWaveTest, SourceDeliversTheStoredDataWhateverTheBufferSize) {
  for (const char* name : {"pcm16-stereo.wav", "pcm8-mono.wav"}) {
    const TBytes expected = FixtureData(name);
    ASSERT_FALSE(expected.empty()) << name;
    // Sizes 1 and 3 split 4-byte frames midway, and 1 << 20 holds more than the whole fixture.
    for (const int bufferSize : {1, 3, 1000, 4096, 1 << 20}) {
      SCOPED_TRACE(std::string(name) + " in buffers of " + std::to_string(bufferSize));
      TKoWaveFile source(nullptr);
      source.Wave()->SetFileName(Fixture(name));
      EXPECT_EQ(Play(source, bufferSize), expected);
    }
  }
}

TEST_F(KoWaveTest, PlayRangeMinusCutsPlaysBackToBack) {
  struct Case {
    const char* what;
    std::int32_t start;
    std::int32_t end;
    std::vector<TStretch> cuts; // position, position + length
    std::vector<TStretch> played;
  };
  // Start, end and cuts are frames of the stored data; cut frames are left out and the rest plays
  // back to back. A start inside a cut moves to the cut's end (100 inside 50..150 plays from 150),
  // and a cut past the end trims only what lies in range.
  const std::vector<Case> cases = {
      {"whole", 0, 1000, {}, {{0, 1000}}},
      {"range", 100, 900, {}, {{100, 900}}},
      {"cut in the middle", 0, 1000, {{400, 500}}, {{0, 400}, {500, 1000}}},
      {"two cuts", 0, 1000, {{100, 150}, {600, 700}}, {{0, 100}, {150, 600}, {700, 1000}}},
      {"start inside a cut", 100, 900, {{50, 150}}, {{150, 900}}},
      {"cut before the range", 200, 1000, {{0, 100}}, {{200, 1000}}},
      {"cut over the end", 0, 1000, {{900, 1100}}, {{0, 900}}},
      {"everything cut", 0, 1000, {{0, 1000}}, {}},
      {"empty range", 500, 500, {}, {}},
  };
  const std::string path = WriteIndexWave(FDir, "index.wav", 16, 2, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKoCutList cuts;
    for (const TStretch& cut : c.cuts)
      ASSERT_TRUE(cuts.AddCut({.Position = static_cast<std::int32_t>(cut.From),
                               .Length = static_cast<std::int32_t>(cut.To - cut.From)}));
    TKoWaveFile source(nullptr);
    TKoWave& wave = *source.Wave();
    wave.SetFileName(path);
    wave.SetCutList(&cuts);
    wave.SetPlayEnd(c.end);
    wave.SetPlayStart(c.start);
    const std::vector<std::int64_t> expected = Expand(c.played);
    // PlayLength counts the frames still played after cuts; for two cuts that is 1000 - 50 - 100 =
    // 850.
    EXPECT_EQ(wave.PlayLength(), static_cast<std::int32_t>(expected.size()));
    // 333 bytes is not a multiple of the 4-byte frame, so buffer edges fall inside frames.
    EXPECT_EQ(Indices(Play(source, 333)), expected);
  }
}

// Position counts frames of the played stream, not of the file. With 100 frames cut at 400,
// position 400 is file frame 500 and 899 is file frame 999. Positions of 900 and beyond are the
// end, and negative ones start at the beginning.
TEST_F(KoWaveTest, PositionsCountThePlayedStream) {
  struct Case {
    std::int32_t position;
    std::vector<TStretch> played;
  };
  // 1000 frames with frames 400..499 cut: 900 frames play.
  const std::vector<Case> cases = {
      {0, {{0, 400}, {500, 1000}}},
      {399, {{399, 400}, {500, 1000}}},
      {400, {{500, 1000}}}, // the cut is skipped
      {899, {{999, 1000}}},
      {900, {}},  // the very end
      {5000, {}}, // bounded to the end
      {-5, {{0, 400}, {500, 1000}}},
  };
  const std::string path = WriteIndexWave(FDir, "index.wav", 16, 2, 1000);
  TKoCutList cuts;
  cuts.AddCut({.Position = 400, .Length = 100});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    TKoWaveFile source(nullptr);
    source.Wave()->SetFileName(path);
    source.Wave()->SetCutList(&cuts);
    source.Wave()->SetPosition(c.position);
    EXPECT_EQ(Indices(Play(source, 1024)), Expand(c.played));
  }

  // Seeking an open wave, and the position after reading across the cut.
  TKoWave wave;
  wave.SetFileName(path);
  wave.SetCutList(&cuts);
  wave.OpenFile();
  // Reading four frames from 398 crosses the cut: two frames before it and two after.
  wave.SetPosition(398);
  TBytes four(16);
  ASSERT_EQ(wave.Read(four.data(), 16), 16);
  EXPECT_EQ(Indices(four), (std::vector<std::int64_t>{398, 399, 500, 501}));
  // The position advances by the four frames played, to 402, not by the 104 file frames spanned.
  EXPECT_EQ(wave.Position(), 402);
  EXPECT_NO_THROW(wave.SetPosition(900));
  EXPECT_EQ(wave.Position(), 900);
  // At position 900 nothing is left in range, so the next Read returns -1.
  EXPECT_EQ(wave.RangeBytesLeft(), 0);
  EXPECT_EQ(wave.Read(four.data(), 16), -1);
}

// In tfByte, positions count bytes: 20000 / 4 = frame 5000 and 24000 / 4 = frame 6000. In
// tfMillisecond, 600 ms is exactly 6615 frames.
TEST_F(KoWaveTest, TimeFormatsConvertPositionsRangesAndSizes) {
  struct Case {
    TKoTimeFormats format;
    std::int32_t dataSize;
    std::int32_t position;
    std::int64_t firstFrame;
    std::int32_t playEnd;
    std::int64_t endFrame;
    std::int32_t playLength;
  };
  // One second: 11025 frames of 16-bit stereo, 44100 bytes.
  const std::vector<Case> cases = {
      {tfSample, 11025, 5000, 5000, 6000, 6000, 6000},
      {tfByte, 44100, 20000, 5000, 24000, 6000, 24000},
      // 500 ms is 5512.5 frames, rounded away from zero.
      {tfMillisecond, 1000, 500, 5513, 600, 6615, 600},
  };
  const std::string path = WriteIndexWave(FDir, "second.wav", 16, 2, 11025);
  for (const Case& c : cases) {
    SCOPED_TRACE(KoTimeFormatNames[c.format]);
    TKoWave wave;
    wave.SetTimeFormat(c.format);
    wave.SetFileName(path);
    // DataSize is given in the current time format: 11025 frames, 44100 bytes or 1000 ms of the
    // same data.
    EXPECT_EQ(wave.DataSize(), c.dataSize);
    // Before any range is set, PlayEnd equals DataSize.
    EXPECT_EQ(wave.PlayEnd(), c.dataSize);
    wave.OpenFile();
    wave.SetPosition(c.position);
    EXPECT_EQ(wave.Position(), c.position);
    TBytes frame(4);
    ASSERT_EQ(wave.Read(frame.data(), 4), 4);
    EXPECT_EQ(FrameIndex(frame, 0, 16, 2), c.firstFrame);
    // A new range while reading: what is left ends at the new end.
    wave.SetPlayEnd(c.playEnd);
    EXPECT_EQ(wave.PlayEnd(), c.playEnd);
    EXPECT_EQ(wave.PlayLength(), c.playLength);
    // One frame has been read, so the bytes left run from the frame after firstFrame up to
    // endFrame; for tfSample that is (6000 - 5000 - 1) × 4 = 3996.
    EXPECT_EQ(wave.RangeBytesLeft(), (c.endFrame - c.firstFrame - 1) * 4);
  }
}

TEST_F(KoWaveTest, LoopingSourceStartsTheRangeAgainWhileLoopsRemain) {
  struct Case {
    std::int32_t loopCount;
    int plays;
  };
  const std::string path = WriteIndexWave(FDir, "loop.wav", 16, 2, 100);
  const std::vector<std::int64_t> once = Expand({{10, 60}});
  // A loop count of 1 plays the range twice and 3 plays it four times. A count of 0 loops without
  // end and is stopped here after six restarts.
  for (const Case& c : std::vector<Case>{{1, 2}, {3, 4}, {0, 6}}) {
    SCOPED_TRACE(c.loopCount);
    TKoWaveFile source(nullptr);
    source.Wave()->SetFileName(path);
    source.Wave()->SetPlayStart(10);
    source.Wave()->SetPlayEnd(60);
    int loops = 0;
    source.OnLooping = [&](TObject* sender) {
      EXPECT_EQ(sender, &source);
      ++loops;
    };
    source.Opened();
    source.Started();
    // 48 bytes are 12 frames, so the 50-frame range ends partway through a buffer.
    TGuardedBuffer buffer(48);
    TKoBufferBlock& block = buffer.Block();
    // The loop fields live in the buffer block that the source fills; LoopsLeft starts at the full
    // count.
    block.Looping = -1;
    block.LoopCount = c.loopCount;
    block.LoopsLeft = c.loopCount;
    TBytes out;
    int markers = 0;
    bool more = true;
    // An endless loop is stopped after as many plays as the table asks for.
    while (more && loops < c.plays) {
      // Cleared before each pull, so a -1 seen afterwards belongs to that pull; each OnLooping
      // restart should leave exactly one such marker.
      block.LoopMarker = 0;
      more = PullOne(source, buffer, 48, out);
      if (block.LoopMarker == -1) ++markers;
    }
    // A finite loop must run dry by itself, having restarted one time fewer than it played.
    if (c.loopCount != 0) {
      EXPECT_FALSE(more);
      EXPECT_EQ(loops, c.plays - 1);
    }
    EXPECT_EQ(markers, loops);
    std::vector<std::int64_t> expected;
    // For the endless case, the number of plays expected is the number of restarts observed.
    for (int i = 0; i < (c.loopCount != 0 ? c.plays : loops); ++i)
      expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(Indices(out), expected);
  }
}

TEST_F(KoWaveTest, EveryStartPlaysFromThePositionNotedAtOpening) {
  const std::string path = WriteIndexWave(FDir, "index.wav", 16, 2, 100);
  TKoWaveFile source(nullptr);
  source.Wave()->SetFileName(path);
  // Position 30 is set before Opened. After a Stopped and a second Started, the second run also
  // plays from frame 30, not from where the first run ended.
  source.Wave()->SetPosition(30);
  source.Opened();
  for (int run = 0; run < 2; ++run) {
    source.Started();
    EXPECT_EQ(Indices(PullAll(source, 64)), Expand({{30, 100}})) << run;
    source.Stopped();
  }
  source.Closed();
}

// ---- Silence -----------------------------------------------------------------------------

// Reads as if the data on disk ended at once.
class TEndedWave : public TKoWave {
protected:
  // Answering 0 makes the wave behave as if the file's data ran out at once.
  std::int32_t ReadData(void*, std::int32_t) override { return 0; }
};

TEST_F(KoWaveTest, SilenceUsesTheFormatsSilentByte) {
  struct Case {
    const char* fixture;
    std::uint8_t silence;
  };
  // PCM silence is 128 for unsigned 8-bit samples and 0 for signed 16-bit ones.
  for (const Case& c : std::vector<Case>{{"pcm8-mono.wav", 128}, {"pcm16-stereo.wav", 0}}) {
    SCOPED_TRACE(c.fixture);
    // Data that ends before the range: four bytes of silence, then the end.
    TEndedWave ended;
    ended.SetFileName(Fixture(c.fixture));
    ended.OpenFile();
    TBytes pad(100, 0x55);
    // Although 100 bytes are asked for, the read reports 4.
    ASSERT_EQ(ended.Read(pad.data(), 100), 4);
    EXPECT_EQ(TBytes(pad.begin(), pad.begin() + 4), TBytes(4, c.silence));
    // The byte after those four keeps its 0x55 fill, so the read wrote no more than it reported.
    EXPECT_EQ(pad[4], 0x55);
    EXPECT_EQ(ended.RangeBytesLeft(), 0);
    // Once the disk data has ended, the position sits at the end of the range and the next Read
    // returns -1.
    EXPECT_EQ(ended.Position(), ended.PlayLength());
    EXPECT_EQ(ended.Read(pad.data(), 100), -1);

    // A disabled source delivers full buffers of silence and goes on.
    TKoWaveFile source(nullptr);
    source.Wave()->SetFileName(Fixture(c.fixture));
    // While disabled, the source fills each buffer with the format's silent byte and reports that
    // more is to come.
    source.SetEnabled(false);
    source.Opened();
    source.Started();
    TGuardedBuffer buffer(64);
    TBytes out;
    EXPECT_TRUE(PullOne(source, buffer, 64, out));
    EXPECT_EQ(out, TBytes(64, c.silence));
  }
}

TEST_F(KoWaveTest, EmptyAndClosedSources) {
  // A wave without data delivers nothing.
  TKoWaveFile empty(nullptr);
  // With no file name the wave holds no data, and the first pull reports the end.
  TGuardedBuffer buffer(64);
  TBytes out;
  EXPECT_FALSE(PullOne(empty, buffer, 64, out));
  EXPECT_TRUE(out.empty());

  // A wave whose range is cut away opens, starts and ends without a word.
  const std::string path = WriteIndexWave(FDir, "index.wav", 16, 2, 100);
  TKoCutList cuts;
  cuts.AddCut({.Position = 0, .Length = 100});
  TKoWaveFile cut(nullptr);
  cut.Wave()->SetFileName(path);
  cut.Wave()->SetCutList(&cuts);
  // Neither opening nor starting may throw, even though nothing will play.
  EXPECT_NO_THROW(cut.Opened());
  EXPECT_NO_THROW(cut.Started());
  EXPECT_FALSE(PullOne(cut, buffer, 64, out));
  EXPECT_TRUE(out.empty());
}

// ---- Files, errors and properties --------------------------------------------------------

TEST_F(KoWaveTest, FileNamesAndTheirErrors) {
  const std::string text = FDir.File("text.wav");
  WriteFileBytes(text, "this is no wave at all, just some text");
  const std::string missing = FDir.File("missing.wav");

  TKoWave wave;
  wave.SetFileName(Fixture("pcm16-stereo.wav"));
  // A file that exists but holds no wave and a file that cannot be read give different messages.
  EXPECT_EQ(ErrorOf([&] { wave.SetFileName(text); }), "Invalid wave file...");
  EXPECT_EQ(ErrorOf([&] { wave.SetFileName(missing); }), "Error reading wave file");
  // A failed name leaves the wave as it was.
  EXPECT_EQ(wave.FileName(), Fixture("pcm16-stereo.wav"));
  EXPECT_FALSE(wave.IsEmpty());

  // Once a missing file is allowed, the name is taken and the wave is empty; opening the file is
  // what fails.
  wave.SetFileMustExist(false);
  EXPECT_NO_THROW(wave.SetFileName(missing));
  EXPECT_EQ(wave.FileName(), missing);
  EXPECT_TRUE(wave.IsEmpty());
  EXPECT_EQ(ErrorOf([&] { wave.OpenFile(); }), "Unable to open wave file");

  // Relative names are made absolute.
  const std::filesystem::path before = std::filesystem::current_path();
  // The working directory is process-wide, so it is changed only to resolve the name and restored
  // before any check can fail.
  std::filesystem::current_path(FDir.Path());
  wave.SetFileName("relative.wav");
  std::filesystem::current_path(before);
  EXPECT_EQ(wave.FileName(), FDir.File("relative.wav"));

  // An empty name stays empty rather than being made absolute.
  wave.SetFileName("");
  EXPECT_EQ(wave.FileName(), "");
}

TEST_F(KoWaveTest, WaveDataOverTwoGibibytesIsRefused) {
  // A header for 3 GB of 16-bit stereo data; the rest of the file is a hole.
  const std::string path = FDir.File("huge.wav");
  // A 44-byte header; the RIFF size is data + 36, covering the WAVE tag, the fmt chunk header and
  // body, and the data chunk header.
  std::string header = "RIFF";
  auto put32 = [&](std::uint32_t v) {
    // Writes little-endian, low byte first.
    for (int i = 0; i < 4; ++i) header += static_cast<char>(v >> (8 * i));
  };
  const std::uint32_t dataBytes = 3000000000u;
  put32(dataBytes + 36);
  header += "WAVEfmt ";
  put32(16);
  // Format tag 1 (PCM) and 2 channels, as 16-bit little-endian words.
  header += std::string("\x01\x00\x02\x00", 4);
  put32(44100);
  put32(176400);
  // Block align 4 and 16 bits per sample.
  header += std::string("\x04\x00\x10\x00", 4);
  header += "data";
  put32(dataBytes);
  WriteFileBytes(path, header);
  // Extends the file to its full claimed size without writing the data, so the header's sizes
  // agree with the file on disk.
  std::filesystem::resize_file(path, std::uintmax_t{dataBytes} + header.size());

  TKoWave wave;
  // The header claims 3000000000 data bytes, over two gibibytes; naming the file fails with the
  // read error and leaves the wave empty.
  EXPECT_EQ(ErrorOf([&] { wave.SetFileName(path); }), "Error reading wave file");
  EXPECT_TRUE(wave.IsEmpty());
  TKoWaveFile source(nullptr);
  EXPECT_THROW(source.Wave()->SetFileName(path), EKoWaveError);
  // After the failed name, the component can still be opened.
  EXPECT_NO_THROW(source.Opened());
}

TEST_F(KoWaveTest, FormatViews) {
  struct Case {
    const char* fixture; // nullptr: no file
    std::int32_t bits;
    bool stereo;
    std::int32_t tag;
    const char* tagName;
    std::int32_t rate;
  };
  // With no file, the views report 0 bits, mono, tag 0 named "Unknown" and a rate of 11025. The
  // compressed tag reports 0 bits per sample.
  const std::vector<Case> cases = {
      {nullptr, 0, false, 0, "Unknown", 11025},
      {"pcm16-stereo.wav", 16, true, 1, "PCM", 11025},
      {"pcm8-mono.wav", 8, false, 1, "PCM", 11025},
      {"mp3-in-wave.wav", 0, true, 0x55, "MPEG Layer-3", 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture != nullptr ? c.fixture : "no file");
    TKoWave wave;
    if (c.fixture != nullptr) wave.SetFileName(Fixture(c.fixture));
    EXPECT_EQ(wave.BitLength(), c.bits);
    EXPECT_EQ(wave.Mode(), c.stereo);
    EXPECT_EQ(wave.FormatTag(), c.tag);
    EXPECT_EQ(wave.FormatString(), c.tagName);
    EXPECT_EQ(wave.SampleRate(), c.rate);
    EXPECT_EQ(wave.FileSize(),
              c.fixture != nullptr ? static_cast<std::int64_t>(ReadFileBytes(Fixture(c.fixture)).size()) : 0);
  }

  TKoWave wave;
  // A size of 1000 is raised to 8192, while 65536 is kept as given.
  wave.SetIOBufferSize(1000);
  EXPECT_EQ(wave.IOBufferSize(), 8192);
  wave.SetIOBufferSize(65536);
  EXPECT_EQ(wave.IOBufferSize(), 65536);
}

// ---- Memory waves, copies and layouts ------------------------------------------------------

TEST_F(KoWaveTest, MemoryWavesHoldTheImageAndRefuseWrites) {
  TKoWave wave;
  TFileStream file(Fixture("pcm8-mono.wav"), fmOpenRead);
  // Loading from a stream makes a memory wave, for which FileMustExist stays true and cannot be
  // cleared.
  wave.LoadFromStream(file);
  ASSERT_TRUE(wave.IsMemoryWave());
  EXPECT_TRUE(wave.FileMustExist());
  wave.SetFileMustExist(false);
  EXPECT_TRUE(wave.FileMustExist());

  TMemoryStream image;
  // SaveToStream must write the same bytes as the fixture file.
  wave.SaveToStream(image);
  const std::string bytes(static_cast<const char*>(image.Memory()), static_cast<std::size_t>(image.Size()));
  EXPECT_EQ(bytes, ReadFileBytes(Fixture("pcm8-mono.wav")));

  const WAVEFORMATEX format = Pcm(8, 1, 11025);
  // Both write paths are refused on a memory wave, and no file is created.
  EXPECT_EQ(ErrorOf([&] { wave.CreateFile(FDir.File("x.wav"), &format); }), "Can't write to MemoryWave");
  EXPECT_EQ(ErrorOf([&] { wave.WriteData(bytes.data(), 10); }), "Can't write to MemoryWave");
  EXPECT_FALSE(std::filesystem::exists(FDir.File("x.wav")));

  // A stream that holds no wave leaves the wave as it was.
  TMemoryStream junk;
  // Sixteen bytes that begin with RIFF but hold no wave.
  junk.WriteBuffer("RIFF....AVI junk", 16);
  EXPECT_EQ(ErrorOf([&] { wave.ReadFromStream(junk); }), "Error reading wave file");
  ASSERT_TRUE(wave.IsMemoryWave());
  TKoWaveFile source(nullptr);
  // After the failed read, the wave still plays its original image intact.
  source.SetWave(&wave);
  EXPECT_EQ(Play(source, 100), FixtureData("pcm8-mono.wav"));

  // A memory wave given a file name loads that file.
  wave.SetFileName(Fixture("pcm16-stereo.wav"));
  // Naming a file loads it, and the wave remains a memory wave.
  EXPECT_TRUE(wave.IsMemoryWave());
  EXPECT_EQ(wave.BitLength(), 16);
}

TEST_F(KoWaveTest, LayoutsKeepMemoryDataAndFileNames) {
  TKoWaveFile memory(nullptr);
  TFileStream file(Fixture("pcm16-stereo.wav"), fmOpenRead);
  memory.Wave()->LoadFromStream(file);
  memory.Wave()->SetTimeFormat(tfMillisecond);
  // A memory wave streams its bytes as Wave.Data with no file name; the time format is streamed as
  // well.
  const std::string written = WriteComponentResource(&memory);
  EXPECT_NE(written.find("Wave.Data = {"), std::string::npos) << written;
  EXPECT_NE(written.find("Wave.TimeFormat = tfMillisecond"), std::string::npos) << written;
  EXPECT_EQ(written.find("Wave.FileName"), std::string::npos) << written;
  std::unique_ptr<TComponent> read(ReadComponent(written, nullptr));
  auto* back = dynamic_cast<TKoWaveFile*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->Wave()->IsMemoryWave());
  EXPECT_EQ(back->Wave()->TimeFormat(), tfMillisecond);
  EXPECT_TRUE(pcmtest::SameLayout(back->PWaveFormat(), Pcm(16, 2, 11025)));
  EXPECT_EQ(Play(*back, 4096), FixtureData("pcm16-stereo.wav"));
  // Writing the read-back component gives the same text, so the layout round-trips.
  EXPECT_EQ(WriteComponentResource(back), written);

  TKoWaveFile onDisk(nullptr);
  onDisk.Wave()->SetFileName(Fixture("pcm8-mono.wav"));
  // A file wave streams only its name, with no data.
  const std::string named = WriteComponentResource(&onDisk);
  EXPECT_EQ(named.find("Wave.Data"), std::string::npos) << named;
  std::unique_ptr<TComponent> readNamed(ReadComponent(named, nullptr));
  auto* backNamed = dynamic_cast<TKoWaveFile*>(readNamed.get());
  ASSERT_NE(backNamed, nullptr);
  EXPECT_FALSE(backNamed->Wave()->IsMemoryWave());
  EXPECT_EQ(backNamed->Wave()->FileName(), Fixture("pcm8-mono.wav"));
}

// SetWave must copy the other wave's kind, name, range and position, raising one OnChange on the
// wave and one OnChanged on the component.
TEST_F(KoWaveTest, AssignCopiesWithOneChangeNotice) {
  const std::string path = WriteIndexWave(FDir, "index.wav", 16, 2, 1000);
  TKoWave fileWave;
  fileWave.SetFileName(path);
  fileWave.SetPlayStart(100);
  fileWave.SetPlayEnd(800);
  fileWave.SetPosition(50);
  TKoWave memoryWave;
  TFileStream file(path, fmOpenRead);
  memoryWave.LoadFromStream(file);
  memoryWave.SetPlayStart(200);

  for (TKoWave* original : {&fileWave, &memoryWave}) {
    SCOPED_TRACE(original->IsMemoryWave() ? "memory wave" : "file wave");
    TKoWaveFile target(nullptr);
    int changes = 0;
    target.Wave()->OnChange = [&](TObject*) { ++changes; };
    int componentChanges = 0;
    target.OnChanged = [&](TObject*) { ++componentChanges; };
    target.SetWave(original);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(componentChanges, 1);
    TKoWave& copy = *target.Wave();
    EXPECT_EQ(copy.IsMemoryWave(), original->IsMemoryWave());
    EXPECT_EQ(copy.FileName(), original->FileName());
    EXPECT_EQ(copy.PlayStart(), original->PlayStart());
    EXPECT_EQ(copy.PlayEnd(), original->PlayEnd());
    EXPECT_EQ(copy.Position(), original->Position());
    // Play starts at PlayStart plus Position: 100 + 50 = frame 150 up to 800 for the file wave,
    // and 200 + 0 = frame 200 up to 1000 for the memory wave.
    const std::int64_t start = original->PlayStart() + original->Position();
    EXPECT_EQ(Indices(Play(target, 1000)), Expand({{start, original->PlayEnd()}}));
    // Assigning null empties the copy and clears its name.
    target.SetWave(nullptr);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.FileName(), "");
  }
}

TEST_F(KoWaveTest, WaveChangesReachTheComponentAndTheChain) {
  TKoWaveFile source(nullptr);
  std::vector<std::string> events;
  source.OnChange = [&](TObject*) {
    events.push_back("change");
    // While OnChange runs, the component does not yet report the new format; OnChanged follows.
    EXPECT_FALSE(pcmtest::SameLayout(source.PWaveFormat(), Pcm(8, 1, 11025)));
  };
  source.OnChanged = [&](TObject*) { events.push_back("changed"); };
  TTestSource below(Pcm(16, 2, 11025));
  // The test source below accepts an input link, so the new format is passed down to it.
  below.SetAllowInputLink(true);
  source.SetOutput(&below);
  source.Wave()->SetFileName(Fixture("pcm8-mono.wav"));
  // Loading a file raises OnChange and then OnChanged, once each.
  EXPECT_EQ(events, (std::vector<std::string>{"change", "changed"}));
  EXPECT_TRUE(pcmtest::SameLayout(source.PWaveFormat(), Pcm(8, 1, 11025)));
  EXPECT_TRUE(pcmtest::SameLayout(below.PWaveFormat(), Pcm(8, 1, 11025)));
}

// ---- Recording ---------------------------------------------------------------------------

// A sink whose disk reports a fixed answer, noting what was asked.
class TDiskSeamWaveFile : public TKoWaveFile {
public:
  using TKoWaveFile::TKoWaveFile;
  bool Room = true;
  mutable std::vector<std::int64_t> Asked;

protected:
  // Records each byte count asked for and answers with Room; the member is mutable because this
  // method is const.
  bool DiskHasSpace(const std::string&, std::int64_t bytes) const override {
    Asked.push_back(bytes);
    return Room;
  }
};

TEST_F(KoWaveTest, SinkRecordsWhatPasses) {
  struct Case {
    int bits;
    int channels;
    bool push; // buffers pushed down after play, else pulled through
  };
  for (const Case& c : std::vector<Case>{{16, 2, true}, {16, 2, false}, {8, 1, true}, {8, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels" +
                 (c.push ? ", pushed" : ", pulled"));
    const WAVEFORMATEX format = Pcm(c.bits, c.channels, 22050);
    const TBytes data = IndexFrames(c.bits, c.channels, 3001);
    TTestSource input(format, data);
    // The input delivers at most 999 bytes per pull, so the first pulled buffer holds 999 bytes.
    input.Chunk = 999;
    const std::string path = FDir.File("out.wav");
    TDiskSeamWaveFile sink(nullptr);
    sink.Wave()->SetFileMustExist(false);
    sink.Wave()->SetFileName(path);
    sink.SetInput(&input);
    int opens = 0;
    sink.OnOpen = [&](TObject*) { ++opens; };
    TBytes passed;
    sink.OnBufferReady = [&](TObject*, WAVEHDR* h) {
      passed.insert(passed.end(), h->lpData, h->lpData + h->dwBytesRecorded);
    };
    sink.Opened();
    sink.Started();
    EXPECT_EQ(opens, 1);
    if (c.push) {
      // Pushed pieces are 700 bytes; the last one holds whatever remains.
      for (std::size_t at = 0; at < data.size(); at += 700) {
        TBytes piece(data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(std::min(at + 700, data.size())));
        WAVEHDR header;
        header.lpData = reinterpret_cast<char*>(piece.data());
        header.dwBufferLength = header.dwBytesRecorded = static_cast<DWORD>(piece.size());
        // Each pushed buffer must also reach OnBufferReady unchanged.
        sink.BufferReady(&header);
      }
      EXPECT_EQ(passed, data);
    } else {
      EXPECT_EQ(PullAll(sink, 1000), data);
    }
    sink.Closed();
    ASSERT_FALSE(sink.Asked.empty());
    // The first disk check asks for 32768 plus the first buffer plus 10240 bytes: 43708 when
    // pushed and 44007 when pulled.
    EXPECT_EQ(sink.Asked.front(), 32768 + (c.push ? 700 : 999) + 10240);
    // In the default time format, DataSize counts the 3001 frames written.
    EXPECT_EQ(sink.Wave()->DataSize(), 3001);
    // The file must read back as exactly the bytes that passed, with a format matching the input.
    EXPECT_EQ(ReadBack(path), data);
    TKoWave back;
    back.SetFileName(path);
    EXPECT_TRUE(pcmtest::SameLayout(back.PWaveFormat(), format));
  }
}

TEST_F(KoWaveTest, FullDiskClosesTheSinkAndPassesTheBufferOn) {
  const WAVEFORMATEX format = Pcm(16, 2, 22050);
  const TBytes data = IndexFrames(16, 2, 250);
  TTestSource input(format, data);
  const std::string path = FDir.File("full.wav");
  TDiskSeamWaveFile sink(nullptr);
  // The first disk check reports the disk full.
  sink.Room = false;
  sink.Wave()->SetFileMustExist(false);
  sink.Wave()->SetFileName(path);
  sink.SetInput(&input);
  int closes = 0;
  int passed = 0;
  sink.OnClose = [&](TObject*) { ++closes; };
  sink.OnBufferReady = [&](TObject*, WAVEHDR*) { ++passed; };
  sink.Opened();
  sink.Started();
  TBytes piece = data;
  WAVEHDR header;
  header.lpData = reinterpret_cast<char*>(piece.data());
  header.dwBufferLength = header.dwBytesRecorded = 1000;
  sink.BufferReady(&header);
  // With the disk full, the sink closes itself once and still passes the buffer on.
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(passed, 1);
  EXPECT_FALSE(sink.IsOpened());
  // Once closed, the sink passes later buffers through without asking the disk again.
  sink.BufferReady(&header);
  EXPECT_EQ(passed, 2);
  EXPECT_EQ(sink.Asked, (std::vector<std::int64_t>{32768 + 1000 + 10240}));
  // What was written before the disk filled is a finished, empty wave.
  EXPECT_TRUE(ReadBack(path).empty());
}

TEST_F(KoWaveTest, SinkKeepsAnExistingFileUnlessItMayOverwrite) {
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite);
    const std::string path = WriteIndexWave(FDir, "kept.wav", 16, 2, 100);
    // A snapshot of the file taken before recording.
    const std::string before = ReadFileBytes(path);
    const TBytes data = IndexFrames(16, 2, 50);
    TTestSource input(Pcm(16, 2, 11025), data);
    TKoWaveFile sink(nullptr);
    // Decides whether recording may replace the file that already exists at the path.
    sink.SetOverwriteExisting(overwrite);
    sink.Wave()->SetFileName(path);
    sink.SetInput(&input);
    sink.Opened();
    sink.Started();
    PullAll(sink, 64);
    sink.Closed();
    // Without overwrite, the file must stay byte for byte as it was; with overwrite, it holds the
    // 50 new frames.
    if (overwrite) EXPECT_EQ(ReadBack(path), data);
    else EXPECT_EQ(ReadFileBytes(path), before);
  }
}

} // namespace
