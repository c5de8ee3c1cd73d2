// CPU per second of audio for the application's display chain: the player
// on the paced null device, the connector, both level bars and the spectrum
// analyser, drawn offscreen with screen updates at most every 25 ms. First
// the player alone (its output unlinked), then with the displays; the GUI
// thread's share and the rest (audio, timer and Qt threads) are reported,
// with the GUI thread's wake-ups (its voluntary context switches: on this
// kind of machine each costs more than the drawing it leads to) and the
// whole process's.
//
//   bench_DisplayRealtime [--seconds=N]   (default 10 s per run)

#include "DisplayWindow.h"
#include "RealtimeSupport.h"

#include "tests/support/WaveWriter.h"

#include <QApplication>

#include <cstdio>

namespace {

struct TRun {
  double AudioSeconds = 0;
  double TotalMs = 0;
  double GuiMs = 0;
  std::uint64_t ScreenUpdates = 0;
  std::int32_t LevelFrames = 0;
  std::int32_t SpectrumFrames = 0;
  std::int64_t GuiWakes = 0;
  std::int64_t ProcessWakes = 0;
};

// Voluntary context switches of the calling thread so far.
std::int64_t ThreadWakes() {
  rusage r{};
  getrusage(RUSAGE_THREAD, &r);
  return r.ru_nvcsw;
}

TRun Measure(const std::string& file, double seconds, bool displays) {
  realtime::TDisplayWindow window;
  if (!displays) window.Player->SetOutput(nullptr);
  std::uint64_t updates = 0;
  SetScreenUpdateHook([&](TControl*) { ++updates; });
  const double total0 = realtime::CpuMs(CLOCK_PROCESS_CPUTIME_ID);
  const double gui0 = realtime::CpuMs(CLOCK_THREAD_CPUTIME_ID);
  const std::int64_t guiWakes0 = ThreadWakes();
  const realtime::TUsage usage0 = realtime::TUsage::Now();
  window.Player->SetFileName(file);
  window.Player->Play();
  // The loop sleeps until a message comes or the time is up, as the
  // application's loop does: a polling loop would be counted as the
  // displays' cost.
  window.WaitWhilePlaying(seconds);
  const std::int32_t heard = window.Player->Position();
  TRun run;
  run.TotalMs = realtime::CpuMs(CLOCK_PROCESS_CPUTIME_ID) - total0;
  run.GuiMs = realtime::CpuMs(CLOCK_THREAD_CPUTIME_ID) - gui0;
  run.GuiWakes = ThreadWakes() - guiWakes0;
  run.ProcessWakes = (realtime::TUsage::Now() - usage0).Voluntary;
  run.AudioSeconds = heard / 1000.0;
  run.ScreenUpdates = updates;
  run.LevelFrames = window.Connector->FrameCount(TKoConnector::grLevels);
  run.SpectrumFrames = window.Connector->FrameCount(TKoConnector::grSpectrums);
  SetScreenUpdateHook(nullptr);
  window.Player->Stop();
  return run;
}

void Report(const char* name, const TRun& r) {
  const double s = std::max(r.AudioSeconds, 0.001);
  std::printf("%-22s audio %6.2f s  CPU %7.2f ms/s  (GUI thread %7.2f ms/s, other threads %7.2f ms/s)"
              "  wakes/s: GUI thread %6.1f, process %6.1f  screen updates %6.1f/s  level frames %6.1f/s"
              "  spectrum frames %6.1f/s\n",
              name, r.AudioSeconds, r.TotalMs / s, r.GuiMs / s, (r.TotalMs - r.GuiMs) / s,
              static_cast<double>(r.GuiWakes) / s, static_cast<double>(r.ProcessWakes) / s, r.ScreenUpdates / s,
              r.LevelFrames / s, r.SpectrumFrames / s);
}

} // namespace

int main(int argc, char** argv) {
  realtime::TOption options[] = {{"seconds", "10"}, {"row", ""}};
  const char* usage = "[--seconds=N] [--row=alone|displays]";
  if (!realtime::ReadOptions(argc, argv, options, usage)) return 2;
  const int seconds = realtime::SecondsValue(options[0].Value);
  const std::string& only = options[1].Value;
  if (seconds < 0 || (!only.empty() && only != "alone" && only != "displays")) {
    std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
    return 2;
  }
  realtime::SetEnvironment();
  QApplication app(argc, argv);
  const realtime::TTempFile wave("display-sine.wav");
  const std::string& file = wave.Path();
  wavewriter::WriteSine(file, seconds + 2, 1000.0, 16000, 30000);

  if (only == "alone") {
    Report("player alone", Measure(file, seconds, false));
    return 0;
  }
  if (only == "displays") {
    Report("player and displays", Measure(file, seconds, true));
    return 0;
  }
  const TRun alone = Measure(file, seconds, false);
  const TRun full = Measure(file, seconds, true);
  Report("player alone", alone);
  Report("player and displays", full);
  const double s = std::max(full.AudioSeconds, 0.001);
  std::printf("displays cost %.2f ms of CPU per second of audio (goal <= 10)\n",
              full.TotalMs / s - alone.TotalMs / std::max(alone.AudioSeconds, 0.001));
  return 0;
}
