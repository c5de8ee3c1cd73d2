#pragma once
// The mixer calls: the mixer devices of the machine, their lines (a
// destination such as the speakers, and the sources that feed it), the
// controls of each line (volume, mute, ...) and the values of those controls.
//
// Devices (see MixerDevice.h): the ALSA simple mixer of every card that has
// a playback volume; where no card has one, a software mixer whose speakers
// volume and mute scale our own wave-out output. TUNEBARN_MIXER=software,
// read at every call, forces the software mixer. Device ids are stable for
// the process.
//
// An object passed as HMIXEROBJ is named by the MIXER_OBJECTF_* bits of the
// call's flags: a mixer id (MIXER_OBJECTF_MIXER; an open mixer handle is
// taken too), an open mixer handle (MIXER_OBJECTF_HMIXER), or the id or
// handle of another device whose mixer is meant (MIXER_OBJECTF_WAVEOUT, ...).
// A device of another kind that has no mixer answers MMSYSERR_NODRIVER.
//
// Change notices. A mixer opened with CALLBACK_WINDOW has MM_MIXM_LINE_CHANGE
// and MM_MIXM_CONTROL_CHANGE posted to its window (wParam the mixer handle,
// lParam the line or control id) whenever a value changes, whoever changed
// it: this process through any handle or id, or, for a card, another
// program. Every call may be made from any thread.
//
// Values travel as arrays of 32-bit details, one per channel (one in all for
// a uniform control, or when cChannels is 1: a read then answers the highest
// channel, a write sets every channel). A write followed by a read answers
// the value written.

#include "platform/mm/MMSystem.h"
#include "platform/mm/WaveOut.h"
#include "platform/rtl/Messages.h"

#include <cstdint>

using UINT_PTR = std::uintptr_t;

struct HMIXER__;
using HMIXER = HMIXER__*;
// A mixer id or handle, or the id or handle of another device, as the
// MIXER_OBJECTF_* flags say.
struct HMIXEROBJ__;
using HMIXEROBJ = HMIXEROBJ__*;

inline constexpr int MIXER_SHORT_NAME_CHARS = 16;
inline constexpr int MIXER_LONG_NAME_CHARS = 64;

inline constexpr MMRESULT MIXERR_BASE = 1024;
inline constexpr MMRESULT MIXERR_INVALLINE = MIXERR_BASE + 0;
inline constexpr MMRESULT MIXERR_INVALCONTROL = MIXERR_BASE + 1;
inline constexpr MMRESULT MIXERR_INVALVALUE = MIXERR_BASE + 2;
inline constexpr MMRESULT MIXERR_LASTERROR = MIXERR_BASE + 2;

inline constexpr UINT MM_MIXM_LINE_CHANGE = 0x3D0;
inline constexpr UINT MM_MIXM_CONTROL_CHANGE = 0x3D1;

// The object an HMIXEROBJ names (the top four bits of a call's flags).
inline constexpr DWORD MIXER_OBJECTF_HANDLE = 0x80000000;
inline constexpr DWORD MIXER_OBJECTF_MIXER = 0x00000000;
inline constexpr DWORD MIXER_OBJECTF_HMIXER = MIXER_OBJECTF_HANDLE | MIXER_OBJECTF_MIXER;
inline constexpr DWORD MIXER_OBJECTF_WAVEOUT = 0x10000000;
inline constexpr DWORD MIXER_OBJECTF_HWAVEOUT = MIXER_OBJECTF_HANDLE | MIXER_OBJECTF_WAVEOUT;
inline constexpr DWORD MIXER_OBJECTF_WAVEIN = 0x20000000;
inline constexpr DWORD MIXER_OBJECTF_HWAVEIN = MIXER_OBJECTF_HANDLE | MIXER_OBJECTF_WAVEIN;
inline constexpr DWORD MIXER_OBJECTF_MIDIOUT = 0x30000000;
inline constexpr DWORD MIXER_OBJECTF_HMIDIOUT = MIXER_OBJECTF_HANDLE | MIXER_OBJECTF_MIDIOUT;
inline constexpr DWORD MIXER_OBJECTF_MIDIIN = 0x40000000;
inline constexpr DWORD MIXER_OBJECTF_HMIDIIN = MIXER_OBJECTF_HANDLE | MIXER_OBJECTF_MIDIIN;
inline constexpr DWORD MIXER_OBJECTF_AUX = 0x50000000;
inline constexpr DWORD MIXER_OBJECTF_TYPEMASK = 0xF0000000;

