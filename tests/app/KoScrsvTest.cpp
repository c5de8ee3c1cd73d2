// The start-up guard in the process: what each command line makes of the
// start (go on, quit, fail), the mode and window it reads, and the named
// mutex it holds. The process's end is replaced by a recorder.

#include "app/KoScrsv.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/Process.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::TEnvOverride;

namespace {

class KoScrsvTest : public ::testing::Test {
protected:
  void SetUp() override {
    KoScrsv::SetExitProc([this](int status) { ExitStatus = status; });
  }
  void TearDown() override { KoScrsv::SetExitProc(nullptr); }

  // Whether another guard of the same name could take it now.
  static bool GuardFree() {
    TNamedMutex other(KoScrsv::GuardName());
    const bool free = other.WaitFor(0) == wrSignaled;
    if (free) other.Release();
    return free;
  }

  TempDir Dir;
  // The named mutexes live in a folder of this test's own.
  TEnvOverride Runtime{"XDG_RUNTIME_DIR", Dir.Path().string()};
  std::optional<int> ExitStatus;
};

TEST_F(KoScrsvTest, TheCommandLineDecidesWhetherTheStartGoesOn) {
  struct TCase {
    std::vector<std::string> Args;
    std::optional<int> Exit; // none: the start goes on, holding the guard
    std::uint8_t Mode;
    std::int32_t Parent;
    std::string Stderr;
  };
  std::vector<TCase> cases = {
      {{}, std::nullopt, KoScrsv::ssWindowed, 0, ""},
      {{"/s"}, std::nullopt, KoScrsv::ssSaver, 0, ""},
      {{"/C:1234"}, std::nullopt, KoScrsv::ssConfigure, 0, ""}, // two characters are read
      {{"/w"}, std::nullopt, KoScrsv::ssWindowed, 0, ""},
      {{"/r"}, std::nullopt, KoScrsv::ssWindowed, 0, ""},       // the resume switch is none of them
      {{"-p"}, std::nullopt, KoScrsv::ssWindowed, 0, ""},
      {{"/p", "12"}, std::nullopt, KoScrsv::ssPreview, 12, ""},
      {{"/P", "-7", "x"}, std::nullopt, KoScrsv::ssPreview, -7, ""},
      {{"/p"}, 0, KoScrsv::ssPreview, 0, ""},                   // no window to preview in
      {{"/p", "abc"}, 1, KoScrsv::ssPreview, 0, "'abc' is not a valid integer value\n"},
      {{"/p", " 12"}, 1, KoScrsv::ssPreview, 0, "' 12' is not a valid integer value\n"},
      {{"/a"}, 0, KoScrsv::ssPassword, 0, ""},
      {{"/a", "12"}, 0, KoScrsv::ssPassword, 12, ""},          // always quits
      {{"/A", "x"}, 1, KoScrsv::ssPassword, 0, "'x' is not a valid integer value\n"},
      // An existing absolute folder is a search root, never a switch.
      {{"/proc"}, std::nullopt, KoScrsv::ssWindowed, 0, ""},
      {{Dir.Path().string()}, std::nullopt, KoScrsv::ssWindowed, 0, ""},
      {{"/proc-missing"}, 0, KoScrsv::ssPreview, 0, ""},
  };
  // A folder named like "/A" with a window number, as "/audio" might be.
  const testsupport::RootFolder rootFolder("a:Tunebarn");
  if (!rootFolder.Path().empty()) {
    cases.push_back({{rootFolder.Path()}, std::nullopt, KoScrsv::ssWindowed, 0, ""});
    cases.push_back({{rootFolder.Path() + "-missing"}, 0, KoScrsv::ssPassword, 0, ""});
  } else {
    std::fprintf(stderr, "no folder can be made under /: only /proc stands for a folder named like a switch\n");
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Args));
    ExitStatus.reset();
    testing::internal::CaptureStderr();
    KoScrsv::Initialize(c.Args);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.Stderr);
    EXPECT_EQ(ExitStatus, c.Exit);
    EXPECT_EQ(KoScrsv::ScreenSaverMode(), c.Mode);
    EXPECT_EQ(KoScrsv::ParentWindow(), c.Parent);
    // Going on holds the guard; quitting or failing has let it go.
    EXPECT_EQ(KoScrsv::GuardHeld(), !c.Exit.has_value());
    EXPECT_EQ(GuardFree(), c.Exit.has_value());
    KoScrsv::Finalize();
    EXPECT_TRUE(GuardFree());
  }
}

