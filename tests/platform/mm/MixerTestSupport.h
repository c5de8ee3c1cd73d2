#pragma once
// Helpers shared by the mixer suites: an environment override and a hidden
// window that records the notices it is sent.

#include "platform/rtl/Messages.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace mixertest {

// Sets an environment variable for one test and puts the old value back.
class TEnvOverride {
public:
  TEnvOverride(const char* name, const std::string& value) : FName(name) {
    if (const char* old = std::getenv(name)) FOld = old;
    setenv(name, value.c_str(), 1);
  }
  ~TEnvOverride() {
    if (FOld) setenv(FName, FOld->c_str(), 1);
    else unsetenv(FName);
  }
  TEnvOverride(const TEnvOverride&) = delete;
  TEnvOverride& operator=(const TEnvOverride&) = delete;

private:
  const char* FName;
  std::optional<std::string> FOld;
};

struct TNotice {
  std::uint32_t Msg;
  WPARAM WParam;
  LPARAM LParam;
  bool OnGuiThread;
  bool operator==(const TNotice&) const = default;
};

// A hidden window that keeps every message it gets (GUI thread only).
class TNoticeWindow {
public:
  TNoticeWindow()
      : FWnd(AllocateHWnd([this](TMessage& m) {
          Received.push_back({m.Msg, m.WParam, m.LParam, IsGuiThread()});
        })) {}
  ~TNoticeWindow() { DeallocateHWnd(FWnd); }
  TNoticeWindow(const TNoticeWindow&) = delete;
  TNoticeWindow& operator=(const TNoticeWindow&) = delete;

  HWND Wnd() const { return FWnd; }
  std::vector<TNotice> Received;

private:
  HWND FWnd;
};

} // namespace mixertest
