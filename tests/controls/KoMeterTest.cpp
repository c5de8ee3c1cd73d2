#include "DisplayTestSupport.h"
#include "StillTimer.h"

#include "audio/KoTimer.h"
#include "controls/KoMeter.h"
#include "platform/mm/MMTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace displaytest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

// The needle value the text's formula gives for a peak amplitude on the dB
// scale (bottom -50 dB) or the linear one.
std::int32_t DbValue(double amplitude, double sensitivity = -50) {
  return static_cast<std::int32_t>(
      std::nearbyint((20 * std::log10(amplitude / 32767) - sensitivity) * 32767 / -sensitivity));
}
std::int32_t LinearValue(double amplitude, double sensitivity = -50) {
  const double bottom = 32767 / std::pow(10.0, -sensitivity / 20);
  return static_cast<std::int32_t>(std::nearbyint((amplitude - bottom) * 32767 / (32767 - bottom)));
}

// The point on the screen of a needle at value, a few pixels inside its tip.
TPoint NeedleOnScreen(const TKoMeter* meter, std::int32_t value) {
  const TPoint p = meter->NeedlePoint(meter->NeedleRadius() - 4, value);
  return Point(meter->Left() + meter->DrawingRect().Left + p.X, meter->Top() + meter->DrawingRect().Top + p.Y);
}

// A meter of the default size on a shown form, taking 16-bit stereo.
struct TMeter {
  TMeter() : form(ShownForm(200, 120)) {
    meter = new TKoMeter(form.get());
    meter->SetParent(form.get());
    meter->SetBounds(10, 10, 170, 90);
    const WAVEFORMATEX format = pcmtest::Pcm(16, 2, 44100);
    meter->SetPWaveFormat(&format);
    meter->Repaint();
  }
  // A sine at a quarter of the rate: its samples are 0, A, 0, -A exactly.
  void Feed(double amplitude) {
    const pcmtest::TBytes frame = Sine16(meter->Samples(), 11025, 44100, amplitude, amplitude);
    meter->RefreshPCMData(frame.data());
  }
  TFormPtr form;
  TKoMeter* meter;
};

TEST(KoMeter, NeedleStandsWhereTheLevelPutsIt) {
  struct TCase {
    bool logAmp;
    double amplitude;
    std::int32_t value;
  };
  const TCase cases[] = {
      {true, 10362, DbValue(10362)},  // -10 dB
      {true, 1036, DbValue(1036)},    // -30 dB
      {true, 50, 0},                  // below the scale
      {false, 8000, LinearValue(8000)},
      {false, 80, 0},                 // below the linear floor
  };
  for (const TCase& c : cases) {
    TMeter m;
    m.meter->SetLogAmp(c.logAmp);
    m.meter->SetShowPeak(false);
    m.Feed(c.amplitude);
    EXPECT_EQ(m.meter->NeedleValue(), c.value) << c.amplitude;
    const QImage screen = Grab(m.form.get());
    EXPECT_TRUE(ColorNear(screen, NeedleOnScreen(m.meter, c.value), clWhite)) << c.amplitude;
    // The mirrored position stays dark.
    EXPECT_FALSE(ColorNear(screen, NeedleOnScreen(m.meter, 32767 - c.value), clWhite)) << c.amplitude;
  }
}

TEST(KoMeter, NeedleGeometryFollowsTheScaleAngle) {
  TMeter m;
  const TRect d = m.meter->DrawingRect();
  const std::int32_t r = d.Height() + 30 - 14;
  EXPECT_EQ(m.meter->Pivot(), Point(d.Width() / 2, d.Height() + 30));
  EXPECT_EQ(m.meter->NeedleRadius(), r);
  // 90 degrees: the arc runs from 135 to 45 degrees through the top.
  const std::int32_t leg = static_cast<std::int32_t>(std::nearbyint(r * std::cos(std::numbers::pi / 4)));
  EXPECT_EQ(m.meter->NeedlePoint(r, 0), Point(d.Width() / 2 - leg, d.Height() + 30 - leg));
  EXPECT_EQ(m.meter->NeedlePoint(r, 32767), Point(d.Width() / 2 + leg, d.Height() + 30 - leg));
  m.meter->SetScaleAngle(180);
  EXPECT_EQ(m.meter->NeedlePoint(r, 0), Point(d.Width() / 2 - r, d.Height() + 30));
  m.meter->SetScaleAngle(200);
  EXPECT_EQ(m.meter->ScaleAngle(), 180);
  m.meter->SetScaleAngle(10);
  EXPECT_EQ(m.meter->ScaleAngle(), 45);
}

