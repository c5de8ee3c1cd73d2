// Benchmark main: a QCoreApplication on the main thread plays the GUI thread,
// so hidden windows and posted messages work as in the program. It lives in
// main, so it is gone before the exit handlers tear down Qt's own statics.
// Linked from a static library: a benchmark with a main of its own keeps it.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QCoreApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
