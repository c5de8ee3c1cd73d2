// The program end to end: tunebarn (built with its test hook) runs
// offscreen on a music folder made from the fixture MP3s, with its own User
// Files folder; once the hook reports the start-up done it gets SIGTERM and
// must switch off, save and end. The files it leaves are checked.

#include "app/hook/HookScript.h"
#include "app/KoScrsv.h"
#include "app/library/DbFields.h"
#include "app/library/NewRecord.h"
#include "app/play/PlayHistory.h"
#include "audio/EnvelopeReference.h"
#include "audio/KoMPEG.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "support/TestSupport.h"
#include "support/WaveTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using testsupport::FileLines;
using testsupport::Fixture;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using wavetest::CapturedData;
namespace fs = std::filesystem;

namespace {

struct TRunResult {
  bool Ready = false;    // the hook reported the start-up done
  bool Exited = false;   // ended by itself (not killed by the guard)
  int ExitCode = -1;
  std::string Stderr;
};

// A guard against a hang only; nothing here measures speed.
constexpr auto kHangGuard = std::chrono::seconds(60);

// Sets NAME=value in env, replacing a variable of that name; a bare NAME
// removes it.
void SetVariable(std::vector<std::string>& env, const std::string& assignment) {
  const std::size_t eq = assignment.find('=');
  const std::string name = (eq == std::string::npos ? assignment : assignment.substr(0, eq)) + "=";
  std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
  if (eq != std::string::npos) env.push_back(assignment);
}

// One start of the program, followed from the test. The process is killed
// when the object goes while it still runs (a failed assertion).
class TProgramProcess {
public:
  TProgramProcess(pid_t pid, std::string readyFile, std::string errFile)
      : FPid(pid), FReadyFile(std::move(readyFile)), FErrFile(std::move(errFile)) {}
  TProgramProcess(const TProgramProcess&) = delete;
  TProgramProcess& operator=(const TProgramProcess&) = delete;
  ~TProgramProcess() {
    if (Ended()) return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }

  bool Ready() const { return fs::exists(FReadyFile); }
  // Whether the process has ended (and been reaped).
  bool Ended() {
    if (!FEnded && ::waitpid(FPid, &FStatus, WNOHANG) == FPid) FEnded = true;
    return FEnded;
  }
  // Polls until holds() or the process ends, within the hang guard;
  // returns what holds() gave last.
  bool WaitUntil(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    for (;;) {
      if (holds()) return true;
      if (Ended() || std::chrono::steady_clock::now() >= deadline) return holds();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool WaitReady() {
    return WaitUntil([this] { return Ready(); });
  }
  void Send(int signal) {
    if (!Ended()) ::kill(FPid, signal);
  }
  // Waits for the end (the hang guard kills it then) and tells how it went.
  TRunResult Finish() {
    WaitUntil([] { return false; });
    TRunResult result;
    if (!Ended()) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
      FEnded = true;
    } else {
      result.Exited = WIFEXITED(FStatus);
      result.ExitCode = result.Exited ? WEXITSTATUS(FStatus) : -1;
    }
    result.Ready = Ready();
    result.Stderr = ReadFileBytes(FErrFile);
    return result;
  }

private:
  pid_t FPid;
  std::string FReadyFile;
  std::string FErrFile;
  bool FEnded = false;
  int FStatus = 0;
};

class ProgramRun {
public:
  ProgramRun(const fs::path& base) : Base(base), UserFiles(base / "User Files") {
    // It is the program's runtime folder too, which must be private.
    fs::permissions(base, fs::perms::owner_all);
  }

  // Starts the program, waits for the hook, sends Signal and waits for the end.
  // fileSizeLimit > 0 limits the size of every file the program writes.
  TRunResult Run(const std::vector<std::string>& args, std::vector<std::string> extraEnv = {},
                 rlim_t fileSizeLimit = 0) {
    const std::unique_ptr<TProgramProcess> process = Start(args, std::move(extraEnv), fileSizeLimit);
    process->WaitReady();
    process->Send(Signal);
    return process->Finish();
  }

  // Starts the program; name tells its ready and stderr files from those
  // of other runs at the same time ("ready", "stderr.txt" for the first).
  std::unique_ptr<TProgramProcess> Start(const std::vector<std::string>& args, std::vector<std::string> extraEnv = {},
                                         rlim_t fileSizeLimit = 0, const std::string& name = "") {
    const std::string ready = (Base / ("ready" + name)).string();
    fs::remove(ready);
    const std::string errFile = (Base / ("stderr" + name + ".txt")).string();
    const std::string shots = std::string(TUNEBARN_SHOTS_DIR) + "/" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const std::string& v : std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "TUNEBARN_AUDIO=null:fast", "TUNEBARN_USER_FILES=" + UserFiles.string(),
          "HOME=" + Base.string(), "XDG_RUNTIME_DIR=" + Base.string(), "TUNEBARN_HOOK_READY=" + ready,
          "TUNEBARN_HOOK_SHOTS=" + shots})
      SetVariable(env, v);
    for (const std::string& v : extraEnv) SetVariable(env, v);
    std::vector<std::string> argv{TUNEBARN_HOOKED_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());

    std::vector<char*> cargv, cenv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) ::dup2(fd, 2);
      if (fileSizeLimit > 0) {
        // A write past the limit then fails with EFBIG instead of killing the process.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execve(cargv[0], cargv.data(), cenv.data());
      ::_exit(127);
    }
    return std::make_unique<TProgramProcess>(pid, ready, errFile);
  }

  std::string File(const std::string& name) const { return (UserFiles / name).string(); }

  fs::path Base;
  fs::path UserFiles;
  // What ends the program once it is ready.
  int Signal = SIGTERM;
};

class TunebarnTest : public ::testing::Test {
protected:
  void SetUp() override {
    Root = Dir.Path() / "Music";
    Put("Artist A/Album One/01 First.mp3", "cbr-stereo-44k.mp3");
    Put("Artist A/Album One/02 Second@Guest.mp3", "mpeg2-mono-22k.mp3");
    Put("Artist B/Box.CD/CD1/01 Disc.mp3", "vbr-stereo-44k-xing.mp3");
    Put("Artist B/Album Two/readme.mp3", "not-mpeg.mp3");
  }

  void Put(const std::string& name, const std::string& fixture) {
    const fs::path file = Root / name;
    fs::create_directories(file.parent_path());
    WriteFileBytes(file.string(), ReadFileBytes(Fixture(fixture)));
  }

  void ExpectSuccess(const TRunResult& r) {
    EXPECT_TRUE(r.Ready) << r.Stderr;
    EXPECT_TRUE(r.Exited) << r.Stderr;
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  }

  // Every record whole, with the probe's play time, and an index that agrees.
  void ExpectLibrary(std::size_t records) {
    const std::vector<std::string> db = FileLines(Run.File("Tunebarn.db"));
    const std::vector<std::string> index = FileLines(Run.File("Key.dbi"));
    ASSERT_EQ(db.size(), records + 1);
    ASSERT_EQ(index.size(), records + 1);
    EXPECT_EQ(db[0], "DBV011");
    EXPECT_EQ(index[0], "DBV011");
    for (std::size_t i = 1; i < db.size(); ++i) {
      const std::string& r = db[i];
      EXPECT_EQ(SeparatorCount(r), 34) << r;
      TKoMpegInfo info;
      ASSERT_TRUE(ReadMpegFileInfo(GetField(r, 17) + "/" + GetField(r, 9), info)) << r;
      EXPECT_EQ(GetField(r, 19), std::to_string(info.Time)) << r;
      EXPECT_EQ(GetField(r, 4), "y") << r;
    }
    for (std::size_t j = 1; j < index.size(); ++j) {
      const std::string& e = index[j];
      const std::int32_t at = StrToInt(GetField(e, 2));
      ASSERT_TRUE(at >= 0 && static_cast<std::size_t>(at) + 1 < db.size()) << e;
      EXPECT_EQ(GetField(db[static_cast<std::size_t>(at) + 1], 9), GetField(e, 1)) << e;
      if (j > 1) {
        EXPECT_LE(CompareText(GetField(index[j - 1], 1), GetField(e, 1)), 0) << e;
      }
    }
  }

  // Runs the program with the script (TUNEBARN_HOOK_SCRIPT); what it
  // reports is then in ReportLines().
  TRunResult RunScript(const std::vector<std::string>& script, const std::vector<std::string>& args = {},
                       std::vector<std::string> extraEnv = {}) {
    std::string text;
    for (const std::string& line : script) text += line + "\n";
    const std::string file = (Dir.Path() / "script.txt").string();
    WriteFileBytes(file, text);
    fs::remove(ReportFile());
    extraEnv.push_back("TUNEBARN_HOOK_SCRIPT=" + file);
    extraEnv.push_back("TUNEBARN_HOOK_REPORT=" + ReportFile());
    return Run.Run(args, extraEnv);
  }
  std::string ReportFile() const { return (Dir.Path() / "report.txt").string(); }
  std::vector<std::string> ReportLines() const { return FileLines(ReportFile()); }

  static fs::path Shot(const std::string& name) {
    return fs::path(TUNEBARN_SHOTS_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name() /
           (name + ".png");
  }

  std::int32_t EventCount(const std::string& text) {
    std::int32_t n = 0;
    for (const std::string& line : FileLines(Run.File("EventLog.txt")))
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) ++n;
    return n;
  }

  TempDir Dir;
  fs::path Root;
  ProgramRun Run{Dir.Path()};
};