TEST(KoMeter, PeakNeedleFallsFiveHundredEveryPeakSpeedTicksDownToTheNeedle) {
  TStillTimer still;
  ASSERT_FALSE(KoTimer::TimerRunning()) << "another display still holds the timer service";
  TMeter m;
  m.meter->SetPeakDelay(0);
  m.meter->SetPeakSpeed(2);
  m.Feed(10362);
  const std::int32_t top = m.meter->PeakValue();
  ASSERT_EQ(top, DbValue(10362));
  m.Feed(1036);
  const std::int32_t needle = m.meter->NeedleValue();
  ASSERT_EQ(needle, DbValue(1036));
  EXPECT_EQ(m.meter->PeakValue(), top) << "a lower frame leaves the peak";

  // The hold (PeakDelay * 2 + 1 = 1 tick) ends at the first tick; then every second tick.
  std::vector<std::int32_t> seen;
  for (int tick = 1; tick <= 60; ++tick) {
    m.meter->PeakFall();
    seen.push_back(m.meter->PeakValue());
  }
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const std::int32_t steps = static_cast<std::int32_t>(i / 2) + 1;
    EXPECT_EQ(seen[i], std::max(top - 500 * steps, needle)) << "tick " << i + 1;
  }
  // The peak needle is drawn where it fell to.
  m.Feed(30000);
  const std::int32_t high = m.meter->PeakValue();
  ASSERT_EQ(high, DbValue(30000));
  m.Feed(1036);
  for (int tick = 1; tick <= 7; ++tick) m.meter->PeakFall();
  m.Feed(1036);
  const std::int32_t peak = m.meter->PeakValue();
  EXPECT_EQ(peak, high - 4 * 500);
  EXPECT_TRUE(ColorNear(Grab(m.form.get()), NeedleOnScreen(m.meter, peak), clRed));

  // PeakSpeed 0: once the hold ends the peak needle joins the needle.
  m.meter->SetPeakSpeed(0);
  m.Feed(30000);
  m.Feed(1036);
  m.meter->PeakFall();
  EXPECT_EQ(m.meter->PeakValue(), m.meter->NeedleValue());
}

// The shared timer runs only while the peak needle stands above the needle,
// with something left to lower.
TEST(KoMeter, PeakTimerRunsOnlyWhileThePeakIsAboveTheNeedle) {
  TMeter m;
  m.meter->SetPeakDelay(0);
  m.Feed(10362);
  ASSERT_EQ(m.meter->PeakValue(), m.meter->NeedleValue());
  EXPECT_TRUE(testsupport::PumpUntil([] { return !KoTimer::TimerRunning(); })) << "the peak stands on the needle";
  m.Feed(1036);
  ASSERT_GT(m.meter->PeakValue(), m.meter->NeedleValue());
  EXPECT_TRUE(KoTimer::TimerRunning());
  EXPECT_TRUE(testsupport::PumpUntil([&] {
    return m.meter->PeakValue() == m.meter->NeedleValue() && !KoTimer::TimerRunning();
  }));
}

TEST(KoMeter, OverflowsAndSettingRules) {
  TMeter m;
  int gain = 0, pcm = 0;
  m.meter->OnGainOverflow = [&](TObject*) { ++gain; };
  m.meter->OnPcmOverflow = [&](TObject*) { ++pcm; };
  m.Feed(32767);
  EXPECT_EQ(m.meter->NeedleValue(), 32767);
  EXPECT_EQ(gain, 1);
  EXPECT_EQ(pcm, 1);
  m.Feed(10362);
  EXPECT_EQ(gain, 1);
  EXPECT_EQ(m.meter->Value(), 32) << "percent of the amplitude, read back on the dB scale";

  for (std::int32_t ignored : {33, -9}) {
    m.meter->SetGain(ignored);
    EXPECT_EQ(m.meter->Gain(), 0) << ignored;
  }
  m.meter->SetGain(8);
  m.Feed(10362 / 2);
  EXPECT_EQ(m.meter->NeedleValue(), DbValue(10362 / 2 * 2)) << "Gain 8 doubles the amplitude";
  m.meter->SetSamples(0);
  EXPECT_EQ(m.meter->FrameBytes(), 4);
  m.meter->SetSensitivy(-100);
  EXPECT_EQ(m.meter->Sensitivy(), -90);
  m.meter->SetPeakDelay(60);
  EXPECT_EQ(m.meter->PeakDelay(), 50);
  ExpectRefusesNonPcm<EKoMeterError>(*m.meter);
  const WAVEFORMATEX mono8 = pcmtest::Pcm(8, 1, 8000);
  m.meter->SetPWaveFormat(&mono8);
  EXPECT_EQ(m.meter->FrameBytes(), 1);
}

