/*
 * Tests the dialog functions through replaceable seams that answer in place of a shown window. It
 * also covers the capture release a message box performs, the text clean-up applied before
 * display, open-dialog filter parsing, and the timer's ticking, exception reporting and
 * self-deletion. The seams are process-wide, so each test that installs one removes it again,
 * through DialogSeamGuard or a closing call with nullptr.
 */
#include "platform/gui/Dialogs.h"
#include "platform/gui/Timers.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Mouse.h"

#include "ControlTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

// Resets the process-wide dialog seam on scope exit, even when an ASSERT ends the test early.
struct DialogSeamGuard {
  ~DialogSeamGuard() { SetDialogSeam(nullptr); }
};

} // namespace

TEST(DialogsTest, SeamRecordsDialogAndAnswers) {
  DialogSeamGuard guard;
  std::vector<TDialogRecord> shown;
  SetDialogSeam([&](const TDialogRecord& d) {
    shown.push_back(d);
    // The first call answers mrYes and every later one mrCancel, so each MessageDlg result shows
    // that the seam's answer is returned.
    return shown.size() == 1 ? mrYes : mrCancel;
  });
  EXPECT_EQ(MessageDlg("Delete?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 7), mrYes);
  EXPECT_EQ(MessageDlg("Failed", mtError, TMsgDlgButtons{mbRetry, mbCancel}, 0), mrCancel);
  ShowMessage("Hello");
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].Text, "Delete?");
  EXPECT_EQ(shown[0].Type, mtConfirmation);
  EXPECT_EQ(shown[0].Buttons, (TMsgDlgButtons{mbYes, mbNo}));
  EXPECT_EQ(shown[0].HelpCtx, 7);
  EXPECT_EQ(shown[1].Type, mtError);
  // ShowMessage passes only an OK button.
  EXPECT_EQ(shown[2].Buttons, TMsgDlgButtons{mbOK});
}

// A message box takes the mouse from the control that held it, as a modal
// form does: that control's button release goes to the box.
TEST(DialogsTest, AMessageBoxTakesTheMouse) {
  DialogSeamGuard guard;
  controltest::TFormPtr<> form(new TForm(nullptr));
  auto* control = new TPanel(form.get());
  control->SetParent(form.get());
  form->Show();
  // Capture is set on the panel first. ShowMessage must release it even though the seam answers at
  // once and no box appears.
  SetCaptureControl(control);
  ASSERT_EQ(GetCaptureControl(), control);
  SetDialogSeam([](const TDialogRecord&) { return mrOk; });
  ShowMessage("Held");
  EXPECT_EQ(GetCaptureControl(), nullptr);
}

TEST(DialogsTest, DisplayTextBreaksLinesAndExpandsTabs) {
  struct Case {
    const char* In;
    const char* Out;
  };
  // Every line-break form (\r, \r\n and \n\r) becomes one \n. Tabs advance to the next multiple of
  // 8 columns: after "ab" (column 2), six spaces reach column 8; after a line break, eight spaces
  // are needed; a two-byte UTF-8 sequence counts as one column, so seven spaces follow it.
  for (const Case& c : {Case{"a\rb", "a\nb"}, Case{"a\r\nb", "a\nb"}, Case{"a\n\rb", "a\nb"},
                        Case{"ab\tc", "ab      c"}, Case{"x\r\tc", "x\n        c"}, Case{"\xC3\xA4\tc", "\xC3\xA4       c"}})
    EXPECT_EQ(DialogDisplayText(c.In), c.Out) << c.In;
}

TEST(DialogsTest, OpenDialogFiltersAndSeam) {
  TOpenDialog dialog(nullptr);
  // Each "description|patterns" pair becomes one Qt name filter, with the semicolons between
  // patterns turned into spaces.
  dialog.SetFilter("Songs|*.mp3;*.wav|All|*");
  EXPECT_EQ(dialog.NameFilters(), (std::vector<std::string>{"Songs (*.mp3 *.wav)", "All (*)"}));
  // The seam fills in the dialog's results and returns true as if the user had picked a file. It
  // is removed at the end because it is process-wide.
  SetOpenDialogSeam([](TOpenDialog& d) {
    d.SetFiles({"one.mp3"});
    d.SetFileName("one.mp3");
    return true;
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "one.mp3");
  SetOpenDialogSeam(nullptr);
}

TEST(TimerTest, TicksUntilDisabledAndReportsExceptions) {
  TTimer timer(nullptr);
  // A 5 ms interval. The third tick throws, and the timer must keep firing so that ticks reaches
  // 4.
  timer.SetInterval(5);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) {
    if (++ticks == 3) throw Exception("boom");
  };
  std::vector<std::pair<TObject*, std::string>> reported;
  // Application is global, so its handler is saved and put back.
  const TExceptionEvent saved = Application->OnException;
  Application->OnException = [&](TObject* sender, const Exception& e) { reported.emplace_back(sender, e.Message()); };
  EXPECT_TRUE(testsupport::PumpUntil([&] { return ticks >= 4; }));
  Application->OnException = saved;
  ASSERT_EQ(reported.size(), 1u);
  // The exception is reported once, with the timer as sender and its message intact.
  EXPECT_EQ(reported[0].first, &timer);
  EXPECT_EQ(reported[0].second, "boom");
  timer.SetEnabled(false);
  const int stopped = ticks;
  // 30 ms is six intervals, none of which may tick after SetEnabled(false).
  testsupport::PumpFor(std::chrono::milliseconds(30));
  EXPECT_EQ(ticks, stopped);
}

TEST(TimerTest, HandlerMayFreeItsTimer) {
  auto* timer = new TTimer(nullptr);
  timer->SetInterval(1);
  bool freed = false;
  // The handler's own captures go with the timer: set the flag first.
  timer->OnTimer = [&freed](TObject* sender) {
    freed = true;
    // The handler object belongs to the timer, so nothing it captured may be touched after this
    // delete.
    delete static_cast<TTimer*>(sender);
  };
  EXPECT_TRUE(testsupport::PumpUntil([&] { return freed; }));
  // Pumping on after the delete runs any event still pending for the freed timer.
  testsupport::PumpFor(std::chrono::milliseconds(10));
}
