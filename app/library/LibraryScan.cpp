/*
 * Scans search roots for MP3 files and merges them into a copy of the library, which replaces the
 * library only when the scan runs to its end. CollectFiles walks each root with the file finder
 * and turns every file outside a trash folder into a scan line of prefix, key and volume label.
 * FindRoots sorts those lines by key, reports duplicates, marks every existing record not
 * available, then refreshes the record with the same key or builds a new one. A stop request is
 * latched in FStopping and checked between roots, through the finder's path callback and before
 * each new file. Every stop returns before InstallRecords, so the library keeps its records.
 */
#include "app/library/LibraryScan.h"

#include "app/library/DbFields.h"
#include "app/library/FindFile.h"
#include "app/library/LibraryDb.h"
#include "app/library/PathParts.h"
#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Volumes.h"

#include <climits>
#include <cstring>
#include <memory>

namespace {

// How long a status text stays once the scan has moved on.
constexpr std::int32_t kStatusSeconds = 5;
// How long the duplicate notice and the missing-roots notice stay on the panel, against
// kStatusSeconds for progress texts.
constexpr std::int32_t kDuplicatesSeconds = 30;

// True only for a non-empty run of ASCII digits, so ".Trash-" followed by nothing, or by letters,
// is not taken for a trash folder.
bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

} // namespace

std::vector<std::string> LoadSearchPaths(const std::string& rootsFile,
                                         const std::function<void(const std::string& text)>& onEvent) {
  std::vector<std::string> roots;
  TStringList lines;
  // Any result but ufRead gives no roots; onEvent is passed on so that an unreadable file is named
  // with its reason.
  if (ReadUserFile(rootsFile, lines, onEvent) != ufRead) return roots;
  // A line is kept as written; only the test for blank uses its trimmed text, and CollectFiles
  // later strips a trailing delimiter.
  for (std::int32_t i = 0; i < lines.Count(); ++i)
    if (!Trim(lines[i]).empty()) roots.push_back(lines[i]);
  return roots;
}

void SaveSearchPaths(const std::string& rootsFile, const std::vector<std::string>& roots) {
  TStringList lines;
  for (const std::string& root : roots) lines.Add(root);
  lines.SaveToFile(rootsFile);
}

// Example without a ".CD" folder: for "/music/Artist/Album/01.mp3" the backward search starts five
// characters from the end, so the last four are never looked at. It meets "/" at 19 and then at
// 13, giving the prefix "/music/Artist" and the key "Album/01.mp3".
TKeySplit SplitKey(const std::string& path) {
  std::size_t cut = std::string::npos;
  const std::size_t cd = FindCDFolder(path);
  if (cd != std::string::npos) {
    // With a ".CD" folder the cut is the last "/" at or before the position FindCDFolder returned.
    cut = path.rfind('/', cd);
  } else if (path.size() >= 5) {
    std::int32_t met = 0;
    for (std::size_t i = path.size() - 5 + 1; i-- > 0;)
      if (path[i] == '/' && ++met == 2) {
        cut = i;
        break;
      }
  }
  // Example: "/01.mp3" meets only one "/", so the prefix is "" and the key "01.mp3"; a path under
  // five characters takes this branch too.
  if (cut == std::string::npos) return {"", path.size() > 0 && path[0] == '/' ? path.substr(1) : path};
  return {path.substr(0, cut), path.substr(cut + 1)};
}

bool IsInTrash(const std::string& path) {
  const std::vector<std::string_view> folders = Folders(path);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string_view f = folders[i];
    if (SameText(f, ".Trash")) return true;
    // The size test leaves at least one character after ".Trash-", and IsDigits demands that all
    // of them be digits, so ".Trash-1000" matches and ".Trash-x" does not.
    if (f.size() > 7 && StartsText(".Trash-", f) && IsDigits(f.substr(7))) return true;
    // The three folders must follow one another; the bound i + 2 keeps the look-ahead inside the
    // list.
    if (i + 2 < folders.size() && SameText(f, ".local") && SameText(folders[i + 1], "share") &&
        SameText(folders[i + 2], "Trash"))
      return true;
  }
  return false;
}

std::string ScanLine(const TKeySplit& split, const std::string& label) {
  // FindRoots reads fields 1, 2 and 3 back with GetField as path prefix, key and volume label; the
  // "|" between them is why CollectFiles drops names that hold one.
  return split.Prefix + "|" + split.Key + "|" + label + "|dt|";
}

TLibraryScan::TLibraryScan(TLibraryDb& library, TFindFile& finder) : FLibrary(library), FFinder(finder) {}

void TLibraryScan::Status(const std::string& text) {
  if (OnStatus) OnStatus(text, kStatusSeconds);
}

void TLibraryScan::Event(const std::string& text) {
  if (OnEvent) OnEvent(text);
}

