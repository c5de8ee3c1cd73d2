// The design surface over a form: it takes the mouse from the form and its
// controls (the application hook reports it as the form's), shows what its
// canvas draws over the form, XORs rubber-band lines with what lies
// beneath, follows the form's size and goes without a trace.
#include "ControlTestSupport.h"

#include "platform/gui/DesignSurface.h"
#include "platform/gui/FormMessages.h"
#include "platform/gui/StdCtrls.h"

#include <gtest/gtest.h>

#include <vector>

using namespace controltest;

namespace {

// The fixture form is 200 x 120 with an 80 x 30 button at 10,10. It is shown in the constructor so
// its widgets have geometry and can be grabbed. Button is null if the component named Button1 is
// not a TButton.
struct TSurfaceForm {
  TFormPtr<> Form = MakeForm("object TForm\n  Width = 200\n  Height = 120\n  Color = clBtnFace\n"
                             "  object Button1: TButton\n    Left = 10\n    Top = 10\n    Width = 80\n"
                             "    Height = 30\n  end\nend\n");
  TButton* Button = dynamic_cast<TButton*>(Form->FindComponent("Button1"));
  TSurfaceForm() { Form->Show(); }
};

TEST(DesignSurface, TakesTheMouseFromTheFormAndItsControls) {
  TSurfaceForm f;
  int clicks = 0;
  int formPresses = 0;
  f.Button->OnClick = [&](TObject*) { ++clicks; };
  f.Form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) { ++formPresses; };
  // The hook logs each message together with the control it is reported for.
  std::vector<std::pair<TControl*, TMessage>> seen;
  const std::uint64_t hook =
      AddApplicationMessageHook([&](TControl* control, const TMessage& m) { seen.emplace_back(control, m); });
  {
    TDesignSurface surface(f.Form.get());
    QWidget* sheet = surface.Widget();
    EXPECT_EQ(sheet->geometry(), QRect(0, 0, 200, 120));
    // One point lies over the button (inside 10..90 by 10..40) and one over the bare form. Both
    // reach the sheet, and the press and release of each give the four hooked messages.
    for (const QPoint at : {QPoint(20, 20), QPoint(150, 100)}) {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(sheet->mapToGlobal(at)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(sheet, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(sheet->mapToGlobal(at)),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(sheet, &release);
    }
    // Neither the button's OnClick nor the form's OnMouseDown runs while the sheet holds the
    // mouse.
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(formPresses, 0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].first, f.Form.get()) << "reported as the form's";
    EXPECT_EQ(seen[0].second.Msg, WM_LBUTTONDOWN);
    // Entry 2 is the second press, so its LParam carries the sheet point 150,100 unchanged.
    EXPECT_EQ(LParamToPoint(seen[2].second.LParam), Point(150, 100));

    // Only width and height change, to 260 x 150, and the sheet resizes with them.
    f.Form->SetBounds(f.Form->Left(), f.Form->Top(), 260, 150);
    EXPECT_EQ(sheet->geometry(), QRect(0, 0, 260, 150)) << "the sheet follows the form";
  }
  // The hook is removed only after the surface is gone, so it logged just the messages sent while
  // the surface existed.
  RemoveApplicationMessageHook(hook);
  Click(f.Button, {5, 5});
  EXPECT_EQ(clicks, 1) << "once the surface is gone the controls have the mouse again";
}

TEST(DesignSurface, ShowsItsCanvasOverTheFormAndXorsLines) {
  TSurfaceForm f;
  // The form's face colour as it is drawn, for comparison with grabbed pixels.
  const TColor face = ColorToDrawRGB(clBtnFace);
  const QImage before = Grab(f.Form.get());
  TDesignSurface surface(f.Form.get());
  EXPECT_EQ(Grab(f.Form.get()), before) << "a clear sheet shows the form";

  surface.Canvas()->Brush()->SetColor(clRed);
  surface.Canvas()->FillRect(Rect(100, 50, 110, 60));
  EXPECT_EQ(PixelOf(Grab(f.Form.get()), 105, 55), clRed);
  // Pixels reads through the clear sheet to what the form shows.
  EXPECT_EQ(surface.Canvas()->Pixels(150, 90), face) << "undrawn pixels read as the form";

  // The horizontal line at y = 20 crosses both the button (at 20,20) and the bare form (at
  // 150,20), and the vertical line at x = 105 crosses the red square at 105,55. XOR with white
  // flips all 24 colour bits of whatever lies below.
  surface.XorLine(Point(0, 20), Point(200, 20), clWhite, 1);
  surface.XorLine(Point(105, 40), Point(105, 70), clWhite, 1);
  QImage image = Grab(f.Form.get());
  EXPECT_EQ(PixelOf(image, 150, 20), face ^ 0xFFFFFFu);
  EXPECT_EQ(PixelOf(image, 105, 55), clRed ^ 0xFFFFFFu) << "XORed with the sheet's own drawing";
  EXPECT_EQ(PixelOf(image, 20, 20), PixelOf(before, 20, 20) ^ 0xFFFFFFu) << "and with the controls beneath";
  EXPECT_EQ(surface.XorLineCount(), 2);
  // Drawing the same line a second time toggles it off, restoring its pixels and leaving one line
  // counted.
  surface.XorLine(Point(0, 20), Point(200, 20), clWhite, 1);
  EXPECT_EQ(surface.XorLineCount(), 1) << "the same line again removes it";
  EXPECT_EQ(PixelOf(Grab(f.Form.get()), 150, 20), face);
  // XOR lines and canvas drawing are cleared separately, and only both together bring back the
  // untouched form.
  surface.ClearXorLines();
  surface.Clear();
  EXPECT_EQ(Grab(f.Form.get()), before);
}

} // namespace