// Pixels of the scale colours in the band above the arc (labels only) and
// in the whole dial (ticks and labels).
struct TScaleInk {
  std::int32_t Labels = 0;
  std::int32_t All = 0;
};
TScaleInk ScaleInk(TMeter& m) {
  m.meter->Repaint();
  const QImage screen = Grab(m.form.get());
  const TRect d = m.meter->DrawingRect();
  TScaleInk ink;
  for (std::int32_t y = 0; y < d.Height(); ++y)
    for (std::int32_t x = 0; x < d.Width(); ++x) {
      const TColor c = ScreenColor(screen, m.meter->Left() + d.Left + x, m.meter->Top() + d.Top + y);
      if (c != clGreen && c != clYellow && c != clRed) continue;
      ++ink.All;
      if (y < m.meter->TopSpace()) ++ink.Labels;
    }
  return ink;
}

TEST(KoMeter, TicksAndLabelsFollowTheirCounts) {
  TMeter m;
  m.meter->SetShowPeak(false);
  const TScaleInk normal = ScaleInk(m);
  EXPECT_GT(normal.Labels, 20);
  EXPECT_GT(normal.All, normal.Labels + 100);
  SaveScreenshot(m.form.get(), "meter-scale");

  // A label count of 0 (or below) draws no labels and paints without fault.
  for (std::int32_t every : {0, -3}) {
    m.meter->SetScaleTicksTextEvery(every);
    const TScaleInk ink = ScaleInk(m);
    EXPECT_EQ(ink.Labels, 0) << every;
    EXPECT_GT(ink.All, 100) << every;
  }
  m.meter->SetScaleTicksTextEvery(8);
  m.meter->SetScaleTicks(1);
  EXPECT_EQ(ScaleInk(m).All, 0) << "one tick is no scale";
  m.meter->SetScaleTicks(41);
  m.meter->SetDrawScale(false);
  EXPECT_EQ(ScaleInk(m).All, 0);
  m.meter->SetDrawScale(true);
  // Enlarging every tick makes the scale heavier; short ticks from the outer arc the same weight.
  m.meter->SetScaleTicksEnlargeEvery(0);
  const std::int32_t allLong = ScaleInk(m).All;
  EXPECT_GT(allLong, normal.All);
  m.meter->SetScaleTicksEnlargeEvery(4);
  m.meter->SetScaleOrigin(soOuter);
  EXPECT_NEAR(ScaleInk(m).All, normal.All, normal.All / 20);
}

TEST(KoMeter, PlayedSineMovesTheNeedleThroughTheConnector) {
  // Right channel 10 dB below full scale, left 30 dB.
  const std::string layout = PlayerLayout(
      "    Meter1 = Meter1\n",
      "  object Meter1: TKoMeter\n    Left = 10\n    Top = 10\n    Width = 170\n    Height = 90\n"
      "    Channel = chRight\n    Mode = mStereo\n    BitLength = b16Bit\n    PeakDelay = 0\n    PeakSpeed = 2\n"
      "    Caption = 'dB R'\n  end\n");
  TPlayedForm played(layout, 11025, 1036, 10362, 200, 120);
  auto* meter = played.Find<TKoMeter>("Meter1");
  ASSERT_NE(meter, nullptr);
  EXPECT_EQ(played.Find<TKoConnector>("KoConnector1")->Slot(TKoConnector::slMeter1), meter);
  ASSERT_TRUE(played.PlayUntil(1000));
  PumpFor(std::chrono::milliseconds(60));
  EXPECT_EQ(meter->NeedleValue(), DbValue(10362));
  const QImage screen = played.Screenshot("meter-midplay");
  EXPECT_TRUE(ColorNear(screen, NeedleOnScreen(meter, DbValue(10362)), clWhite));

  // Paused, the connector feeds silence: the needle drops and the peak needle
  // falls after it, 500 at a time.
  const std::int32_t top = meter->PeakValue();
  played.Player()->Pause();
  std::vector<std::int32_t> falls{top};
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (meter->PeakValue() != falls.back()) falls.push_back(meter->PeakValue());
        return meter->PeakValue() == 0;
      },
      std::chrono::milliseconds(5000)));
  EXPECT_EQ(meter->NeedleValue(), 0);
  ASSERT_GE(falls.size(), 3u);
  for (std::size_t i = 1; i + 1 < falls.size(); ++i)
    EXPECT_EQ((falls[i - 1] - falls[i]) % 500, 0) << falls[i - 1] << " to " << falls[i];
  played.Screenshot("meter-paused");
  played.Stop();
}

} // namespace
