// Scanning a music folder of 10 000 small MP3 files (made at start by
// bench/make-scan-tree) into the library: the first scan into an empty User
// Files folder (goal: at least 3 000 files/s) and a re-scan of the same
// folder into the library it built (goal: at least 20 000 files/s). The
// counter "files/s" is the figure; the folder is removed at exit.

#include "app/library/FindFile.h"
#include "app/library/LibraryDb.h"
#include "app/library/LibraryScan.h"
#include "platform/rtl/StringList.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;

class TScanTree {
public:
  TScanTree() {
    std::string pattern = (fs::temp_directory_path() / "scanbench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    FFolder = pattern;
    const std::string make =
        std::string("'") + TUNEBARN_SOURCE_DIR + "/bench/make-scan-tree' '" + Music().string() + "'";
    if (std::system(make.c_str()) != 0) FFolder.clear();
  }
  ~TScanTree() {
    std::error_code ec;
    if (!FFolder.empty()) fs::remove_all(FFolder, ec);
  }
  bool Ready() const { return !FFolder.empty(); }
  fs::path Music() const { return FFolder / "Music"; }

  // A fresh User Files folder whose roots file names the music folder.
  std::string FreshUserFiles() const {
    const fs::path folder = FFolder / "User Files";
    fs::remove_all(folder);
    fs::create_directories(folder);
    TStringList roots;
    roots.Add(Music().string());
    roots.SaveToFile((folder / LibraryPathsFileName).string());
    return folder.string();
  }

private:
  fs::path FFolder;
};

TScanTree& Tree() {
  static TScanTree tree;
  return tree;
}

void Report(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                                 benchmark::Counter::kIsRate);
}

void BM_FirstScan(benchmark::State& state) {
  if (!Tree().Ready()) {
    state.SkipWithError("the music folder could not be made");
    return;
  }
  std::int32_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string userFiles = Tree().FreshUserFiles();
    TLibraryDb library(userFiles);
    TFindFile finder(nullptr);
    TLibraryScan scan(library, finder);
    state.ResumeTiming();
    scan.FindFiles(userFiles + "/" + LibraryPathsFileName);
    records = library.RecordCount();
  }
  state.counters["records"] = records;
  Report(state);
}
BENCHMARK(BM_FirstScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Rescan(benchmark::State& state) {
  if (!Tree().Ready()) {
    state.SkipWithError("the music folder could not be made");
    return;
  }
  const std::string userFiles = Tree().FreshUserFiles();
  TLibraryDb library(userFiles);
  TFindFile finder(nullptr);
  TLibraryScan scan(library, finder);
  const std::string roots = userFiles + "/" + LibraryPathsFileName;
  scan.FindFiles(roots);
  for (auto _ : state) {
    scan.FindFiles(roots);
    benchmark::DoNotOptimize(library.RecordCount());
  }
  state.counters["records"] = library.RecordCount();
  Report(state);
}
BENCHMARK(BM_Rescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
