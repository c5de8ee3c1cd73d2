#pragma once
// The exchange between a fade list and an envelope editor. The audio layer
// cannot know the editor, so this unit installs the exchange into
// TKoFadeList when it starts: TKoFadeList::Assign(envelope) and
// envelope->Assign(fadeList) then copy the points.

class TKoEnvelope;
class TKoFadeList;
class TPersistent;

namespace KoFadeEnvelope {

// A source that is neither nil nor an envelope is not taken (false).
// Otherwise the list is cleared and, for an envelope, gets one fade point per
// envelope point: Position = X, Volume = Y, both levels = Y (so that the
// course plays as shown), Reserved 0.
bool AssignFromEnvelope(TKoFadeList& list, TPersistent* source);
// Only an envelope is taken: its inner points go, then every fade point is
// offered to AddPoint (X = Position, Y = Volume) without interpolation, so
// points at or beyond the end points' X are skipped.
bool AssignToEnvelope(TKoFadeList& list, TPersistent* target);

} // namespace KoFadeEnvelope
