#pragma once
// The mixer of a machine whose cards have none (or when TUNEBARN_MIXER asks
// for it): one destination, the speakers, with a stereo volume (0..65535)
// and a mute that scale and silence what our own wave-out devices play.
// One instance serves the whole process, so every handle sees the same values.

#include "platform/mm/MixerDevice.h"

#include <array>
#include <mutex>

class TSoftwareMixerDevice : public TMixerDevice {
public:
  static constexpr DWORD kSpeakersLineId = 0;
  static constexpr DWORD kVolumeControlId = 0;
  static constexpr DWORD kMuteControlId = 1;

  // The process's software mixer.
  static std::shared_ptr<TSoftwareMixerDevice> Instance();

  std::string ProductName() override;
  std::vector<TMixerLineDesc> Lines() override;
  bool ControlsWaveOut(UINT waveOutId) override;
  MMRESULT GetValues(DWORD controlId, std::vector<std::int32_t>& values) override;
  MMRESULT SetValues(DWORD controlId, const std::vector<std::int32_t>& values) override;

private:
  TSoftwareMixerDevice() = default;
  // Stores the values; true when any of them changed.
  bool Store(DWORD controlId, const std::vector<std::int32_t>& values);

  std::mutex FLock;
  std::array<std::uint16_t, 2> FVolume{65535, 65535};
  bool FMute = false;
};
