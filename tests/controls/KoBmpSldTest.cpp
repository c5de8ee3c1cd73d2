// Bitmap sliders: thumb placement from either zero side, the cells shown
// in each state, dragging, automatic size, clamped settings, big thumbs
// and layouts.
#include "controls/KoBmpSld.h"

#include "platform/gui/ControlTestSupport.h"
#include "platform/rtl/Layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using controltest::Grab;
using controltest::MakeForm;
using controltest::PixelOf;

// A new w × h bitmap filled with color, owned by the caller.
std::unique_ptr<TBitmap> Filled(std::int32_t w, std::int32_t h, TColor color) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(color);
  b->Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

// A gray track of 200 x 40 and a thumb strip of three 10 x 20 cells: red,
// blue, lime, with a fuchsia (see-through) bottom-left pixel.
struct TSliderForm {
  // Members are built in declaration order, so the form exists before the list and slider that it
  // owns.
  controltest::TFormPtr<> Form = MakeForm("object TForm\n  Width = 300\n  Height = 200\nend\n");
  TKoBitmapList* List = new TKoBitmapList(Form.get());
  TKoBitmapSlider* Slider = new TKoBitmapSlider(Form.get());
  TSliderForm() {
    List->SetName("Pictures");
    Slider->SetName("Slider");
    auto track = Filled(200, 40, clGray);
    List->Add(track.get());
    auto thumb = Filled(30, 20, clRed);
    thumb->Canvas()->Brush()->SetColor(clBlue);
    thumb->Canvas()->FillRect(Rect(10, 0, 20, 20));
    thumb->Canvas()->Brush()->SetColor(clLime);
    thumb->Canvas()->FillRect(Rect(20, 0, 30, 20));
    // Only the first cell gets the fuchsia corner, at (0, 19).
    thumb->Canvas()->SetPixels(0, 19, clFuchsia);
    List->Add(thumb.get());
    Slider->SetParent(Form.get());
    Slider->SetBounds(10, 10, 200, 40);
    Slider->SetBitmapList(List);
    Slider->SetBitmapIndex(0);
    Slider->SetBitmapThumbIndex(1);
    // Three cells in the 30-pixel strip make each thumb 10 × 20.
    Slider->SetNumThumbGlyphs(3);
    Slider->SetMaxValue(100);
    Form->Show();
  }
};

TEST(KoBmpSldTest, ThumbSitsAtTheZeroSideItIsGiven) {
  struct TCase {
    TKoOrientation Orientation;
    TKoZeroPosition Zero;
    std::int32_t Position;
    TRect Thumb;
  };
  // Horizontal: 200 wide, a span of 190; vertical: 40 x 200 with a 10 x 20
  // thumb, a span of 180.
  const TCase cases[] = {
      {orHorizontal, zpBottomLeft, 0, Bounds(0, 10, 10, 20)},
      {orHorizontal, zpBottomLeft, 100, Bounds(190, 10, 10, 20)},
      {orHorizontal, zpBottomLeft, 50, Bounds(95, 10, 10, 20)},
      {orHorizontal, zpTopRight, 0, Bounds(190, 10, 10, 20)},
      {orHorizontal, zpTopRight, 100, Bounds(0, 10, 10, 20)},
      {orVertical, zpBottomLeft, 0, Bounds(15, 180, 10, 20)},
      {orVertical, zpBottomLeft, 100, Bounds(15, 0, 10, 20)},
      {orVertical, zpTopRight, 0, Bounds(15, 0, 10, 20)},
  };
  // Position 50 on the 190-pixel span gives 50 × 190 / 100 = 95. Vertically the 10-pixel thumb is
  // centred at (40 − 10) / 2 = 15, and with the bottom zero, position 0 puts its top at 200 − 20 =
  // 180.
  for (const TCase& c : cases) {
    TSliderForm f;
    TKoBitmapSlider* s = f.Slider;
    s->SetOrientation(c.Orientation);
    // The vertical cases need a tall slider, 40 × 200.
    if (c.Orientation == orVertical) s->SetBounds(10, 10, 40, 200);
    s->SetZeroPosition(c.Zero);
    s->SetPosition(c.Position);
    const TRect thumb = s->ThumbRect();
    EXPECT_EQ(thumb, c.Thumb) << c.Orientation << " " << c.Zero << " " << c.Position;
    // The thumb's centre maps back to the position it was placed at.
    EXPECT_EQ(s->PointToPosition(thumb.Left + 5, thumb.Top + 10), c.Position) << "the inverse";
    const QImage shot = Grab(s);
    // At rest the thumb shows cell 0, which is red.
    EXPECT_EQ(PixelOf(shot, thumb.Left + 5, thumb.Top + 5), clRed);
    const TColor corner = PixelOf(shot, thumb.Left, thumb.Bottom - 1);
    // The fuchsia corner is drawn neither in fuchsia nor in the thumb's red, so what lies under it
    // shows through.
    EXPECT_TRUE(corner != clFuchsia && corner != clRed) << "see-through corner";
  }
}

