#pragma once
// The start directory: the process's current directory when the main window
// first became active. games.dat and totals.dat are opened by bare name, so it
// must be current whenever the statistics store runs.

#include <functional>
#include <string>

#include "common/status.h"

namespace fragtally {

class DataLock;
class Store;

// Remembers the current directory (of any length) as the start directory.
void SaveStartDirectory();
// Makes the remembered start directory current again; does nothing before the
// first SaveStartDirectory.
Status RestoreStartDirectory();
// The remembered start directory ("" before the first SaveStartDirectory).
const std::string& StartDirectory();
// The start directory, or "." before the first SaveStartDirectory.
std::string StartDirectoryOrCurrent();

// Runs work on the store in the start directory, on the real file system,
// under the folder's writer's lock taken in one attempt: kDataFolderBusy when
// another process holds it, kArchiveNotWritable when the folder cannot be
// opened. The writing entry points that work on the start directory
// (RebuildTotals, ParseLogDirectory) delegate to it.
Status WriteStartStore(const std::function<Status(Store&, const DataLock&)>& work);

}  // namespace fragtally
