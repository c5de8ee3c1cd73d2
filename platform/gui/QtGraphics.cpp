#include "platform/gui/QtGraphics.h"

#include "platform/gui/Bitmap.h"
#include "platform/rtl/StrUtils.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <vector>

QColor ColorToQColor(TColor color) {
  const TColor rgb = ColorToDrawRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor QColorToColor(const QColor& color) {
  const QColor c = color.toRgb();
  return RGB(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
             static_cast<std::uint8_t>(c.blue()));
}

QString QtText(const std::string& text) { return QString::fromStdString(ShownText(text)); }

QFont QtFont(const TFont& source) {
  QFont font(QString::fromStdString(MapFontName(source.Name())));
  font.setStyleHint(source.Pitch() == fpFixed ? QFont::Monospace : QFont::SansSerif,
                    QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
  if (source.Pitch() == fpFixed) font.setFixedPitch(true);
  // Glyphs without anti-aliasing are drawn fully hinted whatever the
  // preference; under the system's usual slight hinting the layout would
  // still step by the unhinted advances, a pixel more or less here and
  // there, opening gaps inside words ("filenam es"). Full hinting puts
  // layout and glyphs on the same whole-pixel advances.
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setBold(source.Style().Contains(fsBold));
  font.setItalic(source.Style().Contains(fsItalic));
  font.setUnderline(source.Style().Contains(fsUnderline));
  font.setStrikeOut(source.Style().Contains(fsStrikeOut));
  // 0 asks for the default size.
  const std::int32_t height = source.Height() == 0 ? -11 : source.Height();
  if (height < 0) {
    font.setPixelSize(-height);
  } else {
    // A cell height: scale the character height by the face's own ratio.
    QFont probe = font;
    probe.setPixelSize(100);
    const qreal cell = QFontMetricsF(probe).height();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * 100.0 / std::max<qreal>(cell, 1)))));
  }
  return font;
}

QImage BitmapToQImage(TBitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
  const TColor transparent = bitmap.Transparent() ? ColorToDrawRGB(bitmap.TransparentColor()) : CLR_INVALID;
  std::vector<TColor> line(static_cast<std::size_t>(bitmap.Width()));
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    bitmap.ReadPixels(0, y, bitmap.Width(), line.data());
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      const TColor c = line[static_cast<std::size_t>(x)];
      out[x] = c == transparent ? 0u : ColorToQRgb(c);
    }
  }
  return image;
}

// ---- TImageSurface -----------------------------------------------------------------

TImageSurface::TImageSurface(QImage& image) : FImage(image) { EnsureFormat(); }

void TImageSurface::EnsureFormat() const {
  if (FImage.format() != QImage::Format_RGB32) FImage.convertTo(QImage::Format_RGB32);
}

void TImageSurface::ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count, TColor* pixels) const {
  EnsureFormat();
  const auto* row = reinterpret_cast<const QRgb*>(FImage.constScanLine(y)) + x;
  std::transform(row, row + count, pixels, QRgbToColor);
}

void TImageSurface::WritePixels(std::int32_t x, std::int32_t y, std::int32_t count, const TColor* pixels) {
  EnsureFormat();
  auto* row = reinterpret_cast<QRgb*>(FImage.scanLine(y)) + x;
  std::transform(pixels, pixels + count, row, ColorToQRgb);
}

QImage& TImageSurface::BeginPainting() {
  EnsureFormat();
  return FImage;
}
