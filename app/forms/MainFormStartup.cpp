// The main window's life: start-up and the first tick's work, the 1 s
// tick, scans of the library, and the switch-off that saves everything;
// also the binding of the window's handlers by name for its layout.

#include "app/forms/MainForm.h"

#include "app/forms/DragCursors.h"
#include "app/forms/SearchPathsForm.h"
#include "app/forms/StartupArgs.h"
#include "app/library/FindFile.h"
#include "app/library/GenreList.h"
#include "app/library/LibraryDb.h"
#include "app/library/LibraryScan.h"
#include "app/library/ViewNames.h"
#include "app/play/ClockModel.h"
#include "app/play/PlayHistory.h"
#include "app/play/TimerSwitch.h"
#include "app/play/PlayList.h"
#include "app/play/PlayerPort.h"
#include "app/play/TrackPresets.h"
#include "app/play/RestartPlayList.h"
#include "app/upkeep/EventLog.h"
#include "app/upkeep/Settings.h"
#include "app/upkeep/UserFiles.h"
#include "audio/KoAPlay.h"
#include "audio/KoHTimer.h"
#include "controls/KoBmpBtn.h"
#include "controls/KoButton.h"
#include "controls/KoLEDS.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Mouse.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Timers.h"
#include "platform/mm/SoundSystemMessages.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/LayoutPart.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Volumes.h"

#include <cstdio>
#include <vector>

namespace {

// How often a scan lets a close request through when no music plays (it
// pumps no messages then).
constexpr auto kClosePollInterval = std::chrono::milliseconds(250);

} // namespace

// Marks the 1 s tick as running; when the outermost tick returns, a close
// that came meanwhile is finished. (A modal box inside the tick runs ticks
// of its own.)
class TMainForm::TDelayTimerBusyScope {
public:
  explicit TDelayTimerBusyScope(TMainForm& form) : FForm(form), FOuter(!form.FDelayTimerBusy) {
    FForm.FDelayTimerBusy = true;
  }
  ~TDelayTimerBusyScope() {
    if (!FOuter) return;
    FForm.FDelayTimerBusy = false;
    if (!FForm.FCloseTailPending) return;
    FForm.FCloseTailPending = false;
    FForm.CloseProgramTail();
  }
  TDelayTimerBusyScope(const TDelayTimerBusyScope&) = delete;
  TDelayTimerBusyScope& operator=(const TDelayTimerBusyScope&) = delete;

private:
  TMainForm& FForm;
  bool FOuter;
};

// ---- Start-up ------------------------------------------------------------------------------

void TMainForm::FindComponents() {
  MessagePanel = LayoutPart<TPanel>(*this, "MessagePanel");
  Messages = LayoutPart<TMemo>(*this, "Messages");
  Version = LayoutPart<TLabel>(*this, "Version");
  ScanForFiles = LayoutPart<TButton>(*this, "ScanForFiles");
  EditDataBase = LayoutPart<TButton>(*this, "EditDataBase");
  FileFinder = LayoutPart<TFindFile>(*this, "FileFinder");
  AudioPlayer = LayoutPart<TKoAudioPlayer>(*this, "AudioPlayer");
  DelayTimer = LayoutPart<TTimer>(*this, "DelayTimer");
  FindLibraryComponents();
  FindPlayListComponents();
  FindSavedListComponents();
  FindPlayerComponents();
  FindClockComponents();
  FindVisualComponents();
  FindArrangementComponents();
}

