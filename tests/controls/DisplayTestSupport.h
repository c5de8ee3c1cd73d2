#pragma once
// Helpers for the display tests: a shown form to put displays on, PCM
// frames of sines at chosen amplitudes, the pixels of a display's DIB, the
// check that a display takes PCM only, and a form built from a layout whose
// player plays a generated sine on the paced null device into the displays,
// with screenshots saved beside the build.

#include "DIBTestSupport.h"

#include "audio/KoAPlay.h"
#include "controls/KoDIBCv.h"
#include "controls/KoDisplay.h"
#include "controls/KoConect.h"
#include "platform/gui/Forms.h"
#include "platform/gui/QtGraphics.h"
#include "platform/rtl/Layout.h"

#include "support/PcmFormats.h"
#include "support/TestSupport.h"
#include "support/WaveWriter.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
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

// A display given a coded or a 24-bit format raises its own error class
// with "Invalid WaveFormat" and keeps its frame size.
template <class E>
void ExpectRefusesNonPcm(IKoPCMDisplay& display) {
  const WAVEFORMATEX wide = pcmtest::Pcm(24, 2, 44100);
  for (const WAVEFORMATEX* format : {&pcmtest::AdpcmFormat(), &wide}) {
    const std::int32_t bytes = display.FrameBytes();
    try {
      display.SetPWaveFormat(format);
      ADD_FAILURE() << "took " << pcmtest::Describe(*format);
    } catch (const E& e) {
      EXPECT_EQ(e.Message(), SKoInvalidWaveFormat);
    }
    EXPECT_EQ(display.FrameBytes(), bytes) << pcmtest::Describe(*format);
  }
}

// The layout of a form with the player (4096-byte buffers, 40 of them, on
// its own thread) feeding KoConnector1, whose slots are given as layout
// lines ("    Meter1 = Meter1\n"), and the display objects after it.
inline std::string PlayerLayout(const std::string& slotLines, const std::string& displays) {
  return std::string("object TForm\n"
                     "  Color = clBtnFace\n"
         "  object AudioPlayer: TKoAudioPlayer\n"
         "    BufferSize = 4096\n    NumBuffers = 40\n    DeviceID = MapperId\n"
         "    CallBackMode = cmThread\n    Output = KoConnector1\n  end\n"
         "  object KoConnector1: TKoConnector\n"
         "    EnterIdle = False\n    Input = AudioPlayer\n") +
         slotLines + "  end\n" + displays + "end\n";
}

// The form as the screen shows it (rendered offscreen).
inline QImage Grab(TCustomForm* form) {
  return form->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The same, saved beside the build as name.png and enlarged four times as
// name-x4.png, for looking at.
inline QImage SaveScreenshot(TCustomForm* form, const std::string& name) {
  const QImage screen = Grab(form);
  const QString png = QCoreApplication::applicationDirPath() + "/../" + QString::fromStdString(name) + ".png";
  screen.save(png);
  screen.scaled(screen.size() * 4).save(QString(png).replace(".png", "-x4.png"));
  return screen;
}

// The colour of a screen pixel.
inline TColor ScreenColor(const QImage& screen, std::int32_t x, std::int32_t y) {
  return QRgbToColor(screen.pixel(x, y));
}

// Whether (x, y) or one of its eight neighbours shows color.
inline bool ColorNear(const QImage& screen, TPoint p, TColor color) {
  for (std::int32_t dy = -1; dy <= 1; ++dy)
    for (std::int32_t dx = -1; dx <= 1; ++dx)
      if (screen.valid(p.X + dx, p.Y + dy) && ScreenColor(screen, p.X + dx, p.Y + dy) == color) return true;
  return false;
}

// A shown form built from a layout with an AudioPlayer, which plays a 16-bit
// stereo sine at 44100 Hz (each channel its own peak) on the paced null
// device. The player is stopped and the connectors' pump has ended when it
// goes.
class TPlayedForm {
public:
  TPlayedForm(const std::string& layout, double frequency, double left, double right, std::int32_t width = 320,
              std::int32_t height = 240, double seconds = 4.0)
      : FAudio("TUNEBARN_AUDIO", "null"), FWave(FDir.File("sine.wav")), FForm(ShownForm(width, height)) {
    wavewriter::WriteSine(FWave, seconds, frequency, left, right);
    ReadComponentResource(FForm.get(), layout);
    FPlayer = dynamic_cast<TKoAudioPlayer*>(FForm->FindComponent("AudioPlayer"));
    if (FPlayer != nullptr) FPlayer->SetFileName(FWave);
    // The layout's controls are shown on the form.
    for (std::int32_t i = 0; i < FForm->ComponentCount(); ++i)
      if (auto* control = dynamic_cast<TControl*>(FForm->Components(i)))
        if (control->Parent() == nullptr) control->SetParent(FForm.get());
  }
  ~TPlayedForm() {
    if (FPlayer == nullptr) return;
    Stop();
    testsupport::PumpUntil([] { return !TKoConnector::PumpRunning(); });
  }
  TPlayedForm(const TPlayedForm&) = delete;
  TPlayedForm& operator=(const TPlayedForm&) = delete;

  TForm* Form() const { return FForm.get(); }
  TKoAudioPlayer* Player() const { return FPlayer; }
  template <class T>
  T* Find(const std::string& name) const {
    return dynamic_cast<T*>(FForm->FindComponent(name));
  }
  // Plays until the heard position has passed ms; false when it does not in time.
  bool PlayUntil(std::int32_t ms) {
    if (FPlayer == nullptr) return false;
    if (FPlayer->State() == 0) FPlayer->Play();
    return testsupport::PumpUntil([&] { return FPlayer->Position() > ms; }, std::chrono::milliseconds(10000));
  }
  void Stop() {
    FPlayer->Stop();
    testsupport::PumpUntil([&] { return FPlayer->State() == 0; });
  }
  // The form as the screen shows it, saved beside the build as name.png and
  // enlarged four times as name-x4.png, for looking at.
  QImage Screenshot(const std::string& name) const { return SaveScreenshot(FForm.get(), name); }

private:
  testsupport::TEnvOverride FAudio;
  testsupport::TempDir FDir;
  std::string FWave;
  TFormPtr FForm;
  TKoAudioPlayer* FPlayer = nullptr;
};

} // namespace displaytest
