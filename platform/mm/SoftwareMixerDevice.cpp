/*
 * Serves one process-wide software mixer: a speakers line with a stereo volume and a uniform mute,
 * held under FLock. SetValues checks the control id and the value count. Store then writes the
 * values and hands them to the wave-out gain only when one of them changed. In that case SetValues
 * posts MM_MIXM_CONTROL_CHANGE to the attached windows after FLock is released.
 */
#include "platform/mm/SoftwareMixerDevice.h"

#include "platform/mm/WaveOutGain.h"

namespace {

inline constexpr DWORD kChannels = 2;
// A slider over the volume moves in steps of about 1/64 of the range.
inline constexpr DWORD kVolumeSteps = 64;

TMixerControlDesc VolumeControl() {
  TMixerControlDesc c;
  c.Id = TSoftwareMixerDevice::kVolumeControlId;
  c.Type = MIXERCONTROL_CONTROLTYPE_VOLUME;
  c.ShortName = "Volume";
  c.Name = "Master Volume";
  c.Minimum = 0;
  // The full 16-bit range, matching the uint16 values kept in FVolume.
  c.Maximum = 65535;
  c.Steps = kVolumeSteps;
  return c;
}

TMixerControlDesc MuteControl() {
  TMixerControlDesc c;
  c.Id = TSoftwareMixerDevice::kMuteControlId;
  c.Type = MIXERCONTROL_CONTROLTYPE_MUTE;
  // Uniform, so ControlChannels gives it one value for both channels.
  c.Flags = MIXERCONTROL_CONTROLF_UNIFORM;
  c.ShortName = "Mute";
  c.Name = "Master Mute";
  c.Minimum = 0;
  c.Maximum = 1;
  return c;
}

} // namespace

std::shared_ptr<TSoftwareMixerDevice> TSoftwareMixerDevice::Instance() {
  // Never freed: the wave-out threads may read the gain it set until the
  // process ends.
  static auto* const instance = new std::shared_ptr<TSoftwareMixerDevice>(new TSoftwareMixerDevice);
  return *instance;
}

std::string TSoftwareMixerDevice::ProductName() { return "Software mixer"; }

std::vector<TMixerLineDesc> TSoftwareMixerDevice::Lines() {
  TMixerLineDesc speakers;
  speakers.Id = kSpeakersLineId;
  speakers.Flags = MIXERLINE_LINEF_ACTIVE;
  speakers.ComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  speakers.Channels = kChannels;
  speakers.ShortName = "Speakers";
  speakers.Name = "Speakers";
  // Describes wave-out device 0, with type undefined when there is none.
  speakers.Target = WaveOutTarget(0);
  speakers.Controls = {VolumeControl(), MuteControl()};
  return {speakers};
}

// Every wave-out device of ours passes through the gain.
bool TSoftwareMixerDevice::ControlsWaveOut(UINT waveOutId) {
  // Accepts WAVE_MAPPER or any existing device id.
  return waveOutId == WAVE_MAPPER || waveOutId < waveOutGetNumDevs();
}

MMRESULT TSoftwareMixerDevice::GetValues(DWORD controlId, std::vector<std::int32_t>& values) {
  std::lock_guard lock(FLock);
  if (controlId == kVolumeControlId) values = {FVolume[0], FVolume[1]};
  else if (controlId == kMuteControlId) values = {FMute ? 1 : 0};
  else return MIXERR_INVALCONTROL;
  return MMSYSERR_NOERROR;
}

MMRESULT TSoftwareMixerDevice::SetValues(DWORD controlId, const std::vector<std::int32_t>& values) {
  if (controlId != kVolumeControlId && controlId != kMuteControlId) return MIXERR_INVALCONTROL;
  const std::size_t expected = controlId == kVolumeControlId ? kChannels : 1;
  // A volume write needs two values, so a single value is rejected with nothing stored.
  if (values.size() != expected) return MMSYSERR_INVALPARAM;
  // Notify runs after Store has let go of FLock.
  if (Store(controlId, values)) Notify(MM_MIXM_CONTROL_CHANGE, controlId);
  return MMSYSERR_NOERROR;
}

bool TSoftwareMixerDevice::Store(DWORD controlId, const std::vector<std::int32_t>& values) {
  std::lock_guard lock(FLock);
  const auto oldVolume = FVolume;
  const bool oldMute = FMute;
  if (controlId == kVolumeControlId) {
    FVolume = {static_cast<std::uint16_t>(values[0]), static_cast<std::uint16_t>(values[1])};
  } else {
    FMute = values[0] != 0;
  }
  // Writing the same values again returns false, so there is no gain update and no notice.
  if (FVolume == oldVolume && FMute == oldMute) return false;
  // Set under the lock, so two writers cannot leave the gain behind the values.
  SetWaveOutGain(TWaveOutGain{FVolume[0], FVolume[1], FMute});
  return true;
}
