#pragma once
// MPEG audio through the decoder module libKoMPEG32.so, loaded at run time
// from the program's folder: probes that tell whether a file is MPEG audio
// and read its information, the stream object that owns one decoder handle,
// and the chain source that delivers the decoded PCM.
//
// Threads: the stream's file, position and channel mode change on the GUI
// thread while the chain is stopped; the buffer thread reads from it (the
// module locks each handle).

#include "audio/KoDSPObj.h"
#include "audio/KoMPType.h"
#include "audio/KoObj.h"
#include "platform/mm/MMSystem.h"
#include "platform/rtl/Exceptions.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

TUNEBARN_DECLARE_EXCEPTION(EKoMpegError, Exception);

// The module's file name.
inline constexpr const char* KoMpegLibraryName = "libKoMPEG32.so";

// Loads the module once and looks up every entry point; a module that lacks
// one, or whose version is below 16, is not used. Each of the two failure
// messages is shown in a message box once per run (a folder scan probes
// every file); later attempts try again and only log to stderr.
bool LoadMpegLibrary();
// Where LoadMpegLibrary looks for the module; "" (the default) is the
// program's folder. A module already loaded stays loaded.
void SetMpegLibraryFolder(const std::string& folder);

// What one look at a file tells: not MPEG audio, MPEG audio whose
// information cannot be read, or MPEG audio with its information.
enum TMpegFileKind : std::uint8_t { mfNotMpeg, mfMpegNoInfo, mfMpegInfo };

// Whether the file holds MPEG audio and, when it does, its information (info
// is untouched unless the answer is mfMpegInfo). A file is MPEG audio when the
// module finds a stream in it; a RIFF WAVE file only with format tag 0x50 or
// 0x55 (such a file whose data holds no stream is mfMpegNoInfo). Not MPEG
// without the module, for an empty name and for a missing file. The module
// reads the file once; only a file it refuses is looked at again, for its
// WAVE format tag. A folder scan makes one call per file.
TMpegFileKind ExamineMpegFile(const std::string& fileName, TKoMpegInfo& info);
// ExamineMpegFile's answer is not mfNotMpeg.
bool IsMpegFile(const std::string& fileName);
// ExamineMpegFile's answer is mfMpegInfo.
bool ReadMpegFileInfo(const std::string& fileName, TKoMpegInfo& info);

// One decoder handle and its stream. OnChange fires when the stream's
// information (and so the PCM format) changes.
class TKoMpeg : public TKoObject {
public:
  // Raises EKoMpegError when the module cannot be loaded or gives no handle.
  explicit TKoMpeg(bool forDesign = false);
  ~TKoMpeg() override;
  TKoMpeg(const TKoMpeg&) = delete;
  TKoMpeg& operator=(const TKoMpeg&) = delete;

  // Copies another stream's trailing header, file, channel mode and
  // position; nil leaves this one cleared.
  void Assign(TPersistent* source) override;
  // Reads the information and the PCM format again and fires OnChange;
  // nothing while no stream is set. The module calls it once a new stream
  // (or trailing header) has been analysed.
  virtual void UpdateInfo();

  // Setting closes the file first; "" forgets the stream.
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value);
  std::int32_t TrailingHeader() const { return FTrailingHeader; }
  void SetTrailingHeader(std::int32_t value);
  bool Exactposition() const { return FExactPosition; }
  void SetExactposition(bool value);
  TChannelMode ChannelMode() const;
  // Raises EKoMpegError (message 60) while the file is open.
  void SetChannelMode(TChannelMode value);

  // The stream's information; the views read 0 (Version v1) while empty.
  const TKoMpegInfo& Info() const { return FInfo; }
  TMpegVersion Version() const;
  std::int32_t Layer() const;
  TSampleMode Mode() const;
  std::int32_t BitRate() const;
  std::int32_t SampleRate() const;
  std::int32_t PlayBackRate() const;
  std::int32_t Frames() const;
  std::int32_t Time() const;
  // PCM bytes of one frame, a multiple of 4; 0 while empty.
  std::int32_t FrameBytes() const;
  // 16-bit PCM at PlayBackRate, mono unless a stereo stream is decoded with
  // cmBoth; nil while empty.
  const WAVEFORMATEX* PCMFormat() const;

  void OpenFile();
  void CloseFile();
  bool IsFileOpen() const { return FFileOpen.load(); }
  // Back to frame 0 while open.
  void ResetFile();
  // Decodes up to count bytes while open (0 otherwise, and at the end).
  std::int32_t ReadData(void* buffer, std::int32_t count);
  bool IsEmpty() const;
  bool IsDone() const;
  // The frame whose PCM comes next.
  std::int32_t Position() const;
  // An open stream is placed two frames early and decodes up to frame.
  void SetPosition(std::int32_t frame);
  // Closes the file and forgets the stream.
  void Clear();

