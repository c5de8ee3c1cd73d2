// A window of the owner-drawn controls in their main states, built from a
// layout: speed buttons (up, latched in a group, disabled, with glyph and
// caption), lamps lit and dark, a clock of chained digits, sliders with
// scales both ways (one disabled) and a bitmap slider. Its picture is saved
// beside the test program for a look by eye.

#include "controls/KoBmpSld.h"
#include "controls/KoButton.h"
#include "controls/KoLEDS.h"
#include "controls/KoSlider.h"

#include "platform/gui/ControlTestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using controltest::Grab;
using controltest::MakeForm;
using controltest::PixelOf;

constexpr const char* Layout = R"(object TForm
  Caption = 'Controls'
  Color = clBtnFace
  Width = 420
  Height = 300
  object Play: TKoSpeedButton
    Left = 8
    Top = 8
    Width = 60
    Height = 25
    Caption = '&Play'
  end
  object View1: TKoSpeedButton
    Left = 72
    Top = 8
    Width = 40
    Height = 25
    GroupIndex = 1
    Down = True
    Caption = 'V1'
    DownColor = clYellow
  end
  object View2: TKoSpeedButton
    Left = 116
    Top = 8
    Width = 40
    Height = 25
    GroupIndex = 1
    Caption = 'V2'
    Bevel = bsLowered
  end
  object Stop: TKoSpeedButton
    Left = 160
    Top = 8
    Width = 60
    Height = 25
    Enabled = False
    Caption = 'Stop'
  end
  object Glyph: TKoSpeedButton
    Left = 224
    Top = 0
    Width = 40
    Height = 40
    Layout = blGlyphTop
    Caption = 'Go'
  end
  object LampOn: TKoLED
    Left = 8
    Top = 44
    Width = 40
    Height = 14
    Caption = 'REP'
    Bevel.BevelOuter = bvLowered
  end
  object LampOff: TKoLED
    Left = 52
    Top = 44
    Width = 40
    Height = 14
    Enabled = False
    Bevel.BevelOuter = bvLowered
  end
  object H10: TKoLEDDigit
    Left = 120
    Top = 42
    MaxValue = 2
    ZeroBlank = True
  end
  object H1: TKoLEDDigit
    Left = 132
    Top = 42
    CascadeValues = True
    Connect = H10
  end
  object Colon: TKoLEDDigit
    Left = 144
    Top = 42
    DisplayType = ltColon
  end
  object M10: TKoLEDDigit
    Left = 156
    Top = 42
    MaxValue = 5
    CascadeValues = True
    Connect = H1
  end
  object M1: TKoLEDDigit
    Left = 168
    Top = 42
    CascadeValues = True
    Connect = M10
  end
  object Big: TKoLEDDigit
    Left = 190
    Top = 40
    DigitSize = ls19x33
    Value = 8
    LEDColor = clRed
    InactiveColor = clMaroon
  end
  object Volume: TKoSlider
    Left = 8
    Top = 90
    Width = 250
    Height = 60
    MaxValue = 100
    Position = 30
    ScalePosition = spBelowOrRight
    Scale.Visible = True
    Scale.Color = clNavy
  end
  object Pitch: TKoSlider
    Left = 8
    Top = 160
    Width = 250
    Height = 50
    Enabled = False
    Position = 7
    ScalePosition = spBoth
    Scale.Visible = True
    Scale.Style = stLowered
  end
  object Balance: TKoSlider
    Left = 270
    Top = 60
    Width = 60
    Height = 200
    Position = 5
    ThumbWidth = 23
    ThumbHeight = 11
    ScalePosition = spAboveOrLeft
    Scale.Visible = True
  end
  object Pictures: TKoBitmapList
  end
  object Seek: TKoBitmapSlider
    Left = 8
    Top = 230
    Width = 250
    Height = 30
    BitmapList = Pictures
    BitmapIndex = 0
    BitmapThumbIndex = 1
    MaxValue = 100
    Position = 60
  end
end
)";

std::unique_ptr<TBitmap> Filled(std::int32_t w, std::int32_t h, TColor color) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(color);
  b->Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

TEST(ControlsDemoFormTest, EachControlShowsItsMainStates) {
  auto form = MakeForm(Layout);
  auto find = [&](const char* name) { return dynamic_cast<TControl*>(form->FindComponent(name)); };
  // A glyph: a navy arrow on olive.
  auto glyph = Filled(16, 16, clOlive);
  glyph->Canvas()->Brush()->SetColor(clNavy);
  for (int i = 0; i < 8; ++i) glyph->Canvas()->FillRect(Rect(4 + i, 4 + i / 2, 5 + i, 12 - i / 2));
  dynamic_cast<TKoSpeedButton*>(find("Glyph"))->SetGlyph(glyph.get());
  // The bitmap slider's track and thumb.
  auto* list = dynamic_cast<TKoBitmapList*>(form->FindComponent("Pictures"));
  auto track = Filled(250, 30, clBtnFace);
  track->Canvas()->Brush()->SetColor(clBlack);
  track->Canvas()->FillRect(Rect(4, 13, 246, 17));
  list->Add(track.get());
  auto thumb = Filled(12, 24, clMaroon);
  thumb->Canvas()->SetPixels(0, 23, clFuchsia);
  list->Add(thumb.get());
  dynamic_cast<TKoLEDDigit*>(find("M1"))->SetValue(1259);
  form->Show();

  const QImage shot = Grab(form.get());
  const QString file = QDir(QCoreApplication::applicationDirPath()).filePath("controls-demo-form.png");
  EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();
  // The buttons, lamps and digits enlarged, for a closer look.
  const QImage top = shot.copy(0, 0, 270, 80).scaled(270 * 4, 80 * 4);
  EXPECT_TRUE(top.save(QDir(QCoreApplication::applicationDirPath()).filePath("controls-demo-top.png"), "PNG"));

  // A few landmarks: the latched button's checker, the lit lamp, the red
  // digit and the bitmap slider's thumb.
  const auto at = [&](const char* name, int x, int y) {
    const TControl* c = find(name);
    return PixelOf(shot, c->Left() + x, c->Top() + y);
  };
  EXPECT_EQ(at("View1", 4, 4), clYellow);
  EXPECT_EQ(at("LampOn", 3, 3), clLime);
  EXPECT_EQ(at("LampOff", 3, 3), clGreen);
  EXPECT_EQ(dynamic_cast<TKoLEDDigit*>(find("H10"))->Value(), 1);
  auto* seek = dynamic_cast<TKoBitmapSlider*>(find("Seek"));
  const TRect t = seek->ThumbRect();
  EXPECT_EQ(at("Seek", t.Left + 5, t.Top + 5), clMaroon);
}

} // namespace
