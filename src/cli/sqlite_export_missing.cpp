// The SQLite export of a build without SQLite (the Windows build): every
// command but export --sqlite works, and that one says why it cannot.

#include "cli/sqlite_export.h"

namespace fragtally::cli {

Status ExportSqlite(Store& /*store*/, const std::string& path, bool /*replace*/) {
  return Status::Error(StatusCode::kIoError,
                       "this build of fragtally-cli has no SQLite (the Windows build); " + path +
                           " was not written: export --sqlite is available on Linux");
}

}  // namespace fragtally::cli
