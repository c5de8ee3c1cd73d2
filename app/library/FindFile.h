#pragma once
// The file search component: the files of one folder, or of a folder and
// every folder below it (breadth first), that match a name pattern and an
// attribute mask.

#include "platform/rtl/Component.h"
#include "platform/rtl/TSet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TStringList;

// Member k of the set adds 2 to the power k to the search's attribute mask
// (the values of faReadOnly ... faArchive).
enum TFileAttr : std::uint8_t { ffReadOnly, ffHidden, ffSystem, ffVolumeID, ffDirectory, ffArchive };
using TFileAttrs = TSet<TFileAttr>;
inline constexpr const char* FileAttrNames[] = {"ffReadOnly", "ffHidden",    "ffSystem",
                                                "ffVolumeID", "ffDirectory", "ffArchive"};
inline const TFileAttrs DefaultFindAttributes{ffReadOnly, ffHidden, ffSystem, ffArchive};

// Path is the folder about to be searched (with a trailing "/"); setting
// Abort stops the search before it.
using TNewPathEvent = std::function<void(TObject* Sender, const std::string& Path, bool& Abort)>;
// Path is a folder that could not be read (with a trailing "/"); Error is
// the system's error number.
using TFolderErrorEvent = std::function<void(TObject* Sender, const std::string& Path, int Error)>;

class TFindFile : public TComponent {
public:
  explicit TFindFile(TComponent* owner);
  ~TFindFile() override;

  const std::string& Directory() const { return FDirectory; }
  void SetDirectory(const std::string& value) { FDirectory = value; }
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& value) { FFilter = value; }
  bool Recurse() const { return FRecurse; }
  void SetRecurse(bool value) { FRecurse = value; }
  TFileAttrs Attributes() const { return FAttributes; }
  void SetAttributes(TFileAttrs value) { FAttributes = value; }
  // Full paths of what the last Execute found; assigning copies the lines.
  TStringList* Files() const { return FFiles.get(); }
  void SetFiles(TStringList* value);

  // Clears Files, the counters and the abort flag, fires BeforeExecute,
  // searches Directory (when not empty), fires AfterExecute. Each folder is
  // searched once even when links lead to it again (a link loop ends), and
  // nothing in /proc, /sys or /dev is searched, whether the root lies there
  // or a link leads there.
  virtual void Execute();

  // Stops the running search before its next folder.
  void SetAborted(bool value) { FAborted = value; }
  bool Aborted() const { return FAborted; }

  // Of the last Execute: bytes of the entries found, entries that are plain
  // folders, and the other entries.
  std::int64_t TotalSize() const { return FTotalSize; }
  std::int32_t FolderCount() const { return FFolderCount; }
  std::int32_t FileCount() const { return FFileCount; }

  TNotifyEvent BeforeExecute;
  TNotifyEvent AfterExecute;
  TNewPathEvent OnNewPath;
  // A folder to search that cannot be read, or a sub-folder that cannot be
  // reached (a name past the path limit): nothing below it is found.
  TFolderErrorEvent OnFolderError;

private:
  void SearchTree();
  void SearchFolder(const std::string& folder);
  // Tells OnFolderError of a folder that could not be read (error: errno).
  void FolderError(const std::string& folder, int error);

  std::string FDirectory;
  std::string FFilter = "*.*";
  bool FRecurse = false;
  TFileAttrs FAttributes = DefaultFindAttributes;
  std::unique_ptr<TStringList> FFiles;
  bool FAborted = false;
  std::int64_t FTotalSize = 0;
  std::int32_t FFolderCount = 0;
  std::int32_t FFileCount = 0;
};
