#pragma once
// A file stream whose next write stops after some bytes (as a full disk
// stops it, errno ENOSPC) or whose next flush fails (EDQUOT); the writes
// and flushes after it succeed, as putting the file back needs. For tests
// of writers that must leave a file as it was when writing it fails.

#include "platform/rtl/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace testsupport {

class TFaultyFile : public TFileStream {
public:
  // writeStopsAfter < 0: the writes succeed.
  TFaultyFile(const std::string& fileName, std::int32_t writeStopsAfter, bool flushFails)
      : TFileStream(fileName, fmOpenReadWrite), FWriteStopsAfter(writeStopsAfter), FFlushFails(flushFails) {}

  std::int32_t Write(const void* buffer, std::int32_t count) override {
    if (FWriteStopsAfter < 0) return TFileStream::Write(buffer, count);
    const std::int32_t written = TFileStream::Write(buffer, std::min(count, FWriteStopsAfter));
    FWriteStopsAfter = -1;
    errno = ENOSPC;
    return written;
  }

  void Flush() override {
    if (!FFlushFails) return TFileStream::Flush();
    FFlushFails = false;
    RaiseFileWriteError(FileName(), EDQUOT);
  }

private:
  std::int32_t FWriteStopsAfter;
  bool FFlushFails;
};

} // namespace testsupport
