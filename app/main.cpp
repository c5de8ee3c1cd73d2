// The jukebox: the start-up guard (which may end the process here), the
// main window, then the search-paths and filter windows, then the message
// loop until the switch-off ends it. Ends with status 1 when a save of the
// user's files failed.

#include "app/KoScrsv.h"
#include "app/forms/FilterForm.h"
#include "app/forms/MainForm.h"
#include "app/forms/SearchPathsForm.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiProcess.h"

int main(int argc, char** argv) {
  const KoScrsv::TScope guard(argc, argv);
  TGuiProcess process(argc, argv);
  Application->Initialize();
  Application->SetTitle("Tunebarn");
  Application->CreateForm(MainForm);
  Application->CreateForm(SearchPathsForm);
  Application->CreateForm(FilterForm);
  Application->Run();
  return MainForm != nullptr && MainForm->SavesFailed() ? 1 : 0;
}
