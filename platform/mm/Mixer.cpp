/*
 * Implements the mixer calls on top of the devices that MixerDevices() lists. Every call that
 * takes an HMIXEROBJ first turns it, with the MIXER_OBJECTF_* bits of its flags, into a TMixerRef
 * through Resolve. It then copies a snapshot of that device's lines and controls into the caller's
 * records, or reads or writes control values through the device. Open handles live in a
 * process-wide registry: mixerOpen adds an entry before attaching a window, and mixerClose removes
 * it before detaching. Each public call except mixerGetNumDevs runs its body inside Guarded, and
 * both value calls validate through PrepareDetails first.
 */
#include "platform/mm/Mixer.h"

#include "platform/mm/DeviceCaps.h"
#include "platform/mm/Guarded.h"
#include "platform/mm/MixerDevice.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace {

// Handle values start far above any mixer id, so that neither is taken for
// the other, and are never reused.
inline constexpr std::uintptr_t kFirstHandle = 0x10000;
// The smallest cbDetails accepted. Each detail is a 32-bit value at the start of its
// cbDetails-byte slot, so a larger cbDetails only widens the stride.
inline constexpr DWORD kDetailSize = 4;

// A device together with its index in MixerDevices() at the time it was resolved. For an open
// handle, this is the index it had at open time.
struct TMixerRef {
  std::shared_ptr<TMixerDevice> Device;
  UINT Id = 0;
};

// Maps handle values to refs under one mutex. Values come from a counter that only goes up, so a
// closed handle's value is not given out again.
class TMixerRegistry {
public:
  HMIXER Add(const TMixerRef& ref) {
    std::lock_guard lock(FLock);
    // Post-increment: the first handle is 0x10000, the next 0x10001, and so on.
    const std::uintptr_t value = FNext++;
    FHandles.emplace(value, ref);
    return reinterpret_cast<HMIXER>(value);
  }
  // Returns a copy, so the caller keeps its share of the device after the lock is released, even
  // if another thread closes the handle.
  std::optional<TMixerRef> Find(std::uintptr_t value) {
    std::lock_guard lock(FLock);
    const auto it = FHandles.find(value);
    if (it == FHandles.end()) return std::nullopt;
    return it->second;
  }
  // The ref is moved out before the entry is erased, so the caller can still detach the device.
  std::optional<TMixerRef> Remove(HMIXER handle) {
    std::lock_guard lock(FLock);
    const auto it = FHandles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == FHandles.end()) return std::nullopt;
    TMixerRef ref = std::move(it->second);
    FHandles.erase(it);
    return ref;
  }

private:
  std::mutex FLock;
  // Keyed by the numeric handle value, which is also the HMIXER pointer value handed out.
  std::map<std::uintptr_t, TMixerRef> FHandles;
  std::uintptr_t FNext = kFirstHandle;
};

TMixerRegistry& Registry() {
  // Never freed: a late caller during process exit still finds it.
  static auto* const registry = new TMixerRegistry;
  return *registry;
}

// ---- Naming a mixer --------------------------------------------------------

// An id given as a pointer-sized value: -1 of either width is the mapper.
bool IsMapperValue(std::uintptr_t value) {
  return value == std::numeric_limits<std::uintptr_t>::max() || value == WAVE_MAPPER;
}

// A value below the device count is an index; anything else is tried as an open handle. For
// example, with 2 devices, 1 names device 1, and 0x10000 is looked up in the registry. The mapper
// value matches neither and answers MMSYSERR_BADDEVICEID.
MMRESULT ByMixerId(std::uintptr_t value, TMixerRef& ref) {
  const auto devices = MixerDevices();
  if (value < devices.size()) {
    ref = TMixerRef{devices[value], static_cast<UINT>(value)};
    return MMSYSERR_NOERROR;
  }
  if (auto found = Registry().Find(value)) {
    ref = *found;
    return MMSYSERR_NOERROR;
  }
  return MMSYSERR_BADDEVICEID;
}

// Unlike ByMixerId, no index is accepted here, only a registered handle.
MMRESULT ByMixerHandle(std::uintptr_t value, TMixerRef& ref) {
  auto found = Registry().Find(value);
  if (!found) return MMSYSERR_INVALHANDLE;
  ref = *found;
  return MMSYSERR_NOERROR;
}

