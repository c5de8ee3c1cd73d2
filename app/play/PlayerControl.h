#pragma once
// The rules by which the main window starts, stops and pauses the player,
// over TPlayerPort. The form keeps the lamps; these say what it shows.
//
// GUI thread only.

#include "app/play/PlayerPort.h"

#include <cstdint>
#include <exception>

// The time allowed for the sound still on its way to the speakers, in ms:
// the held set buttons, the end-of-track test and the track bar's margin
// take it into account.
inline constexpr std::int32_t PlayerLatency = 1050;
// A seek that fails is tried again this much earlier, in ms.
inline constexpr std::int32_t SeekRetryStep = 100;
// A track stopped less than this long after its start ends at once, in ms.
inline constexpr std::int32_t FadeAfterStart = 5000;

// Seeks to position (below 0: 0) and plays unless the player already
// plays. A seek that raises is tried again SeekRetryStep earlier, down to
// 0; a Play that raises is not tried again (each try would open the sound
// device anew). Returns what ended the attempt, for the form's exception
// handler: the Play's exception, or the last seek's when even 0 failed;
// null when the player was started (or already played).
std::exception_ptr StartAudioPlayer(TPlayerPort& port, std::int32_t position);

// How StopPlayingCurrentTrack ended the track.
enum class TStopKind : std::uint8_t { Stopped, Faded };

// Ends the playing track: a player that is not paused and has played at
// least FadeAfterStart past startPos fades out over fadeLength ms; any
// other stops at once.
TStopKind StopPlayingCurrentTrack(TPlayerPort& port, std::int32_t startPos, std::int32_t fadeLength);

// What the pause button did; the lamps follow (Paused: pause lamp on and
// play lamp off; Resumed: the other way round; None: nothing changes).
enum class TPauseAction : std::uint8_t { None, Paused, Resumed };

// The pause button: only a playing player pauses, or resumes when paused.
TPauseAction PauseOrResume(TPlayerPort& port);