private:
  static void InfoCallback(std::intptr_t handle, std::intptr_t data);
  void BuildPCMFormat();

  std::intptr_t FHandle = 0;
  std::int32_t FTrailingHeader = 0;
  bool FExactPosition = false;
  TKoMpegInfo FInfo;
  WAVEFORMATEX FPCMFormat;
  std::atomic<bool> FFileOpen{false};
  // Our own copy: the module hands names back through a fixed buffer.
  std::string FFileName;
};

// The chain source that plays an MPEG file. It has no Input.
class TKoMPEGFile : public TKoDSPComponent {
public:
  explicit TKoMPEGFile(TComponent* owner);
  ~TKoMPEGFile() override;

  // Another TKoMPEGFile's stream is copied; nil clears the stream.
  void Assign(TPersistent* source) override;

  TKoMpeg* Mpeg() const { return FMpeg.get(); }

  bool Enabled() const { return FEnabled.load(); }
  void SetEnabled(bool value) { FEnabled.store(value); }
  const std::string& FileName() const { return FMpeg->FileName(); }
  void SetFileName(const std::string& value) { FMpeg->SetFileName(value); }
  std::int32_t TrailingHeader() const { return FMpeg->TrailingHeader(); }
  void SetTrailingHeader(std::int32_t value) { FMpeg->SetTrailingHeader(value); }
  TChannelMode ChannelMode() const { return FMpeg->ChannelMode(); }
  void SetChannelMode(TChannelMode value) { FMpeg->SetChannelMode(value); }
  bool Exactposition() const { return FMpeg->Exactposition(); }
  void SetExactposition(bool value) { FMpeg->SetExactposition(value); }

  // Views of the stream; their setters do nothing (so layouts holding them
  // still read).
  TMpegVersion Version() const { return FMpeg->Version(); }
  void SetVersion(TMpegVersion) {}
  std::int32_t Layer() const { return FMpeg->Layer(); }
  void SetLayer(std::int32_t) {}
  TSampleMode Mode() const { return FMpeg->Mode(); }
  void SetMode(TSampleMode) {}
  std::int32_t BitRate() const { return FMpeg->BitRate(); }
  void SetBitRate(std::int32_t) {}
  std::int32_t SampleRate() const { return FMpeg->SampleRate(); }
  void SetSampleRate(std::int32_t) {}
  std::int32_t PlayBackRate() const { return FMpeg->PlayBackRate(); }
  void SetPlayBackRate(std::int32_t) {}
  std::int32_t Frames() const { return FMpeg->Frames(); }
  void SetFrames(std::int32_t) {}
  std::int32_t Time() const { return FMpeg->Time(); }
  void SetTime(std::int32_t) {}

  TNotifyEvent OnChange;

  // Opening opens the stream and notes its position; starting places the
  // stream there again, so every start plays from that frame.
  void Opened() override;
  void Closed() override;
  void Started() override;
  void Stopped() override;
  // Fills the buffer with decoded PCM and wraps around when the device
  // loops; a disabled or unstarted source delivers silence and never ends.
  void BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) override;

private:
  void StreamChanged();
  // The stream has ended inside this buffer; false when play should end.
  bool WrapAround(TKoBufferBlock& block);

  std::unique_ptr<TKoMpeg> FMpeg;
  std::int32_t FStartFrame = 0;
  std::atomic<bool> FEnabled{true};
  std::atomic<bool> FOpened{false};
  std::atomic<bool> FStarted{false};
};