// ---- Devices -------------------------------------------------------------

// 48 bytes.
struct MIXERCAPS {
  WORD wMid = 0;
  WORD wPid = 0;
  UINT vDriverVersion = 0;
  char szPname[MAXPNAMELEN] = {};
  DWORD fdwSupport = 0;
  DWORD cDestinations = 0;
};
static_assert(sizeof(MIXERCAPS) == 48);

// ---- Lines ---------------------------------------------------------------

inline constexpr DWORD MIXERLINE_LINEF_ACTIVE = 0x00000001;
inline constexpr DWORD MIXERLINE_LINEF_DISCONNECTED = 0x00008000;
inline constexpr DWORD MIXERLINE_LINEF_SOURCE = 0x80000000;

inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_FIRST = 0x00000000;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_UNDEFINED = MIXERLINE_COMPONENTTYPE_DST_FIRST + 0;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_DIGITAL = MIXERLINE_COMPONENTTYPE_DST_FIRST + 1;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_LINE = MIXERLINE_COMPONENTTYPE_DST_FIRST + 2;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_MONITOR = MIXERLINE_COMPONENTTYPE_DST_FIRST + 3;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = MIXERLINE_COMPONENTTYPE_DST_FIRST + 4;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_HEADPHONES = MIXERLINE_COMPONENTTYPE_DST_FIRST + 5;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_TELEPHONE = MIXERLINE_COMPONENTTYPE_DST_FIRST + 6;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_WAVEIN = MIXERLINE_COMPONENTTYPE_DST_FIRST + 7;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_VOICEIN = MIXERLINE_COMPONENTTYPE_DST_FIRST + 8;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_LAST = MIXERLINE_COMPONENTTYPE_DST_FIRST + 8;

inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_FIRST = 0x00001000;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = MIXERLINE_COMPONENTTYPE_SRC_FIRST + 0;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_DIGITAL = MIXERLINE_COMPONENTTYPE_SRC_FIRST + 1;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_LINE = MIXERLINE_COMPONENTTYPE_SRC_FIRST + 2;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = MIXERLINE_COMPONENTTYPE_SRC_FIRST + 3;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = MIXERLINE_COMPONENTTYPE_SRC_FIRST + 4;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = MIXERLINE_COMPONENTTYPE_SRC_FIRST + 5;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE = MIXERLINE_COMPONENTTYPE_SRC_FIRST + 6;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER = MIXERLINE_COMPONENTTYPE_SRC_FIRST + 7;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = MIXERLINE_COMPONENTTYPE_SRC_FIRST + 8;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY = MIXERLINE_COMPONENTTYPE_SRC_FIRST + 9;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_ANALOG = MIXERLINE_COMPONENTTYPE_SRC_FIRST + 10;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_LAST = MIXERLINE_COMPONENTTYPE_SRC_FIRST + 10;

inline constexpr DWORD MIXERLINE_TARGETTYPE_UNDEFINED = 0;
inline constexpr DWORD MIXERLINE_TARGETTYPE_WAVEOUT = 1;
inline constexpr DWORD MIXERLINE_TARGETTYPE_WAVEIN = 2;
inline constexpr DWORD MIXERLINE_TARGETTYPE_MIDIOUT = 3;
inline constexpr DWORD MIXERLINE_TARGETTYPE_MIDIIN = 4;
inline constexpr DWORD MIXERLINE_TARGETTYPE_AUX = 5;

inline constexpr DWORD MIXER_GETLINEINFOF_DESTINATION = 0x00000000;
inline constexpr DWORD MIXER_GETLINEINFOF_SOURCE = 0x00000001;
inline constexpr DWORD MIXER_GETLINEINFOF_LINEID = 0x00000002;
inline constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 0x00000003;
inline constexpr DWORD MIXER_GETLINEINFOF_TARGETTYPE = 0x00000004;
inline constexpr DWORD MIXER_GETLINEINFOF_QUERYMASK = 0x0000000F;

