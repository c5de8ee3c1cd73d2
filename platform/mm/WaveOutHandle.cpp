#include "platform/mm/WaveOutHandle.h"

#include "platform/mm/WaveOutGain.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Messages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

namespace {

// Another thread may poll the flags while the device thread changes them.
void SetFlags(WAVEHDR& header, DWORD set, DWORD clear) {
  std::atomic_ref<DWORD> flags(header.dwFlags);
  flags.store((flags.load(std::memory_order_relaxed) & ~clear) | set, std::memory_order_release);
}

DWORD GetFlags(WAVEHDR& header) {
  return std::atomic_ref<DWORD>(header.dwFlags).load(std::memory_order_acquire);
}

} // namespace

TWaveOutHandle::TWaveOutHandle(HWAVEOUT handle, std::unique_ptr<TWaveDevice> device,
                               const WAVEFORMATEX& format, DWORD callbackType, DWORD_PTR callback,
                               DWORD_PTR instance)
    : FHandle(handle), FAlign(format.nBlockAlign), FBitsPerSample(format.wBitsPerSample),
      FChannels(format.nChannels),
      FBytesPerSecond(static_cast<std::int64_t>(format.nSamplesPerSec) * format.nBlockAlign),
      FCallbackType(callbackType), FCallback(callback), FInstance(instance),
      FDevice(std::move(device)) {}

TWaveOutHandle::~TWaveOutHandle() { Abandon(); }

void TWaveOutHandle::Start() {
  std::unique_lock lock(FLock);
  FThread = std::thread([this] { Run(); });
  FThreadId = FThread.get_id();
  Notify(MM_WOM_OPEN, nullptr);
  WaitDelivered(lock);
}

void TWaveOutHandle::Abandon() {
  std::unique_lock lock(FLock);
  FClosed = true;
  FNotices.clear();
  StopThread(lock);
}

void TWaveOutHandle::StopThread(std::unique_lock<std::mutex>& lock) {
  FStopping = true;
  FWake.Wake();
  std::thread thread = std::move(FThread);
  lock.unlock();
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) thread.detach();
  else thread.join();
}

bool TWaveOutHandle::Closed() {
  std::lock_guard lock(FLock);
  return FClosed;
}

// ---- Calls ---------------------------------------------------------------

