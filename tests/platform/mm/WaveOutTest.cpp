/*
 * Drives the whole waveOut interface against the device named by the audio environment value: the
 * null device, WAV capture, and ALSA. TOpened opens a device whose callbacks go to a TRecorder,
 * and resets and closes it when it goes out of scope. The capture tests compare each file with one
 * built by ExpectedWavFile, including appends across opens, numbered files and silence between
 * paced opens. The other tests check callback order and thread, reset, pause, close, refusal of
 * bad handles and arguments, error texts and the device list.
 */
#include "platform/mm/WaveOut.h"

#include "platform/mm/AlsaWaveDevice.h"
#include "platform/mm/CaptureWaveDevice.h"
#include "platform/rtl/Messages.h"

#include "support/WaveTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;
using namespace wavetest;
using testsupport::PumpFor;
using testsupport::PumpUntil;
using TClock = std::chrono::steady_clock;

// An open device reporting to a recorder; reset and closed at the end.
class TOpened {
public:
  // Result keeps the open's code, and Handle stays null when the open fails.
  TOpened(TRecorder& rec, const WAVEFORMATEX& format, UINT deviceId = WAVE_MAPPER) {
    Result = waveOutOpen(&Handle, deviceId, &format, RecordingCallback(), rec.Instance(), CALLBACK_FUNCTION);
  }
  ~TOpened() {
    if (Handle == nullptr) return;
    // Reset comes first because close refuses while buffers are queued.
    waveOutReset(Handle);
    waveOutClose(Handle);
  }
  TOpened(const TOpened&) = delete;
  TOpened& operator=(const TOpened&) = delete;

  MMRESULT Write(WAVEHDR& h) {
    const MMRESULT r = waveOutPrepareHeader(Handle, &h, sizeof(WAVEHDR));
    return r != MMSYSERR_NOERROR ? r : waveOutWrite(Handle, &h, sizeof(WAVEHDR));
  }
  // Returns the whole MMTIME, because the call may answer in another unit and change wType.
  MMTIME Position(UINT type) {
    MMTIME t;
    t.wType = type;
    EXPECT_EQ(waveOutGetPosition(Handle, &t, sizeof(t)), MMSYSERR_NOERROR);
    return t;
  }
  DWORD Samples() { return Position(TIME_SAMPLES).u.sample; }
  MMRESULT Close() {
    const MMRESULT r = waveOutClose(Handle);
    // Handle is cleared only on success, so the destructor never closes a handle twice.
    if (r == MMSYSERR_NOERROR) Handle = nullptr;
    return r;
  }

  HWAVEOUT Handle = nullptr;
  MMRESULT Result = MMSYSERR_ERROR;
};

// Builds the 44-byte header and data the capture file should hold. The RIFF size is 36 + data +
// pad, and odd data gets one zero pad byte. For example, 101 bytes of 8-bit mono give a RIFF size
// of 138 and a file of 44 + 102 = 146 bytes.
std::string ExpectedWavFile(const WAVEFORMATEX& f, const std::string& data) {
  // Writes the n low bytes of v, least significant first.
  auto le = [](std::uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
  };
  const std::uint32_t pad = data.size() & 1;
  return "RIFF" + le(36 + data.size() + pad, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) +
         le(f.nChannels, 2) + le(f.nSamplesPerSec, 4) + le(f.nSamplesPerSec * f.nBlockAlign, 4) +
         le(f.nBlockAlign, 2) + le(f.wBitsPerSample, 2) + "data" + le(data.size(), 4) + data +
         std::string(pad, '\0');
}

TEST(WaveOutCapture, FileHoldsExactlyWhatWasPlayed) {
  struct Case {
    const char* Name;
    WAVEFORMATEX Format;
    std::vector<std::size_t> Lengths;
  };
  const Case cases[] = {
      {"16-bit stereo", Pcm(44100, 16, 2), {4096, 4096, 1024, 0, 8}},
      {"8-bit mono, odd length gets a pad byte", Pcm(8000, 8, 1), {101, 3, 1}},
      // A frame split between headers is played whole, from both.
      {"frames split across headers", Pcm(22050, 16, 2), {6, 10, 1, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::TempDir dir;
    const std::string file = dir.File("out.wav");
    TAudioEnv env("capture-fast:" + file);
    TRecorder rec;
    TBuffers buffers;
    {
      TOpened dev(rec, c.Format);
      ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
      for (std::size_t i = 0; i < c.Lengths.size(); ++i)
        ASSERT_EQ(dev.Write(buffers.Add(Pattern(c.Lengths[i], static_cast<int>(i)))), MMSYSERR_NOERROR);
      ASSERT_TRUE(rec.WaitDone(static_cast<int>(c.Lengths.size())));
      EXPECT_EQ(dev.Position(TIME_BYTES).u.cb, buffers.All().size());
      ASSERT_EQ(dev.Close(), MMSYSERR_NOERROR);
    }
    // Read only after Close, when the header has been written.
    EXPECT_EQ(testsupport::ReadFileBytes(file), ExpectedWavFile(c.Format, buffers.All()));
  }
}

TEST(WaveOutCapture, PausesNeitherRepeatNorLoseFrames) {
  // Every pause throws away what the device holds unheard and plays it again
  // after the restart: the frames heard up to the pause must be counted
  // exactly once, however the pause falls between two looks at the clock.
  std::mt19937 random(7);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    testsupport::TempDir dir;
    const std::string file = dir.File("paused.wav");
    TAudioEnv env("capture:" + file);
    const WAVEFORMATEX format = Pcm(8000, 8, 1);
    TRecorder rec;
    TBuffers buffers;
    TOpened dev(rec, format);
    ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
    // Three buffers of 800 bytes at 8000 Hz 8-bit mono make 300 ms of paced play, long enough for
    // several pauses.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(dev.Write(buffers.Add(Pattern(800, i))), MMSYSERR_NOERROR);
    while (rec.DoneCount < 3) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3 + random() % 15));
      ASSERT_EQ(waveOutPause(dev.Handle), MMSYSERR_NOERROR);
      std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 3));
      ASSERT_EQ(waveOutRestart(dev.Handle), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(dev.Close(), MMSYSERR_NOERROR);
    EXPECT_EQ(testsupport::ReadFileBytes(file), ExpectedWavFile(format, buffers.All()));
  }
}