struct TFileState {
  std::string Bytes;
  ino_t Inode = 0;
  std::int64_t MTime = 0;
  bool operator==(const TFileState&) const = default;
};

TFileState StateOf(const std::string& file) {
  struct stat info {};
  TFileState state;
  if (::stat(file.c_str(), &info) != 0) return state;
  state.Bytes = ReadFileBytes(file);
  state.Inode = info.st_ino;
  state.MTime = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return state;
}

TEST_F(TunebarnTest, ScansTheRootGivenAndSavesEverythingOnSigterm) {
  ExpectSuccess(Run.Run({"/r", Root.string() + "/"}));
  ExpectLibrary(3);
  EXPECT_EQ(FileLines(Run.File("Library Paths.txt")), (std::vector<std::string>{Root.string()}));
  const std::vector<std::string> settings = FileLines(Run.File("Tunebarn.set"));
  EXPECT_EQ(settings.size(), 20u);
  EXPECT_NE(std::find(settings.begin(), settings.end(), "Maximised = 0"), settings.end());
  EXPECT_EQ(EventCount("Tunebarn started"), 1);
  EXPECT_EQ(EventCount("Tunebarn ended"), 1);
  EXPECT_TRUE(fs::exists(std::string(TUNEBARN_SHOTS_DIR) + "/ScansTheRootGivenAndSavesEverythingOnSigterm/TMainForm.png"));
}

// The start-up guard ends the program before any window for the switches
// that ask it to; nothing of the user's is touched then.
TEST_F(TunebarnTest, TheScreenSaverSwitchesThatEndTheStartDoSoBeforeAnyWindow) {
  const struct {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Stderr;
  } cases[] = {
      {{"/a"}, 0, ""},
      {{"/P"}, 0, ""},
      {{"/p", "abc"}, 1, "'abc' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Args));
    const TRunResult r = Run.Run(c.Args);
    EXPECT_FALSE(r.Ready) << r.Stderr;
    EXPECT_TRUE(r.Exited);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Stderr;
    if (!c.Stderr.empty()) {
      EXPECT_NE(r.Stderr.find(c.Stderr), std::string::npos) << r.Stderr;
    }
    EXPECT_FALSE(fs::exists(Run.UserFiles)) << "the start went on";
  }
}

// One program at a time: a second start waits for the first one's guard
// (10 s; the test program takes other waits from its environment).
// Not let go within its wait it ends without a window, touching nothing;
// a start made while the first still runs goes on once the first has
// switched off.
TEST_F(TunebarnTest, ASecondStartWaitsForTheFirstAndGivesUpOrRunsWhenItHasEnded) {
  const std::unique_ptr<TProgramProcess> first = Run.Start({Root.string()});
  ASSERT_TRUE(first->WaitReady());
  // Waits of the guard shortened and lengthened for the test: the rule is the same.
  const TRunResult gaveUp = Run.Start({}, {"TUNEBARN_HOOK_GUARD_WAIT_MS=1000"}, 0, "-gave-up")->Finish();
  EXPECT_FALSE(gaveUp.Ready) << gaveUp.Stderr;
  EXPECT_TRUE(gaveUp.Exited);
  EXPECT_EQ(gaveUp.ExitCode, 0) << gaveUp.Stderr;
  EXPECT_EQ(EventCount("Tunebarn started"), 1);

  const std::unique_ptr<TProgramProcess> waiting = Run.Start({}, {"TUNEBARN_HOOK_GUARD_WAIT_MS=50000"}, 0, "-waiting");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(waiting->Ready()) << "not before the first ends";
  first->Send(SIGTERM);
  ExpectSuccess(first->Finish());
  ASSERT_TRUE(waiting->WaitReady());
  waiting->Send(SIGTERM);
  ExpectSuccess(waiting->Finish());
  EXPECT_EQ(EventCount("Tunebarn started"), 2);
  EXPECT_EQ(EventCount("Tunebarn ended"), 2);
}

// Two sessions (each its own runtime folder, so the guard does not meet)
// on one User Files folder: the second gives up after the guard's wait and
// says which folder is in use; the first's library is the one saved. A
// first program killed outright leaves no lock behind.
TEST_F(TunebarnTest, ASecondProgramOnTheSameUserFilesFromAnotherSessionDoesNotRun) {
  const fs::path otherSession = Dir.Path() / "other-run";
  fs::create_directories(otherSession);
  fs::permissions(otherSession, fs::perms::owner_all);
  const std::unique_ptr<TProgramProcess> first = Run.Start({Root.string()});
  ASSERT_TRUE(first->WaitReady());
  const TRunResult second = Run.Start({}, {"XDG_RUNTIME_DIR=" + otherSession.string(),
                                           "TUNEBARN_HOOK_GUARD_WAIT_MS=1000"}, 0, "-second")->Finish();
  EXPECT_FALSE(second.Ready) << second.Stderr;
  EXPECT_TRUE(second.Exited);
  EXPECT_EQ(second.ExitCode, 0) << second.Stderr;
  EXPECT_NE(second.Stderr.find("The User Files folder \"" + Run.UserFiles.string() + "\" is in use by another Tunebarn"),
            std::string::npos)
      << second.Stderr;
  std::printf("second program on the same User Files from another session: %s\n",
              second.Ready ? "ran beside the first" : "did not run");
  first->Send(SIGTERM);
  ExpectSuccess(first->Finish());
  ExpectLibrary(3);
  EXPECT_EQ(EventCount("Tunebarn started"), 1);

  const std::unique_ptr<TProgramProcess> killed = Run.Start({});
  ASSERT_TRUE(killed->WaitReady());
  killed->Send(SIGKILL);
  killed->Finish();
  ExpectSuccess(Run.Run({}, {"XDG_RUNTIME_DIR=" + otherSession.string(), "TUNEBARN_HOOK_GUARD_WAIT_MS=1000"}));
  EXPECT_EQ(EventCount("Tunebarn started"), 3);
}

TEST_F(TunebarnTest, AStartWithoutArgumentsLeavesTheLibraryFilesUntouched) {
  ExpectSuccess(Run.Run({Root.string()}));
  const TFileState db = StateOf(Run.File("Tunebarn.db"));
  const TFileState index = StateOf(Run.File("Key.dbi"));
  ASSERT_FALSE(db.Bytes.empty());
  ExpectSuccess(Run.Run({}));
  EXPECT_TRUE(StateOf(Run.File("Tunebarn.db")) == db);
  EXPECT_TRUE(StateOf(Run.File("Key.dbi")) == index);
  EXPECT_EQ(EventCount("Tunebarn started"), 2);
  EXPECT_EQ(EventCount("Tunebarn ended"), 2);
}

TEST_F(TunebarnTest, AlwaysSearchScansTheSavedRootsAndAMissingRootsFileScansNothing) {
  ExpectSuccess(Run.Run({Root.string()}));
  std::string settings = ReadFileBytes(Run.File("Tunebarn.set"));
  settings.replace(settings.find("AlwaysSearch = 0"), 16, "AlwaysSearch = 1");
  WriteFileBytes(Run.File("Tunebarn.set"), settings);

  Put("Artist B/Album Two/02 More.mp3", "mpeg2-mono-22k.mp3");
  ExpectSuccess(Run.Run({}));
  ExpectLibrary(4);

  // Without the roots file nothing is scanned and nothing marked unavailable.
  const TFileState db = StateOf(Run.File("Tunebarn.db"));
  fs::remove(Run.File("Library Paths.txt"));
  ExpectSuccess(Run.Run({}));
  EXPECT_TRUE(StateOf(Run.File("Tunebarn.db")) == db);
  EXPECT_EQ(EventCount("No search paths in \"Library Paths.txt\": the library was not scanned"), 1);
}

TEST_F(TunebarnTest, AnEmptyLibraryOpensTheSearchPathsWindowAndScansWhatItSearches) {
  fs::create_directories(Run.UserFiles);
  WriteFileBytes(Run.File("Library Paths.txt"), Root.string() + "\r\n");
  const TRunResult r = Run.Run({}, {"TUNEBARN_HOOK_SEARCH=search"});
  ExpectSuccess(r);
  ExpectLibrary(3);
  EXPECT_TRUE(fs::exists(std::string(TUNEBARN_SHOTS_DIR) +
                         "/AnEmptyLibraryOpensTheSearchPathsWindowAndScansWhatItSearches/TSearchPathsForm.png"));

  // Quit scans nothing and still ends well.
  fs::remove(Run.File("Tunebarn.db"));
  fs::remove(Run.File("Key.dbi"));
  ExpectSuccess(Run.Run({}, {"TUNEBARN_HOOK_SEARCH=quit"}));
  EXPECT_FALSE(fs::exists(Run.File("Tunebarn.db")));
}

TEST_F(TunebarnTest, SigtermWhileTheSearchPathsWindowIsOpenSwitchesOff) {
  // The window is open inside the first tick: the close must not wait for it.
  const TRunResult r = Run.Run({}, {"TUNEBARN_HOOK_SEARCH=wait"});
  ExpectSuccess(r);
  EXPECT_EQ(EventCount("Tunebarn ended"), 1);
  EXPECT_TRUE(fs::exists(Run.File("Tunebarn.set")));
  EXPECT_FALSE(fs::exists(Run.File("Tunebarn.db")));
}

TEST_F(TunebarnTest, ADamagedLibraryIsRepaired) {
  ExpectSuccess(Run.Run({Root.string()}));
  // A cut record, blank lines and an index that lost an entry.
  std::vector<std::string> db = FileLines(Run.File("Tunebarn.db"));
  db.insert(db.begin() + 2, "Cut|Record|");
  db.insert(db.begin() + 1, "");
  std::string text;
  for (const std::string& line : db) text += line + "\r\n";
  WriteFileBytes(Run.File("Tunebarn.db"), text + "\r\n");
  std::vector<std::string> index = FileLines(Run.File("Key.dbi"));
  index.pop_back();
  text.clear();
  for (const std::string& line : index) text += line + "\r\n";
  WriteFileBytes(Run.File("Key.dbi"), text);

  const TRunResult r = Run.Run({});
  ExpectSuccess(r);
  EXPECT_NE(r.Stderr.find("Tunebarn has detected a database problem."), std::string::npos) << r.Stderr;
  ExpectLibrary(3);
  EXPECT_EQ(FileLines(Run.File("Tunebarn.db.damaged")), (std::vector<std::string>{"Cut|Record|"}));

  // A file that is no database of ours is put aside as it is, never read
  // as one, beside the record set aside before; the user is told where.
  WriteFileBytes(Run.File("Tunebarn.db"), "Something else\r\nx|y|\r\n");
  ExpectSuccess(Run.Run({}));
  EXPECT_EQ(ReadFileBytes(Run.File("Tunebarn.db.damaged")), "Cut|Record|\r\n");
  EXPECT_EQ(ReadFileBytes(Run.File("Tunebarn.db.damaged.1")), "Something else\r\nx|y|\r\n");
  EXPECT_EQ(EventCount("Tunebarn.db is not a library this version can read: it was kept as \"" +
                       Run.File("Tunebarn.db.damaged.1") + "\"; the library starts empty"),
            1);
}

TEST_F(TunebarnTest, SigtermWhileTheRepairNoticeIsOpenSwitchesOff) {
  ExpectSuccess(Run.Run({Root.string()}));
  std::vector<std::string> db = FileLines(Run.File("Tunebarn.db"));
  db.insert(db.begin() + 2, "Cut|Record|");
  std::string text;
  for (const std::string& line : db) text += line + "\r\n";
  WriteFileBytes(Run.File("Tunebarn.db"), text);
  std::vector<std::string> index = FileLines(Run.File("Key.dbi"));
  index.pop_back();
  text.clear();
  for (const std::string& line : index) text += line + "\r\n";
  WriteFileBytes(Run.File("Key.dbi"), text);
  // Nobody answers the notice: the signal must, and the repair still completes.
  const TRunResult r = Run.Run({}, {"TUNEBARN_HOOK_DIALOG=wait"});
  ExpectSuccess(r);
  EXPECT_NE(r.Stderr.find("the open dialog answered"), std::string::npos) << r.Stderr;
  EXPECT_EQ(EventCount("Tunebarn ended"), 2);
  ExpectLibrary(3);
  EXPECT_EQ(FileLines(Run.File("Tunebarn.db.damaged")), (std::vector<std::string>{"Cut|Record|"}));
}

TEST_F(TunebarnTest, AFailingSaveLeavesTheOldFilesWholeAndTheProgramEnds) {
  for (int i = 0; i < 6; ++i)
    Put("Artist C/Album " + std::to_string(i) + "/01 Track.mp3", "cbr-mono-44k-noxing.mp3");
  ExpectSuccess(Run.Run({Root.string()}));
  const TFileState db = StateOf(Run.File("Tunebarn.db"));
  const TFileState index = StateOf(Run.File("Key.dbi"));
  const TFileState settings = StateOf(Run.File("Tunebarn.set"));
  constexpr rlim_t limit = 1200;
  ASSERT_GT(db.Bytes.size(), limit);
  ASSERT_LT(settings.Bytes.size() + ReadFileBytes(Run.File("EventLog.txt")).size() + 600, limit);

  // A new file changes the library, whose file can then no longer be written.
  Put("Artist C/Album 9/02 New.mp3", "cbr-mono-44k-noxing.mp3");
  const TRunResult r = Run.Run({Root.string()}, {}, limit);
  EXPECT_TRUE(r.Ready && r.Exited) << r.Stderr;
  EXPECT_EQ(r.ExitCode, 1) << "a switch-off whose saves failed";
  EXPECT_NE(r.Stderr.find("tunebarn: The library (Tunebarn.db, Key.dbi) could not be saved: Cannot write file \"" +
                          Run.File("Tunebarn.db") + "\". File too large"),
            std::string::npos)
      << r.Stderr;
  EXPECT_TRUE(StateOf(Run.File("Tunebarn.db")) == db);
  EXPECT_TRUE(StateOf(Run.File("Key.dbi")) == index);
  // The settings are saved after the failed save (a new file replaced the old).
  EXPECT_NE(StateOf(Run.File("Tunebarn.set")).Inode, settings.Inode);
  EXPECT_EQ(EventCount("Tunebarn ended"), 2);

  // The next start finds the old library whole.
  ExpectSuccess(Run.Run({}));
  ExpectLibrary(9);
}

// User files linked to named pipes elsewhere: every save of the run is
// refused and told (stderr, the event log, status 1), and each link still
// leads to its pipe afterwards. The roots file is saved at the start, the
// view names at a rename, the rest at the switch-off.
TEST_F(TunebarnTest, UserFilesLinkedToPipesAreStillPipesAfterASwitchOff) {
  const fs::path pipes = Dir.Path() / "pipes";
  fs::create_directories(pipes);
  fs::create_directories(Run.UserFiles);
  const std::string names[] = {"Key.dbi", "Library Paths.txt", "GenreList.kog", "Restart Playlist.krl",
                               "User Names.txt"};
  for (const std::string& name : names) {
    ASSERT_EQ(::mkfifo((pipes / name).c_str(), 0600), 0);
    fs::create_symlink(pipes / name, Run.File(name));
  }
  const TRunResult r = RunScript({"click CurrentViewName", "press User2Button right", "key A ctrl", "type Rock",
                                  "key Return", "report caption TotalTracksDisplay", "ready"},
                                 {Root.string()});
  EXPECT_TRUE(r.Ready && r.Exited) << r.Stderr;
  EXPECT_EQ(r.ExitCode, 1) << r.Stderr;
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{"caption TotalTracksDisplay = 3"})) << r.Stderr;
  std::int32_t stillPipes = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_symlink(Run.File(name)));
    EXPECT_EQ(fs::read_symlink(Run.File(name)), pipes / name);
    stillPipes += fs::is_fifo(pipes / name);
    const std::string refusal = "Cannot create file \"" + Run.File(name) + "\". It links to a named pipe (\"" +
                                fs::canonical(pipes / name).string() + "\"), not a file";
    EXPECT_NE(r.Stderr.find(refusal), std::string::npos) << r.Stderr;
    EXPECT_NE(ReadFileBytes(Run.File("EventLog.txt")).find(refusal), std::string::npos);
  }
  EXPECT_EQ(stillPipes, 5);
  std::printf("user files linked to pipes that are still pipes after the switch-off: %d of 5\n", stillPipes);
  EXPECT_EQ(EventCount("Tunebarn ended"), 1);
}

