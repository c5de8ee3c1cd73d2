#pragma once
// The file system holding a path: where it is mounted and its label, read
// from the mount table and the label links the device manager keeps.
//
// systemRoot ("" for the real system) is prefixed to every system file read
// (proc/self/mountinfo, dev/disk/by-label/...), so the lookups can be tried
// on a folder laid out like a system; the paths asked about and the mount
// points returned are the system's own (without the prefix).

#include <string>

// The longest mount point that holds path (an absolute path; symlinks are
// resolved on the real system), "" when the mount table cannot be read.
std::string MountPointOf(const std::string& path, const std::string& systemRoot = "");

// The label of the file system holding path: the name of the link in
// dev/disk/by-label that resolves to the mount's device, with its "\xNN"
// escapes decoded. "" when the file system has no label or it is unknown.
std::string VolumeLabelOf(const std::string& path, const std::string& systemRoot = "");
