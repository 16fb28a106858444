#pragma once
// What fragtally-cli's show and totals commands print: the window's grids as
// they are, or the same figures as aligned text, CSV or JSON. The text shows
// the grids that the window's own views filled; CSV and JSON are formatted
// from the figures those views showed (docs/cli-output.md describes every
// shape).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/game_figures.h"
#include "parse/roster.h"
#include "views/main_grids.h"

namespace fragtally::cli {

enum class Format { kText, kCsv, kJson };

// The game shown by the views in grids: number game of games, for player,
// and its figures as the views read them (StatisticsViews::shownGame).
struct ShownGame {
  std::int32_t game = 0;
  std::int32_t games = 0;
  std::string player;
  std::optional<GameFigures> figures;
};

// The lifetime figures of one player.
struct PlayerTotals {
  std::string player;
  std::string source;  // "totals.dat", or "games.dat" when summed from the archive
  KillTally kills{};
  SuicideTally suicides{};
};

// The eight grids in the order KillGrid, SuicideGrid, GameKillGrid,
// GameSuicideGrid, GameGrid, GameGridS, VictimGrid, WeaponGrid: "# Name",
// then every row's cells joined by TAB, names as their bytes.
std::string GridsText(const MainGrids& grids);

std::string ShowReport(const ShownGame& shown, const MainGrids& grids, Format format);
std::string TotalsReport(const PlayerTotals& totals, Format format);

// Names and other bytes in JSON: every byte b becomes the character U+00bb
// (Latin-1), so any name gives valid JSON and every byte comes back as the
// code point of its character.
std::string Latin1ToUtf8(std::string_view bytes);

// A CSV field: quoted when it holds a comma, a quote, CR or LF, with quotes doubled.
std::string CsvField(std::string_view text);

// Columns padded to their widest cell, two spaces apart, no trailing spaces.
// Widths count bytes: names are bytes.
std::string Aligned(const std::vector<std::vector<std::string>>& table);
// One CSV record of fields, quoted where needed, ended by LF.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace fragtally::cli
