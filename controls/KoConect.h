#pragma once
// The connector: a member of the audio chain behind the player that passes
// every buffer on unchanged and keeps a copy of it, so that up to fourteen
// displays are fed from it in step with the sound that is heard.
//
// The copy is taken on the thread that moves the buffers (the tap); the
// displays are refreshed on the GUI thread by one process-wide pump running
// on a hidden window, each frame drawn once the playback clock has reached
// it (with Synchronize on, the tapped buffer is the one now being heard, and
// a frame at byte offset n of it is due n / nAvgBytesPerSec seconds after
// the tap). The pump wakes on a one-shot timer at most once per
// PumpSleepMs and draws every frame due by then (and those due within
// PumpLeadMs), frame by frame, so a late pump catches up rather than trailing
// the sound. A tap wakes only a pump that is waiting for data: frames of
// the buffer it replaces that are still to be drawn are held over and drawn
// before the new buffer's.
//
// Displays are called on the GUI thread only: with RealTime off the refresh
// runs on the tapping thread and hands each frame over as a copy.

#include "audio/KoDSPObj.h"
#include "audio/KoACMSup.h"
#include "controls/KoDisplay.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/SyncObjs.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

TUNEBARN_DECLARE_EXCEPTION(EKoConnectorError, Exception);

inline constexpr const char* SKoConnectorOpenChange = "Change to property while device was open";
inline constexpr const char* SKoNotEnoughTimers = "Not enough timers available";

enum TKoTriggerMode : std::uint8_t { tmNone, tmUpFlank, tmDownFlank };
inline constexpr const char* KoTriggerModeNames[] = {"tmNone", "tmUpFlank", "tmDownFlank"};

class TKoLevel;
class TKoSpectrum;

// The hidden window's messages: a connector was started, a manual trigger
// from another thread, the pump, and frames handed over to the GUI thread.
inline constexpr std::uint32_t KoConnectorStartMsg = 0xB1F5;
inline constexpr std::uint32_t KoConnectorTriggerMsg = 0xB1F6;
inline constexpr std::uint32_t KoConnectorPumpMsg = 0xB1F7;
inline constexpr std::uint32_t KoConnectorFramesMsg = 0xB1F8;

class TKoConnector : public TKoDSPComponent {
public:
  // The display slots in order: Level1, Level2, Meter1, Meter2, Oscope1,
  // Oscope2, Light1, Light2, Spectrum1..4, Spectrogram1, Spectrogram2.
  enum TSlot : std::uint8_t {
    slLevel1, slLevel2, slMeter1, slMeter2, slOscope1, slOscope2, slLight1, slLight2,
    slSpectrum1, slSpectrum2, slSpectrum3, slSpectrum4, slSpectrogram1, slSpectrogram2
  };
  static constexpr std::int32_t SlotCount = 14;
  // The groups, walked in this order.
  enum TGroup : std::uint8_t { grLevels, grMeters, grOscopes, grLights, grSpectrums, grSpectrograms };
  static constexpr std::int32_t GroupCount = 6;
  static constexpr std::int32_t MaxSpeed = 5000;
  // The pump's timing. Each wake-up of the GUI thread costs more than the
  // frames it draws, and frames come every millisecond or so (a level frame
  // of 50 samples at 44.1 kHz): so the pump wakes at most once per
  // PumpSleepMs, and each time draws every frame due within PumpLeadMs of
  // now. A frame thus reaches its display between PumpLeadMs early and
  // PumpSleepMs - PumpLeadMs late, an interval set a little early because
  // the tap's stamp trails the heard sound by a millisecond or two. Two
  // spells just exceed the screen's period of 25 ms, so the displays reach
  // the screen with a pump's wake-up rather than one of their own.
  static constexpr std::int64_t PumpSleepMs = 13;
  static constexpr std::int64_t PumpLeadMs = 7;

  explicit TKoConnector(TComponent* owner);
  ~TKoConnector() override;

