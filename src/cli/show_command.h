#pragma once
// fragtally-cli's show and totals commands: the window's views without a window.

namespace CLI {
class App;
}

namespace fragtally::cli {

// Adds "show" and "totals" to app. A command runs when app parses its name
// and leaves its exit status in exitCode.
void AddShowCommands(CLI::App& app, int& exitCode);

}  // namespace fragtally::cli
