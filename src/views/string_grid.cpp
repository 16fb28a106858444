/*
 * Holds a grid's texts and column widths and reports changes to at most one observer. rows_ and
 * colWidths_ are resized along with the counts, so each row keeps colCount_ cells and each column
 * has a width. Texts are written through SetCell, which BlankRow and CopyRow use too, so its range
 * check and observer call cover them as well. A count change sits between two observer calls, and
 * a count that stays the same after being raised to 1 makes neither.
 */
#include "views/string_grid.h"

#include <algorithm>
#include <stdexcept>

namespace fragtally {

// colCount_ is initialised first, already raised to 1, and the vectors are sized from it and not
// from the argument.
StringGrid::StringGrid(int colCount, int rowCount, int fixedCols, int fixedRows,
                       int defaultColWidth, int rowHeight)
    : colCount_(std::max(colCount, 1)),
      fixedCols_(fixedCols),
      fixedRows_(fixedRows),
      defaultColWidth_(defaultColWidth),
      rowHeight_(rowHeight),
      colWidths_(static_cast<std::size_t>(colCount_), defaultColWidth),
      rows_(static_cast<std::size_t>(std::max(rowCount, 1)),
            std::vector<std::string>(static_cast<std::size_t>(colCount_))) {}

void StringGrid::SetColCount(int count) {
  count = std::max(count, 1);
  const int old = colCount_;
  if (count == old) return;
  if (observer_ != nullptr) observer_->ColCountAboutToChange(old, count);
  colCount_ = count;
  // Columns dropped by a shrink come back with the default width, not the one they had.
  colWidths_.resize(static_cast<std::size_t>(count), defaultColWidth_);
  for (auto& row : rows_) row.resize(static_cast<std::size_t>(count));
  if (observer_ != nullptr) observer_->ColCountChanged(old, count);
}

void StringGrid::SetRowCount(int count) {
  count = std::max(count, 1);
  const int old = RowCount();
  if (count == old) return;
  if (observer_ != nullptr) observer_->RowCountAboutToChange(old, count);
  rows_.resize(static_cast<std::size_t>(count),
               std::vector<std::string>(static_cast<std::size_t>(colCount_)));
  if (observer_ != nullptr) observer_->RowCountChanged(old, count);
}

void StringGrid::CheckCell(int col, int row) const {
  if (col < 0 || col >= colCount_ || row < 0 || row >= RowCount()) {
    throw std::out_of_range("grid cell (" + std::to_string(col) + ", " + std::to_string(row) +
                            ") outside " + std::to_string(colCount_) + " x " +
                            std::to_string(RowCount()));
  }
}

const std::string& StringGrid::Cell(int col, int row) const {
  CheckCell(col, row);
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void StringGrid::SetCell(int col, int row, std::string_view text) {
  CheckCell(col, row);
  std::string& cell = rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
  // An unchanged text causes no CellChanged call, so refilling a grid with the same figures does
  // not disturb the display.
  if (cell == text) return;
  cell.assign(text);
  if (observer_ != nullptr) observer_->CellChanged(col, row);
}

int StringGrid::ColWidth(int col) const {
  CheckCell(col, 0);
  return colWidths_[static_cast<std::size_t>(col)];
}

void StringGrid::SetColWidth(int col, int width) {
  CheckCell(col, 0);
  colWidths_[static_cast<std::size_t>(col)] = width;
  if (observer_ != nullptr) observer_->ColWidthChanged(col);
}

void StringGrid::BlankRow(int row) {
  for (int col = 0; col < colCount_; ++col) SetCell(col, row, {});
}

void StringGrid::CopyRow(int from, int to) {
  CheckCell(0, from);
  for (int col = 0; col < colCount_; ++col) SetCell(col, to, Cell(col, from));
}

}  // namespace fragtally