  void Notification(TComponent* component, TOperation operation) override;
  void ChangePWaveFormat(const WAVEFORMATEX* format) override;
  void Started() override;
  void Paused() override;
  void Restarted() override;
  void Stopped() override;
  void Reset() override;
  void BufferReady(WAVEHDR* lpWaveHdr) override;
  void BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) override;

  // One manual refresh (AutoTrigger off): at once on the GUI thread, posted
  // from any other.
  void Trigger();

  bool Enabled() const { return FEnabled.load(); }
  void SetEnabled(bool value);
  bool AutoConvert() const { return FAutoConvert; }
  void SetAutoConvert(bool value) { FAutoConvert = value; }
  bool AutoTrigger() const { return FAutoTrigger.load(); }
  void SetAutoTrigger(bool value);
  bool Synchronize() const { return FSynchronize.load(); }
  void SetSynchronize(bool value) { FSynchronize = value; }
  // 1..5000: how many frames a pump draws against how often the rest of the
  // application runs (5001 - the largest Speed message passes per pump).
  std::int32_t Speed() const { return FSpeed; }
  void SetSpeed(std::int32_t value);
  // Read by a refresh on the tapping thread (RealTime off) as well.
  TKoTriggerMode TriggerMode() const { return FTriggerMode.load(); }
  void SetTriggerMode(TKoTriggerMode value) { FTriggerMode = value; }
  std::int32_t TriggerLevel() const { return FTriggerLevel.load(); }
  void SetTriggerLevel(std::int32_t value) { FTriggerLevel = value; }
  bool RefreshOnStop() const { return FRefreshOnStop; }
  void SetRefreshOnStop(bool value) { FRefreshOnStop = value; }
  // Raises EKoConnectorError while the chain is open.
  bool RealTime() const { return FRealTime.load(); }
  void SetRealTime(bool value);
  // One value for the whole process.
  bool EnterIdle() const;
  void SetEnterIdle(bool value);

  TKoLevel* Level1() const;
  void SetLevel1(TKoLevel* value);
  TKoLevel* Level2() const;
  void SetLevel2(TKoLevel* value);
  TKoSpectrum* Spectrum(std::int32_t index) const;
  void SetSpectrum(std::int32_t index, TKoSpectrum* value);
  // Any slot; a component that is not of the slot's display class (or the
  // connector itself) is ignored.
  TComponent* Slot(TSlot slot) const { return FSlots[slot].Component; }
  void SetSlot(TSlot slot, TComponent* value);

  TNotifyEvent OnTrigger;

  // State for observers and tests.
  bool Active() const { return FActive.load(); }
  bool IsPaused() const { return FPaused.load(); }
  std::int32_t FrameCount(TGroup group) const;
  std::int32_t PendingTriggers() const { return FPending.load(); }
  // Connectors that are active with AutoTrigger (the pump runs while > 0).
  static std::int32_t ActiveCount();
  static bool PumpRunning();

  // Test seams: the microsecond clock the connector paces by, and how it
  // starts its pause timer (timeSetEvent unless replaced). Each returns the
  // previous one; nullptr restores the default.
  using TMicroSecondsProc = std::int64_t (*)();
  static TMicroSecondsProc SetMicroSecondsProc(TMicroSecondsProc proc);
  using TTimerStartProc = UINT (*)(UINT delayMs, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                                   UINT flags);
  static TTimerStartProc SetTimerStartProc(TTimerStartProc proc);
  // And how the pump posts itself after a delay (PostMessageAfter unless
  // replaced), so that a test sees the delays asked for and fires them.
  using TPumpPostProc = std::uint64_t (*)(HWND wnd, std::uint32_t delayMs, std::uint32_t msg, WPARAM wParam,
                                          LPARAM lParam);
  static TPumpPostProc SetPumpPostProc(TPumpPostProc proc);

protected:
  void SetDesigning(bool value) override;

