#pragma once
// What the models of app/play ask of the audio player. The main window
// implements it over its player; the models never see a control or the
// audio layer, so they are tested with a fake.

#include <cstdint>

class TPlayerPort { public: virtual ~TPlayerPort() = default;
  virtual std::int32_t Position() = 0; virtual void SetPosition(std::int32_t ms) = 0;
  virtual std::int32_t Length() = 0; virtual std::uint32_t State() = 0; // 4 playing, 8 paused
  virtual void Play() = 0; virtual void Pause() = 0; virtual void Restart() = 0;
  virtual void Stop() = 0; virtual void FadeOutNow(std::int32_t ms) = 0;
  virtual void SetFadeIn(std::int32_t ms) = 0; virtual void SetFadeOutStart(std::int32_t ms) = 0;
  virtual std::int32_t FadeOutStart() = 0; virtual void SetFadeOut(std::int32_t ms) = 0;
  virtual void SetVolume(std::int32_t v) = 0; virtual void SetPitch(std::int32_t p) = 0; };
inline constexpr std::uint32_t PlayerPlayingBit = 4, PlayerPausedBit = 8;
