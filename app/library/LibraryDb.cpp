#include "app/library/LibraryDb.h"

#include "app/upkeep/UserFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <numeric>
#include <vector>

namespace {

struct TRunBounds {
  std::int32_t ArtFI, ArtLI, AlbFI, AlbLI;
};

// The runs of records in list order: an artist run starts where the album
// artist differs (exactly, with regard to case) from the record before, an
// album run where the album differs or an artist run starts.
std::vector<TRunBounds> ComputeRunBounds(const std::vector<std::string_view>& artists,
                                         const std::vector<std::string_view>& albums) {
  const std::size_t n = artists.size();
  std::vector<TRunBounds> bounds(n);
  auto newArtist = [&](std::size_t i) { return i == 0 || artists[i] != artists[i - 1]; };
  auto newAlbum = [&](std::size_t i) { return newArtist(i) || albums[i] != albums[i - 1]; };
  for (std::size_t i = 0; i < n; ++i) {
    bounds[i].ArtFI = newArtist(i) ? static_cast<std::int32_t>(i) : bounds[i - 1].ArtFI;
    bounds[i].AlbFI = newAlbum(i) ? static_cast<std::int32_t>(i) : bounds[i - 1].AlbFI;
  }
  for (std::size_t i = n; i-- > 0;) {
    const bool last = i + 1 == n;
    bounds[i].ArtLI = last || newArtist(i + 1) ? static_cast<std::int32_t>(i) : bounds[i + 1].ArtLI;
    bounds[i].AlbLI = last || newAlbum(i + 1) ? static_cast<std::int32_t>(i) : bounds[i + 1].AlbLI;
  }
  return bounds;
}

void AppendInt(std::string& out, std::int32_t value) {
  char digits[12];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

// Where the first nine fields of a record end, found in one pass; small,
// so that a hundred thousand of them stay close together in memory.
class TRecordView {
public:
  TRecordView() = default;
  explicit TRecordView(std::string_view record) : FRecord(record) {
    for (std::size_t i = 0; i < record.size() && FCount < kFields; ++i)
      if (record[i] == FieldSeparator) FEnds[FCount++] = static_cast<std::uint32_t>(i);
  }
  // Field n (1 to 9), empty beyond the record's separators.
  std::string_view Field(std::int32_t n) const {
    if (n < 1 || n > FCount) return {};
    const std::size_t start = n == 1 ? 0 : FEnds[n - 2] + 1;
    return FRecord.substr(start, FEnds[n - 1] - start);
  }
  bool HasBounds() const { return FCount >= rfAlbLI; }
  std::size_t BoundsStart() const { return FEnds[rfArtFI - 2] + 1; }
  std::size_t BoundsEnd() const { return FEnds[rfAlbLI - 1]; }

private:
  static constexpr std::int32_t kFields = rfKey;
  std::string_view FRecord;
  std::uint32_t FEnds[kFields] = {};
  std::int32_t FCount = 0;
};

// The record with fields 5 to 8 set to its run bounds.
std::string WithRunBounds(std::string_view record, const TRecordView& view, const TRunBounds& b) {
  if (!view.HasBounds()) {
    std::string r = SetField(record, IntToStr(b.ArtFI), rfArtFI);
    r = SetField(r, IntToStr(b.ArtLI), rfArtLI);
    r = SetField(r, IntToStr(b.AlbFI), rfAlbFI);
    return SetField(r, IntToStr(b.AlbLI), rfAlbLI);
  }
  std::string r;
  r.reserve(record.size() + 16);
  r.append(record.substr(0, view.BoundsStart()));
  AppendInt(r, b.ArtFI);
  r += FieldSeparator;
  AppendInt(r, b.ArtLI);
  r += FieldSeparator;
  AppendInt(r, b.AlbFI);
  r += FieldSeparator;
  AppendInt(r, b.AlbLI);
  r.append(record.substr(view.BoundsEnd()));
  return r;
}

bool FieldIs(std::string_view field, std::int32_t expected) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc() && end == field.data() + field.size() && !field.empty() && value == expected;
}

// A whole record: 34 fields, each closed, and a key.
bool IsWholeRecord(std::string_view line) {
  return SeparatorCount(line) == RecordFieldCount && line.back() == FieldSeparator &&
         !FieldView(line, rfKey).empty();
}

bool IsVersionLine(std::string_view line) {
  const std::string t = Trim(line);
  return t == DatabaseVersion || t == OldDatabaseVersion;
}

} // namespace

