/*
 * Tests for the standard controls: label, button, edit, check box, radio button, combo box, memo
 * and group box. Each test builds its own form from a layout string. It drives the controls
 * through helpers that send key strokes and mouse events to the underlying Qt widgets. It then
 * reads the results back through the controls' properties, their OnChange and OnClick handlers, or
 * grabbed pixels. Some tests run a table of cases or steps through one loop, so that a failure
 * names its case.
 */
#include "platform/gui/StdCtrls.h"

#include "ControlTestSupport.h"
#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace controltest;

namespace {

// The smallest layout a form accepts; tests that need sizes or nested controls set them in code.
TFormPtr<> EmptyForm() { return MakeForm("object TForm\nend\n"); }

// Keeps digits and control characters, turns 'x' into '0' and drops the rest.
void DigitsOnly(TObject*, char32_t& key) {
  // Keys below space, such as backspace or a line break, pass unchanged and skip the mapping
  // below.
  if (key < U' ') return;
  if (key == U'x') key = U'0';
  else if (key < U'0' || key > U'9') key = 0;
}

} // namespace

TEST(StdCtrlsTest, LabelWidthIsKnownAtOnceAndFollowsText) {
  auto form = EmptyForm();
  auto* label = new TLabel(form.get());
  label->SetParent(form.get());
  label->SetCaption("ab");
  const std::int32_t narrow = label->Width();
  label->SetCaption("abababababab");
  // Six times the text must come out more than four times as wide, which leaves room for any fixed
  // margin around the caption.
  EXPECT_GT(label->Width(), narrow * 4);
  // "&&" shows an ampersand, "&b" only the b.
  label->SetCaption("a&&b");
  // "a&&b" shows three characters, a, ampersand and b, while "a&b" shows only "ab", so the first
  // must be wider.
  const std::int32_t withAmp = label->Width();
  label->SetCaption("a&b");
  EXPECT_GT(withAmp, label->Width());
  // A carriage return breaks the line: taller, not wider.
  label->SetCaption("abcd");
  const std::int32_t oneLineHeight = label->Height();
  label->SetCaption("abcd\rabcd");
  // Exactly double: two lines add no spacing beyond a second line height.
  EXPECT_EQ(label->Height(), oneLineHeight * 2);
  // A tab reaches the next stop, wider than a space.
  label->SetCaption("a b");
  const std::int32_t spaced = label->Width();
  label->SetCaption("a\tb");
  EXPECT_GT(label->Width(), spaced);
  // Without AutoSize the size stays.
  label->SetAutoSize(false);
  const std::int32_t kept = label->Width();
  label->SetCaption("a much much longer caption than before");
  EXPECT_EQ(label->Width(), kept);
}

TEST(StdCtrlsTest, TransparentLabelShowsParentColour) {
  auto form = EmptyForm();
  form->SetColor(clRed);
  auto* label = new TLabel(form.get());
  label->SetParent(form.get());
  label->SetColor(clBlue);
  label->SetCaption("          ");
  form->Show();
  // Sampling two pixels inside the label's corner lands on its own background, blue over the red
  // form, until Transparent lets the red through.
  EXPECT_EQ(PixelOf(Grab(form.get()), label->Left() + 2, label->Top() + 2), clBlue);
  label->SetTransparent(true);
  EXPECT_EQ(PixelOf(Grab(form.get()), label->Left() + 2, label->Top() + 2), clRed);
}

TEST(StdCtrlsTest, ButtonClickSetsFormModalResultThenFiresOnClick) {
  auto form = EmptyForm();
  auto* button = new TButton(form.get());
  button->SetParent(form.get());
  button->SetModalResult(mrOk);
  TModalResult seen = mrNone;
  int clicks = 0;
  // OnClick reads the form's ModalResult, so the check below shows that the button set it before
  // the handler ran.
  button->OnClick = [&](TObject*) {
    seen = form->ModalResult();
    ++clicks;
  };
  form->Show();
  Click(button, QPoint(5, 5));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(seen, mrOk);
}

