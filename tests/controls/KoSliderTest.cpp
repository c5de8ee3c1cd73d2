// Sliders: the logarithmic mapping, ranges, the shared off-screen bitmap,
// the thumb and scale on the screen, keys, clicks and drags with their
// track events, and layouts.
#include "controls/KoSlider.h"

#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/Messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using controltest::Grab;
using controltest::MakeForm;
using controltest::PixelOf;

// The cases pin the mapping. 50 is stored as 75 and 25 as 50, and both read back unchanged. 6 and
// negative values collapse to 0, so they do not round-trip. 1000 is clamped to the maximum of 100.
TEST(KoSliderTest, LogarithmicPositionRoundsHalvesToEven) {
  TKoSlider s(nullptr);
  s.SetMaxValue(100);
  s.SetLogarithmic(true);
  struct TCase {
    std::int32_t Write, Stored, Read;
  };
  const TCase cases[] = {{100, 100, 100}, {50, 75, 50}, {6, 0, 0}, {-5, 0, 0}, {1000, 100, 100}, {25, 50, 25}};
  for (const TCase& c : cases) {
    s.SetPosition(c.Write);
    EXPECT_EQ(s.LinearPosition(), c.Stored) << c.Write;
    EXPECT_EQ(s.Position(), c.Read) << c.Write;
  }
  // The sensitivity is kept between -96 and -20.
  s.SetSensitivity(-200);
  EXPECT_EQ(s.Sensitivity(), -96);
  s.SetSensitivity(-5);
  EXPECT_EQ(s.Sensitivity(), -20);
  s.SetMinValue(-50);
  s.SetPosition(-10);
  EXPECT_EQ(s.LinearPosition(), -10) << "values at or below 0 are stored as they are";
}

// Lowering MaxValue below the position pulls the position down to 5. Raising MinValue to equal
// MaxValue pushes MaxValue to MinValue + 1, and the position stays at 5.
TEST(KoSliderTest, RangeKeepsMaxAboveMinAndClampsThePosition) {
  TKoSlider s(nullptr);
  s.SetPosition(8);
  s.SetMaxValue(5);
  EXPECT_EQ(s.Position(), 5);
  s.SetMinValue(5);
  EXPECT_EQ(s.MaxValue(), 6);
  EXPECT_EQ(s.Position(), 5);
}

// Two default sliders, each 200 wide, get the same cached bitmap. Resizing b to 150 gives it a
// second one. The count stays 2 above the start while both sliders live and returns to the start
// once they are destroyed.
TEST(KoSliderTest, SlidersOfOneSizeShareTheirBitmap) {
  const std::int32_t before = TBitmapCache::Count();
  {
    TKoSlider a(nullptr), b(nullptr);
    EXPECT_EQ(a.CachedBitmap(), b.CachedBitmap());
    ASSERT_NE(a.CachedBitmap(), nullptr);
    EXPECT_EQ(a.CachedBitmap()->Width(), 200);
    b.SetBounds(0, 0, 150, 40);
    EXPECT_NE(a.CachedBitmap(), b.CachedBitmap());
    EXPECT_EQ(TBitmapCache::Count(), before + 2);
  }
  EXPECT_EQ(TBitmapCache::Count(), before);
}

// The form owns both controls. The button exists only to take the focus away from the slider.
struct TSliderForm {
  controltest::TFormPtr<> Form = MakeForm("object TForm\n  Width = 320\n  Height = 300\nend\n");
  TKoSlider* Slider = new TKoSlider(Form.get());
  TButton* Other = new TButton(Form.get());
  TSliderForm() {
    Slider->SetParent(Form.get());
    Slider->SetBounds(10, 10, 200, 40);
    Other->SetParent(Form.get());
    Other->SetBounds(10, 200, 60, 25);
    Form->Show();
    // Focus needs an active window.
    QApplication::setActiveWindow(Form->Widget());
  }
};

