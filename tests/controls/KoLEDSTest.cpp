// LED lamps and digits: the cell each state shows, the sizes of the strips,
// shared recoloured strips, values with their limits, chained digits that
// cascade, carry and borrow, and layouts written back as read.
#include "controls/KoLEDS.h"

#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/RasterOps.h"
#include "platform/rtl/Layout.h"

#include <gtest/gtest.h>

namespace {

using controltest::Grab;
using controltest::MakeForm;
using controltest::PixelOf;

// The lit red, unlit maroon and the form's black background are three distinct colours that the
// pixel checks can tell apart.
constexpr const char* DigitForm = R"(object TForm
  Color = clBlack
  Width = 200
  Height = 100
  object D: TKoLEDDigit
    Left = 4
    Top = 4
    LEDColor = clRed
    InactiveColor = clMaroon
  end
end
)";

// Returns null when the component is missing or of another type.
template <class T>
T* Find(TComponent* form, const char* name) {
  return dynamic_cast<T*>(form->FindComponent(name));
}

// The digit on the screen equals cell `cell` of its (recoloured) strip.
void ExpectShowsCell(TKoLEDDigit* digit, std::int32_t cell, const std::string& what) {
  const QImage shot = Grab(digit);
  ASSERT_EQ(shot.width(), digit->Width());
  TBitmap* strip = digit->Strip();
  ASSERT_NE(strip, nullptr);
  for (int y = 0; y < digit->Height(); ++y)
    for (int x = 0; x < digit->Width(); ++x) {
      TColor expected = 0;
      // Cell `cell` starts at x = cell * Width in the strip, so a 9-pixel-wide digit showing cell
      // 4 reads strip columns 36..44.
      strip->ReadPixels(cell * digit->Width() + x, y, 1, &expected);
      ASSERT_EQ(PixelOf(shot, x, y), expected) << what << " at " << x << "," << y;
    }
}

TEST(KoLEDSTest, DigitShowsTheCellOfItsTypeValueAndState) {
  auto form = MakeForm(DigitForm);
  form->Show();
  auto* d = Find<TKoLEDDigit>(form.get(), "D");
  ASSERT_NE(d, nullptr);
  struct TCase {
    TKoLEDType Type;
    std::int32_t Value;
    bool Enabled;
    bool ZeroBlank;
    std::int32_t Cell;
  };
  // A digit value v shows cell v + 1. Cell 0 is blank: it shows for a zero with ZeroBlank and for
  // a disabled digit or minus. Cell 1 is the period, 2 the colon and 3 the minus.
  const TCase cases[] = {
      {ltDigit, 0, true, false, 1},  {ltDigit, 7, true, false, 8},  {ltDigit, 9, true, false, 10},
      {ltDigit, 0, true, true, 0},   {ltDigit, 3, true, true, 4},   {ltDigit, 5, false, false, 0},
      {ltPeriod, 0, true, false, 1}, {ltColon, 0, true, false, 2},  {ltMinus, 0, true, false, 3},
      {ltMinus, 0, false, false, 0},
  };
  for (const TCase& c : cases) {
    d->SetDisplayType(c.Type);
    d->SetValue(c.Value);
    d->SetEnabled(c.Enabled);
    d->SetZeroBlank(c.ZeroBlank);
    ExpectShowsCell(d, c.Cell, "type " + std::to_string(c.Type) + " value " + std::to_string(c.Value));
  }
}

TEST(KoLEDSTest, StripsAreRecolouredToLitUnlitAndBackgroundColours) {
  auto form = MakeForm(DigitForm);
  form->Show();
  auto* d = Find<TKoLEDDigit>(form.get(), "D");
  d->SetValue(8);
  // The middle segment of an 8 is lit; the digit's background is the form's black.
  const QImage eight = Grab(d);
  // A lit middle segment is red, and the top right corner, outside every segment, shows the form's
  // black.
  EXPECT_EQ(PixelOf(eight, d->Width() / 2, d->Height() / 2), clRed);
  EXPECT_EQ(PixelOf(eight, d->Width() - 1, 0), clBlack);
  // A 1 leaves the middle segment unlit, so it shows maroon. With DrawInactive off, unlit segments
  // take the background instead.
  d->SetValue(1);
  EXPECT_EQ(PixelOf(Grab(d), d->Width() / 2, d->Height() / 2), clMaroon) << "unlit segment";
  d->SetDrawInactive(false);
  EXPECT_EQ(PixelOf(Grab(d), d->Width() / 2, d->Height() / 2), clBlack) << "unlit segments hidden";
  // With ParentColor off, the digit's own Color becomes its background.
  d->SetParentColor(false);
  d->SetColor(clNavy);
  EXPECT_EQ(PixelOf(Grab(d), d->Width() - 1, 0), clNavy);
}

