#include "import/server_import.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/file_system.h"
#include "common/plural.h"
#include "files/server_log_positions.h"
#include "files/store.h"
#include "import/staged_import.h"
#include "parse/roster.h"
#include "parse/server_log.h"

namespace fragtally {
namespace {

constexpr std::size_t kReadBlock = 256 * 1024;

// What serverlogs.dat and the archive say about one log.
struct Recalled {
  enum Kind {
    kNever,         // no position of this log is remembered
    kNotInArchive,  // positions are, but the archive holds none of them
    kFound,
  } kind = kNever;
  LogPosition position;
};

// Every touch of games.dat, totals.dat and serverlogs.dat during a server
// log's parse: the games staged through the import, the positions through
// files/server_log_positions.h.
class ServerStore {
 public:
  // The archive is begun at once: which remembered position holds depends on
  // its game count.
  static Result<ServerStore> Open(Store& data, StagedImport& staged) {
    if (Status begun = staged.Begin(); !begun.ok()) return begun;
    ServerStore store(data, staged);
    Result<std::vector<StateEntry>> entries = ReadServerLogPositions(data.directory());
    if (!entries.ok()) return entries.status();
    store.entries_ = std::move(*entries);
    const Result<std::uint64_t> last = store.PrintOfGame(store.games());
    if (!last.ok()) return last.status();
    store.lastPrint_ = *last;
    return store;
  }

  // The whole games of the archive, not counting those added here.
  std::int32_t games() const { return staged_->committed(); }

  // The position of log that the archive holds: of the remembered positions
  // whose game count is at most the archive's and whose game at that count is
  // the one remembered, the newest. A position newer than the archive's count
  // is one whose games never got counted (or were dropped by a repair); one
  // whose game at its count is another is one whose games never got counted
  // either, while other games (of the client's log) took their numbers.
  Result<Recalled> Recall(const std::string& log) {
    Recalled recalled;
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
      if (entry->log != log) continue;
      recalled.kind = Recalled::kNotInArchive;
      if (entry->position.games > games()) continue;
      const Result<std::uint64_t> print = PrintOfGame(entry->position.games);
      if (!print.ok()) return print.status();
      if (*print != entry->position.gamePrint) continue;
      recalled.kind = Recalled::kFound;
      recalled.position = entry->position;
      return recalled;
    }
    return recalled;
  }

  // A position of the log that belongs to the archive as it will be once the
  // games added so far are counted.
  LogPosition At(std::uint64_t offset, std::uint64_t logPrint) const {
    return {offset, logPrint, games() + staged_->pending(), lastPrint_};
  }

  // Whether the game that ends at `end` of log, with fingerprint print, is
  // one the archive already holds from there: a position of that log at that
  // offset names a stored game with the same fingerprint.
  Result<bool> AlreadyStored(const std::string& log, std::uint64_t end, std::uint64_t print) {
    if (!positions_) positions_.emplace(entries_, log);
    for (const std::int32_t number : positions_->GamesAt(end, print, games())) {
      const Result<std::uint64_t> stored = PrintOfGame(number);
      if (!stored.ok()) return stored.status();
      if (*stored == print) return true;
    }
    return false;
  }

  // Stages a game and remembers where in the log it ends.
  Status Add(const PlayerRecord* roster, std::int32_t playerCount, std::uint64_t end,
             std::uint64_t logPrint, const GameFacts& read) {
    const GameFacts origin = staged_->FactsOfLog(GameSource::kServerLog);
    GameFacts facts = read;
    facts.source = origin.source;
    facts.log = origin.log;
    facts.storedAt = origin.storedAt;
    const std::uint64_t print = GamePrint(roster, playerCount);
    Status status = staged_->Add(roster, playerCount, &facts, &print);
    if (!status.ok()) return status;
    lastPrint_ = print;
    added_.push_back(At(end, logPrint));
    return status;
  }

