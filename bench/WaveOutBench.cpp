// Playing through the chain: 60 s of 44.1 kHz stereo from a generator to the
// unpaced null device, with the wave-out thread handling the buffers. The
// figure that matters is the processor time (all threads) per second of audio.
#include "audio/KoDSPObj.h"
#include "audio/KoPCMSup.h"
#include "audio/KoWavOut.h"
#include "platform/rtl/Messages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numbers>
#include <string>

namespace {

// Length played in each iteration: 60 × 44100 × 4 = 10 584 000 bytes.
constexpr std::int64_t kSeconds = 60;

// Repeats one second of a sine until the asked length has been delivered.
class TGenerator : public TKoDSPComponent {
public:
  // Builds one second of a 440 Hz sine at amplitude 20000 as 16-bit stereo frames of 4 bytes each.
  explicit TGenerator(TComponent* owner) : TKoDSPComponent(owner) {
    WAVEFORMATEX format;
    KoPCMSup::BuildPCMFormat(format, 16, 2, 44100);
    SetPWaveFormat(&format);
    FPeriod.resize(44100 * 4);
    for (std::size_t i = 0; i < 44100; ++i) {
      const auto v = static_cast<std::int16_t>(20000 * std::sin(2 * std::numbers::pi * 440 * i / 44100.0));
      // b & 1 picks the byte: b = 0 and 2 take the low byte, b = 1 and 3 the high byte, so both
      // channels carry the same little-endian sample.
      for (std::size_t b = 0; b < 4; ++b) FPeriod[i * 4 + b] = static_cast<char>(v >> (8 * (b & 1)));
    }
  }

  // Sets how many bytes are left to deliver, so it must be called before each Start.
  void Rewind(std::int64_t bytes) { FLeft = bytes; }

  // Copies min(buffer length, bytes left) from the one-second period and wraps the offset at its
  // end. FOffset is kept between buffers and between iterations, so the sine runs on without a
  // jump. more turns false once the count is spent: with 1000 bytes left and a 4096-byte buffer,
  // 1000 bytes are copied and playing stops.
  void BufferLoad(WAVEHDR* header, bool& more) override {
    std::size_t filled = 0;
    const auto room = std::min<std::int64_t>(header->dwBufferLength, FLeft);
    while (static_cast<std::int64_t>(filled) < room) {
      const std::size_t n = std::min<std::size_t>(room - filled, FPeriod.size() - FOffset);
      std::memcpy(header->lpData + filled, FPeriod.data() + FOffset, n);
      filled += n;
      FOffset = (FOffset + n) % FPeriod.size();
    }
    FLeft -= room;
    header->dwBytesRecorded = static_cast<DWORD>(filled);
    more = FLeft > 0;
  }

private:
  std::string FPeriod;
  std::size_t FOffset = 0;
  std::int64_t FLeft = 0;
};

const bool registered = [] {
  auto builder = RegisterClassInfo<TGenerator, TKoDSPComponent>("TWaveOutBenchGenerator");
  TKoDSPComponent::PublishOutput(builder);
  return true;
}();

void BM_PlaySixtySecondsToNullDevice(benchmark::State& state) {
  // The audio device is chosen through the environment, overwriting any earlier value, before the
  // wave-out is created.
  setenv("TUNEBARN_AUDIO", "null:fast", 1);
  TGenerator generator(nullptr);
  TKoWaveOut wave(nullptr);
  generator.SetOutput(&wave);
  wave.SetCallBackMode(cmThread);
  // Buffer size comes from the Arg list: 2048, 4096 or 16384.
  wave.SetBufferSize(static_cast<std::int32_t>(state.range(0)));
  wave.SetNumBuffers(10);
  const std::int64_t bytes = kSeconds * 44100 * 4;
  double cpuSeconds = 0;
  for (auto _ : state) {
    generator.Rewind(bytes);
    // std::clock counts processor time for the whole process, so the wave-out thread's work is
    // included.
    const std::clock_t start = std::clock();
    wave.Start();
    while (wave.IsPlaying()) WaitMessage(10);
    cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  }
  wave.Close();
  const auto audioSeconds = static_cast<double>(state.iterations() * kSeconds);
  // Microseconds of processor time per second of audio, averaged over all iterations.
  state.counters["cpu_us_per_audio_s"] = cpuSeconds * 1e6 / audioSeconds;
  state.SetBytesProcessed(state.iterations() * bytes);
}

// Iteration time is wall-clock time, while the reported CPU time covers every thread of the
// process.
BENCHMARK(BM_PlaySixtySecondsToNullDevice)
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(16384)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
