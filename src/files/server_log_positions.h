#pragma once
// serverlogs.dat, beside the archive: per server log (by its absolute path),
// where the games stored from it end, with a fingerprint of the log's bytes
// before that point and of the archive's game that the position belongs to.
// Layout and the rule of which position holds: docs/file-formats.md. The
// fingerprints are part of the file: a change to how one is taken makes every
// server log read from its beginning again.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/file_system.h"
#include "common/status.h"
#include "files/game_figures.h"
#include "parse/roster.h"

namespace fragtally {

inline constexpr const char* kServerLogsFile = "serverlogs.dat";
// Beside it, clientlogs.dat: the same lines for the games of client logs,
// each under the name its log was moved to (qconsoleNNN.log).
inline constexpr const char* kClientLogsFile = "clientlogs.dat";

// Which of the two files.
enum class LogBook { kServer, kClient };

// Where a log's stored games end, and what the archive held then.
struct LogPosition {
  std::uint64_t offset = 0;     // where the next parse begins
  std::uint64_t logPrint = 0;   // the log's bytes before offset (LogPrint)
  std::int32_t games = 0;       // the archive's game count this position belongs to
  std::uint64_t gamePrint = 0;  // game number `games` (GamePrint; NoGamePrint for 0)
};

// One line of serverlogs.dat: a position of the log at path `log`.
struct StateEntry {
  std::string log;
  LogPosition position;
};

// The file's text as positions, in the file's order (a log's older position
// first); kArchiveDamaged, saying how to recover, when it does not read so.
Result<std::vector<StateEntry>> ParseState(std::string_view text, LogBook book = LogBook::kServer);
// The positions as the file's text.
std::string FormatState(const std::vector<StateEntry>& entries, LogBook book = LogBook::kServer);

// serverlogs.dat (or clientlogs.dat) in directory; no positions when there is
// no such file.
Result<std::vector<StateEntry>> ReadServerLogPositions(Directory& directory,
                                                       LogBook book = LogBook::kServer);
// Replaces the file in directory atomically (written beside, flushed,
// renamed over the old file).
Status WriteServerLogPositions(Directory& directory, const std::vector<StateEntry>& entries,
                               LogBook book = LogBook::kServer);

// The lines of a file being written, handed over one at a time and written
// in pieces, so that a book of many games never stands in memory whole.
class LogBookLines {
 public:
  // The next position, of the log at path log.
  Status Add(std::string_view log, const LogPosition& position);

 private:
  friend Status WriteLogBook(Directory&, LogBook, const std::function<Status(LogBookLines&)>&);
  explicit LogBookLines(File& file) : file_(&file) {}
  Status Flush();

  File* file_;
  std::string piece_;
  std::uint64_t at_ = 0;
};
// Replaces the file in directory atomically, as WriteServerLogPositions
// does, with the lines that lines adds, in the order it adds them.
Status WriteLogBook(Directory& directory, LogBook book,
                    const std::function<Status(LogBookLines&)>& lines);

// The positions of an archive cut back to its first `keep` games: every
// position that belongs to a later game goes, so that each log's newest
// position left is the end of its last game still stored. logsWithDropped
// names the logs that lost a position, in the order of the first line each
// lost.
struct TrimmedPositions {
  std::vector<StateEntry> kept;
  std::vector<std::string> logsWithDropped;
};
TrimmedPositions TrimPositions(const std::vector<StateEntry>& entries, std::int32_t keep);

// The positions of one log by offset: which archive games a position says
// end at an offset of the log (for a client log: stand at a place in it).
class PositionsOfLog {
 public:
  PositionsOfLog(const std::vector<StateEntry>& entries, const std::string& log);
  // The game numbers from 1 to count whose position is at offset with print,
  // oldest position first. The caller checks that the archive's game of
  // such a number still has print before it takes the game as stored.
  std::vector<std::int32_t> GamesAt(std::uint64_t offset, std::uint64_t print,
                                    std::int32_t count) const;

 private:
  std::unordered_multimap<std::uint64_t, LogPosition> byOffset_;
};

// The fingerprint of a game: 64-bit FNV-1a of its block as games.dat stores
// it (player count, then per player the zero-filled name field, kills,
// suicides and the victim blocks). The two forms give the same value for the
// same game: the roster of a game being stored, and a game read back.
std::uint64_t GamePrint(const PlayerRecord* roster, std::int32_t playerCount);
std::uint64_t GamePrint(const GameFigures& game);
// The fingerprint of no game, for an archive of 0 games.
std::uint64_t NoGamePrint();

// The log's fingerprint at offset: FNV-1a of the (up to) 4096 bytes before
// it, then of the offset as 8 bytes, least significant first. Empty when the
// log is shorter than offset.
Result<std::optional<std::uint64_t>> LogPrint(File& log, std::uint64_t offset);

}  // namespace fragtally