void TMainForm::CreateModels() {
  ReloadView = [this] { LoadView(); };
  ViewNamesRenamed = [this] {
    for (std::size_t k = 0; k < UserButtons.size(); ++k)
      UserButtons[k]->SetCaption(FViewNames->Name(static_cast<std::int32_t>(k) + 1));
    CurrentViewName->SetCaption(FViewNames->CurrentViewName(FView->CurrentView()));
    SaveUserNames();
  };
  FEventLog = std::make_unique<TEventLog>(FUserFilesDir, Version->Caption());
  FSettings = std::make_unique<TSettings>();
  FLibrary = std::make_unique<TLibraryDb>(FUserFilesDir);
  FView = std::make_unique<TLibraryView>(*FLibrary);
  std::vector<std::string> startNames;
  for (TKoSpeedButton* button : UserButtons) startNames.push_back(button->Caption());
  FViewNames = std::make_unique<TViewNames>(startNames);
  FGenres = std::make_unique<TGenreList>();
  FPlayList = std::make_unique<TPlayList>(*FLibrary);
  CreatePlayerModels();
  FEventLog->LastOpenedFile = [this] { return FLibrary->CurrentTrackFile(); };
  FEventLog->OnWriteFailed = [this](const std::string& text) {
    FSavesFailed = true;
    ShowFileProblem(text);
  };
  FSettings->OnEvent = [this](const std::string& text) { RecordEvent(text); };
  FSettings->OnStatus = [this](const std::string& text) { ShowNotice(text); };
  FLibrary->OnEvent = [this](const std::string& text) { RecordEvent(text); };
  FLibrary->OnStatus = [this](const std::string& text, std::int32_t seconds) {
    if (seconds == 0)
      ShowNotice(text);
    else
      WriteMessage(text, seconds);
  };
  FLibrary->OnSaveFailed = [this](const std::string& text) { ReportSaveFailure(text); };
  FLibrary->OnRebuildNotice = [](const std::string& text) { MessageDlg(text, mtError, TMsgDlgButtons{mbOK}, 0); };
  FLibrary->IsPlaying = [this] { return (FPlayerPort->State() & PlayerPlayingBit) != 0; };
  FLibrary->ProcessMessages = [] { Application->ProcessMessages(); };
  FLibrary->RecordContext().MountPoint = [](const std::string& path) { return MountPointOf(path); };
  // What these report is about their stored files: the user sees it too.
  FViewNames->OnEvent = [this](const std::string& text) { ReportFileEvent(text); };
  FGenres->OnEvent = [this](const std::string& text) { ReportFileEvent(text); };
  ConnectPlayList();
  ConnectSavedPlayLists();
}

void TMainForm::FormCreate(TObject*) {
  // Another copy of the program runs: this one ends when its message loop
  // starts, after the rest of the start-up.
  if (TNamedMutex::Exists(InstanceMutexName))
    Application->Terminate();
  else
    FInstanceMutex = std::make_unique<TNamedMutex>(InstanceMutexName);
  FindComponents();
  Application->OnException = [this](TObject* sender, const Exception& e) { AppException(sender, e); };
  LoadDragCursors();
  SetWidth(800);
  SetHeight(550);
  EditModeBtn->SetCaption("Edit View");
  ShowAllBtn->SetCaption("Show All");
  FilterBtn->SetCaption("Set Filter");
  FilterOnOffBtn->SetCaption("Filter On");
  KoLabel2->SetCaption("Library");
  PlayListLabel->SetCaption("Playlist");
  KoLabel3->SetCaption("Tunebarn");
  SetHints();
  SetLibraryColumns();
  FProgramDir = ProgramDir();
  FUserFilesDir = ::UserFilesDir();
  CreateModels();
  LoadPlayHistory();
  ClearMessages();
  const std::string folderProblem = PrepareUserFilesDir(FUserFilesDir);
  ResetStartValues();
  // The program runs on with what it holds; its saves will say they failed.
  if (!folderProblem.empty()) ShowFileProblem(folderProblem);
  // The sound system's own complaints (no card, a missing device) go to the
  // log, not stderr; those of the probes made so far come now.
  SetSoundSystemMessageReceiver([this](const std::string& line) { RecordEvent(line); });
  if (const std::int32_t removed = RemoveStaleSaveFiles(FUserFilesDir); removed > 0)
    RecordEvent(Format("%d temporary files left by an interrupted save removed", removed));
  Application->SetHintPause(100);
  Application->SetHintHidePause(30000);
  // Hints reach the user through the help window instead.
  Application->SetShowHint(false);

  // An exception from here on (a settings value that cannot be read) ends
  // the start-up: neither tick runs.
  SetDefaultGenre();
  LoadID3GenreList();
  ShowVisual(VisualPanel1, false);
  ReadSettings();
  ApplyVisualSettings(FSettings->Visual1, FSettings->Visual2, FSettings->SpectrumKind);
  ShowPlayModes();
  OpenCloseTimeSettingsPanel();
  CloseSetupCoverPanel();
  ClosePresetCover();
  LoadUserNames();
  LoadView();
  GetSavedPlayLists();
  FFirstTick = true;
  DelayTimer->SetEnabled(true);
  FKeyHoldOff = 0;
  FormResize(this);
  StartEverything();
  AudioPlayer->Stop();
  RecordEvent("Tunebarn started");
  DeleteFile(UserFile(DupLogFileName));
}

