/*
 * Presents a StringGrid to Qt as a table whose fixed rows and columns become headers. Model index
 * (row, column) therefore stands for grid cell (column + FixedCols, row + FixedRows), and the
 * methods convert between the two numberings in both directions. The grid reports its changes to
 * the model as its observer, and the model passes them on as Qt's signals. The callbacks for names
 * and teams take grid numbering, with the column first.
 */
#include "main/grid_model.h"

#include <algorithm>

#include "platform/text.h"

namespace fragtally {

StringGridModel::StringGridModel(StringGrid& grid, QObject* parent)
    : platform::TextGridModel(parent), grid_(grid) {
  grid_.SetObserver(this);
}

// The grid outlives the model and would otherwise go on notifying a destroyed object.
StringGridModel::~StringGridModel() { grid_.SetObserver(nullptr); }

int StringGridModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent has no rows.
  if (parent.isValid()) return 0;
  return std::max(grid_.RowCount() - grid_.FixedRows(), 0);
}

int StringGridModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return std::max(grid_.ColCount() - grid_.FixedCols(), 0);
}

// Teams without a colour leave the switch and get an invalid QColor, which TeamData turns into an
// empty value. Without a default case, a compiler can warn when a Team is added.
QColor TeamTint(Team team) {
  switch (team) {
    case Team::kRed: return QColor(255, 209, 209);
    case Team::kBlue: return QColor(209, 224, 255);
    case Team::kFree:
    case Team::kSpectator: break;
  }
  return {};
}

QColor TeamMarker(Team team) {
  switch (team) {
    case Team::kRed: return QColor(204, 0, 0);
    case Team::kBlue: return QColor(0, 64, 204);
    case Team::kFree:
    case Team::kSpectator: break;
  }
  return {};
}

QString TeamText(Team team) {
  switch (team) {
    case Team::kRed: return QStringLiteral("Red team");
    case Team::kBlue: return QStringLiteral("Blue team");
    case Team::kFree: return QStringLiteral("Free");
    case Team::kSpectator: return QStringLiteral("Spectator");
  }
  return {};
}

// Takes grid numbering, so it serves cells and headers alike. Views ask for many roles, and the
// test up front spares the callback those that do not depend on the team.
QVariant StringGridModel::TeamData(int col, int row, int role) const {
  if (!cellTeam_ ||
      (role != Qt::BackgroundRole && role != platform::kMarkerRole && role != Qt::ToolTipRole)) {
    return {};
  }
  const std::optional<Team> team = cellTeam_(col, row);
  if (!team) return {};
  if (role == Qt::ToolTipRole) return TeamText(*team);
  const QColor colour = role == Qt::BackgroundRole ? TeamTint(*team) : TeamMarker(*team);
  // An empty QVariant leaves the view its usual look; an invalid colour wrapped in one would not
  // be empty.
  return colour.isValid() ? QVariant(colour) : QVariant();
}

void StringGridModel::TeamsChanged() {
  // Without rows or columns there is no valid corner index to report. The headers are told
  // separately, since dataChanged does not cover them and they can hold names too.
  if (rowCount() > 0 && columnCount() > 0) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }
  if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role != Qt::DisplayRole) {
    return TeamData(index.column() + grid_.FixedCols(), index.row() + grid_.FixedRows(), role);
  }
  return platform::FromBytes(
      grid_.Cell(index.column() + grid_.FixedCols(), index.row() + grid_.FixedRows()));
}

