#pragma once
// Read-only access to one regular file: positioned reads, and a cached
// window for walking frame headers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TKoMpegFileReader {
public:
  TKoMpegFileReader() = default;
  ~TKoMpegFileReader();
  TKoMpegFileReader(const TKoMpegFileReader&) = delete;
  TKoMpegFileReader& operator=(const TKoMpegFileReader&) = delete;

  // Opens a regular file (never blocks on a pipe or device); returns a code
  // of KoMPEG32.h.
  std::int32_t Open(const std::string& name);
  void Close();
  bool Active() const { return FHandle >= 0; }
  std::int64_t Size() const { return FSize; }

  // Reads up to count bytes at offset; returns the bytes read (fewer at the
  // end of the file) or -1 on an I/O error.
  std::int64_t ReadAt(std::int64_t offset, void* dest, std::size_t count) const;

  // The bytes [offset, offset + count) through the cache (count at most
  // kWindowSize); nullptr when they are not all inside the file or cannot
  // be read (then Failed() is true).
  const std::uint8_t* Peek(std::int64_t offset, std::int32_t count);
  bool Failed() const { return FFailed; }

  static constexpr std::int32_t kWindowSize = 64 * 1024;

private:
  int FHandle = -1;
  std::int64_t FSize = 0;
  std::vector<std::uint8_t> FWindow;
  std::int64_t FWindowStart = 0;
  bool FFailed = false;
};
