/*
 * Chooses a built-in driver for a source format from a fixed table and forwards format
 * suggestions, conversion checks and stream opening to it. Each entry bundles four functions.
 * DriverFor returns the first entry whose Takes accepts the source, and every public call goes
 * through it, so the table order decides which driver answers.
 */
#include "platform/mm/AcmDrivers.h"

#include "platform/mm/ACM.h"
#include "platform/mm/G711AcmDriver.h"
#include "platform/mm/ImaAdpcmAcmDriver.h"
#include "platform/mm/PcmAcmDriver.h"

namespace {

struct TDriver {
  bool (*Takes)(const WAVEFORMATEX& source) noexcept;
  MMRESULT (*Suggest)(const WAVEFORMATEX& source, WAVEFORMATEX& dest, DWORD flags) noexcept;
  bool (*CanConvert)(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) noexcept;
  std::unique_ptr<TAcmDriverStream> (*Open)(const WAVEFORMATEX& source, const WAVEFORMATEX& dest);
};

// PCM converts between any two supported PCM formats, so both sides are checked; the decoder
// entries check dest with their own CanConvert.
bool PcmCanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) noexcept {
  return PcmAcmDriver::IsSupportedFormat(source) && PcmAcmDriver::IsSupportedFormat(dest);
}

const TDriver kDrivers[] = {
    {PcmAcmDriver::IsSupportedFormat, PcmAcmDriver::Suggest, PcmCanConvert,
     [](const WAVEFORMATEX& source, const WAVEFORMATEX& dest) -> std::unique_ptr<TAcmDriverStream> {
       return std::make_unique<TPcmAcmStream>(source, dest);
     }},
    {ImaAdpcmAcmDriver::IsSupportedFormat, AcmDecoder::Suggest, ImaAdpcmAcmDriver::CanConvert,
     [](const WAVEFORMATEX& source, const WAVEFORMATEX&) -> std::unique_ptr<TAcmDriverStream> {
       // The decoders build their stream from the source alone; dest has already passed
       // CanConvert.
       return std::make_unique<TImaAdpcmAcmStream>(source);
     }},
    {G711AcmDriver::IsSupportedFormat, AcmDecoder::Suggest, G711AcmDriver::CanConvert,
     [](const WAVEFORMATEX& source, const WAVEFORMATEX&) -> std::unique_ptr<TAcmDriverStream> {
       return std::make_unique<TG711AcmStream>(source);
     }},
};

const TDriver* DriverFor(const WAVEFORMATEX& source) noexcept {
  for (const TDriver& driver : kDrivers)
    if (driver.Takes(source)) return &driver;
  return nullptr;
}

} // namespace

namespace AcmDrivers {

MMRESULT Suggest(const WAVEFORMATEX& source, WAVEFORMATEX& dest, DWORD flags) noexcept {
  const TDriver* driver = DriverFor(source);
  return driver != nullptr ? driver->Suggest(source, dest, flags) : ACMERR_NOTPOSSIBLE;
}

bool CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) noexcept {
  const TDriver* driver = DriverFor(source);
  return driver != nullptr && driver->CanConvert(source, dest);
}

std::unique_ptr<TAcmDriverStream> Open(const WAVEFORMATEX& source, const WAVEFORMATEX& dest) {
  const TDriver* driver = DriverFor(source);
  // CanConvert is asked again here, so Open gives nil rather than a stream for a pair the driver
  // refuses.
  return driver != nullptr && driver->CanConvert(source, dest) ? driver->Open(source, dest) : nullptr;
}

} // namespace AcmDrivers
