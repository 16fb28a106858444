// fragtally-cli repair [--player NAME]: mends a damaged archive. Keeps every
// whole game before the first damage, makes the count agree with them and
// rebuilds games.idx and totals.dat, after copying the damaged files aside.

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/view_command_support.h"
#include "common/file_system.h"
#include "common/plural.h"
#include "files/archive_repair.h"
#include "views/repair_text.h"

namespace fragtally::cli {
namespace {

int RunRepair(Context& context, const std::optional<std::string>& playerOption) {
  const Result<std::string> player = ConfiguredPlayer(context, playerOption);
  if (!player.ok()) return Fail(player.status());
  // A folder that does not exist holds nothing to mend: say so as every
  // reader does, before the lock would make the folder.
  if (!InfoOfPath(context.DataDir(), StatusCode::kNoArchive).ok()) {
    return Fail(context.OpenForReading().status());
  }
  Result<DataLock> lock = context.LockForWriting();
  if (!lock.ok()) return Fail(lock.status());
  Result<Store> store = context.OpenForWriting();
  if (!store.ok()) return Fail(store.status());
  if (!store->directory().Exists(kGamesFile)) {
    // The same words as every reader's.
    const Result<Store> reading = context.OpenForReading();
    if (!reading.ok()) return Fail(reading.status());
  }
  RepairReport report;
  const Status repaired = RepairArchive(*store, *lock, &report, *player);
  for (const std::string& copy : report.setAside) {
    std::cout << "set aside: " << copy << '\n';
  }
  if (!repaired.ok()) return Fail(repaired);
  if (report.setAside.empty()) {
    std::cout << "The archive is whole: nothing to repair, " << Plural(report.gamesKept, "game")
              << " in the archive.\n";
  } else {
    std::cout << Plural(report.gamesKept, "game") << " kept; totals.dat rebuilt for \"" << *player
              << "\".\n";
    for (const std::string& line : DroppedGamesText(report)) std::cout << line << '\n';
  }
  return kExitOk;
}

}  // namespace

Command AddRepairCommand(CLI::App& app, Context& context) {
  auto player = std::make_shared<std::optional<std::string>>();
  CLI::App* sub = app.add_subcommand(
      "repair",
      "Mend a damaged archive: copy games.dat (and a damaged totals.dat) aside as "
      "NAME.damaged-<UTC time>, keep every whole game before the first damage, and rebuild "
      "games.idx and totals.dat for the player.");
  AddRebuiltPlayerOption(*sub, *player);
  return {sub, [&context, player] { return RunRepair(context, *player); }};
}

}  // namespace fragtally::cli
