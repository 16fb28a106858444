#pragma once
// A table model over typed rows that a page hands it whole: the rows, their
// count and the columns'. A model built on it says what each cell shows
// (data, headerData).

#include <QAbstractTableModel>
#include <cstddef>
#include <utility>
#include <vector>

namespace fragtally {

template <typename T>
class RowsModel : public QAbstractTableModel {
 public:
  RowsModel(int columns, QObject* parent) : QAbstractTableModel(parent), columns_(columns) {}

  void SetRows(std::vector<T> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  const T& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : columns_;
  }

 private:
  int columns_;
  std::vector<T> rows_;
};

}  // namespace fragtally
