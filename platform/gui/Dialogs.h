#pragma once
// Message dialogs, the open-file dialog and a seam through which tests
// answer them instead of a user.

#include "platform/gui/Forms.h"
#include "platform/rtl/TSet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : std::uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// One dialog as it would have been shown.
struct TDialogRecord {
  std::string Caption;
  std::string Text;
  TMsgDlgType Type = mtCustom;
  TMsgDlgButtons Buttons;
  std::int32_t HelpCtx = 0;
};

// Answers a dialog instead of showing it.
using TDialogSeam = std::function<TModalResult(const TDialogRecord& dialog)>;
// Installs the seam; an empty one shows real dialogs again.
void SetDialogSeam(TDialogSeam seam);

// Shows text in a modal dialog with the type's icon and caption and the
// buttons, and answers the button pressed (mrYes for mbYes, ...; mrCancel
// when closed otherwise). Lines break at "\r", "\n", "\r\n" and "\n\r"; tabs
// go to stops every 8 characters. Timers keep running meanwhile. The
// default button is the first of OK, Yes, Retry, Abort given. Once the
// session has ended (TApplication::SessionEnded) an open dialog is closed
// and a new one is not shown: both answer mrCancel.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, std::int32_t helpCtx);
// Text with an OK button, titled with the application's title.
void ShowMessage(const std::string& text);

// The text as a dialog shows it: line breaks unified, tabs expanded.
std::string DialogDisplayText(const std::string& text);

// ---- The open-file dialog ------------------------------------------------------------------

enum TOpenOption : std::uint8_t { ofAllowMultiSelect, ofFileMustExist, ofPathMustExist, ofHideReadOnly };
using TOpenOptions = TSet<TOpenOption>;
inline constexpr const char* OpenOptionNames[] = {"ofAllowMultiSelect", "ofFileMustExist", "ofPathMustExist",
                                                  "ofHideReadOnly"};

class TOpenDialog;
// Answers an open dialog instead of showing it: sets FileName (and Files)
// and answers true, or answers false for a cancel.
using TOpenDialogSeam = std::function<bool(TOpenDialog& dialog)>;
void SetOpenDialogSeam(TOpenDialogSeam seam);

class TOpenDialog : public TComponent {
public:
  explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& value) { FTitle = value; }
  // "Description|*.mp3;*.wav|All files|*" pairs.
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& value) { FFilter = value; }
  // 1-based, as in the filter text.
  std::int32_t FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(std::int32_t value) { FFilterIndex = value; }
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& value) { FInitialDir = value; }
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& value) { FDefaultExt = value; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions value) { FOptions = value; }
  // The chosen file (the first of several).
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value) { FFileName = value; }
  // Every chosen file.
  const std::vector<std::string>& Files() const { return FFiles; }
  void SetFiles(std::vector<std::string> value) { FFiles = std::move(value); }

  // Shows the dialog modally; true when files were chosen.
  bool Execute();

  // The filter text as Qt's name filters.
  std::vector<std::string> NameFilters() const;

private:
  std::string FTitle;
  std::string FFilter;
  std::int32_t FFilterIndex = 1;
  std::string FInitialDir;
  std::string FDefaultExt;
  TOpenOptions FOptions{ofHideReadOnly};
  std::string FFileName;
  std::vector<std::string> FFiles;
};