bool TLibraryScan::Stopping() {
  // Latches: once StopRequested has said yes it is not asked again, and only FindRoots resets
  // FStopping for the next scan.
  if (!FStopping && StopRequested) FStopping = StopRequested();
  return FStopping;
}

bool IsSearchRoot(const std::string& root) {
  return root.size() < static_cast<std::size_t>(PATH_MAX) && DirectoryExists(root);
}

void TLibraryScan::CollectFiles(const std::vector<std::string>& roots, std::vector<std::string>& lines) {
  // Counted across all roots, so one event line at the end reports every dropped name together.
  std::int32_t unsafe = 0;
  FMissingRoots.clear();
  // Setting abort from Stopping lets a stop request end the finder's Execute inside a root, not
  // only between roots.
  FFinder.OnNewPath = [this](TObject*, const std::string&, bool& abort) { abort = Stopping(); };
  FFinder.OnFolderError = [this](TObject*, const std::string& folder, int error) {
    Event("\"" + ExcludeTrailingPathDelimiter(folder) + "\" cannot be read (" + std::strerror(error) +
          "): the music files below it were not scanned");
  };
  for (const std::string& listed : roots) {
    if (Stopping()) break;
    const std::string root = ExcludeTrailingPathDelimiter(listed);
    if (!IsSearchRoot(root)) {
      // Missing roots are only gathered here; ReportMissingRoots names them after the new records
      // are installed.
      FMissingRoots.push_back(root);
      continue;
    }
    // Taken once per root, so every file found under it gets that label: from the VolumeLabel hook
    // when one is set, else from the platform.
    const std::string label = CleanFieldText(VolumeLabel ? VolumeLabel(root) : VolumeLabelOf(root));
    // The filter, attributes, recursion and directory are set again for each root, since one
    // TFindFile serves all of them.
    FFinder.SetFilter("*.MP3");
    // Hidden and system files are not found.
    FFinder.SetAttributes(TFileAttrs{ffReadOnly, ffArchive});
    FFinder.SetRecurse(true);
    FFinder.SetDirectory(root);
    // The root as written: on Linux case tells folders apart, so the root
    // upper-cased would name another folder.
    Status("Scanning  \"" + root + "\"  for music files");
    FFinder.Execute();
    const TStringList& found = *FFinder.Files();
    for (std::int32_t i = 0; i < found.Count(); ++i) {
      const std::string& path = found[i];
      if (IsInTrash(path)) continue;
      // A "|" or a line break in a name would break the library's lines.
      if (!IsFieldSafe(path)) {
        ++unsafe;
        continue;
      }
      // Lines pile up in root order across roots; FindRoots sorts them by key afterwards.
      lines.push_back(ScanLine(SplitKey(path), label));
    }
  }
  // Cleared so that the finder, which outlives this call, no longer calls back into this scan.
  FFinder.OnNewPath = nullptr;
  FFinder.OnFolderError = nullptr;
  if (unsafe > 0)
    Event(Format("%d music files not added: their names hold \"|\" or a control character", unsafe));
}

void TLibraryScan::ReportDuplicates() {
  const std::string folder = FLibrary.Folder();
  // An old duplicates list is removed first, so that none is left over after a scan that finds no
  // duplicates.
  DeleteFile(UserFile(folder, DuplicatesFileName));
  const std::string dupLog = UserFile(folder, DupLogFileName);
  if (!FileExists(dupLog)) return;
  TStringList log;
  log.LoadFromFile(dupLog);
  // A log of one line or none gives no notice and no list, but it is still deleted at the end.
  if (log.Count() > 1) {
    if (OnStatus) OnStatus("Duplicate music files exist - view log for duplicate files\"", kDuplicatesSeconds);
    TStringList duplicates;
    for (std::int32_t i = 0; i < log.Count(); ++i)
      duplicates.Add(GetField(log[i], 1) + "/" + GetField(log[i], 2));
    // A list that cannot be written becomes an event line, not an exception, so the scan goes on
    // to the merge.
    try {
      duplicates.SaveToFile(UserFile(folder, DuplicatesFileName));
    } catch (const std::exception& e) {
      Event(std::string(DuplicatesFileName) + " could not be written: " + e.what());
    }
  }
  // Deleted so that the next scan does not report this log again.
  DeleteFile(dupLog);
}

bool TLibraryScan::FindFiles(const std::string& rootsFile) {
  if (FLibrary.Busy()) return false;
  // Set only when the roots file could not be read, which decides whether the no-roots message is
  // still needed.
  bool unreadable = false;
  const std::vector<std::string> roots = LoadSearchPaths(rootsFile, [&](const std::string& text) {
    unreadable = true;
    Event(text);
  });
  if (roots.empty()) {
    // A file that could not be read has been named already, with why.
    if (!unreadable) Event("No search paths in \"" + ExtractFileName(rootsFile) + "\": the library was not scanned");
    return false;
  }
  return FindRoots(roots);
}