bool Convertdb(TStringList& lines) {
  if (lines.Count() == 0 || Trim(lines[0]) != OldDatabaseVersion) return false;
  std::vector<std::string> converted;
  converted.reserve(static_cast<std::size_t>(lines.Count()));
  for (std::int32_t i = 1; i < lines.Count(); ++i) {
    if (Trim(lines[i]).empty()) continue;
    // Fields 25 to 34 are new: they take a new record's values, so that the
    // track plays at the usual volume and its pitch reads as a number.
    converted.push_back(lines[i] + NewRecordLaterFields(FieldView(lines[i], rfKey)));
  }
  lines.BeginUpdate();
  lines.Clear();
  lines.Add(DatabaseVersion);
  for (std::string& line : converted) lines.Add(std::move(line));
  lines.EndUpdate();
  return true;
}

// ---- Work and pump -------------------------------------------------------------------

class TLibraryDb::TPump {
public:
  explicit TPump(TLibraryDb& library) : FLibrary(library) { ++FLibrary.FPumpDepth; }
  ~TPump() {
    --FLibrary.FPumpDepth;
    FLibrary.MakeWaitingWrites();
  }
  TPump(const TPump&) = delete;
  TPump& operator=(const TPump&) = delete;

private:
  TLibraryDb& FLibrary;
};

TLibraryDb::TWork::TWork(TLibraryDb& library) : FLibrary(library) { ++FLibrary.FWorkDepth; }

TLibraryDb::TWork::~TWork() {
  --FLibrary.FWorkDepth;
  FLibrary.MakeWaitingWrites();
  if (FLibrary.FWorkDepth > 0 || FLibrary.FPumpDepth > 0 || !FLibrary.OnIdle) return;
  try {
    FLibrary.OnIdle();
  } catch (const std::exception& e) {
    FLibrary.Event(std::string("Library idle handler failed: ") + e.what());
  }
}

void TLibraryDb::ProcessOtherMessages(std::int32_t n) {
  if (n >= FMessageCounter) {
    ++FMessageCounter;
    return;
  }
  FMessageCounter = 0;
  if (IsPlaying && IsPlaying() && ProcessMessages) {
    TPump pump(*this);
    ProcessMessages();
  }
}

void TLibraryDb::PumpMessages() {
  if (!ProcessMessages) return;
  TPump pump(*this);
  ProcessMessages();
}

// ---- Lists ---------------------------------------------------------------------------

TLibraryDb::TLibraryDb(std::string folder)
    : FFolder(std::move(folder)), FDatabase(std::make_unique<TStringList>()),
      FKeyIndex(std::make_unique<TStringList>()) {}

TLibraryDb::~TLibraryDb() = default;

std::int32_t TLibraryDb::RecordCount() const { return FDatabase->Count(); }

void TLibraryDb::Event(const std::string& text) const {
  if (OnEvent) OnEvent(text);
}

void TLibraryDb::Notice(const std::string& text) const {
  Event(text);
  if (OnStatus) OnStatus(text, 0);
}

void TLibraryDb::SaveFailed(const std::string& text) const {
  if (OnSaveFailed) {
    OnSaveFailed(text);
    return;
  }
  Event(text);
  std::cerr << "tunebarn: " << text << '\n';
}

std::int32_t TLibraryDb::dbKeyToIndex(std::string_view key) const {
  const std::int32_t entry = FindByField(*FKeyIndex, 1, key);
  if (entry < 0) return -1;
  std::int32_t index = -1;
  if (!TryStrToInt(FieldView((*FKeyIndex)[entry], 2), index) || index < 0 || index >= RecordCount())
    return -1;
  return index;
}

std::string TLibraryDb::CurrentTrackFile() const {
  if (!FLoaded || FCurrentLine < 0 || FCurrentLine >= RecordCount()) return std::string();
  return RecordFile((*FDatabase)[FCurrentLine], FCurrentKey);
}

