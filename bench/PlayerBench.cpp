// CPU per second of audio for the whole player: MP3 source, audio file,
// pitch (unchanged and +3 %) and the wave-out device on an unpaced null
// device. The MP3 is made at start with sox and lame (a minute of sweeps);
// without them the benchmark is skipped.
#include "audio/KoAPlay.h"
#include "platform/rtl/Messages.h"
#include "support/BenchMp3.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr int kSeconds = 60;

void BM_PlayerChain(benchmark::State& state) {
  if (BenchMp3(kSeconds, 192).empty()) {
    state.SkipWithError("sox and lame are needed to make the test file");
    return;
  }
  setenv("TUNEBARN_AUDIO", "null:fast", 1);
  TKoAudioPlayer player(nullptr);
  player.SetCallBackMode(cmThread);
  player.SetBufferSize(4096);
  player.SetNumBuffers(40);
  player.SetFileName(BenchMp3(kSeconds, 192));
  player.SetPitch(static_cast<float>(state.range(0)));
  double cpuSeconds = 0;
  for (auto _ : state) {
    player.SetPosition(0);
    const std::clock_t start = std::clock();
    player.Play();
    while (player.State() & 4u) WaitMessage(10);
    cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  }
  const auto audioSeconds = static_cast<double>(state.iterations() * kSeconds);
  state.counters["cpu_ms_per_audio_s"] = cpuSeconds * 1e3 / audioSeconds;
}

BENCHMARK(BM_PlayerChain)->Arg(0)->Arg(3)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
