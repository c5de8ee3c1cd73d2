/*
 * Defines the entry-point variables declared in the header and binds them to the platform's calls
 * once, from a namespace-scope initialiser that runs during static initialisation.
 */
#include "audio/KoACM.h"

namespace KoACM {

bool ACMPresent = false;

TAcmGetVersion acmGetVersion = nullptr;
TAcmFormatSuggest acmFormatSuggest = nullptr;
TAcmStreamOpen acmStreamOpen = nullptr;
TAcmStreamClose acmStreamClose = nullptr;
TAcmStreamSize acmStreamSize = nullptr;
TAcmStreamConvert acmStreamConvert = nullptr;
TAcmStreamPrepareHeader acmStreamPrepareHeader = nullptr;
TAcmStreamUnprepareHeader acmStreamUnprepareHeader = nullptr;

void Initialize() {
  // Clearing first means a manager that is too old leaves only acmGetVersion bound and every
  // stream call nil.
  Finalize();
  acmGetVersion = ::acmGetVersion;
  ACMPresent = true;
  // The major version is in the high word: a report of 0x01000000 gives 0x0100, below 0x0200, so
  // the function returns here.
  if ((acmGetVersion() >> 16) < kRequiredVersion) return;
  acmFormatSuggest = ::acmFormatSuggest;
  acmStreamOpen = ::acmStreamOpen;
  acmStreamClose = ::acmStreamClose;
  acmStreamSize = ::acmStreamSize;
  acmStreamConvert = ::acmStreamConvert;
  acmStreamPrepareHeader = ::acmStreamPrepareHeader;
  acmStreamUnprepareHeader = ::acmStreamUnprepareHeader;
}

void Finalize() noexcept {
  ACMPresent = false;
  acmGetVersion = nullptr;
  acmFormatSuggest = nullptr;
  acmStreamOpen = nullptr;
  acmStreamClose = nullptr;
  acmStreamSize = nullptr;
  acmStreamConvert = nullptr;
  acmStreamPrepareHeader = nullptr;
  acmStreamUnprepareHeader = nullptr;
}

namespace {

// Binding happens at start-up, before main and so before any thread.
[[maybe_unused]] const bool gBound = (Initialize(), true);

} // namespace

} // namespace KoACM
