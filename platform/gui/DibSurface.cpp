#include "platform/gui/DibSurface.h"

#include "platform/gui/QtGraphics.h"

#include <vector>

TDibSurface::TDibSurface() : FImage(std::make_unique<QImage>()) {}

TDibSurface::~TDibSurface() = default;

// The copy's pixels carry 0 in their top byte; Qt sets it on every pixel it
// paints, which tells painted pixels from untouched ones.
QImage& TDibSurface::BeginPainting() {
  *FImage = QImage(Width(), Height(), QImage::Format_RGB32);
  std::vector<TColor> line(static_cast<std::size_t>(Width()));
  for (std::int32_t y = 0; y < Height(); ++y) {
    ReadPixels(0, y, Width(), line.data());
    auto* out = reinterpret_cast<QRgb*>(FImage->scanLine(y));
    for (std::int32_t x = 0; x < Width(); ++x)
      out[x] = ColorToQRgb(line[static_cast<std::size_t>(x)]) & 0x00FFFFFFu;
  }
  return *FImage;
}

void TDibSurface::EndPainting() {
  std::vector<TColor> line(static_cast<std::size_t>(Width()));
  for (std::int32_t y = 0; y < Height(); ++y) {
    ReadPixels(0, y, Width(), line.data());
    const auto* in = reinterpret_cast<const QRgb*>(FImage->constScanLine(y));
    // Runs of pixels to store go back in one write each.
    std::int32_t x = 0;
    while (x < Width()) {
      const auto changed = [&](std::int32_t i) {
        return (in[i] >> 24) != 0 || QRgbToColor(in[i]) != line[static_cast<std::size_t>(i)];
      };
      if (!changed(x)) {
        ++x;
        continue;
      }
      const std::int32_t first = x;
      for (; x < Width() && changed(x); ++x) line[static_cast<std::size_t>(x)] = QRgbToColor(in[x]);
      WritePixels(first, y, x - first, line.data() + first);
    }
  }
  *FImage = QImage();
}