// A new user's first start: no TUNEBARN_USER_FILES, a fresh home. The
// library goes to the data folder, not beside the program, and a terminal
// that closes (SIGHUP) switches off and saves like any close.
TEST_F(TunebarnTest, AFreshHomeKeepsTheLibraryInItsDataFolderAndSighupSaves) {
  const fs::path besideProgram = fs::path(TUNEBARN_HOOKED_PROGRAM).parent_path() / "User Files";
  if (fs::exists(besideProgram)) GTEST_SKIP() << "a portable User Files folder beside the program is used by design";
  Run.Signal = SIGHUP;
  const fs::path home = Dir.Path() / "home";
  fs::create_directories(home);
  const TRunResult r =
      Run.Run({Root.string()}, {"TUNEBARN_USER_FILES", "XDG_DATA_HOME", "TUNEBARN_AUDIO", "HOME=" + home.string()});
  ExpectSuccess(r);
  // Without a sound card the sound system's complaints are one line of the log, not stderr.
  EXPECT_EQ(r.Stderr.find("ALSA"), std::string::npos) << r.Stderr;
  Run.UserFiles = home / ".local/share/Tunebarn/User Files";
  ExpectLibrary(3);
  std::int32_t soundLines = 0;
  for (const std::string& line : FileLines(Run.File("EventLog.txt"))) soundLines += line.find("Sound system: ") != std::string::npos;
  EXPECT_LE(soundLines, 1);
  EXPECT_EQ(EventCount("Tunebarn ended"), 1);
  EXPECT_TRUE(fs::exists(Run.File("Tunebarn.set")));
  EXPECT_FALSE(fs::exists(besideProgram));
}

// A User Files folder that cannot be made: the user is told which and why,
// the program still runs and scans, and it ends saying its saves failed.
TEST_F(TunebarnTest, AUserFilesFolderThatCannotBeMadeIsNamedAndTheProgramRunsOn) {
  WriteFileBytes((Dir.Path() / "file").string(), "x");
  const std::string folder = (Dir.Path() / "file/User Files").string();
  const TRunResult r = Run.Run({Root.string()}, {"TUNEBARN_USER_FILES=" + folder});
  EXPECT_TRUE(r.Ready && r.Exited) << r.Stderr;
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Stderr.find("The User Files folder \"" + folder + "\" cannot be used (Not a directory)"),
            std::string::npos)
      << r.Stderr;
  EXPECT_NE(r.Stderr.find("Tunebarn.db, Key.dbi) could not be saved"), std::string::npos)
      << "the scan was kept in memory until the save: " << r.Stderr;
}