TEST(StdCtrlsTest, EditKeyFilterAppliesToTypingAndPaste) {
  auto form = EmptyForm();
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->OnKeyPress = DigitsOnly;
  std::vector<std::string> changes;
  edit->OnChange = [&](TObject*) { changes.push_back(edit->Text()); };
  form->Show();
  // Tracing the filter: "1" is kept, "a" becomes key 0 and inserts nothing, and "x" becomes "0",
  // giving "10".
  KeyStroke(edit, Qt::Key_1, "1");
  KeyStroke(edit, Qt::Key_A, "a");
  KeyStroke(edit, Qt::Key_X, "x");
  EXPECT_EQ(edit->Text(), "10");
  // Pasting runs the same filter per character: 2 is kept, b is dropped, 3 is kept and x becomes
  // 0, which adds "230". The "next line" part would have added a 0 through its x, so "10230" also
  // shows that only the first line is pasted.
  QApplication::clipboard()->setText("2b3x\nnext line");
  KeyStroke(edit, Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ(edit->Text(), "10230");
  EXPECT_EQ(changes.back(), "10230");
  // A change from the program fires OnChange too.
  edit->SetText("7");
  EXPECT_EQ(changes.back(), "7");
}

TEST(StdCtrlsTest, EditMaxLengthLimitsTyping) {
  auto form = EmptyForm();
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetMaxLength(2);
  form->Show();
  // All three strokes use the same key code with different text; with MaxLength 2 the third one is
  // refused.
  for (const char* c : {"a", "b", "c"}) KeyStroke(edit, Qt::Key_A, c);
  EXPECT_EQ(edit->Text(), "ab");
}

TEST(StdCtrlsTest, CheckedByCodeAndByClickAreTold) {
  auto form = EmptyForm();
  auto* box = new TCheckBox(form.get());
  box->SetParent(form.get());
  // Each entry records the state seen inside OnClick: the checked flag and whether a user click
  // caused it.
  std::vector<std::pair<bool, bool>> clicks; // (checked, by user)
  box->OnClick = [&](TObject*) { clicks.emplace_back(box->Checked(), box->UserClick()); };
  form->Show();
  box->SetChecked(true);
  box->SetChecked(true); // no change, no click
  // Clicking at x=3, vertically centred, hits the check mark and unchecks the box, giving the
  // second entry (false, true).
  Click(box, QPoint(3, box->Height() / 2));
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0], std::make_pair(true, false));
  EXPECT_EQ(clicks[1], std::make_pair(false, true));
  // UserClick reads false again once the click handler has returned.
  EXPECT_FALSE(box->UserClick());
}

// The mouse belongs to the control under it, as on the classic platform:
// what a standard widget leaves unused (a move or press beside a check
// box's text, a move over a button) never reaches the control around it.
TEST(StdCtrlsTest, TheMouseGoesToTheControlUnderItAlone) {
  auto form = EmptyForm();
  form->SetBounds(0, 0, 300, 200);
  auto* group = new TGroupBox(form.get());
  group->SetParent(form.get());
  group->SetBounds(10, 10, 260, 160);
  auto* box = new TCheckBox(form.get());
  box->SetParent(group);
  box->SetBounds(10, 20, 200, 20);
  auto* button = new TButton(form.get());
  button->SetParent(group);
  button->SetBounds(10, 60, 80, 25);
  std::vector<std::string> heard;
  for (TControl* c : std::initializer_list<TControl*>{form.get(), group, box, button}) {
    // Each handler captures its control's name, so the heard list shows which control received
    // each event.
    const std::string name = c == form.get() ? "form" : c == group ? "group" : c == box ? "box" : "button";
    c->OnMouseMove = [&heard, name](TObject*, TShiftState, std::int32_t, std::int32_t) { heard.push_back(name + " move"); };
    c->OnMouseDown = [&heard, name](TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
      heard.push_back(name + " down");
    };
  }
  form->Show();
  struct TCase {
    TControl* Control;
    QPoint At;
    std::vector<std::string> Heard;
  } const cases[] = {
      {box, QPoint(150, 10), {"box move", "box down"}},
      {button, QPoint(40, 12), {"button move", "button down"}},
      {group, QPoint(200, 120), {"group move", "group down"}},
  };
  for (const TCase& c : cases) {
    heard.clear();
    MoveTo(c.Control, c.At);
    Press(c.Control, c.At);
    Release(c.Control, c.At);
    // Only the target's own move and down may appear, with nothing from the group or form around
    // it. The case's first expected entry labels a failure.
    EXPECT_EQ(heard, c.Heard) << c.Heard.front();
  }
}

