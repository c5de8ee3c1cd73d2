/*
 * Measures the hint text on a one-pixel scratch image, then draws the background, frame and text
 * once into a cached image of fitting size; paintEvent only copies that image to the window.
 */
#include "platform/gui/HintWindow.h"

#include "platform/gui/Canvas.h"
#include "platform/gui/QtGraphics.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

constexpr std::int32_t MaxHintWidth = 300;
constexpr std::uint32_t HintFlags = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;

} // namespace

THintWindow::THintWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("HintWindow"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void THintWindow::ActivateHint(TPoint screenPos, const std::string& text) {
  FText = text;
  TCanvas canvas;
  // DT_CALCRECT measures without drawing: textRect, at most 300 wide, comes back holding the
  // wrapped text's size.
  QImage probe(1, 1, QImage::Format_RGB32);
  TImageSurface probeSurface(probe);
  canvas.SetSurface(&probeSurface);
  canvas.Font()->SetColor(clInfoText);
  TRect textRect = Rect(0, 0, MaxHintWidth, 0);
  canvas.DrawText(text, textRect, HintFlags | DT_CALCRECT);

  // Leaves room for the one-pixel frame and the padding; the text is drawn at (3, 2).
  FImage = QImage(textRect.Width() + 6, textRect.Height() + 4, QImage::Format_RGB32);
  TImageSurface surface(FImage);
  canvas.SetSurface(&surface);
  canvas.Brush()->SetColor(clInfoBk);
  canvas.FillRect(Rect(0, 0, FImage.width(), FImage.height()));
  canvas.Brush()->SetColor(clWindowFrame);
  canvas.FrameRect(Rect(0, 0, FImage.width(), FImage.height()));
  canvas.Brush()->SetStyle(bsClear);
  OffsetRect(textRect, 3, 2);
  canvas.DrawText(text, textRect, HintFlags);
  canvas.SetSurface(nullptr);

  QPoint pos(screenPos.X, screenPos.Y);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Keeps the image on the primary screen. For example, a 100-pixel-wide hint at x 1900 on a
    // 1920-wide screen moves to x 1820; when the hint is wider than the screen, the left and top
    // edges win.
    pos.setX(std::max(area.left(), std::min(pos.x(), area.right() + 1 - FImage.width())));
    pos.setY(std::max(area.top(), std::min(pos.y(), area.bottom() + 1 - FImage.height())));
  }
  setGeometry(QRect(pos, FImage.size()));
  show();
  update();
}

void THintWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, FImage);
}
