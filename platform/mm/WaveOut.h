#pragma once
// The wave-out calls: play PCM buffers on a sound device and learn when each
// has been heard.
//
// Devices (see WaveDevice.h): the ALSA "default" PCM when it opens, then a
// null device paced by the clock. The environment variable TUNEBARN_AUDIO,
// read at every call, replaces that list by one device of its choice.
//
// Threads. Every open device has a thread of its own that feeds the sound
// device and delivers the device's messages (MM_WOM_OPEN, MM_WOM_DONE for
// each buffer in the order written, MM_WOM_CLOSE), one at a time and never
// on the calling thread of waveOutOpen/Reset/Close. With CALLBACK_FUNCTION
// the function runs on that thread; with CALLBACK_WINDOW the messages are
// posted to the window (wParam the device handle, lParam the header).
//
// Inside the callback a device's own waveOutWrite, waveOutGetPosition,
// waveOutPause, waveOutRestart, prepare and unprepare may be called;
// waveOutReset may be called too and delivers the returned buffers' messages
// nested in the running callback before it returns; waveOutClose fails with
// MMSYSERR_HANDLEBUSY there. A callback must not wait for a thread that is
// inside waveOutOpen, waveOutReset or waveOutClose of the same device, since
// those wait for the callback thread.
//
// The device thread sets WHDR_DONE and clears WHDR_INQUEUE of a returned
// header with an atomic store; another thread that polls dwFlags reads it
// through std::atomic_ref.
//
// Buffers form one stream: a buffer that ends inside a sample frame goes on
// in the next one. Loop flags (WHDR_BEGINLOOP, WHDR_ENDLOOP, dwLoops) are
// accepted and ignored: every buffer plays once.
//
// When the sound device fails (unplugged, or a capture file that cannot be
// written) every queued buffer comes back done, and waveOutWrite,
// waveOutPause and waveOutRestart fail with MMSYSERR_NODRIVER; the position,
// reset, prepare, unprepare and close go on working so the caller can tidy up.

#include "platform/mm/MMSystem.h"

#include <cstdint>

struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;

// The wave header, widened for 64-bit pointers.
struct WAVEHDR {
  char* lpData = nullptr;
  DWORD dwBufferLength = 0;
  DWORD dwBytesRecorded = 0;
  DWORD_PTR dwUser = 0;
  DWORD dwFlags = 0;
  DWORD dwLoops = 0;
  WAVEHDR* lpNext = nullptr;
  DWORD_PTR reserved = 0;
};
using PWAVEHDR = WAVEHDR*;

inline constexpr DWORD WHDR_DONE = 0x01;
inline constexpr DWORD WHDR_PREPARED = 0x02;
inline constexpr DWORD WHDR_BEGINLOOP = 0x04;
inline constexpr DWORD WHDR_ENDLOOP = 0x08;
inline constexpr DWORD WHDR_INQUEUE = 0x10;

inline constexpr UINT TIME_MS = 0x01;
inline constexpr UINT TIME_SAMPLES = 0x02;
inline constexpr UINT TIME_BYTES = 0x04;

// A position. Fill in wType with the unit wanted; the answer may come in
// another unit, named by wType on return.
struct MMTIME {
  UINT wType = 0;
  union {
    DWORD ms;
    DWORD sample;
    DWORD cb;
  } u{};
};

inline constexpr int MAXPNAMELEN = 32;
inline constexpr int MAXERRORLENGTH = 256;

// 52 bytes, as the callers expect.
struct WAVEOUTCAPS {
  WORD wMid = 0;
  WORD wPid = 0;
  UINT vDriverVersion = 0;
  char szPname[MAXPNAMELEN] = {};
  DWORD dwFormats = 0;
  WORD wChannels = 0;
  WORD wReserved1 = 0;
  DWORD dwSupport = 0;
};
static_assert(sizeof(WAVEOUTCAPS) == 52);

