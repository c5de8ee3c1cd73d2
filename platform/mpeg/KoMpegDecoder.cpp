#include "platform/mpeg/KoMpegDecoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t kMagic = 0x4B6F4D50;
constexpr std::uint32_t kFreed = 0;

// The decoder's synthesis keeps a 16-slot history whose slot advances with
// every 32 samples, and its rounding depends on the slot; the slot repeats
// every 4 frames of MPEG-1 and every 8 of MPEG-2/2.5 layer 3. A decoding that
// starts at a multiple of this many frames, and passes every frame through
// the synthesis (see ReservoirPatches), gives the same samples after its
// pre-roll as one that started at frame 0.
constexpr std::int32_t kStatePeriod = 16;

// A stream the decoder keeps failing on is treated as ending there.
constexpr int kMaxDecodeErrors = 16;

// Frames decoded ahead of the one a read needs: about 0.4 s of a 44.1 kHz
// stream, so a player reading a buffer at a time decodes once in 16 frames.
constexpr std::int32_t kAheadFrames = 15;

mpg123_ssize_t InputRead(void* handle, void* buffer, size_t count) {
  auto* input = static_cast<TKoMpegInput*>(handle);
  const std::int64_t left = std::max<std::int64_t>(0, input->End - input->Start - input->Pos);
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(count)));
  const std::int64_t at = input->Start + input->Pos;
  const std::int64_t got = n == 0 ? 0 : input->File->ReadAt(at, buffer, n);
  if (got < 0) {
    input->Failed = true;
    errno = EIO;
    return -1;
  }
  for (const TKoMpegPatch& patch : input->Patches) {
    const std::int64_t from = std::max(at, patch.Offset);
    const std::int64_t to = std::min(at + got, patch.Offset + static_cast<std::int64_t>(patch.Bytes.size()));
    if (from < to)
      std::memcpy(static_cast<std::uint8_t*>(buffer) + (from - at), patch.Bytes.data() + (from - patch.Offset),
                  static_cast<std::size_t>(to - from));
  }
  input->Pos += got;
  return static_cast<mpg123_ssize_t>(got);
}

off_t InputSeek(void* handle, off_t offset, int whence) {
  auto* input = static_cast<TKoMpegInput*>(handle);
  std::int64_t base;
  switch (whence) {
  case SEEK_SET: base = 0; break;
  case SEEK_CUR: base = input->Pos; break;
  case SEEK_END: base = input->End - input->Start; break;
  default: errno = EINVAL; return -1;
  }
  const std::int64_t pos = base + offset;
  if (pos < 0) {
    errno = EINVAL;
    return -1;
  }
  input->Pos = pos;
  return static_cast<off_t>(pos);
}

// libmpg123 asks for one initialisation per process; the handles need no more.
bool InitLibrary() {
  static const bool ok = mpg123_init() == MPG123_OK;
  return ok;
}

long ChannelFlags(const TKoMpegStreamInfo& info, std::uint8_t channelMode, std::int32_t channels) {
  if (channels == 2) return MPG123_FORCE_STEREO;
  // A mono stream stays mono even when some frame of it is not.
  if (info.Header.Mode == kMpegModeSingleChannel) return MPG123_MONO_MIX;
  switch (channelMode) {
  case kMpegChannelLeft: return MPG123_MONO_LEFT;
  case kMpegChannelRight: return MPG123_MONO_RIGHT;
  default: return MPG123_MONO_MIX;
  }
}

bool OfThisStream(mpg123_handle* decoder, const KoMpegFrame::TKoMpegFrameHeader& header) {
  mpg123_frameinfo2 frame{};
  return mpg123_info2(decoder, &frame) == MPG123_OK && frame.layer == header.Layer &&
         frame.rate == header.SampleRate;
}

template <class TWork> std::int32_t Guarded(TWork&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return kMpegErrOutOfMemory;
  }
}

} // namespace

void TKoMpegDecoder::TDecoderDeleter::operator()(mpg123_handle_struct* decoder) const {
  mpg123_delete(decoder);
}

TKoMpegDecoder::TKoMpegDecoder(TMpegCallback callback, std::intptr_t data)
    : FMagic(kMagic), FInfoCallback(callback), FInfoData(data) {}

