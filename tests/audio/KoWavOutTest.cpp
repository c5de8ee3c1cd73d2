#include "audio/KoWavOut.h"

#include "audio/KoObj.h"
#include "platform/mm/WaveOut.h"
#include "platform/rtl/BusyCursor.h"
#include "platform/rtl/MessageBox.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/TypInfo.h"

#include "support/WaveTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;
using testsupport::PumpFor;
using testsupport::PumpUntil;
using wavetest::Pcm;
using wavetest::TAudioEnv;

namespace {

// ---- A PCM source of known bytes -------------------------------------------------------

// Plays the bytes it was given, in order. It follows the device's loop
// fields, and can fail at a chosen load.
class TTestSource : public TKoDSPComponent {
public:
  using TKoDSPComponent::TKoDSPComponent;

  void Load(std::string data, const WAVEFORMATEX& format) {
    FData = std::move(data);
    SetPWaveFormat(&format);
    Rewind();
  }
  void Rewind() {
    FReadPos = 0;
    FEnded = false;
    Loads = 0;
    LoadsAfterEnd = 0;
  }
  const std::string& Data() const { return FData; }

  // The load (counted from 1) that throws, or that returns nothing while
  // claiming more; 0 for none.
  std::atomic<int> ThrowAtLoad{0};
  std::atomic<int> EmptyAtLoad{0};
  // True: the load that delivers the last bytes clears MoreBuffers. False:
  // it still claims more, and the next load, empty, clears it.
  bool EndWithLastData = true;
  std::atomic<int> Loads{0};
  std::atomic<int> LoadsAfterEnd{0};
  // Each load takes this long, which paces play on an unpaced device.
  std::atomic<int> LoadDelayMs{0};

  void BufferLoad(WAVEHDR* header, bool& more) override {
    TKoDSPComponent::BufferLoad(header, more);
    if (LoadDelayMs.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(LoadDelayMs.load()));
    const int load = ++Loads;
    if (FEnded) ++LoadsAfterEnd;
    if (load == ThrowAtLoad.load()) throw std::runtime_error("source failed");
    if (load == EmptyAtLoad.load()) {
      header->dwBytesRecorded = 0;
      more = true;
      return;
    }
    TKoBufferBlock* block = BufferBlockOf(header);
    const std::size_t room = header->dwBufferLength;
    std::size_t filled = 0;
    while (filled < room && (FReadPos < FData.size() || Wrap(*block))) {
      const std::size_t n = std::min(room - filled, FData.size() - FReadPos);
      std::memcpy(header->lpData + filled, FData.data() + FReadPos, n);
      filled += n;
      FReadPos += n;
    }
    header->dwBytesRecorded = static_cast<DWORD>(filled);
    const bool atEnd = FReadPos == FData.size() && !CanWrap(*block);
    more = EndWithLastData ? !atEnd : filled > 0;
    FEnded = !more;
  }

private:
  static bool CanWrap(const TKoBufferBlock& block) {
    return block.Looping == -1 && (block.LoopCount == 0 || block.LoopsLeft > 0);
  }
  bool Wrap(TKoBufferBlock& block) {
    if (!CanWrap(block)) return false;
    if (block.LoopCount > 0) --block.LoopsLeft;
    block.LoopMarker = 1;
    FReadPos = 0;
    return true;
  }

  std::string FData;
  std::size_t FReadPos = 0;
  bool FEnded = false;
};

const bool registered = [] {
  auto source = RegisterClassInfo<TTestSource, TKoDSPComponent>("TWaveOutTestSource");
  TKoDSPComponent::PublishOutput(source);
  return true;
}();

// A sine on the first channel; further channels count the frames, so that a
// lost, doubled or misplaced buffer shows.
std::string SineBytes(const WAVEFORMATEX& format, std::int32_t frames) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(frames) * format.nBlockAlign);
  for (std::int32_t i = 0; i < frames; ++i) {
    const double s = std::sin(2.0 * std::numbers::pi * 440.0 * i / format.nSamplesPerSec);
    for (int channel = 0; channel < format.nChannels; ++channel) {
      if (format.wBitsPerSample == 8) {
        const int value = channel == 0 ? 128 + static_cast<int>(s * 100) + (i & 7) : i & 0xFF;
        bytes.push_back(static_cast<char>(value));
      } else {
        const auto value = static_cast<std::uint16_t>(channel == 0 ? static_cast<int>(s * 20000) : i);
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>(value >> 8));
      }
    }
  }
  return bytes;
}

using wavetest::CapturedData;

int ThreadsOf(const TComponent* owner) {
  const auto threads = DSPThreadList();
  return static_cast<int>(std::count_if(threads.begin(), threads.end(),
                                        [owner](const TKoDSPThread* t) { return t->Owner() == owner; }));
}

const WAVEFORMATEX kCdFormat = Pcm(44100, 16, 2);

std::string ModeName(TKoCBMode mode) { return mode == cmThread ? "Thread" : "Window"; }

// ---- Fixture -------------------------------------------------------------------------------

struct TFailure {
  std::string Message;
  bool OnGuiThread;
  bool DeviceOpen;
};

