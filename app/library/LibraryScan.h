#pragma once
// A scan of the search roots for MP3 files, merged into the library: every
// file found gets its key (its path from the album folder on) and either
// refreshes the record with that key or becomes a new record; files with
// equal keys are duplicates, the first root's kept and both listed in
// "Duplicates.txt".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TFindFile;
class TLibraryDb;

inline constexpr const char* LibraryPathsFileName = "Library Paths.txt";
inline constexpr const char* DuplicatesFileName = "Duplicates.txt";

// The search roots of a roots file, one a line in order; blank lines are
// skipped, a missing file holds none. One that cannot be read holds none
// either, and onEvent names it and why.
std::vector<std::string> LoadSearchPaths(const std::string& rootsFile,
                                         const std::function<void(const std::string& text)>& onEvent);
// Replaces the roots file by these roots, one a line. Raises on failure.
void SaveSearchPaths(const std::string& rootsFile, const std::vector<std::string>& roots);

// Where a found file's key starts: its path in front of the key (no
// trailing "/") and the key. A ".CD" folder (any case) starts the key;
// otherwise the album folder (the second "/" back from the file name's
// end). A path with fewer folders has the prefix "" and the key the path
// after its leading "/".
struct TKeySplit {
  std::string Prefix;
  std::string Key;
};
TKeySplit SplitKey(const std::string& path);

// Whether a path lies in a trash folder (".Trash", ".Trash-<uid>",
// ".local/share/Trash", any case).
bool IsInTrash(const std::string& path);

// Whether a search root names a folder: one longer than any path the
// system opens never does.
bool IsSearchRoot(const std::string& root);

// The scan line for a found file: prefix "|" key "|" label "|" "dt" "|".
std::string ScanLine(const TKeySplit& split, const std::string& label);

class TLibraryScan {
public:
  // finder: the file search to use; both stay the caller's.
  TLibraryScan(TLibraryDb& library, TFindFile& finder);

  // Scans the roots listed in rootsFile (one per line, in order) into the
  // library and sorts it. A missing or empty roots file scans nothing and
  // changes nothing (one event line): false. Ignored (false) while library
  // work is on the stack below a message pump. A new file that cannot be
  // read still gets its record (no play time, no tag) and one event line
  // naming it and the system's reason, and so does a folder that cannot be
  // read. Roots that are not folders are named in one event line and one
  // status text at the end; the records of their tracks are kept, marked
  // not available. When StopRequested says so (asked at
  // each root, folder and new file) the scan ends there, the library stays
  // as it was before it (one event line): false.
  bool FindFiles(const std::string& rootsFile);
  // Scans these roots as FindFiles scans those of a file.
  bool FindRoots(const std::vector<std::string>& roots);

  // Keep only the records found by this scan (the one-shot cleanup).
  bool Cleanup = false;

  // The label of the file system holding a root; empty: the platform's.
  std::function<std::string(const std::string& root)> VolumeLabel;
  // Status texts for the message panel (text, seconds; 0 = until replaced).
  std::function<void(const std::string& text, std::int32_t seconds)> OnStatus;
  // Clears the message panel when the scan starts.
  std::function<void()> OnClearStatus;
  // A line for the event log.
  std::function<void(const std::string& text)> OnEvent;
  // Whether the scan must stop (the program is closing); empty: never.
  std::function<bool()> StopRequested;

private:
  bool Stopping();
  // Reports a stopped scan; false.
  bool Stopped();
  void CollectFiles(const std::vector<std::string>& roots, std::vector<std::string>& lines);
  void ReportDuplicates();
  void ReportMissingRoots();
  void Status(const std::string& text);
  void Event(const std::string& text);

  TLibraryDb& FLibrary;
  TFindFile& FFinder;
  bool FStopping = false;
  std::vector<std::string> FMissingRoots;
};
