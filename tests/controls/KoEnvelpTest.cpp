// The envelope editor: its points, their stream and layout, the mouse, the
// pictures, and the exchange with the fade list.

#include "controls/KoEnvelp.h"
#include "controls/KoFadeEnvelope.h"

#include "audio/KoFade.h"
#include "audio/KoWave.h"
#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/Mouse.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/Streams.h"

#include "support/PullSink.h"
#include "support/TestSupport.h"
#include "support/WaveWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace controltest;

namespace {

using TXY = std::pair<std::int32_t, std::int32_t>;

// Reads every point's X and Y in list order, so one expectation can compare a whole course.
std::vector<TXY> PointsOf(const TKoEnvelope& e) {
  std::vector<TXY> v;
  for (std::int32_t i = 0; i < e.GetPointCount(); ++i) v.emplace_back(e.Points(i)->X, e.Points(i)->Y);
  return v;
}

// Collects the indices whose IsSelected is true, in ascending order.
std::vector<std::int32_t> SelectedOf(const TKoEnvelope& e) {
  std::vector<std::int32_t> v;
  for (std::int32_t i = 0; i < e.GetPointCount(); ++i)
    if (e.IsSelected(i)) v.push_back(i);
  return v;
}

// A shown form with one envelope 201 x 101 pixels without bevel: 5 values
// per pixel across, 10 per pixel up.
struct TEnvelopeForm {
  // Locators are off and the selected colour is red, which the picture checks look for. The 5 ms
  // pump lets the shown form paint before a test grabs or clicks it.
  TEnvelopeForm() : form(MakeForm("object TForm\n  Color = clWhite\nend\n")) {
    form->SetBounds(0, 0, 320, 160);
    envelope = new TKoEnvelope(form.get());
    envelope->Bevel()->SetBevelOuter(bvNone);
    envelope->SetUseLocator(false);
    envelope->SetUseHelpLocator(false);
    envelope->SetSelectedColor(clRed);
    envelope->SetParent(form.get());
    envelope->SetBounds(10, 10, 201, 101);
    // Counts every OnChange, so a test can reset changes and see how many changes a call raised.
    envelope->OnChange = [this](TObject*) { ++changes; };
    form->Show();
    testsupport::PumpFor(std::chrono::milliseconds(5));
  }
  ~TEnvelopeForm() { ReleaseMouse(); }
  // Repaints first so the grab shows the current points and selection.
  QImage Shot() {
    envelope->Repaint();
    return Grab(envelope);
  }
  // Each added point gets Y 500, the middle of the 0..1000 value range, which lands on pixel row
  // (1000 - 500) / 10 = 50.
  void Add(std::initializer_list<std::int32_t> xs) {
    for (std::int32_t x : xs) envelope->AddPoint(TKoEnvelopePoint(x, 500), false);
  }
  void Press(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    SendMouse(envelope, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
  }
  void Release(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    SendMouse(envelope, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
  }
  void Drag(QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    SendMouse(envelope, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, mods);
  }
  void ClickAt(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Press(at, mods);
    Release(at, mods);
  }
  // Sends the sequence a real double click makes: press, release, double-click event, release.
  void DoubleClick(QPoint at) {
    ClickAt(at);
    SendMouse(envelope, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    Release(at);
  }
  TFormPtr<> form;
  TKoEnvelope* envelope;
  int changes = 0;
};

// Copies the stream's whole memory from its start up to Size, whatever the current position.
std::string Bytes(TMemoryStream& stream) {
  return {static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())};
}

// Rewinds before reading, because ReadData reads from the current position.
void ReadInto(TKoEnvelopePointList& list, const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.SetPosition(0);
  list.ReadData(stream);
}

// Little-endian: byte i holds bits 8i..8i+7, so 1000 gives the bytes 232, 3, 0, 0. The cast to
// uint32 makes -1 give four bytes of 255.
std::string Le32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}

// A point as the stream holds it: a length byte (16) before the class name "TKoEnvelopePoint", X
// and Y as 32-bit little-endian, then one byte for the selected flag.
std::string PointBytes(std::int32_t x, std::int32_t y, bool selected = false) {
  return std::string("\x10TKoEnvelopePoint") + Le32(x) + Le32(y) + std::string(1, selected ? '\1' : '\0');
}

// The list header is the magic, then the list byte (always 7 here; the stream test sets it with
// SetListByte(7) and reads it back), then the X and Y ranges as minimum and maximum, then the
// point count as 16-bit little-endian.
std::string Header(std::int32_t minX, std::int32_t maxX, std::int32_t minY, std::int32_t maxY, std::uint16_t count) {
  return std::string("ENV\0\x07", 5) + Le32(minX) + Le32(maxX) + Le32(minY) + Le32(maxY) +
         std::string{static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)};
}

// Not a point, but registered for the object-list stream.
class TNotAPoint : public TObject {};

// Registered during static initialisation, so the damaged-stream test can feed in a class that the
// object list knows but that is not an envelope point.
const bool notAPointRegistered = [] {
  KoObjLst::RegisterObjectClass<TNotAPoint>([](TNotAPoint&, TStream&) {}, [](const TNotAPoint&, TStream&) {});
  return true;
}();

// ---- Points -------------------------------------------------------------------------------------

TEST(KoEnvelopePoints, ANewEnvelopeHasItsTwoEndPointsAtBaseY) {
  TEnvelopeForm f;
  // A new envelope has its ends at X 0 and X 1000, both at Y 500. The form's envelope is 201 wide
  // from SetBounds, while an unparented one keeps 200 x 100.
  EXPECT_EQ(PointsOf(*f.envelope), (std::vector<TXY>{{0, 500}, {1000, 500}}));
  EXPECT_EQ(f.envelope->Width(), 201);
  TKoEnvelope plain(nullptr);
  EXPECT_EQ(plain.Width(), 200);
  EXPECT_EQ(plain.Height(), 100);
  EXPECT_EQ(plain.Color(), clBtnFace);
  EXPECT_FALSE(plain.ParentColor());
}

TEST(KoEnvelopePoints, AddPointKeepsXOrderAndRefusesEndsAndExistingX) {
  TEnvelopeForm f;
  TKoEnvelope* e = f.envelope;
  // The list is now 0, 400, 1000. So 400 is a duplicate, 0 and 1000 are the ends, and -5 and 1200
  // lie outside 0..1000. Only 200, 999 and 1 are new inner X values, and each one lands in X
  // order.
  f.Add({400});
  struct TCase {
    std::int32_t x;
    bool added;
  };
  for (const TCase& c : {TCase{400, false}, TCase{0, false}, TCase{1000, false}, TCase{-5, false},
                         TCase{1200, false}, TCase{200, true}, TCase{999, true}, TCase{1, true}})
    EXPECT_EQ(e->AddPoint(TKoEnvelopePoint(c.x, 100), false), c.added) << c.x;
  std::vector<std::int32_t> xs;
  for (const TXY& p : PointsOf(*e)) xs.push_back(p.first);
  EXPECT_EQ(xs, (std::vector<std::int32_t>{0, 1, 200, 400, 999, 1000}));
}

TEST(KoEnvelopePoints, InterpolationTakesYFromTheLineBetweenTheNeighbours) {
  TEnvelopeForm f;
  TKoEnvelope* e = f.envelope;
  e->Points(1)->Y = 900; // the line runs 500 .. 900
  // With interpolation the given Y 0 is replaced. X 250 between (0, 500) and (1000, 900) gets 500
  // + 400 * 250 / 1000 = 600.
  ASSERT_TRUE(e->AddPoint(TKoEnvelopePoint(250, 0), true));
  EXPECT_EQ(e->Points(1)->Y, 600);
  // The neighbours are now (0, 500) and (250, 600), which gives 500 + 100 * 125 / 250 = 550.
  ASSERT_TRUE(e->AddPoint(TKoEnvelopePoint(125, 0), true));
  EXPECT_EQ(e->Points(1)->Y, 550);
}

TEST(KoEnvelopePoints, WithFewerThanTwoPointsAddPointSortsAndDoesNotInterpolate) {
  TEnvelopeForm f;
  TKoEnvelope* e = f.envelope;
  // With the list emptied there is no pair of neighbours. The given Y is kept, points are still
  // sorted by X, and a point at an existing X is still refused.
  e->Points()->FreeAll();
  EXPECT_TRUE(e->AddPoint(TKoEnvelopePoint(600, 10), true));
  EXPECT_TRUE(e->AddPoint(TKoEnvelopePoint(300, 20), true)) << "left of the only point";
  EXPECT_EQ(PointsOf(*e), (std::vector<TXY>{{300, 20}, {600, 10}}));
  EXPECT_FALSE(e->AddPoint(TKoEnvelopePoint(600, 0), false));
}

TEST(KoEnvelopePoints, DeleteTakesOnlyInnerPointsAndClearLeavesTheEndsAtBaseY) {
  TEnvelopeForm f;
  TKoEnvelope* e = f.envelope;
  // Points 0, 100, 200, 300, 1000 sit at indices 0..4, with the last end at index 4.
  f.Add({100, 200, 300});
  e->Points(4)->Y = 50;
  // Indices 0 and 4 are the ends, and 5 and -1 lie outside 0..4, so none of these calls removes
  // anything.
  for (std::int32_t i : {0, 4, 5, -1}) e->DeletePoint(i);
  EXPECT_EQ(e->GetPointCount(), 5);
  e->DeletePoint(2);
  EXPECT_EQ(PointsOf(*e), (std::vector<TXY>{{0, 500}, {100, 500}, {300, 500}, {1000, 50}}));
  f.changes = 0;
  // Clearing drops the inner points and also resets the last end from Y 50 to the base Y 500. It
  // raises OnChange once, not once per point.
  e->ClearInnerPoints();
  EXPECT_EQ(PointsOf(*e), (std::vector<TXY>{{0, 500}, {1000, 500}}));
  EXPECT_EQ(f.changes, 1) << "one change for the whole clear";
}

TEST(KoEnvelopePoints, PointSizeIsEvenFromFourToTwenty) {
  TKoEnvelope e(nullptr);
  // Each pair is (asked, kept). Odd sizes round down (7 to 6), and sizes are held within 4..20 (25
  // to 20; 3 and -8 to 4).
  for (const TXY& c : {TXY{7, 6}, TXY{25, 20}, TXY{3, 4}, TXY{-8, 4}, TXY{12, 12}}) {
    e.SetPointSize(c.first);
    EXPECT_EQ(e.PointSize(), c.second) << c.first;
  }
}

TEST(KoEnvelopePoints, SelectionSkipsTheEndPointsThatMayNotMove) {
  TEnvelopeForm f;
  TKoEnvelope* e = f.envelope;
  f.Add({100, 200});
  // The points are 0, 100, 200, 1000. With the first end fixed, select-all takes indices 1 to 3.
  e->SetMoveFirstPoint(false);
  e->SelectAll(true);
  EXPECT_EQ(SelectedOf(*e), (std::vector<std::int32_t>{1, 2, 3}));
  e->SelectAll(false);
  e->SetMoveLastPoint(false);
  // Bounds given high to low still select the range. With both ends fixed only 1 and 2 remain, and
  // indices outside the list read as unselected.
  e->SelectRange(3, 0, true);
  EXPECT_EQ(SelectedOf(*e), (std::vector<std::int32_t>{1, 2}));
  EXPECT_FALSE(e->IsSelected(-1));
  EXPECT_FALSE(e->IsSelected(9));
}

TEST(KoEnvelopeRange, ANewRangeRescalesEveryPointAndPinsTheEnds) {
  TEnvelopeForm f;
  TKoEnvelope* e = f.envelope;
  f.Add({250});
  e->Points(1)->Y = 700;
  e->Points(2)->Y = 100;
  f.changes = 0;
  // Y scales from 0..1000 to 0..2000, so every value doubles: 500 to 1000, 700 to 1400, 100 to
  // 200. The ends keep X 0 and 1000.
  e->SetRangeMaxY(2000);
  EXPECT_EQ(PointsOf(*e), (std::vector<TXY>{{0, 1000}, {250, 1400}, {1000, 200}})) << "offsets doubled";
  EXPECT_EQ(f.changes, 1);
  // Now 0..2000 maps onto 1000..2000 at half scale: 1400 becomes 1000 + 1400 / 2 = 1700.
  e->SetRangeMinY(1000);
  EXPECT_EQ(PointsOf(*e), (std::vector<TXY>{{0, 1500}, {250, 1700}, {1000, 1100}}));
  // X maps from 0..1000 onto 100..500 at 0.4 per unit. So 250 becomes 100 + 100 = 200, and the
  // ends go to 100 and 500.
  e->SetRange(100, 500, e->BaseY(), e->RangeMaxY(), e->RangeMinY());
  EXPECT_EQ(PointsOf(*e), (std::vector<TXY>{{100, 1500}, {200, 1700}, {500, 1100}}));
}

// ---- Stream and layout --------------------------------------------------------------------

TEST(KoEnvelopeStream, WritesTheDocumentedBytesAndReadsThemBack) {
  TKoEnvelope e(nullptr);
  // With RangeMaxX 2000 the last end sits at X 2000. The written list is therefore the two ends
  // around the one selected point at 300.
  e.SetRangeMaxX(2000);
  ASSERT_TRUE(e.AddPoint(TKoEnvelopePoint(300, 800, true), false));
  e.Points()->SetListByte(7);
  TMemoryStream stream;
  e.Points()->WriteData(stream);
  const std::string want = Header(0, 2000, 0, 1000, 3) + PointBytes(0, 500) + PointBytes(300, 800, true) +
                           PointBytes(2000, 500);
  EXPECT_EQ(Bytes(stream), want);

  TKoEnvelope back(nullptr);
  // The reader gets the same X range, so rescaling from the stored ranges leaves every value as
  // written.
  back.SetRangeMaxX(2000);
  ReadInto(*back.Points(), want);
  EXPECT_EQ(PointsOf(back), PointsOf(e));
  EXPECT_EQ(back.Points()->ListByte(), 7);
  EXPECT_TRUE(SelectedOf(back).empty()) << "reading clears the selection";
}

TEST(KoEnvelopeStream, ReadingRescalesFromTheStoredRangesAndCapsTheCount) {
  TKoEnvelope e(nullptr);
  // Stored ranges of 0..100 on both axes are scaled to the default 0..1000, so (50, 25) becomes
  // (500, 250).
  ReadInto(*e.Points(), Header(0, 100, 0, 100, 3) + PointBytes(0, 0) + PointBytes(50, 25) + PointBytes(100, 100));
  EXPECT_EQ(PointsOf(e), (std::vector<TXY>{{0, 0}, {500, 250}, {1000, 1000}}));

  // The X range 0..2 allows at most three distinct points, so only three of the five stored points
  // are kept.
  e.SetRange(0, 2, 500, 1000, 0);
  std::string many = Header(0, 2, 0, 1000, 5);
  for (std::int32_t x = 0; x < 5; ++x) many += PointBytes(x, 500);
  ReadInto(*e.Points(), many);
  EXPECT_EQ(e.GetPointCount(), 3) << "at most RangeMaxX - RangeMinX + 1 points";
}

TEST(KoEnvelopeStream, DamagedStreamsRaiseInvalidObjectStream) {
  struct TCase {
    const char* name;
    std::string bytes;
  };
  // Each stream must be refused with the same message: a wrong magic, the header of a plain object
  // list, an X range with no width, an upside-down Y range, and a registered object that is not a
  // point.
  const std::vector<TCase> cases = {
      {"bad magic", std::string("ENX\0\0", 5) + Le32(0) + Le32(1000) + Le32(0) + Le32(1000) + "\0\0"},
      {"object-list magic", std::string("OBJ\0\1\0\0", 7)},
      {"X maximum not above minimum", Header(100, 100, 0, 1000, 1) + PointBytes(0, 0)},
      {"Y maximum below minimum", Header(0, 1000, 50, -50, 1) + PointBytes(0, 0)},
      {"not a point", Header(0, 1000, 0, 1000, 1) + "\x0aTNotAPoint"},
  };
  for (const TCase& c : cases) {
    TKoEnvelope e(nullptr);
    try {
      ReadInto(*e.Points(), c.bytes);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EStreamError& error) {
      EXPECT_EQ(error.Message(), "Invalid Object stream") << c.name;
    }
  }
}

TEST(KoEnvelopeLayout, AnEnvelopeInALayoutReadsBackEqual) {
  auto form = MakeForm(R"(object TForm
  object Editor: TKoEnvelope
    RangeMaxX = 4000
    RangeMaxY = 16384
    Kind = ekCircle
    PointSize = 8
    PointColor = clYellow
    DrawMidLine = False
  end
end
)");
  auto* e = dynamic_cast<TKoEnvelope*>(form->FindComponent("Editor"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Kind(), ekCircle);
  ASSERT_TRUE(e->AddPoint(TKoEnvelopePoint(1234, 16000), false));
  ASSERT_TRUE(e->AddPoint(TKoEnvelopePoint(3000, 17), false));
  // The written layout keeps the points under Points.ObjectContainer. Reading it into a new form
  // and writing again must give the same text, so the round trip loses and reorders nothing.
  const std::string written = WriteComponentResource(form.get());
  EXPECT_NE(written.find("Points.ObjectContainer"), std::string::npos) << written;
  auto copy = MakeForm(written);
  auto* back = dynamic_cast<TKoEnvelope*>(copy->FindComponent("Editor"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(PointsOf(*back), PointsOf(*e));
  EXPECT_EQ(back->PointSize(), 8);
  EXPECT_EQ(WriteComponentResource(copy.get()), written);
}

// ---- Mouse and pictures -------------------------------------------------------------------

TEST(KoEnvelopeMouse, DoubleClicksAddAndDeletePoints) {
  TEnvelopeForm f;
  TKoEnvelope* e = f.envelope;
  // Pixel (100, 20) maps to X 100 * 5 = 500 and Y (100 - 20) * 10 = 800.
  f.DoubleClick(QPoint(100, 20));
  EXPECT_EQ(PointsOf(*e), (std::vector<TXY>{{0, 500}, {500, 800}, {1000, 500}}));
  QImage shot = f.Shot();
  EXPECT_EQ(PixelOf(shot, 100, 20), clWhite) << "point inside";
  EXPECT_EQ(PixelOf(shot, 97, 20), clBlack) << "point frame";
  EXPECT_EQ(PixelOf(shot, 50, 35), clBlack) << "the line from the first point";
  EXPECT_EQ(PixelOf(shot, 100, 70), clSilver) << "background";
  EXPECT_GE(f.changes, 1);

  // A double click one pixel off still hits the point at (100, 20) and deletes it. A double click
  // on the first end at (0, 50) does not remove it.
  f.DoubleClick(QPoint(101, 21));
  EXPECT_EQ(e->GetPointCount(), 2);
  shot = f.Shot();
  EXPECT_EQ(PixelOf(shot, 100, 20), clSilver);
  f.DoubleClick(QPoint(0, 50));
  EXPECT_EQ(e->GetPointCount(), 2) << "an end point stays";
}

TEST(KoEnvelopeMouse, ShiftSelectsARangeAndCtrlToggles) {
  TEnvelopeForm f;
  TKoEnvelope* e = f.envelope;
  f.Add({200, 400, 600, 800}); // pixels 40, 80, 120, 160 on row 50
  f.ClickAt(QPoint(40, 50));
  EXPECT_EQ(SelectedOf(*e), std::vector<std::int32_t>{1});
  // Shift extends the selection from the clicked index 1 to index 3, the point at pixel 120.
  f.ClickAt(QPoint(120, 50), Qt::ShiftModifier);
  EXPECT_EQ(SelectedOf(*e), (std::vector<std::int32_t>{1, 2, 3}));
  QImage shot = f.Shot();
  EXPECT_EQ(PixelOf(shot, 80, 52), clRed);
  EXPECT_EQ(PixelOf(shot, 160, 52), clWhite);
  // Ctrl toggles index 2 off. The click at (81, 51) is one pixel off the point's centre and still
  // hits it.
  f.ClickAt(QPoint(81, 51), Qt::ControlModifier);
  EXPECT_EQ(SelectedOf(*e), (std::vector<std::int32_t>{1, 3}));
  shot = f.Shot();
  EXPECT_EQ(PixelOf(shot, 80, 52), clWhite);
  EXPECT_EQ(PixelOf(shot, 120, 52), clRed);
  // A click on a selected point selects it alone on release.
  f.ClickAt(QPoint(120, 50));
  EXPECT_EQ(SelectedOf(*e), std::vector<std::int32_t>{3});
}

TEST(KoEnvelopeMouse, DragsStopAtAnUnselectedNeighbourAndTheRange) {
  TEnvelopeForm f;
  TKoEnvelope* e = f.envelope;
  f.Add({200, 400, 600});
  // Pressing on index 2 at (80, 50) captures the mouse and clips the cursor to the envelope's
  // client rectangle on screen until release.
  f.Press(QPoint(80, 50));
  EXPECT_TRUE(e->MouseCapture());
  TRect clip;
  ASSERT_TRUE(GetClipCursor(clip)) << "confined while the button is down";
  EXPECT_EQ(clip, e->ClientToScreenRect(Rect(0, 0, 201, 101)));
  // The target (150, -40) maps to X 750 and Y 1400. X is held one short of the next unselected
  // point at 600, and Y at the range top 1000, which is row 0, so the point's red shows at (120,
  // 1).
  f.Drag(QPoint(150, -40));
  f.Release(QPoint(150, -40));
  EXPECT_FALSE(e->MouseCapture());
  EXPECT_FALSE(GetClipCursor(clip));
  EXPECT_EQ(e->Points(2)->X, 599) << "1 before the next point";
  EXPECT_EQ(e->Points(2)->Y, 1000) << "held at the top of the range";
  const QImage shot = f.Shot();
  EXPECT_EQ(PixelOf(shot, 120, 1), clRed);

  // Shift keeps X, Ctrl keeps Y; an end point keeps its X.
  f.Press(QPoint(0, 50));
  // With Ctrl the Y is kept and the first end keeps X 0, so the drag to (60, 80) changes nothing.
  // Without Ctrl the point takes Y (100 - 80) * 10 = 200.
  f.Drag(QPoint(60, 80), Qt::ControlModifier);
  EXPECT_EQ(PointsOf(*e)[0], TXY(0, 500));
  f.Drag(QPoint(60, 80));
  f.Release(QPoint(60, 80));
  EXPECT_EQ(PointsOf(*e)[0], TXY(0, 200));
  f.Press(QPoint(40, 50));
  // Shift keeps X 200 of index 1, and Y becomes (100 - 90) * 10 = 100.
  f.Drag(QPoint(10, 90), Qt::ShiftModifier);
  f.Release(QPoint(10, 90), Qt::ShiftModifier);
  EXPECT_EQ(PointsOf(*e)[1], TXY(200, 100));
}

TEST(KoEnvelopeMouse, ARubberBandSelectsThePointsInside) {
  TEnvelopeForm f;
  TKoEnvelope* e = f.envelope;
  f.Add({200, 400, 600, 800});
  // The band from (30, 85) to (124, 30) covers rows 30..85, so it takes the points on row 50 at
  // pixels 40, 80 and 120.
  f.Press(QPoint(30, 85));
  f.Drag(QPoint(124, 30));
  EXPECT_EQ(SelectedOf(*e), (std::vector<std::int32_t>{1, 2, 3})) << "half a point beyond the band counts";
  // Shrinking the band to x 100 drops index 3 again. The selection follows the current rectangle,
  // not the largest one dragged.
  f.Drag(QPoint(100, 30));
  EXPECT_EQ(SelectedOf(*e), (std::vector<std::int32_t>{1, 2}));
  f.Release(QPoint(100, 30));
  const QImage shot = f.Shot();
  EXPECT_EQ(PixelOf(shot, 40, 52), clRed);
  EXPECT_EQ(PixelOf(shot, 120, 52), clWhite);
  EXPECT_EQ(PixelOf(shot, 30, 70), clSilver) << "the band is gone";
}

// ---- Fade exchange ------------------------------------------------------------------------

TEST(KoFadeEnvelope, AFadeListTakesTheEnvelopesCourseAndGivesItBack) {
  TKoEnvelope e(nullptr);
  e.SetRange(0, 4000, 8192, 16384, 0); // bytes, levels
  // The course starts silent at level 0, rises to full 16384 at byte 2000, then falls to the base
  // 8192 at byte 4000.
  e.Points(0)->Y = 0;
  ASSERT_TRUE(e.AddPoint(TKoEnvelopePoint(2000, 16384), false));
  TKoFadeList list;
  list.Assign(&e);
  ASSERT_EQ(list.Count(), 3);
  const TKoFadePoint& mid = list.GetPoint(1);
  EXPECT_EQ(mid.Position, 2000);
  EXPECT_EQ(mid.Volume, 16384);
  EXPECT_EQ(mid.LeftLevel, 16384);
  EXPECT_EQ(mid.RightLevel, 16384);

  // The course applied to a constant 16-bit stereo signal.
  std::vector<std::int16_t> pcm(1000 * 2, 10000);
  // 16-bit stereo takes 4 bytes per frame, so the 1000 frames fill the 4000 bytes of the
  // envelope's X range.
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  list.SetCurrentIndex(0);
  list.SetCurrentPosition(0);
  KoFade::ApplyFades(&format, pcm.data(), 4000, &list);
  // Frame f starts at byte 4f. Frame 250 is at byte 1000 with level 8192 of 16384, giving 5000.
  // Frame 750 is at byte 3000 with level 12288, giving 7500.
  for (const TXY& c : {TXY{0, 0}, TXY{250, 5000}, TXY{500, 10000}, TXY{750, 7500}}) {
    EXPECT_NEAR(pcm[2 * c.first], c.second, 3) << "frame " << c.first;
    EXPECT_EQ(pcm[2 * c.first], pcm[2 * c.first + 1]) << "both channels alike";
  }

  TKoEnvelope target(nullptr);
  target.SetRange(0, 3000, 8192, 16384, 0);
  list.Add(TKoFadePoint{2500, 100, 0, 0, 0});
  list.Add(TKoFadePoint{3500, 100, 0, 0, 0}); // beyond the last point
  // Against the target's X range 0..3000, the points inside it are kept and 3500 is left out. Both
  // ends come out at the base Y 8192, not at the list's first volume 0.
  target.Assign(&list);
  EXPECT_EQ(PointsOf(target), (std::vector<TXY>{{0, 8192}, {2000, 16384}, {2500, 100}, {3000, 8192}}));

  // Assigning null empties the list.
  list.Assign(nullptr);
  EXPECT_EQ(list.Count(), 0);
}

// What the editor shows is what a playing file does: the envelope's course,
// handed to a wave file's fade list, shapes the samples pulled through the
// chain, over many buffers and with both channels alike.
TEST(KoFadeEnvelope, AWaveFilePlaysTheEnvelopesCourse) {
  // 8000 frames of 16-bit stereo make 32000 bytes, the X range used below.
  constexpr std::uint32_t Frames = 8000;
  testsupport::TempDir dir;
  const std::string path = dir.File("steady.wav");
  // Every sample in both channels is 12000, so each output sample is 12000 times the level
  // fraction at its byte.
  wavewriter::WriteStereo16(path, 8000, Frames, [](std::uint32_t, int) { return std::int16_t{12000}; });

  TKoEnvelope e(nullptr);
  e.SetRange(0, Frames * 4, 8192, 16384, 0); // bytes of the stream, levels
  e.Points(0)->Y = 0;
  ASSERT_TRUE(e.AddPoint(TKoEnvelopePoint(8000, 16384), false));  // frame 2000: full
  ASSERT_TRUE(e.AddPoint(TKoEnvelopePoint(24000, 16384), false)); // frame 6000: still full
  e.Points(e.GetPointCount() - 1)->Y = 0;                         // then down to silence

  TKoWaveFile file(nullptr);
  file.Wave()->SetFileName(path);
  audiotest::TPullSink sink(nullptr);
  sink.SetBufferSize(1000);
  file.SetOutput(&sink); // linking stops the file, which drops its fades: they come after
  file.Wave()->FadeList()->Assign(&e);
  // The sink is opened and started before the pull, and stopped and closed after it. The pull
  // returns the bytes played and whether the file ended.
  sink.Opened();
  sink.Started();
  const audiotest::TPullResult r = sink.Pull(100);
  sink.Stopped();
  sink.Closed();
  ASSERT_TRUE(r.Ended);
  // All 8000 frames come through, 4 bytes each.
  ASSERT_EQ(r.Pcm.size(), Frames * 4);

  std::vector<std::int16_t> pcm(Frames * 2);
  std::memcpy(pcm.data(), r.Pcm.data(), r.Pcm.size());
  // Rising from 0 at frame 0 to full at 2000, full to 6000, falling to 0 at 8000.
  for (const TXY& c : {TXY{0, 0}, TXY{500, 3000}, TXY{1000, 6000}, TXY{2000, 12000}, TXY{4000, 12000},
                       TXY{6000, 12000}, TXY{7000, 6000}, TXY{7999, 0}}) {
    // Frame 500 is a quarter of the rise to frame 2000, so 12000 / 4 = 3000. Frame 7000 is halfway
    // down from 6000 to 8000, so 6000.
    EXPECT_NEAR(pcm[2 * c.first], c.second, 8) << "frame " << c.first;
    EXPECT_EQ(pcm[2 * c.first], pcm[2 * c.first + 1]) << "both channels alike at frame " << c.first;
  }
}

} // namespace
