/*
 * Carries out the start-up guard. Initialize reads the switch with ReadSwitch and stores the mode
 * and the window number in one function-local state. It then takes a named mutex and, when a
 * folder is given, a file lock in that folder; when the switch or a held guard calls for it, it
 * ends the process through EndProcess. Nesting counts the calls, so only the outermost Initialize
 * acts and only the matching Finalize releases, while Quit releases at any depth. TScope ties one
 * Initialize and Finalize pair to an object's life, with the wait set by SetScopeGuardWait.
 */
#include "app/KoScrsv.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/StrUtils.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace KoScrsv {

namespace {

// Every function here reaches this through State(). Nesting counts the Initialize calls that no
// Finalize has matched yet, and the two pointers are non-null exactly while the guard or the lock
// is held.
struct TUnitState {
  std::int32_t Nesting = 0;
  std::uint8_t Mode = ssWindowed;
  std::int32_t ParentWindow = 0;
  std::unique_ptr<TNamedMutex> GuardMutex;
  std::unique_ptr<TFileLock> UserFilesLock;
  TExitProc Exit;
};

// The state is a function-local static, so it exists on first use whatever order other static
// objects are made in.
TUnitState& State() {
  static TUnitState state;
  return state;
}

// Flushes stderr, then passes the status to the procedure set by SetExitProc, or to std::exit when
// none is set. When a set procedure returns, the caller goes on.
void EndProcess(int status) {
  std::fflush(stderr);
  if (State().Exit)
    State().Exit(status);
  else
    std::exit(status);
}

// The folder lock goes first, then the mutex is released before its object is destroyed. Calling
// this with nothing held does nothing.
void ReleaseGuard() {
  TUnitState& s = State();
  s.UserFilesLock.reset();
  if (!s.GuardMutex) return;
  s.GuardMutex->Release();
  s.GuardMutex.reset();
}

// The mode a first argument selects: "/" and a letter, read from its first
// two characters as written.
std::uint8_t SwitchMode(const std::string& arg) {
  // A first argument shorter than two characters, or one without a leading slash, means windowed.
  // Only the letter after the slash counts, in any case, so "/scr" gives ssSaver and "/x" gives
  // ssWindowed.
  if (arg.size() < 2 || arg[0] != '/') return ssWindowed;
  switch (UpperCase(arg.substr(1, 1))[0]) {
    case 'S': return ssSaver;
    case 'P': return ssPreview;
    case 'W': return ssWindowed;
    case 'C': return ssConfigure;
    case 'A': return ssPassword;
    default: return ssWindowed;
  }
}

// False when another program holds the folder longer than waitMs; that is
// said on stderr. A lock that cannot be made is not held and lets the start go on.
bool LockUserFiles(const std::string& folder, std::uint32_t waitMs) {
  // The folder is made first so the lock file has a place to be created.
  ForceDirectories(folder);
  auto lock = std::make_unique<TFileLock>(IncludeTrailingPathDelimiter(folder) + UserFilesLockName);
  const TWaitResult result = lock->WaitFor(waitMs);
  if (result == wrTimeout) {
    std::fprintf(stderr, "tunebarn: The User Files folder \"%s\" is in use by another Tunebarn: this one ends\n",
                 folder.c_str());
    return false;
  }
  // Only a signalled wait keeps the lock; any result other than a timeout or a signal drops the
  // lock object here and still lets the start go on.
  if (result == wrSignaled) State().UserFilesLock = std::move(lock);
  return true;
}

} // namespace

