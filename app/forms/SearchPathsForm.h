#pragma once
// The window in which the user keeps the search roots ("Library Paths.txt")
// and the scan options. Its components come from "TSearchPathsForm.txt".
// Its controls' hints reach the user through the main window's help mode:
// F1, the mouse moves and the balloon's place are handed to it.

#include "platform/gui/Forms.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TButton;
class TCheckBox;
class TDirectoryTree;
class TDriveComboBox;
class TLabel;
class TListView;
class TSettings;

inline constexpr const char* NoPathsText = "No paths have been selected for searching !";
inline constexpr const char* CleanupWarningText =
    "Checking this box will remove the\rinformation from the database\rfor those tracks not found by the\rthe next "
    "search !";

class TSearchPathsForm : public TForm {
public:
  explicit TSearchPathsForm(TComponent* owner);
  ~TSearchPathsForm() override;

  // ---- Handlers bound by the layout ----
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDeactivate(TObject* Sender);
  void FolderTreeChange(TObject* Sender);
  void AddBtnClick(TObject* Sender);
  void RemoveBtnClick(TObject* Sender);
  void SearchBtnClick(TObject* Sender);
  void ResetBtnClick(TObject* Sender);
  void QuitBtnClick(TObject* Sender);
  void CleanupBoxClick(TObject* Sender);
  void AlwaysSearchBoxClick(TObject* Sender);
  void UseID3BoxClick(TObject* Sender);
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void MouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y);

  // The options the boxes show and change, and the roots file; taken from
  // the main window when it exists (tests set them).
  TSettings* Options = nullptr;
  std::string RootsFile;
  // A roots file that could not be saved (its name and the system's reason).
  std::function<void(const std::string& text)> OnSaveFailed;
  // A roots file that could not be read (its name and why).
  std::function<void(const std::string& text)> OnReadFailed;
  // The folder the tree starts at; empty: the user's home folder.
  std::string StartFolder;
  // Showing and Reset: a scan from here replaces the library whose record
  // the track window shows, so the main window closes that window.
  std::function<void()> OnShowing;
  // The main window's help mode. F1 on any control (the key goes no further).
  std::function<void()> OnHelpKey;
  // Showing and Reset (true), Search and Quit (false): in help mode the
  // balloon moves beside the main window, then back to the centre.
  std::function<void(bool shown)> OnHelpPlacement;
  // Mouse moves over the window and its controls.
  TMouseMoveEvent OnMouseMoved;
  // The window became active (true), or another window did or it closed
  // (false): the main window's secondary-window mark.
  std::function<void(bool active)> OnSecondaryActive;

  // The one-shot cleanup of the next scan.
  bool CleanupChecked() const;
  // The roots listed, in order.
  std::vector<std::string> Paths() const;
  // The selected line, -1 for none.
  std::int32_t SelectedIndex() const;

  TDriveComboBox* DriveBox = nullptr;
  TDirectoryTree* FolderTree = nullptr;
  TLabel* PathLabel = nullptr;
  TButton* AddBtn = nullptr;
  TButton* RemoveBtn = nullptr;
  TListView* PathList = nullptr;
  TButton* SearchBtn = nullptr;
  TButton* ResetBtn = nullptr;
  TButton* QuitBtn = nullptr;
  TCheckBox* CleanupBox = nullptr;
  TCheckBox* AlwaysSearchBox = nullptr;
  TCheckBox* UseID3Box = nullptr;

private:
  void FindComponents();
  void SetHints();
  void Reset();
  void PlaceHelp(bool shown);
  void Select(std::int32_t index);
  // The first line equal to path or lying below it (without regard to case), -1 for none.
  std::int32_t LineHolding(const std::string& path) const;
};

extern TSearchPathsForm* SearchPathsForm;