TEST(KoLEDSTest, EachSizeGivesItsCellSize) {
  struct TSize {
    TKoLEDSize Size;
    std::int32_t W, H;
  };
  // The name is not always the cell size (ls18x25 gives 15 x 23). Digits and colons get the same
  // cell, and SetBounds cannot change it.
  const TSize sizes[] = {{ls06x07, 4, 7},   {ls07x11, 5, 9},   {ls08x13, 7, 13},  {ls11x19, 9, 19},
                         {ls13x20, 11, 20}, {ls13x21, 11, 21}, {ls15x24, 13, 24}, {ls15x25, 13, 25},
                         {ls17x29, 15, 29}, {ls18x25, 15, 23}, {ls19x33, 17, 33}, {ls21x37, 19, 37},
                         {ls23x41, 21, 41}};
  auto form = MakeForm(DigitForm);
  auto* d = Find<TKoLEDDigit>(form.get(), "D");
  for (const TSize& s : sizes)
    for (const TKoLEDType type : {ltDigit, ltColon}) {
      d->SetDisplayType(type);
      d->SetDigitSize(s.Size);
      EXPECT_EQ(d->Width(), s.W) << KoLEDSizeNames[s.Size];
      EXPECT_EQ(d->Height(), s.H) << KoLEDSizeNames[s.Size];
      d->SetBounds(d->Left(), d->Top(), 50, 50);
      EXPECT_EQ(d->Width(), s.W) << "the cell fixes the size";
    }
}

TEST(KoLEDSTest, DigitsWithEqualSettingsShareOneStrip) {
  auto form = MakeForm("object TForm\nend\n");
  std::vector<TKoLEDDigit*> digits;
  for (int i = 0; i < 10; ++i) {
    auto* d = new TKoLEDDigit(form.get());
    d->SetParent(form.get());
    digits.push_back(d);
  }
  // All ten new digits share one cached strip, and a new LED colour adds exactly one more.
  const std::int32_t before = TDigitCache::Instance().Count();
  for (TKoLEDDigit* d : digits) EXPECT_EQ(d->Strip(), digits[0]->Strip());
  digits[3]->SetLEDColor(clYellow);
  EXPECT_NE(digits[3]->Strip(), digits[0]->Strip());
  EXPECT_EQ(digits[4]->Strip(), digits[0]->Strip());
  EXPECT_EQ(TDigitCache::Instance().Count(), before + 1);
  // Lime gives back the strip that digits[0] uses. The yellow strip leaves the cache once no digit
  // uses it.
  digits[3]->SetLEDColor(clLime);
  EXPECT_EQ(digits[3]->Strip(), digits[0]->Strip());
  EXPECT_EQ(TDigitCache::Instance().Count(), before) << "the yellow strip went with its last user";
}

TEST(KoLEDSTest, ValueKeepsItsLimits) {
  struct TCase {
    std::int32_t Min, Max, Start, Set, Expected;
  };
  // SetValue keeps only the last decimal digit (57 gives 7, 10 gives 0). It refuses anything
  // outside Min..Max: 7 on 0..5 keeps the starting 0, -3 keeps 4, and 1 on 2..9 keeps 2.
  const TCase cases[] = {
      {0, 9, 0, 57, 7}, {0, 5, 0, 57, 0}, {0, 9, 4, -3, 4}, {2, 9, 2, 1, 2}, {0, 9, 3, 10, 0}, {0, 9, 3, 9, 9},
  };
  TKoLEDDigit d(nullptr);
  for (const TCase& c : cases) {
    // The limits are reset to 0..9 before each start value, so every start value is accepted.
    d.SetMinValue(0);
    d.SetMaxValue(9);
    d.SetValue(c.Start);
    d.SetMinValue(c.Min);
    d.SetMaxValue(c.Max);
    d.SetValue(c.Set);
    EXPECT_EQ(d.Value(), c.Expected) << c.Set << " on " << c.Min << ".." << c.Max;
  }
  // A minimum above the maximum and a maximum below the minimum are both refused, which leaves
  // 0..9.
  d.SetMinValue(10);
  d.SetMaxValue(-1);
  EXPECT_EQ(d.MinValue(), 0);
  EXPECT_EQ(d.MaxValue(), 9);
  d.SetValue(7);
  d.SetMaxValue(4);
  EXPECT_EQ(d.Value(), 4) << "lowered to a new maximum";
  d.SetMinValue(2);
  d.SetValue(0);
  EXPECT_EQ(d.Value(), 4);
}