TEST(StdCtrlsTest, RadioButtonUnchecksSiblingsOnly) {
  auto form = EmptyForm();
  auto* group = new TGroupBox(form.get());
  group->SetParent(form.get());
  auto* a = new TRadioButton(form.get());
  auto* b = new TRadioButton(form.get());
  auto* outside = new TRadioButton(form.get());
  a->SetParent(group);
  b->SetParent(group);
  outside->SetParent(form.get());
  int aClicks = 0;
  a->OnClick = [&](TObject*) { ++aClicks; };
  // Checking a fires its OnClick once; outside sits on the form rather than in the group.
  a->SetChecked(true);
  outside->SetChecked(true);
  // Checking b unchecks its sibling a, but leaves outside untouched because it has another parent.
  b->SetChecked(true);
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_TRUE(outside->Checked());
  EXPECT_EQ(aClicks, 1); // unchecking by a sibling is quiet
}

TEST(StdCtrlsTest, ComboBoxItemsIndexAndChangeOnlyFromUser) {
  auto form = EmptyForm();
  auto* combo = new TComboBox(form.get());
  combo->SetParent(form.get());
  combo->SetStyle(csDropDownList);
  combo->Items()->Add("one");
  combo->Items()->Add("two");
  int changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  // A new combo box with no selection reports index -1.
  EXPECT_EQ(combo->ItemIndex(), -1);
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->Text(), "two");
  // Index 5 is beyond the two items and leaves no selection.
  combo->SetItemIndex(5);
  EXPECT_EQ(combo->ItemIndex(), -1);
  // Text matching an item selects that item's index.
  combo->SetText("one");
  EXPECT_EQ(combo->ItemIndex(), 0);
  // None of the program's changes above fired OnChange.
  EXPECT_EQ(changes, 0);
  form->Show();
  // In a drop-down list, the Down key moves from "one" to "two", and this user change fires
  // OnChange exactly once.
  KeyStroke(combo, Qt::Key_Down);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(changes, 1);
}

TEST(StdCtrlsTest, MemoLinesAreALiveView) {
  auto form = EmptyForm();
  auto* memo = new TMemo(form.get());
  memo->SetParent(form.get());
  memo->Lines()->Add("first");
  memo->Lines()->Add("second");
  EXPECT_EQ(memo->Text(), "first\nsecond");
  form->Show();
  memo->Widget()->setFocus();
  // Ctrl+End puts the caret after "second", so Return and z add a third line "z" to the list.
  KeyStroke(memo, Qt::Key_End, {}, Qt::ControlModifier);
  KeyStroke(memo, Qt::Key_Return, "\r");
  KeyStroke(memo, Qt::Key_Z, "z");
  ASSERT_EQ(memo->Lines()->Count(), 3);
  EXPECT_EQ((*memo->Lines())[2], "z");
  memo->SetReadOnly(true);
  // Read-only keeps the typed q out, so the last line stays "z".
  KeyStroke(memo, Qt::Key_Q, "q");
  EXPECT_EQ((*memo->Lines())[2], "z");
}

