#include "app/hook/HookRunner.h"

#include "app/forms/MainForm.h"
#include "app/hook/HookFiles.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace hook {

namespace {

// Between steps the program's own messages run; short enough that a script
// of many steps stays quick.
constexpr std::chrono::milliseconds kTick{10};

} // namespace

THookRunner::THookRunner(std::vector<TStep> steps) : FSteps(std::move(steps)) {}

void THookRunner::Start() {
  if (FTimer != nullptr) return;
  // Owned by the application, so that it goes before the application does.
  FTimer = new QTimer(QCoreApplication::instance());
  FTimer->setInterval(kTick);
  QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] { Tick(); });
  FTimer->start();
}

void THookRunner::Stop() {
  FStopped = true;
  FTimer->stop();
}

std::int32_t THookRunner::ModalDepth() const {
  std::int32_t depth = 0;
  for (std::int32_t i = 0; i < Screen->FormCount(); ++i) {
    const TCustomForm& form = *Screen->Forms(i);
    if (form.Modal() && form.ModalResult() == mrNone && !(AnsweredByHook && AnsweredByHook(form))) ++depth;
  }
  return depth;
}

void THookRunner::Tick() {
  if (FStopped) return;
  // Messages run inside a step: only a modal window it opened lets the script on.
  if (!FRunning.empty() && ModalDepth() <= FRunning.back()) return;
  if (FNext >= FSteps.size()) {
    Stop();
    return;
  }
  const TStep& step = FSteps[FNext];
  try {
    if (step.Holds) {
      RunWait(step);
      return;
    }
    if (!ReadyToAct(step)) return;
    ++FNext;
    FRunning.push_back(ModalDepth());
    // A timer does not fire inside its own handler: this one ticks while the
    // action runs messages.
    QTimer inside;
    inside.setInterval(kTick);
    QObject::connect(&inside, &QTimer::timeout, &inside, [this] { Tick(); });
    inside.start();
    step.Act();
    FRunning.pop_back();
    if (step.Last) Stop();
  } catch (const std::exception& e) {
    Fail(step, e.what());
  }
}

std::chrono::milliseconds THookRunner::WaitClock() {
  const auto now = std::chrono::steady_clock::now();
  if (!FWaiting) {
    FWaiting = true;
    FWaitStart = now;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - FWaitStart);
}

bool THookRunner::ReadyToAct(const TStep& step) {
  if (!step.Awaited) return true;
  const std::chrono::milliseconds waited = WaitClock();
  const std::string awaited = step.Awaited();
  if (awaited.empty()) {
    FWaiting = false;
    return true;
  }
  if (step.Timeout.count() > 0 && waited >= step.Timeout)
    Fail(step, "waited " + std::to_string(step.Timeout.count()) + " ms: " + awaited);
  return false;
}

void THookRunner::RunWait(const TStep& step) {
  const std::chrono::milliseconds waited = WaitClock();
  if (step.Holds(waited)) {
    FWaiting = false;
    ++FNext;
    return;
  }
  if (step.Timeout.count() > 0 && waited >= step.Timeout)
    Fail(step, "waited " + std::to_string(step.Timeout.count()) + " ms: " + step.Missing());
}

void THookRunner::Fail(const TStep& step, const std::string& why) {
  const std::string text = "line " + std::to_string(step.LineNumber) + " (" + step.Line + "): " + why;
  Report("failed: " + text);
  std::fprintf(stderr, "hook: the script failed at %s\n", text.c_str());
  if (MainForm != nullptr) SaveShot(*MainForm->Widget(), "script-failed");
  std::fflush(stderr);
  // At once: the test wants the failure, not a switch-off that may wait.
  ::_exit(kHookStepFailedStatus);
}

} // namespace hook
