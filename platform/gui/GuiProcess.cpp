/*
 * Builds the QApplication before recording the command line, so Qt's own options are already
 * removed.
 */
#include "platform/gui/GuiProcess.h"

#include "platform/rtl/Process.h"

#include <QApplication>

TGuiProcess::TGuiProcess(int& argc, char** argv) : FApplication(std::make_unique<QApplication>(argc, argv)) {
  SetCommandLine(argc, argv);
}

TGuiProcess::~TGuiProcess() = default;
