#pragma once
// The audio player: the one component the application drives to play a
// file. It owns an audio file, a pitch stage and a wave-out device, links
// them as audio file -> pitch -> wave-out -> player, and hands the played
// buffers on to its own Output (the displays).

#include "audio/KoAudio.h"
#include "audio/KoPitch.h"
#include "audio/KoWavOut.h"

#include <atomic>
#include <cstdint>
#include <memory>

class TKoAudioPlayer : public TKoBaseAudioFile {
public:
  explicit TKoAudioPlayer(TComponent* owner);
  ~TKoAudioPlayer() override;

  void SetFileName(const std::string& value) override;
  std::string GetFileName() const override;
  TKoAudioFileType FileType() const { return FAudioFile->FileType(); }

  std::int32_t GetBufferSize() const override;
  void SetBufferSize(std::int32_t value) override;
  std::int32_t NumBuffers() const { return FWaveOut->NumBuffers(); }
  void SetNumBuffers(std::int32_t value) { FWaveOut->SetNumBuffers(value); }
  TKoDeviceId DeviceID() const { return FWaveOut->DeviceID(); }
  void SetDeviceID(TKoDeviceId value) { FWaveOut->SetDeviceID(value); }
  TKoCBMode CallBackMode() const { return FWaveOut->CallBackMode(); }
  void SetCallBackMode(TKoCBMode value) { FWaveOut->SetCallBackMode(value); }
  std::string ProductName() const { return FWaveOut->ProductName(); }
  bool ResetPosition() const { return FResetPosition; }
  void SetResetPosition(bool value) { FResetPosition = value; }
  std::int32_t Volume() const { return FAudioFile->Volume(); }
  void SetVolume(std::int32_t value) { FAudioFile->SetVolume(value); }
  std::int32_t Panning() const { return FAudioFile->Panning(); }
  void SetPanning(std::int32_t value) { FAudioFile->SetPanning(value); }
  float Pitch() const { return FPitch->Pitch(); }
  void SetPitch(float value) { FPitch->SetPitch(value); }

  // Milliseconds of the file. While playing it follows what has been heard,
  // in the file's own time whatever the pitch.
  std::int32_t Position();
  void SetPosition(std::int32_t value);
  // The audio file's play end (ms).
  std::int32_t Length() const { return FAudioFile->PlayEnd(); }
  std::int32_t FadeIn() const { return FAudioFile->FadeIn(); }
  void SetFadeIn(std::int32_t value) { FAudioFile->SetFadeIn(value); }
  std::int32_t FadeOut() const { return FAudioFile->FadeOut(); }
  void SetFadeOut(std::int32_t value) { FAudioFile->SetFadeOut(value); }
  std::int32_t FadeOutStart() const { return FAudioFile->FadeOutStart(); }
  void SetFadeOutStart(std::int32_t value) { FAudioFile->SetFadeOutStart(value); }
  // The device's state bits: 2 open, 4 playing, 8 paused.
  std::uint32_t State() const;

  void Play();
  void Pause();
  void Restart();
  void Stop();
  void FadeOutNow(std::int32_t length) { FAudioFile->FadeOutNow(length); }

  TKoCustomAudioFile& AudioFile() { return *FAudioFile; }
  TKoPitch& PitchStage() { return *FPitch; }
  TKoWaveOut& WaveOut() { return *FWaveOut; }

  TNotifyEvent OnStart;
  TNotifyEvent OnStop;
  TNotifyEvent OnPause;
  TNotifyEvent OnRestart;
  TNotifyEvent OnChange;
  // On the device's buffer thread, for each played buffer, before the
  // buffer goes on to Output.
  TKoBufferEvent OnData;

  // The device's played buffer: OnData, then on to Output.
  void BufferReady(WAVEHDR* lpWaveHdr) override;

private:
  std::int32_t HeardSinceBase();
  void DeviceStart(TObject*);
  void DeviceStop(TObject*);
  void DeviceClose(TObject*);
  void DevicePause(TObject*);
  void DeviceRestart(TObject*);
  void FileChanged(TObject*);

  std::int32_t FPositionBase = 0;
  std::int32_t FSavedPosition = -1;
  std::atomic<bool> FSeeking{false};
  bool FResetPosition = true;
  std::unique_ptr<TKoAudioFile> FAudioFile;
  std::unique_ptr<TKoPitch> FPitch;
  std::unique_ptr<TKoWaveOut> FWaveOut;
};
