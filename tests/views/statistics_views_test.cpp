/*
 * Checks how a stored game and the lifetime totals reach the grids. A fake store supplies players
 * and computed figures, the views read from it and fill the grids, and the tests compare cells
 * with the same figure functions. Showing a game record fills the per-game grids and the
 * configured player's summary; showing the summary alone changes the player without naming a game.
 * Later tests compare the weapon grid with its typed rows and trace name cells back to players and
 * teams.
 */
#include "views/statistics_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/figure_text.h"
#include "view_test_support.h"

namespace fragtally {
namespace {

using testing::FakeStore;
using testing::KillFigure;
using testing::SuicideFigure;
using testing::VictimCount;
using testing::WeaponFigure;
using Strings = std::vector<std::string>;

// Includes the heading row, so expected lists for a name column begin with the blank corner cell.
Strings Column(const StringGrid& grid, int col) {
  Strings cells;
  for (int r = 0; r < grid.RowCount(); ++r) cells.push_back(grid.Cell(col, r));
  return cells;
}

// Includes column 0, which is the name column in the per-game grids but the first tally slot in
// the summary grids.
Strings Row(const StringGrid& grid, int row) {
  Strings cells;
  for (int c = 0; c < grid.ColCount(); ++c) cells.push_back(grid.Cell(c, row));
  return cells;
}

// Blank means empty text: a row of "0" figures does not count as blank.
bool RowIsBlank(const StringGrid& grid, int row) {
  for (const std::string& cell : Row(grid, row)) {
    if (!cell.empty()) return false;
  }
  return true;
}

// Headings are written once before each test and never again, so a view that wiped them while
// clearing a game would be noticed.
class ViewsTest : public ::testing::Test {
 protected:
  ViewsTest() { WriteHeadings(grids_); }
  void Show(int n, std::string_view player) { views_.ShowGameRecord(n, player); }

  // The state without a game: one heading row and one blank row, since the grids keep a row below
  // the headings. The victim grid loses its heading row's text too, because its headings are
  // player names, and it shrinks to two columns.
  void ExpectNoGameShown() {
    for (StringGrid* grid : {&grids_.GameGrid(), &grids_.GameGridS(), &grids_.WeaponGrid()}) {
      EXPECT_EQ(grid->RowCount(), 2);
      EXPECT_TRUE(RowIsBlank(*grid, 1));
    }
    EXPECT_EQ(grids_.GameGrid().Cell(1, 0), "Grapple");  // headings stay
    const StringGrid& victims = grids_.VictimGrid();
    EXPECT_EQ(victims.RowCount(), 2);
    EXPECT_EQ(victims.ColCount(), 2);
    EXPECT_TRUE(RowIsBlank(victims, 0));
    EXPECT_TRUE(RowIsBlank(victims, 1));
    ExpectCurrentGameFigures(-1);
  }

  // Page 1's current-game grids show player i's figures (i = -1: zeros).
  void ExpectCurrentGameFigures(int i) {
    KillTally kills{};
    SuicideTally suicides{};
    // For i = -1 the condition fails at once and both tallies stay zero, which is the expected
    // display when the configured player is not in the game.
    for (int s = 0; i >= 0 && s < kTallySlots; ++s) {
      kills[static_cast<std::size_t>(s)] = KillFigure(i, s);
      suicides[static_cast<std::size_t>(s)] = SuicideFigure(i, s);
    }
    // The percentages refer to this player's own kills in the game, not to the kills of all
    // players.
    const float factor = PercentageFactor(kills);
    for (int s = 0; s < kTallySlots; ++s) {
      const std::int32_t k = kills[static_cast<std::size_t>(s)];
      EXPECT_EQ(grids_.GameKillGrid().Cell(s, 1), CountText(k)) << "slot " << s;
      EXPECT_EQ(grids_.GameKillGrid().Cell(s, 2), FormatPercentage(k, factor, '.')) << "slot " << s;
      // Deaths are shown in another order than they are stored: display column 0 takes slot 4
      // (Fell) and column 2 takes slot 10 (Fog). Kills need no such mapping.
      const int slot = kSuicideDisplaySlot[static_cast<std::size_t>(s)];
      EXPECT_EQ(grids_.GameSuicideGrid().Cell(s, 1),
                CountText(suicides[static_cast<std::size_t>(slot)]))
          << "column " << s;
    }
  }

