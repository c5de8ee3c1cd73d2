#include "platform/mm/MMTimer.h"

#include <chrono>

DWORD timeGetTime() noexcept {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
