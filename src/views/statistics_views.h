#pragma once
// The statistics views of the main window over display-free grids: the game
// record view (a stored game on pages 2 and 3) and the player summary view
// (the configured player's lifetime and current-game figures on page 1).
// fragtally-cli runs the same code, so it prints exactly what the window shows.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "files/game_figures.h"
#include "parse/game_facts.h"
#include "parse/roster.h"
#include "views/main_grids.h"

namespace fragtally {

class Store;

// Where the views read the statistics store: the archive and totals.dat, or
// what a test hands in.
struct ViewSources {
  // Game n (from 1); nothing when there is none.
  std::function<std::optional<GameFigures>(std::int32_t n)> readGame;
  // The lifetime totals of the configured player.
  std::function<TotalsFigures()> readTotals;
  // The facts of a game readGame gave (two reads, whatever its number);
  // empty when it has none or they cannot be read. Unset: no facts.
  std::function<GameFacts(const GameFigures& game)> readFacts;
};

// ReadGame and ReadTotals of the statistics store in the current directory.
ViewSources ArchiveViewSources();
// The same through store, which must outlive the sources: one walk of the
// archive serves every game shown after it.
ViewSources ArchiveViewSources(Store& store);

// The first player of game named playerName (the whole name, byte for byte),
// or nullptr.
const PlayerFigures* FindPlayer(const GameFigures& game, std::string_view playerName);

// What WeaponGrid shows as typed rows: the configured player's kills of every
// other player by weapon, one row per victim in the players' order. A name
// that appears more than once fills the rows from its last record and loses
// the row of its first; no rows when the player is not in the game or is its
// only player. The grid and fragtally-cli's show both follow these rows.
struct WeaponGridRows {
  const PlayerFigures* killer = nullptr;  // whose victims the rows show
  std::vector<std::size_t> victims;       // the players of the rows, as indices
};
WeaponGridRows WeaponRowsOf(const GameFigures& game, std::string_view playerName);

class StatisticsViews {
 public:
  // The grids must have their headings; decimalSeparator is the user's.
  StatisticsViews(MainGrids& grids, ViewSources sources, char decimalSeparator = '.');

  // Shows game n for the configured player playerName, and refreshes the
  // summary. Game 0 or a number beyond the archive leaves the four game grids
  // blank with their smallest shape.
  void ShowGameRecord(std::int32_t n, std::string_view playerName);

  // Page 1: lifetime figures from the totals, current-game figures from the
  // game shown.
  void ShowPlayerSummary(std::string_view playerName);

  // The figures of playerName in the game shown: those of its first player of
  // that name, whose row GameGrid and GameGridS show. All zero when no player
  // has the name or no game is shown. The grids' blank rows are no players:
  // the empty name matches only a player of that name.
  void GetGameFigures(std::string_view playerName, KillTally& kills, SuicideTally& suicides) const;

  // The game the grids show, as it was read; nothing when none is shown.
  const std::optional<GameFigures>& shownGame() const { return shown_; }
  // Its facts, read with it; empty when no game is shown or none are known.
  const GameFacts& shownFacts() const { return shownFacts_; }
  // The player whose name cell (col, row) of grid id shows (an index into
  // the game shown's players): the name column of GameGrid, GameGridS and
  // WeaponGrid, VictimGrid's name column and row 0. Nothing for any other
  // cell, a blank one, or when no game is shown.
  std::optional<std::size_t> PlayerOfCell(GridId id, int col, int row) const;
  // That player's team at the game's end, where the facts know it.
  std::optional<Team> TeamOfCell(GridId id, int col, int row) const;

  // The walks that fill the grids; the running numbers advance per record.
  void FillPlayerRows(const GameFigures& game, int& row);
  void FillVictimMatrix(const GameFigures& game, int& row, std::string_view playerName);
  void FillVictimRow(const VictimList& victims, int row, int& column);
  void FillWeaponRows(const VictimList& victims, int& row);

 private:
  void ResetGameGrids();
  void RemoveSpareRows(std::string_view playerName);
  void WriteKillRows(StringGrid& grid, const KillTally& kills);
  static void WriteSuicideRow(StringGrid& grid, const SuicideTally& suicides);

  MainGrids& grids_;
  ViewSources sources_;
  char decimalSeparator_;
  std::optional<GameFigures> shown_;
  GameFacts shownFacts_;
  std::vector<std::size_t> weaponRows_;  // WeaponGrid's rows from 1, as players
};

}  // namespace fragtally
