// Saved playlists of 10 000 tracks on a library of 100 000 records: saving
// one (the file written in one step, the listing read again), and loading
// one in place of the playlist (the file read, the playlist cleared, every
// key found in the library and its line filled).
#include "app/play/SavedPlayLists.h"

#include "support/SyntheticLibrary.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

constexpr std::int32_t kRecords = 100000;
constexpr std::int32_t kTracks = 10000;

TLibraryDb& Library() { return benchlibrary::SharedLibrary(kRecords); }

// A playlist of distinct records in random order.
void Fill(TPlayList& list) {
  std::vector<std::int32_t> records(kRecords);
  for (std::int32_t i = 0; i < kRecords; ++i) records[static_cast<std::size_t>(i)] = i;
  std::shuffle(records.begin(), records.end(), std::mt19937(105));
  list.SoftClearPlayList();
  for (std::int32_t i = 0; i < kTracks; ++i) list.AddItemToPlayList(records[static_cast<std::size_t>(i)]);
  list.RefreshPlayListDisplay();
  list.GetPlayListStats();
}

void BM_SaveUserPlayList(benchmark::State& state) {
  TPlayList list(Library());
  TSavedPlayLists saved(list);
  Fill(list);
  for (auto _ : state) {
    if (!saved.SaveUserPlayList("Bench: 10 000 tracks")) state.SkipWithError("nothing saved");
  }
}
BENCHMARK(BM_SaveUserPlayList)->Unit(benchmark::kMillisecond);

void BM_ReplacePlayList(benchmark::State& state) {
  TPlayList list(Library());
  TSavedPlayLists saved(list);
  Fill(list);
  saved.SaveUserPlayList("Bench: 10 000 tracks");
  for (auto _ : state) {
    if (!saved.ReplacePlayList("Bench: 10 000 tracks") || list.Count() != kTracks) state.SkipWithError("not loaded");
  }
}
BENCHMARK(BM_ReplacePlayList)->Unit(benchmark::kMillisecond);

} // namespace
