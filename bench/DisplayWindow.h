#pragma once
// The application's player, connector, level bars and spectrum on a shown
// form, read from the layout the display tests use; for the display
// benchmarks.

#include "audio/KoAPlay.h"
#include "controls/KoConect.h"
#include "controls/KoLevel.h"
#include "controls/KoSpectr.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/Messages.h"
#include "tests/support/DisplayLayout.h"

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>

namespace realtime {

struct TFormDeleter {
  void operator()(TForm* form) const { delete form; }
};

// The application's player, connector, level bars and spectrum on a shown form.
struct TDisplayWindow {
  TDisplayWindow() : Form(new TForm(Application)) {
    Form->AfterConstruction("object TForm\nend\n");
    Form->SetBounds(0, 0, 220, 140);
    Form->Show();
    ReadComponentResource(Form.get(), displaylayout::KApplicationDisplays);
    Player = dynamic_cast<TKoAudioPlayer*>(Form->FindComponent("AudioPlayer"));
    Connector = dynamic_cast<TKoConnector*>(Form->FindComponent("KoConnector1"));
    Right = dynamic_cast<TKoLevel*>(Form->FindComponent("Level1"));
    Left = dynamic_cast<TKoLevel*>(Form->FindComponent("Level2"));
    Spectrum = dynamic_cast<TKoSpectrum*>(Form->FindComponent("Spectrum1"));
    for (TControl* c : std::initializer_list<TControl*>{Right, Left, Spectrum}) c->SetParent(Form.get());
  }
  // Plays the file for the given time (or to its end), handling messages.
  void Play(const std::string& file, double seconds) {
    Player->SetFileName(file);
    Player->Play();
    WaitWhilePlaying(seconds);
    Player->Stop();
  }
  // Handles messages for the given time or until the player stops, sleeping
  // in between: no polling wakes the GUI thread.
  void WaitWhilePlaying(double seconds) {
    using namespace std::chrono;
    const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    for (auto now = steady_clock::now(); now < end && (Player->State() & 4) != 0; now = steady_clock::now())
      WaitMessage(static_cast<std::uint32_t>(ceil<milliseconds>(end - now).count()));
  }
  std::unique_ptr<TForm, TFormDeleter> Form;
  TKoAudioPlayer* Player = nullptr;
  TKoConnector* Connector = nullptr;
  TKoLevel* Right = nullptr;
  TKoLevel* Left = nullptr;
  TKoSpectrum* Spectrum = nullptr;
};

} // namespace realtime
