// Feeds arbitrary bytes to the bitmap-list stream reader and, as one
// encoded chunk, to the chunk decoder; then compresses the bytes and checks
// that they come back. Refusals (EStreamError) are fine; anything else the
// sanitizers or the checks catch.

#include "controls/KoBmpLstCodec.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void ReadStream(const std::uint8_t* data, std::size_t size) {
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<std::int32_t>(size));
  stream.SetPosition(0);
  std::vector<std::string> images;
  bool compressed = false;
  try {
    KoBmpLstCodec::ReadBitmapListStream(stream, images, compressed);
  } catch (const EStreamError&) {
    Check(images.empty());
  }
}

void DecodeChunk(const std::uint8_t* data, std::size_t size) {
  try {
    const auto out = KoBmpLstCodec::DecompressChunk({data, size});
    Check(out.size() <= static_cast<std::size_t>(KoBmpLstCodec::ChunkSize));
  } catch (const EStreamError&) {
  }
}

void RoundTrip(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at < size; at += KoBmpLstCodec::ChunkSize) {
    const std::size_t n = std::min<std::size_t>(KoBmpLstCodec::ChunkSize, size - at);
    const std::span<const std::uint8_t> chunk(data + at, n);
    const auto encoded = KoBmpLstCodec::CompressChunk(chunk);
    Check(encoded.size() <= n + 1);
    const auto decoded = KoBmpLstCodec::DecompressChunk(encoded);
    Check(std::equal(decoded.begin(), decoded.end(), chunk.begin(), chunk.end()));
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadStream(data, size);
  DecodeChunk(data, size);
  RoundTrip(data, size);
  return 0;
}
