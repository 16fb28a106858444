/*
 * Registers the options of an insights command and runs it from the store to standard output.
 * RunInsights feeds the walked games to one accumulator, turns that into a finished Insights value
 * and hands it to the command's own writer. A failed open, player lookup or walk ends the run
 * through Fail before any report byte is written.
 */
#include "cli/insights_command_support.h"

#include <iostream>
#include <map>
#include <string_view>
#include <utility>

#include "cli/cli.h"
#include "cli/view_command_support.h"
#include "files/store.h"

namespace fragtally::cli {

void AddInsightsOptions(CLI::App& command, InsightsOptions& options, bool withCsv) {
  command
      .add_option("--player", options.player,
                  "The player (default: the player name in fragtally.ini, else \"Player\")")
      ->type_name("NAME");
  if (withCsv) {
    AddFormatOption(command, options.format);
    AddPlainNamesOption(command, options.plainNames);
    return;
  }
  // With only these two names in the map, csv is rejected while the command line is parsed; case
  // does not matter, so JSON is taken as json.
  static const std::map<std::string, Format> kFormats = {{"text", Format::kText},
                                                         {"json", Format::kJson}};
  command.add_option("--format", options.format, "Output format: text or json (default: text)")
      ->transform(CLI::CheckedTransformer(kFormats, CLI::ignore_case));
}

int RunInsights(Context& context, const InsightsOptions& options, InsightsDetail detail,
                InsightsWriter write) {
  Result<Store> store = context.OpenForReading();
  if (!store.ok()) return Fail(store.status());
  const Result<std::string> player = ConfiguredPlayer(context, options.player);
  if (!player.ok()) return Fail(player.status());
  InsightsAccumulator accumulator(*player, detail);
  const Status walked = store->ForEachGame([&](const GameFigures& game) {
    accumulator.Add(game);
    return true;
  });
  if (!walked.ok()) return Fail(walked);
  const Insights insights = std::move(accumulator).Finish();
  write(insights, options.format, options.plainNames, [](std::string_view piece) {
    std::cout.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  });
  // Flushing first brings out a late write error, such as a full disk, so that the stream state
  // tested next covers the whole report.
  std::cout.flush();
  if (!std::cout) {
    return Fail(Status::Error(StatusCode::kIoError, "standard output could not be written"));
  }
  return kExitOk;
}

}  // namespace fragtally::cli
