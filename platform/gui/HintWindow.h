#pragma once
// The small window that shows a control's hint near the mouse: the
// classic tooltip colours, a one-pixel frame and the text drawn with the
// canvas's text formatting (line breaks at CR/LF, tabs, wrapped at 300
// pixels). Private to the platform layer (it includes Qt).

#include "platform/gui/Graphics.h"

#include <QImage>
#include <QWidget>

#include <string>

class THintWindow : public QWidget {
public:
  THintWindow();
  // Shows text with the window's top left at screenPos, kept on the screen.
  void ActivateHint(TPoint screenPos, const std::string& text);
  const std::string& Text() const { return FText; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::string FText;
  QImage FImage;
};
