/*
 * Implements the file and path helpers on POSIX calls. Existence and kind tests go through stat,
 * so symlinks are followed, and NonRegularFileError is the shared guard that DeleteFile and
 * OpenRegularFile run before they touch a name. Path functions work on the text alone. FindFirst
 * reads a whole folder at once, filters each entry by mask and attributes, sorts the matches and
 * keeps them in the TSearchRec. FindNext then hands them out one per call through FillFromNext,
 * and FindClose empties the record, so no folder handle stays open between calls.
 */
#include "platform/rtl/Files.h"

#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// stat follows symlinks, so a link counts as what it ends at. Only the type bits of st_mode are
// compared, and a failing stat answers false.
bool StatIs(const std::string& name, mode_t type) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// lstat does not follow the last link, so a symlink that leads nowhere still counts as there.
// RenameFile relies on this so it never renames over such a name.
bool PathExists(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

// Bytes of the UTF-8 character at s[i]; a byte that does not start a valid
// sequence counts alone, as CompareText counts it.
std::size_t CharLength(std::string_view s, std::size_t i) {
  // The lead byte's top bits give the length: 110xxxxx is two bytes, 1110xxxx three and 11110xxx
  // four. For "é" the byte 0xC3 masked with 0xE0 gives 0xC0, so two bytes.
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 1;
  if ((b0 & 0xE0) == 0xC0) len = 2;
  else if ((b0 & 0xF0) == 0xE0) len = 3;
  else if ((b0 & 0xF8) == 0xF0) len = 4;
  // A sequence cut off by the end of the string, or one whose next bytes are not 10xxxxxx
  // continuation bytes, falls back to a single byte.
  if (len == 1 || i + len > s.size()) return 1;
  for (std::size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return len;
}

// What is left of a mask once the name is used up matches nothing but stars,
// or a final ".*", which also matches names without a dot.
bool MatchesEmpty(std::string_view rest) {
  // "" and "**" hold only stars and match. ".*" leaves the dot at index 0 followed by a star, so
  // it matches. "." alone has size 1 and fails, and so does "a*".
  const std::size_t end = rest.find_last_not_of('*');
  if (end == std::string_view::npos) return true;
  return end == 0 && rest[0] == '.' && rest.size() > 1;
}

// "*" matches any run of characters, "?" exactly one; letters match without
// regard to case. Backtracks only to the last star, so it stays linear-ish.
bool MatchesMask(std::string_view name, std::string_view mask) {
  // m and n are byte offsets in mask and name. starMask is where matching resumes after the last
  // star (npos while no star was seen), and starName is how far into the name that star has
  // reached.
  std::size_t n = 0, m = 0;
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    // A star records the resume points and consumes nothing yet; a run of stars just records them
    // again.
    if (m < mask.size() && mask[m] == '*') {
      starMask = ++m;
      starName = n;
      continue;
    }
    if (m < mask.size()) {
      const std::size_t ml = CharLength(mask, m);
      const std::size_t nl = CharLength(name, n);
      // "?" is one mask byte but takes a whole UTF-8 character of the name. Other characters
      // compare whole characters with SameText.
      if (mask[m] == '?' || SameText(mask.substr(m, ml), name.substr(n, nl))) {
        m += ml;
        n += nl;
        continue;
      }
    }
    // On a mismatch the last star swallows one more character of the name, and matching restarts
    // just after the star. With no star seen, the name cannot match. For name "README" and mask
    // "*.*", the "." never meets a dot, so the star swallows letters until the name is used up,
    // leaving ".*", which MatchesEmpty accepts.
    if (starMask == std::string_view::npos) return false;
    starName += CharLength(name, starName);
    n = starName;
    m = starMask;
  }
  return MatchesEmpty(mask.substr(m));
}

// Whether this process may write the file by its permission bits alone (a
// privileged process may write anything, but the file still counts as read-only).
class TWriteCheck {
public:
  TWriteCheck() : FUid(::geteuid()) {
    const int count = ::getgroups(0, nullptr);
    FGroups.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    // The group list can change between the two calls. When the count no longer agrees, the
    // supplementary groups are dropped and only the effective group added below is kept.
    if (count > 0 && ::getgroups(count, FGroups.data()) != count) FGroups.clear();
    FGroups.push_back(::getegid());
  }
  bool Writable(const struct stat& st) const {
    // The first class that applies decides alone: an owner without the owner write bit is refused
    // even when the group or other bits would allow writing.
    if (st.st_uid == FUid) return (st.st_mode & S_IWUSR) != 0;
    if (std::find(FGroups.begin(), FGroups.end(), st.st_gid) != FGroups.end())
      return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
  }

private:
  uid_t FUid;
  std::vector<gid_t> FGroups;
};

// Reads the attributes of one folder entry; false for a broken symlink or an
// entry that vanished meanwhile.
bool ReadEntry(int folder, const dirent& ent, const TWriteCheck& check, TSearchEntry& entry) {
  entry.Name = ent.d_name;
  entry.Attr = 0;
  struct stat st {};
  // The extra no-follow stat runs only when readdir reports a link or no type at all. For other
  // types the followed stat below is enough.
  if (ent.d_type == DT_LNK || ent.d_type == DT_UNKNOWN) {
    if (::fstatat(folder, ent.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) entry.Attr |= faSymLink;
  }
  // This stat follows the link, so the attributes, size and time are the target's. A broken link
  // fails here and the entry is skipped.
  if (::fstatat(folder, ent.d_name, &st, 0) != 0) return false;
  if (S_ISDIR(st.st_mode)) entry.Attr |= faDirectory;
  else if (!S_ISREG(st.st_mode)) entry.Attr |= faSysFile;
  if (entry.Name[0] == '.') entry.Attr |= faHidden;
  if (!check.Writable(st)) entry.Attr |= faReadOnly;
  // Size is 0 for anything but a regular file, and Time keeps only the whole seconds of the
  // modification time.
  entry.Size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
  entry.Time = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  return true;
}

// Where the extension starts, or the string's length when there is none.
std::size_t ExtensionStart(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.rfind('/');
  // A dot before the last slash belongs to a folder name. "/a.b/c" has no extension and gives its
  // length, while "/a/c.txt" gives the dot's index.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName.size();
  return dot;
}

void FillFromNext(TSearchRec& rec) {
  // The index is advanced after the entry is taken, so it always points at the next one to report.
  const TSearchEntry& e = rec.FindEntries[rec.FindNextIndex++];
  rec.Name = e.Name;
  rec.Size = e.Size;
  rec.Attr = e.Attr;
  rec.Time = e.Time;
}

} // namespace

bool FileExists(const std::string& fileName) { return StatIs(fileName, S_IFREG); }

bool DirectoryExists(const std::string& directory) { return StatIs(directory, S_IFDIR); }

std::string NonRegularFileKind(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return std::string();
  switch (st.st_mode & S_IFMT) {
    case S_IFREG: return std::string();
    case S_IFDIR: return "a folder";
    case S_IFIFO: return "a named pipe";
    case S_IFSOCK: return "a socket";
    default: return "a device";
  }
}

int NonRegularFileError(const std::string& fileName) {
  struct stat st {};
  // A failing stat gives 0 too: nothing is there, or a link leads nowhere.
  if (::stat(fileName.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
}

bool CreateDir(const std::string& directory) { return ::mkdir(directory.c_str(), 0777) == 0; }

bool RemoveDir(const std::string& directory) { return ::rmdir(directory.c_str()) == 0; }

bool DeleteFile(const std::string& fileName) {
  // errno is set by hand so the caller sees EISDIR or ENXIO as if unlink had refused.
  if (const int error = NonRegularFileError(fileName); error != 0) {
    errno = error;
    return false;
  }
  return ::unlink(fileName.c_str()) == 0;
}

bool ForceDirectories(const std::string& directory) {
  if (directory.empty()) return false;
  const std::string dir = ExcludeTrailingPathDelimiter(directory);
  // Each level in turn, from the top: every prefix that ends before a "/".
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    // The search starts at index 1 so it skips the leading slash of an absolute path. For "/a/b"
    // the levels are "/a" and then "/a/b", after which slash is npos and the loop ends. A level
    // ending in "/" comes from a doubled slash and is skipped. If mkdir fails with EEXIST because
    // the folder now exists, the level still counts as made.
    const std::string level = dir.substr(0, slash);
    if (!level.empty() && level.back() != '/' && !DirectoryExists(level) &&
        ::mkdir(level.c_str(), 0777) != 0 && !(errno == EEXIST && DirectoryExists(level)))
      return false;
    if (slash == std::string::npos) return true;
  }
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
  // With RENAME_NOREPLACE the kernel itself refuses an existing target, with EEXIST, which gives
  // false.
  if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // EINVAL, ENOSYS and ENOTSUP mean the kernel or the file system lacks the no-replace flag. Any
  // other error is a real failure.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // The file system cannot refuse a target by itself: link() never replaces one.
  if (::link(oldName.c_str(), newName.c_str()) == 0) {
    // When the old name cannot be removed, the new link is dropped again, so the file keeps only
    // its old name.
    if (::unlink(oldName.c_str()) == 0) return true;
    ::unlink(newName.c_str());
    return false;
  }
  // Folders cannot be linked; check the target, then rename.
  if (errno == EEXIST || PathExists(newName)) return false;
  return ::rename(oldName.c_str(), newName.c_str()) == 0;
}

std::string GetCurrentDir() {
  // With a null buffer and size 0, getcwd allocates the buffer itself, which is why it is freed
  // here. A failure gives "".
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return std::string();
  std::string result(cwd);
  std::free(cwd);
  return result;
}

std::string ExpandFileName(const std::string& fileName) {
  if (fileName.empty()) return fileName;
  const std::string full = fileName[0] == '/' ? fileName : GetCurrentDir() + "/" + fileName;
  std::vector<std::string_view> parts;
  const std::string_view view(full);
  // The condition uses <= so the part after the last slash is handled. Empty parts come from "//"
  // or a trailing slash and are dropped.
  for (std::size_t start = 0; start <= view.size();) {
    std::size_t end = view.find('/', start);
    if (end == std::string_view::npos) end = view.size();
    const std::string_view part = view.substr(start, end - start);
    if (part == "..") {
      // ".." at the root has nothing to remove and stays at the root. With the current folder
      // "/home", "a/../b/./c" leaves the parts home, b and c, so the result is "/home/b/c".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const auto part : parts) {
    result += '/';
    result += part;
  }
  // When nothing is left, as for "/" or "/..", the result is still "/". A trailing slash of the
  // input is kept.
  if (result.empty() || fileName.back() == '/') result += '/';
  return result;
}

std::string ExtractFilePath(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  // The slash is kept: "/a/b.mp3" gives "/a/", and a bare name gives "".
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
  return fileName.substr(ExtensionStart(fileName));
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
  return fileName.substr(0, ExtensionStart(fileName)) + extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + "/";
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  // Only one slash is removed: "a//" gives "a/".
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

bool IsWithin(const std::string& path, const std::string& folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  // The character after the prefix must be a slash: "/music/Rock" passes, and "/music2" fails on
  // the '2'.
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

int OpenRegularFile(const std::string& fileName, int flags, unsigned mode) {
  // The check runs before open, so a device is never opened at all.
  if (const int error = NonRegularFileError(fileName); error != 0) {
    errno = error;
    return -1;
  }
  int fd;
  do {
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer. An open interrupted by
    // a signal (EINTR) is retried.
    fd = ::open(fileName.c_str(), flags | O_NONBLOCK, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  // The fstat of the open descriptor catches a name swapped for something else between the check
  // and the open. After that the non-blocking flag is cleared again unless the caller's flags
  // asked for it.
  if (::fstat(fd, &st) != 0) error = errno;
  else if (S_ISDIR(st.st_mode)) error = EISDIR;
  else if (!S_ISREG(st.st_mode)) error = ENXIO;
  else if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  if (error == 0) return fd;
  ::close(fd);
  // errno is set after close, so close cannot change what the caller sees.
  errno = error;
  return -1;
}

int FileReadError(const std::string& fileName) {
  const int fd = OpenRegularFile(fileName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char byte = 0;
  ssize_t n;
  do {
    // One byte at offset 0 is read with pread. An empty file reads 0 bytes and counts as readable;
    // only a negative result is an error.
    n = ::pread(fd, &byte, 1, 0);
  } while (n < 0 && errno == EINTR);
  const int error = n < 0 ? errno : 0;
  ::close(fd);
  return error;
}

std::int64_t FileSize(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool DiskFree(const std::string& path, std::int64_t& freeBytes, std::int64_t& totalBytes) {
  freeBytes = 0;
  totalBytes = 0;
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return false;
  // The byte count is blocks times the fragment size. A product above the int64 range is clamped
  // to its maximum instead of wrapping.
  const auto bytes = [&](std::uint64_t blocks) {
    std::int64_t result = 0;
    if (__builtin_mul_overflow(blocks, static_cast<std::uint64_t>(vfs.f_frsize), &result))
      return std::numeric_limits<std::int64_t>::max();
    return result;
  };
  // f_bavail counts the blocks an unprivileged user may use, and f_blocks counts all of them.
  freeBytes = bytes(vfs.f_bavail);
  totalBytes = bytes(vfs.f_blocks);
  return true;
}

std::int32_t FindFirst(const std::string& pattern, std::int32_t attr, TSearchRec& rec) {
  // Any earlier search held in rec is dropped first.
  FindClose(rec);
  const std::size_t slash = pattern.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
  const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (mask.empty()) return ENOENT;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return errno;

  // These are the four bits the caller did not ask for; faReadOnly, faArchive and faSymLink never
  // exclude an entry. For attr = faDirectory the excluded bits are faHidden, faSysFile and
  // faVolumeID.
  const std::int32_t excluded = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  const TWriteCheck check;
  TSearchEntry entry;
  while (const dirent* ent = ::readdir(dir)) {
    const std::string_view name(ent->d_name);
    if (name == "." || name == "..") continue;
    // Hidden names and mask misses are dropped before any stat is made.
    if ((excluded & faHidden) != 0 && name[0] == '.') continue;
    if (!MatchesMask(name, mask)) continue;
    if (!ReadEntry(::dirfd(dir), *ent, check, entry) || (entry.Attr & excluded) != 0) continue;
    rec.FindEntries.push_back(entry);
  }
  ::closedir(dir);

  // Entries are sorted without regard to case, and ties are broken by the case-sensitive compare,
  // so names that differ only in case still get a fixed order.
  std::sort(rec.FindEntries.begin(), rec.FindEntries.end(),
            [](const TSearchEntry& a, const TSearchEntry& b) {
              const int c = CompareText(a.Name, b.Name);
              return c != 0 ? c < 0 : CompareStr(a.Name, b.Name) < 0;
            });
  // With no match, rec stays empty and the result is ENOENT. Otherwise the first match is filled
  // in at once.
  if (rec.FindEntries.empty()) return ENOENT;
  FillFromNext(rec);
  return 0;
}

std::int32_t FindNext(TSearchRec& rec) {
  if (rec.FindNextIndex >= rec.FindEntries.size()) return ENOENT;
  FillFromNext(rec);
  return 0;
}

void FindClose(TSearchRec& rec) {
  rec.FindEntries.clear();
  // shrink_to_fit releases the entries' memory as well as their count.
  rec.FindEntries.shrink_to_fit();
  rec.FindNextIndex = 0;
}