// Minutes-units -> minutes-tens (max 5) -> hours-units -> hours-tens (max 2).
struct TClock {
  TKoLEDDigit M1{nullptr}, M10{nullptr}, H1{nullptr}, H10{nullptr};
  // Each cascading digit links to the next higher one. H10 does not cascade and ends the chain.
  TClock() {
    M10.SetMaxValue(5);
    H10.SetMaxValue(2);
    H10.SetZeroBlank(true);
    M1.SetConnect(&M10);
    M10.SetConnect(&H1);
    H1.SetConnect(&H10);
    for (TKoLEDDigit* d : {&M1, &M10, &H1}) d->SetCascadeValues(true);
  }
  std::string Text() const {
    return std::to_string(H10.Value()) + std::to_string(H1.Value()) + ":" + std::to_string(M10.Value()) +
           std::to_string(M1.Value());
  }
};

TEST(KoLEDSTest, ChainedDigitsCascadeCarryAndBorrow) {
  TClock clock;
  // Cascading keeps the last decimal digit and passes the rest up the chain: 1259 leaves 9, 5, 2
  // and 1.
  clock.M1.SetValue(1259);
  EXPECT_EQ(clock.Text(), "12:59");
  // M1 wraps from 9 to 0 and carries into M10, which wraps at its maximum 5 and carries into H1.
  // RollBackward borrows back along the same chain.
  clock.M1.RollForward();
  EXPECT_EQ(clock.Text(), "13:00") << "carry through minutes-tens";
  clock.M1.RollBackward();
  EXPECT_EQ(clock.Text(), "12:59") << "borrow";
  clock.M1.SetValue(959);
  // H10 is zero-blank, yet its Value still reads 0.
  EXPECT_EQ(clock.Text(), "09:59");
  int carries = 0;
  clock.M10.OnRollForward = [&](TObject*) { ++carries; };
  // From 09:59, M10 rolls once, carrying into H1, which wraps from 9 to 0 and carries into H10.
  clock.M1.RollForward();
  EXPECT_EQ(clock.Text(), "10:00");
  EXPECT_EQ(carries, 1);
  // A roll changes only the digit's own value: the higher ones stay.
  clock.M1.RollForward();
  EXPECT_EQ(clock.Text(), "10:01");
}

TEST(KoLEDSTest, RollsStayInsideTheDigitsWhenTheMinimumPassesTheMaximum) {
  TKoLEDDigit d(nullptr);
  d.SetMaxValue(3);
  d.SetMinValue(5);
  // The minimum 5 now lies above the maximum 3, and the value sits above the maximum. The rolls
  // below must still keep it within 0..9.
  ASSERT_GT(d.Value(), d.MaxValue());
  for (int i = 0; i < 20; ++i) {
    d.RollForward();
    EXPECT_GE(d.Value(), 0);
    EXPECT_LE(d.Value(), 9);
  }
  for (int i = 0; i < 20; ++i) {
    d.RollBackward();
    EXPECT_GE(d.Value(), 0);
    EXPECT_LE(d.Value(), 9);
  }
}

TEST(KoLEDSTest, ConnectRefusesChainsThatLeadBackAndForgetsAFreedDigit) {
  TKoLEDDigit a(nullptr), b(nullptr);
  auto* c = new TKoLEDDigit(nullptr);
  // A digit cannot link to itself, and a link that would close a -> b -> c -> a is refused.
  a.SetConnect(&a);
  EXPECT_EQ(a.Connect(), nullptr);
  a.SetConnect(&b);
  b.SetConnect(c);
  c->SetConnect(&a);
  EXPECT_EQ(c->Connect(), nullptr) << "a -> b -> c -> a would never end";
  for (TKoLEDDigit* d : {&a, &b, c}) d->SetCascadeValues(true);
  // 321 cascades 1 into a, 2 into b and 3 into c.
  a.SetValue(321);
  EXPECT_EQ(c->Value(), 3);
  c->RollBackward();
  // Freeing c clears b's link, so the roll on b afterwards does not reach the freed digit.
  delete c;
  EXPECT_EQ(b.Connect(), nullptr);
  b.RollForward();
}

