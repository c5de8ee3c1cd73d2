// Test main: a QCoreApplication on the main thread plays the GUI thread, so
// hidden windows, posted messages and Synchronize work as in the program.
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testsupport::PrepareTempRoot();
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
