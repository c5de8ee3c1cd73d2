#pragma once
// Small helpers shared by the test suites.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TStringList;

namespace testsupport {

// A fresh folder in the process's temporary root, removed on destruction.
//
// The root is one folder under the system's temporary folder per test
// program, removed when the program ends. A death test's child process runs
// the test's body again and often ends without running destructors; it
// finds the root through the environment and makes its folders inside, so
// that what it leaves goes with the parent's root.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
  std::filesystem::path FPath;
};

// A fresh empty folder right under "/", its name starting with prefix (a
// path that reads like a switch: "/a:..."), removed on destruction. Path()
// is empty where the root cannot be written (the tests normally run as root).
class RootFolder {
public:
  explicit RootFolder(const std::string& prefix);
  ~RootFolder();
  RootFolder(const RootFolder&) = delete;
  RootFolder& operator=(const RootFolder&) = delete;
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

// Makes the temporary root (or takes the one a parent process made) before
// any thread starts: the environment is changed once, here. Each test
// program's main calls it first.
void PrepareTempRoot();

// Runs the GUI thread's event loop until done() holds or the timeout passes;
// returns done()'s last answer.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Runs the GUI thread's event loop for the given time.
void PumpFor(std::chrono::milliseconds duration);

// Waits, without running the event loop, until done() holds or the timeout
// passes; returns done()'s last answer.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// The kernel's id of the calling thread.
int CurrentThreadTid();
// Waits until the thread tid is asleep (blocked in a wait, a lock or a
// sleep) rather than running: a latch for "the other thread has reached the
// wait under test". False when it is not asleep within the timeout.
bool WaitUntilAsleep(int tid, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// The lines of a list.
std::vector<std::string> Lines(const TStringList& list);
// The lines of a text file as TStringList reads them; none when the file is missing.
std::vector<std::string> FileLines(const std::string& path);

// The path of a file in tests/fixtures.
std::string Fixture(const std::string& name);

// Sets an environment variable (nullopt removes it) for the life of the
// object, then puts the old value back.
class TEnvOverride {
public:
  TEnvOverride(std::string name, const std::optional<std::string>& value);
  ~TEnvOverride();
  TEnvOverride(const TEnvOverride&) = delete;
  TEnvOverride& operator=(const TEnvOverride&) = delete;

private:
  std::string FName;
  std::optional<std::string> FOld;
};

// A regular file of the system that this process, even as the super-user,
// cannot open for reading (another process's memory); "" when there is
// none here, and the test that needs one is skipped.
std::string UnreadableFile();

// Limits the size of files this process writes (RLIMIT_FSIZE) for the life
// of the object, with SIGXFSZ ignored, so a write past the limit fails with
// EFBIG as a full disk would fail it: for faults that hit a save part way.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(std::int64_t bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  std::int64_t FOldSoft;
  void (*FOldHandler)(int);
};

// Makes the calling thread bound by file permission bits for the life of
// the object, as a user other than the super-user is: the super-user's
// overrides (reading and writing any file, searching any folder) leave the
// thread's effective capabilities and come back at the end. Tests that need
// a file this process may not write (a read-only file) use it, since the
// tests run as the super-user. Active() is false where the overrides could
// not be given up; the test that needs them is then skipped.
class TPermissionBits {
public:
  TPermissionBits();
  ~TPermissionBits();
  TPermissionBits(const TPermissionBits&) = delete;
  TPermissionBits& operator=(const TPermissionBits&) = delete;
  bool Active() const { return FActive; }

private:
  bool FActive = false;
  bool FChanged = false;
  std::uint32_t FOldEffective[2] = {};
};

} // namespace testsupport
