/*
 * Wraps the system mixer API in three linked layers of components. TKoMixerDevice holds a mixer
 * handle and a hidden window for its messages, TKoAudioLine finds one line on that mixer, and
 * TKoCustomMixerControl finds one control on that line and reads or writes its values. Each layer
 * observes the one it depends on. Notices travel down as objects passed as void* and are told
 * apart by dynamic_cast, and each receiver either resolves its line or control again or passes the
 * notice on. Resolution waits while a component is loading or being destroyed, and Loaded catches
 * up. The service tables map API constants to the enumerations by position, and a static
 * initializer registers the published properties.
 */
#include "audio/KoMixer.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

// ---- Service tables -------------------------------------------------------------

namespace {

// Position in this table is the TKoComponentType value. KoComponentTypeToAPI indexes it and
// KoComponentTypeFromAPI searches it, so its order must follow the enumeration and
// ComponentTypeNames; the static_assert below checks only the count.
constexpr DWORD ComponentTypes[] = {
    MIXERLINE_COMPONENTTYPE_DST_DIGITAL,     MIXERLINE_COMPONENTTYPE_DST_HEADPHONES,
    MIXERLINE_COMPONENTTYPE_DST_LINE,        MIXERLINE_COMPONENTTYPE_DST_MONITOR,
    MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,    MIXERLINE_COMPONENTTYPE_DST_TELEPHONE,
    MIXERLINE_COMPONENTTYPE_DST_UNDEFINED,   MIXERLINE_COMPONENTTYPE_DST_VOICEIN,
    MIXERLINE_COMPONENTTYPE_DST_WAVEIN,      MIXERLINE_COMPONENTTYPE_SRC_ANALOG,
    MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY,   MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC,
    MIXERLINE_COMPONENTTYPE_SRC_DIGITAL,     MIXERLINE_COMPONENTTYPE_SRC_LINE,
    MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,  MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER,
    MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE,
    MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED,   MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT};

// Indexed by TKoDeviceKind, so the kind given must lie within the table.
constexpr DWORD TargetTypes[] = {MIXERLINE_TARGETTYPE_MIDIIN, MIXERLINE_TARGETTYPE_MIDIOUT,
                                 MIXERLINE_TARGETTYPE_WAVEIN, MIXERLINE_TARGETTYPE_WAVEOUT,
                                 MIXERLINE_TARGETTYPE_AUX,    MIXERLINE_TARGETTYPE_UNDEFINED};

// Order follows TKoControlType and ControlTypeNames. KoControlTypeFromAPI reads an API type
// missing from the table as the first entry.
constexpr DWORD ControlTypes[] = {
    MIXERCONTROL_CONTROLTYPE_CUSTOM,       MIXERCONTROL_CONTROLTYPE_BASS,
    MIXERCONTROL_CONTROLTYPE_EQUALIZER,    MIXERCONTROL_CONTROLTYPE_FADER,
    MIXERCONTROL_CONTROLTYPE_TREBLE,       MIXERCONTROL_CONTROLTYPE_VOLUME,
    MIXERCONTROL_CONTROLTYPE_MIXER,        MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT,
    MIXERCONTROL_CONTROLTYPE_MUX,          MIXERCONTROL_CONTROLTYPE_SINGLESELECT,
    MIXERCONTROL_CONTROLTYPE_BOOLEANMETER, MIXERCONTROL_CONTROLTYPE_PEAKMETER,
    MIXERCONTROL_CONTROLTYPE_SIGNEDMETER,  MIXERCONTROL_CONTROLTYPE_UNSIGNEDMETER,
    MIXERCONTROL_CONTROLTYPE_DECIBELS,     MIXERCONTROL_CONTROLTYPE_PERCENT,
    MIXERCONTROL_CONTROLTYPE_SIGNED,       MIXERCONTROL_CONTROLTYPE_UNSIGNED,
    MIXERCONTROL_CONTROLTYPE_PAN,          MIXERCONTROL_CONTROLTYPE_QSOUNDPAN,
    MIXERCONTROL_CONTROLTYPE_SLIDER,       MIXERCONTROL_CONTROLTYPE_BOOLEAN,
    MIXERCONTROL_CONTROLTYPE_BUTTON,       MIXERCONTROL_CONTROLTYPE_LOUDNESS,
    MIXERCONTROL_CONTROLTYPE_MONO,         MIXERCONTROL_CONTROLTYPE_MUTE,
    MIXERCONTROL_CONTROLTYPE_ONOFF,        MIXERCONTROL_CONTROLTYPE_STEREOENH,
    MIXERCONTROL_CONTROLTYPE_MICROTIME,    MIXERCONTROL_CONTROLTYPE_MILLITIME};

// Entries are compared only after a type has been masked with MIXERCONTROL_CT_CLASS_MASK; order
// follows TKoControlClass.
constexpr DWORD ControlClasses[] = {MIXERCONTROL_CT_CLASS_CUSTOM, MIXERCONTROL_CT_CLASS_FADER,
                                    MIXERCONTROL_CT_CLASS_LIST,   MIXERCONTROL_CT_CLASS_METER,
                                    MIXERCONTROL_CT_CLASS_NUMBER, MIXERCONTROL_CT_CLASS_SLIDER,
                                    MIXERCONTROL_CT_CLASS_SWITCH, MIXERCONTROL_CT_CLASS_TIME};

// Element i of a flag table becomes member i of the set, so each table must follow its flag
// enumeration and its names table.
constexpr DWORD LineFlags[] = {MIXERLINE_LINEF_ACTIVE, MIXERLINE_LINEF_DISCONNECTED, MIXERLINE_LINEF_SOURCE};
constexpr DWORD ControlFlags[] = {MIXERCONTROL_CONTROLF_DISABLED, MIXERCONTROL_CONTROLF_MULTIPLE,
                                  MIXERCONTROL_CONTROLF_UNIFORM};

// The position of value in table, or -1.
template <std::size_t N>
std::int32_t IndexOf(const DWORD (&table)[N], DWORD value) {
  // Linear search; the first match wins.
  const auto it = std::find(std::begin(table), std::end(table), value);
  return it == std::end(table) ? -1 : static_cast<std::int32_t>(it - std::begin(table));
}

// Tests each table bit on its own, and API bits that no entry names are dropped.
// MIXERLINE_LINEF_ACTIVE | MIXERLINE_LINEF_SOURCE gives the set of members 0 and 2.
template <class E, std::size_t N>
TSet<E> FlagsFromAPI(const DWORD (&table)[N], DWORD flags) {
  TSet<E> set;
  for (std::size_t i = 0; i < N; ++i)
    if (flags & table[i]) set.Include(static_cast<E>(i));
  return set;
}

// Text from a fixed field that may lack its terminating zero.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  // strnlen stops at N, so a field that is full and lacks its zero gives N characters and nothing
  // is read past the field.
  return std::string(field, strnlen(field, N));
}

} // namespace

