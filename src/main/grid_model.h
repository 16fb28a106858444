#pragma once
// The window's grids on screen: a table model that shows a display-free
// StringGrid (cell texts are bytes, shown through platform::FromBytes) and follows every
// change of it.

#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "parse/game_facts.h"

#include "platform/grid_view.h"
#include "views/main_grids.h"
#include "views/string_grid.h"

namespace fragtally {

class StringGridModel : public platform::TextGridModel, private StringGridObserver {
  Q_OBJECT

 public:
  // Observes grid until destroyed; grid must outlive the model.
  explicit StringGridModel(StringGrid& grid, QObject* parent = nullptr);
  // Which cells (col, row, fixed cells included) hold a player's name, whose
  // colour codes the view draws as colours.
  using NameCells = std::function<bool(int col, int row)>;
  void SetNameCells(NameCells nameCells) { nameCells_ = std::move(nameCells); }
  // The team of the player whose name cell (col, row) holds, where known:
  // a red or blue player's cell is filled with the team's tint and marked
  // with its colour (the platform's Qt::BackgroundRole and kMarkerRole), and
  // every known team is named in the cell's tooltip.
  using CellTeam = std::function<std::optional<Team>(int col, int row)>;
  void SetCellTeam(CellTeam cellTeam) { cellTeam_ = std::move(cellTeam); }
  // What CellTeam says changed (another game is shown): every cell again.
  void TeamsChanged();
  ~StringGridModel() override;

  const StringGrid& grid() const { return grid_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  int GridColCount() const override;
  int FixedRows() const override;
  int FixedCols() const override;
  int RowHeight() const override;
  int GridColWidth(int col) const override;
  bool HoldsColourCodes(int col, int row) const override;

 private:
  void RowCountAboutToChange(int oldCount, int newCount) override;
  void RowCountChanged(int oldCount, int newCount) override;
  void ColCountAboutToChange(int oldCount, int newCount) override;
  void ColCountChanged(int oldCount, int newCount) override;
  void CellChanged(int col, int row) override;
  void ColWidthChanged(int col) override;

  StringGrid& grid_;
  QVariant TeamData(int col, int row, int role) const;

  bool inserting_ = false;
  NameCells nameCells_;
  CellTeam cellTeam_;
};

// A team's tint, the background of its players' names (black text and every
// name colour made readable stay at least 3:1 on it), and its marker colour;
// invalid colours for a player without a team colour (free, spectator).
QColor TeamTint(Team team);
QColor TeamMarker(Team team);
// "Red team", "Blue team", "Free", "Spectator".
QString TeamText(Team team);

// True when cell (col, row) of grid id holds a player's name: the name column
// of GameGrid, GameGridS, VictimGrid and WeaponGrid, and VictimGrid's row 0.
bool HoldsName(GridId id, int col, int row);

// A grid view over grid, selecting as the grid's shape says.
platform::GridView* MakeGridView(StringGrid& grid, GridSelection selection,
                                 QWidget* parent = nullptr);
// The window's grid id, its names drawn in colour.
platform::GridView* MakeGridView(StringGrid& grid, GridId id, QWidget* parent = nullptr);

}  // namespace fragtally