MMRESULT TWaveOutHandle::Prepare(WAVEHDR& header) {
  std::lock_guard lock(FLock);
  if (FClosed) return MMSYSERR_INVALHANDLE;
  SetFlags(header, WHDR_PREPARED, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveOutHandle::Unprepare(WAVEHDR& header) {
  std::lock_guard lock(FLock);
  if (FClosed) return MMSYSERR_INVALHANDLE;
  if (IsQueued(header)) return WAVERR_STILLPLAYING;
  SetFlags(header, 0, WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveOutHandle::Write(WAVEHDR& header) {
  std::unique_lock lock(FLock);
  if (FClosed) return MMSYSERR_INVALHANDLE;
  if ((GetFlags(header) & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if (IsQueued(header)) return WAVERR_STILLPLAYING;
  if (FFailed) return MMSYSERR_NODRIVER;
  const std::int64_t length = header.dwBufferLength;
  FQueue.push_back(TQueued{&header, header.lpData, FStreamEnd, FStreamEnd + length});
  FStreamEnd += length;
  SetFlags(header, WHDR_INQUEUE, WHDR_DONE);
  if (NeedsFeedBeforeWake()) {
    // Woken outside the lock, so the thread does not wake only to wait for it.
    lock.unlock();
    FWake.Wake();
  }
  return MMSYSERR_NOERROR;
}

// A sleeping thread is woken for new data only when the device would run
// dry before the thread wakes anyway: while the device holds plenty, the
// data is fed at the next planned wake, when the next buffer is due.
bool TWaveOutHandle::NeedsFeedBeforeWake() const {
  if (!FSleeping || FPaused) return false;
  return FWakeAt == TClock::time_point::max() || FFedUntil - kFeedMargin < FWakeAt;
}

MMRESULT TWaveOutHandle::Pause() {
  std::lock_guard lock(FLock);
  if (FClosed) return MMSYSERR_INVALHANDLE;
  if (!FFailed && !FPaused) {
    UpdateHeard();
    // Silent at once: what the device holds unheard is played again from the
    // headers after the restart.
    if (!FFailed) {
      DropUnheard();
      if (FHeard < FCursor - FStageLength) {
        FCursor = FHeard;
        FFeedIndex = 0;
        FStageLength = 0;
      }
      FPaused = true;
    }
    FWake.Wake();
  }
  return FFailed ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
}

MMRESULT TWaveOutHandle::Restart() {
  std::lock_guard lock(FLock);
  if (FClosed) return MMSYSERR_INVALHANDLE;
  if (FFailed) return MMSYSERR_NODRIVER;
  FPaused = false;
  FWake.Wake();
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveOutHandle::Reset() {
  std::unique_lock lock(FLock);
  if (FClosed) return MMSYSERR_INVALHANDLE;
  if (!FFailed) DropUnheard();
  ReturnAll();
  FStreamEnd = FCursor = FHeard = FBaseStream = 0;
  WaitDelivered(lock);
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveOutHandle::GetPosition(MMTIME& time) {
  std::lock_guard lock(FLock);
  if (FClosed) return MMSYSERR_INVALHANDLE;
  // A header found heard here is returned at the thread's planned wake,
  // which is when it falls due; a failure wakes the thread itself.
  if (!FFailed) UpdateHeard();
  if (time.wType == TIME_SAMPLES) {
    time.u.sample = static_cast<DWORD>(FHeard / FAlign);
  } else {
    time.wType = TIME_BYTES;
    time.u.cb = static_cast<DWORD>(FHeard);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT TWaveOutHandle::Close() {
  std::unique_lock lock(FLock);
  if (FClosed) return MMSYSERR_INVALHANDLE;
  // The thread cannot wait for its own end.
  if (OnDeviceThread()) return MMSYSERR_HANDLEBUSY;
  if (!FQueue.empty()) return WAVERR_STILLPLAYING;
  FClosed = true;
  const MMRESULT finished = FDevice->Finish();
  Notify(MM_WOM_CLOSE, nullptr);
  StopThread(lock);
  return finished;
}

// ---- Device thread --------------------------------------------------------

void TWaveOutHandle::Run() {
  // Named, so that profilers and /proc tell it from the threads it wakes.
  NameCurrentThread("wave device");
  std::unique_lock lock(FLock);
  while (true) {
    Service();
    if (!FNotices.empty()) {
      DeliverNotices(lock);
      continue;
    }
    if (FStopping) return;
    SleepUntilDue(lock);
  }
}

// Sleeps until the next buffer is due or someone needs the thread sooner.
void TWaveOutHandle::SleepUntilDue(std::unique_lock<std::mutex>& lock) {
  const auto now = TClock::now();
  const auto wait = WaitTime();
  FWakeAt = wait ? now + *wait : TClock::time_point::max();
  FFedUntil = now + FedAhead();
  FSleeping = true;
  const std::uint32_t ticket = FWake.Ticket();
  lock.unlock();
  FWake.WaitUntil(ticket, FWakeAt);
  lock.lock();
  FSleeping = false;
}

// How long the device plays what it has been given and not yet played.
std::chrono::microseconds TWaveOutHandle::FedAhead() const {
  if (FBytesPerSecond <= 0) return {};
  return std::chrono::microseconds((FCursor - FHeard) * 1000000 / FBytesPerSecond);
}

void TWaveOutHandle::Service() {
  if (FClosed || FFailed) return;
  if (!FPaused) Feed();
  UpdateHeard();
  ReturnHeard();
}

std::optional<std::chrono::microseconds> TWaveOutHandle::WaitTime() const {
  if (FClosed || FFailed || FPaused || FQueue.empty()) return std::nullopt;
  const std::int64_t framesAhead = (FQueue.front().End - FHeard + FAlign - 1) / FAlign;
  return FDevice->PollInterval(framesAhead);
}

// Moves queued bytes into the device while it takes them, whole frames
// straight from the headers, a frame split between headers through FStage.
void TWaveOutHandle::Feed() {
  while (!FFailed) {
    if (FStageLength == FAlign) {
      if (WriteToDevice(FStage, 1) == 0) return;
      FStageLength = 0;
      continue;
    }
    const TQueued* entry = FeedEntry();
    if (entry == nullptr) return;
    const char* data = entry->Data + (FCursor - entry->Start);
    const std::int64_t left = entry->End - FCursor;
    if (FStageLength > 0 || left < FAlign) {
      const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(FAlign - FStageLength, left));
      std::memcpy(FStage + FStageLength, data, static_cast<std::size_t>(count));
      FStageLength += count;
      FCursor += count;
      continue;
    }
    const std::int64_t frames = left / FAlign;
    const std::int64_t accepted = WriteToDevice(data, frames);
    FCursor += accepted * FAlign;
    if (accepted < frames) return;
  }
}

std::int64_t TWaveOutHandle::WriteToDevice(const char* data, std::int64_t frames) {
  std::int64_t writable = 0;
  std::int64_t accepted = 0;
  if (!Check(FDevice->Writable(writable)) || writable <= 0) return 0;
  frames = std::min(frames, writable);
  // The headers stay as the caller wrote them; the gain goes on a copy.
  const TWaveOutGain gain = WaveOutGain();
  if (!gain.Unity()) {
    FScaled.assign(data, data + frames * FAlign);
    ApplyWaveOutGain(gain, FScaled.data(), frames, FBitsPerSample, FChannels);
    data = FScaled.data();
  }
  if (!Check(FDevice->Write(data, frames, accepted))) return 0;
  FFramesWritten += accepted;
  return accepted;
}

void TWaveOutHandle::UpdateHeard() {
  std::int64_t pending = 0;
  if (!Check(FDevice->Pending(pending))) return;
  FFramesHeard = std::clamp(FFramesWritten - pending, FFramesHeard, FFramesWritten);
  FHeard = FBaseStream + (FFramesHeard - FBaseFrames) * FAlign;
}

void TWaveOutHandle::ReturnHeard() {
  // Everything but a partial frame at the very end has been heard: that
  // frame cannot be played before more data comes, and its header must not
  // wait for that.
  const bool starved = FStageLength > 0 && FFramesHeard == FFramesWritten && FeedEntry() == nullptr;
  const std::int64_t limit = starved ? FCursor : FHeard;
  while (!FQueue.empty() && FQueue.front().End <= limit) {
    WAVEHDR* header = FQueue.front().Header;
    FQueue.pop_front();
    // Returned headers all lie before the cursor.
    if (FFeedIndex > 0) --FFeedIndex;
    SetFlags(*header, WHDR_DONE, WHDR_INQUEUE);
    Notify(MM_WOM_DONE, header);
  }
}

bool TWaveOutHandle::Check(MMRESULT result) {
  if (result != MMSYSERR_NOERROR) Fail();
  return result == MMSYSERR_NOERROR;
}

// The device is gone: every queued header comes back, and nothing is played again.
void TWaveOutHandle::Fail() {
  if (FFailed) return;
  FFailed = true;
  ReturnAll();
  FWake.Wake();
}

// Silences the device; the heard position stays where it is.
void TWaveOutHandle::DropUnheard() {
  FDevice->Drop();
  FBaseStream = FHeard;
  FBaseFrames = FFramesHeard = FFramesWritten;
}

void TWaveOutHandle::ReturnAll() {
  for (const TQueued& entry : FQueue) {
    SetFlags(*entry.Header, WHDR_DONE, WHDR_INQUEUE);
    Notify(MM_WOM_DONE, entry.Header);
  }
  FQueue.clear();
  FFeedIndex = 0;
  FStageLength = 0;
}

const TWaveOutHandle::TQueued* TWaveOutHandle::FeedEntry() {
  while (FFeedIndex < FQueue.size() && FQueue[FFeedIndex].End <= FCursor) ++FFeedIndex;
  return FFeedIndex < FQueue.size() ? &FQueue[FFeedIndex] : nullptr;
}

bool TWaveOutHandle::IsQueued(const WAVEHDR& header) const {
  return std::any_of(FQueue.begin(), FQueue.end(), [&](const TQueued& e) { return e.Header == &header; });
}

// ---- Messages -------------------------------------------------------------

void TWaveOutHandle::Notify(UINT msg, WAVEHDR* header) {
  FNotices.push_back(TNotice{msg, header});
  ++FNoticesQueued;
  // The thread delivers what it queued itself before it sleeps again.
  if (!OnDeviceThread()) FWake.Wake();
}

// Returns when every notice queued so far has been delivered. On the device
// thread (a callback resetting its device) they are delivered here, nested.
void TWaveOutHandle::WaitDelivered(std::unique_lock<std::mutex>& lock) {
  if (OnDeviceThread()) {
    DeliverNotices(lock);
    return;
  }
  const std::uint64_t target = FNoticesQueued;
  FDelivered.wait(lock, [&] { return FNoticesDelivered >= target || !FThread.joinable(); });
}

void TWaveOutHandle::DeliverNotices(std::unique_lock<std::mutex>& lock) {
  while (!FNotices.empty()) {
    const TNotice notice = FNotices.front();
    FNotices.pop_front();
    lock.unlock();
    Deliver(notice);
    lock.lock();
    ++FNoticesDelivered;
    FDelivered.notify_all();
  }
}

void TWaveOutHandle::Deliver(const TNotice& notice) noexcept {
  const auto header = reinterpret_cast<DWORD_PTR>(notice.Header);
  if (FCallbackType == CALLBACK_FUNCTION) {
    try {
      reinterpret_cast<WAVEOUTPROC>(FCallback)(FHandle, notice.Msg, FInstance, header, 0);
    } catch (...) {
      // Nothing may unwind through the device thread.
      HandleMessageException(std::current_exception());
    }
  } else if (FCallbackType == CALLBACK_WINDOW) {
    PostMessage(static_cast<HWND>(FCallback), notice.Msg, reinterpret_cast<WPARAM>(FHandle),
                static_cast<LPARAM>(header));
  }
}