// A plain index; type must be a value of the enumeration.
DWORD KoComponentTypeToAPI(TKoComponentType type) { return ComponentTypes[type]; }

TKoComponentType KoComponentTypeFromAPI(DWORD apiType) {
  const std::int32_t index = IndexOf(ComponentTypes, apiType);
  // TakeLine converts a found line through here, so a line whose type is absent from the table
  // makes Resolve raise.
  if (index < 0) throw EKoMixerServiceError("Undefined API component type");
  return static_cast<TKoComponentType>(index);
}

DWORD KoTargetTypeOf(TKoDeviceKind kind) { return TargetTypes[kind]; }

DWORD KoControlTypeToAPI(TKoControlType type) { return ControlTypes[type]; }

TKoControlType KoControlTypeFromAPI(DWORD apiType) {
  // IndexOf gives -1 for an unknown type; clamping it to 0 reads such a control as the first type
  // rather than raising.
  return static_cast<TKoControlType>(std::max(IndexOf(ControlTypes, apiType), 0));
}

TKoControlClass KoControlClassFromAPI(DWORD apiType) {
  // Only the class bits are compared, so every type within one class maps to that class.
  const std::int32_t index = IndexOf(ControlClasses, apiType & MIXERCONTROL_CT_CLASS_MASK);
  if (index < 0) throw EKoMixerServiceError("Undefined API control class");
  return static_cast<TKoControlClass>(index);
}

// The class comes from the same API bits that the system uses for the type.
TKoControlClass KoControlClassOf(TKoControlType type) {
  return KoControlClassFromAPI(KoControlTypeToAPI(type));
}

TKoLineFlags KoLineFlagsFromAPI(DWORD apiFlags) { return FlagsFromAPI<TKoLineFlag>(LineFlags, apiFlags); }

TKoControlFlags KoControlFlagsFromAPI(DWORD apiFlags) {
  return FlagsFromAPI<TKoControlFlag>(ControlFlags, apiFlags);
}

void RegisterMixerIdents() {
  // call_once makes a repeated or concurrent call register the constants only once.
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterIntegerConsts(KoLineIdTypeName, {{"badLineId", badLineId}});
    RegisterIntegerConsts(KoControlIdTypeName, {{"badControlId", badControlId}});
    RegisterIntegerConsts(KoItemIndexTypeName, {{"NoItem", NoItem}});
  });
}

// ---- Line and control descriptions ---------------------------------------------

void TKoLineInfo::Take(const MIXERLINE& line) {
  // The API flags pass through LineFlags; bits that the table lacks are lost.
  FFlags = KoLineFlagsFromAPI(line.fdwLine);
  FChannels = static_cast<std::int32_t>(line.cChannels);
  FConnections = static_cast<std::int32_t>(line.cConnections);
  FControls = static_cast<std::int32_t>(line.cControls);
  FShortName = FieldText(line.szShortName);
  FName = FieldText(line.szName);
}

void TKoLineInfo::Clear() {
  // After Clear the info reads like that of a line that was never found.
  FFlags = {};
  FChannels = FConnections = FControls = 0;
  FShortName.clear();
  FName.clear();
}

void TKoControlInfo::Take(const MIXERCONTROL& control) {
  FFlags = KoControlFlagsFromAPI(control.fdwControl);
  FMultipleItems = static_cast<std::int32_t>(control.cMultipleItems);
  FShortName = FieldText(control.szShortName);
  FName = FieldText(control.szName);
  // The bounds are one union; which half holds them depends on the units.
  const DWORD units = control.dwControlType & MIXERCONTROL_CT_UNITS_MASK;
  // Unsigned, percent and boolean units keep their bounds in the DWORD half of the union, and the
  // other units in the LONG half. Widening to 64 bits lets a DWORD maximum such as 0xFFFFFFFF stay
  // 4294967295 instead of wrapping to -1.
  const bool isUnsigned = units == MIXERCONTROL_CT_UNITS_UNSIGNED || units == MIXERCONTROL_CT_UNITS_PERCENT ||
                          units == MIXERCONTROL_CT_UNITS_BOOLEAN;
  FMinValue = isUnsigned ? std::int64_t{control.Bounds.dwMinimum} : std::int64_t{control.Bounds.lMinimum};
  FMaxValue = isUnsigned ? std::int64_t{control.Bounds.dwMaximum} : std::int64_t{control.Bounds.lMaximum};
  FSteps = static_cast<std::int32_t>(control.Metrics.cSteps);
}

void TKoControlInfo::Clear() {
  FFlags = {};
  FMultipleItems = 0;
  FShortName.clear();
  FName.clear();
  FMinValue = FMaxValue = 0;
  FSteps = 0;
}

namespace {

// Points an observer at another observable; the old one may be gone already
// (it detached the observer when it was freed).
void Reattach(TKoObserver& observer, TKoObservable* next) {
  if (TKoObservable* old = observer.Observable()) old->RemoveObserver(&observer);
  // The observer is removed from its old observable before it joins the new one, so it is never on
  // two lists at once.
  if (next != nullptr) next->AddObserver(&observer);
}

// Notices are sent as void* pointing at a TObject; this cast restores that view.
TObject* NoticeOf(void* data) { return static_cast<TObject*>(data); }

template <class TNotice>
bool Is(void* data) {
  // The type test relies on TObject being polymorphic; a notice of any other class reads as not
  // matching.
  return dynamic_cast<TNotice*>(NoticeOf(data)) != nullptr;
}

// While streaming in, references may not be set yet, and while destroying the mixer API must not
// be queried; Loaded resolves afterwards.
bool MayResolve(const TComponent& component) {
  return !component.ComponentState().Contains(csLoading) &&
         !component.ComponentState().Contains(csDestroying);
}

} // namespace

// ---- TKoMixerDevice ---------------------------------------------------------------

TKoMixerDevice::TKoMixerDevice(TComponent* owner) : TKoCustomAudioDevice(owner) {
  // Only device changes rebuild; the device's other notices are ignored.
  FDeviceObserver.OnNotify = [this](TObject*, void* data) {
    if (Is<TKoDeviceChange>(data)) Rebuild();
  };
  // Marking itself dkMixer is what lets SetDevice and TKoAudioLine::SetTarget refuse a mixer.
  SetDeviceKind(dkMixer);
}

