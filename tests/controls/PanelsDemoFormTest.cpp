// A window with the panels, borders, marker panels, 3-D labels and number
// edits in their main states. Its picture is saved beside the test program
// for a look by eye; a few probes check that each control drew.

#include "controls/KoLabel.h"
#include "controls/KoMrkLst.h"
#include "controls/KoNumEdt.h"
#include "controls/KoPanel.h"

#include "platform/gui/Bitmap.h"
#include "platform/gui/ControlTestSupport.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

using controltest::Grab;
using controltest::MakeForm;
using controltest::PixelOf;

// The form description that MakeForm reads. It holds a top panel, an opaque and a transparent
// border, and two marker panels sharing the Markers list. It also has labels in each effect style,
// alignment and angle, and three number edits, one per alignment.
constexpr const char* Layout = R"(object TForm
  Caption = 'Panels'
  Color = clBtnFace
  object Markers: TKoMarkerList
  end
  object Top: TKoPanel
    Align = alTop
    Height = 34
    Color = clTeal
    Caption = 'Now playing'
    Font.Color = clWhite
    Bevel.BevelOuter = bvRaised
    Bevel.BevelOuterWidth = 2
  end
  object OpaqueBorder: TKoBorder
    Left = 8
    Top = 42
    Width = 120
    Height = 30
    Color = clYellow
  end
  object ClearBorder: TKoBorder
    Left = 136
    Top = 42
    Width = 120
    Height = 30
    Transparent = True
    Bevel.BevelOuter = bvRaised
    Bevel.BorderWidth = 2
    Bevel.BorderColor = clNavy
  end
  object XorPanel: TKoMarkerPanel
    Left = 8
    Top = 80
    Width = 246
    Height = 70
    Color = clBlack
    DrawGridX = True
    DrawGridY = True
    GridWidthX = 125
    GridWidthY = 250
    UseMarkers = True
    MarkerA = 200
    MarkerB = 750
    Locator = 450
    HelpLocator = 600
    MarkerList = Markers
  end
  object SolidPanel: TKoMarkerPanel
    Left = 8
    Top = 156
    Width = 246
    Height = 70
    Color = clNavy
    DrawGridX = True
    GridColor = clSilver
    UseMarkers = True
    MarkerA = 100
    MarkerB = 900
    Locator = 500
    DrawSolid = True
    DrawGriff = True
    MarkerList = Markers
  end
  object Raised: TKoLabel
    Left = 270
    Top = 42
    Width = 150
    Caption = 'Raised'
  end
  object Sunken: TKoLabel
    Left = 270
    Top = 76
    Width = 150
    Caption = 'Sunken'
    EffectStyle = lsSunken
  end
  object Shadow: TKoLabel
    Left = 270
    Top = 110
    Width = 150
    Caption = 'Shadow'
    EffectStyle = lsShadow
  end
  object Flying: TKoLabel
    Left = 270
    Top = 144
    Width = 150
    Caption = 'Flying'
    EffectStyle = lsFlying
  end
  object Extruded: TKoLabel
    Left = 270
    Top = 178
    Width = 150
    Height = 40
    Caption = 'Extruded'
    DepthShadow = 5
    StyleShadow = loExtrude
    DepthHighlight = 0
    EffectStyle = lsCustom
  end
  object RightLabel: TKoLabel
    Left = 430
    Top = 42
    Width = 150
    Caption = 'Right'
    Alignment = taRightJustify
    Transparent = False
    Color = clWhite
  end
  object CentreLabel: TKoLabel
    Left = 430
    Top = 76
    Width = 150
    Caption = 'Centre'
    Alignment = taCenter
    EffectStyle = lsShadow
  end
  object Turned: TKoLabel
    Left = 430
    Top = 110
    Width = 40
    Height = 110
    Caption = 'Turned'
    Angle = 90
  end
  object Textured: TKoLabel
    Left = 476
    Top = 110
    Width = 110
    Height = 50
    Caption = 'Tex'
    Font.Size = 30
    Font.Style = [fsBold]
    EffectStyle = lsShadow
  end
  object LeftNumber: TKoNumberEdit
    Left = 8
    Top = 236
    Width = 80
    Text = '7'
  end
  object CentreNumber: TKoNumberEdit
    Left = 96
    Top = 236
    Width = 80
    Text = '42'
    Alignment = taCenter
  end
  object RightNumber: TKoNumberEdit
    Left = 184
    Top = 236
    Width = 80
    Text = '99'
    Alignment = taRightJustify
  end
end
)";

TEST(PanelsDemoForm, EachControlInItsMainStates) {
  auto form = MakeForm(Layout);
  // A 600 by 270 form covers every control; the probes below use form coordinates.
  form->SetBounds(0, 0, 600, 270);
  auto* markers = dynamic_cast<TKoMarkerList*>(form->FindComponent("Markers"));
  ASSERT_NE(markers, nullptr);
  const struct {
    std::int32_t position;
    TColor color;
    std::int32_t id, link;
  } marks[] = {{300, clFuchsia, 1, 2}, {350, clFuchsia, 2, 1}, {850, clAqua, 3, 0}};
  for (const auto& m : marks) {
    TKoMarker marker;
    marker.Position = m.position;
    marker.Color = m.color;
    marker.Id = m.id;
    marker.LinkId = m.link;
    markers->Add(marker);
  }
  TBitmap texture;
  texture.SetPixelFormat(pf32bit);
  texture.SetSize(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) texture.Canvas()->SetPixels(x, y, (x + y) % 4 < 2 ? clRed : clBlue);
  auto* textured = dynamic_cast<TKoLabel*>(form->FindComponent("Textured"));
  ASSERT_NE(textured, nullptr);
  textured->SetBitmap(&texture);
  form->Show();
  // 20 ms of event pumping lets the form paint before the locator moves.
  testsupport::PumpFor(std::chrono::milliseconds(20));
  // One line moved at once, outside the paint cycle.
  auto* solid = dynamic_cast<TKoMarkerPanel*>(form->FindComponent("SolidPanel"));
  ASSERT_NE(solid, nullptr);
  // Repaint draws the panel at once, so the locator move below changes a picture that is already
  // painted.
  solid->Repaint();
  solid->SetLocator(650);
  testsupport::PumpFor(std::chrono::milliseconds(40));

  const QImage shot = Grab(form.get());
  const QString file = QDir(QCoreApplication::applicationDirPath()).filePath("demo-panels.png");
  // The saved picture is only for looking at by eye. A failed save fails the test, but EXPECT lets
  // the pixel probes still run.
  EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();

  // (60, 57) lies inside OpaqueBorder, which spans x 8 to 128 and y 42 to 72.
  EXPECT_EQ(PixelOf(shot, 60, 57), clYellow) << "opaque border";
  // (196, 57) lies inside ClearBorder, and (300, 260) is bare form right of the number edits, so a
  // transparent border must show the same form colour.
  EXPECT_EQ(PixelOf(shot, 196, 57), PixelOf(shot, 300, 260)) << "a transparent border shows the form";
  // ValueToPixelX is relative to the panel, so the panel's left edge of 8 is added. Row 40 of the
  // panel's 70 rows lies inside it.
  const std::int32_t locatorX = 8 + solid->ValueToPixelX(650);
  EXPECT_EQ(PixelOf(shot, locatorX, 156 + 40), clLime) << "the moved solid locator";
  const std::int32_t oldX = 8 + solid->ValueToPixelX(500);
  // The locator's old place at 500 must be painted back to the panel's navy background.
  EXPECT_EQ(PixelOf(shot, oldX, 156 + 41), clNavy) << "its old place restored (off the grid dots)";
}

} // namespace
