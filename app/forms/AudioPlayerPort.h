/*
 * Lets the sequencer drive the main window's audio player through the TPlayerPort interface, each
 * override one call into that player.
 */
#pragma once
// The main window's audio player behind the sequencer's player port.

#include "app/play/PlayerPort.h"

class TKoAudioPlayer;

class TAudioPlayerPort final : public TPlayerPort {
public:
  explicit TAudioPlayerPort(TKoAudioPlayer& player) : FPlayer(player) {}
  std::int32_t Position() override;
  void SetPosition(std::int32_t ms) override;
  std::int32_t Length() override;
  std::uint32_t State() override;
  void Play() override;
  void Pause() override;
  void Restart() override;
  void Stop() override;
  void FadeOutNow(std::int32_t ms) override;
  void SetFadeIn(std::int32_t ms) override;
  void SetFadeOutStart(std::int32_t ms) override;
  std::int32_t FadeOutStart() override;
  void SetFadeOut(std::int32_t ms) override;
  void SetVolume(std::int32_t v) override;
  void SetPitch(std::int32_t p) override;

private:
  // A reference, not an owner: the player must outlive this port.
  TKoAudioPlayer& FPlayer;
};
