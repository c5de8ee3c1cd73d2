/*
 * Registers the two named device numbers once, both at static initialisation and on any later
 * call.
 */
#include "audio/KoPropEd.h"

#include "platform/rtl/TypInfo.h"

#include <mutex>

void RegisterDeviceIdIdents() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterIntegerConsts(KoDeviceIdTypeName, {{"MapperId", MapperId}, {"InvalidId", InvalidId}});
  });
}

namespace {
const bool registered = (RegisterDeviceIdIdents(), true);
}