TEST(KoBmpSldTest, ThumbCellFollowsStateAndDraggingStaysInRange) {
  TSliderForm f;
  TKoBitmapSlider* s = f.Slider;
  int tracks = 0, ends = 0;
  s->OnTrack = [&](TObject*) { ++tracks; };
  s->OnTrackEnd = [&](TObject*) { ++ends; };
  s->SetPosition(50);
  const TRect thumb = s->ThumbRect();
  const QPoint grip(thumb.Left + 5, thumb.Top + 5);
  controltest::Press(s, grip);
  // Pressing on the thumb captures the mouse.
  ASSERT_TRUE(s->MouseCapture());
  // While pressed, the thumb shows its third cell, which is lime.
  EXPECT_EQ(PixelOf(Grab(s), grip.x(), grip.y()), clLime) << "cell 2 while held";
  controltest::MoveTo(s, QPoint(grip.x() + 38, grip.y()), Qt::LeftButton);
  // 38 pixels of the 190-pixel span is 20 of 100, so the position becomes 50 + 20 = 70.
  EXPECT_EQ(s->Position(), 70) << "38 of 190 pixels";
  // Moves far past either end are clamped to 100 and to 0.
  controltest::MoveTo(s, QPoint(grip.x() + 900, grip.y()), Qt::LeftButton);
  EXPECT_EQ(s->Position(), 100);
  controltest::MoveTo(s, QPoint(grip.x() - 900, grip.y()), Qt::LeftButton);
  EXPECT_EQ(s->Position(), 0);
  controltest::Release(s, QPoint(grip.x() - 900, grip.y()));
  // Releasing fires OnTrackEnd once, and the three moves fired OnTrack at least three times.
  EXPECT_EQ(ends, 1);
  EXPECT_GE(tracks, 3);
  // At position 0 the thumb covers x 0–9 and y 10–29, so (5, 15) lies on it.
  EXPECT_EQ(PixelOf(Grab(s), 5, 15), clRed) << "cell 0 again";
  s->SetEnabled(false);
  EXPECT_EQ(PixelOf(Grab(s), 5, 15), clBlue) << "cell 1 while disabled";
  // A disabled slider ignores the click and stays at 0.
  controltest::Click(s, QPoint(150, 20));
  EXPECT_EQ(s->Position(), 0);

  s->SetEnabled(true);
  s->SetZeroPosition(zpTopRight);
  // With the zero at the right, position 0 puts the thumb at x 190, so the press at 195 hits its
  // centre.
  controltest::Press(s, QPoint(190 + 5, 20));
  controltest::MoveTo(s, QPoint(195 - 19, 20), Qt::LeftButton);
  controltest::Release(s, QPoint(195 - 19, 20));
  // 19 pixels to the left is 10 of 100, counted from the right-hand zero.
  EXPECT_EQ(s->Position(), 10) << "moving left from the right-hand zero";
}

TEST(KoBmpSldTest, SettingsAutoSizeAndBigThumbs) {
  TSliderForm f;
  TKoBitmapSlider* s = f.Slider;
  // A margin of 30 reads back as 25, a sensitivity of -5 as -10, and a thumb index of -7 as -1.
  s->SetMargin(30);
  EXPECT_EQ(s->Margin(), 25);
  s->SetSensitivity(-5);
  EXPECT_EQ(s->Sensitivity(), -10);
  s->SetBitmapThumbIndex(-7);
  EXPECT_EQ(s->BitmapThumbIndex(), -1);

  s->SetAutoSize(true);
  // With AutoSize on, the width follows the track picture, 200, and not the value set.
  s->SetWidth(120);
  EXPECT_EQ(s->Width(), 200) << "the track's size while it has one";
  // Two stacked cells split the 40-pixel track, which gives a height of 20.
  s->SetNumGlyphs(2);
  EXPECT_EQ(s->Height(), 20) << "one of two stacked cells";

  auto wide = Filled(300, 10, clRed);
  f.List->Add(wide.get());
  s->SetNumThumbGlyphs(1);
  s->SetBitmapThumbIndex(2);
  // The 300-pixel thumb keeps its full width.
  EXPECT_EQ(s->ThumbSize().X, 300) << "kept whole beyond 255 pixels";
  s->SetPosition(7);
  // A thumb wider than the slider has no room to move, so position 7 still puts it at the zero
  // side.
  EXPECT_EQ(s->ThumbRect().Left, 0) << "a thumb wider than the slider stays at the zero side";
}

TEST(KoBmpSldTest, WithoutListOnlyTheBackgroundShows) {
  auto form = MakeForm("object TForm\nend\n");
  auto* s = new TKoBitmapSlider(form.get());
  s->SetParent(form.get());
  s->SetColor(clTeal);
  form->Show();
  // Without a list, the position is still stored and only the background colour is painted.
  s->SetPosition(4);
  EXPECT_EQ(s->Position(), 4);
  EXPECT_EQ(PixelOf(Grab(s), 100, 20), clTeal);
}

TEST(KoBmpSldTest, LayoutsWriteBackTheSameText) {
  TSliderForm f;
  f.Slider->SetZeroPosition(zpTopRight);
  f.Slider->SetPosition(30);
  // Setting a transparent colour also switches the mode to fixed, so both properties are written.
  f.Slider->SetTransparentColor(clFuchsia);
  f.Slider->SetTag2(9);
  const std::string written = WriteComponentResource(f.Form.get());
  for (const char* key : {"BitmapList = Pictures", "ZeroPosition = zpTopRight", "TransparentColor = clFuchsia",
                          "TransparentMode = tmFixed", "ListItems"})
    EXPECT_NE(written.find(key), std::string::npos) << key << "\n" << written;
  auto again = MakeForm(written);
  auto* s = dynamic_cast<TKoBitmapSlider*>(again->FindComponent("Slider"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Position(), 30);
  // The thumb size is rebuilt from the list and the cell count: 30 / 3 = 10 wide and 20 high.
  EXPECT_EQ(s->ThumbSize(), Point(10, 20));
  // Writing the reloaded form gives the same text.
  EXPECT_EQ(WriteComponentResource(again.get()), written);
}

} // namespace