TStartDecision ReadSwitch(const std::vector<std::string>& args) {
  TStartDecision decision;
  // With no arguments the decision is to run windowed with window 0.
  if (args.empty()) return decision;
  // An existing absolute folder is a search root, whatever its first letter.
  if (!args[0].empty() && args[0][0] == '/' && DirectoryExists(args[0])) return decision;
  decision.ScreenSaverMode = SwitchMode(args[0]);
  if (decision.ScreenSaverMode == ssPreview || decision.ScreenSaverMode == ssPassword) {
    if (args.size() < 2) {
      decision.Action = TStartAction::Quit;
      return decision;
    }
    try {
      // For example, "/P 1234" gives ParentWindow 1234, while "/P abc" raises EConvertError, whose
      // message becomes the Fail error.
      decision.ParentWindow = StrToInt(args[1]);
    } catch (const EConvertError& e) {
      decision.Action = TStartAction::Fail;
      decision.Error = e.Message();
      return decision;
    }
  }
  // The password change exists only on systems this program never runs on.
  if (decision.ScreenSaverMode == ssPassword) decision.Action = TStartAction::Quit;
  return decision;
}

std::string GuardName() {
  // For a program file "/opt/x/tunebarn" this gives "CorvaneScreenSavertunebarn".
  return "CorvaneScreenSaver" + ChangeFileExt(ExtractFileName(ProgramFileName()), "");
}

void Initialize(const std::vector<std::string>& args, std::uint32_t waitMs, const std::string& userFilesDir) {
  TUnitState& s = State();
  // Post-increment means the first call sees 0 and goes on, while every later call only counts and
  // needs its own Finalize.
  if (s.Nesting++ > 0) return;
  const TStartDecision decision = ReadSwitch(args);
  // Mode and window are stored before the action runs, so they can still be read when a test's
  // exit procedure returns.
  s.Mode = decision.ScreenSaverMode;
  s.ParentWindow = decision.ParentWindow;
  switch (decision.Action) {
    case TStartAction::Fail:
      std::fprintf(stderr, "%s\n", decision.Error.c_str());
      EndProcess(1);
      // This return is reached only when an exit procedure returns; the guard is then never taken.
      return;
    case TStartAction::Quit:
      Quit();
      return;
    case TStartAction::Run:
      break;
  }
  s.GuardMutex = std::make_unique<TNamedMutex>(GuardName());
  // Only a timeout quits. After any other result the mutex object is kept, so GuardHeld reports
  // true.
  if (s.GuardMutex->WaitFor(waitMs) == wrTimeout) {
    Quit();
    return;
  }
  // An empty folder name skips the folder lock entirely.
  if (!userFilesDir.empty() && !LockUserFiles(userFilesDir, waitMs)) Quit();
}

void Finalize() {
  TUnitState& s = State();
  // A Finalize without an Initialize does nothing; guard and lock go only when Nesting falls to
  // zero.
  if (s.Nesting == 0 || --s.Nesting > 0) return;
  ReleaseGuard();
}

void Quit() {
  // Releasing first means an exit procedure that returns leaves neither guard nor lock held.
  ReleaseGuard();
  EndProcess(0);
}

std::uint8_t ScreenSaverMode() { return State().Mode; }
std::int32_t ParentWindow() { return State().ParentWindow; }
bool GuardHeld() { return State().GuardMutex != nullptr; }
bool UserFilesLocked() { return State().UserFilesLock != nullptr; }

void SetExitProc(TExitProc proc) { State().Exit = std::move(proc); }

namespace {

std::uint32_t& ScopeGuardWait() {
  // The wait starts at GuardWaitMs; being a function-local static, it can be set before main
  // without depending on other files' start order.
  static std::uint32_t waitMs = GuardWaitMs;
  return waitMs;
}

} // namespace

void SetScopeGuardWait(std::uint32_t waitMs) { ScopeGuardWait() = waitMs; }

TScope::TScope(int argc, const char* const* argv, const std::string& userFilesDir) {
  std::vector<std::string> args;
  // argv[0], the program's name, is skipped, and a null entry becomes an empty argument.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  Initialize(args, ScopeGuardWait(), userFilesDir);
}

TScope::~TScope() { Finalize(); }

} // namespace KoScrsv