// Both widths of -1 become WAVE_MAPPER. Any other id must be below the wave-out count. The first
// device whose ControlsWaveOut accepts the id wins, and its list index becomes the ref's id.
MMRESULT ByWaveOutId(std::uintptr_t value, TMixerRef& ref) {
  const UINT id = IsMapperValue(value) ? WAVE_MAPPER : static_cast<UINT>(value);
  if (id != WAVE_MAPPER && (value >= waveOutGetNumDevs())) return MMSYSERR_BADDEVICEID;
  const auto devices = MixerDevices();
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (devices[i]->ControlsWaveOut(id)) {
      ref = TMixerRef{devices[i], static_cast<UINT>(i)};
      return MMSYSERR_NOERROR;
    }
  }
  return MMSYSERR_NODRIVER;
}

// waveOutGetPosition serves only as a probe of the handle: only MMSYSERR_INVALHANDLE is refused,
// and any other answer falls through to the mapper lookup.
MMRESULT ByWaveOutHandle(std::uintptr_t value, TMixerRef& ref) {
  MMTIME position;
  position.wType = TIME_BYTES;
  if (waveOutGetPosition(reinterpret_cast<HWAVEOUT>(value), &position, sizeof(position)) ==
      MMSYSERR_INVALHANDLE)
    return MMSYSERR_INVALHANDLE;
  // Every open wave-out device plays through the mixer the mapper names.
  return ByWaveOutId(WAVE_MAPPER, ref);
}

// A kind of device that never has a mixer here.
MMRESULT ByOtherId(std::uintptr_t value, UINT count) {
  // When the kind has no devices at all, every value answers MMSYSERR_NODRIVER. Otherwise, with 2
  // devices, 5 answers MMSYSERR_BADDEVICEID while 1 or -1 answers MMSYSERR_NODRIVER.
  if (count > 0 && !IsMapperValue(value) && value >= count) return MMSYSERR_BADDEVICEID;
  return MMSYSERR_NODRIVER;
}

// The mixer that object names under the MIXER_OBJECTF_* bits of flags.
MMRESULT Resolve(HMIXEROBJ object, DWORD flags, TMixerRef& ref) {
  const auto value = reinterpret_cast<std::uintptr_t>(object);
  // Only the top four bits choose the branch; any type value not listed falls to the default.
  switch (flags & MIXER_OBJECTF_TYPEMASK) {
  case MIXER_OBJECTF_MIXER:
    return ByMixerId(value, ref);
  case MIXER_OBJECTF_HMIXER:
    return ByMixerHandle(value, ref);
  case MIXER_OBJECTF_WAVEOUT:
    return ByWaveOutId(value, ref);
  case MIXER_OBJECTF_HWAVEOUT:
    return ByWaveOutHandle(value, ref);
  case MIXER_OBJECTF_WAVEIN:
    return ByOtherId(value, waveInGetNumDevs());
  case MIXER_OBJECTF_MIDIOUT:
    return ByOtherId(value, midiOutGetNumDevs());
  case MIXER_OBJECTF_MIDIIN:
    return ByOtherId(value, midiInGetNumDevs());
  case MIXER_OBJECTF_AUX:
    return ByOtherId(value, auxGetNumDevs());
  case MIXER_OBJECTF_HWAVEIN:
  case MIXER_OBJECTF_HMIDIOUT:
  case MIXER_OBJECTF_HMIDIIN:
    return MMSYSERR_INVALHANDLE; // no such device is ever open
  default:
    return MMSYSERR_INVALFLAG;
  }
}

// Flags with bits outside the object type and the allowed ones are refused.
bool OnlyFlags(DWORD flags, DWORD allowed) { return (flags & ~(MIXER_OBJECTF_TYPEMASK | allowed)) == 0; }

// ---- Records -----------------------------------------------------------------

