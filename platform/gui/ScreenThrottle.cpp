/*
 * Request shows at once when nothing was shown yet, the period has passed or the clock went back,
 * stopping any pending timer. Otherwise it arms the single-shot timer once. Show stamps the time
 * from the shared replaceable clock before calling show.
 */
#include "platform/gui/ScreenThrottle.h"

#include <chrono>
#include <utility>

namespace {

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TScreenThrottle::TClockProc GClock = SteadyMs;

} // namespace

TScreenThrottle::TScreenThrottle(std::function<void()> show) : FShow(std::move(show)) {
  FTimer.setSingleShot(true);
  FTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Show(); });
}

TScreenThrottle::TClockProc TScreenThrottle::SetClockProc(TClockProc proc) {
  return std::exchange(GClock, proc ? proc : SteadyMs);
}

void TScreenThrottle::Request() {
  const std::int64_t since = GClock() - FLast;
  if (!FShown || since >= ScreenUpdatePeriodMs || since < 0) {
    FTimer.stop();
    Show();
    return;
  }
  if (FTimer.isActive()) return; // the folded update shows this change too
  // Shown at 100 and asked at 110: the timer fires at 145, the grace after the period's end.
  FTimer.start(static_cast<int>(ScreenUpdatePeriodMs - since + ScreenUpdateGraceMs));
}

void TScreenThrottle::Show() {
  FLast = GClock();
  FShown = true;
  ++FCount;
  FShow();
}
