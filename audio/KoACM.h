#pragma once
// The binding of the audio compression manager: whether it is present, and
// one entry-point variable per call the library makes. Callers always go
// through the variables, never to the platform calls directly, so that a
// missing or too old manager only means nil entry points.
//
// Initialize runs once at start-up, before any thread; it binds the
// platform's calls. The variables may be replaced (e.g. by tests) while no
// conversion is running.

#include "platform/mm/ACM.h"

#include <cstdint>

namespace KoACM {

using TAcmGetVersion = DWORD (*)();
using TAcmFormatSuggest = MMRESULT (*)(HACMDRIVER driver, const WAVEFORMATEX* source, WAVEFORMATEX* dest,
                                       DWORD destSize, DWORD flags);
using TAcmStreamOpen = MMRESULT (*)(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source,
                                    const WAVEFORMATEX* dest, const WAVEFILTER* filter, DWORD_PTR callback,
                                    DWORD_PTR instance, DWORD flags);
using TAcmStreamClose = MMRESULT (*)(HACMSTREAM stream, DWORD flags);
using TAcmStreamSize = MMRESULT (*)(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags);
using TAcmStreamConvert = MMRESULT (*)(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
using TAcmStreamPrepareHeader = MMRESULT (*)(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
using TAcmStreamUnprepareHeader = MMRESULT (*)(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);

// The version the manager must report, in the high word of acmGetVersion.
inline constexpr DWORD kRequiredVersion = 0x0200;

// True once acmGetVersion is bound.
extern bool ACMPresent;

extern TAcmGetVersion acmGetVersion;
extern TAcmFormatSuggest acmFormatSuggest;
extern TAcmStreamOpen acmStreamOpen;
extern TAcmStreamClose acmStreamClose;
extern TAcmStreamSize acmStreamSize;
extern TAcmStreamConvert acmStreamConvert;
extern TAcmStreamPrepareHeader acmStreamPrepareHeader;
extern TAcmStreamUnprepareHeader acmStreamUnprepareHeader;

// Binds acmGetVersion and sets ACMPresent; binds the other entry points only
// when the version is kRequiredVersion or later. Runs at start-up.
void Initialize();
// Clears ACMPresent and every entry point.
void Finalize() noexcept;

} // namespace KoACM
