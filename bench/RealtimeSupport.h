#pragma once
// What the real-time benchmark programs share: the --seconds=N argument, a
// generated MP3 in a temporary folder, and the process's processor time and
// context switches (all threads) from getrusage.

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace realtime {

// The value of --seconds=N (a positive whole number), else fallback; -1 for
// an argument this program does not know.
inline int SecondsArgument(int argc, char** argv, int fallback) {
  constexpr std::string_view kPrefix = "--seconds=";
  int seconds = fallback;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, kPrefix.size()) != kPrefix) return -1;
    char* end = nullptr;
    const long value = std::strtol(argv[i] + kPrefix.size(), &end, 10);
    if (end == argv[i] + kPrefix.size() || *end != '\0' || value < 1 || value > 3600) return -1;
    seconds = static_cast<int>(value);
  }
  return seconds;
}

// A stereo 44.1 kHz MP3 of sweeps, 192 kbit/s, made with sox and lame in a
// folder of its own that goes with the object. Name() is "" without the tools.
class TSweepMp3 {
public:
  explicit TSweepMp3(int seconds) {
    if (std::system("command -v sox >/dev/null 2>&1 && command -v lame >/dev/null 2>&1") != 0) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "realtime-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    FFolder = pattern;
    const std::string wav = (FFolder / "source.wav").string();
    const std::string mp3 = (FFolder / "sweeps.mp3").string();
    const std::string make = "sox -R -D -n -r 44100 -c 2 -b 16 '" + wav + "' synth " +
                             std::to_string(seconds) + " sine 200-4000 sine 3000-300 gain -6" +
                             " && lame --quiet -b 192 '" + wav + "' '" + mp3 + "'";
    if (std::system(make.c_str()) == 0) FName = mp3;
  }
  ~TSweepMp3() {
    std::error_code ignored;
    if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ignored);
  }
  TSweepMp3(const TSweepMp3&) = delete;
  TSweepMp3& operator=(const TSweepMp3&) = delete;

  const std::string& Name() const { return FName; }

private:
  std::filesystem::path FFolder;
  std::string FName;
};

// Processor time and context switches of the whole process so far.
struct TUsage {
  double CpuSeconds = 0;
  std::int64_t Voluntary = 0;
  std::int64_t Involuntary = 0;

  static TUsage Now() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return TUsage{seconds(r.ru_utime) + seconds(r.ru_stime), r.ru_nvcsw, r.ru_nivcsw};
  }
  TUsage operator-(const TUsage& earlier) const {
    return TUsage{CpuSeconds - earlier.CpuSeconds, Voluntary - earlier.Voluntary,
                  Involuntary - earlier.Involuntary};
  }
};

} // namespace realtime
