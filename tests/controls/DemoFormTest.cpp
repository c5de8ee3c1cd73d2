// A small window built from a layout with the library's bases: nested
// panels with different bevels, aligned children, a list view with state
// images and an 8-bit DIB display.
// Its picture is saved beside the test program for a look by eye.

#include "controls/KoDIBCv.h"
#include "controls/KoObjVis.h"

#include "platform/gui/Bitmap.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/ImgList.h"
#include "platform/rtl/TypInfo.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

using controltest::Grab;
using controltest::MakeForm;
using controltest::PixelOf;

// A display drawing a few primitives on black inside its bevel.
class TDemoScope : public TKoDIBGraphicControl {
public:
  using TKoDIBGraphicControl::TKoDIBGraphicControl;

protected:
  // Paint draws into the DIB inside its own block so the draw scope closes before anything reads
  // the DIB. Only then does it paint the bevel on the control's canvas and copy the DIB into the
  // area the bevel leaves.
  void Paint() override {
    TKoDIBCanvas* dib = DIBCanvas();
    {
      TKoDIBDrawScope scope(*dib);
      DrawBackground();
      const std::int32_t w = dib->Width();
      const std::int32_t h = dib->Height();
      dib->SetDrawColor(clLime);
      // Dashed vertical lines every 16 pixels at x = 0, 16, 32 and so on, each running the full
      // height.
      for (std::int32_t x = 0; x < w; x += 16) DIB_DashedVLine(dib, x, 0, h);
      // A diagonal from the bottom-left corner to the right edge at the top.
      DIB_Line(dib, 0, h - 1, w, 0);
      dib->SetDrawColor(clRed);
      // A red disc centred in the DIB with both radii h / 4; the scope probe at the control's
      // centre expects this red.
      DIB_FillEllipse(dib, w / 2, h / 2, h / 4, h / 4);
      dib->SetDrawColor(clYellow);
      // A yellow frame inset by 8 on every side; the scope probe at x = 8 expects this yellow.
      DIB_FrameRect(dib, 8, 8, w - 8, h - 8);
      dib->SetDrawColor(clAqua);
      DIB_Arc(dib, w / 2, h / 2, 0, 180, h / 3, h / 3);
    }
    TRect inner;
    // PaintBevel fills inner with the rectangle left inside the bevel, and the DIB copy below is
    // placed from it.
    PaintBevel(*Bevel(), *Canvas(), ClientRect(), inner, true);
    dib->DrawTo(Canvas(), Rect(inner.Left, inner.Top, inner.Width(), inner.Height()), inner.Top, inner.Left);
  }
};

// Registration runs during static initialisation, before any test, so MakeForm can create "object
// Scope: TDemoScope" by its class name.
const bool registered = [] {
  RegisterClassInfo<TDemoScope, TKoDIBGraphicControl>("TDemoScope");
  return true;
}();

// Body's bevel is 4 wide with 2 of border space, so its extent is 4 + 2 = 6; Scope fills what that
// bevel leaves.
constexpr const char* DemoLayout = R"(object TForm
  Caption = 'Demo'
  Color = clBtnFace
  Width = 320
  Height = 240
  object Header: TKoCustomPanel
    Align = alTop
    Height = 40
    Color = clTeal
    Caption = 'Tunebarn'
    Bevel.BevelOuter = bvRaised
    Bevel.BevelOuterWidth = 2
  end
  object Side: TKoCustomPanel
    Align = alLeft
    Width = 90
    Color = clSilver
    Bevel.BevelOuter = bvLowered
    Bevel.BorderWidth = 2
    Bevel.BorderColor = clNavy
    Bevel.BevelInner = bvRaised
    object SideTop: TKoCustomPanel
      Align = alTop
      Height = 30
      Color = clYellow
      Caption = 'Left'
      Alignment = taLeftJustify
      Bevel.BorderStyle = bsSingle
      Bevel.BevelOuter = bvNone
    end
    object Tracks: TListView
      Align = alClient
    end
  end
  object Body: TKoCustomPanel
    Align = alClient
    Color = clWhite
    Bevel.BevelOuter = bvSpace
    Bevel.BevelOuterWidth = 4
    Bevel.BorderSpace = 2
    Bevel.BorderSpaceColor = clMaroon
    object Scope: TDemoScope
      Align = alClient
      Color = clBlack
      Bevel.BevelOuterWidth = 2
    end
  end
end
)";

