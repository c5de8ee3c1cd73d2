/*
 * Stores pixels in the DIB layout and converts between TColor and the packed form. Palette depths
 * hold table indexes, found by nearest colour on writing; 24- and 32-bit rows hold BGR bytes. The
 * constructor checks depth and size before allocating zeroed rows. Converted and Resized build a
 * new TDib and copy the shared area row by row through colours, so any pair of depths works.
 */
#include "platform/gui/Dib.h"

#include "platform/gui/Graphics.h"

#include <algorithm>
#include <limits>

namespace {

// Larger pictures than this are refused rather than risking the process.
constexpr std::int64_t MaxPixelBytes = std::numeric_limits<std::int32_t>::max();

bool ValidBitCount(std::int32_t bitCount) {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32;
}

std::int32_t ColorDistance(TColor a, TColor b) {
  const std::int32_t dr = GetRValue(a) - GetRValue(b);
  const std::int32_t dg = GetGValue(a) - GetGValue(b);
  const std::int32_t db = GetBValue(a) - GetBValue(b);
  // Squared distance; at most 3 x 255 x 255 = 195075, well inside int32.
  return dr * dr + dg * dg + db * db;
}

TColor FromBGR(const std::uint8_t* p) { return RGB(p[2], p[1], p[0]); }

void ToBGR(TColor c, std::uint8_t* p) {
  p[0] = GetBValue(c);
  p[1] = GetGValue(c);
  p[2] = GetRValue(c);
}

} // namespace

std::int64_t BytesPerScanline(std::int64_t width, std::int32_t bitCount) {
  // Bits rounded up to a multiple of 32: 3 pixels at 24 bits are 72 bits, so 12 bytes; 10 pixels
  // at 1 bit give 4 bytes.
  return (width * bitCount + 31) / 32 * 4;
}

std::vector<TColor> DefaultPalette(std::int32_t bitCount) {
  if (bitCount == 1) return {clBlack, clWhite};
  if (bitCount > 8) return {};
  std::vector<TColor> palette = {clBlack, clMaroon, clGreen, clOlive,  clNavy, clPurple,  clTeal, clSilver,
                                 clGray,  clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};
  if (bitCount == 4) return palette;
  // For 8 bits, and any depth other than 1, 4 or above 8, the 16 colours are followed by a cube in
  // steps of 51, giving 232 entries.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        palette.push_back(RGB(static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                              static_cast<std::uint8_t>(b * 51)));
  // 24 grays, 8 to 238 in steps of 10, fill the table to 256.
  for (int i = 0; palette.size() < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(8 + 10 * i);
    palette.push_back(RGB(level, level, level));
  }
  return palette;
}

TDib::TDib(std::int32_t width, std::int32_t height, std::int32_t bitCount, std::vector<TColor> palette)
    : FWidth(std::max(width, 0)), FHeight(std::max(height, 0)), FBitCount(bitCount) {
  if (!ValidBitCount(bitCount)) throw EInvalidGraphic("Bitmap image is not valid");
  const std::int64_t stride = BytesPerScanline(FWidth, bitCount);
  // Both the stride and the whole buffer must fit in int32, as FStride needs; at 32 bits and width
  // 1000 the stride is 4000 bytes, so 536870 rows at most.
  if (stride > MaxPixelBytes || (FHeight > 0 && stride * FHeight > MaxPixelBytes))
    throw EOutOfResources("Out of system resources");
  FStride = static_cast<std::int32_t>(stride);
  FBits.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(FHeight), 0);
  // Black, with the fourth byte that Qt's RGB32 expects.
  if (bitCount == 32)
    for (std::size_t i = 3; i < FBits.size(); i += 4) FBits[i] = 0xFF;
  SetPalette(std::move(palette));
}

bool TDib::Monochrome() const {
  return FBitCount == 1 && FPalette.size() == 2 && (FPalette[0] & 0xFFFFFFu) == clBlack &&
         (FPalette[1] & 0xFFFFFFu) == clWhite;
}

void TDib::SetPalette(std::vector<TColor> palette) {
  if (FBitCount > 8)
    palette.clear();
  else if (palette.size() > (std::size_t{1} << FBitCount))
    palette.resize(std::size_t{1} << FBitCount);
  FPalette = std::move(palette);
}

