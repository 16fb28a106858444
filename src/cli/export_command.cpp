// fragtally-cli export --sqlite FILE [--force]: every stored game into an
// SQLite database, written whole or not at all.

#include <iostream>
#include <memory>
#include <string>

#include "cli/cli.h"
#include "cli/sqlite_export.h"
#include "cli/view_command_support.h"
#include "common/file_system.h"

namespace fragtally::cli {
namespace {

struct ExportOptions {
  std::string sqlite;
  bool force = false;
};

int RunExport(Context& context, const ExportOptions& options) {
  Result<Store> store = context.OpenForReading();
  if (!store.ok()) return Fail(store.status());
  const Status status = ExportSqlite(*store, options.sqlite, options.force);
  // An existing FILE is a refusal of the command line, also when it appeared
  // while the export ran.
  if (status.code() == StatusCode::kRenameRefused && FileExists(options.sqlite)) {
    std::cerr << "fragtally-cli: " << options.sqlite
              << " exists; nothing was written (--force replaces it)\n";
    return kExitUsage;
  }
  if (!status.ok()) return Fail(status);
  return kExitOk;
}

}  // namespace

Command AddExportCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<ExportOptions>();
  CLI::App* sub = app.add_subcommand(
      "export", "Write every stored game into a new SQLite database (games, players, victims).");
  sub->add_option("--sqlite", options->sqlite, "The database file to write")
      ->type_name("FILE")
      ->required();
  sub->add_flag("--force", options->force, "Replace FILE when it exists");
  return {sub, [&context, options] { return RunExport(context, *options); }};
}

}  // namespace fragtally::cli