// Copies text into a fixed field, cut to whole UTF-8 characters.
template <std::size_t N>
void CopyName(char (&field)[N], const std::string& text) {
  // Leaves room for the terminator. If the cut lands on a UTF-8 continuation byte (10xxxxxx), it
  // steps back to the lead byte. For example, with N 16 and a two-byte character at bytes 14 and
  // 15, length goes from 15 to 14.
  std::size_t length = std::min(text.size(), N - 1);
  while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    --length;
  std::memcpy(field, text.data(), length);
  // Zeroes the tail as well as the terminator, so no stale bytes of the caller's record remain in
  // the field.
  std::memset(field + length, 0, N - length);
}

void FillLine(MIXERLINE& record, const TMixerLineDesc& line) {
  // The caller's record is also the query, so its size is saved before everything else, dwUser
  // included, is reset to zero.
  const DWORD size = record.cbStruct;
  record = MIXERLINE{};
  record.cbStruct = size;
  record.dwDestination = line.Destination;
  record.dwSource = line.Source;
  record.dwLineID = line.Id;
  record.fdwLine = line.Flags;
  record.dwComponentType = line.ComponentType;
  record.cChannels = line.Channels;
  record.cConnections = line.Connections;
  record.cControls = static_cast<DWORD>(line.Controls.size());
  CopyName(record.szShortName, line.ShortName);
  CopyName(record.szName, line.Name);
  record.Target.dwType = line.Target.Type;
  record.Target.dwDeviceID = line.Target.DeviceId;
  record.Target.wMid = line.Target.Mid;
  record.Target.wPid = line.Target.Pid;
  record.Target.vDriverVersion = line.Target.DriverVersion;
  CopyName(record.Target.szPname, line.Target.ProductName);
}

// The default member initializers zero every field not set here, so cMultipleItems stays 0. The
// bounds are stored as raw bits; signedness is left to the units in the type.
MIXERCONTROL ControlRecord(const TMixerControlDesc& control) {
  MIXERCONTROL record;
  record.cbStruct = sizeof(MIXERCONTROL);
  record.dwControlID = control.Id;
  record.dwControlType = control.Type;
  record.fdwControl = control.Flags;
  CopyName(record.szShortName, control.ShortName);
  CopyName(record.szName, control.Name);
  record.Bounds.dwMinimum = control.Minimum;
  record.Bounds.dwMaximum = control.Maximum;
  record.Metrics.cSteps = control.Steps;
  return record;
}

// Records may be further apart than our own record, at any byte offset.
void StoreControl(const MIXERLINECONTROLS& request, std::size_t index, const TMixerControlDesc& control) {
  const MIXERCONTROL record = ControlRecord(control);
  // The offset is index * cbmxctrl. For example, with cbmxctrl 152, index 2 starts at byte 304.
  // Only sizeof(MIXERCONTROL) bytes are written, and memcpy copes with any alignment.
  std::memcpy(reinterpret_cast<char*>(request.pamxctrl) + index * request.cbmxctrl, &record, sizeof(record));
}

// The device id is not compared; the product name is compared up to MAXPNAMELEN bytes.
bool SameTarget(const TMixerTarget& target, const MIXERLINE& query) {
  return target.Type == query.Target.dwType && target.Mid == query.Target.wMid &&
         target.Pid == query.Target.wPid && target.DriverVersion == query.Target.vDriverVersion &&
         std::strncmp(target.ProductName.c_str(), query.Target.szPname, MAXPNAMELEN) == 0;
}

// Answers the first match in the device's line order, or null.
template <typename TPredicate>
const TMixerLineDesc* FindLine(const std::vector<TMixerLineDesc>& lines, TPredicate predicate) {
  const auto it = std::find_if(lines.begin(), lines.end(), predicate);
  return it == lines.end() ? nullptr : &*it;
}

const TMixerLineDesc* LineById(const std::vector<TMixerLineDesc>& lines, DWORD id) {
  return FindLine(lines, [&](const TMixerLineDesc& l) { return l.Id == id; });
}

// The control with the id and the line that owns it.
const TMixerControlDesc* ControlById(const std::vector<TMixerLineDesc>& lines, DWORD id,
                                     const TMixerLineDesc*& owner) {
  for (const TMixerLineDesc& line : lines) {
    for (const TMixerControlDesc& control : line.Controls) {
      if (control.Id == id) {
        owner = &line;
        return &control;
      }
    }
  }
  return nullptr;
}