TEST(WaveOutCapture, PacedCaptureKeepsOnlyWhatWasHeardBeforeReset) {
  testsupport::TempDir dir;
  const std::string file = dir.File("paced.wav");
  TAudioEnv env("capture:" + file);
  const WAVEFORMATEX format = Pcm(8000, 8, 1);
  TRecorder rec;
  TBuffers buffers;
  TOpened dev(rec, format);
  ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
  ASSERT_EQ(dev.Write(buffers.Add(Pattern(400, 1))), MMSYSERR_NOERROR);   // 50 ms
  // Far longer than the test runs, so the reset always cuts this buffer short.
  ASSERT_EQ(dev.Write(buffers.Add(Pattern(80000, 2))), MMSYSERR_NOERROR); // 10 s
  ASSERT_TRUE(rec.WaitDone(1));
  // Past 400 samples, some of the second buffer has been heard.
  ASSERT_TRUE(PumpUntil([&] { return dev.Samples() > 400; }));
  ASSERT_EQ(waveOutReset(dev.Handle), MMSYSERR_NOERROR);
  ASSERT_EQ(dev.Close(), MMSYSERR_NOERROR);

  // What was heard is in the file, the rest of the ten seconds is not.
  const std::string bytes = testsupport::ReadFileBytes(file);
  ASSERT_GE(bytes.size(), 44u);
  std::uint32_t dataSize = 0;
  // Reads the little-endian data size at offset 40 of the 44-byte header.
  for (int i = 3; i >= 0; --i) dataSize = dataSize << 8 | static_cast<unsigned char>(bytes[40 + i]);
  const std::string played = buffers.All();
  EXPECT_GT(dataSize, 400u);
  // Below half of the 80400 bytes, so the unheard remainder of the ten seconds was not written.
  ASSERT_LT(dataSize, played.size() / 2);
  EXPECT_EQ(bytes, ExpectedWavFile(format, played.substr(0, dataSize)));
}

// Plays the bytes on a device of its own, opened and closed around them.
void PlayOnce(const WAVEFORMATEX& format, const std::string& bytes) {
  TRecorder rec;
  TBuffers buffers;
  TOpened dev(rec, format);
  ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
  ASSERT_EQ(dev.Write(buffers.Add(bytes)), MMSYSERR_NOERROR);
  ASSERT_TRUE(rec.WaitDone(1));
  ASSERT_EQ(dev.Close(), MMSYSERR_NOERROR);
}

TEST(WaveOutCapture, LaterOpensInTheSameFormatAppendToTheOneFile) {
  struct Case {
    const char* Name;
    WAVEFORMATEX Format;
    std::vector<std::size_t> Lengths; // one open each
  };
  const Case cases[] = {
      {"16-bit stereo", Pcm(44100, 16, 2), {4096, 1024, 8}},
      // The pad byte of an odd count is written over by the next open's samples.
      {"8-bit mono, odd lengths", Pcm(8000, 8, 1), {101, 3, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::TempDir dir;
    const std::string file = dir.File("run.wav");
    TAudioEnv env("capture-fast:" + file);
    std::string played;
    for (std::size_t i = 0; i < c.Lengths.size(); ++i) {
      const std::string bytes = Pattern(c.Lengths[i], static_cast<int>(i));
      PlayOnce(c.Format, bytes);
      played += bytes;
      // The header is right after every close, not only at the end.
      EXPECT_EQ(testsupport::ReadFileBytes(file), ExpectedWavFile(c.Format, played)) << "after open " << i;
    }
  }
}

TEST(WaveOutCapture, AnotherFormatOrAFileInUseStartsTheNextNumberedFile) {
  testsupport::TempDir dir;
  TAudioEnv env("capture-fast:" + dir.File("run.wav"));
  const WAVEFORMATEX cd = Pcm(44100, 16, 2);
  const WAVEFORMATEX low = Pcm(8000, 8, 1);
  PlayOnce(cd, Pattern(400, 1));
  PlayOnce(low, Pattern(30, 2));
  // 30 and 20 bytes of the low format end up in run.2.wav together.
  PlayOnce(low, Pattern(20, 3)); // the newest file's format: appended there
  // The newest file is now the low-format one, so cd play starts run.3.wav.
  PlayOnce(cd, Pattern(40, 4));  // not the newest file's: a third file
  {
    // Two devices at once cannot share one timeline: the second gets a file of its own.
    TRecorder first, second;
    TOpened a(first, cd);
    // a takes run.3.wav, whose format matches, and b, open at the same time, gets run.4.wav.
    TOpened b(second, cd);
    ASSERT_EQ(a.Result, MMSYSERR_NOERROR);
    ASSERT_EQ(b.Result, MMSYSERR_NOERROR);
    TBuffers buffers;
    ASSERT_EQ(a.Write(buffers.Add(Pattern(8, 5))), MMSYSERR_NOERROR);
    ASSERT_EQ(b.Write(buffers.Add(Pattern(12, 6))), MMSYSERR_NOERROR);
    ASSERT_TRUE(first.WaitDone(1));
    ASSERT_TRUE(second.WaitDone(1));
  }
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("run.wav")), ExpectedWavFile(cd, Pattern(400, 1)));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("run.2.wav")), ExpectedWavFile(low, Pattern(30, 2) + Pattern(20, 3)));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("run.3.wav")), ExpectedWavFile(cd, Pattern(40, 4) + Pattern(8, 5)));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("run.4.wav")), ExpectedWavFile(cd, Pattern(12, 6)));
  EXPECT_FALSE(std::filesystem::exists(dir.File("run.5.wav")));
}

