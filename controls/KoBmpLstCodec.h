#pragma once
// The bitmap-list stream without the bitmaps: the chunked LZ77-family codec
// of compressed records and the reading and writing of the records
// themselves. Integers are 32-bit little-endian; a coded chunk's control
// words and items are written high byte first.
//
// Every damaged input (a wrong magic, a short stream, lengths beyond the
// limits, a match before the start of the output, more than
// MaxDecodedImage bytes for one record) raises EStreamError "Invalid
// BitmapList stream".

#include "platform/rtl/Streams.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace KoBmpLstCodec {

// The input size of every chunk but a record's last.
inline constexpr std::int32_t ChunkSize = 32781;
// A record decoding to more than this is refused.
inline constexpr std::int64_t MaxDecodedImage = std::int64_t{256} << 20;
inline constexpr char PlainMagic[] = "KBML";
inline constexpr char CompressedMagic[] = "KBMC";

// One chunk of 1..ChunkSize bytes: coded (flag 0x40) or, when that is no
// shorter, stored (0x80 and the bytes).
std::vector<std::uint8_t> CompressChunk(std::span<const std::uint8_t> chunk);
// The bytes of one encoded chunk.
std::vector<std::uint8_t> DecompressChunk(std::span<const std::uint8_t> encoded);

// size bytes of source as a compressed record written to dest.
void CompressStream(TStream& source, TStream& dest, std::int64_t size);
// One compressed record of source, decoded onto dest.
void DecompressStream(TStream& source, TStream& dest);

// A whole stream: magic, count and the records' BMP file images.
void WriteBitmapListStream(TStream& dest, const std::vector<std::string>& images, bool compressed);
// Reads the images; on any damage raises and leaves images empty.
void ReadBitmapListStream(TStream& source, std::vector<std::string>& images, bool& compressed);

} // namespace KoBmpLstCodec
