#pragma once
// A synthetic library for the benchmarks: records as a scan makes them, and
// a temporary folder for the files the benchmarks write. Header only: the
// benchmarks that use it link the library layer, the support library does not.

#include "app/library/NewRecord.h"
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchlibrary {

// A fresh folder under the system's temporary folder, removed on destruction.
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
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  std::string Path() const { return FPath.string(); }

private:
  std::filesystem::path FPath;
};

// count records (a multiple of 100) as a scan makes them: count / 100
// artists with 10 albums of 10 tracks, mixed case and a few accented names,
// in random order.
inline std::vector<std::string> SyntheticRecords(std::int32_t count) {
  static const char* const kWords[] = {"Blue", "night", "River", "\xC3\x84rger", "Se\xC3\xB1or", "LIVE",
                                       "Zo\xC3\xAB", "Mix", "road", "\xC3\x89mile", "Sound", "Heart"};
  std::mt19937 rng(2026);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  TNewRecordContext context;
  context.Probe = [](const std::string&, TKoMpegInfo& info) {
    info.Time = 215000;
    return mprInfo;
  };
  std::vector<std::string> records;
  records.reserve(static_cast<std::size_t>(count));
  for (std::int32_t artist = 0; artist < count / 100; ++artist) {
    const std::string artistName = std::string(kWords[word(rng)]) + " " + kWords[word(rng)] + " " +
                                   std::to_string(artist);
    for (std::int32_t album = 0; album < 10; ++album) {
      const std::string albumName = std::to_string(10 + album) + " " + kWords[word(rng)] + " " +
                                    std::to_string(artist * 10 + album);
      for (std::int32_t track = 0; track < 10; ++track) {
        const std::string title = "0" + std::to_string(track) + " " + kWords[word(rng)] + " " + kWords[word(rng)];
        const std::string key = albumName + "/" + title + ".mp3";
        records.push_back(NewRecord("/media/usb/Music/" + artistName + "|" + key + "|", context));
      }
    }
  }
  std::shuffle(records.begin(), records.end(), rng);
  return records;
}

inline std::unique_ptr<TStringList> ListOf(const std::vector<std::string>& lines) {
  auto list = std::make_unique<TStringList>();
  list->BeginUpdate();
  for (const std::string& l : lines) list->Add(l);
  list->EndUpdate();
  return list;
}

} // namespace benchlibrary
