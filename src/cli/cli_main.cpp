// fragtally-cli: the statistics pipeline without a window. It works in the
// current directory as its start directory, as the window does.

#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/show_command.h"

int main(int argc, char** argv) {
  CLI::App app{"fragtally-cli: Quake III Arena statistics from qconsole.log, without a window"};
  app.set_version_flag("--version", std::string("fragtally-cli ") + FRAGTALLY_VERSION);
  app.require_subcommand(0, 1);
  int exitCode = 0;
  fragtally::cli::AddShowCommands(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  if (!app.get_subcommands().empty()) return exitCode;
  std::cout << app.help();
  return 0;
}