// Vertically the thumb is given 23 x 11, so it is as long across the track as the horizontal 11 x
// 23 thumb. It sits 6 + 14 - 11 = 9 in, centred on the 28-pixel-wide track. Vertical positions are
// measured up from the bottom, hence 6 + 177 - offset.
TEST(KoSliderTest, ThumbAtMinMiddleAndMaxBothWays) {
  for (const bool vertical : {false, true}) {
    TSliderForm f;
    TKoSlider* s = f.Slider;
    if (vertical) {
      s->SetBounds(10, 10, 40, 200);
      s->SetThumbWidth(23);
      s->SetThumbHeight(11);
    }
    ASSERT_EQ(s->Orientation(), vertical ? orVertical : orHorizontal);
    s->SetMaxValue(100);
    // Inside the bevel of 6: the track is (6, 6)-(194, 34), a span of 177;
    // 50 lies at 88.5 pixels, rounded to the even 88.
    const TRect t = s->TrackRect();
    ASSERT_EQ(t, vertical ? Rect(6, 6, 34, 194) : Rect(6, 6, 194, 34));
    struct TCase {
      std::int32_t Position;
      std::int32_t Offset;
    };
    for (const TCase c : {TCase{0, 0}, TCase{50, 88}, TCase{100, 177}}) {
      s->SetPosition(c.Position);
      const TRect thumb = s->ThumbRect();
      const std::string what = std::string(vertical ? "vertical " : "horizontal ") + std::to_string(c.Position);
      if (vertical)
        EXPECT_EQ(thumb, Bounds(6 + 14 - 11, 6 + 177 - c.Offset, 23, 11)) << what;
      else
        EXPECT_EQ(thumb, Bounds(6 + c.Offset, 6 + 14 - 11, 11, 23)) << what;
      // The expected frame is black at the corner, a white edge inside it, gray shadow two pixels
      // in from the bottom right, and a 0xC0C0C0 face.
      const QImage shot = Grab(s);
      EXPECT_EQ(PixelOf(shot, thumb.Left, thumb.Top), clBlack) << what << " frame";
      EXPECT_EQ(PixelOf(shot, thumb.Left + 1, thumb.Top + 1), clWhite) << what << " raised edge";
      EXPECT_EQ(PixelOf(shot, thumb.Right - 2, thumb.Bottom - 2), clGray) << what;
      EXPECT_EQ(PixelOf(shot, thumb.Left + 4, thumb.Top + 4), 0xC0C0C0u) << what << " face";
    }
  }
}

TEST(KoSliderTest, DisabledAndBlinkingThumbsAreDithered) {
  TSliderForm f;
  TKoSlider* s = f.Slider;
  s->SetDisabledColor(clRed);
  s->SetEnabled(false);
  const TRect thumb = s->ThumbRect();
  QImage shot = Grab(s);
  // (Left ^ Top) & 1 has the parity of Left + Top, so x + y is always even here. In the dither
  // pattern that pixel takes the disabled colour, and its right neighbour keeps the face.
  const int x = thumb.Left + 4, y = thumb.Top + 4 + ((thumb.Left ^ thumb.Top) & 1);
  EXPECT_EQ(PixelOf(shot, x, y), clRed);
  EXPECT_EQ(PixelOf(shot, x + 1, y), 0xC0C0C0u);

  // With faFocusColor, only focus decides the groove colour: navy while focused, the plain face
  // once the button holds the focus.
  s->SetEnabled(true);
  s->SetFocusAction(faFocusColor);
  s->SetFocusColor(clNavy);
  s->SetFocus();
  shot = Grab(s);
  const TRect groove = s->GrooveRect();
  EXPECT_EQ(PixelOf(shot, groove.Left + 40, (groove.Top + groove.Bottom) / 2), clNavy) << "focused groove";
  f.Other->SetFocus();
  shot = Grab(s);
  EXPECT_EQ(PixelOf(shot, groove.Left + 40, (groove.Top + groove.Bottom) / 2), 0xC0C0C0u);

  // The focus blink: its on phase dithers every other thumb pixel in black
  // and leaves all else as the off phase painted it.
  s->SetFocusAction(faFocusThumb);
  s->SetFocus();
  ASSERT_TRUE(s->Focused());
  ASSERT_FALSE(s->Blink());
  const QImage off = Grab(s);
  // The wait is at most 300 polls of 10 ms, about 3 s, for the blink to switch on.
  for (int i = 0; i < 300 && !s->Blink(); ++i) WaitMessage(10);
  ASSERT_TRUE(s->Blink());
  const QImage on = Grab(s);
  // Thumb pixels whose x and y share a parity must all be black in the on phase. Every other pixel
  // must match the off image exactly.
  int dithered = 0, undithered = 0, changedElsewhere = 0;
  for (int py = 0; py < on.height(); ++py)
    for (int px = 0; px < on.width(); ++px) {
      const bool inThumb = px >= thumb.Left && px < thumb.Right && py >= thumb.Top && py < thumb.Bottom;
      if (inThumb && (px & 1) == (py & 1)) {
        (PixelOf(on, px, py) == clBlack ? dithered : undithered) += 1;
      } else {
        changedElsewhere += PixelOf(on, px, py) != PixelOf(off, px, py);
      }
    }
  EXPECT_GT(dithered, 0);
  EXPECT_EQ(undithered, 0);
  EXPECT_EQ(changedElsewhere, 0) << "only the thumb's dither pixels change";
  // x + y is even, so this pixel is black in the on phase but shows the plain face in the off
  // phase.
  EXPECT_EQ(PixelOf(off, x, y), 0xC0C0C0u) << "the off phase shows the plain face";
}

