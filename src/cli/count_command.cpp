// fragtally-cli count: the number of games in games.dat.

#include <iostream>

#include "cli/cli.h"
#include "files/store.h"

namespace fragtally::cli {

Command AddCountCommand(CLI::App& app, Context& context) {
  CLI::App* sub = app.add_subcommand("count", "Print the number of games in games.dat.");
  return {sub, [&context] {
            Result<Store> store = context.OpenForReading();
            if (!store.ok()) return Fail(store.status());
            std::cout << store->GameCount() << '\n';
            // The cast is needed because Fail returns int: a lambda without a declared return type
            // must have the same type in each return statement.
            return static_cast<int>(kExitOk);
          }};
}

}  // namespace fragtally::cli
