/*
 * Routes SIGTERM, SIGINT, SIGHUP and the desktop session's commit-data request to one stored
 * handler that runs in the Qt event loop. The signal handler only writes the signal number as one
 * byte into a non-blocking pipe. A socket notifier on the pipe's read end drains the pipe and then
 * calls the handler. WatchSessionEnd replaces the handler on every call, and on the first call
 * made while an application object exists it installs the pipe, the notifier and the signal
 * actions.
 */
#include "platform/gui/SessionSignals.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int GPipe[2] = {-1, -1};

std::function<void()>& Handler() {
  // Allocated and never freed, so the handler is not destroyed during static destruction at exit.
  static auto* handler = new std::function<void()>;
  return *handler;
}

extern "C" void OnSignal(int signal) {
  // write can change errno, so it is restored for the code the signal interrupted.
  const int savedErrno = errno;
  const char byte = static_cast<char>(signal);
  // Nothing to do when the pipe is full: a notice is already waiting.
  [[maybe_unused]] const ssize_t written = write(GPipe[1], &byte, 1);
  errno = savedErrno;
}

void Drain() {
  char buffer[64];
  // Reads until the non-blocking pipe is empty, so several signals that arrive together cause one
  // call.
  while (read(GPipe[0], buffer, sizeof buffer) > 0) {}
}

void Notify() {
  // Calls a copy, so a handler that replaces itself through WatchSessionEnd does not destroy the
  // function that is running.
  if (const std::function<void()> handler = Handler()) handler();
}

void Install() {
  if (pipe2(GPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  auto* notifier = new QSocketNotifier(GPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    Drain();
    Notify();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART makes interrupted system calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // Closing the terminal must save like any other close, not kill the program.
  sigaction(SIGHUP, &action, nullptr);
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(app, &QGuiApplication::commitDataRequest, [](QSessionManager&) { Notify(); });
}

} // namespace

void WatchSessionEnd(std::function<void()> handler) {
  Handler() = std::move(handler);
  static bool installed = false;
  if (installed || QCoreApplication::instance() == nullptr) return;
  installed = true;
  Install();
}
