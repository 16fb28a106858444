#pragma once
// What fragtally-cli's commands share: the output format, player
// options and the configured player.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/report.h"
#include "common/status.h"
#include "views/main_grids.h"

namespace fragtally::cli {

// Adds --format text|csv|json (any letter case) writing into format.
CLI::Option* AddFormatOption(CLI::App& command, Format& format);

// Adds --plain-names: names without their colour codes in text and CSV.
CLI::Option* AddPlainNamesOption(CLI::App& command, bool& plainNames);

// Strips the colour codes from every cell of the grids, after the views have
// filled them: only names hold a '^'. For text, which looks nothing up by
// name; CSV matches names across grids, so its output is stripped instead
// (a code never reaches across a field's comma, quote or line end).
void StripNameColours(MainGrids& grids);

// Adds --player NAME for the commands that rebuild totals.dat: the player
// whose totals are rebuilt, kept empty when the option is not given.
CLI::Option* AddRebuiltPlayerOption(CLI::App& command, std::optional<std::string>& player);

// The player whose figures are shown: option's name, else the settings
// file's, else "Player". The settings file is read, never created.
Result<std::string> ConfiguredPlayer(Context& context, const std::optional<std::string>& option);

// Writes a report to standard output; a failed write is a failure.
int PrintReport(const std::string& report);

}  // namespace fragtally::cli
