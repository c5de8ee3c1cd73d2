#include "audio/KoWavOut.h"

#include "audio/KoObj.h"
#include "audio/KoUtils.h"
#include "audio/KoWaveIO.h"
#include "platform/rtl/BusyCursor.h"
#include "platform/rtl/MessageBox.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Hands a failure met while a played buffer was handled to the GUI thread.
constexpr std::uint32_t WM_KOWAVEOUT_FAILED = 0x8002;

constexpr std::uint32_t kThreadStartMs = 5000;
// How long a stop waits for a buffer being handled on the wave-out thread
// before it leaves the stop to that handling: only a stop made from inside
// work the handling has handed to the GUI thread waits this long in vain.
constexpr std::uint32_t kHandlingWaitMs = 1000;
constexpr std::uint32_t kFlushWaitMs = 5000;
constexpr std::int32_t kOpenCloseRounds = 500;
constexpr std::int32_t kResetRounds = 100;
// Above this many ring bytes the busy cursor shows while the ring is filled.
constexpr std::int64_t kBusyRingBytes = 100000;

// The device thread changes a queued header's flags while others look.
DWORD HeaderFlags(WAVEHDR& header) {
  return std::atomic_ref<DWORD>(header.dwFlags).load(std::memory_order_acquire);
}

void SetHeaderFlags(WAVEHDR& header, DWORD set, DWORD clear) {
  std::atomic_ref<DWORD> flags(header.dwFlags);
  flags.store((flags.load(std::memory_order_relaxed) & ~clear) | set, std::memory_order_release);
}

bool InQueue(TKoBufferBlock* block) { return (HeaderFlags(block->Header) & WHDR_INQUEUE) != 0; }

// Waits until done() holds or timeoutMs has passed. On the GUI thread it
// meanwhile runs what other threads hand to it: the wave-out thread may be
// waiting for exactly that (DSPSynchronize) before it can finish a buffer.
// True when done() held.
bool WaitRunningHandedWork(const std::function<bool()>& done, std::uint32_t timeoutMs) {
  class TWatcher final : public TThread {
  public:
    TWatcher(const std::function<bool()>& done, std::uint32_t timeoutMs)
        : TThread(true), FDone(done), FTimeoutMs(timeoutMs) {}
    ~TWatcher() override { TerminateAndWait(); }

  protected:
    void Execute() override {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FTimeoutMs);
      while (!FDone() && std::chrono::steady_clock::now() < deadline) TThread::Sleep(1);
    }

  private:
    const std::function<bool()>& FDone;
    const std::uint32_t FTimeoutMs;
  };
  if (done()) return true;
  TWatcher watcher(done, timeoutMs);
  watcher.Resume();
  // On the GUI thread WaitFor runs the calls handed to it while it waits.
  watcher.WaitFor();
  return done();
}

// Runs an action when the scope is left, however it is left.
template <class F>
class TScopeExit {
public:
  explicit TScopeExit(F action) : FAction(std::move(action)) {}
  ~TScopeExit() { FAction(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

private:
  F FAction;
};

// The bit of the standard format for rate group, channels and bits (mono
// 8-bit, stereo 8-bit, mono 16-bit, stereo 16-bit in each group); 0 when the
// rate falls in no group.
DWORD StandardFormatBit(const WAVEFORMATEX& format) {
  // The rate's low 16 bits less 8000, as an unsigned 16-bit number, against
  // the last offset of each group: up to 11.025, 22.05 and 48 kHz.
  constexpr std::uint16_t kGroupEnds[] = {3025, 14050, 40000};
  const auto offset = static_cast<std::uint16_t>((format.nSamplesPerSec & 0xFFFF) - 8000);
  std::int32_t group = 0;
  while (group < 3 && offset > kGroupEnds[group]) ++group;
  if (group == 3) return 0;
  const std::int32_t index = (format.nChannels - 1) + (format.wBitsPerSample == 16 ? 2 : 0);
  return DWORD{1} << (group * 4 + index);
}

} // namespace

// ---- The wave-out thread ------------------------------------------------------------

// A played buffer's notice on its way to the wave-out thread.
struct TKoDoneNotice {
  HWAVEOUT Handle = nullptr;
  WAVEHDR* Header = nullptr;
  std::uint64_t Generation = 0;
};

// Handles the played buffers of one open device. Its queue stands in for a
// thread message queue: the driver callback posts, the thread takes.
class TKoWaveOutThread : public TKoDSPThread {
public:
  explicit TKoWaveOutThread(TKoWaveOut* device) : TKoDSPThread(device), FDevice(device) {}
  // On the GUI thread the wait for the end also runs what the thread hands
  // to the GUI thread meanwhile, so a handler inside DSPSynchronize ends.
  ~TKoWaveOutThread() override {
    SignalTerminate();
    TerminateAndWait();
  }

  TEvent& StartedEvent() { return FStarted; }

  void Post(const TKoDoneNotice& notice) {
    bool idle = false;
    {
      std::lock_guard lock(FQueueLock);
      // With notices queued the thread is awake or already woken: this one
      // goes with that batch and needs no wake-up of its own.
      idle = FQueue.empty();
      FQueue.push_back(notice);
    }
    if (idle) FWake.Wake();
  }

