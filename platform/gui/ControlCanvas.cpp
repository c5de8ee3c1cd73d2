/*
 * Keeps a control's back buffer as a QImage the size of the control and exposes its pixels to the
 * canvas through the nested surface. The buffer is RGB32 when the control is opaque and
 * premultiplied ARGB32 otherwise. Render rebuilds the buffer when the size or format no longer
 * fits, runs flush, repaints if a paint is pending, then copies the asked area to the widget's
 * painter. Changed made outside Render asks the control for a throttled screen update. A
 * see-through pixel reads back as the parent's buffer pixel beneath it.
 */
#include "platform/gui/ControlCanvas.h"

#include "platform/gui/Controls.h"
#include "platform/gui/QtGraphics.h"

#include <QPainter>
#include <QRect>

#include <algorithm>

void TControlCanvas::TBufferSurface::ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count,
                                                TColor* pixels) const {
  // Both buffer formats store 32 bits per pixel, so a scan line can be read as QRgb; x, y and
  // count must lie inside the image.
  const auto* row = reinterpret_cast<const QRgb*>(FImage.constScanLine(y)) + x;
  for (std::int32_t i = 0; i < count; ++i)
    pixels[i] = qAlpha(row[i]) == 0 ? FOwner.Underlay(x + i, y) : QRgbToColor(row[i]);
}

void TControlCanvas::TBufferSurface::WritePixels(std::int32_t x, std::int32_t y, std::int32_t count,
                                                 const TColor* pixels) {
  auto* row = reinterpret_cast<QRgb*>(FImage.scanLine(y)) + x;
  std::transform(pixels, pixels + count, row, ColorToQRgb);
}

TControlCanvas::TControlCanvas(TControl& control) : FControl(control) {}

bool TControlCanvas::Opaque() const {
  // The style first: the displays asked at every paint are opaque graphic controls.
  return FControl.ControlStyle().Contains(csOpaque) || dynamic_cast<const TWinControl*>(&FControl) != nullptr;
}

bool TControlCanvas::EnsureBuffer() {
  const int width = std::max(FControl.Width(), 0);
  const int height = std::max(FControl.Height(), 0);
  const QImage::Format format = Opaque() ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
  // Returns false when size and format already match; a control going from 100x20 to 100x21, or
  // turning opaque, gets a new image.
  if (FImage.width() == width && FImage.height() == height && FImage.format() == format) return false;
  // A new QImage holds undefined pixels, so it is filled before anything can read it.
  FImage = QImage(width, height, format);
  Fill();
  return true;
}

TColor TControlCanvas::Underlay(std::int32_t x, std::int32_t y) const {
  const TWinControl* parent = FControl.Parent();
  if (parent == nullptr) return ColorToDrawRGB(FControl.Color());
  if (const TControlCanvas* below = parent->FBufferCanvas.get()) {
    // Maps to the parent's buffer: with Left 10, x 3 reads parent column 13; outside that buffer
    // the parent's colour is used.
    const int px = FControl.Left() + x;
    const int py = FControl.Top() + y;
    if (below->FImage.valid(px, py)) return QRgbToColor(below->FImage.pixel(px, py));
  }
  return ColorToDrawRGB(parent->Color());
}

void TControlCanvas::Fill() {
  // A zero width or height leaves a null image, which has nothing to fill.
  if (FImage.isNull()) return;
  if (FImage.format() == QImage::Format_RGB32)
    FImage.fill(ColorToQRgb(ColorToDrawRGB(FControl.Color())));
  else
    FImage.fill(Qt::transparent);
}

void TControlCanvas::SizeChanged() {
  if (EnsureBuffer()) FPaintPending = true;
}

void TControlCanvas::CreateHandle() {
  EnsureBuffer();
  SetSurface(&FSurface);
}

void TControlCanvas::Render(QPainter& painter, const QRect& area, const std::function<void()>& flush,
                            const std::function<void()>& paint) {
  if (EnsureBuffer()) FPaintPending = true;
  if (!HandleAllocated()) SetSurface(&FSurface);
  // What flush and paint draw is shown right here: it asks for no screen update.
  FPainting = true;
  // Clears FPainting even when flush or paint throws, so later drawing still asks for screen
  // updates.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FPainting};
  flush();
  if (FPaintPending) {
    // Cleared first: a paint that throws must not be retried on every update.
    FPaintPending = false;
    Fill();
    paint();
  }
  // The area is in widget coordinates, which equal buffer coordinates.
  if (!FImage.isNull()) painter.drawImage(area.topLeft(), FImage, area);
}

void TControlCanvas::Changed() {
  TCanvas::Changed();
  if (!FPainting) FControl.ScreenUpdate();
}
