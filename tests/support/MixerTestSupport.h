#pragma once
// Helpers shared by the mixer suites: a hidden window that records the
// notices it is sent.

#include "platform/rtl/Messages.h"

#include <string>
#include <vector>

namespace mixertest {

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
