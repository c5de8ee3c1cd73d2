#include "DisplayTestSupport.h"

#include "controls/KoOscope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace displaytest;
using testsupport::PumpUntil;

namespace {

// The mouse handlers made reachable for the readout tests.
class TProbe : public TKoOscope {
public:
  using TKoOscope::MouseDown;
  using TKoOscope::MouseUp;
  using TKoOscope::TKoOscope;
};

// A 194 x 90 scope (display 192 x 88 inside its bevel) on a shown form,
// taking 16-bit mono.
struct TScope {
  TScope() : form(ShownForm(220, 120)) {
    scope = new TProbe(form.get());
    scope->SetParent(form.get());
    scope->SetBounds(10, 10, 194, 90);
    const WAVEFORMATEX format = pcmtest::Pcm(16, 1, 11025);
    scope->SetPWaveFormat(&format);
    scope->Repaint();
  }
  // One frame whose sample i is value(i).
  void Feed(const std::function<int(int)>& value) {
    std::vector<int> values;
    for (int i = 0; i < scope->FrameBytes() / 2; ++i) values.push_back(value(i));
    const pcmtest::TBytes frame = pcmtest::Samples(16, values);
    scope->RefreshPCMData(frame.data());
  }
  std::uint32_t Pixel(std::int32_t x, std::int32_t y) const { return dibtest::RawPixel(*scope->DIBCanvas(), x, y); }
  std::uint32_t Ink(TColor c) const { return scope->DIBCanvas()->ColorToPixel(c); }
  // Rows of column x drawn in colour c.
  std::vector<std::int32_t> RowsIn(std::int32_t x, TColor c) const {
    std::vector<std::int32_t> rows;
    for (std::int32_t y = 0; y < scope->DisplayRect().Height(); ++y)
      if (Pixel(x, y) == Ink(c)) rows.push_back(y);
    return rows;
  }
  TFormPtr form;
  TProbe* scope;
};

std::vector<std::int32_t> Span(std::int32_t from, std::int32_t to) {
  std::vector<std::int32_t> rows;
  for (std::int32_t r = from; r <= to; ++r) rows.push_back(r);
  return rows;
}

TEST(KoOscope, SamplesLandOnTheComputedRows) {
  TScope s;
  ASSERT_EQ(s.scope->DisplayRect().Height(), 88);
  // y = (v + 32767) * 88 div 65535, drawn at row 88 - y - 1.
  struct TCase {
    std::int32_t gain, value, row;
  };
  const TCase cases[] = {{0, 0, 44}, {0, 16384, 22}, {0, 32767, 0}, {0, -32768, 87}, {8, 8192, 22}, {-8, 30000, 44}};
  for (const TCase& c : cases) {
    s.scope->SetGain(c.gain);
    EXPECT_EQ(s.scope->RowOf(c.value), c.row) << c.gain << " " << c.value;
    s.Feed([&](int) { return c.value; });
    EXPECT_EQ(s.RowsIn(100, clAqua), std::vector<std::int32_t>{c.row}) << c.gain << " " << c.value;
  }
  for (std::int32_t ignored : {33, -9}) {
    s.scope->SetGain(ignored);
    EXPECT_EQ(s.scope->Gain(), -8) << ignored;
  }
}

TEST(KoOscope, ZoomSpreadsOrSkipsSamplesAndSetsTheFrameSize) {
  TScope s;
  const std::int32_t n = s.scope->Points();
  struct TCase {
    std::int32_t zoom, bytes;
    std::function<int(int)> source;
  };
  const TCase cases[] = {
      {1, 2 * n, [](int i) { return i; }},
      {3, 2 * n * 3, [](int i) { return 3 * i; }},
      {-2, ((2 * n) / 3 + 5) / 4 * 4, [](int i) { return i / 3; }},
      {-9, ((2 * n) / 10 + 5) / 4 * 4, [](int i) { return i / 10; }},
  };
  for (const TCase& c : cases) {
    s.scope->SetZoom(c.zoom);
    EXPECT_EQ(s.scope->FrameBytes(), c.bytes) << c.zoom;
    s.Feed([](int i) { return i * 10; });
    for (std::int32_t i = 0; i < n; ++i)
      ASSERT_EQ(s.scope->DisplaySample(i), c.source(i) * 10) << "zoom " << c.zoom << " point " << i;
  }
  s.scope->SetZoom(0);
  EXPECT_EQ(s.scope->Zoom(), -9);
  s.scope->SetZoom(20);
  EXPECT_EQ(s.scope->Zoom(), 9);
}

TEST(KoOscope, KindsDrawTheirShapes) {
  TScope s;
  const std::int32_t row = s.scope->RowOf(16384); // 22; its mirror row is y = 65
  struct TCase {
    TKoOscopeKind kind;
    std::vector<std::int32_t> rows;
  };
  const TCase cases[] = {
      {okDots, {row}},
      {okConLines, {row}},
      {okVertLines, Span(row, 44)}, // from the point to the mid row (44)
      {okMirLines, Span(row, 88 - row - 1)},
      {okSpikes, Span(s.scope->RowOf(16384) - 0, 87)},
  };
  for (const TCase& c : cases) {
    s.scope->SetKind(c.kind);
    s.Feed([](int) { return 16384; });
    std::vector<std::int32_t> expected = c.rows;
    if (c.kind == okSpikes) expected = Span(88 - (16384 * 88 / 32767) - 1, 87);
    EXPECT_EQ(s.RowsIn(100, clAqua), expected) << c.kind;
  }
  // efPeak caps a line whose point lies outside the middle third in the effect colour.
  s.scope->SetKind(okVertLines);
  s.scope->SetEffect(efPeak);
  s.Feed([](int) { return 30000; });
  const std::int32_t top = s.scope->RowOf(30000);
  EXPECT_EQ(s.RowsIn(100, clRed), Span(top, top + 4));
  s.scope->SetEffect(efSplit);
  s.Feed([](int) { return 30000; });
  EXPECT_EQ(s.RowsIn(100, clRed), Span(top, 43)) << "the upper half of the line";
}

TEST(KoOscope, DisabledShowsAFlatLineOnly) {
  TScope s;
  s.scope->SetEnabled(false);
  s.scope->Repaint();
  const std::int32_t n = s.scope->Points(), h = s.scope->DisplayRect().Height();
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < n; ++x) {
      const bool line = y == h / 2 && x >= 5 && x < n - 5;
      ASSERT_EQ(s.Pixel(x, y), line ? s.Ink(clGray) : s.Ink(clBlack)) << x << "," << y;
    }
}

