// The least a player can spend on this machine to hand back every buffer at
// the moment it has been heard, with no audio work at all: only the
// wake-ups. Each row runs at the buffer rate of one player setting (44.1 kHz
// stereo 16-bit: 2048-byte buffers, the player's defaults, come due 86 times
// a second, 4096-byte ones, the application's, 43 times) for N seconds and
// prints, in the units of PlayerRealtime, the processor time of all threads
// per second and the context switches (voluntary + involuntary, from
// getrusage) per second and per buffer.
//   device: one thread sleeps until each buffer's due time (the device
//           thread's part).
//   thread hand-off: that thread also hands each buffer to a second thread
//           waiting on a condition variable, which wakes for every one (the
//           wave-out thread's part in cmThread).
//   window hand-off: it posts each buffer to a hidden window instead, and
//           the GUI thread wakes from its message wait for every one (the
//           GUI thread's part in cmWindow).
// PlayerRealtime less the hand-off row of its setting is what the player
// adds above the floor. The rows come in an order that keeps each beside
// the PlayerRealtime row of its setting when the two run side by side.
//
//   bench_WakeFloorRealtime [--seconds=N]   (default 10 per row)
#include "RealtimeSupport.h"

#include "platform/rtl/Messages.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/Threads.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::int64_t kBytesPerSecond = 44100 * 4;

enum TTaker : std::uint8_t { tkNone, tkThread, tkWindow };

struct TRow {
  const char* Name;
  std::int32_t BufferSize;
  TTaker Taker;
};

constexpr TRow kRows[] = {
    {"window hand-off, 2048-byte buffers", 2048, tkWindow},
    {"thread hand-off, 2048-byte buffers", 2048, tkThread},
    {"device, 2048-byte buffers", 2048, tkNone},
    {"thread hand-off, 4096-byte buffers", 4096, tkThread},
    {"device, 4096-byte buffers", 4096, tkNone},
};

// The thread that takes each due buffer: it wakes once per buffer handed.
class TThreadTaker {
public:
  TThreadTaker() : FThread([this] { Run(); }) {}
  ~TThreadTaker() {
    {
      std::lock_guard lock(FLock);
      FEnd = true;
    }
    FWake.notify_one();
    FThread.join();
  }
  TThreadTaker(const TThreadTaker&) = delete;
  TThreadTaker& operator=(const TThreadTaker&) = delete;

  void Hand() {
    {
      std::lock_guard lock(FLock);
      ++FHanded;
    }
    FWake.notify_one();
  }

private:
  void Run() {
    NameCurrentThread("taker");
    std::unique_lock lock(FLock);
    while (true) {
      FWake.wait(lock, [this] { return FEnd || FTaken < FHanded; });
      if (FEnd) return;
      FTaken = FHanded;
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::int64_t FHanded = 0;
  std::int64_t FTaken = 0;
  bool FEnd = false;
  std::thread FThread;
};

struct TResult {
  realtime::TUsage Usage;
  double Seconds = 0;
  std::int64_t Buffers = 0;
};

// The device's part: sleeps until each of buffers buffers is due, then
// hands it on.
void Device(std::chrono::nanoseconds period, std::int64_t buffers, const std::function<void()>& hand) {
  const auto begin = TClock::now();
  for (std::int64_t i = 1; i <= buffers; ++i) {
    std::this_thread::sleep_until(begin + period * i);
    if (hand) hand();
  }
}

// The GUI thread waits for messages, as the player's GUI thread does, until
// the window has taken every buffer.
void RunWindowTaker(std::chrono::nanoseconds period, std::int64_t buffers) {
  std::int64_t taken = 0;
  const HWND window = AllocateHWnd([&](TMessage&) { ++taken; });
  std::thread device([&] {
    NameCurrentThread("device");
    Device(period, buffers, [window] { PostMessage(window, WM_USER, 0, 0); });
  });
  while (taken < buffers) WaitMessage(INFINITE);
  device.join();
  DeallocateHWnd(window);
}

TResult Run(const TRow& row, int seconds) {
  const std::int64_t buffers = seconds * kBytesPerSecond / row.BufferSize;
  const auto period = std::chrono::nanoseconds(row.BufferSize * std::int64_t{1000000000} / kBytesPerSecond);
  const auto start = realtime::TUsage::Now();
  switch (row.Taker) {
  case tkNone:
    Device(period, buffers, nullptr);
    break;
  case tkThread: {
    TThreadTaker taker;
    Device(period, buffers, [&taker] { taker.Hand(); });
    break;
  }
  case tkWindow:
    RunWindowTaker(period, buffers);
    break;
  }
  TResult result;
  result.Usage = realtime::TUsage::Now() - start;
  result.Seconds = std::chrono::duration<double>(period * buffers).count();
  result.Buffers = buffers;
  return result;
}

void Print(const TRow& row, const TResult& result) {
  const auto switches = static_cast<double>(result.Usage.Voluntary + result.Usage.Involuntary);
  std::printf("%-34s %8.2f %14.2f %10.1f %8.1f %8.2f %6lld/%lld\n", row.Name, result.Seconds,
              result.Usage.CpuSeconds * 1e3 / result.Seconds, switches / result.Seconds,
              static_cast<double>(result.Buffers) / result.Seconds, switches / static_cast<double>(result.Buffers),
              static_cast<long long>(result.Usage.Voluntary), static_cast<long long>(result.Usage.Involuntary));
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  const int seconds = realtime::SecondsArgument(argc, argv, 10);
  if (seconds < 0) return 2;
  QCoreApplication app(argc, argv);
  std::printf("%-34s %8s %14s %10s %8s %8s %13s\n", "floor", "audio_s", "cpu_ms/audio_s", "cs/audio_s", "buf/s",
              "cs/buf", "vol/invol");
  std::fflush(stdout);
  for (const TRow& row : kRows) Print(row, Run(row, seconds));
  return 0;
}