// Releases the handle and the window before the object goes away.
TKoMixerDevice::~TKoMixerDevice() { Close(); }

void TKoMixerDevice::Notification(TComponent* component, TOperation operation) {
  TKoCustomAudioDevice::Notification(component, operation);
  // When the referenced device is removed, the observer is detached from it.
  if (FDevice.Removed(component, operation)) Reattach(FDeviceObserver, nullptr);
}

void TKoMixerDevice::SetDevice(TKoCustomAudioDevice* value) {
  // The refusal comes before anything is changed, so a refused value leaves the old device in
  // place.
  if (value != nullptr && value->DeviceKind() == dkMixer)
    throw EKoMixerDeviceError("Mixer can't reference mixer");
  if (value == FDevice) return;
  // The order is: stop observing the old device, take the new one, observe it, then rebuild
  // against its mixer id.
  DetachDevice();
  FDevice.Set(value);
  if (FDevice != nullptr) FDevice->AddObserver(&FDeviceObserver);
  Rebuild();
}

void TKoMixerDevice::DetachDevice() {
  Reattach(FDeviceObserver, nullptr);
  FDevice.Set(nullptr);
}

void TKoMixerDevice::Rebuild() {
  // The mixer closes, takes the device's current mixer id, and opens again only if it was open
  // before; an open mixer whose device moved to another card reopens on the new id.
  const bool wasActive = Active();
  Close();
  // Without a device, the stored id stays as it was.
  if (FDevice != nullptr) StoreDeviceId(FDevice->MixerId());
  DeviceChanged();
  // A device without a mixer leaves this one closed: raising "Device not
  // valid" inside the device's notice would keep the notice from the
  // device's other observers.
  if (wasActive && !IsValid() && !ComponentState().Contains(csLoading)) return;
  // While loading, the active flag is passed on even when the mixer is not valid.
  SetActive(wasActive);
}

std::int32_t TKoMixerDevice::Destinations() const {
  // An invalid mixer reads 0 destinations without calling the API.
  if (!IsValid()) return 0;
  MIXERCAPS caps;
  // The open handle is passed when there is one, otherwise the mixer number; both are passed to
  // mixerGetDevCaps here as the first argument.
  const UINT_PTR mixer =
      FHandle != nullptr ? reinterpret_cast<UINT_PTR>(FHandle) : UINT_PTR{KoMixerNumber(DeviceId())};
  // A failing query raises through KoMMCheck rather than returning 0.
  KoMMCheck(mixerGetDevCaps(mixer, &caps, sizeof(caps)));
  return static_cast<std::int32_t>(caps.cDestinations);
}

void TKoMixerDevice::Open() {
  if (!IsValid()) throw EKoMixerDeviceError("Device not valid");
  // The window must exist before mixerOpen, because CALLBACK_WINDOW sends the mixer's line and
  // control messages to it.
  FWindow = AllocateHWnd([this](TMessage& message) { WndProc(message); });
  HMIXER handle = nullptr;
  const MMRESULT result = mixerOpen(&handle, KoMixerNumber(DeviceId()), FWindow, 0, CALLBACK_WINDOW);
  // When opening fails, the window is freed and cleared before KoMMCheck raises, so the object is
  // left closed.
  if (result != MMSYSERR_NOERROR) {
    DeallocateHWnd(FWindow);
    FWindow = 0;
    KoMMCheck(result);
  }
  // The handle is kept only after success, and the base Open runs last, once the handle is set.
  FHandle = handle;
  TKoCustomAudioDevice::Open();
}

void TKoMixerDevice::Close() {
  // Each resource is cleared after release, so a second Close finds nothing to release; Rebuild
  // and the destructor both call it.
  if (FHandle != nullptr) mixerClose(FHandle);
  FHandle = nullptr;
  if (FWindow != 0) DeallocateHWnd(FWindow);
  FWindow = 0;
  TKoCustomAudioDevice::Close();
}

void TKoMixerDevice::Changed() {
  // The lines first, so that the device's own observers and OnChange see
  // them resolved anew.
  TKoDeviceChange notice;
  // The notice lives on the stack, so no observer may keep the pointer after Notify returns.
  FLines.Notify(static_cast<TObject*>(&notice));
  TKoCustomAudioDevice::Changed();
}

void TKoMixerDevice::WndProc(TMessage& message) {
  // A message belongs to this mixer only when WParam carries its handle; the low 32 bits of LParam
  // carry the line or control id.
  const bool ours = FHandle != nullptr && message.WParam == reinterpret_cast<WPARAM>(FHandle);
  const auto id = static_cast<std::int32_t>(static_cast<DWORD>(message.LParam));
  if (ours && message.Msg == MM_MIXM_LINE_CHANGE)
    LineChange(id);
  else if (ours && message.Msg == MM_MIXM_CONTROL_CHANGE)
    ControlChange(id);
  else
    DefWindowProc(message);
}

void TKoMixerDevice::LineChange(TKoLineId lineId) {
  // Every line attached to this mixer receives the notice, and each compares the id with its own.
  TKoLineChange notice(lineId);
  FLines.Notify(static_cast<TObject*>(&notice));
  if (OnLineChange) OnLineChange(this, lineId);
}

void TKoMixerDevice::ControlChange(TKoControlId controlId) {
  MIXERCONTROL control;
  TKoLineId lineId = badLineId;
  // When the control cannot be found, the notice carries badLineId, which no resolved line
  // accepts.
  if (!GetControlById(controlId, control, lineId)) lineId = badLineId;
  TKoControlChange notice(lineId, controlId);
  FLines.Notify(static_cast<TObject*>(&notice));
  if (OnControlChange) OnControlChange(this, lineId, controlId);
}

TKoMixerDevice::TMixerObject TKoMixerDevice::MixerObject() {
  // While closed, the mixer is addressed by its number with MIXER_OBJECTF_MIXER.
  if (FHandle == nullptr)
    return {reinterpret_cast<HMIXEROBJ>(std::uintptr_t{KoMixerNumber(DeviceId())}), MIXER_OBJECTF_MIXER};
  UINT id = 0;
  // While open, the mixer asks which number its handle has now. When the number has moved, the id
  // is stored and Changed makes the lines resolve again; their lookups come back here with the ids
  // now equal, so this does not repeat.
  if (mixerGetID(reinterpret_cast<HMIXEROBJ>(FHandle), &id, MIXER_OBJECTF_HMIXER) == MMSYSERR_NOERROR &&
      id != KoMixerNumber(DeviceId())) {
    StoreDeviceId(static_cast<TKoDeviceId>(id));
    Changed();
  }
  return {reinterpret_cast<HMIXEROBJ>(FHandle), MIXER_OBJECTF_HMIXER};
}

