/*
 * Presents one ALSA card as a mixer with a single speakers line. TAlsaVolumeMap converts between
 * the 0..65535 mixer scale and the element's own range. TAlsaMixerDevice picks the main element
 * once at construction and answers line descriptions and control gets and sets under its lock.
 * Volume reads, volume writes and mute reads first refresh the card so changes made elsewhere are
 * seen, and volume calls also reload the range before converting. Change reports from the card
 * turn into line and control notifications.
 */
#include "platform/mm/AlsaMixerDevice.h"

#include "platform/mm/WaveDevice.h"

#include <algorithm>

namespace {

inline constexpr std::int64_t kFullVolume = 65535;
inline constexpr std::size_t kMaxProductName = 31;
// One byte less than MIXER_LONG_NAME_CHARS, leaving room for the terminating null.
inline constexpr std::size_t kMaxLongName = MIXER_LONG_NAME_CHARS - 1;

// numerator / denominator rounded to nearest, both not negative.
std::int64_t DivRound(std::int64_t numerator, std::int64_t denominator) {
  // Adds half the denominator before dividing, so the result is numerator / denominator plus one
  // half, rounded down. For example, 5/3 gives (10+3)/6 = 2, and 7/2 gives (14+2)/4 = 4.
  return (2 * numerator + denominator) / (2 * denominator);
}

std::string Cut(std::string text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// The id of the first wave-out device that plays through ALSA, or -1.
UINT AlsaWaveOutId() {
  const auto specs = WaveDeviceSpecs();
  for (std::size_t i = 0; i < specs.size(); ++i)
    if (specs[i].Kind == wdkAlsa) return static_cast<UINT>(i);
  // An unsigned -1, the largest UINT, when no device plays through ALSA.
  return static_cast<UINT>(-1);
}

} // namespace

// ---- TAlsaVolumeMap --------------------------------------------------------

void TAlsaVolumeMap::SetRange(long minimum, long maximum) {
  // An unchanged range keeps the remembered writes, so values written earlier still read back
  // exactly.
  if (minimum == FMinimum && maximum == FMaximum) return;
  FMinimum = minimum;
  FMaximum = maximum;
  // The new range could map the remembered element values elsewhere, so they are forgotten.
  FWritten = {};
}

long TAlsaVolumeMap::ToAlsa(std::int32_t channel, std::int32_t value) {
  const std::int64_t clamped = std::clamp<std::int64_t>(value, 0, kFullVolume);
  // An inverted range counts as empty, so every mixer value maps to the minimum.
  const std::int64_t span = std::max<std::int64_t>(std::int64_t{FMaximum} - FMinimum, 0);
  // Worked example for the range 0..31 and value 32768: 32768*31/65535 = 15.5, which rounds to 16.
  const auto alsaValue = static_cast<long>(FMinimum + DivRound(clamped * span, kFullVolume));
  // Only channels 0 and 1 are remembered; other channels are converted but not recorded.
  if (channel >= 0 && channel < static_cast<std::int32_t>(FWritten.size()))
    FWritten[static_cast<std::size_t>(channel)] =
        TWritten{true, static_cast<std::int32_t>(clamped), alsaValue};
  return alsaValue;
}

std::int32_t TAlsaVolumeMap::ToMixer(std::int32_t channel, long alsaValue) const {
  if (channel >= 0 && channel < static_cast<std::int32_t>(FWritten.size())) {
    const TWritten& written = FWritten[static_cast<std::size_t>(channel)];
    // Converting 16 back gives 33825, not 32768. The remembered write returns 32768 for as long as
    // the element still holds 16.
    if (written.Valid && written.AlsaValue == alsaValue) return written.Value;
  }
  const std::int64_t span = std::int64_t{FMaximum} - FMinimum;
  // With an empty range, the value counts as full volume when it is at or above the maximum, and 0
  // otherwise.
  if (span <= 0) return alsaValue >= FMaximum ? static_cast<std::int32_t>(kFullVolume) : 0;
  // Clamps values outside the range onto its ends.
  const std::int64_t offset = std::clamp<std::int64_t>(std::int64_t{alsaValue} - FMinimum, 0, span);
  return static_cast<std::int32_t>(DivRound(offset * kFullVolume, span));
}

// ---- TAlsaMixerDevice ------------------------------------------------------

TAlsaMixerDevice::TAlsaMixerDevice(std::unique_ptr<TAlsaCard> card, bool playsDefault)
    : FCard(std::move(card)), FPlaysDefault(playsDefault) {
  // The shape is read once here and never reread, so a later change in range or channels does not
  // change the line description.
  FCardName = FCard->Name();
  FElement = MainElement(FCard->VolumeElements());
  if (FElement != nullptr) {
    FElementName = FElement->Name();
    // More than two channels are treated as stereo, and a mono element is treated as joined.
    FChannels = std::clamp(FElement->Channels(), 1, 2);
    FVolumeJoined = FChannels == 1 || FElement->VolumeJoined();
    FHasSwitch = FElement->HasSwitch();
    FSwitchJoined = FChannels == 1 || FElement->SwitchJoined();
  }
  // The handler captures this, which is why the destructor releases the card first.
  FCard->SetChangeHandler([this](TAlsaElement& element, bool infoChanged) { Changed(element, infoChanged); });
}

TAlsaMixerDevice::~TAlsaMixerDevice() {
  // The card's watching thread calls back into this object: end it first.
  FCard.reset();
}

TAlsaElement* TAlsaMixerDevice::MainElement(const std::vector<TAlsaElement*>& elements) {
  // Prefers "Master", then "PCM", then the card's first element.
  for (const char* preferred : {"Master", "PCM"}) {
    const auto it = std::find_if(elements.begin(), elements.end(),
                                 [&](TAlsaElement* e) { return e->Name() == preferred; });
    if (it != elements.end()) return *it;
  }
  return elements.empty() ? nullptr : elements.front();
}

std::string TAlsaMixerDevice::ProductName() { return Cut("ALSA " + FCardName, kMaxProductName); }

std::vector<TMixerLineDesc> TAlsaMixerDevice::Lines() {
  std::lock_guard lock(FLock);
  TMixerLineDesc speakers;
  speakers.Id = kSpeakersLineId;
  speakers.Flags = MIXERLINE_LINEF_ACTIVE;
  speakers.ComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  speakers.Channels = static_cast<DWORD>(FChannels);
  speakers.ShortName = "Speakers";
  speakers.Name = "Speakers";
  // Only the card that plays the default device names the ALSA wave-out device as its target.
  if (FPlaysDefault) speakers.Target = WaveOutTarget(AlsaWaveOutId());
  // When the target stays undefined, the line is tied to the card by its product name instead.
  if (speakers.Target.Type == MIXERLINE_TARGETTYPE_UNDEFINED) speakers.Target.ProductName = ProductName();
  // A card without a volume element still shows the speakers line, with no controls.
  if (FElement == nullptr) return {speakers};

  long minimum = 0;
  long maximum = 0;
  FElement->VolumeRange(minimum, maximum);
  TMixerControlDesc volume;
  volume.Id = kVolumeControlId;
  volume.Type = MIXERCONTROL_CONTROLTYPE_VOLUME;
  volume.Flags = FVolumeJoined ? MIXERCONTROL_CONTROLF_UNIFORM : 0;
  volume.ShortName = "Volume";
  volume.Name = Cut(FElementName + " Volume", kMaxLongName);
  volume.Maximum = static_cast<DWORD>(kFullVolume);
  // The card's own resolution.
  volume.Steps =
      static_cast<DWORD>(std::clamp<std::int64_t>(std::int64_t{maximum} - minimum, 0, kFullVolume));
  speakers.Controls.push_back(volume);

  // The mute control exists only when the element has a switch.
  if (FHasSwitch) {
    TMixerControlDesc mute;
    mute.Id = kMuteControlId;
    mute.Type = MIXERCONTROL_CONTROLTYPE_MUTE;
    mute.Flags = FSwitchJoined ? MIXERCONTROL_CONTROLF_UNIFORM : 0;
    mute.ShortName = "Mute";
    mute.Name = Cut(FElementName + " Mute", kMaxLongName);
    mute.Maximum = 1;
    speakers.Controls.push_back(mute);
  }
  return {speakers};
}

bool TAlsaMixerDevice::ControlsWaveOut(UINT waveOutId) {
  if (!FPlaysDefault) return false;
  const auto specs = WaveDeviceSpecs();
  // WAVE_MAPPER counts as wave-out device 0.
  const UINT id = waveOutId == WAVE_MAPPER ? 0 : waveOutId;
  return id < specs.size() && specs[id].Kind == wdkAlsa;
}

MMRESULT TAlsaMixerDevice::GetValues(DWORD controlId, std::vector<std::int32_t>& values) {
  std::lock_guard lock(FLock);
  if (FElement == nullptr) return MIXERR_INVALCONTROL;
  if (controlId == kVolumeControlId) return GetVolume(values);
  // A mute id on an element without a switch is reported as an invalid control.
  if (controlId == kMuteControlId && FHasSwitch) return GetMute(values);
  return MIXERR_INVALCONTROL;
}

MMRESULT TAlsaMixerDevice::SetValues(DWORD controlId, const std::vector<std::int32_t>& values) {
  std::lock_guard lock(FLock);
  if (FElement == nullptr) return MIXERR_INVALCONTROL;
  if (controlId == kVolumeControlId) return SetVolume(values);
  if (controlId == kMuteControlId && FHasSwitch) return SetMute(values);
  return MIXERR_INVALCONTROL;
}

// A joined volume takes and gives a single value, even on a stereo element.
std::int32_t TAlsaMixerDevice::VolumeChannels() const { return FVolumeJoined ? 1 : FChannels; }

std::int32_t TAlsaMixerDevice::SwitchChannels() const { return FSwitchJoined ? 1 : FChannels; }

bool TAlsaMixerDevice::UpdateRange() {
  long minimum = 0;
  long maximum = 0;
  if (!FElement->VolumeRange(minimum, maximum)) return false;
  FMap.SetRange(minimum, maximum);
  return true;
}

MMRESULT TAlsaMixerDevice::GetVolume(std::vector<std::int32_t>& values) {
  // Refreshes first, so a change made elsewhere is not hidden behind the map's remembered write.
  FCard->Refresh();
  if (!UpdateRange()) return MMSYSERR_NODRIVER;
  values.assign(static_cast<std::size_t>(VolumeChannels()), 0);
  for (std::int32_t channel = 0; channel < VolumeChannels(); ++channel) {
    long alsaValue = 0;
    if (!FElement->GetVolume(channel, alsaValue)) return MMSYSERR_NODRIVER;
    values[static_cast<std::size_t>(channel)] = FMap.ToMixer(channel, alsaValue);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT TAlsaMixerDevice::SetVolume(const std::vector<std::int32_t>& values) {
  // Stereo with separate channels needs exactly two values, and joined or mono needs exactly one;
  // any other count is refused before anything is written.
  if (values.size() != static_cast<std::size_t>(VolumeChannels())) return MMSYSERR_INVALPARAM;
  FCard->Refresh();
  if (!UpdateRange()) return MMSYSERR_NODRIVER;
  for (std::int32_t channel = 0; channel < VolumeChannels(); ++channel)
    if (!FElement->SetVolume(channel, FMap.ToAlsa(channel, values[static_cast<std::size_t>(channel)])))
      return MMSYSERR_NODRIVER;
  return MMSYSERR_NOERROR;
}

MMRESULT TAlsaMixerDevice::GetMute(std::vector<std::int32_t>& values) {
  FCard->Refresh();
  values.assign(static_cast<std::size_t>(SwitchChannels()), 0);
  for (std::int32_t channel = 0; channel < SwitchChannels(); ++channel) {
    bool on = true;
    if (!FElement->GetSwitch(channel, on)) return MMSYSERR_NODRIVER;
    // The switch is on when there is sound, so on maps to 0 (not muted) and off maps to 1 (muted).
    values[static_cast<std::size_t>(channel)] = on ? 0 : 1;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT TAlsaMixerDevice::SetMute(const std::vector<std::int32_t>& values) {
  if (values.size() != static_cast<std::size_t>(SwitchChannels())) return MMSYSERR_INVALPARAM;
  for (std::int32_t channel = 0; channel < SwitchChannels(); ++channel)
    if (!FElement->SetSwitch(channel, values[static_cast<std::size_t>(channel)] == 0))
      return MMSYSERR_NODRIVER;
  return MMSYSERR_NOERROR;
}

void TAlsaMixerDevice::Watch(bool on) { FCard->Watch(on); }

// A value change cannot tell volume from switch: both controls are named,
// and the holders read back what they show.
void TAlsaMixerDevice::Changed(TAlsaElement& element, bool infoChanged) {
  // Changes to other elements of the card are ignored.
  if (&element != FElement) return;
  if (infoChanged) Notify(MM_MIXM_LINE_CHANGE, kSpeakersLineId);
  // A value change cannot be told apart as volume or switch, so the volume control is always
  // notified.
  Notify(MM_MIXM_CONTROL_CHANGE, kVolumeControlId);
  if (FHasSwitch) Notify(MM_MIXM_CONTROL_CHANGE, kMuteControlId);
}
