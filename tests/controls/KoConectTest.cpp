/*
 * Drives TKoConnector, which takes PCM blocks from an input component and hands frames to the
 * displays in its slots. TSeams and TCaughtPumpPosts swap in a fake microsecond clock, a pause
 * timer that ticks only when told, and a caught pump post, and each restores the previous
 * procedure on destruction. TRig wires a 16-bit mono 8000 Hz source, the connector and logged fake
 * displays. Each block's samples hold their own byte offsets, so every logged frame shows where it
 * started. Tests feed blocks through BufferReady, then call Trigger or let the pump run, and
 * compare the logs against the clock.
 */
#include "DisplayTestSupport.h"

#include "audio/KoAPlay.h"
#include "audio/KoDSPObj.h"
#include "controls/KoConect.h"
#include "controls/KoLevel.h"
#include "controls/KoLight.h"
#include "controls/KoMeter.h"
#include "controls/KoOscope.h"
#include "controls/KoSpGram.h"
#include "controls/KoSpectr.h"
#include "platform/mm/MMTimer.h"
#include "platform/rtl/Layout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace displaytest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

// ---- The injected clock and pause timer ---------------------------------------------------

std::atomic<std::int64_t> GNow{1'000'000'000};
// GNow counts microseconds, so adding 1'000'000 moves the clock one second. It is atomic because
// worker threads read it while the GUI thread moves it.
std::int64_t FakeClock() { return GNow.load(); }

// Stands in for the multimedia timer used while paused. Start records the callback, user value and
// period instead of scheduling them, and Tick runs the callback at once on the calling thread.
// Tick needs a prior Start, because Callback starts out null.
struct TPauseTimer {
  static inline LPTIMECALLBACK Callback = nullptr;
  static inline DWORD_PTR User = 0;
  static inline UINT Period = 0;
  static inline bool Fail = false;
  static UINT Start(UINT delayMs, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT) {
    // Returning 0 means that no timer was started. PauseWithoutATimerRaises expects this to raise
    // EOutOfResources.
    if (Fail) return 0;
    Callback = callback;
    User = user;
    Period = delayMs;
    // A real timer that never fires, so that killing it works as usual.
    return timeSetEvent(1000000, 0, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}, 0, TIME_ONESHOT);
  }
  static void Tick() { Callback(0, 0, User, 0, 0); }
};

// Swaps the connector's static clock and timer-start procedures for the fakes. The setters return
// the previous procedures, which the destructor puts back, so later tests see the originals.
class TSeams {
public:
  TSeams()
      : FClock(TKoConnector::SetMicroSecondsProc(FakeClock)),
        FTimer(TKoConnector::SetTimerStartProc(TPauseTimer::Start)) {
    // Fail is static and outlives a test, so each set of seams starts with a timer that works.
    TPauseTimer::Fail = false;
  }
  ~TSeams() {
    TKoConnector::SetMicroSecondsProc(FClock);
    TKoConnector::SetTimerStartProc(FTimer);
  }

private:
  TKoConnector::TMicroSecondsProc FClock;
  TKoConnector::TTimerStartProc FTimer;
};

// The pump's delayed posts, caught: a test fires the latest when it chooses.
class TCaughtPumpPosts {
public:
  // Delays is static, so each catcher starts from an empty record.
  TCaughtPumpPosts() : FOld(TKoConnector::SetPumpPostProc(Post)) { Delays.clear(); }
  ~TCaughtPumpPosts() { TKoConnector::SetPumpPostProc(FOld); }
  // Posts the last caught message to the last caught window at once, as if its delay had passed.
  // This lets a test decide when the pump wakes.
  static void Fire() { PostMessage(Wnd, Msg, 0, 0); }
  static inline std::vector<std::uint32_t> Delays;

private:
  // Records the delay the pump asked for and returns the count of posts so far as a nonzero id.
  static std::uint64_t Post(HWND wnd, std::uint32_t delayMs, std::uint32_t msg, WPARAM, LPARAM) {
    Delays.push_back(delayMs);
    Wnd = wnd;
    Msg = msg;
    return Delays.size();
  }
  static inline HWND Wnd = 0;
  static inline std::uint32_t Msg = 0;
  TKoConnector::TPumpPostProc FOld;
};

// ---- Test displays ---------------------------------------------------------------------

// Every call lands in one log shared by the displays of a test, as
// "name:what"; a frame is logged with the byte offset its first byte encodes.
using TLog = std::vector<std::string>;

// Reads the first two bytes as a little-endian 16-bit value. For a frame cut from a TBlock at
// offset 1600, the bytes are 64 and 6, giving 64 | (6 << 8) = 1600.
std::int32_t OffsetOf(const std::uint8_t* data) { return data[0] | (data[1] << 8); }

// What a test display records and answers, whatever display class it
// stands in for.
class TTestDisplay {
public:
  // Bytes answers FrameBytes, FFT answers ScopeFFTLength, and Accelerated answers both ScopeScroll
  // and DisplayAccelerate. OnGui stays true only while every frame has arrived on the GUI thread.
  // OnFrame runs after each frame is logged.
  TTestDisplay(TLog& log, std::string name, std::int32_t frameBytes)
      : Log(log), Tag(std::move(name)), Bytes(frameBytes) {}
  virtual ~TTestDisplay() = default;
  virtual TComponent* Component() = 0;