bool TKoMixerDevice::GetLineInfo(MIXERLINE& line, DWORD query) {
  // cbStruct is set here, so callers fill in only the fields of their query.
  line.cbStruct = sizeof(MIXERLINE);
  const TMixerObject mixer = MixerObject();
  const MMRESULT result = mixerGetLineInfo(mixer.Object, &line, mixer.Flag | query);
  // Every result other than success returns false; a missing line and a missing driver are the
  // results listed to KoMMCheck.
  KoMMCheck(result, {MIXERR_INVALLINE, MMSYSERR_NODRIVER});
  return result == MMSYSERR_NOERROR;
}

bool TKoMixerDevice::OneControl(MIXERLINECONTROLS& request, MIXERCONTROL& control, DWORD query) {
  request.cbStruct = sizeof(MIXERLINECONTROLS);
  // Exactly one control is asked for, and it is written into the caller's control.
  request.cControls = 1;
  request.cbmxctrl = sizeof(MIXERCONTROL);
  request.pamxctrl = &control;
  const TMixerObject mixer = MixerObject();
  const MMRESULT result = mixerGetLineControls(mixer.Object, &request, mixer.Flag | query);
  KoMMCheck(result, {MIXERR_INVALCONTROL, MIXERR_INVALLINE, MMSYSERR_NODRIVER});
  return result == MMSYSERR_NOERROR;
}

bool TKoMixerDevice::GetControlById(TKoControlId controlId, MIXERCONTROL& control, TKoLineId& lineId) {
  MIXERLINECONTROLS request;
  request.dwControlID = static_cast<DWORD>(controlId);
  // A lookup by id also reports the line that owns the control, which is read back into lineId.
  if (!OneControl(request, control, MIXER_GETLINECONTROLSF_ONEBYID)) return false;
  lineId = static_cast<TKoLineId>(request.dwLineID);
  return true;
}

bool TKoMixerDevice::GetControlByType(TKoLineId lineId, DWORD apiType, MIXERCONTROL& control) {
  MIXERLINECONTROLS request;
  request.dwLineID = static_cast<DWORD>(lineId);
  // A lookup by type finds that line's control of the given type.
  request.dwControlType = apiType;
  return OneControl(request, control, MIXER_GETLINECONTROLSF_ONEBYTYPE);
}

void TKoMixerDevice::GetControlDetails(MIXERCONTROLDETAILS& details) {
  details.cbStruct = sizeof(MIXERCONTROLDETAILS);
  const TMixerObject mixer = MixerObject();
  // Failure raises through KoMMCheck; nothing is returned.
  KoMMCheck(mixerGetControlDetails(mixer.Object, &details, mixer.Flag | MIXER_GETCONTROLDETAILSF_VALUE));
}

void TKoMixerDevice::SetControlDetails(MIXERCONTROLDETAILS& details) {
  details.cbStruct = sizeof(MIXERCONTROLDETAILS);
  const TMixerObject mixer = MixerObject();
  // Writes the whole details array in one call.
  KoMMCheck(mixerSetControlDetails(mixer.Object, &details, mixer.Flag | MIXER_SETCONTROLDETAILSF_VALUE));
}

// ---- TKoAudioLine -----------------------------------------------------------------

TKoAudioLine::TKoAudioLine(TComponent* owner) : TKoNonVisualComponent(owner) {
  // The mixer's notices are handled in MixerNotice, while the target and the destination line
  // trigger a resolution only on their device and line id changes.
  FMixerObserver.OnNotify = [this](TObject*, void* data) { MixerNotice(data); };
  FTargetObserver.OnNotify = [this](TObject*, void* data) {
    if (Is<TKoDeviceChange>(data)) Resolve();
  };
  FDestLineObserver.OnNotify = [this](TObject*, void* data) {
    if (Is<TKoLineIdChange>(data)) Resolve();
  };
}

TKoAudioLine::~TKoAudioLine() = default;

void TKoAudioLine::Loaded() {
  TKoNonVisualComponent::Loaded();
  // The references have been streamed in by now, so the line can be resolved.
  Resolve();
}

void TKoAudioLine::Notification(TComponent* component, TOperation operation) {
  TKoNonVisualComponent::Notification(component, operation);
  // Only a removal can end a reference; each removal clears at most one of them and then resolves
  // again.
  if (operation != opRemove) return;
  bool changed = true;
  if (FMixer.Removed(component, operation)) {
    Reattach(FMixerObserver, nullptr);
  } else if (FTarget.Removed(component, operation)) {
    Reattach(FTargetObserver, nullptr);
  } else if (FDestLine.Removed(component, operation)) {
    Reattach(FDestLineObserver, nullptr);
  } else {
    changed = false;
  }
  if (changed) Resolve();
}

void TKoAudioLine::SetMixer(TKoMixerDevice* value) {
  if (value == FMixer) return;
  Reattach(FMixerObserver, nullptr);
  FMixer.Set(value);
  // Joins the mixer's line observers (FLines), which receive the line, control and device notices.
  if (FMixer != nullptr) FMixer->AddLineObserver(&FMixerObserver);
  Resolve();
}

void TKoAudioLine::SetLineId(TKoLineId value) {
  // Setting the same id again does nothing only while lines are already chosen by id; otherwise
  // the setter switches the selection to lsLineId.
  if (value == FRequestedLineId && FSelection == lsLineId) return;
  FRequestedLineId = value;
  FSelection = lsLineId;
  Resolve();
}

void TKoAudioLine::SetComponentType(TKoComponentType value) {
  if (value == FComponentType && FSelection == lsComponentType) return;
  FComponentType = value;
  FSelection = lsComponentType;
  Resolve();
}

void TKoAudioLine::SetTarget(TKoCustomAudioDevice* value) {
  if (value != nullptr && value->DeviceKind() == dkMixer) throw EKoMixerDeviceError("Can't target to mixer");
  // nil never changes the selection. The same target set again while another selection is in use
  // still switches the selection to lsTarget.
  if (value == FTarget && (value == nullptr || FSelection == lsTarget)) return;
  Reattach(FTargetObserver, nullptr);
  FTarget.Set(value);
  if (FTarget != nullptr) {
    FTarget->AddObserver(&FTargetObserver);
    FSelection = lsTarget;
  }
  Resolve();
}