  // Remembers the end of every added game and where the next parse begins,
  // then counts the added games. The positions of log that belong to no
  // counted game (left by a parse that stopped before counting) go. Whichever
  // moment the process ends at, the archive's count then picks the position
  // that matches it (Recall). The positions' last use: the file is written
  // line by line, never as a copy of them all.
  Status Commit(const std::string& log, const LogPosition& to) {
    Status status = WriteLogBook(data_->directory(), LogBook::kServer, [&](LogBookLines& lines) {
      for (const StateEntry& entry : entries_) {
        if (entry.log != log || entry.position.games <= games()) {
          if (Status line = lines.Add(entry.log, entry.position); !line.ok()) return line;
        }
      }
      for (const LogPosition& end : added_) {
        if (Status line = lines.Add(log, end); !line.ok()) return line;
      }
      if (added_.empty() || added_.back().offset != to.offset) return lines.Add(log, to);
      return Status::Ok();
    });
    if (!status.ok()) return status;
    return staged_->Commit();
  }

  Status RebuildTotalsFor(std::string_view playerName) {
    return data_->RebuildTotals(StoredName(playerName));
  }
  std::int32_t StoredGames() { return data_->GameCount(); }

 private:
  ServerStore(Store& data, StagedImport& staged) : data_(&data), staged_(&staged) {}

  Result<std::uint64_t> PrintOfGame(std::int32_t number) {
    if (number == 0) return NoGamePrint();
    if (const auto known = prints_.find(number); known != prints_.end()) return known->second;
    const Result<std::uint64_t> print = StoredGamePrint(*data_, number);
    if (print.ok()) prints_[number] = *print;
    return print;
  }

  Store* data_;
  StagedImport* staged_;
  std::vector<StateEntry> entries_;
  std::map<std::int32_t, std::uint64_t> prints_;
  std::uint64_t lastPrint_ = 0;              // the newest game's, counted or added
  std::deque<LogPosition> added_;            // where each added game ends
  std::optional<PositionsOfLog> positions_;  // of the log being read (AlreadyStored)
};

Result<std::string> AbsoluteLogPath(const std::string& path) {
  return CanonicalPath(path, StatusCode::kLogNotReadable);
}

// Feeds the log from offset to its end into parser; offset ends where the
// reading ended.
Status ReadLog(StagedImport& staged, std::uint64_t& offset, ServerLogParser& parser) {
  std::unique_ptr<char[]> buffer(new char[kReadBlock]);
  for (;;) {
    const Result<std::size_t> n =
        staged.log().ReadAt(buffer.get(), kReadBlock, offset, StatusCode::kLogNotReadable);
    if (!n.ok()) return n.status();
    if (*n == 0) return Status::Ok();
    offset += *n;
    Status status = parser.Feed(std::string_view(buffer.get(), *n));
    if (!status.ok()) return status;
    if (!staged.Report(offset)) return ImportCancelled();
  }
}

// A note on game `number` when more than half of its kills are by means
// of death that this game does not know (another game's log, such as Urban
// Terror's UT_MOD_* names): they count, but hardly as they were meant.
void MostlyUnknown(const ServerGameReading& game, std::int32_t number,
                   std::vector<std::string>& notes) {
  if (game.unknownKills * 2 <= game.kills) return;
  std::string note = "game " + std::to_string(number) + ": " + std::to_string(game.unknownKills) +
                     " of its " + std::to_string(game.kills) +
                     " kills are by a means of death this game does not know";
  if (!game.firstUnknownMeans.empty()) note += " (such as " + game.firstUnknownMeans + ")";
  note += "; they count as Machine Gun kills, or as suicides where no player killed. Is it "
          "another game's log?";
  notes.push_back(std::move(note));
}

}  // namespace