TKoMpegDecoder::~TKoMpegDecoder() {
  CloseLocked();
  FMagic = kFreed;
}

TKoMpegDecoder* TKoMpegDecoder::FromHandle(TMpegHandle handle) {
  auto* decoder = reinterpret_cast<TKoMpegDecoder*>(handle);
  return decoder != nullptr && decoder->FMagic == kMagic ? decoder : nullptr;
}

void TKoMpegDecoder::Notify(TMpegCallback TKoMpegDecoder::*callback, std::intptr_t TKoMpegDecoder::*data) {
  TMpegCallback proc;
  std::intptr_t value;
  {
    std::lock_guard<std::mutex> lock(FLock);
    proc = this->*callback;
    value = this->*data;
  }
  // Unlocked, so that the callback may use the handle; what it throws is
  // the caller's to handle.
  if (proc != nullptr) proc(Handle(), value);
}

std::int32_t TKoMpegDecoder::SetDecodeCallback(TMpegCallback callback, std::intptr_t data) {
  std::lock_guard<std::mutex> lock(FLock);
  FDecodeCallback = callback;
  FDecodeData = data;
  return kMpegOk;
}

std::int32_t TKoMpegDecoder::Analyse(const std::string& name, std::int32_t trailingBytes,
                                     std::unique_ptr<TKoMpegStreamInfo>& info) {
  TKoMpegFileReader reader;
  std::int32_t code = reader.Open(name);
  if (code != kMpegOk) return code;
  auto result = std::make_unique<TKoMpegStreamInfo>();
  code = AnalyseMpegFile(reader, trailingBytes, *result);
  if (code == kMpegOk) info = std::move(result);
  return code;
}

void TKoMpegDecoder::ForgetStream() {
  CloseLocked();
  FInfo.reset();
  FFileName.clear();
  FFrameOffsets.clear();
  FIndexed = false;
  FPosition = 0;
  FDone = false;
}

std::int32_t TKoMpegDecoder::SetFileName(const char* name) {
  std::int32_t code;
  {
    std::lock_guard<std::mutex> lock(FLock);
    code = Guarded([&]() -> std::int32_t {
      ForgetStream();
      if (name == nullptr || *name == 0) return kMpegOk;
      const std::int32_t result = Analyse(name, FTrailingHeader, FInfo);
      if (result == kMpegOk) FFileName = name;
      return result;
    });
    if (code != kMpegOk || FInfo == nullptr) return code;
  }
  Notify(&TKoMpegDecoder::FInfoCallback, &TKoMpegDecoder::FInfoData);
  return code;
}

