// Control notices through Perform and Broadcast, accelerators, the cursor
// over part of a control, image list entries and bitmaps as layout data.
#include "ControlTestSupport.h"

#include "platform/gui/Bitmap.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/ImgList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace controltest;

namespace {

// A windowless control that logs the notices it gets and answers Reply.
class TListener : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;
  // Each message id is logged in arrival order, before the base handler runs, so the broadcast
  // test can read the vector's size to tell which children a broadcast reached.
  std::vector<std::uint32_t> Seen;
  // For CM_BUTTONPRESSED and CM_DIALOGCHAR this value becomes the message's Result; zero leaves
  // the message unanswered, and the broadcast test expects it to go on to the next child.
  LRESULT Reply = 0;
  int TextChanges = 0;

  void WndProc(TMessage& message) override {
    Seen.push_back(message.Msg);
    TGraphicControl::WndProc(message);
    // Result is set after the base WndProc has run, so the base handler cannot overwrite the
    // reply.
    if (message.Msg == CM_BUTTONPRESSED || message.Msg == CM_DIALOGCHAR) message.Result = Reply;
  }

protected:
  // Counting here lets the test see that Perform with CM_TEXTCHANGED ends in this hook.
  void TextChanged() override { ++TextChanges; }
};

// A component with a published bitmap, as a button's glyph.
class TGlyphHolder : public TComponent {
public:
  using TComponent::TComponent;
  // Ownership stays with the holder; the registration below uses this getter for the persistent
  // "Glyph" property.
  TBitmap* Glyph() const { return FGlyph.get(); }

private:
  // Each holder starts with its own empty bitmap, and the resource test expects an empty bitmap to
  // write no data.
  std::unique_ptr<TBitmap> FGlyph = std::make_unique<TBitmap>();
};

// The lambda runs once during static initialization, so the class info exists before any test
// writes or reads a TGlyphHolder; the bool only forces that run.
const bool registered = [] {
  RegisterClassInfo<TGlyphHolder, TComponent>("TGlyphHolder").Persistent("Glyph", &TGlyphHolder::Glyph);
  return true;
}();

TEST(ControlMessages, PerformReachesTheHooksAndBroadcastStopsAtTheFirstAnswer) {
  auto form = MakeForm("object TForm\nend\n");
  std::vector<TListener*> children;
  for (int i = 0; i < 3; ++i) {
    // The children are given the form as owner, and the test never deletes them.
    auto* c = new TListener(form.get());
    c->SetParent(form.get());
    children.push_back(c);
  }
  children[0]->Perform(CM_TEXTCHANGED, 0, 0);
  EXPECT_EQ(children[0]->TextChanges, 1);

  // Result starts at zero, so any non-zero value after a broadcast comes from a child's reply.
  TMessage message{CM_BUTTONPRESSED, 1, 0, 0};
  form->Broadcast(message);
  for (TListener* c : children) EXPECT_EQ(c->Seen.back(), CM_BUTTONPRESSED);

  // Trace: child 0 answers 0 and lets the broadcast go on, child 1 answers 7 and ends it, and
  // child 2 gets nothing. The logs are cleared so the sizes count only this second broadcast.
  children[1]->Reply = 7;
  for (TListener* c : children) c->Seen.clear();
  // The reset makes the second broadcast start from an unanswered message, whatever the first one
  // left.
  message.Result = 0;
  form->Broadcast(message);
  EXPECT_EQ(message.Result, 7);
  EXPECT_EQ(children[0]->Seen.size(), 1u);
  EXPECT_EQ(children[1]->Seen.size(), 1u);
  EXPECT_TRUE(children[2]->Seen.empty()) << "stops at the first non-zero result";
}

