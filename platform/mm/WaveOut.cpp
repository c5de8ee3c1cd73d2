/*
 * Implements the wave-out calls on top of the device list and a process-wide registry that maps
 * handle values to TWaveOutHandle objects. Each call looks up its handle under the registry lock,
 * keeps the shared_ptr it gets, and runs the handle's method after the lock is released.
 * waveOutOpen validates in a fixed order, opens the first candidate device that works, registers a
 * handle around it and starts it. waveOutClose removes the entry only once the handle reports
 * itself closed. At static destruction a guard abandons every handle still registered.
 */
#include "platform/mm/WaveOut.h"

#include "platform/mm/Guarded.h"
#include "platform/mm/WaveDevice.h"
#include "platform/mm/WaveOutHandle.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The open devices by handle value. Values count up and are never reused,
// so a stale handle finds nothing.
class TWaveOutRegistry {
public:
  HWAVEOUT Add(const std::function<std::shared_ptr<TWaveOutHandle>(HWAVEOUT)>& make);
  std::shared_ptr<TWaveOutHandle> Find(HWAVEOUT handle);
  void Remove(HWAVEOUT handle);
  // At process exit: ends every device thread without calling anyone back.
  void AbandonAll();

private:
  std::mutex FLock;
  std::map<HWAVEOUT, std::shared_ptr<TWaveOutHandle>> FHandles;
  // Last value handed out; the first handle is 1, so no handle is ever null.
  std::uintptr_t FLastValue = 0;
};

class TWaveOutRegistryGuard {
public:
  explicit TWaveOutRegistryGuard(TWaveOutRegistry& registry) : FRegistry(registry) {}
  // Runs during static destruction and empties the map, so any call made afterwards gets
  // MMSYSERR_INVALHANDLE.
  ~TWaveOutRegistryGuard() { FRegistry.AbandonAll(); }
  TWaveOutRegistryGuard(const TWaveOutRegistryGuard&) = delete;
  TWaveOutRegistryGuard& operator=(const TWaveOutRegistryGuard&) = delete;

private:
  TWaveOutRegistry& FRegistry;
};

TWaveOutRegistry& Registry() {
  // Never freed: a late caller during process exit still finds a registry,
  // only an empty one.
  static TWaveOutRegistry* const registry = new TWaveOutRegistry;
  // Built on the first call, after the registry, and the registry is never deleted, so AbandonAll
  // still has a registry to work on at exit.
  static TWaveOutRegistryGuard guard(*registry);
  return *registry;
}

HWAVEOUT TWaveOutRegistry::Add(const std::function<std::shared_ptr<TWaveOutHandle>(HWAVEOUT)>& make) {
  std::lock_guard lock(FLock);
  // make runs under the lock with the new value, so the handle holds its own value before any Find
  // can return it.
  const auto handle = reinterpret_cast<HWAVEOUT>(++FLastValue);
  FHandles.emplace(handle, make(handle));
  return handle;
}

std::shared_ptr<TWaveOutHandle> TWaveOutRegistry::Find(HWAVEOUT handle) {
  std::lock_guard lock(FLock);
  const auto it = FHandles.find(handle);
  // The returned copy of the shared_ptr keeps the handle alive for the caller even if Remove
  // erases the entry meanwhile.
  return it == FHandles.end() ? nullptr : it->second;
}

void TWaveOutRegistry::Remove(HWAVEOUT handle) {
  std::shared_ptr<TWaveOutHandle> removed; // freed outside the lock
  // removed is declared before this guard, so it is destroyed after the unlock; a value not in the
  // map returns with nothing to free.
  std::lock_guard lock(FLock);
  const auto it = FHandles.find(handle);
  if (it == FHandles.end()) return;
  removed = std::move(it->second);
  FHandles.erase(it);
}

void TWaveOutRegistry::AbandonAll() {
  std::map<HWAVEOUT, std::shared_ptr<TWaveOutHandle>> handles;
  {
    std::lock_guard lock(FLock);
    handles.swap(FHandles);
  }
  // Abandon runs with the lock released, on a map that no Find can reach any more.
  for (auto& [handle, device] : handles) device->Abandon();
}

// Runs a call on the open device behind handle.
template <typename TCall>
MMRESULT WithHandle(HWAVEOUT handle, TCall call) noexcept {
  return Guarded([&] {
    const auto device = Registry().Find(handle);
    // A stale or never-issued handle finds nothing and gives MMSYSERR_INVALHANDLE before any
    // argument is looked at.
    return device ? call(*device) : MMSYSERR_INVALHANDLE;
  });
}

template <typename TCall>
MMRESULT WithHeader(HWAVEOUT handle, WAVEHDR* header, UINT size, TCall call) noexcept {
  return WithHandle(handle, [&](TWaveOutHandle& device) {
    // A header struct smaller than WAVEHDR is refused; a zero-length buffer may have a null
    // lpData.
    if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (header->lpData == nullptr && header->dwBufferLength > 0) return MMSYSERR_INVALPARAM;
    return call(device, *header);
  });
}