  TLog& Log;
  std::string Tag;
  std::int32_t Bytes;
  std::int32_t FFT = 0;
  bool Accelerated = false;
  bool OnGui = true;
  std::function<void()> OnFrame;
};

// A display of the slot's class whose connector calls are only logged.
template <class Base>
class TFakeDisplay : public Base, public TTestDisplay {
public:
  TFakeDisplay(TLog& log, std::string name, std::int32_t frameBytes)
      : Base(nullptr), TTestDisplay(log, std::move(name), frameBytes) {}
  TComponent* Component() override { return this; }
  void ResetData() override { Log.push_back(Tag + ":reset"); }
  void SetPWaveFormat(const WAVEFORMATEX* f) override {
    // Logs the format as its bit depth, for example "m:format16". Frames() filters this out.
    Log.push_back(Tag + ":format" + std::to_string(f->wBitsPerSample));
  }
  void RefreshPCMData(const std::uint8_t* data) override {
    Log.push_back(Tag + ":" + std::to_string(OffsetOf(data)));
    // Once any frame arrives off the GUI thread, OnGui stays false.
    OnGui = OnGui && IsGuiThread();
    if (OnFrame) OnFrame();
  }
  std::int32_t FrameBytes() const override { return Bytes; }
  std::int32_t ScopeFFTLength() const override { return FFT; }
  std::int32_t ScopeBitLength() const override { return 1; }
  bool ScopeScroll() const override { return Accelerated; }
  bool DisplayAccelerate() const override { return Accelerated; }
};

// A logged display of the class the slot takes.
std::unique_ptr<TTestDisplay> MakeDisplay(TKoConnector::TSlot slot, TLog& log, const std::string& name,
                                          std::int32_t frameBytes = 1600) {
  switch (slot) {
    case TKoConnector::slLevel1:
    case TKoConnector::slLevel2: return std::make_unique<TFakeDisplay<TKoLevel>>(log, name, frameBytes);
    case TKoConnector::slMeter1:
    case TKoConnector::slMeter2: return std::make_unique<TFakeDisplay<TKoMeter>>(log, name, frameBytes);
    case TKoConnector::slOscope1:
    case TKoConnector::slOscope2: return std::make_unique<TFakeDisplay<TKoOscope>>(log, name, frameBytes);
    case TKoConnector::slLight1:
    case TKoConnector::slLight2: return std::make_unique<TFakeDisplay<TKoLight>>(log, name, frameBytes);
    case TKoConnector::slSpectrum1:
    case TKoConnector::slSpectrum2:
    case TKoConnector::slSpectrum3:
    case TKoConnector::slSpectrum4: return std::make_unique<TFakeDisplay<TKoSpectrum>>(log, name, frameBytes);
    case TKoConnector::slSpectrogram1:
    case TKoConnector::slSpectrogram2: return std::make_unique<TFakeDisplay<TKoSpectrogram>>(log, name, frameBytes);
  }
  return nullptr;
}

// Logs like the fakes but still calls Base, so a real display receives the frame and the format.
// GroupsAndSlotsInTheirOrder reads one back through BitLength.
template <class Base>
class TLogged : public Base {
public:
  TLogged(TComponent* owner, TLog& log, std::string name) : Base(owner), Log(log), Tag(std::move(name)) {}
  void RefreshPCMData(const std::uint8_t* data) override {
    Log.push_back(Tag + ":" + std::to_string(OffsetOf(data)));
    Base::RefreshPCMData(data);
  }
  void ResetData() override {
    Log.push_back(Tag + ":reset");
    Base::ResetData();
  }
  TLog& Log;
  std::string Tag;
};

// ---- The chain ---------------------------------------------------------------------------

class TSource : public TKoDSPComponent {
public:
  explicit TSource(const WAVEFORMATEX& format) : TKoDSPComponent(nullptr) {
    SetAllowOutputLink(true);
    SetPWaveFormat(&format);
  }
};

// A buffer block whose 16-bit samples count the byte offsets: the sample at
// byte n holds n, so a frame tells where it started.
struct TBlock {
  explicit TBlock(std::int32_t bytes, DWORD flags = 0) : Block(AllocBufferBlock(bytes)) {
    // Writes each offset as a low and a high byte. For example, i = 14400 gives 64 and 56. An odd
    // last byte is left as allocated.
    for (std::int32_t i = 0; i + 1 < bytes; i += 2) {
      Block->Header.lpData[i] = static_cast<char>(i & 0xFF);
      Block->Header.lpData[i + 1] = static_cast<char>((i >> 8) & 0xFF);
    }
    // The whole block counts as recorded unless a test lowers dwBytesRecorded afterwards.
    Block->Header.dwBytesRecorded = static_cast<DWORD>(bytes);
    Block->Header.dwFlags = flags;
  }
  ~TBlock() { FreeBufferBlock(Block); }
  WAVEHDR* Header() { return &Block->Header; }
  TKoBufferBlock* Block;
};

// 16-bit mono at 8000 Hz: 16000 bytes a second; frames of 1600 bytes = 0.1 s.
const WAVEFORMATEX KFormat = pcmtest::Pcm(16, 1, 8000);

