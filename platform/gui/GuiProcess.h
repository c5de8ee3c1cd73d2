#pragma once
// What a GUI program sets up in main before its first window: the
// toolkit's application object (which takes its own options out of the
// arguments) and the command line that ParamStr reads.

#include <memory>

class QApplication;

class TGuiProcess {
public:
  // argc and argv must outlive the object (they are main's).
  TGuiProcess(int& argc, char** argv);
  ~TGuiProcess();
  TGuiProcess(const TGuiProcess&) = delete;
  TGuiProcess& operator=(const TGuiProcess&) = delete;

private:
  std::unique_ptr<QApplication> FApplication;
};
