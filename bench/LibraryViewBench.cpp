// Building the artist list and statistics of a view (LoadView) on a
// 100 000-record library, without a filter and with filters on genre, tempo
// and words. The library is built once and laid out in memory in one of
// two ways: as a scan installs it (records allocated in the scan's order,
// scattered against the sorted order) or as a start loads it from its file
// (records allocated in sorted order).
#include "app/library/LibraryDb.h"
#include "app/library/LibraryView.h"

#include "platform/rtl/StringList.h"
#include "support/SyntheticLibrary.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr std::int32_t kRecords = 100000;

using benchlibrary::BenchDir;
using benchlibrary::ListOf;
using benchlibrary::SyntheticRecords;

class TBenchLibrary {
public:
  explicit TBenchLibrary(bool loadedFromFile) {
    auto installed = std::make_unique<TLibraryDb>(FDir.Path());
    if (!installed->InstallRecords(ListOf(SyntheticRecords(kRecords))))
      throw std::runtime_error("could not build the library");
    if (loadedFromFile) {
      if (!installed->CloseDB()) throw std::runtime_error("could not write the library");
      installed = std::make_unique<TLibraryDb>(FDir.Path());
      installed->OpenDB();
    }
    if (installed->RecordCount() != kRecords) throw std::runtime_error("the library is not whole");
    FLibrary = std::move(installed);
  }
  TLibraryDb& Library() { return *FLibrary; }

private:
  BenchDir FDir;
  std::unique_ptr<TLibraryDb> FLibrary;
};

TLibraryDb& SharedLibrary(bool loadedFromFile) {
  static TBenchLibrary scanned(false);
  static TBenchLibrary loaded(true);
  return (loadedFromFile ? loaded : scanned).Library();
}

enum TBenchFilter : std::int64_t { bfNone, bfGenreAndWord, bfGenreAndWordWithComments, bfWildcardAndTempo };

TLibraryFilter MakeFilter(std::int64_t kind) {
  TFilterDialogValues values;
  switch (kind) {
  case bfGenreAndWord:
  case bfGenreAndWordWithComments:
    // Two genre slots; "night" is one word in twelve of the names.
    values.SearchText = "night";
    values.Artists = values.Albums = values.Tracks = true;
    values.Comments = kind == bfGenreAndWordWithComments;
    values.Genres[3] = values.Genres[8] = true;
    return FilterFromDialog(values, TLibraryFilter{});
  case bfWildcardAndTempo:
    values.SearchText = "*ound";
    values.Tempo = {true, true, false};
    return FilterFromDialog(values, TLibraryFilter{});
  default:
    return TLibraryFilter{};
  }
}

// Arguments: the filter (TBenchFilter), and 1 for the library loaded from
// its file, 0 for it as a scan installed it.
void BM_LoadView(benchmark::State& state) {
  TLibraryView view(SharedLibrary(state.range(1) == 1));
  view.SetFilter(MakeFilter(state.range(0)));
  std::int64_t tracks = 0;
  for (auto _ : state) {
    const TViewLoad load = view.LoadView();
    if (!load.Loaded) state.SkipWithError("not loaded");
    tracks = load.TrackCount;
    benchmark::DoNotOptimize(load.Artists.data());
  }
  state.counters["tracks"] = static_cast<double>(tracks);
}
BENCHMARK(BM_LoadView)
    ->ArgNames({"filter", "fromfile"})
    ->ArgsProduct({{bfNone, bfGenreAndWord, bfGenreAndWordWithComments, bfWildcardAndTempo}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
