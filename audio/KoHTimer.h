#pragma once
// A timer component on the multimedia timer with millisecond intervals. Its
// OnTimer event arrives on the GUI thread through a hidden window
// (cmWindow), straight on the timer thread (cmCallback), or on a thread of
// its own (cmThread), which can hand it on to the GUI thread.

#include "audio/KoObj.h"
#include "audio/KoWavOut.h"
#include "platform/mm/MMSystem.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/Threads.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

TUNEBARN_DECLARE_EXCEPTION(EKoHiTimerError, Exception);

// The tick posted to the hidden window; wParam is the timer id.
inline constexpr std::uint32_t WM_KOHITIMER = 0x800A;

struct TKoTimerThreadState;

class TKoHiTimer : public TKoNonVisualComponent {
public:
  explicit TKoHiTimer(TComponent* owner);
  ~TKoHiTimer() override;

  TKoCBMode CallBackMode() const { return FCallBackMode; }
  void SetCallBackMode(TKoCBMode value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  std::uint32_t Interval() const { return FInterval; }
  void SetInterval(std::uint32_t value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent value);
  TThreadPriority Priority() const { return FPriority; }
  void SetPriority(TThreadPriority value);
  bool Synchronize() const { return FSynchronize.load(); }
  void SetSynchronize(bool value) { FSynchronize.store(value); }
  bool WaitForTerminate() const { return FWaitForTerminate; }
  void SetWaitForTerminate(bool value) { FWaitForTerminate = value; }

  // Whether a multimedia timer runs now (for tests and diagnostics).
  bool TimerRunning() const { return FTimerID != 0; }
  std::int32_t PendingMessages() const { return FPendingMessages.load(); }

  void SetDesigning(bool value) override;

protected:
  virtual void DoTimer();

private:
  // DoTimer; what it raises goes to HandleMessageException with this timer
  // as the sender.
  void DeliverTick() noexcept;
  friend class TKoTimerThread;
  static void CALLBACK_TimerProc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);
  void TimerTick(UINT id);
  void WndProc(TMessage& message);
  void UpdateTimer();
  // Stops everything, applies the change, then starts what the settings ask for.
  void Rebuild(const std::function<void()>& change);
  void StopThread();
  void StopTimer();
  void StartThread();
  void StartTimer();

  TThreadPriority FPriority = tpNormal;
  std::shared_ptr<TKoTimerThreadState> FThreadState;
  std::atomic<bool> FSynchronize{true};
  bool FThreadRunning = false;
  bool FWaitForTerminate = false;
  bool FEnabled = true;
  std::uint32_t FInterval = 1000;
  std::atomic<std::int32_t> FPendingMessages{0};
  std::atomic<HWND> FWindowHandle{0};
  std::atomic<UINT> FTimerID{0};
  TKoCBMode FCallBackMode = cmWindow;
  TNotifyEvent FOnTimer;
};
