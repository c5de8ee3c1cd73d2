/*
 * Tests for TRichEdit on a form built from a minimal layout. The first test loads one file and
 * appends another. It then checks the joined text, the line list and OnChange. It also checks that
 * a missing file throws EFOpenError and leaves the lines as they were, and that ScrollToEnd moves
 * both the vertical scroll bar and the caret to the end. The second test checks that a read-only
 * editor ignores typing and that word wrap maps onto the Qt editor's wrap mode.
 */
#include "platform/gui/RichEdit.h"

#include "ControlTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>

using namespace controltest;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(RichEditTest, LoadsAppendsAndScrollsToEnd) {
  TempDir dir;
  // The old file mixes a CRLF break with a final LF, so the joined text below also shows that the
  // final break adds no empty line between the two files.
  WriteFileBytes(dir.File("old.txt"), "first\r\nsecond\n");
  WriteFileBytes(dir.File("new.txt"), "third\nfourth");
  auto form = MakeForm("object TForm\nend\n");
  auto* edit = new TRichEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(0, 0, 200, 60);
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };

  edit->LoadFromFile(dir.File("old.txt"));
  edit->AppendFile(dir.File("new.txt"));
  EXPECT_EQ(edit->Text(), "first\nsecond\nthird\nfourth");
  ASSERT_EQ(edit->Lines()->Count(), 4);
  EXPECT_EQ((*edit->Lines())[3], "fourth");
  // Loading and appending each fire at least one change, so only a lower bound of 2 is pinned, not
  // an exact count.
  EXPECT_GE(changes, 2);
  // A missing file raises and leaves the text alone.
  EXPECT_THROW(edit->AppendFile(dir.File("missing.txt")), EFOpenError);
  EXPECT_THROW(edit->LoadFromFile(dir.File("missing.txt")), EFOpenError);
  EXPECT_EQ(edit->Lines()->Count(), 4);

  // Two hundred lines overflow the 60-pixel-high box, which gives the vertical scroll bar a
  // maximum above zero.
  for (int i = 0; i < 200; ++i) edit->Lines()->Add("line " + std::to_string(i));
  form->Show();
  edit->ScrollToEnd();
  auto* editor = qobject_cast<QPlainTextEdit*>(edit->Widget());
  ASSERT_NE(editor, nullptr);
  EXPECT_GT(editor->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(editor->verticalScrollBar()->value(), editor->verticalScrollBar()->maximum());
  EXPECT_TRUE(editor->textCursor().atEnd());
}

TEST(RichEditTest, ReadOnlyKeepsTypingOutAndWordWrapSwitches) {
  auto form = MakeForm("object TForm\nend\n");
  auto* edit = new TRichEdit(form.get());
  edit->SetParent(form.get());
  edit->SetText("log");
  edit->SetReadOnly(true);
  form->Show();
  edit->SetFocus();
  KeyStroke(edit, Qt::Key_X, "x");
  EXPECT_EQ(edit->Text(), "log");
  auto* editor = qobject_cast<QPlainTextEdit*>(edit->Widget());
  edit->SetWordWrap(false);
  EXPECT_EQ(editor->lineWrapMode(), QPlainTextEdit::NoWrap);
  edit->SetWordWrap(true);
  EXPECT_EQ(editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // Layouts name the class and its plain-text switch.
  EXPECT_TRUE(edit->PlainText());
}
