/*
 * Checks the process helpers against the running system: the program's own path and arguments,
 * named mutexes and file locks, the Win32-style version values and local time. Named-mutex tests
 * use a fixture that points XDG_RUNTIME_DIR at an empty folder of their own, so each mutex file a
 * test makes lands there and can be counted. Ownership across processes goes through ForkHolder,
 * which forks a child that takes the lock, reports over a pipe and keeps the lock until the parent
 * kills it. Time is compared with the system clock, read through a replaceable source, and set
 * only with values that must be refused.
 */
#include "platform/rtl/Process.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

using testsupport::TEnvOverride;

// Named mutexes live in a runtime folder of the test's own.
class NamedMutex : public testing::Test {
protected:
  // FTemp and FRuntime are already initialised when this body runs, so the folder is made inside
  // the temporary directory after XDG_RUNTIME_DIR already names it, and before any test body makes
  // a mutex.
  NamedMutex() { std::filesystem::create_directory(RunDir()); }
  std::filesystem::path RunDir() const { return FTemp.Path() / "run"; }

  // Declared before FRuntime because members are initialised in declaration order, and FRuntime's
  // initializer calls RunDir(), which reads FTemp's path.
  testsupport::TempDir FTemp;
  // With XDG_RUNTIME_DIR on RunDir(), the count in NamesStayInsideTheFolderAndNeverMeet sees only
  // the files its own mutexes made.
  TEnvOverride FRuntime{"XDG_RUNTIME_DIR", RunDir().string()};
};

// Forks a child that takes a lock with take(), tells whether it got it and
// holds it until killed; returns the child's id once it has answered.
template <typename Take> pid_t ForkHolder(Take take) {
  // The pipe carries one byte from child to parent; the parent's blocking read makes it wait until
  // the child has really tried the lock, so the caller never probes before the child owns it.
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    auto lock = take();
    // WaitFor(0) tries once without waiting; only wrSignaled counts as held, and a timeout or
    // error answers 'n'.
    const char answer = lock->WaitFor(0) == wrSignaled ? 'y' : 'n';
    // If the byte cannot be sent the child exits with status 1; its end of the pipe closes with
    // it, so the parent's read sees end of file and the call fails.
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    // The lock object is never destroyed here, so nothing releases it in the ordinary way; only
    // the death of the process can free it, which is what the callers check.
    for (;;) pause(); // holds it until killed
  }
  // The parent closes its copy of the write end; otherwise a child that died without writing would
  // leave the read below blocked for ever instead of returning end of file.
  close(ready[1]);
  char answer = 0;
  // child > 0 is tested first so that a failed fork (-1) reads nothing; got is true only for
  // exactly one byte that is 'y'.
  const bool got = child > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
  close(ready[0]);
  // A child that started but did not report the lock is killed and reaped so no holder outlives
  // the test; -1 is what the callers' ASSERT_GT rejects.
  if (!got && child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
  }
  return child;
}

} // namespace

TEST(Process, ProgramFileAndFolderNameTheRunningProgram) {
  const std::string file = ProgramFileName();
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.front(), '/');
  // equivalent() compares the files themselves, so the text of the path may differ from the
  // /proc/self/exe link yet name the same executable.
  EXPECT_TRUE(std::filesystem::equivalent(file, "/proc/self/exe"));
  const std::string dir = ProgramDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir + std::filesystem::path(file).filename().string(), file);
  EXPECT_EQ(ParamStr(0), file);
}

TEST(Process, CommandLineArguments) {
  const char* argv[] = {"program", "/R", "", "/home/someone/Music"};
  // ParamCount() leaves out the program itself, so four entries give 3; ParamStr(0) is the program
  // file name, not the "program" given in argv[0].
  SetCommandLine(4, argv);
  EXPECT_EQ(ParamCount(), 3);
  const std::pair<std::int32_t, std::string> cases[] = {
      {0, ProgramFileName()}, {1, "/R"}, {2, ""}, {3, "/home/someone/Music"}, {4, ""}, {-1, ""}};
  // The empty argument keeps its place at index 2; indexes 4 and -1 are out of range and give an
  // empty string rather than an error.
  for (const auto& [index, expected] : cases) EXPECT_EQ(ParamStr(index), expected) << index;
  SetCommandLine(1, argv);
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_EQ(ParamStr(1), "");
}