void TKoAudioLine::SetDestLine(TComponent* value) {
  auto* line = dynamic_cast<TKoAudioLine*>(value);
  // nil is allowed; any component that is not a line is refused.
  if (value != nullptr && line == nullptr) throw EKoMixerDeviceError("DestLine should be TKoAudioLine");
  if (line == FDestLine) return;
  // Each line of a loop would resolve the next one for ever.
  if (LeadsHere(line)) throw EKoMixerDeviceError("DestLine can't lead back to this line");
  Reattach(FDestLineObserver, nullptr);
  FDestLine.Set(line);
  if (FDestLine != nullptr) FDestLine->AddObserver(&FDestLineObserver);
  Resolve();
}

// Walks from line along each DestLine. With A's DestLine set to B, setting B's DestLine to A
// starts at A, reaches B, which is this line, and is refused.
bool TKoAudioLine::LeadsHere(const TKoAudioLine* line) const {
  for (; line != nullptr; line = line->FDestLine)
    if (line == this) return true;
  return false;
}

bool TKoAudioLine::IsValid() const { return FMixer != nullptr && FMixer->IsValid() && FLineId != badLineId; }

void TKoAudioLine::Resolve() {
  // While deferred, the previous line id and info are kept.
  if (!MayResolve(*this)) return;
  // Cleared first, so a failed search leaves badLineId and no destination index.
  FLineId = badLineId;
  FDestination = -1;
  MIXERLINE line;
  bool found = false;
  if (FMixer != nullptr && FMixer->IsValid()) {
    // A DestLine on the same mixer makes this line one of its sources, chosen by component type. A
    // DestLine on another mixer is passed over, and the selection decides.
    if (FDestLine != nullptr && FDestLine->Mixer() == FMixer)
      found = FindSource(line);
    else
      found = FindBySelection(line);
  }
  if (found)
    TakeLine(line);
  else
    FLineInfo.Clear();
  // The controls hear of every resolution, whether or not a line was found.
  Changed();
}

bool TKoAudioLine::FindBySelection(MIXERLINE& line) {
  switch (FSelection) {
  case lsLineId:
    // The requested id is kept apart from the one found, so a line that is
    // missing now is looked for again at the next resolution.
    if (FRequestedLineId == badLineId) return false;
    line.dwLineID = static_cast<DWORD>(FRequestedLineId);
    return FMixer->GetLineInfo(line, MIXER_GETLINEINFOF_LINEID);
  case lsComponentType:
    // Finds the mixer's line of this component type.
    line.dwComponentType = KoComponentTypeToAPI(FComponentType);
    return FMixer->GetLineInfo(line, MIXER_GETLINEINFOF_COMPONENTTYPE);
  case lsTarget: {
    // The target is described from the device's own caps, so the mixer can find the line that
    // serves that device.
    if (FTarget == nullptr || !FTarget->IsValid()) return false;
    const TKoDeviceCaps* caps = FTarget->DeviceCaps();
    line.Target.dwType = KoTargetTypeOf(FTarget->DeviceKind());
    line.Target.dwDeviceID = static_cast<DWORD>(FTarget->DeviceId());
    line.Target.wMid = caps->ManufacturerId();
    line.Target.wPid = caps->ProductId();
    line.Target.vDriverVersion = caps->DriverVersion();
    // The name is shortened to leave room for the terminating zero.
    const std::size_t length = std::min(caps->ProductName().size(), sizeof(line.Target.szPname) - 1);
    std::memcpy(line.Target.szPname, caps->ProductName().data(), length);
    return FMixer->GetLineInfo(line, MIXER_GETLINEINFOF_TARGETTYPE);
  }
  }
  return false;
}

bool TKoAudioLine::FindSource(MIXERLINE& line) {
  // A DestLine that is a source, or that has not been found, reads -1, and then no source is
  // searched for.
  const std::int32_t destination = FDestLine->DestinationIndex();
  if (destination < 0) return false;
  const DWORD wanted = KoComponentTypeToAPI(FComponentType);
  // Each connection of the destination is asked for in turn, and the first one of the wanted type
  // wins; a destination with 3 connections asks for sources 0, 1 and 2.
  for (std::int32_t source = 0; source < FDestLine->LineInfo()->Connections(); ++source) {
    // Reset on every pass, so no field of the previous source is carried into the next query.
    line = MIXERLINE();
    line.dwDestination = static_cast<DWORD>(destination);
    line.dwSource = static_cast<DWORD>(source);
    if (FMixer->GetLineInfo(line, MIXER_GETLINEINFOF_SOURCE) && line.dwComponentType == wanted) return true;
  }
  return false;
}

void TKoAudioLine::TakeLine(const MIXERLINE& line) {
  // Converted first, so an unknown type raises before any field has been changed.
  const TKoComponentType type = KoComponentTypeFromAPI(line.dwComponentType);
  FLineId = static_cast<TKoLineId>(line.dwLineID);
  FComponentType = type;
  FLineInfo.Take(line);
  // A destination keeps its index: its sources are looked up through it.
  FDestination = FLineInfo.Flags().Contains(cfSource) ? -1 : static_cast<std::int32_t>(line.dwDestination);
}

void TKoAudioLine::Changed() {
  // The controls resolve again on this notice.
  TKoLineIdChange notice;
  FControls.Notify(static_cast<TObject*>(&notice));
}

// The line is read again by its id, and only when it has gone is a full resolution made.
// MixerNotice calls this only for a resolved line on this mixer.
void TKoAudioLine::Refresh() {
  MIXERLINE line;
  line.dwLineID = static_cast<DWORD>(FLineId);
  if (FMixer->GetLineInfo(line, MIXER_GETLINEINFOF_LINEID))
    TakeLine(line);
  else
    Resolve();
}

void TKoAudioLine::MixerNotice(void* data) {
  TObject* notice = NoticeOf(data);
  if (auto* lineChange = dynamic_cast<TKoLineChange*>(notice)) {
    // Changes to other lines, and any change while no line is found, are ignored.
    if (FLineId == badLineId || lineChange->LineId() != FLineId) return;
    Refresh();
    // The same notice is passed on to this line's controls.
    FControls.Notify(notice);
    if (OnChange) OnChange(this);
  } else if (auto* controlChange = dynamic_cast<TKoControlChange*>(notice)) {
    if (FLineId == badLineId || controlChange->LineId() != FLineId) return;
    FControls.Notify(notice);
    if (OnControlChange) OnControlChange(this, FLineId, controlChange->ControlId());
  } else if (dynamic_cast<TKoDeviceChange*>(notice) != nullptr) {
    Resolve();
  }
}

