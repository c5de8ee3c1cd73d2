#pragma once
// The test hook's script (TUNEBARN_HOOK_SCRIPT): read whole and checked
// before the program starts, then run step by step by THookRunner. The
// syntax and the verbs are described in TestHook.cpp; each verb is one entry
// of the table in HookScript.cpp.

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// How the hooked program ends when its script does not run: a script that
// cannot be read or has a bad line ends it before it starts, a step that
// fails (a wait that timed out, a component that is not there) while it runs.
inline constexpr int kHookScriptErrorStatus = 2;
inline constexpr int kHookStepFailedStatus = 3;

namespace hook {

// A line of the script that cannot be run; the text names the line.
class TScriptError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One line of the script. An action runs once (it may run messages and open
// windows); a wait is asked at each tick until it holds.
struct TStep {
  std::int32_t LineNumber = 0;
  std::string Line;
  std::function<void()> Act;
  // Given the time since the wait began; must not run messages.
  std::function<bool(std::chrono::milliseconds waited)> Holds;
  // What an action still waits for before it can run ("" once it can), asked
  // at each tick as a wait is; must not run messages. A press waits so for
  // its window's activation.
  std::function<std::string()> Awaited;
  // A wait (or an action's wait) that does not hold by then fails; zero: it
  // never fails.
  std::chrono::milliseconds Timeout{0};
  // What a wait that failed did not see.
  std::function<std::string()> Missing;
  // The runner stops after this step (the program is closing).
  bool Last = false;
};

// The script's steps; raises TScriptError for the first line that cannot be
// run. Blank lines and lines starting with "#" are skipped.
std::vector<TStep> ParseScript(const std::string& text);
// The same for a file; raises TScriptError when it cannot be read.
std::vector<TStep> LoadScript(const std::string& file);

// The words of a line: separated by blanks; a word in double quotes may
// hold blanks, and \" and \\ inside it stand for " and \. Raises
// TScriptError for a quote that is not closed.
std::vector<std::string> SplitWords(const std::string& line);

} // namespace hook
