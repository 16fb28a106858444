#include "platform/grid_view.h"

#include <QHeaderView>

#include "platform/text.h"

namespace fragtally::platform {

GridModel::GridModel(StringGrid& grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {
  grid_.SetObserver(this);
}

GridModel::~GridModel() { grid_.SetObserver(nullptr); }

int GridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return std::max(grid_.RowCount() - grid_.FixedRows(), 0);
}

int GridModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return std::max(grid_.ColCount() - grid_.FixedCols(), 0);
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  return FromBytes(grid_.Cell(index.column() + grid_.FixedCols(), index.row() + grid_.FixedRows()));
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (grid_.FixedRows() < 1 || section < 0 || section >= columnCount()) return {};
    return FromBytes(grid_.Cell(section + grid_.FixedCols(), 0));
  }
  if (grid_.FixedCols() < 1 || section < 0 || section >= rowCount()) return {};
  return FromBytes(grid_.Cell(0, section + grid_.FixedRows()));
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void GridModel::RowCountAboutToChange(int oldCount, int newCount) {
  const int fixed = grid_.FixedRows();
  const int first = std::max(std::min(oldCount, newCount) - fixed, 0);
  const int last = std::max(oldCount, newCount) - fixed - 1;
  inserting_ = newCount > oldCount;
  if (inserting_) {
    beginInsertRows(QModelIndex(), first, last);
  } else {
    beginRemoveRows(QModelIndex(), first, last);
  }
}

void GridModel::RowCountChanged(int, int) {
  if (inserting_) {
    endInsertRows();
  } else {
    endRemoveRows();
  }
}

void GridModel::ColCountAboutToChange(int oldCount, int newCount) {
  const int fixed = grid_.FixedCols();
  const int first = std::max(std::min(oldCount, newCount) - fixed, 0);
  const int last = std::max(oldCount, newCount) - fixed - 1;
  inserting_ = newCount > oldCount;
  if (inserting_) {
    beginInsertColumns(QModelIndex(), first, last);
  } else {
    beginRemoveColumns(QModelIndex(), first, last);
  }
}

void GridModel::ColCountChanged(int, int) {
  if (inserting_) {
    endInsertColumns();
  } else {
    endRemoveColumns();
  }
}

void GridModel::CellChanged(int col, int row) {
  const int fixedCols = grid_.FixedCols();
  const int fixedRows = grid_.FixedRows();
  if (row < fixedRows) {
    if (col >= fixedCols) emit headerDataChanged(Qt::Horizontal, col - fixedCols, col - fixedCols);
  } else if (col < fixedCols) {
    emit headerDataChanged(Qt::Vertical, row - fixedRows, row - fixedRows);
  } else {
    const QModelIndex at = index(row - fixedRows, col - fixedCols);
    emit dataChanged(at, at, {Qt::DisplayRole});
  }
}

void GridModel::ColWidthChanged(int col) { emit ColumnWidthChanged(col); }

GridView::GridView(StringGrid& grid, GridSelection selection, QWidget* parent)
    : QTableView(parent), model_(new GridModel(grid, this)) {
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setCornerButtonEnabled(false);
  switch (selection) {
    case GridSelection::kCell:
      setSelectionMode(QAbstractItemView::SingleSelection);
      setSelectionBehavior(QAbstractItemView::SelectItems);
      break;
    case GridSelection::kRow:
      setSelectionMode(QAbstractItemView::SingleSelection);
      setSelectionBehavior(QAbstractItemView::SelectRows);
      break;
    case GridSelection::kCellRange:
      setSelectionMode(QAbstractItemView::ContiguousSelection);
      setSelectionBehavior(QAbstractItemView::SelectItems);
      break;
  }

  QHeaderView* top = horizontalHeader();
  top->setVisible(grid.FixedRows() > 0);
  top->setSectionResizeMode(QHeaderView::Fixed);
  top->setStretchLastSection(false);
  top->setHighlightSections(false);
  top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  top->setMinimumSectionSize(0);
  top->setFixedHeight(grid.RowHeight());

  QHeaderView* side = verticalHeader();
  side->setVisible(grid.FixedCols() > 0);
  side->setSectionResizeMode(QHeaderView::Fixed);
  side->setHighlightSections(false);
  side->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  side->setMinimumSectionSize(0);
  side->setDefaultSectionSize(grid.RowHeight());
  // Below the last row the name column shows the body's background, as the
  // rest of the grid does, rather than a strip of heading colour.
  QPalette sidePalette = side->palette();
  sidePalette.setColor(QPalette::Window, sidePalette.color(QPalette::Base));
  side->setPalette(sidePalette);

  ApplyAllColumnWidths();
  connect(model_, &GridModel::ColumnWidthChanged, this, &GridView::ApplyColumnWidth);
  connect(model_, &QAbstractItemModel::columnsInserted, this, &GridView::ApplyAllColumnWidths);
}

void GridView::ApplyColumnWidth(int col) {
  const StringGrid& grid = model_->grid();
  const int fixed = grid.FixedCols();
  if (col < fixed) {
    if (col == 0) verticalHeader()->setFixedWidth(grid.ColWidth(0));
  } else {
    horizontalHeader()->resizeSection(col - fixed, grid.ColWidth(col));
  }
}

void GridView::ApplyAllColumnWidths() {
  for (int col = 0; col < model_->grid().ColCount(); ++col) ApplyColumnWidth(col);
}

QString GridView::CellText(int col, int row) const {
  const int fixedCols = model_->grid().FixedCols();
  const int fixedRows = model_->grid().FixedRows();
  if (row < fixedRows) {
    if (col < fixedCols) return {};  // the corner shows no text of its own
    return model_->headerData(col - fixedCols, Qt::Horizontal).toString();
  }
  if (col < fixedCols) return model_->headerData(row - fixedRows, Qt::Vertical).toString();
  return model_->data(model_->index(row - fixedRows, col - fixedCols)).toString();
}

int GridView::ColumnWidth(int col) const {
  const int fixed = model_->grid().FixedCols();
  if (col < fixed) return verticalHeader()->isHidden() ? 0 : verticalHeader()->width();
  return horizontalHeader()->sectionSize(col - fixed);
}

}  // namespace fragtally::platform