TEST(KoOscope, OverflowEventsAndTheInfoReadout) {
  TScope s;
  int pcm = 0, gain = 0;
  s.scope->OnPcmOverflow = [&](TObject*) { ++pcm; };
  s.scope->OnGainOverflow = [&](TObject*) { ++gain; };
  s.Feed([](int) { return -32768; });
  EXPECT_EQ(pcm, 0) << "only the positive limit counts";
  s.Feed([](int) { return 32767; });
  EXPECT_EQ(pcm, 1);
  s.scope->SetGain(8);
  s.Feed([](int) { return 20000; });
  EXPECT_EQ(gain, 1);
  s.scope->SetGain(0);

  const TRect d = s.scope->DisplayRect();
  EXPECT_EQ(s.scope->InfoText(d.Left, d.Top), " 0.1 ms 1.00 V");
  EXPECT_EQ(s.scope->InfoText(d.Right - 1, d.Bottom - 1), "17.0 ms -1.00 V"); // 192 samples at 11025 Hz
  s.scope->SetKind(okSpikes);
  EXPECT_EQ(s.scope->InfoText(d.Left, d.Bottom - 1), " 0.1 ms 0.00 V");

  // While the left button holds the readout, frames change nothing.
  s.Feed([](int) { return 1000; });
  s.scope->MouseDown(mbLeft, TShiftState{}, 50, 30);
  ASSERT_TRUE(s.scope->InfoMode());
  s.Feed([](int) { return 5000; });
  EXPECT_EQ(s.scope->DisplaySample(0), 1000);
  s.scope->MouseUp(mbLeft, TShiftState{}, 50, 30);
  EXPECT_FALSE(s.scope->InfoMode());
  s.Feed([](int) { return 5000; });
  EXPECT_EQ(s.scope->DisplaySample(0), 5000);
  ExpectRefusesNonPcm<EKoOscopeError>(*s.scope);
}

TEST(KoOscope, ScrollSweepsOneColumnPerFrame) {
  for (bool accelerate : {true, false}) {
    TScope s;
    s.scope->SetScroll(true);
    s.scope->SetAccelerate(accelerate);
    s.scope->SetFFTLength(64);
    EXPECT_EQ(s.scope->FrameBytes(), 128);
    // A repaint starts the sweep anew and draws its first column.
    s.scope->Repaint();
    ASSERT_EQ(s.scope->Sweep().Count, 1);
    const std::int32_t n = s.scope->Points();
    // Each frame: a minimum and a maximum, drawn at the write column.
    for (std::int32_t k = 1; k <= 20; ++k) {
      s.Feed([](int i) { return i < 32 ? -16384 : 16384; });
      EXPECT_EQ(s.scope->Sweep().Count, k + 1) << accelerate;
      EXPECT_EQ(s.scope->Sweep().Position, k + 1 - 5) << accelerate;
    }
    const std::int32_t last = s.scope->Sweep().Position - 1;
    EXPECT_EQ(s.RowsIn(last, clAqua), (std::vector<std::int32_t>{s.scope->RowOf(16384), s.scope->RowOf(-16384)}));
    for (std::int32_t k = 20; k < n + 10; ++k) s.Feed([](int) { return 0; });
    EXPECT_EQ(s.scope->Sweep().Count, n) << "full: the picture moves instead";
    EXPECT_EQ(s.scope->Sweep().Position, n - 5);
    if (!accelerate) SaveScreenshot(s.form.get(), "oscope-sweep");
  }
}

