#include "DisplayTestSupport.h"

#include "controls/KoSpGram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace displaytest;
using testsupport::PumpFor;

namespace {

constexpr TColor Rgb(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// A 194 x 90 spectrogram (display 192 x 88) on a shown form, taking 16-bit
// mono at 11025 Hz; FFTLength 128 gives 64 bins over 88 rows.
struct TGram {
  TGram() : form(ShownForm(220, 120)) {
    gram = new TKoSpectrogram(form.get());
    gram->SetParent(form.get());
    gram->SetBounds(10, 10, 194, 90);
    const WAVEFORMATEX format = pcmtest::Pcm(16, 1, 11025);
    gram->SetPWaveFormat(&format);
    // The sweep starts BarWidth columns left of the display: with 1 the
    // first frame after a repaint is already in view.
    gram->SetBarWidth(1);
    gram->Repaint();
  }
  void Feed(const std::vector<int>& values) {
    const pcmtest::TBytes frame = pcmtest::Samples(16, values);
    gram->RefreshPCMData(frame.data());
  }
  // A sine on bin `bin`.
  void FeedSine(double bin, double amplitude) {
    const std::int32_t n = gram->FFTLength();
    const pcmtest::TBytes frame = Sine16(n, bin * 11025.0 / n, 11025, amplitude, amplitude, false);
    gram->RefreshPCMData(frame.data());
  }
  void FeedConstant(int value) { Feed(std::vector<int>(static_cast<std::size_t>(gram->FFTLength()), value)); }
  // The palette index of display row `row` (0 = bottom) in the column last written.
  std::uint32_t LastColumn(std::int32_t row) const {
    const std::int32_t x = gram->Sweep().Position - 1;
    return dibtest::RawPixel(*gram->DIBCanvas(), x, gram->DisplayRect().Height() - 1 - row);
  }
  // The first row (from the bottom) whose band holds bin.
  std::int32_t RowOfBin(std::int32_t bin) const {
    for (std::int32_t r = 0; r < gram->DisplayRect().Height(); ++r)
      if (gram->RowStart(r) == bin) return r;
    return -1;
  }
  TFormPtr form;
  TKoSpectrogram* gram;
};

TEST(KoSpectrogram, SineLightsItsRowAtItsLevel) {
  TGram g;
  g.FeedSine(10, 3000);
  const std::int32_t row = g.RowOfBin(10);
  ASSERT_GE(row, 0);
  const std::int32_t level = std::clamp(g.gram->Level(10), 10, 245);
  EXPECT_GT(level, 100);
  EXPECT_EQ(g.LastColumn(row), static_cast<std::uint32_t>(level));
  // The row above on the same bin is empty and shows it too; rows far away stay at the floor.
  if (g.gram->RowStart(row + 1) == -1) {
    EXPECT_EQ(g.LastColumn(row + 1), static_cast<std::uint32_t>(level));
  }
  EXPECT_EQ(g.LastColumn(g.RowOfBin(40)), 10u);
  EXPECT_EQ(g.LastColumn(0), 10u);
  // The screen shows the palette's colour of that level.
  const QImage screen = SaveScreenshot(g.form.get(), "spectrogram-sine");
  const TRect d = g.gram->DisplayRect();
  EXPECT_EQ(ScreenColor(screen, g.gram->Left() + d.Left + g.gram->Sweep().Position - 1,
                        g.gram->Top() + d.Top + d.Height() - 1 - row),
            TKoSpectrogram::PaletteColor(spThreshold, level));
}

TEST(KoSpectrogram, LevelsAreClampedToThePaletteRange) {
  TGram g;
  // Silence lifted below the floor, and a full-scale DC bin through the
  // rectangular window (65534, -2 if it wrapped to 16 bits) above the top.
  g.gram->SetSensitivy(-9);
  g.FeedConstant(0);
  EXPECT_EQ(g.LastColumn(0), 10u);
  g.gram->SetSensitivy(-90);
  g.gram->SetWindow(fwRectangular);
  g.FeedConstant(32767);
  EXPECT_EQ(g.LastColumn(0), 245u);
  EXPECT_GE(g.gram->Level(0), 32767 + 10 - 1);
  // With sgr6db a constant input differs by nothing from its predecessor.
  g.gram->SetGain(sgr6db);
  g.FeedConstant(20000);
  for (std::int32_t k = 0; k < 64; ++k) ASSERT_EQ(g.gram->Level(k), 10) << k;
  g.gram->SetGain(sgr12db);
  g.FeedConstant(-20000);
  EXPECT_EQ(g.gram->Level(0), 10);
}

TEST(KoSpectrogram, PalettesFollowTheTable) {
  struct TCase {
    TKoSpectrogramPalette palette;
    std::int32_t entry;
    TColor colour;
  };
  // v = (e - 10) * 256 div 236
  const TCase cases[] = {
      {spHSV, 10, Rgb(0, 0, 255)},
      {spHSV, 50, Rgb(0, 172, 255)},          // v 43
      {spHSV, 100, Rgb(0, 255, (254 - 4 * 97) & 0xFF)},  // v 97: wraps to a byte
      {spHSV, 245, Rgb(255, (252 - 4 * 254) & 0xFF, 0)},
      {spThreshold, 24, clBlack},             // v 15
      {spThreshold, 25, Rgb(0, 64, 255)},     // v 16
      {spBlackWhite, 245, Rgb(254, 254, 254)},
      {spWhiteBlack, 10, Rgb(255, 255, 255)},
      {spBone, 60, Rgb(48, 48, 64)},          // v 54
      {spCopper, 245, Rgb(255, 198, 127)},
      {spCool, 128, Rgb(128, 127, 255)},      // v 128
      {spHot, 245, Rgb(255, 255, 250)},
  };
  TGram g;
  for (const TCase& c : cases) {
    EXPECT_EQ(TKoSpectrogram::PaletteColor(c.palette, c.entry), c.colour) << c.palette << " entry " << c.entry;
    g.gram->SetPaletteTyp(c.palette);
    const TPaletteEntry& e = g.gram->DIBCanvas()->Palette()->palPalEntry[static_cast<std::size_t>(c.entry)];
    EXPECT_EQ(Rgb(e.peRed, e.peGreen, e.peBlue), c.colour) << c.palette << " entry " << c.entry;
  }
}

TEST(KoSpectrogram, ThresholdPaintsTheLowestLevelsBlack) {
  TGram g;
  g.gram->SetAmplitudeScale(1000);
  // A quiet sine: level 10 + a little; spThreshold shows v below 16 in black.
  g.FeedSine(10, 3000);
  const QImage screen = Grab(g.form.get());
  const TRect d = g.gram->DisplayRect();
  const std::int32_t x = g.gram->Left() + d.Left + g.gram->Sweep().Position - 1;
  for (std::int32_t row = 0; row < d.Height(); ++row) {
    const std::uint32_t level = g.LastColumn(row);
    const TColor shown = ScreenColor(screen, x, g.gram->Top() + d.Top + d.Height() - 1 - row);
    if ((level - 10) * 256 / 236 < 16)
      EXPECT_EQ(shown, clBlack) << row;
    else
      EXPECT_NE(shown, clBlack) << row;
  }
}

TEST(KoSpectrogram, BandMapSweepAndSettings) {
  TGram g;
  EXPECT_EQ(g.gram->RowStart(0), 0);
  // Row i starts at bin floor(0.01 + i * 64 / 88); a row on its lower neighbour's bin is empty.
  EXPECT_EQ(g.gram->RowStart(14), 10);
  EXPECT_EQ(g.gram->RowStart(15), -1);
  EXPECT_EQ(g.gram->RowStart(16), 11);
  EXPECT_EQ(g.gram->RowStart(87), 63);
  g.gram->SetFrequencyScale(2);
  // Rows from 0 to SampleRate / 4: bins 0..31.
  std::int32_t top = 0;
  for (std::int32_t r = 0; r < 88; ++r) top = std::max(top, g.gram->RowStart(r));
  EXPECT_EQ(top, 31);
  g.gram->SetFrequencyScale(1);
  g.gram->SetFrequencyBase(50000);
  EXPECT_EQ(g.gram->FrequencyBase(), 11025 / 2 - 1000);
  g.gram->SetFrequencyBase(0);

  for (auto [asked, stored] : {std::pair{100, 64}, std::pair{5, 8}, std::pair{128, 128}}) {
    g.gram->SetFFTLength(asked);
    EXPECT_EQ(g.gram->FFTLength(), stored) << asked;
  }
  g.gram->SetAmplitudeScale(1500);
  EXPECT_EQ(g.gram->AmplitudeScale(), 1000);
  EXPECT_THROW(g.gram->SetBitsPerPixel(24), EKoDIBError);
  ExpectRefusesNonPcm<EKoSpectrogramError>(*g.gram);

  // Without Scroll the sweep wraps round; a repaint restarts it at -BarWidth.
  g.gram->Repaint();
  const std::int32_t w = g.gram->DisplayRect().Width();
  const std::int32_t start = g.gram->Sweep().Count;
  for (std::int32_t k = 0; k < w + 3; ++k) g.FeedConstant(0);
  EXPECT_EQ(g.gram->Sweep().Count, (start + w + 3) % w);
  // With Scroll it fills once, then the picture moves instead.
  g.gram->SetScroll(true);
  g.gram->Repaint();
  for (std::int32_t k = 0; k < w + 3; ++k) g.FeedConstant(0);
  EXPECT_EQ(g.gram->Sweep().Count, w);
  EXPECT_EQ(g.gram->Sweep().Position, w - 1);
  g.gram->SetScroll(false);
  // Embossed: cleared to 128; an even spectrum is drawn flat at 118.
  g.gram->SetEmbossed(true);
  g.gram->Repaint();
  EXPECT_EQ(dibtest::RawPixel(*g.gram->DIBCanvas(), w - 1, 10), 128u);
  g.FeedConstant(0);
  g.FeedConstant(0);
  EXPECT_EQ(g.LastColumn(40), 118u);
  EXPECT_EQ(g.gram->InfoText(g.gram->DisplayRect().Bottom - 1), "0.000 KHz");
  EXPECT_EQ(g.gram->InfoText(g.gram->DisplayRect().Top).substr(0, 4), "5.51") << "half the sample rate";
}

TEST(KoSpectrogram, PlayedSineLightsItsRowThroughTheConnector) {
  // Bin 10 of 128 at 44100 Hz.
  const double frequency = 10 * 44100.0 / 128;
  const std::string layout =
      PlayerLayout("    Spectrogram1 = Spectrogram1\n",
                   "  object Spectrogram1: TKoSpectrogram\n    Left = 10\n    Top = 10\n    Width = 300\n"
                   "    Height = 90\n    Channel = chLeft\n    PaletteTyp = spHot\n    DrawScale = True\n  end\n");
  TPlayedForm played(layout, frequency, 4000, 0, 340, 120);
  auto* gram = played.Find<TKoSpectrogram>("Spectrogram1");
  ASSERT_NE(gram, nullptr);
  ASSERT_TRUE(played.PlayUntil(600));
  PumpFor(std::chrono::milliseconds(40));
  EXPECT_EQ(gram->SampleRate(), 44100);
  const QImage screen = played.Screenshot("spectrogram-midplay");
  const TRect d = gram->DisplayRect();
  std::int32_t row = -1;
  for (std::int32_t r = 0; r < d.Height() && row < 0; ++r)
    if (gram->RowStart(r) == 10) row = r;
  ASSERT_GE(row, 0);
  const std::int32_t level = std::clamp(gram->Level(10), 10, 245);
  EXPECT_GT(level, 100);
  const std::int32_t x = gram->Sweep().Position - 1;
  ASSERT_GE(x, 0);
  EXPECT_EQ(dibtest::RawPixel(*gram->DIBCanvas(), x, d.Height() - 1 - row), static_cast<std::uint32_t>(level));
  EXPECT_EQ(ScreenColor(screen, gram->Left() + d.Left + x, gram->Top() + d.Top + d.Height() - 1 - row),
            TKoSpectrogram::PaletteColor(spHot, level));
  EXPECT_EQ(dibtest::RawPixel(*gram->DIBCanvas(), x, 2), 10u) << "the top rows stay dark";
  played.Stop();
}

} // namespace
