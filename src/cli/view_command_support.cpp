/*
 * Adds options that several commands share and supplies the steps they take when they run: finding
 * the player, stripping names and printing the report. The option callbacks write straight into
 * the caller's variables during parsing, so those must live until parsing is over. A command then
 * resolves its player through ConfiguredPlayer and ends with PrintReport, whose result is its exit
 * status.
 */
#include "cli/view_command_support.h"

#include <iostream>

#include "cli/cli.h"
#include "common/colour_codes.h"
#include "common/file_io.h"
#include "files/archive.h"
#include "parse/roster.h"
#include "settings/settings.h"

namespace fragtally::cli {

CLI::Option* AddFormatOption(CLI::App& command, Format& format) {
  return command
      .add_option_function<std::string>(
          "--format",
          [&format](const std::string& value) {
            // Only a copy is lowered, so "JSON" is accepted while an error message quotes the
            // value as it was typed. Without the option, format keeps the value the caller gave
            // it.
            std::string lower = value;
            for (char& ch : lower) {
              if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            }
            if (lower == "text") {
              format = Format::kText;
            } else if (lower == "csv") {
              format = Format::kCsv;
            } else if (lower == "json") {
              format = Format::kJson;
            } else {
              throw CLI::ValidationError("unknown format '" + value + "': use text, csv or json");
            }
          },
          "Output format (default: text)")
      ->type_name("text|csv|json");
}

CLI::Option* AddPlainNamesOption(CLI::App& command, bool& plainNames) {
  return command.add_flag("--plain-names", plainNames,
                          "Names without their colour codes in text and CSV (JSON and --grids "
                          "always keep a name's bytes)");
}

CLI::Option* AddRebuiltPlayerOption(CLI::App& command, std::optional<std::string>& player) {
  return command
      .add_option_function<std::string>(
          "--player", [&player](const std::string& value) { player = value; },
          "The player whose totals are rebuilt (default: the player name in fragtally.ini, "
          "else \"Player\")")
      ->type_name("NAME");
}

void StripNameColours(MainGrids& grids) {
  for (const GridId id : kAllGrids) {
    StringGrid& grid = grids.Grid(id);
    for (int r = 0; r < grid.RowCount(); ++r) {
      for (int c = 0; c < grid.ColCount(); ++c) {
        const std::string& cell = grid.Cell(c, r);
        if (cell.find('^') != std::string::npos) grid.SetCell(c, r, StripColourCodes(cell));
      }
    }
  }
}

// A name from the option goes through StoredName and the settings are not read at all. Only an
// absent settings file leads to the default name; one that cannot be read is an error, so that
// figures are not shown for the wrong player.
Result<std::string> ConfiguredPlayer(Context& context, const std::optional<std::string>& option) {
  if (option) return std::string(StoredName(*option));
  const Result<std::optional<Settings>> read =
      SettingsFile(context.SettingsPath(), context.files()).ReadIfPresent();
  if (!read.ok()) return read.status();
  if (!read->has_value()) return std::string(kDefaultPlayerName);
  return std::string(PlayerNameOf(**read));
}

int PrintReport(const std::string& report) {
  std::cout << report;
  // Flushed before the test because buffered output may fail only when it is written out, as on a
  // full disk.
  std::cout.flush();
  if (!std::cout) {
    return Fail(Status::Error(StatusCode::kIoError, "standard output could not be written"));
  }
  return kExitOk;
}

}  // namespace fragtally::cli
