#pragma once
// A grid of texts. The first FixedRows rows and FixedCols columns are
// headings: they never scroll and cannot be selected. The cells live in a
// Qt model, so tens of thousands of rows stay fast.

#include "platform/gui/Controls.h"
#include "platform/rtl/Exceptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TStringGridModel;
class TStringGridView;
class QTableView;

TUNEBARN_DECLARE_EXCEPTION(EInvalidGridOperation, Exception);

using TSelectCellEvent = std::function<void(TObject* sender, std::int32_t aCol, std::int32_t aRow, bool& canSelect)>;

class TStringGrid : public TWinControl {
public:
  explicit TStringGrid(TComponent* owner);
  ~TStringGrid() override;

  std::int32_t ColCount() const { return static_cast<std::int32_t>(FColWidths.size()); }
  void SetColCount(std::int32_t value);
  std::int32_t RowCount() const { return static_cast<std::int32_t>(FCells.size()); }
  void SetRowCount(std::int32_t value);
  // Fewer than the columns (rows): one column (row) always scrolls.
  std::int32_t FixedCols() const { return FFixedCols; }
  void SetFixedCols(std::int32_t value);
  std::int32_t FixedRows() const { return FFixedRows; }
  void SetFixedRows(std::int32_t value);
  std::int32_t DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(std::int32_t value);
  std::int32_t DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(std::int32_t value);

  // Indexes out of the grid raise EInvalidGridOperation.
  std::string Cells(std::int32_t aCol, std::int32_t aRow) const;
  void SetCells(std::int32_t aCol, std::int32_t aRow, const std::string& value);
  // The user may resize columns; the widths follow.
  std::int32_t ColWidths(std::int32_t index) const;
  void SetColWidths(std::int32_t index, std::int32_t value);

  // The selected cell. Setting it asks OnSelectCell like a click does; a
  // fixed or missing cell is never selected.
  std::int32_t Col() const { return FCol; }
  void SetCol(std::int32_t value) { MoveTo(value, FRow); }
  std::int32_t Row() const { return FRow; }
  void SetRow(std::int32_t value) { MoveTo(FCol, value); }

  TSelectCellEvent OnSelectCell;

  // The part that scrolls, for tests and layout code that needs Qt's view.
  QTableView* View() const;
  QTableView* FrozenView() const;

protected:
  virtual bool SelectCell(std::int32_t aCol, std::int32_t aRow);

private:
  friend class TStringGridModel;
  friend class TStringGridSelection;
  void CheckIndex(std::int32_t aCol, std::int32_t aRow) const;
  bool MoveTo(std::int32_t aCol, std::int32_t aRow);
  bool CanMoveTo(std::int32_t aCol, std::int32_t aRow);
  void Restructure(const std::function<void()>& change);
  void ApplyLayout();
  void KeepSelectionValid();
  void ShowCurrent();

  TStringGridModel* FModel;
  TStringGridView* FView;
  std::vector<std::vector<std::string>> FCells; // [row][col]; a row is filled when first written
  std::vector<std::int32_t> FColWidths;
  std::int32_t FFixedCols = 1;
  std::int32_t FFixedRows = 1;
  std::int32_t FDefaultColWidth = 64;
  std::int32_t FDefaultRowHeight = 24;
  std::int32_t FCol = 1;
  std::int32_t FRow = 1;
  bool FMoving = false;
};
