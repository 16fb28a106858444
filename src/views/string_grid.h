#pragma once
// The contents of one string grid of the main window, without any display:
// column and row counts, the fixed heading rows and columns, column widths,
// the row height and the text of every cell. The views write it; a table
// model shows it on screen, and fragtally-cli prints it.
//
// Cells hold bytes (names exactly as the log and the archive carry them).
// Cells beyond the counts never hold text: shrinking a grid drops the cells it
// leaves behind, so growing it again gives blank cells.

#include <string>
#include <string_view>
#include <vector>

namespace fragtally {

// Told about every change of a grid, so that a display can follow it. The
// grid calls the "About" method before it changes and the other one after.
class StringGridObserver {
 public:
  virtual ~StringGridObserver() = default;
  virtual void RowCountAboutToChange(int oldCount, int newCount) = 0;
  virtual void RowCountChanged(int oldCount, int newCount) = 0;
  virtual void ColCountAboutToChange(int oldCount, int newCount) = 0;
  virtual void ColCountChanged(int oldCount, int newCount) = 0;
  virtual void CellChanged(int col, int row) = 0;
  virtual void ColWidthChanged(int col) = 0;
};

class StringGrid {
 public:
  // All columns start defaultColWidth pixels wide; columns added later too.
  StringGrid(int colCount, int rowCount, int fixedCols, int fixedRows, int defaultColWidth,
             int rowHeight);

  int ColCount() const { return colCount_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  int FixedCols() const { return fixedCols_; }
  int FixedRows() const { return fixedRows_; }
  int RowHeight() const { return rowHeight_; }
  int DefaultColWidth() const { return defaultColWidth_; }

  // Counts below 1 are raised to 1: a grid always has a cell.
  void SetColCount(int count);
  void SetRowCount(int count);

  // Cell access by column and row, as the views address cells. Out of range
  // is a fault of the caller: std::out_of_range.
  const std::string& Cell(int col, int row) const;
  void SetCell(int col, int row, std::string_view text);

  int ColWidth(int col) const;
  void SetColWidth(int col, int width);

  // Sets every cell of row to the empty text.
  void BlankRow(int row);
  // Row `to` gets the texts of row `from`, every column.
  void CopyRow(int from, int to);

  // One observer at most (the table model); nullptr detaches it.
  void SetObserver(StringGridObserver* observer) { observer_ = observer; }

 private:
  void CheckCell(int col, int row) const;

  int colCount_;
  int fixedCols_;
  int fixedRows_;
  int defaultColWidth_;
  int rowHeight_;
  std::vector<int> colWidths_;
  std::vector<std::vector<std::string>> rows_;  // rows_[row][col]
  StringGridObserver* observer_ = nullptr;
};

}  // namespace fragtally