MMRESULT CheckCallback(DWORD_PTR callback, DWORD flags) {
  switch (flags & CALLBACK_TYPEMASK) {
  case CALLBACK_NULL:
    return MMSYSERR_NOERROR;
  case CALLBACK_WINDOW:
  case CALLBACK_FUNCTION:
    return callback == 0 ? MMSYSERR_INVALPARAM : MMSYSERR_NOERROR;
  default:
    // Any other value of the callback-type bits is refused; with CALLBACK_NULL the callback value
    // is never looked at.
    return MMSYSERR_INVALFLAG;
  }
}

// The devices an open may use: the one asked for, or for the mapper each in
// turn until one opens.
MMRESULT Candidates(UINT deviceId, std::vector<TWaveDeviceSpec>& specs) {
  specs = WaveDeviceSpecs();
  if (deviceId == WAVE_MAPPER) return MMSYSERR_NOERROR;
  // The mapper keeps the whole list and OpenFirst tries each entry. With the list [ALSA default,
  // null], id 1 leaves only the null spec and id 2 fails with MMSYSERR_BADDEVICEID.
  if (deviceId >= specs.size()) return MMSYSERR_BADDEVICEID;
  specs = {specs[deviceId]};
  return MMSYSERR_NOERROR;
}

std::unique_ptr<TWaveDevice> OpenFirst(const std::vector<TWaveDeviceSpec>& specs, const WAVEFORMATEX& format,
                                       MMRESULT& result) {
  // result ends as the last device's failure, or MMSYSERR_NODRIVER for an empty list; a successful
  // OpenWaveDevice leaves it at MMSYSERR_NOERROR.
  result = MMSYSERR_NODRIVER;
  for (const TWaveDeviceSpec& spec : specs) {
    auto device = OpenWaveDevice(spec, format, result);
    if (device) return device;
  }
  return nullptr;
}

struct TErrorText {
  MMRESULT Code;
  const char* Text;
};

// Searched linearly by waveOutGetErrorText; a code not listed here has no text.
inline constexpr TErrorText kErrorTexts[] = {
    {MMSYSERR_NOERROR, "No error."},
    {MMSYSERR_ERROR, "An unspecified error occurred."},
    {MMSYSERR_BADDEVICEID, "The device number is out of range."},
    {MMSYSERR_NOTENABLED, "The driver could not be enabled."},
    {MMSYSERR_ALLOCATED, "The device is already in use by another program."},
    {MMSYSERR_INVALHANDLE, "The device handle is not valid."},
    {MMSYSERR_NODRIVER, "The sound device is not present or has stopped working."},
    {MMSYSERR_NOMEM, "There is not enough memory."},
    {MMSYSERR_NOTSUPPORTED, "The device does not support this function."},
    {MMSYSERR_BADERRNUM, "The error number is out of range."},
    {MMSYSERR_INVALFLAG, "A flag is not valid."},
    {MMSYSERR_INVALPARAM, "A parameter is not valid."},
    {MMSYSERR_HANDLEBUSY, "The handle is being used by another thread or its callback."},
    {MMSYSERR_INVALIDALIAS, "The alias was not found."},
    {MMSYSERR_BADDB, "The settings database is damaged."},
    {MMSYSERR_KEYNOTFOUND, "The settings key was not found."},
    {MMSYSERR_READERROR, "A read error occurred."},
    {MMSYSERR_WRITEERROR, "A write error occurred."},
    {MMSYSERR_DELETEERROR, "A delete error occurred."},
    {MMSYSERR_VALNOTFOUND, "The settings value was not found."},
    {MMSYSERR_NODRIVERCB, "The driver did not call back."},
    {WAVERR_BADFORMAT, "The device cannot play this wave format."},
    {WAVERR_STILLPLAYING, "Buffers are still queued on the device."},
    {WAVERR_UNPREPARED, "The wave header has not been prepared."},
    {WAVERR_SYNC, "The device is synchronous and cannot be opened without the sync flag."},
};

} // namespace

UINT waveOutGetNumDevs() noexcept {
  try {
    return static_cast<UINT>(WaveDeviceSpecs().size());
  } catch (...) {
    return 1; // the null device needs nothing to exist
  }
}

