// The log window from its own layout, offscreen, on a User Files folder of
// its own: which files the event and duplicates views read and name, what
// "Refresh", "Wrap" and "Quit" do, and what it tells the main window (F1,
// activation, showing and quitting, mouse moves).

#include "app/forms/LogDisplayForm.h"

#include "ViewerKeys.h"
#include "app/library/LibraryScan.h"
#include "app/upkeep/EventLog.h"
#include "controls/KoButton.h"
#include "platform/gui/ControlTestSupport.h"
#include "platform/gui/KeyCodes.h"
#include "platform/gui/RichEdit.h"
#include "platform/gui/StdCtrls.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using controltest::TFormPtr;
using testsupport::Lines;
using testsupport::PumpUntil;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

class LogDisplayFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form.reset(new TLogDisplayForm(Application));
    Form->AfterConstruction();
    Form->Folder = Dir.Path().string();
    Form->OnHelpPlacement = [this](bool shown) { Calls.push_back(shown ? "balloon beside" : "balloon centred"); };
    Form->OnHelpKey = [this] { Calls.push_back("help key"); };
    Form->OnSecondaryActive = [this](bool active) { Calls.push_back(active ? "active" : "inactive"); };
  }

  std::string File(const char* name) const { return Dir.File(name); }
  void Write(const char* name, const std::string& text) const { WriteFileBytes(File(name), text); }
  std::vector<std::string> Shown() const { return Lines(*Form->EventLogDisplay->Lines()); }
  std::vector<std::string> Labels() const {
    return {Form->HeaderLabel->Caption(), Form->FileLabel1->Caption(), Form->FileLabel2->Caption()};
  }
  // A click in the middle of a control.
  static void ClickOn(TControl* control) {
    controltest::Click(control, QPoint(control->Width() / 2, control->Height() / 2));
  }

  TempDir Dir;
  std::vector<std::string> Calls;
  TFormPtr<TLogDisplayForm> Form;
};

TEST_F(LogDisplayFormTest, TheWindowAsLaidOut) {
  EXPECT_EQ(LogDisplayForm, Form.get());
  EXPECT_EQ(Form->Caption(), "Tunebarn Log Display");
  EXPECT_EQ(Form->FormStyle(), fsStayOnTop);
  EXPECT_EQ(Form->Position(), poScreenCenter);
  EXPECT_EQ(Form->Width(), 700);
  EXPECT_EQ(Form->Height(), 388);
  EXPECT_EQ(Form->Hint(), "This panel displays the contents of the event and duplicate MP3 files logs.");
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Form->Mode(), TLogDisplayForm::lmEvents);

  EXPECT_TRUE(Form->EventLogDisplay->ReadOnly());
  EXPECT_FALSE(Form->EventLogDisplay->WordWrap());
  EXPECT_EQ(Form->WrapBtn->Caption(), "Wrap");
  EXPECT_FALSE(Form->WrapBtn->Down());
  EXPECT_TRUE(Form->WrapBtn->AllowAllUp());
  EXPECT_EQ(Form->ShowEvents->Caption(), "Events");
  EXPECT_EQ(Form->ShowDups->Caption(), "Duplicates");
  EXPECT_TRUE(Form->ShowEvents->Down());
  EXPECT_FALSE(Form->ShowDups->Down());
  EXPECT_NE(Form->ShowEvents->GroupIndex(), 0);
  EXPECT_EQ(Form->ShowEvents->GroupIndex(), Form->ShowDups->GroupIndex());
  EXPECT_NE(Form->WrapBtn->GroupIndex(), Form->ShowEvents->GroupIndex());
  EXPECT_EQ(Form->Refresh->Caption(), "Refresh");
  EXPECT_EQ(Form->Quit->Caption(), "Quit");
}

