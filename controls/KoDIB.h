#pragma once
// Bitmap-info blocks and logical palettes in the platform's layout, and the
// routines that build the ones the DIB canvas starts from.

#include <array>
#include <cstdint>
#include <memory>

// The info header of a device-independent bitmap.
struct TBitmapInfoHeader {
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 0;
  // Positive: rows stored bottom-up; negative: top-down.
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

inline constexpr std::uint32_t BI_RGB = 0;

// A colour-table entry: blue, green, red.
struct TRGBQuad {
  std::uint8_t rgbBlue = 0;
  std::uint8_t rgbGreen = 0;
  std::uint8_t rgbRed = 0;
  std::uint8_t rgbReserved = 0;
  constexpr bool operator==(const TRGBQuad&) const = default;
};

// Header plus room for a full 256-entry colour table.
struct TBitmapInfo {
  TBitmapInfoHeader bmiHeader;
  std::array<TRGBQuad, 256> bmiColors{};
};

// Palette-entry flags.
inline constexpr std::uint8_t PC_RESERVED = 0x01;
inline constexpr std::uint8_t PC_EXPLICIT = 0x02;
inline constexpr std::uint8_t PC_NOCOLLAPSE = 0x04;

struct TPaletteEntry {
  std::uint8_t peRed = 0;
  std::uint8_t peGreen = 0;
  std::uint8_t peBlue = 0;
  std::uint8_t peFlags = 0;
  constexpr bool operator==(const TPaletteEntry&) const = default;
};

// A logical palette: palNumEntries of the 256 slots are in use.
struct TLogPalette {
  std::uint16_t palVersion = 0x300;
  std::uint16_t palNumEntries = 0;
  std::array<TPaletteEntry, 256> palPalEntry{};
};

namespace KoDIB {

// Bytes of a scan line of the given number of bits, padded to 32 bits.
std::int32_t BytesPerScanline(std::int64_t bits);

// A 256-entry palette (version 0x300): entries 0-9 and 246-255 hold the 20
// static colours of the desktop, the 236 entries between are black.
std::unique_ptr<TLogPalette> CreateSystemPalette();

// A bitmap-info block for 1 to 8 or 24 bits per pixel (more than 8 become 24,
// less than 1 becomes 1), at least 1 x 1 pixels, biHeight = height *
// orientation (+1 bottom-up, -1 top-down), with biSizeImage filled in when
// withImageSize. The colour table repeats the 16 standard colours. Raises
// EOutOfResources when the image size does not fit 32 bits.
std::unique_ptr<TBitmapInfo> CreateBitmapInfo(std::int32_t bits, std::int32_t orientation, std::int32_t width,
                                              std::int32_t height, bool withImageSize);

} // namespace KoDIB