TEST(ControlMessages, IsAccelFindsTheMarkedCharacter) {
  struct TCase {
    char32_t Ch;
    const char* Caption;
    bool Expected;
  };
  // '&' marks the next character, and '&&' is a literal ampersand, so "A&&B&x" marks only x. A
  // lone '&' marks nothing. Matching ignores case. With UTF-8 captions, U+00C3 equals the lead
  // byte of É's encoding, so a byte-wise match would wrongly accept it.
  const TCase cases[] = {
      {U'p', "&Play", true},   {U'P', "&play", true},  {U'l', "&Play", false}, {U'p', "Play", false},
      {U'x', "A&&B&x", true},  {U'b', "A&&B", false},  {U'&', "A&&B", false},  {U'y', "Cop&y", true},
      {U'a', "", false},       {U'a', "&", false},
      // A marked letter beyond ASCII is one character, of either case.
      {U'\u00E9', "&\u00C9lan", true}, {U'\u00C3', "&\u00C9lan", false}, {U'\u00E9', "&Elan", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsAccel(c.Ch, c.Caption), c.Expected) << c.Caption << " " << static_cast<char>(c.Ch);
}

TEST(ControlMessages, AltLetterGoesToTheControlsAsDialogCharacter) {
  // The hidden listener and the one inside the panel both reply 1, so the count of CM_DIALOGCHAR
  // each one logs shows which of them was asked.
  auto form = MakeForm("object TForm\n  Width = 200\n  Height = 100\nend\n");
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  auto* hidden = new TListener(form.get());
  hidden->SetParent(form.get());
  hidden->SetVisible(false);
  hidden->Reply = 1;
  auto* inner = new TListener(form.get());
  inner->SetParent(panel);
  inner->Reply = 1;
  form->Show();
  // Counts how many CM_DIALOGCHAR messages a listener logged.
  const auto dialogChars = [](TListener* l) {
    return std::count(l->Seen.begin(), l->Seen.end(), CM_DIALOGCHAR);
  };

  KeyStroke(form.get(), Qt::Key_P, "p");
  EXPECT_EQ(dialogChars(inner), 0) << "plain letters are never accelerators";
  KeyStroke(form.get(), Qt::Key_P, "p", Qt::AltModifier);
  EXPECT_EQ(dialogChars(inner), 1) << "windowless controls inside panels take part";
  EXPECT_EQ(dialogChars(hidden), 0) << "invisible controls do not";

  // With KeyPreview on, the form's OnKeyDown sees the key before the controls; zeroing it consumes
  // the stroke, so the count stays at 1.
  form->SetKeyPreview(true);
  form->OnKeyDown = [](TObject*, std::uint16_t& key, TShiftState) { key = 0; };
  KeyStroke(form.get(), Qt::Key_P, "p", Qt::AltModifier);
  EXPECT_EQ(dialogChars(inner), 1) << "a KeyDown handler took the key";
}

TEST(ControlMessages, PointCursorShowsWithoutChangingCursor) {
  auto form = MakeForm("object TForm\nend\n");
  auto* c = new TListener(form.get());
  c->SetParent(form.get());
  c->SetCursor(crHandPoint);
  // The point cursor changes only the widget's shape; the Cursor property keeps crHandPoint, and
  // setting crDefault brings that shape back.
  c->SetPointCursor(crSizeWE);
  EXPECT_EQ(c->Cursor(), crHandPoint);
  EXPECT_EQ(c->Widget()->cursor().shape(), Screen->Cursors(crSizeWE)->shape());
  c->SetPointCursor(crDefault);
  EXPECT_EQ(c->Widget()->cursor().shape(), Screen->Cursors(crHandPoint)->shape());
}

// A painted windowed control that logs the keys it gets.
class TKeyTaker : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  // Key codes are logged before the base handler, in the order they arrive.
  std::vector<std::uint16_t> Keys;

protected:
  void KeyDown(std::uint16_t& key, TShiftState shift) override {
    Keys.push_back(key);
    TCustomControl::KeyDown(key, shift);
  }
};

TEST(ControlMessages, FocusedPaintedControlGetsNavigationKeysAndTabFollowsTabOrder) {
  auto form = MakeForm("object TForm\n  Width = 200\n  Height = 100\nend\n");
  std::vector<TKeyTaker*> takers;
  for (int i = 0; i < 3; ++i) {
    auto* t = new TKeyTaker(form.get());
    t->SetParent(form.get());
    // Lefts are 10, 60 and 110, so the three 40-wide controls do not overlap.
    t->SetBounds(10 + 50 * i, 10, 40, 40);
    t->SetTabStop(true);
    takers.push_back(t);
  }
  // Moving takers[0] to the last place shifts the other two forward.
  takers[0]->SetTabOrder(2);
  form->Show();
  // The window is made active so that SetFocus can actually give focus.
  QApplication::setActiveWindow(form->Widget());
  takers[1]->SetFocus();
  ASSERT_TRUE(takers[1]->Focused());
  for (const int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End,
                        Qt::Key_PageUp, Qt::Key_PageDown})
    KeyStroke(takers[1], key);
  // Qt's PageUp and PageDown arrive as VK_PRIOR and VK_NEXT.
  EXPECT_EQ(takers[1]->Keys, (std::vector<std::uint16_t>{VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END,
                                                          VK_PRIOR, VK_NEXT}));
  // Order now: 1, 2, 0.
  KeyStroke(takers[1], Qt::Key_Tab);
  EXPECT_TRUE(takers[2]->Focused());
  KeyStroke(takers[2], Qt::Key_Tab);
  EXPECT_TRUE(takers[0]->Focused());
}

// Counts its paints; see-through unless made opaque.
class TPaintCounter : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;
  int Paints = 0;

protected:
  // Paint only counts, so the counter measures how often a repaint reached the control.
  void Paint() override { ++Paints; }
};

