/*
 * Turns the play, stop and pause buttons into calls on a TPlayerPort and returns the result for
 * the form to act on: an exception pointer for starting, and an enum for stopping and pausing.
 */
#include "app/play/PlayerControl.h"

#include <algorithm>

std::exception_ptr StartAudioPlayer(TPlayerPort& port, std::int32_t position) {
  position = std::max(position, 0);
  for (;;) {
    try {
      port.SetPosition(position);
    } catch (...) {
      if (position == 0) return std::current_exception();
      // Each failed seek steps back SeekRetryStep but never below 0, so a start at 250 tries 250,
      // 150, 50 and then 0.
      position = std::max(position - SeekRetryStep, 0);
      continue;
    }
    try {
      if ((port.State() & PlayerPlayingBit) == 0) port.Play();
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }
}

TStopKind StopPlayingCurrentTrack(TPlayerPort& port, std::int32_t startPos, std::int32_t fadeLength) {
  // A stop soon after the start would fade a track barely heard.
  if ((port.State() & PlayerPausedBit) == 0 && port.Position() >= startPos + FadeAfterStart) {
    port.FadeOutNow(fadeLength);
    return TStopKind::Faded;
  }
  port.Stop();
  return TStopKind::Stopped;
}

TPauseAction PauseOrResume(TPlayerPort& port) {
  const std::uint32_t state = port.State();
  // A player that is not playing gets no call at all, whatever its paused bit says.
  if ((state & PlayerPlayingBit) == 0) return TPauseAction::None;
  if ((state & PlayerPausedBit) != 0) {
    port.Restart();
    return TPauseAction::Resumed;
  }
  port.Pause();
  return TPauseAction::Paused;
}
