#pragma once
// A string grid on screen: a read-only QTableView over a TextGridModel, a
// table of text cells with fixed heading rows and columns, column widths and
// one row height. Row 0 (the fixed heading row) is the horizontal header and
// a fixed name column is the vertical header, so both stay in place while the
// body scrolls. Texts are always shown as plain text; cells the model marks
// as holding colour codes draw them as colours while the view shows colours.
// A fixed cell's header data may also give Qt::BackgroundRole (a QColor the
// cell is filled with; its text is drawn readable on it, colour codes shown
// or not) and kMarkerRole (a QColor drawn as a narrow bar at the cell's left
// edge), which mark something about the cell beyond its text.

#include <QAbstractTableModel>
#include <QTableView>

namespace fragtally::platform {

// The header data role of a fixed cell's marker bar colour.
inline constexpr int kMarkerRole = Qt::UserRole + 0x4D;
// The marker bar's width in pixels.
inline constexpr int kMarkerWidth = 3;

// What a grid shows, as a table model whose body is the grid's cells beside
// and below the fixed ones; the fixed row and column are its header data.
class TextGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // The grid's own counts, fixed cells included.
  virtual int GridColCount() const = 0;
  virtual int FixedRows() const = 0;
  virtual int FixedCols() const = 0;
  virtual int RowHeight() const = 0;
  // The width in pixels of grid column col, fixed columns included.
  virtual int GridColWidth(int col) const = 0;
  // True when grid cell (col, row), fixed cells included, holds text with the
  // game's colour codes (a name).
  virtual bool HoldsColourCodes(int col, int row) const {
    (void)col;
    (void)row;
    return false;
  }

 signals:
  // Grid column col (fixed columns included) got a new width.
  void ColumnWidthChanged(int col);
};

// What a click selects in a grid.
enum class Selection { kCell, kRow, kCellRange };

class GridView : public QTableView {
  Q_OBJECT

 public:
  // Shows model (which the view takes as its child) with its widths and rows.
  GridView(TextGridModel* model, Selection selection, QWidget* parent = nullptr);

  TextGridModel* gridModel() const { return model_; }
  // The text shown in grid cell (col, row), headers included.
  QString CellText(int col, int row) const;
  // The width on screen of grid column col, the fixed name column included.
  int ColumnWidth(int col) const;

  // Whether cells with colour codes draw them as colours (the default) or
  // show their text as it is, codes included.
  bool nameColoursShown() const { return nameColoursShown_; }
  void setNameColoursShown(bool shown);
  // True when grid cell (col, row) is drawn as colours now.
  bool DrawsColours(int col, int row) const;

 private:
  void ApplyColumnWidth(int col);
  void ApplyAllColumnWidths();

  TextGridModel* model_;
  bool nameColoursShown_ = true;
};

}  // namespace fragtally::platform
