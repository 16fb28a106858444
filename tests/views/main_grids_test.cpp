/*
 * Checks the set of grids the statistics are shown in: their sizes at creation, the headings and
 * column widths written afterwards, the rules for page heights, and the basic grid operations.
 * Creating the grids and writing their headings are separate steps, so the heading tests use a
 * fixture that has done both, while the shape test looks at grids without headings. Cells are
 * addressed by column first and then row.
 */
#include "views/main_grids.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace fragtally {
namespace {

// GoogleTest builds a new fixture for each test, so resizing a grid in one test does not reach the
// next.
class HeadingsTest : public ::testing::Test {
 protected:
  HeadingsTest() { WriteHeadings(grids_); }
  MainGrids grids_;
};

// Kill and death grids order their columns differently and have their own widths: column 9 is 45
// pixels wide among the kills but 60 among the deaths.
TEST_F(HeadingsTest, KillAndDeathGridsCarryTheirHeadingsAndWidths) {
  for (GridId id : {GridId::kKillGrid, GridId::kGameKillGrid}) {
    const StringGrid& grid = grids_.Grid(id);
    EXPECT_EQ(grid.Cell(0, 0), "Grapple");
    EXPECT_EQ(grid.Cell(2, 0), "Machine Gun");
    EXPECT_EQ(grid.Cell(11, 0), "Captures");
    EXPECT_EQ(grid.ColWidth(9), 45);  // "BFG" among the kills
    EXPECT_EQ(grid.ColWidth(2), 85);
  }
  for (GridId id : {GridId::kSuicideGrid, GridId::kGameSuicideGrid}) {
    const StringGrid& grid = grids_.Grid(id);
    EXPECT_EQ(grid.Cell(0, 0), "Fell");
    EXPECT_EQ(grid.Cell(2, 0), "Fog");
    EXPECT_EQ(grid.Cell(11, 0), "Suicide");
    EXPECT_EQ(grid.ColWidth(9), 60);  // "BFG" among the deaths
    EXPECT_EQ(grid.ColWidth(8), 65);  // "Plasma" among the deaths
  }
}

// The name column moves the tally columns one to the right, so the death width of 60 found at
// column 9 on the first page stands at column 10 here.
TEST_F(HeadingsTest, NameColumnsAreBlank110PixelsWide) {
  for (GridId id : {GridId::kGameGrid, GridId::kGameGridS, GridId::kWeaponGrid}) {
    EXPECT_EQ(grids_.Grid(id).Cell(0, 0), "") << GridName(id);
    EXPECT_EQ(grids_.Grid(id).ColWidth(0), 110) << GridName(id);
  }
  EXPECT_EQ(grids_.GameGrid().Cell(1, 0), "Grapple");
  EXPECT_EQ(grids_.GameGrid().Cell(12, 0), "Captures");
  EXPECT_EQ(grids_.GameGridS().Cell(12, 0), "Suicide");
  EXPECT_EQ(grids_.GameGridS().ColWidth(10), 60);
}

// Twelve columns are the name and eleven weapons; Captures has no column, as a capture has no
// victim.
TEST_F(HeadingsTest, WeaponGridStopsAtTelefrags) {
  const StringGrid& grid = grids_.WeaponGrid();
  EXPECT_EQ(grid.ColCount(), 12);
  EXPECT_EQ(grid.Cell(11, 0), "Telefrags");
  EXPECT_EQ(grid.ColWidth(11), 65);
}

TEST_F(HeadingsTest, VictimGridHasNoTextAnd110PixelColumns) {
  StringGrid& grid = grids_.VictimGrid();
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) EXPECT_EQ(grid.Cell(c, r), "");
  }
  // Columns added later must get the same width, because this grid grows with the number of
  // players in a game.
  grid.SetColCount(5);
  for (int c = 0; c < grid.ColCount(); ++c) EXPECT_EQ(grid.ColWidth(c), 110);
}

TEST(MainGridsTest, ShapesAtCreation) {
  const MainGrids grids;
  // The kill grids have a third row for percentages below heading and counts; the death grids show
  // counts alone.
  struct Expected {
    GridId id;
    int cols, rows, fixedCols;
  };
  for (const Expected& e :
       {Expected{GridId::kKillGrid, 12, 3, 0}, Expected{GridId::kSuicideGrid, 12, 2, 0},
        Expected{GridId::kGameKillGrid, 12, 3, 0}, Expected{GridId::kGameSuicideGrid, 12, 2, 0},
        Expected{GridId::kGameGrid, 13, 2, 1}, Expected{GridId::kGameGridS, 13, 2, 1},
        Expected{GridId::kVictimGrid, 2, 2, 1}, Expected{GridId::kWeaponGrid, 12, 2, 1}}) {
    const StringGrid& grid = grids.Grid(e.id);
    EXPECT_EQ(grid.ColCount(), e.cols) << GridName(e.id);
    EXPECT_EQ(grid.RowCount(), e.rows) << GridName(e.id);
    EXPECT_EQ(grid.FixedCols(), e.fixedCols) << GridName(e.id);
    EXPECT_EQ(grid.FixedRows(), 1) << GridName(e.id);
    EXPECT_EQ(grid.RowHeight(), 18) << GridName(e.id);
  }
}

// The lower grid's heights fit (height - 34) / 2 rounded down: 434 and 435 both give 200, and 36
// gives 1.
TEST(PageLayoutRuleTest, Heights) {
  EXPECT_EQ(PageControlHeight(700), 667);
  EXPECT_EQ(LowerGridHeight(434), 200);
  EXPECT_EQ(LowerGridHeight(435), 200);
  EXPECT_EQ(LowerGridHeight(36), 1);
  // Too small a sheet hides the grids rather than giving them a negative height.
  EXPECT_EQ(LowerGridHeight(35), 0);
  // The same rule would give -17 for a height of 0, hence the lower bound of zero.
  EXPECT_EQ(LowerGridHeight(0), 0);
  EXPECT_EQ(PageControlHeight(20), 0);
}

// The grid shrinks and grows back to its old size, so the "x" would reappear if the cells were
// merely hidden. With three columns and rows the valid indices are 0 to 2, and index 3 throws for
// reading and writing alike.
TEST(StringGridTest, ShrinkingDropsTheCellsLeftBehind) {
  StringGrid grid(3, 3, 1, 1, 64, 18);
  grid.SetCell(2, 2, "x");
  grid.SetRowCount(2);
  grid.SetColCount(2);
  grid.SetRowCount(3);
  grid.SetColCount(3);
  EXPECT_EQ(grid.Cell(2, 2), "");
  EXPECT_THROW(grid.Cell(3, 0), std::out_of_range);
  EXPECT_THROW(grid.SetCell(0, 3, "y"), std::out_of_range);
}

// The first argument of CopyRow is the source and the second the target. Empty cells are copied
// too, so "old" must vanish from the target row.
TEST(StringGridTest, CopyAndBlankWholeRows) {
  StringGrid grid(3, 3, 0, 1, 64, 18);
  grid.SetCell(0, 2, "a");
  grid.SetCell(2, 2, "c");
  grid.SetCell(1, 1, "old");
  grid.CopyRow(2, 1);
  EXPECT_EQ(grid.Cell(0, 1), "a");
  EXPECT_EQ(grid.Cell(1, 1), "");
  EXPECT_EQ(grid.Cell(2, 1), "c");
  grid.BlankRow(2);
  EXPECT_EQ(grid.Cell(0, 2), "");
  EXPECT_EQ(grid.Cell(2, 2), "");
}

}  // namespace
}  // namespace fragtally
