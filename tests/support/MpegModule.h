#pragma once
// The MPEG decoder module beside the test program, loaded as the program
// loads it (dlopen, entry points bound by name) and kept for the whole run.

#include "platform/mpeg/KoMPEG32Binding.h"
#include "platform/rtl/Process.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace mpegtest {

struct TMpegModule : TKoMpegEntryPoints {
  // The entry points the module lacks (those stay null).
  std::vector<std::string> Missing;
};

// Raises std::runtime_error when the module cannot be opened.
inline const TMpegModule& MpegModule() {
  static const TMpegModule module = [] {
    void* handle = dlopen((ProgramDir() + "libKoMPEG32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    TMpegModule m;
    m.Missing = BindMpegEntryPoints([handle](const char* name) { return dlsym(handle, name); }, m);
    return m;
  }();
  return module;
}

} // namespace mpegtest
