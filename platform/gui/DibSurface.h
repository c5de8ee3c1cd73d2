#pragma once
// A canvas surface over pixels that its subclass keeps in a layout of its
// own (the displays' device-independent bitmaps, for instance): the
// subclass only reads and writes colours. Painting (text, shapes, pictures)
// happens on an RGB copy, and EndPainting stores back the pixels that the
// painting touched or whose colour changed, and nothing else, so the
// palette indexes of untouched pixels (animated entries among them) stay.

#include "platform/gui/Canvas.h"

#include <memory>

class TDibSurface : public TCanvasSurface {
public:
  TDibSurface();
  ~TDibSurface() override;

  QImage& BeginPainting() final;
  void EndPainting() final;

private:
  std::unique_ptr<QImage> FImage;
};
