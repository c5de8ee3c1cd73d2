#pragma once
// The compression manager's built-in drivers, asked in turn: PCM to PCM,
// IMA ADPCM to PCM, G.711 µ-law and A-law to PCM. Each driver answers only
// for the sources it knows, so at most one answers for a source.

#include "platform/mm/AcmDriverStream.h"
#include "platform/mm/MMSystem.h"

#include <memory>

namespace AcmDrivers {

// The answer to a format suggestion (see acmFormatSuggest): dest is written
// only on success; ACMERR_NOTPOSSIBLE when no driver can.
MMRESULT Suggest(const WAVEFORMATEX& source, WAVEFORMATEX& dest, DWORD flags) noexcept;
// Whether a driver converts source to dest. Both records must be followed
// by their cbSize extra bytes.
bool CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) noexcept;
// A stream of the driver that converts source to dest; nil when none does.
std::unique_ptr<TAcmDriverStream> Open(const WAVEFORMATEX& source, const WAVEFORMATEX& dest);

} // namespace AcmDrivers
