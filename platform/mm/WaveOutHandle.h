#pragma once
// One open wave-out device: the queue of written headers, the thread that
// feeds the sound device and hands back the headers that have been heard,
// and the delivery of the device's messages. The wave-out calls (WaveOut.h)
// find it by handle and check their arguments before calling it.
//
// Positions are byte offsets into the stream of queued bytes since the open
// or the last reset. A header ending inside a sample frame continues into
// the next one; when there is none by the time everything else has been
// heard, the header comes back and its last partial frame waits for more.
//
// The thread sleeps until the first queued header is due to be heard (or
// the device needs feeding, as the device's PollInterval says), then feeds
// the device and returns every header heard by then, in order. A write wakes
// it only when the device would run dry before that; a position read never
// does, since it only brings the heard count up to date.

#include "platform/mm/WaveDevice.h"
#include "platform/mm/WaveOut.h"
#include "platform/rtl/SyncObjs.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TWaveOutHandle {
public:
  TWaveOutHandle(HWAVEOUT handle, std::unique_ptr<TWaveDevice> device, const WAVEFORMATEX& format,
                 DWORD callbackType, DWORD_PTR callback, DWORD_PTR instance);
  ~TWaveOutHandle();
  TWaveOutHandle(const TWaveOutHandle&) = delete;
  TWaveOutHandle& operator=(const TWaveOutHandle&) = delete;

  // Starts the device thread and returns once MM_WOM_OPEN has been delivered.
  void Start();
  // Ends the thread without delivering what is still due (the process is
  // exiting); the handle counts as closed.
  void Abandon();

  MMRESULT Prepare(WAVEHDR& header);
  MMRESULT Unprepare(WAVEHDR& header);
  MMRESULT Write(WAVEHDR& header);
  MMRESULT Pause();
  MMRESULT Restart();
  MMRESULT Reset();
  MMRESULT GetPosition(MMTIME& time);
  // Fails while headers are queued or on the device thread; otherwise the
  // handle is closed, even when finishing the device reported an error.
  MMRESULT Close();
  bool Closed();

private:
  struct TQueued {
    WAVEHDR* Header;
    const char* Data;
    std::int64_t Start;
    std::int64_t End;
  };
  struct TNotice {
    UINT Msg;
    WAVEHDR* Header;
  };

  using TClock = std::chrono::steady_clock;

  void Run();
  void SleepUntilDue(std::unique_lock<std::mutex>& lock);
  std::chrono::microseconds FedAhead() const;
  bool NeedsFeedBeforeWake() const;
  void Service();
  void Feed();
  std::int64_t WriteToDevice(const char* data, std::int64_t frames);
  void UpdateHeard();
  void ReturnHeard();
  bool Check(MMRESULT result);
  void Fail();
  void DropUnheard();
  void ReturnAll();
  // The queued header holding the byte at the cursor, nil past the last.
  const TQueued* FeedEntry();
  bool IsQueued(const WAVEHDR& header) const;
  std::optional<std::chrono::microseconds> WaitTime() const;

  void Notify(UINT msg, WAVEHDR* header);
  void WaitDelivered(std::unique_lock<std::mutex>& lock);
  void DeliverNotices(std::unique_lock<std::mutex>& lock);
  void Deliver(const TNotice& notice) noexcept;
  void StopThread(std::unique_lock<std::mutex>& lock);
  bool OnDeviceThread() const { return std::this_thread::get_id() == FThreadId; }

  // Another thread need not wake a sleeping device thread for new data while
  // the device has this much left to play beyond the thread's planned wake.
  static constexpr std::chrono::milliseconds kFeedMargin{20};

  // Fixed at the open; read by every thread without the lock.
  const HWAVEOUT FHandle;
  const std::int32_t FAlign;
  const std::int32_t FBitsPerSample;
  const std::int32_t FChannels;
  const std::int64_t FBytesPerSecond;
  const DWORD FCallbackType;
  const DWORD_PTR FCallback;
  const DWORD_PTR FInstance;

  // Everything below is guarded by FLock. The device thread feeds, returns
  // and delivers; the callers' threads (the wave-out calls, any thread,
  // callbacks included) queue, pause, reset and read the position.
  std::mutex FLock;
  TWakeSignal FWake;                  // the device thread sleeps on it
  std::condition_variable FDelivered; // Open and Reset wait here for their notices
  std::unique_ptr<TWaveDevice> FDevice;
  std::thread FThread;
  std::thread::id FThreadId;

  std::deque<TQueued> FQueue;
  std::int64_t FStreamEnd = 0; // end of the last queued header
  std::int64_t FCursor = 0;    // next byte to take from the headers
  // Where in FQueue the header at the cursor is: every header before it ends
  // at or before the cursor, so feeding does not search the queue.
  std::size_t FFeedIndex = 0;
  std::int64_t FHeard = 0;
  // What the device is given when the software mixer's gain changes it.
  std::vector<char> FScaled;
  // A sample frame being gathered across the end of a header.
  char FStage[8] = {};
  std::int32_t FStageLength = 0;
  // Frames given to the device, and heard of those, since it was opened. The
  // frame count FBaseFrames was reached at stream offset FBaseStream.
  std::int64_t FFramesWritten = 0;
  std::int64_t FFramesHeard = 0;
  std::int64_t FBaseFrames = 0;
  std::int64_t FBaseStream = 0;

  // The device thread's sleep: whether it sleeps, when it will wake by
  // itself (max while it waits for a call), and until when the device plays
  // what it was given before that sleep.
  bool FSleeping = false;
  TClock::time_point FWakeAt;
  TClock::time_point FFedUntil;

  std::deque<TNotice> FNotices;
  std::uint64_t FNoticesQueued = 0;
  std::uint64_t FNoticesDelivered = 0;

  bool FPaused = false;
  bool FFailed = false;
  bool FClosed = false;
  bool FStopping = false;
};