class WaveOutFixture : public ::testing::Test {
protected:
  void SetUp() override {
    SetMessageExceptionHandler([this](TObject*, const std::exception& e) {
      Failures.push_back({e.what(), IsGuiThread(), Wave.IsDeviceOpen()});
    });
    Source.SetOutput(&Wave);
    Wave.OnOpen = [this](TObject*) { ++Opens; };
    Wave.OnStart = [this](TObject*) { ++Starts; };
    Wave.OnClose = [this](TObject*) { ++Closes; };
    Wave.OnLooping = [this](TObject*) { ++Loopings; };
    Wave.OnError = [this](TObject*) {
      ++Errors;
      if (!IsGuiThread()) ++ErrorsOffGui;
    };
    Wave.OnStop = [this](TObject*) {
      ++Stops;
      if (!IsGuiThread()) ++StopsOffGui;
      if (InsideOnStop) InsideOnStop();
    };
    Wave.OnBufferReady = [this](TObject*, WAVEHDR* h) {
      ++Pushes;
      PushedBytes += h->dwBufferLength;
    };
  }
  void TearDown() override { SetMessageExceptionHandler({}); }

  void Prepare(const WAVEFORMATEX& format, std::int32_t frames, std::int32_t bufferSize,
               std::int32_t numBuffers, TKoCBMode mode) {
    Source.Load(SineBytes(format, frames), format);
    Wave.SetBufferSize(bufferSize);
    Wave.SetNumBuffers(numBuffers);
    Wave.SetCallBackMode(mode);
  }
  bool WaitStopped(std::chrono::milliseconds timeout = 5000ms) {
    return PumpUntil([this] { return !Wave.IsPlaying(); }, timeout);
  }
  // Closes the device, which completes the capture file, and reads it.
  std::string Captured() {
    Wave.Close();
    return CapturedData(CaptureFile);
  }
  // Later opens in one format add to the capture file: a play that is to be
  // checked alone gets a file of its own.
  void UseCaptureFile(const std::string& name) {
    CaptureFile = Dir.File(name);
    setenv("TUNEBARN_AUDIO", ("capture-fast:" + CaptureFile).c_str(), 1);
  }

  testsupport::TempDir Dir;
  std::string CaptureFile = Dir.File("out.wav");
  TAudioEnv Env{"capture-fast:" + CaptureFile};
  TTestSource Source{nullptr};
  // After the source: the device goes first.
  TKoWaveOut Wave{nullptr};

  std::atomic<int> Opens{0}, Starts{0}, Stops{0}, StopsOffGui{0}, Closes{0};
  std::atomic<int> Loopings{0}, Errors{0}, ErrorsOffGui{0}, Pushes{0};
  std::atomic<std::int64_t> PushedBytes{0};
  std::function<void()> InsideOnStop;
  std::vector<TFailure> Failures;
};

class WaveOutModes : public WaveOutFixture, public ::testing::WithParamInterface<TKoCBMode> {};

INSTANTIATE_TEST_SUITE_P(Modes, WaveOutModes, ::testing::Values(cmThread, cmWindow),
                         [](const auto& info) { return ModeName(info.param); });

// ---- Properties ------------------------------------------------------------------------------

TEST_F(WaveOutFixture, PropertiesClampAndIgnoreAsDeclared) {
  EXPECT_EQ(Wave.NumBuffers(), 10);
  Wave.SetNumBuffers(1);
  EXPECT_EQ(Wave.NumBuffers(), 10);
  Wave.SetNumBuffers(600);
  EXPECT_EQ(Wave.NumBuffers(), 500);
  Wave.SetNumBuffers(2);
  EXPECT_EQ(Wave.NumBuffers(), 2);
  Wave.SetBufferSize(10);
  EXPECT_EQ(Wave.BufferSize(), 32);

  // The constructor chose device 0 and read its name.
  EXPECT_EQ(Wave.DeviceID(), 0);
  EXPECT_NE(Wave.ProductName(), LoadResStr(161));
  EXPECT_FALSE(Wave.ProductName().empty());
  Wave.SetDeviceID(MapperId);
  EXPECT_EQ(Wave.DeviceID(), MapperId);
  Wave.SetDeviceID(static_cast<TKoDeviceId>(waveOutGetNumDevs()));
  EXPECT_EQ(Wave.DeviceID(), InvalidId);
  EXPECT_EQ(Wave.ProductName(), LoadResStr(161));

  Wave.SetLoopCount(3);
  Wave.SetLooping(true);
  EXPECT_EQ(Wave.LoopCount(), 3);
  EXPECT_TRUE(Wave.Looping());
}

TEST_F(WaveOutFixture, CallbackModeIsRefusedWithANotice) {
  std::vector<std::string> shown;
  SetMessageBoxHandler(
      [&](const std::string& text, const std::string& caption) { shown.push_back(caption + "|" + text); });
  Wave.SetCallBackMode(cmThread);
  Wave.SetCallBackMode(cmCallback);
  SetMessageBoxHandler({});
  EXPECT_EQ(Wave.CallBackMode(), cmThread);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "TKoWaveOut|\"CallBacks\" are called at interrupt time !\n\rThis is currently only "
                      "supported under Windows 95");
}