// ---- TKoCustomMixerControl ----------------------------------------------------------

TKoCustomMixerControl::TKoCustomMixerControl(TComponent* owner) : TKoNonVisualComponent(owner) {
  // All of the line's notices go to LineNotice.
  FLineObserver.OnNotify = [this](TObject*, void* data) { LineNotice(data); };
}

TKoCustomMixerControl::~TKoCustomMixerControl() = default;

void TKoCustomMixerControl::Loaded() {
  TKoNonVisualComponent::Loaded();
  Resolve();
}

void TKoCustomMixerControl::Notification(TComponent* component, TOperation operation) {
  TKoNonVisualComponent::Notification(component, operation);
  // Only the removal of the line matters here.
  if (!FAudioLine.Removed(component, operation)) return;
  Reattach(FLineObserver, nullptr);
  Resolve();
}

void TKoCustomMixerControl::SetAudioLine(TKoAudioLine* value) {
  if (value == FAudioLine) return;
  Reattach(FLineObserver, nullptr);
  FAudioLine.Set(value);
  if (FAudioLine != nullptr) FAudioLine->AddObserver(&FLineObserver);
  Resolve();
}

void TKoCustomMixerControl::SetControlId(TKoControlId value) {
  if (value == FRequestedControlId && FSelection == ksControlId) return;
  FRequestedControlId = value;
  FSelection = ksControlId;
  Resolve();
}

void TKoCustomMixerControl::SetControlType(TKoControlType value) {
  if (value == FControlType && FSelection == ksControlType) return;
  FControlType = value;
  FSelection = ksControlType;
  Resolve();
}

void TKoCustomMixerControl::Resolve() {
  if (!MayResolve(*this)) {
    // While deferred, the class is still worked out from the type, so ControlClass reads sensibly
    // during loading.
    FControlClass = KoControlClassOf(FControlType);
    return;
  }
  FControlId = badControlId;
  MIXERCONTROL control;
  // AcceptControl lets a derived control turn down a control that was found; the base accepts
  // every one.
  if (Find(control) && AcceptControl(control)) {
    FControlId = static_cast<TKoControlId>(control.dwControlID);
    // The type of the control found replaces the stored one; when looked up by id, this is how
    // ControlType learns it.
    FControlType = KoControlTypeFromAPI(control.dwControlType);
    FControlInfo.Take(control);
  } else {
    FControlInfo.Clear();
  }
  FControlClass = KoControlClassOf(FControlType);
  // Observers hear of every resolution, found or not.
  TKoControlIdChange notice;
  FObservable.Notify(static_cast<TObject*>(&notice));
}

bool TKoCustomMixerControl::Find(MIXERCONTROL& control) {
  if (FAudioLine == nullptr || !FAudioLine->IsValid()) return false;
  TKoMixerDevice* mixer = FAudioLine->Mixer();
  // Choosing by type finds that line's control of the given type.
  if (FSelection == ksControlType)
    return mixer->GetControlByType(FAudioLine->LineId(), KoControlTypeToAPI(FControlType), control);
  // A control of another line is not this line's control.
  TKoLineId owner = badLineId;
  // A requested id must exist and its owning line must be this control's line.
  return FRequestedControlId != badControlId && mixer->GetControlById(FRequestedControlId, control, owner) &&
         owner == FAudioLine->LineId();
}

bool TKoCustomMixerControl::AcceptControl(const MIXERCONTROL& /*control*/) { return true; }

void TKoCustomMixerControl::Changed() {
  // While the line is not valid, the notice carries badLineId.
  const TKoLineId lineId = FAudioLine != nullptr && FAudioLine->IsValid() ? FAudioLine->LineId() : badLineId;
  TKoControlChange notice(lineId, FControlId);
  FObservable.Notify(static_cast<TObject*>(&notice));
  if (OnChange) OnChange(this);
}

void TKoCustomMixerControl::LineNotice(void* data) {
  TObject* notice = NoticeOf(data);
  if (auto* change = dynamic_cast<TKoControlChange*>(notice)) {
    // Only a change to this very control, on this line, fires Changed.
    if (FControlId != badControlId && FAudioLine != nullptr && change->LineId() == FAudioLine->LineId() &&
        change->ControlId() == FControlId)
      Changed();
  } else if (dynamic_cast<TKoLineIdChange*>(notice) != nullptr) {
    // The line has been looked for again, so the control is too.
    Resolve();
  }
}

bool TKoCustomMixerControl::IsValid() const {
  return FAudioLine != nullptr && FAudioLine->IsValid() && FControlId != badControlId;
}

std::int32_t TKoCustomMixerControl::Channels() const {
  // A uniform control holds one value for all of the line's channels.
  if (FControlInfo.Flags().Contains(cfUniform)) return 1;
  return FAudioLine != nullptr ? FAudioLine->LineInfo()->Channels() : 0;
}

void TKoCustomMixerControl::CheckOperation(TKoItemIndex item) const {
  // The checks run in order: a line without a mixer, then a control that was not found, then an
  // item outside 0 to Items() - 1; NoItem skips the item check.
  if (FAudioLine != nullptr && FAudioLine->Mixer() == nullptr)
    throw EKoMixerControlError("Mixer required for this operation");
  if (!IsValid()) throw EKoMixerControlError("Control not valid");
  if (item != NoItem && (item < 0 || item >= Items())) throw EKoMixerControlError("Item index out of range");
}

std::size_t TKoCustomMixerControl::ElementCount() const {
  // An ordinary control has no items but still one value per channel.
  return static_cast<std::size_t>(std::max(1, Items())) * static_cast<std::size_t>(std::max(1, Channels()));
}

// An element's index is item × channels + channel. With 2 channels and item 3, channel 1 is
// element 7, channel 5 is clamped to 7, and a negative channel selects elements 6 and 7.
std::vector<std::size_t> TKoCustomMixerControl::Selected(std::int32_t channel, TKoItemIndex item) const {
  const std::int32_t channels = std::max(1, Channels());
  // A negative item reads as item 0.
  const std::size_t first = static_cast<std::size_t>(std::max(item, 0)) * static_cast<std::size_t>(channels);
  std::vector<std::size_t> elements;
  if (channel < 0) {
    for (std::int32_t c = 0; c < channels; ++c)
      elements.push_back(first + static_cast<std::size_t>(c));
  } else {
    elements.push_back(first + static_cast<std::size_t>(std::min(channel, channels - 1)));
  }
  return elements;
}

