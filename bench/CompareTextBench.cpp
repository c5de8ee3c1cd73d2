// Sorting with the one case-insensitive order of the program.
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds count names of four space-separated pieces and a number from 0 to 999. The fixed seed 42
// gives every run the same input. Each piece is passed through UpperCase on about half the draws,
// so the comparer sees the same words in more than one case.
std::vector<std::string> MixedCaseNames(std::size_t count) {
  static const char* const kPieces[] = {"the", "Ärzte", "BLUE", "öl", "Señor", "night", "Zoë",
                                        "Émile", "river", "ΑΒΓ", "straße", "Live", "Mix", "ß"};
  std::mt19937 rng(42);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string s;
    for (int k = 0; k < 4; ++k) {
      std::string piece = kPieces[pick(rng)];
      if (rng() & 1) piece = UpperCase(piece);
      s += piece;
      s += ' ';
    }
    s += std::to_string(rng() % 1000);
    names.push_back(std::move(s));
  }
  return names;
}

void BM_SortCompareText(benchmark::State& state) {
  const auto names = MixedCaseNames(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Each iteration sorts a fresh copy, so no iteration after the first is timing a list that is
    // already sorted.
    auto copy = names;
    std::sort(copy.begin(), copy.end(),
              [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_SortCompareText)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