std::int32_t TKoMpegDecoder::GetFileName(char* buffer, std::int32_t size) {
  if (buffer == nullptr || size < 1) return kMpegErrInvalidParameter;
  std::lock_guard<std::mutex> lock(FLock);
  std::size_t n = std::min(FFileName.size(), static_cast<std::size_t>(size - 1));
  // Never cut a UTF-8 sequence in two.
  if (n < FFileName.size())
    while (n > 0 && (static_cast<unsigned char>(FFileName[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, FFileName.data(), n);
  buffer[n] = 0;
  return kMpegOk;
}

std::int32_t TKoMpegDecoder::SetTrailingHeader(std::int32_t bytes) {
  if (bytes < 0) return kMpegErrInvalidParameter;
  std::int32_t code;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (bytes == FTrailingHeader) return kMpegOk;
    if (FInfo == nullptr) {
      FTrailingHeader = bytes;
      return kMpegOk;
    }
    // The stream keeps its old measure when the new one fails; an open file
    // reads to the new end after its next seek.
    code = Guarded([&]() -> std::int32_t {
      std::unique_ptr<TKoMpegStreamInfo> info;
      const std::int32_t result = Analyse(FFileName, bytes, info);
      if (result != kMpegOk) return result;
      FInfo = std::move(info);
      FTrailingHeader = bytes;
      FFrameOffsets.clear();
      FIndexed = false;
      return kMpegOk;
    });
    if (code != kMpegOk) return code;
  }
  Notify(&TKoMpegDecoder::FInfoCallback, &TKoMpegDecoder::FInfoData);
  return code;
}

std::int32_t TKoMpegDecoder::SetExactPosition(bool exact) {
  std::lock_guard<std::mutex> lock(FLock);
  FExactPosition = exact;
  return kMpegOk;
}

std::int32_t TKoMpegDecoder::Clear() {
  std::lock_guard<std::mutex> lock(FLock);
  ForgetStream();
  return kMpegOk;
}

bool TKoMpegDecoder::Empty() {
  std::lock_guard<std::mutex> lock(FLock);
  return FInfo == nullptr;
}

std::int32_t TKoMpegDecoder::GetFileInfo(std::uint8_t* record) {
  if (record == nullptr) return kMpegErrInvalidParameter;
  std::lock_guard<std::mutex> lock(FLock);
  WriteMpegInfoRecord(FInfo.get(), record);
  return FInfo != nullptr ? kMpegOk : kMpegErrNoStream;
}

std::int32_t TKoMpegDecoder::SetChannelMode(std::uint8_t mode) {
  if (mode > kMpegChannelDownMix) return kMpegErrInvalidParameter;
  std::lock_guard<std::mutex> lock(FLock);
  // The output format is fixed while the file is open.
  if (FOpen && mode != FChannelMode) return kMpegErrFileOpen;
  FChannelMode = mode;
  return kMpegOk;
}

std::uint8_t TKoMpegDecoder::ChannelMode() {
  std::lock_guard<std::mutex> lock(FLock);
  return FChannelMode;
}

std::int32_t TKoMpegDecoder::SetPosition(std::int32_t frame) {
  if (frame < 0) return kMpegErrInvalidParameter;
  std::lock_guard<std::mutex> lock(FLock);
  if (FInfo == nullptr) return kMpegErrNoStream;
  FDone = false;
  if (!FOpen) {
    FPosition = frame;
    return kMpegOk;
  }
  return Guarded([&]() -> std::int32_t { return Seek(frame); });
}

std::int32_t TKoMpegDecoder::Position() {
  std::lock_guard<std::mutex> lock(FLock);
  return FPosition;
}

std::int32_t TKoMpegDecoder::OpenFile() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FInfo == nullptr) return kMpegErrNoStream;
  if (FOpen) return kMpegOk;
  const std::int32_t code = Guarded([&]() -> std::int32_t {
    const std::int32_t result = FFile.Open(FFileName);
    if (result != kMpegOk) return result;
    FOpen = true;
    FDone = false;
    return Seek(FPosition);
  });
  if (code != kMpegOk) CloseLocked();
  return code;
}

void TKoMpegDecoder::CloseLocked() {
  FDecoder.reset();
  FFile.Close();
  FOpen = false;
  std::vector<std::uint8_t>().swap(FPending);
  FPendingRead = 0;
  std::deque<std::vector<std::uint8_t>>().swap(FAhead);
  FEnded = false;
  FError = kMpegOk;
}

std::int32_t TKoMpegDecoder::CloseFile() {
  std::lock_guard<std::mutex> lock(FLock);
  CloseLocked();
  return kMpegOk;
}

std::int32_t TKoMpegDecoder::ResetFile() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FInfo == nullptr) return kMpegErrNoStream;
  FDone = false;
  FPosition = 0;
  return FOpen ? Guarded([&]() -> std::int32_t { return Seek(0); }) : kMpegOk;
}

bool TKoMpegDecoder::Done() {
  std::lock_guard<std::mutex> lock(FLock);
  return FDone;
}

std::int32_t TKoMpegDecoder::OutputChannels() const {
  return FInfo->Header.Mode == kMpegModeSingleChannel || FChannelMode != kMpegChannelBoth ? 1 : 2;
}

