// The message loop and what Initialize installs change the whole process
// for good (Terminated stays set, signal handlers, the dialog), so each of
// these runs in a child process of its own.

#include "ControlTestSupport.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/BusyCursor.h"
#include "platform/rtl/MessageBox.h"
#include "platform/rtl/Messages.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class ApplicationProcess : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Ends the child process: 0 with "ok" when check holds, else 1 with what was seen.
[[noreturn]] void Finish(bool check, const std::string& seen = {}) {
  std::fprintf(stderr, "%s %s\n", check ? "ok" : "failed", seen.c_str());
  std::fflush(stderr);
  std::_Exit(check ? 0 : 1);
}

TForm* MakeMainForm() {
  TForm* main = nullptr;
  Application->CreateForm(main, "object MainWindow: TForm\nend\n");
  return main;
}

TEST_F(ApplicationProcess, TerminateBeforeRunEndsTheLoopAndClosesNoWindow) {
  EXPECT_EXIT(
      {
        TForm* main = MakeMainForm();
        Application->Terminate();
        EXPECT_FALSE(Application->Terminated());
        Application->Run();
        Finish(Application->Terminated() && main->Visible() && main->Widget()->isVisible());
      },
      testing::ExitedWithCode(0), "ok");
}

TEST_F(ApplicationProcess, ProcessMessagesRunsWhatIsPendingAndTakesTheQuitRequest) {
  EXPECT_EXIT(
      {
        int calls = 0;
        QTimer::singleShot(0, [&] { ++calls; });
        Application->ProcessMessages();
        const bool ranPending = calls == 1 && !Application->Terminated();
        Application->Terminate();
        Application->ProcessMessages();
        Finish(ranPending && Application->Terminated());
      },
      testing::ExitedWithCode(0), "ok");
}

TEST_F(ApplicationProcess, ClosingTheMainFormTerminatesAndLeavesTheWindow) {
  EXPECT_EXIT(
      {
        TForm* main = MakeMainForm();
        int idles = 0;
        // The close waits for the first idle call: on a loaded machine a timer
        // set before Run could already be due on the loop's first pass.
        Application->OnIdle = [&](TObject*, bool&) {
          if (++idles == 1) QTimer::singleShot(20, [main] { main->Close(); });
        };
        Application->Run();
        Finish(main->Widget()->isVisible() && idles > 0, "idles " + std::to_string(idles));
      },
      testing::ExitedWithCode(0), "ok");
}

TEST_F(ApplicationProcess, TerminateDuringAModalFormEndsBothLoops) {
  EXPECT_EXIT(
      {
        TForm* main = MakeMainForm();
        TModalResult result = mrNone;
        QTimer::singleShot(10, [&] {
          TForm dialog(Application);
          dialog.AfterConstruction("object Dialog: TForm\nend\n");
          QTimer::singleShot(10, [] { Application->Terminate(); });
          result = dialog.ShowModal();
        });
        Application->Run();
        Finish(result == mrCancel && main->Visible(), "result " + std::to_string(result));
      },
      testing::ExitedWithCode(0), "ok");
}

// SIGTERM and SIGINT arrive as a close of the main form, which may refuse.
void SignalClosesTheMainForm(int signal) {
  TForm* main = MakeMainForm();
  int queries = 0;
  // The second signal follows the first refusal: two signals pending at once
  // are one request, so raising both on timers would race a loaded machine.
  main->OnCloseQuery = [&, signal](TObject*, bool& canClose) {
    canClose = ++queries > 1;
    if (queries == 1) QTimer::singleShot(10, [signal] { std::raise(signal); });
  };
  QTimer::singleShot(10, [signal] { std::raise(signal); });
  Application->Run();
  Finish(queries == 2 && main->Visible(), "queries " + std::to_string(queries));
}

TEST_F(ApplicationProcess, SigtermClosesTheMainForm) {
  EXPECT_EXIT(SignalClosesTheMainForm(SIGTERM), testing::ExitedWithCode(0), "ok");
}

TEST_F(ApplicationProcess, SigintClosesTheMainForm) {
  EXPECT_EXIT(SignalClosesTheMainForm(SIGINT), testing::ExitedWithCode(0), "ok");
}

// A message box or modal window left open would keep the program alive
// after SIGTERM: the signal answers them (mrCancel), later ones are not
// shown, and the main form is asked to close as always.
TEST_F(ApplicationProcess, SigtermAnswersOpenDialogsAndModalWindows) {
  EXPECT_EXIT(
      {
        TForm* main = MakeMainForm();
        TForm* modal = nullptr;
        Application->CreateForm(modal, "object ModalWindow: TForm\nend\n");
        int closes = 0;
        main->OnCloseQuery = [&](TObject*, bool& canClose) {
          ++closes;
          canClose = false;
        };
        std::string seen;
        QTimer::singleShot(10, [&] {
          QTimer::singleShot(20, [] { std::raise(SIGTERM); });
          const TModalResult box = MessageDlg("Rebuild?", mtConfirmation, mbYesNoCancel, 0);
          const TModalResult window = modal->ShowModal();
          const TModalResult later = MessageDlg("Again?", mtConfirmation, mbYesNoCancel, 0);
          seen = std::to_string(box) + " " + std::to_string(window) + " " + std::to_string(later);
          Finish(box == mrCancel && later == mrCancel && window == mrCancel && closes == 1 &&
                     Application->SessionEnded(),
                 seen + " closes " + std::to_string(closes));
        });
        Application->Run();
        Finish(false, "the loop ended first");
      },
      testing::ExitedWithCode(0), "ok");
}

