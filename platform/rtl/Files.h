#pragma once
// Files, folders and path names. Paths are native: "/" separates folders.

#include <cstdint>
#include <string>
#include <vector>

bool FileExists(const std::string& fileName);       // a regular file (after symlinks), not a folder
bool DirectoryExists(const std::string& directory); // a folder (after symlinks)
// What stands under the name when it is there but is not a regular file
// (after symlinks): "a folder", "a named pipe", "a device", "a socket";
// "" when it is a regular file or nothing is there.
std::string NonRegularFileKind(const std::string& fileName);
// The rule every writer follows: nothing is written, renamed or deleted
// over a name that is, or whose links end at, something other than a
// regular file (a device, a pipe, a socket, a folder). EISDIR for a folder,
// ENXIO for the others, 0 when a regular file or nothing is there (a link
// that leads nowhere counts as nothing).
int NonRegularFileError(const std::string& fileName);
// Creates every missing level; true when the folder exists afterwards.
bool ForceDirectories(const std::string& directory);
bool CreateDir(const std::string& directory);
bool RemoveDir(const std::string& directory);
// Refuses (errno as NonRegularFileError) what is not a regular file or a
// link to one: a save that deletes first must not replace a device.
bool DeleteFile(const std::string& fileName);
// Never replaces an existing newName: false when it exists or on failure.
bool RenameFile(const std::string& oldName, const std::string& newName);

// Absolute name with "." and ".." resolved by text alone (symlinks are not
// followed); a trailing "/" stays. "" stays "".
std::string ExpandFileName(const std::string& fileName);
std::string ExtractFilePath(const std::string& fileName); // with the trailing "/"
std::string ExtractFileName(const std::string& fileName);
std::string ExtractFileExt(const std::string& fileName);  // with the dot; "" when none
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
std::string IncludeTrailingPathDelimiter(const std::string& path);
// "/" itself stays "/": it names the root, not the current folder.
std::string ExcludeTrailingPathDelimiter(const std::string& path);
std::string GetCurrentDir();
// True when path is folder or lies below it, by the text alone: "/music"
// holds "/music/Rock" but not "/music2"; "/" holds every absolute path.
// Both are taken without a trailing "/".
bool IsWithin(const std::string& path, const std::string& folder);

// open(2) for regular files only, and never waiting: a folder of music or
// user files can hold a named pipe or a device, whose open or read would
// block for ever. Something that is not a regular file is refused before it
// is opened (opening some devices does something by itself). flags and mode
// are open's; O_NONBLOCK is used for the open only. Returns the descriptor,
// or -1 with errno set (EISDIR for a folder, ENXIO for any other file that
// is not a regular file).
int OpenRegularFile(const std::string& fileName, int flags, unsigned mode = 0666);
// Whether a file can be read: 0 when it opens as a regular file
// (OpenRegularFile, so never waiting) and its first byte reads (an empty
// file counts as readable); else the errno of the open or read that failed.
int FileReadError(const std::string& fileName);

// Bytes in a regular file; -1 when it is missing or not a regular file.
std::int64_t FileSize(const std::string& fileName);
// Free bytes (for an unprivileged user) and total bytes of the file system
// holding path; false (and both 0) when it cannot be asked.
bool DiskFree(const std::string& path, std::int64_t& freeBytes, std::int64_t& totalBytes);

inline constexpr std::int32_t faReadOnly = 0x01;
inline constexpr std::int32_t faHidden = 0x02;  // the name starts with "."
inline constexpr std::int32_t faSysFile = 0x04; // a device, pipe or socket
inline constexpr std::int32_t faVolumeID = 0x08;
inline constexpr std::int32_t faDirectory = 0x10;
inline constexpr std::int32_t faArchive = 0x20;
inline constexpr std::int32_t faSymLink = 0x40;
inline constexpr std::int32_t faAnyFile = 0x3F;

struct TSearchEntry {
  std::string Name;
  std::int64_t Size = 0;
  std::int32_t Attr = 0;
  std::int64_t Time = 0;
};

struct TSearchRec {
  std::int64_t Time = 0; // modification time, seconds since the epoch
  std::int64_t Size = 0;
  std::int32_t Attr = 0;
  std::string Name; // the file name only
  // Search state: the matches of FindFirst, in order, and the next one to report.
  std::vector<TSearchEntry> FindEntries;
  std::size_t FindNextIndex = 0;
};

// pattern = "folder/wildcard" ("*" and "?", without regard to case; "*.*"
// matches every name). Plain files always match; folders need faDirectory,
// names starting with "." need faHidden, devices, pipes and sockets need
// faSysFile; "." and ".." never match. faReadOnly: the permission bits do not
// let this user write (even if a privileged user could). A symlink reports its
// target's attributes plus faSymLink; a broken one is skipped. The whole
// folder is read at once and the matches are sorted by name with CompareText.
// Returns 0 or an errno value (ENOENT when nothing matches or the folder is missing).
std::int32_t FindFirst(const std::string& pattern, std::int32_t attr, TSearchRec& rec);
std::int32_t FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);
