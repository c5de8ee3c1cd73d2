// The jukebox: the start-up guard (which may end the process here), the
// main window, then the database viewer, the search-paths, track information, filter, help,
// blank-screen and log windows, then the message loop until the switch-off ends it. Ends with
// status 1 when a save of the user's files failed.

#include "app/KoScrsv.h"
#include "app/forms/BlankScreen.h"
#include "app/forms/DBViewForm.h"
#include "app/forms/FilterForm.h"
#include "app/forms/HelpForm.h"
#include "app/forms/LogDisplayForm.h"
#include "app/forms/MainForm.h"
#include "app/forms/SearchPathsForm.h"
#include "app/forms/TrackInfoForm.h"
#include "app/upkeep/UserFiles.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiProcess.h"

#include <functional>

int main(int argc, char** argv) {
  const KoScrsv::TScope guard(argc, argv, UserFilesDir());
  TGuiProcess process(argc, argv);
  Application->Initialize();
  Application->SetTitle("Tunebarn");
  // The windows in the order they are made: the main window first, so its
  // creation runs before any other window exists.
  const std::function<void()> windows[] = {
      [] { Application->CreateForm(MainForm); },
      [] { Application->CreateForm(DBViewForm); },
      [] { Application->CreateForm(SearchPathsForm); },
      [] { Application->CreateForm(TrackInfoForm); },
      [] { Application->CreateForm(FilterForm); },
      [] { Application->CreateForm(HelpForm); },
      [] { Application->CreateForm(BlankScreen); },
      [] { Application->CreateForm(LogDisplayForm); },
  };
  for (const auto& create : windows) create();
  Application->Run();
  return MainForm != nullptr && MainForm->SavesFailed() ? 1 : 0;
}
