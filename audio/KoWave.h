#pragma once
// A RIFF WAVE sound and the chain component that plays or records it.
//
// TKoWave is either a file wave, read and written on disk through its RIFF
// file record, or a memory wave whose whole file image lives in a memory
// stream (a wave becomes one when it reads a stream; layouts store the image
// as the binary property "Data"). It plays a range of the data with cut
// ranges left out, as one continuous stream: positions count that stream,
// 0 being the start of the play range.
//
// TKoWaveFile without an Input is a source that delivers the wave's data;
// with an Input it writes what passes into the wave's file.
//
// Threads: properties, opening and closing run on the GUI thread; reading,
// looping and writing on the chain's thread. Nothing here locks; the owner
// keeps the two apart.

#include "audio/KoCutLst.h"
#include "audio/KoDSPObj.h"
#include "audio/KoFade.h"
#include "audio/KoObj.h"
#include "audio/KoObsrv.h"
#include "audio/KoRIFF.h"
#include "audio/KoWavOut.h"
#include "platform/mm/MMSystem.h"
#include "platform/rtl/Exceptions.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TMemoryStream;
class TStream;

TUNEBARN_DECLARE_EXCEPTION(EKoWaveError, Exception);

using TKoProgressEvent =
    std::function<void(TObject* Sender, std::int32_t Done, std::int32_t Total, std::int32_t Step)>;

class TKoWave : public TKoObject {
public:
  static constexpr std::int32_t DefaultIOBufferSize = 32768;
  static constexpr std::int32_t MinIOBufferSize = 8192;

  TKoWave();
  ~TKoWave() override;
  TKoWave(const TKoWave&) = delete;
  TKoWave& operator=(const TKoWave&) = delete;

  // nil clears the wave; another wave is copied (its file is opened again,
  // or its data goes through a stream) with its settings, range and
  // position, sending one change notice at the end.
  void Assign(TPersistent* source) override;

  bool IsMemoryWave() const { return FMemory != nullptr; }
  // No record, or a record without audio data.
  bool IsEmpty() const;

  // The name is expanded to a full path ("RESOURCE://" names stay as they
  // are); "" clears the wave. A memory wave loads the file into memory. A
  // file wave takes the file when it reads as a wave (the same name of the
  // same size changes nothing); with FileMustExist False a missing file only
  // sets the name. Raises EKoWaveError "Invalid wave file..." for a file
  // that is no wave, else "Error reading wave file"; the wave is unchanged.
  const std::string& FileName() const { return FFileName; }
  virtual void SetFileName(const std::string& value);
  // Always True for a memory wave.
  bool FileMustExist() const { return FFileMustExist; }
  void SetFileMustExist(bool value);
  // At least MinIOBufferSize; an open file takes the new size at once.
  std::int32_t IOBufferSize() const { return FIOBufferSize; }
  void SetIOBufferSize(std::int32_t value);
  // The unit of every position, range and size below.
  TKoTimeFormats TimeFormat() const { return FTimeFormat; }
  void SetTimeFormat(TKoTimeFormats value) { FTimeFormat = value; }

  // The play range within the data, bounded by it; a new file plays whole.
  std::int32_t PlayStart() const;
  void SetPlayStart(std::int32_t value);
  std::int32_t PlayEnd() const;
  void SetPlayEnd(std::int32_t value);
  // Where the next read starts, counted from the start of the play range
  // with the cuts left out. Setting it is bounded by the playable length;
  // the very end is allowed.
  std::int32_t Position() const;
  virtual void SetPosition(std::int32_t value);
  // The playable length: the play range without the cuts.
  std::int32_t PlayLength() const;

  // The ranges (in samples of the file) left out of the play range; not
  // owned, and the caller keeps it alive while it is set.
  TKoCutList* CutList() const { return FCutList; }
  virtual void SetCutList(TKoCutList* value);
  // The volume course applied to each read of PCM data, created when first
  // asked for. Its positions count bytes of the played stream.
  TKoFadeList* FadeList();
  bool HasFadeList() const { return FFadeList != nullptr; }
  bool FadesDisabled() const { return FFadesDisabled; }
  void SetFadesDisabled(bool value) { FFadesDisabled = value; }

