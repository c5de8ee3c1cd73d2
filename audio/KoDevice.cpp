/*
 * Wraps the platform's multimedia device queries in one table per device kind, so a device
 * component can count devices, read a capability head and find its mixer without switching on the
 * kind. TKoCustomAudioDevice keeps the kind, the id, an open flag and a cached copy of the
 * capabilities. Each change of kind or id closes the device, refreshes that cache through the
 * table, then tells observers and OnChange. While a layout is loading, Active only stores a
 * streamed value, which Loaded applies. KoMMCheck turns failing results into EKoMCIError carrying
 * the platform's text.
 */
#include "audio/KoDevice.h"

#include "platform/mm/DeviceCaps.h"
#include "platform/mm/Mixer.h"
#include "platform/mm/WaveOut.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cstring>

namespace {

// The head of a capability record, whatever the kind.
struct TCapsHead {
  WORD Mid = 0;
  WORD Pid = 0;
  UINT DriverVersion = 0;
  std::string ProductName;
};

template <class TCaps>
void TakeHead(const TCaps& caps, TCapsHead& head) {
  head.Mid = caps.wMid;
  head.Pid = caps.wPid;
  head.DriverVersion = caps.vDriverVersion;
  // strnlen stops at the end of the fixed array, so a name with no terminating zero still gives at
  // most sizeof(szPname) characters.
  head.ProductName.assign(caps.szPname, strnlen(caps.szPname, sizeof(caps.szPname)));
}

// Calls a capability query with the whole record of its kind and keeps the head.
template <class TCaps, class TId, MMRESULT (*Query)(TId, TCaps*, UINT) noexcept>
MMRESULT ReadCaps(UINT id, TCapsHead& head) {
  TCaps caps;
  const MMRESULT result = Query(id, &caps, sizeof(caps));
  // On failure the head is left as it was, so the caller keeps whatever values it held before.
  if (result == MMSYSERR_NOERROR) TakeHead(caps, head);
  return result;
}

MMRESULT ReadMixerCaps(UINT id, TCapsHead& head) {
  // Mixer ids go through KoMixerNumber first, so MapperId asks for the mixer behind the wave
  // mapper.
  return ReadCaps<MIXERCAPS, UINT_PTR, mixerGetDevCaps>(KoMixerNumber(static_cast<TKoDeviceId>(id)), head);
}

struct TKindInfo {
  UINT (*Count)() noexcept;
  MMRESULT (*Caps)(UINT id, TCapsHead& head);
  DWORD MixerObjectFlag;
};

const TKindInfo& KindInfo(TKoDeviceKind kind) {
  // Rows follow the order of TKoDeviceKind, and the ordinal indexes this array with no range
  // check, so a new kind needs a row in the matching place.
  static const TKindInfo table[] = {
      {midiInGetNumDevs, ReadCaps<MIDIINCAPS, UINT, midiInGetDevCaps>, MIXER_OBJECTF_MIDIIN},
      {midiOutGetNumDevs, ReadCaps<MIDIOUTCAPS, UINT, midiOutGetDevCaps>, MIXER_OBJECTF_MIDIOUT},
      {waveInGetNumDevs, ReadCaps<WAVEINCAPS, UINT, waveInGetDevCaps>, MIXER_OBJECTF_WAVEIN},
      {waveOutGetNumDevs, ReadCaps<WAVEOUTCAPS, UINT, waveOutGetDevCaps>, MIXER_OBJECTF_WAVEOUT},
      {auxGetNumDevs, ReadCaps<AUXCAPS, UINT, auxGetDevCaps>, MIXER_OBJECTF_AUX},
      {mixerGetNumDevs, ReadMixerCaps, MIXER_OBJECTF_MIXER},
  };
  return table[kind];
}

constexpr std::size_t kErrorTextSize = 1024;

} // namespace