// Damaged or stale values never hide the window, and a save killed before
// its rename leaves nothing behind at the next start.
TEST_F(TunebarnTest, BadWindowBoundsAreReplacedAndStaleSaveFilesRemoved) {
  ExpectSuccess(Run.Run({Root.string()}));
  std::string settings = ReadFileBytes(Run.File("Tunebarn.set"));
  const std::size_t at = settings.find("MainFormWidth = ");
  ASSERT_NE(at, std::string::npos);
  settings.replace(at, settings.find("\r\n", at) - at, "MainFormWidth = 0");
  WriteFileBytes(Run.File("Tunebarn.set"), settings);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string stale = Run.File(".Tunebarn.db." + std::to_string(child) + "-0.tmp");
  WriteFileBytes(stale, std::string(4096, 'x'));
  ExpectSuccess(Run.Run({}));
  EXPECT_FALSE(fs::exists(stale));
  const std::vector<std::string> saved = FileLines(Run.File("Tunebarn.set"));
  EXPECT_NE(std::find(saved.begin(), saved.end(), "MainFormWidth = 800"), saved.end());
  EXPECT_EQ(EventCount("1 temporary files left by an interrupted save removed"), 1);
}

// A window width near the 32-bit limit in the settings: the window opens
// as wide as the screen (not gigabytes of drawing), and that width is what
// is saved.
TEST_F(TunebarnTest, AHugeWindowWidthInTheSettingsOpensAndIsSavedAsWideAsTheScreen) {
  fs::create_directories(Run.UserFiles);
  WriteFileBytes(Run.File("Tunebarn.set"), "MainFormWidth = 2147483000\r\n");
  const TRunResult r = RunScript({"report screen MainForm", "report bounds MainForm", "quit"}, {Root.string()});
  EXPECT_TRUE(r.Exited && r.ExitCode == 0) << r.Stderr;
  const std::vector<std::string> reports = ReportLines();
  ASSERT_EQ(reports.size(), 2u) << r.Stderr;
  std::int32_t screenLeft = 0, screenTop = 0, screenWidth = 0, screenHeight = 0;
  ASSERT_EQ(std::sscanf(reports[0].c_str(), "screen MainForm = %d %d %d %d", &screenLeft, &screenTop, &screenWidth,
                        &screenHeight),
            4)
      << reports[0];
  EXPECT_EQ(reports[1], "bounds MainForm = " + std::to_string(screenLeft) + " 0 " + std::to_string(screenWidth) +
                            " 550");
  const std::vector<std::string> saved = FileLines(Run.File("Tunebarn.set"));
  EXPECT_NE(std::find(saved.begin(), saved.end(), "MainFormWidth = " + std::to_string(screenWidth)), saved.end());
}

// A close during a long scan is honoured at the scan's next step; the
// library saved is the one from before the scan, whole.
TEST_F(TunebarnTest, SigtermDuringAScanStopsItAndSavesTheLibraryAsItWas) {
  ExpectSuccess(Run.Run({Root.string()}));
  const TFileState db = StateOf(Run.File("Tunebarn.db"));
  // Ten thousand roots (a few folders listed over and over: making and
  // removing that many folders costs more than the scan itself).
  std::string roots;
  for (int i = 0; i < 10; ++i) fs::create_directories(Dir.Path() / "Many" / std::to_string(i));
  for (int i = 0; i < 10000; ++i) roots += (Dir.Path() / "Many" / std::to_string(i % 10)).string() + "\r\n";
  WriteFileBytes(Run.File("Library Paths.txt"), roots + Root.string() + "\r\n");
  std::string settings = ReadFileBytes(Run.File("Tunebarn.set"));
  settings.replace(settings.find("AlwaysSearch = 0"), 16, "AlwaysSearch = 1");
  WriteFileBytes(Run.File("Tunebarn.set"), settings);
  const TRunResult r = Run.Run({}, {"TUNEBARN_HOOK_READY_AT=scan"});
  ExpectSuccess(r);
  EXPECT_EQ(EventCount("The scan was stopped before its end: the library stays as it was before it"), 1);
  EXPECT_TRUE(StateOf(Run.File("Tunebarn.db")) == db);
  ExpectLibrary(3);
}

// The test hook's script drives the program as a user: the search-paths
// window opened by a click is used through the mouse and the keys, and the
// main window is closed at the end, which switches off and saves.
TEST_F(TunebarnTest, AScriptUsesTheSearchPathsWindowAsAUserDoes) {
  const std::string home = Dir.Path().string();
  const TRunResult r = RunScript({
      "report caption ScanForFiles",
      "click ScanForFiles",
      "wait visible SearchPathsForm",
      "click FolderTree",
      "type Us",
      "report caption PathLabel",
      "key Home",
      "key Down",
      "report caption PathLabel",
      "click AddBtn",
      "click AlwaysSearchBox",
      "shot paths SearchPathsForm",
      "click SearchBtn",
      "wait message \"Scanning  \\\"" + Root.string() + "\\\"  for music files\"",
      "report enabled EditDataBase",
      "shot main",
      "quit",
  });
  EXPECT_TRUE(r.Exited && r.ExitCode == 0) << r.Stderr;
  EXPECT_FALSE(r.Ready) << "only the script says ready";
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{"caption ScanForFiles = Scan For Files",
                                                     "caption PathLabel = " + home + "/User Files",
                                                     "caption PathLabel = " + Root.string(),
                                                     "enabled EditDataBase = true"}))
      << r.Stderr;
  ExpectLibrary(3);
  EXPECT_EQ(FileLines(Run.File("Library Paths.txt")), (std::vector<std::string>{Root.string()}));
  const std::vector<std::string> settings = FileLines(Run.File("Tunebarn.set"));
  EXPECT_NE(std::find(settings.begin(), settings.end(), "AlwaysSearch = 1"), settings.end());
  EXPECT_EQ(EventCount("Tunebarn ended"), 1);
  EXPECT_TRUE(fs::exists(Shot("paths")));
  EXPECT_TRUE(fs::exists(Shot("main")));
}

// A window the hook answers (TUNEBARN_HOOK_SEARCH) holds the script until
// the scan it starts is done; ready is written when the script says so.
TEST_F(TunebarnTest, AScriptWaitsForTheScanAWindowAnsweredByTheHookStarts) {
  ExpectSuccess(Run.Run({Root.string()}));
  Put("Artist B/Album Two/02 More.mp3", "mpeg2-mono-22k.mp3");
  const TRunResult r = RunScript({"click ScanForFiles", "wait message \"Merging new music filenames into database\"",
                                  "report enabled EditDataBase", "ready"},
                                 {}, {"TUNEBARN_HOOK_SEARCH=search"});
  ExpectSuccess(r);
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{"enabled EditDataBase = true"})) << r.Stderr;
  ExpectLibrary(4);
}

// A step that cannot be done ends the program at once with its own status,
// and the report and stderr say which line failed and why.
TEST_F(TunebarnTest, AFailingScriptStepEndsTheProgramAndSaysWhy) {
  struct TCase {
    std::vector<std::string> Script;
    std::vector<std::string> Report;
  };
  const TCase cases[] = {
      {{"report before", "wait message \"Never written\" 300", "report after"},
       {"before", "failed: line 2 (wait message \"Never written\" 300): waited 300 ms: no line containing "
                  "\"Never written\" on the message panel (it shows \"Tunebarn database not found or empty\", "
                  "\"Have MP3 Folders been correctly setup and searched\", \"  for .MP3 files?\")"}},
      // The second click runs inside the window the first opened, where the
      // main window takes no input.
      {{"click ScanForFiles", "report inside", "click ScanForFiles"},
       {"inside", "failed: line 3 (click ScanForFiles): \"ScanForFiles\" is behind the modal window "
                  "\"SearchPathsForm\""}},
      {{"click NoSuchButton"}, {"failed: line 1 (click NoSuchButton): no component \"NoSuchButton\" on the forms"}},
      {{"wait caption ScanForFiles \"Scan For Files\" 300", "report shown", "wait caption ScanForFiles \"Scan\" 300"},
       {"shown", "failed: line 3 (wait caption ScanForFiles \"Scan\" 300): waited 300 ms: the caption of "
                 "\"ScanForFiles\" is \"Scan For Files\", not \"Scan\""}},
      {{"wait caption NoSuchLabel \"x\""},
       {"failed: line 1 (wait caption NoSuchLabel \"x\"): no component \"NoSuchLabel\" on the forms"}},
  };
  for (const TCase& c : cases) {
    fs::remove(Shot("script-failed"));
    const TRunResult r = RunScript(c.Script);
    EXPECT_TRUE(r.Exited && r.ExitCode == kHookStepFailedStatus) << c.Script.back() << "\n" << r.Stderr;
    EXPECT_EQ(ReportLines(), c.Report);
    EXPECT_NE(r.Stderr.find("hook: the script failed at " + c.Report.back().substr(8)), std::string::npos)
        << r.Stderr;
    EXPECT_TRUE(fs::exists(Shot("script-failed"))) << c.Script.back();
  }
  EXPECT_EQ(EventCount("Tunebarn ended"), 0) << "ended at once, without a switch-off";
}

