#pragma once
// A string grid on screen: a read-only QTableView over a model that shows a
// display-free StringGrid. Row 0 (the fixed heading row) is the horizontal
// header and a fixed name column is the vertical header, so both stay in
// place while the body scrolls. Cell texts are bytes shown through Latin-1,
// always as plain text.

#include <QAbstractTableModel>
#include <QTableView>

#include "main/main_grids.h"
#include "main/string_grid.h"

namespace fragtally::platform {

class GridModel : public QAbstractTableModel, private StringGridObserver {
  Q_OBJECT

 public:
  // Observes grid until destroyed; grid must outlive the model.
  explicit GridModel(StringGrid& grid, QObject* parent = nullptr);
  ~GridModel() override;

  const StringGrid& grid() const { return grid_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // Grid column col (fixed columns included) got a new width.
  void ColumnWidthChanged(int col);

 private:
  void RowCountAboutToChange(int oldCount, int newCount) override;
  void RowCountChanged(int oldCount, int newCount) override;
  void ColCountAboutToChange(int oldCount, int newCount) override;
  void ColCountChanged(int oldCount, int newCount) override;
  void CellChanged(int col, int row) override;
  void ColWidthChanged(int col) override;

  StringGrid& grid_;
  bool inserting_ = false;
};

class GridView : public QTableView {
  Q_OBJECT

 public:
  // Shows grid with its widths, its 18-pixel rows and the given selection.
  GridView(StringGrid& grid, GridSelection selection, QWidget* parent = nullptr);

  GridModel* gridModel() const { return model_; }
  // The text shown in grid cell (col, row), headers included.
  QString CellText(int col, int row) const;
  // The width on screen of grid column col, the fixed name column included.
  int ColumnWidth(int col) const;

 private:
  void ApplyColumnWidth(int col);
  void ApplyAllColumnWidths();

  GridModel* model_;
};

}  // namespace fragtally::platform
