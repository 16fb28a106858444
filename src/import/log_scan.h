#pragma once
// The log scan: cuts qconsole.log into games at its marker lines, stores every
// game in the archive and moves the log out of the way as qconsoleNNN.log.
//
// A parse is all or nothing: either every game of the log is stored and the
// log is renamed, or no game is stored and the log stays where it was. The
// new games are written behind the archive's last game, the log is renamed,
// and only then is the archive's game count raised; so a kill at the worst
// moment can leave the log's games out of the archive (with the log already
// renamed), but can never count them twice.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "common/status.h"
#include "files/data_lock.h"
#include "files/store.h"
#include "import/staged_import.h"

namespace fragtally {

struct ParseReport {
  std::int32_t gamesAdded = 0;
  // Games of a log set aside that the archive already held (parsed again
  // after a repair): recognised and not stored again.
  std::int32_t gamesSkipped = 0;
  std::string rotatedTo;  // the log's new name
  // Sentences for the user: why a log with content gave no game.
  std::vector<std::string> notes;
};

// The log's path: the directory text, unchanged, the separator, "qconsole.log".
std::string LogPath(std::string_view directory);

// Parses directory/qconsole.log into store, reading the log through files. Ok: parsed (possibly no games). kNoLogFile:
// no file at the log's path, nothing touched. Any other code: nothing stored
// and the log left in place, with the reason (kLogNotReadable,
// kArchiveNotWritable, kNoFreeRotatedName, kRenameRefused). The one exception
// is an archive that fails while it raises its count, after the log was
// moved: where the games may already show, the log keeps its new name (the
// report says which) rather than risk them twice, and the message says so.
// lock: the caller holds the lock of the store's folder; the parse reads
// the archive afresh under it. progress: reported while the log is read;
// a cancel before committing begins stores nothing and leaves the log in
// place (kCancelled); committing begins just before the log is moved.
Status ParseLog(Store& store, const DataLock& lock, FileSystem& files, std::string_view directory,
                ParseReport* report = nullptr, const ImportProgress* progress = nullptr);

// Where a client log stands: the game's own qconsole.log, which is moved to
// its qconsoleNNN.log after the parse, or a log already set aside so (given
// again to get back games that a repair dropped), which stays where it is and
// whose games the archive already holds are skipped.
enum class LogPlace { kGamesLog, kSetAside };

// ParseLog of the log at path. Every game stored is also written, once it
// counts, into clientlogs.dat under the log's final absolute path with its
// place in the log (files/server_log_positions.h), so that a repair can name
// the log. A log that gives no game but holds "InitGame:" and "Kill:" lines is
// a dedicated server's: kServerLogGiven, nothing stored, the log in place.
Status ParseLogFile(Store& store, const DataLock& lock, FileSystem& files, const std::string& path,
                    LogPlace place, ParseReport* report = nullptr,
                    const ImportProgress* progress = nullptr);

// ParseLog into the store in the start directory, with the log directory
// taken relative to the start directory, on the real file system. Takes the
// start directory's lock with one attempt: kDataFolderBusy when another
// process holds it.
Status ParseLogDirectory(std::string_view directory, ParseReport* report = nullptr);

// Renames the log at path to the first free qconsoleNNN.log (000 to 999) in
// its directory, never replacing an existing file. directory is the one that
// holds it; the path's text names the files in messages and in rotatedTo.
Status RotateLog(Directory& directory, const std::string& path, std::string* rotatedTo = nullptr);
Status RotateLog(const std::string& path, std::string* rotatedTo = nullptr);

}  // namespace fragtally
