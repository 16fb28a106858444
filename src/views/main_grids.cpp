/*
 * Holds the tables that give the eight grids their shapes and names, builds the grids from them,
 * and writes their headings and column widths. GridId is the index into the shapes, the names and
 * the grid array alike, so all of them must keep its order. The grids start with blank cells, and
 * WriteHeadings fills row 0 as a separate step.
 */
#include "views/main_grids.h"

#include <algorithm>

namespace fragtally {
namespace {

constexpr int kUnsetColWidth = 64;  // every column but VictimGrid's is given its width later

// The third and fourth numbers are fixed rows, then fixed columns. Twelve columns hold the tally
// slots alone and thirteen add a name column; WeaponGrid's twelve are a name and eleven weapons.
// KillGrid's three rows are headings, counts and percentages.
constexpr std::array<GridShape, kGridCount> kShapes = {{
    {12, 3, 1, 0, GridSelection::kCell},       // KillGrid
    {12, 2, 1, 0, GridSelection::kCell},       // SuicideGrid
    {12, 3, 1, 0, GridSelection::kCell},       // GameKillGrid
    {12, 2, 1, 0, GridSelection::kCell},       // GameSuicideGrid
    {13, 2, 1, 1, GridSelection::kRow},        // GameGrid
    {13, 2, 1, 1, GridSelection::kCellRange},  // GameGridS
    {2, 2, 1, 1, GridSelection::kRow},         // VictimGrid
    {12, 2, 1, 1, GridSelection::kCellRange},  // WeaponGrid
}};

constexpr std::array<std::string_view, kGridCount> kNames = {
    "KillGrid", "SuicideGrid", "GameKillGrid", "GameSuicideGrid",
    "GameGrid", "GameGridS",   "VictimGrid",   "WeaponGrid"};

StringGrid MakeGrid(GridId id) {
  const GridShape shape = ShapeOf(id);
  const int width = id == GridId::kVictimGrid ? kNameColumnWidth : kUnsetColWidth;
  // StringGrid takes fixed columns before fixed rows, the reverse of GridShape's field order.
  return StringGrid(shape.cols, shape.rows, shape.fixedCols, shape.fixedRows, width, kRowHeight);
}

// Writes headings from column `first` on, `count` of them; widths first, as
// the window's creation step does.
template <std::size_t N>
void WriteRow0(StringGrid& grid, const std::array<Heading, N>& headings, int first, int count) {
  // A start column above 0 means that column 0 holds names: it gets a width, but its heading cell
  // is left alone.
  if (first > 0) grid.SetColWidth(0, kNameColumnWidth);
  for (int i = 0; i < count; ++i) {
    grid.SetColWidth(first + i, headings[static_cast<std::size_t>(i)].width);
  }
  for (int i = 0; i < count; ++i) {
    grid.SetCell(first + i, 0, headings[static_cast<std::size_t>(i)].text);
  }
}

}  // namespace

GridShape ShapeOf(GridId id) { return kShapes[static_cast<std::size_t>(id)]; }

std::string_view GridName(GridId id) { return kNames[static_cast<std::size_t>(id)]; }

MainGrids::MainGrids()
    : grids_{MakeGrid(GridId::kKillGrid),     MakeGrid(GridId::kSuicideGrid),
             MakeGrid(GridId::kGameKillGrid), MakeGrid(GridId::kGameSuicideGrid),
             MakeGrid(GridId::kGameGrid),     MakeGrid(GridId::kGameGridS),
             MakeGrid(GridId::kVictimGrid),   MakeGrid(GridId::kWeaponGrid)} {}

void WriteHeadings(MainGrids& grids) {
  WriteRow0(grids.KillGrid(), kKillHeadings, 0, kTallySlots);
  WriteRow0(grids.SuicideGrid(), kSuicideHeadings, 0, kTallySlots);
  WriteRow0(grids.GameKillGrid(), kKillHeadings, 0, kTallySlots);
  WriteRow0(grids.GameSuicideGrid(), kSuicideHeadings, 0, kTallySlots);
  WriteRow0(grids.GameGrid(), kKillHeadings, 1, kTallySlots);
  WriteRow0(grids.GameGridS(), kSuicideHeadings, 1, kTallySlots);
  // The count stops one short of the heading list, which leaves out Captures, the last slot.
  WriteRow0(grids.WeaponGrid(), kKillHeadings, 1, kWeaponSlots);
}

// A client area lower than 33 pixels gives 0 instead of a negative height.
int PageControlHeight(int clientHeight) { return std::max(clientHeight - 33, 0); }

// A sheet 635 pixels high leaves 601 below the strips, so each grid gets 300 and one pixel stays
// unused.
int LowerGridHeight(int sheetHeight) { return std::max((sheetHeight - 34) / 2, 0); }

}  // namespace fragtally