Status ParseServerLog(Store& data, const DataLock& /*lock*/, FileSystem& files,
                      const std::string& path, std::string_view playerName,
                      ServerParseReport* report, const ImportProgress* progress) {
  ServerParseReport local;
  ServerParseReport& out = report != nullptr ? *report : local;
  out = ServerParseReport{};
  Result<StagedImport> staged = StagedImport::Open(data, files, path, progress);
  if (!staged.ok()) return staged.status();
  const Result<std::string> key = AbsoluteLogPath(path);
  if (!key.ok()) return key.status();

  Result<ServerStore> store = ServerStore::Open(data, *staged);
  if (!store.ok()) return store.status();
  const Result<Recalled> recalled = store->Recall(*key);
  if (!recalled.ok()) return recalled.status();

  // Where this parse begins, as a position of the archive as it stands.
  LogPosition from = store->At(0, 0);
  bool resumed = false;
  if (recalled->kind == Recalled::kFound) {
    const Result<std::optional<std::uint64_t>> print =
        LogPrint(staged->log(), recalled->position.offset);
    if (!print.ok()) return print.status();
    if (*print == recalled->position.logPrint) {
      from = recalled->position;
      resumed = true;
    } else {
      out.readFromStartBecause = "the log was replaced or emptied since it was last parsed";
    }
  } else if (recalled->kind == Recalled::kNotInArchive) {
    out.readFromStartBecause =
        std::string(kGamesFile) + " holds none of the games stored from this log before";
  }
  if (from.offset == 0) {
    const Result<std::optional<std::uint64_t>> print = LogPrint(staged->log(), 0);
    if (!print.ok()) return print.status();
    from.logPrint = print->value_or(0);
  }

  const ServerLogParser* reading = nullptr;
  std::vector<std::string> notes;
  std::int32_t skipped = 0;
  ServerLogParser parser(
      from.offset, [&](const PlayerRecord* roster, std::int32_t players, std::uint64_t end) {
        const std::uint64_t print = GamePrint(roster, players);
        const Result<bool> stored = store->AlreadyStored(*key, end, print);
        if (!stored.ok()) return stored.status();
        if (*stored) {
          ++skipped;
          return Status::Ok();
        }
        const Result<std::optional<std::uint64_t>> logPrint = LogPrint(staged->log(), end);
        if (!logPrint.ok()) return logPrint.status();
        Status added = store->Add(roster, players, end, logPrint->value_or(0), reading->facts());
        if (added.ok()) MostlyUnknown(reading->game(), store->games() + staged->pending(), notes);
        return added;
      });
  reading = &parser;
  std::uint64_t readTo = from.offset;
  Status status = ReadLog(*staged, readTo, parser);
  LogPosition to;
  if (status.ok()) {
    const Result<std::optional<std::uint64_t>> print =
        LogPrint(staged->log(), parser.resumeOffset());
    if (!print.ok()) {
      status = print.status();
    } else if (!print->has_value()) {
      status =
          Status::Error(StatusCode::kLogNotReadable, path + ": the log shrank while it was read");
    } else {
      to = store->At(parser.resumeOffset(), **print);
    }
  }
  if (!status.ok()) {
    staged->Abandon();
    return status;
  }
  // The last chance to stop: from here on the parse finishes.
  if (status = staged->StartCommit(readTo); !status.ok()) return status;

  const std::int32_t added = staged->pending();
  if (added > 0 || to.offset != from.offset || !resumed) {
    status = store->Commit(*key, to);
    if (!status.ok()) {
      staged->Abandon();
      return Status::Error(status.code(),
                           status.message() +
                               "; the next parse of this log stores each of its games once");
    }
  }
  out.gamesAdded = added;
  out.gamesSkipped = skipped;
  out.notes = std::move(notes);
  if (skipped > 0) {
    out.notes.push_back(SkippedGamesNote(skipped, path));
  }
  // A log read from its beginning that gave nothing says why.
  if (added == 0 && from.offset == 0 && staged->size() > 0 && !parser.gameOpen()) {
    if (!parser.sawGameStart()) {
      out.notes.push_back("no game starts in " + path +
                          ": none of its lines is an \"InitGame:\" line, so no game was stored");
    } else if (!parser.sawKillOrCapture()) {
      out.notes.push_back("no line of " + path +
                          " is a kill or a flag capture in a game, so no game was stored");
    }
  }
  out.readFrom = from.offset;
  out.nextFrom = to.offset;
  out.gameLeftOpen = parser.gameOpen();

  status = store->RebuildTotalsFor(playerName);
  out.gamesInArchive = store->StoredGames();
  if (!status.ok()) {
    return Status::Error(status.code(), status.message() + " (" + Plural(added, "game") +
                                            " added, but totals.dat was not rebuilt)");
  }
  return Status::Ok();
}

}  // namespace fragtally
