#pragma once
// The main window: start-up, the 1 s tick, the message panel, the library
// commands it forwards to the library models, and the switch-off that
// saves everything and ends the program. Its components come from the
// layout "TMainForm.txt".

#include "platform/gui/Forms.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TButton;
class TEventLog;
class TFindFile;
class TKoAudioPlayer;
class TLabel;
class TLibraryDb;
class TLibraryScan;
class TMemo;
class TPanel;
class TSettings;
class TTimer;

class TMainForm : public TForm {
public:
  explicit TMainForm(TComponent* owner);
  ~TMainForm() override;

  // ---- Handlers bound by the layout ----
  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void DelayTimerTimer(TObject* Sender);
  void ScanForFilesClick(TObject* Sender);

  // ---- Start-up and switch-off ----
  // Saves the library and the settings (each tried even after another
  // failed) and ends the program. Runs once; while library work is on the
  // stack it waits until the work has returned.
  void SwitchOff();
  // Logs the end and asks the application to terminate; inside the 1 s tick
  // the rest runs when the tick returns.
  void CloseProgram();

  // ---- Messages ----
  // Adds a line to the message panel, shown and painted at once; seconds: how
  // long the panel stays (0: until cleared).
  void WriteMessage(const std::string& text, std::int32_t seconds);
  void ClearMessages();

  // ---- Library ----
  // Loads the library unless loaded; true when it holds a record. The
  // database button is enabled exactly then.
  bool OpenDB();
  bool CloseDB();
  void Sortdb();
  // Scans the roots listed in the file into the library.
  void FindFiles(const std::string& rootsFile);
  // Scans these roots into the library.
  void FindFiles(const std::vector<std::string>& roots);
  // Stands in for the library view until it exists: opens the library and
  // notes whether it is empty.
  void LoadView();
  std::string GetVolumeLabel(const std::string& root) const;
  void ProcessOtherMessages(std::int32_t n);

  // ---- Settings and events ----
  void ReadSettings();
  void SaveSettings();
  void RecordEvent(const std::string& text);
  void AppException(TObject* Sender, const Exception& E);
  // A user file could not be written: the text (the file's name and the
  // system's reason) goes on the message panel, to stderr and to the event
  // log, and the program will end with status 1.
  void ReportSaveFailure(const std::string& text);
  bool SavesFailed() const { return FSavesFailed; }

  TLibraryDb& Library() const { return *FLibrary; }
  TSettings& Settings() const { return *FSettings; }
  const std::string& UserFilesDir() const { return FUserFilesDir; }
  std::string UserFile(const std::string& name) const;

  bool FirstTick() const { return FFirstTick; }
  bool DelayTimerBusy() const { return FDelayTimerBusy; }
  bool ClosePending() const { return FClosePending; }
  bool ResumeRequested() const { return FResumeRequested; }
  bool MessagesEnabled() const { return FMessagesEnabled; }
  std::int32_t MessageCount() const { return FMessageCount; }
  bool SwitchedOff() const { return FSwitchedOff; }

  // ---- Components of the layout ----
  TPanel* MessagePanel = nullptr;
  TMemo* Messages = nullptr;
  TLabel* Version = nullptr;
  TButton* ScanForFiles = nullptr;
  TButton* EditDataBase = nullptr;
  TFindFile* FileFinder = nullptr;
  TKoAudioPlayer* AudioPlayer = nullptr;
  TTimer* DelayTimer = nullptr;

private:
  class TDelayTimerBusyScope;

  void FindComponents();
  void CreateModels();
  void StartupWork();
  void CloseProgramTail();
  void EndModalWork();
  void ShowEditDataBase();
  // Runs a scan set up with the window's options and reports.
  void RunScan(const std::function<void(TLibraryScan& scan)>& run);
  // A text the user must read (a file problem): shown until cleared, and
  // shown again after a scan has cleared the panel.
  void ShowNotice(const std::string& text);
  // A notice also written to stderr: for what the event log may not hold.
  void ShowFileProblem(const std::string& text);
  // Asked by a scan at each file: lets a close request through and says
  // whether one came.
  bool ScanStopRequested();

  std::string FProgramDir;
  std::string FUserFilesDir;
  std::unique_ptr<TEventLog> FEventLog;
  std::unique_ptr<TSettings> FSettings;
  std::unique_ptr<TLibraryDb> FLibrary;

  bool FFirstTick = false;
  bool FDelayTimerBusy = false;
  bool FClosePending = false;
  bool FResumeRequested = false;
  bool FMessagesEnabled = false;
  std::int32_t FMessageCount = 0;
  std::int32_t FKeyHoldOff = 0;
  bool FDatabaseEmpty = true;
  // A close request waits for library work to return.
  bool FCloseWaiting = false;
  bool FSwitchedOff = false;
  bool FSavesFailed = false;
  std::vector<std::string> FNotices;
  std::chrono::steady_clock::time_point FLastClosePoll;
  // CloseProgram's rest waits for the 1 s tick to return.
  bool FCloseTailPending = false;
};

extern TMainForm* MainForm;

// Observers that a test build installs; the shipped program leaves them empty.
struct TMainFormSeams {
  // The first tick's start-up work is done.
  std::function<void(TMainForm& form)> StartupDone;
  // A window is about to be shown modally by the main window.
  std::function<void(TCustomForm& form)> ModalShowing;
  // A scan of the library is about to start.
  std::function<void(TMainForm& form)> ScanStarting;
};
TMainFormSeams& MainFormSeams();