// Scopes side by side sweep in step: one restarted unasked (a repaint)
// restarts the others at their next frame, and their answer restarts no one.
TEST(KoOscope, SweepsSideBySideRestartTogether) {
  TScope a, b;
  const auto silence = [](int) { return 0; };
  for (TScope* s : {&a, &b}) {
    s->scope->SetScroll(true);
    s->scope->SetFFTLength(64);
    s->scope->Repaint();
  }
  for (int k = 0; k < 10; ++k)
    for (TScope* s : {&a, &b}) s->Feed(silence);
  ASSERT_EQ(a.scope->Sweep().Count, 11);
  ASSERT_EQ(b.scope->Sweep().Count, 11);
  a.scope->Repaint();
  EXPECT_EQ(a.scope->Sweep().Count, 1);
  b.Feed(silence);
  EXPECT_EQ(b.scope->Sweep().Count, 1) << "asked to restart";
  a.Feed(silence);
  EXPECT_EQ(a.scope->Sweep().Count, 2) << "the answer asks no one";
  b.Feed(silence);
  EXPECT_EQ(b.scope->Sweep().Count, 2);
}

TEST(KoOscope, PlayedSineTracesThroughTheConnector) {
  // 441 Hz: 100 samples a period, peak 20000 on the left channel only.
  const std::string layout =
      PlayerLayout("    Oscope1 = Oscope1\n",
                   "  object Oscope1: TKoOscope\n    Left = 10\n    Top = 10\n    Width = 364\n    Height = 160\n"
                   "    Kind = okConLines\n    Channel = chLeft\n    Zoom = -2\n    DrawGrid = True\n"
                   "    DrawMidLine = True\n    DrawAmpScale = True\n    DrawTimeScale = True\n  end\n");
  TPlayedForm played(layout, 441, 20000, 0, 400, 200);
  auto* scope = played.Find<TKoOscope>("Oscope1");
  ASSERT_NE(scope, nullptr);
  ASSERT_TRUE(played.PlayUntil(800));
  ASSERT_TRUE(PumpUntil([&] { return scope->DisplaySample(0) != 0 || scope->DisplaySample(30) != 0; }));
  const QImage screen = played.Screenshot("oscope-midplay");
  std::int32_t low = 0, high = 0;
  for (std::int32_t i = 0; i + 2 < scope->Points(); i += 3) {
    EXPECT_EQ(scope->DisplaySample(i), scope->DisplaySample(i + 1)) << i;
    EXPECT_EQ(scope->DisplaySample(i), scope->DisplaySample(i + 2)) << i;
    low = std::min<std::int32_t>(low, scope->DisplaySample(i));
    high = std::max<std::int32_t>(high, scope->DisplaySample(i));
  }
  EXPECT_NEAR(high, 20000, 100);
  EXPECT_NEAR(low, -20000, 100);
  // Every point of the trace is on the screen at its computed row.
  const TRect d = scope->DisplayRect();
  for (std::int32_t x = 0; x < scope->Points(); ++x)
    ASSERT_EQ(ScreenColor(screen, scope->Left() + d.Left + x, scope->Top() + d.Top + scope->RowOf(scope->DisplaySample(x))),
              clAqua)
        << x;
  played.Stop();
}

TEST(KoOscope, PlayedSineSweepsAColumnPerConnectorFrame) {
  const std::string layout =
      PlayerLayout("    Oscope1 = Oscope1\n",
                   "  object Oscope1: TKoOscope\n    Left = 10\n    Top = 10\n    Width = 600\n    Height = 90\n"
                   "    Kind = okMirLines\n    Scroll = True\n    Accelerate = False\n  end\n");
  // Counted where the pump has just drawn, so that frames and columns are
  // read at the same point: on a busy machine one pump call may draw every
  // frame of the sound without returning to the loop, and the stop after it
  // restarts the sweep. (Made before the form: its stop still calls the handler.)
  struct TCounts {
    std::int32_t Frames = 0;
    std::int32_t Columns = 0;
  };
  std::optional<TCounts> first;
  TCounts last;
  TPlayedForm played(layout, 441, 20000, 20000, 640, 120);
  auto* scope = played.Find<TKoOscope>("Oscope1");
  auto* connector = played.Find<TKoConnector>("KoConnector1");
  ASSERT_TRUE(scope && connector);
  connector->OnTrigger = [&first, &last, scope, connector](TObject*) {
    last = {connector->FrameCount(TKoConnector::grOscopes), scope->Sweep().Count};
    if (!first && last.Frames > 0) first = last;
  };
  played.Player()->Play();
  // Frames come as the sound is heard: wait for them, not for a time (the
  // bound only ends a hang).
  ASSERT_TRUE(PumpUntil([&] { return first && last.Frames - first->Frames > 20; }, std::chrono::seconds(60)))
      << last.Frames;
  EXPECT_EQ(last.Columns - first->Columns, last.Frames - first->Frames);
  played.Screenshot("oscope-sweep-played");
  played.Stop();
}

} // namespace
