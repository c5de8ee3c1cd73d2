#pragma once
// The canvas of a painted control: it draws on the control's back buffer,
// which is repainted by the control's Paint when invalid and shown on the
// control's widget. Drawing outside Paint changes the buffer at once and
// asks for a screen update; screen updates are coalesced by Qt. Private
// to the platform layer (it includes Qt).

#include "platform/gui/Canvas.h"

#include <QImage>

#include <functional>

class QPainter;
class QRect;
class TControl;

class TControlCanvas : public TCanvas {
public:
  explicit TControlCanvas(TControl& control);

  // The next Render runs the paint procedure.
  void Invalidate() { FPaintPending = true; }
  bool PaintPending() const { return FPaintPending; }
  // The buffer follows the control's size; a new size needs painting.
  void SizeChanged();
  // Copies area of the buffer to the painter, painting the buffer first
  // when it is invalid: filled with the control's colour when it is opaque,
  // clear otherwise, then paint().
  void Render(QPainter& painter, const QRect& area, const std::function<void()>& paint);

  void Changed() override;
  // The buffer as it is now.
  const QImage& Image() const { return FImage; }

protected:
  void CreateHandle() override;

private:
  // The pixels of the buffer as a canvas surface. Written pixels are opaque;
  // a see-through pixel reads as what lies beneath it in the parent, so
  // raster operations that combine with the destination (transparent
  // pictures, inverted frames) see the background as on the parent itself.
  class TBufferSurface : public TCanvasSurface {
  public:
    TBufferSurface(TControlCanvas& owner, QImage& image) : FOwner(owner), FImage(image) {}
    std::int32_t Width() const override { return FImage.width(); }
    std::int32_t Height() const override { return FImage.height(); }
    void ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count, TColor* pixels) const override;
    void WritePixels(std::int32_t x, std::int32_t y, std::int32_t count, const TColor* pixels) override;
    QImage& BeginPainting() override { return FImage; }
    void EndPainting() override {}

  private:
    TControlCanvas& FOwner;
    QImage& FImage;
  };

  bool Opaque() const;
  // The colour the parent shows at the control's point (x, y).
  TColor Underlay(std::int32_t x, std::int32_t y) const;
  // True when the buffer had to be made anew.
  bool EnsureBuffer();
  void Fill();

  TControl& FControl;
  QImage FImage;
  TBufferSurface FSurface{*this, FImage};
  bool FPaintPending = true;
  bool FPainting = false;
};