  // Members are built in the order they are declared, and views_ is made from the other two, so it
  // must stay last.
  FakeStore store_;
  MainGrids grids_;
  StatisticsViews views_{grids_, store_.Sources()};
};

// The configured player B stands in the middle, so that a wrong offset in the weapon grid, where B
// has no row, would show on one side or the other.
TEST_F(ViewsTest, ShowsEveryPlayerOfAGame) {
  store_.games[3] = {"A", "B", "C"};
  Show(3, "B");

  const StringGrid& game = grids_.GameGrid();
  ASSERT_EQ(game.RowCount(), 4);
  EXPECT_EQ(Column(game, 0), (Strings{"", "A", "B", "C"}));
  for (int i = 0; i < 3; ++i) {
    for (int s = 0; s < kTallySlots; ++s) {
      // Slot s stands in column s + 1 and player i in row i + 1, because names and headings take
      // the first of each.
      EXPECT_EQ(game.Cell(s + 1, i + 1), CountText(KillFigure(i, s)));
    }
  }

  const StringGrid& suicides = grids_.GameGridS();
  ASSERT_EQ(suicides.RowCount(), 4);
  EXPECT_EQ(Column(suicides, 0), (Strings{"", "A", "B", "C"}));
  for (int i = 0; i < 3; ++i) {
    // The slots here are written out instead of taken from the display mapping, so a wrong entry
    // for one of these columns is caught.
    EXPECT_EQ(suicides.Cell(1, i + 1), CountText(SuicideFigure(i, 4)));    // Fell
    EXPECT_EQ(suicides.Cell(3, i + 1), CountText(SuicideFigure(i, 10)));   // Fog
    EXPECT_EQ(suicides.Cell(6, i + 1), CountText(SuicideFigure(i, 9)));    // Lava
    EXPECT_EQ(suicides.Cell(7, i + 1), CountText(SuicideFigure(i, 0)));    // Grenade
    EXPECT_EQ(suicides.Cell(11, i + 1), CountText(SuicideFigure(i, 6)));   // Laser
    EXPECT_EQ(suicides.Cell(12, i + 1), CountText(SuicideFigure(i, 11)));  // Suicide
  }

  const StringGrid& victims = grids_.VictimGrid();
  ASSERT_EQ(victims.RowCount(), 4);
  ASSERT_EQ(victims.ColCount(), 4);
  EXPECT_EQ(Row(victims, 0), (Strings{"", "A", "B", "C"}));
  EXPECT_EQ(Column(victims, 0), (Strings{"", "A", "B", "C"}));
  // Rows are killers and columns are victims. Swapping the two would still give the right
  // headings, as both carry the same names, so the figures must tell them apart.
  for (int k = 1; k <= 3; ++k) {
    for (int v = 1; v <= 3; ++v) {
      EXPECT_EQ(victims.Cell(v, k), CountText(VictimCount(k - 1, v - 1))) << v << "," << k;
    }
  }

  const StringGrid& weapons = grids_.WeaponGrid();
  ASSERT_EQ(weapons.RowCount(), 3);
  EXPECT_EQ(Column(weapons, 0), (Strings{"", "A", "C"}));
  // Player 1 (B) is the killer in both rows. Row 1 is victim 0 (A) and row 2 is victim 2 (C): the
  // row number follows the victim's position only up to the configured player.
  for (int s = 0; s < kWeaponSlots; ++s) {
    EXPECT_EQ(weapons.Cell(s + 1, 1), CountText(WeaponFigure(1, 0, s)));
    EXPECT_EQ(weapons.Cell(s + 1, 2), CountText(WeaponFigure(1, 2, s)));
  }
  EXPECT_EQ(weapons.Cell(11, 0), "Telefrags");

  ExpectCurrentGameFigures(1);
}

// A case gives the players in stored order, the configured name and what must come of it. An empty
// victimRows stands for the single blank row the grid keeps.
struct WeaponCase {
  const char* name;
  Strings players;
  std::string configured;
  int configuredIndex;          // -1: no player row matches
  std::vector<int> victimRows;  // WeaponGrid rows 1.. show these victims' positions
};

// The parameter comes through WithParamInterface because ViewsTest is already a GoogleTest
// fixture; TestWithParam would bring in a second Test base.
class WeaponGridTest : public ViewsTest, public ::testing::WithParamInterface<WeaponCase> {};

TEST_P(WeaponGridTest, ShowsTheConfiguredPlayersVictims) {
  const WeaponCase& c = GetParam();
  store_.games[1] = c.players;
  Show(1, c.configured);

  const StringGrid& weapons = grids_.WeaponGrid();
  // This covers two different situations: the player is not in the game, or is in it without
  // anyone else.
  if (c.victimRows.empty()) {
    ASSERT_EQ(weapons.RowCount(), 2);
    EXPECT_TRUE(RowIsBlank(weapons, 1));
  } else {
    ASSERT_EQ(weapons.RowCount(), static_cast<int>(c.victimRows.size()) + 1);
    for (std::size_t r = 0; r < c.victimRows.size(); ++r) {
      const int v = c.victimRows[r];
      const int row = static_cast<int>(r) + 1;
      EXPECT_EQ(weapons.Cell(0, row), c.players[static_cast<std::size_t>(v)]);
      for (int s = 0; s < kWeaponSlots; ++s) {
        EXPECT_EQ(weapons.Cell(s + 1, row), CountText(WeaponFigure(c.configuredIndex, v, s)))
            << "row " << row << " slot " << s;
      }
    }
  }
  const int n = static_cast<int>(c.players.size());
  // The other grids list the whole game whether or not the configured name is found.
  EXPECT_EQ(grids_.GameGrid().RowCount(), n + 1);
  EXPECT_EQ(grids_.VictimGrid().ColCount(), n + 1);
  ExpectCurrentGameFigures(c.configuredIndex);
}

// Names match exactly: "bob" is not "Bob", and "^1Bob" is a different player from "Bob". An empty
// configured name matches a player whose name is empty, but it must not match when no such player
// exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, WeaponGridTest,
    ::testing::Values(WeaponCase{"ConfiguredFirst", {"A", "B", "C"}, "A", 0, {1, 2}},
                      WeaponCase{"ConfiguredLast", {"A", "B", "C"}, "C", 2, {0, 1}},
                      WeaponCase{"ConfiguredOnly", {"A"}, "A", 0, {}},
                      WeaponCase{"ConfiguredAbsent", {"A", "B"}, "Z", -1, {}},
                      WeaponCase{"DiffersInCase", {"Ann", "Bob"}, "bob", -1, {}},
                      WeaponCase{"ColourCodesAreNamePart", {"^1Bob", "Bob"}, "Bob", 1, {0}},
                      WeaponCase{"EmptyNameMatchesNoBlankRow", {"A", "B"}, "", -1, {}},
                      WeaponCase{"EmptyNamedPlayer", {"", "B"}, "", 0, {1}}),
    [](const ::testing::TestParamInfo<WeaponCase>& param) {
      // The names become part of the test names, so they must be unique and free of spaces.
      return std::string(param.param.name);
    });

// The weapon grid leaves the configured player out, but the victim matrix does not: its diagonal
// cell exists even with one player, so the matrix is 2 by 2 with real names and a figure, unlike
// the blank state of the same size.
TEST_F(ViewsTest, OnlyPlayerSeesOwnSelfKillsInTheMatrix) {
  store_.games[1] = {"Solo"};
  Show(1, "Solo");
  EXPECT_EQ(grids_.GameGrid().RowCount(), 2);
  EXPECT_EQ(grids_.GameGridS().Cell(0, 1), "Solo");
  const StringGrid& victims = grids_.VictimGrid();
  ASSERT_EQ(victims.RowCount(), 2);
  ASSERT_EQ(victims.ColCount(), 2);
  EXPECT_EQ(victims.Cell(1, 0), "Solo");
  EXPECT_EQ(victims.Cell(0, 1), "Solo");
  EXPECT_EQ(victims.Cell(1, 1), CountText(VictimCount(0, 0)));
}

// The larger game comes first so that rows and columns have to be removed as well as overwritten.
TEST_F(ViewsTest, TwoPlayersAfterFiveLeaveNothingOfTheEarlierGame) {
  store_.games[1] = {"A", "B", "C", "D", "E"};
  store_.games[2] = {"X", "Y"};
  Show(1, "C");
  ASSERT_EQ(grids_.VictimGrid().ColCount(), 6);
  Show(2, "X");

  for (StringGrid* grid : {&grids_.GameGrid(), &grids_.GameGridS()}) {
    ASSERT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(Column(*grid, 0), (Strings{"", "X", "Y"}));
  }
  const StringGrid& victims = grids_.VictimGrid();
  ASSERT_EQ(victims.RowCount(), 3);
  ASSERT_EQ(victims.ColCount(), 3);
  EXPECT_EQ(Row(victims, 0), (Strings{"", "X", "Y"}));
  EXPECT_EQ(Column(victims, 0), (Strings{"", "X", "Y"}));
  EXPECT_EQ(victims.Cell(2, 2), CountText(VictimCount(1, 1)));
  EXPECT_EQ(Column(grids_.WeaponGrid(), 0), (Strings{"", "Y"}));

  // Growing again shows no leftovers of the five-player game.
  grids_.GameGrid().SetRowCount(6);
  // Row 4 held player D of the first game. It must come back blank, which shows the cells were
  // dropped when the grid shrank.
  EXPECT_TRUE(RowIsBlank(grids_.GameGrid(), 4));
}

// Game number 0 still asks the store once, and the missing game then leaves the cleared state.
TEST_F(ViewsTest, EmptyArchiveLeavesGridsBlank) {
  Show(0, "Player");
  EXPECT_EQ(store_.readGameCalls, 1);
  ExpectNoGameShown();
}

// The first call fills the grids, so the second has to clear them actively; starting from fresh
// grids would not test that.
TEST_F(ViewsTest, GameBeyondTheArchiveResetsAFilledView) {
  store_.games[1] = {"A", "B", "C"};
  Show(1, "B");
  Show(2, "B");
  ExpectNoGameShown();
}

// The view keeps the typed figures next to the grid text. They must go when a game cannot be read,
// or callers would work with game 3 while the grids show nothing.
TEST_F(ViewsTest, TheGameShownIsKeptAsRead) {
  store_.games[3] = {"A", "B"};
  Show(3, "B");
  ASSERT_TRUE(views_.shownGame().has_value());
  EXPECT_EQ(views_.shownGame()->number, 3);
  ASSERT_EQ(views_.shownGame()->players.size(), 2U);
  EXPECT_EQ(views_.shownGame()->players[1].name, "B");
  EXPECT_EQ(views_.shownGame()->players[1].victims[0].count, VictimCount(1, 0));
  Show(4, "B");
  EXPECT_FALSE(views_.shownGame().has_value());
  ExpectNoGameShown();
}

// The totals are shown although there is no game 0. Three entries of 1 make a total of 3, so each
// is 33.3%. Among the deaths, slot 10 lands in column 2 and slot 0 in column 6.
TEST_F(ViewsTest, LifetimeFiguresComeFromTheTotals) {
  store_.totalKills[7] = 1;      // Railgun
  store_.totalKills[8] = 1;      // Plasma
  store_.totalKills[11] = 1;     // Captures
  store_.totalSuicides[10] = 4;  // Fog
  store_.totalSuicides[0] = 2;   // Grenade
  Show(0, "Player");

  const StringGrid& kills = grids_.KillGrid();
  EXPECT_EQ(Row(kills, 1), (Strings{"0", "0", "0", "0", "0", "0", "0", "1", "1", "0", "0", "1"}));
  EXPECT_EQ(Row(kills, 2), (Strings{"0.0%", "0.0%", "0.0%", "0.0%", "0.0%", "0.0%", "0.0%", "33.3%",
                                    "33.3%", "0.0%", "0.0%", "33.3%"}));
  EXPECT_EQ(Row(kills, 0)[11], "Captures");
  EXPECT_EQ(Row(grids_.SuicideGrid(), 1),
            (Strings{"0", "0", "4", "0", "0", "0", "2", "0", "0", "0", "0", "0"}));
}

// The total is zero here, so the percentage row depends on the factor being 0 for an empty tally.
TEST_F(ViewsTest, AllZeroTotalsShowZeroPercentages) {
  Show(0, "Player");
  for (int s = 0; s < kTallySlots; ++s) {
    EXPECT_EQ(grids_.KillGrid().Cell(s, 1), "0");
    EXPECT_EQ(grids_.KillGrid().Cell(s, 2), "0.0%");
    EXPECT_EQ(grids_.SuicideGrid().Cell(s, 1), "0");
  }
}

// The summary is shown without any game having been read first, so lifetime figures need no game
// record. 1 of 3 and 2 of 3 give fractions in which the comma is visible.
TEST(ViewsSeparatorTest, PercentagesUseTheGivenSeparator) {
  FakeStore store;
  store.totalKills[0] = 1;
  store.totalKills[1] = 2;
  MainGrids grids;
  WriteHeadings(grids);
  StatisticsViews views(grids, store.Sources(), ',');
  views.ShowPlayerSummary("Player");
  EXPECT_EQ(grids.KillGrid().Cell(0, 2), "33,3%");
  EXPECT_EQ(grids.KillGrid().Cell(1, 2), "66,7%");
}

// Changing the player needs just the summary call, which looks the name up in the game already
// shown. The lookup respects case: "b" finds nobody and must set the figures back to zero instead
// of leaving those of B.
TEST_F(ViewsTest, SummaryFollowsANewNameInTheGameShown) {
  store_.games[1] = {"A", "B"};
  Show(1, "A");
  ExpectCurrentGameFigures(0);
  views_.ShowPlayerSummary("B");
  ExpectCurrentGameFigures(1);
  views_.ShowPlayerSummary("b");
  ExpectCurrentGameFigures(-1);
}

}  // namespace
}  // namespace fragtally