const TMixerLineDesc* QueryLine(const std::vector<TMixerLineDesc>& lines, const MIXERLINE& query,
                                DWORD kind) {
  // Destination lines are exactly those without MIXERLINE_LINEF_SOURCE.
  const auto isSource = [](const TMixerLineDesc& l) { return (l.Flags & MIXERLINE_LINEF_SOURCE) != 0; };
  switch (kind) {
  case MIXER_GETLINEINFOF_DESTINATION:
    return FindLine(
        lines, [&](const TMixerLineDesc& l) { return !isSource(l) && l.Destination == query.dwDestination; });
  case MIXER_GETLINEINFOF_SOURCE:
    return FindLine(lines, [&](const TMixerLineDesc& l) {
      return isSource(l) && l.Destination == query.dwDestination && l.Source == query.dwSource;
    });
  case MIXER_GETLINEINFOF_LINEID:
    return LineById(lines, query.dwLineID);
  case MIXER_GETLINEINFOF_COMPONENTTYPE:
    // Matches sources and destinations alike, taking the first line of that type.
    return FindLine(lines, [&](const TMixerLineDesc& l) { return l.ComponentType == query.dwComponentType; });
  // Callers reject kinds above MIXER_GETLINEINFOF_TARGETTYPE beforehand, so only the target query
  // reaches here.
  default: // MIXER_GETLINEINFOF_TARGETTYPE
    return FindLine(lines, [&](const TMixerLineDesc& l) { return SameTarget(l.Target, query); });
  }
}

// ---- Values ------------------------------------------------------------------

enum TValueKind : std::uint8_t { vkCustom, vkBoolean, vkSigned, vkUnsigned };

// The kind depends only on the units byte: decibels count as signed, percent as unsigned. Custom
// units skip the bounds check in Checked.
TValueKind ValueKind(DWORD controlType) {
  switch (controlType & MIXERCONTROL_CT_UNITS_MASK) {
  case MIXERCONTROL_CT_UNITS_BOOLEAN:
    return vkBoolean;
  case MIXERCONTROL_CT_UNITS_SIGNED:
  case MIXERCONTROL_CT_UNITS_DECIBELS:
    return vkSigned;
  case MIXERCONTROL_CT_UNITS_UNSIGNED:
  case MIXERCONTROL_CT_UNITS_PERCENT:
    return vkUnsigned;
  default:
    return vkCustom;
  }
}

// Orders two values as the control's units read them.
bool Less(TValueKind kind, std::int32_t a, std::int32_t b) {
  // Unsigned units compare as DWORD. For example, -1 reads as 4294967295, so Less(vkUnsigned, -1,
  // 5) is false while Less(vkSigned, -1, 5) is true.
  if (kind == vkUnsigned) return static_cast<DWORD>(a) < static_cast<DWORD>(b);
  return a < b;
}

// A value written, as the device stores it; nullopt when out of bounds.
std::optional<std::int32_t> Checked(const TMixerControlDesc& control, std::int32_t value) {
  const TValueKind kind = ValueKind(control.Type);
  // A boolean is normalised before the bounds check, so 7 becomes 1 and is then checked against
  // the bounds.
  if (kind == vkBoolean) value = value != 0 ? 1 : 0;
  if (kind == vkCustom) return value;
  const auto minimum = static_cast<std::int32_t>(control.Minimum);
  const auto maximum = static_cast<std::int32_t>(control.Maximum);
  // Both bounds are inclusive. For an unsigned control with bounds 0..65535, 65535 passes and
  // 65536 fails.
  if (Less(kind, value, minimum) || Less(kind, maximum, value)) return std::nullopt;
  return value;
}

// Line and Control point into Lines, so they stay valid only as long as this request's Lines
// vector is left untouched.
struct TDetailsRequest {
  TMixerRef Mixer;
  std::vector<TMixerLineDesc> Lines;
  const TMixerLineDesc* Line = nullptr;
  const TMixerControlDesc* Control = nullptr;
  std::int32_t Channels = 0; // the control's own
};

