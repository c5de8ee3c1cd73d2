/*
 * Registers three named window messages once, during static initialisation, and hands out their
 * numbers through three accessors. A function-local static holds the numbers, so an accessor
 * called from another file's start-up code still finds them registered.
 */
#include "controls/KoCstDlg.h"

#include "platform/rtl/WindowMessages.h"

namespace {

struct TDialogMessages {
  std::uint32_t LBSelChangedNotify = RegisterWindowMessage("commdlg_LBSelChangedNotify");
  std::uint32_t ShareViolation = RegisterWindowMessage("commdlg_ShareViolation");
  std::uint32_t FileNameOK = RegisterWindowMessage("commdlg_FileNameOK");
};

const TDialogMessages& Messages() {
  static const TDialogMessages messages;
  return messages;
}

// Registered at start-up, as the program's other windows may ask by name.
const bool registered = (Messages(), true);

} // namespace

std::uint32_t LBSelChangedNotifyMessage() { return Messages().LBSelChangedNotify; }

std::uint32_t ShareViolationMessage() { return Messages().ShareViolation; }

std::uint32_t FileNameOKMessage() { return Messages().FileNameOK; }