namespace fragtally {
namespace {

// WeaponGrid's rule as typed rows: for a table of games, the rows that
// WeaponRowsOf gives are exactly the rows the window's grid shows (names and
// figures), duplicate names and absent players included.
TEST(WeaponRowsOf, GivesTheRowsTheGridShows) {
  // In the repeated-name case both sides must make the same choice of killer and agree on whether
  // the other B counts as a victim.
  struct Case {
    const char* name;
    std::vector<std::string> players;
    std::string player;
  };
  const Case cases[] = {
      {"the player in the middle", {"A", "B", "C"}, "B"},
      {"the player first", {"A", "B", "C"}, "A"},
      {"the player alone", {"A"}, "A"},
      {"the player absent", {"A", "B"}, "Z"},
      {"a name twice", {"A", "B", "B", "C"}, "B"},
  };
  // Each case gets its own store, grids and views. Headings are not written, since the comparison
  // starts at row 1.
  for (const Case& c : cases) {
    testing::FakeStore store;
    store.games[1] = c.players;
    MainGrids grids;
    StatisticsViews views(grids, store.Sources());
    views.ShowGameRecord(1, c.player);
    const GameFigures& game = *views.shownGame();
    const WeaponGridRows rows = WeaponRowsOf(game, c.player);
    const StringGrid& grid = grids.WeaponGrid();
    // The row count cannot serve here, because the grid keeps a blank row when there are no
    // victims. A filled row is known by its first figure, as even a zero is written as "0",
    // whereas a name could be empty.
    int shown = 0;
    for (int r = 1; r < grid.RowCount(); ++r) {
      if (!grid.Cell(1, r).empty()) ++shown;
    }
    ASSERT_EQ(static_cast<std::size_t>(shown), rows.victims.size()) << c.name;
    for (std::size_t i = 0; i < rows.victims.size(); ++i) {
      const int r = static_cast<int>(i) + 1;
      // The victims are positions in the game's player list, not names, so two players of the same
      // name remain distinct.
      const std::size_t v = rows.victims[i];
      EXPECT_EQ(grid.Cell(0, r), game.players[v].name) << c.name << " row " << r;
      for (int s = 0; s < kWeaponSlots; ++s) {
        // The killer is read only inside this loop. With an absent player there are no victims, so
        // the loop does not run and the pointer is not followed.
        EXPECT_EQ(grid.Cell(s + 1, r),
                  CountText(rows.killer->victims.at(v).byWeapon[static_cast<std::size_t>(s)]))
            << c.name << " row " << r << " slot " << s;
      }
    }
  }
}

}  // namespace
}  // namespace fragtally

