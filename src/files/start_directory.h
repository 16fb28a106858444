#pragma once
// The start directory: the process's current directory when the main window
// first became active. games.dat and totals.dat are opened by bare name, so it
// must be current whenever the statistics store runs.

#include <string>

#include "common/status.h"

namespace fragtally {

// Remembers the current directory (of any length) as the start directory.
void SaveStartDirectory();
// Makes the remembered start directory current again; does nothing before the
// first SaveStartDirectory.
Status RestoreStartDirectory();
// The remembered start directory ("" before the first SaveStartDirectory).
const std::string& StartDirectory();
// The start directory, or "." before the first SaveStartDirectory.
std::string StartDirectoryOrCurrent();

}  // namespace fragtally