void TLibraryDb::SetCurrentTrackField(std::int32_t n, std::string_view value) {
  if (FCurrentLine < 0 || FCurrentLine >= RecordCount()) return;
  if (Busy()) {
    FWaitingWrites.push_back({FCurrentKey, n, std::string(value)});
    return;
  }
  WriteField(FCurrentLine, n, value);
}

void TLibraryDb::WriteField(std::int32_t line, std::int32_t n, std::string_view value) {
  std::string record = SetField((*FDatabase)[line], value, n);
  if (record == (*FDatabase)[line]) return;
  FDatabase->SetString(line, std::move(record));
  FChanged = true;
}

void TLibraryDb::SetKeyField(std::string_view key, std::int32_t n, std::string_view value) {
  const std::int32_t line = dbKeyToIndex(key);
  if (line < 0) return;
  if (Busy()) {
    FWaitingWrites.push_back({std::string(key), n, std::string(value)});
    return;
  }
  WriteField(line, n, value);
}

std::string TLibraryDb::CurrentRecord() const {
  if (FCurrentLine < 0 || FCurrentLine >= RecordCount()) return std::string();
  return WithWaitingWrites((*FDatabase)[FCurrentLine], FCurrentKey);
}

std::string TLibraryDb::RecordOfKey(std::string_view key) const {
  const std::int32_t line = dbKeyToIndex(key);
  return line < 0 ? std::string() : WithWaitingWrites((*FDatabase)[line], key);
}

std::string TLibraryDb::WithWaitingWrites(std::string record, std::string_view key) const {
  for (const TFieldWrite& write : FWaitingWrites)
    if (SameText(write.Key, key)) record = SetField(record, write.Value, write.Field);
  return record;
}

void TLibraryDb::MakeWaitingWrites() {
  if (Busy() || FWaitingWrites.empty()) return;
  const std::vector<TFieldWrite> writes = std::move(FWaitingWrites);
  FWaitingWrites.clear();
  for (const TFieldWrite& write : writes) {
    const std::int32_t line = dbKeyToIndex(write.Key);
    if (line >= 0) WriteField(line, write.Field, write.Value);
  }
}

std::string TLibraryDb::NewRecord(const std::string& line, std::string* unreadable) const {
  return ::NewRecord(line, FRecordContext, unreadable);
}

// ---- Loading -------------------------------------------------------------------------

bool TLibraryDb::AddToDamaged(const TStringList& lines) {
  const std::string file = UserFile(FFolder, DamagedDatabaseFileName);
  try {
    TStringList damaged;
    if (FileExists(file)) damaged.LoadFromFile(file);
    for (std::int32_t i = 0; i < lines.Count(); ++i) damaged.Add(lines[i]);
    damaged.SaveToFile(file);
    return true;
  } catch (const std::exception& e) {
    Event(Format("%s could not be written: %s", DamagedDatabaseFileName, e.what()));
    return false;
  }
}

void TLibraryDb::MoveToDamaged(const TStringList& lines) {
  if (AddToDamaged(lines)) {
    Event(Format("%s: %d damaged records moved to %s", DatabaseFileName, lines.Count(),
                 DamagedDatabaseFileName));
    FChanged = true;
    return;
  }
  // Nothing is dropped: the lines stay at the end of the database file,
  // behind the records so that the key index still fits, until a later
  // load can set them aside.
  FDamagedKept.Assign(lines);
  Event(Format("%s: %d damaged records kept in it", DatabaseFileName, lines.Count()));
}

