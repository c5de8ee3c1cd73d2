// Saving and loading a library-sized text file with TStringList.
#include "platform/rtl/StringList.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace {

constexpr std::int32_t kLines = 100000;

// A folder of its own under the system's temporary folder, removed at the end.
class BenchDir {
public:
  BenchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tunebarn-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so pattern then holds the
    // folder made; throwing here stops the benchmark before it writes anywhere.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~BenchDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  std::string File(const char* name) const { return (FPath / name).string(); }

private:
  std::filesystem::path FPath;
};

// Lines shaped like library records: key, names, numbers and flags between
// "|", 60 to 120 bytes each.
void FillLibraryLines(TStringList& list) {
  static const char* const kWords[] = {"Blue", "Night", "River", "Ärger", "Señor", "Live",
                                       "Zoë",  "Mix",   "Road",  "Émile", "Sound", "Heart"};
  // A fixed seed makes every call build the same lines, so the save and both load benchmarks work
  // on the same content.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> number(0, 999999);
  list.BeginUpdate();
  for (std::int32_t i = 0; i < kLines; ++i) {
    const std::string artist = std::string(kWords[word(rng)]) + " " + kWords[word(rng)];
    const std::string album = std::string(kWords[word(rng)]) + " " + std::to_string(i % 97);
    const std::string title = std::string(kWords[word(rng)]) + " " + kWords[word(rng)];
    std::string line = artist + "/" + album + "/" + std::to_string(i % 20) + " " + title + ".MP3|" +
                       std::to_string(number(rng)) + "|0|0|" + std::to_string(number(rng)) +
                       "|100|F|1999|17|" + std::to_string(i % 20) + "|";
    // Pads short lines to 60 bytes plus i % 40, and adds only i % 40 to longer ones: a 52-byte
    // line at i = 5 gets 60 - 52 + 5 = 13 bytes of 'x' (65 in all), and a 70-byte line at i = 5
    // gets 5 (75 in all).
    line.append(60 - std::min<std::size_t>(line.size(), 60) + (i % 40), 'x');
    list.Add(line);
  }
  list.EndUpdate();
}

void BM_StringListSaveToFile(benchmark::State& state) {
  BenchDir dir;
  TStringList list;
  FillLibraryLines(list);
  const std::string name = dir.File("Library.txt");
  // Each iteration writes over the same file, so only one file exists however many iterations run.
  for (auto _ : state) list.SaveToFile(name);
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_StringListSaveToFile)->Unit(benchmark::kMillisecond);

void BM_StringListLoadFromFile(benchmark::State& state) {
  BenchDir dir;
  const std::string name = dir.File("Library.txt");
  {
    TStringList list;
    FillLibraryLines(list);
    list.SaveToFile(name);
  }
  for (auto _ : state) {
    // A fresh list each iteration means every load starts from empty rather than adding to the
    // last one.
    TStringList list;
    list.LoadFromFile(name);
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_StringListLoadFromFile)->Unit(benchmark::kMillisecond);

void BM_StringListLoadFromFileSorted(benchmark::State& state) {
  BenchDir dir;
  const std::string name = dir.File("Library.txt");
  {
    TStringList list;
    FillLibraryLines(list);
    list.SaveToFile(name);
  }
  for (auto _ : state) {
    TStringList list;
    list.SetSorted(true);
    // Accepting duplicates keeps a repeated line instead of dropping it, so the sorted list can
    // still hold every line of the file.
    list.SetDuplicates(dupAccept);
    list.LoadFromFile(name);
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_StringListLoadFromFileSorted)->Unit(benchmark::kMillisecond);

} // namespace
