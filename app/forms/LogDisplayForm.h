#pragma once
// The window that shows the logs of the User Files folder: the event log
// ("OldEventLog.txt" then "EventLog.txt", as one text) or the duplicates
// report of the last scan ("Duplicates.txt"). Its components come from
// "TLogDisplayForm.txt". The text is read again at each showing and at
// "Refresh", so it is the files as they are then; a missing file leaves
// its part of the view empty.
//
// The main window gives it the folder and its callbacks; the window never
// reaches back into the main window.

#include "platform/gui/Forms.h"

#include <cstdint>
#include <functional>
#include <string>

class TButton;
class TKoSpeedButton;
class TLabel;
class TRichEdit;

class TLogDisplayForm : public TForm {
public:
  enum TLogMode : std::uint8_t { lmEvents, lmDuplicates };

  explicit TLogDisplayForm(TComponent* owner);
  ~TLogDisplayForm() override;

  // Reads the log of the current mode into the display and names its
  // files in the labels.
  void RefreshView();
  TLogMode Mode() const { return FMode; }

  // ---- Handlers bound by the layout ----
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDeactivate(TObject* Sender);
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void RefreshClick(TObject* Sender);
  void QuitClick(TObject* Sender);
  // "Wrap": word wrap follows the button.
  void Button2Click(TObject* Sender);
  void ShowEventsMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void ShowDupsMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void MouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y);

  // ---- Set by the main window before showing ----
  // The User Files folder whose logs the window shows.
  std::string Folder;
  // The window became active (true), or another window did or it hid
  // (false): the main window's secondary-window mark.
  std::function<void(bool active)> OnSecondaryActive;
  // The main window's help mode. F1 in this window (the key goes no further).
  std::function<void()> OnHelpKey;
  // The window shows (true) or "Quit" hides it (false): in help mode the
  // help balloon moves beside the main window, then back to the centre.
  std::function<void(bool shown)> OnHelpPlacement;
  // Mouse moves over the window and its controls.
  TMouseMoveEvent OnMouseMoved;

  TLabel* HeaderLabel = nullptr;
  TLabel* FileLabel1 = nullptr;
  TLabel* FileLabel2 = nullptr;
  TRichEdit* EventLogDisplay = nullptr;
  TKoSpeedButton* WrapBtn = nullptr;
  TKoSpeedButton* ShowEvents = nullptr;
  TKoSpeedButton* ShowDups = nullptr;
  TButton* Refresh = nullptr;
  TButton* Quit = nullptr;

private:
  void FindComponents();
  void ShowEventLogs();
  void ShowDuplicates();
  bool AddFile(const std::string& fileName);
  void SelectMode(TLogMode mode);

  TLogMode FMode = lmEvents;
};

extern TLogDisplayForm* LogDisplayForm;
