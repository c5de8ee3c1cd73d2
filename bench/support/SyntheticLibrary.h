#pragma once
// A library as a scan makes it, for the library benchmarks: records of
// 1000 artists per 100 000 with 10 albums of 10 tracks, mixed case and a
// few accented names, in random order. Nine tracks in ten are in view 1
// (some also in view 2), each has one or two genres of the first twelve
// slots, a tempo and a loudness.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class TLibraryDb;
class TStringList;

namespace benchlibrary {

// count rounded down to whole artists of 100 tracks.
std::vector<std::string> SyntheticRecords(std::int32_t count);
std::unique_ptr<TStringList> ListOf(const std::vector<std::string>& lines);

// A fresh folder under the system's temporary folder, removed on destruction.
class BenchDir {
public:
  BenchDir();
  ~BenchDir();
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  std::string Path() const { return FPath.string(); }

private:
  std::filesystem::path FPath;
};

// A library of that many synthetic records in a folder of its own, made at
// the first call and kept for the process: building it costs more than the
// runs that use it. One count per process.
TLibraryDb& SharedLibrary(std::int32_t records);

} // namespace benchlibrary