// One line. dwUser is widened for 64-bit like the other pointer-sized
// fields, so the record is 176 bytes: callers pass sizeof(MIXERLINE).
struct MIXERLINE {
  DWORD cbStruct = 0;
  DWORD dwDestination = 0;
  DWORD dwSource = 0;
  DWORD dwLineID = 0;
  DWORD fdwLine = 0;
  DWORD_PTR dwUser = 0;
  DWORD dwComponentType = 0;
  DWORD cChannels = 0;
  DWORD cConnections = 0;
  DWORD cControls = 0;
  char szShortName[MIXER_SHORT_NAME_CHARS] = {};
  char szName[MIXER_LONG_NAME_CHARS] = {};
  // The device the line plays to (destinations) or comes from (sources).
  struct {
    DWORD dwType = 0;
    DWORD dwDeviceID = 0;
    WORD wMid = 0;
    WORD wPid = 0;
    UINT vDriverVersion = 0;
    char szPname[MAXPNAMELEN] = {};
  } Target;
};

// ---- Controls ------------------------------------------------------------

inline constexpr DWORD MIXERCONTROL_CONTROLF_UNIFORM = 0x00000001;
inline constexpr DWORD MIXERCONTROL_CONTROLF_MULTIPLE = 0x00000002;
inline constexpr DWORD MIXERCONTROL_CONTROLF_DISABLED = 0x80000000;

// A control type is a class (top four bits), a subclass (next four) and the
// units of its values (next eight), plus a number within those.
inline constexpr DWORD MIXERCONTROL_CT_CLASS_MASK = 0xF0000000;
inline constexpr DWORD MIXERCONTROL_CT_CLASS_CUSTOM = 0x00000000;
inline constexpr DWORD MIXERCONTROL_CT_CLASS_METER = 0x10000000;
inline constexpr DWORD MIXERCONTROL_CT_CLASS_SWITCH = 0x20000000;
inline constexpr DWORD MIXERCONTROL_CT_CLASS_NUMBER = 0x30000000;
inline constexpr DWORD MIXERCONTROL_CT_CLASS_SLIDER = 0x40000000;
inline constexpr DWORD MIXERCONTROL_CT_CLASS_FADER = 0x50000000;
inline constexpr DWORD MIXERCONTROL_CT_CLASS_TIME = 0x60000000;
inline constexpr DWORD MIXERCONTROL_CT_CLASS_LIST = 0x70000000;

inline constexpr DWORD MIXERCONTROL_CT_SUBCLASS_MASK = 0x0F000000;
inline constexpr DWORD MIXERCONTROL_CT_SC_SWITCH_BOOLEAN = 0x00000000;
inline constexpr DWORD MIXERCONTROL_CT_SC_SWITCH_BUTTON = 0x01000000;
inline constexpr DWORD MIXERCONTROL_CT_SC_METER_POLLED = 0x00000000;
inline constexpr DWORD MIXERCONTROL_CT_SC_TIME_MICROSECS = 0x00000000;
inline constexpr DWORD MIXERCONTROL_CT_SC_TIME_MILLISECS = 0x01000000;
inline constexpr DWORD MIXERCONTROL_CT_SC_LIST_SINGLE = 0x00000000;
inline constexpr DWORD MIXERCONTROL_CT_SC_LIST_MULTIPLE = 0x01000000;

inline constexpr DWORD MIXERCONTROL_CT_UNITS_MASK = 0x00FF0000;
inline constexpr DWORD MIXERCONTROL_CT_UNITS_CUSTOM = 0x00000000;
inline constexpr DWORD MIXERCONTROL_CT_UNITS_BOOLEAN = 0x00010000;
inline constexpr DWORD MIXERCONTROL_CT_UNITS_SIGNED = 0x00020000;
inline constexpr DWORD MIXERCONTROL_CT_UNITS_UNSIGNED = 0x00030000;
inline constexpr DWORD MIXERCONTROL_CT_UNITS_DECIBELS = 0x00040000; // tenths of a decibel
inline constexpr DWORD MIXERCONTROL_CT_UNITS_PERCENT = 0x00050000;  // tenths of a percent

inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_CUSTOM =
    MIXERCONTROL_CT_CLASS_CUSTOM | MIXERCONTROL_CT_UNITS_CUSTOM;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_BOOLEANMETER =
    MIXERCONTROL_CT_CLASS_METER | MIXERCONTROL_CT_SC_METER_POLLED | MIXERCONTROL_CT_UNITS_BOOLEAN;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_SIGNEDMETER =
    MIXERCONTROL_CT_CLASS_METER | MIXERCONTROL_CT_SC_METER_POLLED | MIXERCONTROL_CT_UNITS_SIGNED;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_PEAKMETER = MIXERCONTROL_CONTROLTYPE_SIGNEDMETER + 1;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_UNSIGNEDMETER =
    MIXERCONTROL_CT_CLASS_METER | MIXERCONTROL_CT_SC_METER_POLLED | MIXERCONTROL_CT_UNITS_UNSIGNED;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_BOOLEAN =
    MIXERCONTROL_CT_CLASS_SWITCH | MIXERCONTROL_CT_SC_SWITCH_BOOLEAN | MIXERCONTROL_CT_UNITS_BOOLEAN;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_ONOFF = MIXERCONTROL_CONTROLTYPE_BOOLEAN + 1;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUTE = MIXERCONTROL_CONTROLTYPE_BOOLEAN + 2;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MONO = MIXERCONTROL_CONTROLTYPE_BOOLEAN + 3;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_LOUDNESS = MIXERCONTROL_CONTROLTYPE_BOOLEAN + 4;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_STEREOENH = MIXERCONTROL_CONTROLTYPE_BOOLEAN + 5;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_BASS_BOOST = MIXERCONTROL_CONTROLTYPE_BOOLEAN + 0x00002277;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_BUTTON =
    MIXERCONTROL_CT_CLASS_SWITCH | MIXERCONTROL_CT_SC_SWITCH_BUTTON | MIXERCONTROL_CT_UNITS_BOOLEAN;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_DECIBELS =
    MIXERCONTROL_CT_CLASS_NUMBER | MIXERCONTROL_CT_UNITS_DECIBELS;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_SIGNED =
    MIXERCONTROL_CT_CLASS_NUMBER | MIXERCONTROL_CT_UNITS_SIGNED;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_UNSIGNED =
    MIXERCONTROL_CT_CLASS_NUMBER | MIXERCONTROL_CT_UNITS_UNSIGNED;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_PERCENT =
    MIXERCONTROL_CT_CLASS_NUMBER | MIXERCONTROL_CT_UNITS_PERCENT;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_SLIDER =
    MIXERCONTROL_CT_CLASS_SLIDER | MIXERCONTROL_CT_UNITS_SIGNED;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_PAN = MIXERCONTROL_CONTROLTYPE_SLIDER + 1;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_QSOUNDPAN = MIXERCONTROL_CONTROLTYPE_SLIDER + 2;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_FADER =
    MIXERCONTROL_CT_CLASS_FADER | MIXERCONTROL_CT_UNITS_UNSIGNED;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = MIXERCONTROL_CONTROLTYPE_FADER + 1;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_BASS = MIXERCONTROL_CONTROLTYPE_FADER + 2;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_TREBLE = MIXERCONTROL_CONTROLTYPE_FADER + 3;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_EQUALIZER = MIXERCONTROL_CONTROLTYPE_FADER + 4;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_SINGLESELECT =
    MIXERCONTROL_CT_CLASS_LIST | MIXERCONTROL_CT_SC_LIST_SINGLE | MIXERCONTROL_CT_UNITS_BOOLEAN;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUX = MIXERCONTROL_CONTROLTYPE_SINGLESELECT + 1;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT =
    MIXERCONTROL_CT_CLASS_LIST | MIXERCONTROL_CT_SC_LIST_MULTIPLE | MIXERCONTROL_CT_UNITS_BOOLEAN;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MIXER = MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT + 1;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MICROTIME =
    MIXERCONTROL_CT_CLASS_TIME | MIXERCONTROL_CT_SC_TIME_MICROSECS | MIXERCONTROL_CT_UNITS_UNSIGNED;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MILLITIME =
    MIXERCONTROL_CT_CLASS_TIME | MIXERCONTROL_CT_SC_TIME_MILLISECS | MIXERCONTROL_CT_UNITS_UNSIGNED;