MMRESULT waveOutGetDevCaps(UINT deviceId, WAVEOUTCAPS* caps, UINT size) noexcept {
  return Guarded([&] {
    if (caps == nullptr || size == 0) return MMSYSERR_INVALPARAM;
    const auto specs = WaveDeviceSpecs();
    // WaveDeviceSpecs always returns at least one entry, so the mapper can take entry 0.
    if (deviceId != WAVE_MAPPER && deviceId >= specs.size()) return MMSYSERR_BADDEVICEID;
    WAVEOUTCAPS result;
    const std::string name = WaveDeviceProductName(specs[deviceId == WAVE_MAPPER ? 0 : deviceId]);
    // name is at most 31 bytes, so it and its NUL fit in szPname.
    std::memcpy(result.szPname, name.c_str(), name.size() + 1);
    result.vDriverVersion = 0x0100;
    result.dwFormats = 0x0FFF; // every standard format; the devices convert what they must
    result.wChannels = 2;
    // A caller that passes a smaller struct gets only the first size bytes.
    std::memcpy(caps, &result, std::min<std::size_t>(size, sizeof(result)));
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutOpen(HWAVEOUT* hwo, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) noexcept {
  return Guarded([&] {
    // The checks run in this order, so a bad device id is reported before a bad format. A format
    // query needs neither hwo nor a valid callback.
    if (format == nullptr) return MMSYSERR_INVALPARAM;
    std::vector<TWaveDeviceSpec> specs;
    MMRESULT result = Candidates(deviceId, specs);
    if (result != MMSYSERR_NOERROR) return result;
    if (!IsPlayableWaveFormat(*format)) return WAVERR_BADFORMAT;
    if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
    if (hwo == nullptr) return MMSYSERR_INVALPARAM;
    result = CheckCallback(callback, flags);
    if (result != MMSYSERR_NOERROR) return result;
    // The device is opened before any handle exists, so a failed open leaves no registry entry.
    auto device = OpenFirst(specs, *format, result);
    if (!device) return result;
    std::shared_ptr<TWaveOutHandle> opened;
    // The handle is built inside Add because its constructor takes its own value, which only Add
    // hands out.
    const HWAVEOUT handle = Registry().Add([&](HWAVEOUT h) {
      opened = std::make_shared<TWaveOutHandle>(h, std::move(device), *format, flags & CALLBACK_TYPEMASK,
                                                callback, instance);
      return opened;
    });
    *hwo = handle;
    // If Start throws, the entry is removed and *hwo cleared, so no handle to an unstarted device
    // is left. The exception then goes on to Guarded.
    try {
      opened->Start();
    } catch (...) {
      Registry().Remove(handle);
      *hwo = nullptr;
      throw;
    }
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutClose(HWAVEOUT hwo) noexcept {
  return WithHandle(hwo, [&](TWaveOutHandle& device) {
    // Close can fail, for instance with WAVERR_STILLPLAYING, and the handle then stays registered
    // and usable. Only a closed handle is removed, and its value is never issued again.
    const MMRESULT result = device.Close();
    if (device.Closed()) Registry().Remove(hwo);
    return result;
  });
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* hdr, UINT size) noexcept {
  return WithHeader(hwo, hdr, size,
                    [](TWaveOutHandle& device, WAVEHDR& header) { return device.Prepare(header); });
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* hdr, UINT size) noexcept {
  return WithHeader(hwo, hdr, size,
                    [](TWaveOutHandle& device, WAVEHDR& header) { return device.Unprepare(header); });
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* hdr, UINT size) noexcept {
  return WithHeader(hwo, hdr, size,
                    [](TWaveOutHandle& device, WAVEHDR& header) { return device.Write(header); });
}

MMRESULT waveOutPause(HWAVEOUT hwo) noexcept {
  return WithHandle(hwo, [](TWaveOutHandle& device) { return device.Pause(); });
}

MMRESULT waveOutRestart(HWAVEOUT hwo) noexcept {
  return WithHandle(hwo, [](TWaveOutHandle& device) { return device.Restart(); });
}

MMRESULT waveOutReset(HWAVEOUT hwo) noexcept {
  return WithHandle(hwo, [](TWaveOutHandle& device) { return device.Reset(); });
}

MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* time, UINT size) noexcept {
  return WithHandle(hwo, [&](TWaveOutHandle& device) {
    // size must cover the whole MMTIME.
    if (time == nullptr || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
    return device.GetPosition(*time);
  });
}

MMRESULT waveOutGetErrorText(MMRESULT error, char* text, UINT size) noexcept {
  if (text == nullptr || size == 0) return MMSYSERR_INVALPARAM;
  const auto* found = std::find_if(std::begin(kErrorTexts), std::end(kErrorTexts),
                                   [&](const TErrorText& e) { return e.Code == error; });
  if (found == std::end(kErrorTexts)) {
    text[0] = '\0';
    // An unknown code still leaves an empty string in text.
    return MMSYSERR_BADERRNUM;
  }
  // The copy is cut to size - 1 bytes to keep room for the NUL: with size 10, the first 9
  // characters are copied.
  const std::size_t length = std::min<std::size_t>(std::strlen(found->Text), size - 1);
  std::memcpy(text, found->Text, length);
  text[length] = '\0';
  return MMSYSERR_NOERROR;
}
