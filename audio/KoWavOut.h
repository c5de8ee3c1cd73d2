#pragma once
// The wave-out device unit: how devices and timers deliver their notices,
// the units of a position, and TKoWaveOut, the chain member that plays the
// audio of the chain above it on a wave-out device.
//
// TKoWaveOut owns a ring of buffer blocks. Start fills them by pulling
// through Input and queues them; each buffer the device has played is
// pushed down through Output and refilled. How a played buffer comes back
// depends on CallBackMode: cmWindow hands it to the GUI thread through a
// hidden window, cmThread to a thread of the device's own. Once the data
// has run out and the last buffer has come back, the device pauses and the
// GUI thread stops it (OnStop).
//
// Threads: the operations (Open, Close, Start, Pause, Restart, ResetDevice,
// Stop) and the property setters run on the GUI thread. OnBufferReady,
// OnBufferLoad, OnBufferFilled and OnLooping fire on the thread that handles
// played buffers; every other event fires on the GUI thread. A failure while
// a played buffer is handled stops and closes the device on the GUI thread,
// fires OnError there when it is a device error, and then hands the
// exception to the message exception handler.

#include "audio/KoDSPObj.h"
#include "audio/KoPropEd.h"
#include "platform/mm/MMSystem.h"
#include "platform/mm/WaveOut.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/Persistent.h"
#include "platform/rtl/SyncObjs.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>

// cmWindow: through a hidden window on the GUI thread; cmCallback: inside
// the platform's callback; cmThread: on a thread of the component's own.
enum TKoCBMode : std::uint8_t { cmWindow, cmCallback, cmThread };
inline constexpr const char* KoCBModeNames[] = {"cmWindow", "cmCallback", "cmThread"};

enum TKoTimeFormats : std::uint8_t { tfMillisecond, tfByte, tfSample };
inline constexpr const char* KoTimeFormatNames[] = {"tfMillisecond", "tfByte", "tfSample"};

TUNEBARN_DECLARE_EXCEPTION(EKoWaveOutError, Exception);

// Posted by the device to its own window once the last buffer has come back
// (wParam the device handle, lParam 0); the GUI thread then stops.
inline constexpr std::uint32_t WM_KOWAVEOUT_STOP = 0x8001;

class TKoWaveOutThread;

class TKoWaveOut : public TKoCustomSoundComponent {
public:
  static constexpr std::int32_t MaxBuffers = 500;
  static constexpr std::int32_t MinBufferSize = 32;

  explicit TKoWaveOut(TComponent* owner);
  // Closes the device when it is open.
  ~TKoWaveOut() override;

  // Below 2 ignored, above MaxBuffers clamped.
  std::int32_t NumBuffers() const { return FNumBuffers; }
  void SetNumBuffers(std::int32_t value);
  // A number below the device count, MapperId, or else InvalidId.
  TKoDeviceId DeviceID() const { return FDeviceID; }
  void SetDeviceID(TKoDeviceId value);
  const std::string& ProductName() const { return FProductName; }
  std::uint32_t DriverVersion() const { return FDriverVersion; }
  TKoTimeFormats TimeFormat() const { return FTimeFormat.load(); }
  void SetTimeFormat(TKoTimeFormats value) { FTimeFormat.store(value); }
  // cmCallback is refused (with a notice) on this platform.
  TKoCBMode CallBackMode() const { return FCallBackMode; }
  void SetCallBackMode(TKoCBMode value);
  // Setting either (to a new value) sets the loops left to LoopCount.
  bool Looping() const { return FLooping.load(); }
  void SetLooping(bool value);
  std::uint16_t LoopCount() const { return FLoopCount.load(); }
  void SetLoopCount(std::uint16_t value);
  bool ShowHourGlass() const { return FShowHourGlass; }
  void SetShowHourGlass(bool value) { FShowHourGlass = value; }

  // Played position in TimeFormat units; 0 unless the device is open.
  // Callable from any thread.
  std::int64_t Position();
  // Whether deviceId can play format (device and capability checks).
  bool QueryFormat(TKoDeviceId deviceId, const WAVEFORMATEX* format);

