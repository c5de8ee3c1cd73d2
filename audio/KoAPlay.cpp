/*
 * Plays one file through an owned chain of audio file, pitch stage and wave-out device, and hands
 * each played buffer on to the player's own Output. While playing, Position is FPositionBase, the
 * file time where the device last started or was repositioned, plus what the device has played,
 * mapped back through the pitch stage. The device's stop and close callbacks save and then restore
 * the position. FSeeking keeps the pause and restart that a seek makes from reaching OnPause and
 * OnRestart.
 */
#include "audio/KoAPlay.h"

#include "platform/rtl/TypInfo.h"

TKoAudioPlayer::TKoAudioPlayer(TComponent* owner)
    : TKoBaseAudioFile(owner),
      FAudioFile(std::make_unique<TKoAudioFile>(nullptr)),
      FPitch(std::make_unique<TKoPitch>(nullptr)),
      FWaveOut(std::make_unique<TKoWaveOut>(nullptr)) {
  FAudioFile->OnChange = [this](TObject* sender) { FileChanged(sender); };
  FPitch->SetInput(FAudioFile.get());
  // The device counts bytes; Position turns them into the file's time
  // through the pitch stage, whatever rate was in force.
  FWaveOut->SetTimeFormat(tfByte);
  FWaveOut->SetInput(FPitch.get());
  FWaveOut->OnStart = [this](TObject* sender) { DeviceStart(sender); };
  FWaveOut->OnStop = [this](TObject* sender) { DeviceStop(sender); };
  FWaveOut->OnClose = [this](TObject* sender) { DeviceClose(sender); };
  FWaveOut->OnPause = [this](TObject* sender) { DevicePause(sender); };
  FWaveOut->OnRestart = [this](TObject* sender) { DeviceRestart(sender); };
  // The player publishes no Input: let the device link to it this once.
  SetAllowInputLink(true);
  FWaveOut->SetOutput(this);
  SetAllowInputLink(false);
}

TKoAudioPlayer::~TKoAudioPlayer() {
  if (FWaveOut) Stop();
  // OnChange is cleared before the file is freed, so FileChanged cannot run while the player is
  // being torn down.
  FAudioFile->OnChange = nullptr;
  FAudioFile.reset();
  FPitch.reset();
  FWaveOut.reset();
}

void TKoAudioPlayer::SetFileName(const std::string& value) { FAudioFile->SetFileName(value); }

std::string TKoAudioPlayer::GetFileName() const { return FAudioFile->FileName(); }

std::int32_t TKoAudioPlayer::GetBufferSize() const { return FWaveOut->GetBufferSize(); }

void TKoAudioPlayer::SetBufferSize(std::int32_t value) { FWaveOut->SetBufferSize(value); }

std::uint32_t TKoAudioPlayer::State() const {
  std::uint32_t state = 0;
  if (FWaveOut->IsDeviceOpen()) state |= 2;
  if (FWaveOut->IsPlaying()) state |= 4;
  if (FWaveOut->IsPaused()) state |= 8;
  return state;
}

// What has been heard since the device last started or was repositioned,
// in milliseconds of the file: the device's bytes are output of the pitch
// stage, which knows how much input each part of its output stands for.
std::int32_t TKoAudioPlayer::HeardSinceBase() {
  const std::int64_t deviceBytes = FWaveOut->Position();
  const std::int64_t fileBytes = FPitch->InputBytesAt(deviceBytes);
  return static_cast<std::int32_t>(KoAudio::BytesToTime64(FPitch->PWaveFormat(), fileBytes));
}

std::int32_t TKoAudioPlayer::Position() {
  if (!FWaveOut->IsPlaying()) return FAudioFile->GetPosition();
  return FPositionBase + HeardSinceBase();
}

void TKoAudioPlayer::SetPosition(std::int32_t value) {
  if (!FWaveOut->IsDeviceOpen()) {
    FAudioFile->SetPosition(value);
    return;
  }
  // FSeeking hides the Pause and Restart below from OnPause and OnRestart; TSeekScope clears it on
  // every exit, exceptions included.
  FSeeking = true;
  struct TSeekScope {
    std::atomic<bool>& Flag;
    ~TSeekScope() { Flag = false; }
  } seekScope{FSeeking};
  const bool wasPaused = FWaveOut->IsPaused();
  FWaveOut->Pause();
  FAudioFile->SetPosition(value);
  // FPositionBase takes the target so that Position adds the device's count from this point.
  FPositionBase = value;
  FWaveOut->ResetDevice();
  // Playback resumes only if it was running unpaused, so a seek made while paused stays paused.
  if (!wasPaused) FWaveOut->Restart();
}

