#pragma once
// A see-through sheet over a form's whole client area for what design-time
// components draw: handles and lines on its canvas (clear where nothing was
// drawn, so the form shows through), and rubber-band lines XORed with what
// shows beneath them.
//
// The sheet takes the mouse from the form's controls: none of them sees a
// press, move or release while it lies over them. The application-wide
// message hook (FormMessages.h) reports those events as the form's, in its
// client coordinates. The sheet follows the form's size and stays above
// the form's controls; it goes with the form.

#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"

#include <cstdint>
#include <memory>

class QWidget;
class TCustomForm;

class TDesignSurface {
public:
  explicit TDesignSurface(TCustomForm* form);
  ~TDesignSurface();
  TDesignSurface(const TDesignSurface&) = delete;
  TDesignSurface& operator=(const TDesignSurface&) = delete;

  // The canvas on the sheet; what it draws shows at the next screen update.
  // Pixels it has not drawn read as the form's colour.
  TCanvas* Canvas() const;
  // Makes the whole sheet clear again (XOR lines stay).
  void Clear();

  // Draws a line by XOR with what shows beneath it, or removes it when the
  // same line (ends, colour and width) is drawn already: drawing a line
  // twice leaves the picture as it was.
  void XorLine(TPoint from, TPoint to, TColor color, std::int32_t width);
  void ClearXorLines();
  std::int32_t XorLineCount() const;

  // The sheet's widget (for tests that send it mouse events).
  QWidget* Widget() const;

private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};