void TDib::ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count, TColor* pixels) const {
  const std::uint8_t* row = Row(y);
  const auto entry = [this](unsigned index) { return index < FPalette.size() ? FPalette[index] : clBlack; };
  for (std::int32_t i = 0; i < count; ++i) {
    const auto px = static_cast<std::size_t>(x + i);
    switch (FBitCount) {
      // Most significant bit first: pixel 10 is bit 5 of byte 1. For 4 bits the even pixel takes
      // the high nibble.
      case 1: pixels[i] = entry((row[px >> 3] >> (7 - (px & 7))) & 1u); break;
      case 4: pixels[i] = entry((px & 1) ? row[px >> 1] & 0x0Fu : row[px >> 1] >> 4); break;
      case 8: pixels[i] = entry(row[px]); break;
      case 24: pixels[i] = FromBGR(row + px * 3); break;
      default: pixels[i] = FromBGR(row + px * 4); break;
    }
  }
}

void TDib::WritePixels(std::int32_t x, std::int32_t y, std::int32_t count, const TColor* pixels) {
  std::uint8_t* row = Row(y);
  // Neighbouring pixels mostly repeat a colour: remember the last match.
  TColor lastColor = 0;
  std::uint8_t lastIndex = 0;
  bool haveLast = false;
  for (std::int32_t i = 0; i < count; ++i) {
    const auto px = static_cast<std::size_t>(x + i);
    // The top byte of the colour takes no part in storing or matching.
    const TColor c = pixels[i] & 0xFFFFFFu;
    if (FBitCount > 8) {
      std::uint8_t* p = row + px * (FBitCount / 8);
      ToBGR(c, p);
      if (FBitCount == 32) p[3] = 0xFF;
      continue;
    }
    if (!haveLast || c != lastColor) {
      lastColor = c;
      // The cache starts empty, so the first pixel is always looked up.
      lastIndex = NearestIndex(c);
      haveLast = true;
    }
    switch (FBitCount) {
      case 1: {
        const auto bit = static_cast<std::uint8_t>(0x80u >> (px & 7));
        row[px >> 3] = lastIndex ? (row[px >> 3] | bit) : (row[px >> 3] & ~bit);
        break;
      }
      case 4:
        row[px >> 1] = (px & 1) ? static_cast<std::uint8_t>((row[px >> 1] & 0xF0u) | lastIndex)
                                : static_cast<std::uint8_t>((row[px >> 1] & 0x0Fu) | (lastIndex << 4));
        break;
      default: row[px] = lastIndex; break;
    }
  }
}

void TDib::Fill(TColor color) {
  const std::vector<TColor> line(static_cast<std::size_t>(FWidth), color);
  // Each row is one WritePixels call, so a palette depth looks the colour up once per row.
  for (std::int32_t y = 0; y < FHeight; ++y) WritePixels(0, y, FWidth, line.data());
}

std::uint8_t TDib::NearestIndex(TColor color) const {
  std::size_t best = 0;
  std::int32_t bestDistance = std::numeric_limits<std::int32_t>::max();
  // Stops at an exact match; on a tie the earlier entry wins; an empty table answers 0.
  for (std::size_t i = 0; i < FPalette.size() && bestDistance > 0; ++i) {
    const std::int32_t d = ColorDistance(color, FPalette[i]);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

void TDib::CopyPixelsTo(TDib& dest) const {
  const std::int32_t w = std::min(FWidth, dest.FWidth);
  std::vector<TColor> line(static_cast<std::size_t>(w));
  // Only the top-left area both pictures share is copied.
  for (std::int32_t y = 0; y < std::min(FHeight, dest.FHeight); ++y) {
    ReadPixels(0, y, w, line.data());
    dest.WritePixels(0, y, w, line.data());
  }
}

TDib TDib::Converted(std::int32_t bitCount) const {
  // Same depth: a plain copy, palette included; otherwise the new depth's default table, each
  // pixel mapped to its nearest entry.
  if (bitCount == FBitCount) return *this;
  TDib dest(FWidth, FHeight, bitCount, DefaultPalette(bitCount));
  CopyPixelsTo(dest);
  return dest;
}

TDib TDib::Resized(std::int32_t width, std::int32_t height, TColor fill) const {
  TDib dest(width, height, FBitCount, FPalette);
  // Filling first leaves the fill colour only outside the copied area.
  dest.Fill(fill);
  CopyPixelsTo(dest);
  return dest;
}
