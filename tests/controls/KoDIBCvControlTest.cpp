/*
 * Tests TKoDIBGraphicControl, a control that paints through its own TKoDIBCanvas, which takes the
 * control's size and depth. A background picture is copied into the canvas only while
 * UseBackGroundDIB is on, and that switch also decides whether the control realizes the canvas
 * palette. The switch follows different rules at run time, in design mode and from a form layout.
 * DrawDirect paints onto a shown control at once.
 */
#include "controls/KoDIBCv.h"

#include "DIBTestSupport.h"
#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/PixelTestSupport.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

namespace {

using controltest::Grab;
using controltest::MakeForm;
using controltest::PixelOf;

// Freed at the end of each full expression that calls it, so the tests expect the control to keep
// the picture's data after SetBackGroundDIB returns.
std::unique_ptr<TBitmap> RedPicture() { return pixeltest::MakeBitmap(4, 4, clRed, pf24bit); }

// A display as the derived controls make one: it publishes UseBackGroundDIB;
// RedPicture stands for the picture data a layout holds.
class TTestDIBControl : public TKoDIBGraphicControl {
public:
  using TKoDIBGraphicControl::TKoDIBGraphicControl;
  void SetDesignMode(bool value) { SetDesigning(value); }
  bool RedPicture() const { return !BackGroundDIB()->Empty(); }
  void SetRedPicture(bool value) { SetBackGroundDIB(value ? ::RedPicture().get() : nullptr); }
};

// Runs during static initialization, before any test, so MakeForm can create TTestDIBControl from
// a layout and set both properties by name; each defaults to false.
const bool registered = [] {
  RegisterClassInfo<TTestDIBControl, TKoDIBGraphicControl>("TTestDIBControl")
      .Bool("UseBackGroundDIB", &TTestDIBControl::UseBackGroundDIB, &TTestDIBControl::SetUseBackGroundDIB,
            false)
      .Bool("RedPicture", &TTestDIBControl::RedPicture, &TTestDIBControl::SetRedPicture, false);
  return true;
}();

TEST(KoDIBGraphicControlTest, TheCanvasFollowsTheControlsSize) {
  TTestDIBControl control(nullptr);
  control.SetBounds(3, 4, 30, 20);
  TKoDIBCanvas* canvas = control.DIBCanvas();
  EXPECT_EQ(canvas->Width(), 30);
  EXPECT_EQ(canvas->Height(), 20);
  control.SetWidth(-5);
  EXPECT_EQ(canvas->Width(), 0);
  control.SetBitsPerPixel(24);
  EXPECT_EQ(control.BitsPerPixel(), 24);
  // 16 bits is refused with EKoDIBError and the depth stays at 24.
  EXPECT_THROW(control.SetBitsPerPixel(16), EKoDIBError);
  EXPECT_EQ(control.BitsPerPixel(), 24);
}

TEST(KoDIBGraphicControlTest, BackgroundPictureIsUsedOnlyWhenThereIsOne) {
  TTestDIBControl control(nullptr);
  control.SetBounds(0, 0, 8, 8);
  control.SetUseBackGroundDIB(true);
  // With no picture the switch refuses to turn on.
  EXPECT_FALSE(control.UseBackGroundDIB());
  EXPECT_TRUE(control.DIBCanvas()->BackGroundBitmap()->Empty());

  control.SetBackGroundDIB(RedPicture().get());
  // At run time a new picture does not switch the background on.
  EXPECT_FALSE(control.UseBackGroundDIB());
  control.SetUseBackGroundDIB(true);
  EXPECT_TRUE(control.UseBackGroundDIB());
  // Once the background is in use the control realizes a palette, hands out the canvas's own, and
  // the canvas has BackBits.
  EXPECT_TRUE(control.PaletteRealize());
  EXPECT_EQ(control.GetPalette(), control.DIBCanvas()->Palette());
  EXPECT_NE(control.DIBCanvas()->BackBits(), nullptr);

  control.SetUseBackGroundDIB(false);
  EXPECT_FALSE(control.PaletteRealize());
  EXPECT_EQ(control.GetPalette(), nullptr);
  EXPECT_EQ(control.DIBCanvas()->BackBits(), nullptr);
}

TEST(KoDIBGraphicControlTest, ALayoutSwitchesTheBackgroundOnOnceLoaded) {
  // The setting comes before the picture, as it may in a layout.
  auto form = MakeForm(R"(object TForm
  object Display: TTestDIBControl
    Width = 8
    Height = 8
    UseBackGroundDIB = True
    RedPicture = True
  end
end
)");
  // The layout sets the switch while no picture exists, which SetUseBackGroundDIB alone refuses,
  // yet the switch ends up on: it takes effect once loading completes.
  auto* display = dynamic_cast<TTestDIBControl*>(form->FindComponent("Display"));
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(display->UseBackGroundDIB());
  EXPECT_TRUE(display->PaletteRealize());
  ASSERT_NE(display->DIBCanvas()->BackBits(), nullptr);
  EXPECT_EQ(display->DIBCanvas()->DIB().Width, 8);
}

TEST(KoDIBGraphicControlTest, AtDesignTimeThePictureSwitchesTheBackground) {
  TTestDIBControl control(nullptr);
  control.SetBounds(0, 0, 8, 8);
  // In design mode, setting a picture turns the background on by itself. Removing it turns off the
  // background, palette realization and palette mapping together.
  control.SetDesignMode(true);
  control.SetPaletteMapped(true);
  control.SetBackGroundDIB(RedPicture().get());
  EXPECT_TRUE(control.UseBackGroundDIB());
  EXPECT_TRUE(control.PaletteRealize());
  EXPECT_NE(control.DIBCanvas()->BackBits(), nullptr);
  control.SetBackGroundDIB(nullptr);
  EXPECT_FALSE(control.UseBackGroundDIB());
  EXPECT_FALSE(control.PaletteRealize());
  EXPECT_FALSE(control.PaletteMapped());
  EXPECT_EQ(control.DIBCanvas()->BackBits(), nullptr);
}

TEST(KoDIBGraphicControlTest, DrawBackgroundCopiesThePictureOrClearsToColor) {
  // Runs at both depths; comparing raw pixels with ColorToPixel keeps the checks independent of
  // how each depth stores a colour.
  for (std::int32_t bits : {8, 24}) {
    TTestDIBControl control(nullptr);
    control.SetBitsPerPixel(bits);
    control.SetBounds(0, 0, 6, 5);
    control.SetColor(clBlue);
    TKoDIBCanvas* canvas = control.DIBCanvas();
    {
      // Primitives only write while a draw scope is open, and the scope ends before the pixel is
      // read.
      TKoDIBDrawScope scope(*canvas);
      control.DrawBackground();
    }
    // (5,4) is the last pixel of the 6x5 canvas; with no picture the canvas is cleared to the
    // control's colour.
    EXPECT_EQ(dibtest::RawPixel(*canvas, 5, 4), canvas->ColorToPixel(clBlue)) << bits;
    control.SetBackGroundDIB(RedPicture().get());
    control.SetUseBackGroundDIB(true);
    {
      TKoDIBDrawScope scope(*canvas);
      control.DrawBackground();
    }
    // The picture is only 4x4, yet (5,4) and (0,0) are both red, so it covers the whole canvas.
    EXPECT_EQ(dibtest::RawPixel(*canvas, 5, 4), canvas->ColorToPixel(clRed)) << bits;
    EXPECT_EQ(dibtest::RawPixel(*canvas, 0, 0), canvas->ColorToPixel(clRed)) << bits;
  }
}

TEST(KoDIBGraphicControlTest, DrawDirectDrawsAtOnceOnAControlThatIsShown) {
  auto form = MakeForm("object TForm\n  Color = clWhite\n  Width = 100\n  Height = 80\nend\n");
  form->Show();
  auto* control = new TTestDIBControl(form.get());
  control->SetBounds(10, 10, 20, 10);
  TKoDIBCanvas* canvas = control->DIBCanvas();
  // Fills the canvas with pixel value 249, which must reach the screen as red.
  dibtest::Draw(*canvas, 249, [](TKoDIBCanvas* dc) { DIB_Clear(dc); });
  std::int32_t calls = 0;
  const auto draw = [&] {
    ++calls;
    // DrawDirect holds the control's canvas lock exactly once while calling back, and releases it
    // afterwards.
    EXPECT_EQ(control->Canvas()->LockCount(), 1);
    canvas->DrawTo(control->Canvas(), Rect(0, 0, 20, 10), 0, 0);
  };

  // Without a parent, or hidden, nothing is drawn.
  DrawDirect(control, draw);
  EXPECT_EQ(calls, 0);
  control->SetParent(form.get());
  control->Hide();
  DrawDirect(control, draw);
  EXPECT_EQ(calls, 0);

  control->Show();
  // Painted once as usual; the direct drawing then lands on top of that.
  EXPECT_NE(PixelOf(Grab(control), 19, 9), clRed);
  DrawDirect(control, draw);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(control->Canvas()->LockCount(), 0);
  EXPECT_EQ(PixelOf(Grab(control), 19, 9), clRed);
}

} // namespace