  // Asks the thread to drop the queued notices. It does so between two
  // notices, so once Flushing is false no played buffer is being handled.
  void RequestFlush() {
    {
      std::lock_guard lock(FQueueLock);
      FFlush.store(true);
    }
    FWake.Wake();
  }
  bool Flushing() const { return FFlush.load() && !Finished(); }

  void SignalTerminate() {
    {
      std::lock_guard lock(FQueueLock);
      FTerminate = true;
    }
    Terminate();
    FWake.Wake();
  }

protected:
  void Execute() override {
    // Named, so that profilers and /proc tell it from the device's thread.
    NameCurrentThread("wave-out");
    SetPriority(tpHigher);
    FStarted.SetEvent();
    std::vector<TKoDoneNotice> batch;
    std::vector<std::uint64_t> generations;
    while (TakeAll(batch)) {
      // Every buffer heard by now is handled in one go.
      // Notices left over from before a reset or stop belong to buffers the
      // device already gave back; only the current play's move the ring.
      generations.clear();
      const std::uint64_t current = FDevice->FGeneration.load();
      for (const TKoDoneNotice& notice : batch)
        if (notice.Handle == FDevice->FDeviceHandle.load() && notice.Generation == current)
          generations.push_back(notice.Generation);
      if (generations.empty() || FDevice->FStopping.load()) continue;
      try {
        FDevice->CompleteBuffers(generations);
      } catch (...) {
        FDevice->HandOffFailure(std::current_exception(), true);
      }
    }
  }

private:
  // Waits for notices and takes all that are queued; false once the thread
  // is to end.
  bool TakeAll(std::vector<TKoDoneNotice>& batch) {
    std::unique_lock lock(FQueueLock);
    for (;;) {
      if (FTerminate) return false;
      if (FFlush.load()) {
        FQueue.clear();
        FFlush.store(false);
      } else if (!FQueue.empty()) {
        break;
      }
      const std::uint32_t ticket = FWake.Ticket();
      lock.unlock();
      FWake.Wait(ticket);
      lock.lock();
    }
    batch.assign(FQueue.begin(), FQueue.end());
    FQueue.clear();
    return true;
  }

