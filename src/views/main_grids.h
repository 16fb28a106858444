#pragma once
// The eight grids of the main window as display-free contents, with their
// shapes at creation, their headings and column widths, and the page layout
// rule that sizes the lower grids of pages 2 and 3.

#include <array>
#include <string_view>

#include "views/string_grid.h"
#include "parse/roster.h"

namespace fragtally {

enum class GridId {
  kKillGrid,
  kSuicideGrid,
  kGameKillGrid,
  kGameSuicideGrid,
  kGameGrid,
  kGameGridS,
  kVictimGrid,
  kWeaponGrid,
};
inline constexpr int kGridCount = 8;
// Page 1's four grids, then page 2's two, then page 3's two.
inline constexpr std::array<GridId, kGridCount> kAllGrids = {
    GridId::kKillGrid, GridId::kSuicideGrid, GridId::kGameKillGrid, GridId::kGameSuicideGrid,
    GridId::kGameGrid, GridId::kGameGridS,   GridId::kVictimGrid,   GridId::kWeaponGrid};

// What a click selects in a grid.
enum class GridSelection { kCell, kRow, kCellRange };

struct GridShape {
  int cols;
  int rows;
  int fixedRows;
  int fixedCols;
  GridSelection selection;
};

inline constexpr int kRowHeight = 18;
inline constexpr int kNameColumnWidth = 110;  // every name column, and every VictimGrid column

struct Heading {
  std::string_view text;
  int width;
};

// Kill headings in KillTally slot order.
inline constexpr std::array<Heading, kTallySlots> kKillHeadings = {{
    {"Grapple", 65},
    {"Gauntlet", 60},
    {"Machine Gun", 85},
    {"Shotgun", 60},
    {"Grenades", 65},
    {"Rockets", 60},
    {"Lightening", 70},
    {"Railgun", 60},
    {"Plasma", 60},
    {"BFG", 45},
    {"Telefrags", 65},
    {"Captures", 60},
}};

// The name of the weapon of a KillTally slot (0 to 10) as every view shows
// it: its kill heading.
constexpr std::string_view WeaponName(int slot) {
  return kKillHeadings[static_cast<std::size_t>(slot)].text;
}

// Death headings in the suicide display order (column c shows SuicideTally
// slot kSuicideDisplaySlot[c]).
inline constexpr std::array<Heading, kTallySlots> kSuicideHeadings = {{
    {"Fell", 45},
    {"Crushed", 65},
    {"Fog", 45},
    {"Drowned", 70},
    {"Slime", 55},
    {"Lava", 50},
    {"Grenade", 70},
    {"Rocket", 65},
    {"Plasma", 65},
    {"BFG", 60},
    {"Laser", 65},
    {"Suicide", 65},
}};

// WeaponGrid shows the kill slots up to Telefrags: a victim entry never counts captures.
inline constexpr int kWeaponSlots = kTallySlots - 1;

GridShape ShapeOf(GridId id);
// The grid's control name, "KillGrid" to "WeaponGrid".
std::string_view GridName(GridId id);

class MainGrids {
 public:
  // Every grid in its shape at creation, without headings.
  MainGrids();
  MainGrids(const MainGrids&) = delete;
  MainGrids& operator=(const MainGrids&) = delete;

  StringGrid& Grid(GridId id) { return grids_[static_cast<std::size_t>(id)]; }
  const StringGrid& Grid(GridId id) const { return grids_[static_cast<std::size_t>(id)]; }

  StringGrid& KillGrid() { return Grid(GridId::kKillGrid); }
  StringGrid& SuicideGrid() { return Grid(GridId::kSuicideGrid); }
  StringGrid& GameKillGrid() { return Grid(GridId::kGameKillGrid); }
  StringGrid& GameSuicideGrid() { return Grid(GridId::kGameSuicideGrid); }
  StringGrid& GameGrid() { return Grid(GridId::kGameGrid); }
  StringGrid& GameGridS() { return Grid(GridId::kGameGridS); }
  StringGrid& VictimGrid() { return Grid(GridId::kVictimGrid); }
  StringGrid& WeaponGrid() { return Grid(GridId::kWeaponGrid); }

 private:
  std::array<StringGrid, kGridCount> grids_;
};

// The window's creation step: for KillGrid, SuicideGrid, GameKillGrid,
// GameSuicideGrid, GameGrid, GameGridS and WeaponGrid, in this order, every
// column's width and then row 0's headings. VictimGrid keeps its blank cells
// and 110-pixel columns.
void WriteHeadings(MainGrids& grids);

// The page layout rule. The page control fills the client area but for the
// 8-pixel spacer and the 25-pixel bottom bar.
int PageControlHeight(int clientHeight);
// Each of the two grids of page 2 (and of page 3) gets half of what the sheet
// keeps below its two 17-pixel strips, truncated; never less than 0.
int LowerGridHeight(int sheetHeight);

}  // namespace fragtally