// Checks a details record against the control it names.
MMRESULT PrepareDetails(HMIXEROBJ object, const MIXERCONTROLDETAILS* details, DWORD flags,
                        TDetailsRequest& request) {
  if (!OnlyFlags(flags, MIXER_GETCONTROLDETAILSF_QUERYMASK)) return MMSYSERR_INVALFLAG;
  switch (flags & MIXER_GETCONTROLDETAILSF_QUERYMASK) {
  case MIXER_GETCONTROLDETAILSF_VALUE:
    break;
  case MIXER_GETCONTROLDETAILSF_LISTTEXT: // also MIXER_SETCONTROLDETAILSF_CUSTOM
    return MMSYSERR_NOTSUPPORTED;         // no list or custom controls here
  default:
    return MMSYSERR_INVALFLAG;
  }
  // The object is resolved before the record is looked at, so a bad object is reported even when
  // details is null.
  const MMRESULT result = Resolve(object, flags, request.Mixer);
  if (result != MMSYSERR_NOERROR) return result;
  if (details == nullptr || details->cbStruct < sizeof(MIXERCONTROLDETAILS)) return MMSYSERR_INVALPARAM;
  // The snapshot is kept in the request so that Line and Control, found in it next, stay valid for
  // the rest of the call.
  request.Lines = request.Mixer.Device->Lines();
  request.Control = ControlById(request.Lines, details->dwControlID, request.Line);
  if (request.Control == nullptr) return MIXERR_INVALCONTROL;
  request.Channels = ControlChannels(*request.Line, *request.Control);
  // With a control of 2 channels, cChannels 1 or 2 passes, while 0 or 3 fails. With a control of 1
  // channel, only 1 passes.
  const bool channelsFit =
      details->cChannels == 1 || details->cChannels == static_cast<DWORD>(request.Channels);
  // cMultipleItems shares storage with hwndOwner, so any nonzero value there is refused.
  if (!channelsFit || details->cMultipleItems != 0 || details->cbDetails < kDetailSize ||
      details->paDetails == nullptr)
    return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

// Only the first 4 bytes of each slot are read; memcpy allows any alignment of paDetails and
// cbDetails.
std::int32_t DetailAt(const MIXERCONTROLDETAILS& details, std::size_t index) {
  std::int32_t value = 0;
  std::memcpy(&value, static_cast<const char*>(details.paDetails) + index * details.cbDetails, sizeof(value));
  return value;
}

void SetDetailAt(const MIXERCONTROLDETAILS& details, std::size_t index, std::int32_t value) {
  std::memcpy(static_cast<char*>(details.paDetails) + index * details.cbDetails, &value, sizeof(value));
}

} // namespace

// ---- Calls -------------------------------------------------------------------

UINT mixerGetNumDevs() noexcept {
  // Any exception is reported as there being no devices.
  try {
    return static_cast<UINT>(MixerDevices().size());
  } catch (...) {
    return 0;
  }
}

// mixerId goes straight to ByMixerId, so an open handle is accepted as well as an index.
MMRESULT mixerGetDevCaps(UINT_PTR mixerId, MIXERCAPS* caps, UINT size) noexcept {
  return Guarded([&] {
    if (caps == nullptr || size == 0) return MMSYSERR_INVALPARAM;
    TMixerRef ref;
    const MMRESULT result = ByMixerId(mixerId, ref);
    if (result != MMSYSERR_NOERROR) return result;
    MIXERCAPS record;
    record.vDriverVersion = 0x0100;
    // wMid, wPid and fdwSupport stay 0. Only lines without the source flag are counted as
    // destinations.
    CopyName(record.szPname, ref.Device->ProductName());
    for (const TMixerLineDesc& line : ref.Device->Lines())
      if ((line.Flags & MIXERLINE_LINEF_SOURCE) == 0) ++record.cDestinations;
    // A shorter caps receives only the leading size bytes. For example, a size of 8 gets wMid,
    // wPid and vDriverVersion.
    std::memcpy(caps, &record, std::min<std::size_t>(size, sizeof(record)));
    return MMSYSERR_NOERROR;
  });
}

