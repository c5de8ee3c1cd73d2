#pragma once
// Device counts and capabilities of the device kinds besides wave-out
// (WaveOut.h) and the mixers (Mixer.h): wave-in, MIDI out, MIDI in and
// auxiliary devices. Tunebarn only plays, so there are none of these: every
// count is 0 and every capability query, the mappers' included, answers
// MMSYSERR_BADDEVICEID.

#include "platform/mm/MMSystem.h"
#include "platform/mm/WaveOut.h"

#include <cstddef>

inline constexpr UINT MIDI_MAPPER = static_cast<UINT>(-1);

// The capability records all start with the same head (manufacturer,
// product, driver version, product name), which is what callers read.
struct WAVEINCAPS {
  WORD wMid = 0;
  WORD wPid = 0;
  UINT vDriverVersion = 0;
  char szPname[MAXPNAMELEN] = {};
  DWORD dwFormats = 0;
  WORD wChannels = 0;
  WORD wReserved1 = 0;
};

struct MIDIOUTCAPS {
  WORD wMid = 0;
  WORD wPid = 0;
  UINT vDriverVersion = 0;
  char szPname[MAXPNAMELEN] = {};
  WORD wTechnology = 0;
  WORD wVoices = 0;
  WORD wNotes = 0;
  WORD wChannelMask = 0;
  DWORD dwSupport = 0;
};

struct MIDIINCAPS {
  WORD wMid = 0;
  WORD wPid = 0;
  UINT vDriverVersion = 0;
  char szPname[MAXPNAMELEN] = {};
  DWORD dwSupport = 0;
};

struct AUXCAPS {
  WORD wMid = 0;
  WORD wPid = 0;
  UINT vDriverVersion = 0;
  char szPname[MAXPNAMELEN] = {};
  WORD wTechnology = 0;
  WORD wReserved1 = 0;
  DWORD dwSupport = 0;
};

static_assert(offsetof(WAVEINCAPS, szPname) == 8 && offsetof(MIDIOUTCAPS, szPname) == 8 &&
              offsetof(MIDIINCAPS, szPname) == 8 && offsetof(AUXCAPS, szPname) == 8);

UINT waveInGetNumDevs() noexcept;
UINT midiOutGetNumDevs() noexcept;
UINT midiInGetNumDevs() noexcept;
UINT auxGetNumDevs() noexcept;

// MMSYSERR_INVALPARAM without a record, else MMSYSERR_BADDEVICEID; the
// record is left as it was.
MMRESULT waveInGetDevCaps(UINT deviceId, WAVEINCAPS* caps, UINT size) noexcept;
MMRESULT midiOutGetDevCaps(UINT deviceId, MIDIOUTCAPS* caps, UINT size) noexcept;
MMRESULT midiInGetDevCaps(UINT deviceId, MIDIINCAPS* caps, UINT size) noexcept;
MMRESULT auxGetDevCaps(UINT deviceId, AUXCAPS* caps, UINT size) noexcept;

// The platform keeps no texts for its error codes: always false, with an
// empty text when there is room for one, so callers fall back on their own
// "MMSystem error: %d".
bool mciGetErrorString(DWORD error, char* text, UINT size) noexcept;
