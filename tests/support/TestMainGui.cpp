// Test main for the GUI suites: a QApplication plays the GUI thread. Without
// a display setting the suites draw offscreen, so that listing the tests at
// build time works on machines without a display.
#include "support/TestSupport.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testsupport::PrepareTempRoot();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
