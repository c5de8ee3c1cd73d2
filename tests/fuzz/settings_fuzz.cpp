// Feeds arbitrary text to the settings reader: it must never raise, bad
// lines (if any) make one event line, what it then writes must read back
// with no bad line, and after that one round
// (where a second visual equal to the first becomes 0) writing and reading
// must give the same text.

#include "app/upkeep/Settings.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TSettings settings;
  std::int32_t events = 0;
  settings.OnEvent = [&](const std::string&) { ++events; };
  const std::int32_t bad = settings.ReadLines(text);
  Check(events == (bad > 0 ? 1 : 0));
  for (const bool maximised : {false, true}) {
    const std::string written = settings.Text(maximised);
    TSettings again;
    Check(again.ReadLines(written) == 0);
    const std::string rewritten = again.Text(maximised);
    TSettings third;
    Check(third.ReadLines(rewritten) == 0);
    Check(third.Text(maximised) == rewritten);
  }
  return 0;
}