  bool IsDeviceOpen() const { return (FState.load() & stOpen) != 0; }
  bool IsPlaying() const { return (FState.load() & stPlaying) != 0; }
  bool IsPaused() const { return (FState.load() & stPaused) != 0; }
  // Buffers queued when play started (or after the last ResetDevice).
  std::int32_t BuffersInUse() const { return FBuffersInUse.load(); }

  TNotifyEvent OnError;
  TNotifyEvent OnOpen;
  TNotifyEvent OnStart;
  TNotifyEvent OnPause;
  TNotifyEvent OnRestart;
  TNotifyEvent OnStop;
  TNotifyEvent OnClose;
  TNotifyEvent OnLooping;
  // A buffer has been filled and is about to be queued.
  TKoBufferEvent OnBufferFilled;

  // OnError, then raises EKoWaveOutError with msg. Off the GUI thread
  // OnError is left to the GUI thread, which fires it when the failure
  // reaches it.
  virtual void Error(const std::string& msg);
  // Raises on a missing device, an invalid DeviceID, a missing or
  // unplayable format, or a device that will not open; a failed Open
  // leaves everything closed.
  virtual void Open();
  // Stops first. When the stop is left to a played buffer still being
  // handled (see Stop), the close is completed after it.
  virtual void Close();
  // While playing (paused or not): drops every queued buffer and refills
  // the ring from the chain (after a change of position during play).
  virtual void ResetDevice();
  // Opens first when closed. A failed Start leaves the device stopped.
  virtual void Start();
  virtual void Pause();
  virtual void Restart();
  // Resets the device, frees the ring and fires OnStop. A played buffer
  // being handled on the wave-out thread is waited for; one being handled
  // on the GUI thread (a stop from inside that handling, or from work the
  // wave-out thread has handed to the GUI thread) finishes the stop itself
  // once it is done.
  virtual void Stop();

  void ChangePWaveFormat(const WAVEFORMATEX* format) override;
  void SetBufferSize(std::int32_t value) override;
  // A sound component above drives this one through its operations.
  void Opened() override;
  void Closed() override;
  void Started() override;
  void Paused() override;
  void Restarted() override;
  void Stopped() override;
  // Nothing: the device itself pushes the buffers it has played.
  void BufferReady(WAVEHDR* lpWaveHdr) override;
  void BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) override;