  // Told of every change of file, range or format; the wave file components
  // watch it.
  TKoObservable* Observable() { return &FObservable; }

  // Views of the format and the record.
  WAVEFORMATEX* PWaveFormat() const { return GetPWaveFormat(); }
  std::int32_t BitLength() const;
  // True for two channels.
  bool Mode() const;
  std::int32_t FormatTag() const;
  std::string FormatString() const;
  // 11025 without a format.
  std::int32_t SampleRate() const;
  std::int64_t FileSize() const;
  // The whole data, in TimeFormat units.
  std::int32_t DataSize() const;

  virtual std::int64_t SamplesToBytes(std::int64_t samples) const;
  virtual std::int64_t BytesToSamples(std::int64_t bytes) const;
  // Between samples and TimeFormat units.
  virtual std::int32_t SamplesToPosition(std::int64_t samples) const;
  virtual std::int64_t PositionToSamples(std::int32_t position) const;

  virtual void LoadFromStream(TStream& stream) { ReadFromStream(stream); }
  virtual void SaveToStream(TStream& stream) { WriteToStream(stream); }
  // Makes this a memory wave holding a copy of the whole stream. Raises
  // "Error reading wave file" when it is no wave; the wave is then unchanged.
  virtual void ReadFromStream(TStream& stream);
  // Writes the file image: a memory wave's data, a file wave's file.
  virtual void WriteToStream(TStream& stream);

  // Opens the data for reading at the start of the play range. Raises
  // "Unable to open wave file" (also without a record) or "Unable to setup
  // file IO buffer".
  virtual void OpenFile();
  // Closes the file; a file being written is finished and then plays whole.
  virtual void CloseFile();
  bool IsOpenForReading() const { return FOpenForReading; }
  // Creates the file with the format and makes it the wave, ready for
  // WriteData. Raises "Can't write to MemoryWave", "Unable to create wave
  // file" or "Unable to setup file IO buffer".
  void CreateFile(const std::string& name, const WAVEFORMATEX* format);
  // Appends to a file made by CreateFile. Raises "Can't write to MemoryWave"
  // for a memory wave and "Can't write to file, disk full ?" when the bytes
  // cannot be written.
  void WriteData(const void* buffer, std::int32_t bytes);

  // Reads the next bytes of the play range, going from segment to segment,
  // and applies the fade list to them. -1 when nothing is open or nothing is
  // left. When the data ends early, up to 4 bytes of silence stand in for it
  // and the range is finished.
  std::int32_t Read(void* buffer, std::int32_t bytes);
  // Bytes left to read in the play range.
  std::int64_t RangeBytesLeft() const { return FRangeBytesLeft; }
  // 128 for 8-bit PCM, else 0.
  std::uint8_t SilenceByte() const;

  // Declared for the users of the wave; nothing here fires it.
  TKoProgressEvent OnProgress;

protected:
  void DefineProperties(TFiler& filer) override;
  void SetUpdating(bool updating) override;
  // Tells the observers, then fires OnChange.
  void DoChange() override;

  // Raw read from the record at its current position: bytes read, 0 at the
  // end, -1 on failure.
  virtual std::int32_t ReadData(void* buffer, std::int32_t bytes);
  // The record's format, nil without a record.
  virtual WAVEFORMATEX* GetPWaveFormat() const;

private:
  // A change notice, held back while an update is under way.
  void Changed();
  // Frees the record (finishing a file being written) and the memory data.
  void ReleaseRecord();
  void Clear();
  // Takes a freshly read record: the range becomes the whole data.
  void TakeRecord(PKoWaveFileInfo record, std::unique_ptr<TMemoryStream> memory, const std::string& name);
  void LoadFileIntoMemory(const std::string& name);
  void LoadImage(TStream& stream, const std::string& name);
  void CopyFrom(TKoWave& other);
  std::int64_t TotalSamples() const;
  void RangeChanged();
  void RebuildSegments();
  std::int64_t PlayableSamples() const;
  // Places the counters and the file at a position of the played stream.
  void SeekSamples(std::int64_t samples);
  bool NextSegment();
  void FinishRange();
  void UpdatePosition();
  void ClearCounters();
  void ApplyFades(void* buffer, std::int32_t bytes);