TEST_F(ApplicationProcess, ExceptionsFromHiddenWindowsReachOnExceptionWithoutSender) {
  EXPECT_EXIT(
      {
        Application->Initialize();
        std::string seen;
        Application->OnException = [&](TObject* sender, const Exception& e) {
          seen = (sender == nullptr ? "no sender: " : "sender: ") + e.Message();
        };
        const HWND window = AllocateHWnd([](TMessage&) { throw EListError("bad index"); });
        PostMessage(window, WM_USER, 0, 0);
        testsupport::PumpUntil([&] { return !seen.empty(); });
        Finish(seen == "no sender: bad index", seen);
      },
      testing::ExitedWithCode(0), "ok");
}

// A component that delivers its own events hands its exceptions to the
// runtime with itself as the sender; the application passes it on.
TEST_F(ApplicationProcess, ExceptionsHandedOnWithASenderReachOnExceptionWithIt) {
  EXPECT_EXIT(
      {
        Application->Initialize();
        TComponent timer(nullptr);
        timer.SetName("HiTimer");
        std::string seen;
        Application->OnException = [&](TObject* sender, const Exception& e) {
          const auto* component = dynamic_cast<TComponent*>(sender);
          seen = (component == nullptr ? std::string("?") : component->Name()) + " : " + e.Message();
        };
        try {
          throw EListError("bad index");
        } catch (...) {
          HandleMessageException(std::current_exception(), &timer);
        }
        Finish(seen == "HiTimer : bad index", seen);
      },
      testing::ExitedWithCode(0), "ok");
}

TEST_F(ApplicationProcess, BusyCursorShowsTheHourglassAndRestores) {
  EXPECT_EXIT(
      {
        Application->Initialize();
        Screen->SetCursor(crHandPoint);
        TCursor inside = crDefault;
        {
          TBusyCursor busy;
          inside = Screen->Cursor();
        }
        Finish(inside == crHourGlass && Screen->Cursor() == crHandPoint);
      },
      testing::ExitedWithCode(0), "ok");
}

// The text and title the dialog showed, read and closed from a timer.
std::string RunDialog(const std::function<void()>& show) {
  std::string seen = "no dialog";
  QTimer::singleShot(50, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      seen = (box->windowTitle() + "|" + box->text()).toStdString();
      box->accept();
    }
  });
  show();
  return seen;
}

TEST_F(ApplicationProcess, MessageBoxesShowTheDialogWithLineBreaks) {
  EXPECT_EXIT(
      {
        Application->Initialize();
        const std::string seen = RunDialog([] { ShowMessageBox("First line\rSecond\r\nThird", "Notice"); });
        Finish(seen == "Notice|First line\nSecond\nThird", seen);
      },
      testing::ExitedWithCode(0), "ok");
}

TEST_F(ApplicationProcess, MessageBoxesFromOtherThreadsShowOnTheGuiThread) {
  EXPECT_EXIT(
      {
        Application->Initialize();
        std::atomic<bool> done{false};
        const std::string seen = RunDialog([&] {
          std::thread worker([&] {
            ShowMessageBox("From the worker", "Worker");
            done = true;
          });
          testsupport::PumpUntil([&] { return done.load(); });
          worker.join();
        });
        Finish(done && seen == "Worker|From the worker", seen);
      },
      testing::ExitedWithCode(0), "ok");
}

TEST_F(ApplicationProcess, UnhandledExceptionsShowTheMessageWithAPeriod) {
  EXPECT_EXIT(
      {
        Application->Initialize();
        Application->SetTitle("Jukebox");
        const std::string seen = RunDialog(
            [] { Application->HandleException(nullptr, std::make_exception_ptr(Exception("Disk full"))); });
        Finish(seen == "Jukebox|Disk full.", seen);
      },
      testing::ExitedWithCode(0), "ok");
}

TEST_F(ApplicationProcess, AStartUpRoutineAddedWhileTheGuiRunsRunsAtOnce) {
  // A unit loaded after start-up still gets its GUI set-up.
  EXPECT_EXIT(
      {
        static int runs = 0;
        AddGuiStartupRoutine([] { ++runs; });
        Finish(GuiApplicationRunning() && runs == 1, std::to_string(runs));
      },
      testing::ExitedWithCode(0), "ok");
}

} // namespace
