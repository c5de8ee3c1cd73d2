/*
 * Overlays a form's widget with a transparent child widget. The sheet shows a layer image and,
 * above it, a list of XOR lines. TImpl owns the layer, the canvas that draws into it through
 * TLayerSurface, and the line list. Each canvas change and each line toggle schedules a repaint,
 * which draws the layer and then the lines. An event filter on the form resizes the sheet and
 * layer with the form and lifts the sheet above each child added later.
 */
#include "platform/gui/DesignSurface.h"

#include "platform/gui/ControlWidget.h"
#include "platform/gui/Forms.h"
#include "platform/gui/QtGraphics.h"

#include <QChildEvent>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Paints through its owner and keeps every mouse event from reaching the
// form (a widget that ignores one hands it on to its parent).
class TSheet : public QWidget {
public:
  TSheet(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), FPaint(std::move(paint)) {
    setMouseTracking(true);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    FPaint(painter);
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
  void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }

private:
  std::function<void(QPainter&)> FPaint;
};

} // namespace

class TDesignSurface::TImpl : public QObject {
public:
  explicit TImpl(TCustomForm* form) : FForm(form), FFormWidget(form->Widget()) {
    // The sheet is a child of the form widget, so Qt deletes it with the form; the QPointer then
    // reads null.
    FSheet = new TSheet(FFormWidget, [this](QPainter& painter) { Paint(painter); });
    FCanvas.SetSurface(&FSurface);
    // Sizes the sheet and layer to the form before the sheet is shown; raise puts it above the
    // controls the form already has.
    Fit();
    FSheet->show();
    FSheet->raise();
    FFormWidget->installEventFilter(this);
  }

  ~TImpl() override {
    // Either widget may be gone by now, as both are held through QPointer; deleting a null pointer
    // does nothing.
    if (FFormWidget) FFormWidget->removeEventFilter(this);
    delete FSheet.data();
  }

  struct TXorLine {
    TPoint From;
    TPoint To;
    TColor Color;
    std::int32_t Width;
    // Equality over all four fields is what lets XorLine find the same line again and remove it.
    bool operator==(const TXorLine&) const = default;
  };

  // Pixels as the canvas sees them: clear ones read as the form's colour.
  class TLayerSurface : public TCanvasSurface {
  public:
    explicit TLayerSurface(TImpl& owner) : FOwner(owner) {}
    std::int32_t Width() const override { return FOwner.FLayer.width(); }
    std::int32_t Height() const override { return FOwner.FLayer.height(); }
    void ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count, TColor* pixels) const override {
      const auto* row = reinterpret_cast<const QRgb*>(FOwner.FLayer.constScanLine(y)) + x;
      const TColor under = ColorToDrawRGB(FOwner.FForm->Color());
      // Pixels with zero alpha are those never drawn or reset by Clear.
      for (std::int32_t i = 0; i < count; ++i) pixels[i] = qAlpha(row[i]) == 0 ? under : QRgbToColor(row[i]);
    }
    void WritePixels(std::int32_t x, std::int32_t y, std::int32_t count, const TColor* pixels) override {
      auto* row = reinterpret_cast<QRgb*>(FOwner.FLayer.scanLine(y)) + x;
      std::transform(pixels, pixels + count, row, ColorToQRgb);
    }
    QImage& BeginPainting() override { return FOwner.FLayer; }
    void EndPainting() override {}

  private:
    TImpl& FOwner;
  };

  class TLayerCanvas : public TCanvas {
  public:
    explicit TLayerCanvas(TImpl& owner) : FOwner(owner) {}
    void Changed() override {
      TCanvas::Changed();
      FOwner.Update();
    }

  private:
    TImpl& FOwner;
  };

  void Update() {
    // update only queues a paint event; several changes before it runs give one repaint.
    if (FSheet) FSheet->update();
  }

  void Clear() {
    FLayer.fill(Qt::transparent);
    if (FSheet) FSheet->raise();
    Update();
  }

  void Paint(QPainter& painter) {
    painter.drawImage(0, 0, FLayer);
    if (FXorLines.empty()) return;
    // The lines are drawn from the list on every paint, over a freshly drawn layer, so removing
    // one from the list erases it. A width of 0 or less still gives a 1-pixel line, and flat caps
    // stop at the ends.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (const TXorLine& line : FXorLines) {
      QPen pen(ColorToQColor(line.Color));
      pen.setWidth(std::max(line.Width, 1));
      pen.setCapStyle(Qt::FlatCap);
      painter.setPen(pen);
      painter.drawLine(ToQPoint(line.From), ToQPoint(line.To));
    }
  }

  // Follows the form's client size, keeping what was drawn.
  void Fit() {
    if (!FSheet || !FFormWidget) return;
    const QSize size = FFormWidget->size();
    FSheet->setGeometry(0, 0, size.width(), size.height());
    // An unchanged size keeps the layer; otherwise the old picture goes to the top-left of a clear
    // one, so 200 x 100 grown to 300 x 100 keeps its left 200 columns.
    if (FLayer.size() == size) return;
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    if (!FLayer.isNull()) {
      QPainter painter(&layer);
      painter.drawImage(0, 0, FLayer);
    }
    FLayer = std::move(layer);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != FFormWidget) return false;
    if (event->type() == QEvent::Resize) Fit();
    // A control added to the form comes above the sheet; lift it again once
    // the control has taken its place.
    if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child() != FSheet.data())
      QTimer::singleShot(0, FSheet.data(), [sheet = FSheet] {
        // The timer is tied to the sheet and the sheet is checked again, so nothing runs once it
        // is gone.
        if (sheet) sheet->raise();
      });
    // The form still gets every event it is sent.
    return false;
  }

  TCustomForm* FForm;
  QPointer<QWidget> FFormWidget;
  QPointer<TSheet> FSheet;
  QImage FLayer;
  // Declared after FLayer, which they reach through the owner; the constructor links the canvas to
  // this surface.
  TLayerSurface FSurface{*this};
  TLayerCanvas FCanvas{*this};
  std::vector<TXorLine> FXorLines;
};

TDesignSurface::TDesignSurface(TCustomForm* form) : FImpl(std::make_unique<TImpl>(form)) {}

TDesignSurface::~TDesignSurface() = default;

TCanvas* TDesignSurface::Canvas() const { return &FImpl->FCanvas; }

void TDesignSurface::Clear() { FImpl->Clear(); }

void TDesignSurface::XorLine(TPoint from, TPoint to, TColor color, std::int32_t width) {
  const TImpl::TXorLine line{from, to, color, width};
  auto& lines = FImpl->FXorLines;
  // Toggle: an identical line already in the list is removed, else the line is added; two calls
  // with (0,0)-(10,0), red, width 1 leave the list as before.
  if (const auto it = std::find(lines.begin(), lines.end(), line); it != lines.end())
    lines.erase(it);
  else
    lines.push_back(line);
  FImpl->Update();
}

void TDesignSurface::ClearXorLines() {
  FImpl->FXorLines.clear();
  FImpl->Update();
}

std::int32_t TDesignSurface::XorLineCount() const { return static_cast<std::int32_t>(FImpl->FXorLines.size()); }

// Null once the sheet has been deleted with the form.
QWidget* TDesignSurface::Widget() const { return FImpl->FSheet.data(); }