// Two instances of one name in one process act as separate holders, each counting its own nested
// ownerships. Trace: a takes it (1), b times out after 30 ms, a takes it again (2), one Release
// leaves 1 so b still times out, the second leaves 0, a third Release returns false because a owns
// nothing, and only then does b get it.
TEST_F(NamedMutex, SecondHolderTimesOutUntilEveryOwnershipIsReleased) {
  TNamedMutex a("Tunebarn");
  TNamedMutex b("Tunebarn");
  ASSERT_EQ(a.WaitFor(0), wrSignaled);
  EXPECT_EQ(b.WaitFor(30), wrTimeout);
  EXPECT_EQ(a.WaitFor(0), wrSignaled); // owned twice now
  EXPECT_TRUE(a.Release());
  EXPECT_EQ(b.WaitFor(0), wrTimeout);
  EXPECT_TRUE(a.Release());
  EXPECT_FALSE(a.Release());
  EXPECT_EQ(b.WaitFor(0), wrSignaled);
  EXPECT_FALSE(a.Release());

  // A waiter gets it when the owner lets go during the wait.
  const int waiter = testsupport::CurrentThreadTid();
  // WaitUntilAsleep makes the release happen while the main thread is already blocked in a.WaitFor
  // below, so this checks a wake-up during a wait, not an acquire before it.
  std::thread releaser([&] {
    testsupport::WaitUntilAsleep(waiter);
    b.Release();
  });
  EXPECT_EQ(a.WaitFor(10000), wrSignaled);
  releaser.join();
}

// Exists follows whether any instance is open, not whether one owns it; the destruction of the
// only instance at the end of the block makes it false again.
TEST_F(NamedMutex, ExistsWhileAnyInstanceIsOpenOwnedOrNot) {
  EXPECT_FALSE(TNamedMutex::Exists("Tunebarn"));
  {
    TNamedMutex m("Tunebarn");
    EXPECT_TRUE(TNamedMutex::Exists("Tunebarn"));
    EXPECT_FALSE(TNamedMutex::Exists("TUNEBARN")); // names are exact
    ASSERT_EQ(m.WaitFor(0), wrSignaled);
    EXPECT_TRUE(TNamedMutex::Exists("Tunebarn"));
  }
  EXPECT_FALSE(TNamedMutex::Exists("Tunebarn"));
}

TEST_F(NamedMutex, OwnerInAnotherProcessHoldsItUntilThatProcessDies) {
  const pid_t child = ForkHolder([] { return std::make_unique<TNamedMutex>("CorvaneScreenSaverTunebarn"); });
  ASSERT_GT(child, 0) << "the child took the mutex";

  // The parent's instance times out while the child lives, and once the child is killed and reaped
  // the same instance gets it, so ownership ends with its process.
  TNamedMutex m("CorvaneScreenSaverTunebarn");
  EXPECT_EQ(m.WaitFor(50), wrTimeout);
  EXPECT_TRUE(TNamedMutex::Exists("CorvaneScreenSaverTunebarn"));
  kill(child, SIGKILL);
  int status = 0;
  // Reaping the child first means the process is fully gone, not just signalled, when the final
  // WaitFor starts.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(m.WaitFor(5000), wrSignaled);
}

// A file lock is the same in every session (it names a file, not a runtime
// folder); a holder killed outright leaves nothing that blocks the next.
TEST(FileLock, HeldByOneHolderUntilItGoesOrItsProcessDies) {
  testsupport::TempDir dir;
  const std::string file = (dir.Path() / "Tunebarn.lock").string();
  {
    TFileLock a(file), b(file);
    EXPECT_EQ(a.WaitFor(0), wrSignaled);
    // As with a named mutex, a second WaitFor(0) on the same instance succeeds again while another
    // instance on the file is kept out.
    EXPECT_EQ(a.WaitFor(0), wrSignaled);
    // Pointing XDG_RUNTIME_DIR elsewhere before b tries shows the lock depends only on the file
    // path.
    TEnvOverride otherSession{"XDG_RUNTIME_DIR", dir.Path().string()};
    EXPECT_EQ(b.WaitFor(30), wrTimeout);
    EXPECT_FALSE(b.Held());
  }
  const pid_t child = ForkHolder([&] { return std::make_unique<TFileLock>(file); });
  ASSERT_GT(child, 0) << "the child took the lock";
  TFileLock lock(file);
  EXPECT_EQ(lock.WaitFor(50), wrTimeout);
  kill(child, SIGKILL);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_EQ(lock.WaitFor(5000), wrSignaled);
  // A lock file whose folder does not exist gives wrError, distinct from a timeout.
  EXPECT_EQ(TFileLock((dir.Path() / "missing/x.lock").string()).WaitFor(0), wrError);
}

TEST_F(NamedMutex, NamesStayInsideTheFolderAndNeverMeet) {
  // The names hold separators, dot names, the empty name, a space, non-ASCII bytes,
  // near-duplicates and two 1000-character names, one longer by a single character. Each instance
  // must get its name at once: as shown above, a second instance of a name already owned in this
  // process would time out.
  const std::vector<std::string> names = {
      "a/b",  "a%2Fb", "a_2Fb", "../escape", "..", ".", "", "with space", "\xC3\xBCml\xC3\xA4ut",
      std::string(1000, 'x'), std::string(1000, 'x') + "y", std::string(160, 'x') + "~"};
  std::vector<std::unique_ptr<TNamedMutex>> held;
  for (const std::string& name : names) {
    held.push_back(std::make_unique<TNamedMutex>(name));
    EXPECT_EQ(held.back()->WaitFor(0), wrSignaled) << "name \"" << name << "\" met another";
  }
  std::size_t files = 0;
  // One regular file per name means no two names shared a file and none became a folder.
  for (const auto& entry : std::filesystem::directory_iterator(RunDir())) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, names.size());
  std::size_t outside = 0;
  // Counting the temporary directory too catches a name such as "../escape" that made its file one
  // level up.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(FTemp.Path())) ++outside;
  EXPECT_EQ(outside, 1u); // only the run folder
}

