#pragma once
// The statistics views of the main window over display-free grids: the game
// record view (a stored game on pages 2 and 3) and the player summary view
// (the configured player's lifetime and current-game figures on page 1).
// fragtally-cli runs the same code, so it prints exactly what the window shows.

#include <cstdint>
#include <functional>
#include <string_view>

#include "views/main_grids.h"
#include "parse/roster.h"

namespace fragtally {

// Where the views read the statistics store: the archive and totals.dat, or
// what a test hands in.
struct ViewSources {
  // Game n (from 1) as a chained roster; false, with roster empty, when there is none.
  std::function<bool(std::int32_t n, GameRoster& roster)> readGame;
  // The lifetime totals of the configured player.
  std::function<void(KillTally& kills, SuicideTally& deaths)> readTotals;
};

// ReadGame and ReadTotals of the statistics store in the current directory.
ViewSources ArchiveViewSources();

class StatisticsViews {
 public:
  // The grids must have their headings; decimalSeparator is the user's.
  StatisticsViews(MainGrids& grids, ViewSources sources, char decimalSeparator = '.');

  // Shows game N, N the number that currentRecord (the counter panel's text)
  // holds, for the configured player playerName, and refreshes the summary.
  // Game 0 or a number beyond the archive leaves the four game grids blank
  // with their smallest shape.
  void ShowGameRecord(std::string_view currentRecord, std::string_view playerName);

  // Page 1: lifetime figures from the totals, current-game figures from the
  // player's row of GameGrid and GameGridS.
  void ShowPlayerSummary(std::string_view playerName);

  // The figures of playerName's first row of GameGrid and GameGridS; all zero
  // when no row carries the name. A blank row matches no name, the empty one
  // included.
  void GetGameFigures(std::string_view playerName, KillTally& kills,
                      SuicideTally& suicides) const;

  // The walks that fill the grids; the running numbers advance per record.
  void FillPlayerRows(const PlayerRecord* roster, int& row);
  void FillVictimMatrix(const PlayerRecord* roster, int& row, std::string_view playerName);
  void FillVictimRow(const VictimRecord* victims, int row, int& column);
  void FillWeaponRows(const VictimRecord* victims, int& row);

 private:
  void ResetGameGrids();
  void RemoveSpareRows(std::string_view playerName);
  void WriteKillRows(StringGrid& grid, const KillTally& kills);
  static void WriteSuicideRow(StringGrid& grid, const SuicideTally& suicides);

  MainGrids& grids_;
  ViewSources sources_;
  char decimalSeparator_;
};

}  // namespace fragtally