MMRESULT mixerOpen(HMIXER* mixer, UINT mixerId, DWORD_PTR callback, DWORD_PTR /*instance*/,
                   DWORD flags) noexcept {
  return Guarded([&] {
    // Besides the callback bits, the object type bits are allowed, so flags may name a wave-out id
    // or handle.
    if (!OnlyFlags(flags, CALLBACK_TYPEMASK)) return MMSYSERR_INVALFLAG;
    switch (flags & CALLBACK_TYPEMASK) {
    case CALLBACK_NULL:
      break;
    case CALLBACK_WINDOW:
      if (callback == 0) return MMSYSERR_INVALPARAM;
      break;
    default:
      return MMSYSERR_INVALFLAG;
    }
    if (mixer == nullptr) return MMSYSERR_INVALPARAM;
    TMixerRef ref;
    const MMRESULT result =
        Resolve(reinterpret_cast<HMIXEROBJ>(static_cast<std::uintptr_t>(mixerId)), flags, ref);
    if (result != MMSYSERR_NOERROR) return result;
    // The handle is registered first so that Attach is given the final value. If Attach throws,
    // the entry is removed and the exception passes on to Guarded, leaving *mixer unwritten.
    const HMIXER handle = Registry().Add(ref);
    try {
      if ((flags & CALLBACK_TYPEMASK) == CALLBACK_WINDOW)
        ref.Device->Attach(handle, static_cast<HWND>(callback));
    } catch (...) {
      Registry().Remove(handle);
      throw;
    }
    *mixer = handle;
    return MMSYSERR_NOERROR;
  });
}

MMRESULT mixerClose(HMIXER mixer) noexcept {
  return Guarded([&] {
    // Removing first makes every later call with this handle fail, even before Detach has run.
    // Detach runs outside the registry lock.
    const auto ref = Registry().Remove(mixer);
    if (!ref) return MMSYSERR_INVALHANDLE;
    ref->Device->Detach(mixer);
    return MMSYSERR_NOERROR;
  });
}

MMRESULT mixerGetID(HMIXEROBJ object, UINT* id, DWORD flags) noexcept {
  return Guarded([&] {
    if (id == nullptr) return MMSYSERR_INVALPARAM;
    *id = static_cast<UINT>(-1);
    // Only the object type bits may be set.
    if (!OnlyFlags(flags, 0)) return MMSYSERR_INVALFLAG;
    TMixerRef ref;
    const MMRESULT result = Resolve(object, flags, ref);
    if (result == MMSYSERR_NOERROR) *id = ref.Id;
    return result;
  });
}

MMRESULT mixerGetLineInfo(HMIXEROBJ object, MIXERLINE* line, DWORD flags) noexcept {
  return Guarded([&] {
    const DWORD kind = flags & MIXER_GETLINEINFOF_QUERYMASK;
    // Flags are checked first, then the object, then the record. Each later check is reached only
    // when the earlier ones pass.
    if (!OnlyFlags(flags, MIXER_GETLINEINFOF_QUERYMASK) || kind > MIXER_GETLINEINFOF_TARGETTYPE)
      return MMSYSERR_INVALFLAG;
    TMixerRef ref;
    const MMRESULT result = Resolve(object, flags, ref);
    if (result != MMSYSERR_NOERROR) return result;
    if (line == nullptr || line->cbStruct < sizeof(MIXERLINE)) return MMSYSERR_INVALPARAM;
    const auto lines = ref.Device->Lines();
    // The query fields are read from *line, which FillLine then overwrites with the answer.
    const TMixerLineDesc* found = QueryLine(lines, *line, kind);
    if (found == nullptr) return MIXERR_INVALLINE;
    FillLine(*line, *found);
    return MMSYSERR_NOERROR;
  });
}