private:
  friend class TKoConnectorWindow;

  struct TSlotRec {
    TComponent* Component = nullptr;
    IKoPCMDisplay* Display = nullptr;
  };
  // A tapped buffer's frames as the refresh walks them: the current buffer,
  // or one it replaced while frames of it were still to be drawn.
  using TOffsets = std::array<std::atomic<std::int32_t>, 7>;
  using TWaiting = std::array<std::atomic<bool>, GroupCount>;
  struct TTapView {
    const std::uint8_t* Data;
    std::int32_t Valid;
    std::int64_t Stamp;
    TOffsets& Offsets;
    TWaiting& NewData;
  };
  struct THeldOver {
    std::vector<std::uint8_t> Bytes;
    std::int32_t Valid = 0;
    std::int64_t Stamp = 0;
    TOffsets Offsets{};
    TWaiting NewData{};
  };
  // A frame (or a reset) waiting for the GUI thread.
  struct TQueuedFrame {
    std::int32_t Slot = 0;
    TComponent* Component = nullptr;
    bool Reset = false;
    std::vector<std::uint8_t> Bytes;
  };

  static TGroup GroupOf(std::int32_t slot);
  // Whether a slot of the group takes the component: its display class only.
  static bool SlotTakes(TGroup group, TComponent* value);
  static std::int32_t FirstSlot(TGroup group);
  static std::int32_t SlotsIn(TGroup group);

  bool Designing() const;
  void Register();
  void Unregister();
  // The one place that links and unlinks a display for removal notices.
  void LinkDisplay(TComponent* oldValue, TComponent* newValue);
  void HandFormats();
  const WAVEFORMATEX* DisplayFormat() const;
  bool HasSlot(TGroup group) const;
  // Called under the lock whenever a slot changes.
  void UpdateGroupMask();
  std::int32_t GroupStep(TGroup group) const;
  TTapView CurrentView();
  TTapView HeldView(std::int32_t index);
  // The oldest held-over buffer with a frame of the group left, else the current one.
  TTapView ViewFor(TGroup group);
  bool AnyFrameFits(const TTapView& view);
  // Whether the group's next frame in the view lies inside its valid bytes.
  bool FrameFits(const TTapView& view, TGroup group) const;
  bool IsDue(const TTapView& view, std::int32_t offset, std::int64_t now) const;
  std::int64_t DueAt(const TTapView& view, std::int32_t offset) const;

  void Tap(WAVEHDR* header);
  void MarkNewData();
  // Called under the lock before the current data is replaced: with the
  // pump running, frames of it still to be drawn are held over. True when
  // a buffer was held over.
  bool HoldOver();
  // No group waits for frames, of any buffer.
  void ForgetFrames();
  // One frame per group, of those due by now + leadUs; true when a group
  // still has a frame due by then.
  bool Refresh(std::int64_t leadUs = 0);
  void RefreshGroup(const TTapView& view, TGroup group, std::int64_t now);
  void RefreshOscopes(const TTapView& view, std::int64_t now);
  void RefreshSpectrograms(const TTapView& view, std::int64_t now);
  bool AnyDue(std::int64_t now);
  // Calls visit(view, offset, step) for each group (each spectrogram slot)
  // with frames waiting.
  template <typename TVisit>
  void ForEachWaitingGroup(TVisit visit);
  // The earliest clock time a waiting frame is due; -1 for none.
  std::int64_t NextDue();
  void Deliver(std::int32_t slot, const std::uint8_t* data, std::int32_t bytes);
  // Queues a frame (or reset) for the GUI thread, posting only when the
  // queue was empty.
  void Enqueue(TQueuedFrame&& frame);
  void ResetDisplays();
  void DeliverQueued();
  bool CanRefresh() const;
  void Activate();
  void Deactivate();
  void PostStart();
  void StartPauseTimer();
  void KillPauseTimer();
  void PauseTick();
  void FillSilence();
  void FreeDataPath();

  std::uint64_t FId = 0;
  bool FRegistered = false;
  TCriticalSection FLock;
  std::atomic<UINT> FPauseTimer{0};
  std::atomic<bool> FEnabled{true};
  std::atomic<bool> FAutoTrigger{true};
  std::atomic<TKoTriggerMode> FTriggerMode{tmNone};
  std::atomic<std::int32_t> FTriggerLevel{0};
  std::atomic<bool> FSynchronize{true};
  std::uint8_t FSilence = 0;
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FActive{false};
  std::atomic<bool> FPaused{false};
  TKoACMConversion* FConversion = nullptr;
  TWaveFormatPtr FFormatCopy;
  std::int32_t FDataSize = 0;
  std::int32_t FValidBytes = 0;
  std::vector<std::uint8_t> FInputBuffer;
  std::uint8_t* FDataBuffer = nullptr;
  bool FAutoConvert = true;
  bool FIsPCM = false;
  bool FConverting = false;
  std::int32_t FSpeed = MaxSpeed;
  bool FRefreshOnStop = true;
  std::atomic<std::int32_t> FPending{0};
  std::atomic<bool> FRealTime{true};
  std::array<TSlotRec, SlotCount> FSlots{};
  // Bit g set while group g has a display: the pause timer reads it
  // without the lock.
  std::atomic<std::uint32_t> FGroupMask{0};
  // Levels, meters, oscopes, lights, spectrums, Spectrogram1, Spectrogram2.
  TOffsets FOffsets{};
  TWaiting FNewData{};
  // The buffers held over, oldest first from FHeldFirst: a pump waking
  // once in several taps (small buffers) still draws every frame.
  static constexpr std::int32_t HeldBuffers = 4;
  std::array<THeldOver, HeldBuffers> FHeld;
  std::int32_t FHeldFirst = 0;
  std::int32_t FHeldCount = 0;
  std::array<std::atomic<std::int32_t>, GroupCount> FFrames{};
  std::atomic<std::int64_t> FStamp{0};
  std::mutex FQueueLock;
  std::deque<TQueuedFrame> FQueue;
};