namespace fragtally {
namespace {

// Every name cell of the four game grids leads to its own player's team:
// the configured player B (second of four) drops out of WeaponGrid, so the
// rows below move up with their teams; other cells, a player without facts
// and a game without facts give none.
TEST_F(ViewsTest, NameCellsLeadToTheirPlayersTeams) {
  // Facts belong to players by position: A is red, B blue and D red, while C's team is taken away
  // below. Game 2 is stored without facts to separate a missing team from a missing player.
  store_.games[1] = {"A", "B", "C", "D"};
  GameFacts facts;
  facts.gametype = 3;
  for (const Team team : {Team::kRed, Team::kBlue, Team::kSpectator, Team::kRed}) {
    PlayerFacts player;
    player.team = team;
    facts.players.push_back(player);
  }
  // An unset team differs from the spectator team: cells of C must give no value at all.
  facts.players[2].team.reset();  // C's team unknown
  store_.facts[1] = facts;
  store_.games[2] = {"A", "B"};
  Show(1, "B");
  ASSERT_EQ(views_.shownFacts(), facts);
  // An empty optional, the expected answer for cells that lead to no team.
  const std::optional<Team> none;
  const struct {
    GridId grid;
    int col;
    int row;
    std::optional<Team> team;
  } cells[] = {
      {GridId::kGameGrid, 0, 1, Team::kRed},    {GridId::kGameGrid, 0, 2, Team::kBlue},
      {GridId::kGameGrid, 0, 3, none},          {GridId::kGameGrid, 0, 4, Team::kRed},
      {GridId::kGameGrid, 1, 1, none},          {GridId::kGameGrid, 0, 0, none},
      {GridId::kGameGrid, 0, 5, none},          {GridId::kGameGridS, 0, 2, Team::kBlue},
      {GridId::kVictimGrid, 0, 2, Team::kBlue}, {GridId::kVictimGrid, 2, 0, Team::kBlue},
      {GridId::kVictimGrid, 4, 0, Team::kRed},  {GridId::kVictimGrid, 2, 2, none},
      {GridId::kVictimGrid, 0, 0, none},        {GridId::kWeaponGrid, 0, 1, Team::kRed},
      {GridId::kWeaponGrid, 0, 2, none},        {GridId::kWeaponGrid, 0, 3, Team::kRed},
      {GridId::kWeaponGrid, 0, 4, none},        {GridId::kGameKillGrid, 0, 1, none},
  };
  // In the victim grid names stand in both the first column and the first row, so (0, 2) and (2,
  // 0) both lead to B, while (2, 2) is a figure. In the weapon grid B has no row: row 2 is C,
  // without a team, and row 3 is D, who is red. Row 4 there lies past the end, like row 5 of the
  // game grid.
  for (const auto& c : cells) {
    EXPECT_EQ(views_.TeamOfCell(c.grid, c.col, c.row), c.team)
        << GridName(c.grid) << " (" << c.col << ", " << c.row << ")";
  }
  // Confirms that the red team found at row 3 belongs to D, since A is red as well.
  EXPECT_EQ(grids_.WeaponGrid().Cell(0, 3), "D");

  // A player not in the game: WeaponGrid's blank row has no player.
  Show(1, "Z");
  // The blank row exists as a cell but must not be taken for the first player.
  EXPECT_EQ(views_.PlayerOfCell(GridId::kWeaponGrid, 0, 1), std::nullopt);
  // The game grid's rows do not depend on the configured name, so B is still found there.
  EXPECT_EQ(views_.TeamOfCell(GridId::kGameGrid, 0, 2), Team::kBlue);
  Show(2, "B");
  // Game 2 has no facts, so those of game 1 must not linger. The player's position is still found,
  // and only the team is missing.
  EXPECT_TRUE(views_.shownFacts().empty());
  EXPECT_EQ(views_.PlayerOfCell(GridId::kGameGrid, 0, 2), std::size_t{1});
  EXPECT_EQ(views_.TeamOfCell(GridId::kGameGrid, 0, 2), std::nullopt);
  // Game 9 is not in the store, so after it not even a name cell leads to a player.
  Show(9, "B");
  EXPECT_EQ(views_.PlayerOfCell(GridId::kGameGrid, 0, 1), std::nullopt);
}

}  // namespace
}  // namespace fragtally
