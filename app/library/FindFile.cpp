#include "app/library/FindFile.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"

#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <set>
#include <utility>

namespace {

using TFolderId = std::pair<dev_t, ino_t>;

// The folder's identity after links: 0, or the system's error number when
// it cannot be had (ENOTDIR for something other than a folder).
int FolderId(const std::string& folder, TFolderId& id) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  id = {info.st_dev, info.st_ino};
  return 0;
}

// The sub-folders of folder (links to folders included), as folder + name.
void AppendSubFolders(const std::string& folder, std::deque<std::string>& queue) {
  const std::string prefix = IncludeTrailingPathDelimiter(folder);
  TSearchRec rec;
  for (std::int32_t found = FindFirst(prefix + "*.*", faAnyFile, rec); found == 0; found = FindNext(rec))
    if (rec.Attr & faDirectory) queue.push_back(prefix + rec.Name);
  FindClose(rec);
}

} // namespace

TFindFile::TFindFile(TComponent* owner) : TComponent(owner), FFiles(std::make_unique<TStringList>()) {}

TFindFile::~TFindFile() = default;

void TFindFile::SetFiles(TStringList* value) {
  if (value != nullptr) FFiles->Assign(*value);
}

void TFindFile::Execute() {
  // A search stopped once must not keep every later search from running.
  FAborted = false;
  FFiles->Clear();
  FTotalSize = 0;
  FFolderCount = 0;
  FFileCount = 0;
  if (BeforeExecute) BeforeExecute(this);
  if (!FDirectory.empty()) {
    if (FRecurse)
      SearchTree();
    else
      SearchFolder(FDirectory);
  }
  if (AfterExecute) AfterExecute(this);
}

void TFindFile::SearchTree() {
  std::deque<std::string> queue{FDirectory};
  std::set<TFolderId> searched;
  FFiles->BeginUpdate();
  while (!queue.empty() && !FAborted) {
    const std::string folder = std::move(queue.front());
    queue.pop_front();
    TFolderId id;
    if (const int error = FolderId(folder, id); error != 0) {
      FolderError(folder, error);
      continue;
    }
    if (!searched.insert(id).second) continue;
    AppendSubFolders(folder, queue);
    SearchFolder(folder);
  }
  FFiles->EndUpdate();
}

void TFindFile::FolderError(const std::string& folder, int error) {
  // ENOENT: nothing matched, or the folder went meanwhile.
  if (error == 0 || error == ENOENT || !OnFolderError) return;
  OnFolderError(this, IncludeTrailingPathDelimiter(folder), error);
}

void TFindFile::SearchFolder(const std::string& folder) {
  const std::string path = IncludeTrailingPathDelimiter(folder);
  if (OnNewPath) OnNewPath(this, path, FAborted);
  if (FAborted) return;
  TSearchRec rec;
  const auto mask = static_cast<std::int32_t>(FAttributes.Mask());
  std::int32_t found = FindFirst(path + FFilter, mask, rec);
  FolderError(path, found);
  for (; found == 0; found = FindNext(rec)) {
    FFiles->Add(path + rec.Name);
    if (rec.Attr == faDirectory)
      ++FFolderCount;
    else
      ++FFileCount;
    FTotalSize += rec.Size;
  }
  FindClose(rec);
}

namespace {

const bool registered = [] {
  RegisterClassInfo<TFindFile, TComponent>("TFindFile")
      .String("Directory", &TFindFile::Directory, &TFindFile::SetDirectory, std::string())
      .String("Filter", &TFindFile::Filter, &TFindFile::SetFilter, std::string("*.*"))
      .Bool("Recurse", &TFindFile::Recurse, &TFindFile::SetRecurse, false)
      .Set("Attributes", &TFindFile::Attributes, &TFindFile::SetAttributes, FileAttrNames, DefaultFindAttributes)
      .Strings("Files", &TFindFile::Files)
      .Event("BeforeExecute", &TFindFile::BeforeExecute)
      .Event("AfterExecute", &TFindFile::AfterExecute)
      .Event("OnNewPath", &TFindFile::OnNewPath);
  return true;
}();

} // namespace
