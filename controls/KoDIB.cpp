/*
 * Builds the colour tables, logical palettes and bitmap-info blocks that the DIB canvas starts
 * from. CreateBitmapInfo normalises the requested depth and size, sizes the image through
 * BytesPerScanline and fills every colour-table slot from the 16 standard colours.
 * CreateSystemPalette places the 20 static desktop colours at both ends of a 256-entry palette.
 */
#include "controls/KoDIB.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <limits>

namespace KoDIB {

namespace {

// Takes red, green, blue in reading order and stores them in the table's blue-green-red layout.
constexpr TRGBQuad Quad(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {b, g, r, 0}; }

// The 16 colours every colour table starts with, in their classic order.
constexpr std::array<TRGBQuad, 16> StandardColors = {
    Quad(0, 0, 0),       Quad(128, 0, 0),   Quad(0, 128, 0),   Quad(128, 128, 0),
    Quad(0, 0, 128),     Quad(128, 0, 128), Quad(0, 128, 128), Quad(192, 192, 192),
    Quad(128, 128, 128), Quad(255, 0, 0),   Quad(0, 255, 0),   Quad(255, 255, 0),
    Quad(0, 0, 255),     Quad(255, 0, 255), Quad(0, 255, 255), Quad(255, 255, 255)};

// The desktop's static colours: the first ten and the last ten entries. The
// screen is never palette-based here, so the fixed set always applies.
constexpr TPaletteEntry Static(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 0}; }

constexpr std::array<TPaletteEntry, 10> FirstStatic = {
    Static(0, 0, 0),       Static(128, 0, 0),    Static(0, 128, 0),   Static(128, 128, 0),
    Static(0, 0, 128),     Static(128, 0, 128),  Static(0, 128, 128), Static(192, 192, 192),
    Static(192, 220, 192), Static(166, 202, 240)};

constexpr std::array<TPaletteEntry, 10> LastStatic = {
    Static(255, 251, 240), Static(160, 160, 164), Static(128, 128, 128), Static(255, 0, 0),
    Static(0, 255, 0),     Static(255, 255, 0),   Static(0, 0, 255),     Static(255, 0, 255),
    Static(0, 255, 255),   Static(255, 255, 255)};

} // namespace

std::int32_t BytesPerScanline(std::int64_t bits) {
  // Rounds up to whole 32-bit words. For example, 10 pixels at 24 bits is 240 bits, (240 + 31) /
  // 32 = 8 words, which gives 32 bytes.
  const std::int64_t bytes = (bits + 31) / 32 * 4;
  if (bytes < 0 || bytes > std::numeric_limits<std::int32_t>::max())
    throw EOutOfResources("Out of system resources");
  return static_cast<std::int32_t>(bytes);
}

std::unique_ptr<TLogPalette> CreateSystemPalette() {
  auto palette = std::make_unique<TLogPalette>();
  palette->palVersion = 0x300;
  palette->palNumEntries = 256;
  std::copy(FirstStatic.begin(), FirstStatic.end(), palette->palPalEntry.begin());
  // Fills the last ten slots, entries 246 to 255; make_unique zero-filled everything in between.
  std::copy(LastStatic.begin(), LastStatic.end(), palette->palPalEntry.end() - LastStatic.size());
  return palette;
}

std::unique_ptr<TBitmapInfo> CreateBitmapInfo(std::int32_t bits, std::int32_t orientation, std::int32_t width,
                                              std::int32_t height, bool withImageSize) {
  // For example, bits 0 becomes 1, bits 4 stays 4, and bits 16 or 32 become 24.
  bits = bits > 8 ? 24 : std::max(bits, 1);
  width = std::max(width, 1);
  height = std::max(height, 1);
  auto info = std::make_unique<TBitmapInfo>();
  TBitmapInfoHeader& h = info->bmiHeader;
  h.biSize = 40;
  h.biWidth = width;
  // Only the sign of orientation counts: a negative value gives a top-down block, zero or positive
  // a bottom-up one.
  h.biHeight = orientation < 0 ? -height : height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<std::uint16_t>(bits);
  h.biCompression = BI_RGB;
  if (withImageSize) {
    // Computed in 64 bits, so a wide, tall image is caught by the check below rather than
    // wrapping.
    const std::int64_t size =
        static_cast<std::int64_t>(BytesPerScanline(static_cast<std::int64_t>(width) * bits)) * height;
    if (size > std::numeric_limits<std::uint32_t>::max()) throw EOutOfResources("Out of system resources");
    h.biSizeImage = static_cast<std::uint32_t>(size);
  }
  // A depth other than 4 or 8 leaves biClrUsed at 0.
  h.biClrUsed = bits == 4 ? 16 : bits == 8 ? 256 : 0;
  // The 256 slots repeat the 16 colours: slot 17 gets standard colour 1.
  for (std::size_t i = 0; i < info->bmiColors.size(); ++i) info->bmiColors[i] = StandardColors[i % 16];
  return info;
}

} // namespace KoDIB