// The members are built in declaration order, so the fake seams are in place before the source and
// the connector are built, and are put back only after everything else has gone.
struct TRig {
  explicit TRig(bool autoTrigger = false) : source(KFormat) {
    connector = std::make_unique<TKoConnector>(nullptr);
    connector->SetAutoTrigger(autoTrigger);
    connector->SetInput(&source);
    // 32000 bytes hold two seconds of KFormat.
    connector->SetBufferSize(32000);
  }
  ~TRig() {
    // The connector goes first, and the short pump then handles any message it left queued, before
    // the displays and the source it points at are destroyed.
    connector.reset();
    PumpFor(std::chrono::milliseconds(5));
  }
  // Activation is reached through the message loop, so Start pumps until Active turns true.
  void Start() {
    connector->Opened();
    connector->Started();
    ASSERT_TRUE(PumpUntil([&] { return connector->Active(); }));
  }
  TTestDisplay* Add(TKoConnector::TSlot slot, const std::string& name, std::int32_t frameBytes = 1600) {
    displays.push_back(MakeDisplay(slot, log, name, frameBytes));
    connector->SetSlot(slot, displays.back()->Component());
    return displays.back().get();
  }
  void Tap(std::int32_t bytes = 32000) {
    // The played block itself, whatever Synchronize says for the frames.
    TBlock block(bytes);
    // Synchronize is restored afterwards, so the setting a test chose still applies to its later
    // calls.
    const bool synchronize = connector->Synchronize();
    connector->SetSynchronize(false);
    connector->BufferReady(block.Header());
    connector->SetSynchronize(synchronize);
  }
  // Keeps only the frame entries such as "m:1600" and drops the format and reset entries.
  std::vector<std::string> Frames() const {
    std::vector<std::string> frames;
    for (const std::string& e : log)
      if (e.find("format") == std::string::npos && e.find("reset") == std::string::npos) frames.push_back(e);
    return frames;
  }
  TSeams seams;
  TSource source;
  std::unique_ptr<TKoConnector> connector;
  TLog log;
  std::vector<std::unique_ptr<TTestDisplay>> displays;
};

// ---- Pacing -------------------------------------------------------------------------------

TEST(KoConnector, FramesAreDueAtTheirOffsetsTimeAfterTheTap) {
  TRig rig;
  rig.Add(TKoConnector::slMeter1, "m");
  rig.Start();
  rig.Tap();
  rig.connector->Trigger();
  // A tap stamps the buffer with the current clock, and the frame at byte 0 is due at that moment.
  EXPECT_EQ(rig.Frames(), (std::vector<std::string>{"m:0"})) << "offset 0 is due at once";
  rig.connector->Trigger();
  EXPECT_EQ(rig.Frames().size(), 1u) << "the next frame waits for its time";

  // The frame at one second of bytes is due one second after the tap.
  GNow += 999'999;
  for (int i = 0; i < 20; ++i) rig.connector->Trigger();
  EXPECT_EQ(rig.Frames().size(), 10u);
  EXPECT_EQ(rig.Frames().back(), "m:14400");
  // One more microsecond makes byte 16000 due, exactly one second after the tap.
  GNow += 1;
  rig.connector->Trigger();
  EXPECT_EQ(rig.Frames().back(), "m:16000");
}

TEST(KoConnector, NoFrameReachesPastTheValidBytes) {
  TRig rig;
  rig.connector->SetSynchronize(false);
  rig.Add(TKoConnector::slMeter1, "m");
  rig.Start();
  TBlock block(32000);
  block.Block->Header.dwBytesRecorded = 5000;
  rig.connector->BufferReady(block.Header());
  for (int i = 0; i < 10; ++i) rig.connector->Trigger();
  // With 5000 valid bytes, frames start at 0, 1600 and 3200, since 3200 + 1600 = 4800 still fits.
  // A frame at 4800 would end at 6400.
  EXPECT_EQ(rig.Frames(), (std::vector<std::string>{"m:0", "m:1600", "m:3200"}));
  // More recorded than the buffer holds counts only the buffer.
  block.Block->Header.dwBytesRecorded = 64000;
  rig.connector->BufferReady(block.Header());
  for (int i = 0; i < 40; ++i) rig.connector->Trigger();
  EXPECT_EQ(rig.Frames().size(), 3u + 20u);
}

// Whatever order the slots are filled in, one trigger feeds them in a fixed order: levels, meters,
// oscilloscopes, lights, the four spectrum slots, then the spectrograms.
TEST(KoConnector, GroupsAndSlotsInTheirOrder) {
  TRig rig;
  auto form = ShownForm();
  rig.connector->SetSynchronize(false);
  // Every slot, filled from the last to the first.
  auto* spectrum = new TLogged<TKoSpectrum>(form.get(), rig.log, "Spectrum");
  spectrum->SetParent(form.get());
  auto* level1 = new TLogged<TKoLevel>(form.get(), rig.log, "Level1");
  auto* level2 = new TLogged<TKoLevel>(form.get(), rig.log, "Level2");
  rig.Add(TKoConnector::slSpectrogram2, "Spectrogram2");
  rig.Add(TKoConnector::slSpectrogram1, "Spectrogram1");
  // One spectrum display sits in all four spectrum slots. The expected log lists it four times,
  // yet FrameCount for the spectrum group is expected to be 1.
  for (std::int32_t i = 3; i >= 0; --i) rig.connector->SetSpectrum(i, spectrum);
  rig.Add(TKoConnector::slLight2, "Light2");
  rig.Add(TKoConnector::slLight1, "Light1");
  rig.Add(TKoConnector::slOscope2, "Oscope2");
  rig.Add(TKoConnector::slOscope1, "Oscope1");
  rig.Add(TKoConnector::slMeter2, "Meter2");
  rig.Add(TKoConnector::slMeter1, "Meter1");
  rig.connector->SetLevel2(level2);
  rig.connector->SetLevel1(level1);
  rig.Start();
  rig.log.clear();
  rig.Tap();
  rig.connector->Trigger();
  const std::vector<std::string> expected{
      "Level1:0",   "Level2:0",   "Meter1:0",   "Meter2:0",   "Oscope1:0",      "Oscope2:0",      "Light1:0",
      "Light2:0",   "Spectrum:0", "Spectrum:0", "Spectrum:0", "Spectrum:0",     "Spectrogram1:0", "Spectrogram2:0"};
  EXPECT_EQ(rig.Frames(), expected);
  EXPECT_EQ(level1->BitLength(), b16Bit) << "the displays got the format";
  EXPECT_EQ(rig.connector->FrameCount(TKoConnector::grSpectrums), 1);
}

