#pragma once
// The music library: the record list ("Tunebarn.db", one 34-field "|" line
// per file) and the key index ("Key.dbi", "key|index|" lines sorted by key
// without regard to case), with the loaded, changed and resort-needed flags,
// the current track, and the work guard that keeps message pumps inside
// long library work from running library commands under it.
//
// GUI thread only. Long work pumps messages through ProcessOtherMessages;
// what runs in that pump finds Busy() set, and the commands here ignore a
// call made from inside it. Sorts work on new lists, and the database, the
// key index and CurrentLine are replaced together, so that whatever the
// pump runs sees a database and an index that agree.

#include "app/library/DbFields.h"
#include "app/library/NewRecord.h"
#include "platform/rtl/StringList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* DatabaseFileName = "Tunebarn.db";
inline constexpr const char* KeyIndexFileName = "Key.dbi";
inline constexpr const char* DamagedDatabaseFileName = "Tunebarn.db.damaged";
inline constexpr const char* DatabaseBackupFileName = "Tunebarn.db.bak";
inline constexpr const char* DatabaseVersion = "DBV011";
inline constexpr const char* OldDatabaseVersion = "DBV010";
inline constexpr const char* DatabaseProblemText =
    "Tunebarn has detected a database problem.\r\rDatabase will be rebuilt.";

// When a DBV010 database is given, replaces it by its DBV011 form (each
// record gets fields 25 to 34 as a new record of its key has them:
// NewRecordLaterFields); true when converted.
bool Convertdb(TStringList& lines);

class TLibraryDb {
public:
  // folder: the User Files folder holding both files.
  explicit TLibraryDb(std::string folder);
  ~TLibraryDb();
  TLibraryDb(const TLibraryDb&) = delete;
  TLibraryDb& operator=(const TLibraryDb&) = delete;

  const std::string& Folder() const { return FFolder; }

  // The lists (empty while not loaded). Edit records through SetField and
  // mark the database changed; an edit of fields 1 to 3 sets resort needed.
  TStringList& Database() { return *FDatabase; }
  const TStringList& Database() const { return *FDatabase; }
  TStringList& KeyIndex() { return *FKeyIndex; }
  const TStringList& KeyIndex() const { return *FKeyIndex; }
  std::int32_t RecordCount() const;
  bool HasRecords() const { return RecordCount() > 0; }

  bool Loaded() const { return FLoaded; }
  bool Changed() const { return FChanged; }
  void SetChanged(bool value) { FChanged = value; }
  bool ResortNeeded() const { return FResortNeeded; }
  void SetResortNeeded(bool value) { FResortNeeded = value; }

  // Loads both files unless loaded. A DBV010 file is converted; a file with
  // another first line is not read: it is renamed, as it is, to
  // "Tunebarn.db.damaged" (or, when that name is taken, the first free
  // "Tunebarn.db.damaged.N"), the library starts empty and OnStatus says
  // where it went. When it cannot be moved it stays, and no save replaces
  // it. A folder, pipe or device under either name is not opened, and a
  // file that cannot be read is not read: an event line and a status text
  // name it, and no save replaces such a database. Blank lines are dropped; records
  // without 34 fields or with an empty key go to "Tunebarn.db.damaged"
  // (when that file cannot be written they are not loaded but stay at the
  // end of "Tunebarn.db" for a later load to set aside). Run bounds or a
  // key index that do not agree with the records raise OnRebuildNotice and
  // rebuild both (Sortdb). True when the database holds a record (the
  // database viewer button is enabled exactly then). Ignored (false) inside
  // a pump of library work.
  bool OpenDB();
  // When loaded and changed, writes both files as one unit, sorted first
  // (as Sortdb) when resort needed is set or the records' run bounds and
  // key index no longer agree with them, so that the next OpenDB finds
  // them whole: both are
  // written whole to temporary files before either replaces its old file
  // (the replaced database stays as "Tunebarn.db.bak"). A failed save is
  // reported through OnSaveFailed, leaves the old pair whole and gives
  // false; the lists then stay loaded and changed, so a later CloseDB can
  // try again. Ignored (false) inside a pump of library work.
  bool CloseDB();
  // When resort needed: sorts the records by album artist, album and track
  // (one stable sort, without regard to case), rebuilds the key index and
  // the run bounds (runs compare exactly), re-finds CurrentLine from
  // CurrentKey, sets changed and clears resort needed. Ignored (false)
  // inside a pump of library work; true when it sorted.
  bool Sortdb();
  // Installs a record list built aside (a scan's merge, made on a copy of
  // Database()): sorts it as Sortdb does and swaps it in with its key index
  // and CurrentLine, so the lists in place stay whole and agree until then.
  // Ignored (false) inside a pump of library work.
  bool InstallRecords(std::unique_ptr<TStringList> records);
  // SortByField with this library's pump; DupLog.txt goes to Folder().
  // Sorting Database() itself would leave the key index behind: sort a
  // copy and hand it to InstallRecords.
  void SortByField(TStringList& list, std::int32_t n, bool ignoreCase, bool dropDuplicates);
  // The record index of a key (without regard to case) through the key
  // index; -1 when not there.
  std::int32_t dbKeyToIndex(std::string_view key) const;

