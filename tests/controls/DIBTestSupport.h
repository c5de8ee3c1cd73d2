#pragma once
// Helpers for checking what the DIB canvas drew: canvases of a given depth
// and size, raw pixels read straight from the DIB's bottom-up rows, and
// pictures as rows of characters.

#include "controls/KoDIBCv.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dibtest {

// A black canvas of bitsPerPixel and width x height, already built.
inline std::unique_ptr<TKoDIBCanvas> MakeCanvas(std::int32_t bitsPerPixel, std::int32_t width,
                                                std::int32_t height) {
  auto canvas = std::make_unique<TKoDIBCanvas>();
  canvas->SetBitsPerPixel(bitsPerPixel);
  canvas->SetExtent(0, 0, width, height);
  canvas->AcquireSurface();
  return canvas;
}

// The raw pixel at (x, y), y counted from the top: an index at 8 bits, an
// RGB value (0x00BBGGRR) at 24.
inline std::uint32_t RawPixel(const TKoDIBCanvas& canvas, std::int32_t x, std::int32_t y) {
  const TKoDIBSection& dib = canvas.DIB();
  const std::uint8_t* row = dib.Row(y);
  if (dib.BitsPerPixel == 8) return row[x];
  const std::uint8_t* p = row + x * 3;
  return static_cast<std::uint32_t>(p[2]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[0]) << 16);
}

// One string per row: '#' for ink, '.' for 0, '?' for anything else.
inline std::vector<std::string> Rows(const TKoDIBCanvas& canvas, std::uint32_t ink) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < canvas.Height(); ++y) {
    std::string row;
    for (std::int32_t x = 0; x < canvas.Width(); ++x) {
      const std::uint32_t p = RawPixel(canvas, x, y);
      row += p == ink ? '#' : p == 0 ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// Runs draw between BeginDraw and EndDraw with ink as the current pixel value.
inline void Draw(TKoDIBCanvas& canvas, std::uint32_t ink, const std::function<void(TKoDIBCanvas*)>& draw) {
  TKoDIBDrawScope scope(canvas);
  canvas.SetDrawPixel(ink);
  draw(&canvas);
}

} // namespace dibtest
