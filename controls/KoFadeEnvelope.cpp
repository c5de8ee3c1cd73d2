/*
 * Converts between fade lists and envelope editors in both directions, and hands both converters
 * to KoFade::SetEnvelopeExchange while this unit's statics are initialised. Reading an envelope
 * builds the fade list from scratch. Writing keeps only the envelope's end points and feeds it
 * fade points one by one.
 */
#include "controls/KoFadeEnvelope.h"

#include "audio/KoFade.h"
#include "controls/KoEnvelp.h"

#include <algorithm>
#include <limits>

bool KoFadeEnvelope::AssignFromEnvelope(TKoFadeList& list, TPersistent* source) {
  auto* envelope = dynamic_cast<TKoEnvelope*>(source);
  // A non-nil source that is not an envelope returns before Clear, so the list is left as it was.
  if (source != nullptr && envelope == nullptr) return false;
  list.Clear();
  if (envelope == nullptr) return true;
  list.SetCapacity(envelope->GetPointCount());
  for (std::int32_t i = 0; i < envelope->GetPointCount(); ++i) {
    const TKoEnvelopePoint& p = *envelope->Points(i);
    list.Add(TKoFadePoint{p.X, p.Y, p.Y, p.Y, 0});
  }
  return true;
}

bool KoFadeEnvelope::AssignToEnvelope(TKoFadeList& list, TPersistent* target) {
  auto* envelope = dynamic_cast<TKoEnvelope*>(target);
  if (envelope == nullptr) return false;
  envelope->ClearInnerPoints();
  // The bounds are 64-bit, so Position is compared against them without narrowing either side.
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    const TKoFadePoint& p = list.GetPoint(i);
    // A position beyond 32 bits lies beyond any envelope's last point.
    if (p.Position < lo || p.Position > hi) continue;
    // AddPoint's result is ignored, so rejected points are dropped silently; this includes a
    // second point at the same X.
    envelope->AddPoint(TKoEnvelopePoint(static_cast<std::int32_t>(p.Position), p.Volume), false);
  }
  return true;
}

namespace {

// The lambda runs once during static initialisation, and the bool only exists to make it run.
const bool installed = [] {
  KoFade::SetEnvelopeExchange(KoFadeEnvelope::AssignFromEnvelope, KoFadeEnvelope::AssignToEnvelope);
  return true;
}();

} // namespace
