/*
 * Forwards each player-port call unchanged to the referenced audio player. Every position, fade,
 * volume and play state lives in that player; this class stores only the reference.
 */
#include "app/forms/AudioPlayerPort.h"

#include "audio/KoAPlay.h"

std::int32_t TAudioPlayerPort::Position() { return FPlayer.Position(); }
void TAudioPlayerPort::SetPosition(std::int32_t ms) { FPlayer.SetPosition(ms); }
std::int32_t TAudioPlayerPort::Length() { return FPlayer.Length(); }
std::uint32_t TAudioPlayerPort::State() { return FPlayer.State(); }
void TAudioPlayerPort::Play() { FPlayer.Play(); }
void TAudioPlayerPort::Pause() { FPlayer.Pause(); }
void TAudioPlayerPort::Restart() { FPlayer.Restart(); }
void TAudioPlayerPort::Stop() { FPlayer.Stop(); }
void TAudioPlayerPort::FadeOutNow(std::int32_t ms) { FPlayer.FadeOutNow(ms); }
void TAudioPlayerPort::SetFadeIn(std::int32_t ms) { FPlayer.SetFadeIn(ms); }
void TAudioPlayerPort::SetFadeOutStart(std::int32_t ms) { FPlayer.SetFadeOutStart(ms); }
std::int32_t TAudioPlayerPort::FadeOutStart() { return FPlayer.FadeOutStart(); }
void TAudioPlayerPort::SetFadeOut(std::int32_t ms) { FPlayer.SetFadeOut(ms); }
void TAudioPlayerPort::SetVolume(std::int32_t v) { FPlayer.SetVolume(v); }
// The port's whole-number pitch is converted to float for the player, so 3 is passed as 3.0f.
void TAudioPlayerPort::SetPitch(std::int32_t p) { FPlayer.SetPitch(static_cast<float>(p)); }
