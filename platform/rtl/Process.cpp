#include "platform/rtl/Process.h"

#include "platform/rtl/Files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {

std::mutex GCommandLineLock;
std::vector<std::string> GArguments; // without the program name

std::string ReadProgramFileName() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "";
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

// ---- named mutexes ----

constexpr auto PollInterval = std::chrono::milliseconds(5);

bool IsUsableDir(const std::string& dir) {
  struct stat st {};
  return !dir.empty() && dir.front() == '/' && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(dir.c_str(), W_OK | X_OK) == 0;
}

// A folder under /tmp that only this user can use: anybody can make names
// there, so it must be our own real folder, not a link planted by another.
std::string PrivateTmpDir() {
  const std::string dir = "/tmp/tunebarn-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return "";
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return "";
  return dir;
}

std::string LockDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && IsUsableDir(runtime)) return runtime;
  return PrivateTmpDir();
}

std::uint64_t Fnv1a(const std::string& s) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The name as a harmless file name: letters, digits, "-", "_" and "." stay,
// every other byte becomes %XX, so "/" can neither leave the folder nor make
// two names meet. A long name keeps its start and gets a hash of the whole
// ("~" never survives escaping, so it cannot meet a short name).
std::string LockFileName(const std::string& name) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char c : name) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    if (safe) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += Hex[c >> 4];
      escaped += Hex[c & 15];
    }
  }
  constexpr std::size_t MaxEscaped = 160;
  if (escaped.size() > MaxEscaped) {
    std::string hash;
    for (std::uint64_t h = Fnv1a(name), i = 0; i < 16; ++i, h >>= 4) hash += Hex[h & 15];
    escaped = escaped.substr(0, MaxEscaped) + "~" + hash;
  }
  return "tunebarn-mutex-" + escaped + ".lock";
}

int OpenLockFile(const std::string& name, int flags) {
  const std::string dir = LockDir();
  if (dir.empty()) return -1;
  const std::string path = dir + "/" + LockFileName(name);
  int fd;
  do fd = open(path.c_str(), flags | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// The presence mark: a lock on the first byte that belongs to this open
// file (not to the process), shared by every open instance.
struct flock PresenceLock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  return lock;
}

// Takes an exclusive flock on fd within timeoutMs (INFINITE: no limit).
TWaitResult WaitForFlock(int fd, std::uint32_t timeoutMs) {
  const int operation = timeoutMs == INFINITE ? LOCK_EX : LOCK_EX | LOCK_NB;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (flock(fd, operation) == 0) return wrSignaled;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return wrError;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return wrTimeout;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(PollInterval, deadline - now));
  }
}

bool FcntlRetrying(int fd, int command, struct flock& lock) {
  int rc;
  do rc = fcntl(fd, command, &lock);
  while (rc < 0 && errno == EINTR);
  return rc == 0;
}

} // namespace

std::string ProgramFileName() {
  static const std::string name = ReadProgramFileName();
  return name;
}

std::string ProgramDir() {
  const std::string name = ProgramFileName();
  return name.substr(0, name.rfind('/') + 1);
}

