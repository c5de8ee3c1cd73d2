#pragma once
// Spaces out the screen updates of one control: drawing at once (a display
// that draws every frame) may change the back buffer a thousand times a
// second, but the screen shows it at most once per ScreenUpdatePeriodMs. The
// first update after a quiet spell is shown at once; later ones inside the
// period are folded into one update, which shows the buffer as it is then
// (always the latest frame): made by the first request after the period, so
// that a source drawing at a steady pace needs no wake-up of its own for it,
// or ScreenUpdateGraceMs after the period's end when no request comes.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

inline constexpr std::int64_t ScreenUpdatePeriodMs = 25;
inline constexpr std::int64_t ScreenUpdateGraceMs = 20;

class TScreenThrottle : public QObject {
public:
  // show is called for each screen update (it asks the widget to repaint).
  explicit TScreenThrottle(std::function<void()> show);

  // Asks for the buffer to be shown.
  void Request();
  // Screen updates made so far.
  std::uint64_t Count() const { return FCount; }

  // The millisecond clock the throttle reads; a steady clock unless
  // replaced (tests). Returns the previous one.
  using TClockProc = std::int64_t (*)();
  static TClockProc SetClockProc(TClockProc proc);

private:
  void Show();

  std::function<void()> FShow;
  QTimer FTimer;
  std::int64_t FLast = 0;
  bool FShown = false;
  std::uint64_t FCount = 0;
};
