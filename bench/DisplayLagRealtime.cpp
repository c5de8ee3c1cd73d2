// How far the displays run from the heard sound. The played signal encodes
// its own stream position (left: the low 16 bits of the sample number, right:
// the high ones); a probe display in the connector's Meter1 slot, fed the
// same frames as the level bars in the same refresh, decodes each frame's
// position and compares it with the device's heard position at that moment
// (a meter, as that slot takes only a meter, that draws nothing).
// Each screen update of the left level bar (its channel carries the changing
// low bits, so it redraws every frame) is compared the same way with
// the last frame the bars were given. Positive lag: the picture is late.
//
//   bench_DisplayLagRealtime [--seconds=N]   (default 20 s)

#include "DisplayWindow.h"
#include "RealtimeSupport.h"

#include "controls/KoMeter.h"
#include "tests/support/WaveWriter.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double KRate = 44100.0;

class TPositionProbe : public TKoMeter {
public:
  TPositionProbe(TKoAudioPlayer* player, std::int32_t frameBytes)
      : TKoMeter(nullptr), FPlayer(player), FBytes(frameBytes) {}
  void ResetData() override {}
  void SetPWaveFormat(const WAVEFORMATEX*) override {}
  std::int32_t FrameBytes() const override { return FBytes; }
  void RefreshPCMData(const std::uint8_t* data) override {
    const auto lo = static_cast<std::uint32_t>(data[0] | (data[1] << 8));
    const auto hi = static_cast<std::uint32_t>(data[2] | (data[3] << 8));
    LastFrameMs = ((hi << 16) | lo) * 1000.0 / KRate;
    FrameLags.push_back(FPlayer->Position() - LastFrameMs);
  }
  double LastFrameMs = -1;
  std::vector<double> FrameLags;

private:
  TKoAudioPlayer* FPlayer;
  std::int32_t FBytes;
};

void Report(const char* what, std::vector<double> lags) {
  if (lags.empty()) {
    std::printf("%-16s no samples\n", what);
    return;
  }
  std::sort(lags.begin(), lags.end());
  const auto at = [&](double q) { return lags[static_cast<std::size_t>(q * (lags.size() - 1))]; };
  std::printf("%-16s n %6zu  median %7.2f ms  p1 %7.2f  p10 %7.2f  p90 %7.2f  p99 %7.2f  min %7.2f  max %7.2f"
              "  (goal: median and p99 within +-10 ms)\n",
              what, lags.size(), at(0.5), at(0.01), at(0.1), at(0.9), at(0.99), lags.front(), lags.back());
}

} // namespace

int main(int argc, char** argv) {
  realtime::SetEnvironment();
  QApplication app(argc, argv);
  const int seconds = realtime::SecondsArgument(argc, argv, 20);
  if (seconds < 0) return 2;
  const realtime::TTempFile wave("display-lag.wav");
  wavewriter::WriteStereo16(wave.Path(), static_cast<std::uint32_t>(KRate),
                            static_cast<std::uint32_t>((seconds + 2) * KRate), [](std::uint32_t i, int channel) {
                              return static_cast<std::int16_t>(channel == 0 ? i & 0xFFFF : i >> 16);
                            });

  realtime::TDisplayWindow window;
  TPositionProbe probe(window.Player, window.Right->FrameBytes());
  window.Connector->SetSlot(TKoConnector::slMeter1, &probe);
  std::vector<double> updateLags;
  SetScreenUpdateHook([&](TControl* control) {
    if (control == window.Left && probe.LastFrameMs >= 0)
      updateLags.push_back(window.Player->Position() - probe.LastFrameMs);
  });
  window.Play(wave.Path(), seconds);
  SetScreenUpdateHook(nullptr);
  window.Connector->SetSlot(TKoConnector::slMeter1, nullptr);
  // The first half second settles the device; it is left out.
  const auto settled = [&](std::vector<double> lags, std::size_t perSecond) {
    const std::size_t skip = std::min(lags.size(), perSecond / 2);
    return std::vector<double>(lags.begin() + static_cast<std::ptrdiff_t>(skip), lags.end());
  };
  Report("frames drawn", settled(probe.FrameLags, static_cast<std::size_t>(KRate / 50)));
  Report("screen updates", settled(updateLags, 40));
  return 0;
}
