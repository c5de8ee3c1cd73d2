/*
 * Encodes a TPixels grid of 16-colour indexes either as an uncompressed 4-bit BMP or as a cursor
 * file holding one picture. Both formats share the same 40-byte information header, the same fixed
 * 16-entry palette and PutRows, which writes rows bottom-up, padded to whole 32-bit words. They
 * differ in what comes first: a BMP starts with a 14-byte file header, while a cursor starts with
 * a 6-byte directory and a 16-byte entry, and it adds a 1-bit mask after its colour rows. The
 * bytes depend only on the pixels and the arguments, so a committed file can be compared byte for
 * byte.
 */
#include "tools/bitmaps/Bmp4.h"

#include <array>

namespace bitmaps {

namespace {

// The order matches TColorIndex: index 13 (Fuchsia) is 0xFF00FF.
constexpr std::array<std::uint32_t, 16> StandardColors = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF}; // 0xRRGGBB

constexpr std::uint32_t InfoHeaderBytes = 40;
constexpr std::uint32_t PaletteBytes = 16 * 4;

// Little-endian: writing 0x0116 with 2 bytes gives 0x16 then 0x01.
void PutLE(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Rows are padded to whole 32-bit words.
std::uint32_t RowBytes(std::int32_t width, std::int32_t bitsPerPixel) {
  // For a width of 32, 4 bits gives (128 + 31) / 32 * 4 = 16 bytes and 1 bit gives 4 bytes; for a
  // width of 10 at 4 bits, 40 bits round up to 8 bytes.
  return static_cast<std::uint32_t>((width * bitsPerPixel + 31) / 32 * 4);
}

// The information header; a cursor's counts its mask's rows in the height.
void PutInfoHeader(std::string& out, const TPixels& pixels, std::int32_t height, std::uint32_t imageBytes) {
  PutLE(out, InfoHeaderBytes, 4);
  PutLE(out, static_cast<std::uint32_t>(pixels.Width()), 4);
  PutLE(out, static_cast<std::uint32_t>(height), 4);
  PutLE(out, 1, 2);
  PutLE(out, 4, 2);
  PutLE(out, 0, 4); // no compression
  PutLE(out, imageBytes, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  // 16 colours are used, matching the 64-byte palette that follows.
  PutLE(out, 16, 4);
  PutLE(out, 0, 4);
}

void PutPalette(std::string& out) {
  // Each entry is stored as blue, green, red, then a zero byte, the reverse of the 0xRRGGBB
  // literals.
  for (const std::uint32_t rgb : StandardColors) {
    out.push_back(static_cast<char>(rgb & 0xFF));
    out.push_back(static_cast<char>((rgb >> 8) & 0xFF));
    out.push_back(static_cast<char>((rgb >> 16) & 0xFF));
    out.push_back(0);
  }
}

// Bottom-up rows of 4-bit indexes, or of 1-bit marks where mark says so.
template <class Bits>
void PutRows(std::string& out, const TPixels& pixels, std::int32_t bitsPerPixel, Bits bits) {
  const std::uint32_t rowBytes = RowBytes(pixels.Width(), bitsPerPixel);
  // Pixels per byte: 2 at 4 bits, 8 at 1 bit.
  const std::int32_t perByte = 8 / bitsPerPixel;
  for (std::int32_t y = pixels.Height() - 1; y >= 0; --y) {
    // The row starts zeroed, so padding bytes stay zero and OR-ing in each pixel's bits works;
    // bits() must return a value that fits in bitsPerPixel.
    std::string row(rowBytes, '\0');
    for (std::int32_t x = 0; x < pixels.Width(); ++x) {
      // The leftmost pixel takes the highest bits: at 4 bits, an even x shifts by 4 and an odd x
      // by 0; at 1 bit, x = 9 lands in byte 1 with shift 6.
      const int shift = (perByte - 1 - x % perByte) * bitsPerPixel;
      char& byte = row[static_cast<std::size_t>(x / perByte)];
      byte = static_cast<char>(static_cast<std::uint8_t>(byte) | (bits(x, y) << shift));
    }
    out += row;
  }
}

} // namespace

TPixels::TPixels(std::int32_t width, std::int32_t height)
    : FWidth(width), FHeight(height), FData(static_cast<std::size_t>(width * height), Black) {}

// Each pixel is clipped to the picture, so a box partly or wholly outside it, or an empty box,
// writes nothing out of range.
void TPixels::Fill(const TBox& box, std::uint8_t index) {
  for (std::int32_t y = box.Top; y < box.Bottom; ++y)
    for (std::int32_t x = box.Left; x < box.Right; ++x)
      if (x >= 0 && x < FWidth && y >= 0 && y < FHeight) FData[static_cast<std::size_t>(y * FWidth + x)] = index;
}

std::string EncodeBmp4(const TPixels& pixels) {
  const std::uint32_t imageBytes = RowBytes(pixels.Width(), 4) * static_cast<std::uint32_t>(pixels.Height());
  // The pixels begin after the 14-byte file header, the 40-byte info header and the 64-byte
  // palette, so offset = 118.
  const std::uint32_t offset = 14 + InfoHeaderBytes + PaletteBytes;
  std::string out;
  out += "BM";
  PutLE(out, offset + imageBytes, 4);
  PutLE(out, 0, 4);
  PutLE(out, offset, 4);
  PutInfoHeader(out, pixels, pixels.Height(), imageBytes);
  PutPalette(out);
  PutRows(out, pixels, 4, [&](std::int32_t x, std::int32_t y) { return pixels.At(x, y); });
  return out;
}

std::string EncodeCur4(const TPixels& pixels, std::uint8_t transparent, std::int32_t hotX, std::int32_t hotY) {
  const auto height = static_cast<std::uint32_t>(pixels.Height());
  const std::uint32_t imageBytes = (RowBytes(pixels.Width(), 4) + RowBytes(pixels.Width(), 1)) * height;
  // The picture follows the 6-byte directory and its 16-byte entry.
  const std::uint32_t imageOffset = 6 + 16;
  std::string out;
  // The directory: a cursor file of one picture.
  PutLE(out, 0, 2);
  PutLE(out, 2, 2);
  PutLE(out, 1, 2);
  // Its entry: size (one byte each), colours, hot spot, bytes and where they are.
  out.push_back(static_cast<char>(pixels.Width() & 0xFF));
  out.push_back(static_cast<char>(pixels.Height() & 0xFF));
  out.push_back(16);
  out.push_back(0);
  PutLE(out, static_cast<std::uint32_t>(hotX), 2);
  PutLE(out, static_cast<std::uint32_t>(hotY), 2);
  // The entry's byte count covers the info header, the palette, the colour rows and the mask rows.
  PutLE(out, InfoHeaderBytes + PaletteBytes + imageBytes, 4);
  PutLE(out, imageOffset, 4);
  PutInfoHeader(out, pixels, pixels.Height() * 2, imageBytes);
  PutPalette(out);
  // The colours (black where see-through), then the mask (1 = see-through).
  PutRows(out, pixels, 4, [&](std::int32_t x, std::int32_t y) {
    const std::uint8_t index = pixels.At(x, y);
    return index == transparent ? std::uint8_t{Black} : index;
  });
  PutRows(out, pixels, 1,
          [&](std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(pixels.At(x, y) == transparent); });
  return out;
}

} // namespace bitmaps
