#pragma once
// The database viewer: every record of the library in a grid, one row per
// record under a heading row, its list index in the first column and its
// 34 fields from the third on. Its components come from "TDBViewForm.txt".
//
// At each showing and at "Refresh" the window takes a copy of the record
// lines, so that what it shows stays whole while the library changes under
// it; it frees the copy when it hides. The grid keeps no cells: a record is
// split into its fields only when a cell of it is drawn, so a library of a
// hundred thousand records costs the copy of its lines and nothing per cell.
//
// The main window gives it the library and its callbacks; the window never
// reaches back into the main window.

#include "platform/gui/Forms.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TButton;
class TKoSpeedButton;
class TLibraryDb;
class TStringGrid;

class TDBViewForm : public TForm {
public:
  // The index column, the blank one and one per field.
  static constexpr std::int32_t FieldCount = 34;
  static constexpr std::int32_t ColumnCount = FieldCount + 2;

  explicit TDBViewForm(TComponent* owner);
  ~TDBViewForm() override;

  // Copies the library's records and shows them, the hourglass and the
  // temporary message up meanwhile.
  void LoadSpreadSheet();
  // The records the window holds now (0 while hidden).
  std::int32_t CopiedRecords() const { return static_cast<std::int32_t>(FRecords.size()); }

  // ---- Handlers bound by the layout ----
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormActivate(TObject* Sender);
  void FormDeactivate(TObject* Sender);
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void RefreshClick(TObject* Sender);
  // "Lock Titles": down keeps the index and the album artist, album and
  // track in place while the other fields scroll.
  void LockButtonClick(TObject* Sender);
  void ExitdbViewBtnClick(TObject* Sender);
  void MouseMove(TObject* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y);
  void DBViewGetCellText(TObject* Sender, std::int32_t ACol, std::int32_t ARow, std::string& Text);

  // ---- Set by the main window before showing ----
  // The library whose records the window shows (none: no rows).
  const TLibraryDb* Library = nullptr;
  // The main window's temporary message: text for seconds; "" clears it.
  std::function<void(const std::string& text, std::int32_t seconds)> OnTemporaryMessage;
  // The window became active (true), or another window did or it hid
  // (false): the main window's secondary-window mark.
  std::function<void(bool active)> OnSecondaryActive;
  // The main window's help mode. F1 in this window (the key goes no further).
  std::function<void()> OnHelpKey;
  // The window shows (true) or "Quit" or closing hides it (false): in help
  // mode the help balloon moves beside the main window, then back to the centre.
  std::function<void(bool shown)> OnHelpPlacement;
  // Mouse moves over the window and its controls.
  TMouseMoveEvent OnMouseMoved;

  TStringGrid* DBView = nullptr;
  TKoSpeedButton* LockButton = nullptr;
  TButton* ExitdbViewBtn = nullptr;
  TButton* Refresh = nullptr;

protected:
  // However the window hides, the copy goes with it.
  void DoHide() override;

private:
  void FindComponents();
  void SetUpColumns();
  void TemporaryMessage(const std::string& text, std::int32_t seconds) const;
  void FreeRecords();

  std::vector<std::string> FRecords;
};

extern TDBViewForm* DBViewForm;