// A single screenshot serves both positions. The test expects the end ticks to sit at fixed
// columns on the 11-pixel thumb's centre, Left + 5, with the column to its right free of red.
TEST(KoSliderTest, ScaleEndTicksFallOnTheThumbCentres) {
  TSliderForm f;
  TKoSlider* s = f.Slider;
  s->SetBounds(10, 10, 200, 60);
  s->Scale()->SetVisible(true);
  s->Scale()->SetColor(clRed);
  s->Scale()->SetConnect(false);
  s->SetMaxValue(10);
  const QImage shot = Grab(s);
  for (const std::int32_t p : {0, 10}) {
    s->SetPosition(p);
    const TRect thumb = s->ThumbRect();
    const int centre = thumb.Left + 11 / 2;
    bool tick = false;
    for (int y = thumb.Bottom; y < s->Height(); ++y) tick = tick || PixelOf(shot, centre, y) == clRed;
    EXPECT_TRUE(tick) << "tick under the thumb at " << p;
    bool beside = false;
    for (int y = thumb.Bottom; y < s->Height(); ++y) beside = beside || PixelOf(shot, centre + 1, y) == clRed;
    EXPECT_FALSE(beside) << p;
  }
}

// Both sliders blink only through focus. Moving the focus clears the first slider's blink at once,
// before the second slider's first blink arrives.
TEST(KoSliderTest, TheFocusedSliderBlinksThroughTheOneSharedTimer) {
  TSliderForm f;
  auto* second = new TKoSlider(f.Form.get());
  second->SetParent(f.Form.get());
  second->SetBounds(10, 100, 200, 40);
  for (TKoSlider* s : {f.Slider, second}) s->SetFocusAction(faFocusThumb);
  f.Slider->SetFocus();
  ASSERT_TRUE(f.Slider->Focused());
  // The timer ticks every 500 ms; wait for the first blink.
  for (int i = 0; i < 300 && !f.Slider->Blink(); ++i) WaitMessage(10);
  EXPECT_TRUE(f.Slider->Blink());
  second->SetFocus();
  EXPECT_FALSE(f.Slider->Blink()) << "the blink moves with the focus";
  for (int i = 0; i < 300 && !second->Blink(); ++i) WaitMessage(10);
  EXPECT_TRUE(second->Blink());
  EXPECT_FALSE(f.Slider->Blink());
}

TEST(KoSliderTest, KeysStepAfterTheHandlerHadItsSay) {
  TSliderForm f;
  TKoSlider* s = f.Slider;
  s->SetMaxValue(20);
  s->SetPosition(10);
  s->SetFocus();
  ASSERT_TRUE(s->Focused());
  std::vector<std::string> log;
  s->OnTrack = [&](TObject*) { log.push_back("track"); };
  s->OnTrackEnd = [&](TObject*) { log.push_back("end"); };
  struct TCase {
    int Key;
    std::int32_t Expected;
  };
  // From 10 with a maximum of 20: arrows step by 1, PageUp and PageDown by 5, End goes to 20 and
  // Home to 0.
  const TCase cases[] = {{Qt::Key_Right, 11}, {Qt::Key_Left, 10},     {Qt::Key_Up, 11},  {Qt::Key_Down, 10},
                         {Qt::Key_PageUp, 15}, {Qt::Key_PageDown, 10}, {Qt::Key_End, 20}, {Qt::Key_Home, 0}};
  for (const TCase& c : cases) {
    controltest::KeyStroke(s, c.Key);
    EXPECT_EQ(s->Position(), c.Expected) << c.Key;
  }
  // Eight strokes leave 16 log entries, and the last one is the end event.
  EXPECT_EQ(log.size(), 16u);
  EXPECT_EQ(log.back(), "end");

  // The handler zeroes the key code, so the right arrow no longer moves the slider from 0.
  s->OnKeyDown = [](TObject*, std::uint16_t& key, TShiftState) {
    if (key == VK_RIGHT) key = 0;
  };
  controltest::KeyStroke(s, Qt::Key_Right);
  EXPECT_EQ(s->Position(), 0) << "swallowed by OnKeyDown";

  s->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) {
    if (key == VK_UP) f.Other->SetFocus();
  };
  // Only a press is sent here, with no release. Losing the focus must end tracking by itself.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(s->Widget(), &press);
  EXPECT_EQ(s->Position(), 0) << "the focus went elsewhere";
  EXPECT_FALSE(s->Tracking()) << "no tracking left on without its key-up";
}

