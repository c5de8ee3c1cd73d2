#include "app/library/FindFile.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <map>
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

bool InSystemTree(const std::string& path) {
  return IsWithin(path, "/proc") || IsWithin(path, "/sys") || IsWithin(path, "/dev");
}

// Whether a link on the way to the folder points into a system tree, its
// chain of links followed hop by hop as written (/proc/self/root names "/").
bool LinkLeadsIntoSystemTree(const std::string& folder) {
  std::string path = ExcludeTrailingPathDelimiter(folder);
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0) return false;
    target.resize(static_cast<std::size_t>(n));
    path = ExcludeTrailingPathDelimiter(ExpandFileName(target[0] == '/' ? target : ExtractFilePath(path) + target));
    if (InSystemTree(path)) return true;
  }
  return false;
}

// Whether the folder lies in the system's own trees of processes, kernel
// objects or devices, which hold no music and lead everywhere: reached
// through a link into one, or lying in one. Each tree is a file system of
// its own, so where a folder lies is decided once per device, by the real
// path of the first folder met on it.
bool SystemFolder(const std::string& folder, dev_t device, std::map<dev_t, bool>& systemDevices) {
  if (LinkLeadsIntoSystemTree(folder)) return true;
  const auto [at, fresh] = systemDevices.try_emplace(device, false);
  if (!fresh) return at->second;
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) return false;
  at->second = InSystemTree(real);
  std::free(real);
  return at->second;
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
  std::map<dev_t, bool> systemDevices;
  FFiles->BeginUpdate();
  while (!queue.empty() && !FAborted) {
    const std::string folder = std::move(queue.front());
    queue.pop_front();
    TFolderId id;
    if (const int error = FolderId(folder, id); error != 0) {
      FolderError(folder, error);
      continue;
    }
    if (SystemFolder(folder, id.first, systemDevices) || !searched.insert(id).second) continue;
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
