#pragma once
// The running process: its file and folder, the command line, named
// mutexes shared between processes, the system's version flags and the
// local time.

#include "platform/rtl/SyncObjs.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// The program's file as an absolute path, "" when it cannot be read.
std::string ProgramFileName();
// The folder of the program's file, with a trailing "/".
std::string ProgramDir();

// main hands its arguments over once; until then there are none.
void SetCommandLine(int argc, const char* const* argv);
// Number of arguments after the program name.
std::int32_t ParamCount();
// Argument i (1 .. ParamCount); 0 is the program's file; "" out of range.
std::string ParamStr(std::int32_t index);

// A mutex shared by every process of the user that opens the same name.
// Behind it is one lock file in $XDG_RUNTIME_DIR (or a private folder under
// /tmp): the owner holds an exclusive flock on it, and every open instance
// holds a shared lock on its first byte, which tells others that the mutex
// exists and can be tested without taking it. The system drops both when a
// process dies, so an owner that crashes never blocks the next start. Each
// instance opens the file itself, so two instances in one process exclude
// each other as two processes do. An instance belongs to one thread.
class TNamedMutex {
public:
  explicit TNamedMutex(const std::string& name);
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // Takes ownership within timeoutMs (INFINITE: no limit); owning it
  // already counts as one more ownership to release. wrError when the lock
  // files could not be opened.
  TWaitResult WaitFor(std::uint32_t timeoutMs);
  // Gives up one ownership; false when this instance does not own it.
  bool Release();
  // Whether an instance of this name is open (owned or not) in this or
  // another process.
  static bool Exists(const std::string& name);

private:
  int FFile = -1;
  std::int32_t FOwnCount = 0;
};

// An advisory lock (flock) on one file, made when missing, that one holder
// at a time owns: a data folder used from two sessions or two machines (a
// network home) is held by one program. The system drops the lock when the
// process dies, so a crash leaves nothing stale. Each instance opens the
// file itself, so two instances in one process exclude each other.
class TFileLock {
public:
  explicit TFileLock(std::string fileName);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Takes the lock within timeoutMs (INFINITE: no limit): wrSignaled, or
  // wrTimeout while another holder keeps it; wrError when the file cannot
  // be made or opened (a folder that cannot be written and holds none).
  TWaitResult WaitFor(std::uint32_t timeoutMs);
  bool Held() const { return FHeld; }
  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
  int FFile = -1;
  bool FHeld = false;
};

inline constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;
// The system reads as the NT family, version 10.0.
std::uint32_t Win32Platform();
std::uint32_t Win32MajorVersion();
std::uint32_t Win32MinorVersion();

struct TSystemTime {
  std::uint16_t wYear = 0;
  std::uint16_t wMonth = 0;     // 1 .. 12
  std::uint16_t wDayOfWeek = 0; // 0 = Sunday
  std::uint16_t wDay = 0;
  std::uint16_t wHour = 0;
  std::uint16_t wMinute = 0;
  std::uint16_t wSecond = 0;
  std::uint16_t wMilliseconds = 0;
};

// The local date and time: the system clock's, or the source's when one is
// set. Any thread.
void GetLocalTime(TSystemTime& time);
// Where GetLocalTime reads the time from now on, for tests and the test
// hook; an empty source restores the system clock. Any thread.
using TLocalTimeSource = std::function<TSystemTime()>;
void SetLocalTimeSource(TLocalTimeSource source);
// The system clock's local time, whatever the source.
TSystemTime SystemLocalTime();
// The local time at a moment of the system clock.
TSystemTime LocalTimeOf(std::chrono::system_clock::time_point moment);
// Sets the system clock (wDayOfWeek is ignored). False for an invalid date
// or time and when the process may not set the clock.
bool SetLocalTime(const TSystemTime& time);
