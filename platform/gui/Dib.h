#pragma once
// The pixels of a bitmap in the platform's device-independent layout: 1, 4,
// 8, 24 or 32 bits per pixel, rows padded to 4 bytes, a colour table for 8
// bits and less, 24- and 32-bit pixels as blue, green, red (and a fourth
// byte kept at 0xFF, so that a 32-bit image is also Qt's RGB32). Rows are
// held top-down: Row(0) is the top of the picture.

#include "platform/rtl/Colors.h"

#include <cstdint>
#include <vector>

// Bytes of one row of width pixels, padded to 4 bytes.
std::int64_t BytesPerScanline(std::int64_t width, std::int32_t bitCount);
// The colour table a bitmap of that depth gets by default: black and white,
// the 16 standard colours, or those followed by a 6 x 6 x 6 cube and grays.
std::vector<TColor> DefaultPalette(std::int32_t bitCount);

class TDib {
public:
  TDib() = default;
  // Zero-filled pixels; the palette (for 8 bits and less) is cut to
  // 2^bitCount entries. Raises EOutOfResources when the size cannot be held
  // and EInvalidGraphic for another depth.
  TDib(std::int32_t width, std::int32_t height, std::int32_t bitCount, std::vector<TColor> palette);

  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }
  std::int32_t BitCount() const { return FBitCount; }
  std::int32_t Stride() const { return FStride; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  // One bit per pixel with black at index 0 and white at 1.
  bool Monochrome() const;
  const std::vector<TColor>& Palette() const { return FPalette; }
  // Replaces the colour table (cut to 2^bitCount entries); indexes stay.
  void SetPalette(std::vector<TColor> palette);

  std::uint8_t* Row(std::int32_t y) { return FBits.data() + static_cast<std::size_t>(y) * FStride; }
  const std::uint8_t* Row(std::int32_t y) const {
    return FBits.data() + static_cast<std::size_t>(y) * FStride;
  }
  std::uint8_t* Bits() { return FBits.data(); }

  // count pixels from (x, y) as colours; the span lies inside. An index
  // beyond the colour table reads as black.
  void ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count, TColor* pixels) const;
  // Stores each colour, as the nearest table entry for 8 bits and less.
  void WritePixels(std::int32_t x, std::int32_t y, std::int32_t count, const TColor* pixels);
  void Fill(TColor color);

  // The same picture at another depth (default colour table when it
  // changes), or at another size keeping the top-left part and filling the
  // rest with fill.
  TDib Converted(std::int32_t bitCount) const;
  TDib Resized(std::int32_t width, std::int32_t height, TColor fill) const;

private:
  std::uint8_t NearestIndex(TColor color) const;
  void CopyPixelsTo(TDib& dest) const;

  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  std::int32_t FBitCount = 32;
  std::int32_t FStride = 0;
  std::vector<TColor> FPalette;
  std::vector<std::uint8_t> FBits;
};