// The whole script is checked first: a line that cannot run is reported
// before the program starts, and nothing of the script runs.
TEST_F(TunebarnTest, AScriptWithALineThatCannotRunIsRefusedBeforeTheProgramStarts) {
  struct TCase {
    std::vector<std::string> Script;
    std::string Error;
  };
  const TCase cases[] = {
      {{"report fine", "", "# a comment", "frobnicate ScanForFiles"},
       "line 4: unknown verb \"frobnicate\" "
       "(verbs: press, release, click, move, key, type, wait, shot, report, time, ready, quit)"},
      {{"click ScanForFiles 10"},
       "line 1: click: missing Y (click NAME [X Y] [left|right|middle] [shift] [ctrl] [alt])"},
      {{"key Return", "key Enterr"}, "line 2: key: unknown key \"Enterr\" (key KEY [shift] [ctrl] [alt])"},
      {{"wait message \"Scanning"}, "line 1: a quote is not closed"},
      {{"wait visible ScanForFiles soon"},
       "line 1: wait: MS is not a number: \"soon\" (wait message TEXT [MS] | visible NAME [MS] | hidden NAME [MS] | "
       "caption NAME TEXT [MS] | file PATH [MS] | ms N)"},
      {{"wait caption ArtistLbl"},
       "line 1: wait: missing TEXT (wait message TEXT [MS] | visible NAME [MS] | hidden NAME [MS] | "
       "caption NAME TEXT [MS] | file PATH [MS] | ms N)"},
      {{"time 24:00"}, "line 1: time: no such time of day: \"24:00\" (time [HH:MM[:SS]])"},
      {{"time 12:60"}, "line 1: time: no such time of day: \"12:60\" (time [HH:MM[:SS]])"},
      {{"time 7"}, "line 1: time: a time is HH:MM or HH:MM:SS: \"7\" (time [HH:MM[:SS]])"},
      {{"time 7:5"}, "line 1: time: a time is HH:MM or HH:MM:SS: \"7:5\" (time [HH:MM[:SS]])"},
      {{"time -1:00"}, "line 1: time: a time is HH:MM or HH:MM:SS: \"-1:00\" (time [HH:MM[:SS]])"},
      {{"time 12:00:00:00"}, "line 1: time: a time is HH:MM or HH:MM:SS: \"12:00:00:00\" (time [HH:MM[:SS]])"},
      {{"time 12:00 now"}, "line 1: time: unexpected \"now\" (time [HH:MM[:SS]])"},
  };
  for (const TCase& c : cases) {
    const TRunResult r = RunScript(c.Script);
    EXPECT_TRUE(r.Exited && r.ExitCode == kHookScriptErrorStatus) << c.Error << "\n" << r.Stderr;
    EXPECT_EQ(ReportLines(), (std::vector<std::string>{"error: " + c.Error}));
    EXPECT_NE(r.Stderr.find("hook: the script cannot run: " + c.Error), std::string::npos) << r.Stderr;
  }
  EXPECT_FALSE(fs::exists(Run.File("EventLog.txt"))) << "the program never started";
}

// The script sets the program's local time of day; it runs on from there.
TEST_F(TunebarnTest, AScriptSetsTheLocalTimeWhichRunsOn) {
  const TRunResult r = RunScript({"time 7:05", "time", "wait ms 1500", "time", "quit"});
  EXPECT_TRUE(r.Exited && r.ExitCode == 0) << r.Stderr;
  const std::vector<std::string> lines = ReportLines();
  ASSERT_EQ(lines.size(), 2u) << r.Stderr;
  // Read back the next step after it was set, and later by at least the wait.
  EXPECT_EQ(lines[0].substr(0, 12), "time = 07:05") << lines[0];
  EXPECT_GE(lines[1], "time = 07:05:01") << lines[1];
  EXPECT_GT(lines[1], lines[0]);
}

// The library side as a user drives it: a click on the view's name adds
// the view to the playlist, a right press on a view button renames it. The
// names, the genre list and the playlist are saved at switch-off; a start
// with "/R" restores the same playlist, and its switch-off writes the same
// file again.
TEST_F(TunebarnTest, AViewGoesToThePlaylistAndARenamedViewAndThePlaylistSurviveARestart) {
  ExpectSuccess(Run.Run({Root.string()}));
  const TRunResult r = RunScript({"click CurrentViewName", "press User2Button right", "key A ctrl", "type Rock",
                                  "key Return", "report caption User2Button", "report caption TotalTracksDisplay",
                                  "report caption LibraryStats", "shot library", "click KoLabel2", "shot playlist",
                                  "ready"});
  ExpectSuccess(r);
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{"caption User2Button = Rock", "caption TotalTracksDisplay = 3",
                                                     "caption LibraryStats = 2 Artists  2 Albums  3 Tracks  Time = 0:00:01"}))
      << r.Stderr;
  const std::vector<std::string> names = FileLines(Run.File("User Names.txt"));
  ASSERT_EQ(names.size(), 32u);
  EXPECT_EQ(names[0], "All");
  EXPECT_EQ(names[1], "Rock");
  EXPECT_EQ(FileLines(Run.File("GenreList.kog")).size(), 32u);
  const std::string restart = ReadFileBytes(Run.File("Restart Playlist.krl"));
  const std::vector<std::string> lines = FileLines(Run.File("Restart Playlist.krl"));
  ASSERT_EQ(lines.size(), 4u) << restart;
  // The jukebox plays what was added: on a slow machine (a sanitizer build)
  // the first two-second track may be over before the switch-off, so the
  // index and the played marks are checked for their form only.
  EXPECT_TRUE(lines[0].substr(0, 2) == "0|" || lines[0].substr(0, 2) == "1|") << lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string state = lines[i].substr(lines[i].size() - 3);
    EXPECT_TRUE(state == "|0|" || state == "|1|") << lines[i];
  }

  const TRunResult resumed = RunScript({"report caption TotalTracksDisplay", "report visible PlayListPanel", "ready"}, {"/R"});
  ExpectSuccess(resumed);
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{"caption TotalTracksDisplay = 3", "visible PlayListPanel = true"}))
      << resumed.Stderr;
  EXPECT_EQ(ReadFileBytes(Run.File("Restart Playlist.krl")), restart);
}

// The filter window as a user drives it: a word typed and Enter turn the
// filter on, and the library lists show only what passes.
TEST_F(TunebarnTest, AWordInTheFilterWindowFiltersTheLibrary) {
  ExpectSuccess(Run.Run({Root.string()}));
  const TRunResult r = RunScript({"report caption LibraryStats", "click FilterBtn", "wait visible FilterForm",
                                  "shot filter FilterForm", "type first", "key Return", "wait hidden FilterForm",
                                  "report caption LibraryStats", "shot filtered", "ready"});
  ExpectSuccess(r);
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{"caption LibraryStats = 2 Artists  2 Albums  3 Tracks  Time = 0:00:01",
                                                     "caption LibraryStats = 1 Artist  1 Album  1 Track  Time = 0:00:00"}))
      << r.Stderr;
}

// A new album artist for one of an artist's two albums, and the switch-off
// with the track window still open: the library saved is sorted, so the
// next start reads it without the rebuild notice. It used to be saved as
// edited, with runs its names no longer made, and rebuilt at every start.
TEST_F(TunebarnTest, ALibrarySavedAfterAnAlbumArtistEditStartsWithoutTheRebuildNotice) {
  Put("Artist A/Album Three/01 Third.mp3", "cbr-mono-44k-noxing.mp3");
  ExpectSuccess(Run.Run({Root.string()}));
  const TRunResult r = RunScript({"click EditCurrentTrackBtn", "wait visible TrackInfoForm 5000", "click Artist1Edit",
                                  "key A ctrl", "type Zeta", "click CommentEdit", "report enabled SortDBBtn", "ready"});
  ExpectSuccess(r);
  EXPECT_EQ(ReportLines(), std::vector<std::string>{"enabled SortDBBtn = true"}) << r.Stderr;
  const std::vector<std::string> saved = FileLines(Run.File("Tunebarn.db"));
  ASSERT_EQ(saved.size(), 5u);
  EXPECT_EQ(GetField(saved.back(), rfAlbArt), "Zeta") << "sorted before the save";

  const TRunResult restarted = Run.Run({});
  ExpectSuccess(restarted);
  EXPECT_EQ(restarted.Stderr.find("Tunebarn has detected a database problem."), std::string::npos)
      << restarted.Stderr;
  EXPECT_EQ(EventCount("do not agree: both rebuilt"), 0);
  ExpectLibrary(4);
}

// ---- Playing -----------------------------------------------------------------------------

// The whole MPEG-1 layer III frames of an MP3 after its first, the
// encoder's information frame: copies of them joined make a longer track.
std::string AudioFrames(const std::string& mp3) {
  static constexpr std::int32_t kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static constexpr std::int32_t kRates[] = {44100, 48000, 32000};
  std::string frames;
  bool first = true;
  std::size_t at = 0;
  while (at + 4 <= mp3.size()) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(mp3[at + i]); };
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0) {
      ++at;
      continue;
    }
    const std::size_t kbps = byte(2) >> 4, rate = (byte(2) >> 2) & 3;
    if (kbps == 0 || kbps >= std::size(kKbps) || rate >= std::size(kRates)) break;
    const std::size_t size = 144 * 1000 * static_cast<std::size_t>(kKbps[kbps]) / kRates[rate] + ((byte(2) >> 1) & 1);
    if (at + size > mp3.size()) break;
    if (!first) frames += mp3.substr(at, size);
    first = false;
    at += size;
  }
  return frames;
}

// The bytes of ms of the format, in whole frames.
std::int64_t Bytes(const WAVEFORMATEX& format, std::int64_t ms) { return envref::MsToBytes(format, ms); }

