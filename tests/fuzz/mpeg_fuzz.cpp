// Feeds arbitrary bytes, as a file, through the decoder library: set the
// name, read the information, open, decode to the end, seek, decode again.
// The last input byte picks the channel mode, the seek frame and the request
// size; the others are the file. The sanitizers catch bad memory use; the
// checks catch answers that break what the callers rely on.

#include "platform/mpeg/KoMPEG32.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

// The module's sources are linked in; declare its entry points by their types.
extern "C" {
std::remove_pointer_t<Tmpeg_Init> mpeg_Init;
std::remove_pointer_t<Tmpeg_Done> mpeg_Done;
std::remove_pointer_t<Tmpeg_SetFileName> mpeg_SetFileName;
std::remove_pointer_t<Tmpeg_GetFileInfo> mpeg_GetFileInfo;
std::remove_pointer_t<Tmpeg_SetChannelMode> mpeg_SetChannelMode;
std::remove_pointer_t<Tmpeg_SetPosition> mpeg_SetPosition;
std::remove_pointer_t<Tmpeg_GetPosition> mpeg_GetPosition;
std::remove_pointer_t<Tmpeg_OpenFile> mpeg_OpenFile;
std::remove_pointer_t<Tmpeg_CloseFile> mpeg_CloseFile;
std::remove_pointer_t<Tmpeg_ResetFile> mpeg_ResetFile;
std::remove_pointer_t<Tmpeg_ReadDataBytes> mpeg_ReadDataBytes;
std::remove_pointer_t<Tmpeg_GetDone> mpeg_GetDone;
}

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// One temporary file per process, rewritten for every input and removed at
// exit (the name is never destroyed, so the exit handler can use it).
const std::string& InputFile() {
  static const std::string* const path = [] {
    const char* dir = std::getenv("TMPDIR");
    auto* pattern = new std::string(std::string(dir != nullptr && *dir ? dir : "/tmp") + "/mpeg-fuzz-XXXXXX");
    const int fd = mkstemp(pattern->data());
    Check(fd >= 0);
    close(fd);
    return pattern;
  }();
  static const bool removeAtExit = std::atexit([] { unlink(path->c_str()); }) == 0;
  (void)removeAtExit;
  return *path;
}

void WriteInput(const uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(InputFile().c_str(), "wb");
  Check(f != nullptr);
  Check(size == 0 || std::fwrite(data, 1, size, f) == size);
  std::fclose(f);
}

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Decodes to the end; returns the bytes delivered.
int64_t DecodeToEnd(TMpegHandle h, int32_t request) {
  std::vector<uint8_t> buffer(static_cast<std::size_t>(request));
  int64_t total = 0;
  for (int guard = 0; guard < 1000000; ++guard) {
    const int32_t n = mpeg_ReadDataBytes(h, buffer.data(), request);
    Check(n >= 0 && n <= request);
    if (n == 0) {
      Check(mpeg_GetDone(h) != 0);
      return total;
    }
    if (n < request) Check(mpeg_GetDone(h) != 0);
    total += n;
  }
  Check(false);
  return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const uint8_t options = data[size - 1];
  WriteInput(data, size - 1);

  int32_t code = -1;
  TMpegHandle h = mpeg_Init(&code, nullptr, 0);
  Check(code == kMpegOk && h != 0);
  Check(mpeg_SetChannelMode(h, options & 3) == kMpegOk);
  if (mpeg_SetFileName(h, InputFile().c_str()) == kMpegOk) {
    uint8_t record[kMpegInfoSize];
    Check(mpeg_GetFileInfo(h, record) == kMpegOk);
    const int32_t frames = int32_t(Le32(record + kMpegInfoFrames));
    Check(frames >= 0);
    Check(Le32(record + kMpegInfoSampleRate) == Le32(record + kMpegInfoPlayBackRate));
    Check(record[kMpegInfoVersion] <= 1 && Le32(record + kMpegInfoLayer) - 1 < 3);

    const int32_t request = 1 + ((options >> 2) & 7) * 1531;
    if (mpeg_OpenFile(h) == kMpegOk) {
      DecodeToEnd(h, request);
      const int32_t seekTo = (options >> 5) * 3;
      Check(mpeg_SetPosition(h, seekTo) == kMpegOk);
      Check(mpeg_GetPosition(h) >= 0 && mpeg_GetPosition(h) <= seekTo);
      DecodeToEnd(h, request);
      Check(mpeg_ResetFile(h) == kMpegOk && mpeg_GetPosition(h) == 0);
      DecodeToEnd(h, 4608);
      Check(mpeg_CloseFile(h) == kMpegOk);
    }
  }
  Check(mpeg_Done(&h) == kMpegOk && h == 0);
  return 0;
}
