// Decoding a 5-minute 192 kbit/s MP3 through the MPEG file source and the
// buffer protocol, against reading the decoder module directly, in the same
// run. The counter "chain/direct" is the cost of the chain (goal: below 1.05);
// "audio_s" is the file's length, so direct_ms / audio_s is what the decoder
// alone costs per second of audio (bench/player-vs-floor uses it). The file
// is made at start with sox and lame; without them the benchmark is skipped.

#include "audio/KoDSPObj.h"
#include "audio/KoMPEG.h"
#include "platform/mpeg/KoMPEG32Binding.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/TypInfo.h"
#include "support/BenchMp3.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t BufferBytes = 8192;
// The made file decodes to 44.1 kHz stereo 16-bit PCM.
constexpr double PcmBytesPerSecond = 44100.0 * 4;

const std::string& BenchFile() { return BenchMp3(300, 192); }

const TKoMpegEntryPoints& Direct() {
  static const TKoMpegEntryPoints module = [] {
    void* h = dlopen((ProgramDir() + KoMpegLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) throw std::runtime_error(dlerror());
    TKoMpegEntryPoints m;
    const auto missing = BindMpegEntryPoints([h](const char* name) { return dlsym(h, name); }, m);
    if (!missing.empty()) throw std::runtime_error("no " + missing.front());
    return m;
  }();
  return module;
}

std::int64_t DecodeDirect(const std::string& file) {
  const TKoMpegEntryPoints& m = Direct();
  std::int32_t code = 0;
  TMpegHandle h = m.Init(&code, nullptr, 0);
  std::int64_t total = 0;
  if (m.SetFileName(h, file.c_str()) == kMpegOk && m.OpenFile(h) == kMpegOk) {
    std::vector<char> buffer(BufferBytes);
    for (std::int32_t n; (n = m.ReadDataBytes(h, buffer.data(), BufferBytes)) > 0;) total += n;
  }
  m.Done(&h);
  return total;
}

// Pulls every buffer of its section as the wave-out device would.
class TBenchSink : public TKoCustomSoundComponent {
public:
  using TKoCustomSoundComponent::TKoCustomSoundComponent;

  std::int64_t PullAll() {
    TKoBufferBlock* block = AllocBufferBlock(BufferSize());
    std::int64_t total = 0;
    for (bool more = true; more;) {
      block->Header.dwBufferLength = static_cast<DWORD>(BufferSize());
      block->Header.dwBytesRecorded = 0;
      more = false;
      TKoDSPComponent::BufferLoad(&block->Header, more);
      total += block->Header.dwBytesRecorded;
    }
    FreeBufferBlock(block);
    return total;
  }
};

const bool registered = [] {
  auto sink = RegisterClassInfo<TBenchSink, TKoCustomSoundComponent>("TMpegBenchSink");
  TKoDSPComponent::PublishInput(sink);
  return true;
}();

std::int64_t DecodeChain(const std::string& file) {
  TKoMPEGFile source(nullptr);
  TBenchSink sink(nullptr);
  source.SetOutput(&sink);
  sink.SetBufferSize(BufferBytes);
  source.SetFileName(file);
  sink.Opened();
  sink.Started();
  const std::int64_t total = sink.PullAll();
  sink.Stopped();
  sink.Closed();
  return total;
}

template <class TDecode>
double Seconds(TDecode decode, std::int64_t& bytes) {
  const auto start = std::chrono::steady_clock::now();
  bytes = decode();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MpegChainVsDirect(benchmark::State& state) {
  const std::string& file = BenchFile();
  if (file.empty()) {
    state.SkipWithError("sox and lame are needed to make the test file");
    return;
  }
  double chain = 0, direct = 0;
  std::int64_t chainBytes = 0, directBytes = 0;
  bool directFirst = true;
  for (auto _ : state) {
    // Alternate the order, so that neither side always meets a cold cache.
    if (directFirst) direct += Seconds([&] { return DecodeDirect(file); }, directBytes);
    chain += Seconds([&] { return DecodeChain(file); }, chainBytes);
    if (!directFirst) direct += Seconds([&] { return DecodeDirect(file); }, directBytes);
    directFirst = !directFirst;
    if (chainBytes != directBytes) {
      state.SkipWithError("the chain and the module delivered different amounts of PCM");
      return;
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["direct_ms"] = direct / n * 1000;
  state.counters["chain_ms"] = chain / n * 1000;
  state.counters["chain/direct"] = direct > 0 ? chain / direct : 0;
  state.counters["audio_s"] = static_cast<double>(chainBytes) / PcmBytesPerSecond;
  state.SetBytesProcessed(static_cast<std::int64_t>(n) * chainBytes);
}

BENCHMARK(BM_MpegChainVsDirect)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace
