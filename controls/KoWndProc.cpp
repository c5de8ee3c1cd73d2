/*
 * Lets a component intercept its owning form's window messages by installing a closure as the
 * window procedure and keeping the replaced procedure to forward to. Every hooked component,
 * across all forms, is recorded in one shared list. Unhook uses that list to find a component
 * whose saved predecessor is its own procedure, and splices the chain around itself instead of
 * restoring the window blindly. Hook does nothing until the form has a handle, and the destructor
 * unhooks.
 */
#include "controls/KoWndProc.h"

#include "platform/gui/Forms.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The hooked components of every form; it exists while one is hooked.
std::unique_ptr<std::vector<TKoWndProcComponent*>>& HookList() {
  static std::unique_ptr<std::vector<TKoWndProcComponent*>> list;
  return list;
}

} // namespace

TKoWndProcComponent::TKoWndProcComponent(TComponent* owner) : TKoNonVisualComponent(owner) {
  // The cast is the owner check: any owner that is not a form yields nullptr, and the constructor
  // throws.
  FOwnerForm = dynamic_cast<TCustomForm*>(owner);
  if (FOwnerForm == nullptr) throw Exception("Owner must be a Form");
}

TKoWndProcComponent::~TKoWndProcComponent() { Unhook(); }

void TKoWndProcComponent::Hook() {
  if (FHooked) return;
  if (FOwnerForm != nullptr) FHandle = FormHandle(FOwnerForm);
  if (FHandle == 0) return;
  // The closure captures this, so it must be removed from the window before the component dies;
  // the destructor's Unhook does that.
  FNewWndProc = std::make_shared<const TWindowProc>([this](HWND, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
    TMessage message{msg, wParam, lParam, 0};
    WndProc(message);
    return message.Result;
  });
  // Whatever was installed before, the form's own procedure or an earlier component's, becomes the
  // target of DefaultWndProc.
  FPrevWndProc = SetWindowProc(FHandle, FNewWndProc);
  if (!HookList()) HookList() = std::make_unique<std::vector<TKoWndProcComponent*>>();
  HookList()->push_back(this);
  FHooked = true;
}

// Whoever chained through this component now chains to its predecessor;
// when nobody did, this one is the outermost and the window gets its
// predecessor back.
void TKoWndProcComponent::Unhook() {
  if (!FHooked) return;
  FHooked = false;
  if (FHandle != 0) {
    auto& list = *HookList();
    std::erase(list, this);
    bool chained = false;
    for (TKoWndProcComponent* other : list) {
      // A component hooked later on the same window saved this one's procedure as its predecessor;
      // pointer identity of the shared procedure is what links the two.
      if (other->FPrevWndProc != FNewWndProc) continue;
      other->FPrevWndProc = FPrevWndProc;
      chained = true;
    }
    if (!chained) SetWindowProc(FHandle, FPrevWndProc);
    if (list.empty()) HookList().reset();
  }
  FNewWndProc.reset();
  FPrevWndProc.reset();
  if (FOwnerForm != nullptr) FHandle = 0;
}

void TKoWndProcComponent::WndProc(TMessage& message) {
  message.Result = DefaultWndProc(message.Msg, message.WParam, message.LParam);
}

LRESULT TKoWndProcComponent::DefaultWndProc(std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (!FHooked) return 0;
  return CallWindowProc(FPrevWndProc, FHandle, msg, wParam, lParam);
}