std::vector<std::int32_t> TKoCustomMixerControl::ReadValues() {
  // Each element is one 32-bit value, and the system's boolean, signed and unsigned details are
  // each one 32-bit field, so one int32 buffer serves all three.
  std::vector<std::int32_t> values(ElementCount());
  MIXERCONTROLDETAILS details;
  details.dwControlID = static_cast<DWORD>(FControlId);
  // The channel and item counts match ElementCount, so the system writes exactly the buffer's
  // size.
  details.cChannels = static_cast<DWORD>(std::max(1, Channels()));
  details.cMultipleItems = static_cast<DWORD>(Items());
  details.cbDetails = sizeof(std::int32_t);
  details.paDetails = values.data();
  FAudioLine->Mixer()->GetControlDetails(details);
  return values;
}

void TKoCustomMixerControl::WriteValues(std::vector<std::int32_t>& values) {
  MIXERCONTROLDETAILS details;
  details.dwControlID = static_cast<DWORD>(FControlId);
  details.cChannels = static_cast<DWORD>(std::max(1, Channels()));
  details.cMultipleItems = static_cast<DWORD>(Items());
  details.cbDetails = sizeof(std::int32_t);
  details.paDetails = values.data();
  // The whole array is written at once, so values must hold every element.
  FAudioLine->Mixer()->SetControlDetails(details);
}

namespace {

// The typed views share the raw 32-bit value: unsigned reinterprets its bits, so 0xFFFFFFFF and -1
// are one value, and any value but 0 reads as true.
std::int32_t FromBool(bool value) { return value ? 1 : 0; }
bool ToBool(std::int32_t value) { return value != 0; }
std::int32_t FromUnsigned(std::uint32_t value) { return static_cast<std::int32_t>(value); }
std::uint32_t ToUnsigned(std::int32_t value) { return static_cast<std::uint32_t>(value); }
std::int32_t Same(std::int32_t value) { return value; }

} // namespace

template <class T, class TFrom>
std::vector<T> TKoCustomMixerControl::ReadAll(TFrom from) {
  // NoItem checks the control without an item range.
  CheckOperation(NoItem);
  const std::vector<std::int32_t> raw = ReadValues();
  std::vector<T> values;
  values.reserve(raw.size());
  for (const std::int32_t value : raw)
    values.push_back(from(value));
  return values;
}

template <class T, class TTo>
void TKoCustomMixerControl::WriteAll(const std::vector<T>& values, TTo to) {
  CheckOperation(NoItem);
  // Exactly ElementCount values are needed, in the order of Selected: item by item, and the
  // channels within each item.
  if (values.size() != ElementCount()) throw EKoMixerControlError("Value count doesn't fit the control");
  std::vector<std::int32_t> raw;
  raw.reserve(values.size());
  for (const T value : values)
    raw.push_back(to(value));
  WriteValues(raw);
}

// The larger of the selected values, as T orders them.
template <class T, class TFrom>
T TKoCustomMixerControl::ReadOne(std::int32_t channel, TKoItemIndex item, TFrom from) {
  CheckOperation(item);
  const std::vector<std::int32_t> raw = ReadValues();
  const std::vector<std::size_t> elements = Selected(channel, item);
  // With several elements selected, the largest wins, so a boolean reads true when any channel is
  // on.
  T result = from(raw[elements.front()]);
  for (const std::size_t element : elements)
    result = std::max(result, from(raw[element]));
  return result;
}

// Reads the whole array so that the other channels and items keep their values.
void TKoCustomMixerControl::WriteOne(std::int32_t channel, TKoItemIndex item, std::int32_t value) {
  CheckOperation(item);
  // Read, change, write back: the elements that are not selected keep their values, and every
  // selected element gets the same value.
  std::vector<std::int32_t> raw = ReadValues();
  for (const std::size_t element : Selected(channel, item))
    raw[element] = value;
  WriteValues(raw);
}

std::vector<bool> TKoCustomMixerControl::GetBooleanValues() { return ReadAll<bool>(ToBool); }

void TKoCustomMixerControl::SetBooleanValues(const std::vector<bool>& values) { WriteAll(values, FromBool); }

std::vector<std::uint32_t> TKoCustomMixerControl::GetUnsignedValues() {
  return ReadAll<std::uint32_t>(ToUnsigned);
}

void TKoCustomMixerControl::SetUnsignedValues(const std::vector<std::uint32_t>& values) {
  WriteAll(values, FromUnsigned);
}

std::vector<std::int32_t> TKoCustomMixerControl::GetSignedValues() { return ReadAll<std::int32_t>(Same); }

void TKoCustomMixerControl::SetSignedValues(const std::vector<std::int32_t>& values) {
  WriteAll(values, Same);
}

std::int32_t TKoCustomMixerControl::GetSignedValue(std::int32_t channel, TKoItemIndex item) {
  return ReadOne<std::int32_t>(channel, item, Same);
}

void TKoCustomMixerControl::SetSignedValue(std::int32_t channel, TKoItemIndex item, std::int32_t value) {
  WriteOne(channel, item, value);
}

std::uint32_t TKoCustomMixerControl::GetUnsignedValue(std::int32_t channel, TKoItemIndex item) {
  return ReadOne<std::uint32_t>(channel, item, ToUnsigned);
}

void TKoCustomMixerControl::SetUnsignedValue(std::int32_t channel, TKoItemIndex item, std::uint32_t value) {
  WriteOne(channel, item, FromUnsigned(value));
}

bool TKoCustomMixerControl::GetBooleanValue(std::int32_t channel, TKoItemIndex item) {
  return ReadOne<bool>(channel, item, ToBool);
}

void TKoCustomMixerControl::SetBooleanValue(std::int32_t channel, TKoItemIndex item, bool value) {
  WriteOne(channel, item, FromBool(value));
}

// ---- Registration ----------------------------------------------------------------------

