// The application's display wiring end to end: a player on the paced null
// device feeds the connector, which feeds two level bars and the spectrum
// analyser while a generated sine plays.

#include "DisplayTestSupport.h"

#include "audio/KoAPlay.h"
#include "controls/KoConect.h"
#include "controls/KoLevel.h"
#include "controls/KoSpectr.h"
#include "platform/rtl/Layout.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>

using namespace displaytest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

void PutLE(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 16-bit stereo RIFF WAVE file of a sine, each channel with its own peak.
void WriteSineWave(const std::string& path, double seconds, double frequency, double left, double right) {
  const std::uint32_t rate = 44100;
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  std::string data;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double s = std::sin(2 * std::numbers::pi * frequency * i / rate);
    PutLE(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * left))), 2);
    PutLE(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * right))), 2);
  }
  std::string file = "RIFF";
  PutLE(file, static_cast<std::uint32_t>(36 + data.size()), 4);
  file += "WAVEfmt ";
  PutLE(file, 16, 4);
  PutLE(file, 1, 2);
  PutLE(file, 2, 2);
  PutLE(file, rate, 4);
  PutLE(file, rate * 4, 4);
  PutLE(file, 4, 2);
  PutLE(file, 16, 2);
  file += "data";
  PutLE(file, static_cast<std::uint32_t>(data.size()), 4);
  file += data;
  std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
}

const char* const KLayout =
    "object TForm\n"
    "  Color = clBtnFace\n"
    "  object AudioPlayer: TKoAudioPlayer\n"
    "    BufferSize = 4096\n    NumBuffers = 40\n    DeviceID = MapperId\n"
    "    CallBackMode = cmThread\n    Output = KoConnector1\n  end\n"
    "  object KoConnector1: TKoConnector\n"
    "    EnterIdle = False\n    Input = AudioPlayer\n"
    "    Level1 = Level1\n    Level2 = Level2\n    Spectrum1 = Spectrum1\n  end\n"
    "  object Level1: TKoLevel\n    Left = 8\n    Top = 8\n    Width = 113\n    Height = 10\n"
    "    BitLength = b16Bit\n    Mode = mStereo\n    Channel = chRight\n    NumPeaks = 2\n    Decay = 3\n  end\n"
    "  object Level2: TKoLevel\n    Left = 8\n    Top = 22\n    Width = 113\n    Height = 10\n"
    "    BitLength = b16Bit\n    Mode = mStereo\n    Channel = chLeft\n    NumPeaks = 2\n    Decay = 3\n  end\n"
    "  object Spectrum1: TKoSpectrum\n    Left = 8\n    Top = 40\n    Width = 194\n    Height = 89\n"
    "    Color = 2368548\n    DrawGrid = True\n    SpotSpace = 0\n    Bar1Color = clLime\n"
    "    Bar2Color = clYellow\n    Inactive1Color = clBlack\n    Inactive2Color = clBlack\n"
    "    Inactive3Color = clBlack\n    ScaleTextColor = clWhite\n    ScaleLineColor = clWhite\n"
    "    Mode = mStereo\n    SampleRate = 8000\n    FFTLength = 64\n    LogAmp = True\n    Kind = skLines\n"
    "    DecayMode = dmUniform\n    Decay = 2\n    PeakDelay = 30\n    PeakSpeed = 1\n  end\n"
    "end\n";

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
  WriteSineWave(wave, 4.0, frequency, left, 32767);

  auto form = ShownForm(220, 140);
  ReadComponentResource(form.get(), KLayout);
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