TEST(KoConnector, PauseFeedsSilenceOncePerBuffer) {
  TRig rig;
  rig.connector->SetSynchronize(false);
  // A frame of 32000 bytes takes the whole buffer, so one trigger draws one frame.
  rig.Add(TKoConnector::slMeter1, "m", 32000);
  rig.Start();
  rig.Tap();
  rig.connector->Trigger();
  ASSERT_EQ(rig.Frames().size(), 1u);
  rig.connector->Paused();
  // The pause period is the buffer's playing time: 32000 bytes at 16000 bytes a second make 2000
  // ms.
  EXPECT_EQ(TPauseTimer::Period, 2000u) << "32000 bytes last two seconds";
  rig.connector->Trigger();
  EXPECT_EQ(rig.Frames().size(), 1u) << "nothing new until the pause timer ticks";
  TPauseTimer::Tick();
  rig.connector->Trigger();
  ASSERT_EQ(rig.Frames().size(), 2u);
  // 16-bit silence is all zero bytes, so OffsetOf reads 0.
  EXPECT_EQ(rig.Frames().back(), "m:0") << "a silent buffer (16-bit silence is 0)";
  TPauseTimer::Tick();
  rig.connector->Trigger();
  EXPECT_EQ(rig.Frames().size(), 3u);
  // After Restarted, no further silent buffer is fed.
  rig.connector->Restarted();
  rig.connector->Trigger();
  EXPECT_EQ(rig.Frames().size(), 3u);
}

TEST(KoConnector, PauseSilenceAtEightBitsIs128) {
  TSeams seams;
  // 8-bit mono at 8000 Hz is 8000 bytes a second, so the 8000-byte buffer makes a 1000 ms pause
  // period.
  TSource source(pcmtest::Pcm(8, 1, 8000));
  TKoConnector connector(nullptr);
  connector.SetAutoTrigger(false);
  connector.SetSynchronize(false);
  TLog log;
  const auto display = MakeDisplay(TKoConnector::slMeter1, log, "m", 800);
  connector.SetSlot(TKoConnector::slMeter1, display->Component());
  connector.SetInput(&source);
  connector.SetBufferSize(8000);
  connector.Opened();
  connector.Started();
  ASSERT_TRUE(PumpUntil([&] { return connector.Active(); }));
  connector.Paused();
  EXPECT_EQ(TPauseTimer::Period, 1000u);
  TPauseTimer::Tick();
  connector.Trigger();
  // 8-bit silence fills bytes with 128, so OffsetOf reads 128 | (128 << 8) = 32896.
  EXPECT_EQ(log.back(), "m:" + std::to_string(128 | (128 << 8)));
  connector.Stopped();
}

TEST(KoConnector, PauseWithoutATimerRaises) {
  TRig rig;
  rig.Add(TKoConnector::slMeter1, "m");
  rig.Start();
  // The failing timer start makes Paused raise EOutOfResources with this message. ADD_FAILURE
  // catches the case where nothing is raised.
  TPauseTimer::Fail = true;
  try {
    rig.connector->Paused();
    ADD_FAILURE();
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Not enough timers available");
  }
}

TEST(KoConnector, StopClearsTheDisplaysUnlessToldNot) {
  // With RefreshOnStop, Stopped resets each display in slot order. Without it, Stopped leaves the
  // displays alone. In both cases the connector is inactive afterwards.
  for (bool refresh : {true, false}) {
    TRig rig;
    rig.connector->SetRefreshOnStop(refresh);
    rig.Add(TKoConnector::slMeter1, "m");
    rig.Add(TKoConnector::slLight2, "l");
    rig.Start();
    rig.log.clear();
    rig.connector->Stopped();
    const TLog expected = refresh ? TLog{"m:reset", "l:reset"} : TLog{};
    EXPECT_EQ(rig.log, expected) << refresh;
    EXPECT_FALSE(rig.connector->Active());
    // A late buffer after the stop is not tapped.
    rig.Tap();
    rig.connector->Trigger();
    EXPECT_TRUE(rig.Frames().empty());
  }
}