// Lines added at the end go to the editor alone; every other change sets the
// whole text. Either way the editor shows the lines, and edits come back.
TEST(StdCtrlsTest, MemoEditorFollowsEveryKindOfLinesChange) {
  auto form = EmptyForm();
  auto* memo = new TMemo(form.get());
  memo->SetParent(form.get());
  form->Show();
  std::int32_t changes = 0;
  memo->OnChange = [&](TObject*) { ++changes; };
  // The helper focuses the editor and moves the caret to the very end first, so typed keys always
  // extend the text.
  const auto type = [memo](const std::vector<std::pair<int, QString>>& keys) {
    memo->Widget()->setFocus();
    KeyStroke(memo, Qt::Key_End, {}, Qt::ControlModifier);
    for (const auto& [key, text] : keys) KeyStroke(memo, key, text);
  };
  struct TStep {
    const char* What;
    std::function<void(TStringList&)> Change;
    const char* Shown;
    // The lines joined, when they differ from the editor's text.
    const char* Listed = nullptr;
  };
  // Steps run in order on one memo, each building on the text the previous step left. Listed is
  // set only where the list and the editor disagree, as after a typed final break.
  const TStep steps[] = {
      {"Add to empty", [](TStringList& l) { l.Add("one"); }, "one"},
      {"Add", [](TStringList& l) { l.Add("two"); }, "one\ntwo"},
      {"Add an empty line", [](TStringList& l) { l.Add(""); }, "one\ntwo\n"},
      {"Add after it", [](TStringList& l) { l.Add("three"); }, "one\ntwo\n\nthree"},
      {"Insert in the middle", [](TStringList& l) { l.Insert(1, "mid"); }, "one\nmid\ntwo\n\nthree"},
      {"Delete", [](TStringList& l) { l.Delete(0); }, "mid\ntwo\n\nthree"},
      {"assign a line", [](TStringList& l) { l.SetString(3, "last"); }, "mid\ntwo\n\nlast"},
      {"Add after the assignment", [](TStringList& l) { l.Add("four"); }, "mid\ntwo\n\nlast\nfour"},
      {"Clear", [](TStringList& l) { l.Clear(); }, ""},
      {"Add after Clear", [](TStringList& l) { l.Add("a"); }, "a"},
      {"SetText", [](TStringList& l) { l.SetText("p\r\nq\r\n"); }, "p\nq"},
      {"Add after SetText", [](TStringList& l) { l.Add("r"); }, "p\nq\nr"},
      {"type a line", [&](TStringList&) { type({{Qt::Key_Return, "\r"}, {Qt::Key_Z, "z"}}); }, "p\nq\nr\nz"},
      {"Add after typing", [](TStringList& l) { l.Add("s"); }, "p\nq\nr\nz\ns"},
      // The list drops the final break: the editor no longer holds the lines as they are.
      {"type a final break", [&](TStringList&) { type({{Qt::Key_Return, "\r"}}); }, "p\nq\nr\nz\ns\n", "p\nq\nr\nz\ns"},
      {"Add after the break", [](TStringList& l) { l.Add("t"); }, "p\nq\nr\nz\ns\nt"},
      {"Add again", [](TStringList& l) { l.Add("u"); }, "p\nq\nr\nz\ns\nt\nu"},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.What);
    const std::int32_t before = changes;
    // Each change goes through the live Lines list, or through typing, and must reach the editor's
    // text, come back in the list and fire OnChange at least once.
    step.Change(*memo->Lines());
    EXPECT_EQ(memo->Text(), step.Shown);
    std::string joined;
    // Joins the list with LF and no trailing break, so that it can be compared with the editor
    // text, or with Listed where that differs.
    for (std::int32_t i = 0; i < memo->Lines()->Count(); ++i) joined += (i ? "\n" : "") + (*memo->Lines())[i];
    EXPECT_EQ(joined, step.Listed ? step.Listed : step.Shown);
    EXPECT_GT(changes, before);
  }
}

