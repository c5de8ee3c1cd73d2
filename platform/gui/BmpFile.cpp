/*
 * Reads and writes BMP data for TDib. ReadBmp walks the file header, info header, colour table and
 * pixel rows through TByteReader, which checks each length against the bytes left, so a short or
 * inflated file throws EInvalidGraphic instead of reading past its end. Paletted, 24-bit and plain
 * 32-bit rows are copied straight into the DIB. 16-bit and bit-field pixels are decoded through
 * per-channel masks, 16-bit ones into a 24-bit DIB. WriteBmp always writes an uncompressed 40-byte
 * header with rows bottom-up.
 */
#include "platform/gui/BmpFile.h"

#include "platform/gui/Graphics.h"
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <vector>

namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::int64_t FileHeaderSize = 14;
constexpr std::int64_t CoreHeaderSize = 12;
constexpr std::int64_t InfoHeaderSize = 40;
constexpr std::int64_t MaxHeaderSize = 124;

[[noreturn]] void Invalid() { throw EInvalidGraphic("Bitmap image is not valid"); }

// BMP fields are little-endian: bytes 0x34 0x12 read as 0x1234.
std::uint16_t LE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t LE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFFu);
  Put16(out, v >> 16);
}

// Reads from the stream, never past the bytes it holds.
class TByteReader {
public:
  explicit TByteReader(TStream& stream)
      : FStream(stream), FStart(stream.Position()), FEnd(std::max(stream.Size(), FStart)) {}

  std::int64_t Consumed() { return FStream.Position() - FStart; }
  std::int64_t Remaining() { return FEnd - FStream.Position(); }
  void Read(void* buffer, std::int64_t count) {
    if (count < 0 || count > Remaining()) Invalid();
    FStream.ReadBuffer(buffer, static_cast<std::int32_t>(count));
  }
  std::vector<std::uint8_t> Bytes(std::int64_t count) {
    if (count < 0 || count > Remaining()) Invalid();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    Read(bytes.data(), count);
    return bytes;
  }
  void Skip(std::int64_t count) {
    if (count < 0 || count > Remaining()) Invalid();
    FStream.Seek(count, soCurrent);
  }

private:
  TStream& FStream;
  std::int64_t FStart;
  std::int64_t FEnd;
};

// One colour channel of a bit-field pixel, scaled to 8 bits.
class TChannel {
public:
  explicit TChannel(std::uint32_t mask) : FMask(mask) {
    if (!mask) return;
    // Example: mask 0x03E0 gives shift 5 and 5 bits.
    FShift = std::countr_zero(mask);
    FBits = std::popcount(mask);
    // The mask must be one run of bits.
    if ((std::uint64_t{mask} >> FShift) != (std::uint64_t{1} << FBits) - 1) Invalid();
  }
  std::uint8_t Get(std::uint32_t pixel) const {
    if (!FMask) return 0;
    const std::uint32_t v = (pixel & FMask) >> FShift;
    // Eight or more bits keep the top eight: a 10-bit 1023 becomes 255.
    if (FBits >= 8) return static_cast<std::uint8_t>(v >> (FBits - 8));
    // Fewer bits scale to the full range: a 5-bit 31 becomes 255 and 16 becomes 131.
    return static_cast<std::uint8_t>(v * 255u / ((1u << FBits) - 1u));
  }

private:
  std::uint32_t FMask;
  int FShift = 0;
  int FBits = 0;
};

struct TBmpHeader {
  std::int64_t Width = 0;
  std::int64_t Height = 0; // negative: top-down
  std::int32_t BitCount = 0;
  std::uint32_t Compression = BI_RGB;
  std::uint32_t ColorsUsed = 0;
  // Bytes per colour-table entry: 4, or 3 after the 12-byte core header.
  std::int64_t PaletteEntrySize = 4;
  std::array<std::uint32_t, 3> Masks{}; // red, green, blue
};

