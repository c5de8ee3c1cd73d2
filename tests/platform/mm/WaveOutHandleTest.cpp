// The queue and completion logic of an open device, on a scripted device
// that plays only when the test says so.
#include "platform/mm/WaveOutHandle.h"

#include "support/WaveTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace {

using namespace std::chrono_literals;
using namespace wavetest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

// What the scripted device got and what the test lets it do.
struct TScript {
  // Guards every field, since the handle's feeding thread and the test both use the script.
  std::mutex Lock;
  std::string Received;
  // Frames the device has taken so far.
  std::int64_t Written = 0;
  // Frames played so far; Play never lets this pass Written.
  std::int64_t Heard = 0;
  // Most unheard frames the device holds before it reports no room.
  std::int64_t Capacity = std::numeric_limits<std::int32_t>::max();
  // Writes that take nothing, as after a recovered underrun.
  int RefusedWrites = 0;
  int Drops = 0;
  // Once set, every device call returns this code.
  MMRESULT Failure = MMSYSERR_NOERROR;

  void Play(std::int64_t frames) {
    std::lock_guard lock(Lock);
    Heard = std::min(Written, Heard + frames);
  }
  void PlayAll() {
    std::lock_guard lock(Lock);
    Heard = Written;
  }
  // Reads one field under the lock through a member pointer, for example Get(&TScript::Written).
  template <typename T>
  T Get(T TScript::*field) {
    std::lock_guard lock(Lock);
    return this->*field;
  }
};

class TScriptedDevice : public TWaveDevice {
public:
  TScriptedDevice(std::shared_ptr<TScript> script, int align) : FScript(std::move(script)), FAlign(align) {}

  // Room left: Capacity minus the frames written but not yet heard.
  MMRESULT Writable(std::int64_t& frames) override {
    std::lock_guard lock(FScript->Lock);
    frames = FScript->Capacity - (FScript->Written - FScript->Heard);
    return FScript->Failure;
  }
  MMRESULT Write(const char* data, std::int64_t frames, std::int64_t& accepted) override {
    std::lock_guard lock(FScript->Lock);
    accepted = 0;
    if (FScript->Failure != MMSYSERR_NOERROR) return FScript->Failure;
    // Succeeds yet takes nothing, so the handle must try again with the same bytes.
    if (FScript->RefusedWrites > 0) {
      --FScript->RefusedWrites;
      return MMSYSERR_NOERROR;
    }
    // FAlign is bytes per frame, so the bytes kept are exactly the frames taken.
    FScript->Received.append(data, static_cast<std::size_t>(frames * FAlign));
    FScript->Written += frames;
    accepted = frames;
    return MMSYSERR_NOERROR;
  }
  MMRESULT Pending(std::int64_t& frames) override {
    std::lock_guard lock(FScript->Lock);
    frames = FScript->Written - FScript->Heard;
    return FScript->Failure;
  }
  void Drop() override {
    std::lock_guard lock(FScript->Lock);
    // Unheard frames are lost, as a pause on a real device would lose them.
    FScript->Written = FScript->Heard;
    ++FScript->Drops;
  }
  MMRESULT Finish() override { return MMSYSERR_NOERROR; }
  // A 1 ms poll keeps the waits in these tests short.
  std::chrono::microseconds PollInterval(std::int64_t) const override { return 1ms; }

private:
  std::shared_ptr<TScript> FScript;
  const int FAlign;
};

// 16-bit stereo: four bytes a frame.
class WaveOutHandle : public testing::Test {
protected:
  void SetUp() override {
    Script = std::make_shared<TScript>();
    const WAVEFORMATEX format = Pcm(44100, 16, 2);
    // Align 4 matches the 16-bit stereo format given to the handle.
    Handle = std::make_unique<TWaveOutHandle>(kHandle, std::make_unique<TScriptedDevice>(Script, 4), format,
                                              CALLBACK_FUNCTION, RecordingCallback(), Rec.Instance());
    Handle->Start();
  }
  void TearDown() override {
    // Reset returns anything still queued first; Close refuses while buffers are queued.
    Handle->Reset();
    EXPECT_EQ(Handle->Close(), MMSYSERR_NOERROR);
    EXPECT_EQ(Rec.MessagesCopy().back(), MM_WOM_CLOSE);
  }