std::string KoMMErrorText(MMRESULT result) {
  char text[kErrorTextSize] = {};
  // The numeric text is used both when the lookup fails and when it succeeds with an empty string.
  if (mciGetErrorString(result, text, sizeof(text)) && text[0] != '\0')
    return std::string(text, strnlen(text, sizeof(text)));
  return Format("MMSystem error: %d", static_cast<int>(result));
}

void KoMMCheck(MMRESULT result, std::initializer_list<MMRESULT> passing) {
  if (result == MMSYSERR_NOERROR) return;
  // Example: KoMMCheck(r, {MMSYSERR_NODRIVER}) returns quietly for NODRIVER and throws for any
  // other nonzero result.
  if (std::find(passing.begin(), passing.end(), result) != passing.end()) return;
  throw EKoMCIError(KoMMErrorText(result), result);
}

std::uint32_t KoMixerNumber(TKoDeviceId id) {
  if (id == MapperId) {
    UINT number = 0;
    const auto mapper = reinterpret_cast<HMIXEROBJ>(static_cast<std::uintptr_t>(WAVE_MAPPER));
    // If the lookup fails, control falls through and the mapper id itself is returned as the
    // number.
    if (mixerGetID(mapper, &number, MIXER_OBJECTF_WAVEOUT) == MMSYSERR_NOERROR) return number;
  }
  return static_cast<std::uint32_t>(id);
}

// ---- TKoCustomAudioDevice ------------------------------------------------------

TKoCustomAudioDevice::TKoCustomAudioDevice(TComponent* owner) : TKoNonVisualComponent(owner) {
  // Fills the cached capabilities for the default device, wave-out 0.
  RefreshCaps();
}

TKoCustomAudioDevice::~TKoCustomAudioDevice() { Close(); }

void TKoCustomAudioDevice::Loaded() {
  TKoNonVisualComponent::Loaded();
  // csLoading is clear by now, so Active() reads FOpened, and the device opens or closes to match
  // the layout.
  if (Active() != FStreamedActive) SetActive(FStreamedActive);
}

std::int32_t TKoCustomAudioDevice::DeviceCount() const {
  return static_cast<std::int32_t>(KindInfo(FDeviceKind).Count());
}

bool TKoCustomAudioDevice::IsValid() const { return DeviceCount() >= 1 && FDeviceId != InvalidId; }

bool TKoCustomAudioDevice::Mapper() const {
  TCapsHead head;
  const MMRESULT result = KindInfo(FDeviceKind).Caps(static_cast<UINT>(MapperId), head);
  // Only a bad id or a bad handle counts as no mapper; any other failure throws.
  if (result == MMSYSERR_BADDEVICEID || result == MMSYSERR_INVALHANDLE) return false;
  KoMMCheck(result);
  return true;
}

bool TKoCustomAudioDevice::Active() const {
  return ComponentState().Contains(csLoading) ? FStreamedActive : FOpened;
}

void TKoCustomAudioDevice::SetActive(bool value) {
  if (ComponentState().Contains(csLoading)) {
    FStreamedActive = value;
    return;
  }
  if (value == Active()) return;
  // Close comes before Open, so a descendant's Open always starts from a closed device.
  Close();
  if (value) Open();
}

void TKoCustomAudioDevice::SetDeviceId(TKoDeviceId value) {
  // Example: with 2 devices, ids 0 and 1 pass and 2 throws. Id 0 passes even when there are no
  // devices, as do MapperId and InvalidId.
  if (value != 0 && value != MapperId && value != InvalidId && (value < 0 || value >= DeviceCount()))
    throw EKoDeviceError("Device id is out of range");
  if (value == FDeviceId) return;
  const bool wasActive = Active();
  Close();
  FDeviceId = value;
  DeviceChanged();
  // The old device was closed above, and DeviceChanged has refreshed the capabilities, before the
  // device reopens on the new id.
  if (wasActive) SetActive(true);
}

