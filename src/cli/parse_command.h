#pragma once
// What fragtally-cli's parse and open share: the check that the game still
// holds its log, and the parse itself.

#include <string>

#include "cli/cli.h"

namespace fragtally::cli {

// The game keeps its log open while it runs and goes on writing into the
// renamed file: a parse then would store a game cut short and lose its end.
// Returns who holds it ("LOG is open in process 4242 (quake3)"), or "" when
// no other process holds the log.
std::string LogInUse(const std::string& logPath);

// Parses the log at logPath into the data folder's archive (a log set aside
// before is read in place, its stored games skipped), moves a games log to
// its qconsoleNNN.log and rebuilds totals.dat for player; says on standard
// output what was added. Returns the exit code, every failure said on
// standard error.
int ParseLogInto(Context& context, const std::string& logPath, bool setAside,
                 const std::string& player);

}  // namespace fragtally::cli