  WAVEHDR& Write(std::string bytes) {
    WAVEHDR& h = Buffers.Add(std::move(bytes));
    EXPECT_EQ(Handle->Prepare(h), MMSYSERR_NOERROR);
    EXPECT_EQ(Handle->Write(h), MMSYSERR_NOERROR);
    return h;
  }
  std::int64_t Bytes() {
    MMTIME t;
    t.wType = TIME_BYTES;
    EXPECT_EQ(Handle->GetPosition(t), MMSYSERR_NOERROR);
    return t.u.cb;
  }
  // Waits until the device has taken at least this many frames in all.
  bool Fed(std::int64_t frames) {
    return PumpUntil([&] { return Script->Get(&TScript::Written) >= frames; });
  }

  static inline const HWAVEOUT kHandle = reinterpret_cast<HWAVEOUT>(std::uintptr_t{0x51});
  std::shared_ptr<TScript> Script;
  TRecorder Rec;
  TBuffers Buffers;
  std::unique_ptr<TWaveOutHandle> Handle;
};

TEST_F(WaveOutHandle, BufferIsDoneOnlyOnceItsLastFrameIsHeard) {
  // Each 400-byte buffer is 100 frames.
  WAVEHDR& a = Write(Pattern(400, 1));
  WAVEHDR& b = Write(Pattern(400, 2));
  ASSERT_TRUE(Fed(200));
  // 99 of a's 100 frames are heard, so a is not done yet, yet the position already reads 396
  // bytes.
  Script->Play(99);
  PumpFor(20ms);
  EXPECT_EQ(Rec.DoneCount.load(), 0);
  EXPECT_EQ(Bytes(), 99 * 4);
  EXPECT_EQ(Flags(a), WHDR_PREPARED | WHDR_INQUEUE);

  Script->Play(1);
  ASSERT_TRUE(Rec.WaitDone(1));
  EXPECT_EQ(Bytes(), 400);
  EXPECT_EQ(Flags(a), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(Flags(b), WHDR_PREPARED | WHDR_INQUEUE);
  Script->Play(100);
  ASSERT_TRUE(Rec.WaitDone(2));
  EXPECT_EQ(Rec.DoneCopy(), (std::vector<WAVEHDR*>{&a, &b}));
  EXPECT_EQ(Script->Get(&TScript::Received), Buffers.All());
}

// A 30-frame device and three writes that take nothing make the handle feed in many small pieces
// and retry.
TEST_F(WaveOutHandle, FullOrBalkingDeviceGetsEveryByteInOrder) {
  {
    std::lock_guard lock(Script->Lock);
    Script->Capacity = 30;
    Script->RefusedWrites = 3;
  }
  // Headers of all sizes, some ending inside a frame.
  for (const std::size_t length : {200, 28, 0, 10, 6, 3, 1, 200, 4})
    Write(Pattern(length, static_cast<int>(length)));
  const int count = static_cast<int>(Buffers.Headers.size());
  ASSERT_TRUE(PumpUntil([&] {
    Script->PlayAll();
    return Rec.DoneCount.load() == count;
  }));
  EXPECT_EQ(Script->Get(&TScript::Received), Buffers.All());
  EXPECT_EQ(Bytes(), static_cast<std::int64_t>(Buffers.All().size()));
  std::vector<WAVEHDR*> order;
  for (WAVEHDR& h : Buffers.Headers) order.push_back(&h);
  EXPECT_EQ(Rec.DoneCopy(), order);
}

// A 6-byte header is one and a half frames; since nothing follows it, it is done once its one
// whole frame is heard.
TEST_F(WaveOutHandle, LastHeaderEndingInsideAFrameIsNotHeldBack) {
  WAVEHDR& a = Write(Pattern(6, 1));
  ASSERT_TRUE(Fed(1));
  Script->Play(1);
  ASSERT_TRUE(Rec.WaitDone(1));
  EXPECT_EQ(Bytes(), 4); // the two bytes left wait for their frame
  EXPECT_EQ(Rec.DoneCopy().front(), &a);

  Write(Pattern(6, 2));
  // The 2 bytes held back plus the 6 new ones make 2 more frames, so 3 frames in all reach the
  // device.
  ASSERT_TRUE(Fed(3));
  Script->PlayAll();
  ASSERT_TRUE(Rec.WaitDone(2));
  EXPECT_EQ(Bytes(), 12);
  EXPECT_EQ(Script->Get(&TScript::Received), Buffers.All());
}

TEST_F(WaveOutHandle, PauseSilencesAndReplaysWhatWasNotHeard) {
  const std::string data = Pattern(400, 7);
  Write(data);
  ASSERT_TRUE(Fed(100));
  // 40 of 100 frames are heard; the pause drops the other 60, and the position stays at 40 * 4 =
  // 160 bytes.
  Script->Play(40);
  ASSERT_EQ(Handle->Pause(), MMSYSERR_NOERROR);
  EXPECT_EQ(Script->Get(&TScript::Drops), 1);
  EXPECT_EQ(Bytes(), 160);
  PumpFor(20ms);
  EXPECT_EQ(Script->Get(&TScript::Written), 40); // dropped, and nothing fed while paused
  // A second pause changes nothing: the drop count stays at one.
  EXPECT_EQ(Handle->Pause(), MMSYSERR_NOERROR);
  EXPECT_EQ(Script->Get(&TScript::Drops), 1);

  ASSERT_EQ(Handle->Restart(), MMSYSERR_NOERROR);
  ASSERT_TRUE(Fed(100));
  // The unheard tail from byte 160 is sent again after the first 400 bytes, bringing Written to 40
  // + 60 = 100 frames.
  EXPECT_EQ(Script->Get(&TScript::Received), data + data.substr(160));
  Script->PlayAll();
  ASSERT_TRUE(Rec.WaitDone(1));
  EXPECT_EQ(Bytes(), 400);
}

TEST_F(WaveOutHandle, FailingDeviceGivesEverythingBackAndRefusesToPlay) {
  std::vector<WAVEHDR*> written;
  for (int i = 0; i < 3; ++i) written.push_back(&Write(Pattern(400, i)));
  ASSERT_TRUE(Fed(300));
  // 150 of 300 frames are heard: the first buffer is done and half of the second is heard.
  Script->Play(150);
  ASSERT_TRUE(Rec.WaitDone(1));
  {
    std::lock_guard lock(Script->Lock);
    Script->Failure = MMSYSERR_NODRIVER;
  }
  // The failure hands back the two unfinished buffers as done, after the first one and in order.
  ASSERT_TRUE(Rec.WaitDone(3));
  EXPECT_EQ(Rec.DoneCopy(), written);
  for (WAVEHDR* h : written) EXPECT_EQ(Flags(*h), WHDR_PREPARED | WHDR_DONE);

  EXPECT_EQ(Handle->Write(*written[0]), MMSYSERR_NODRIVER);
  EXPECT_EQ(Handle->Pause(), MMSYSERR_NODRIVER);
  EXPECT_EQ(Handle->Restart(), MMSYSERR_NODRIVER);
  // What the caller needs to tidy up still works; the position stays.
  EXPECT_EQ(Bytes(), 600);
  EXPECT_EQ(Handle->Reset(), MMSYSERR_NOERROR);
  EXPECT_EQ(Handle->Unprepare(*written[0]), MMSYSERR_NOERROR);
}

} // namespace