TEST(KoSliderTest, TrackClicksAndDragsStayInRangeWithOneTrackEndEach) {
  TSliderForm f;
  TKoSlider* s = f.Slider;
  s->SetMaxValue(100);
  int tracks = 0, ends = 0, changes = 0;
  s->OnTrack = [&](TObject*) { ++tracks; };
  s->OnTrackEnd = [&](TObject*) { ++ends; };
  s->OnChange = [&](TObject*) { ++changes; };

  controltest::Press(s, QPoint(5 + 5 + 90, 20));
  // The press lands in mid-span, so the thumb jumps to the point rather than stepping.
  EXPECT_EQ(s->Position(), 50) << "jumps to the point";
  EXPECT_TRUE(f.Slider->Focused()) << "a press takes the focus";
  controltest::Release(s, QPoint(100, 20));
  EXPECT_EQ(ends, 1);

  const TRect thumb = s->ThumbRect();
  const QPoint grip(thumb.Left + 3, thumb.Top + 3);
  controltest::Press(s, grip);
  // The overshoots of +500 and -900 must stay clamped. Only the last move counts, 20 pixels left
  // of the grip: 20 * 100 / 177 is about 11.3, and 50 - 11 = 39.
  for (const int x : {grip.x() + 40, grip.x() + 500, grip.x() - 900, grip.x() - 20}) {
    controltest::MoveTo(s, QPoint(x, grip.y()), Qt::LeftButton);
    EXPECT_GE(s->Position(), 0);
    EXPECT_LE(s->Position(), 100);
  }
  EXPECT_EQ(s->Position(), 39) << "50 less 20 pixels of a 177-pixel span for 100";
  controltest::Release(s, grip);
  EXPECT_EQ(ends, 2) << "one end per sequence";
  EXPECT_GT(tracks, 2);
  EXPECT_GT(changes, 2);
}

TEST(KoSliderTest, ASliderNoLargerThanItsThumbOrWithoutRangeKeepsTheThumbAtTheZeroSide) {
  TSliderForm f;
  TKoSlider* s = f.Slider;
  // A 20 x 16 slider is no larger than its thumb. The press and drag that follow must leave
  // position 5 alone.
  s->SetBounds(10, 10, 20, 16);
  s->SetPosition(5);
  EXPECT_EQ(s->ThumbRect().Left, s->TrackRect().Left);
  controltest::Press(s, QPoint(12, 8));
  controltest::MoveTo(s, QPoint(18, 8), Qt::LeftButton);
  controltest::Release(s, QPoint(18, 8));
  EXPECT_EQ(s->Position(), 5) << "no jump, no drag";

  // A layout may load MaxValue 0. The thumb then stays at the track start, and PointToPosition
  // returns the current linear position.
  auto form = MakeForm("object TForm\n  object S: TKoSlider\n    Left = 0\n    Top = 0\n    MaxValue = 0\n  end\nend\n");
  auto* loaded = dynamic_cast<TKoSlider*>(form->FindComponent("S"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->MaxValue(), 0) << "a layout may leave the range empty";
  EXPECT_EQ(loaded->ThumbRect().Left, loaded->TrackRect().Left);
  EXPECT_EQ(loaded->PointToPosition(100, 10), loaded->LinearPosition());
}

TEST(KoSliderTest, LayoutsWriteBackTheSameText) {
  TBitmap pic;
  pic.SetSize(6, 4);
  TKoSlider source(nullptr);
  source.PicLeft()->Assign(&pic);
  // The PicLeft.Data block of a written 6 x 4 picture is cut from its key through the first
  // closing brace and spliced into the hand-written layout.
  const std::string data = WriteComponentResource(&source);
  std::string picLines = data.substr(data.find("PicLeft.Data"));
  picLines = picLines.substr(0, picLines.find("}") + 1);
  const std::string text = "object TForm\n  object Volume: TKoSlider\n    Left = 4\n    Top = 4\n"
                           "    Width = 160\n    Height = 50\n    MaxValue = 100\n    Logarithmic = True\n"
                           "    Sensitivity = -40\n    Position = 50\n    ThumbWidth = 9\n    FocusAction = faAll\n"
                           "    ScalePosition = spBoth\n    Scale.Visible = True\n    Scale.Style = stRaised\n"
                           "    Scale.TickCount = 21\n    Groove.BevelOuter = bvLowered\n    " + picLines + "\n"
                           "  end\nend\n";
  auto form = MakeForm(text);
  auto* s = dynamic_cast<TKoSlider*>(form->FindComponent("Volume"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Position(), 50);
  EXPECT_EQ(s->Scale()->TickCount(), 21);
  EXPECT_EQ(s->PicLeft()->Width(), 6);
  // Writing the loaded form must keep the nested and binary properties. Writing it again after a
  // reload must give identical text.
  const std::string written = WriteComponentResource(form.get());
  for (const char* key : {"Scale.Style = stRaised", "PicLeft.Data", "Position = 50", "Groove.BevelOuter"})
    EXPECT_NE(written.find(key), std::string::npos) << key << "\n" << written;
  auto again = MakeForm(written);
  EXPECT_EQ(WriteComponentResource(again.get()), written);
}

} // namespace
