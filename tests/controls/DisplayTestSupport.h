#pragma once
// Helpers for the display tests: a shown form to put displays on, PCM
// frames of sines at chosen amplitudes, and the pixels of a display's DIB.

#include "DIBTestSupport.h"

#include "controls/KoDIBCv.h"
#include "platform/gui/Forms.h"
#include "platform/gui/QtGraphics.h"

#include "support/PcmFormats.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QWidget>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace displaytest {

struct TFormDeleter {
  void operator()(TCustomForm* form) const { delete form; }
};
using TFormPtr = std::unique_ptr<TForm, TFormDeleter>;

// A shown form with the application as owner.
inline TFormPtr ShownForm(std::int32_t width = 400, std::int32_t height = 300) {
  TFormPtr form(new TForm(Application));
  form->AfterConstruction("object TForm\n  Color = clWhite\nend\n");
  form->SetBounds(0, 0, width, height);
  form->Show();
  testsupport::PumpFor(std::chrono::milliseconds(10));
  return form;
}

// Interleaved 16-bit stereo (or mono) frames of a sine with the given peak
// amplitude, frequency and sample rate; left and right may differ.
inline pcmtest::TBytes Sine16(std::int32_t frames, double frequency, double rate, double left,
                              double right, bool stereo = true, double phase = 0.0) {
  std::vector<int> values;
  for (std::int32_t i = 0; i < frames; ++i) {
    const double s = std::sin(2.0 * std::numbers::pi * frequency * i / rate + phase);
    values.push_back(static_cast<int>(std::lround(s * left)));
    if (stereo) values.push_back(static_cast<int>(std::lround(s * right)));
  }
  return pcmtest::Samples(16, values);
}

// The same at 8 bits (silence 128).
inline pcmtest::TBytes Sine8(std::int32_t frames, double frequency, double rate, double amplitude) {
  std::vector<int> values;
  for (std::int32_t i = 0; i < frames; ++i)
    values.push_back(128 + static_cast<int>(std::lround(std::sin(2.0 * std::numbers::pi * frequency * i / rate) *
                                                         amplitude)));
  return pcmtest::Samples(8, values);
}

// Pixels of the control's picture on the screen inside at (control
// coordinates) whose colour is not that of the DIB's pixel at the same
// place (the DIB's origin at at's top-left corner).
inline std::int32_t ScreenPixelsUnlikeDIB(TControl* control, TKoDIBCanvas* dib, const TRect& at) {
  const QImage screen = control->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  std::int32_t count = 0;
  for (std::int32_t y = at.Top; y < at.Bottom; ++y)
    for (std::int32_t x = at.Left; x < at.Right; ++x)
      if (QRgbToColor(screen.pixel(x, y)) != dib->Pixels(x - at.Left, y - at.Top)) ++count;
  return count;
}

} // namespace displaytest
