// fragtally-cli count: the number of games in games.dat.

#include <iostream>

#include "cli/cli.h"
#include "files/store.h"

namespace fragtally::cli {

Command AddCountCommand(CLI::App& app) {
  CLI::App* sub = app.add_subcommand("count", "Print the number of games in games.dat.");
  return {sub, [] {
            Result<Store> store = OpenStore();
            std::cout << (store.ok() ? store->GameCount() : 0) << '\n';
            return kExitOk;
          }};
}

}  // namespace fragtally::cli