void SetCommandLine(int argc, const char* const* argv) {
  std::lock_guard lock(GCommandLineLock);
  GArguments.clear();
  for (int i = 1; i < argc; ++i) GArguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

std::int32_t ParamCount() {
  std::lock_guard lock(GCommandLineLock);
  return static_cast<std::int32_t>(GArguments.size());
}

std::string ParamStr(std::int32_t index) {
  if (index == 0) return ProgramFileName();
  std::lock_guard lock(GCommandLineLock);
  if (index < 0 || static_cast<std::size_t>(index) > GArguments.size()) return "";
  return GArguments[index - 1];
}

TNamedMutex::TNamedMutex(const std::string& name) {
  FFile = OpenLockFile(name, O_CREAT);
  if (FFile < 0) return;
  struct flock presence = PresenceLock(F_RDLCK);
  if (!FcntlRetrying(FFile, F_OFD_SETLK, presence)) {
    close(FFile);
    FFile = -1;
  }
}

TNamedMutex::~TNamedMutex() {
  if (FFile >= 0) close(FFile); // drops the ownership and the presence mark
}

TWaitResult TNamedMutex::WaitFor(std::uint32_t timeoutMs) {
  if (FFile < 0) return wrError;
  if (FOwnCount > 0) {
    ++FOwnCount;
    return wrSignaled;
  }
  const TWaitResult result = WaitForFlock(FFile, timeoutMs);
  if (result == wrSignaled) FOwnCount = 1;
  return result;
}

bool TNamedMutex::Release() {
  if (FOwnCount == 0) return false;
  if (--FOwnCount == 0) flock(FFile, LOCK_UN);
  return true;
}

bool TNamedMutex::Exists(const std::string& name) {
  const int fd = OpenLockFile(name, 0);
  if (fd < 0) return false;
  // Asks whether an exclusive lock could be placed, without placing one.
  struct flock probe = PresenceLock(F_WRLCK);
  const bool asked = FcntlRetrying(fd, F_OFD_GETLK, probe);
  close(fd);
  return asked && probe.l_type != F_UNLCK;
}

TFileLock::TFileLock(std::string fileName) : FFileName(std::move(fileName)) {}

TFileLock::~TFileLock() {
  if (FFile >= 0) close(FFile); // drops the lock
}

TWaitResult TFileLock::WaitFor(std::uint32_t timeoutMs) {
  if (FHeld) return wrSignaled;
  if (FFile < 0) {
    FFile = OpenRegularFile(FFileName, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A folder that cannot be written may still hold the file: a lock
    // needs no write access.
    if (FFile < 0) FFile = OpenRegularFile(FFileName, O_RDONLY | O_CLOEXEC);
    if (FFile < 0) return wrError;
  }
  const TWaitResult result = WaitForFlock(FFile, timeoutMs);
  FHeld = result == wrSignaled;
  return result;
}

std::uint32_t Win32Platform() { return VER_PLATFORM_WIN32_NT; }
std::uint32_t Win32MajorVersion() { return 10; }
std::uint32_t Win32MinorVersion() { return 0; }

namespace {

// Behind a lock: a test may set the source while another thread reads the time.
std::mutex GTimeSourceLock;
std::shared_ptr<const TLocalTimeSource> GTimeSource;

} // namespace

void SetLocalTimeSource(TLocalTimeSource source) {
  auto shared = source ? std::make_shared<const TLocalTimeSource>(std::move(source)) : nullptr;
  const std::lock_guard lock(GTimeSourceLock);
  GTimeSource = std::move(shared);
}

void GetLocalTime(TSystemTime& time) {
  std::shared_ptr<const TLocalTimeSource> source;
  {
    const std::lock_guard lock(GTimeSourceLock);
    source = GTimeSource;
  }
  time = source ? (*source)() : SystemLocalTime();
}

TSystemTime SystemLocalTime() { return LocalTimeOf(std::chrono::system_clock::now()); }

TSystemTime LocalTimeOf(std::chrono::system_clock::time_point moment) {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
  // Whole seconds rounded down, also before 1970.
  const std::time_t seconds = static_cast<std::time_t>(since / 1000 - (since % 1000 < 0 ? 1 : 0));
  const auto milliseconds = static_cast<std::int64_t>(since - static_cast<std::int64_t>(seconds) * 1000);
  tm local{};
  localtime_r(&seconds, &local);
  TSystemTime time;
  time.wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
  time.wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
  time.wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  time.wDay = static_cast<std::uint16_t>(local.tm_mday);
  time.wHour = static_cast<std::uint16_t>(local.tm_hour);
  time.wMinute = static_cast<std::uint16_t>(local.tm_min);
  time.wSecond = static_cast<std::uint16_t>(local.tm_sec);
  time.wMilliseconds = static_cast<std::uint16_t>(milliseconds);
  return time;
}

namespace {

int DaysInMonth(int year, int month) {
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : Days[month - 1];
}

bool IsValidTime(const TSystemTime& t) {
  return t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= DaysInMonth(t.wYear, t.wMonth) &&
         t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

} // namespace

bool SetLocalTime(const TSystemTime& time) {
  if (!IsValidTime(time)) return false;
  tm local{};
  local.tm_year = time.wYear - 1900;
  local.tm_mon = time.wMonth - 1;
  local.tm_mday = time.wDay;
  local.tm_hour = time.wHour;
  local.tm_min = time.wMinute;
  local.tm_sec = time.wSecond;
  local.tm_isdst = -1;
  const time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return false;
  const timespec value{seconds, static_cast<long>(time.wMilliseconds) * 1000000L};
  return clock_settime(CLOCK_REALTIME, &value) == 0;
}
