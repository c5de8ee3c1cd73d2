#pragma once
// What the real-time benchmark programs share: the --seconds=N argument,
// the paced null device, the application's display window read from its
// layout, and CPU clocks of the process and of the calling thread.

#include "audio/KoAPlay.h"
#include "controls/KoConect.h"
#include "controls/KoLevel.h"
#include "controls/KoSpectr.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/Messages.h"
#include "tests/support/DisplayLayout.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace realtime {

// A file in the temporary folder, removed on destruction.
class TTempFile {
public:
  explicit TTempFile(const std::string& name)
      : FPath((std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string()) {}
  ~TTempFile() { std::remove(FPath.c_str()); }
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

// --seconds=N from the command line, else fallback.
inline double SecondsArgument(int argc, char** argv, double fallback) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--seconds=")) return std::max(std::atof(argv[i] + 10), 0.5);
  }
  return fallback;
}

// Offscreen drawing and the paced null device, unless told otherwise.
inline void SetEnvironment() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TUNEBARN_AUDIO", "null", 0);
}

inline double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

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
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && (Player->State() & 4) != 0) WaitMessage(10);
    Player->Stop();
  }
  std::unique_ptr<TForm, TFormDeleter> Form;
  TKoAudioPlayer* Player = nullptr;
  TKoConnector* Connector = nullptr;
  TKoLevel* Right = nullptr;
  TKoLevel* Left = nullptr;
  TKoSpectrum* Spectrum = nullptr;
};

} // namespace realtime
