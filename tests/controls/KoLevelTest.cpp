/*
 * Tests the level-meter bar. Each frame of 16-bit PCM passed to RefreshPCMData becomes a count of
 * lit spots (SpotValue), which is painted into the bar's DIB and then copied to the screen. A peak
 * marker holds and then falls on PeakFall ticks, which the shared timer delivers. TBar builds the
 * application's bar once and repaints it, so the frames in every test start from a painted DIB.
 * The tests cover spot layout, the log and linear scales, channel choice and DC offsets, decay
 * modes, drawing directions, setting limits, hidden parents, the timer and streaming.
 */
#include "DisplayTestSupport.h"
#include "StillTimer.h"

#include "controls/KoLevel.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/rtl/Layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace displaytest;

namespace {

// The application's bar: 113 x 10, 16-bit stereo, one channel, two peak spots.
struct TBar {
  // Each call builds a new shown form and a bar owned by it, at 24 bits per pixel on the right
  // channel by default.
  explicit TBar(std::int32_t bits = 24, TKoChannel channel = chRight) : form(ShownForm()) {
    bar = new TKoLevel(form.get());
    bar->SetParent(form.get());
    bar->SetBounds(10, 10, 113, 10);
    bar->SetBitsPerPixel(bits);
    const WAVEFORMATEX format = pcmtest::Pcm(16, 2, 44100);
    bar->SetPWaveFormat(&format);
    bar->SetChannel(channel);
    bar->SetNumPeaks(2);
    bar->SetDecay(3);
    // Painted once, so the dark bar is in the DIB before any frame.
    bar->Repaint();
  }
  // Lit spots counted on the DIB's middle row: pixels in a bar colour at the
  // start of each spot.
  std::int32_t LitSpots() const {
    // Every spot is sampled once, at its first column on the middle row; k runs 1-based, so spot k
    // starts at (k - 1) times the spot pitch.
    TKoDIBCanvas* dib = bar->DIBCanvas();
    std::int32_t lit = 0;
    for (std::int32_t k = 1; k <= bar->Spots(); ++k) {
      const std::int32_t x = (k - 1) * (bar->SpotWidth() + bar->SpotSpace());
      const std::uint32_t p = dibtest::RawPixel(*dib, x, bar->BarRect().Height() / 2);
      // Both bar colours count, so peak-marker spots are included in the total.
      if (p == dib->ColorToPixel(clAqua) || p == dib->ColorToPixel(clRed)) ++lit;
    }
    return lit;
  }
  void Feed(double amplitude) {
    // A sine at a quarter of the rate: its samples are 0, A, 0, -A exactly.
    const pcmtest::TBytes frame = Sine16(bar->Samples(), 11025, 44100, amplitude / 2, amplitude);
    bar->RefreshPCMData(frame.data());
  }
  TFormPtr form;
  TKoLevel* bar;
};

TEST(KoLevel, ApplicationBarLaysOutItsSpotsInsideTheBevel) {
  TBar b;
  // BarRect is the control less a one-pixel bevel on each side: 113 x 10 becomes 1..112 by 1..9,
  // which is 111 columns wide.
  EXPECT_EQ(b.bar->BarRect(), Rect(1, 1, 112, 9));
  EXPECT_EQ(b.bar->Spots(), 56); // (111 + 1) div 2
  // 2 channels times 2 bytes times the bar's 50 samples per frame.
  EXPECT_EQ(b.bar->FrameBytes(), 2 * 2 * 50);
}

TEST(KoLevel, SpotsForSineAmplitudesAtBothDepths) {
  // The expected ranges fit a 35 dB scale mapped evenly onto 56 spots: -17.5 dB gives 56 x 17.5 /
  // 35 = 28, and -6 dB gives 56 x 29 / 35 = 46.4.
  const double bottom = 32767.0 * std::pow(10.0, -35.0 / 20.0);
  struct TCase {
    const char* what;
    double amplitude;
    std::int32_t low, high; // of 56 spots
  };
  const TCase cases[] = {
      {"full scale", 32767, 56, 56},
      {"-17.5 dB", 32767 * std::pow(10.0, -17.5 / 20.0), 27, 29},
      {"-6 dB", 32767 * std::pow(10.0, -6.0 / 20.0), 46, 47},
      {"just below the floor", bottom - 2, 0, 0},
      {"silence", 0, 0, 0},
  };
  // Both pixel depths are expected to give the same counts, because the spot value comes from the
  // samples, not from the drawing.
  for (std::int32_t bits : {8, 24}) {
    for (const TCase& c : cases) {
      TBar b(bits);
      b.Feed(c.amplitude);
      EXPECT_GE(b.bar->SpotValue(), c.low) << c.what << " at " << bits;
      EXPECT_LE(b.bar->SpotValue(), c.high) << c.what << " at " << bits;
      // The peak marker's two spots light above the value.
      const std::int32_t marker = b.bar->SpotValue() > 0 && b.bar->PeakSpot() > b.bar->SpotValue() ? 2 : 0;
      EXPECT_EQ(b.LitSpots(), b.bar->SpotValue() + marker) << c.what << " at " << bits;
    }
  }
}

TEST(KoLevel, ChannelsAndDCOffsets) {
  // Left carries 16000, right 32000 (the same sine); chBoth averages them.
  for (auto [channel, expected] : {std::pair{chRight, 32000}, std::pair{chLeft, 16000}, std::pair{chBoth, 24000}}) {
    TBar b(24, channel);
    b.bar->SetLogAmp(false);
    b.bar->SetSensitivy(-90); // linear floor near 1: spots ~ amplitude
    const pcmtest::TBytes frame = Sine16(50, 11025, 44100, 16000, 32000);
    b.bar->RefreshPCMData(frame.data());
    EXPECT_NEAR(b.bar->SpotValue(), std::lround(expected * 56.0 / 32767), 1) << channel;
  }
  // A DC offset is taken off every sample; it reads back as written.
  TBar b(24, chLeft);
  b.bar->SetDCOffsetL(-10000);
  EXPECT_EQ(b.bar->DCOffsetL(), -10000);
  b.bar->SetLogAmp(false);
  b.bar->SetSensitivy(-90);
  const pcmtest::TBytes frame = Sine16(50, 11025, 44100, 16000, 0);
  b.bar->RefreshPCMData(frame.data());
  // With -10000 taken off, the left samples 0, 16000, 0, -16000 become 10000, 26000, 10000, -6000.
  // The largest is 26000, which gives 44 spots.
  EXPECT_NEAR(b.bar->SpotValue(), std::lround(26000 * 56.0 / 32767), 1);
}

TEST(KoLevel, PeakHoldsFortyOneTicksThenGoesOrFalls) {
  // The ticks are the test's own: a real one would step the fall too.
  TStillTimer still;
  TBar b;
  b.Feed(32767);
  // The silent frame drops the value, but the peak stays at the full 56.
  b.Feed(0);
  ASSERT_EQ(b.bar->PeakSpot(), 56);
  for (int tick = 1; tick <= 40; ++tick) b.bar->PeakFall();
  EXPECT_EQ(b.bar->PeakSpot(), 56) << "held for PeakDelay * 2 + 1 = 41 ticks";
  b.bar->PeakFall();
  EXPECT_EQ(b.bar->PeakSpot(), 0) << "PeakSpeed 0: gone at once";

  // A fresh full-scale frame raises the peak again and restarts its hold before the slower fall is
  // measured.
  b.bar->SetPeakSpeed(2);
  b.Feed(32767);
  for (int tick = 1; tick <= 41; ++tick) b.bar->PeakFall();
  EXPECT_EQ(b.bar->PeakSpot(), 55);
  b.bar->PeakFall();
  EXPECT_EQ(b.bar->PeakSpot(), 55);
  b.bar->PeakFall();
  EXPECT_EQ(b.bar->PeakSpot(), 54) << "one spot per PeakSpeed ticks";
  // The next frame draws the marker where it now is.
  b.Feed(0);
  b.Feed(0);
  // After silence the value is below the held peak, so the marker's two spots are lit on top of
  // the value.
  EXPECT_EQ(b.LitSpots(), b.bar->SpotValue() + 2);
}

TEST(KoLevel, DecaySettingsAndModes) {
  struct TSetting {
    std::int32_t decay;
    double factor;
    std::int32_t history;
  };
  // The decay number selects a factor and a history length. Numbers above 16 are expected to give
  // the same setting as 16.
  for (const TSetting& s : {TSetting{1, 0.01, 1}, TSetting{2, 0.1, 2}, TSetting{3, 0.316, 4},
                            TSetting{16, 0.99986, 30}, TSetting{40, 0.99986, 30}}) {
    TKoDecaySetting setting;
    setting.Set(s.decay);
    EXPECT_NEAR(setting.Factor, s.factor, 0.0006) << s.decay;
    EXPECT_EQ(setting.HistoryLength, s.history) << s.decay;
  }

  TKoDecaySetting two;
  two.Set(2);
  struct TMode {
    TKoDecayMode mode;
    std::vector<std::int32_t> expected; // for inputs 1000, 0, 0, 500
  };
  const std::vector<std::int32_t> inputs{1000, 0, 0, 500};
  // With setting 2 (factor 0.1, history 2): dmStepUp takes rises at once and multiplies falls by
  // 0.1. dmExponential gives prev x 0.1 + input x 0.9, so 9 x 0.1 + 500 x 0.9 = 450. dmUniform
  // averages the latest inputs, up to two: (0 + 500) / 2 = 250.
  for (const TMode& m : {TMode{dmNone, {1000, 0, 0, 500}}, TMode{dmStepUp, {1000, 100, 10, 500}},
                         TMode{dmExponential, {900, 90, 9, 450}}, TMode{dmUniform, {1000, 500, 0, 250}}}) {
    TKoDecayState state;
    std::vector<std::int32_t> out;
    for (std::int32_t v : inputs) out.push_back(state.Apply(m.mode, two, v));
    EXPECT_EQ(out, m.expected) << KoDecayModeNames[m.mode];
  }
}

TEST(KoLevel, VerticalReversedAndDottedDrawing) {
  TBar b;
  // The size is set before the kind, and the width is checked to stay 10 afterwards.
  b.bar->SetBounds(10, 10, 10, 113);
  b.bar->SetKind(lkVertical);
  EXPECT_EQ(b.bar->Width(), 10);
  b.bar->SetLogAmp(false);
  b.bar->SetSensitivy(-90);
  b.bar->SetNumPeaks(0);
  b.bar->SetSpotWidth(2);
  b.bar->SetSpotSpace(1);
  // 111 rows: 37 spots of 2 rows, 3 apart; margin (111 - 110) div 2 = 0.
  ASSERT_EQ(b.bar->Spots(), 37);
  // On the linear scale, 3/37 of full scale lights exactly 3 of the 37 spots.
  b.Feed(32767 * 3.0 / 37);
  ASSERT_EQ(b.bar->SpotValue(), 3);
  TKoDIBCanvas* dib = b.bar->DIBCanvas();
  const std::uint32_t lit = dib->ColorToPixel(clAqua);
  const auto column = [&] {
    std::string s;
    // Column 4 lies inside the 1..9 bar area. '#' marks pixels in the lit colour, from the top row
    // down.
    for (std::int32_t y = 0; y < dib->Height(); ++y) s += dibtest::RawPixel(*dib, 4, y) == lit ? '#' : '.';
    return s;
  };
  // The lit spots sit at the bottom end of the column, each two rows lit and one row dark.
  EXPECT_EQ(column().substr(dib->Height() - 9), ".##.##.##") << "normal: from the bottom";
  b.bar->SetDirection(dirReversed);
  b.Feed(0);
  b.Feed(32767 * 3.0 / 37);
  EXPECT_EQ(column().substr(0, 9), "##.##.##.") << "reversed: from the top";

  // Dotted mode keeps the same spot positions, lighting alternate rows within them.
  b.bar->SetActiveDoted(true);
  b.Feed(0);
  b.Feed(32767 * 3.0 / 37);
  const std::string dotted = column().substr(0, 9);
  EXPECT_EQ(dotted, "#..#..#..") << "dotted spots light every other pixel";
}

TEST(KoLevel, SettingRulesAndErrors) {
  TBar b;
  // After both calls Gain reads 0.
  b.bar->SetGain(33);
  b.bar->SetGain(-9);
  EXPECT_EQ(b.bar->Gain(), 0);
  // Samples is kept at one or more, and SpotWidth at most a third of the 111-pixel bar, which is
  // 37.
  b.bar->SetSamples(0);
  EXPECT_EQ(b.bar->Samples(), 1);
  b.bar->SetSpotWidth(100);
  EXPECT_EQ(b.bar->SpotWidth(), 111 / 3);

  // A 24-bit format, three channels, or a non-PCM tag each throw. The format already set, 16-bit
  // stereo, is expected to stay in place.
  for (const WAVEFORMATEX& bad : {pcmtest::Pcm(24, 2, 44100), pcmtest::Pcm(16, 3, 44100),
                                  pcmtest::WithTag(pcmtest::Pcm(16, 2, 44100), 2)}) {
    try {
      b.bar->SetPWaveFormat(&bad);
      ADD_FAILURE() << pcmtest::Describe(bad);
    } catch (const EKoLevelError& e) {
      EXPECT_STREQ(e.what(), "Invalid WaveFormat");
    }
    EXPECT_EQ(b.bar->BitLength(), b16Bit);
    EXPECT_EQ(b.bar->Mode(), mStereo);
  }
  // 16 bits per pixel is refused, and the depth stays at 24.
  EXPECT_THROW(b.bar->SetBitsPerPixel(16), EKoDIBError);
  EXPECT_EQ(b.bar->BitsPerPixel(), 24);
}

TEST(KoLevel, ValueReadsBackOnBothScales) {
  TBar b;
  // Value is on a 0..100 scale: 100 lights all 56 spots and reads back as 100. On the linear
  // scale, 50 reads back within 2 because of spot rounding.
  b.bar->SetValue(100);
  EXPECT_EQ(b.bar->SpotValue(), 56);
  EXPECT_EQ(b.bar->Value(), 100);
  b.bar->SetValue(0);
  b.bar->SetLogAmp(false);
  b.bar->SetValue(50);
  EXPECT_NEAR(b.bar->Value(), 50, 2);
  b.bar->SetLogAmp(true);
  b.bar->SetGain(-8);
  EXPECT_EQ(b.bar->Value(), 0) << "no amplitude lights a spot with Gain -8";
}

// OnDrawBar counts drawing passes. A silent frame on an unlit bar is expected to cause none, while
// a loud frame causes exactly one.
TEST(KoLevel, SilentFrameOnAnEmptyBarDrawsNothing) {
  TBar b;
  std::int32_t draws = 0;
  b.bar->OnDrawBar = [&](TObject*, TKoDIBCanvas*, const TRect&, std::int32_t, std::int32_t) { ++draws; };
  b.Feed(0);
  EXPECT_EQ(draws, 0);
  b.Feed(32767);
  EXPECT_EQ(draws, 1);
}

// While its parent panel is hidden, a frame neither changes Value nor draws. After the panel is
// shown, the same frame gives 100.
TEST(KoLevel, ABarInAHiddenPanelTakesNoFramesUntilItShows) {
  TBar b;
  auto* panel = new TPanel(b.form.get());
  panel->SetParent(b.form.get());
  panel->SetBounds(0, 0, 200, 40);
  b.bar->SetParent(panel);
  std::int32_t draws = 0;
  b.bar->OnDrawBar = [&](TObject*, TKoDIBCanvas*, const TRect&, std::int32_t, std::int32_t) { ++draws; };
  panel->Hide();
  b.Feed(32767);
  EXPECT_EQ(b.bar->Value(), 0) << "computed while its panel was hidden";
  EXPECT_EQ(draws, 0);
  panel->Show();
  b.Feed(32767);
  EXPECT_EQ(b.bar->Value(), 100);
  EXPECT_GE(draws, 1);
}

TEST(KoLevel, TheScreenShowsTheLatestFrameOfTheDIB) {
  // Frames come faster than screen updates: whichever came last is shown.
  const double sequences[][3] = {{32767, 3000, 20000}, {2000, 32767, 0}, {0, 0, 32767}};
  for (std::int32_t bits : {8, 24}) {
    TBar b(bits);
    for (const auto& amplitudes : sequences) {
      for (double a : amplitudes) b.Feed(a);
      EXPECT_EQ(ScreenPixelsUnlikeDIB(b.bar, b.bar->DIBCanvas(), b.bar->BarRect()), 0)
          << amplitudes[2] << " last at " << bits;
      // Shown again with no frame in between: still the same picture.
      testsupport::PumpFor(std::chrono::milliseconds(30));
      // The 30 ms pump lets pending repaints run, which must not bring back an older frame.
      EXPECT_EQ(ScreenPixelsUnlikeDIB(b.bar, b.bar->DIBCanvas(), b.bar->BarRect()), 0);
    }
  }
}

TEST(KoLevel, PeakFallsOnTheSharedTimer) {
  TBar b;
  // With no hold delay, the shared timer alone is expected to bring the peak down to 0.
  b.bar->SetPeakDelay(0);
  b.Feed(32767);
  ASSERT_GT(b.bar->PeakSpot(), 0);
  EXPECT_TRUE(testsupport::PumpUntil([&] { return b.bar->PeakSpot() == 0; }));
}

// An idle bar does not keep the shared timer waking the process: it runs
// from a raised peak until the peak is down.
TEST(KoLevel, PeakTimerRunsOnlyWhileAPeakIsUp) {
  TBar b;
  b.bar->SetPeakDelay(0);
  EXPECT_TRUE(testsupport::PumpUntil([] { return !KoTimer::TimerRunning(); })) << "no peak up";
  // Two rounds check that the timer starts again after it has stopped once.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    b.Feed(32767);
    ASSERT_GT(b.bar->PeakSpot(), 0);
    EXPECT_TRUE(KoTimer::TimerRunning());
    EXPECT_TRUE(testsupport::PumpUntil([&] { return b.bar->PeakSpot() == 0 && !KoTimer::TimerRunning(); }));
  }
}

TEST(KoLevel, LayoutReadsAndWritesTheApplicationSettings) {
  auto form = ShownForm();
  // The bar is read as it is configured in the application's layout: 16-bit stereo, right channel,
  // two peaks, decay 3.
  ReadComponentResource(form.get(),
                        "object TForm\n"
                        "  object Level1: TKoLevel\n    Width = 113\n    Height = 10\n"
                        "    BitLength = b16Bit\n    Mode = mStereo\n    Channel = chRight\n"
                        "    NumPeaks = 2\n    Decay = 3\n  end\n"
                        "end\n");
  auto* level = dynamic_cast<TKoLevel*>(form->FindComponent("Level1"));
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->Channel(), chRight);
  EXPECT_EQ(level->Decay(), 3);
  const std::string written = WriteComponentResource(form.get());
  EXPECT_NE(written.find("Channel = chRight"), std::string::npos) << written;
  EXPECT_NE(written.find("NumPeaks = 2"), std::string::npos);
  // Value is expected to be left out of the written layout.
  EXPECT_EQ(written.find("Value ="), std::string::npos);
}

} // namespace