TEST_F(WaveOutFixture, DevicePropertiesRefuseChangesWhileOpen) {
  Prepare(kCdFormat, 1000, 2048, 4, cmThread);
  Wave.Open();
  struct TCase {
    const char* Name;
    std::function<void()> Change;
  };
  const TCase cases[] = {
      {"BufferSize", [&] { Wave.SetBufferSize(4096); }},
      {"NumBuffers", [&] { Wave.SetNumBuffers(20); }},
      {"DeviceID", [&] { Wave.SetDeviceID(MapperId); }},
      {"CallBackMode", [&] { Wave.SetCallBackMode(cmWindow); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int errors = Errors.load();
    try {
      c.Change();
      ADD_FAILURE() << "no exception";
    } catch (const EKoWaveOutError& e) {
      EXPECT_EQ(e.Message(), "Change to property while device was open");
    }
    EXPECT_EQ(Errors.load(), errors + 1);
  }
  // Values that change nothing are no change.
  EXPECT_NO_THROW(Wave.SetNumBuffers(4));
  EXPECT_NO_THROW(Wave.SetNumBuffers(1));
  EXPECT_NO_THROW(Wave.SetCallBackMode(cmThread));
  EXPECT_EQ(Wave.NumBuffers(), 4);
}

TEST_F(WaveOutFixture, ClassIsRegisteredWithItsDefaults) {
  const TClassInfo& info = FindClass("TKoWaveOut");
  EXPECT_TRUE(info.InheritsFrom("TKoCustomSoundComponent"));
  struct TCase {
    const char* Name;
    std::int64_t Default;
  };
  for (const TCase& c : {TCase{"NumBuffers", 10}, TCase{"DeviceID", 0}, TCase{"TimeFormat", tfByte},
                         TCase{"CallBackMode", cmWindow}, TCase{"Looping", 0}, TCase{"LoopCount", 0},
                         TCase{"ShowHourGlass", 1}, TCase{"BufferSize", 2048}}) {
    SCOPED_TRACE(c.Name);
    const TPropInfo* p = info.FindProperty(c.Name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->OrdDefault, c.Default);
  }
  EXPECT_EQ(info.FindProperty("DeviceID")->TypeName, KoDeviceIdTypeName);
  const TPropInfo* name = info.FindProperty("ProductName");
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->ReadOnly());
  EXPECT_FALSE(name->IsStored(Wave));
  for (const char* e : {"OnError", "OnOpen", "OnStart", "OnPause", "OnRestart", "OnStop", "OnClose",
                        "OnLooping", "OnBufferFilled", "OnBufferReady", "OnBufferLoad"})
    EXPECT_NE(info.FindProperty(e), nullptr) << e;
  for (const char* port : {"Input", "Output"}) EXPECT_NE(info.FindProperty(port), nullptr) << port;
}

TEST_F(WaveOutFixture, QueryFormatChecksDeviceAndFormat) {
  WAVEFORMATEX adpcm = kCdFormat;
  adpcm.wFormatTag = 2;
  struct TCase {
    const char* Name;
    TKoDeviceId Device;
    const WAVEFORMATEX* Format;
    bool Playable;
  };
  const WAVEFORMATEX mono8 = Pcm(11025, 8, 1), stereo16 = Pcm(48000, 16, 2), three = Pcm(44100, 16, 3),
                     bits24 = Pcm(44100, 24, 2);
  const TCase cases[] = {
      {"cd", 0, &kCdFormat, true},
      {"mapper", MapperId, &kCdFormat, true},
      {"mono8", 0, &mono8, true},
      {"stereo16 48k", 0, &stereo16, true},
      {"no format", 0, nullptr, false},
      {"bad device", 7, &kCdFormat, false},
      {"invalid id", InvalidId, &kCdFormat, false},
      {"three channels", 0, &three, false},
      {"24 bits", 0, &bits24, false},
      {"not PCM", 0, &adpcm, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(Wave.QueryFormat(c.Device, c.Format), c.Playable) << c.Name;
}

// ---- Open ------------------------------------------------------------------------------------

TEST_F(WaveOutFixture, OpenFailuresReportAndLeaveEverythingClosed) {
  struct TCase {
    const char* Name;
    std::function<void()> Arrange;
    std::string Message; // a prefix
  };
  const WAVEFORMATEX three = Pcm(44100, 16, 3);
  const std::string missingFolder = "capture-fast:" + Dir.File("missing") + "/out.wav";
  const TCase cases[] = {
      {"no format", [&] { Source.SetPWaveFormat(nullptr); }, "WaveOutOpen:\n\rInvalid wave format"},
      {"invalid device", [&] { Wave.SetDeviceID(99); }, "Invalid DeviceID"},
      {"unplayable format", [&] { Source.SetPWaveFormat(&three); },
       "WaveOutOpen:\n\rThe actual device can''t play this format"},
      {"device will not open", [&] { setenv("TUNEBARN_AUDIO", missingFolder.c_str(), 1); },
       "WaveOutOpen:\n\r"},
  };
  for (TKoCBMode mode : {cmThread, cmWindow}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(ModeName(mode) + " " + c.Name);
      Prepare(kCdFormat, 1000, 2048, 4, mode);
      Wave.SetDeviceID(0);
      setenv("TUNEBARN_AUDIO", ("capture-fast:" + CaptureFile).c_str(), 1);
      c.Arrange();
      const int errors = Errors.load();
      try {
        Wave.Open();
        ADD_FAILURE() << "no exception";
      } catch (const EKoWaveOutError& e) {
        EXPECT_EQ(e.Message().rfind(c.Message, 0), 0u) << e.Message();
      }
      EXPECT_EQ(Errors.load(), errors + 1);
      EXPECT_FALSE(Wave.IsDeviceOpen());
      EXPECT_FALSE(Wave.IsOpened());
      EXPECT_FALSE(Source.IsOpened());
      EXPECT_EQ(ThreadsOf(&Wave), 0);
    }
  }
  // Nothing was left behind that keeps a later open from working.
  setenv("TUNEBARN_AUDIO", ("capture-fast:" + CaptureFile).c_str(), 1);
  Prepare(kCdFormat, 1000, 2048, 4, cmThread);
  Wave.SetDeviceID(0);
  Wave.Open();
  EXPECT_TRUE(Wave.IsDeviceOpen());
  EXPECT_EQ(ThreadsOf(&Wave), 1);
  EXPECT_EQ(Opens.load(), 1);
  Wave.Close();
  EXPECT_EQ(ThreadsOf(&Wave), 0);
  EXPECT_EQ(Closes.load(), 1);
}

// ---- Play --------------------------------------------------------------------------------------

TEST_P(WaveOutModes, PlaysTheSourceBytesExactlyAndStopsOnceOnTheGuiThread) {
  // Not a whole number of buffers, so the last one is short.
  Prepare(kCdFormat, 44100 + 123, 4096, 8, GetParam());
  Wave.Start();
  EXPECT_TRUE(Wave.IsPlaying());
  EXPECT_EQ(Wave.BuffersInUse(), 8);
  ASSERT_TRUE(WaitStopped());
  PumpFor(50ms);
  EXPECT_EQ(Stops.load(), 1);
  EXPECT_EQ(StopsOffGui.load(), 0);
  EXPECT_EQ(Starts.load(), 1);
  EXPECT_EQ(Wave.BuffersInUse(), 0);
  EXPECT_TRUE(Wave.IsDeviceOpen());
  EXPECT_EQ(PushedBytes.load(), static_cast<std::int64_t>(Source.Data().size()));
  EXPECT_TRUE(Captured() == Source.Data());
  EXPECT_EQ(Closes.load(), 1);
  EXPECT_TRUE(Failures.empty());
}

TEST_P(WaveOutModes, EndOfDataIsTheEndOfPlayEitherWayTheSourceSignalsIt) {
  struct TCase {
    const char* Name;
    bool EndWithLastData;
    std::int32_t Frames;
    std::int32_t NumBuffers;
    int Pushes;
  };
  // 1024 frames per buffer of 4096 bytes.
  const TCase cases[] = {
      {"three buffers, ended with the data", true, 3 * 1024, 10, 3},
      {"three buffers, ended by an empty load", false, 3 * 1024, 10, 3},
      {"more buffers than the ring, ended with the data", true, 20 * 1024 + 10, 4, 21},
      {"more buffers than the ring, ended by an empty load", false, 20 * 1024, 4, 20},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    UseCaptureFile(std::string(c.Name) + ".wav");
    Prepare(kCdFormat, c.Frames, 4096, c.NumBuffers, GetParam());
    Source.EndWithLastData = c.EndWithLastData;
    Pushes = 0;
    Stops = 0;
    Wave.Start();
    ASSERT_TRUE(WaitStopped());
    PumpFor(20ms);
    EXPECT_EQ(Pushes.load(), c.Pushes);
    EXPECT_EQ(Stops.load(), 1);
    // Nothing is pulled once the source has said it has no more.
    EXPECT_EQ(Source.LoadsAfterEnd.load(), 0);
    EXPECT_TRUE(Captured() == Source.Data());
    EXPECT_TRUE(Failures.empty());
  }
}

TEST_P(WaveOutModes, LoopsTheCountAndRestartsThePositionAtEachWrap) {
  // A pass of eight buffers through a ring of four.
  Prepare(kCdFormat, 8 * 256, 1024, 4, GetParam());
  Wave.SetTimeFormat(tfSample);
  Wave.SetLoopCount(2);
  Wave.SetLooping(true);
  std::atomic<std::int64_t> highest{0};
  Wave.OnLooping = [&](TObject*) {
    ++Loopings;
    highest = std::max(highest.load(), Wave.Position());
  };
  Wave.Start();
  ASSERT_TRUE(WaitStopped());
  EXPECT_EQ(Loopings.load(), 2);
  // Measured from the wrap, not from the start of play.
  EXPECT_LT(highest.load(), 8 * 256);
  const std::string& pass = Source.Data();
  EXPECT_TRUE(Captured() == pass + pass + pass);
  EXPECT_EQ(Stops.load(), 1);
}

TEST_P(WaveOutModes, PositionInEachTimeFormat) {
  // One second of CD audio fits the ring, so the device hears all of it at
  // once and holds there until the GUI thread handles the end.
  Prepare(kCdFormat, 44100, 17640, 10, GetParam());
  EXPECT_EQ(Wave.Position(), 0);
  Wave.Start();
  Wave.SetTimeFormat(tfSample);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (Wave.Position() < 44100 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  struct TCase {
    TKoTimeFormats Format;
    std::int64_t Position;
  };
  for (const TCase& c : {TCase{tfSample, 44100}, TCase{tfMillisecond, 1000}, TCase{tfByte, 176400}}) {
    Wave.SetTimeFormat(c.Format);
    EXPECT_EQ(Wave.Position(), c.Position) << KoTimeFormatNames[c.Format];
  }
  ASSERT_TRUE(WaitStopped());
  Wave.Close();
  EXPECT_EQ(Wave.Position(), 0);
}

TEST_F(WaveOutFixture, AStopThatMeetsABufferBeingHandledLeavesTheDeviceStopped) {
  enum TBusy : std::uint8_t {
    // cmWindow: the stop comes from inside the handling, on the GUI thread.
    bsStopInsideHandling,
    // cmThread: the GUI thread stops while the wave-out thread handles a buffer,
    bsHandlingWorks,     // which is simply busy,
    bsHandlingHandsOver, // which hands work to the GUI thread meanwhile,
    bsStopInHandedWork,  // or which hands over the work that stops.
  };
  struct TCase {
    const char* Name;
    TKoCBMode Mode;
    TBusy Busy;
    // Otherwise the handling finishes the stop and the close after the
    // operations have returned.
    bool StoppedAtOnce;
  };
  const TCase cases[] = {
      {"stop inside the handling", cmWindow, bsStopInsideHandling, false},
      {"handling at work", cmThread, bsHandlingWorks, true},
      {"handling hands work over", cmThread, bsHandlingHandsOver, true},
      {"stop in handed-over work", cmThread, bsStopInHandedWork, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Prepare(kCdFormat, 44100, 2048, 6, c.Mode);
    Pushes = Stops = Closes = 0;
    TEvent inside;
    TEvent stopCalled(true);
    // Set by work that reaches the GUI thread after the stop was called:
    // such work runs only while that stop waits for the handling.
    std::atomic<bool> metTheStop{false};
    std::atomic<int> loadsAtStop{-1};
    std::atomic<bool> openAfterClose{false};
    const auto stopTwiceAndClose = [&] {
      stopCalled.SetEvent();
      Wave.Stop();
      Wave.Stop();
      Wave.Close();
      openAfterClose = Wave.IsDeviceOpen();
      loadsAtStop = Source.Loads.load();
    };
    Wave.OnBufferReady = [&](TObject*, WAVEHDR*) {
      if (++Pushes != 2) return;
      switch (c.Busy) {
      case bsStopInsideHandling:
        stopTwiceAndClose();
        break;
      case bsHandlingWorks: {
        // Busy until the stop waits for it; the note is queued, not waited on.
        inside.SetEvent();
        stopCalled.WaitFor(5000);
        const auto noted = std::make_shared<TEvent>(true);
        TThread::Queue([&metTheStop, noted] {
          metTheStop = true;
          noted->SetEvent();
        });
        noted->WaitFor(5000);
        break;
      }
      case bsHandlingHandsOver:
        inside.SetEvent();
        stopCalled.WaitFor(5000);
        DSPSynchronize([&] { metTheStop = true; });
        break;
      case bsStopInHandedWork:
        DSPSynchronize(stopTwiceAndClose);
        break;
      }
    };
    Wave.Start();
    if (c.Busy == bsHandlingWorks || c.Busy == bsHandlingHandsOver) {
      ASSERT_TRUE(PumpUntil([&] { return inside.IsSet(); }));
      stopTwiceAndClose();
    }
    ASSERT_TRUE(PumpUntil([&] { return loadsAtStop.load() >= 0; }));
    if (c.Busy == bsHandlingWorks || c.Busy == bsHandlingHandsOver) {
      EXPECT_TRUE(metTheStop.load());
    }
    EXPECT_EQ(openAfterClose.load(), !c.StoppedAtOnce);
    ASSERT_TRUE(PumpUntil([&] { return !Wave.IsDeviceOpen(); }));
    PumpFor(20ms);
    EXPECT_EQ(Stops.load(), 1);
    EXPECT_EQ(Closes.load(), 1);
    // The handling neither refilled nor queued its buffer.
    EXPECT_EQ(Source.Loads.load(), loadsAtStop.load());
    EXPECT_EQ(Wave.BuffersInUse(), 0);
    EXPECT_EQ(ThreadsOf(&Wave), 0);
    EXPECT_TRUE(Failures.empty());
    Wave.OnBufferReady = nullptr;
  }
}

TEST_F(WaveOutFixture, TheStopMessageOfAnEndedPlayDoesNotStopTheNextPlay) {
  Prepare(kCdFormat, 3 * 1024, 4096, 8, cmThread);
  Wave.Start();
  // The wave-out thread handles the last buffer and posts its stop message;
  // before the GUI thread gets to it, the application stops and starts again.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (Pushes.load() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(20ms);
  Wave.Stop();
  ASSERT_EQ(Stops.load(), 1);
  Source.Rewind();
  Source.LoadDelayMs = 5;
  Wave.Start();
  ASSERT_TRUE(WaitStopped());
  EXPECT_EQ(Stops.load(), 2);
  const std::string& data = Source.Data();
  EXPECT_TRUE(Captured() == data + data);
}

// ---- Start failures ------------------------------------------------------------------------------

TEST_P(WaveOutModes, StartWithoutDataReportsAndLeavesTheDeviceStopped) {
  Prepare(kCdFormat, 0, 4096, 8, GetParam());
  try {
    Wave.Start();
    ADD_FAILURE() << "no exception";
  } catch (const EKoWaveOutError& e) {
    EXPECT_EQ(e.Message(), "WaveOutStart:\n\rUnable to start device");
  }
  EXPECT_EQ(Errors.load(), 1);
  EXPECT_FALSE(Wave.IsPlaying());
  EXPECT_FALSE(Wave.IsStarted());
  EXPECT_FALSE(Source.IsStarted());
  EXPECT_EQ(Wave.BuffersInUse(), 0);
  EXPECT_EQ(Starts.load(), 0);
  // Still usable.
  Source.Load(SineBytes(kCdFormat, 5000), kCdFormat);
  Wave.Start();
  ASSERT_TRUE(WaitStopped());
  EXPECT_TRUE(Captured() == Source.Data());
}

TEST_F(WaveOutFixture, BusyCursorShowsWhileALargeRingIsFilledAndAlwaysComesBack) {
  std::atomic<int> shown{0}, restored{0};
  SetBusyCursorHooks([&] { ++shown; }, [&] { ++restored; });
  struct TCase {
    const char* Name;
    std::int32_t NumBuffers;
    std::int32_t BufferSize;
    bool ShowHourGlass;
    int ThrowAtLoad;
    int Shown;
  };
  const TCase cases[] = {
      {"40 of 4096", 40, 4096, true, 0, 1},
      {"10 of 2048", 10, 2048, true, 0, 0},
      {"40 of 4096 without the hourglass", 40, 4096, false, 0, 0},
      {"40 of 4096, source fails while filling", 40, 4096, true, 3, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    shown = restored = 0;
    Prepare(kCdFormat, 44100 * 2, c.BufferSize, c.NumBuffers, cmThread);
    Wave.SetShowHourGlass(c.ShowHourGlass);
    Source.ThrowAtLoad = c.ThrowAtLoad;
    if (c.ThrowAtLoad > 0) {
      EXPECT_THROW(Wave.Start(), std::runtime_error);
      EXPECT_FALSE(Wave.IsPlaying());
      EXPECT_FALSE(Source.IsStarted());
      EXPECT_EQ(Wave.BuffersInUse(), 0);
    } else {
      Wave.Start();
      Wave.Stop();
    }
    EXPECT_EQ(shown.load(), c.Shown);
    EXPECT_EQ(restored.load(), c.Shown);
    Source.ThrowAtLoad = 0;
    Wave.Close();
  }
  SetBusyCursorHooks({}, {});
  // After the failed fill the device plays again. (A file of its own: the
  // plays above may have captured a little before their stop.)
  UseCaptureFile("again.wav");
  Prepare(kCdFormat, 20000, 4096, 8, cmThread);
  Wave.Start();
  ASSERT_TRUE(WaitStopped());
  EXPECT_TRUE(Captured() == Source.Data());
}

// ---- Failures during play ----------------------------------------------------------------------------

TEST_P(WaveOutModes, AFailureDuringPlayReachesTheGuiThreadAndLeavesTheDeviceClosedAndReusable) {
  struct TCase {
    const char* Name;
    int ThrowAtLoad;
    int EmptyAtLoad;
    std::string Audio;   // empty: the fixture's capture file
    std::string Message; // a prefix of the reported failure
    int OnError;
  };
  const TCase cases[] = {
      {"source throws", 12, 0, "", "source failed", 0},
      {"source claims more but delivers nothing", 0, 12, "", "Error filling wave buffer", 1},
      // Writes fail once the file's buffer is flushed: the device gives
      // every buffer back and refuses further ones.
      // Its close fails too, and is reported as well.
      {"device fails", 0, 0, "capture-fast:/dev/full", "WaveOut", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Failures.clear();
    Errors = ErrorsOffGui = Stops = Closes = 0;
    Prepare(kCdFormat, 44100 * 2, 2048, 6, GetParam());
    Source.ThrowAtLoad = c.ThrowAtLoad;
    Source.EmptyAtLoad = c.EmptyAtLoad;
    {
      TAudioEnv audio(c.Audio.empty() ? "capture-fast:" + CaptureFile : c.Audio);
      Wave.Start();
      ASSERT_TRUE(PumpUntil([&] { return !Failures.empty() && !Wave.IsDeviceOpen(); }));
      PumpFor(30ms);
    }
    const auto reported = std::find_if(Failures.begin(), Failures.end(), [&](const TFailure& f) {
      return f.Message.rfind(c.Message, 0) == 0 && f.Message.rfind("WaveOutClose", 0) != 0;
    });
    ASSERT_NE(reported, Failures.end()) << Failures.front().Message;
    EXPECT_TRUE(reported->OnGuiThread);
    // Reported once the device had been stopped and closed.
    EXPECT_FALSE(reported->DeviceOpen);
    EXPECT_EQ(Errors.load(), c.OnError);
    EXPECT_EQ(ErrorsOffGui.load(), 0);
    EXPECT_EQ(Stops.load(), 1);
    EXPECT_EQ(StopsOffGui.load(), 0);
    EXPECT_EQ(Closes.load(), 1);
    EXPECT_FALSE(Wave.IsPlaying());
    EXPECT_FALSE(Source.IsOpened());
    EXPECT_EQ(ThreadsOf(&Wave), 0);
  }
  Failures.clear();
  Source.ThrowAtLoad = 0;
  Source.EmptyAtLoad = 0;
  Source.Rewind();
  UseCaptureFile("reused.wav");
  Wave.Start();
  ASSERT_TRUE(WaitStopped());
  EXPECT_TRUE(Captured() == Source.Data());
  EXPECT_TRUE(Failures.empty());
}

// A refill failing in the middle of a batch of played buffers: the ones
// refilled before it still reach the device, so every load that succeeded
// is heard. A slow refill lets the device play out the rest of the ring,
// so the failing refill comes in a batch after a good one.
TEST_F(WaveOutFixture, BuffersRefilledBeforeAFailingRefillAreStillPlayed) {
  constexpr int kBufferSize = 2048;
  constexpr int kThrowAt = 20;
  Prepare(kCdFormat, 44100 * 2, kBufferSize, 6, cmThread);
  Source.ThrowAtLoad = kThrowAt;
  Wave.OnBufferFilled = [this](TObject*, WAVEHDR*) {
    if (Source.Loads.load() == kThrowAt - 2) std::this_thread::sleep_for(100ms);
  };
  Wave.SetTimeFormat(tfByte);
  Wave.Start();
  // The failure is handled on the GUI thread: not pumping keeps the device
  // open while it plays what it was given.
  const std::int64_t expected = static_cast<std::int64_t>(kThrowAt - 1) * kBufferSize;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (Wave.Position() < expected && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(Wave.Position(), expected);
  ASSERT_TRUE(PumpUntil([&] { return !Failures.empty() && !Wave.IsDeviceOpen(); }));
  EXPECT_EQ(Failures.front().Message, "source failed");
}

// ---- Operations in every order -------------------------------------------------------------------------

enum TOp : std::uint8_t { opPause, opRestart, opReset, opStop, opClose, opStart };
enum TOnStopDoes : std::uint8_t { osNothing, osStop, osClose, osStartOnce };

struct TOrderCase {
  const char* Name;
  std::vector<TOp> Ops;
  TOnStopDoes OnStopDoes;
  int Stops;
  bool OpenAtEnd;
  // Nothing was dropped: the capture holds the source's bytes this many times.
  int WholePlays;
};

const TOrderCase kOrderCases[] = {
    {"PauseRestart", {opPause, opRestart}, osNothing, 1, true, 1},
    {"PauseTwiceRestartTwice", {opPause, opPause, opRestart, opRestart}, osNothing, 1, true, 1},
    {"RestartWithoutPause", {opRestart}, osNothing, 1, true, 1},
    {"Stop", {opStop}, osNothing, 1, true, 0},
    {"StopTwice", {opStop, opStop}, osNothing, 1, true, 0},
    {"PauseStop", {opPause, opStop}, osNothing, 1, true, 0},
    {"PauseStopRestart", {opPause, opStop, opRestart}, osNothing, 1, true, 0},
    {"StopReset", {opStop, opReset}, osNothing, 1, true, 0},
    {"StopStart", {opStop, opStart}, osNothing, 2, true, 0},
    {"Close", {opClose}, osNothing, 1, false, 0},
    {"PauseClose", {opPause, opClose}, osNothing, 1, false, 0},
    {"PauseCloseStart", {opPause, opClose, opStart}, osNothing, 2, true, 0},
    {"ResetStop", {opReset, opStop}, osNothing, 1, true, 0},
    {"ResetTwice", {opReset, opReset}, osNothing, 1, true, 0},
    {"PauseResetRestart", {opPause, opReset, opRestart}, osNothing, 1, true, 0},
    {"PauseResetClose", {opPause, opReset, opClose}, osNothing, 1, false, 0},
    {"ResetPauseStop", {opReset, opPause, opStop}, osNothing, 1, true, 0},
    // Paused while not playing: a reset has nothing to refill, the start
    // fills the ring afresh and leaves it paused until the restart.
    {"StopPauseResetStartRestart", {opStop, opPause, opReset, opStart, opRestart}, osNothing, 2, true, 0},
    {"ClosePauseResetStartRestart", {opClose, opPause, opReset, opStart, opRestart}, osNothing, 2, true, 0},
    {"StopInsideOnStop", {}, osStop, 1, true, 1},
    {"StopThenStopInsideOnStop", {opStop}, osStop, 1, true, 0},
    {"CloseInsideOnStop", {}, osClose, 1, false, 1},
    {"CloseThenCloseInsideOnStop", {opClose}, osClose, 1, false, 0},
    {"StartInsideOnStop", {}, osStartOnce, 2, true, 2},
};

class WaveOutOrders : public WaveOutFixture,
                      public ::testing::WithParamInterface<std::tuple<TKoCBMode, TOrderCase>> {};

INSTANTIATE_TEST_SUITE_P(Orders, WaveOutOrders,
                         ::testing::Combine(::testing::Values(cmThread, cmWindow),
                                            ::testing::ValuesIn(kOrderCases)),
                         [](const auto& info) {
                           return ModeName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).Name;
                         });

TEST_P(WaveOutOrders, EndInAConsistentState) {
  const auto& [mode, c] = GetParam();
  // Paced by the source, with data for far longer than the operations take,
  // so that they all land while the device plays.
  const WAVEFORMATEX format = Pcm(8000, 8, 1);
  Prepare(format, 100 * 400, 400, 3, mode);
  Source.LoadDelayMs = 10;
  bool restarted = false;
  InsideOnStop = [&] {
    if (c.OnStopDoes == osStop) Wave.Stop();
    if (c.OnStopDoes == osClose) Wave.Close();
    if (c.OnStopDoes == osStartOnce && !restarted) {
      restarted = true;
      Source.Rewind();
      Wave.Start();
    }
  };
  Wave.Start();
  for (TOp op : c.Ops) {
    PumpFor(20ms);
    switch (op) {
    case opPause:
      Wave.Pause();
      break;
    case opRestart:
      Wave.Restart();
      break;
    case opReset:
      Wave.ResetDevice();
      break;
    case opStop:
      Wave.Stop();
      break;
    case opClose:
      Wave.Close();
      break;
    case opStart:
      Wave.Start();
      break;
    }
  }
  // The rest plays out at once.
  Source.LoadDelayMs = 0;
  ASSERT_TRUE(WaitStopped());
  PumpFor(30ms);
  EXPECT_EQ(Stops.load(), c.Stops);
  EXPECT_EQ(StopsOffGui.load(), 0);
  EXPECT_EQ(Wave.IsDeviceOpen(), c.OpenAtEnd);
  EXPECT_EQ(Wave.BuffersInUse(), 0);
  EXPECT_FALSE(Source.IsStarted());
  EXPECT_TRUE(Failures.empty());
  const std::string captured = Captured();
  std::string whole;
  for (int i = 0; i < c.WholePlays; ++i) whole += Source.Data();
  if (c.WholePlays > 0) {
    EXPECT_TRUE(captured == whole) << captured.size() << " bytes";
  }
  EXPECT_EQ(ThreadsOf(&Wave), 0);
}

// ---- Stress
// ------------------------------------------------------------------------------------------------

int StressCycles() {
  if (const char* n = std::getenv("TUNEBARN_STRESS_CYCLES")) return std::max(1, std::atoi(n));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return 100;
#else
  return 500;
#endif
}

TEST_F(WaveOutFixture, StressOpenPlayStopCloseWithRandomPausesAndResets) {
  TAudioEnv fast("null:fast");
  std::mt19937 rng(20240611);
  const std::string data = SineBytes(kCdFormat, 44100 / 5);
  const int cycles = StressCycles();
  for (int cycle = 0; cycle < cycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    Wave.SetCallBackMode(rng() % 3 == 0 ? cmWindow : cmThread);
    Source.Load(data, kCdFormat);
    Wave.SetBufferSize(2048);
    Wave.SetNumBuffers(2 + static_cast<std::int32_t>(rng() % 8));
    Wave.Open();
    Wave.Start();
    const int actions = static_cast<int>(rng() % 5);
    for (int a = 0; a < actions; ++a) {
      switch (rng() % 5) {
      case 0:
        Wave.Pause();
        break;
      case 1:
        Wave.Restart();
        break;
      case 2:
        Wave.ResetDevice();
        break;
      case 3:
        PumpFor(std::chrono::milliseconds(rng() % 3));
        break;
      case 4:
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
        break;
      }
    }
    if (rng() % 4 == 0) {
      Wave.Restart();
      ASSERT_TRUE(WaitStopped()) << "paused " << Wave.IsPaused();
    } else {
      Wave.Stop();
    }
    // A stop or close that meets a buffer being handled completes once
    // that handling has posted its stop.
    Wave.Close();
    ASSERT_TRUE(PumpUntil([&] { return !Wave.IsDeviceOpen(); }));
    ASSERT_EQ(Wave.BuffersInUse(), 0);
    ASSERT_EQ(ThreadsOf(&Wave), 0);
    ASSERT_TRUE(Failures.empty()) << Failures.front().Message;
  }
  // Every play ended with a stop the application heard of.
  PumpFor(20ms);
  EXPECT_GE(Stops.load(), Starts.load());
}

} // namespace
