#pragma once
// Helpers for checking what a canvas drew: bitmaps filled with one colour,
// pictures as rows of characters, and the bounds of the drawn pixels.

#include "platform/gui/Bitmap.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pixeltest {

inline std::unique_ptr<TBitmap> MakeBitmap(std::int32_t width, std::int32_t height, TColor fill = clWhite,
                                           TPixelFormat format = pf32bit) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(format);
  bitmap->SetSize(width, height);
  std::vector<TColor> line(static_cast<std::size_t>(width), fill);
  for (std::int32_t y = 0; y < height; ++y) bitmap->WritePixels(0, y, width, line.data());
  return bitmap;
}

inline TColor PixelAt(const TBitmap& bitmap, std::int32_t x, std::int32_t y) {
  TColor c = CLR_INVALID;
  bitmap.ReadPixels(x, y, 1, &c);
  return c;
}

// One string per row, one character per pixel from the legend; '?' for a
// colour the legend does not name.
inline std::vector<std::string> Rows(const TBitmap& bitmap, const std::map<TColor, char>& legend) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    std::string row;
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      const auto it = legend.find(PixelAt(bitmap, x, y));
      row += it == legend.end() ? '?' : it->second;
    }
    rows.push_back(row);
  }
  return rows;
}

// The smallest rectangle holding every pixel that is not background; empty
// when there is none.
inline TRect InkBounds(const TBitmap& bitmap, TColor background) {
  TRect r{bitmap.Width(), bitmap.Height(), 0, 0};
  for (std::int32_t y = 0; y < bitmap.Height(); ++y)
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      if (PixelAt(bitmap, x, y) == background) continue;
      r.Left = std::min(r.Left, x);
      r.Top = std::min(r.Top, y);
      r.Right = std::max(r.Right, x + 1);
      r.Bottom = std::max(r.Bottom, y + 1);
    }
  return IsRectEmpty(r) ? TRect{} : r;
}

// The image as JPEG file bytes, made with Qt's writer; "" when Qt cannot
// write JPEG.
inline std::string JpegBytes(const QImage& image, int quality = 95, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  writer.setProgressiveScanWrite(progressive);
  if (!writer.write(image)) return {};
  return bytes.toStdString();
}

// A 16 x 8 picture: red on the left half, blue on the right.
inline QImage RedBlueImage() {
  QImage image(16, 8, QImage::Format_RGB32);
  image.fill(Qt::blue);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  return image;
}

// For a line of drawn text: how far each stretch of ink starts after the
// one before, left to right. Ink is any pixel unlike the background; a
// column without it parts two stretches, so letters that stand apart give
// one stretch each.
inline std::vector<int> InkSteps(const QImage& image, QRgb background) {
  std::vector<int> steps;
  int previousStart = -1;
  bool previousInked = false;
  for (int x = 0; x < image.width(); ++x) {
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y) inked = image.pixel(x, y) != background;
    if (inked && !previousInked) {
      if (previousStart >= 0) steps.push_back(x - previousStart);
      previousStart = x;
    }
    previousInked = inked;
  }
  return steps;
}

} // namespace pixeltest