void TKoAudioPlayer::Play() {
  if (FWaveOut->IsPlaying() || FAudioFile->IsEmpty()) return;
  // Playing from at or past the play end rewinds to 0 first. FSavedPosition -1 marks that no stop
  // position is held, so the next DeviceStop records one.
  if (Position() >= FAudioFile->PlayEnd()) SetPosition(0);
  FPositionBase = Position();
  FSavedPosition = -1;
  FWaveOut->Start();
}

void TKoAudioPlayer::Pause() {
  if (FWaveOut->IsPaused() || FAudioFile->IsEmpty()) return;
  FWaveOut->Pause();
}

void TKoAudioPlayer::Restart() { FWaveOut->Restart(); }

void TKoAudioPlayer::Stop() {
  // The position is read before the device stops. FSavedPosition is then no longer -1, so
  // DeviceStop keeps this value instead of reading it again.
  FSavedPosition = Position();
  FWaveOut->Stop();
  FWaveOut->Close();
}

void TKoAudioPlayer::DeviceStart(TObject*) {
  if (OnStart) OnStart(this);
}

void TKoAudioPlayer::DeviceStop(TObject*) {
  if (FSavedPosition == -1) FSavedPosition = Position();
  FWaveOut->Close();
}

void TKoAudioPlayer::DeviceClose(TObject*) {
  // With ResetPosition off, the file goes back to where playback stopped.
  if (!FResetPosition && FSavedPosition >= 0) SetPosition(FSavedPosition);
  if (OnStop) OnStop(this);
}

void TKoAudioPlayer::DevicePause(TObject*) {
  if (!FSeeking && OnPause) OnPause(this);
}

void TKoAudioPlayer::DeviceRestart(TObject*) {
  if (!FSeeking && OnRestart) OnRestart(this);
}

// The device pushes each played buffer to its Output, this player: OnData
// fires here rather than through an event of the device, one call fewer per
// buffer on the thread that plays.
void TKoAudioPlayer::BufferReady(WAVEHDR* lpWaveHdr) {
  // OnData sees the buffer before the base class passes it on to Output.
  if (OnData) OnData(this, lpWaveHdr);
  TKoBaseAudioFile::BufferReady(lpWaveHdr);
}

void TKoAudioPlayer::FileChanged(TObject*) {
  // A new file stops playback first, and Stop saves the current position.
  Stop();
  if (OnChange) OnChange(this);
}

namespace {

// Runs once during static initialisation to register the published events and properties; FileType
// and ProductName have no setter and are each followed by Stored(false).
const bool registered = [] {
  auto builder = RegisterClassInfo<TKoAudioPlayer, TKoBaseAudioFile>("TKoAudioPlayer");
  builder.Event("OnStart", &TKoAudioPlayer::OnStart)
      .Event("OnStop", &TKoAudioPlayer::OnStop)
      .Event("OnPause", &TKoAudioPlayer::OnPause)
      .Event("OnRestart", &TKoAudioPlayer::OnRestart)
      .Event("OnData", &TKoAudioPlayer::OnData)
      .Event("OnChange", &TKoAudioPlayer::OnChange);
  TKoDSPComponent::PublishOutput(builder)
      .String("FileName", &TKoAudioPlayer::FileName, &TKoAudioPlayer::SetFileName, std::string())
      .Enum("FileType", &TKoAudioPlayer::FileType, nullptr, AudioFileTypeNames)
      .Stored(false)
      .Integer("BufferSize", &TKoAudioPlayer::GetBufferSize, &TKoAudioPlayer::SetBufferSize)
      .Integer("NumBuffers", &TKoAudioPlayer::NumBuffers, &TKoAudioPlayer::SetNumBuffers)
      .IntConsts("DeviceID", KoDeviceIdTypeName, &TKoAudioPlayer::DeviceID, &TKoAudioPlayer::SetDeviceID)
      .Enum("CallBackMode", &TKoAudioPlayer::CallBackMode, &TKoAudioPlayer::SetCallBackMode, KoCBModeNames)
      .String("ProductName", &TKoAudioPlayer::ProductName, nullptr)
      .Stored(false)
      .Bool("ResetPosition", &TKoAudioPlayer::ResetPosition, &TKoAudioPlayer::SetResetPosition, true)
      .Integer("Volume", &TKoAudioPlayer::Volume, &TKoAudioPlayer::SetVolume, KoAudio::UnityVolume)
      .Integer("Panning", &TKoAudioPlayer::Panning, &TKoAudioPlayer::SetPanning, 0)
      .Float("Pitch", &TKoAudioPlayer::Pitch, &TKoAudioPlayer::SetPitch);
  return true;
}();

} // namespace