// Standard formats in WAVEOUTCAPS.dwFormats: rate group (11.025, 22.05,
// 44.1 kHz), then mono/stereo and 8/16 bits.
inline constexpr DWORD WAVE_INVALIDFORMAT = 0x00000000;
inline constexpr DWORD WAVE_FORMAT_1M08 = 0x00000001;
inline constexpr DWORD WAVE_FORMAT_1S08 = 0x00000002;
inline constexpr DWORD WAVE_FORMAT_1M16 = 0x00000004;
inline constexpr DWORD WAVE_FORMAT_1S16 = 0x00000008;
inline constexpr DWORD WAVE_FORMAT_2M08 = 0x00000010;
inline constexpr DWORD WAVE_FORMAT_2S08 = 0x00000020;
inline constexpr DWORD WAVE_FORMAT_2M16 = 0x00000040;
inline constexpr DWORD WAVE_FORMAT_2S16 = 0x00000080;
inline constexpr DWORD WAVE_FORMAT_4M08 = 0x00000100;
inline constexpr DWORD WAVE_FORMAT_4S08 = 0x00000200;
inline constexpr DWORD WAVE_FORMAT_4M16 = 0x00000400;
inline constexpr DWORD WAVE_FORMAT_4S16 = 0x00000800;

inline constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);

// waveOutOpen flags.
inline constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;
inline constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD CALLBACK_WINDOW = 0x00010000;
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

inline constexpr UINT MM_WOM_OPEN = 0x3BB;
inline constexpr UINT MM_WOM_CLOSE = 0x3BC;
inline constexpr UINT MM_WOM_DONE = 0x3BD;
inline constexpr UINT WOM_OPEN = MM_WOM_OPEN;
inline constexpr UINT WOM_CLOSE = MM_WOM_CLOSE;
inline constexpr UINT WOM_DONE = MM_WOM_DONE;

// The callback of CALLBACK_FUNCTION; param1 is the WAVEHDR* for MM_WOM_DONE.
using WAVEOUTPROC = void (*)(HWAVEOUT hwo, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

// Never 0: the null device is always there.
UINT waveOutGetNumDevs() noexcept;
// deviceId may be WAVE_MAPPER (the device the mapper tries first). At most
// size bytes of caps are filled in.
MMRESULT waveOutGetDevCaps(UINT deviceId, WAVEOUTCAPS* caps, UINT size) noexcept;
// With WAVE_FORMAT_QUERY only answers whether the format can be played
// (PCM, 8 or 16 bits, 1 or 2 channels, 4000 to 100000 Hz, nBlockAlign of
// whole samples) and opens nothing; hwo may then be null. Otherwise opens the
// device, stores the new handle and has MM_WOM_OPEN delivered before it returns.
MMRESULT waveOutOpen(HWAVEOUT* hwo, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) noexcept;
// Fails with WAVERR_STILLPLAYING while buffers are queued. MM_WOM_CLOSE is
// delivered before it returns; the handle is never valid again.
MMRESULT waveOutClose(HWAVEOUT hwo) noexcept;
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* hdr, UINT size) noexcept;
// Fails with WAVERR_STILLPLAYING while the header is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* hdr, UINT size) noexcept;
// Queues a prepared header behind the others; accepted while paused.
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* hdr, UINT size) noexcept;
// Silences the device at once and keeps what is queued; the position stays.
MMRESULT waveOutPause(HWAVEOUT hwo) noexcept;
MMRESULT waveOutRestart(HWAVEOUT hwo) noexcept;
// Returns every queued buffer (WHDR_DONE set, one MM_WOM_DONE each, in queue
// order) before it returns and sets the position to 0. A paused device stays
// paused.
MMRESULT waveOutReset(HWAVEOUT hwo) noexcept;
// The position heard since the open or the last reset: TIME_SAMPLES, or
// TIME_BYTES for any other unit asked. Callable from any thread.
MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* time, UINT size) noexcept;
// A text for every MMSYSERR_ and WAVERR_ code, cut to size - 1 bytes;
// MMSYSERR_BADERRNUM for other codes.
MMRESULT waveOutGetErrorText(MMRESULT error, char* text, UINT size) noexcept;
