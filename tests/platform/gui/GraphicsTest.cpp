/*
 * Checks the graphics layer's colour, rectangle, font, pen and brush rules, and how font, pen and
 * brush values cross into Qt and into layout text. Colour tests cover system-colour lookup,
 * passthrough of plain colours, and byte-order conversion to and from Qt colours. Rectangle tests
 * trace edge arithmetic, including the clamping of bounds that would overflow. Font tests cover
 * face mapping, size and height conversion, change notification and the Qt font built from a
 * TFont. A small component registered in the class registry exposes one font, pen and brush as
 * persistent properties, so ReadComponent and WriteComponentResource can be exercised on dotted
 * property paths such as Font.Name.
 */
#include "platform/gui/Graphics.h"

#include "platform/gui/Bitmap.h"
#include "platform/gui/QtGraphics.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/TypInfo.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each system colour constant must resolve to the listed RGB value.
TEST(ColorTest, SystemColorsResolveThroughTheClassicTable) {
  const struct {
    TColor System;
    TColor Rgb;
  } cases[] = {
      {clBtnFace, RGB(0xC0, 0xC0, 0xC0)},
      {clBtnHighlight, RGB(0xFF, 0xFF, 0xFF)},
      {clBtnShadow, RGB(0x80, 0x80, 0x80)},
      {clWindowFrame, RGB(0, 0, 0)},
      {clWindow, RGB(0xFF, 0xFF, 0xFF)},
      {clWindowText, RGB(0, 0, 0)},
      {clBtnText, RGB(0, 0, 0)},
      {clHighlight, RGB(0, 0, 0x80)},
      {clHighlightText, RGB(0xFF, 0xFF, 0xFF)},
      {clGrayText, RGB(0x80, 0x80, 0x80)},
      {cl3DDkShadow, RGB(0, 0, 0)},
      {cl3DLight, RGB(0xC0, 0xC0, 0xC0)},
      {clInfoBk, RGB(0xFF, 0xFF, 0xE1)},
      {clInfoText, RGB(0, 0, 0)},
      {clActiveCaption, RGB(0, 0, 0x80)},
      {clInactiveCaption, RGB(0x80, 0x80, 0x80)},
      {clCaptionText, RGB(0xFF, 0xFF, 0xFF)},
      {clMenu, RGB(0xC0, 0xC0, 0xC0)},
      {clMenuText, RGB(0, 0, 0)},
      {clScrollBar, RGB(0xC0, 0xC0, 0xC0)},
      {clBackground, RGB(0, 0x80, 0x80)},
      {clAppWorkSpace, RGB(0x80, 0x80, 0x80)},
      {clActiveBorder, RGB(0xC0, 0xC0, 0xC0)},
      {clInactiveBorder, RGB(0xC0, 0xC0, 0xC0)},
  };
  // On failure the system constant is printed in hex to name the entry that broke.
  for (const auto& c : cases) EXPECT_EQ(ColorToRGB(c.System), c.Rgb) << std::hex << c.System;
}

// Colours without the system flag pass through unchanged, clNone included; a system-flagged index
// with no table entry (200 here) resolves to black, and clDefault draws as zero.
TEST(ColorTest, PlainColorsPassAndUnknownSystemIndexesAreBlack) {
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
  EXPECT_EQ(ColorToRGB(clNone), clNone);
  EXPECT_EQ(ColorToRGB(clSystemColor | 200), clBlack);
  EXPECT_EQ(ColorToDrawRGB(clDefault), 0u);
}

