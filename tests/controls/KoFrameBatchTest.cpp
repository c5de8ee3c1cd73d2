// Frames handed over in a batch: each display computes every frame (its
// decay and peaks) but draws once, at the end, the same picture as if it
// had drawn every frame.

#include "DisplayTestSupport.h"

#include "controls/KoLevel.h"
#include "controls/KoLight.h"
#include "controls/KoMeter.h"
#include "controls/KoSpectr.h"

#include <gtest/gtest.h>

#include <vector>

using namespace displaytest;

namespace {

// Reads the DIB row by row, top to bottom, into one vector, so two canvases compare pixel for
// pixel.
std::vector<std::uint32_t> Pixels(const TKoDIBCanvas& dib) {
  std::vector<std::uint32_t> pixels;
  for (std::int32_t y = 0; y < dib.Height(); ++y)
    for (std::int32_t x = 0; x < dib.Width(); ++x) pixels.push_back(dibtest::RawPixel(dib, x, y));
  return pixels;
}

// Every bar is built alike: 16-bit stereo at 44100 Hz, two peaks, uniform decay 3. The repaint
// gives the starting picture that later checks compare against.
TKoLevel* ApplicationBar(TForm* form) {
  auto* bar = new TKoLevel(form);
  bar->SetParent(form);
  bar->SetBounds(10, 10, 113, 10);
  const WAVEFORMATEX format = pcmtest::Pcm(16, 2, 44100);
  bar->SetPWaveFormat(&format);
  bar->SetNumPeaks(2);
  bar->SetDecayMode(dmUniform);
  bar->SetDecay(3);
  bar->Repaint();
  return bar;
}

// Both spectra share grid, stereo mode, a 64-point transform at 8000 Hz, decay and peak settings,
// so their pictures can differ only through when they are drawn.
TKoSpectrum* ApplicationSpectrum(TForm* form, TKoSpectrumKind kind) {
  auto* spectrum = new TKoSpectrum(form);
  spectrum->SetParent(form);
  spectrum->SetBounds(10, 30, 194, 89);
  spectrum->SetDrawGrid(true);
  spectrum->SetMode(mStereo);
  spectrum->SetSampleRate(8000);
  const WAVEFORMATEX format = pcmtest::Pcm(16, 2, 44100);
  spectrum->SetPWaveFormat(&format);
  spectrum->SetFFTLength(64);
  spectrum->SetKind(kind);
  spectrum->SetDecayMode(dmUniform);
  spectrum->SetDecay(2);
  spectrum->SetPeakDelay(30);
  spectrum->SetPeakSpeed(1);
  spectrum->Repaint();
  return spectrum;
}

// Loud, soft, louder, silent: bars rise and fall and leave peaks behind.
const double KAmplitudes[] = {32767, 3000, 20000, 500, 0, 12000};

TEST(KoFrameBatch, LevelBarDrawsOnceWhatEveryFrameWouldHaveDrawn) {
  auto form = ShownForm();
  TKoLevel* direct = ApplicationBar(form.get());
  TKoLevel* batched = ApplicationBar(form.get());
  // The batched bar's picture before any frame, which must still be there until Finish.
  const std::vector<std::uint32_t> dark = Pixels(*batched->DIBCanvas());
  {
    TKoFrameBatch batch;
    for (double a : KAmplitudes) {
      const pcmtest::TBytes frame = Sine16(direct->Samples(), 11025, 44100, a, a);
      direct->RefreshPCMData(frame.data());
      batched->RefreshPCMData(frame.data());
      // The spot value is compared after each frame, so the computation runs inside the batch even
      // while drawing waits.
      EXPECT_EQ(batched->SpotValue(), direct->SpotValue()) << "each frame is computed at once";
    }
    EXPECT_EQ(Pixels(*batched->DIBCanvas()), dark) << "nothing is drawn before the end";
    batch.Finish();
  }
  // After Finish the bars must agree in peak and in every pixel.
  EXPECT_EQ(batched->PeakSpot(), direct->PeakSpot());
  EXPECT_EQ(Pixels(*batched->DIBCanvas()), Pixels(*direct->DIBCanvas()));

  // A display freed inside a batch leaves it.
  TKoFrameBatch batch;
  const pcmtest::TBytes loud = Sine16(batched->Samples(), 11025, 44100, 32767, 32767);
  batched->RefreshPCMData(loud.data());
  // The bar is freed while its refreshed frame is still waiting, and Finish runs after that.
  delete batched;
  batch.Finish();
}

TEST(KoFrameBatch, SpectrumDrawsOnceWhatEveryFrameWouldHaveDrawnButScrollsEveryFrame) {
  for (TKoSpectrumKind kind : {skLines, skBars, skPeaks, skScroll}) {
    auto form = ShownForm();
    TKoSpectrum* direct = ApplicationSpectrum(form.get(), kind);
    TKoSpectrum* batched = ApplicationSpectrum(form.get(), kind);
    const std::vector<std::uint32_t> before = Pixels(*batched->DIBCanvas());
    {
      TKoFrameBatch batch;
      std::int32_t bin = 3;
      for (double a : KAmplitudes) {
        // The tone sits at the centre of bin `bin` for a 64-point transform at 8000 Hz: 375 Hz for
        // bin 3. Bins step by 5, from 3 up to 28 over the six frames.
        const pcmtest::TBytes frame = Sine16(64, bin * 8000.0 / 64, 8000, a, a);
        bin += 5;
        direct->RefreshPCMData(frame.data());
        batched->RefreshPCMData(frame.data());
        EXPECT_EQ(batched->PeakBin(), direct->PeakBin()) << kind;
        EXPECT_EQ(batched->PeakValue(), direct->PeakValue()) << kind;
      }
      // Only the scrolling kind changes its picture during the batch. The other kinds must still
      // show the starting picture.
      EXPECT_EQ(Pixels(*batched->DIBCanvas()) == before, kind != skScroll) << kind;
      batch.Finish();
    }
    EXPECT_EQ(Pixels(*batched->DIBCanvas()), Pixels(*direct->DIBCanvas())) << kind;
  }
}

TEST(KoFrameBatch, NeedleMeterDrawsOnceWhatEveryFrameWouldHaveDrawn) {
  auto form = ShownForm(400, 120);
  const auto meterAt = [&](std::int32_t left) {
    auto* meter = new TKoMeter(form.get());
    meter->SetParent(form.get());
    meter->SetBounds(left, 10, 170, 90);
    const WAVEFORMATEX format = pcmtest::Pcm(16, 2, 44100);
    meter->SetPWaveFormat(&format);
    meter->Repaint();
    return meter;
  };
  TKoMeter* direct = meterAt(10);
  TKoMeter* batched = meterAt(200);
  std::int32_t drawn = 0;
  // Counts each completed paint of the batched meter.
  batched->OnPostPaint = [&](TObject*) { ++drawn; };
  {
    TKoFrameBatch batch;
    for (double a : KAmplitudes) {
      const pcmtest::TBytes frame = Sine16(direct->Samples(), 11025, 44100, a, a);
      direct->RefreshPCMData(frame.data());
      batched->RefreshPCMData(frame.data());
      EXPECT_EQ(batched->NeedleValue(), direct->NeedleValue()) << "each frame is computed at once";
      EXPECT_EQ(batched->PeakValue(), direct->PeakValue());
    }
    EXPECT_EQ(drawn, 0) << "nothing is drawn before the end";
    batch.Finish();
  }
  // Six frames, one paint.
  EXPECT_EQ(drawn, 1);
  // Compares the two meters over their whole 170 x 90 canvas.
  std::int32_t unlike = 0;
  for (std::int32_t y = 0; y < 90; ++y)
    for (std::int32_t x = 0; x < 170; ++x)
      if (batched->Canvas()->Pixels(x, y) != direct->Canvas()->Pixels(x, y)) ++unlike;
  EXPECT_EQ(unlike, 0);
}

TEST(KoFrameBatch, LightShowSetsItsPaletteOnceWhatTheLastFrameWouldHaveSet) {
  auto form = ShownForm(420, 120);
  const auto showAt = [&](std::int32_t left) {
    auto* light = new TKoLight(form.get());
    light->SetParent(form.get());
    light->SetBounds(left, 10, 194, 90);
    const WAVEFORMATEX format = pcmtest::Pcm(16, 1, 11025);
    light->SetPWaveFormat(&format);
    light->Repaint();
    return light;
  };
  TKoLight* direct = showAt(10);
  TKoLight* batched = showAt(215);
  const std::int32_t before = batched->PaletteBatches();
  {
    TKoFrameBatch batch;
    for (double a : KAmplitudes) {
      // 128 mono samples at 11025 Hz, with the tone on bin 30 of a 128-sample frame.
      const pcmtest::TBytes frame = Sine16(128, 30 * 11025.0 / 128, 11025, a, a, false);
      direct->RefreshPCMData(frame.data());
      batched->RefreshPCMData(frame.data());
    }
    EXPECT_EQ(batched->PaletteBatches(), before) << "nothing is drawn before the end";
    batch.Finish();
  }
  // One palette update at Finish covers all six frames, and afterwards every light's brightness
  // matches the other show.
  EXPECT_EQ(batched->PaletteBatches(), before + 1);
  for (std::int32_t b = 0; b < TKoLight::Lights; ++b) EXPECT_EQ(batched->Brightness(b), direct->Brightness(b)) << b;
}

} // namespace