TBmpHeader ReadInfoHeader(TByteReader& reader) {
  std::array<std::uint8_t, 4> sizeBytes;
  reader.Read(sizeBytes.data(), 4);
  const std::int64_t size = LE32(sizeBytes.data());
  // Accepts the 12-byte core header or any size from 40 to 124 bytes.
  if (size != CoreHeaderSize && (size < InfoHeaderSize || size > MaxHeaderSize)) Invalid();
  // h holds the header after its size field, so offsets below are 4 less than in the file.
  const std::vector<std::uint8_t> h = reader.Bytes(size - 4);
  TBmpHeader header;
  std::uint16_t planes;
  if (size == CoreHeaderSize) {
    header.Width = LE16(&h[0]);
    header.Height = LE16(&h[2]);
    planes = LE16(&h[4]);
    header.BitCount = LE16(&h[6]);
    header.PaletteEntrySize = 3;
  } else {
    // Cast through int32 so a negative height, meaning top-down rows, keeps its sign; core-header
    // sizes are unsigned and never negative.
    header.Width = static_cast<std::int32_t>(LE32(&h[0]));
    header.Height = static_cast<std::int32_t>(LE32(&h[4]));
    planes = LE16(&h[8]);
    header.BitCount = LE16(&h[10]);
    header.Compression = LE32(&h[12]);
    header.ColorsUsed = LE32(&h[28]);
    // Later headers carry the bit-field masks themselves.
    if (size >= InfoHeaderSize + 12)
      for (std::size_t i = 0; i < 3; ++i) header.Masks[i] = LE32(&h[36 + 4 * i]);
  }
  // Zero height or a non-positive width is rejected; only the height may be negative.
  if (planes != 1 || header.Width <= 0 || header.Height == 0) Invalid();
  if (header.Compression == BI_RLE8 || header.Compression == BI_RLE4)
    throw EInvalidGraphic("RLE compressed bitmaps are not supported");
  switch (header.BitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
      if (header.Compression != BI_RGB) Invalid();
      break;
    case 16:
    case 32:
      if (header.Compression != BI_RGB && header.Compression != BI_BITFIELDS) Invalid();
      break;
    default: Invalid();
  }
  // After a 40-byte header, BI_BITFIELDS masks follow as 12 separate bytes.
  if (header.Compression == BI_BITFIELDS && size == InfoHeaderSize) {
    std::array<std::uint8_t, 12> masks;
    reader.Read(masks.data(), 12);
    for (std::size_t i = 0; i < 3; ++i) header.Masks[i] = LE32(&masks[4 * i]);
  } else if (header.Compression == BI_RGB && header.BitCount == 16) {
    // Default 16-bit layout is 5-5-5: red in bits 10-14, green in 5-9, blue in 0-4.
    header.Masks = {0x7C00, 0x03E0, 0x001F};
  } else if (header.Compression == BI_RGB && header.BitCount == 32) {
    header.Masks = {0xFF0000, 0x00FF00, 0x0000FF};
  }
  return header;
}

std::vector<TColor> ReadPalette(TByteReader& reader, const TBmpHeader& header) {
  // Only 1-, 4- and 8-bit pixels index a table of 2, 16 or 256 entries; deeper pixels have none.
  const std::int64_t fullSize = header.BitCount <= 8 ? std::int64_t{1} << header.BitCount : 0;
  // ColorsUsed of 0 means the full table.
  const std::int64_t stored = header.ColorsUsed ? header.ColorsUsed : fullSize;
  // Dividing instead of multiplying keeps a huge ColorsUsed from overflowing the size check.
  if (stored > reader.Remaining() / header.PaletteEntrySize) Invalid();
  std::vector<TColor> palette;
  // Stored entries beyond what the depth can index are skipped. ColorsUsed 300 on 8 bits keeps 256
  // and skips 44, and every entry of a 24-bit file is skipped.
  const std::int64_t used = std::min(stored, fullSize);
  for (std::int64_t i = 0; i < used; ++i) {
    std::array<std::uint8_t, 4> entry;
    reader.Read(entry.data(), header.PaletteEntrySize);
    // Entries are stored blue, green, red.
    palette.push_back(RGB(entry[2], entry[1], entry[0]));
  }
  reader.Skip((stored - used) * header.PaletteEntrySize);
  return palette;
}

// Pixels of 16 bits or with bit fields, decoded through the masks.
void DecodeMaskedRow(const TBmpHeader& header, const std::uint8_t* in, TDib& dib, std::int32_t y) {
  const TChannel red(header.Masks[0]), green(header.Masks[1]), blue(header.Masks[2]);
  std::vector<TColor> line(static_cast<std::size_t>(dib.Width()));
  const std::size_t bytes = static_cast<std::size_t>(header.BitCount / 8);
  for (std::size_t x = 0; x < line.size(); ++x) {
    const std::uint8_t* p = in + x * bytes;
    // 16-bit pixels take two bytes and 32-bit ones four.
    const std::uint32_t pixel = bytes == 2 ? LE16(p) : LE32(p);
    line[x] = RGB(red.Get(pixel), green.Get(pixel), blue.Get(pixel));
  }
  dib.WritePixels(0, y, dib.Width(), line.data());
}

} // namespace

