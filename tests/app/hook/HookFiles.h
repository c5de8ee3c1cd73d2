#pragma once
// The files through which the test hook answers the tests: the ready file
// (TUNEBARN_HOOK_READY), screenshots (TUNEBARN_HOOK_SHOTS) and the report
// (TUNEBARN_HOOK_REPORT).

#include <string>

class QWidget;

namespace hook {

// The environment variable's value, "" when unset.
std::string Env(const char* name);

// Writes the ready file; nothing when TUNEBARN_HOOK_READY is unset.
void WriteReady();

// Saves what widget shows (children included) as <shots>/<name>.png; false
// (with a line on stderr) when it could not be saved or no shots folder is set.
bool SaveShot(QWidget& widget, const std::string& name);

// Appends a line to the report file; nothing when TUNEBARN_HOOK_REPORT is unset.
void Report(const std::string& line);

} // namespace hook