MMRESULT mixerGetLineControls(HMIXEROBJ object, MIXERLINECONTROLS* controls, DWORD flags) noexcept {
  return Guarded([&] {
    const DWORD kind = flags & MIXER_GETLINECONTROLSF_QUERYMASK;
    if (!OnlyFlags(flags, MIXER_GETLINECONTROLSF_QUERYMASK) || kind > MIXER_GETLINECONTROLSF_ONEBYTYPE)
      return MMSYSERR_INVALFLAG;
    TMixerRef ref;
    const MMRESULT result = Resolve(object, flags, ref);
    if (result != MMSYSERR_NOERROR) return result;
    if (controls == nullptr || controls->cbStruct < sizeof(MIXERLINECONTROLS) ||
        controls->cbmxctrl < sizeof(MIXERCONTROL) || controls->pamxctrl == nullptr)
      return MMSYSERR_INVALPARAM;
    const auto lines = ref.Device->Lines();
    const TMixerLineDesc* line = nullptr;
    const TMixerControlDesc* control = nullptr;
    if (kind == MIXER_GETLINECONTROLSF_ONEBYID) {
      // dwLineID is an output here, set to the id of the line that owns the control.
      if (controls->cControls != 1) return MMSYSERR_INVALPARAM;
      control = ControlById(lines, controls->dwControlID, line);
      if (control == nullptr) return MIXERR_INVALCONTROL;
      controls->dwLineID = line->Id;
      StoreControl(*controls, 0, *control);
      return MMSYSERR_NOERROR;
    }
    line = LineById(lines, controls->dwLineID);
    if (line == nullptr) return MIXERR_INVALLINE;
    if (kind == MIXER_GETLINECONTROLSF_ALL) {
      // The count must match exactly. For example, a line with 3 controls needs cControls 3; a
      // line without controls and cControls 0 succeeds and writes nothing.
      if (controls->cControls != line->Controls.size()) return MMSYSERR_INVALPARAM;
      for (std::size_t i = 0; i < line->Controls.size(); ++i) StoreControl(*controls, i, line->Controls[i]);
      return MMSYSERR_NOERROR;
    }
    if (controls->cControls != 1) return MMSYSERR_INVALPARAM;
    // dwControlType shares storage with dwControlID. The first control of exactly that type is
    // answered.
    const auto it =
        std::find_if(line->Controls.begin(), line->Controls.end(),
                     [&](const TMixerControlDesc& c) { return c.Type == controls->dwControlType; });
    if (it == line->Controls.end()) return MIXERR_INVALCONTROL;
    StoreControl(*controls, 0, *it);
    return MMSYSERR_NOERROR;
  });
}

MMRESULT mixerGetControlDetails(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags) noexcept {
  return Guarded([&] {
    TDetailsRequest request;
    MMRESULT result = PrepareDetails(object, details, flags, request);
    if (result != MMSYSERR_NOERROR) return result;
    std::vector<std::int32_t> values;
    result = request.Mixer.Device->GetValues(request.Control->Id, values);
    if (result != MMSYSERR_NOERROR) return result;
    // A device answering no values at all is reported as MMSYSERR_ERROR rather than left as a
    // success.
    if (values.empty()) return MMSYSERR_ERROR;
    // A single detail answers the highest channel as the units order them. Unsigned {0x8000,
    // 0xC000} gives 0xC000; with signed units, -1 loses to 5.
    if (details->cChannels == 1) {
      const TValueKind kind = ValueKind(request.Control->Type);
      SetDetailAt(*details, 0,
                  *std::max_element(values.begin(), values.end(),
                                    [&](std::int32_t a, std::int32_t b) { return Less(kind, a, b); }));
    } else {
      // Fewer values than channels repeat. For example, one value with cChannels 2 is written into
      // both details.
      for (std::size_t i = 0; i < details->cChannels; ++i)
        SetDetailAt(*details, i, values[i % values.size()]);
    }
    return MMSYSERR_NOERROR;
  });
}

MMRESULT mixerSetControlDetails(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags) noexcept {
  return Guarded([&] {
    TDetailsRequest request;
    const MMRESULT result = PrepareDetails(object, details, flags, request);
    if (result != MMSYSERR_NOERROR) return result;
    std::vector<std::int32_t> values;
    // Every detail is checked and normalised before SetValues runs, so one bad value leaves the
    // device unchanged.
    for (std::size_t i = 0; i < details->cChannels; ++i) {
      const auto value = Checked(*request.Control, DetailAt(*details, i));
      if (!value) return MIXERR_INVALVALUE;
      values.push_back(*value);
    }
    // One detail for a control of several channels sets them all.
    values.resize(static_cast<std::size_t>(request.Channels), values.front());
    return request.Mixer.Device->SetValues(request.Control->Id, values);
  });
}