TDib ReadBmp(TStream& stream) {
  TByteReader reader(stream);
  // An empty stream, or one already at its end, yields an empty DIB rather than an error.
  if (reader.Remaining() == 0) return TDib();
  std::array<std::uint8_t, FileHeaderSize> fileHeader;
  reader.Read(fileHeader.data(), FileHeaderSize);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') Invalid();
  const std::int64_t pixelOffset = LE32(&fileHeader[10]);

  const TBmpHeader header = ReadInfoHeader(reader);
  std::vector<TColor> palette = ReadPalette(reader, header);
  // An offset of 0 means the pixels follow the table directly. Otherwise it may not point back
  // into bytes already read, and the gap up to it is skipped.
  if (pixelOffset != 0) {
    if (pixelOffset < reader.Consumed()) Invalid();
    reader.Skip(pixelOffset - reader.Consumed());
  }

  const std::int64_t stride = BytesPerScanline(header.Width, header.BitCount);
  const std::int64_t rows = header.Height < 0 ? -header.Height : header.Height;
  // Neither check multiplies, so no overflow is possible: stride alone must fit, then rows is
  // compared with how many strides remain.
  if (stride > reader.Remaining() || rows > reader.Remaining() / stride) Invalid();

  const bool masked = header.BitCount == 16 || header.Compression == BI_BITFIELDS;
  // 16-bit pixels widen into a 24-bit DIB; the other depths keep theirs.
  TDib dib(static_cast<std::int32_t>(header.Width), static_cast<std::int32_t>(rows),
           header.BitCount == 16 ? 24 : header.BitCount, std::move(palette));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
  for (std::int64_t i = 0; i < rows; ++i) {
    // Bottom-up files store the last row first: with 3 rows, i = 0 goes to y = 2.
    const auto y = static_cast<std::int32_t>(header.Height < 0 ? i : rows - 1 - i);
    if (masked) {
      reader.Read(row.data(), stride);
      DecodeMaskedRow(header, row.data(), dib, y);
    } else {
      // Unmasked rows go straight into the DIB's own row buffer with no conversion.
      reader.Read(dib.Row(y), stride);
    }
  }
  // Plain 32-bit pixels: the fourth byte is unused in the file.
  if (header.BitCount == 32 && !masked)
    for (std::int32_t y = 0; y < dib.Height(); ++y)
      for (std::int32_t x = 0; x < dib.Width(); ++x) dib.Row(y)[x * 4 + 3] = 0xFF;
  return dib;
}

void WriteBmp(TStream& stream, const TDib& dib) {
  // An empty DIB writes nothing, which ReadBmp reads back as an empty DIB.
  if (dib.Empty()) return;
  const std::vector<TColor>& palette = dib.Palette();
  const std::int64_t imageSize = static_cast<std::int64_t>(dib.Stride()) * dib.Height();
  const std::int64_t pixelOffset =
      FileHeaderSize + InfoHeaderSize + static_cast<std::int64_t>(palette.size()) * 4;
  // The file size field is 32-bit, so a larger image is refused.
  if (pixelOffset + imageSize > std::numeric_limits<std::uint32_t>::max())
    throw EInvalidGraphicOperation("Bitmap is too large to be saved");

  std::vector<std::uint8_t> head;
  head.push_back('B');
  head.push_back('M');
  Put32(head, static_cast<std::uint32_t>(pixelOffset + imageSize));
  Put32(head, 0);
  Put32(head, static_cast<std::uint32_t>(pixelOffset));
  Put32(head, static_cast<std::uint32_t>(InfoHeaderSize));
  Put32(head, static_cast<std::uint32_t>(dib.Width()));
  // A positive height marks bottom-up rows, matching the write loop below.
  Put32(head, static_cast<std::uint32_t>(dib.Height()));
  Put16(head, 1);
  Put16(head, static_cast<std::uint32_t>(dib.BitCount()));
  Put32(head, BI_RGB);
  Put32(head, static_cast<std::uint32_t>(imageSize));
  Put32(head, 0);
  Put32(head, 0);
  // Colours used equals the table length, so ReadBmp reads exactly these entries back.
  Put32(head, static_cast<std::uint32_t>(palette.size()));
  Put32(head, 0);
  for (TColor c : palette) {
    head.push_back(GetBValue(c));
    head.push_back(GetGValue(c));
    head.push_back(GetRValue(c));
    // Each table entry is blue, green, red and a zero pad byte.
    head.push_back(0);
  }
  stream.WriteBuffer(head.data(), static_cast<std::int32_t>(head.size()));
  // Rows go out bottom first, as a positive height requires.
  for (std::int32_t y = dib.Height() - 1; y >= 0; --y) stream.WriteBuffer(dib.Row(y), dib.Stride());
}