// Each slot accepts only its own display class. The connector itself is refused too, and any
// refused component leaves the slot null. The two level slots refuse the same bar, while spectrum
// slots may share one display.
TEST(KoConnector, SlotRules) {
  TRig rig;
  auto form = ShownForm();
  auto* bar = new TKoLevel(form.get());
  auto* spectrum = new TKoSpectrum(form.get());
  rig.connector->SetLevel1(bar);
  // Level1 already holds this bar, so Level2 stays empty.
  rig.connector->SetLevel2(bar);
  EXPECT_EQ(rig.connector->Level2(), nullptr) << "a pair holds two different bars";
  rig.connector->SetSpectrum(0, spectrum);
  rig.connector->SetSpectrum(2, spectrum);
  EXPECT_EQ(rig.connector->Spectrum(2), spectrum) << "the spectrum slots may share one";
  rig.connector->SetSlot(TKoConnector::slLevel2, spectrum);
  EXPECT_EQ(rig.connector->Level2(), nullptr) << "a level slot takes only a level bar";
  rig.connector->SetSlot(TKoConnector::slMeter1, spectrum);
  EXPECT_EQ(rig.connector->Slot(TKoConnector::slMeter1), nullptr) << "a meter slot takes only a meter";
  rig.connector->SetSlot(TKoConnector::slLight2, spectrum);
  EXPECT_EQ(rig.connector->Slot(TKoConnector::slLight2), nullptr) << "a light slot takes only a light show";
  rig.connector->SetSlot(TKoConnector::slOscope1, spectrum);
  EXPECT_EQ(rig.connector->Slot(TKoConnector::slOscope1), nullptr) << "an oscilloscope slot takes only a scope";
  rig.connector->SetSlot(TKoConnector::slSpectrogram2, spectrum);
  EXPECT_EQ(rig.connector->Slot(TKoConnector::slSpectrogram2), nullptr) << "a spectrogram slot takes only a spectrogram";
  rig.connector->SetSlot(TKoConnector::slMeter1, rig.connector.get());
  EXPECT_EQ(rig.connector->Slot(TKoConnector::slMeter1), nullptr);

  // A freed display leaves every slot it held.
  delete spectrum;
  EXPECT_EQ(rig.connector->Spectrum(0), nullptr);
  EXPECT_EQ(rig.connector->Spectrum(2), nullptr);
  TTestDisplay* meter = rig.Add(TKoConnector::slMeter2, "m");
  // Clearing rig.displays destroys the fake meter, and its slot must empty as well.
  rig.displays.clear();
  (void)meter;
  EXPECT_EQ(rig.connector->Slot(TKoConnector::slMeter2), nullptr);

  // Speed is stored clamped into 1..5000: 0 becomes 1, 9999 becomes 5000, and 250 is kept.
  for (auto [asked, stored] : {std::pair{0, 1}, std::pair{9999, 5000}, std::pair{250, 250}}) {
    rig.connector->SetSpeed(asked);
    EXPECT_EQ(rig.connector->Speed(), stored);
  }
}

TEST(KoConnector, TriggerIsIdleWithAutoTriggerAndPostedFromOtherThreads) {
  TRig rig(true);
  rig.connector->SetSynchronize(false);
  rig.Add(TKoConnector::slMeter1, "m");
  rig.connector->SetAutoTrigger(false);
  rig.Start();
  // Switching AutoTrigger on and off again while active must leave manual triggering working.
  rig.connector->SetAutoTrigger(true);
  rig.connector->SetAutoTrigger(false);
  // With the pump off, manual triggers from a worker arrive one by one.
  rig.Tap();
  for (int i = 0; i < 3; ++i) {
    // A Trigger from another thread is queued rather than drawn there. PendingTriggers reaching 0
    // means the GUI thread has handled it, and OnGui confirms where the frame was drawn.
    std::thread worker([&] { rig.connector->Trigger(); });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return rig.connector->PendingTriggers() == 0; }));
  }
  EXPECT_EQ(rig.Frames().size(), 3u);
  EXPECT_TRUE(rig.displays[0]->OnGui);

  rig.connector->SetAutoTrigger(true);
  const std::size_t before = rig.Frames().size();
  rig.connector->Trigger();
  // The bound before + 0 holds only if this Trigger drew no frame.
  EXPECT_LE(rig.Frames().size(), before + 0) << "Trigger does nothing with AutoTrigger";
}

TEST(KoConnector, RealTimeOffTriggersFromTheTappingThreadAndDrawsOnTheGuiThread) {
  TRig rig;
  // With RealTime off, Started leaves the connector inactive. Frames then come only from manual
  // triggers or from the tapping thread.
  rig.connector->SetRealTime(false);
  rig.connector->SetSynchronize(false);
  TTestDisplay* display = rig.Add(TKoConnector::slMeter1, "m");
  rig.connector->Opened();
  rig.connector->Started();
  EXPECT_FALSE(rig.connector->Active()) << "without RealTime nothing activates it";
  // A manual trigger from another thread is always taken down again.
  rig.Tap();
  for (int i = 0; i < 2; ++i) {
    std::thread worker([&] { rig.connector->Trigger(); });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return rig.connector->PendingTriggers() == 0; }));
  }
  EXPECT_EQ(rig.Frames().size(), 2u);
  // AutoTrigger: the tap refreshes on its own thread, the frame is drawn on
  // the GUI thread from a copy.
  rig.connector->SetAutoTrigger(true);
  // With AutoTrigger on, the tap itself produces the frame on the worker thread. The display still
  // logs it on the GUI thread, so OnGui stays true.
  std::thread tapper([&] { rig.Tap(); });
  tapper.join();
  ASSERT_TRUE(PumpUntil([&] { return rig.Frames().size() == 3u; }));
  EXPECT_EQ(rig.Frames().back(), "m:0");
  EXPECT_TRUE(display->OnGui);
  // The test expects EKoConnectorError from turning RealTime back on at this point.
  EXPECT_THROW(rig.connector->SetRealTime(true), EKoConnectorError);
}