// The main form's values as every start finds them.
void TMainForm::ResetStartValues() {
  for (std::string& title : FSavedTitles) title.clear();
  FMessagesEnabled = true;
  FPlayList->SetRepeatOn(false);
  FPlayList->SetShuffleOn(false);
  FLibrary->SetCurrentLine(-1);
  FLibrary->SetCurrentKey("");
  FTrackActive = false;
  FTimeCountUp = false;
  FClosePending = false;
}

void TMainForm::LoadPlayHistory() {
  if (!FHistory->LoadFromFile(UserFile(PlayHistoryFileName))) ClearPlayHistory();
}

void TMainForm::StartupWork() {
  const std::string pathsFile = UserFile(LibraryPathsFileName);
  std::vector<std::string> args;
  for (std::int32_t i = 1; i <= ParamCount(); ++i) args.push_back(ParamStr(i));
  TStartupArgs given;
  if (!args.empty() && !args[0].empty()) {
    given = ReadStartupArgs(args);
    if (given.ResumeRequested) FResumeRequested = true;
    if (!given.Roots.empty()) {
      try {
        SaveSearchPaths(pathsFile, given.Roots);
        FindFiles(pathsFile);
      } catch (const std::exception& e) {
        // The roots given are still scanned; only the next start misses them.
        ReportSaveFailure(std::string(LibraryPathsFileName) + " could not be saved: " + e.what());
        FindFiles(given.Roots);
      }
    }
    LoadView();
  }
  if (FSettings->AlwaysSearch == 1) {
    FindFiles(pathsFile);
    LoadView();
  }
  if (FResumeRequested) ResumePlaying();
  // After the scans: each clears the message panel.
  constexpr std::int32_t notFolderSeconds = 30;
  for (const std::string& arg : given.NotFolders) {
    const std::string text = NotAFolderText(arg);
    RecordEvent(text);
    WriteMessage(text, notFolderSeconds);
  }
  // An empty library: the maintenance buttons open beside the search paths.
  if (FDatabaseEmpty && !FSwitchedOff) {
    VisualPanel1->Hide();
    ScanForFilesClick(this);
  }
  if (MainFormSeams().StartupDone) MainFormSeams().StartupDone(*this);
}

void TMainForm::DelayTimerTimer(TObject*) {
  TDelayTimerBusyScope busy(*this);
  if (FCloseWaiting && !FLibrary->Busy()) SwitchOff();
  CoverBoxHopTick();
  ++FTickCount;
  FTimerSwitch->Tick(FClock->CurrentMinute());
  if (FFirstTick) {
    FFirstTick = false;
    if (SettingOn(FSettings->Maximised)) {
      SetSizeBtnClick(this);
      Repaint();
    }
    if (!FSwitchedOff) StartupWork();
  }
  ClockTick();
  KeyboardIndicatorTick();
  CountDownTick();
}

// The lamp says whether keys reach the jukebox: out while a text is edited
// (and throughout edit mode, whose captions open at any time), while a
// secondary window is active and while a list keeps the keys after its last
// use; then the window takes them back, and a cover shown meanwhile for a
// selected album gives way to the playing track's.
void TMainForm::KeyboardIndicatorTick() {
  if (FEditFocus || FLibraryEditMode || FSecondaryInput) {
    KeysActiveLED->SetEnabled(false);
    return;
  }
  if (FKeyHoldOff > 0) {
    --FKeyHoldOff;
    KeysActiveLED->SetEnabled(false);
    return;
  }
  SetActiveControl(nullptr);
  KeysActiveLED->SetEnabled(true);
  if (FCoverPending) {
    ShowCDCover(FLibrary->CurrentLine());
    FCoverPending = false;
  }
}

// The seconds counted down for the panels and messages that close themselves.
void TMainForm::CountDownTick() {
  const TTickCountsDue due = FCounts.Tick(FPresets->PresetsChanged());
  if (due.HideMessagePanel) {
    MessagePanel->Hide();
    Messages->Lines()->Clear();
  }
  if (due.HideTempMessage) TempMsgPanel->Hide();
  if (due.ShowVisualPanel) VisualPanel1->Show();
  if (due.ClosePresetCover) ClosePresetCover();
}

// ---- The 100 ms tick ----------------------------------------------------------------------

