// The program end to end: tunebarn (built with its test hook) runs
// offscreen on a music folder made from the fixture MP3s, with its own User
// Files folder; once the hook reports the start-up done it gets SIGTERM and
// must switch off, save and end. The files it leaves are checked.

#include "app/hook/HookScript.h"
#include "app/library/DbFields.h"
#include "audio/KoMPEG.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using testsupport::FileLines;
using testsupport::Fixture;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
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

class ProgramRun {
public:
  ProgramRun(const fs::path& base) : Base(base), UserFiles(base / "User Files") {}

  // Starts the program, waits for the hook, sends SIGTERM and waits for the end.
  // fileSizeLimit > 0 limits the size of every file the program writes.
  TRunResult Run(const std::vector<std::string>& args, std::vector<std::string> extraEnv = {},
                 rlim_t fileSizeLimit = 0) {
    const std::string ready = (Base / "ready").string();
    fs::remove(ready);
    const std::string errFile = (Base / "stderr.txt").string();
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
    TRunResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    bool ended = false;
    while (!ended && !result.Ready && std::chrono::steady_clock::now() < deadline) {
      result.Ready = fs::exists(ready);
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended && !result.Ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) ::kill(pid, Signal);
    while (!ended && std::chrono::steady_clock::now() < deadline + kHangGuard) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    } else {
      result.Exited = WIFEXITED(status);
      result.ExitCode = result.Exited ? WEXITSTATUS(status) : -1;
    }
    result.Stderr = ReadFileBytes(errFile);
    return result;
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
    if (!c.Stderr.empty()) EXPECT_NE(r.Stderr.find(c.Stderr), std::string::npos) << r.Stderr;
    EXPECT_FALSE(fs::exists(Run.UserFiles)) << "the start went on";
  }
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
       "(verbs: press, release, click, key, type, wait, shot, report, time, ready, quit)"},
      {{"click ScanForFiles 10"},
       "line 1: click: missing Y (click NAME [X Y] [left|right|middle] [shift] [ctrl] [alt])"},
      {{"key Return", "key Enterr"}, "line 2: key: unknown key \"Enterr\" (key KEY [shift] [ctrl] [alt])"},
      {{"wait message \"Scanning"}, "line 1: a quote is not closed"},
      {{"wait visible ScanForFiles soon"},
       "line 1: wait: MS is not a number: \"soon\" (wait message TEXT [MS] | visible NAME [MS] | hidden NAME [MS] | "
       "file PATH [MS] | ms N)"},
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
  EXPECT_EQ(lines[0].substr(0, 2), "0|");
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(lines[i].size() - 3), "|0|") << lines[i];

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

} // namespace
