#pragma once
// The mixer devices behind the mixer calls and the choice among them.
//
// A device describes its lines and controls and reads and writes control
// values, one value per control channel; the mixer calls (Mixer.h) check the
// callers' records and do the rest. A device also keeps the windows of the
// handles opened on it and posts the change notices to them.

#include "platform/mm/Mixer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TMixerTarget {
  DWORD Type = MIXERLINE_TARGETTYPE_UNDEFINED;
  DWORD DeviceId = 0;
  WORD Mid = 0;
  WORD Pid = 0;
  UINT DriverVersion = 0;
  std::string ProductName;
};

struct TMixerControlDesc {
  DWORD Id = 0;
  DWORD Type = 0;
  DWORD Flags = 0;
  std::string ShortName;
  std::string Name;
  // Signed or unsigned as the type's units say.
  DWORD Minimum = 0;
  DWORD Maximum = 0;
  DWORD Steps = 0;
};

struct TMixerLineDesc {
  DWORD Id = 0;
  DWORD Destination = 0;
  DWORD Source = 0;
  DWORD Flags = 0;
  DWORD ComponentType = 0;
  DWORD Channels = 1;
  DWORD Connections = 0;
  std::string ShortName;
  std::string Name;
  TMixerTarget Target;
  std::vector<TMixerControlDesc> Controls;
};

// How many values a control of the line holds: one when it is uniform.
std::int32_t ControlChannels(const TMixerLineDesc& line, const TMixerControlDesc& control);

// The target record of a wave-out device (its capabilities); type
// MIXERLINE_TARGETTYPE_UNDEFINED when there is no such device.
TMixerTarget WaveOutTarget(UINT waveOutId);

class TMixerDevice {
public:
  TMixerDevice() = default;
  TMixerDevice(const TMixerDevice&) = delete;
  TMixerDevice& operator=(const TMixerDevice&) = delete;
  virtual ~TMixerDevice() = default;

  // At most 31 bytes.
  virtual std::string ProductName() = 0;
  // Destinations in index order, then the sources; ids stay the same for
  // the device's life.
  virtual std::vector<TMixerLineDesc> Lines() = 0;
  // Whether this mixer controls what the wave-out device plays (waveOutId
  // may be WAVE_MAPPER).
  virtual bool ControlsWaveOut(UINT waveOutId) = 0;
  // One value per control channel (ControlChannels). The values written are
  // within the control's bounds; Booleans are 0 or 1.
  virtual MMRESULT GetValues(DWORD controlId, std::vector<std::int32_t>& values) = 0;
  virtual MMRESULT SetValues(DWORD controlId, const std::vector<std::int32_t>& values) = 0;

  // An open handle and the window its notices go to; a handle without a
  // window (0) is not kept. The first window attached starts the watching
  // for changes made elsewhere, the last detached stops it.
  void Attach(HMIXER handle, HWND window);
  void Detach(HMIXER handle);

protected:
  // Posts a notice (MM_MIXM_LINE_CHANGE or MM_MIXM_CONTROL_CHANGE) to every
  // attached window. Any thread.
  void Notify(UINT msg, DWORD id);
  // Called with on = true before the first window is attached and with
  // false after the last is detached; never twice in a row with the same value.
  virtual void Watch(bool /*on*/) {}

private:
  std::mutex FWatchLock;  // orders Watch calls
  std::mutex FNoticeLock; // guards FWindows
  std::map<HMIXER, HWND> FWindows;
};

inline constexpr const char* kMixerEnvVar = "TUNEBARN_MIXER";

// The devices in id order: the software mixer when TUNEBARN_MIXER says
// "software", else the cards that have a mixer (looked at once), else the
// software mixer. Each device lives as long as the process.
std::vector<std::shared_ptr<TMixerDevice>> MixerDevices();
