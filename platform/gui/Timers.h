#pragma once
// A timer that fires on the GUI thread.

#include "platform/rtl/Component.h"

#include <cstdint>
#include <memory>

class QTimer;

// Fires OnTimer every Interval milliseconds while Enabled and Interval > 0
// (not before a layout that creates it is fully read). Ticks keep coming in
// nested modal loops (message dialogs); an exception OnTimer throws goes to
// Application->OnException with the timer as sender.
class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  std::uint32_t Interval() const { return FInterval; }
  void SetInterval(std::uint32_t value);

  void Loaded() override;

  TNotifyEvent OnTimer;

protected:
  virtual void Timer();

private:
  void UpdateTimer();
  void Tick();

  QTimer* FTimer;
  bool FEnabled = true;
  std::uint32_t FInterval = 1000;
  bool FTicking = false;
};
