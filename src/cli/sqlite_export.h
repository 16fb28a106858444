#pragma once
// fragtally-cli export --sqlite: every stored game of games.dat as an SQLite
// database of three tables, games, players and victims (the schema is in
// docs/sqlite-export.md).

#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "files/store.h"

namespace fragtally::cli {

// The column names of the kill headings ("kills_grapple" ... "kills_captures"),
// of the death causes in the window's order ("suicides_fell" ...
// "suicides_suicide"), and of the weapons of a victim entry ("kills_grapple"
// ... "kills_telefrags").
std::vector<std::string> KillColumns();
std::vector<std::string> SuicideColumns();
std::vector<std::string> WeaponColumns();

// Writes the database to path whole or not at all: into a new file beside
// path, flushed to disk, then renamed to path. An existing path is replaced
// only with replace; otherwise it is kept and the result is kRenameRefused,
// also when the file appeared while the export ran. Reads games.dat in the
// current directory (failures kArchiveNotReadable); the database's own
// failures are kIoError. Nothing is left behind on a failure.
Status ExportSqlite(Store& store, const std::string& path, bool replace);

}  // namespace fragtally::cli