private:
  friend class TKoWaveOutThread;

  enum : std::uint32_t { stClosed = 1, stOpen = 2, stPlaying = 4, stPaused = 8 };

  static void CALLBACK_WaveOutProc(HWAVEOUT hwo, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                                   DWORD_PTR param2);
  void DeviceDone(HWAVEOUT hwo, WAVEHDR* header);
  void WndProc(TMessage& message);

  // Raises "<call>:\n\r" + the driver's text unless result is 0.
  void Check(const char* call, MMRESULT result);
  std::string ResultText(MMRESULT result) const;
  bool ReportsToWindow() const;
  // Waits up to rounds * 10 ms until done() holds.
  bool WaitRounds(std::int32_t rounds, const std::function<bool()>& done) const;
  void SetState(std::uint32_t add, std::uint32_t remove);
  std::int64_t DevicePosition();

  void CreateThread();
  void EndThread();
  void TearDownFailedOpen(HWAVEOUT handle);

  void ClearPlayCounters();
  // Allocates, prepares, loads and writes buffers from index 0 while the
  // chain has data; returns how many were queued.
  std::int32_t QueueBuffers();
  TKoBufferBlock* BlockAt(std::int32_t index);
  // Fills the block; sourceMore is what the chain answered.
  std::int32_t LoadBuffer(TKoBufferBlock* block, bool& sourceMore);
  // False when a stop made the write stand down.
  bool WriteBuffer(TKoBufferBlock* block);
  // Queues filled blocks in order under one lock (OnBufferFilled has fired);
  // false when a stop made the writes stand down.
  bool WriteBuffers(std::span<TKoBufferBlock* const> blocks);
  // The same with FLock held; result is the failed write's, or 0.
  bool WriteLocked(std::span<TKoBufferBlock* const> blocks, MMRESULT& result);
  // Undoes a Start that failed before play began.
  void AbortStart();
  void FinishStop();
  // Unprepares (with a handle) and frees every block.
  void FreeBlocks(HWAVEOUT handle);
  void DropQueuedNotices();

  // Handling of one played buffer, in ring order. generation tells a notice
  // of the current play from one left over from an earlier play.
  void CompleteBuffer(std::uint64_t generation);
  // Several played buffers at once, one generation per notice, in ring order.
  void CompleteBuffers(std::span<const std::uint64_t> generations);
  // Pushes the buffer at the ring index down and refills it; the block to
  // queue again, or nil when it is not to be queued.
  TKoBufferBlock* HandlePlayedBuffer();
  void TrackWrap(std::uint32_t position);
  // Ends a completion; with checkEnd it pauses the device and posts
  // WM_KOWAVEOUT_STOP when play has run out or a stop is pending.
  void LeaveCompletion(bool checkEnd);
  // The same with FLock held; returns the pause's result, or 0.
  MMRESULT LeaveLocked(bool checkEnd);
  // Stops the handling of played buffers and hands the failure to the GUI
  // thread, which stops and closes the device and reports it.
  void HandOffFailure(std::exception_ptr failure, bool fireOnError);
  void ReportFailure();

  // GUI thread only: the properties, the window and what Open and Close set up.
  HWND FWindowHandle = 0;
  UINT FNumDevs = 0;
  WAVEOUTCAPS FCaps;
  std::uint32_t FDriverVersion = 0;
  std::int32_t FNumBuffers = 10;
  TKoDeviceId FDeviceID = InvalidId;
  std::string FProductName;
  TKoCBMode FCallBackMode = cmWindow;
  bool FShowHourGlass = true;
  bool FClosePending = false;

  // Guards the stop and reset flags, the completion nesting, the generation
  // and the writes against the thread that handles played buffers (each
  // changes together with a check under it), and the failure handed to the
  // GUI thread. The flags are atomics as well, so that the platform's
  // callback thread and Position may read them without it. It lives as long
  // as the component, so no late notice can find it gone.
  TCriticalSection FLock;
  std::atomic<bool> FStopPending{false};
  std::atomic<bool> FStopping{false};
  std::atomic<bool> FResetting{false};
  std::atomic<std::int32_t> FNesting{0};
  // Counts plays and resets; notices of an earlier one are ignored.
  std::atomic<std::uint64_t> FGeneration{0};
  std::exception_ptr FFailure;
  bool FFailureFiresOnError = false;
  // cmThread: made by Open before the device opens and ended by Close after
  // it has closed; the platform's callback thread posts to it in between.
  std::unique_ptr<TKoWaveOutThread> FThread;

  // Atomics, no lock: the GUI thread sets them up around play; the thread
  // that handles played buffers (the GUI thread, the platform's callback
  // thread or the wave-out thread, by CallBackMode) advances them; any
  // thread reads them for Position and the state.
  std::atomic<HWAVEOUT> FDeviceHandle{nullptr};
  std::atomic<std::uint32_t> FState{stClosed};
  std::atomic<bool> FClosing{false};
  std::atomic<std::int32_t> FRingIndex{0};
  std::atomic<std::int64_t> FPositionBase{0};
  std::atomic<std::uint32_t> FLastPosition{0};
  std::atomic<std::int64_t> FWrapCount{0};
  std::atomic<std::int64_t> FWrapSize{0};
  std::atomic<std::int64_t> FLoopBase{0};
  std::atomic<std::uint16_t> FLoopsLeft{0};
  std::atomic<bool> FMoreBuffers{false};
  std::atomic<std::int32_t> FBuffersInUse{0};
  // Queued on the device and not yet returned by it: counted up by a write
  // (under FLock), down by the platform's callback thread.
  std::atomic<std::int32_t> FOutstanding{0};
  // Queued and not yet handled after their return: play has ended only when
  // this is 0, since returned buffers wait in a queue before being handled.
  std::atomic<std::int32_t> FBuffersDue{0};
  // Properties the handling thread reads while the GUI thread may set them.
  std::atomic<TKoTimeFormats> FTimeFormat{tfByte};
  std::atomic<bool> FLooping{false};
  std::atomic<std::uint16_t> FLoopCount{0};

  // The ring of blocks: allocated and freed on the GUI thread while no
  // played buffer is handled; in between, the handling thread alone pushes
  // down and refills the block at the ring index.
  std::array<TKoBufferBlock*, MaxBuffers> FHeaders{};
};