TEST(KoConnector, TriggerSettingsChangeWhileTheTappingThreadRefreshesTheScopes) {
  TRig rig(true);
  rig.connector->SetRealTime(false);
  rig.connector->SetSynchronize(false);
  // A 4-byte oscilloscope frame makes each 64-byte tap produce scope frames from the tapping
  // thread.
  rig.Add(TKoConnector::slOscope1, "o", 4);
  rig.connector->Opened();
  rig.connector->Started();
  // The tapping thread reads the trigger settings while the GUI thread sets them.
  std::atomic<bool> done{false};
  std::thread tapper([&] {
    for (int i = 0; i < 50; ++i) rig.Tap(64);
    done = true;
  });
  // The GUI thread keeps changing the trigger mode and level while the tapper runs its 50 taps.
  // The test then only waits for some frame to arrive.
  for (std::int32_t i = 0; !done.load(); ++i) {
    rig.connector->SetTriggerMode(i % 2 == 0 ? tmUpFlank : tmNone);
    rig.connector->SetTriggerLevel(i % 64);
  }
  tapper.join();
  EXPECT_TRUE(PumpUntil([&] { return !rig.Frames().empty(); }));
}

TEST(KoConnector, NonPcmInputFeedsNothingWithoutAutoConvert) {
  TSeams seams;
  // The format carries the tag 0x55 in place of the PCM tag. With AutoConvert off, no format,
  // frame or activation follows.
  TSource source(pcmtest::WithTag(pcmtest::Pcm(16, 1, 8000), 0x55));
  TKoConnector connector(nullptr);
  connector.SetAutoConvert(false);
  TLog log;
  const auto display = MakeDisplay(TKoConnector::slMeter1, log, "m");
  connector.SetSlot(TKoConnector::slMeter1, display->Component());
  connector.SetInput(&source);
  connector.Opened();
  connector.Started();
  TBlock block(16000);
  connector.BufferReady(block.Header());
  PumpFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(connector.Active());
}

TEST(KoConnector, OnlyValidPcmReachesTheDisplays) {
  TSeams seams;
  // The input is 24-bit stereo at 44100 Hz, yet the bar is expected to be set to 8-bit mono.
  TSource source(pcmtest::Pcm(24, 2, 44100));
  TKoConnector connector(nullptr);
  auto form = ShownForm();
  auto* bar = new TKoLevel(form.get());
  connector.SetLevel1(bar);
  connector.SetInput(&source);
  connector.Opened();
  connector.Started();
  EXPECT_EQ(bar->BitLength(), b8Bit);
  EXPECT_EQ(bar->Mode(), mMono);
}

TEST(KoConnector, SynchronizedTapTakesTheFollowingBlockOnlyWhileItIsQueued) {
  TRig rig;
  rig.connector->SetSynchronize(false);
  rig.Add(TKoConnector::slMeter1, "m");
  rig.Start();
  TBlock played(16000);
  // The played block is filled with 0xFF, so a frame from it would log 65535. "m:0" therefore
  // proves that the queued following block was tapped.
  TBlock following(16000, WHDR_INQUEUE);
  std::memset(played.Block->Header.lpData, 0xFF, 16000);
  played.Block->NextHeader = following.Header();
  rig.connector->SetSynchronize(true);
  rig.connector->BufferReady(played.Header());
  rig.connector->Trigger();
  EXPECT_EQ(rig.Frames(), (std::vector<std::string>{"m:0"})) << "the queued following block";

  // After the last data the next block is no longer queued: nothing is tapped.
  following.Block->Header.dwFlags = WHDR_DONE;
  rig.connector->BufferReady(played.Header());
  GNow += 10'000'000;
  for (int i = 0; i < 20; ++i) rig.connector->Trigger();
  EXPECT_EQ(rig.Frames().size(), 10u) << "only the rest of the earlier buffer";
}

TEST(KoConnector, ScopeStepIsAtLeastOneSampleFrame) {
  TRig rig;
  rig.connector->SetSynchronize(false);
  // The oscilloscope has 4-byte frames, an FFT length of 2 and acceleration on. Each trigger then
  // steps one 2-byte sample frame: 0, 2, 4.
  TTestDisplay* scope = rig.Add(TKoConnector::slOscope1, "o", 4);
  scope->Accelerated = true;
  scope->FFT = 2;
  rig.Start();
  rig.Tap(64);
  for (int i = 0; i < 3; ++i) rig.connector->Trigger();
  EXPECT_EQ(rig.Frames(), (std::vector<std::string>{"o:0", "o:2", "o:4"}));
}

// ---- The pump -----------------------------------------------------------------------------

