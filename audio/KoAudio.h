#pragma once
// The top source of the player's chain: given a file name it plays an MPEG
// file or a RIFF WAVE file through a private chain (file source -> ADPCM
// converter -> PCM converter -> itself) and delivers PCM with a volume
// envelope applied: a fade-in from the play start, a fade-out before a
// chosen point, an immediate fade-out on request, volume and panning. It
// keeps the play position in milliseconds and ends play at the end of its
// play range or after its fade-out.
//
// Threads: BufferLoad runs on the device's buffer thread; everything else on
// the GUI thread. One lock, which lives as long as the object, keeps the
// envelope, the position and the decoders apart from the load. Changes of
// the file stop play first and run outside the lock, because they send the
// new format down the chain (which may close the device) and fire OnChange.

#include "audio/KoACMCvt.h"
#include "audio/KoADCvt.h"
#include "audio/KoDSPObj.h"
#include "audio/KoFade.h"
#include "audio/KoMPEG.h"
#include "audio/KoMPType.h"
#include "audio/KoWave.h"
#include "platform/mm/MMSystem.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SyncObjs.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

TUNEBARN_DECLARE_EXCEPTION(EKoAudioError, Exception);

enum TKoAudioFileType : std::uint8_t { ftWave, ftMpeg, ftCDA };
inline constexpr const char* AudioFileTypeNames[] = {"ftWave", "ftMpeg", "ftCDA"};

namespace KoAudio {

inline constexpr std::int32_t UnityVolume = 16384;
inline constexpr std::int32_t MaxVolume = 32768;
inline constexpr std::int32_t MaxPanning = 32768;

// Milliseconds to bytes of the format: ms * nAvgBytesPerSec / 1000, rounded,
// then up to a whole block. 64-bit, so that positions beyond 2 GB of PCM
// (3 h 22 min of CD audio) stay exact. 0 for a nil format; EDivByZero for a
// format without a block size.
std::int64_t TimeToBytes64(const WAVEFORMATEX* format, std::int64_t ms);
// Bytes to milliseconds: bytes * 1000 / nAvgBytesPerSec, rounded. 0 for a
// nil format; EDivByZero for a format without a byte rate.
std::int64_t BytesToTime64(const WAVEFORMATEX* format, std::int64_t bytes);

// The channel levels of a volume: panning to one side lowers the other.
void PanVolumes(std::int32_t volume, std::int32_t panning, std::int32_t& left, std::int32_t& right);

} // namespace KoAudio

// A chain member that plays a file by name.
class TKoBaseAudioFile : public TKoDSPComponent {
public:
  using TKoDSPComponent::TKoDSPComponent;

  std::string FileName() const { return GetFileName(); }
  virtual void SetFileName(const std::string& value) = 0;
  virtual std::string GetFileName() const = 0;
};

class TKoCustomAudioFile : public TKoBaseAudioFile {
public:
  explicit TKoCustomAudioFile(TComponent* owner);
  ~TKoCustomAudioFile() override;

  // "" closes the file; a missing file is ignored (the component stays
  // empty). Raises EKoAudioError "This is not a valid Audiofile" for a file
  // that is neither MPEG nor RIFF WAVE, and EKoAudioError "This wave format
  // cannot be played (...)" for a WAVE file whose format no stage turns into
  // PCM; either way the component is left empty. Stops play first.
  void SetFileName(const std::string& value) override;
  std::string GetFileName() const override;

  TKoAudioFileType FileType() const { return GetFileType(); }
  // Does nothing: the type follows from the file.
  virtual void SetFileType(TKoAudioFileType value);
  virtual TKoAudioFileType GetFileType() const;
  // Neither source holds a file.
  virtual bool IsEmpty() const;
  // The unit positions come in: the MPEG frame's PCM bytes, else the
  // format's block; 0 when empty.
  virtual std::int32_t GetGranule() const;
  // The whole file becomes the play range; the play end is the fade-out
  // start at that moment (the file's length when a file was just set).
  virtual void ResetRange();
  bool Enabled() const { return FEnabled; }
  // A disabled source delivers silence.
  virtual void SetEnabled(bool value);

  // The play position in ms.
  std::int32_t Position() const { return GetPosition(); }
  // Bounded by the play end. While started the envelope starts afresh from
  // the new position (with its fade-in).
  virtual void SetPosition(std::int32_t value);
  virtual std::int32_t GetPosition() const;

