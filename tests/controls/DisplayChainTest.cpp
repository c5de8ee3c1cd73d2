// The application's display wiring end to end: a player on the paced null
// device feeds the connector, which feeds two level bars and the spectrum
// analyser while a generated sine plays.

#include "DisplayTestSupport.h"

#include "controls/KoLevel.h"
#include "controls/KoSpectr.h"
#include "support/DisplayLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace displaytest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

// Lit spots of a bar as the screen shows it: the first pixel of each spot
// in a lit colour.
std::int32_t LitSpotsOnScreen(const QImage& screen, const TKoLevel* bar) {
  std::int32_t lit = 0;
  const TRect r = bar->BarRect();
  for (std::int32_t k = 1; k <= bar->Spots(); ++k) {
    const int x = bar->Left() + r.Left + (k - 1) * 2;
    const int y = bar->Top() + r.Top + r.Height() / 2;
    const TColor c = QRgbToColor(screen.pixel(x, y));
    if (c == clAqua || c == clRed) ++lit;
  }
  return lit;
}

TEST(DisplayChain, SinePlaysIntoTheBarsAndTheSpectrumInStep) {
  // Bin 4 of a 64-point transform at 44100 Hz; right at full scale, left 6 dB lower.
  const double frequency = 4 * 44100.0 / 64;
  const double left = 32767 * std::pow(10.0, -6.0 / 20);
  TPlayedForm played(displaylayout::KApplicationDisplays, frequency, left, 32767, 220, 140);
  TKoAudioPlayer* player = played.Player();
  auto* right = played.Find<TKoLevel>("Level1");
  auto* leftBar = played.Find<TKoLevel>("Level2");
  auto* spectrum = played.Find<TKoSpectrum>("Spectrum1");
  ASSERT_TRUE(player && right && leftBar && spectrum);

  ASSERT_TRUE(played.PlayUntil(1500));
  PumpFor(std::chrono::milliseconds(100));
  const QImage screen = played.Screenshot("display-chain-midplay");

  EXPECT_NEAR(right->SpotValue(), 56, 1);
  EXPECT_NEAR(leftBar->SpotValue(), 46, 1); // (-6 + 35) / 35 * 56
  EXPECT_NEAR(LitSpotsOnScreen(screen, right), 56, 1);
  EXPECT_NEAR(LitSpotsOnScreen(screen, leftBar), 46, 1);
  EXPECT_EQ(spectrum->PeakBin(), 4);
  EXPECT_GT(spectrum->PeakValue(), spectrum->DrawingRect().Height() / 2);

  // While paused the connector feeds silence once per buffer: the bars go dark
  // but for their peak marks; they light again after the restart.
  player->Pause();
  EXPECT_TRUE(PumpUntil([&] { return right->SpotValue() == 0 && leftBar->SpotValue() == 0; }));
  player->Restart();
  EXPECT_TRUE(PumpUntil([&] { return right->SpotValue() >= 55; }));

  player->Stop();
  ASSERT_TRUE(PumpUntil([&] { return player->State() == 0; }));
  PumpFor(std::chrono::milliseconds(60));
  EXPECT_EQ(right->SpotValue(), 0);
  EXPECT_EQ(leftBar->SpotValue(), 0);
  const QImage after = played.Screenshot("display-chain-stopped");
  EXPECT_EQ(LitSpotsOnScreen(after, right), 0);
  EXPECT_EQ(LitSpotsOnScreen(after, leftBar), 0);
  EXPECT_TRUE(PumpUntil([] { return !TKoConnector::PumpRunning(); }));
}

} // namespace