// RGB keeps red in the low byte, so RGB(0x12, 0x34, 0x56) is 0x563412, while a QRgb has alpha on
// top and red above green, giving 0xFF123456; every conversion has to swap the byte order both
// ways.
TEST(ColorTest, ComponentsAndQtConversionKeepRedInTheLowByte) {
  const TColor c = RGB(0x12, 0x34, 0x56);
  EXPECT_EQ(c, 0x563412u);
  EXPECT_EQ(GetRValue(c), 0x12);
  EXPECT_EQ(GetGValue(c), 0x34);
  EXPECT_EQ(GetBValue(c), 0x56);
  EXPECT_EQ(ColorToQColor(c), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(QColorToColor(QColor(0x12, 0x34, 0x56)), c);
  // A system colour is resolved through the table before it becomes a QColor.
  EXPECT_EQ(ColorToQColor(clBtnShadow), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(ColorToQRgb(c), 0xFF123456u);
  EXPECT_EQ(QRgbToColor(0xFF123456u), c);
}

// Right and bottom edges are exclusive: (0,0,10,10) and (5,6,20,20) overlap in (5,6,10,10), and
// rectangles that only meet at x = 5 do not intersect. Bounds(2,3,4,5) is (2,3,6,8); inflating by
// -1, 2 gives (3,1,5,10); offsetting by 1, -1 gives (4,0,6,9), where the point at x = 6 is
// outside.
TEST(RectTest, IntersectInflateOffset) {
  TRect r;
  EXPECT_TRUE(IntersectRect(r, Rect(0, 0, 10, 10), Rect(5, 6, 20, 20)));
  EXPECT_EQ(r, Rect(5, 6, 10, 10));
  EXPECT_FALSE(IntersectRect(r, Rect(0, 0, 5, 5), Rect(5, 0, 9, 5)));
  // A failed intersection empties the output rather than leaving the earlier result in it.
  EXPECT_EQ(r, TRect{});
  r = Bounds(2, 3, 4, 5);
  InflateRect(r, -1, 2);
  EXPECT_EQ(r, Rect(3, 1, 5, 10));
  OffsetRect(r, 1, -1);
  EXPECT_EQ(r, Rect(4, 0, 6, 9));
  EXPECT_TRUE(PtInRect(r, Point(4, 0)));
  EXPECT_FALSE(PtInRect(r, Point(6, 0)));
}

// A right or bottom edge past the 32-bit range is held at its limit.
TEST(RectTest, BoundsNeverWrapRound) {
  // INT32_MAX + 2560 would wrap, so the right edge stays at INT32_MAX.
  EXPECT_EQ(Bounds(INT32_MAX, 0, 2560, 1), Rect(INT32_MAX, 0, INT32_MAX, 1));
  // INT32_MIN plus a negative height would wrap the other way, so the bottom stays at INT32_MIN.
  EXPECT_EQ(Bounds(0, INT32_MIN, 1, INT32_MIN), Rect(0, INT32_MIN, 1, INT32_MIN));
  // 2147483125 + 1431655609 passes INT32_MAX, so only the right edge is clamped; the bottom is 10
  // + 5 = 15.
  EXPECT_EQ(Bounds(2147483125, 10, 1431655609, 5), Rect(2147483125, 10, INT32_MAX, 15));
  // -5 + INT32_MAX fits, so no clamping takes place.
  EXPECT_EQ(Bounds(-5, -5, INT32_MAX, 10), Rect(-5, -5, INT32_MAX - 5, 5));
}

// Face names are matched case-insensitively, and a name with no mapping passes through as it is.
// The QFontInfo check fails if the substitute face is not installed, because Qt would then fall
// back to another family.
TEST(FontTest, LayoutFaceNamesMapToInstalledFaces) {
  const struct {
    const char* Name;
    const char* Face;
  } cases[] = {
      {"Arial", "Liberation Sans"},
      {"ARIAL", "Liberation Sans"},
      {"MS Sans Serif", "Liberation Sans"},
      {"ms sans serif", "Liberation Sans"},
      {"Small Fonts", "Liberation Sans Narrow"},
      {"Times New Roman", "Liberation Serif"},
      {"DejaVu Sans", "DejaVu Sans"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MapFontName(c.Name), c.Face) << c.Name;
    TFont font;
    font.SetName(c.Name);
    // The face Qt actually uses: the stand-in must be installed.
    EXPECT_EQ(QFontInfo(QtFont(font)).family().toStdString(), c.Face) << c.Name;
  }
}

// The numbers fit 96 pixels per inch with rounding: 8 pt is 10.67 px, giving height -11; 10 pt is
// 13.33 px, giving -13; and 16 px is 12 pt.
TEST(FontTest, SizeAndHeightAreTwoViewsOfOnePixelHeight) {
  TFont font;
  EXPECT_EQ(font.Name(), "MS Sans Serif");
  EXPECT_EQ(font.Height(), -11);
  EXPECT_EQ(font.Size(), 8);
  font.SetSize(10);
  EXPECT_EQ(font.Height(), -13);
  // The Qt font's pixel size is the magnitude of the negative height.
  EXPECT_EQ(QtFont(font).pixelSize(), 13);
  font.SetHeight(-16);
  EXPECT_EQ(font.Size(), 12);
  // A positive height is the cell height: ascent plus descent.
  font.SetHeight(20);
  // A tolerance of one pixel leaves room for rounding in the font metrics.
  EXPECT_NEAR(QFontMetrics(QtFont(font)).height(), 20, 1);
}

// Setting the current colour, an empty name or an empty style raises no notification.
TEST(FontTest, ChangesNotifyOnlyWhenAValueDiffers) {
  TFont font;
  int changes = 0;
  font.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &font);
    ++changes;
  };
  font.SetColor(font.Color());
  font.SetName("");
  font.SetStyle({});
  EXPECT_EQ(changes, 0);
  // Each call that changes a value notifies once, even when the style set holds two members.
  font.SetStyle({fsBold, fsUnderline});
  font.SetName("Arial");
  EXPECT_EQ(changes, 2);
  const QFont q = QtFont(font);
  EXPECT_TRUE(q.bold());
  EXPECT_TRUE(q.underline());
  EXPECT_FALSE(q.italic());
}

