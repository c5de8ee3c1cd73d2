/*
 * Produces a synthetic music library deterministically from a fixed seed. Each made-up path goes
 * through NewRecord with a probe that gives every file the same duration, and then the view,
 * genre, tempo and loudness fields are set at random. SharedLibrary installs these records once
 * into a library kept in its own temporary folder for the whole process. BenchDir creates that
 * folder and removes it on destruction.
 */
#include "SyntheticLibrary.h"

#include "app/library/DbFields.h"
#include "app/library/LibraryDb.h"
#include "app/library/NewRecord.h"
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <stdlib.h>
#include <system_error>

namespace {

// The view, genre, tempo and loudness fields a user would have set.
std::string Classified(const std::string& record, std::mt19937& rng) {
  std::string views(32, '0');
  // Roughly 9 records in 10 get view 1. View 2 is drawn independently, about 1 in 4.
  views[0] = rng() % 10 != 0 ? '1' : '0';
  views[1] = rng() % 4 == 0 ? '1' : '0';
  std::string type(32, '0');
  type[rng() % 12] = '1';
  // One record in three draws a second genre, which can land on the same slot, so a record ends up
  // with one or two genres.
  if (rng() % 3 == 0) type[rng() % 12] = '1';
  static const char* const kTempo[] = {"s", "m", "f"};
  static const char* const kLoud[] = {"s", "m", "l"};
  std::string r = SetField(record, views, rfViews);
  r = SetField(r, type, rfType);
  r = SetField(r, kTempo[rng() % 3], rfTempo);
  return SetField(r, kLoud[rng() % 3], rfLoud);
}

} // namespace

namespace benchlibrary {

std::vector<std::string> SyntheticRecords(std::int32_t count) {
  static const char* const kWords[] = {"Blue", "night", "River", "\xC3\x84rger", "Se\xC3\xB1or", "LIVE",
                                       "Zo\xC3\xAB", "Mix", "road", "\xC3\x89mile", "Sound", "Heart"};
  // A fixed seed gives every run the same records in the same order.
  std::mt19937 rng(2026);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  TNewRecordContext context;
  // The probe ignores the path and reports 215000 as the time, with mprInfo as the result.
  context.Probe = [](const std::string&, TKoMpegInfo& info) {
    info.Time = 215000;
    return mprInfo;
  };
  std::vector<std::string> records;
  records.reserve(static_cast<std::size_t>(count));
  // Each artist has 10 albums × 10 tracks = 100 records, so count is rounded down: 250 gives 2
  // artists and 200 records.
  for (std::int32_t artist = 0; artist < count / 100; ++artist) {
    const std::string artistName = std::string(kWords[word(rng)]) + " " + kWords[word(rng)] + " " +
                                   std::to_string(artist);
    for (std::int32_t album = 0; album < 10; ++album) {
      const std::string albumName = std::to_string(10 + album) + " " + kWords[word(rng)] + " " +
                                    std::to_string(artist * 10 + album);
      for (std::int32_t track = 0; track < 10; ++track) {
        // Track numbers are written as "00" to "09".
        const std::string title = "0" + std::to_string(track) + " " + kWords[word(rng)] + " " + kWords[word(rng)];
        const std::string key = albumName + "/" + title + ".mp3";
        // Paths take the form /media/usb/Music/<artist>|<album>/<title>.mp3|, and the record is
        // classified after NewRecord builds it.
        records.push_back(Classified(NewRecord("/media/usb/Music/" + artistName + "|" + key + "|", context), rng));
      }
    }
  }
  // Shuffling with the same generator keeps the order reproducible.
  std::shuffle(records.begin(), records.end(), rng);
  return records;
}

std::unique_ptr<TStringList> ListOf(const std::vector<std::string>& lines) {
  auto list = std::make_unique<TStringList>();
  list->BeginUpdate();
  for (const std::string& l : lines) list->Add(l);
  list->EndUpdate();
  return list;
}

BenchDir::BenchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tunebarn-bench-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place. Failure throws, because a library has nowhere to go
  // without the folder.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

BenchDir::~BenchDir() {
  std::error_code ec;
  // The error code absorbs any removal failure, so the destructor never throws.
  std::filesystem::remove_all(FPath, ec);
}

TLibraryDb& SharedLibrary(std::int32_t records) {
  struct TShared {
    BenchDir Dir;
    // Dir is declared first, so it is built before Library opens its path and destroyed after
    // Library.
    TLibraryDb Library{Dir.Path()};
  };
  // Initialized only once, so the records argument of any later call has no effect. The object is
  // never deleted, so the library outlives every run.
  static TShared* shared = [records] {
    auto* made = new TShared;
    made->Library.InstallRecords(ListOf(SyntheticRecords(records)));
    return made;
  }();
  return shared->Library;
}

} // namespace benchlibrary