// The largest difference between two 16-bit PCM samples at one place;
// 65536 when the lengths differ.
std::int32_t LargestSampleDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return 65536;
  std::int32_t largest = 0;
  for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
    const auto sample = [i](const std::string& pcm) {
      return static_cast<std::int16_t>(static_cast<std::uint8_t>(pcm[i]) | static_cast<std::uint8_t>(pcm[i + 1]) << 8);
    };
    largest = std::max(largest, std::abs(sample(a) - sample(b)));
  }
  return largest;
}

// 0 for a file not there yet.
std::int64_t FileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : static_cast<std::int64_t>(size);
}

bool AllSilent(const std::string& pcm) {
  return std::all_of(pcm.begin(), pcm.end(), [](char c) { return c == 0; });
}

// What a file of the library should sound like from startMs with the
// presets, to its end: the decoder's PCM shaped by the envelope.
struct TPlayedTrack {
  envref::TMpegReference Ref;
  envref::TEnvelope Envelope;
  std::int64_t Offset = 0; // where in Ref.Pcm play starts
};

TPlayedTrack PlayedFrom(const std::string& path, std::int32_t startMs, std::int32_t fadeIn, std::int32_t fadeOutStart,
                        std::int32_t fadeOut) {
  TPlayedTrack t;
  t.Ref = envref::ReadMpegFile(path);
  // Play starts at the frame nearest the start.
  const std::int64_t frame = std::llround(startMs / t.Ref.FrameDuration);
  t.Offset = frame * t.Ref.FrameBytes;
  envref::TEnvelope& e = t.Envelope;
  e.PlayStart = static_cast<std::int32_t>(std::llround(frame * t.Ref.FrameDuration));
  e.FileLength = e.PlayEnd = t.Ref.Time;
  e.FadeIn = fadeIn;
  e.FadeOut = fadeOut;
  e.FadeOutStart = envref::EffectiveFadeOutStart(false, t.Ref.Time, fadeIn, fadeOut, fadeOutStart);
  return t;
}

// The first length bytes of what the track plays.
std::string Shaped(const TPlayedTrack& t, std::int64_t length) {
  return envref::ShapedAt(t.Ref.Format, t.Envelope, Bytes(t.Ref.Format, t.Envelope.PlayStart),
                          t.Ref.Pcm.substr(static_cast<std::size_t>(t.Offset), static_cast<std::size_t>(length)));
}

// How much the track plays: to the end of a fade-out before the file's end,
// in whole buffers of the main window's player, else to the file's end.
std::int64_t PlayedLength(const TPlayedTrack& t) {
  constexpr std::int32_t kPlayerBufferSize = 4096;
  const std::int64_t available = static_cast<std::int64_t>(t.Ref.Pcm.size()) - t.Offset;
  return envref::LengthUntilEnd(t.Ref.Format, t.Envelope, 0, kPlayerBufferSize, available);
}

class TunebarnPlayTest : public ::testing::Test {
protected:
  void SetUp() override {
    Root = Dir.Path() / "Music";
    Frames = AudioFrames(ReadFileBytes(Fixture("cbr-stereo-44k.mp3")));
    ASSERT_GT(Frames.size(), 20000u);
    // About 8 and 10 s.
    PutTrack(kShort, 4);
    PutTrack(kLong, 5);
  }

  // A track of copies of the fixture's frames. A key is the album folder
  // and the file name.
  void PutTrack(const std::string& key, std::int32_t copies) {
    fs::create_directories(fs::path(Track(key)).parent_path());
    std::string bytes;
    for (std::int32_t i = 0; i < copies; ++i) bytes += Frames;
    WriteFileBytes(Track(key), bytes);
  }
  std::string Track(const std::string& key) const { return (Root / "Artist" / key).string(); }

  // Writes the presets into the library's records, as the player's save does.
  void SetPresets(const std::string& key, std::int32_t start, std::int32_t fadeIn, std::int32_t end,
                  std::int32_t fadeOut) {
    SetFields(key, {{rfStartPos, std::to_string(start)},
                    {rfFadeIn, std::to_string(fadeIn)},
                    {rfEndPos, std::to_string(end)},
                    {rfFadeOut, std::to_string(fadeOut)}});
  }
  // Writes fields of the key's record into the library file.
  void SetFields(const std::string& key, const std::vector<std::pair<std::int32_t, std::string>>& fields) {
    std::vector<std::string> db = FileLines(Run.File("Tunebarn.db"));
    std::string text;
    std::int32_t found = 0;
    for (std::string& line : db) {
      if (GetField(line, rfKey) == key) {
        ++found;
        for (const auto& [n, value] : fields) line = SetField(line, value, n);
      }
      text += line + "\r\n";
    }
    ASSERT_EQ(found, 1) << key;
    WriteFileBytes(Run.File("Tunebarn.db"), text);
  }
  // Field n of the key's record in the library file.
  std::string StoredField(const std::string& key, std::int32_t n) {
    for (const std::string& line : FileLines(Run.File("Tunebarn.db")))
      if (GetField(line, rfKey) == key) return GetField(line, n);
    return {};
  }

  void WriteRestartPlayList(const std::vector<std::string>& keys) {
    std::string text = "0|0:00:00|" + std::to_string(keys.size()) + "|0|0|\r\n";
    for (const std::string& key : keys) text += key + "|0|\r\n";
    WriteFileBytes(Run.File("Restart Playlist.krl"), text);
  }

  // Sets one "Key = value" line of the settings file, the others kept.
  void SetSetting(const std::string& key, std::int32_t value) {
    std::string settings = ReadFileBytes(Run.File("Tunebarn.set"));
    const std::size_t at = settings.find("\n" + key + " = ");
    ASSERT_NE(at, std::string::npos) << key << " in\n" << settings;
    settings.replace(at + 1, settings.find("\r\n", at) - at - 1, key + " = " + std::to_string(value));
    WriteFileBytes(Run.File("Tunebarn.set"), settings);
  }

  std::int32_t EventCount(const std::string& text) {
    std::int32_t n = 0;
    for (const std::string& line : EventLines())
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) ++n;
    return n;
  }
  std::vector<std::string> EventLines() { return FileLines(Run.File("EventLog.txt")); }

  // "Restart Playlist.krl" of the keys restored by "/R" and played to its
  // end into a capture, then SIGTERM: what was heard.
  std::string PlayRestoredToItsEnd(const std::vector<std::string>& keys) {
    WriteRestartPlayList(keys);
    const std::string capture = (Dir.Path() / "played.wav").string();
    const std::string script = (Dir.Path() / "script.txt").string();
    const std::string report = (Dir.Path() / "report.txt").string();
    WriteFileBytes(script, "wait caption ArtistLbl \"  End of Playlist\" 60000\nready\n");
    const std::unique_ptr<TProgramProcess> process =
        Run.Start({"/R"}, {"TUNEBARN_AUDIO=capture:" + capture, "TUNEBARN_HOOK_SCRIPT=" + script,
                           "TUNEBARN_HOOK_REPORT=" + report});
    process->WaitReady();
    process->Send(SIGTERM);
    const TRunResult r = process->Finish();
    EXPECT_TRUE(r.Ready) << r.Stderr << ReadFileBytes(report);
    EXPECT_TRUE(r.Exited && r.ExitCode == 0) << r.Stderr;
    return CapturedData(capture);
  }

  // Scans the music folder, then ends.
  void Scan() {
    const TRunResult r = Run.Run({Root.string()});
    ASSERT_TRUE(r.Ready && r.Exited && r.ExitCode == 0) << r.Stderr;
    ASSERT_GE(FileLines(Run.File("Tunebarn.db")).size(), 3u);
  }

  static constexpr const char* kShort = "Album/01 Short.mp3";
  static constexpr const char* kLong = "Album/02 Long.mp3";
  TempDir Dir;
  fs::path Root;
  std::string Frames;
  ProgramRun Run{Dir.Path()};
};