TEST(WaveOutCapture, AFileRemovedBetweenOpensIsStartedAnew) {
  testsupport::TempDir dir;
  const std::string file = dir.File("run.wav");
  TAudioEnv env("capture-fast:" + file);
  const WAVEFORMATEX format = Pcm(8000, 16, 1);
  PlayOnce(format, Pattern(200, 1));
  // With the file gone, the next open must start a fresh file instead of appending.
  std::filesystem::remove(file);
  PlayOnce(format, Pattern(60, 2));
  EXPECT_EQ(testsupport::ReadFileBytes(file), ExpectedWavFile(format, Pattern(60, 2)));
  // A file changed by someone else is not appended to either.
  testsupport::WriteFileBytes(file, "not ours");
  PlayOnce(format, Pattern(40, 3));
  EXPECT_EQ(testsupport::ReadFileBytes(file), ExpectedWavFile(format, Pattern(40, 3)));
}

TEST(WaveOutCapture, PacedCaptureWritesTheClosedTimeBetweenOpensAsSilence) {
  testsupport::TempDir dir;
  const std::string file = dir.File("paced.wav");
  TAudioEnv env("capture:" + file);
  const WAVEFORMATEX format = Pcm(8000, 16, 1);
  // 50 ms each, no sample of it silent.
  const std::string first(800, '\x11');
  const std::string second(800, '\x22');
  TRecorder rec;
  TBuffers buffers;
  TClock::time_point closeCalled, closeReturned, openCalled, openReturned;
  {
    TOpened dev(rec, format);
    ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
    ASSERT_EQ(dev.Write(buffers.Add(first)), MMSYSERR_NOERROR);
    ASSERT_TRUE(rec.WaitDone(1));
    closeCalled = TClock::now();
    ASSERT_EQ(dev.Close(), MMSYSERR_NOERROR);
    closeReturned = TClock::now();
  }
  std::this_thread::sleep_for(150ms);
  {
    openCalled = TClock::now();
    TOpened dev(rec, format);
    openReturned = TClock::now();
    ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
    ASSERT_EQ(dev.Write(buffers.Add(second)), MMSYSERR_NOERROR);
    ASSERT_TRUE(rec.WaitDone(2));
    ASSERT_EQ(dev.Close(), MMSYSERR_NOERROR);
  }
  const std::string data = CapturedData(file);
  ASSERT_GE(data.size(), first.size() + second.size());
  EXPECT_EQ(data.substr(0, first.size()), first);
  EXPECT_EQ(data.substr(data.size() - second.size()), second);
  const std::string between = data.substr(first.size(), data.size() - first.size() - second.size());
  EXPECT_EQ(between, std::string(between.size(), '\0'));
  // The device was closed from some moment of its close call to some moment
  // of the next open call: the silence lies within those bounds.
  auto frames = [](TClock::duration d) {
    // Frames in a span at 8000 Hz, truncated; hence the one-frame slack on each bound.
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count() * 8000 / 1000000;
  };
  // Two bytes a frame in 16-bit mono.
  const std::int64_t silentFrames = static_cast<std::int64_t>(between.size() / 2);
  EXPECT_GE(silentFrames, frames(openCalled - closeReturned) - 1);
  EXPECT_LE(silentFrames, frames(openReturned - closeCalled) + 1);
  // The 150 ms sleep alone is 1200 frames, so at least 1199 silent frames must be present.
  EXPECT_GE(silentFrames, frames(150ms) - 1);
}

TEST(WaveOutCapture, NumberedFilesTakeTheNumberBeforeTheExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"out.wav", "out.wav"},           // the first file is the name given
      {"out.wav", "out.2.wav"},
      {"dir.d/out", "dir.d/out.3"},     // a dot in a folder is no extension
      {"dir/.hidden", "dir/.hidden.4"}, // nor a leading one
      {"a.b.wav", "a.b.5.wav"},
  };
  // Number 1 leaves the name as it is; later numbers go before the last dot of the file name
  // itself.
  std::int32_t n = 1;
  for (const auto& [name, numbered] : cases)
    EXPECT_EQ(TCaptureWaveDevice::NumberedFileName(name, n++), numbered);
}

