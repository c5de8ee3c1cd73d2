#include "platform/gui/GuiProcess.h"

#include "platform/rtl/Process.h"

#include <QApplication>

TGuiProcess::TGuiProcess(int& argc, char** argv) {
  // Before the application object reads it: on X the screen is updated by
  // copying through the connection rather than through shared memory. The
  // shared-memory path waits for the X server at the start of every paint
  // and has it send an event that wakes the GUI thread after every update;
  // the displays' updates, 40 small strips a second, cost less copied.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  FApplication = std::make_unique<QApplication>(argc, argv);
  SetCommandLine(argc, argv);
}

TGuiProcess::~TGuiProcess() = default;