// A playlist restored at the start plays through: each track as its presets
// shape it, one after the other with no more silence between them than the
// ticks' delay, then nothing; the play history and the restart playlist
// say so afterwards.
TEST_F(TunebarnPlayTest, ARestoredPlaylistPlaysEachTrackAsItsPresetsShapeItAndEnds) {
  ASSERT_NO_FATAL_FAILURE(Scan());
  // Into the short track: a start, a fade-in, a fade-out ending before its
  // end. The long one: an end past its length, so it plays out whole.
  ASSERT_NO_FATAL_FAILURE(SetPresets(kShort, 1000, 1500, 4500, 1500));
  ASSERT_NO_FATAL_FAILURE(SetPresets(kLong, 0, 0, 99999, 3000));
  const std::int32_t started = EventCount("Tunebarn started");
  const std::string played = PlayRestoredToItsEnd({kShort, kLong});
  ASSERT_FALSE(HasFailure());

  const TPlayedTrack first = PlayedFrom(Track(kShort), 1000, 1500, 4500, 1500);
  const TPlayedTrack second = PlayedFrom(Track(kLong), 0, 0, first.Ref.Time + 99999, 0);
  ASSERT_TRUE(first.Envelope.FadeOutBeforeEnd());
  const WAVEFORMATEX& format = first.Ref.Format;
  const std::int64_t firstLength = PlayedLength(first);
  const std::int64_t secondLength = PlayedLength(second);
  ASSERT_EQ(secondLength, static_cast<std::int64_t>(second.Ref.Pcm.size()));
  ASSERT_GE(static_cast<std::int64_t>(played.size()), firstLength + secondLength);
  const std::int64_t gap = static_cast<std::int64_t>(played.size()) - firstLength - secondLength;
  const std::size_t secondAt = static_cast<std::size_t>(firstLength + gap);
  envref::ExpectSamePcm(played.substr(0, static_cast<std::size_t>(firstLength)), Shaped(first, firstLength),
                        "the short track, shaped by its presets");
  EXPECT_TRUE(AllSilent(played.substr(static_cast<std::size_t>(firstLength), static_cast<std::size_t>(gap))));
  // The second track ends the capture: nothing was played after it.
  envref::ExpectSamePcm(played.substr(secondAt), Shaped(second, secondLength), "the long track, whole");
  // The track ends when its file has played out (the player's position is
  // what was heard, so the 1050 ms allowed for sound on its way does not
  // wait on top): one 100 ms tick sees it end, the next loads the next
  // track. Bound: those two ticks (200 ms) plus 100 ms for loading the file
  // and opening the paced device, whose capture writes the time it was
  // closed as silence.
  const std::int64_t gapMs = envref::BytesToMs(format, gap);
  std::printf("[ silence between the tracks: %lld ms ]\n", static_cast<long long>(gapMs));
  EXPECT_LE(gapMs, 300);

  const std::vector<std::string> history = FileLines(Run.File("PlayHistory.koh"));
  ASSERT_EQ(history.size(), 11u);
  EXPECT_EQ(history[9], kShort);
  EXPECT_EQ(history[10], kLong);
  const std::vector<std::string> restart = FileLines(Run.File("Restart Playlist.krl"));
  ASSERT_EQ(restart.size(), 3u);
  EXPECT_EQ(GetField(restart[0], 1), "0") << restart[0];
  EXPECT_EQ(GetField(restart[0], 4), "0") << restart[0];
  EXPECT_EQ(GetField(restart[0], 5), "0") << restart[0];
  EXPECT_EQ(restart[1], std::string(kShort) + "|0|");
  EXPECT_EQ(restart[2], std::string(kLong) + "|0|");
  EXPECT_EQ(EventCount("Tunebarn started"), started + 1);
  EXPECT_EQ(EventCount("Tunebarn ended"), started + 1);
}

// SIGTERM well into a track: the files are saved at once, then the track
// fades out over 2 s and the program ends.
TEST_F(TunebarnPlayTest, SigtermDuringATrackSavesAtOnceAndFadesItOut) {
  ASSERT_NO_FATAL_FAILURE(Scan());
  WriteRestartPlayList({kLong});
  const std::string capture = (Dir.Path() / "played.wav").string();
  const std::unique_ptr<TProgramProcess> process = Run.Start({"/R"}, {"TUNEBARN_AUDIO=capture:" + capture});
  ASSERT_TRUE(process->WaitReady());
  const TPlayedTrack track = PlayedFrom(Track(kLong), 0, 0, 99999, 0);
  const WAVEFORMATEX& format = track.Ref.Format;
  // 6 s heard: past the 5 s after which a stop fades.
  ASSERT_TRUE(process->WaitUntil([&] { return FileSize(capture) >= 44 + Bytes(format, 6000); }));
  const char* const saved[] = {"Restart Playlist.krl", "Tunebarn.set", "PlayHistory.koh"};
  std::vector<TFileState> before;
  for (const char* name : saved) before.push_back(StateOf(Run.File(name)));
  process->Send(SIGTERM);
  const auto allSaved = [&] {
    for (std::size_t i = 0; i < std::size(saved); ++i)
      if (StateOf(Run.File(saved[i])).Inode == before[i].Inode) return false;
    return true;
  };
  const bool savedWhileRunning = process->WaitUntil([&] { return allSaved() && !process->Ended(); });
  const std::int64_t heardWhenSaved = FileSize(capture);
  const TRunResult r = process->Finish();
  EXPECT_TRUE(r.Exited && r.ExitCode == 0) << r.Stderr;
  EXPECT_TRUE(allSaved());
  EXPECT_TRUE(savedWhileRunning) << "the saves waited for the fade";
  const std::string played = CapturedData(capture);
  // What was heard after the saves: the rest of the player's buffers and the
  // 2 s fade; a save after the fade leaves nothing.
  EXPECT_GE(static_cast<std::int64_t>(played.size()) + 44 - heardWhenSaved, Bytes(format, 1500));

  // The fade begins where the file was read up to at the signal, which is
  // not known here: the start whose 2 s fade-out is closest to what was
  // played. The player takes that start in whole ms, so its ramp may lie
  // up to 1 ms (44 frames) off the data: a level up to 8.2/16384 off, which
  // moves a sample by at most 16.
  const std::int64_t playedMs = envref::BytesToMs(format, static_cast<std::int64_t>(played.size()));
  ASSERT_LT(playedMs + 100, track.Ref.Time) << "the track ended by itself";
  std::int32_t fadeStart = -1;
  std::int32_t closest = 65536;
  for (std::int64_t start = playedMs - 2200; start <= playedMs - 2000; ++start) {
    TPlayedTrack faded = track;
    faded.Envelope.FadeOutStart = static_cast<std::int32_t>(start);
    faded.Envelope.FadeOut = 2000;
    const std::int32_t off = LargestSampleDifference(Shaped(faded, static_cast<std::int64_t>(played.size())), played);
    if (off < closest) {
      closest = off;
      fadeStart = static_cast<std::int32_t>(start);
    }
  }
  EXPECT_GE(fadeStart, 6000);
  EXPECT_LE(closest, 16) << "no 2 s fade-out ends what was played (" << playedMs << " ms)";
  // The file ends in the buffer after the fade's end, all silent after it.
  const std::int64_t fadeEnd = Bytes(format, std::int64_t{fadeStart} + 2000 + 2);
  EXPECT_GE(static_cast<std::int64_t>(played.size()), fadeEnd - Bytes(format, 2));
  EXPECT_LT(static_cast<std::int64_t>(played.size()), fadeEnd + 4096);
  EXPECT_TRUE(AllSilent(played.substr(static_cast<std::size_t>(std::min<std::int64_t>(fadeEnd, played.size())))));
}

// A restored playlist whose second track cannot be played as stored: its
// file replaced by other bytes, or its record's start not a number. Play
// goes on: the first and the third track are heard whole (the second too
// when only its start was damaged, from its beginning), one event line
// names the file that does not open, and the record keeps what it held.
// Either used to stop play for good after the first track.
class TunebarnDamagedTrackTest : public TunebarnPlayTest {
protected:
  static constexpr const char* kThird = "Album/03 Third.mp3";

  void SetUp() override {
    TunebarnPlayTest::SetUp();
    PutTrack(kThird, 2);
    ASSERT_NO_FATAL_FAILURE(Scan());
  }

  // The restored playlist of the three tracks plays to its end, and what
  // was heard is the tracks of heard, each whole; returns the silences
  // between them in ms (and prints them with the time heard).
  std::vector<std::int64_t> PlayThree(const std::vector<TPlayedTrack>& heard) {
    std::vector<std::int64_t> gapsMs;
    const std::string played = PlayRestoredToItsEnd({kShort, kLong, kThird});
    // Each heard track where its first sound is, after the silence since
    // the one before.
    std::size_t at = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
      const std::string expected = Shaped(heard[i], PlayedLength(heard[i]));
      const std::size_t lead = expected.find_first_not_of('\0');
      const std::size_t sound = played.find_first_not_of('\0', at);
      if (lead == std::string::npos || sound == std::string::npos || sound < lead + at) {
        ADD_FAILURE() << "track " << i << " was not heard";
        return gapsMs;
      }
      const std::size_t start = sound - lead;
      if (i > 0) gapsMs.push_back(envref::BytesToMs(heard[i].Ref.Format, static_cast<std::int64_t>(start - at)));
      envref::ExpectSamePcm(played.substr(start, expected.size()), expected, "track " + std::to_string(i));
      at = start + expected.size();
    }
    EXPECT_EQ(played.size(), at) << "nothing after the last track";
    std::printf("[ heard %lld ms; silences between the tracks heard:",
                static_cast<long long>(envref::BytesToMs(heard[0].Ref.Format, static_cast<std::int64_t>(played.size()))));
    for (const std::int64_t gap : gapsMs) std::printf(" %lld ms", static_cast<long long>(gap));
    std::printf(" ]\n");
    return gapsMs;
  }
};

TEST_F(TunebarnDamagedTrackTest, ATrackReplacedByOtherBytesIsPassedOver) {
  std::string noise(FileSize(Track(kLong)), '\0');
  std::uint32_t seed = 29;
  for (char& c : noise) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  WriteFileBytes(Track(kLong), noise);
  const std::vector<TPlayedTrack> heard = {PlayedFrom(Track(kShort), 0, 0, 99999, 0),
                                           PlayedFrom(Track(kThird), 0, 0, 99999, 0)};
  const std::vector<std::int64_t> gaps = PlayThree(heard);
  ASSERT_EQ(gaps.size(), 1u);
  // Two ticks end the first and meet the second, a third loads the third.
  // The bound only tells a pass-over from a stall or a track heard as
  // silence (the replaced file lasted several seconds), whatever the load.
  EXPECT_LE(gaps[0], 2000);
  EXPECT_EQ(EventCount("Can't open MP3 file: " + Track(kLong) + ": This is not a valid Audiofile"), 1);
  const std::vector<std::string> history = FileLines(Run.File("PlayHistory.koh"));
  ASSERT_EQ(history.size(), 11u);
  EXPECT_EQ(history[9], kShort);
  EXPECT_EQ(history[10], kThird);
}

