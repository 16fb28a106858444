#pragma once
// The words after a repair, the same in the window and the companion: what
// was dropped, and which logs give the dropped games back when they are
// parsed again.

#include <string>
#include <vector>

#include "files/archive_repair.h"

namespace fragtally {

// Lines for the user, in order; empty when no game was dropped. Paths are
// the report's bytes.
std::vector<std::string> DroppedGamesText(const RepairReport& report);

}  // namespace fragtally