// One control: 148 bytes. Bounds are read as signed or unsigned numbers as
// the control type's units say.
struct MIXERCONTROL {
  DWORD cbStruct = 0;
  DWORD dwControlID = 0;
  DWORD dwControlType = 0;
  DWORD fdwControl = 0;
  DWORD cMultipleItems = 0;
  char szShortName[MIXER_SHORT_NAME_CHARS] = {};
  char szName[MIXER_LONG_NAME_CHARS] = {};
  struct {
    union {
      std::int32_t lMinimum = 0;
      DWORD dwMinimum;
    };
    union {
      std::int32_t lMaximum = 0;
      DWORD dwMaximum;
    };
    DWORD dwReserved[4] = {};
  } Bounds;
  struct {
    union {
      DWORD cSteps = 0;
      DWORD cbCustomData;
    };
    DWORD dwReserved[5] = {};
  } Metrics;
};
static_assert(sizeof(MIXERCONTROL) == 148);

inline constexpr DWORD MIXER_GETLINECONTROLSF_ALL = 0x00000000;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYID = 0x00000001;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 0x00000002;
inline constexpr DWORD MIXER_GETLINECONTROLSF_QUERYMASK = 0x0000000F;

// The controls of a line: all of them into an array of cControls records
// cbmxctrl bytes apart, or one (cControls 1) by id or by type. A query by id
// answers the id of the line that owns the control in dwLineID.
struct MIXERLINECONTROLS {
  DWORD cbStruct = 0;
  DWORD dwLineID = 0;
  union {
    DWORD dwControlID = 0;
    DWORD dwControlType;
  };
  DWORD cControls = 0;
  DWORD cbmxctrl = 0;
  MIXERCONTROL* pamxctrl = nullptr;
};

// ---- Values --------------------------------------------------------------

inline constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0x00000000;
inline constexpr DWORD MIXER_GETCONTROLDETAILSF_LISTTEXT = 0x00000001;
inline constexpr DWORD MIXER_GETCONTROLDETAILSF_QUERYMASK = 0x0000000F;
inline constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0x00000000;
inline constexpr DWORD MIXER_SETCONTROLDETAILSF_CUSTOM = 0x00000001;
inline constexpr DWORD MIXER_SETCONTROLDETAILSF_QUERYMASK = 0x0000000F;

// cChannels is 1 or the line's channel count; cMultipleItems is 0 for a
// control without multiple items; paDetails points at cChannels details of
// cbDetails (4) bytes each.
struct MIXERCONTROLDETAILS {
  DWORD cbStruct = 0;
  DWORD dwControlID = 0;
  DWORD cChannels = 0;
  union {
    HWND hwndOwner = 0;
    DWORD cMultipleItems;
  };
  DWORD cbDetails = 0;
  void* paDetails = nullptr;
};

struct MIXERCONTROLDETAILS_UNSIGNED {
  DWORD dwValue = 0;
};
struct MIXERCONTROLDETAILS_SIGNED {
  std::int32_t lValue = 0;
};
// 0 or 1; any value but 0 written counts as 1.
struct MIXERCONTROLDETAILS_BOOLEAN {
  std::int32_t fValue = 0;
};

// ---- Calls ---------------------------------------------------------------

UINT mixerGetNumDevs() noexcept;
// mixerId is a mixer id or an open mixer handle. At most size bytes of caps
// are filled in. There is no mixer mapper: -1 answers MMSYSERR_BADDEVICEID.
MMRESULT mixerGetDevCaps(UINT_PTR mixerId, MIXERCAPS* caps, UINT size) noexcept;
// Opens the mixer that mixerId names (a mixer id unless flags carry another
// MIXER_OBJECTF_* kind) with CALLBACK_NULL or CALLBACK_WINDOW (callback the
// window). Function callbacks are refused with MMSYSERR_INVALFLAG.
MMRESULT mixerOpen(HMIXER* mixer, UINT mixerId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) noexcept;
// The handle is never valid again; notices already posted stay queued.
MMRESULT mixerClose(HMIXER mixer) noexcept;
// The mixer id of an object; id is set to -1 when there is none.
MMRESULT mixerGetID(HMIXEROBJ object, UINT* id, DWORD flags) noexcept;
MMRESULT mixerGetLineInfo(HMIXEROBJ object, MIXERLINE* line, DWORD flags) noexcept;
MMRESULT mixerGetLineControls(HMIXEROBJ object, MIXERLINECONTROLS* controls, DWORD flags) noexcept;
MMRESULT mixerGetControlDetails(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags) noexcept;
// Checks every value against the control's bounds (MIXERR_INVALVALUE)
// before any is written.
MMRESULT mixerSetControlDetails(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags) noexcept;
