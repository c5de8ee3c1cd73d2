#pragma once
// Private to the platform layer: the Qt forms of the GUI layer's drawing
// values. Only sources inside platform/ (and the platform's tests) include
// this; the public headers stay free of Qt.

#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <string>

class TBitmap;

QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);
// Between a drawn colour value and Qt's opaque 0xFFRRGGBB.
constexpr QRgb ColorToQRgb(TColor c) {
  return 0xFF000000u | (static_cast<QRgb>(GetRValue(c)) << 16) | (static_cast<QRgb>(GetGValue(c)) << 8) |
         GetBValue(c);
}
constexpr TColor QRgbToColor(QRgb rgb) {
  return RGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
             static_cast<std::uint8_t>(rgb));
}

// A text as a list, a grid or a drawn caption shows it: cut to
// ShownTextLimit bytes, so that a damaged file's line of megabytes is never
// laid out whole.
QString QtText(const std::string& text);

// The Qt font that draws font: mapped face, pixel size, style, no
// anti-aliasing (the owner-drawn look is pixel exact) and full hinting
// (letters on whole-pixel advances).
QFont QtFont(const TFont& font);

// The bitmap as an ARGB image: pixels of its see-through colour (when it is
// transparent) are clear, all others opaque.
QImage BitmapToQImage(TBitmap& bitmap);

// A surface over a caller's image, e.g. a control's back buffer. The image
// is converted to 32-bit RGB when it has another format; it must outlive
// the surface.
class TImageSurface : public TCanvasSurface {
public:
  explicit TImageSurface(QImage& image);

  std::int32_t Width() const override { return FImage.width(); }
  std::int32_t Height() const override { return FImage.height(); }
  void ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count, TColor* pixels) const override;
  void WritePixels(std::int32_t x, std::int32_t y, std::int32_t count, const TColor* pixels) override;
  QImage& BeginPainting() override;
  void EndPainting() override {}

private:
  void EnsureFormat() const;
  QImage& FImage;
};