namespace {

// Names in the order of the matching tables and enumerations; the checks below compare counts
// only.
constexpr const char* ComponentTypeNames[] = {
    "ctDstDigital",   "ctDstHeadPhones",  "ctDstLine",      "ctDstMonitor",   "ctDstSpeakers",
    "ctDstTelephone", "ctDstUndefined",   "ctDstVoiceIn",   "ctDstWaveIn",    "ctSrcAnalog",
    "ctSrcAux",       "ctSrcCD",          "ctSrcDigital",   "ctSrcLine",      "ctSrcMicrophone",
    "ctSrcPCSpeaker", "ctSrcSynthesizer", "ctSrcTelephone", "ctSrcUndefined", "ctSrcWaveOut"};

constexpr const char* ControlTypeNames[] = {
    "ctCustom",      "ctBass",           "ctEqualizer", "ctFader",        "ctTreble",       "ctVolume",
    "ctMixer",       "ctMultipleSelect", "ctMux",       "ctSingleSelect", "ctBooleanMeter", "ctPeakMeter",
    "ctSignerMeter", "ctUnsignedMeter",  "ctDecibels",  "ctPercent",      "ctSigned",       "ctUnsigned",
    "ctPan",         "ctQSoundPan",      "ctSlider",    "ctBoolean",      "ctButton",       "ctLoudness",
    "ctMono",        "ctMute",           "ctOnOff",     "ctStereoEnh",    "ctMicroTime",    "ctMilliTime"};

constexpr const char* ControlClassNames[] = {"ccCustom", "ccFader",  "ccList",   "ccMeter",
                                             "ccNumber", "ccSlider", "ccSwitch", "ccTime"};

constexpr const char* LineFlagNames[] = {"cfActive", "cfDisconnected", "cfSource"};
constexpr const char* ControlFlagNames[] = {"cfDisabled", "cfMultiple", "cfUniform"};

static_assert(std::size(ComponentTypeNames) == std::size(ComponentTypes));
static_assert(std::size(ControlTypeNames) == std::size(ControlTypes));
static_assert(std::size(ControlClassNames) == std::size(ControlClasses));

void RegisterInfoClasses() {
  // Every info property is read-only, having no setter.
  RegisterClassInfo<TKoLineInfo, TPersistent>("TKoLineInfo")
      .Set("Flags", &TKoLineInfo::Flags, nullptr, LineFlagNames)
      .Integer("Channels", &TKoLineInfo::Channels, nullptr)
      .Integer("Connections", &TKoLineInfo::Connections, nullptr)
      .Integer("Controls", &TKoLineInfo::Controls, nullptr)
      .String("ShortName", &TKoLineInfo::ShortName, nullptr)
      .String("Name", &TKoLineInfo::Name, nullptr);
  RegisterClassInfo<TKoControlInfo, TPersistent>("TKoControlInfo")
      .Set("Flags", &TKoControlInfo::Flags, nullptr, ControlFlagNames)
      .Integer("MultipleItems", &TKoControlInfo::MultipleItems, nullptr)
      .String("ShortName", &TKoControlInfo::ShortName, nullptr)
      .String("Name", &TKoControlInfo::Name, nullptr)
      .Integer("MinValue", &TKoControlInfo::MinValue, nullptr)
      .Integer("MaxValue", &TKoControlInfo::MaxValue, nullptr)
      .Integer("Steps", &TKoControlInfo::Steps, nullptr);
}

void RegisterMixerDevice() {
  RegisterClassInfo<TKoMixerDevice, TKoCustomAudioDevice>("TKoMixerDevice")
      .IntConsts("DeviceId", KoDeviceIdTypeName, &TKoMixerDevice::DeviceId, &TKoMixerDevice::SetDeviceId, 0)
      .Stored(
          [](TKoMixerDevice& m) { return m.Device() == nullptr || m.DeviceId() != m.Device()->MixerId(); })
      .Component("Device", &TKoMixerDevice::Device, &TKoMixerDevice::SetDevice)
      .Integer("Destinations", &TKoMixerDevice::Destinations, nullptr)
      .Event("OnLineChange", &TKoMixerDevice::OnLineChange)
      .Event("OnControlChange", &TKoMixerDevice::OnControlChange);
}

// Each way of finding a line or control is stored only when it is the one in use.
void RegisterAudioLine() {
  RegisterClassInfo<TKoAudioLine, TKoNonVisualComponent>("TKoAudioLine")
      .Component("Mixer", &TKoAudioLine::Mixer, &TKoAudioLine::SetMixer)
      .IntConsts(
          "LineId", KoLineIdTypeName,
          [](TKoAudioLine& l) { return l.Selection() == lsLineId ? l.RequestedLineId() : l.LineId(); },
          &TKoAudioLine::SetLineId, badLineId)
      .Stored([](TKoAudioLine& l) { return l.Selection() == lsLineId; })
      .Enum("ComponentType", &TKoAudioLine::ComponentType, &TKoAudioLine::SetComponentType,
            ComponentTypeNames)
      .Stored([](TKoAudioLine& l) { return l.Selection() == lsComponentType; })
      .Component("Target", &TKoAudioLine::Target, &TKoAudioLine::SetTarget)
      .Stored([](TKoAudioLine& l) { return l.Selection() == lsTarget; })
      .Component(
          "DestLine", [](TKoAudioLine& l) -> TComponent* { return l.DestLine(); },
          [](TKoAudioLine& l, TComponent* c) { l.SetDestLine(c); })
      .Persistent("LineInfo", &TKoAudioLine::LineInfo)
      .Event("OnChange", &TKoAudioLine::OnChange)
      .Event("OnControlChange", &TKoAudioLine::OnControlChange);
}

void RegisterMixerControls() {
  RegisterClassInfo<TKoCustomMixerControl, TKoNonVisualComponent>("TKoCustomMixerControl")
      .Component("AudioLine", &TKoCustomMixerControl::AudioLine, &TKoCustomMixerControl::SetAudioLine)
      .IntConsts(
          "ControlId", KoControlIdTypeName,
          [](TKoCustomMixerControl& c) {
            return c.Selection() == ksControlId ? c.RequestedControlId() : c.ControlId();
          },
          &TKoCustomMixerControl::SetControlId, badControlId)
      .Stored([](TKoCustomMixerControl& c) { return c.Selection() == ksControlId; })
      .Enum("ControlClass", &TKoCustomMixerControl::ControlClass, nullptr, ControlClassNames)
      .Persistent("ControlInfo", &TKoCustomMixerControl::ControlInfo)
      .Event("OnChange", &TKoCustomMixerControl::OnChange);
  // Only TKoMixerControl publishes ControlType, stored only while controls are chosen by type.
  RegisterClassInfo<TKoMixerControl, TKoCustomMixerControl>("TKoMixerControl")
      .Enum("ControlType", &TKoMixerControl::ControlType, &TKoMixerControl::SetControlType, ControlTypeNames)
      .Stored([](TKoMixerControl& c) { return c.Selection() == ksControlType; });
}

// Runs while this file's statics are initialized; the bool exists only so that the registrations
// run then.
const bool registered = [] {
  RegisterMixerIdents();
  RegisterInfoClasses();
  RegisterMixerDevice();
  RegisterAudioLine();
  RegisterMixerControls();
  return true;
}();

} // namespace
