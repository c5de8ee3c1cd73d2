/*
 * Makes, once for each length and bit-rate pair, an MP3 in a fresh temporary folder: sox
 * synthesizes a WAV, lame encodes it, and the WAV is deleted. Each file object sits in a
 * function-local static map, so the file lasts until static destruction at exit, when its folder
 * is removed. When a tool is missing or a step fails, the name stays empty.
 */
#include "BenchMp3.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

namespace {

// One made file in a folder of its own, removed with it.
class TBenchMp3 {
public:
  TBenchMp3(int seconds, int kbps) {
    // When sox or lame is absent, the constructor returns with both the folder and the name empty.
    if (std::system("command -v sox >/dev/null 2>&1 && command -v lame >/dev/null 2>&1") != 0) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "tunebarn-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    FFolder = pattern;
    const std::string wav = (FFolder / "source.wav").string();
    const std::string mp3 = (FFolder / "sweeps.mp3").string();
    const std::string make = "sox -R -D -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + std::to_string(seconds) +
                             " sine 200-4000 sine 3000-300 gain -6 && lame --quiet -b " + std::to_string(kbps) +
                             " '" + wav + "' '" + mp3 + "'";
    // FName is set only when both commands succeed, so any failure leaves BenchMp3 returning "".
    if (std::system(make.c_str()) == 0) FName = mp3;
    std::error_code ignored;
    // Only the MP3 is kept in the folder.
    std::filesystem::remove(wav, ignored);
  }
  ~TBenchMp3() {
    std::error_code ignored;
    if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ignored);
  }
  TBenchMp3(const TBenchMp3&) = delete;
  TBenchMp3& operator=(const TBenchMp3&) = delete;
  const std::string& Name() const { return FName; }

private:
  std::filesystem::path FFolder;
  std::string FName;
};

} // namespace

const std::string& BenchMp3(int seconds, int kbps) {
  static std::map<std::pair<int, int>, std::unique_ptr<TBenchMp3>> files;
  // operator[] inserts an empty pointer on the first call. After that the entry is never null, so
  // a failed build is remembered and not retried.
  auto& file = files[{seconds, kbps}];
  if (file == nullptr) file = std::make_unique<TBenchMp3>(seconds, kbps);
  return file->Name();
}
