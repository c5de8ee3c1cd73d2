// The number edit: reading and writing the number, refused keys and their
// beeps, pasting, leaving the box, alignment, layouts.

#include "controls/KoNumEdt.h"

#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/MessageBeep.h"
#include "platform/rtl/Layout.h"

#include "support/TestSupport.h"

#include <QClipboard>

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace controltest;

namespace {

struct TEditForm {
  // The second, plain edit is there to take the focus when Tab leaves the number box.
  TEditForm() : form(MakeForm("object TForm\nend\n")) {
    form->SetBounds(0, 0, 300, 100);
    edit = new TKoNumberEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 150, 24);
    other = new TEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(10, 50, 150, 24);
    form->Show();
    // Activating the window and pumping events lets the later SetFocus calls take effect.
    form->Widget()->activateWindow();
    testsupport::PumpFor(std::chrono::milliseconds(10));
  }
  void Type(int key, const QString& text) { KeyStroke(edit, key, text); }
  TFormPtr<> form;
  TKoNumberEdit* edit;
  TEdit* other;
};

// Only an optional sign followed by decimal digits that fit in 32 bits is read as a number;
// anything else gives MinValue, here 5. Parsed numbers are not clamped: 1500 is above MaxValue 99
// and -12 below MinValue 5.
TEST(KoNumberEdit, ReadsStrictDecimalsAndAnythingElseAsTheMinimum) {
  TEditForm f;
  EXPECT_EQ(f.edit->Text(), "0");
  f.edit->SetMinValue(5);
  f.edit->SetMaxValue(99);
  struct TCase {
    const char* text;
    std::int32_t value;
  };
  for (const TCase& c : {TCase{"", 5}, TCase{"+", 5}, TCase{"-", 5}, TCase{"12", 12}, TCase{"+12", 12},
                         TCase{"-12", -12}, TCase{"1-2", 5}, TCase{"+-2", 5}, TCase{" 12", 5}, TCase{"1500", 1500},
                         TCase{"2147483647", INT_MAX}, TCase{"2147483648", 5}, TCase{"-2147483648", INT_MIN},
                         TCase{"0x10", 5}}) {
    f.edit->SetText(c.text);
    EXPECT_EQ(f.edit->Value(), c.value) << '"' << c.text << '"';
  }
}

TEST(KoNumberEdit, WritesTheValueHeldInTheRange) {
  TEditForm f;
  f.edit->SetMaxValue(99);
  struct TCase {
    std::int32_t min, max, value;
    const char* text;
  };
  // SetValue clamps into the range, so 150 shows as 99 and -3 as 0. When min equals max, as in
  // 5..5, the value is written unchanged.
  for (const TCase& c : {TCase{0, 99, 150, "99"}, TCase{0, 99, -3, "0"}, TCase{5, 5, 42, "42"}, TCase{0, 99, 7, "7"}}) {
    f.edit->SetMinValue(c.min);
    f.edit->SetMaxValue(c.max);
    f.edit->SetValue(c.value);
    EXPECT_EQ(f.edit->Text(), c.text) << c.value;
  }
}

TEST(KoNumberEdit, RefusedKeysBeepAndLeaveTheText) {
  TEditForm f;
  f.edit->SetText("");
  struct TCase {
    int key;
    QString text;
    const char* after;
    int beeps;
  };
  // The cases run in order, each typing into the text the previous one left. Digits, minus and
  // backspace are taken, even a minus after digits. A letter, Return and space each beep once.
  for (const TCase& c : {TCase{Qt::Key_1, "1", "1", 0}, TCase{Qt::Key_A, "a", "1", 1}, TCase{Qt::Key_2, "2", "12", 0},
                         TCase{Qt::Key_Return, "\r", "12", 1}, TCase{Qt::Key_Space, " ", "12", 1},
                         TCase{Qt::Key_Backspace, "\b", "1", 0}, TCase{Qt::Key_Minus, "-", "1-", 0}}) {
    const std::uint64_t before = MessageBeepCount();
    f.Type(c.key, c.text);
    EXPECT_EQ(f.edit->Text(), c.after) << c.text.toStdString();
    EXPECT_EQ(MessageBeepCount() - before, static_cast<std::uint64_t>(c.beeps)) << c.text.toStdString();
  }
  // The refused keys use beep type 0.
  EXPECT_EQ(LastMessageBeepType(), 0u);
}

