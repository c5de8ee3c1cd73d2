#pragma once
// Small helpers shared by the test suites.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed on destruction.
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

} // namespace testsupport
