/*
 * A scriptable player that records calls. Each command method first appends "Name argument" to Log
 * and then acts, so a test compares the whole ordered call sequence, and a seek or Play that
 * throws is still in the log. Play sets the state to exactly the playing bit, Pause and Restart
 * set and clear only the paused bit, and Stop clears every bit. Place, SetLength and SetState
 * arrange a case directly without logging. The fade, volume and pitch setters only log, apart from
 * SetFadeOutStart, which also stores its value for FadeOutStart.
 */
#pragma once
// A player for the preset and player-control suites: it keeps what it is
// told, logs every command in order, and fails seeks or Play on request.

#include "app/play/PlayerPort.h"
#include "platform/rtl/Exceptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testpresets {

class TFakePlayerPort : public TPlayerPort {
public:
  std::int32_t Position() override { return FPosition; }
  void SetPosition(std::int32_t ms) override {
    Log.push_back("SetPosition " + std::to_string(ms));
    // On a refused seek the stored position keeps its old value.
    if (SeekFails && SeekFails(ms)) throw Exception("seek failed at " + std::to_string(ms));
    FPosition = ms;
  }
  std::int32_t Length() override { return FLength; }
  std::uint32_t State() override { return FState; }
  void Play() override {
    Log.push_back("Play");
    if (PlayFails) throw Exception("no sound device");
    FState = PlayerPlayingBit;
  }
  void Pause() override {
    Log.push_back("Pause");
    FState |= PlayerPausedBit;
  }
  void Restart() override {
    Log.push_back("Restart");
    FState &= ~PlayerPausedBit;
  }
  void Stop() override {
    Log.push_back("Stop");
    FState = 0;
  }
  void FadeOutNow(std::int32_t ms) override { Log.push_back("FadeOutNow " + std::to_string(ms)); }
  void SetFadeIn(std::int32_t ms) override { Log.push_back("SetFadeIn " + std::to_string(ms)); }
  void SetFadeOutStart(std::int32_t ms) override {
    Log.push_back("SetFadeOutStart " + std::to_string(ms));
    FFadeOutStart = ms;
  }
  std::int32_t FadeOutStart() override { return FFadeOutStart; }
  void SetFadeOut(std::int32_t ms) override { Log.push_back("SetFadeOut " + std::to_string(ms)); }
  void SetVolume(std::int32_t v) override { Log.push_back("SetVolume " + std::to_string(v)); }
  void SetPitch(std::int32_t p) override { Log.push_back("SetPitch " + std::to_string(p)); }

  // Test controls.
  void Place(std::int32_t position) { FPosition = position; }
  void SetLength(std::int32_t length) { FLength = length; }
  void SetState(std::uint32_t state) { FState = state; }

  std::vector<std::string> Log;
  // Left empty, every seek succeeds; otherwise it is asked with the requested milliseconds.
  std::function<bool(std::int32_t ms)> SeekFails;
  bool PlayFails = false;

private:
  std::int32_t FPosition = 0;
  std::int32_t FLength = 200000;
  // A new fake is already playing, so a stopped-player case must call SetState(0).
  std::uint32_t FState = PlayerPlayingBit;
  std::int32_t FFadeOutStart = 0;
};

} // namespace testpresets