bool TLibraryScan::FindRoots(const std::vector<std::string>& roots) {
  if (FLibrary.Busy() || roots.empty()) return false;
  // The work guard lives to the end of the call, through every early return on a stop.
  TLibraryDb::TWork work(FLibrary);
  // Reset here, so a stop latched during an earlier scan does not end this one at once.
  FStopping = false;
  if (OnClearStatus) OnClearStatus();
  // A log left by another duplicate removal would be reported as this scan's.
  DeleteFile(UserFile(FLibrary.Folder(), DupLogFileName));

  TStringList newFiles;
  {
    std::vector<std::string> lines;
    CollectFiles(roots, lines);
    // A stop here leaves the library untouched, since nothing has been copied or changed yet.
    if (Stopping()) return Stopped();
    newFiles.BeginUpdate();
    for (std::string& line : lines) newFiles.Add(std::move(line));
    newFiles.EndUpdate();
  }
  Status("Sorting new music files");
  // Sorted on field 2, the key, before the duplicate report and the merge.
  FLibrary.SortByField(newFiles, 2, true, true);
  Status("Checking for duplicate music files");
  ReportDuplicates();

  // The merge works on a copy; the library in place stays whole until the
  // sorted result replaces it with its key index.
  auto records = std::make_unique<TStringList>();
  // When the database cannot be opened the merge starts from no records, so every file found
  // becomes a new record.
  if (FLibrary.OpenDB()) {
    records->Assign(FLibrary.Database());
    Status("Sorting database by Key");
    FLibrary.SortByField(*records, rfKey, true, false);
  }
  records->BeginUpdate();
  // Every record starts as not available and only those a found file matches are set to "y", so
  // the tracks under missing roots stay as records marked "n".
  for (std::int32_t i = 0; i < records->Count(); ++i)
    records->SetString(i, SetField((*records)[i], "n", rfAvailable));

  Status("Merging new music filenames into database");
  TStringList added;
  for (std::int32_t i = 0; i < newFiles.Count(); ++i) {
    if (Stopping()) return Stopped();
    const std::string& line = newFiles[i];
    const std::string key = GetField(line, 2);
    // The lookup runs on the key-sorted copy; new records wait in added and are appended only
    // after the loop, so no lookup ever sees them.
    const std::int32_t at = FindByField(*records, rfKey, key);
    if (at >= 0) {
      std::string record = SetField((*records)[at], GetField(line, 1), rfPath);
      record = SetField(record, GetField(line, 3), rfVolumeLabel);
      record = SetField(record, "y", rfAvailable);
      // The case found on disk: a file renamed in case only must still open.
      record = SetField(record, key, rfKey);
      records->SetString(at, std::move(record));
      continue;
    }
    // A new record, too, names the file system it was found on.
    std::string unreadable;
    // NewRecord fills unreadable with the system's reason when the file cannot be read; the record
    // is still added, but an empty record is skipped.
    const std::string record = FLibrary.NewRecord(line, &unreadable);
    if (!unreadable.empty())
      Event("\"" + GetField(line, 1) + "/" + key + "\" cannot be read (" + unreadable +
            "): added without play time or tag");
    if (!record.empty()) added.Add(SetField(record, GetField(line, 3), rfVolumeLabel));
  }
  records->AddStrings(added);
  records->EndUpdate();
  // Cleanup keeps only the records this scan marked "y", so tracks no longer found are dropped
  // instead of being kept as not available.
  if (Cleanup) {
    Status("Cleaning up database");
    auto kept = std::make_unique<TStringList>();
    kept->BeginUpdate();
    for (std::int32_t i = 0; i < records->Count(); ++i)
      if (FieldView((*records)[i], rfAvailable) == "y") kept->Add((*records)[i]);
    kept->EndUpdate();
    records = std::move(kept);
  }

  // The last stop check; once past it, the copy replaces the library.
  if (Stopping()) return Stopped();
  Status("Sorting database by Artist/Album/Track");
  // Ownership of the copy passes to the library here.
  FLibrary.InstallRecords(std::move(records));
  ReportMissingRoots();
  return true;
}

// Last, so that it stays on the panel: an unplugged drive or a renamed
// folder otherwise shows only as tracks that are no longer there.
void TLibraryScan::ReportMissingRoots() {
  if (FMissingRoots.empty()) return;
  std::string names;
  // Example: the roots "/a" and "/b" give "Search paths not found: "/a", "/b"; …"; a single root
  // takes the singular wording.
  for (const std::string& root : FMissingRoots) names += (names.empty() ? "\"" : ", \"") + ShownText(root) + "\"";
  const std::string text = (FMissingRoots.size() == 1 ? "Search path not found: " : "Search paths not found: ") +
                           names + "; the tracks found there before are kept as not available";
  Event(text);
  if (OnStatus) OnStatus(text, kDuplicatesSeconds);
}

bool TLibraryScan::Stopped() {
  // Always false, so that FindRoots can return its result directly.
  Event("The scan was stopped before its end: the library stays as it was before it");
  return false;
}