TEST(KoNumberEdit, LeavingTheBoxMakesTheTextANumberInTheRange) {
  struct TCase {
    const char* typed;
    const char* shown;
  };
  // A fresh form for each case. Tab first passes the raw text to OnExit, then replaces it with the
  // value clamped into 0..99, so a lone "-" reads as the minimum and shows as "0".
  for (const TCase& c : {TCase{"150", "99"}, TCase{"-", "0"}, TCase{"-7", "0"}, TCase{"42", "42"}}) {
    TEditForm f;
    f.edit->SetMaxValue(99);
    std::string seenOnExit;
    f.edit->OnExit = [&](TObject*) { seenOnExit = f.edit->Text(); };
    f.edit->SetFocus();
    ASSERT_TRUE(f.edit->Focused());
    ASSERT_EQ(f.form->ActiveControl(), f.edit);
    f.edit->SetText(c.typed);
    const std::uint64_t before = MessageBeepCount();
    KeyStroke(f.edit, Qt::Key_Tab, "\t");
    ASSERT_TRUE(f.other->Focused()) << "Tab moves the focus";
    EXPECT_EQ(MessageBeepCount(), before) << "and does not beep";
    EXPECT_EQ(seenOnExit, c.typed) << "OnExit sees the text as typed";
    EXPECT_EQ(f.edit->Text(), c.shown) << c.typed;
  }
}

TEST(KoNumberEdit, PastedTextLosesRefusedCharactersWithOneBeep) {
  TEditForm f;
  f.edit->SetText("");
  // The clipboard holds a space and two letters, yet the whole paste costs only a single beep.
  QApplication::clipboard()->setText(" 1a2 b");
  const std::uint64_t before = MessageBeepCount();
  KeyStroke(f.edit, Qt::Key_V, {}, Qt::ControlModifier);
  EXPECT_EQ(f.edit->Text(), "12");
  EXPECT_EQ(MessageBeepCount() - before, 1u);
  QApplication::clipboard()->setText("34");
  // The second paste goes in at the caret after "12".
  KeyStroke(f.edit, Qt::Key_V, {}, Qt::ControlModifier);
  EXPECT_EQ(f.edit->Text(), "1234");
  EXPECT_EQ(MessageBeepCount() - before, 1u) << "a clean paste is silent";
}

TEST(KoNumberEdit, AlignmentsPlaceTheDigits) {
  TEditForm f;
  f.edit->SetText("42");
  std::int32_t previous = -1;
  for (TAlignment a : {taLeftJustify, taCenter, taRightJustify}) {
    f.edit->SetAlignment(a);
    EXPECT_EQ(f.edit->Alignment(), a);
    const QImage image = Grab(f.edit);
    std::int32_t left = image.width();
    // Finds the leftmost dark pixel inside a small margin. Each alignment must move the digits
    // more than 30 pixels to the right of the previous one in the 150-pixel box.
    for (int y = 4; y < image.height() - 4; ++y)
      for (int x = 3; x < image.width() - 3; ++x)
        if (qGray(image.pixel(x, y)) < 100) left = std::min(left, x);
    ASSERT_LT(left, image.width()) << int(a);
    if (previous >= 0) {
      EXPECT_GT(left, previous + 30) << int(a);
    }
    previous = left;
  }
}

TEST(KoNumberEdit, LayoutRoundTrip) {
  auto form = MakeForm(R"(object TForm
  object Track: TKoNumberEdit
    Text = '7'
    MaxValue = 99
    Value = 7
    Alignment = taRightJustify
  end
end
)");
  auto* edit = dynamic_cast<TKoNumberEdit*>(form->FindComponent("Track"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Value(), 7);
  EXPECT_EQ(edit->Alignment(), taRightJustify);
  // Writing the loaded form, reloading that text and writing again must give the same text, with
  // MaxValue kept.
  const std::string written = WriteComponentResource(form.get());
  auto copy = MakeForm(written);
  EXPECT_EQ(WriteComponentResource(copy.get()), written);
  EXPECT_NE(written.find("MaxValue = 99"), std::string::npos);
}

} // namespace
