// How far the wave-out device's reported position strays from the clock
// while it plays in real time on the paced null device: 44.1 kHz stereo in
// 4096-byte buffers, ten of them, handled by the wave-out thread and by the
// GUI thread. The position is read every 5 ms on the GUI thread; the figures
// are position - elapsed time in milliseconds (lowest, highest, largest
// distance), where elapsed time counts from the moment Start returned.
//
//   bench_PositionClockRealtime [--seconds=N]   (default 10 per setting)
#include "RealtimeSupport.h"

#include "audio/KoDSPObj.h"
#include "audio/KoPCMSup.h"
#include "audio/KoWavOut.h"
#include "platform/rtl/Messages.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// Silence of a 44.1 kHz stereo 16-bit format, for as long as asked.
class TSilence : public TKoDSPComponent {
public:
  explicit TSilence(TComponent* owner) : TKoDSPComponent(owner) {
    WAVEFORMATEX format;
    KoPCMSup::BuildPCMFormat(format, 16, 2, 44100);
    SetPWaveFormat(&format);
  }

  void Rewind(std::int64_t bytes) { FLeft = bytes; }

  void BufferLoad(WAVEHDR* header, bool& more) override {
    const auto bytes = static_cast<DWORD>(std::min<std::int64_t>(header->dwBufferLength, FLeft));
    std::memset(header->lpData, 0, bytes);
    FLeft -= bytes;
    header->dwBytesRecorded = bytes;
    more = FLeft > 0;
  }

private:
  std::int64_t FLeft = 0;
};

const bool registered = [] {
  auto source = RegisterClassInfo<TSilence, TKoDSPComponent>("TPositionClockSilence");
  TKoDSPComponent::PublishOutput(source);
  return true;
}();

struct TDistance {
  std::int64_t Lowest = 0;
  std::int64_t Highest = 0;
  std::int64_t Worst = 0;
};

TDistance Measure(TKoCBMode mode, int seconds) {
  TSilence source(nullptr);
  TKoWaveOut wave(nullptr);
  source.SetOutput(&wave);
  // A second more than measured, so play lasts the whole measurement.
  source.Rewind(std::int64_t{44100} * 4 * (seconds + 1));
  wave.SetBufferSize(4096);
  wave.SetNumBuffers(10);
  wave.SetCallBackMode(mode);
  wave.SetTimeFormat(tfMillisecond);
  wave.Start();
  const auto start = std::chrono::steady_clock::now();
  const auto length = std::chrono::seconds(seconds);
  TDistance d;
  for (auto now = start; now - start < length; now = std::chrono::steady_clock::now()) {
    const std::int64_t position = wave.Position();
    const std::int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    const std::int64_t difference = position - elapsed;
    d.Lowest = std::min(d.Lowest, difference);
    d.Highest = std::max(d.Highest, difference);
    d.Worst = std::max(d.Worst, std::abs(difference));
    WaitMessage(5);
  }
  wave.Stop();
  wave.Close();
  return d;
}

} // namespace

int main(int argc, char** argv) {
  const int seconds = realtime::SecondsArgument(argc, argv, 10);
  if (seconds < 0) return 2;
  QCoreApplication app(argc, argv);
  setenv("TUNEBARN_AUDIO", "null", 1);
  std::printf("%-10s %8s %11s %12s %12s\n", "mode", "seconds", "lowest_ms", "highest_ms", "largest_ms");
  try {
    for (const TKoCBMode mode : {cmThread, cmWindow}) {
      const TDistance d = Measure(mode, seconds);
      std::printf("%-10s %8d %11lld %12lld %12lld\n", KoCBModeNames[mode], seconds,
                  static_cast<long long>(d.Lowest), static_cast<long long>(d.Highest),
                  static_cast<long long>(d.Worst));
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