TEST_F(TunebarnDamagedTrackTest, AStartThatIsNotANumberPlaysFromTheBeginningAndStaysStored) {
  ASSERT_NO_FATAL_FAILURE(SetFields(kLong, {{rfStartPos, "abc"}}));
  const std::vector<TPlayedTrack> heard = {PlayedFrom(Track(kShort), 0, 0, 99999, 0),
                                           PlayedFrom(Track(kLong), 0, 0, 99999, 0),
                                           PlayedFrom(Track(kThird), 0, 0, 99999, 0)};
  const std::vector<std::int64_t> gaps = PlayThree(heard);
  ASSERT_EQ(gaps.size(), 2u);
  for (const std::int64_t gap : gaps) EXPECT_LE(gap, 2000) << "a stall between tracks, not only a slow tick";
  EXPECT_EQ(StoredField(kLong, rfStartPos), "abc");
  for (const std::string& line : EventLines()) EXPECT_EQ(line.find("not a valid integer"), std::string::npos) << line;
}

// The timer switch on the local time the hook sets: switched on at 10:00:50
// for 10:01 to 10:02, it holds back the playlist made after it (its lamp
// lit, the titles say until when), starts it in its start minute, and at
// the stop minute lets the playing track run out whole while nothing
// follows, although the playlist repeats. The capture is that one track and
// nothing else: nothing sounded before it and nothing after.
TEST_F(TunebarnPlayTest, TheTimerSwitchStartsPlayAtItsStartMinuteAndStartsNoTrackAfterItsStopMinute) {
  ASSERT_NO_FATAL_FAILURE(Scan());
  ASSERT_NO_FATAL_FAILURE(SetSetting("ClockStartTime", 10 * 60 + 1));
  ASSERT_NO_FATAL_FAILURE(SetSetting("ClockStopTime", 10 * 60 + 2));
  ASSERT_NO_FATAL_FAILURE(SetSetting("RepeatOn", 1));
  const std::string capture = (Dir.Path() / "played.wav").string();
  const std::string waiting = "   Tunebarn will start playing at  10:01";

  // No "/R": a restored playlist starts before the script's first step.
  // The playlist is the library's view, added once the switch waits.
  std::vector<std::string> script = {
      "time 10:00:50",
      "wait ms 300", // the 100 ms tick's clock takes the new minute
      "click TimeSwitchBtn2",
      "click CurrentViewName",
      "wait caption ArtistLbl \"" + waiting + "\"",
      "report enabled TimeSwitchModeLED",
      "report caption AlbumLbl",
      "report caption TotalTracksDisplay",
  };
  // The last seconds before the start minute, a look a second.
  for (int i = 0; i < 8; ++i) {
    script.push_back("wait ms 1000");
    script.push_back("time");
    script.push_back("report caption ArtistLbl");
  }
  script.insert(script.end(), {
      "wait caption ArtistLbl ARTIST 15000",
      "time",
      "report caption TrackLbl",
      // Just before the stop minute, early in the first track.
      "time 10:01:59",
      // The track ran out and the titles wait again.
      "wait caption ArtistLbl \"" + waiting + "\" 20000",
      "time",
      "wait ms 2000",
      "report caption ArtistLbl",
      "ready",
  });
  std::string text;
  for (const std::string& line : script) text += line + "\n";
  const std::string scriptFile = (Dir.Path() / "script.txt").string();
  const std::string report = (Dir.Path() / "report.txt").string();
  WriteFileBytes(scriptFile, text);
  const std::unique_ptr<TProgramProcess> process =
      Run.Start({}, {"TUNEBARN_AUDIO=capture:" + capture, "TUNEBARN_HOOK_SCRIPT=" + scriptFile,
                     "TUNEBARN_HOOK_REPORT=" + report});
  process->WaitReady();
  process->Send(SIGTERM);
  const TRunResult r = process->Finish();
  const std::vector<std::string> lines = FileLines(report);
  std::string shown;
  for (const std::string& line : lines) shown += line + "\n";
  ASSERT_TRUE(r.Ready) << r.Stderr << shown;
  EXPECT_TRUE(r.Exited && r.ExitCode == 0) << r.Stderr;

  // Three lines after the switch, two a look before the start minute, four after it.
  constexpr std::size_t looks = 8;
  ASSERT_EQ(lines.size(), 3 + 2 * looks + 4) << shown;
  EXPECT_EQ(lines[0], "enabled TimeSwitchModeLED = true");
  EXPECT_EQ(lines[1], "caption AlbumLbl = \\t\\t\\t  until  10:02");
  EXPECT_EQ(lines[2], "caption TotalTracksDisplay = 2");
  std::string lastWaiting;
  for (std::size_t i = 3; i < 3 + 2 * looks; i += 2) {
    const std::string at = lines[i].substr(std::string("time = ").size());
    if (at >= "10:01:00") continue;
    EXPECT_EQ(lines[i + 1], "caption ArtistLbl = " + waiting) << "at " << at;
    lastWaiting = at;
  }
  EXPECT_GE(lastWaiting, "10:00:57") << "the switch held play back until just before its start minute\n" << shown;
  const std::vector<std::string> after(lines.end() - 4, lines.end());
  EXPECT_EQ(after[0].substr(0, 12), "time = 10:01") << "play starts in the start minute";
  EXPECT_EQ(after[1], "caption TrackLbl = 01 SHORT");
  EXPECT_GE(after[2], "time = 10:02:00") << "the track played on into the stop minute";
  EXPECT_EQ(after[3], "caption ArtistLbl = " + waiting) << "no track after the one that ran out";

  // Only the first track was loaded in this run.
  std::vector<std::string> history(PlayHistorySize);
  history.back() = kShort;
  EXPECT_EQ(FileLines(Run.File("PlayHistory.koh")), history);
  // The capture is that track whole and nothing more: its file was first
  // opened for it, and never again.
  const TPlayedTrack first = PlayedFrom(Track(kShort), 0, 0, 99999, 0);
  const std::string played = CapturedData(capture);
  ASSERT_EQ(static_cast<std::int64_t>(played.size()), PlayedLength(first));
  envref::ExpectSamePcm(played, Shaped(first, PlayedLength(first)), "the first track, whole");
}

} // namespace

namespace {

// The playing track's tag and record edited in the track window and a
// playlist saved under a name survive a switch-off: after a restart the
// file holds the tag, the library the comment, the list the playlist, and
// loading it plays its first track.
TEST_F(TunebarnPlayTest, EditsOfATrackAndASavedPlayListAreThereAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(Scan());
  WriteRestartPlayList({kLong, kShort});
  const std::string script = (Dir.Path() / "script.txt").string();
  const std::string report = (Dir.Path() / "report.txt").string();
  const std::string saved = Run.File("Road&3 Trip.kol");
  const std::int64_t untagged = FileSize(Track(kLong));
  WriteFileBytes(script, "click PlayButton\n"
                         "wait caption TotalTracksDisplay 2 10000\n"
                         "wait caption TrackLbl \"02 LONG\" 10000\n"
                         "click EditCurrentTrackBtn\n"
                         "wait visible TrackInfoForm 5000\n"
                         "click CommentEdit\n"
                         "type \"Heard on the road\"\n"
                         "key Return\n"
                         "click ID3ArtistEdit\n"
                         "type \"Tag Artist\"\n"
                         "click AppendAddBtn\n"
                         "wait caption TagMsg \"ID3 Tag updated.\" 5000\n"
                         "click CloseMusicTypeBtn\n"
                         "click SaveButton\n"
                         "type \"Road: Trip\"\n"
                         "key Return\n"
                         "wait file \"" + saved + "\" 10000\n"
                         "ready\n");
  std::unique_ptr<TProgramProcess> process =
      Run.Start({}, {"TUNEBARN_AUDIO=null", "TUNEBARN_HOOK_SCRIPT=" + script, "TUNEBARN_HOOK_REPORT=" + report});
  ASSERT_TRUE(process->WaitReady()) << ReadFileBytes(report);
  process->Send(SIGTERM);
  TRunResult r = process->Finish();
  ASSERT_TRUE(r.Exited && r.ExitCode == 0) << r.Stderr;
  EXPECT_EQ(FileLines(saved), (std::vector<std::string>{FileLines(saved).front(), kLong, kShort}));
  const std::string file = ReadFileBytes(Track(kLong));
  ASSERT_EQ(static_cast<std::int64_t>(file.size()), untagged + 128);
  EXPECT_EQ(file.substr(file.size() - 128, 3), "TAG");
  EXPECT_EQ(file.substr(file.size() - 128 + 33, 11), std::string("Tag Artist\0", 11));
  std::int32_t commented = 0;
  for (const std::string& line : FileLines(Run.File("Tunebarn.db")))
    if (GetField(line, rfKey) == kLong && GetField(line, rfComment) == "Heard on the road") ++commented;
  EXPECT_EQ(commented, 1);

  // The second run: the list shows it; loading it plays its first track.
  fs::remove(Run.File("Restart Playlist.krl"));
  WriteFileBytes(script, "click KoLabel2\n"
                         "click PlayListNamesView 40 28\n"
                         "click LoadButton\n"
                         "wait caption TrackLbl \"02 LONG\" 10000\n"
                         "ready\n");
  process = Run.Start({}, {"TUNEBARN_AUDIO=null", "TUNEBARN_HOOK_SCRIPT=" + script, "TUNEBARN_HOOK_REPORT=" + report});
  const bool ready = process->WaitReady();
  process->Send(SIGTERM);
  r = process->Finish();
  ASSERT_TRUE(ready) << r.Stderr << ReadFileBytes(report);
  EXPECT_TRUE(r.Exited && r.ExitCode == 0) << r.Stderr;
}

} // namespace
