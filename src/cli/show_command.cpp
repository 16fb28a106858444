#include "cli/show_command.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cli/report.h"
#include "common/file_io.h"
#include "files/archive.h"
#include "files/totals.h"
#include "main/main_grids.h"
#include "main/statistics_views.h"
#include "setup/settings.h"

namespace fragtally::cli {
namespace {

struct ShowOptions {
  std::optional<std::int32_t> game;
  std::optional<std::string> player;
  bool grids = false;
  Format format = Format::kText;
};

const std::map<std::string, Format> kFormats = {
    {"text", Format::kText}, {"csv", Format::kCsv}, {"json", Format::kJson}};

// A failure the user is told about on stderr, with exit status 1.
struct CommandError {
  std::string message;
};

// The read-only commands never create the data files: without an archive
// there is nothing to show.
void RequireArchive() {
  if (!FileExists(kGamesFile)) {
    throw CommandError{std::string("no ") + kGamesFile +
                       " in the current directory: run fragtally-cli parse here first"};
  }
}

// The player whose figures are shown: the option's, else the settings
// file's, else the default name.
std::string PlayerName(const std::optional<std::string>& option) {
  if (option) return std::string(StoredName(*option));
  const Result<std::optional<Settings>> read = SettingsFile::InCurrentDirectory().ReadIfPresent();
  if (!read.ok()) throw CommandError{read.status().ToString()};
  if (!read->has_value()) return std::string(kDefaultPlayerName);
  return std::string(PlayerNameOf(**read));
}

void RunShow(const ShowOptions& options) {
  RequireArchive();
  const std::int32_t games = GameCount();
  const std::int32_t n = options.game.value_or(games);
  if (options.game && (n < 1 || n > games)) {
    throw CommandError{"no game " + std::to_string(n) + ": the archive holds " +
                       std::to_string(games) + " games"};
  }
  const std::string player = PlayerName(options.player);

  MainGrids grids;
  WriteHeadings(grids);
  StatisticsViews views(grids, ArchiveViewSources(), '.');
  views.ShowGameRecord(std::to_string(n), player);

  if (options.grids) {
    std::cout << GridsText(grids);
  } else {
    std::cout << ShowReport(ShownGame{n, games, player}, grids, options.format);
  }
}

// Sums name's figures over every game of the archive, as the totals are built.
PlayerTotals SumFromArchive(const std::string& name) {
  PlayerTotals totals{name, kGamesFile, {}, {}};
  const std::int32_t games = GameCount();
  for (std::int32_t n = 1; n <= games; ++n) {
    GameRoster roster;
    if (!ReadGame(n, roster)) continue;
    WalkInOrder(roster.root, [&](const PlayerRecord& p) {
      if (FieldName(p.name) != name) return;
      for (std::size_t s = 0; s < totals.kills.size(); ++s) {
        totals.kills[s] = static_cast<std::int32_t>(static_cast<std::uint32_t>(totals.kills[s]) +
                                                    static_cast<std::uint32_t>(p.kills[s]));
        totals.suicides[s] =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(totals.suicides[s]) +
                                      static_cast<std::uint32_t>(p.suicides[s]));
      }
    });
  }
  return totals;
}

void RunTotals(const ShowOptions& options) {
  RequireArchive();
  PlayerTotals totals;
  if (options.player) {
    totals = SumFromArchive(PlayerName(options.player));
  } else {
    totals.player = PlayerName(std::nullopt);
    totals.source = kTotalsFile;
    ReadTotals(totals.kills, totals.suicides);
  }
  std::cout << TotalsReport(totals, options.format);
}

template <typename Run>
void RunReporting(Run&& run, const ShowOptions& options, int& exitCode) {
  try {
    run(options);
    std::cout.flush();
    exitCode = std::cout ? 0 : 1;
  } catch (const CommandError& e) {
    std::cerr << "fragtally-cli: " << e.message << '\n';
    exitCode = 1;
  }
}

}  // namespace

void AddShowCommands(CLI::App& app, int& exitCode) {
  // The callbacks, which app keeps, keep the options alive.
  const auto show = std::make_shared<ShowOptions>();
  const auto totals = std::make_shared<ShowOptions>();

  CLI::App* showCommand = app.add_subcommand(
      "show", "Show a stored game (default: the newest) as the main window shows it");
  showCommand->add_option("N", show->game, "Number of the game, from 1 (the oldest)");
  showCommand->add_option("--player", show->player,
                          "Player whose figures are shown (default: the settings file's player)");
  CLI::Option* gridsFlag =
      showCommand->add_flag("--grids", show->grids, "Print the window's eight grids, cell by cell");
  showCommand
      ->add_option("--format", show->format, "Output format: text, csv or json (default: text)")
      ->transform(CLI::CheckedTransformer(kFormats, CLI::ignore_case))
      ->excludes(gridsFlag);
  showCommand->callback([show, &exitCode] { RunReporting(RunShow, *show, exitCode); });

  CLI::App* totalsCommand =
      app.add_subcommand("totals", "Show a player's lifetime figures over every stored game");
  totalsCommand->add_option("--player", totals->player,
                            "Sum this player's figures from the archive (default: read "
                            "totals.dat, kept for the settings file's player)");
  totalsCommand
      ->add_option("--format", totals->format, "Output format: text, csv or json (default: text)")
      ->transform(CLI::CheckedTransformer(kFormats, CLI::ignore_case));
  totalsCommand->callback([totals, &exitCode] { RunReporting(RunTotals, *totals, exitCode); });
}

}  // namespace fragtally::cli
