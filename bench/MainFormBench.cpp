// The main window, offscreen, on a library of 100 000 records:
// - adding the whole current view to the playlist as the user does it (a
//   left release on the view's name, the question about more than ten hours
//   answered Yes), timed until the playlist holds the lines and its list
//   view, shown, has laid out and painted them. The view holds about nine
//   records in ten. Goal: at most 1 s.
// - opening the database viewer with the "Edit Database" button, timed
//   until the viewer shows every record and has painted once. Goal: at most
//   200 ms.
#include "app/forms/DBViewForm.h"
#include "app/forms/MainForm.h"
#include "app/library/LibraryDb.h"
#include "app/play/PlayList.h"
#include "controls/KoBmpBtn.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiProcess.h"
#include "platform/gui/Grids.h"
#include "platform/gui/Timers.h"
#include "support/SyntheticLibrary.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

constexpr std::int32_t kRecords = 100000;

// A User Files folder holding the synthetic library's files, as a start
// finds them; the main window reads it from TUNEBARN_USER_FILES.
class TBenchUserFiles {
public:
  TBenchUserFiles() {
    TLibraryDb library(FDir.Path());
    if (!library.InstallRecords(benchlibrary::ListOf(benchlibrary::SyntheticRecords(kRecords))) ||
        !library.CloseDB())
      throw std::runtime_error("could not write the library");
    setenv("TUNEBARN_USER_FILES", FDir.Path().c_str(), 1);
  }

private:
  benchlibrary::BenchDir FDir;
};

class TBenchMainForm {
public:
  TBenchMainForm() : FForm(new TMainForm(Application)) {
    FForm->AfterConstruction();
    FForm->Show();
    FForm->DelayTimerTimer(FForm->DelayTimer); // the first tick's start-up work
    if (!FForm->Library().Loaded() || FForm->Library().RecordCount() != kRecords)
      throw std::runtime_error("the main window did not load the library");
    FForm->ShowPlayList();
    Application->ProcessMessages();
  }
  ~TBenchMainForm() { delete FForm; }
  TBenchMainForm(const TBenchMainForm&) = delete;
  TBenchMainForm& operator=(const TBenchMainForm&) = delete;
  TMainForm& Form() { return *FForm; }

private:
  TBenchUserFiles FUserFiles;
  TMainForm* FForm;
};

// Made once, at the first run: the User Files folder is found once per
// process. Freed in main, while the toolkit is still there.
std::unique_ptr<TBenchMainForm> SharedForm;

void BM_AddWholeView(benchmark::State& state) {
  if (!SharedForm) SharedForm = std::make_unique<TBenchMainForm>();
  TMainForm& form = SharedForm->Form();
  std::int64_t questions = 0;
  SetDialogSeam([&questions](const TDialogRecord&) {
    ++questions;
    return mrYes;
  });
  for (auto _ : state) {
    state.PauseTiming();
    form.ClearPlayListBtnClick(nullptr);
    Application->ProcessMessages();
    state.ResumeTiming();
    form.CurrentViewNameMouseUp(form.CurrentViewName, mbLeft, TShiftState(), 0, 0);
    Application->ProcessMessages();
    form.PlayListView->Repaint();
    state.PauseTiming();
    if (form.PlayList().Count() == 0 || form.PlayListView->Items()->Count() != form.PlayList().Count())
      state.SkipWithError("the playlist or its list view was not filled");
    state.ResumeTiming();
  }
  SetDialogSeam(nullptr);
  state.counters["lines"] = form.PlayList().Count();
  state.counters["questions"] = static_cast<double>(questions) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AddWholeView)->Unit(benchmark::kMillisecond);

// The viewer, made once beside the shared main window as the program makes it.
TDBViewForm* Viewer = nullptr;

void BM_OpenDatabaseViewer(benchmark::State& state) {
  if (!SharedForm) SharedForm = std::make_unique<TBenchMainForm>();
  TMainForm& form = SharedForm->Form();
  if (Viewer == nullptr) {
    Viewer = new TDBViewForm(Application);
    Viewer->AfterConstruction();
  }
  // Counts the cells drawn, to know the viewer painted.
  std::int64_t cells = 0;
  const TGetCellTextEvent own = Viewer->DBView->OnGetCellText;
  Viewer->DBView->OnGetCellText = [&cells, own](TObject* sender, std::int32_t col, std::int32_t row, std::string& text) {
    ++cells;
    own(sender, col, row, text);
  };
  for (auto _ : state) {
    state.PauseTiming();
    if (Viewer->Visible()) form.EditDataBaseClick(form.EditDataBase);
    Application->ProcessMessages();
    cells = 0;
    state.ResumeTiming();
    form.EditDataBaseClick(form.EditDataBase);
    Application->ProcessMessages();
    Viewer->Repaint();
    state.PauseTiming();
    if (!Viewer->Visible() || Viewer->DBView->RowCount() != kRecords + 1 || cells == 0)
      state.SkipWithError("the viewer did not show the library");
    state.ResumeTiming();
  }
  form.EditDataBaseClick(form.EditDataBase);
  Viewer->DBView->OnGetCellText = own;
  state.counters["cells drawn"] = static_cast<double>(cells);
}
BENCHMARK(BM_OpenDatabaseViewer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TUNEBARN_AUDIO", "null:fast", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TGuiProcess process(argc, argv);
  Application->Initialize();
  benchmark::RunSpecifiedBenchmarks();
  delete Viewer;
  SharedForm.reset();
  benchmark::Shutdown();
  return 0;
}
