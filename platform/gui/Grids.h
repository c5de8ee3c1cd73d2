#pragma once
// A grid of texts. The first FixedRows rows and FixedCols columns are
// headings: they never scroll and cannot be selected. The cells live in a
// Qt model, so tens of thousands of rows stay fast. With OwnerData the grid
// keeps no cells at all: OnGetCellText gives a cell's text each time it is
// drawn or read, so a grid of a hundred thousand rows costs no memory per
// row.

#include "platform/gui/Controls.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/TSet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TStringGridModel;
class TStringGridView;
class QTableView;

TUNEBARN_DECLARE_EXCEPTION(EInvalidGridOperation, Exception);

// The grid's options, named as layouts write them. The lines, goTabs (Tab
// and Shift+Tab move between cells instead of leaving the grid) and
// goThumbTracking (the rows follow the scroll bar's thumb while it is
// dragged, else they move when it is let go) act. Columns can always be
// sized by the user, so goColSizing changes nothing; the other options are
// read and kept but change nothing either (the grid selects one cell).
enum TGridOption : std::uint8_t {
  goFixedVertLine,
  goFixedHorzLine,
  goVertLine,
  goHorzLine,
  goRangeSelect,
  goDrawFocusSelected,
  goRowSizing,
  goColSizing,
  goRowMoving,
  goColMoving,
  goEditing,
  goTabs,
  goRowSelect,
  goAlwaysShowEditor,
  goThumbTracking
};
using TGridOptions = TSet<TGridOption>;
inline constexpr const char* GridOptionNames[] = {
    "goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect",
    "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving",
    "goEditing", "goTabs", "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"};
inline constexpr TGridOptions DefaultGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine,
                                                 goRangeSelect};

// Owner data: text arrives empty and the handler puts the cell's text in it.
using TGetCellTextEvent =
    std::function<void(TObject* sender, std::int32_t aCol, std::int32_t aRow, std::string& text)>;
using TSelectCellEvent = std::function<void(TObject* sender, std::int32_t aCol, std::int32_t aRow, bool& canSelect)>;

class TStringGrid : public TWinControl {
public:
  explicit TStringGrid(TComponent* owner);
  ~TStringGrid() override;

  std::int32_t ColCount() const { return static_cast<std::int32_t>(FColWidths.size()); }
  void SetColCount(std::int32_t value);
  std::int32_t RowCount() const { return FRowCount; }
  void SetRowCount(std::int32_t value);
  // Fewer fixed columns than columns: one column always scrolls. Fixed rows
  // may be all rows: the grid then shows only its headings, and Row is
  // FixedRows, a row that does not exist, until rows are added.
  std::int32_t FixedCols() const { return FFixedCols; }
  void SetFixedCols(std::int32_t value);
  std::int32_t FixedRows() const { return FFixedRows; }
  void SetFixedRows(std::int32_t value);
  std::int32_t DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(std::int32_t value);
  std::int32_t DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(std::int32_t value);

  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions value);

  // Turning owner data on drops the kept cells; turning it off starts with
  // empty ones.
  bool OwnerData() const { return FOwnerData; }
  void SetOwnerData(bool value);
  TGetCellTextEvent OnGetCellText;
  // Owner data: the owner's texts changed, the shown cells are drawn again.
  void Invalidate() override;

  // Indexes out of the grid raise EInvalidGridOperation. Under owner data
  // Cells asks OnGetCellText, and SetCells raises EInvalidGridOperation.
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
  friend class TStringGridLines;
  friend class TStringGridHeader;
  // The text the views show; owner data writes it into one reused string.
  const std::string& CellText(std::int32_t aCol, std::int32_t aRow) const;
  bool LineDrawn(bool fixed, bool vertical) const;
  void ApplyOptions();
  void CheckIndex(std::int32_t aCol, std::int32_t aRow) const;
  bool MoveTo(std::int32_t aCol, std::int32_t aRow);
  bool CanMoveTo(std::int32_t aCol, std::int32_t aRow);
  void Restructure(const std::function<void()>& change);
  void ApplyLayout();
  void KeepSelectionValid();
  void ShowCurrent();

  TStringGridModel* FModel;
  TStringGridView* FView;
  std::vector<std::vector<std::string>> FCells; // [row][col]; a row is filled when first written; none under owner data
  std::int32_t FRowCount = 5;
  mutable std::string FText;
  TGridOptions FOptions = DefaultGridOptions;
  bool FOwnerData = false;
  std::vector<std::int32_t> FColWidths;
  std::int32_t FFixedCols = 1;
  std::int32_t FFixedRows = 1;
  std::int32_t FDefaultColWidth = 64;
  std::int32_t FDefaultRowHeight = 24;
  std::int32_t FCol = 1;
  std::int32_t FRow = 1;
  bool FMoving = false;
};