// Whatever the tick meets (a damaged record, a failing device), the next
// tick comes: an exception is reported by the application's handler and
// leaves the tick on, unless the program has closed meanwhile.
class TMainForm::THiTimerRestart {
public:
  explicit THiTimerRestart(TMainForm& form) : FForm(form) {}
  ~THiTimerRestart() {
    if (!FForm.FProgramClosed) FForm.HiTimer->SetEnabled(true);
  }
  THiTimerRestart(const THiTimerRestart&) = delete;
  THiTimerRestart& operator=(const THiTimerRestart&) = delete;

private:
  TMainForm& FForm;
};

void TMainForm::HiTimerTimer(TObject*) {
  HiTimer->SetEnabled(false);
  const THiTimerRestart restart(*this);
  UpdateClock();
  // A held button that lost the mouse (to a dialog, to another window)
  // may never see its release: its repeat ends with the hold.
  if (FRepeatCount != 0 && GetCaptureControl() == nullptr) FRepeatCount = 0;
  if (FRepeatCount != 0) {
    if (FRepeatCount < 2)
      RunRepeat(FRepeatCode);
    else
      --FRepeatCount;
  }
  if (FTrackActive) {
    if (FollowActiveTrack() && FClosePending) CloseProgram();
  } else if (FClosePending) {
    CloseProgram();
  } else if (!FSwitchedOff) {
    // A tick run by a pump inside the switch-off's saves would start a
    // track the close then waits for, saved nowhere.
    PlayNextTrack();
  }
}

void TMainForm::RunRepeat(std::int32_t code) {
  switch (code) {
  case rcViewsLeft: UsersLeftClick(this); break;
  case rcViewsRight: UsersRightClick(this); break;
  case rcPromote: PromoteBtnClick(this); break;
  case rcDemote: DemoteBtnClick(this); break;
  case rcDeleteTrack: DeleteTrackBtnClick(this); break;
  default: break;
  }
}

// ---- Switch-off ----------------------------------------------------------------------------

void TMainForm::FormClose(TObject*, TCloseAction& Action) {
  Action = caNone;
  if (!FClosePending) SwitchOff();
}

namespace {

// One save of the switch-off: a failure is reported and the next save still runs.
template <class F>
void TrySave(TMainForm& form, const char* what, F&& save) {
  try {
    save();
  } catch (const std::exception& e) {
    form.ReportSaveFailure(std::string(what) + " could not be saved: " + e.what());
  }
}

} // namespace

void TMainForm::PowerSwitchClick(TObject*) {
  if (FClosePending || !PowerLED->Enabled()) return;
  PowerLED->SetEnabled(false);
  SwitchOff();
}

void TMainForm::SwitchOff() {
  if (FSwitchedOff) return;
  // Library work lower on the stack finishes first; the 1 s tick comes back.
  if (FLibrary->Busy()) {
    FCloseWaiting = true;
    return;
  }
  FSwitchedOff = true;
  FCloseWaiting = false;
  StopPlayingCurrentTrack(2000);
  // Nobody is asked during a switch-off: changed presets go, as with No,
  // so the library saved now must not keep what the sliders wrote. The
  // fading track keeps the volume it is heard at; the sliders go back when
  // it is over.
  if (FPresets->PresetsChanged()) FPresets->RestoreLoadedFields();
  TrySave(*this, RestartPlayListFileName, [this] { SaveCurrentPlayList(); });
  TrySave(*this, DatabaseFileName, [this] { CloseDB(); });
  TrySave(*this, SettingsFileName, [this] { SaveSettings(); });
  TrySave(*this, GenreListFileName, [this] { FGenres->Save(FUserFilesDir); });
  TrySave(*this, PlayHistoryFileName, [this] { FHistory->SaveToFile(UserFile(PlayHistoryFileName)); });
  // The 100 ms tick ends the fading track, then closes.
  if (HiTimer->Enabled()) {
    FClosePending = true;
    return;
  }
  CloseProgram();
}

void TMainForm::CloseProgram() {
  if (FProgramClosed) return;
  FProgramClosed = true;
  HiTimer->SetEnabled(false);
  RecordEvent("Tunebarn ended");
  if (FDelayTimerBusy) {
    FCloseTailPending = true;
    EndModalWork();
    return;
  }
  CloseProgramTail();
}

void TMainForm::CloseProgramTail() {
  DelayTimer->SetEnabled(false);
  HiTimer->SetEnabled(false);
  if (WindowState() == wsMaximized) {
    SetWindowState(wsMinimized);
    ShowTitlebar();
  }
  Application->Terminate();
}

// A modal window inside the 1 s tick would keep the tick, and so the close, waiting.
void TMainForm::EndModalWork() {
  if (SearchPathsForm != nullptr && SearchPathsForm->Modal()) SearchPathsForm->SetModalResult(mrCancel);
}