namespace {

// Renames file to name, or to the first free "name.N"; "" when it could not
// be moved (errno tells why).
std::string RenameToFreeName(const std::string& file, const std::string& name) {
  for (std::int32_t n = 0; n < 1000; ++n) {
    const std::string target = n == 0 ? name : name + "." + IntToStr(n);
    if (RenameFile(file, target)) return target;
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

} // namespace

void TLibraryDb::SetAsideUnknownDatabase(const std::string& file) {
  const std::string kept = RenameToFreeName(file, UserFile(FFolder, DamagedDatabaseFileName));
  if (!kept.empty()) {
    Notice(Format("%s is not a library this version can read: it was kept as \"%s\"; the library starts empty",
                  DatabaseFileName, kept.c_str()));
    return;
  }
  FKeepFileInPlace = true;
  Notice(Format("%s is not a library this version can read and could not be moved aside (%s): the library "
                "starts empty and will not be saved over it",
                DatabaseFileName, std::strerror(errno)));
}

std::unique_ptr<TStringList> TLibraryDb::LoadDatabase() {
  auto db = std::make_unique<TStringList>();
  const std::string file = UserFile(FFolder, DatabaseFileName);
  const TUserFileRead read = ReadUserFile(file, *db, [this](const std::string& text) { Notice(text); });
  // A library that could not be read is still the user's: nothing is saved over it.
  if (read == ufUnreadable) FKeepFileInPlace = true;
  if (read != ufRead || db->Count() == 0) return db;
  if (Convertdb(*db)) FChanged = true;
  if (Trim((*db)[0]) != DatabaseVersion) {
    // Not a database this program knows: kept aside as it is, never converted.
    SetAsideUnknownDatabase(file);
    db->Clear();
    return db;
  }
  db->Delete(0);
  bool whole = true;
  for (std::int32_t i = 0; i < db->Count() && whole; ++i) whole = IsWholeRecord((*db)[i]);
  if (whole) return db;
  // Blank lines are dropped; damaged ones are set aside.
  auto records = std::make_unique<TStringList>();
  TStringList damaged;
  records->BeginUpdate();
  for (std::int32_t i = 0; i < db->Count(); ++i) {
    const std::string& line = (*db)[i];
    if (Trim(line).empty()) continue;
    if (IsWholeRecord(line))
      records->Add(line);
    else
      damaged.Add(line);
  }
  records->EndUpdate();
  if (damaged.Count() > 0) MoveToDamaged(damaged);
  return records;
}

std::unique_ptr<TStringList> TLibraryDb::LoadKeyIndex() const {
  auto index = std::make_unique<TStringList>();
  // An index that cannot be read is rebuilt from the records.
  if (ReadUserFile(UserFile(FFolder, KeyIndexFileName), *index, [this](const std::string& text) { Notice(text); }) !=
      ufRead)
    return index;
  // Without its version line the index is judged by its entries alone.
  if (index->Count() > 0 && IsVersionLine((*index)[0])) index->Delete(0);
  return index;
}

bool TLibraryDb::Consistent() const {
  const TStringList& db = *FDatabase;
  const std::int32_t n = db.Count();
  std::vector<TRecordView> views(static_cast<std::size_t>(n));
  std::vector<std::string_view> artists(static_cast<std::size_t>(n));
  std::vector<std::string_view> albums(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    views[i] = TRecordView(db[i]);
    artists[i] = views[i].Field(rfAlbArt);
    albums[i] = views[i].Field(rfAlbum);
  }
  const std::vector<TRunBounds> bounds = ComputeRunBounds(artists, albums);
  for (std::int32_t i = 0; i < n; ++i) {
    const TRecordView& v = views[i];
    const TRunBounds& b = bounds[i];
    if (!FieldIs(v.Field(rfArtFI), b.ArtFI) || !FieldIs(v.Field(rfArtLI), b.ArtLI) ||
        !FieldIs(v.Field(rfAlbFI), b.AlbFI) || !FieldIs(v.Field(rfAlbLI), b.AlbLI))
      return false;
  }
  const TStringList& index = *FKeyIndex;
  if (index.Count() != n) return false;
  std::vector<bool> seen(static_cast<std::size_t>(n), false);
  std::string_view previous;
  for (std::int32_t j = 0; j < n; ++j) {
    const std::string& entry = index[j];
    const std::string_view key = FieldView(entry, 1);
    std::int32_t at = -1;
    if (SeparatorCount(entry) != 2 || entry.back() != FieldSeparator ||
        !TryStrToInt(FieldView(entry, 2), at) || at < 0 || at >= n || seen[at] ||
        views[at].Field(rfKey) != key || (j > 0 && CompareText(previous, key) > 0))
      return false;
    seen[at] = true;
    previous = key;
  }
  return true;
}

void TLibraryDb::Rebuild() {
  Event(Format("%s and %s do not agree: both rebuilt", DatabaseFileName, KeyIndexFileName));
  if (OnRebuildNotice) {
    // The box runs the event loop: library commands wait like in a pump.
    TPump pump(*this);
    OnRebuildNotice(DatabaseProblemText);
  }
  FResortNeeded = true;
  SortInto(*FDatabase);
}

bool TLibraryDb::OpenDB() {
  if (FPumpDepth > 0) return false;
  if (FLoaded) return HasRecords();
  TWork work(*this);
  std::unique_ptr<TStringList> db = LoadDatabase();
  // An index cannot point into an empty database.
  std::unique_ptr<TStringList> index =
      db->Count() > 0 ? LoadKeyIndex() : std::make_unique<TStringList>();
  FDatabase = std::move(db);
  FKeyIndex = std::move(index);
  if (HasRecords() && !Consistent()) Rebuild();
  FLoaded = true;
  FResortNeeded = false;
  return HasRecords();
}

// ---- Sorting -------------------------------------------------------------------------

void TLibraryDb::SortInto(const TStringList& source) {
  const std::int32_t n = source.Count();
  // One pump call per line keeps the GUI's message rate of a line-by-line
  // sort. They all run before the sort: it builds new lists and swaps them
  // in at the end, and nothing may run under it, so what a pump runs still
  // sees the lists in place, whole and agreeing.
  for (std::int32_t i = 0; i < n; ++i) ProcessOtherMessages(100);

  // One pass in list order finds the fields and folds the texts to sort by.
  std::vector<TRecordView> views(static_cast<std::size_t>(n));
  TFoldedTexts names(static_cast<std::size_t>(n) * 64);
  TFoldedTexts keys(static_cast<std::size_t>(n) * 48);
  for (std::int32_t i = 0; i < n; ++i) {
    const TRecordView& v = views[i] = TRecordView(source[i]);
    names.Add({v.Field(rfAlbArt), v.Field(rfAlbum), v.Field(rfTrack)});
    keys.Add(v.Field(rfKey));
  }
  const std::vector<std::int32_t> order = names.StableOrder();
  names = TFoldedTexts();
  std::vector<std::int32_t> place(static_cast<std::size_t>(n)); // new index of each record
  for (std::int32_t p = 0; p < n; ++p) place[order[p]] = p;

  // Runs compare the texts exactly.
  std::vector<std::string_view> artists(static_cast<std::size_t>(n));
  std::vector<std::string_view> albums(static_cast<std::size_t>(n));
  for (std::int32_t p = 0; p < n; ++p) {
    artists[p] = views[order[p]].Field(rfAlbArt);
    albums[p] = views[order[p]].Field(rfAlbum);
  }
  const std::vector<TRunBounds> bounds = ComputeRunBounds(artists, albums);
  // Records are read in list order and put at their new places: reading
  // whole records at random costs more than placing them.
  std::vector<std::string> placed(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) placed[place[i]] = WithRunBounds(source[i], views[i], bounds[place[i]]);
  auto db = std::make_unique<TStringList>();
  db->BeginUpdate();
  for (std::string& record : placed) db->Add(std::move(record));
  db->EndUpdate();
  placed = {};

  // The key index: equal keys stay in their records' new order.
  std::vector<std::int32_t> byKey = keys.StableOrder();
  for (std::size_t from = 0; from < byKey.size();) {
    std::size_t to = from + 1;
    while (to < byKey.size() && keys[byKey[to]] == keys[byKey[from]]) ++to;
    if (to - from > 1)
      std::sort(byKey.begin() + from, byKey.begin() + to,
                [&](std::int32_t a, std::int32_t b) { return place[a] < place[b]; });
    from = to;
  }
  keys = TFoldedTexts();
  std::vector<std::int32_t> rank(static_cast<std::size_t>(n)); // place of each record's entry
  for (std::int32_t k = 0; k < n; ++k) rank[byKey[k]] = k;
  placed.resize(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    const std::string_view key = views[i].Field(rfKey);
    std::string entry;
    entry.reserve(key.size() + 12);
    entry.append(key);
    entry += FieldSeparator;
    AppendInt(entry, place[i]);
    entry += FieldSeparator;
    placed[rank[i]] = std::move(entry);
  }
  auto index = std::make_unique<TStringList>();
  index->BeginUpdate();
  for (std::string& entry : placed) index->Add(std::move(entry));
  index->EndUpdate();

  // Database, index and current line change together.
  FDatabase = std::move(db);
  FKeyIndex = std::move(index);
  FCurrentLine = dbKeyToIndex(FCurrentKey);
  FChanged = true;
  FResortNeeded = false;
}

bool TLibraryDb::Sortdb() {
  if (FPumpDepth > 0 || !FResortNeeded) return false;
  TWork work(*this);
  SortInto(*FDatabase);
  return true;
}

bool TLibraryDb::InstallRecords(std::unique_ptr<TStringList> records) {
  if (FPumpDepth > 0 || !records) return false;
  TWork work(*this);
  FResortNeeded = true;
  SortInto(*records);
  FLoaded = true;
  return true;
}

void TLibraryDb::SortByField(TStringList& list, std::int32_t n, bool ignoreCase, bool dropDuplicates) {
  if (FPumpDepth > 0) return;
  TWork work(*this);
  // The list is sorted before the duplicates' log is written: a log that
  // cannot be written is told, and the sort stands.
  try {
    ::SortByField(
        list, n, ignoreCase, dropDuplicates, [this](std::int32_t k) { ProcessOtherMessages(k); },
        UserFile(FFolder, DupLogFileName));
  } catch (const EStreamError& e) {
    Event(Format("%s could not be written: %s", DupLogFileName, e.Message().c_str()));
  }
}

// ---- Saving --------------------------------------------------------------------------

void TLibraryDb::KeepBackup(const std::string& fileName, const std::string& backupName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Something other than a file under the name is left alone (DeleteFile),
  // and the copy below refuses it as well.
  DeleteFile(backupName);
  // A second name for the old file: the save then replaces only the first.
  // Through a symlink the save replaces the link's target, so that is the
  // file to keep; a link to the link would show the new data.
  const std::string oldFile = ResolveSaveTarget(fileName);
  fs::create_hard_link(oldFile, backupName, ec);
  if (!ec) return;
  fs::copy_file(oldFile, backupName, fs::copy_options::overwrite_existing, ec);
  if (ec) Event(Format("%s could not be kept: %s", DatabaseBackupFileName, ec.message().c_str()));
}

bool TLibraryDb::SaveFiles() {
  const auto text = [](const TStringList& list, const TStringList* trailing) {
    std::string t = DatabaseVersion;
    t += "\r\n";
    t += list.Text();
    if (trailing != nullptr) t += trailing->Text();
    return t;
  };
  const std::string dbFile = UserFile(FFolder, DatabaseFileName);
  try {
    std::string dbText = text(*FDatabase, &FDamagedKept);
    TFileReplacement db(dbFile, dbText.data(), static_cast<std::int64_t>(dbText.size()));
    dbText = std::string();
    const std::string indexText = text(*FKeyIndex, nullptr);
    TFileReplacement index(UserFile(FFolder, KeyIndexFileName), indexText.data(),
                           static_cast<std::int64_t>(indexText.size()));
    // Both are whole on disk: only now is either old file replaced.
    if (FileExists(dbFile)) KeepBackup(dbFile, UserFile(FFolder, DatabaseBackupFileName));
    db.Commit();
    index.Commit();
    return true;
  } catch (const std::exception& e) {
    SaveFailed(Format("The library (%s, %s) could not be saved: %s", DatabaseFileName, KeyIndexFileName, e.what()));
    return false;
  }
}

bool TLibraryDb::CloseDB() {
  if (FPumpDepth > 0) return false;
  TWork work(*this);
  if (FLoaded && FChanged) {
    if (FKeepFileInPlace) {
      SaveFailed(Format("The library was not saved: %s holds a file that could not be read, kept in its place",
                        DatabaseFileName));
      return false;
    }
    // Saved unsorted, or with runs its names no longer make (an album
    // renamed as its neighbour), the library would meet the rebuild box at
    // the next start.
    if (FResortNeeded || !Consistent()) {
      FResortNeeded = true;
      SortInto(*FDatabase);
    }
    if (!SaveFiles()) return false; // the lists stay loaded and changed
    FChanged = false;
  }
  if (FLoaded) {
    FDatabase = std::make_unique<TStringList>();
    FKeyIndex = std::make_unique<TStringList>();
    FDamagedKept.Clear();
    FLoaded = false;
  }
  return true;
}