TKoDeviceId TKoCustomAudioDevice::MixerId() const {
  // Not asked for "no device": the platform would take InvalidId for a
  // device number and fail.
  if (FDeviceId == InvalidId) return InvalidId;
  // Only mixer ids are mapped; other kinds pass their own number with the kind's flag, and the
  // platform finds the mixer they use.
  const UINT id = FDeviceKind == dkMixer ? KoMixerNumber(FDeviceId) : static_cast<UINT>(FDeviceId);
  UINT mixer = static_cast<UINT>(-1);
  const MMRESULT result = mixerGetID(reinterpret_cast<HMIXEROBJ>(static_cast<std::uintptr_t>(id)), &mixer,
                                     KindInfo(FDeviceKind).MixerObjectFlag);
  KoMMCheck(result, {MMSYSERR_NODRIVER});
  // "No driver" leaves no mixer number to trust.
  if (result == MMSYSERR_NODRIVER || mixer >= 0xFFFFFFFEu) return InvalidId;
  return static_cast<TKoDeviceId>(mixer);
}

void TKoCustomAudioDevice::SetDeviceKind(TKoDeviceKind value) {
  if (value == FDeviceKind) return;
  Close();
  FDeviceKind = value;
  // The id resets to 0 because the old number may not exist among the new kind's devices.
  FDeviceId = 0;
  DeviceChanged();
}

void TKoCustomAudioDevice::Open() { FOpened = true; }

void TKoCustomAudioDevice::Close() { FOpened = false; }

void TKoCustomAudioDevice::DeviceChanged() {
  RefreshCaps();
  Changed();
}

void TKoCustomAudioDevice::Changed() {
  TKoDeviceChange notice;
  FObservable.Notify(static_cast<TObject*>(&notice));
  // Observers hear first, then the OnChange handler.
  if (OnChange) OnChange(this);
}

void TKoCustomAudioDevice::RefreshCaps() {
  TCapsHead head;
  // For InvalidId or no devices the query is skipped and the cache gets zeros and an empty name. A
  // failing query throws before the cache is touched, so the old values stay.
  if (IsValid()) KoMMCheck(KindInfo(FDeviceKind).Caps(static_cast<UINT>(FDeviceId), head));
  FDeviceCaps.FManufacturerId = head.Mid;
  FDeviceCaps.FProductId = head.Pid;
  FDeviceCaps.FDriverVersion = head.DriverVersion;
  FDeviceCaps.FProductName = head.ProductName;
}

namespace {

// Runs once during static initialisation. Capability properties are not stored because they are
// read from the platform; Active defaults to false and DeviceId to 0.
const bool registered = [] {
  RegisterDeviceIdIdents();
  RegisterClassInfo<TKoDeviceCaps, TPersistent>("TKoDeviceCaps")
      .Integer("ManufacturerId", &TKoDeviceCaps::ManufacturerId, nullptr)
      .Stored(false)
      .Integer("ProductId", &TKoDeviceCaps::ProductId, nullptr)
      .Stored(false)
      .Integer("VerMajor", &TKoDeviceCaps::VerMajor, nullptr)
      .Stored(false)
      .Integer("VerMinor", &TKoDeviceCaps::VerMinor, nullptr)
      .Stored(false)
      .String("ProductName", &TKoDeviceCaps::ProductName, nullptr)
      .Stored(false);
  RegisterClassInfo<TKoCustomAudioDevice, TKoNonVisualComponent>("TKoCustomAudioDevice")
      .Integer("DeviceCount", &TKoCustomAudioDevice::DeviceCount, nullptr)
      .Persistent("DeviceCaps", &TKoCustomAudioDevice::DeviceCaps)
      .Bool("Mapper", &TKoCustomAudioDevice::Mapper, nullptr)
      .Bool("Active", &TKoCustomAudioDevice::Active, &TKoCustomAudioDevice::SetActive, false)
      .IntConsts("DeviceId", KoDeviceIdTypeName, &TKoCustomAudioDevice::DeviceId,
                 &TKoCustomAudioDevice::SetDeviceId, 0)
      .Event("OnChange", &TKoCustomAudioDevice::OnChange);
  return true;
}();

} // namespace
