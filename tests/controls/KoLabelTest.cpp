// The 3-D label: its effects in pixels, the presets and custom settings,
// the label as a button, layouts.

#include "controls/KoLabel.h"

#include "platform/gui/Bitmap.h"
#include "platform/gui/ControlTestSupport.h"
#include "platform/rtl/Layout.h"

#include <gtest/gtest.h>

#include <string>

using namespace controltest;

namespace {

// Builds a 260 x 120 silver form holding a 200 x 60 label at (10,10) captioned "Tune", and shows
// it so the label can be grabbed. The label is owned by the form, which frees it.
struct TLabelForm {
  TLabelForm() : form(MakeForm("object TForm\n  Color = clSilver\nend\n")) {
    form->SetBounds(0, 0, 260, 120);
    label = new TKoLabel(form.get());
    label->SetParent(form.get());
    label->SetBounds(10, 10, 200, 60);
    label->SetCaption("Tune");
    form->Show();
  }
  QImage Shot() {
    // The label is repainted first so the grab reflects settings changed since the last paint.
    label->Repaint();
    return Grab(label);
  }
  TFormPtr<> form;
  TKoLabel* label;
};

// Bounds of every pixel in one exact colour, with right and bottom exclusive, plus how many such
// pixels there are.
struct TInk {
  TRect Bounds{};
  int Count = 0;
};

TInk InkOf(const QImage& image, TColor color) {
  TInk ink;
  TRect& r = ink.Bounds;
  // The bounds start inverted (left = width, top = height, right = bottom = 0), so the first match
  // sets all four sides. A lone match at (3,4) gives (3,4,4,5).
  r = Rect(image.width(), image.height(), 0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (PixelOf(image, x, y) != color) continue;
      ++ink.Count;
      r = Rect(std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1));
    }
  // With no match, the inverted start would leave left above right, so the empty rect is returned
  // instead.
  if (ink.Count == 0) r = TRect{};
  return ink;
}

TEST(KoLabelPaint, EachEffectPlacesItsCopies) {
  struct TCase {
    TKoLabelStyle style;
    bool white;
    // Where the grey copy's ink ends beyond the face's: left, top, right, bottom.
    int greyLeft, greyTop, greyRight, greyBottom;
    bool grey;
  };
  // lsShadow draws grey 2 pixels right and below. lsRaised adds white and 1 pixel of grey.
  // lsSunken puts grey 1 pixel up and to the left, which shows as -1. lsFlying puts grey 5 pixels
  // out. lsNone draws the black face only.
  for (const TCase& c : {TCase{lsNone, false, 0, 0, 0, 0, false}, TCase{lsShadow, false, 0, 0, 2, 2, true},
                         TCase{lsRaised, true, 0, 0, 1, 1, true}, TCase{lsSunken, true, -1, -1, 0, 0, true},
                         TCase{lsFlying, false, 0, 0, 5, 5, true}}) {
    TLabelForm f;
    f.label->SetEffectStyle(c.style);
    const QImage shot = f.Shot();
    const TInk face = InkOf(shot, clBlack);
    const TInk white = InkOf(shot, clWhite);
    const TInk grey = InkOf(shot, clGray);
    ASSERT_GT(face.Count, 0) << int(c.style);
    EXPECT_EQ(white.Count > 0, c.white) << int(c.style);
    ASSERT_EQ(grey.Count > 0, c.grey) << int(c.style);
    if (!c.grey) continue;
    // The union of face and grey makes each difference below the grey's overhang on that side, or
    // 0 where the face reaches further.
    const TRect all = Rect(std::min(face.Bounds.Left, grey.Bounds.Left), std::min(face.Bounds.Top, grey.Bounds.Top),
                           std::max(face.Bounds.Right, grey.Bounds.Right),
                           std::max(face.Bounds.Bottom, grey.Bounds.Bottom));
    EXPECT_EQ(all.Right - face.Bounds.Right, c.greyRight) << int(c.style);
    EXPECT_EQ(all.Bottom - face.Bounds.Bottom, c.greyBottom) << int(c.style);
    EXPECT_EQ(all.Left - face.Bounds.Left, c.greyLeft) << int(c.style);
    EXPECT_EQ(all.Top - face.Bounds.Top, c.greyTop) << int(c.style);
    EXPECT_GE(face.Bounds.Left, 0);
  }
}

