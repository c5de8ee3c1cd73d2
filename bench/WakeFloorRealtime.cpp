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
// With --per-wake=N the device wakes once for every N buffers and hands the
// N together: what the floor would be if the player woke once per N.
//
//   bench_WakeFloorRealtime [--seconds=N] [--row=KEY] [--per-wake=N]
//     --seconds    default 10 per row
//     --row        only the row with this key (window-2048, thread-2048,
//                  device-2048, thread-4096, device-4096)
//     --per-wake   buffers per wake-up, 1 to 16 (default 1)
#include "RealtimeSupport.h"

#include "platform/rtl/Messages.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/Threads.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::int64_t kBytesPerSecond = 44100 * 4;

enum TTaker : std::uint8_t { tkNone, tkThread, tkWindow };

struct TRow {
  const char* Key;
  const char* Name;
  std::int32_t BufferSize;
  TTaker Taker;
};

constexpr TRow kRows[] = {
    {"window-2048", "window hand-off, 2048-byte buffers", 2048, tkWindow},
    {"thread-2048", "thread hand-off, 2048-byte buffers", 2048, tkThread},
    {"device-2048", "device, 2048-byte buffers", 2048, tkNone},
    {"thread-4096", "thread hand-off, 4096-byte buffers", 4096, tkThread},
    {"device-4096", "device, 4096-byte buffers", 4096, tkNone},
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

// The device's part: wakes wakes times, one period apart, and hands on
// what has come due each time.
void Device(std::chrono::nanoseconds period, std::int64_t wakes, const std::function<void()>& hand) {
  const auto begin = TClock::now();
  for (std::int64_t i = 1; i <= wakes; ++i) {
    std::this_thread::sleep_until(begin + period * i);
    if (hand) hand();
  }
}

// The GUI thread waits for messages, as the player's GUI thread does, until
// the window has taken what every wake-up handed.
void RunWindowTaker(std::chrono::nanoseconds period, std::int64_t wakes) {
  std::int64_t taken = 0;
  const HWND window = AllocateHWnd([&](TMessage&) { ++taken; });
  std::thread device([&] {
    NameCurrentThread("device");
    Device(period, wakes, [window] { PostMessage(window, WM_USER, 0, 0); });
  });
  while (taken < wakes) WaitMessage(INFINITE);
  device.join();
  DeallocateHWnd(window);
}

// Plays seconds of the row's buffers, perWake of them handed at each wake-up.
TResult Run(const TRow& row, int seconds, int perWake) {
  const std::int64_t wakes = seconds * kBytesPerSecond / (std::int64_t{row.BufferSize} * perWake);
  const auto period =
      std::chrono::nanoseconds(std::int64_t{row.BufferSize} * perWake * 1000000000 / kBytesPerSecond);
  const auto start = realtime::TUsage::Now();
  switch (row.Taker) {
  case tkNone:
    Device(period, wakes, nullptr);
    break;
  case tkThread: {
    TThreadTaker taker;
    Device(period, wakes, [&taker] { taker.Hand(); });
    break;
  }
  case tkWindow:
    RunWindowTaker(period, wakes);
    break;
  }
  TResult result;
  result.Usage = realtime::TUsage::Now() - start;
  result.Seconds = std::chrono::duration<double>(period * wakes).count();
  result.Buffers = wakes * perWake;
  return result;
}

void Print(const std::string& name, const TResult& result) {
  const auto switches = static_cast<double>(result.Usage.Voluntary + result.Usage.Involuntary);
  std::printf("%-46s %8.2f %14.2f %10.1f %8.1f %8.2f %6lld/%lld\n", name.c_str(), result.Seconds,
              result.Usage.CpuSeconds * 1e3 / result.Seconds, switches / result.Seconds,
              static_cast<double>(result.Buffers) / result.Seconds, switches / static_cast<double>(result.Buffers),
              static_cast<long long>(result.Usage.Voluntary), static_cast<long long>(result.Usage.Involuntary));
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  realtime::TOption options[] = {{"seconds", "10"}, {"row", ""}, {"per-wake", "1"}};
  const char* usage = "[--seconds=N] [--row=KEY] [--per-wake=N]";
  if (!realtime::ReadOptions(argc, argv, options, usage)) return 2;
  const int seconds = realtime::SecondsValue(options[0].Value);
  const std::string& only = options[1].Value;
  const int perWake = realtime::WholeNumber(options[2].Value, 1, 16);
  const bool known =
      only.empty() || std::any_of(std::begin(kRows), std::end(kRows), [&](const TRow& r) { return only == r.Key; });
  if (seconds < 0 || perWake < 0 || !known) {
    std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
    return 2;
  }
  QCoreApplication app(argc, argv);
  std::printf("%-46s %8s %14s %10s %8s %8s %13s\n", "floor", "audio_s", "cpu_ms/audio_s", "cs/audio_s", "buf/s",
              "cs/buf", "vol/invol");
  std::fflush(stdout);
  const std::string suffix = perWake > 1 ? ", " + std::to_string(perWake) + " per wake" : "";
  for (const TRow& row : kRows)
    if (only.empty() || only == row.Key) Print(row.Name + suffix, Run(row, seconds, perWake));
  return 0;
}
