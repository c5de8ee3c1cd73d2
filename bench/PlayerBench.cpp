// CPU per second of audio for the whole player: MP3 source, audio file,
// pitch (unchanged and +3 %) and the wave-out device on an unpaced null
// device. The MP3 is made at start with sox and lame (a minute of sweeps);
// without them the benchmark is skipped.
#include "audio/KoAPlay.h"
#include "platform/rtl/Messages.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

constexpr int kSeconds = 60;

// A minute of 192 kbit/s stereo MP3 in a temporary folder, "" without the tools.
const std::string& BenchFile() {
  static const std::string file = [] {
    if (std::system("command -v sox >/dev/null 2>&1 && command -v lame >/dev/null 2>&1") != 0)
      return std::string();
    std::string folder = (std::filesystem::temp_directory_path() / "playerbench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return std::string();
    const std::string wav = folder + "/source.wav";
    const std::string mp3 = folder + "/minute.mp3";
    const std::string make = "sox -R -D -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + std::to_string(kSeconds) +
                             " sine 200-4000 sine 3000-300 gain -6 && lame --quiet -b 192 '" + wav + "' '" + mp3 +
                             "'";
    return std::system(make.c_str()) == 0 ? mp3 : std::string();
  }();
  return file;
}

void BM_PlayerChain(benchmark::State& state) {
  if (BenchFile().empty()) {
    state.SkipWithError("sox and lame are needed to make the test file");
    return;
  }
  setenv("TUNEBARN_AUDIO", "null:fast", 1);
  TKoAudioPlayer player(nullptr);
  player.SetCallBackMode(cmThread);
  player.SetBufferSize(4096);
  player.SetNumBuffers(40);
  player.SetFileName(BenchFile());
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
