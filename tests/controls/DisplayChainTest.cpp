// The application's display wiring end to end: a player on the paced null
// device feeds the connector, which feeds two level bars and the spectrum
// analyser while a generated sine plays.

#include "DisplayTestSupport.h"

#include "audio/KoAPlay.h"
#include "controls/KoConect.h"
#include "controls/KoLevel.h"
#include "controls/KoSpectr.h"
#include "platform/gui/QtGraphics.h"
#include "platform/rtl/Layout.h"
#include "support/DisplayLayout.h"
#include "support/WaveWriter.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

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

class TAudioEnv {
public:
  TAudioEnv() {
    const char* old = std::getenv("TUNEBARN_AUDIO");
    if (old != nullptr) FOld = old;
    setenv("TUNEBARN_AUDIO", "null", 1);
  }
  ~TAudioEnv() {
    if (FOld.empty())
      unsetenv("TUNEBARN_AUDIO");
    else
      setenv("TUNEBARN_AUDIO", FOld.c_str(), 1);
  }

private:
  std::string FOld;
};

TEST(DisplayChain, SinePlaysIntoTheBarsAndTheSpectrumInStep) {
  TAudioEnv audio;
  testsupport::TempDir dir;
  const std::string wave = dir.File("sine.wav");
  // Bin 4 of a 64-point transform at 44100 Hz; right at full scale, left 6 dB lower.
  const double frequency = 4 * 44100.0 / 64;
  const double left = 32767 * std::pow(10.0, -6.0 / 20);
  wavewriter::WriteSine(wave, 4.0, frequency, left, 32767);

  auto form = ShownForm(220, 140);
  ReadComponentResource(form.get(), displaylayout::KApplicationDisplays);
  auto* player = dynamic_cast<TKoAudioPlayer*>(form->FindComponent("AudioPlayer"));
  auto* right = dynamic_cast<TKoLevel*>(form->FindComponent("Level1"));
  auto* leftBar = dynamic_cast<TKoLevel*>(form->FindComponent("Level2"));
  auto* spectrum = dynamic_cast<TKoSpectrum*>(form->FindComponent("Spectrum1"));
  ASSERT_TRUE(player && right && leftBar && spectrum);
  for (TControl* c : std::initializer_list<TControl*>{right, leftBar, spectrum}) c->SetParent(form.get());

  player->SetFileName(wave);
  player->Play();
  ASSERT_TRUE(PumpUntil([&] { return player->Position() > 1500; }, std::chrono::milliseconds(10000)));
  PumpFor(std::chrono::milliseconds(100));
  const QImage screen = form->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const std::string png = QCoreApplication::applicationDirPath().toStdString() + "/../display-chain-midplay.png";
  screen.save(QString::fromStdString(png));
  // An enlarged copy for looking at.
  screen.scaled(screen.size() * 4).save(QString::fromStdString(png).replace(".png", "-x4.png"));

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
  const QImage after = form->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  after.save(QString::fromStdString(QCoreApplication::applicationDirPath().toStdString() +
                                    "/../display-chain-stopped.png"));
  EXPECT_EQ(LitSpotsOnScreen(after, right), 0);
  EXPECT_EQ(LitSpotsOnScreen(after, leftBar), 0);
  EXPECT_TRUE(PumpUntil([] { return !TKoConnector::PumpRunning(); }));
}

} // namespace
