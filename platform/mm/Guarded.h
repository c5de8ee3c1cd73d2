#pragma once
// Private to platform/mm: the multimedia calls report every failure as a
// code and never let an exception out to their callers.

#include "platform/mm/MMSystem.h"

#include <new>

template <typename TCall>
MMRESULT Guarded(TCall call) noexcept {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return MMSYSERR_NOMEM;
  } catch (...) {
    return MMSYSERR_ERROR;
  }
}