void TMainForm::FindFiles(const std::string& rootsFile) {
  RunScan([&](TLibraryScan& scan) { scan.FindFiles(rootsFile); });
}

void TMainForm::FindFiles(const std::vector<std::string>& roots) {
  RunScan([&](TLibraryScan& scan) { scan.FindRoots(roots); });
}

void TMainForm::RunScan(const std::function<void(TLibraryScan& scan)>& run) {
  if (FSwitchedOff || FLibrary->Busy()) return;
  TScreenCursorGuard hourglass;
  TLibraryScan scan(*FLibrary, *FileFinder);
  scan.Cleanup = SearchPathsForm != nullptr && SearchPathsForm->CleanupChecked();
  scan.VolumeLabel = [this](const std::string& root) { return GetVolumeLabel(root); };
  scan.OnStatus = [this](const std::string& text, std::int32_t seconds) { WriteMessage(text, seconds); };
  scan.OnClearStatus = [this] { ClearMessages(); };
  scan.OnEvent = [this](const std::string& text) { RecordEvent(text); };
  scan.StopRequested = [this] { return ScanStopRequested(); };
  FLibrary->RecordContext().UseID3 = FSettings->UseID3 == 1;
  if (MainFormSeams().ScanStarting) MainFormSeams().ScanStarting(*this);
  run(scan);
  ShowEditDataBase();
  // The scan cleared the panel: what the user must still read comes back.
  for (const std::string& notice : FNotices) WriteMessage(notice, 0);
  // A close that stopped the scan is finished now, not at the next tick.
  if (FCloseWaiting && !FLibrary->Busy()) SwitchOff();
}

bool TMainForm::ScanStopRequested() {
  const auto now = std::chrono::steady_clock::now();
  if (!FCloseWaiting && now - FLastClosePoll >= kClosePollInterval) {
    FLastClosePoll = now;
    FLibrary->PumpMessages();
  }
  return FCloseWaiting || FSwitchedOff;
}

// Centred on this window, but clear of the message panel while it shows: at
// the first start it says why the window came and what to do in it.
void TMainForm::PlaceSearchPathsForm() {
  std::optional<TBounds> panel;
  if (MessagePanel->Visible()) {
    const TPoint at = MessagePanel->ClientToScreen(Point(0, 0));
    panel = TBounds{at.X, at.Y, MessagePanel->Width(), MessagePanel->Height()};
  }
  const TRect screen = Screen->MonitorBounds(0);
  const TBounds placed =
      PlaceClearOf({Left(), Top(), Width(), Height()}, SearchPathsForm->Width(), SearchPathsForm->Height(),
                   {screen.Left, screen.Top, screen.Width(), screen.Height()}, panel);
  SearchPathsForm->SetBounds(placed.Left, placed.Top, placed.Width, placed.Height);
}

void TMainForm::ScanForFilesClick(TObject*) {
  if (FSwitchedOff || SearchPathsForm == nullptr || RefusedForLibraryWork()) return;
  FCounts.VisualPanel.Set(VisualPanelSeconds);
  // Only a pause this press made is undone: a track the 100 ms tick starts
  // while the window is open plays on.
  const bool pausedHere = (FPlayerPort->State() & PlayerPausedBit) == 0 && PausePlayer();
  ConnectWindowHelp(*SearchPathsForm);
  PlaceSearchPathsForm();
  SearchPathsForm->OnSecondaryActive = [this](bool active) { FSecondaryInput = active; };
  // Through its own close: a rename ended, a pending sort done, the opener refocused.
  SearchPathsForm->OnShowing = [this] { CloseTrackInfo(); };
  if (MainFormSeams().ModalShowing) MainFormSeams().ModalShowing(*SearchPathsForm);
  if (SearchPathsForm->ShowModal() == mrOk && !FSwitchedOff) {
    Repaint();
    FindFiles(UserFile(LibraryPathsFileName));
    LoadView();
  }
  if (pausedHere && (FPlayerPort->State() & PlayerPausedBit) != 0) PauseButtonClick(this);
}