TEST(KoLabelPaint, ExtrudedShadowFillsEveryStep) {
  TLabelForm f;
  f.label->SetEffectStyle(lsShadow);
  // Changing the depth after choosing a preset turns the style into lsCustom.
  f.label->SetDepthShadow(3);
  EXPECT_EQ(f.label->EffectStyle(), lsCustom);
  const TInk single = InkOf(f.Shot(), clGray);
  f.label->SetStyleShadow(loExtrude);
  const QImage extruded = f.Shot();
  const TInk steps = InkOf(extruded, clGray);
  // Extruding draws every step from 1 to the depth, so the far edge stays where the single copy
  // ended while more grey is drawn.
  EXPECT_EQ(steps.Bounds.Right, single.Bounds.Right) << "the same depth";
  EXPECT_GT(steps.Count, single.Count) << "three copies instead of one";
  EXPECT_EQ(InkOf(extruded, clBlack).Bounds.Left + 1, steps.Bounds.Left) << "the first step is one pixel away";
}

TEST(KoLabelPaint, AlignmentAndRotationPlaceTheTextInside) {
  TLabelForm f;
  f.label->SetEffectStyle(lsShadow);
  f.label->SetAlignment(taRightJustify);
  const TInk right = InkOf(f.Shot(), clGray);
  // The shot is in label coordinates, so right-justified ink should end near the label's 200-pixel
  // width.
  EXPECT_NEAR(right.Bounds.Right, 200, 3) << "the shadow ends at the right edge";
  f.label->SetAlignment(taCenter);
  const TInk centred = InkOf(f.Shot(), clBlack);
  // Centred text has equal gaps on both sides. The 2 allows for the shadow's depth past the black
  // face.
  EXPECT_NEAR(centred.Bounds.Left, 200 - 2 - centred.Bounds.Right, 4);

  // A 90-degree angle resets alignment to left-justify. The text must then be taller than wide and
  // still fit the 60-pixel height.
  f.label->SetAngle(90);
  EXPECT_EQ(f.label->Alignment(), taLeftJustify);
  const TInk rotated = InkOf(f.Shot(), clBlack);
  ASSERT_GT(rotated.Count, 0);
  EXPECT_GT(rotated.Bounds.Height(), rotated.Bounds.Width()) << "standing on end";
  EXPECT_GE(rotated.Bounds.Top, 0);
  EXPECT_LE(rotated.Bounds.Bottom, 60);
}

TEST(KoLabelPaint, TextureFillsTheLetters) {
  TLabelForm f;
  // With no shadow or highlight, any red or blue ink can only come from the texture.
  f.label->SetEffectStyle(lsNone);
  TBitmap texture;
  texture.SetPixelFormat(pf32bit);
  texture.SetSize(2, 1);
  texture.Canvas()->SetPixels(0, 0, clRed);
  texture.Canvas()->SetPixels(1, 0, clBlue);
  // The 2 x 1 red and blue bitmap is expected to replace the black face entirely.
  f.label->SetBitmap(&texture);
  const QImage shot = f.Shot();
  EXPECT_EQ(InkOf(shot, clBlack).Count, 0);
  EXPECT_GT(InkOf(shot, clRed).Count, 10);
  EXPECT_GT(InkOf(shot, clBlue).Count, 10);
  EXPECT_EQ(PixelOf(shot, 199, 59), clSilver) << "outside the letters the parent shows";
}

TEST(KoLabel, PresetsAndHandSettings) {
  TLabelForm f;
  TKoLabel* l = f.label;
  // A new label starts with 20-point font and the lsRaised preset.
  EXPECT_EQ(l->Font()->Size(), 20);
  l->SetColourShadow(clMaroon);
  EXPECT_EQ(l->EffectStyle(), lsRaised) << "a colour keeps the preset";
  l->SetDirectionShadow(ldDown);
  EXPECT_EQ(l->EffectStyle(), lsCustom);
  // Turning the label into a button restores lsRaised and its ldDownRight direction, undoing the
  // custom direction.
  l->SetAsButton(true);
  EXPECT_EQ(l->EffectStyle(), lsRaised);
  EXPECT_EQ(l->DirectionShadow(), ldDownRight);
  // Choosing another preset turns button mode off and sets that preset's own depth.
  l->SetEffectStyle(lsShadow);
  EXPECT_FALSE(l->AsButton());
  EXPECT_EQ(l->DepthShadow(), 2);
  l->SetEffectStyle(lsFlying);
  EXPECT_EQ(l->ColourHighlight(), clGray);
  // The shadow depth is capped at 20.
  l->SetDepthShadow(30);
  EXPECT_EQ(l->DepthShadow(), 20);
}

