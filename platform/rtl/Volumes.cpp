#include "platform/rtl/Volumes.h"

#include "platform/rtl/Files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TMount {
  std::string Point;  // where it is mounted
  std::string Source; // the device named in the table ("/dev/sda1", "tmpfs", ...)
  unsigned Major = 0;
  unsigned Minor = 0;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The mount table writes blanks, tabs, line breaks and backslashes as "\ooo".
std::string DecodeOctalEscapes(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) && IsOctal(text[i + 2]) &&
        IsOctal(text[i + 3])) {
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The label links write every byte outside a safe set as "\xNN".
std::string DecodeHexEscapes(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
        HexDigit(text[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One line of the mount table: "id parent major:minor root point options
// [optional fields] - type source super-options".
bool ParseMountLine(const std::string& line, TMount& mount) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  if (fields.size() < 5) return false;
  std::size_t dash = 6;
  while (dash < fields.size() && fields[dash] != "-") ++dash;
  mount.Point = DecodeOctalEscapes(fields[4]);
  mount.Source = dash + 2 < fields.size() ? DecodeOctalEscapes(fields[dash + 2]) : std::string();
  const std::string& numbers = fields[2];
  const std::size_t colon = numbers.find(':');
  if (colon == std::string::npos) return !mount.Point.empty();
  mount.Major = static_cast<unsigned>(std::strtoul(numbers.substr(0, colon).c_str(), nullptr, 10));
  mount.Minor = static_cast<unsigned>(std::strtoul(numbers.substr(colon + 1).c_str(), nullptr, 10));
  return !mount.Point.empty();
}

// The path as the mount table sees it: absolute, with the real system's
// symlinks resolved (a folder reached through a link lies on the link
// target's file system).
std::string TablePath(const std::string& path, const std::string& systemRoot) {
  std::string absolute = ExcludeTrailingPathDelimiter(ExpandFileName(path));
  if (!systemRoot.empty()) return absolute;
  std::error_code ec;
  const fs::path resolved = fs::canonical(absolute, ec);
  return ec ? absolute : resolved.string();
}

// The mount holding path: the longest mount point that contains it; of two
// mounts on the same point the later (the one on top) wins.
bool FindMount(const std::string& path, const std::string& systemRoot, TMount& found) {
  std::ifstream table(systemRoot + "/proc/self/mountinfo");
  if (!table) return false;
  const std::string target = TablePath(path, systemRoot);
  bool any = false;
  for (std::string line; std::getline(table, line);) {
    TMount mount;
    if (!ParseMountLine(line, mount) || !IsWithin(target, mount.Point)) continue;
    if (any && mount.Point.size() < found.Point.size()) continue;
    found = mount;
    any = true;
  }
  return any;
}

// Where a link in the fake or real system points, inside that system.
std::string LinkTarget(const fs::path& link, const std::string& systemRoot) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  if (ec) return {};
  const fs::path inSystem = target.is_absolute() ? fs::path(systemRoot + target.string()) : link.parent_path() / target;
  return inSystem.lexically_normal().string();
}

std::string Resolved(const std::string& path) {
  std::error_code ec;
  const fs::path resolved = fs::canonical(path, ec);
  return ec ? fs::path(path).lexically_normal().string() : resolved.string();
}

// Whether the device file names the mount's device: the same file (after
// links), or a block device with the mount's device numbers.
bool IsMountDevice(const std::string& device, const TMount& mount, const std::string& systemRoot) {
  if (!mount.Source.empty() && mount.Source[0] == '/' && Resolved(device) == Resolved(systemRoot + mount.Source))
    return true;
  struct stat info {};
  return stat(device.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && (mount.Major != 0 || mount.Minor != 0) &&
         major(info.st_rdev) == mount.Major && minor(info.st_rdev) == mount.Minor;
}

} // namespace

std::string MountPointOf(const std::string& path, const std::string& systemRoot) {
  TMount mount;
  return FindMount(path, systemRoot, mount) ? mount.Point : std::string();
}

std::string VolumeLabelOf(const std::string& path, const std::string& systemRoot) {
  TMount mount;
  if (!FindMount(path, systemRoot, mount)) return {};
  std::error_code ec;
  for (fs::directory_iterator it(systemRoot + "/dev/disk/by-label", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string device = LinkTarget(it->path(), systemRoot);
    if (!device.empty() && IsMountDevice(device, mount, systemRoot))
      return DecodeHexEscapes(it->path().filename().string());
  }
  return {};
}
