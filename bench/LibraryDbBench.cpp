// The library database at 100 000 records: loading both files, sorting
// from random order, and writing both files.
#include "app/library/LibraryDb.h"

#include "platform/rtl/StringList.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kRecords = 100000;

class BenchDir {
public:
  BenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tunebarn-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  std::string Path() const { return FPath.string(); }

private:
  std::filesystem::path FPath;
};

// Records as a scan makes them: 1000 artists with 10 albums of 10 tracks,
// mixed case and a few accented names, in random order.
std::vector<std::string> SyntheticRecords() {
  static const char* const kWords[] = {"Blue", "night", "River", "\xC3\x84rger", "Se\xC3\xB1or", "LIVE",
                                       "Zo\xC3\xAB", "Mix", "road", "\xC3\x89mile", "Sound", "Heart"};
  std::mt19937 rng(2026);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  std::vector<std::string> records;
  records.reserve(kRecords);
  for (std::int32_t artist = 0; artist < kRecords / 100; ++artist) {
    const std::string artistName = std::string(kWords[word(rng)]) + " " + kWords[word(rng)] + " " +
                                   std::to_string(artist);
    for (std::int32_t album = 0; album < 10; ++album) {
      const std::string albumName = std::to_string(10 + album) + " " + kWords[word(rng)] + " " +
                                    std::to_string(artist * 10 + album);
      for (std::int32_t track = 0; track < 10; ++track) {
        const std::string title = "0" + std::to_string(track) + " " + kWords[word(rng)] + " " + kWords[word(rng)];
        const std::string key = albumName + "/" + title + ".mp3";
        TNewRecordContext context;
        context.Probe = [](const std::string&, TKoMpegInfo& info) {
          info.Time = 215000;
          return mprInfo;
        };
        records.push_back(NewRecord("/media/usb/Music/" + artistName + "|" + key + "|", context));
      }
    }
  }
  std::shuffle(records.begin(), records.end(), rng);
  return records;
}

std::unique_ptr<TStringList> ListOf(const std::vector<std::string>& lines) {
  auto list = std::make_unique<TStringList>();
  for (const std::string& l : lines) list->Add(l);
  return list;
}

// A folder with a consistent pair of files of kRecords records.
class SavedLibrary {
public:
  SavedLibrary() {
    TLibraryDb lib(FDir.Path());
    lib.OpenDB();
    lib.InstallRecords(ListOf(SyntheticRecords()));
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
    if (!lib.OpenDB() || rebuilt || lib.RecordCount() != kRecords) state.SkipWithError("bad load");
    state.PauseTiming();
    lib.CloseDB();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenDB)->Unit(benchmark::kMillisecond);

void BM_SortdbFromRandomOrder(benchmark::State& state) {
  BenchDir dir;
  const std::vector<std::string> records = SyntheticRecords();
  for (auto _ : state) {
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
    lib.SetChanged(true);
    state.ResumeTiming();
    if (!lib.CloseDB()) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_CloseDB)->Unit(benchmark::kMillisecond);

} // namespace