// Only row 0 and column 0 feed the headers, even if more are fixed. With one fixed column,
// horizontal section 2 shows grid cell (3, 0).
QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (grid_.FixedRows() < 1 || section < 0 || section >= columnCount()) return {};
    if (role != Qt::DisplayRole) return TeamData(section + grid_.FixedCols(), 0, role);
    return platform::FromBytes(grid_.Cell(section + grid_.FixedCols(), 0));
  }
  if (grid_.FixedCols() < 1 || section < 0 || section >= rowCount()) return {};
  if (role != Qt::DisplayRole) return TeamData(0, section + grid_.FixedRows(), role);
  return platform::FromBytes(grid_.Cell(0, section + grid_.FixedRows()));
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Has to run before the grid changes, as Qt wants the affected range in advance. With one fixed
// row, going from 5 to 8 rows announces model rows 4 to 6 as inserted, and going from 8 to 5
// announces the same rows as removed.
void StringGridModel::RowCountAboutToChange(int oldCount, int newCount) {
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

// Begin and end calls must be of the same kind, and inserting_ carries the choice from one to the
// other.
void StringGridModel::RowCountChanged(int, int) {
  if (inserting_) {
    endInsertRows();
  } else {
    endRemoveRows();
  }
}

// Shares inserting_ with the row changes, so one change must be finished before the next begins.
void StringGridModel::ColCountAboutToChange(int oldCount, int newCount) {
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

void StringGridModel::ColCountChanged(int, int) {
  if (inserting_) {
    endInsertColumns();
  } else {
    endRemoveColumns();
  }
}

// With one fixed row and column, cell (3, 0) updates horizontal section 2, (0, 4) vertical section
// 3, and (3, 4) the index at row 3, column 2. The corner belongs to neither header, so nothing is
// sent for it.
void StringGridModel::CellChanged(int col, int row) {
  const int fixedCols = grid_.FixedCols();
  const int fixedRows = grid_.FixedRows();
  if (row < fixedRows) {
    if (col >= fixedCols) emit headerDataChanged(Qt::Horizontal, col - fixedCols, col - fixedCols);
  } else if (col < fixedCols) {
    emit headerDataChanged(Qt::Vertical, row - fixedRows, row - fixedRows);
  } else {
    const QModelIndex at = index(row - fixedRows, col - fixedCols);
    // Only the text has changed here; changes of team go through TeamsChanged.
    emit dataChanged(at, at, {Qt::DisplayRole});
  }
}

void StringGridModel::ColWidthChanged(int col) { emit ColumnWidthChanged(col); }

int StringGridModel::GridColCount() const { return grid_.ColCount(); }
int StringGridModel::FixedRows() const { return grid_.FixedRows(); }
int StringGridModel::FixedCols() const { return grid_.FixedCols(); }
int StringGridModel::RowHeight() const { return grid_.RowHeight(); }
int StringGridModel::GridColWidth(int col) const { return grid_.ColWidth(col); }
bool StringGridModel::HoldsColourCodes(int col, int row) const {
  // The first test matters because calling an empty std::function throws.
  return nameCells_ && nameCells_(col, row);
}

bool HoldsName(GridId id, int col, int row) {
  switch (id) {
    case GridId::kGameGrid:
    case GridId::kGameGridS:
    case GridId::kWeaponGrid: return col == 0 && row >= 1;
    // Names run along both edges of this grid; the corner (0, 0) meets neither condition.
    case GridId::kVictimGrid: return (col == 0 && row >= 1) || (row == 0 && col >= 1);
    case GridId::kKillGrid:
    case GridId::kSuicideGrid:
    case GridId::kGameKillGrid:
    case GridId::kGameSuicideGrid: return false;
  }
  return false;
}

platform::GridView* MakeGridView(StringGrid& grid, GridSelection selection, QWidget* parent) {
  platform::Selection shown = platform::Selection::kCell;
  switch (selection) {
    case GridSelection::kCell: shown = platform::Selection::kCell; break;
    case GridSelection::kRow: shown = platform::Selection::kRow; break;
    case GridSelection::kCellRange: shown = platform::Selection::kCellRange; break;
  }
  return new platform::GridView(new StringGridModel(grid), shown, parent);
}

}  // namespace fragtally

namespace fragtally {

platform::GridView* MakeGridView(StringGrid& grid, GridId id, QWidget* parent) {
  platform::GridView* view = MakeGridView(grid, ShapeOf(id).selection, parent);
  if (auto* model = qobject_cast<StringGridModel*>(view->gridModel())) {
    // id is captured by value because the model calls this long after the function has returned.
    model->SetNameCells([id](int col, int row) { return HoldsName(id, col, row); });
  }
  return view;
}

}  // namespace fragtally