TEST(KoLEDSTest, DarkDigitsAndLampsStillTakeClicks) {
  auto form = MakeForm(DigitForm);
  form->Show();
  auto* d = Find<TKoLEDDigit>(form.get(), "D");
  int clicks = 0;
  d->OnClick = [&](TObject*) { ++clicks; };
  // Disabling only darkens the digit; it still receives the click.
  d->SetEnabled(false);
  controltest::Click(d, QPoint(2, 2));
  EXPECT_EQ(clicks, 1);
}

using TCountingLED = controltest::TPaintCounting<TKoLED>;

TEST(KoLEDSTest, LampSwitchesBetweenLEDColorAndColor) {
  auto form = MakeForm("object TForm\n  Width = 100\n  Height = 60\nend\n");
  // The paint-counting wrapper lets the test tell a full repaint from a refill of the lamp.
  auto* lamp = new TCountingLED(form.get());
  lamp->SetParent(form.get());
  lamp->SetBounds(4, 4, 40, 16);
  lamp->Bevel()->SetBevelOuter(bvLowered);
  form->Show();
  const std::int32_t edge = lamp->BevelExtent();
  ASSERT_GT(edge, 0);
  // Enabled, the lamp face is the LED colour lime. Disabled, it fills with green from the bevel
  // edge inward, and the bevel pixels stay as they were.
  EXPECT_EQ(PixelOf(Grab(lamp), 20, 8), clLime);
  EXPECT_NE(PixelOf(Grab(lamp), 0, 0), clLime) << "the bevel stays";
  const int paints = lamp->Paints;
  lamp->SetEnabled(false);
  EXPECT_EQ(PixelOf(Grab(lamp), 20, 8), clGreen);
  EXPECT_EQ(PixelOf(Grab(lamp), edge, edge), clGreen);
  EXPECT_EQ(lamp->Paints, paints) << "without a caption only the lamp is refilled";
  lamp->SetCaption("PLAY");
  lamp->Font()->SetColor(clWhite);
  Grab(lamp);
  const int withCaption = lamp->Paints;
  // Once a caption is set, switching state repaints the whole lamp so that the white text is drawn
  // again.
  lamp->SetEnabled(true);
  const QImage shot = Grab(lamp);
  EXPECT_GT(lamp->Paints, withCaption) << "a caption repaints the whole lamp";
  bool text = false;
  for (int x = 0; x < shot.width(); ++x)
    for (int y = 0; y < shot.height(); ++y) text = text || PixelOf(shot, x, y) == clWhite;
  EXPECT_TRUE(text) << "caption drawn";
}

TEST(KoLEDSTest, LayoutsWriteBackTheSameText) {
  constexpr const char* layout = R"(object TForm
  Color = clBlack
  object Seconds: TKoLEDDigit
    Left = 30
    Top = 0
    Width = 11
    Height = 21
    CascadeValues = True
    Connect = Tens
    Value = 7
  end
  object Tens: TKoLEDDigit
    Left = 10
    Top = 0
    Width = 15
    Height = 23
    Enabled = False
    MaxValue = 5
    ZeroBlank = True
    InactiveColor = clNavy
    LEDColor = clYellow
    DigitSize = ls18x25
  end
  object Sign: TKoLEDDigit
    Left = 0
    Top = 0
    Width = 5
    Height = 9
    DigitSize = ls07x11
    DisplayType = ltMinus
  end
  object Lamp: TKoLED
    Left = 50
    Top = 0
    Caption = 'REP'
    Enabled = False
    LEDColor = clRed
  end
end
)";
  auto form = MakeForm(layout);
  auto* tens = Find<TKoLEDDigit>(form.get(), "Tens");
  auto* seconds = Find<TKoLEDDigit>(form.get(), "Seconds");
  ASSERT_TRUE(tens && seconds);
  EXPECT_EQ(seconds->Connect(), tens);
  EXPECT_EQ(tens->Width(), 15);
  EXPECT_FALSE(tens->Enabled());
  // Enabled() reports the lit state, while the inherited TControl::Enabled stays true.
  EXPECT_TRUE(tens->TControl::Enabled()) << "a dark digit stays enabled for input";
  // Writing, reading and writing again must give the same text. The Connect link and DigitSize are
  // written by name.
  const std::string written = WriteComponentResource(form.get());
  auto again = MakeForm(written);
  EXPECT_EQ(WriteComponentResource(again.get()), written);
  EXPECT_NE(written.find("Connect = Tens"), std::string::npos) << written;
  EXPECT_NE(written.find("DigitSize = ls18x25"), std::string::npos) << written;
}

} // namespace