// A new line does not move the view: a reader who scrolled back stays
// there, and ScrollToEnd shows the last line.
TEST(StdCtrlsTest, MemoAppendKeepsTheViewUntilScrolledToEnd) {
  auto form = EmptyForm();
  auto* memo = new TMemo(form.get());
  memo->SetParent(form.get());
  form->Show();
  // One hundred lines overflow the default memo height, giving a vertical maximum above 20.
  for (int i = 0; i < 100; ++i) memo->Lines()->Add("line " + std::to_string(i));
  auto* bar = qobject_cast<QPlainTextEdit*>(memo->Widget())->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 20);
  // Scrolling to the middle stands for a reader looking back; the appended "news" line must not
  // move that position.
  bar->setValue(bar->maximum() / 2);
  const int reading = bar->value();
  memo->Lines()->Add("news");
  EXPECT_EQ(bar->value(), reading);
  memo->ScrollToEnd();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_GT(bar->value(), reading);

  // Unwrapped, a long last line leaves the view at the lines' start (where
  // a log's dates stand) and the caret at its end.
  memo->SetWordWrap(false);
  // Four hundred x's make this one line far wider than the memo, so a horizontal range exists to
  // check against.
  memo->Lines()->Add("a last line far wider than the memo " + std::string(400, 'x') + " end");
  memo->ScrollToEnd();
  auto* editor = qobject_cast<QPlainTextEdit*>(memo->Widget());
  ASSERT_GT(editor->horizontalScrollBar()->maximum(), 0);
  // ScrollToEnd leaves the horizontal bar at 0, showing the line's start, while the caret sits
  // after " end".
  EXPECT_EQ(editor->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_TRUE(editor->textCursor().atEnd());
}

// The main window's message panel, font as its layout leaves it, draws a
// letter repeated at steps of the width the font measures for it: no step
// a pixel wider here and there, which opened gaps inside words.
TEST(StdCtrlsTest, MemoStepsEachLetterByItsMeasuredWidth) {
  // The memo fills a bevelled panel and is read-only, with the font the layout leaves it.
  auto form = MakeForm(R"(object TForm
  Width = 600
  Height = 250
  object MessagePanel: TPanel
    Left = 20
    Top = 20
    Width = 500
    Height = 170
    BevelOuter = bvRaised
    BevelInner = bvLowered
    BevelWidth = 2
    object Messages: TMemo
      Align = alClient
      ReadOnly = True
      TabStop = False
    end
  end
end
)");
  auto* memo = dynamic_cast<TMemo*>(form->FindComponent("Messages"));
  ASSERT_NE(memo, nullptr);
  form->Show();
  // A one-pixel bitmap serves as a ruler: its canvas takes the memo's font, and TextWidth gives
  // one letter's measured width.
  auto ruler = pixeltest::MakeBitmap(1, 1);
  ruler->Canvas()->Font()->Assign(memo->Font());
  for (const char* letter : {"m", "n", "o", "i"}) {
    SCOPED_TRACE(letter);
    std::string word;
    // Eight copies of a letter give seven steps between them; each step must equal that letter's
    // measured width.
    for (int i = 0; i < 8; ++i) word += letter;
    memo->SetText(word);
    const QImage shown = qobject_cast<QPlainTextEdit*>(memo->Widget())->viewport()->grab().toImage();
    // The viewport's top-left pixel is passed to the helper as the reference colour.
    EXPECT_EQ(pixeltest::InkSteps(shown, shown.pixel(0, 0)), std::vector<int>(7, ruler->Canvas()->TextWidth(letter)));
  }
}

TEST(StdCtrlsTest, LayoutSetsPublishedProperties) {
  // The layout sets published properties directly, including a combo item list written as a
  // parenthesised Items.Strings block.
  auto form = MakeForm(R"(object TForm
  object Box: TCheckBox
    Caption = 'Loop'
    Checked = True
  end
  object Name: TEdit
    Text = 'abc'
    MaxLength = 5
  end
  object Pick: TComboBox
    Style = csDropDownList
    Items.Strings = (
      'a'
      'b')
  end
end
)");
  auto* box = dynamic_cast<TCheckBox*>(form->FindComponent("Box"));
  auto* edit = dynamic_cast<TEdit*>(form->FindComponent("Name"));
  auto* combo = dynamic_cast<TComboBox*>(form->FindComponent("Pick"));
  // Stops the test if any lookup or cast failed, before the checks below dereference the pointers.
  ASSERT_TRUE(box && edit && combo);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(box->Caption(), "Loop");
  EXPECT_EQ(edit->Text(), "abc");
  EXPECT_EQ(edit->MaxLength(), 5);
  EXPECT_EQ(combo->Items()->Count(), 2);
  EXPECT_EQ(combo->Style(), csDropDownList);
}
