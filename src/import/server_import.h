#pragma once
// Bringing a dedicated server's log (games.log, or the server's qconsole.log)
// into the store: its new complete games go to games.dat, then totals.dat is
// rebuilt, as after a parse of the client's log.
//
// A server keeps its log open and appends to it for months, so the log is
// never moved. Instead serverlogs.dat, beside the archive, remembers per log
// (by its absolute path, symbolic links resolved) where the games stored so
// far end, with a fingerprint of the bytes before that point and of the
// archive it belongs to (files/server_log_positions.h; layout and rules in
// docs/file-formats.md). A parse resumes there, or reads the log from its
// beginning when the log was replaced or emptied since.
//
// Every game exactly once, whenever the process ends: the new games of one
// parse are written behind the archive's games uncounted; then serverlogs.dat
// is replaced atomically by one that holds both the position the parse began
// at and the one it reached, each with the archive's game count it belongs
// to; only then is the archive's count raised. The count at the next parse
// says which of the two positions holds.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "common/status.h"
#include "files/data_lock.h"
#include "files/server_log_positions.h"
#include "files/store.h"
#include "import/staged_import.h"

namespace fragtally {

struct ServerParseReport {
  std::int32_t gamesAdded = 0;
  // Games of the log that the archive already held where the log has them
  // (a log read from its start again): recognised and not stored again.
  std::int32_t gamesSkipped = 0;
  std::int32_t gamesInArchive = 0;  // after the parse
  std::uint64_t readFrom = 0;       // the log offset the parse began at
  std::uint64_t nextFrom = 0;       // where the next parse begins
  bool gameLeftOpen = false;        // a game still open at the end was not stored
  // Why a log parsed before was read from its beginning again; empty when it
  // was not, or when it had never been parsed.
  std::string readFromStartBecause;
  // Sentences for the user: why a log with content gave no game, a game
  // whose kills are mostly by means of death the game does not know.
  std::vector<std::string> notes;
};

// Stores the new complete games of the server log at path (relative paths
// from the start directory) in games.dat and rebuilds totals.dat for
// playerName. kNoLogFile: no file at path, nothing touched. Any other failure
// before the count is raised stores nothing; a failure of the totals after it
// leaves the games stored (report says how many) and the message says so.
// lock: the caller holds the lock of the store's folder; the parse reads the
// archive and serverlogs.dat afresh under it, so two parses of one log, one
// after the other, store each game once. progress: reported while the log is
// read; a cancel before committing begins stores nothing and leaves
// serverlogs.dat as it was (kCancelled); committing begins before
// serverlogs.dat is written.
Status ParseServerLog(Store& store, const DataLock& lock, FileSystem& files,
                      const std::string& path, std::string_view playerName,
                      ServerParseReport* report = nullptr,
                      const ImportProgress* progress = nullptr);

}  // namespace fragtally