// Assign copies every property of the tool. For a brush the pattern bitmap is copied into a bitmap
// of its own, and assigning between different kinds of tool throws EAssignError.
TEST(GraphicsToolTest, AssignCopiesEveryValue) {
  TFont font;
  font.SetName("Arial");
  font.SetHeight(-20);
  font.SetStyle({fsItalic});
  font.SetColor(clRed);
  font.SetPitch(fpFixed);
  TFont copy;
  copy.Assign(&font);
  EXPECT_EQ(copy.Name(), "Arial");
  EXPECT_EQ(copy.Height(), -20);
  EXPECT_EQ(copy.Style(), TFontStyles{fsItalic});
  EXPECT_EQ(copy.Color(), clRed);
  EXPECT_EQ(copy.Pitch(), fpFixed);

  TPen pen;
  pen.SetColor(clBlue);
  pen.SetMode(pmXor);
  pen.SetStyle(psDot);
  pen.SetWidth(3);
  TPen penCopy;
  penCopy.Assign(&pen);
  EXPECT_EQ(penCopy.Color(), clBlue);
  EXPECT_EQ(penCopy.Mode(), pmXor);
  EXPECT_EQ(penCopy.Style(), psDot);
  EXPECT_EQ(penCopy.Width(), 3);

  TBitmap pattern;
  pattern.SetSize(8, 8);
  TBrush brush;
  brush.SetColor(clLime);
  brush.SetStyle(bsCross);
  brush.SetBitmap(&pattern);
  TBrush brushCopy;
  brushCopy.Assign(&brush);
  EXPECT_EQ(brushCopy.Color(), clLime);
  EXPECT_EQ(brushCopy.Style(), bsCross);
  ASSERT_NE(brushCopy.Bitmap(), nullptr);
  EXPECT_NE(brushCopy.Bitmap(), brush.Bitmap()); // a copy of its own
  EXPECT_EQ(brushCopy.Bitmap()->Width(), 8);

  EXPECT_THROW(font.Assign(&pen), EAssignError);
}

// ---- Layout properties through the class registry ---------------------------------------

class TToolHolder : public TComponent {
public:
  using TComponent::TComponent;
  TFont* Font() { return &FFont; }
  TPen* Pen() { return &FPen; }
  TBrush* Brush() { return &FBrush; }

private:
  // The tools are held by value; the accessors hand their addresses to the registry for the Font,
  // Pen and Brush property paths.
  TFont FFont;
  TPen FPen;
  TBrush FBrush;
};