TEST(WaveOut, BuffersComeBackInWriteOrderOnAThreadOfTheirOwn) {
  TAudioEnv env("null:fast");
  TRecorder rec;
  TBuffers buffers;
  TOpened dev(rec, Pcm(44100, 16, 2));
  ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
  // Delivered before waveOutOpen returned, without any message pumping.
  EXPECT_EQ(rec.MessagesCopy(), std::vector<UINT>{MM_WOM_OPEN});

  std::vector<WAVEHDR*> written;
  for (int i = 0; i < 20; ++i) {
    // Lengths cycle through 0, 64, 128, 192 and 256 bytes, so empty headers must come back too.
    WAVEHDR& h = buffers.Add(Pattern(static_cast<std::size_t>(64 * (i % 5)), i));
    ASSERT_EQ(dev.Write(h), MMSYSERR_NOERROR);
    written.push_back(&h);
  }
  ASSERT_TRUE(rec.WaitDone(20));
  EXPECT_EQ(rec.DoneCopy(), written);
  for (WAVEHDR* h : written) EXPECT_EQ(Flags(*h), WHDR_DONE | WHDR_PREPARED);

  ASSERT_EQ(dev.Close(), MMSYSERR_NOERROR);
  const auto messages = rec.MessagesCopy();
  // One open, 20 done and one close.
  ASSERT_EQ(messages.size(), 22u);
  EXPECT_EQ(messages.back(), MM_WOM_CLOSE);
  std::lock_guard lock(rec.Lock);
  EXPECT_EQ(std::set<std::thread::id>(rec.Threads.begin(), rec.Threads.end()).size(), 1u);
  EXPECT_NE(rec.Threads.front(), std::this_thread::get_id());
  // The callbacks all ran on one thread that is not the test's, and never overlapped.
  EXPECT_EQ(rec.MaxActive.load(), 1);
}

TEST(WaveOut, ResetReturnsEverythingInOrderBeforeItReturns) {
  TAudioEnv env("null");
  TRecorder rec;
  // Slow callbacks: a reset that did not wait for them would return early.
  rec.Action = [](HWAVEOUT, UINT msg, WAVEHDR*) {
    if (msg == MM_WOM_DONE) std::this_thread::sleep_for(5ms);
  };
  TBuffers buffers;
  TOpened dev(rec, Pcm(44100, 16, 2));
  ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
  std::vector<WAVEHDR*> written;
  for (int i = 0; i < 5; ++i) {
    // 44100 frames of 4 bytes each, one second.
    WAVEHDR& h = buffers.Add(std::string(176400, '\0')); // 1 s each
    ASSERT_EQ(dev.Write(h), MMSYSERR_NOERROR);
    written.push_back(&h);
  }
  ASSERT_TRUE(PumpUntil([&] { return dev.Samples() > 0; }));
  EXPECT_EQ(rec.DoneCount.load(), 0);

  ASSERT_EQ(waveOutReset(dev.Handle), MMSYSERR_NOERROR);
  // Checked right after the reset returns: all five slow callbacks have already finished.
  EXPECT_EQ(rec.DoneCount.load(), 5);
  EXPECT_EQ(rec.DoneCopy(), written);
  for (WAVEHDR* h : written) EXPECT_EQ(Flags(*h), WHDR_DONE | WHDR_PREPARED);
  EXPECT_EQ(dev.Samples(), 0u);
  EXPECT_EQ(dev.Position(TIME_BYTES).u.cb, 0u);

  // Play goes on from the new zero.
  ASSERT_EQ(dev.Write(*written[0]), MMSYSERR_NOERROR);
  ASSERT_TRUE(PumpUntil([&] { return dev.Samples() > 0; }));
  // The position restarted at zero and is still inside the first second.
  EXPECT_LT(dev.Samples(), 44100u);
  ASSERT_EQ(waveOutReset(dev.Handle), MMSYSERR_NOERROR);
  EXPECT_EQ(rec.DoneCount.load(), 6);
  // Reset with nothing queued is harmless.
  EXPECT_EQ(waveOutReset(dev.Handle), MMSYSERR_NOERROR);
}

