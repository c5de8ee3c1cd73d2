#pragma once
// The guard that runs first in main, before any window or the GUI toolkit
// exists: it reads the switch a screen saver is started with ("/S", "/P",
// "/W", "/C", "/A") and lets one jukebox of this program name run at a
// time, through the named mutex "CorvaneScreenSaver" + the program's name.
// That mutex lives in the session's runtime folder; the User Files folder
// itself is locked too (a file lock on "Tunebarn.lock" in it), so two
// sessions, two machines or two users never run one library at once. A
// start that finds either held waits the guard's time, then gives up.
//
// "/A" (the password change of old systems) always quits, and so do "/P"
// and "/A" without a window number after them; a window number that is not
// a decimal integer ends the start-up with the conversion error on stderr
// and status 1. An existing absolute folder is never a switch: it is a
// search root ("tunebarn /audio" is not "/A").

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace KoScrsv {

// ScreenSaverMode: "/S" 0, "/P" 1, "/W" 2 (also without a switch), "/C" 3, "/A" 4.
inline constexpr std::uint8_t ssSaver = 0;
inline constexpr std::uint8_t ssPreview = 1;
inline constexpr std::uint8_t ssWindowed = 2;
inline constexpr std::uint8_t ssConfigure = 3;
inline constexpr std::uint8_t ssPassword = 4;

inline constexpr std::uint32_t GuardWaitMs = 10000;
// The lock file in the User Files folder.
inline constexpr const char* UserFilesLockName = "Tunebarn.lock";

enum class TStartAction : std::uint8_t {
  Run,  // take the guard and go on
  Quit, // end at once, status 0
  Fail  // end with the error on stderr, status 1
};

struct TStartDecision {
  TStartAction Action = TStartAction::Run;
  std::uint8_t ScreenSaverMode = ssWindowed;
  // The window number after "/P" or "/A".
  std::int32_t ParentWindow = 0;
  // Fail: the conversion error's message.
  std::string Error;
};

// What the arguments after the program's name ask of the start-up; touches
// nothing but the file system (to tell a folder from a switch).
TStartDecision ReadSwitch(const std::vector<std::string>& args);

// "CorvaneScreenSaver" followed by the program file's name without folder
// and extension.
std::string GuardName();

// The unit's start: only the outermost call acts. It follows ReadSwitch,
// then waits up to waitMs for the guard and quits when another process (or
// another guard of this one) holds it longer; any other outcome of the wait
// lets the start-up go on. With a userFilesDir it then makes that folder
// when missing and waits up to waitMs more for its lock: held longer
// elsewhere, it says on stderr which folder is in use and quits; a lock
// that cannot be made (a folder that cannot be written) lets the start go
// on. Guard and lock are held until the last Finalize.
void Initialize(const std::vector<std::string>& args, std::uint32_t waitMs = GuardWaitMs,
                const std::string& userFilesDir = std::string());
// The unit's end: only the call matching the outermost Initialize acts; it
// releases the guard and the folder's lock.
void Finalize();
// Releases the guard and ends the process with status 0. (No application
// exists yet to be asked to terminate.)
void Quit();

// The mode, the window number and whether the guard is held, as the last
// acting Initialize left them.
std::uint8_t ScreenSaverMode();
std::int32_t ParentWindow();
bool GuardHeld();
bool UserFilesLocked();

// How the process ends: std::exit by default. A test puts a function here
// that records the status and returns; Initialize then returns at once.
using TExitProc = std::function<void(int status)>;
void SetExitProc(TExitProc proc);

// The wait TScope gives Initialize: GuardWaitMs unless set before main
// (the program built for the tests sets it from its environment).
void SetScopeGuardWait(std::uint32_t waitMs);

// Initialize with main's arguments and the User Files folder for the life
// of the object.
class TScope {
public:
  TScope(int argc, const char* const* argv, const std::string& userFilesDir);
  ~TScope();
  TScope(const TScope&) = delete;
  TScope& operator=(const TScope&) = delete;
};

} // namespace KoScrsv
