// The playlist on a library of 100 000 records: removing duplicates from
// 20 000 lines, saving and restoring a restart playlist of 20 000 lines,
// and clearing 100 000 lines.
#include "app/play/PlayList.h"

#include "app/play/RestartPlayList.h"
#include "support/SyntheticLibrary.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kRecords = 100000;
constexpr std::int32_t kLines = 20000;

TLibraryDb& Library() { return benchlibrary::SharedLibrary(kRecords); }

// Library lines for a playlist of n lines: one in ten is a line met
// before, the rest distinct records, in random order.
std::vector<std::int32_t> PlayListRecords(std::int32_t n) {
  std::mt19937 rng(20);
  std::uniform_int_distribution<std::int32_t> record(0, kRecords - 1);
  std::vector<std::int32_t> lines;
  lines.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i)
    lines.push_back(i % 10 == 9 ? lines[std::uniform_int_distribution<std::size_t>(0, lines.size() - 1)(rng)]
                                : record(rng));
  return lines;
}

void Fill(TPlayList& list, const std::vector<std::int32_t>& records) {
  list.SoftClearPlayList();
  for (const std::int32_t r : records) list.AddItemToPlayList(r);
  list.RefreshPlayListDisplay();
  list.GetPlayListStats();
}

void BM_NoDups(benchmark::State& state) {
  TPlayList list(Library());
  const std::vector<std::int32_t> records = PlayListRecords(kLines);
  for (auto _ : state) {
    state.PauseTiming();
    Fill(list, records);
    state.ResumeTiming();
    if (!list.NoDups(true)) state.SkipWithError("nothing done");
  }
  state.counters["kept"] = list.Count();
}
BENCHMARK(BM_NoDups)->Unit(benchmark::kMillisecond);

void BM_SaveCurrentPlayList(benchmark::State& state) {
  TPlayList list(Library());
  Fill(list, PlayListRecords(kLines));
  for (auto _ : state) {
    if (!list.SaveCurrentPlayList()) state.SkipWithError("nothing saved");
  }
}
BENCHMARK(BM_SaveCurrentPlayList)->Unit(benchmark::kMillisecond);

void BM_ResumePlaying(benchmark::State& state) {
  TPlayList list(Library());
  Fill(list, PlayListRecords(kLines));
  list.SaveCurrentPlayList();
  for (auto _ : state) {
    state.PauseTiming();
    list.SoftClearPlayList();
    state.ResumeTiming();
    if (!list.ResumePlaying() || list.Count() != kLines) state.SkipWithError("not restored");
  }
}
BENCHMARK(BM_ResumePlaying)->Unit(benchmark::kMillisecond);

// One line at a time, each with its call to the pump.
void BM_SoftClearPlayList(benchmark::State& state) {
  TPlayList list(Library());
  std::vector<std::int32_t> records(kRecords);
  for (std::int32_t i = 0; i < kRecords; ++i) records[i] = i;
  for (auto _ : state) {
    state.PauseTiming();
    for (const std::int32_t r : records) list.AddItemToPlayList(r);
    state.ResumeTiming();
    list.SoftClearPlayList();
  }
}
BENCHMARK(BM_SoftClearPlayList)->Unit(benchmark::kMillisecond);

} // namespace