TEST(ControlMessages, RepaintingAParentRepaintsItsSeeThroughWindowlessChildren) {
  auto form = MakeForm("object TForm\n  Width = 200\n  Height = 100\nend\n");
  auto* clear = new TPaintCounter(form.get());
  auto* opaque = new TPaintCounter(form.get());
  clear->SetParent(form.get());
  clear->SetBounds(10, 10, 30, 30);
  opaque->SetParent(form.get());
  opaque->SetBounds(60, 10, 30, 30);
  // csOpaque is added to the existing style set rather than replacing it.
  opaque->SetControlStyle(opaque->ControlStyle() + TControlStyle{csOpaque});
  form->Show();
  // Grabbing before taking the baseline counts the first paint there, so the counts after
  // Invalidate cover only the repaint.
  Grab(form.get());
  const int clearBefore = clear->Paints, opaqueBefore = opaque->Paints;
  form->Invalidate();
  Grab(form.get());
  EXPECT_EQ(clear->Paints, clearBefore + 1);
  EXPECT_EQ(opaque->Paints, opaqueBefore) << "an opaque child keeps its picture";
}

// Returns a w by h bitmap filled with one colour; the caller owns it.
std::unique_ptr<TBitmap> MakeFilled(std::int32_t w, std::int32_t h, TColor color) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(color);
  b->Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

TEST(ControlMessages, ImageListAddsReplacesAndGrowsByBlankEntries) {
  TImageList list(nullptr);
  list.SetWidth(4);
  list.SetHeight(4);
  auto redBitmap = MakeFilled(4, 4, clRed);
  auto blueBitmap = MakeFilled(4, 4, clBlue);
  TBitmap& red = *redBitmap;
  TBitmap& blue = *blueBitmap;
  // Indices follow insertion: Add gives 0, AddBlank 1, and AddMasked 2. Entry 2 masks clRed, so
  // every pixel of the red source becomes see-through.
  EXPECT_EQ(list.Add(&red), 0);
  EXPECT_EQ(list.AddBlank(), 1);
  EXPECT_EQ(list.AddMasked(&red, clRed), 2);
  EXPECT_FALSE(list.Bitmap(0)->Transparent()) << "Add keeps every pixel";
  EXPECT_EQ(list.Bitmap(0)->Canvas()->Pixels(1, 1), clRed);
  for (const std::int32_t seeThrough : {1, 2}) {
    TBitmap* entry = list.Bitmap(seeThrough);
    EXPECT_TRUE(entry->Transparent()) << seeThrough;
    // For the blank and the masked entry, a pixel inside reads as the entry's transparent colour.
    EXPECT_EQ(entry->Canvas()->Pixels(1, 1), entry->TransparentColor()) << seeThrough;
  }
  // Replacing with an unmasked bitmap makes entry 1 opaque blue.
  list.Replace(1, &blue);
  EXPECT_FALSE(list.Bitmap(1)->Transparent());
  EXPECT_EQ(list.Bitmap(1)->Canvas()->Pixels(2, 2), clBlue);
  EXPECT_EQ(list.Count(), 3);
  // Index 3 equals Count, one past the last entry, so Replace throws EListError.
  EXPECT_THROW(list.Replace(3, &blue), EListError);

  auto targetBitmap = MakeFilled(4, 4, clWhite);
  TBitmap& target = *targetBitmap;
  // Entry 2 is all see-through, so the white target keeps its pixel; entry 1 then paints blue over
  // it.
  list.Draw(target.Canvas(), 0, 0, 2);
  EXPECT_EQ(target.Canvas()->Pixels(1, 1), clWhite) << "a masked entry leaves its see-through pixels";
  list.Draw(target.Canvas(), 0, 0, 1);
  EXPECT_EQ(target.Canvas()->Pixels(1, 1), clBlue);
}

TEST(ControlMessages, PublishedBitmapTravelsAsDataOnlyWhenNotEmpty) {
  TGlyphHolder holder(nullptr);
  holder.SetName("Holder");
  // An empty glyph writes no Glyph.Data property at all.
  EXPECT_EQ(WriteComponentResource(&holder).find("Glyph.Data"), std::string::npos);

  auto picture = MakeFilled(3, 2, clYellow);
  // One navy corner pixel on yellow checks that pixel positions survive the round trip, and not
  // only the fill colour.
  picture->Canvas()->SetPixels(0, 0, clNavy);
  holder.Glyph()->Assign(picture.get());
  const std::string written = WriteComponentResource(&holder);
  ASSERT_NE(written.find("Glyph.Data = {"), std::string::npos) << written;

  TGlyphHolder copy(nullptr);
  ReadComponentResource(&copy, written);
  ASSERT_EQ(copy.Glyph()->Width(), 3);
  ASSERT_EQ(copy.Glyph()->Height(), 2);
  EXPECT_EQ(copy.Glyph()->Canvas()->Pixels(0, 0), clNavy);
  EXPECT_EQ(copy.Glyph()->Canvas()->Pixels(2, 1), clYellow);
  // Writing the copy again gives the same text, so reading and writing lose nothing.
  EXPECT_EQ(WriteComponentResource(&copy), written);
}

} // namespace