TEST(KoConnector, PumpDrawsFramesWhileActiveAndEndsAfterTheStop) {
  TRig rig(true);
  rig.Add(TKoConnector::slMeter1, "m");
  rig.Start();
  // ActiveCount counts connectors that are active across the process. It is 1 while this one runs
  // and 0 after Stopped, after which the pump ends.
  EXPECT_EQ(TKoConnector::ActiveCount(), 1);
  rig.Tap();
  ASSERT_TRUE(PumpUntil([&] { return rig.Frames().size() == 1u; }));
  // 300 ms later, the frames at 1600, 3200 and 4800 are also due, and the pump draws all three on
  // its next round.
  GNow += 300'000;
  ASSERT_TRUE(PumpUntil([&] { return rig.Frames().size() == 4u; })) << "a late pump catches up";
  rig.connector->Stopped();
  EXPECT_EQ(TKoConnector::ActiveCount(), 0);
  EXPECT_TRUE(PumpUntil([] { return !TKoConnector::PumpRunning(); }));
}

// The log of display "m" drawing its 16-byte frames, one a millisecond at
// 16000 bytes a second, from one millisecond to another.
std::vector<std::string> MeterFrames(std::int64_t fromMs, std::int64_t toMs) {
  std::vector<std::string> log;
  // A frame at millisecond ms starts at ms * 16 bytes. For example, 5 ms maps to "m:80".
  for (std::int64_t ms = fromMs; ms <= toMs; ++ms) log.push_back("m:" + std::to_string(ms * 16));
  return log;
}

// Caught posts expose each sleep the pump asks for. Each wake draws every frame due within
// PumpLeadMs of the clock. The pump then sleeps for a whole spell, or, when the next frame lies
// further off, until that frame's time minus the lead.
TEST(KoConnector, PumpWakesOncePerSpellAndDrawsEveryFrameDueWithinItsLead) {
  TCaughtPumpPosts posts;
  TRig rig(true);
  // 16-byte frames: one a millisecond at 16000 bytes a second.
  rig.Add(TKoConnector::slMeter1, "m", 16);
  rig.Start();
  const std::int64_t spell = TKoConnector::PumpSleepMs;
  const std::int64_t lead = TKoConnector::PumpLeadMs;
  const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::int64_t t0 = GNow;
  // Sets the fake clock to ms milliseconds after the start, in microseconds.
  const auto at = [&](std::int64_t ms) { GNow = t0 + ms * 1000; };

  // A tap wakes the waiting pump: it draws the frames due within its lead
  // and sleeps a whole spell, though the next frame is due sooner.
  rig.Tap(640); // 40 ms
  ASSERT_TRUE(PumpUntil([&] { return !rig.Frames().empty(); }));
  // Frames 0 to lead ms are drawn at once. The next one is due sooner than a spell, yet the single
  // post asks for a whole spell.
  EXPECT_EQ(rig.Frames(), MeterFrames(0, lead));
  EXPECT_EQ(TCaughtPumpPosts::Delays, (std::vector<std::uint32_t>{static_cast<std::uint32_t>(spell)}));

  // Woken a spell later, it catches up with every frame due meanwhile.
  at(spell);
  TCaughtPumpPosts::Fire();
  ASSERT_TRUE(PumpUntil([&] { return rig.Frames().size() > static_cast<std::size_t>(lead + 1); }));
  EXPECT_EQ(rig.Frames(), MeterFrames(0, spell + lead));
  EXPECT_EQ(TCaughtPumpPosts::Delays.size(), 2u);
  EXPECT_EQ(TCaughtPumpPosts::Delays.back(), spell);

  // The next buffer's tap does not wake the sleeping pump; when it wakes,
  // the rest of the buffer the tap replaced comes first.
  at(40);
  rig.Tap(640);
  PumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(rig.Frames(), MeterFrames(0, spell + lead));
  TCaughtPumpPosts::Fire();
  ASSERT_TRUE(PumpUntil([&] { return rig.Frames().size() >= static_cast<std::size_t>(40 + lead + 1); }));
  // On waking, the rest of the first buffer (frames 0 to 39 ms) comes first, then the new buffer's
  // frames up to the lead.
  EXPECT_EQ(rig.Frames(), join(MeterFrames(0, 39), MeterFrames(0, lead)));
  EXPECT_EQ(TCaughtPumpPosts::Delays.size(), 3u);

  // A frame further off than a spell is awaited until its lead.
  at(40 + spell);
  TCaughtPumpPosts::Fire();
  ASSERT_TRUE(PumpUntil([&] { return TCaughtPumpPosts::Delays.size() == 4u; }));
  EXPECT_EQ(rig.Frames(), join(MeterFrames(0, 39), MeterFrames(0, spell + lead)));
  // From here each frame is 640 bytes, 40 ms. The tap at 80 ms draws frame 0, and the frame at 40
  // ms is then awaited for 40 - lead ms.
  rig.displays[0]->Bytes = 640; // 40 ms a frame from here on
  at(80);
  rig.Tap(1280);
  TCaughtPumpPosts::Fire();
  ASSERT_TRUE(PumpUntil([&] { return TCaughtPumpPosts::Delays.size() == 5u; }));
  EXPECT_EQ(rig.Frames().back(), "m:0");
  EXPECT_EQ(TCaughtPumpPosts::Delays.back(), 40 - lead);
}

