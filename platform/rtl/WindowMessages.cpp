#include "platform/rtl/WindowMessages.h"

#include "platform/rtl/StrUtils.h"

#include <map>
#include <mutex>

namespace {

struct TRegistry {
  std::mutex Lock;
  std::map<std::string, std::uint32_t> Ids;
  std::uint32_t Next = FirstRegisteredMessage;
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

} // namespace

std::uint32_t RegisterWindowMessage(const std::string& name) {
  if (name.empty()) return 0;
  TRegistry& registry = Registry();
  const std::lock_guard lock(registry.Lock);
  // The runtime's one case-insensitive equality (SameText), not upper-casing,
  // which keeps apart names that SameText calls equal.
  const std::string key = CompareTextKey(name);
  if (const auto it = registry.Ids.find(key); it != registry.Ids.end()) return it->second;
  if (registry.Next > LastRegisteredMessage) return 0;
  return registry.Ids[key] = registry.Next++;
}
