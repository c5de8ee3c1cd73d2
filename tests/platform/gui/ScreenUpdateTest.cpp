#include "ControlTestSupport.h"

#include "platform/gui/ScreenThrottle.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace controltest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

std::int64_t GFakeMs = 1000000;
std::int64_t FakeClock() { return GFakeMs; }

// Holds the throttle's clock where a test puts it.
class TFrozenClock {
public:
  TFrozenClock() : FOld(TScreenThrottle::SetClockProc(FakeClock)) {}
  ~TFrozenClock() { TScreenThrottle::SetClockProc(FOld); }
  void Advance(std::int64_t ms) { GFakeMs += ms; }

private:
  TScreenThrottle::TClockProc FOld;
};

// A windowless control filled with one colour; Fill draws at once.
class TFillControl : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;
  void Fill(TColor color) {
    Canvas()->Brush()->SetColor(color);
    Canvas()->FillRect(Rect(0, 0, Width(), Height()));
  }
  TColor OverlayColor = clNone;
  using TGraphicControl::OverlayChanged;
  using TGraphicControl::SetOverlayVisible;

protected:
  void Paint() override { Fill(clWhite); }
  void PaintOverlay(TCanvas& canvas) override {
    canvas.Brush()->SetColor(OverlayColor);
    canvas.FillRect(Rect(2, 2, 6, 6));
  }
};

struct TShown {
  TShown() : form(MakeForm("object TForm\n  Color = clWhite\nend\n")) {
    form->SetBounds(0, 0, 100, 60);
    control = new TFillControl(form.get());
    control->SetParent(form.get());
    control->SetBounds(10, 10, 20, 10);
    form->Show();
    PumpFor(std::chrono::milliseconds(20));
  }
  TFormPtr<> form;
  TFillControl* control;
};

TEST(ScreenUpdate, FirstAfterQuietAtOnceThenAtMostOnePerPeriodShowingTheLatestFrame) {
  TFrozenClock clock;
  TShown shown;
  TFillControl* c = shown.control;
  const std::uint64_t before = c->ScreenUpdateCount();

  c->Fill(clRed);
  EXPECT_EQ(c->ScreenUpdateCount(), before + 1) << "the first change after a quiet spell shows at once";
  // Inside the period (the clock stands still) every further frame lands
  // in the buffer but waits for the one update at the period's end.
  for (TColor color : {clBlue, clGreen, clYellow, clLime}) c->Fill(color);
  EXPECT_EQ(c->ScreenUpdateCount(), before + 1);
  ASSERT_TRUE(PumpUntil([&] { return c->ScreenUpdateCount() == before + 2; }));
  PumpFor(std::chrono::milliseconds(60));
  EXPECT_EQ(c->ScreenUpdateCount(), before + 2) << "the folded frames make one update";
  EXPECT_EQ(PixelOf(Grab(c), 5, 5), clLime);

  // After a quiet spell of a period the next change shows at once again.
  clock.Advance(ScreenUpdatePeriodMs);
  c->Fill(clRed);
  EXPECT_EQ(c->ScreenUpdateCount(), before + 3);
}

TEST(ScreenUpdate, FoldedFramesRideOnTheFirstRequestAfterThePeriod) {
  TFrozenClock clock;
  TShown shown;
  TFillControl* c = shown.control;
  const std::uint64_t before = c->ScreenUpdateCount();
  c->Fill(clRed);
  c->Fill(clBlue);
  ASSERT_EQ(c->ScreenUpdateCount(), before + 1);
  // A source drawing at a steady pace brings the folded update itself, at
  // its first frame after the period: no update of the throttle's own follows.
  clock.Advance(ScreenUpdatePeriodMs);
  c->Fill(clGreen);
  EXPECT_EQ(c->ScreenUpdateCount(), before + 2);
  PumpFor(std::chrono::milliseconds(ScreenUpdatePeriodMs + ScreenUpdateGraceMs + 30));
  EXPECT_EQ(c->ScreenUpdateCount(), before + 2);
  EXPECT_EQ(PixelOf(Grab(c), 5, 5), clGreen);
}

TEST(ScreenUpdate, HookSeesEveryUpdate) {
  TShown shown;
  std::vector<TControl*> seen;
  SetScreenUpdateHook([&](TControl* control) { seen.push_back(control); });
  shown.control->Fill(clRed);
  SetScreenUpdateHook(nullptr);
  shown.control->Fill(clBlue);
  PumpFor(std::chrono::milliseconds(40));
  EXPECT_EQ(seen, std::vector<TControl*>{shown.control});
}

TEST(ScreenUpdate, OverlayShowsOverTheBufferWithoutChangingIt) {
  TShown shown;
  TFillControl* c = shown.control;
  c->OverlayColor = clRed;
  c->SetOverlayVisible(true);
  QImage screen = Grab(c);
  EXPECT_EQ(PixelOf(screen, 3, 3), clRed);
  EXPECT_EQ(PixelOf(screen, 8, 3), clWhite);
  const TColor underneath = c->Canvas()->Pixels(3, 3);
  EXPECT_EQ(underneath, clWhite) << "the back buffer keeps what lies under the overlay";

  // A moved or changed overlay is drawn afresh; hiding it puts the pixels back.
  c->OverlayColor = clBlue;
  c->OverlayChanged();
  EXPECT_EQ(PixelOf(Grab(c), 3, 3), clBlue);
  c->SetOverlayVisible(false);
  EXPECT_EQ(PixelOf(Grab(c), 3, 3), clWhite);
}

} // namespace