TEST(KoLabelButton, SinksWhilePressedInsideAndKeepsItsColours) {
  TLabelForm f;
  TKoLabel* l = f.label;
  // A custom highlight is set before the presses to check that pressing and releasing leave it in
  // place.
  l->SetAsButton(true);
  l->SetColourHighlight(clYellow);
  int clicks = 0;
  l->OnClick = [&clicks](TObject*) { ++clicks; };
  Press(l, QPoint(5, 5));
  EXPECT_EQ(l->EffectStyle(), lsSunken);
  struct TCase {
    QPoint pos;
    Qt::MouseButtons buttons;
    TKoLabelStyle style;
  };
  // Dragging off the label raises it, and dragging back sinks it again. (200,60) still counts as
  // inside, while (201,5) is outside. Holding a second button raises it.
  for (const TCase& c : {TCase{{250, 5}, Qt::LeftButton, lsRaised}, TCase{{200, 60}, Qt::LeftButton, lsSunken},
                         TCase{{201, 5}, Qt::LeftButton, lsRaised}, TCase{{5, 5}, Qt::LeftButton | Qt::RightButton, lsRaised},
                         TCase{{5, 5}, Qt::LeftButton, lsSunken}}) {
    MoveTo(l, c.pos, c.buttons);
    EXPECT_EQ(l->EffectStyle(), c.style) << c.pos.x() << "," << c.pos.y();
  }
  // The release lands inside after the drag back, so exactly one click is counted.
  Release(l, QPoint(5, 5));
  EXPECT_EQ(l->EffectStyle(), lsRaised);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(l->ColourHighlight(), clYellow) << "press and release keep the chosen highlight";
  // A disabled label ignores the press and stays raised.
  l->SetEnabled(false);
  Press(l, QPoint(5, 5));
  EXPECT_EQ(l->EffectStyle(), lsRaised);
}

TEST(KoLabelLayout, WhatWasWrittenIsWhatIsRead) {
  const std::string layout = R"(object TForm
  object Preset: TKoLabel
    Caption = 'Now playing'
    ColourHighlight = clYellow
    ColourShadow = clNavy
    EffectStyle = lsSunken
    AsButton = True
  end
  object Custom: TKoLabel
    Top = 40
    Transparent = False
    Alignment = taCenter
    DepthHighlight = 0
    DepthShadow = 4
    DirectionHighlight = ldNone
    DirectionShadow = ldDown
    StyleShadow = loExtrude
    EffectStyle = lsCustom
  end
end
)";
  auto form = MakeForm(layout);
  auto* preset = dynamic_cast<TKoLabel*>(form->FindComponent("Preset"));
  auto* custom = dynamic_cast<TKoLabel*>(form->FindComponent("Custom"));
  ASSERT_NE(preset, nullptr);
  ASSERT_NE(custom, nullptr);
  // ColourHighlight is streamed before EffectStyle, yet reading the style afterwards does not
  // overwrite it.
  EXPECT_EQ(preset->ColourHighlight(), clYellow) << "the style read later does not reset it";
  EXPECT_EQ(preset->EffectStyle(), lsSunken);
  EXPECT_TRUE(preset->AsButton());
  EXPECT_EQ(custom->EffectStyle(), lsCustom);
  EXPECT_EQ(custom->DepthShadow(), 4);
  EXPECT_EQ(custom->DirectionShadow(), ldDown);
  const std::string written = WriteComponentResource(form.get());
  auto copy = MakeForm(written);
  // A form read from the written text must write the same text again, so reading changes no
  // streamed property.
  EXPECT_EQ(WriteComponentResource(copy.get()), written);
  for (const char* line : {"ColourHighlight = clYellow", "EffectStyle = lsSunken", "DepthShadow = 4",
                           "DirectionShadow = ldDown", "StyleShadow = loExtrude", "Transparent = False"})
    EXPECT_NE(written.find(line), std::string::npos) << line;
}

} // namespace
