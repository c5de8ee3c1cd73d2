#include "platform/gui/Timers.h"

#include "platform/gui/Dispatch.h"
#include "platform/rtl/TypInfo.h"

#include <QTimer>

#include <limits>

TTimer::TTimer(TComponent* owner) : TComponent(owner), FTimer(new QTimer) {
  FTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] { Tick(); });
  UpdateTimer();
}

// A handler may free its own timer: the Qt timer then goes once the tick
// has returned.
TTimer::~TTimer() {
  Destroying();
  FTimer->stop();
  QObject::disconnect(FTimer, nullptr, nullptr, nullptr);
  if (FTicking)
    FTimer->deleteLater();
  else
    delete FTimer;
}

void TTimer::SetEnabled(bool value) {
  if (FEnabled == value) return;
  FEnabled = value;
  UpdateTimer();
}

void TTimer::SetInterval(std::uint32_t value) {
  if (FInterval == value) return;
  FInterval = value;
  UpdateTimer();
}

void TTimer::Loaded() {
  TComponent::Loaded();
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  const bool loading = ComponentState().Contains(csLoading) || ComponentState().Contains(csReading);
  if (!FEnabled || FInterval == 0 || loading) {
    FTimer->stop();
    return;
  }
  constexpr std::uint32_t most = std::numeric_limits<int>::max();
  FTimer->start(static_cast<int>(std::min(FInterval, most)));
}

void TTimer::Tick() {
  FTicking = true;
  QTimer* timer = FTimer;
  bool alive = true;
  // The destructor drops every connection of the Qt timer, this one
  // included: a failed disconnect means the handler freed the timer.
  const QMetaObject::Connection watch = QObject::connect(timer, &QObject::destroyed, [] {});
  GuardedCall(this, [this] { Timer(); });
  if (!QObject::disconnect(watch)) alive = false;
  if (alive) FTicking = false;
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

namespace {

const bool registered = [] {
  RegisterClassInfo<TTimer, TComponent>("TTimer")
      .Bool("Enabled", &TTimer::Enabled, &TTimer::SetEnabled, true)
      .Integer("Interval", &TTimer::Interval, &TTimer::SetInterval, 1000U)
      .Event("OnTimer", &TTimer::OnTimer);
  return true;
}();

} // namespace
