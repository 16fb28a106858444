/*
 * Fills the main window's grids from one stored game and the lifetime totals, and tells which
 * player a cell stands for. ShowGameRecord drives it: it resets the grids, reads the game, adds a
 * row per player, fills the victim matrix and the configured player's weapon rows, writes the
 * summary and finally trims the spare rows. The game, its facts and weaponRows_ are kept
 * afterwards, so that PlayerOfCell and TeamOfCell can answer for the grids as shown.
 */
#include "views/statistics_views.h"

#include <utility>

#include "views/figure_text.h"

namespace fragtally {
namespace {

void BlankRowsFrom(StringGrid& grid, int first) {
  for (int row = first; row < grid.RowCount(); ++row) grid.BlankRow(row);
}

}  // namespace

// The grids are held by reference and must outlive this object.
StatisticsViews::StatisticsViews(MainGrids& grids, ViewSources sources, char decimalSeparator)
    : grids_(grids), sources_(std::move(sources)), decimalSeparator_(decimalSeparator) {}

void StatisticsViews::ResetGameGrids() {
  // Rows are blanked before the grids shrink past them. VictimGrid's row 0
  // holds the names of the game shown before, so it goes too.
  for (StringGrid* grid : {&grids_.GameGrid(), &grids_.GameGridS(), &grids_.WeaponGrid()}) {
    BlankRowsFrom(*grid, 1);
    // Two rows are the headings and one blank row, the state from which FillPlayerRows grows the
    // grids.
    grid->SetRowCount(2);
  }
  StringGrid& victims = grids_.VictimGrid();
  BlankRowsFrom(victims, 0);
  victims.SetRowCount(2);
  victims.SetColCount(2);
}

void StatisticsViews::ShowGameRecord(std::int32_t n, std::string_view playerName) {
  // The old game is forgotten before the new one is read, so a read that finds nothing or throws
  // leaves no figures or cell lookups of the previous game behind.
  shown_.reset();
  shownFacts_ = GameFacts{};
  weaponRows_.clear();
  ResetGameGrids();

  shown_ = sources_.readGame(n);
  // The facts reader may be unset; the facts then stay at their defaults.
  if (shown_ && sources_.readFacts) shownFacts_ = sources_.readFacts(*shown_);
  if (shown_) weaponRows_ = WeaponRowsOf(*shown_, playerName).victims;
  int row = 0;
  if (shown_) FillPlayerRows(*shown_, row);
  // FillPlayerRows has advanced the counter, and the matrix starts again at the first player. It
  // must run second, because the rows and columns it writes to are added by the first pass.
  row = 0;
  if (shown_) FillVictimMatrix(*shown_, row, playerName);

  // The spare rows are still in place here; the summary reads the game shown.
  ShowPlayerSummary(playerName);

  // The grids still have their two starting rows here, and trimming would leave only the headings.
  // With three players there are five rows at this point and four after trimming.
  if (grids_.GameGrid().RowCount() <= 2) return;  // no player written
  RemoveSpareRows(playerName);
}

void StatisticsViews::RemoveSpareRows(std::string_view playerName) {
  StringGrid& gameGrid = grids_.GameGrid();
  StringGrid& weapons = grids_.WeaponGrid();
  for (StringGrid* grid : {&gameGrid, &grids_.GameGridS(), &grids_.VictimGrid(), &weapons}) {
    grid->SetRowCount(grid->RowCount() - 1);
  }
  grids_.VictimGrid().SetColCount(grids_.VictimGrid().ColCount() - 1);

  // WeaponGrid's rows 1 to n hold the configured player's figures against
  // players 1 to n, in GameGrid's order: give them their names.
  for (int k = 1; k < gameGrid.RowCount(); ++k) weapons.SetCell(0, k, gameGrid.Cell(0, k));

  // The first row with the name is taken, the same player that WeaponRowsOf leaves out of its
  // victims.
  int k = 1;
  while (k < weapons.RowCount() && weapons.Cell(0, k) != playerName) ++k;
  if (k == weapons.RowCount()) {
    // The configured player did not play: only the names are there.
    BlankRowsFrom(weapons, 1);
    weapons.SetRowCount(2);
    return;
  }
  // Drop the player's own row, which counts kills of itself.
  for (int from = k + 1; from < weapons.RowCount(); ++from) weapons.CopyRow(from, from - 1);
  // Moving the rows up leaves the last one twice, so it is blanked before it is cut off. With
  // three players and the configured one in row 2, row 3 moves to row 2 and four rows become
  // three. A lone player's row is blanked but stays, which keeps the grid at two rows.
  weapons.BlankRow(weapons.RowCount() - 1);
  if (weapons.RowCount() > 2) weapons.SetRowCount(weapons.RowCount() - 1);
}

void StatisticsViews::FillPlayerRows(const GameFigures& game, int& row) {
  for (const PlayerFigures& p : game.players) {
    ++row;
    // Each grid keeps one spare row below the rows written, VictimGrid also a
    // spare column.
    StringGrid& victims = grids_.VictimGrid();
    // The victim matrix has players on both axes, so it grows by a row and a column for each of
    // them.
    victims.SetRowCount(victims.RowCount() + 1);
    victims.SetColCount(victims.ColCount() + 1);
    for (StringGrid* grid : {&grids_.GameGrid(), &grids_.GameGridS(), &grids_.WeaponGrid()}) {
      grid->SetRowCount(grid->RowCount() + 1);
    }

    StringGrid& gameGrid = grids_.GameGrid();
    gameGrid.SetCell(0, row, p.name);
    for (int s = 0; s < kTallySlots; ++s) {
      gameGrid.SetCell(s + 1, row, CountText(p.kills[static_cast<std::size_t>(s)]));
    }
    StringGrid& suicides = grids_.GameGridS();
    suicides.SetCell(0, row, p.name);
    for (int c = 0; c < kTallySlots; ++c) {
      // Columns follow the display order of the suicide headings, not the tally's slot order, so
      // the slot has to be looked up.
      const int slot = kSuicideDisplaySlot[static_cast<std::size_t>(c)];
      suicides.SetCell(c + 1, row, CountText(p.suicides[static_cast<std::size_t>(slot)]));
    }
  }
}

void StatisticsViews::FillVictimMatrix(const GameFigures& game, int& row,
                                       std::string_view playerName) {
  for (const PlayerFigures& p : game.players) {
    ++row;
    int column = 0;
    int weaponRow = 0;
    grids_.VictimGrid().SetCell(0, row, p.name);
    grids_.VictimGrid().SetCell(row, 0, p.name);
    FillVictimRow(p.victims, row, column);
    // The weapon row restarts at 0 for each match, so with a repeated name the later player's
    // figures overwrite the earlier one's. WeaponRowsOf picks its killer the same way.
    if (p.name == playerName) FillWeaponRows(p.victims, weaponRow);
  }
}

void StatisticsViews::FillVictimRow(const VictimList& victims, int row, int& column) {
  for (const VictimFigures& v : victims) {
    // Advancing before the write starts the counts at column 1, beside the name in column 0.
    ++column;
    grids_.VictimGrid().SetCell(column, row, CountText(v.count));
  }
}

void StatisticsViews::FillWeaponRows(const VictimList& victims, int& row) {
  for (const VictimFigures& v : victims) {
    ++row;
    // Only eleven slots are written; captures have no column in this grid.
    for (int s = 0; s < kWeaponSlots; ++s) {
      grids_.WeaponGrid().SetCell(s + 1, row, CountText(v.byWeapon[static_cast<std::size_t>(s)]));
    }
  }
}

void StatisticsViews::WriteKillRows(StringGrid& grid, const KillTally& kills) {
  // The factor comes from the whole tally, captures included. With 1 and 3 in two slots and
  // nothing else it is 25, and row 2 shows 25.0% and 75.0% for them when the separator is a point.
  const float factor = PercentageFactor(kills);
  for (int s = 0; s < kTallySlots; ++s) {
    grid.SetCell(s, 1, CountText(kills[static_cast<std::size_t>(s)]));
  }
  for (int s = 0; s < kTallySlots; ++s) {
    grid.SetCell(s, 2,
                 FormatPercentage(kills[static_cast<std::size_t>(s)], factor, decimalSeparator_));
  }
}

void StatisticsViews::WriteSuicideRow(StringGrid& grid, const SuicideTally& suicides) {
  for (int c = 0; c < kTallySlots; ++c) {
    const int slot = kSuicideDisplaySlot[static_cast<std::size_t>(c)];
    grid.SetCell(c, 1, CountText(suicides[static_cast<std::size_t>(slot)]));
  }
}

void StatisticsViews::ShowPlayerSummary(std::string_view playerName) {
  // The totals are read anew on each call, whether or not a game is shown.
  const TotalsFigures totals = sources_.readTotals();
  WriteKillRows(grids_.KillGrid(), totals.kills);
  WriteSuicideRow(grids_.SuicideGrid(), totals.deaths);

  KillTally kills{};
  SuicideTally suicides{};
  // The tallies are cleared first, so without a game, or without this player in it, the game grids
  // show zeros rather than older figures.
  GetGameFigures(playerName, kills, suicides);
  WriteKillRows(grids_.GameKillGrid(), kills);
  WriteSuicideRow(grids_.GameSuicideGrid(), suicides);
}

void StatisticsViews::GetGameFigures(std::string_view playerName, KillTally& kills,
                                     SuicideTally& suicides) const {
  ClearTallies(kills, suicides);
  if (!shown_) return;
  // Only the first player of the name counts, as only its row is read.
  if (const PlayerFigures* player = FindPlayer(*shown_, playerName)) {
    kills = player->kills;
    suicides = player->suicides;
  }
}

// The result points into the game's player list and holds only while that list is unchanged; null
// means that nobody has the name.
const PlayerFigures* FindPlayer(const GameFigures& game, std::string_view playerName) {
  for (const PlayerFigures& player : game.players) {
    if (player.name == playerName) return &player;
  }
  return nullptr;
}

// Gives the index into the shown game's players for a name cell, and nothing for figures, headings
// or the corner. Row 1 is player 0.
std::optional<std::size_t> StatisticsViews::PlayerOfCell(GridId id, int col, int row) const {
  if (!shown_) return std::nullopt;
  const std::size_t players = shown_->players.size();
  std::optional<std::size_t> player;
  switch (id) {
    case GridId::kGameGrid:
    case GridId::kGameGridS:
      if (col == 0 && row >= 1) player = static_cast<std::size_t>(row - 1);
      break;
    case GridId::kVictimGrid:
      if (col == 0 && row >= 1) player = static_cast<std::size_t>(row - 1);
      // Names also run along the top of the victim matrix. The corner cell meets neither
      // condition.
      if (row == 0 && col >= 1) player = static_cast<std::size_t>(col - 1);
      break;
    case GridId::kWeaponGrid:
      // The player's own row was removed from this grid, so its rows no longer match player
      // numbers and go through weaponRows_.
      if (col == 0 && row >= 1 && static_cast<std::size_t>(row - 1) < weaponRows_.size()) {
        player = weaponRows_[static_cast<std::size_t>(row - 1)];
      }
      break;
    case GridId::kKillGrid:
    case GridId::kSuicideGrid:
    case GridId::kGameKillGrid:
    case GridId::kGameSuicideGrid: break;
  }
  // Catches name cells without a player, such as the blank row 1 of a game that has none.
  if (player && *player >= players) return std::nullopt;
  return player;
}

std::optional<Team> StatisticsViews::TeamOfCell(GridId id, int col, int row) const {
  const std::optional<std::size_t> player = PlayerOfCell(id, col, row);
  // The facts list is read with the game's player index and may be shorter, in which case the team
  // is unknown.
  if (!player || *player >= shownFacts_.players.size()) return std::nullopt;
  return shownFacts_.players[*player].team;
}

WeaponGridRows WeaponRowsOf(const GameFigures& game, std::string_view playerName) {
  const std::vector<PlayerFigures>& players = game.players;
  WeaponGridRows rows;
  std::size_t own = players.size();
  for (std::size_t i = 0; i < players.size(); ++i) {
    if (players[i].name != playerName) continue;
    // With a repeated name, own stays at the first match while killer moves on to the last. For
    // players A, B, A and the name A, the killer is the third entry and the victims are 1 and 2,
    // which agrees with the row removed and the figures left in WeaponGrid.
    if (own == players.size()) own = i;
    rows.killer = &players[i];
  }
  // A player who did not take part, or who played alone, has no victim rows, so the result is
  // empty and its killer is not set either.
  if (rows.killer == nullptr || players.size() < 2) return {};
  for (std::size_t i = 0; i < players.size(); ++i) {
    if (i != own) rows.victims.push_back(i);
  }
  return rows;
}

}  // namespace fragtally
