/*
 * Drives a spectrum display control through settings, PCM frames and mouse events, and checks its
 * stored values, computed magnitudes, peaks and drawn pixels. TShownSpectrum places one control on
 * a shown form and can apply a fixed set of application settings. It builds single frames of a
 * sine that falls exactly on one FFT bin, feeds them in, and finds the topmost drawn row in the
 * control's DIB. Each test builds its own fixture, so only the shared peak timer watched by the
 * last test outlives a test.
 */
#include "DisplayTestSupport.h"

#include "controls/KoSpectr.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Mouse.h"
#include "platform/gui/QtGraphics.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace displaytest;

namespace {

struct TShownSpectrum {
  // The control sits at (10, 10) on the form. The tests pick the pixel depth of its DIB, 8 or 24
  // bits, and the default 194 by 89 size gives a drawing rect 192 columns wide.
  TShownSpectrum(std::int32_t bits = 24, std::int32_t width = 194, std::int32_t height = 89) : form(ShownForm()) {
    spectrum = new TKoSpectrum(form.get());
    spectrum->SetParent(form.get());
    spectrum->SetBounds(10, 10, width, height);
    spectrum->SetBitsPerPixel(bits);
  }
  // The application's settings.
  void ApplicationSettings() {
    // The format set below replaces this 8000 Hz rate, since SetPWaveFormat also sets SampleRate
    // (see SettingRules). Frames built after this call are therefore 16-bit stereo at 44100 Hz.
    spectrum->SetColor(static_cast<TColor>(2368548));
    spectrum->SetDrawGrid(true);
    spectrum->SetSpotSpace(0);
    spectrum->SetBarColor(0, clLime);
    spectrum->SetBarColor(1, clYellow);
    for (std::int32_t z = 0; z < 3; ++z) spectrum->SetInactiveColor(z, clBlack);
    spectrum->SetMode(mStereo);
    spectrum->SetSampleRate(8000);
    // What the connector hands it from the player.
    const WAVEFORMATEX format = pcmtest::Pcm(16, 2, 44100);
    spectrum->SetPWaveFormat(&format);
    spectrum->SetFFTLength(64);
    spectrum->SetLogAmp(true);
    spectrum->SetKind(skLines);
    spectrum->SetDecayMode(dmUniform);
    spectrum->SetDecay(2);
    spectrum->SetPeakDelay(30);
    spectrum->SetPeakSpeed(1);
  }
  // One frame of a sine exactly on bin k (16-bit, the current mode).
  pcmtest::TBytes SineOnBin(std::int32_t k, double amplitude) const {
    // A frequency of k * rate / N puts exactly k whole cycles in the N-sample frame, so the tone
    // sits on bin k rather than between two bins. For example, at 8000 Hz with N = 128 and k = 20
    // the sine is 1250 Hz.
    const double rate = spectrum->SampleRate();
    return Sine16(spectrum->FFTLength(), k * rate / spectrum->FFTLength(), rate, amplitude, amplitude,
                  spectrum->Mode() == mStereo);
  }
  // The tests only feed frames built for the current format and FFT length, so the buffer holds
  // FrameBytes() bytes.
  void Feed(const pcmtest::TBytes& frame) { spectrum->RefreshPCMData(frame.data()); }
  // The topmost row holding anything but the background in the drawing,
  // and the columns where it lies.
  std::pair<std::int32_t, std::set<std::int32_t>> TopInk() const {
    // Raw pixel values in the DIB's own format are compared, so the background goes through
    // ColorToPixel rather than being compared as a TColor; this keeps the scan valid at both 8 and
    // 24 bits.
    TKoDIBCanvas* dib = spectrum->DIBCanvas();
    const std::uint32_t background = dib->ColorToPixel(spectrum->Color());
    for (std::int32_t y = 0; y < dib->Height(); ++y) {
      std::set<std::int32_t> columns;
      for (std::int32_t x = 0; x < dib->Width(); ++x)
        if (dibtest::RawPixel(*dib, x, y) != background && dibtest::RawPixel(*dib, x, y) != dib->ColorToPixel(clTeal) &&
            dibtest::RawPixel(*dib, x, y) != dib->ColorToPixel(clMaroon))
          columns.insert(x);
      // Rows are scanned top down, so the first row with ink is the highest point drawn, and the
      // set gives the columns it covers.
      if (!columns.empty()) return {y, columns};
    }
    // A row of -1 with an empty set means nothing but the excluded colours was drawn; the peak
    // tests expect this once the markers are down.
    return {-1, {}};
  }
  TFormPtr form;
  TKoSpectrum* spectrum;
};

// FFT lengths off the allowed set are adjusted: 100 is stored as 64, 5000 as 4096 and 7 as 8,
// while 4096 stays as it is. With the default format the frame size in bytes equals the length.
TEST(KoSpectrum, SettingRules) {
  TShownSpectrum s;
  for (auto [asked, stored] : {std::pair{100, 64}, std::pair{5000, 4096}, std::pair{7, 8}, std::pair{4096, 4096}}) {
    s.spectrum->SetFFTLength(asked);
    EXPECT_EQ(s.spectrum->FFTLength(), stored) << asked;
    EXPECT_EQ(s.spectrum->FrameBytes(), stored) << "8-bit mono frames";
  }
  // With no decay set, the factor is 0.01 and one frame of history is kept. Decay 3 gives about
  // 0.316 and four frames of history.
  EXPECT_FLOAT_EQ(s.spectrum->DecayFactor(), 0.01f);
  EXPECT_EQ(s.spectrum->DecayHistoryLength(), 1);
  s.spectrum->SetDecay(3);
  EXPECT_NEAR(s.spectrum->DecayFactor(), 0.316, 0.001);
  EXPECT_EQ(s.spectrum->DecayHistoryLength(), 4);
  // Both -1 and 6 are refused, which leaves Space at 1.
  for (std::int32_t ignored : {-1, 6}) s.spectrum->SetSpace(ignored);
  EXPECT_EQ(s.spectrum->Space(), 1);
  // Scales that are too large are clamped: 7 becomes 4 and 1000 becomes 500.
  s.spectrum->SetFrequencyScale(7);
  EXPECT_EQ(s.spectrum->FrequencyScale(), 4);
  s.spectrum->SetVerticalScale(1000);
  EXPECT_EQ(s.spectrum->VerticalScale(), 500);

  // Both a 24-bit format and a 16-bit format with another tag must throw with this message;
  // reaching ADD_FAILURE means the setter accepted the format.
  for (const WAVEFORMATEX& bad : {pcmtest::Pcm(24, 1, 8000), pcmtest::WithTag(pcmtest::Pcm(16, 2, 8000), 0x11)}) {
    try {
      s.spectrum->SetPWaveFormat(&bad);
      ADD_FAILURE() << pcmtest::Describe(bad);
    } catch (const EKoSpectrumError& e) {
      EXPECT_STREQ(e.what(), "Invalid WaveFormat");
    }
  }
  const WAVEFORMATEX good = pcmtest::Pcm(16, 2, 22050);
  s.spectrum->SetPWaveFormat(&good);
  EXPECT_EQ(s.spectrum->SampleRate(), 22050);
  // 16-bit stereo takes 4 bytes per sample, so a frame of FFTLength samples is 4 * FFTLength
  // bytes.
  EXPECT_EQ(s.spectrum->FrameBytes(), 4 * s.spectrum->FFTLength());
}

TEST(KoSpectrum, RepeatedColumnsAreNotDrawn) {
  TShownSpectrum s;
  // On the linear scale each of the 32 bins spans 6 of the 192 columns. FirstBin gives a bin only
  // at the first column of each span, so exactly 32 columns draw, and BarValues holds one value
  // per bin.
  s.spectrum->SetFFTLength(64); // 32 bins over 192 columns
  std::int32_t drawn = 0;
  for (std::int32_t x = 0; x < s.spectrum->DrawingRect().Width(); ++x)
    if (s.spectrum->FirstBin(x) >= 0) ++drawn;
  EXPECT_EQ(drawn, 32);
  EXPECT_EQ(s.spectrum->BarValues().size(), 32u);
}

TEST(KoSpectrum, SineOnABinGivesTheTallestBarAtItsColumn) {
  // Every drawing kind, at both pixel depths and on both frequency scales, must put its tallest
  // ink on the column of bin 20.
  const TKoSpectrumKind kinds[] = {skDots, skLines, skVLines, skBars, skPeaks};
  for (std::int32_t bits : {8, 24})
    for (bool logFreq : {false, true})
      for (TKoSpectrumKind kind : kinds) {
        TShownSpectrum s(bits);
        const WAVEFORMATEX format = pcmtest::Pcm(16, 1, 8000);
        s.spectrum->SetPWaveFormat(&format);
        s.spectrum->SetFFTLength(128);
        s.spectrum->SetLogFreq(logFreq);
        s.spectrum->SetKind(kind);
        // With no peak markers, nothing but the bars themselves can be the highest ink.
        s.spectrum->SetNumPeaks(0);
        const std::int32_t k = 20;
        s.Feed(s.SineOnBin(k, 20000));
        const std::string what = std::string(KoSpectrumKindNames[kind]) + (logFreq ? " log" : " linear") + " " +
                                 std::to_string(bits);
        EXPECT_EQ(s.spectrum->PeakBin(), k) << what;
        // FirstBin of the peak column must give bin 20 back, which checks the column-to-bin
        // mapping on the log scale as well.
        const std::int32_t column = s.spectrum->PeakColumn();
        EXPECT_EQ(s.spectrum->FirstBin(column), k) << what;
        const auto [top, columns] = s.TopInk();
        ASSERT_GE(top, 0) << what;
        // The highest ink lies on the strongest bar (lines reach it through
        // their slopes, so allow the neighbouring columns there).
        const std::int32_t slack = kind == skLines ? 8 : 1;
        EXPECT_LE(*columns.begin(), column + slack) << what;
        EXPECT_GE(*columns.rbegin(), column - slack) << what;
      }
}

// In uniform mode, decay 2 averages the last two frames. A loud frame shows m, a silent frame
// after it shows m / 2 (integer division, so 101 would show 50), and a second silent frame pushes
// the loud one out of the history, giving 0.
TEST(KoSpectrum, UniformDecayOfTwoShowsTheMeanOfTwoFrames) {
  TShownSpectrum s;
  const WAVEFORMATEX format = pcmtest::Pcm(16, 1, 8000);
  s.spectrum->SetPWaveFormat(&format);
  s.spectrum->SetFFTLength(64);
  s.spectrum->SetDecayMode(dmUniform);
  s.spectrum->SetDecay(2);
  const std::int32_t k = 8;
  s.Feed(s.SineOnBin(k, 16000));
  const std::int32_t first = s.spectrum->Magnitude(k);
  ASSERT_GT(first, 0);
  s.Feed(s.SineOnBin(k, 0));
  EXPECT_EQ(s.spectrum->Magnitude(k), first / 2);
  s.Feed(s.SineOnBin(k, 0));
  EXPECT_EQ(s.spectrum->Magnitude(k), 0);
}

TEST(KoSpectrum, ASpectrumInAHiddenPanelComputesNothingUntilItShows) {
  // As the main window's visual panel holds it while the clock shows.
  TShownSpectrum s;
  s.ApplicationSettings();
  auto* panel = new TPanel(s.form.get());
  panel->SetParent(s.form.get());
  panel->SetBounds(0, 0, 300, 120);
  // The spectrum moves into the panel before the panel hides, so it becomes invisible through its
  // parent while its own visibility is left alone.
  s.spectrum->SetParent(panel);
  panel->Hide();
  const std::int32_t k = 8;
  // A frame fed while hidden leaves both the magnitudes and the peak at zero; the same frame fed
  // after Show is analysed and drawn.
  s.Feed(s.SineOnBin(k, 16000));
  EXPECT_EQ(s.spectrum->Magnitude(k), 0);
  EXPECT_EQ(s.spectrum->PeakValue(), 0);
  panel->Show();
  s.Feed(s.SineOnBin(k, 16000));
  EXPECT_GT(s.spectrum->Magnitude(k), 0);
  EXPECT_EQ(s.spectrum->PeakBin(), k);
  EXPECT_GE(s.TopInk().first, 0) << "drawn once it shows";
}

TEST(KoSpectrum, SilenceWithTheApplicationSettingsDrawsNothing) {
  for (std::int32_t bits : {8, 24}) {
    TShownSpectrum s(bits);
    s.ApplicationSettings();
    // The silent frame is sized from FrameBytes, so it matches the 16-bit stereo format the
    // application settings install.
    const pcmtest::TBytes silence(static_cast<std::size_t>(s.spectrum->FrameBytes()), 0);
    for (int i = 0; i < 3; ++i) s.Feed(silence);
    for (std::int32_t v : s.spectrum->BarValues()) EXPECT_EQ(v, 0) << bits;
    // A tone then shows, and silence takes it down again.
    s.Feed(s.SineOnBin(10, 30000));
    EXPECT_GT(s.spectrum->PeakValue(), 0);
    // The two-frame uniform decay has let the tone fall out of the history after three silent
    // frames, so the peak must be back at 0.
    for (int i = 0; i < 3; ++i) s.Feed(silence);
    EXPECT_EQ(s.spectrum->PeakValue(), 0);
  }
}

TEST(KoSpectrum, FullScaleBinReachesNearTheTopOnTheDbScaleWithoutDecay) {
  TShownSpectrum s;
  const WAVEFORMATEX format = pcmtest::Pcm(16, 1, 8000);
  s.spectrum->SetPWaveFormat(&format);
  s.spectrum->SetLogAmp(true);
  s.spectrum->SetWindow(fwRectangular);
  // With a rectangular window, a full-scale sine on bin 16 must land within the top tenth of the
  // drawing height, with one pixel of leeway above it.
  s.Feed(s.SineOnBin(16, 32767));
  const std::int32_t height = s.spectrum->DrawingRect().Height();
  EXPECT_GE(s.spectrum->PeakValue(), height * 9 / 10);
  EXPECT_LE(s.spectrum->PeakValue(), height + 1);
  // 20 dB lower is a third of the 60 dB axis lower.
  s.Feed(s.SineOnBin(16, 3277));
  // 3277 is about a tenth of 32767 in amplitude, which is the 20 dB step; the bar should stand
  // within 3 pixels of two thirds of the height.
  EXPECT_NEAR(s.spectrum->PeakValue(), s.spectrum->DrawingRect().Height() * 2 / 3, 3);
}

// The usual answer to an overflow is to lower the gain; the handler may
// touch the bars again, so it must run with no lock of the spectrum held.
TEST(KoSpectrum, GainOverflowHandlerMayChangeTheGainAndReadTheBars) {
  TShownSpectrum s;
  const WAVEFORMATEX format = pcmtest::Pcm(16, 1, 8000);
  s.spectrum->SetPWaveFormat(&format);
  s.spectrum->SetWindow(fwRectangular);
  s.spectrum->SetLogAmp(true);
  // The 3 dB gain on top of a full-scale sine drives the level past its range, so the handler must
  // fire. Inside the callback the handler drops the gain to none and reads the bars.
  s.spectrum->SetGain(sg3db);
  std::int32_t calls = 0;
  std::size_t bars = 0;
  s.spectrum->OnGainOverflow = [&](TObject*) {
    ++calls;
    s.spectrum->SetGain(sgNone);
    bars = s.spectrum->BarValues().size();
  };
  // FFTLength / 2 - 4 places the tone a few bins below the highest bin.
  s.Feed(s.SineOnBin(s.spectrum->FFTLength() / 2 - 4, 32767));
  EXPECT_GE(calls, 1);
  EXPECT_GT(bars, 0u);
  EXPECT_EQ(s.spectrum->Gain(), sgNone);
}

// The bar handler is called with no lock held: it may read the bars and
// change the peaks, as the gain overflow handler may.
TEST(KoSpectrum, DrawBarHandlerMayReadTheBarsAndChangeThePeaks) {
  TShownSpectrum s;
  const WAVEFORMATEX format = pcmtest::Pcm(16, 1, 8000);
  s.spectrum->SetPWaveFormat(&format);
  std::int32_t calls = 0;
  std::size_t bars = 0;
  s.spectrum->OnDrawBar = [&](TObject*, TKoDIBCanvas*, const TRect&, std::int32_t, std::int32_t) {
    ++calls;
    bars = s.spectrum->BarValues().size();
    s.spectrum->SetNumPeaks(2);
  };
  s.Feed(s.SineOnBin(8, 20000));
  // Repaint forces a draw so that OnDrawBar runs. The peak count set inside the handler must still
  // hold afterwards.
  s.spectrum->Repaint();
  EXPECT_GE(calls, 1);
  EXPECT_GT(bars, 0u);
  EXPECT_EQ(s.spectrum->NumPeaks(), 2);
}

TEST(KoSpectrum, LoudDcIsClampedNotWrapped) {
  TShownSpectrum s;
  const WAVEFORMATEX format = pcmtest::Pcm(16, 1, 8000);
  s.spectrum->SetPWaveFormat(&format);
  s.spectrum->SetWindow(fwRectangular);
  // 128 constant full-scale samples leave only the DC bin nonzero. Bin 0 must read the positive
  // value 32767 * 16, not a sum that has wrapped into a small or negative number.
  const pcmtest::TBytes dc = pcmtest::Samples(16, std::vector<int>(128, 32767));
  s.Feed(dc);
  EXPECT_EQ(s.spectrum->Magnitude(0), 32767 * 16);
}

TEST(KoSpectrum, NoDrawingHeightStillLaysOut) {
  TShownSpectrum s(24, 194, 30);
  // A 30-pixel-high control with the frequency band leaves no rows to draw in. Switching the
  // amplitude scale twice makes the layout run again, and the frame must then be handled without a
  // crash.
  s.spectrum->SetDrawFreqScale(true); // the 40-pixel band leaves no rows
  s.spectrum->SetLogAmp(true);
  s.spectrum->SetLogAmp(false);
  s.Feed(s.SineOnBin(4, 1000));
  SUCCEED();
}

// A left press in the drawing starts the cursor readout: tracking, mouse capture, a cursor clip as
// wide as the drawing rect, and the overlay. ResetData must end every one of them.
TEST(KoSpectrum, CursorReadoutHoldsFramesAndEndsWithResetData) {
  TShownSpectrum s;
  const WAVEFORMATEX format = pcmtest::Pcm(16, 1, 8000);
  s.spectrum->SetPWaveFormat(&format);
  QWidget* widget = s.spectrum->Widget();
  const QPoint at(50, 30);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers the press straight to the widget, so it is handled before the call returns.
  QApplication::sendEvent(widget, &press);
  ASSERT_TRUE(s.spectrum->Tracking());
  EXPECT_TRUE(s.spectrum->MouseCapture());
  TRect clip;
  ASSERT_TRUE(GetClipCursor(clip));
  EXPECT_EQ(clip.Width(), s.spectrum->DrawingRect().Width());
  EXPECT_TRUE(s.spectrum->OverlayVisible());

  s.Feed(s.SineOnBin(10, 20000));
  EXPECT_EQ(s.spectrum->PeakValue(), 0) << "no frames are drawn while the readout is tracked";

  // The readout box shows over the picture; the buffer under it is kept.
  const auto differing = [&] {
    const QImage screen = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::int32_t count = 0;
    for (std::int32_t y = 0; y < screen.height(); ++y)
      for (std::int32_t x = 0; x < screen.width(); ++x)
        if (QRgbToColor(screen.pixel(x, y)) != s.spectrum->Canvas()->Pixels(x, y)) ++count;
    return count;
  };
  EXPECT_GT(differing(), 100);

  s.spectrum->ResetData();
  EXPECT_FALSE(s.spectrum->Tracking());
  EXPECT_FALSE(GetClipCursor(clip));
  EXPECT_FALSE(s.spectrum->OverlayVisible());
  EXPECT_FALSE(s.spectrum->MouseCapture());
  EXPECT_EQ(differing(), 0);
}

TEST(KoSpectrum, TheScreenShowsTheLatestFrameOfTheDIB) {
  for (std::int32_t bits : {8, 24}) {
    TShownSpectrum s(bits);
    s.ApplicationSettings();
    s.spectrum->Repaint();
    // Frames come faster than screen updates: whichever came last is shown.
    for (std::int32_t k : {20, 5, 12}) s.Feed(s.SineOnBin(k, 20000));
    EXPECT_EQ(ScreenPixelsUnlikeDIB(s.spectrum, s.spectrum->DIBCanvas(), s.spectrum->DrawingRect()), 0) << bits;
    const QImage before = s.spectrum->Widget()->grab().toImage();
    // A fourth frame and 30 ms of event pumping must change the screen and still keep it matching
    // the DIB.
    s.Feed(s.SineOnBin(25, 20000));
    testsupport::PumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(ScreenPixelsUnlikeDIB(s.spectrum, s.spectrum->DIBCanvas(), s.spectrum->DrawingRect()), 0) << bits;
    EXPECT_NE(s.spectrum->Widget()->grab().toImage(), before) << bits;
  }
}

TEST(KoSpectrum, PeaksFallOnTheTimer) {
  TShownSpectrum s;
  const WAVEFORMATEX format = pcmtest::Pcm(16, 1, 8000);
  s.spectrum->SetPWaveFormat(&format);
  s.spectrum->SetPeakDelay(0);
  s.Feed(s.SineOnBin(10, 20000));
  s.Feed(s.SineOnBin(10, 0));
  // The marker holds one tick, then goes; the next frame draws no marker.
  s.spectrum->PeakFall();
  s.Feed(s.SineOnBin(10, 0));
  // TopInk ignores only the background, teal and maroon, so any bar or marker left behind would
  // give a row of 0 or more.
  const auto [top, columns] = s.TopInk();
  EXPECT_EQ(top, -1);
}

// An idle spectrum does not keep the shared timer waking the process: it
// runs from a frame that raises peaks until every peak is down.
TEST(KoSpectrum, PeakTimerRunsOnlyWhileAPeakIsUp) {
  TShownSpectrum s;
  const WAVEFORMATEX format = pcmtest::Pcm(16, 1, 8000);
  s.spectrum->SetPWaveFormat(&format);
  s.spectrum->SetPeakDelay(0);
  // The shared timer may still be running when the test starts, so the test first waits for it to
  // stop.
  EXPECT_TRUE(testsupport::PumpUntil([] { return !KoTimer::TimerRunning(); })) << "no peak up";
  s.Feed(s.SineOnBin(10, 0));
  EXPECT_FALSE(KoTimer::TimerRunning()) << "a silent frame raises nothing";
  // A loud frame raises peaks and starts the timer at once. PumpUntil then lets the ticks run
  // until the peaks are down and the timer stops.
  s.Feed(s.SineOnBin(10, 20000));
  EXPECT_TRUE(KoTimer::TimerRunning());
  EXPECT_TRUE(testsupport::PumpUntil([] { return !KoTimer::TimerRunning(); }));
  // The peaks are down: the next silent frame draws no marker.
  s.Feed(s.SineOnBin(10, 0));
  EXPECT_EQ(s.TopInk().first, -1);
}

} // namespace