  // The loaded track: its library line (-1 none) and key.
  std::int32_t CurrentLine() const { return FCurrentLine; }
  void SetCurrentLine(std::int32_t value) { FCurrentLine = value; }
  const std::string& CurrentKey() const { return FCurrentKey; }
  void SetCurrentKey(std::string value) { FCurrentKey = std::move(value); }
  // RecordFile of CurrentLine's record with CurrentKey while the database
  // is loaded and CurrentLine names a record; else "".
  std::string CurrentTrackFile() const;
  // Writes field n of the loaded track's record (CurrentLine's) and marks
  // the database changed when the record changes; nothing while CurrentLine
  // names no record. While library work is on the stack (Busy) the write
  // waits, by CurrentKey, until the outermost work has returned: a sort or a
  // scan swaps new lists in when it returns, and a write into the lists in
  // place would go with them. Waiting writes are made in order just before
  // OnIdle runs (or when a pump outside any work ends); one whose key has
  // left the library is dropped.
  void SetCurrentTrackField(std::int32_t n, std::string_view value);
  // Field n of the record of key, as SetCurrentTrackField writes the loaded
  // track's: now, or while library work is on the stack when the outermost
  // work has returned. Nothing when the key is not in the library.
  void SetKeyField(std::string_view key, std::int32_t n, std::string_view value);
  // CurrentLine's record with the writes still waiting for CurrentKey made
  // on it; "" while CurrentLine names no record.
  std::string CurrentRecord() const;
  // The record of key with the writes still waiting for it made on it; ""
  // when the library holds no such key.
  std::string RecordOfKey(std::string_view key) const;
  struct TFieldWrite {
    std::string Key;
    std::int32_t Field = 0;
    std::string Value;
  };
  // The writes waiting for the library work to return, in the order made.
  const std::vector<TFieldWrite>& WaitingFieldWrites() const { return FWaitingWrites; }

  // A new record for a scan line, with this library's options (::NewRecord).
  std::string NewRecord(const std::string& line, std::string* unreadable = nullptr) const;
  TNewRecordContext& RecordContext() { return FRecordContext; }

  // Lets the GUI process messages now and then in long loops: one counter
  // for all callers; a call whose n is at least the counter only counts,
  // any other resets it and, while IsPlaying says so, calls ProcessMessages.
  void ProcessOtherMessages(std::int32_t n);
  // Runs the GUI's pending messages now, playing or not, as a pump of
  // library work: what it runs finds Busy() set.
  void PumpMessages();
  std::function<bool()> IsPlaying;        // the player's state has bit 4 (playing)
  std::function<void()> ProcessMessages;  // runs the GUI's pending messages

  // Library work on the stack: a command's own or a caller's (a scan).
  class TWork {
  public:
    explicit TWork(TLibraryDb& library);
    ~TWork();
    TWork(const TWork&) = delete;
    TWork& operator=(const TWork&) = delete;

  private:
    TLibraryDb& FLibrary;
  };
  // True while library work is on the stack (seen from inside its pump):
  // library commands are then ignored and a close request waits.
  bool Busy() const { return FWorkDepth > 0 || FPumpDepth > 0; }
  // True while a pump of ProcessOtherMessages runs.
  bool InPump() const { return FPumpDepth > 0; }
  // The outermost work has returned; a handler should post what it
  // deferred rather than run it here, inside the caller's stack.
  std::function<void()> OnIdle;

  // A line for the event log.
  std::function<void(const std::string& text)> OnEvent;
  // The rebuild notice (DatabaseProblemText) for the form's error box.
  std::function<void(const std::string& text)> OnRebuildNotice;
  // A status text for the message panel (text, seconds shown; 0 = until replaced).
  std::function<void(const std::string& text, std::int32_t seconds)> OnStatus;
  // A save that failed, with the file's name and the system's reason; when
  // empty, the text goes to the event log and stderr.
  std::function<void(const std::string& text)> OnSaveFailed;

private:
  class TPump;
  void Event(const std::string& text) const;
  // An event line that the user also sees on the message panel.
  void Notice(const std::string& text) const;
  void SaveFailed(const std::string& text) const;
  std::unique_ptr<TStringList> LoadDatabase();
  std::unique_ptr<TStringList> LoadKeyIndex() const;
  bool AddToDamaged(const TStringList& lines);
  void MoveToDamaged(const TStringList& lines);
  void SetAsideUnknownDatabase(const std::string& file);
  bool Consistent() const;
  void Rebuild();
  void SortInto(const TStringList& source);
  // Replaces both files, or neither.
  bool SaveFiles();
  // Field n of a record; the database is changed when the record is.
  void WriteField(std::int32_t line, std::int32_t n, std::string_view value);
  // record with the waiting writes for key made on it.
  std::string WithWaitingWrites(std::string record, std::string_view key) const;
  // Makes the waiting field writes once no work or pump is on the stack.
  void MakeWaitingWrites();
  void KeepBackup(const std::string& fileName, const std::string& backupName);

  std::string FFolder;
  std::unique_ptr<TStringList> FDatabase;
  std::unique_ptr<TStringList> FKeyIndex;
  // Damaged lines that could not be set aside: written back after the records.
  TStringList FDamagedKept;
  // A database that could not be read (or one of an unknown version that
  // could not be moved aside) stands in its place: no save may replace it.
  bool FKeepFileInPlace = false;
  bool FLoaded = false;
  bool FChanged = false;
  bool FResortNeeded = false;
  std::int32_t FCurrentLine = -1;
  std::string FCurrentKey;
  TNewRecordContext FRecordContext;
  std::int32_t FMessageCounter = 0;
  std::int32_t FWorkDepth = 0;
  std::int32_t FPumpDepth = 0;
  std::vector<TFieldWrite> FWaitingWrites;
};