namespace {

const bool registered = [] {
  RegisterClassInfo<TMainForm, TForm>("TMainForm")
      .Method("FormCreate", &TMainForm::FormCreate)
      .Method("FormClose", &TMainForm::FormClose)
      .Method("DelayTimerTimer", &TMainForm::DelayTimerTimer)
      .Method("ScanForFilesClick", &TMainForm::ScanForFilesClick)
      .Method("UserButtonClick", &TMainForm::UserButtonClick)
      .Method("TrackListSelectItem", &TMainForm::TrackListSelectItem)
      .Method("UserButtonMouseDown", &TMainForm::UserButtonMouseDown)
      .Method("ButtonEditEnter", &TMainForm::ButtonEditEnter)
      .Method("ButtonEditExit", &TMainForm::ButtonEditExit)
      .Method("ButtonEditKeyPress", &TMainForm::ButtonEditKeyPress)
      .Method("UsersLeftClick", &TMainForm::UsersLeftClick)
      .Method("UsersRightClick", &TMainForm::UsersRightClick)
      .Method("UsersLeftMouseDown", &TMainForm::UsersLeftMouseDown)
      .Method("UsersRightMouseDown", &TMainForm::UsersRightMouseDown)
      .Method("UsersArrowMouseUp", &TMainForm::UsersArrowMouseUp)
      .Method("CurrentViewNameMouseUp", &TMainForm::CurrentViewNameMouseUp)
      .Method("ShowAllBtnClick", &TMainForm::ShowAllBtnClick)
      .Method("FilterOnOffBtnClick", &TMainForm::FilterOnOffBtnClick)
      .Method("FilterBtnClick", &TMainForm::FilterBtnClick)
      .Method("ArtistListMouseDown", &TMainForm::ArtistListMouseDown)
      .Method("AlbumListMouseDown", &TMainForm::AlbumListMouseDown)
      .Method("TrackListMouseDown", &TMainForm::TrackListMouseDown)
      .Method("ArtistListEnter", &TMainForm::ArtistListEnter)
      .Method("AlbumListEnter", &TMainForm::AlbumListEnter)
      .Method("TrackListEnter", &TMainForm::TrackListEnter)
      .Method("KoLabel2Click", &TMainForm::KoLabel2Click)
      .Method("PlaySelectedBtnClick", &TMainForm::PlaySelectedBtnClick)
      .Method("PromoteBtnClick", &TMainForm::PromoteBtnClick)
      .Method("DemoteBtnClick", &TMainForm::DemoteBtnClick)
      .Method("DeleteTrackBtnClick", &TMainForm::DeleteTrackBtnClick)
      .Method("ClearPlayListBtnClick", &TMainForm::ClearPlayListBtnClick)
      .Method("NoDupsButtonClick", &TMainForm::NoDupsButtonClick)
      .Method("PlayListViewDblClick", &TMainForm::PlayListViewDblClick)
      .Method("TrackListDblClick", &TMainForm::TrackListDblClick)
      .Method("DeleteTrackBtnMouseDown", &TMainForm::DeleteTrackBtnMouseDown)
      .Method("PromoteBtnMouseDown", &TMainForm::PromoteBtnMouseDown)
      .Method("DemoteBtnMouseDown", &TMainForm::DemoteBtnMouseDown)
      .Method("PlayListViewSelectItem", &TMainForm::PlayListViewSelectItem)
      .Method("PlayListViewChange", &TMainForm::PlayListViewChange)
      .Method("PlayListNamesViewChange", &TMainForm::PlayListNamesViewChange)
      .Method("PlayListViewColumnClick", &TMainForm::PlayListViewColumnClick)
      .Method("PlayListNamesViewColumnClick", &TMainForm::PlayListNamesViewColumnClick)
      .Method("KoSpeedButton1Click", &TMainForm::KoSpeedButton1Click)
      .Method("HelpInfoMouseDown", &TMainForm::HelpInfoMouseDown)
      .Method("PlayListViewData", &TMainForm::PlayListViewData)
      .Method("PlayListLabelClick", &TMainForm::PlayListLabelClick)
      .Method("HiTimerTimer", &TMainForm::HiTimerTimer)
      .Method("PowerSwitchClick", &TMainForm::PowerSwitchClick)
      .Method("PlayButtonClick", &TMainForm::PlayButtonClick)
      .Method("PauseButtonClick", &TMainForm::PauseButtonClick)
      .Method("NextButtonClick", &TMainForm::NextButtonClick)
      .Method("PrevButtonClick", &TMainForm::PrevButtonClick)
      .Method("RepeatBtnClick", &TMainForm::RepeatBtnClick)
      .Method("ShuffleBtnClick", &TMainForm::ShuffleBtnClick)
      .Method("TrackPosSliderChange", &TMainForm::TrackPosSliderChange)
      .Method("TrackPosSliderTrack", &TMainForm::TrackPosSliderTrack)
      .Method("TrackPosSliderTrackEnd", &TMainForm::TrackPosSliderTrackEnd)
      .Method("TrackPosSliderKeyDown", &TMainForm::TrackPosSliderKeyDown)
      .Method("TrackPosSliderKeyUp", &TMainForm::TrackPosSliderKeyUp)
      .Method("MasterVolumeSliderKeyDown", &TMainForm::MasterVolumeSliderKeyDown)
      .Method("MasterVolumeSliderTrack", &TMainForm::MasterVolumeSliderTrack)
      .Method("VolumeControlChange", &TMainForm::VolumeControlChange)
      .Method("VolumeControlTrack", &TMainForm::VolumeControlTrack)
      .Method("PitchSliderChange", &TMainForm::PitchSliderChange)
      .Method("SetStartMouseDown", &TMainForm::SetStartMouseDown)
      .Method("SetStartMouseUp", &TMainForm::SetStartMouseUp)
      .Method("SetEndMouseDown", &TMainForm::SetEndMouseDown)
      .Method("SetEndMouseUp", &TMainForm::SetEndMouseUp)
      .Method("SaveTrackSettingsClick", &TMainForm::SaveTrackSettingsClick)
      .Method("ResetPresetBtnClick", &TMainForm::ResetPresetBtnClick)
      .Method("TimePanelClick", &TMainForm::TimePanelClick)
      .Method("GuagePanelClick", &TMainForm::GuagePanelClick)
      .Method("CDPlayerHelpBtnClick", &TMainForm::CDPlayerHelpBtnClick)
      .Method("ClockHoursTensMouseUp", &TMainForm::ClockHoursTensMouseUp)
      .Method("ClockHoursUnitsMouseUp", &TMainForm::ClockHoursUnitsMouseUp)
      .Method("ClockMInsTensMouseUp", &TMainForm::ClockMInsTensMouseUp)
      .Method("ClockMinsUnitsMouseUp", &TMainForm::ClockMinsUnitsMouseUp)
      .Method("DisplayRealTimeClick", &TMainForm::DisplayRealTimeClick)
      .Method("DisplayStartTimeClick", &TMainForm::DisplayStartTimeClick)
      .Method("DisplayStopTimeClick", &TMainForm::DisplayStopTimeClick)
      .Method("SetSysTimeClick", &TMainForm::SetSysTimeClick)
      .Method("TimeSwitchBtn1Click", &TMainForm::TimeSwitchBtn1Click)
      .Method("TimeSwitchBtn2Click", &TMainForm::TimeSwitchBtn2Click)
      .Method("TimeSettingsPanelMouseUp", &TMainForm::TimeSettingsPanelMouseUp)
      .Method("SpectrumDblClick", &TMainForm::SpectrumDblClick)
      .Method("ClockPanelDblClick", &TMainForm::ClockPanelDblClick)
      .Method("CDCoverDblClick", &TMainForm::CDCoverDblClick)
      .Method("SpectrumMouseUp", &TMainForm::SpectrumMouseUp)
      .Method("OpenMaintPanelBtnClick", &TMainForm::OpenMaintPanelBtnClick)
      .Method("MaintCoverClick", &TMainForm::MaintCoverClick)
      .Method("SpareBtnClick", &TMainForm::SpareBtnClick)
      .Method("EventLogBtnClick", &TMainForm::EventLogBtnClick)
      .Method("EditDataBaseClick", &TMainForm::EditDataBaseClick)
      .Method("ColourChange", &TMainForm::ColourChange)
      .Method("BlankVisual2DblClick", &TMainForm::BlankVisual2DblClick)
      .Method("CDCoverMouseDown", &TMainForm::CDCoverMouseDown)
      .Method("FormResize", &TMainForm::FormResize)
      .Method("FormShow", &TMainForm::FormShow)
      .Method("FormActivate", &TMainForm::FormActivate)
      .Method("PlayListHeaderPanelResize", &TMainForm::PlayListHeaderPanelResize)
      .Method("PlayListViewResize", &TMainForm::PlayListViewResize)
      .Method("FillerPanelResize", &TMainForm::FillerPanelResize)
      .Method("SetSizeBtnClick", &TMainForm::SetSizeBtnClick)
      .Method("CDBoxPictureMouseDown", &TMainForm::CDBoxPictureMouseDown)
      .Method("CDBoxPictureMouseMove", &TMainForm::CDBoxPictureMouseMove)
      .Method("CDBoxPictureMouseUp", &TMainForm::CDBoxPictureMouseUp)
      .Method("PresetCoverPanelClick", &TMainForm::PresetCoverPanelClick)
      .Method("MouseMove", &TMainForm::MouseMove)
      .Method("LibraryEditEnded", &TMainForm::LibraryEditEnded)
      .Method("PlayListNamesViewEditing", &TMainForm::PlayListNamesViewEditing)
      .Method("PlayListNamesViewEditEnded", &TMainForm::PlayListNamesViewEditEnded)
      .Method("FormKeyDown", &TMainForm::FormKeyDown)
      .Method("FormKeyPress", &TMainForm::FormKeyPress)
      .Method("ArtistListKeyDown", &TMainForm::ArtistListKeyDown)
      .Method("AlbumListKeyDown", &TMainForm::AlbumListKeyDown)
      .Method("TrackListKeyDown", &TMainForm::TrackListKeyDown)
      .Method("PlayListViewKeyDown", &TMainForm::PlayListViewKeyDown)
      .Method("LibraryListKeyPress", &TMainForm::LibraryListKeyPress)
      .Method("PlayListNamesViewStartDrag", &TMainForm::PlayListNamesViewStartDrag)
      .Method("PlayListNamesViewEndDrag", &TMainForm::PlayListNamesViewEndDrag)
      .Method("SaveButtonClick", &TMainForm::SaveButtonClick)
      .Method("LoadButtonClick", &TMainForm::LoadButtonClick)
      .Method("AddtoButtonClick", &TMainForm::AddtoButtonClick)
      .Method("DeleteButtonClick", &TMainForm::DeleteButtonClick)
      .Method("PlayListNamesViewClick", &TMainForm::PlayListNamesViewClick)
      .Method("PlayListNamesViewDblClick", &TMainForm::PlayListNamesViewDblClick)
      .Method("PlayListNamesViewMouseDown", &TMainForm::PlayListNamesViewMouseDown)
      .Method("PlayListNamesViewKeyDown", &TMainForm::PlayListNamesViewKeyDown)
      .Method("PlayListNamesViewEdited", &TMainForm::PlayListNamesViewEdited)
      .Method("PlayListNameEditKeyPress", &TMainForm::PlayListNameEditKeyPress)
      .Method("PlayListNameEditEnter", &TMainForm::PlayListNameEditEnter)
      .Method("PlayListNameEditExit", &TMainForm::PlayListNameEditExit)
      .Method("EditCurrentTrackBtnClick", &TMainForm::EditCurrentTrackBtnClick)
      .Method("KeysToWindowMouseDown", &TMainForm::KeysToWindowMouseDown)
      .Method("EditModeBtnClick", &TMainForm::EditModeBtnClick)
      .Method("LibraryEditing", &TMainForm::LibraryEditing)
      .Method("ArtistListEdited", &TMainForm::ArtistListEdited)
      .Method("AlbumListEdited", &TMainForm::AlbumListEdited)
      .Method("TrackListEdited", &TMainForm::TrackListEdited)
      .Method("ArtistListChange", &TMainForm::ArtistListChange)
      .Method("AlbumListChange", &TMainForm::AlbumListChange)
      .Method("TrackListStartDrag", &TMainForm::TrackListStartDrag)
      .Method("AlbumListStartDrag", &TMainForm::AlbumListStartDrag)
      .Method("ArtistListStartDrag", &TMainForm::ArtistListStartDrag)
      .Method("PlayListViewStartDrag", &TMainForm::PlayListViewStartDrag)
      .Method("LibraryListEndDrag", &TMainForm::LibraryListEndDrag)
      .Method("PlayListViewEndDrag", &TMainForm::PlayListViewEndDrag)
      .Method("CDPlayerDragOver", &TMainForm::CDPlayerDragOver)
      .Method("CDPlayerDragDrop", &TMainForm::CDPlayerDragDrop)
      .Method("PlayListViewDragOver", &TMainForm::PlayListViewDragOver)
      .Method("PlayListViewDragDrop", &TMainForm::PlayListViewDragDrop)
      .Method("TrackPosSliderDrawThumb", &TMainForm::TrackPosSliderDrawThumb)
      .Method("MasterVolumeSliderDrawThumb", &TMainForm::MasterVolumeSliderDrawThumb);
  return true;
}();

} // namespace