// The old log first, then the current one, as one text; the first label
// names the first file present.
TEST_F(LogDisplayFormTest, TheEventViewReadsTheLogsPresentInTimeOrder) {
  struct TCase {
    const char* Name;
    bool Old;
    bool Current;
    std::vector<std::string> Text;
    std::vector<const char*> Files; // the two file labels; "" empty
  };
  const TCase cases[] = {
      {"only the current log", false, true, {"new 1", "new 2"}, {EventLogFileName, ""}},
      {"both logs", true, true, {"old 1", "old 2", "new 1", "new 2"}, {OldEventLogFileName, EventLogFileName}},
      {"only the old log", true, false, {"old 1", "old 2"}, {OldEventLogFileName, ""}},
      {"no log", false, false, {}, {"", ""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(Dir.Path());
    std::filesystem::create_directories(Dir.Path());
    if (c.Old) Write(OldEventLogFileName, "old 1\r\nold 2\r\n");
    if (c.Current) Write(EventLogFileName, "new 1\r\nnew 2\r\n");
    Form->RefreshView();
    EXPECT_EQ(Shown(), c.Text);
    const auto named = [this](const char* name) { return *name == '\0' ? std::string() : File(name); };
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Event Log File(s):", named(c.Files[0]), named(c.Files[1])}));
  }
}

TEST_F(LogDisplayFormTest, TheDuplicatesViewShowsTheLastScansReportOrSaysThereWasNone) {
  // The scan's working log is not the report.
  Write("DupLog.txt", "working\r\n");
  Write(EventLogFileName, "event\r\n");
  Form->Show();
  ClickOn(Form->ShowDups);
  EXPECT_EQ(Form->Mode(), TLogDisplayForm::lmDuplicates);
  EXPECT_TRUE(Form->ShowDups->Down());
  EXPECT_FALSE(Form->ShowEvents->Down());
  EXPECT_EQ(Shown(), (std::vector<std::string>{"No duplicate MP3 files were found in the last search."}));
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Duplicate MP3 Files :", File(DuplicatesFileName), ""}));

  Write(DuplicatesFileName, "Using :\t/a/Album/T.mp3\r\nSkipped :\t/b/Album/T.mp3\r\n");
  Form->RefreshClick(Form->Refresh);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Using :\t/a/Album/T.mp3", "Skipped :\t/b/Album/T.mp3"}));
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Duplicate MP3 Files :", File(DuplicatesFileName), ""}));

  // Back to the events: the labels are the event view's again.
  ClickOn(Form->ShowEvents);
  EXPECT_EQ(Form->Mode(), TLogDisplayForm::lmEvents);
  EXPECT_TRUE(Form->ShowEvents->Down());
  EXPECT_EQ(Shown(), (std::vector<std::string>{"event"}));
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Event Log File(s):", File(EventLogFileName), ""}));
}

TEST_F(LogDisplayFormTest, ShowingAndRefreshReadTheFilesAsTheyAreThen) {
  Write(EventLogFileName, "one\r\n");
  Form->Show();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"one"}));
  Write(EventLogFileName, "one\r\ntwo\r\n");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"one"}));
  ClickOn(Form->Refresh);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"one", "two"}));

  // The display has the focus with the caret after the last line.
  ASSERT_TRUE(PumpUntil([this] { return Form->Active(); }));
  EXPECT_EQ(Form->ActiveControl(), Form->EventLogDisplay);
  auto* editor = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->textCursor().atEnd());

  // Hidden and shown again: read anew. A last line wider than the display
  // leaves the view at the lines' start, where the dates stand.
  ClickOn(Form->Quit);
  const std::string wide = "three " + std::string(300, 'x');
  Write(EventLogFileName, "one\r\n" + wide + "\r\n");
  Form->Show();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"one", wide}));
  QApplication::processEvents();
  EXPECT_TRUE(editor->textCursor().atEnd());
  ASSERT_GT(editor->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(editor->horizontalScrollBar()->value(), 0);
}

// A log that is not a readable file (a folder, a pipe in its place) is
// named in the view with the reason; the window neither hangs on it nor
// stops, and the other log still shows.
TEST_F(LogDisplayFormTest, ALogThatCannotBeReadIsNamedInItsPlace) {
  Write(OldEventLogFileName, "old\r\n");
  std::filesystem::create_directory(File(EventLogFileName));
  ASSERT_EQ(mkfifo(File(DuplicatesFileName).c_str(), 0600), 0);
  Form->Show();
  const std::vector<std::string> events = Shown();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "old");
  EXPECT_NE(events[1].find(EventLogFileName), std::string::npos) << events[1];
  ClickOn(Form->ShowDups);
  const std::vector<std::string> dups = Shown();
  ASSERT_EQ(dups.size(), 1u);
  EXPECT_NE(dups[0].find(DuplicatesFileName), std::string::npos) << dups[0];
}

TEST_F(LogDisplayFormTest, WrapTogglesWordWrapAndKeepsTheText) {
  Write(EventLogFileName, "a long line\r\n");
  Form->Show();
  for (const bool wrapped : {true, false, true}) {
    ClickOn(Form->WrapBtn);
    EXPECT_EQ(Form->WrapBtn->Down(), wrapped);
    EXPECT_EQ(Form->EventLogDisplay->WordWrap(), wrapped);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a long line"}));
  }
  // The mode buttons leave the wrap alone.
  ClickOn(Form->ShowDups);
  EXPECT_TRUE(Form->EventLogDisplay->WordWrap());
}

TEST_F(LogDisplayFormTest, QuitHidesAndTheMainWindowHearsWhatItsHelpModeNeeds) {
  Form->Show();
  ASSERT_TRUE(PumpUntil([this] { return Form->Active(); }));
  EXPECT_EQ(Calls, (std::vector<std::string>{"balloon beside", "active"}));
  Calls.clear();

  // F1 goes to the main window and no further; other keys are not taken.
  ExpectOnlyF1Taken(*Form, Calls);
  controltest::KeyStroke(Form->EventLogDisplay, Qt::Key_F1);
  EXPECT_EQ(Calls, (std::vector<std::string>{"help key"}));
  Calls.clear();

  // Each control passes its moves on; the form's own are not counted here
  // (a move its control leaves unused may reach it as well).
  std::vector<TObject*> moved;
  Form->OnMouseMoved = [&moved, this](TObject* sender, TShiftState, std::int32_t, std::int32_t) {
    if (sender != Form.get()) moved.push_back(sender);
  };
  controltest::MoveTo(Form->EventLogDisplay, QPoint(20, 20));
  controltest::MoveTo(Form->Refresh, QPoint(5, 5));
  EXPECT_EQ(moved, (std::vector<TObject*>{Form->EventLogDisplay, Form->Refresh}));

  // Hidden, it is no longer the active window.
  ClickOn(Form->Quit);
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Calls, (std::vector<std::string>{"balloon centred", "inactive"}));
}

} // namespace
