// The test hook of the program built for the tests (tunebarn-hooked): it is
// compiled into that program only, never into tunebarn. Driven by the
// environment:
//   TUNEBARN_HOOK_READY=FILE   the file is written once the first tick's
//                              start-up work is done
//   TUNEBARN_HOOK_READY_AT=scan  ready is reported as the first scan starts
//                              instead
//   TUNEBARN_HOOK_SHOTS=DIR    the main window (then) and each window shown
//                              modally are saved as DIR/<class>.png
//   TUNEBARN_HOOK_SEARCH=ANS   "search" presses Search in the search-paths
//                              window, "wait" leaves it open and reports
//                              ready, anything else presses Quit
//   TUNEBARN_HOOK_DIALOG=wait  the first message dialog is shown for real and
//                              left open, and ready is reported
// Message dialogs are answered with OK (else Yes, else Cancel) and written to stderr.

#include "app/forms/MainForm.h"
#include "app/forms/SearchPathsForm.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/StdCtrls.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void SaveShot(TCustomForm& form) {
  const std::string folder = Env("TUNEBARN_HOOK_SHOTS");
  if (folder.empty()) return;
  QDir().mkpath(QString::fromStdString(folder));
  const QString file = QString::fromStdString(folder + "/" + form.ClassName() + ".png");
  if (!form.Widget()->grab().toImage().save(file, "PNG"))
    std::fprintf(stderr, "hook: %s not saved\n", file.toStdString().c_str());
}

void Ready() {
  const std::string file = Env("TUNEBARN_HOOK_READY");
  if (file.empty()) return;
  // Written aside and renamed, so the test never reads half a file.
  const QString temp = QString::fromStdString(file + ".part");
  QFile out(temp);
  if (out.open(QIODevice::WriteOnly)) {
    out.write("ready\n");
    out.close();
    QFile::remove(QString::fromStdString(file));
    QFile::rename(temp, QString::fromStdString(file));
  }
}

void AnswerModal(TCustomForm& form) {
  // Once the modal loop runs: the window is shown, its layout applied.
  QTimer::singleShot(50, [&form] {
    SaveShot(form);
    auto* paths = dynamic_cast<TSearchPathsForm*>(&form);
    if (paths == nullptr) {
      form.SetModalResult(mrCancel);
      return;
    }
    const std::string answer = Env("TUNEBARN_HOOK_SEARCH");
    if (answer == "search")
      paths->SearchBtn->Click();
    else if (answer == "wait")
      Ready(); // left open: the test closes the program meanwhile
    else
      paths->QuitBtn->Click();
  });
}

TModalResult AnswerDialog(const TDialogRecord& dialog) {
  std::fprintf(stderr, "hook: dialog \"%s\"\n", dialog.Text.c_str());
  static bool leftOpen = false;
  if (Env("TUNEBARN_HOOK_DIALOG") == "wait" && !leftOpen) {
    leftOpen = true;
    // The real box, which nobody answers: the test ends the program meanwhile.
    SetDialogSeam({});
    QTimer::singleShot(50, [] { Ready(); });
    const TModalResult result = MessageDlg(dialog.Text, dialog.Type, dialog.Buttons, dialog.HelpCtx);
    std::fprintf(stderr, "hook: the open dialog answered %d\n", static_cast<int>(result));
    SetDialogSeam(AnswerDialog);
    return result;
  }
  if (dialog.Buttons.Contains(mbOK)) return mrOk;
  return dialog.Buttons.Contains(mbYes) ? mrYes : mrCancel;
}

const bool installed = [] {
  MainFormSeams().StartupDone = [](TMainForm& form) {
    SaveShot(form);
    Ready();
  };
  MainFormSeams().ScanStarting = [](TMainForm&) {
    if (Env("TUNEBARN_HOOK_READY_AT") == "scan") Ready();
  };
  MainFormSeams().ModalShowing = [](TCustomForm& form) { AnswerModal(form); };
  SetDialogSeam(AnswerDialog);
  return true;
}();

} // namespace
