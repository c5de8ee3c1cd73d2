/*
 * Stands in for wave-in, MIDI and auxiliary devices. There are none of them, so each count is 0
 * and each capabilities query fails before any record is written.
 */
#include "platform/mm/DeviceCaps.h"

namespace {

// The device id is never looked at, so the mapper ids fail the same way as any other id.
MMRESULT NoDevice(const void* caps, UINT size) {
  return caps == nullptr || size == 0 ? MMSYSERR_INVALPARAM : MMSYSERR_BADDEVICEID;
}

} // namespace

UINT waveInGetNumDevs() noexcept { return 0; }
UINT midiOutGetNumDevs() noexcept { return 0; }
UINT midiInGetNumDevs() noexcept { return 0; }
UINT auxGetNumDevs() noexcept { return 0; }

MMRESULT waveInGetDevCaps(UINT, WAVEINCAPS* caps, UINT size) noexcept { return NoDevice(caps, size); }
MMRESULT midiOutGetDevCaps(UINT, MIDIOUTCAPS* caps, UINT size) noexcept { return NoDevice(caps, size); }
MMRESULT midiInGetDevCaps(UINT, MIDIINCAPS* caps, UINT size) noexcept { return NoDevice(caps, size); }
MMRESULT auxGetDevCaps(UINT, AUXCAPS* caps, UINT size) noexcept { return NoDevice(caps, size); }

bool mciGetErrorString(DWORD, char* text, UINT size) noexcept {
  if (text != nullptr && size > 0) text[0] = '\0';
  return false;
}