  // Fade lengths and the fade-out start in ms. With the automatic fade-out
  // (a negative FadeOutStart asks for it) the fade-out ends at the play end.
  // They take effect at the next envelope build (start, seek, volume change).
  std::int32_t FadeIn() const;
  void SetFadeIn(std::int32_t value);
  std::int32_t FadeOut() const;
  void SetFadeOut(std::int32_t value);
  // The effective start of the fade-out.
  std::int32_t FadeOutStart() const;
  void SetFadeOutStart(std::int32_t value);
  virtual void SetFades(std::int32_t fadeIn, std::int32_t fadeOut, std::int32_t fadeOutStart);
  // Rebuilds the envelope from the play start, the fades, the volume and the
  // panning, and places it at the play position. Nothing when empty, without
  // a format or with a play end below 2 ms.
  virtual void BuildFades();
  // Stops play, then forgets the file and the fades.
  virtual void CloseFile();
  // Fades out from the play position over length ms (at most to the play
  // end), after which play ends; a stop or reset brings the previous
  // fade-out back. Only while started.
  virtual void FadeOutNow(std::int32_t length);

  // 0..32768 in units of 1/16384 (16384 leaves the samples as they are).
  std::int32_t Volume() const;
  void SetVolume(std::int32_t value);
  // -32768 (left only) .. 32768 (right only).
  std::int32_t Panning() const;
  void SetPanning(std::int32_t value);
  std::int32_t MpegTrailingHeader() const;
  // Stops play first: the stream is analysed again.
  void SetMpegTrailingHeader(std::int32_t value);

  // The play range in ms.
  std::int32_t PlayStart() const;
  std::int32_t PlayEnd() const;
  std::int32_t FileLength() const;
  // The MPEG file's information as it was when the file was set.
  TKoMpegInfo MpegInfo() const;

  // The source that changed, with this component as sender.
  TNotifyEvent OnChange;

  void Opened() override;
  void Closed() override;
  void Started() override;
  void Stopped() override;
  void Reset() override;
  // Pulls PCM through the private chain (at most to the play end), applies
  // the envelope, ends at the play end or after the fade-out, and delivers
  // one closing pad of 4 bytes when the last load would otherwise be empty.
  void BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) override;

protected:
  // For ResetRange overrides.
  void SetPlayRange(std::int32_t playStart, std::int32_t fileLength, std::int32_t playEnd);

private:
  void SourceChanged();
  // Stops this component and its private chain, so that no load reads the
  // sources any more.
  void StopPlay();
  void LoadMpeg(const std::string& name);
  void LoadWave(const std::string& name);
  void ResetConverters();
  // What starting and resetting share: play from the position now reached.
  void BeginRange();
  void UndoFadeOutNow();
  std::int64_t BytesOf(std::int64_t ms) const;
  // Pulls up to count bytes through the private chain into the header.
  void PullData(WAVEHDR& header, std::int64_t count, bool& moreBuffers);
  // The header asks for another round: start again from the beginning.
  bool LoopAround(TKoBufferBlock& block);
  bool FadeOutEnded() const;

  bool FEnabled = true;
  bool FDone = false;
  bool FPadded = false;
  std::uint8_t FPadByte = 0;
  std::int64_t FBytesDelivered = 0;
  TKoFadeList FFadeList;
  TKoMpegInfo FMpegInfo;
  std::int32_t FPlayStart = 0;
  std::int32_t FFileLength = 0;
  std::int32_t FPlayEnd = 0;
  std::int64_t FBytesToEnd = 0;
  std::int32_t FFadeIn = 0;
  std::int32_t FFadeOut = 0;
  bool FAutoFadeOut = true;
  std::int32_t FSavedFadeOutStart = 0;
  std::int32_t FSavedFadeOut = 0;
  std::int32_t FVolume = KoAudio::UnityVolume;
  std::int32_t FPanning = 0;
  bool FFadingNow = false;
  bool FFadeOutBeforeEnd = false;
  mutable TCriticalSection FLock;
  std::int32_t FFadeOutStart = 0;
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FOpened{false};
  std::unique_ptr<TKoWaveFile> FWaveFile;
  std::unique_ptr<TKoMPEGFile> FMpegFile;
  std::unique_ptr<TKoADPCMConverter> FADPCMConverter;
  std::unique_ptr<TKoPCMConverter> FPCMConverter;
};

class TKoAudioFile : public TKoCustomAudioFile {
public:
  using TKoCustomAudioFile::TKoCustomAudioFile;
};