// A fresh decoder that starts at the given frame, so that no state of an
// earlier position is carried over.
std::int32_t TKoMpegDecoder::Restart(std::int32_t frame) {
  FDecoder.reset();
  FPending.clear();
  FPendingRead = 0;
  FAhead.clear();
  FEnded = false;
  FError = kMpegOk;
  FFirstFrame = frame;
  FInput = TKoMpegInput();
  FInput.File = &FFile;
  FInput.Start = frame == 0 ? FInfo->StreamStart : FFrameOffsets[static_cast<std::size_t>(frame)];
  FInput.End = FInfo->StreamEnd;
  if (frame > 0) FInput.Patches = ReservoirPatches(frame);

  if (!InitLibrary()) return kMpegErrDecoder;
  int error = MPG123_OK;
  TDecoderPtr decoder(mpg123_new(nullptr, &error));
  if (decoder == nullptr) return error == MPG123_OUT_OF_MEM ? kMpegErrOutOfMemory : kMpegErrDecoder;
  mpg123_handle* mh = decoder.get();
  const std::int32_t channels = OutputChannels();
  // Every frame gives its full sample count (no gapless trimming), in one
  // output format for the whole stream; junk anywhere is skipped.
  const bool ok = mpg123_param(mh, MPG123_ADD_FLAGS,
                               MPG123_QUIET | ChannelFlags(*FInfo, FChannelMode, channels), 0) == MPG123_OK &&
                  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0) == MPG123_OK &&
                  mpg123_param(mh, MPG123_RESYNC_LIMIT, -1, 0) == MPG123_OK &&
                  mpg123_format_none(mh) == MPG123_OK &&
                  mpg123_format(mh, FInfo->Header.SampleRate, channels, MPG123_ENC_SIGNED_16) == MPG123_OK &&
                  mpg123_replace_reader_handle(mh, InputRead, InputSeek, nullptr) == MPG123_OK &&
                  mpg123_open_handle(mh, &FInput) == MPG123_OK;
  if (!ok) return FInput.Failed ? kMpegErrRead : kMpegErrDecoder;
  FDecoder = std::move(decoder);
  return kMpegOk;
}

// A decoder started at a frame holds none of the bit reservoir that its first
// frames take main data from. It would drop such a frame without passing it
// through the synthesis, whose history slot would then stay out of step with
// a decoding from the start for the rest of the stream (a few samples off by
// one). So those frames are given to it as silent frames that take only the
// reservoir it holds: they cost nothing, as they lie in the pre-roll.
std::vector<TKoMpegPatch> TKoMpegDecoder::ReservoirPatches(std::int32_t frame) {
  std::vector<TKoMpegPatch> patches;
  if (FInfo->Header.Layer != 3) return patches;
  std::int32_t held = 0; // reservoir bytes the decoder holds before each frame
  const std::int32_t limit = KoMpegFrame::PrerollFrames(FInfo->Header);
  for (std::size_t k = static_cast<std::size_t>(frame);
       k < FFrameOffsets.size() && k < static_cast<std::size_t>(frame + limit); ++k) {
    std::uint8_t bytes[KoMpegFrame::kMaxSideInfoEnd];
    KoMpegFrame::TKoMpegFrameHeader header;
    if (FFile.ReadAt(FFrameOffsets[k], bytes, KoMpegFrame::kHeaderSize) != KoMpegFrame::kHeaderSize ||
        !KoMpegFrame::DecodeHeader(bytes, header))
      break;
    const std::int32_t end = KoMpegFrame::SideInfoEnd(header);
    if (FFile.ReadAt(FFrameOffsets[k], bytes, static_cast<std::size_t>(end)) != end) break;
    const std::int32_t begin = KoMpegFrame::MainDataBegin(bytes, header);
    // From the first frame that finds its data on, the reservoir is whole.
    if (begin <= held) break;
    KoMpegFrame::MakeSilentFrame(bytes, header, held);
    patches.push_back({FFrameOffsets[k], std::vector<std::uint8_t>(bytes, bytes + end)});
    // The decoder keeps the bytes it stepped back over and this frame's own.
    held += KoMpegFrame::MainDataSize(header);
  }
  return patches;
}

// Positions the open stream so that frame comes next. The decoder starts a
// few frames earlier, at a frame where its state matches that of a decoding
// from the start, and the frames before the target are decoded and dropped.
std::int32_t TKoMpegDecoder::Seek(std::int32_t frame) {
  FPosition = frame;
  std::int32_t first = 0;
  if (frame > 0 && !FIndexed) {
    const std::int32_t code = IndexMpegFrames(FFile, *FInfo, FFrameOffsets);
    if (code != kMpegOk) {
      // No decoding from a stale place: reads report the failure.
      FDecoder.reset();
      FError = code;
      return code;
    }
    FIndexed = true;
  }
  if (frame > 0) {
    const auto frames = static_cast<std::int32_t>(FFrameOffsets.size());
    FPosition = std::min(frame, frames);
    const std::int32_t preroll = KoMpegFrame::PrerollFrames(FInfo->Header);
    first = std::max(0, FPosition - preroll) / kStatePeriod * kStatePeriod;
    if (first >= frames) first = 0;
  }
  const std::int32_t code = Restart(first);
  if (code != kMpegOk) {
    FError = code;
    return code;
  }
  // The frame that reaches the target stays pending.
  std::int64_t number = 0;
  bool decoded = DecodeNext(&number);
  while (decoded && FFirstFrame + number < FPosition) decoded = DecodeNext(&number);
  if (FError != kMpegOk) return FError;
  FDone = FEnded;
  return kMpegOk;
}