// The lambda runs once during static initialisation, before any test, so the class name is known
// when the layouts below are read; the bool only exists to trigger it.
const bool registered = [] {
  RegisterClassInfo<TToolHolder, TComponent>("TGraphicsToolHolder")
      .Persistent("Font", &TToolHolder::Font)
      .Persistent("Pen", &TToolHolder::Pen)
      .Persistent("Brush", &TToolHolder::Brush);
  return true;
}();

// Font.Size = 10 is stored as height -13. The hex literal $00FF8000 becomes 0xFF8000, and the pen
// keeps clBtnShadow itself rather than its resolved RGB value.
TEST(GraphicsToolLayoutTest, LayoutsSetFontPenAndBrush) {
  std::unique_ptr<TComponent> root(ReadComponent("object Holder: TGraphicsToolHolder\n"
                                                 "  Font.Name = 'Arial'\n"
                                                 "  Font.Style = [fsBold, fsStrikeOut]\n"
                                                 "  Font.Color = clRed\n"
                                                 "  Font.Size = 10\n"
                                                 "  Font.Pitch = fpVariable\n"
                                                 "  Pen.Color = clBtnShadow\n"
                                                 "  Pen.Mode = pmXor\n"
                                                 "  Pen.Style = psDashDot\n"
                                                 "  Pen.Width = 2\n"
                                                 "  Brush.Color = $00FF8000\n"
                                                 "  Brush.Style = bsDiagCross\n"
                                                 "end\n",
                                                 nullptr));
  // ReadComponent returns a base pointer, so the cast confirms that the registered name built a
  // TToolHolder.
  auto* holder = dynamic_cast<TToolHolder*>(root.get());
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->Font()->Name(), "Arial");
  EXPECT_EQ(holder->Font()->Style(), (TFontStyles{fsBold, fsStrikeOut}));
  EXPECT_EQ(holder->Font()->Color(), clRed);
  EXPECT_EQ(holder->Font()->Height(), -13);
  EXPECT_EQ(holder->Font()->Pitch(), fpVariable);
  EXPECT_EQ(holder->Pen()->Color(), clBtnShadow);
  EXPECT_EQ(holder->Pen()->Mode(), pmXor);
  EXPECT_EQ(holder->Pen()->Style(), psDashDot);
  EXPECT_EQ(holder->Pen()->Width(), 2);
  EXPECT_EQ(holder->Brush()->Color(), 0xFF8000u);
  EXPECT_EQ(holder->Brush()->Style(), bsDiagCross);
}

// The writer stores the font as Font.Height (7 pt is 9.33 px, so -9), never as Font.Size. The font
// colour is written by its symbolic name. The empty style, the untouched pen and the brush colour
// are left out.
TEST(GraphicsToolLayoutTest, WrittenLayoutHoldsHeightNotSizeAndOmitsDefaults) {
  TToolHolder holder(nullptr);
  holder.SetName("Holder");
  holder.Font()->SetName("Small Fonts");
  holder.Font()->SetSize(7);
  holder.Brush()->SetStyle(bsClear);
  const std::string text = WriteComponentResource(&holder);
  EXPECT_NE(text.find("Font.Name = 'Small Fonts'"), std::string::npos) << text;
  EXPECT_NE(text.find("Font.Height = -9"), std::string::npos) << text;
  EXPECT_NE(text.find("Font.Color = clWindowText"), std::string::npos) << text;
  EXPECT_NE(text.find("Brush.Style = bsClear"), std::string::npos) << text;
  EXPECT_EQ(text.find("Font.Size"), std::string::npos) << text;
  EXPECT_EQ(text.find("Font.Style"), std::string::npos) << text;
  EXPECT_EQ(text.find("Pen."), std::string::npos) << text;
  EXPECT_EQ(text.find("Brush.Color"), std::string::npos) << text;

  // Reading the written text back must restore the same values.
  std::unique_ptr<TComponent> copy(ReadComponent(text, nullptr));
  auto* read = dynamic_cast<TToolHolder*>(copy.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Font()->Name(), "Small Fonts");
  EXPECT_EQ(read->Font()->Height(), -9);
  EXPECT_EQ(read->Brush()->Style(), bsClear);
}

} // namespace
