/*
 * Tests the three-light show. Each PCM frame of FFTLength samples is windowed and transformed, and
 * its bins are split into bass, middle and treble bands. Each band's value is reduced by a peak
 * mode, scaled by that band's gain and weight into a 0..255 brightness, and that brightness drives
 * palette colours in an 8-bit canvas. TShow builds a 194 x 90 show for 16-bit mono at 11025 Hz and
 * repaints it, and Feed places a sine exactly on a chosen bin. The tests check band edges, band
 * values, colours on screen, palette batching and clamping, sphere shading, arrangements, setting
 * limits, and a sine played through the player connector.
 */
#include "DisplayTestSupport.h"

#include "controls/KoLight.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace displaytest;
using testsupport::PumpFor;

namespace {

// A light show of the default size on a shown form, taking 16-bit mono at
// 11025 Hz.
struct TShow {
  TShow() : form(ShownForm(220, 120)) {
    light = new TKoLight(form.get());
    light->SetParent(form.get());
    light->SetBounds(10, 10, 194, 90);
    const WAVEFORMATEX format = pcmtest::Pcm(16, 1, 11025);
    light->SetPWaveFormat(&format);
    light->Repaint();
  }
  // A sine centred on bin `bin` of the transform.
  void Feed(double bin, double amplitude) {
    const std::int32_t n = light->FFTLength();
    // The frequency bin x rate / n lands on the bin's centre. For bin 30 at n = 128, that is 30 x
    // 11025 / 128 = 2584 Hz.
    const pcmtest::TBytes frame = Sine16(n, bin * 11025.0 / n, 11025, amplitude, amplitude, false);
    light->RefreshPCMData(frame.data());
  }
  // The screen colour at the middle of a light.
  TColor Centre(const QImage& screen, std::int32_t b) const {
    // LightRect is relative to DisplayRect, which is relative to the control. Both offsets and the
    // control's position are added to reach form coordinates.
    const TRect r = light->LightRect(b);
    return ScreenColor(screen, light->Left() + light->DisplayRect().Left + (r.Left + r.Right) / 2,
                       light->Top() + light->DisplayRect().Top + (r.Top + r.Bottom) / 2);
  }
  TFormPtr form;
  TKoLight* light;
};

// TColor keeps red in the low byte, green in the next and blue in the third.
std::uint8_t Red(TColor c) { return static_cast<std::uint8_t>(c & 0xFF); }
std::uint8_t Green(TColor c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
std::uint8_t Blue(TColor c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

// Each band starts on the previous band's end bin. The bass edge falls at about 344.5 Hz in both
// layouts: bin 4 at 11025/128 (86.1 Hz per bin) and bin 8 at 44100/1024 (43.1 Hz per bin). The top
// band ends at FFTLength / 2 - 1.
TEST(KoLight, BandsStartWhereTheirFrequenciesFall) {
  struct TCase {
    std::int32_t rate, fft;
    std::array<std::int32_t, 3> starts, ends;
  };
  const TCase cases[] = {
      {11025, 128, {0, 4, 13}, {4, 13, 63}},
      // The middle band would start on the bass band's bin: it is off.
      {11025, 8, {0, -1, 1}, {0, 1, 3}},
      {44100, 1024, {0, 8, 27}, {8, 27, 511}},
  };
  for (const TCase& c : cases) {
    TShow s;
    // The sample rate is set before the length, and the bands are read after both are set.
    s.light->SetSampleRate(c.rate);
    s.light->SetFFTLength(c.fft);
    for (std::int32_t b = 0; b < 3; ++b) {
      EXPECT_EQ(s.light->BandStart(b), c.starts[b]) << c.rate << "/" << c.fft << " band " << b;
      EXPECT_EQ(s.light->BandEnd(b), c.ends[b]) << c.rate << "/" << c.fft << " band " << b;
    }
  }
}

TEST(KoLight, ABandWithoutBinsLeavesItsLightAndTheOthersKeepTheirOwn) {
  TShow s;
  s.light->SetFFTLength(8);
  ASSERT_EQ(s.light->BandStart(1), -1);
  // Bin 2 lies in the treble band (bins 1..3): only the treble light takes it.
  s.Feed(2, 8000);
  EXPECT_GT(s.light->Brightness(2), 0);
  EXPECT_EQ(s.light->LightValue(1), 0);
  EXPECT_EQ(s.light->Brightness(1), 0);
}

TEST(KoLight, BandValueByPeakMode) {
  const std::int32_t m[] = {10, 20, 30, 7};
  struct TCase {
    TKoLightPeakMode mode;
    std::int32_t start, end, value;
  };
  const TCase cases[] = {
      {pmPeak, 0, 3, 30},
      {pmAverage, 0, 3, (10 + 10 + 20 + 30) / 4}, // the start bin counts twice
      {pmRMS, 0, 3, 21},                          // sqrt((10 + 101 + 402 + 903) / 3)
      {pmPeak, 1, 2, 20},                         // one bin: its magnitude
      {pmAverage, 3, 3, 7},
      {pmRMS, 2, 3, 30},
  };
  // BandValue is static, so magnitudes can be given directly without a frame.
  for (const TCase& c : cases)
    EXPECT_EQ(TKoLight::BandValue(m, c.start, c.end, c.mode), c.value) << c.mode << " " << c.start << ".." << c.end;
}

TEST(KoLight, EachBandLightsOnlyItsOwnLightInItsColour) {
  struct TCase {
    double bin;
    std::int32_t lit;
  };
  // Bass bins 0..3, middle 4..12, treble 13..63.
  for (const TCase c : {TCase{1, 0}, TCase{8, 1}, TCase{30, 2}}) {
    TShow s;
    // The Blackman window keeps a bin's energy from spilling into neighbouring bands. Without it,
    // the unlit lights might not stay black.
    s.light->SetWindow(fwBlackman);
    s.Feed(c.bin, 8000);
    const QImage screen = Grab(s.form.get());
    for (std::int32_t b = 0; b < 3; ++b) {
      const TColor colour = s.Centre(screen, b);
      if (b != c.lit) {
        EXPECT_EQ(s.light->Brightness(b), 0) << "bin " << c.bin << " light " << b;
        EXPECT_EQ(colour, clBlack) << "bin " << c.bin << " light " << b;
        continue;
      }
      const std::int32_t v = s.light->Brightness(b);
      EXPECT_GT(v, 20) << "bin " << c.bin;
      // Gain 100 (0.05) weighted 1, 2 and 4 for bass, middle and treble.
      const double weight = b == 0 ? 1 : b == 1 ? 2 : 4;
      // Brightness is LightValue x gain factor x weight, capped at 255. The default gain of 100
      // gives factor 0.05.
      EXPECT_EQ(v, std::min(static_cast<std::int32_t>(s.light->LightValue(b) * 0.05 * weight), 255)) << b;
      // Bass is pure red, middle pure green, and treble red plus green, each at the brightness v.
      const TColor expected = b == 0 ? static_cast<TColor>(v) : b == 1 ? static_cast<TColor>(v << 8)
                                                                       : static_cast<TColor>(v | (v << 8));
      EXPECT_EQ(colour, expected) << "bin " << c.bin;
    }
    if (c.lit == 2) SaveScreenshot(s.form.get(), "light-treble");
  }
}

TEST(KoLight, UnchangedBrightnessLeavesThePaletteAlone) {
  TShow s;
  s.Feed(30, 1500);
  // PaletteBatches counts palette updates, so an unchanged frame must leave it as it was.
  const std::int32_t batches = s.light->PaletteBatches();
  const std::int32_t v = s.light->Brightness(2);
  ASSERT_GT(v, 0);
  ASSERT_LT(v, 255);
  s.Feed(30, 1500);
  EXPECT_EQ(s.light->Brightness(2), v);
  EXPECT_EQ(s.light->PaletteBatches(), batches);
  s.Feed(30, 700);
  EXPECT_LT(s.light->Brightness(2), v);
  EXPECT_EQ(s.light->PaletteBatches(), batches + 1) << "one batch for a frame, however many lights change";
  // Loud input saturates rather than wrapping round to a dim light.
  s.Feed(30, 32767);
  EXPECT_EQ(s.light->Brightness(2), 255);
  // Full-scale DC through the rectangular window sums to 65534 in bin 0:
  // wrapped to 16 bits that would be -2, a dark light.
  s.light->SetWindow(fwRectangular);
  // Every sample is 32767, giving a full-scale DC frame of FFTLength samples.
  const pcmtest::TBytes dc = pcmtest::Samples(16, std::vector<int>(static_cast<std::size_t>(s.light->FFTLength()), 32767));
  s.light->RefreshPCMData(dc.data());
  EXPECT_EQ(s.light->Brightness(0), 255) << "a full-scale DC bin clamps instead of wrapping";
}

// In sphere mode each light is drawn as zones that shade from the centre outward. The centre keeps
// the treble colour (red equal to green, no blue) and is brighter than a pixel 2 columns in from
// the rim.
TEST(KoLight, SpheresShadeFromTheRimAndFlattenToBlack) {
  TShow s;
  s.light->SetKind(lkSphere);
  s.light->SetZoneCount(20);
  s.Feed(30, 32767);
  ASSERT_EQ(s.light->Brightness(2), 255);
  QImage screen = Grab(s.form.get());
  const TRect r = s.light->LightRect(2);
  const std::int32_t x0 = s.light->Left() + s.light->DisplayRect().Left, y0 = s.light->Top() + s.light->DisplayRect().Top;
  const TColor centre = s.Centre(screen, 2);
  const TColor nearRim = ScreenColor(screen, x0 + r.Left + 2, y0 + (r.Top + r.Bottom) / 2);
  EXPECT_EQ(Red(centre), Green(centre));
  EXPECT_EQ(Blue(centre), 0);
  EXPECT_GT(Red(centre), Red(nearRim)) << "brightest in the middle";
  SaveScreenshot(s.form.get(), "light-spheres");

  // SphereHorz 0 is expected to leave every zone black, even while brightness stays above 0.
  s.light->SetSphereHorz(0);
  s.Feed(30, 32767);
  s.Feed(30, 30000);
  screen = Grab(s.form.get());
  EXPECT_GT(s.light->Brightness(2), 0);
  EXPECT_EQ(s.Centre(screen, 2), clBlack) << "SphereHorz 0 makes every zone black";

  // 237 animated colours are more than the canvas holds: refused, the show stays as it was.
  EXPECT_THROW(s.light->SetZoneCount(79), EKoDIBError);
  EXPECT_EQ(s.light->ZoneCount(), 20);
  s.Feed(30, 32767);
  EXPECT_EQ(s.light->Brightness(2), 255);
}

TEST(KoLight, ArrangementsPlaceTheLightsApart) {
  TShow s;
  // One show is reused: each arrangement recomputes the rects, which must be square, more than 10
  // pixels wide and inside DisplayRect.
  for (TKoLightArrange arrange : {laLine, laTriangle}) {
    s.light->SetArrange(arrange);
    std::array<TRect, 3> r{};
    for (std::int32_t b = 0; b < 3; ++b) {
      r[b] = s.light->LightRect(b);
      EXPECT_GT(r[b].Width(), 10) << arrange;
      EXPECT_EQ(r[b].Width(), r[b].Height()) << arrange;
      EXPECT_GE(r[b].Left, 0);
      EXPECT_GE(r[b].Top, 0);
      EXPECT_LE(r[b].Right, s.light->DisplayRect().Width());
      EXPECT_LE(r[b].Bottom, s.light->DisplayRect().Height());
    }
    if (arrange == laLine) {
      EXPECT_LE(r[0].Right, r[1].Left);
      EXPECT_LE(r[1].Right, r[2].Left);
      EXPECT_EQ(r[0].Top, r[2].Top);
    } else {
      // Bass and treble at the top, the middle light below between them,
      // each centre one light's width plus the gap from the others.
      EXPECT_EQ(r[0].Top, r[2].Top);
      // The middle light's left edge is equally far from bass and treble, so it sits halfway
      // between them.
      EXPECT_EQ(r[1].Left - r[0].Left, r[2].Left - r[1].Left);
      const double dx = r[1].Left - r[0].Left, dy = r[1].Top - r[0].Top;
      EXPECT_GE(std::hypot(dx, dy), r[0].Width());
    }
  }
}

TEST(KoLight, SettingRulesAndErrors) {
  TShow s;
  // Setting decay 1 again after 2 checks that the factor follows the newest setting.
  s.light->SetDecay(1);
  EXPECT_FLOAT_EQ(s.light->DecayFactor(), 0.01f);
  s.light->SetDecay(2);
  EXPECT_FLOAT_EQ(s.light->DecayFactor(), 0.1f);
  s.light->SetDecay(1);
  EXPECT_FLOAT_EQ(s.light->DecayFactor(), 0.01f);
  s.light->SetGain(1, 1000);
  // Gain maps to factor gain / 2000, so 1000 gives 0.5 and 100 gives 0.05. Gains above 1000 are
  // stored as 1000.
  EXPECT_DOUBLE_EQ(s.light->GainFactor(1), 0.5);
  EXPECT_EQ(s.light->Gain(1), 1000);
  s.light->SetGain(0, 1500);
  EXPECT_EQ(s.light->Gain(0), 1000);
  // FFTLength is stored as a power of two: 100 becomes 64, 5 rises to 8, and 9000 is capped at
  // 4096.
  for (auto [asked, stored] : {std::pair{100, 64}, std::pair{5, 8}, std::pair{9000, 4096}}) {
    s.light->SetFFTLength(asked);
    EXPECT_EQ(s.light->FFTLength(), stored) << asked;
  }
  // The 4096-sample mono 16-bit frame is 8192 bytes.
  EXPECT_EQ(s.light->FrameBytes(), 2 * 4096);
  // TriangleDist is kept at 2 or more, and only 8 bits per pixel is accepted.
  s.light->SetTriangleDist(0);
  EXPECT_EQ(s.light->TriangleDist(), 2);
  EXPECT_THROW(s.light->SetBitsPerPixel(24), EKoDIBError);
  EXPECT_EQ(s.light->BitsPerPixel(), 8);
  ExpectRefusesNonPcm<EKoLightError>(*s.light);
}

TEST(KoLight, PlayedSineLightsItsBandThroughTheConnector) {
  struct TCase {
    double frequency;
    std::int32_t lit;
    const char* shot;
  };
  // 150 Hz falls in the bass band, and 5000 Hz in the treble band.
  for (const TCase c : {TCase{150, 0, "light-bass"}, TCase{5000, 2, "light-treble-played"}}) {
    const std::string layout = PlayerLayout(
        "    Light1 = Light1\n",
        "  object Light1: TKoLight\n    Left = 10\n    Top = 10\n    Width = 194\n    Height = 90\n"
        "    FFTLength = 1024\n    Window = fwBlackman\n    Channel = chLeft\n  end\n");
    TPlayedForm played(layout, c.frequency, 6000, 0, 220, 120);
    auto* light = played.Find<TKoLight>("Light1");
    ASSERT_NE(light, nullptr);
    // After playing, a 60 ms pump lets the last frame reach the screen before it is grabbed.
    ASSERT_TRUE(played.PlayUntil(1000));
    PumpFor(std::chrono::milliseconds(60));
    // The show takes its sample rate from the played stream, not from its own default.
    EXPECT_EQ(light->SampleRate(), 44100);
    const QImage screen = played.Screenshot(c.shot);
    for (std::int32_t b = 0; b < 3; ++b) {
      const TRect r = light->LightRect(b);
      const TColor colour = ScreenColor(screen, light->Left() + light->DisplayRect().Left + (r.Left + r.Right) / 2,
                                        light->Top() + light->DisplayRect().Top + (r.Top + r.Bottom) / 2);
      if (b == c.lit) {
        EXPECT_GT(Red(colour), 20) << c.frequency;
        // Bass shows red only, while treble shows red and green in equal amounts.
        EXPECT_EQ(Green(colour), b == 2 ? Red(colour) : 0) << c.frequency;
      } else {
        EXPECT_EQ(colour, clBlack) << c.frequency << " light " << b;
      }
    }
    // Each case stops its player before the next one builds another.
    played.Stop();
  }
}

} // namespace
