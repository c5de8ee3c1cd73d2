/*
 * Keeps the windows attached to each handle, posts change notices to them and picks the devices
 * the mixer calls see. FWatchLock spans a whole Attach or Detach so that Watch calls stay ordered.
 * FNoticeLock guards only the window map and is dropped before Watch runs, so a watching thread
 * that calls Notify is not blocked by it.
 */
#include "platform/mm/MixerDevice.h"

#include "platform/mm/AlsaMixerCard.h"
#include "platform/mm/AlsaMixerDevice.h"
#include "platform/mm/SoftwareMixerDevice.h"
#include "platform/mm/WaveDevice.h"
#include "platform/rtl/StrUtils.h"

#include <cstdlib>

std::int32_t ControlChannels(const TMixerLineDesc& line, const TMixerControlDesc& control) {
  if (control.Flags & MIXERCONTROL_CONTROLF_UNIFORM) return 1;
  return static_cast<std::int32_t>(line.Channels);
}

TMixerTarget WaveOutTarget(UINT waveOutId) {
  TMixerTarget target;
  WAVEOUTCAPS caps;
  if (waveOutGetDevCaps(waveOutId, &caps, sizeof(caps)) != MMSYSERR_NOERROR) return target;
  target.Type = MIXERLINE_TARGETTYPE_WAVEOUT;
  target.DeviceId = waveOutId;
  target.Mid = caps.wMid;
  target.Pid = caps.wPid;
  target.DriverVersion = caps.vDriverVersion;
  target.ProductName = caps.szPname;
  return target;
}

void TMixerDevice::Attach(HMIXER handle, HWND window) {
  if (window == 0) return;
  std::lock_guard watchLock(FWatchLock);
  bool first;
  {
    std::lock_guard lock(FNoticeLock);
    first = FWindows.empty();
  }
  // The watch lock is held from the emptiness check to the insert, so two Attach calls cannot both
  // see an empty map and both call Watch(true).
  if (first) Watch(true);
  std::lock_guard lock(FNoticeLock);
  // Attaching a handle again replaces its window.
  FWindows[handle] = window;
}

void TMixerDevice::Detach(HMIXER handle) {
  std::lock_guard watchLock(FWatchLock);
  bool last;
  {
    std::lock_guard lock(FNoticeLock);
    // An unknown handle changes nothing and never reaches Watch.
    if (FWindows.erase(handle) == 0) return;
    last = FWindows.empty();
  }
  // Outside the notice lock: a watching thread may be posting a notice.
  if (last) Watch(false);
}

void TMixerDevice::Notify(UINT msg, DWORD id) {
  std::lock_guard lock(FNoticeLock);
  for (const auto& [handle, window] : FWindows)
    PostMessage(window, msg, reinterpret_cast<WPARAM>(handle), static_cast<LPARAM>(id));
}

namespace {

// Also when our output goes to a null or capture device: the card's volume
// would not reach what is played, the software one does.
bool SoftwareForced() {
  const char* env = std::getenv(kMixerEnvVar);
  if (env != nullptr && SameText(env, "software")) return true;
  const char* audio = std::getenv(kAudioEnvVar);
  if (audio == nullptr) return false;
  const TWaveDeviceKind kind = ParseWaveDeviceSpec(audio).Kind;
  return kind == wdkNull || kind == wdkCapture;
}

// Looked at once, so ids stay put while the process runs.
const std::vector<std::shared_ptr<TMixerDevice>>& CardDevices() {
  // Built on the first call only, and the list is never freed, so the devices live until the
  // process ends.
  static const auto* const devices = [] {
    auto* list = new std::vector<std::shared_ptr<TMixerDevice>>;
    bool first = true;
    for (auto& card : TAlsaMixerCard::OpenAll()) {
      // Only the first card opened is constructed with true.
      list->push_back(std::make_shared<TAlsaMixerDevice>(std::move(card), first));
      first = false;
    }
    return list;
  }();
  return *devices;
}

} // namespace

std::vector<std::shared_ptr<TMixerDevice>> MixerDevices() {
  // The environment is read on each call, but the cards only once.
  if (!SoftwareForced() && !CardDevices().empty()) return CardDevices();
  return {TSoftwareMixerDevice::Instance()};
}
