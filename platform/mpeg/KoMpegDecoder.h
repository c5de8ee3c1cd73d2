#pragma once
// One decoder handle: the stream set by file name, its information, the
// position and, while the file is open, the decoder that delivers its PCM.
// Every operation locks the handle, so the GUI thread (file, position) and
// the wave-out thread (reads) can share it. Callbacks run unlocked.

#include "platform/mpeg/KoMPEG32.h"
#include "platform/mpeg/KoMpegFileInfo.h"
#include "platform/mpeg/KoMpegFileReader.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct mpg123_handle_struct;

// Bytes the decoder is given in place of those of the file at Offset.
struct TKoMpegPatch {
  std::int64_t Offset = 0;
  std::vector<std::uint8_t> Bytes;
};

// What the decoder reads: the stream's bytes of the open file, from a frame on.
struct TKoMpegInput {
  const TKoMpegFileReader* File = nullptr;
  std::int64_t Start = 0;
  std::int64_t End = 0;
  std::int64_t Pos = 0; // relative to Start
  bool Failed = false;
  std::vector<TKoMpegPatch> Patches;
};

class TKoMpegDecoder {
public:
  TKoMpegDecoder(TMpegCallback callback, std::intptr_t data);
  ~TKoMpegDecoder();
  TKoMpegDecoder(const TKoMpegDecoder&) = delete;
  TKoMpegDecoder& operator=(const TKoMpegDecoder&) = delete;

  // The decoder behind a handle; nullptr for 0 or a value that is not one.
  static TKoMpegDecoder* FromHandle(TMpegHandle handle);
  TMpegHandle Handle() { return reinterpret_cast<TMpegHandle>(this); }

  std::int32_t SetDecodeCallback(TMpegCallback callback, std::intptr_t data);
  std::int32_t SetFileName(const char* name);
  std::int32_t GetFileName(char* buffer, std::int32_t size);
  std::int32_t SetTrailingHeader(std::int32_t bytes);
  std::int32_t SetExactPosition(bool exact);
  std::int32_t Clear();
  bool Empty();
  std::int32_t GetFileInfo(std::uint8_t* record);
  std::int32_t SetChannelMode(std::uint8_t mode);
  std::uint8_t ChannelMode();
  std::int32_t SetPosition(std::int32_t frame);
  std::int32_t Position();
  std::int32_t OpenFile();
  std::int32_t CloseFile();
  std::int32_t ResetFile();
  // Bytes delivered, 0 at the end, or a negated code.
  std::int32_t ReadDataBytes(void* buffer, std::int32_t count);
  bool Done();

private:
  struct TDecoderDeleter {
    void operator()(mpg123_handle_struct* decoder) const;
  };
  using TDecoderPtr = std::unique_ptr<mpg123_handle_struct, TDecoderDeleter>;

  std::int32_t Analyse(const std::string& name, std::int32_t trailingBytes,
                       std::unique_ptr<TKoMpegStreamInfo>& info);
  void ForgetStream();
  void CloseLocked();
  std::int32_t Seek(std::int32_t frame);
  std::int32_t Restart(std::int32_t frame);
  std::vector<TKoMpegPatch> ReservoirPatches(std::int32_t frame);
  std::int32_t OutputChannels() const;
  bool DecodeFrame(std::vector<std::uint8_t>& into, std::int64_t* frameNumber);
  bool DecodeNext(std::int64_t* frameNumber = nullptr);
  // Makes the next frame pending: one decoded ahead, or else it and the
  // ones after it in a single run. Counts the frames decoded.
  bool NextPending(std::int32_t& decoded);
  std::int32_t FillBuffer(std::uint8_t* out, std::int32_t count, std::int32_t& decoded);
  void Notify(TMpegCallback TKoMpegDecoder::*callback, std::intptr_t TKoMpegDecoder::*data);

  std::uint32_t FMagic;
  std::mutex FLock;
  TMpegCallback FInfoCallback;
  std::intptr_t FInfoData;
  TMpegCallback FDecodeCallback = nullptr;
  std::intptr_t FDecodeData = 0;

  std::string FFileName;
  std::int32_t FTrailingHeader = 0;
  bool FExactPosition = false;
  std::uint8_t FChannelMode = kMpegChannelBoth;
  std::unique_ptr<TKoMpegStreamInfo> FInfo; // nullptr while no stream is set
  std::vector<std::int64_t> FFrameOffsets;  // built at the first seek that needs it
  bool FIndexed = false;
  std::int32_t FPosition = 0; // the frame whose PCM comes next
  bool FDone = false;

  // While open.
  bool FOpen = false;
  TKoMpegFileReader FFile;
  TKoMpegInput FInput;
  TDecoderPtr FDecoder;
  std::int32_t FFirstFrame = 0;       // the frame the decoder started at
  std::vector<std::uint8_t> FPending; // PCM of frame FPosition not yet delivered
  std::size_t FPendingRead = 0;
  // PCM of the frames after FPending, decoded ahead: a run of frames in one
  // go costs far less than the same frames decoded one per read, each after
  // the caller has slept and its caches have gone cold.
  std::deque<std::vector<std::uint8_t>> FAhead;
  bool FEnded = false;
  std::int32_t FError = kMpegOk;
};
