#pragma once
// Runs the test hook's script on the GUI thread: one step a tick of its own
// timer, each step done before the next begins. Waits are asked at each tick,
// so the program's messages run meanwhile and nothing blocks the GUI thread.
//
// A step that opens a modal window (a click on a button that shows one) has
// not returned while the window is open: the next steps run inside the
// window's loop and act on it as the user would. Any other step that runs
// messages (a scan, say) holds the script until it returns.

#include "app/hook/HookScript.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTimer;
class TCustomForm;

namespace hook {

class THookRunner {
public:
  explicit THookRunner(std::vector<TStep> steps);
  THookRunner(const THookRunner&) = delete;
  THookRunner& operator=(const THookRunner&) = delete;

  // Starts the ticks; the application must run.
  void Start();
  bool Started() const { return FTimer != nullptr; }

  // Modal windows the hook answers by itself: the script does not run
  // inside them.
  std::function<bool(const TCustomForm& form)> AnsweredByHook;

private:
  void Tick();
  void RunWait(const TStep& step);
  // Whether the action may run now; fails the step once its wait is too long.
  bool ReadyToAct(const TStep& step);
  // The time since the present wait began; its first call starts it.
  std::chrono::milliseconds WaitClock();
  void Stop();
  // Modal windows open for the script (not closing, not answered by the hook).
  std::int32_t ModalDepth() const;
  // Writes the failure to the report and stderr and ends the program.
  [[noreturn]] static void Fail(const TStep& step, const std::string& why);

  std::vector<TStep> FSteps;
  std::size_t FNext = 0;
  bool FWaiting = false;
  std::chrono::steady_clock::time_point FWaitStart;
  // The modal depth at the start of each action that has not returned yet.
  std::vector<std::int32_t> FRunning;
  bool FStopped = false;
  QTimer* FTimer = nullptr;
};

} // namespace hook
