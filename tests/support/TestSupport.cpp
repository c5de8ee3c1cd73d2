/*
 * Implements the test helpers: a temporary root per process, shared with child processes through
 * an environment variable, and folders under it removed on scope exit. Other helpers wait for a
 * condition, pumping GUI events or only sleeping, read and write files, and make scoped changes to
 * environment variables, the file size limit and the thread's capabilities. The root is made by
 * the first TempRoot call. The test mains call PrepareTempRoot before any test, which makes the
 * root and points XDG_RUNTIME_DIR inside it.
 */
#include "support/TestSupport.h"

#include "platform/rtl/StringList.h"


#include <QCoreApplication>
#include <QEventLoop>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace testsupport {

namespace {

inline constexpr const char* kTempRootVar = "TUNEBARN_TEST_TMP";

// mkdtemp replaces the six X with a unique suffix and creates the folder; the filled-in pattern is
// the result.
std::filesystem::path MakeFolderIn(const std::filesystem::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + parent.string());
  return pattern;
}

// Removed only by the process that made it: not by a child that took it
// from the environment, nor by a forked copy of its maker.
class TTempRoot {
public:
  // A root inherited through the variable is used as it is and FMaker stays 0, so this process
  // never removes it. Otherwise a new root is made and exported, so child processes use the same
  // one.
  TTempRoot() {
    const char* inherited = std::getenv(kTempRootVar);
    std::error_code ec;
    if (inherited != nullptr && std::filesystem::is_directory(inherited, ec)) {
      FPath = inherited;
      return;
    }
    FPath = MakeFolderIn(std::filesystem::temp_directory_path(), "tunebarn-test-");
    FMaker = ::getpid();
    setenv(kTempRootVar, FPath.c_str(), 1);
  }
  ~TTempRoot() {
    // A forked copy keeps its parent's FMaker, which differs from its own pid, so it leaves the
    // parent's folder in place.
    if (FMaker != ::getpid()) return;
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TTempRoot(const TTempRoot&) = delete;
  TTempRoot& operator=(const TTempRoot&) = delete;
  const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
  pid_t FMaker = 0;
};

const TTempRoot& TempRoot() {
  // Made on the first call and destroyed at normal program exit.
  static const TTempRoot root;
  return root;
}

} // namespace

void PrepareTempRoot() {
  // The program's single-instance locks live in the runtime folder: each
  // test process gets its own, so suites running side by side (and a
  // program the user runs meanwhile) never see each other's.
  const std::filesystem::path runtime = TempRoot().Path() / "runtime";
  std::error_code ec;
  std::filesystem::create_directories(runtime, ec);
  // Private, as a runtime folder must be (the GUI library checks).
  if (!ec) std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, ec);
  if (!ec) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// Makes a folder directly under /; when mkdtemp fails, FPath stays empty and the destructor does
// nothing.
RootFolder::RootFolder(const std::string& prefix) {
  std::string name = "/" + prefix + "XXXXXX";
  if (::mkdtemp(name.data()) != nullptr) FPath = name;
}

RootFolder::~RootFolder() {
  // rmdir removes the folder only when it is empty.
  if (!FPath.empty()) ::rmdir(FPath.c_str());
}

// Each TempDir lies inside the process's root, so whatever a TempDir leaves goes when the root is
// removed.
TempDir::TempDir() : FPath(MakeFolderIn(TempRoot().Path(), "dir-")) {}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // Checks once more at the deadline, so a condition met during the last pump still counts.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    // Processes events for up to 10 ms, then sleeps 1 ms so the loop does not spin when there are
    // none.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void PumpFor(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Same as PumpUntil, except that no events are processed while waiting.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int CurrentThreadTid() { return static_cast<int>(::gettid()); }

namespace {

// The state letter of /proc/self/task/<tid>/stat ('R' running, 'S' asleep,
// ...); the name before it is in parentheses and may hold any character.
char ThreadState(int tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searching for the last ')' skips a name holding ')' or spaces, and the letter sits two places
  // after it: "42 (a) b) S 1" gives 'S'. An unreadable file gives '?'.
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

} // namespace

// 'S' is the state of a thread blocked in an interruptible sleep.
bool WaitUntilAsleep(int tid, std::chrono::milliseconds timeout) {
  return WaitUntil([tid] { return ThreadState(tid) == 'S'; }, timeout);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened yields an empty string.
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(list.Count()));
  for (std::int32_t i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

std::vector<std::string> FileLines(const std::string& path) {
  TStringList list;
  // A missing file gives an empty vector without calling LoadFromFile.
  if (std::filesystem::exists(path)) list.LoadFromFile(path);
  return Lines(list);
}

std::string Fixture(const std::string& name) { return std::string(TUNEBARN_FIXTURES_DIR) + "/" + name; }

// Saves the old value first; nullopt unsets the variable, and the destructor restores the old
// value or unsets it when there was none.
TEnvOverride::TEnvOverride(std::string name, const std::optional<std::string>& value) : FName(std::move(name)) {
  if (const char* old = std::getenv(FName.c_str())) FOld = old;
  if (value) setenv(FName.c_str(), value->c_str(), 1);
  else unsetenv(FName.c_str());
}

TEnvOverride::~TEnvOverride() {
  if (FOld) setenv(FName.c_str(), FOld->c_str(), 1);
  else unsetenv(FName.c_str());
}

TFileSizeLimit::TFileSizeLimit(std::int64_t bytes) {
  // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
  FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  FOldSoft = static_cast<std::int64_t>(limit.rlim_cur);
  // Only the soft limit changes; the destructor puts the old soft value back and leaves the hard
  // limit alone.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
}

TFileSizeLimit::~TFileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(FOldSoft);
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, FOldHandler);
}

namespace {

// The calling thread's capabilities (the system call acts on this thread
// alone, unlike the library's wrappers of the user ids).
bool GetThreadCaps(__user_cap_data_struct (&data)[2]) {
  // Version 3 uses two 32-bit data words; pid 0 names the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetThreadCaps(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

TPermissionBits::TPermissionBits() {
  __user_cap_data_struct data[2] = {};
  if (!GetThreadCaps(data)) return;
  FOldEffective[0] = data[0].effective;
  FOldEffective[1] = data[1].effective;
  // These capabilities bypass file permission checks; all three sit in word 0, which holds
  // capabilities 0 to 31.
  constexpr std::uint32_t overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
  // When none is effective, permission bits already apply: FActive is set while FChanged stays
  // false, so the destructor does nothing.
  if ((data[0].effective & overrides) == 0) {
    FActive = true;
    return;
  }
  data[0].effective &= ~overrides;
  // Only the effective set is cut, the permitted set is kept, so the destructor can restore the
  // saved words.
  FChanged = FActive = SetThreadCaps(data);
}

TPermissionBits::~TPermissionBits() {
  if (!FChanged) return;
  __user_cap_data_struct data[2] = {};
  if (!GetThreadCaps(data)) return;
  data[0].effective = FOldEffective[0];
  data[1].effective = FOldEffective[1];
  SetThreadCaps(data);
}

// Returns the first regular file under /proc that exists but cannot be opened for reading, or an
// empty string when no candidate fits; a candidate that opens is closed and skipped.
std::string UnreadableFile() {
  for (const char* candidate : {"/proc/1/mem", "/proc/1/environ"}) {
    struct stat st {};
    if (::stat(candidate, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int fd = ::open(candidate, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return candidate;
    ::close(fd);
  }
  return std::string();
}

} // namespace testsupport