  std::unique_ptr<TMemoryStream> FMemory;
  PKoWaveFileInfo FRecord = nullptr;
  std::string FFileName;
  bool FFileMustExist = true;
  std::int32_t FIOBufferSize = DefaultIOBufferSize;
  TKoTimeFormats FTimeFormat = tfSample;
  // In samples of the file.
  std::int64_t FPlayStart = 0;
  std::int64_t FPlayEnd = 0;
  // In samples of the played stream.
  std::int64_t FPosition = 0;
  std::int32_t FSegmentIndex = 0;
  std::int64_t FSegmentBytesLeft = 0;
  std::int64_t FRangeBytesLeft = 0;
  bool FOpenForReading = false;
  bool FWriting = false;
  bool FChangePending = false;
  TKoCutList* FCutList = nullptr;
  TKoCutList FSegments;
  std::unique_ptr<TKoFadeList> FFadeList;
  bool FFadesDisabled = false;
  TKoObservable FObservable;
};

// Plays its wave as a source (no Input) or records what passes (with an
// Input) into the wave's file.
class TKoCustomWaveFile : public TKoDSPComponent {
public:
  explicit TKoCustomWaveFile(TComponent* owner);
  ~TKoCustomWaveFile() override;

  TKoWave* Wave() const { return FWave.get(); }
  // Copies value into the owned wave.
  void SetWave(TKoWave* value) { FWave->Assign(value); }
  bool Enabled() const { return FEnabled.load(); }
  void SetEnabled(bool value) { FEnabled.store(value); }
  // False: a sink whose wave already holds data opens that file instead of
  // replacing it (and so records nothing).
  bool OverwriteExisting() const { return FOverwriteExisting; }
  void SetOverwriteExisting(bool value) { FOverwriteExisting = value; }

  TNotifyEvent OnOpen;
  TNotifyEvent OnClose;
  // Around a change of the wave: OnChange, then the wave's format goes
  // down the chain, then OnChanged.
  TNotifyEvent OnChange;
  TNotifyEvent OnChanged;
  // The source wrapped around to the start of the play range.
  TNotifyEvent OnLooping;

  // A source opens its wave and notes its position, where every start
  // places it again; a sink creates the wave's file in its Input's format.
  void Opened() override;
  void Closed() override;
  void Started() override;
  // Also clears the wave's fade list.
  void Stopped() override;
  // A source fills the buffer from its wave (silence while disabled or not
  // opened) and wraps around when the device loops; with an Input the load
  // passes through and is recorded while started.
  void BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) override;
  // Records the buffer while started, then passes it on.
  void BufferReady(WAVEHDR* lpWaveHdr) override;

protected:
  // Whether the disk holding fileName has bytes free.
  virtual bool DiskHasSpace(const std::string& fileName, std::int64_t bytes) const;

private:
  void WaveChanged();
  void OpenForRecording();
  bool Recording() const;
  void FillSilence(WAVEHDR& header);
  void LoadFromWave(WAVEHDR& header, bool& moreBuffers);
  // The range ended in this buffer; false when play should end.
  bool WrapAround(TKoBufferBlock& block);
  // Writes the buffer's bytes when the disk has room; false on failure.
  bool Record(const WAVEHDR& header);

  std::unique_ptr<TKoWave> FWave;
  TKoObserver FObserver;
  std::atomic<bool> FEnabled{true};
  bool FOverwriteExisting = true;
  std::atomic<bool> FOpened{false};
  std::atomic<bool> FStarted{false};
  // The sink made the wave's file when it opened.
  std::atomic<bool> FRecording{false};
  std::int32_t FStartPosition = 0;
};

class TKoWaveFile : public TKoCustomWaveFile {
public:
  using TKoCustomWaveFile::TKoCustomWaveFile;
};