template <class T>
T* Find(TComponent* form, const char* name) {
  // dynamic_cast gives null both for a missing name and for the wrong type. EXPECT_NE only records
  // the failure with the name, so the test ASSERTs on all the results together.
  auto* found = dynamic_cast<T*>(form->FindComponent(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

TEST(DemoFormTest, NestedPanelsShowTheirBevelsAndTheDisplayItsDrawing) {
  auto form = MakeForm(DemoLayout);
  form->Show();
  auto* header = Find<TKoCustomPanel>(form.get(), "Header");
  auto* side = Find<TKoCustomPanel>(form.get(), "Side");
  auto* sideTop = Find<TKoCustomPanel>(form.get(), "SideTop");
  auto* body = Find<TKoCustomPanel>(form.get(), "Body");
  auto* scope = Find<TDemoScope>(form.get(), "Scope");
  auto* tracks = Find<TListView>(form.get(), "Tracks");
  ASSERT_TRUE(header && side && sideTop && body && scope && tracks);

  // Played and unplayed marks as state images, as the playlist shows them.
  TImageList states(form.get());
  // Two 12 x 12 state images: lime at index 0 and red at index 1. Each mark is filled edge to
  // edge, so no pixel has the fuchsia mask colour.
  states.SetWidth(12);
  states.SetHeight(12);
  for (const TColor colour : {clLime, clRed}) {
    TBitmap mark;
    mark.SetSize(12, 12);
    mark.Canvas()->Brush()->SetColor(colour);
    mark.Canvas()->FillRect(Rect(0, 0, 12, 12));
    states.AddMasked(&mark, clFuchsia);
  }
  tracks->SetStateImages(&states);
  tracks->AddColumn()->SetCaption("Track");
  tracks->Column(0)->SetWidth(80);
  for (int i = 0; i < 4; ++i) {
    TListItem* item = tracks->Items()->Add();
    item->SetCaption("Song " + std::to_string(i + 1));
    // i % 2 gives 0, 1, 0, 1, so both state images are used, which the colour scan at the end
    // relies on.
    item->SetStateIndex(i % 2);
  }

  // Children sit inside their parents' bevels.
  EXPECT_EQ(sideTop->BoundsRect(), Rect(4, 4, 86, 34));
  EXPECT_EQ(scope->BoundsRect(), body->BevelClientRect());
  EXPECT_EQ(body->BevelExtent(), 6);

  // Saving the picture is part of the test: a failed save fails it, and the message gives the
  // path.
  const QImage shot = Grab(form.get());
  const QString file = QDir(QCoreApplication::applicationDirPath()).filePath("demo-form.png");
  EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();

  struct TProbe {
    TControl* Control;
    int X;
    int Y;
    TColor Expected;
  };
  // The sizes are read after Show, once alignment has laid the controls out.
  const int hw = header->Width();
  const int hh = header->Height();
  const int sw = scope->Width();
  const int sch = scope->Height();
  const TProbe probes[] = {
      {header, 0, 0, clWhite},          {header, 1, 10, clWhite},         {header, hw - 2, 10, clGray},
      {header, hw - 1, hh - 1, clGray}, {header, 5, 3, clTeal},           {side, 0, 50, clGray},
      {side, 89, 50, clWhite},          {side, 1, 50, clNavy},            {side, 2, 50, clNavy},
      {side, 3, 50, clWhite},           {side, 86, 50, clGray},
      {sideTop, 0, 0, clBlack},         {sideTop, 81, 29, clBlack},       {sideTop, 60, 2, clYellow},
      {body, 2, 50, clWhite},           {body, 4, 50, clMaroon},          {body, 5, 50, clMaroon},
      {scope, 0, 20, clGray},           {scope, 1, 20, clGray},           {scope, sw - 1, 20, clWhite},
      {scope, 8, 20, clYellow},         {scope, sw / 2, sch / 2, clRed},  {scope, 4, 3, clBlack},
  };
  for (const TProbe& p : probes) {
    // Each probe grabs its own control, so X and Y are in that control's coordinates.
    const QImage image = Grab(p.Control);
    EXPECT_EQ(PixelOf(image, p.X, p.Y), p.Expected) << p.Control->Name() << " at " << p.X << "," << p.Y;
  }

  // Both state images appear in the list.
  const QImage list = Grab(tracks);
  // seen[0] is set by lime and seen[1] by red anywhere in the list's picture.
  bool seen[2] = {false, false};
  for (int y = 0; y < list.height(); ++y)
    for (int x = 0; x < list.width(); ++x) {
      const TColor c = PixelOf(list, x, y);
      if (c == clLime) seen[0] = true;
      if (c == clRed) seen[1] = true;
    }
  EXPECT_TRUE(seen[0] && seen[1]);
}

} // namespace
