// The library database at 100 000 records: loading both files, sorting
// from random order, and writing both files.
#include "app/library/LibraryDb.h"

#include "platform/rtl/StringList.h"
#include "support/SyntheticLibrary.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using benchlibrary::BenchDir;
using benchlibrary::ListOf;

constexpr std::int32_t kRecords = 100000;

using benchlibrary::SyntheticRecords;

// A folder with a consistent pair of files of kRecords records.
class SavedLibrary {
public:
  // Writes kRecords synthetic records into the temporary folder and closes it, so each benchmark
  // starts from a saved pair of files; a failed write throws instead of timing an empty library.
  SavedLibrary() {
    TLibraryDb lib(FDir.Path());
    lib.OpenDB();
    lib.InstallRecords(ListOf(SyntheticRecords(kRecords)));
    if (!lib.CloseDB()) throw std::runtime_error("could not write the library");
  }
  std::string Folder() const { return FDir.Path(); }

private:
  BenchDir FDir;
};

void BM_OpenDB(benchmark::State& state) {
  SavedLibrary saved;
  for (auto _ : state) {
    TLibraryDb lib(saved.Folder());
    bool rebuilt = false;
    lib.OnRebuildNotice = [&](const std::string&) { rebuilt = true; };
    // A load that fails, raises a rebuild notice or holds the wrong record count marks the run as
    // errored, because a rebuild would time different work.
    if (!lib.OpenDB() || rebuilt || lib.RecordCount() != kRecords) state.SkipWithError("bad load");
    state.PauseTiming();
    lib.CloseDB();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenDB)->Unit(benchmark::kMillisecond);

void BM_SortdbFromRandomOrder(benchmark::State& state) {
  BenchDir dir;
  const std::vector<std::string> records = SyntheticRecords(kRecords);
  for (auto _ : state) {
    // Opening the empty folder, assigning the records and setting the resort flag are left out of
    // the timing, so only Sortdb is measured.
    state.PauseTiming();
    TLibraryDb lib(dir.Path());
    lib.OpenDB();
    lib.Database().Assign(*ListOf(records));
    lib.SetResortNeeded(true);
    state.ResumeTiming();
    lib.Sortdb();
    benchmark::DoNotOptimize(lib.KeyIndex().Count());
  }
}
BENCHMARK(BM_SortdbFromRandomOrder)->Unit(benchmark::kMillisecond);

void BM_CloseDB(benchmark::State& state) {
  SavedLibrary saved;
  for (auto _ : state) {
    state.PauseTiming();
    TLibraryDb lib(saved.Folder());
    lib.OpenDB();
    // Marking the freshly opened library as changed gives the timed CloseDB its write of both
    // files.
    lib.SetChanged(true);
    state.ResumeTiming();
    if (!lib.CloseDB()) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_CloseDB)->Unit(benchmark::kMillisecond);

} // namespace
