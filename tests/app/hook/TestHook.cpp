// The test hook of the program built for the tests (tunebarn-hooked): it is
// compiled into that program only, never into tunebarn. Driven by the
// environment:
//   TUNEBARN_HOOK_READY=FILE   the file is written once the first tick's
//                              start-up work is done (with a script: when
//                              the script says "ready")
//   TUNEBARN_HOOK_READY_AT=scan  ready is reported as the first scan starts
//                              instead
//   TUNEBARN_HOOK_SHOTS=DIR    the main window (then) and each window shown
//                              modally are saved as DIR/<class>.png; the
//                              script's shots go there too
//   TUNEBARN_HOOK_SEARCH=ANS   "search" presses Search in the search-paths
//                              window, "wait" leaves it open and reports
//                              ready, anything else presses Quit. With a
//                              script running and no ANS, the window is left
//                              to the script.
//   TUNEBARN_HOOK_DIALOG=wait  the first message dialog is shown for real and
//                              left open, and ready is reported
//   TUNEBARN_HOOK_GUARD_WAIT_MS=N  how long the start-up guard is waited
//                              for (decimal ms), instead of its 10 s
//   TUNEBARN_HOOK_SCRIPT=FILE  the script below, run once the start-up work
//                              is done
//   TUNEBARN_HOOK_REPORT=FILE  where the script's reports and failures are
//                              appended
// Message dialogs are answered with OK (else Yes, else Cancel) and written to stderr.
//
// The script: one command a line, run in order on the GUI thread, each done
// before the next begins. Words are separated by blanks; a word in double
// quotes may hold blanks (\" and \\ inside stand for " and \). Blank lines
// and lines starting with # are skipped. The whole script is checked before
// the program starts: a script that cannot be read or a line that cannot be
// run is reported (stderr, report file) and the program ends with status 2.
//
// NAME is a component's name on one of the application's forms, or a form's
// name, without regard to case; FORM.NAME when the name is on several forms.
//
//   press NAME [X Y] [left|right|middle] [shift] [ctrl] [alt]
//   release NAME [X Y] [left|right|middle] [shift] [ctrl] [alt]
//   click NAME [X Y] [left|right|middle] [shift] [ctrl] [alt]
//   move NAME [X Y] [shift] [ctrl] [alt]
//       The mouse button (left by default) goes down / up / down and up at
//       X Y of the component (its centre by default), with the shift keys
//       named held. The events take the framework's mouse path to the
//       widget under the point (OnMouseDown, OnClick, OnMouseUp run as for
//       a user) and a press gives the focus as a click does. The component
//       must be showing and not behind a modal window. A press on a window
//       that is not active waits (as a wait does, 10000 ms at most) until
//       the window system has activated it, as it does before a press
//       reaches such a window. move sends the mouse there with no button
//       held (OnMouseMove runs).
//   key KEY [shift] [ctrl] [alt]
//       A press and release of the key, sent to the focused control through
//       the framework's key path with the character it types: Return,
//       Escape, Tab, Space, Backspace, Delete, Left, Up, Home, PgDown, F1,
//       A, 7, ... (one key, named as in key sequences).
//   type TEXT
//       Each character of TEXT typed to the focused control (Shift for
//       capitals and shifted signs of a US keyboard).
//   wait message TEXT [MS]   a line of the main window's message panel
//                            holds TEXT
//   wait visible NAME [MS]   the component shows on the screen
//   wait hidden NAME [MS]    it does not (or does not exist)
//   wait caption NAME TEXT [MS]  the caption (as report caption reads
//                            it) is TEXT exactly
//   wait file PATH [MS]      the file exists
//   wait ms N                a plain pause of N ms
//       A wait that does not hold within MS ms (10000 by default) fails.
//       The program's messages run meanwhile.
//   shot NAME [COMPONENT]
//       Saves the main window (or the form or control named) as
//       <shots>/NAME.png; needs TUNEBARN_HOOK_SHOTS.
//   report TEXT
//       Appends the line TEXT to the report file.
//   report caption|enabled|visible|checked|bounds|screen NAME
//       Appends "caption NAME = VALUE" (and so on): the caption, or the
//       text of an edit, memo or combo box (line breaks written as \r and
//       \n); true or false for enabled, visible and checked; "LEFT TOP
//       WIDTH HEIGHT" of the control, or of the screen that holds its
//       middle.
//   time HH:MM[:SS]
//       The program's local time (GetLocalTime) becomes today at that time
//       of day and runs on from there at the real clock's speed (so a
//       timer switch's minutes come and go as the script waits).
//   time
//       Appends "time = HH:MM:SS", the program's local time now, to the
//       report file.
//   ready
//       Writes the ready file now (the test then ends the program with a
//       signal).
//   quit
//       Closes the main window as the user's close button does: the
//       switch-off runs and the program ends. Steps after it do not run.
//
// A step that fails (a wait that timed out, a component that is not there,
// a shot not saved) is written to the report ("failed: line N (LINE): WHY")
// and to stderr, the main window is saved as <shots>/script-failed.png, and
// the program ends at once with status 3. A step that opens a modal window
// lets the next steps run inside it (unless the hook answers that window);
// see HookRunner.h. A verb is one entry of the table in HookScript.cpp.

