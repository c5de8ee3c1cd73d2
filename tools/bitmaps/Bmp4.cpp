#include "tools/bitmaps/Bmp4.h"

#include <array>

namespace bitmaps {

namespace {

constexpr std::array<std::uint32_t, 16> StandardColors = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF}; // 0xRRGGBB

void PutLE(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

TPixels::TPixels(std::int32_t width, std::int32_t height)
    : FWidth(width), FHeight(height), FData(static_cast<std::size_t>(width * height), Black) {}

void TPixels::Fill(const TBox& box, std::uint8_t index) {
  for (std::int32_t y = box.Top; y < box.Bottom; ++y)
    for (std::int32_t x = box.Left; x < box.Right; ++x)
      if (x >= 0 && x < FWidth && y >= 0 && y < FHeight) FData[static_cast<std::size_t>(y * FWidth + x)] = index;
}

std::string EncodeBmp4(const TPixels& pixels) {
  const std::uint32_t rowBytes = static_cast<std::uint32_t>(((pixels.Width() + 1) / 2 + 3) / 4 * 4);
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(pixels.Height());
  const std::uint32_t offset = 14 + 40 + 16 * 4;
  std::string out;
  out += "BM";
  PutLE(out, offset + imageBytes, 4);
  PutLE(out, 0, 4);
  PutLE(out, offset, 4);
  PutLE(out, 40, 4);
  PutLE(out, static_cast<std::uint32_t>(pixels.Width()), 4);
  PutLE(out, static_cast<std::uint32_t>(pixels.Height()), 4);
  PutLE(out, 1, 2);
  PutLE(out, 4, 2);
  PutLE(out, 0, 4); // no compression
  PutLE(out, imageBytes, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  PutLE(out, 16, 4);
  PutLE(out, 0, 4);
  for (const std::uint32_t rgb : StandardColors) {
    out.push_back(static_cast<char>(rgb & 0xFF));
    out.push_back(static_cast<char>((rgb >> 8) & 0xFF));
    out.push_back(static_cast<char>((rgb >> 16) & 0xFF));
    out.push_back(0);
  }
  for (std::int32_t y = pixels.Height() - 1; y >= 0; --y) {
    std::string row(rowBytes, '\0');
    for (std::int32_t x = 0; x < pixels.Width(); ++x) {
      const std::uint8_t nibble = pixels.At(x, y);
      char& byte = row[static_cast<std::size_t>(x / 2)];
      byte = static_cast<char>(static_cast<std::uint8_t>(byte) | (x % 2 == 0 ? nibble << 4 : nibble));
    }
    out += row;
  }
  return out;
}

} // namespace bitmaps