  TKoWaveOut* const FDevice;
  TEvent FStarted{false, false};
  // FQueueLock guards the queue and the flags: the device's callback thread
  // posts, the GUI thread flushes and terminates, this thread takes.
  std::mutex FQueueLock;
  TWakeSignal FWake;
  std::vector<TKoDoneNotice> FQueue;
  bool FTerminate = false;
  std::atomic<bool> FFlush{false};
};

// ---- Construction and properties -------------------------------------------------------

TKoWaveOut::TKoWaveOut(TComponent* owner) : TKoCustomSoundComponent(owner) {
  FNumDevs = waveOutGetNumDevs();
  SetDeviceID(0);
}

TKoWaveOut::~TKoWaveOut() {
  Destroying();
  try {
    if (FDeviceHandle.load()) Close();
    if (FDeviceHandle.load() && FClosePending) {
      // A played buffer is still being handled: let it end, then finish
      // the stop, which completes the close.
      EndThread();
      Stop();
    }
  } catch (...) {
    // Nothing can be reported from here; what is left is freed below.
  }
  if (const HWAVEOUT handle = FDeviceHandle.exchange(nullptr)) {
    waveOutReset(handle);
    FreeBlocks(handle);
    waveOutClose(handle);
  }
  FThread.reset();
  FreeBlocks(nullptr);
  if (FWindowHandle) DeallocateHWnd(FWindowHandle);
}

void TKoWaveOut::SetNumBuffers(std::int32_t value) {
  if (value < 2) return;
  value = std::min(value, MaxBuffers);
  if (value == FNumBuffers) return;
  if (IsDeviceOpen()) Error(LoadResStr(60));
  FNumBuffers = value;
}

void TKoWaveOut::SetDeviceID(TKoDeviceId value) {
  if (value == FDeviceID) return;
  if (IsDeviceOpen()) Error(LoadResStr(60));
  FProductName = LoadResStr(161);
  FDriverVersion = 0;
  const bool valid = FNumDevs > 0 && value >= MapperId && value < static_cast<std::int64_t>(FNumDevs);
  if (valid && waveOutGetDevCaps(static_cast<UINT>(value), &FCaps, sizeof FCaps) == MMSYSERR_NOERROR) {
    FProductName.assign(FCaps.szPname, strnlen(FCaps.szPname, sizeof FCaps.szPname));
    FDriverVersion = FCaps.vDriverVersion;
  }
  FDeviceID = valid ? value : InvalidId;
}

void TKoWaveOut::SetCallBackMode(TKoCBMode value) {
  if (value == FCallBackMode) return;
  if (IsDeviceOpen()) Error(LoadResStr(60));
  if (value == cmCallback && !KoUtils::IsWin95) {
    ShowMessageBox(
        "\"CallBacks\" are called at interrupt time !\n\rThis is currently only supported under Windows 95",
        "TKoWaveOut");
    return;
  }
  FCallBackMode = value;
}

void TKoWaveOut::SetLooping(bool value) {
  if (value == FLooping.load()) return;
  FLooping.store(value);
  FLoopsLeft.store(FLoopCount.load());
}

void TKoWaveOut::SetLoopCount(std::uint16_t value) {
  if (value == FLoopCount.load()) return;
  FLoopCount.store(value);
  FLoopsLeft.store(value);
}

void TKoWaveOut::SetBufferSize(std::int32_t value) {
  value = std::max(value, MinBufferSize);
  if (value == BufferSize()) return;
  if (IsDeviceOpen()) Error(LoadResStr(60));
  TKoCustomSoundComponent::SetBufferSize(value);
}

void TKoWaveOut::ChangePWaveFormat(const WAVEFORMATEX* format) {
  Close();
  TKoCustomSoundComponent::ChangePWaveFormat(format);
}

void TKoWaveOut::Opened() { Open(); }
void TKoWaveOut::Closed() { Close(); }
void TKoWaveOut::Started() { Start(); }
void TKoWaveOut::Paused() { Pause(); }
void TKoWaveOut::Restarted() { Restart(); }
void TKoWaveOut::Stopped() { Stop(); }
void TKoWaveOut::BufferReady(WAVEHDR*) {}

// ---- Helpers ------------------------------------------------------------------------------

void TKoWaveOut::Error(const std::string& msg) {
  // The application's handlers run on the GUI thread only; a failure on
  // another thread reaches them when it is handed over.
  if (OnError && IsGuiThread()) OnError(this);
  throw EKoWaveOutError(msg);
}

std::string TKoWaveOut::ResultText(MMRESULT result) const {
  char text[MAXERRORLENGTH] = {};
  if (waveOutGetErrorText(result, text, MAXERRORLENGTH) != MMSYSERR_NOERROR) return LoadResStr(86);
  return text;
}

void TKoWaveOut::Check(const char* call, MMRESULT result) {
  if (result != MMSYSERR_NOERROR) Error(std::string(call) + ":\n\r" + ResultText(result));
}

bool TKoWaveOut::ReportsToWindow() const { return !(KoUtils::IsWin95 || KoUtils::IsWin98 || KoUtils::IsNT4); }

bool TKoWaveOut::WaitRounds(std::int32_t rounds, const std::function<bool()>& done) const {
  for (std::int32_t i = 0; i < rounds; ++i) {
    if (done()) return true;
    KoUtils::Delay(10, ReportsToWindow());
  }
  return done();
}

void TKoWaveOut::SetState(std::uint32_t add, std::uint32_t remove) {
  std::uint32_t state = FState.load();
  while (!FState.compare_exchange_weak(state, (state & ~remove) | add)) {
  }
}

bool TKoWaveOut::QueryFormat(TKoDeviceId deviceId, const WAVEFORMATEX* format) {
  if (format == nullptr || deviceId < MapperId || deviceId >= static_cast<std::int64_t>(FNumDevs))
    return false;
  const auto id = static_cast<UINT>(deviceId);
  if (waveOutOpen(nullptr, id, format, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) return false;
  WAVEOUTCAPS caps;
  if (waveOutGetDevCaps(id, &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
  const bool standard = format->wFormatTag == WAVE_FORMAT_PCM &&
                        (format->nChannels == 1 || format->nChannels == 2) &&
                        (format->wBitsPerSample == 8 || format->wBitsPerSample == 16);
  if (!standard) return true;
  const DWORD bit = StandardFormatBit(*format);
  return bit == 0 || (caps.dwFormats & bit) != 0;
}

std::int64_t TKoWaveOut::DevicePosition() {
  const HWAVEOUT handle = FDeviceHandle.load();
  if (handle == nullptr || !IsDeviceOpen()) return 0;
  MMTIME time;
  time.wType = TIME_SAMPLES;
  if (waveOutGetPosition(handle, &time, sizeof time) == MMSYSERR_NOERROR && time.wType == TIME_SAMPLES)
    return time.u.sample;
  time.wType = TIME_BYTES;
  Check("WaveOutGetPosition", waveOutGetPosition(handle, &time, sizeof time));
  return KoWaveIO::FileBytesToSamples(PWaveFormat(), 0, time.u.cb);
}

std::int64_t TKoWaveOut::Position() {
  const WAVEFORMATEX* format = PWaveFormat();
  if (!IsDeviceOpen() || format == nullptr || FClosing.load()) return 0;
  const std::int64_t samples =
      FPositionBase.load() + DevicePosition() + FWrapCount.load() * FWrapSize.load() - FLoopBase.load();
  switch (TimeFormat()) {
  case tfMillisecond:
    return KoWaveIO::SamplesToTime64(format, samples);
  case tfByte:
    return KoWaveIO::SamplesToBytes64(format, samples);
  case tfSample:
    break;
  }
  return samples;
}

// ---- Open and close ------------------------------------------------------------------------

void TKoWaveOut::CreateThread() {
  std::unique_ptr<TKoWaveOutThread> thread;
  try {
    thread = std::make_unique<TKoWaveOutThread>(this);
  } catch (const EThread&) {
    Error("WaveOut:\n\r" + LoadResStr(88));
  }
  thread->Resume();
  if (thread->StartedEvent().WaitFor(kThreadStartMs) != wrSignaled) {
    thread.reset();
    Error("WaveOut:\n\r" + LoadResStr(88));
  }
  FThread = std::move(thread);
}

void TKoWaveOut::EndThread() { FThread.reset(); }

void TKoWaveOut::Open() {
  if (FNumDevs == 0) Error(LoadResStr(161));
  if (FDeviceID == InvalidId) Error(LoadResStr(61));
  if (PWaveFormat() == nullptr) Error("WaveOutOpen:\n\r" + LoadResStr(89));
  if (IsDeviceOpen()) Close();
  if (IsDeviceOpen() || FClosing.load()) return;
  FClosing.store(false);
  FResetting.store(false);
  FStopping.store(false);
  if (!QueryFormat(FDeviceID, PWaveFormat())) Error("WaveOutOpen:\n\r" + LoadResStr(70));
  if (FWindowHandle == 0) FWindowHandle = AllocateHWnd([this](TMessage& message) { WndProc(message); });
  FDeviceHandle.store(nullptr);
  FClosePending = false;
  TKoCustomSoundComponent::Opened();
  HWAVEOUT handle = nullptr;
  try {
    if (FCallBackMode == cmThread) CreateThread();
    const bool toWindow = ReportsToWindow();
    const DWORD_PTR callback =
        toWindow ? static_cast<DWORD_PTR>(FWindowHandle) : reinterpret_cast<DWORD_PTR>(&CALLBACK_WaveOutProc);
    Check("WaveOutOpen",
          waveOutOpen(&handle, static_cast<UINT>(FDeviceID), PWaveFormat(), callback,
                      reinterpret_cast<DWORD_PTR>(this), toWindow ? CALLBACK_WINDOW : CALLBACK_FUNCTION));
    FDeviceHandle.store(handle);
    if (!WaitRounds(kOpenCloseRounds, [this] { return IsDeviceOpen(); }))
      Error("WaveOutOpen:\n\r" + LoadResStr(162));
  } catch (...) {
    TearDownFailedOpen(handle);
    throw;
  }
  if (OnOpen) OnOpen(this);
}

void TKoWaveOut::TearDownFailedOpen(HWAVEOUT handle) {
  if (handle != nullptr) waveOutClose(handle);
  FDeviceHandle.store(nullptr);
  EndThread();
  FState.store(stClosed);
  TKoCustomSoundComponent::Closed();
}

void TKoWaveOut::Close() {
  if (!IsDeviceOpen() && FDeviceHandle.load() == nullptr) return;
  if (FClosing.load() && !FClosePending) return;
  FClosing.store(true);
  bool deferred = false;
  // A close that fails leaves the device open and closable again.
  TScopeExit clearClosing([&] {
    if (!deferred) FClosing.store(false);
  });
  if (IsPlaying() || IsPaused()) Stop();
  if (FStopPending.load()) {
    FClosePending = true;
    deferred = true;
    return;
  }
  FClosePending = false;
  bool timedOut = false;
  MMRESULT result = MMSYSERR_NOERROR;
  if (const HWAVEOUT handle = FDeviceHandle.load()) {
    result = waveOutClose(handle);
    // A device that could not finish its output (a capture file that
    // failed) is closed all the same: it is torn down before the report.
    if (result != MMSYSERR_NOERROR && (FState.load() & stClosed) == 0) Check("WaveOutClose", result);
    timedOut = !WaitRounds(kOpenCloseRounds, [this] { return (FState.load() & stClosed) != 0; });
    FWrapCount.store(0);
    FWrapSize.store(0);
  } else {
    FState.store(stClosed);
  }
  FDeviceHandle.store(nullptr);
  TKoCustomSoundComponent::Closed();
  EndThread();
  FClosing.store(false);
  if (OnClose && !ComponentState().Contains(csDestroying)) OnClose(this);
  Check("WaveOutClose", result);
  if (timedOut) Error("WaveOutClose:\n\r" + LoadResStr(163));
}

// ---- Start, pause, restart, reset, stop ------------------------------------------------

void TKoWaveOut::ClearPlayCounters() {
  FPositionBase.store(0);
  FLastPosition.store(0);
  FWrapCount.store(0);
  FWrapSize.store(0);
  FLoopBase.store(0);
  FRingIndex.store(0);
  FOutstanding.store(0);
  FBuffersDue.store(0);
  ++FGeneration;
}

void TKoWaveOut::DropQueuedNotices() {
  if (FWindowHandle == 0) return;
  RemovePostedMessages(FWindowHandle, MM_WOM_DONE, MM_WOM_DONE);
  RemovePostedMessages(FWindowHandle, WM_KOWAVEOUT_STOP, WM_KOWAVEOUT_STOP);
}

TKoBufferBlock* TKoWaveOut::BlockAt(std::int32_t index) {
  TKoBufferBlock*& block = FHeaders[static_cast<std::size_t>(index)];
  if (block != nullptr) return block;
  try {
    block = AllocBufferBlock(BufferSize());
  } catch (const EOutOfMemory&) {
    Error(LoadResStr(64));
  }
  Check("WaveOut", waveOutPrepareHeader(FDeviceHandle.load(), &block->Header, sizeof(WAVEHDR)));
  return block;
}

std::int32_t TKoWaveOut::LoadBuffer(TKoBufferBlock* block, bool& sourceMore) {
  bool more = false;
  BufferLoad(&block->Header, more);
  const auto bytes = static_cast<std::int32_t>(block->Header.dwBytesRecorded);
  sourceMore = more;
  FMoreBuffers.store(more && bytes >= 1);
  return bytes;
}

void TKoWaveOut::BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) {
  TKoBufferBlock* block = BufferBlockOf(lpWaveHdr);
  const auto capacity = static_cast<DWORD>(BufferSize());
  const bool looping = FLooping.load();
  lpWaveHdr->dwBufferLength = capacity;
  lpWaveHdr->dwBytesRecorded = 0;
  block->Looping = looping ? -1 : 0;
  if (looping) {
    block->LoopCount = FLoopCount.load();
    block->LoopsLeft = FLoopsLeft.load();
    block->LoopMarker = 0;
  }
  TKoCustomSoundComponent::BufferLoad(lpWaveHdr, moreBuffers);
  // The device must not play past the block, whatever a source reports.
  lpWaveHdr->dwBytesRecorded = std::min(lpWaveHdr->dwBytesRecorded, capacity);
  lpWaveHdr->dwBufferLength = lpWaveHdr->dwBytesRecorded;
  if (looping) FLoopsLeft.store(static_cast<std::uint16_t>(std::clamp(block->LoopsLeft, 0, 0xFFFF)));
}

bool TKoWaveOut::WriteBuffer(TKoBufferBlock* block) {
  if (OnBufferFilled) OnBufferFilled(this, &block->Header);
  return WriteBuffers(std::span<TKoBufferBlock* const>(&block, 1));
}

bool TKoWaveOut::WriteBuffers(std::span<TKoBufferBlock* const> blocks) {
  MMRESULT result = MMSYSERR_NOERROR;
  {
    std::lock_guard lock(FLock);
    if (!WriteLocked(blocks, result)) return false;
  }
  Check("WaveOutWrite", result);
  return true;
}

bool TKoWaveOut::WriteLocked(std::span<TKoBufferBlock* const> blocks, MMRESULT& result) {
  // Under the lock a stop either sees these buffers queued (and its reset
  // returns them) or has already made the writes stand down.
  result = MMSYSERR_NOERROR;
  const HWAVEOUT handle = FDeviceHandle.load();
  for (TKoBufferBlock* block : blocks) {
    if (FStopping.load() || FStopPending.load()) return false;
    WAVEHDR& header = block->Header;
    SetHeaderFlags(header, WHDR_PREPARED, WHDR_DONE);
    header.dwBytesRecorded = header.dwBufferLength;
    // Counted before the write: the device may return it at once.
    ++FOutstanding;
    ++FBuffersDue;
    result = waveOutWrite(handle, &header, sizeof(WAVEHDR));
    if (result != MMSYSERR_NOERROR) {
      --FOutstanding;
      --FBuffersDue;
      break;
    }
  }
  return true;
}

std::int32_t TKoWaveOut::QueueBuffers() {
  FMoreBuffers.store(true);
  std::int32_t queued = 0;
  while (queued < FNumBuffers && FMoreBuffers.load()) {
    TKoBufferBlock* block = BlockAt(queued);
    bool sourceMore = false;
    if (LoadBuffer(block, sourceMore) < 1 || !WriteBuffer(block)) break;
    ++queued;
  }
  return queued;
}

void TKoWaveOut::FreeBlocks(HWAVEOUT handle) {
  for (TKoBufferBlock*& block : FHeaders) {
    if (block == nullptr) continue;
    if (handle != nullptr) {
      // The device returns every buffer before its reset returns; a block
      // must never be freed while the device still holds it.
      if (InQueue(block)) waveOutReset(handle);
      assert(!InQueue(block));
      waveOutUnprepareHeader(handle, &block->Header, sizeof(WAVEHDR));
    }
    FreeBufferBlock(block);
  }
}

void TKoWaveOut::AbortStart() {
  {
    std::lock_guard lock(FLock);
    FStopping.store(true);
  }
  const HWAVEOUT handle = FDeviceHandle.load();
  if (handle != nullptr) waveOutReset(handle);
  FreeBlocks(handle);
  FBuffersInUse.store(0);
  FOutstanding.store(0);
  FBuffersDue.store(0);
  FRingIndex.store(0);
  SetState(0, stPlaying);
  TKoCustomSoundComponent::Stopped();
}

void TKoWaveOut::Start() {
  if (!IsDeviceOpen()) Open();
  if (!IsDeviceOpen() || IsPlaying()) return;
  {
    std::lock_guard lock(FLock);
    ClearPlayCounters();
    FLoopsLeft.store(FLoopCount.load());
    FStopPending.store(false);
    FStopping.store(false);
    FResetting.store(false);
  }
  DropQueuedNotices();
  const HWAVEOUT handle = FDeviceHandle.load();
  std::int32_t queued = 0;
  {
    std::optional<TBusyCursor> busy;
    if (FShowHourGlass && static_cast<std::int64_t>(BufferSize()) * FNumBuffers > kBusyRingBytes)
      busy.emplace();
    try {
      // Nothing plays before the whole ring is queued.
      Check("WaveOutPause", waveOutPause(handle));
      TKoCustomSoundComponent::Started();
      queued = QueueBuffers();
    } catch (...) {
      AbortStart();
      throw;
    }
    FBuffersInUse.store(queued);
    if (queued > 0) SetState(stPlaying, 0);
  }
  if (queued == 0) {
    AbortStart();
    Error("WaveOutStart:\n\r" + LoadResStr(80));
  }
  if (!IsPaused()) {
    if (const MMRESULT result = waveOutRestart(handle); result != MMSYSERR_NOERROR) {
      Stop();
      Check("WaveOutRestart", result);
    }
  }
  if (OnStart) OnStart(this);
}

void TKoWaveOut::Pause() {
  if (!IsDeviceOpen()) Open();
  if (!IsDeviceOpen() || IsPaused()) return;
  const HWAVEOUT handle = FDeviceHandle.load();
  if (IsPlaying()) {
    MMRESULT result;
    {
      std::lock_guard lock(FLock);
      result = waveOutPause(handle);
      if (result == MMSYSERR_NOERROR) SetState(stPaused, 0);
    }
    Check("WaveOutPause", result);
    if (UpstreamSound()) {
      // The sound component above refills after its restart; the reset
      // also sets the device's position back to 0.
      FPositionBase += DevicePosition();
      FLastPosition.store(0);
      {
        std::lock_guard lock(FLock);
        FResetting.store(true);
        ++FGeneration;
      }
      Check("WaveOutReset", waveOutReset(handle));
      FRingIndex.store(0);
      FOutstanding.store(0);
      FBuffersDue.store(0);
    }
  }
  SetState(stPaused, 0);
  TKoCustomSoundComponent::Paused();
  if (OnPause) OnPause(this);
}

void TKoWaveOut::Restart() {
  if (!IsPlaying() || !IsPaused()) return;
  FResetting.store(false);
  Check("WaveOutRestart", waveOutRestart(FDeviceHandle.load()));
  SetState(0, stPaused);
  TKoCustomSoundComponent::Restarted();
  if (OnRestart) OnRestart(this);
}

void TKoWaveOut::ResetDevice() {
  // Only a playing device holds a ring to refill; one merely marked paused
  // while stopped would be given buffers that its next Start queues again.
  if (!IsPlaying() || FResetting.load()) return;
  const HWAVEOUT handle = FDeviceHandle.load();
  {
    // Played buffers are not handled again until the ring has been
    // refilled, and the notices of the ring now dropped are stale.
    std::lock_guard lock(FLock);
    FResetting.store(true);
    ++FGeneration;
  }
  TScopeExit endReset([this] { FResetting.store(false); });
  Check("WaveOutPause", waveOutPause(handle));
  if (FCallBackMode == cmWindow) {
    RemovePostedMessages(FWindowHandle, MM_WOM_DONE, MM_WOM_DONE);
  } else if (FCallBackMode == cmThread && FThread) {
    FThread->RequestFlush();
    WaitRunningHandedWork([this] { return !FThread->Flushing(); }, kFlushWaitMs);
  }
  Check("WaveOutReset", waveOutReset(handle));
  WaitRounds(kResetRounds, [this] { return FOutstanding.load() <= 0; });
  Check("WaveOutRestart", waveOutRestart(handle));
  Check("WaveOutPause", waveOutPause(handle));
  {
    std::lock_guard lock(FLock);
    ClearPlayCounters();
  }
  TKoCustomSoundComponent::Reset();
  const std::int32_t queued = QueueBuffers();
  FBuffersInUse.store(queued);
  FResetting.store(false);
  if (!IsPaused()) Check("WaveOutRestart", waveOutRestart(handle));
  if (queued == 0) Stop();
}

void TKoWaveOut::Stop() {
  if (!IsPlaying() && !IsPaused()) return;
  {
    std::lock_guard lock(FLock);
    FStopping.store(true);
    FResetting.store(true);
  }
  FWrapCount.store(0);
  FWrapSize.store(0);
  const MMRESULT result = waveOutReset(FDeviceHandle.load());
  // A stop already left to the handling has found it cannot wait for it.
  bool handling = false;
  const bool leftToHandling = FStopPending.load();
  {
    // A handling in progress finishes the stop: it posts the stop message
    // once it is done, under this same lock.
    std::lock_guard lock(FLock);
    handling = FNesting.load() > 0;
    if (handling) FStopPending.store(true);
  }
  Check("WaveOutReset", result);
  // The handling on the wave-out thread is waited for, so that the chain is
  // stopped when Stop returns and an Open, Start or format change may follow.
  if (handling && !leftToHandling && FCallBackMode == cmThread && IsGuiThread() &&
      WaitRunningHandedWork([this] { return FNesting.load() == 0; }, kHandlingWaitMs)) {
    std::lock_guard lock(FLock);
    handling = FNesting.load() > 0;
  }
  if (!handling) FinishStop();
}

void TKoWaveOut::FinishStop() {
  SetState(0, stPlaying | stPaused);
  WaitRounds(kOpenCloseRounds, [this] { return FOutstanding.load() <= 0; });
  TKoCustomSoundComponent::Stopped();
  FreeBlocks(FDeviceHandle.load());
  FBuffersInUse.store(0);
  FOutstanding.store(0);
  FBuffersDue.store(0);
  FRingIndex.store(0);
  FStopPending.store(false);
  // Whatever this play still has on its way is stale now.
  DropQueuedNotices();
  if (OnStop && !ComponentState().Contains(csDestroying)) OnStop(this);
  if (FClosePending) Close();
}

// ---- Played buffers --------------------------------------------------------------------------

void TKoWaveOut::CALLBACK_WaveOutProc(HWAVEOUT hwo, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                                      DWORD_PTR) {
  auto* self = reinterpret_cast<TKoWaveOut*>(instance);
  switch (msg) {
  case MM_WOM_OPEN:
    self->FState.store(stOpen);
    break;
  case MM_WOM_CLOSE:
    self->FState.store(stClosed);
    break;
  case MM_WOM_DONE:
    self->DeviceDone(hwo, reinterpret_cast<WAVEHDR*>(param1));
    break;
  default:
    break;
  }
}

void TKoWaveOut::DeviceDone(HWAVEOUT hwo, WAVEHDR* header) {
  --FOutstanding;
  // Read before the check: a reset that ends between the check and the read
  // would otherwise tag this buffer of the old play as one of the new.
  const std::uint64_t generation = FGeneration.load();
  // The operation that set resetting clears it: the device gives every
  // buffer back before its reset returns, and a count reaching 0 early (a
  // buffer ending just as the reset begins) must not let the rest through.
  if (FResetting.load() || FStopping.load()) return;
  switch (FCallBackMode) {
  case cmWindow:
    PostMessage(FWindowHandle, MM_WOM_DONE, reinterpret_cast<WPARAM>(hwo), reinterpret_cast<LPARAM>(header));
    break;
  case cmCallback:
    try {
      CompleteBuffer(generation);
    } catch (...) {
      HandOffFailure(std::current_exception(), true);
    }
    break;
  case cmThread:
    if (FThread) FThread->Post(TKoDoneNotice{hwo, header, generation});
    break;
  }
}

void TKoWaveOut::WndProc(TMessage& message) {
  if (message.Msg == WM_KOWAVEOUT_FAILED) {
    ReportFailure();
    return;
  }
  if (message.WParam != reinterpret_cast<WPARAM>(FDeviceHandle.load())) {
    DefWindowProc(message);
    return;
  }
  switch (message.Msg) {
  case MM_WOM_OPEN:
    FState.store(stOpen);
    break;
  case MM_WOM_CLOSE:
    FState.store(stClosed);
    break;
  case MM_WOM_DONE:
    if (ReportsToWindow()) --FOutstanding;
    if (FResetting.load() || FStopping.load()) return;
    try {
      CompleteBuffer(FGeneration.load());
    } catch (...) {
      HandOffFailure(std::current_exception(), false);
    }
    break;
  case WM_KOWAVEOUT_STOP:
    Stop();
    break;
  default:
    DefWindowProc(message);
    break;
  }
}

void TKoWaveOut::CompleteBuffer(std::uint64_t generation) {
  CompleteBuffers(std::span<const std::uint64_t>(&generation, 1));
}

void TKoWaveOut::CompleteBuffers(std::span<const std::uint64_t> generations) {
  {
    // One step with the check, so a stop either sees this handling counted
    // or this handling sees the stop.
    std::lock_guard lock(FLock);
    if (!IsPlaying() || FResetting.load() || FStopping.load() || generations.front() != FGeneration.load())
      return;
    ++FNesting;
  }
  bool handled = false;
  {
    TScopeExit restore([&] {
      if (!handled) LeaveCompletion(false);
    });
    // Each buffer is pushed down and refilled in ring order; the refilled
    // ones go to the device together, so a batch costs one lock (shared
    // with the end of the completion) and, while the device holds plenty,
    // no wake-up of its thread. Left uninitialised: only the first count
    // entries are read, and clearing all of them would write 4 KB of cold
    // stack for every buffer played.
    std::array<TKoBufferBlock*, MaxBuffers> refilled;
    std::size_t count = 0;
    const std::span<TKoBufferBlock* const> blocks(refilled.data(), refilled.size());
    try {
      for (std::size_t i = 0; i < generations.size() && count < refilled.size(); ++i) {
        // A reset or stop since the batch was taken leaves the rest to it.
        if (generations[i] != FGeneration.load() || FResetting.load() || FStopping.load()) break;
        if (TKoBufferBlock* block = HandlePlayedBuffer()) refilled[count++] = block;
      }
    } catch (...) {
      // The blocks refilled before the failure hold the next sound in order:
      // they still go out, the failure then ends play as usual.
      WriteBuffers(blocks.first(count));
      throw;
    }
    MMRESULT written = MMSYSERR_NOERROR;
    MMRESULT paused = MMSYSERR_NOERROR;
    {
      std::lock_guard lock(FLock);
      WriteLocked(blocks.first(count), written);
      paused = LeaveLocked(written == MMSYSERR_NOERROR);
      handled = true;
    }
    Check("WaveOutWrite", written);
    Check("WaveOutPause", paused);
  }
}

TKoBufferBlock* TKoWaveOut::HandlePlayedBuffer() {
  const std::int32_t index = FRingIndex.load();
  TKoBufferBlock* block = FHeaders[static_cast<std::size_t>(index)];
  if (block == nullptr) return nullptr;
  --FBuffersDue;
  const std::int32_t next = (index + 1) % std::max(FBuffersInUse.load(), 1);
  FRingIndex.store(next);
  TKoBufferBlock* following = FHeaders[static_cast<std::size_t>(next)];
  block->NextHeader = following != nullptr ? &following->Header : nullptr;
  TKoCustomSoundComponent::BufferReady(&block->Header);
  const auto position = static_cast<std::uint32_t>(DevicePosition());
  TrackWrap(position);
  if (!FMoreBuffers.load() || FStopPending.load()) return nullptr;
  if (FLooping.load() && block->LoopMarker != 0) {
    FLoopBase.store(position);
    block->LoopMarker = 0;
    if (OnLooping) OnLooping(this);
  }
  while ((HeaderFlags(block->Header) & WHDR_DONE) == 0 && !FStopping.load()) std::this_thread::yield();
  bool sourceMore = false;
  if (LoadBuffer(block, sourceMore) < 1) {
    // An empty load is the end of the data unless the source claims more.
    if (sourceMore && !FStopPending.load()) Error(LoadResStr(81));
    return nullptr;
  }
  if (FStopPending.load()) return nullptr;
  if (OnBufferFilled) OnBufferFilled(this, &block->Header);
  return block;
}

void TKoWaveOut::TrackWrap(std::uint32_t position) {
  const std::uint32_t last = FLastPosition.load();
  if (position < last && last - position >= 65535) {
    FWrapSize.store(last | 0xFFFFFu);
    ++FWrapCount;
  }
  FLastPosition.store(position);
}

void TKoWaveOut::LeaveCompletion(bool checkEnd) {
  MMRESULT result = MMSYSERR_NOERROR;
  {
    std::lock_guard lock(FLock);
    result = LeaveLocked(checkEnd);
  }
  Check("WaveOutPause", result);
}

MMRESULT TKoWaveOut::LeaveLocked(bool checkEnd) {
  if (--FNesting != 0 || !checkEnd) return MMSYSERR_NOERROR;
  if (!FStopPending.load() && FBuffersDue.load() > 0) return MMSYSERR_NOERROR;
  // Posted under the lock: a stop that then finds no handling running
  // also finds this message queued, and drops it.
  FStopping.store(true);
  const HWAVEOUT handle = FDeviceHandle.load();
  PostMessage(FWindowHandle, WM_KOWAVEOUT_STOP, reinterpret_cast<WPARAM>(handle), 0);
  return waveOutPause(handle);
}

void TKoWaveOut::HandOffFailure(std::exception_ptr failure, bool fireOnError) {
  bool deviceError = false;
  try {
    std::rethrow_exception(failure);
  } catch (const EKoWaveOutError&) {
    deviceError = true;
  } catch (...) {
  }
  {
    std::lock_guard lock(FLock);
    // No further buffer is handled; the GUI thread stops and closes.
    FStopping.store(true);
    if (FFailure) return;
    FFailure = std::move(failure);
    FFailureFiresOnError = fireOnError && deviceError;
  }
  PostMessage(FWindowHandle, WM_KOWAVEOUT_FAILED, 0, 0);
}

void TKoWaveOut::ReportFailure() {
  std::exception_ptr failure;
  bool fireOnError = false;
  {
    std::lock_guard lock(FLock);
    failure = std::exchange(FFailure, nullptr);
    fireOnError = FFailureFiresOnError;
  }
  if (!failure) return;
  try {
    if (fireOnError && OnError) OnError(this);
    Close();
  } catch (...) {
    HandleMessageException(std::current_exception());
  }
  HandleMessageException(failure);
}

// ---- Registration ------------------------------------------------------------------------------

namespace {

const bool registered = [] {
  RegisterDeviceIdIdents();
  auto builder = RegisterClassInfo<TKoWaveOut, TKoCustomSoundComponent>("TKoWaveOut");
  TKoDSPComponent::PublishBufferSize(TKoDSPComponent::PublishOutput(TKoDSPComponent::PublishInput(builder)));
  builder.Integer("NumBuffers", &TKoWaveOut::NumBuffers, &TKoWaveOut::SetNumBuffers, 10)
      .IntConsts("DeviceID", KoDeviceIdTypeName, &TKoWaveOut::DeviceID, &TKoWaveOut::SetDeviceID, 0)
      .String("ProductName", &TKoWaveOut::ProductName, nullptr)
      .Stored(false)
      .Enum("TimeFormat", &TKoWaveOut::TimeFormat, &TKoWaveOut::SetTimeFormat, KoTimeFormatNames, tfByte)
      .Enum("CallBackMode", &TKoWaveOut::CallBackMode, &TKoWaveOut::SetCallBackMode, KoCBModeNames, cmWindow)
      .Bool("Looping", &TKoWaveOut::Looping, &TKoWaveOut::SetLooping, false)
      .Integer("LoopCount", &TKoWaveOut::LoopCount, &TKoWaveOut::SetLoopCount, 0)
      .Bool("ShowHourGlass", &TKoWaveOut::ShowHourGlass, &TKoWaveOut::SetShowHourGlass, true)
      .Event("OnError", &TKoWaveOut::OnError)
      .Event("OnOpen", &TKoWaveOut::OnOpen)
      .Event("OnStart", &TKoWaveOut::OnStart)
      .Event("OnPause", &TKoWaveOut::OnPause)
      .Event("OnRestart", &TKoWaveOut::OnRestart)
      .Event("OnStop", &TKoWaveOut::OnStop)
      .Event("OnClose", &TKoWaveOut::OnClose)
      .Event("OnLooping", &TKoWaveOut::OnLooping)
      .Event("OnBufferFilled", &TKoWaveOut::OnBufferFilled)
      .Event("OnBufferReady", &TKoDSPComponent::OnBufferReady)
      .Event("OnBufferLoad", &TKoDSPComponent::OnBufferLoad);
  return true;
}();

} // namespace