#include "app/KoScrsv.h"
#include "app/forms/MainForm.h"
#include "app/forms/SearchPathsForm.h"
#include "app/hook/HookFiles.h"
#include "app/hook/HookRunner.h"
#include "app/hook/HookScript.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/StdCtrls.h"

#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

using hook::Env;
using hook::SaveShot;
using hook::WriteReady;

namespace {

std::unique_ptr<hook::THookRunner>& Runner() {
  static std::unique_ptr<hook::THookRunner> runner;
  return runner;
}

// The modal windows the hook answers (the script does not run inside them).
std::set<const TCustomForm*>& AnsweredByHook() {
  static std::set<const TCustomForm*> forms;
  return forms;
}

void SaveClassShot(TCustomForm& form) { SaveShot(*form.Widget(), form.ClassName()); }

void AnswerModal(TCustomForm& form) {
  const std::string answer = Env("TUNEBARN_HOOK_SEARCH");
  const bool leftToScript = Runner() != nullptr && Runner()->Started() && answer.empty();
  if (leftToScript)
    AnsweredByHook().erase(&form);
  else
    AnsweredByHook().insert(&form);
  // Once the modal loop runs: the window is shown, its layout applied.
  QTimer::singleShot(50, [&form, leftToScript, answer] {
    SaveClassShot(form);
    if (leftToScript) return;
    auto* paths = dynamic_cast<TSearchPathsForm*>(&form);
    if (paths == nullptr) {
      form.SetModalResult(mrCancel);
      return;
    }
    if (answer == "search")
      paths->SearchBtn->Click();
    else if (answer == "wait")
      WriteReady(); // left open: the test closes the program meanwhile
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
    QTimer::singleShot(50, [] { WriteReady(); });
    const TModalResult result = MessageDlg(dialog.Text, dialog.Type, dialog.Buttons, dialog.HelpCtx);
    std::fprintf(stderr, "hook: the open dialog answered %d\n", static_cast<int>(result));
    SetDialogSeam(AnswerDialog);
    return result;
  }
  if (dialog.Buttons.Contains(mbOK)) return mrOk;
  return dialog.Buttons.Contains(mbYes) ? mrYes : mrCancel;
}

// Reads the script before anything runs; a script that cannot run ends the program.
void ReadScript() {
  const std::string file = Env("TUNEBARN_HOOK_SCRIPT");
  if (file.empty()) return;
  try {
    Runner() = std::make_unique<hook::THookRunner>(hook::LoadScript(file));
  } catch (const hook::TScriptError& e) {
    hook::Report(std::string("error: ") + e.what());
    std::fprintf(stderr, "hook: the script cannot run: %s\n", e.what());
    std::fflush(stderr);
    ::_exit(kHookScriptErrorStatus);
  }
  Runner()->AnsweredByHook = [](const TCustomForm& form) { return AnsweredByHook().contains(&form); };
}

const bool installed = [] {
  // Before main: the guard is waited for first thing there.
  if (const std::string wait = Env("TUNEBARN_HOOK_GUARD_WAIT_MS"); !wait.empty())
    KoScrsv::SetScopeGuardWait(static_cast<std::uint32_t>(std::stoul(wait)));
  ReadScript();
  MainFormSeams().StartupDone = [](TMainForm& form) {
    SaveClassShot(form);
    if (Runner() != nullptr)
      Runner()->Start();
    else
      WriteReady();
  };
  MainFormSeams().ScanStarting = [](TMainForm&) {
    if (Env("TUNEBARN_HOOK_READY_AT") == "scan") WriteReady();
  };
  MainFormSeams().ModalShowing = [](TCustomForm& form) { AnswerModal(form); };
  SetDialogSeam(AnswerDialog);
  return true;
}();

} // namespace
