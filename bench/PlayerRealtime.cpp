// What playing costs in real time: a generated MP3 played through the whole
// player (MP3 source, audio file, pitch, wave-out device) on the paced null
// device, as a listener would hear it. For each setting it prints the
// processor time of all threads per second of audio and the context
// switches (voluntary + involuntary, from getrusage) per second and per
// buffer. The unpaced benchmark (PlayerBench) shows the chain's own cost;
// this one shows what the hand-offs between the threads add.
//
//   bench_PlayerRealtime [--seconds=N] [--setting=KEY] [--pitch=P]
//     --seconds   default 60; the MP3 lasts N s
//     --setting   only the setting with this key (defaults, application)
//     --pitch     only this pitch (0, 3)
// bench/player-vs-floor runs the application's row beside its floor.
//
// Without sox and lame it says so and exits 0.
#include "RealtimeSupport.h"

#include "audio/KoAPlay.h"
#include "platform/rtl/Messages.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

struct TSetting {
  const char* Key;
  const char* Name;
  std::int32_t BufferSize;
  std::int32_t NumBuffers;
  TKoCBMode Mode;
};

// The player's own defaults, and what the application's main window sets.
constexpr TSetting kSettings[] = {
    {"defaults", "defaults (2048 x 10, cmWindow)", 2048, 10, cmWindow},
    {"application", "application (4096 x 40, cmThread)", 4096, 40, cmThread},
};
constexpr float kPitches[] = {0, 3};

std::string PitchKey(float pitch) { return std::to_string(static_cast<int>(pitch)); }

// Whether a row is among those the options ask for ("" asks for all).
bool Chosen(const std::string& option, const std::string& key) { return option.empty() || option == key; }

// Whether some row has the setting and pitch asked for.
bool AnyChosen(const std::string& setting, const std::string& pitch) {
  bool any = false;
  for (const TSetting& s : kSettings)
    for (const float p : kPitches) any = any || (Chosen(setting, s.Key) && Chosen(pitch, PitchKey(p)));
  return any;
}

struct TRun {
  realtime::TUsage Usage;
  double WallSeconds = 0;
  double AudioSeconds = 0;
  std::int64_t Buffers = 0;
};

TRun PlayOnce(const std::string& file, const TSetting& setting, float pitch) {
  TKoAudioPlayer player(nullptr);
  player.SetBufferSize(setting.BufferSize);
  player.SetNumBuffers(setting.NumBuffers);
  player.SetCallBackMode(setting.Mode);
  player.SetFileName(file);
  player.SetPitch(pitch);
  std::atomic<std::int64_t> buffers{0};
  std::atomic<std::int64_t> bytes{0};
  bool stopped = false;
  player.OnData = [&](TObject*, WAVEHDR* header) {
    buffers.fetch_add(1, std::memory_order_relaxed);
    bytes.fetch_add(header->dwBufferLength, std::memory_order_relaxed);
  };
  player.OnStop = [&](TObject*) { stopped = true; };

  const auto startUsage = realtime::TUsage::Now();
  const auto start = std::chrono::steady_clock::now();
  player.Play();
  // No polling: the GUI thread sleeps until a message comes, as in the
  // application between its ticks.
  while (!stopped) WaitMessage(INFINITE);
  TRun run;
  run.Usage = realtime::TUsage::Now() - startUsage;
  run.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const WAVEFORMATEX* format = player.WaveOut().PWaveFormat();
  run.AudioSeconds = format != nullptr ? static_cast<double>(bytes.load()) / format->nAvgBytesPerSec : 0;
  run.Buffers = buffers.load();
  return run;
}

void PrintRun(const TSetting& setting, float pitch, const TRun& run) {
  const double audio = run.AudioSeconds > 0 ? run.AudioSeconds : 1;
  const auto switches = static_cast<double>(run.Usage.Voluntary + run.Usage.Involuntary);
  std::printf("%-34s %5.0f %8.2f %8.2f %14.2f %10.1f %8.1f %8.2f %6lld/%lld\n", setting.Name, pitch,
              run.AudioSeconds, run.WallSeconds, run.Usage.CpuSeconds * 1e3 / audio, switches / audio,
              static_cast<double>(run.Buffers) / audio, run.Buffers > 0 ? switches / run.Buffers : 0.0,
              static_cast<long long>(run.Usage.Voluntary), static_cast<long long>(run.Usage.Involuntary));
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  realtime::TOption options[] = {{"seconds", "60"}, {"setting", ""}, {"pitch", ""}};
  const char* usage = "[--seconds=N] [--setting=defaults|application] [--pitch=0|3]";
  if (!realtime::ReadOptions(argc, argv, options, usage)) return 2;
  const int seconds = realtime::SecondsValue(options[0].Value);
  if (seconds < 0 || !AnyChosen(options[1].Value, options[2].Value)) {
    std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
    return 2;
  }
  QCoreApplication app(argc, argv);
  setenv("TUNEBARN_AUDIO", "null", 1);
  const realtime::TSweepMp3 mp3(seconds);
  if (mp3.Name().empty()) {
    std::printf("skipped: sox and lame are needed to make the test file\n");
    return 0;
  }
  std::printf("%-34s %5s %8s %8s %14s %10s %8s %8s %13s\n", "setting", "pitch", "audio_s", "wall_s",
              "cpu_ms/audio_s", "cs/audio_s", "buf/s", "cs/buf", "vol/invol");
  // Out at once, so that a floor run side by side can start with the rows.
  std::fflush(stdout);
  try {
    for (const TSetting& setting : kSettings)
      for (const float pitch : kPitches)
        if (Chosen(options[1].Value, setting.Key) && Chosen(options[2].Value, PitchKey(pitch)))
          PrintRun(setting, pitch, PlayOnce(mp3.Name(), setting, pitch));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