TEST(KoConnector, APumpSleepingThroughSeveralTapsDrawsEveryBufferInOrder) {
  TCaughtPumpPosts posts;
  TRig rig(true);
  rig.Add(TKoConnector::slMeter1, "m", 16);
  rig.Start();
  const std::int64_t lead = TKoConnector::PumpLeadMs;
  const std::int64_t t0 = GNow;
  // 512 bytes make 32 one-millisecond frames. Two more such buffers arrive 32 and 64 ms later
  // while the pump sleeps.
  rig.Tap(512); // 32 ms
  ASSERT_TRUE(PumpUntil([&] { return !rig.Frames().empty(); }));
  // Two more buffers come and go while the pump sleeps.
  GNow = t0 + 32'000;
  rig.Tap(512);
  GNow = t0 + 64'000;
  rig.Tap(512);
  TCaughtPumpPosts::Fire();
  // After the first draw and the later wake, the log holds the first buffer whole, then the second
  // buffer whole, then the third buffer up to the lead.
  std::vector<std::string> expected = MeterFrames(0, 31);
  for (const auto& part : {MeterFrames(0, 31), MeterFrames(0, lead)})
    expected.insert(expected.end(), part.begin(), part.end());
  ASSERT_TRUE(PumpUntil([&] { return rig.Frames().size() >= expected.size(); }));
  EXPECT_EQ(rig.Frames(), expected);
}

TEST(KoConnector, TwoStartsBeforeTheFirstIsHandledCountOnce) {
  TRig rig(true);
  rig.Add(TKoConnector::slMeter1, "m");
  rig.connector->Opened();
  rig.connector->Started();
  // Started and then a disable and an enable queue two start requests before either is handled.
  // ActiveCount must still show one connector.
  rig.connector->SetEnabled(false);
  rig.connector->SetEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return rig.connector->Active(); }));
  PumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(TKoConnector::ActiveCount(), 1);
  rig.connector->Stopped();
  EXPECT_EQ(TKoConnector::ActiveCount(), 0);
  EXPECT_TRUE(PumpUntil([] { return !TKoConnector::PumpRunning(); }));
}

TEST(KoConnector, DestroyingOneLeavesTheOthersRunning) {
  TRig a(true), b(true);
  a.Add(TKoConnector::slMeter1, "a");
  b.Add(TKoConnector::slMeter1, "b");
  a.Start();
  b.connector->Opened();
  b.connector->Started();
  // a goes while b's start message is still queued.
  a.connector.reset();
  ASSERT_TRUE(PumpUntil([&] { return b.connector->Active(); }));
  b.Tap();
  EXPECT_TRUE(PumpUntil([&] { return !b.Frames().empty(); }));
  EXPECT_EQ(TKoConnector::ActiveCount(), 1);
}

TEST(KoConnector, ADisplayFreeingAnotherConnectorDuringThePumpEndsOnlyThatOne) {
  TRig a(true), b(true);
  // a's first frame callback destroys b during the pump round that also has b's frame due.
  a.Add(TKoConnector::slMeter1, "a")->OnFrame = [&] { b.connector.reset(); };
  b.Add(TKoConnector::slMeter1, "b");
  a.Start();
  b.Start();
  // Both have a frame due in the same round; a's, drawn first, frees b.
  a.Tap();
  b.Tap();
  ASSERT_TRUE(PumpUntil([&] { return !a.Frames().empty(); }));
  // b is gone before its frame is drawn, and a alone stays counted.
  EXPECT_EQ(b.connector, nullptr);
  EXPECT_TRUE(b.Frames().empty());
  EXPECT_EQ(TKoConnector::ActiveCount(), 1);
  a.connector->Stopped();
  EXPECT_TRUE(PumpUntil([] { return !TKoConnector::PumpRunning(); }));
}

// ---- Layouts ------------------------------------------------------------------------------

TEST(KoConnector, ApplicationWiringReadsFromALayoutAndWritesBack) {
  TSeams seams;
  auto form = ShownForm();
  // The slot and input properties in the text name other components, and reading resolves them
  // into references to those components.
  ReadComponentResource(form.get(),
                        "object TForm\n"
                        "  object AudioPlayer: TKoAudioPlayer\n"
                        "    BufferSize = 4096\n    NumBuffers = 40\n    DeviceID = MapperId\n"
                        "    CallBackMode = cmThread\n    Output = KoConnector1\n  end\n"
                        "  object KoConnector1: TKoConnector\n"
                        "    EnterIdle = False\n    Input = AudioPlayer\n"
                        "    Level1 = Level1\n    Level2 = Level2\n    Spectrum1 = Spectrum1\n  end\n"
                        "  object Level1: TKoLevel\n    Channel = chRight\n  end\n"
                        "  object Level2: TKoLevel\n    Channel = chLeft\n  end\n"
                        "  object Spectrum1: TKoSpectrum\n    FFTLength = 64\n  end\n"
                        "end\n");
  auto* connector = dynamic_cast<TKoConnector*>(form->FindComponent("KoConnector1"));
  ASSERT_NE(connector, nullptr);
  EXPECT_EQ(connector->Input(), form->FindComponent("AudioPlayer"));
  EXPECT_EQ(connector->Level1(), form->FindComponent("Level1"));
  EXPECT_EQ(connector->Level2(), form->FindComponent("Level2"));
  EXPECT_EQ(connector->Spectrum(0), form->FindComponent("Spectrum1"));
  const std::string written = WriteComponentResource(form.get());
  for (const char* line : {"EnterIdle = False", "Level1 = Level1", "Level2 = Level2", "Spectrum1 = Spectrum1",
                           "Input = AudioPlayer"})
    EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
  // Speed is left at its default, so no "Speed =" line may appear in the written text.
  EXPECT_EQ(written.find("Speed ="), std::string::npos) << "defaults are not written";
}

} // namespace