// Decodes the next frame into FPending; false at the end of the stream or
// on a read error (FError). Frames decoded ahead are not looked at.
bool TKoMpegDecoder::DecodeNext(std::int64_t* frameNumber) {
  FPending.clear();
  FPendingRead = 0;
  return DecodeFrame(FPending, frameNumber);
}

bool TKoMpegDecoder::NextPending(std::int32_t& decoded) {
  FPendingRead = 0;
  if (!FAhead.empty()) {
    FPending.swap(FAhead.front());
    FAhead.pop_front();
    return true;
  }
  if (!DecodeNext()) return false;
  ++decoded;
  for (std::int32_t i = 0; i < kAheadFrames; ++i) {
    std::vector<std::uint8_t> frame;
    if (!DecodeFrame(frame, nullptr)) break;
    FAhead.push_back(std::move(frame));
    ++decoded;
  }
  return true;
}

// Decodes the next frame into into (replacing what it held).
bool TKoMpegDecoder::DecodeFrame(std::vector<std::uint8_t>& into, std::int64_t* frameNumber) {
  if (FEnded || FError != kMpegOk || FDecoder == nullptr) return false;
  int errors = 0;
  for (;;) {
    off_t number = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int result = mpg123_decode_frame(FDecoder.get(), &number, &audio, &bytes);
    if (result == MPG123_OK && bytes > 0) {
      // A frame of another stream (usually a false sync in damaged data)
      // would come out resampled to a different length: it is skipped, as
      // the frame count skips it.
      if (!OfThisStream(FDecoder.get(), FInfo->Header)) continue;
      into.assign(audio, audio + bytes);
      if (frameNumber != nullptr) *frameNumber = number;
      return true;
    }
    if (result == MPG123_OK || result == MPG123_NEW_FORMAT) continue;
    if (result == MPG123_DONE || result == MPG123_NEED_MORE) break;
    if (FInput.Failed) {
      FError = kMpegErrRead;
      return false;
    }
    if (++errors > kMaxDecodeErrors) break;
  }
  FEnded = true;
  return false;
}

std::int32_t TKoMpegDecoder::FillBuffer(std::uint8_t* out, std::int32_t count, std::int32_t& decoded) {
  std::int32_t delivered = 0;
  while (delivered < count) {
    if (FPendingRead == FPending.size() && !NextPending(decoded)) break;
    const std::size_t n =
        std::min(FPending.size() - FPendingRead, static_cast<std::size_t>(count - delivered));
    std::memcpy(out + delivered, FPending.data() + FPendingRead, n);
    FPendingRead += n;
    delivered += static_cast<std::int32_t>(n);
    if (FPendingRead == FPending.size()) {
      ++FPosition;
      FPending.clear();
      FPendingRead = 0;
    }
  }
  // Decode one frame ahead, so that the read that delivers the last PCM is
  // the one that reports the end.
  if (FPending.empty()) NextPending(decoded);
  if (FEnded && FPending.empty()) FDone = true;
  return delivered;
}

std::int32_t TKoMpegDecoder::ReadDataBytes(void* buffer, std::int32_t count) {
  if (buffer == nullptr || count <= 0) return -kMpegErrInvalidParameter;
  std::int32_t result;
  std::int32_t decoded = 0;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FOpen) return -kMpegErrNotOpen;
    try {
      result = FillBuffer(static_cast<std::uint8_t*>(buffer), count, decoded);
      if (result == 0 && FError != kMpegOk) result = -FError;
    } catch (const std::bad_alloc&) {
      result = -kMpegErrOutOfMemory;
    }
  }
  if (decoded > 0) Notify(&TKoMpegDecoder::FDecodeCallback, &TKoMpegDecoder::FDecodeData);
  return result;
}
