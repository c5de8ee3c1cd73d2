#pragma once
// What the real-time benchmark programs share: the --seconds=N argument,
// offscreen drawing on the paced null device, generated input files in the
// temporary folder, and the processor time and context switches used.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace realtime {

// One --name=VALUE option of a program; Value keeps its default unless given.
struct TOption {
  std::string_view Name;
  std::string Value;
};

// Fills the options from the arguments; false, after printing the usage,
// for an argument that names none of them.
inline bool ReadOptions(int argc, char** argv, std::span<TOption> options, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    TOption* found = nullptr;
    for (TOption& option : options) {
      const bool named = arg.starts_with("--") && arg.substr(2).starts_with(option.Name) &&
                         arg.substr(2 + option.Name.size()).starts_with('=');
      if (named) found = &option;
    }
    if (found == nullptr) {
      std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
      return false;
    }
    found->Value = arg.substr(3 + found->Name.size());
  }
  return true;
}

// The whole number text holds, when it lies in [lowest, highest]; else -1.
inline int WholeNumber(const std::string& text, int lowest, int highest) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < lowest || value > highest) return -1;
  return static_cast<int>(value);
}

// The value of --seconds=N (a positive whole number, at most an hour).
inline int SecondsValue(const std::string& text) { return WholeNumber(text, 1, 3600); }

// The value of --seconds=N, else fallback; -1, after printing the usage, for
// an argument this program does not know.
inline int SecondsArgument(int argc, char** argv, int fallback) {
  TOption options[] = {{"seconds", std::to_string(fallback)}};
  const char* usage = "[--seconds=N]";
  if (!ReadOptions(argc, argv, options, usage)) return -1;
  const int seconds = SecondsValue(options[0].Value);
  if (seconds < 0) std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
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

// Offscreen drawing and the paced null device, unless told otherwise.
inline void SetEnvironment() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TUNEBARN_AUDIO", "null", 0);
}

// A file in the temporary folder, removed on destruction.
class TTempFile {
public:
  explicit TTempFile(const std::string& name)
      : FPath((std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string()) {}
  ~TTempFile() { std::remove(FPath.c_str()); }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

// Milliseconds of processor time on a clock (the process's or a thread's).
inline double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

} // namespace realtime