TEST(WaveOut, WritesWhilePausedPrimeTheDevice) {
  TAudioEnv env("null:fast");
  TRecorder rec;
  TBuffers buffers;
  TOpened dev(rec, Pcm(22050, 16, 1));
  ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
  // Pause and restart work before any write, with nothing queued, and twice.
  for (auto call : {waveOutPause, waveOutPause, waveOutRestart, waveOutRestart, waveOutPause})
    EXPECT_EQ(call(dev.Handle), MMSYSERR_NOERROR);

  for (int i = 0; i < 3; ++i) ASSERT_EQ(dev.Write(buffers.Add(Pattern(1000, i))), MMSYSERR_NOERROR);
  PumpFor(50ms);
  EXPECT_EQ(rec.DoneCount.load(), 0);
  // Even the unpaced device plays nothing while paused.
  EXPECT_EQ(dev.Samples(), 0u);
  EXPECT_EQ(Flags(buffers.Headers[0]), WHDR_INQUEUE | WHDR_PREPARED);

  ASSERT_EQ(waveOutRestart(dev.Handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(rec.WaitDone(3));
  // 3 * 1000 bytes at two bytes a sample.
  EXPECT_EQ(dev.Samples(), 1500u);
}

TEST(WaveOut, PausedPositionStandsStill) {
  TAudioEnv env("null");
  TRecorder rec;
  TBuffers buffers;
  TOpened dev(rec, Pcm(8000, 16, 1));
  ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
  // 8000 samples of 2 bytes each, one second.
  WAVEHDR& h = buffers.Add(std::string(16000, '\0')); // 1 s
  const auto written = TClock::now();
  ASSERT_EQ(dev.Write(h), MMSYSERR_NOERROR);

  ASSERT_TRUE(PumpUntil([&] { return dev.Samples() >= 400; }));
  const MMTIME bytes = dev.Position(TIME_BYTES);
  const DWORD samples = dev.Samples();
  EXPECT_EQ(bytes.wType, TIME_BYTES);
  // 400 samples are at least 800 bytes, and the later sample reading caps the byte reading at
  // twice its value.
  EXPECT_GE(bytes.u.cb, 800u);
  EXPECT_LE(bytes.u.cb, 2 * samples);
  // Milliseconds are not offered: the answer comes in bytes.
  const MMTIME ms = dev.Position(TIME_MS);
  EXPECT_EQ(ms.wType, TIME_BYTES);
  // Read after the byte reading, so it can only be equal or later.
  EXPECT_GE(ms.u.cb, bytes.u.cb);

  ASSERT_EQ(waveOutPause(dev.Handle), MMSYSERR_NOERROR);
  const DWORD paused = dev.Samples();
  // Paused before the one-second buffer finished.
  EXPECT_LT(paused, 8000u);
  PumpFor(60ms);
  EXPECT_EQ(dev.Samples(), paused);
  ASSERT_EQ(waveOutRestart(dev.Handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(rec.WaitDone(1));
  EXPECT_EQ(dev.Samples(), 8000u);
  // The buffer lasts a second and the pause added to that: the paced clock
  // cannot finish early.
  EXPECT_GE(TClock::now() - written, 1000ms);
}

TEST(WaveOut, CloseRefusesWhileBuffersAreQueued) {
  TAudioEnv env("null:fast");
  TRecorder rec;
  TBuffers buffers;
  TOpened dev(rec, Pcm(44100, 8, 2));
  ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
  // Paused, so the written header stays queued and close has something to refuse.
  ASSERT_EQ(waveOutPause(dev.Handle), MMSYSERR_NOERROR);
  WAVEHDR& h = buffers.Add(Pattern(100, 0));
  ASSERT_EQ(dev.Write(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(dev.Handle), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(dev.Handle, &h, sizeof(h)), WAVERR_STILLPLAYING);
  // The position still reads, which shows the handle survived the refused close.
  EXPECT_EQ(dev.Samples(), 0u); // still open

  ASSERT_EQ(waveOutReset(dev.Handle), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutUnprepareHeader(dev.Handle, &h, sizeof(h)), MMSYSERR_NOERROR);
  EXPECT_EQ(Flags(h) & WHDR_PREPARED, 0u);
  const HWAVEOUT closed = dev.Handle;
  ASSERT_EQ(dev.Close(), MMSYSERR_NOERROR);
  EXPECT_EQ(rec.MessagesCopy().back(), MM_WOM_CLOSE);

  // The closed handle is dead for good, and not given out again.
  EXPECT_EQ(waveOutWrite(closed, &h, sizeof(h)), MMSYSERR_INVALHANDLE);
  TRecorder rec2;
  TOpened again(rec2, Pcm(44100, 8, 2));
  ASSERT_EQ(again.Result, MMSYSERR_NOERROR);
  // A later open gets a new handle instead of the closed one.
  EXPECT_NE(again.Handle, closed);
  EXPECT_EQ(waveOutClose(closed), MMSYSERR_INVALHANDLE);
}

TEST(WaveOut, BadHandlesAndHeadersAreRefused) {
  TAudioEnv env("null:fast");
  TRecorder rec;
  TBuffers buffers;
  TOpened dev(rec, Pcm(44100, 16, 2));
  ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
  WAVEHDR& h = buffers.Add(Pattern(64, 0));
  MMTIME t;

  // A value near a live handle that no open returned.
  const HWAVEOUT stale = reinterpret_cast<HWAVEOUT>(reinterpret_cast<std::uintptr_t>(dev.Handle) + 1000);
  for (const HWAVEOUT bad : {HWAVEOUT(nullptr), stale}) {
    EXPECT_EQ(waveOutPrepareHeader(bad, &h, sizeof(h)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutUnprepareHeader(bad, &h, sizeof(h)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(bad, &h, sizeof(h)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutPause(bad), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutRestart(bad), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(bad), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutGetPosition(bad, &t, sizeof(t)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(bad), MMSYSERR_INVALHANDLE);
  }

  // h was never prepared on this handle.
  EXPECT_EQ(waveOutWrite(dev.Handle, &h, sizeof(h)), WAVERR_UNPREPARED);
  WAVEHDR noData;
  noData.dwBufferLength = 16;
  struct Case {
    WAVEHDR* Header;
    UINT Size;
  };
  for (const Case c :
       {Case{nullptr, sizeof(WAVEHDR)}, Case{&h, sizeof(WAVEHDR) - 1}, Case{&noData, sizeof(WAVEHDR)}}) {
    EXPECT_EQ(waveOutPrepareHeader(dev.Handle, c.Header, c.Size), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutWrite(dev.Handle, c.Header, c.Size), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutUnprepareHeader(dev.Handle, c.Header, c.Size), MMSYSERR_INVALPARAM);
  }
  EXPECT_EQ(waveOutGetPosition(dev.Handle, nullptr, sizeof(t)), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutGetPosition(dev.Handle, &t, sizeof(t) - 1), MMSYSERR_INVALPARAM);

  // A header already queued cannot be queued twice.
  ASSERT_EQ(waveOutPause(dev.Handle), MMSYSERR_NOERROR);
  ASSERT_EQ(dev.Write(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(dev.Handle, &h, sizeof(h)), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveOutRestart(dev.Handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(rec.WaitDone(1));
  // The extra pumping would show a second completion had the refused write queued h again.
  PumpFor(20ms);
  EXPECT_EQ(rec.DoneCount.load(), 1);
}

TEST(WaveOut, OpenChecksFormatsAndQueryOpensNothing) {
  testsupport::TempDir dir;
  const std::string file = dir.File("query.wav");
  TAudioEnv env("capture-fast:" + file);
  // Copies a format and lets one lambda change a single field of the copy.
  auto with = [](WAVEFORMATEX f, auto change) {
    change(f);
    return f;
  };
  struct Case {
    const char* Name;
    WAVEFORMATEX Format;
    MMRESULT Expected;
  };
  const WAVEFORMATEX cd = Pcm(44100, 16, 2);
  const Case cases[] = {
      {"16-bit stereo", cd, MMSYSERR_NOERROR},
      {"8-bit mono", Pcm(11025, 8, 1), MMSYSERR_NOERROR},
      {"lowest rate", Pcm(4000, 16, 1), MMSYSERR_NOERROR},
      {"highest rate", Pcm(100000, 8, 2), MMSYSERR_NOERROR},
      {"rate too low", Pcm(3999, 16, 2), WAVERR_BADFORMAT},
      {"rate too high", Pcm(100001, 16, 2), WAVERR_BADFORMAT},
      {"24 bits", Pcm(44100, 24, 2), WAVERR_BADFORMAT},
      {"3 channels", Pcm(44100, 16, 3), WAVERR_BADFORMAT},
      {"0 channels", Pcm(44100, 16, 0), WAVERR_BADFORMAT},
      {"not PCM", with(cd, [](WAVEFORMATEX& f) { f.wFormatTag = 2; }), WAVERR_BADFORMAT},
      {"block align too small", with(cd, [](WAVEFORMATEX& f) { f.nBlockAlign = 2; }), WAVERR_BADFORMAT},
  };
  TRecorder rec;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    HWAVEOUT h = nullptr;
    EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &c.Format, RecordingCallback(), rec.Instance(),
                          CALLBACK_FUNCTION | WAVE_FORMAT_QUERY),
              c.Expected);
    // The query also works without a handle pointer.
    EXPECT_EQ(waveOutOpen(nullptr, 0, &c.Format, 0, 0, WAVE_FORMAT_QUERY), c.Expected);
    EXPECT_EQ(h, nullptr);
    // A query creates no capture file and sends no callback message.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(rec.MessagesCopy().empty());
    if (c.Expected != MMSYSERR_NOERROR) {
      EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &c.Format, 0, 0, CALLBACK_NULL), c.Expected);
      EXPECT_EQ(h, nullptr);
    }
  }

  HWAVEOUT h = nullptr;
  // Only device 0 exists here, so device 1 is refused.
  EXPECT_EQ(waveOutOpen(&h, 1, &cd, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveOutOpen(&h, 0, nullptr, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_INVALPARAM);
  // CALLBACK_FUNCTION with a null callback is refused.
  EXPECT_EQ(waveOutOpen(&h, 0, &cd, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
  // The test expects the open to reject this flag value outright with MMSYSERR_INVALFLAG.
  EXPECT_EQ(waveOutOpen(&h, 0, &cd, 1, 0, 0x00050000), MMSYSERR_INVALFLAG);
  EXPECT_EQ(waveOutOpen(nullptr, 0, &cd, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  EXPECT_FALSE(std::filesystem::exists(file));

  // Without a callback the device still plays.
  ASSERT_EQ(waveOutOpen(&h, 0, &cd, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // A real open creates the capture file at once.
  EXPECT_TRUE(std::filesystem::exists(file));
  TBuffers buffers;
  WAVEHDR& hdr = buffers.Add(Pattern(400, 3));
  ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof(hdr)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &hdr, sizeof(hdr)), MMSYSERR_NOERROR);
  // No callback comes without one, so the test polls the header's done flag.
  EXPECT_TRUE(PumpUntil([&] { return (Flags(hdr) & WHDR_DONE) != 0; }));
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST(WaveOut, CallbackMayRefillReadThePositionAndReset) {
  TAudioEnv env("null:fast");
  TRecorder rec;
  TBuffers buffers;
  for (int i = 0; i < 2; ++i) buffers.Add(Pattern(400, i));
  std::atomic<int> refills{0};
  std::atomic<DWORD> lastPosition{0};
  std::atomic<MMRESULT> closeInside{MMSYSERR_NOERROR};
  std::atomic<MMRESULT> resetInside{MMSYSERR_ERROR};
  std::atomic<int> doneSeenAfterReset{-1};
  // Each done callback writes its header again, up to the tenth. The tenth pauses, queues the
  // header, tries to close, and resets from inside the callback; the eleventh done is the one that
  // reset returns.
  rec.Action = [&](HWAVEOUT hwo, UINT msg, WAVEHDR* h) {
    if (msg != MM_WOM_DONE) return;
    const int n = ++refills;
    MMTIME t;
    t.wType = TIME_BYTES;
    // Only the first ten readings are kept, so lastPosition holds the position before the reset.
    if (n <= 10 && waveOutGetPosition(hwo, &t, sizeof(t)) == MMSYSERR_NOERROR) lastPosition = t.u.cb;
    if (n < 10) {
      waveOutWrite(hwo, h, sizeof(*h));
    } else if (n == 10) {
      // Queue the other one while paused, then take everything back from inside.
      waveOutPause(hwo);
      waveOutWrite(hwo, h, sizeof(*h));
      closeInside = waveOutClose(hwo);
      resetInside = waveOutReset(hwo);
      doneSeenAfterReset = rec.DoneCount.load();
    }
  };
  TOpened dev(rec, Pcm(44100, 16, 2));
  ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
  ASSERT_EQ(dev.Write(buffers.Headers[0]), MMSYSERR_NOERROR);
  ASSERT_TRUE(rec.WaitDone(11));
  // Close is refused from inside a callback, while reset is allowed.
  EXPECT_EQ(closeInside.load(), MMSYSERR_HANDLEBUSY);
  EXPECT_EQ(resetInside.load(), MMSYSERR_NOERROR);
  // The returned buffer was reported, nested, before the reset returned
  // (the counter counts finished callbacks: the outer one is still running).
  EXPECT_EQ(doneSeenAfterReset.load(), 10);
  // Ten 400-byte buffers heard before the reset.
  EXPECT_EQ(lastPosition.load(), 10u * 400u);
  // The reset set the position back to zero.
  EXPECT_EQ(dev.Samples(), 0u);
  EXPECT_EQ(rec.MaxActive.load(), 2); // nested, on the same thread
}

TEST(WaveOut, WindowCallbackPostsToTheGuiThread) {
  TAudioEnv env("null:fast");
  std::vector<TMessage> received;
  // Messages arrive only while the test pumps, on the test's own thread.
  const HWND wnd = AllocateHWnd([&](TMessage& m) { received.push_back(m); });
  HWAVEOUT h = nullptr;
  const WAVEFORMATEX format = Pcm(44100, 16, 2);
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &format, wnd, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  TBuffers buffers;
  WAVEHDR& hdr = buffers.Add(Pattern(64, 1));
  ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof(hdr)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &hdr, sizeof(hdr)), MMSYSERR_NOERROR);
  // Open and done must both arrive before the close.
  ASSERT_TRUE(PumpUntil([&] { return received.size() >= 2; }));
  ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  ASSERT_TRUE(PumpUntil([&] { return received.size() >= 3; }));
  DeallocateHWnd(wnd);

  const std::vector<std::pair<UINT, LPARAM>> expected = {
      {MM_WOM_OPEN, 0}, {MM_WOM_DONE, reinterpret_cast<LPARAM>(&hdr)}, {MM_WOM_CLOSE, 0}};
  ASSERT_EQ(received.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(received[i].Msg, expected[i].first) << i;
    // Every message carries the device handle in wParam; done also carries the header in lParam.
    EXPECT_EQ(received[i].WParam, reinterpret_cast<WPARAM>(h)) << i;
    EXPECT_EQ(received[i].LParam, expected[i].second) << i;
  }
}

TEST(WaveOut, ErrorTextsCoverEveryCode) {
  char text[MAXERRORLENGTH];
  std::set<std::string> texts;
  for (MMRESULT code = MMSYSERR_NOERROR; code <= MMSYSERR_LASTERROR; ++code) {
    ASSERT_EQ(waveOutGetErrorText(code, text, sizeof(text)), MMSYSERR_NOERROR) << code;
    EXPECT_GT(std::strlen(text), 0u) << code;
    texts.insert(text);
  }
  for (MMRESULT code = WAVERR_BADFORMAT; code <= WAVERR_LASTERROR; ++code) {
    ASSERT_EQ(waveOutGetErrorText(code, text, sizeof(text)), MMSYSERR_NOERROR) << code;
    texts.insert(text);
  }
  // Each code has a text, and no two texts are the same.
  EXPECT_EQ(texts.size(), (MMSYSERR_LASTERROR + 1) + (WAVERR_LASTERROR - WAVERR_BADFORMAT + 1));

  for (const MMRESULT unknown : {MMSYSERR_LASTERROR + 1, WAVERR_BASE - 1, WAVERR_LASTERROR + 1, 1000u}) {
    std::strcpy(text, "old");
    EXPECT_EQ(waveOutGetErrorText(unknown, text, sizeof(text)), MMSYSERR_BADERRNUM) << unknown;
    // An unknown code also clears the buffer.
    EXPECT_STREQ(text, "") << unknown;
  }
  // Cut to the room given, always terminated.
  char small[5];
  ASSERT_EQ(waveOutGetErrorText(WAVERR_STILLPLAYING, small, sizeof(small)), MMSYSERR_NOERROR);
  // Five bytes of room hold four characters and the terminator.
  EXPECT_EQ(std::strlen(small), 4u);
  EXPECT_EQ(waveOutGetErrorText(MMSYSERR_NOERROR, nullptr, 10), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutGetErrorText(MMSYSERR_NOERROR, small, 0), MMSYSERR_INVALPARAM);
}

TEST(WaveOutDevices, ListFollowsTheEnvironment) {
  struct Case {
    const char* Env;
    const char* Name;
  };
  const Case cases[] = {
      {"null", "Null output"},
      {"null:fast", "Null output, unpaced"},
      {"capture:x.wav", "WAV file capture"},
      {"capture-fast:x.wav", "WAV file capture, unpaced"},
      {"hw:CARD=SomeVeryLongSoundCardName,DEV=0", "ALSA hw:CARD=SomeVeryLongSoundC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Env);
    TAudioEnv env(c.Env);
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    for (const UINT id : {0u, WAVE_MAPPER}) {
      WAVEOUTCAPS caps;
      ASSERT_EQ(waveOutGetDevCaps(id, &caps, sizeof(caps)), MMSYSERR_NOERROR);
      EXPECT_STREQ(caps.szPname, c.Name);
      EXPECT_LE(std::strlen(caps.szPname), 31u);
      // The test expects exactly this formats mask, whichever device is chosen.
      EXPECT_EQ(caps.dwFormats, 0x0FFFu);
      EXPECT_EQ(caps.wChannels, 2u);
    }
    WAVEOUTCAPS caps;
    EXPECT_EQ(waveOutGetDevCaps(1, &caps, sizeof(caps)), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutGetDevCaps(0, nullptr, sizeof(caps)), MMSYSERR_INVALPARAM);
  }
  {
    // Only as much as asked for is filled in.
    TAudioEnv env("null");
    WAVEOUTCAPS caps;
    caps.dwFormats = 0xABCD;
    // The size stops before dwFormats, so that field must keep the value set above.
    ASSERT_EQ(waveOutGetDevCaps(0, &caps, offsetof(WAVEOUTCAPS, dwFormats)), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Null output");
    EXPECT_EQ(caps.dwFormats, 0xABCDu);
  }
  // Without a choice the list ends with the null device.
  TAudioEnv env("");
  const UINT count = waveOutGetNumDevs();
  ASSERT_GE(count, 1u);
  WAVEOUTCAPS caps;
  ASSERT_EQ(waveOutGetDevCaps(count - 1, &caps, sizeof(caps)), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Null output");
}

TEST(WaveOutDevices, UnusableDevicesFailToOpen) {
  testsupport::TempDir dir;
  const WAVEFORMATEX format = Pcm(44100, 16, 2);
  // An empty capture name, an unknown null mode, a folder that does not exist, and an ALSA PCM
  // that does not open.
  const std::string specs[] = {"capture:", "null:slow", "capture:" + dir.File("missing/out.wav"),
                               "no-such-alsa-device-here"};
  for (const std::string& spec : specs) {
    SCOPED_TRACE(spec);
    TAudioEnv env(spec);
    HWAVEOUT h = nullptr;
    EXPECT_NE(waveOutOpen(&h, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(h, nullptr);
    // The list still shows the one device even when it cannot be opened.
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
  }
}

// Needs a sound card: runs only where the ALSA default device opens.
TEST(WaveOutAlsa, DefaultDevicePlaysAndReportsWhatWasHeard) {
  if (!TAlsaWaveDevice::Probe("default")) GTEST_SKIP() << "the ALSA default device does not open here";
  TAudioEnv env("default");
  TRecorder rec;
  TBuffers buffers;
  TOpened dev(rec, Pcm(44100, 16, 2));
  // A device already in use is a skip here, not a failure.
  if (dev.Result == MMSYSERR_ALLOCATED) GTEST_SKIP() << "the ALSA default device is busy";
  ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(dev.Write(buffers.Add(std::string(4 * 2205, '\0'))), MMSYSERR_NOERROR);
  ASSERT_TRUE(rec.WaitDone(1));
  EXPECT_GE(dev.Samples(), 2205u);
  ASSERT_TRUE(rec.WaitDone(4));
  EXPECT_EQ(dev.Samples(), 4u * 2205u);
  ASSERT_EQ(dev.Close(), MMSYSERR_NOERROR);
}

// ALSA's own "file" PCM (a file in front of its null PCM) takes the place
// of a sound card, so the ALSA path is checked byte for byte anywhere.
TEST(WaveOutAlsa, EveryByteReachesThePcm) {
  const WAVEFORMATEX formats[] = {Pcm(44100, 16, 2), Pcm(11025, 8, 1)};
  for (const WAVEFORMATEX& format : formats) {
    SCOPED_TRACE(format.wBitsPerSample);
    testsupport::TempDir dir;
    const std::string file = dir.File("pcm.raw");
    const std::string pcm = "file:FILE=" + file + ",FORMAT=raw";
    // Skips where ALSA's file PCM is not available.
    if (!TAlsaWaveDevice::Probe(pcm)) GTEST_SKIP() << "ALSA's file PCM does not open here";
    TAudioEnv env(pcm);
    TRecorder rec;
    TBuffers buffers;
    {
      TOpened dev(rec, format);
      ASSERT_EQ(dev.Result, MMSYSERR_NOERROR);
      // More than the PCM's buffer, so the device fills up and is refilled.
      for (int i = 0; i < 12; ++i)
        ASSERT_EQ(dev.Write(buffers.Add(Pattern(format.nSamplesPerSec / 10 * format.nBlockAlign, i))),
                  MMSYSERR_NOERROR);
      ASSERT_TRUE(rec.WaitDone(12));
      EXPECT_EQ(dev.Position(TIME_BYTES).u.cb, buffers.All().size());
      ASSERT_EQ(dev.Close(), MMSYSERR_NOERROR);
    }
    // The raw file gets exactly the bytes played, with no header.
    EXPECT_EQ(testsupport::ReadFileBytes(file), buffers.All());
  }
}

} // namespace