TEST(Process, VersionFlagsReadAsTheNtFamily) {
  EXPECT_EQ(Win32Platform(), VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(Win32MajorVersion(), 10u);
  EXPECT_EQ(Win32MinorVersion(), 0u);
}

TEST(Process, GetLocalTimeMatchesTheLocalClock) {
  // system_clock reads the same clock; time() may lag it by a tick.
  const std::time_t before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  TSystemTime t;
  GetLocalTime(t);
  const std::time_t after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // tm counts months from 0 and years from 1900; tm_isdst = -1 lets mktime decide daylight saving
  // itself.
  std::tm local{};
  local.tm_year = t.wYear - 1900;
  local.tm_mon = t.wMonth - 1;
  local.tm_mday = t.wDay;
  local.tm_hour = t.wHour;
  local.tm_min = t.wMinute;
  local.tm_sec = t.wSecond;
  local.tm_isdst = -1;
  // mktime also fills tm_wday, compared below with wDayOfWeek; to_time_t drops the fraction, so
  // before and after are whole seconds and read must fall between them.
  const std::time_t read = std::mktime(&local);
  EXPECT_GE(read, before);
  EXPECT_LE(read, after);
  EXPECT_EQ(t.wDayOfWeek, local.tm_wday);
  EXPECT_LT(t.wMilliseconds, 1000);
}

TEST(Process, GetLocalTimeReadsTheSourceSetUntilItIsCleared) {
  // In TSystemTime's field order: year, month, day of week, day, hour, minute, second,
  // milliseconds.
  const TSystemTime fixed{2031, 7, 2, 15, 23, 59, 58, 250};
  const auto same = [](const TSystemTime& a, const TSystemTime& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wDayOfWeek == b.wDayOfWeek &&
           a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond &&
           a.wMilliseconds == b.wMilliseconds;
  };
  // The source is process-wide: the thread below reads it as well, while SystemLocalTime() keeps
  // reading the real clock.
  SetLocalTimeSource([&] { return fixed; });
  TSystemTime read;
  GetLocalTime(read);
  EXPECT_TRUE(same(read, fixed));
  // Other threads read it too.
  TSystemTime readElsewhere;
  std::thread([&] { GetLocalTime(readElsewhere); }).join();
  EXPECT_TRUE(same(readElsewhere, fixed));
  EXPECT_NE(SystemLocalTime().wYear, 2031);

  // Passing nullptr removes the source; only year and day are compared because the seconds can
  // move between the two reads.
  SetLocalTimeSource(nullptr);
  GetLocalTime(read);
  const TSystemTime system = SystemLocalTime();
  EXPECT_EQ(read.wYear, system.wYear);
  EXPECT_EQ(read.wDay, system.wDay);
}

// Only invalid times: a valid one would really set this machine's clock.
TEST(Process, SetLocalTimeRefusesInvalidDatesAndTimes) {
  // The base is a valid leap day, so each case below is invalid only through the one or two fields
  // it changes.
  const TSystemTime valid{2024, 2, 0, 29, 12, 30, 15, 500};
  struct TCase {
    const char* What;
    TSystemTime Time;
  };
  // with returns a changed copy, leaving valid untouched for the next case.
  auto with = [&](auto change) {
    TSystemTime t = valid;
    change(t);
    return t;
  };
  const TCase cases[] = {
      {"month 0", with([](TSystemTime& t) { t.wMonth = 0; })},
      {"month 13", with([](TSystemTime& t) { t.wMonth = 13; })},
      {"29 Feb 2023", with([](TSystemTime& t) { t.wYear = 2023; })},
      {"29 Feb 1900", with([](TSystemTime& t) { t.wYear = 1900; })},
      {"30 Feb", with([](TSystemTime& t) { t.wDay = 30; })},
      {"31 Apr", with([](TSystemTime& t) { t.wMonth = 4, t.wDay = 31; })},
      {"day 0", with([](TSystemTime& t) { t.wDay = 0; })},
      {"hour 24", with([](TSystemTime& t) { t.wHour = 24; })},
      {"minute 60", with([](TSystemTime& t) { t.wMinute = 60; })},
      {"second 60", with([](TSystemTime& t) { t.wSecond = 60; })},
      {"ms 1000", with([](TSystemTime& t) { t.wMilliseconds = 1000; })},
  };
  // What names the case that was accepted when an expectation fails.
  for (const TCase& c : cases) EXPECT_FALSE(SetLocalTime(c.Time)) << c.What;
}