TEST_F(KoScrsvTest, TheGuardIsNamedAfterTheProgramAndHeldUntilTheLastFinalize) {
  EXPECT_EQ(KoScrsv::GuardName(), "CorvaneScreenSaver" + ChangeFileExt(ExtractFileName(ProgramFileName()), ""));
  EXPECT_EQ(KoScrsv::GuardName(), "CorvaneScreenSavertest_app_scrsv");
  KoScrsv::Initialize({});
  KoScrsv::Initialize({"/a"}); // nested: does nothing
  EXPECT_FALSE(ExitStatus.has_value());
  EXPECT_TRUE(TNamedMutex::Exists(KoScrsv::GuardName()));
  KoScrsv::Finalize();
  EXPECT_FALSE(GuardFree());
  KoScrsv::Finalize();
  EXPECT_TRUE(GuardFree());
  KoScrsv::Finalize(); // unbalanced: ignored
  EXPECT_FALSE(TNamedMutex::Exists(KoScrsv::GuardName()));
}

TEST_F(KoScrsvTest, AGuardHeldElsewhereQuitsWhenTheWaitRunsOut) {
  TNamedMutex other(KoScrsv::GuardName());
  ASSERT_EQ(other.WaitFor(0), wrSignaled);
  KoScrsv::Initialize({}, 20);
  EXPECT_EQ(ExitStatus, 0);
  EXPECT_FALSE(KoScrsv::GuardHeld());
  KoScrsv::Finalize();
  // Once it is free, the start goes on and takes it.
  other.Release();
  ExitStatus.reset();
  KoScrsv::Initialize({}, 20);
  EXPECT_FALSE(ExitStatus.has_value());
  EXPECT_TRUE(KoScrsv::GuardHeld());
  KoScrsv::Finalize();
}

// The User Files folder is locked too: another program on it (from another
// session, so the guard is free) makes this start give up after the wait
// and say which folder is in use; once it is free the start takes it.
TEST_F(KoScrsvTest, AUserFilesFolderHeldElsewhereQuitsAndSaysWhichFolder) {
  const std::string folder = (Dir.Path() / "User Files").string();
  auto other = std::make_unique<TFileLock>(folder + "/" + KoScrsv::UserFilesLockName);
  ForceDirectories(folder);
  ASSERT_EQ(other->WaitFor(0), wrSignaled);
  testing::internal::CaptureStderr();
  KoScrsv::Initialize({}, 20, folder);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tunebarn: The User Files folder \"" + folder + "\" is in use by another Tunebarn: this one ends\n");
  EXPECT_EQ(ExitStatus, 0);
  EXPECT_FALSE(KoScrsv::GuardHeld());
  EXPECT_FALSE(KoScrsv::UserFilesLocked());
  KoScrsv::Finalize();

  other.reset();
  ExitStatus.reset();
  KoScrsv::Initialize({}, 20, folder);
  EXPECT_FALSE(ExitStatus.has_value());
  EXPECT_TRUE(KoScrsv::UserFilesLocked());
  EXPECT_EQ(TFileLock(folder + "/" + KoScrsv::UserFilesLockName).WaitFor(0), wrTimeout);
  KoScrsv::Finalize();
  EXPECT_EQ(TFileLock(folder + "/" + KoScrsv::UserFilesLockName).WaitFor(0), wrSignaled);

  // A folder that cannot be made holds no lock: the start goes on, and the
  // program then says the folder cannot be used.
  testsupport::WriteFileBytes(Dir.File("file"), "x");
  KoScrsv::Initialize({}, 20, Dir.File("file") + "/User Files");
  EXPECT_FALSE(ExitStatus.has_value());
  EXPECT_TRUE(KoScrsv::GuardHeld());
  EXPECT_FALSE(KoScrsv::UserFilesLocked());
  KoScrsv::Finalize();
}

} // namespace
