#include "import/log_scan.h"

#include <utility>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "common/file_system.h"
#include "files/server_log_positions.h"
#include "files/start_directory.h"
#include "parse/log_reader.h"
#include "parse/obituary.h"

namespace fragtally {
namespace {

constexpr std::string_view kLogName = "qconsole.log";

// The last component of a path.
std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind(kPathSeparator);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The count was not raised, or raised only in part, when Commit failed after
// the log was moved. The games are back out of the archive's view only if the
// archive still shows exactly the games it held before; then the log goes
// back to its place, so that the next parse stores its games once. Otherwise
// the games count as stored and the log keeps its new name: moving it back
// would store them twice.
Status AfterFailedCommit(const Status& failure, Store& store, Directory& logDirectory,
                         ArchiveAppender& archive, const std::string& path,
                         const std::string& rotatedTo, ParseReport* report) {
  const Result<ArchiveAppender> now = store.BeginAppend();
  if (!now.ok() || now->committed() != archive.committed()) {
    if (report != nullptr) {
      report->gamesAdded = archive.pending();
      report->rotatedTo = rotatedTo;
    }
    return Status::Error(failure.code(), failure.message() +
                                             "; the games may be in the archive, so the log "
                                             "stays as " +
                                             rotatedTo);
  }
  // The new blocks are leftovers no reader looks at: cut them off again.
  archive.Abandon();
  const Status back =
      logDirectory.RenameNoReplace(NameOf(rotatedTo), NameOf(path), rotatedTo, path);
  if (!back.ok()) {
    return Status::Error(failure.code(), failure.message() + "; the log stays as " + rotatedTo +
                                             " and can be renamed back to be parsed again (" +
                                             back.message() + ")");
  }
  return failure;
}

// Why a log with content gave no game.
std::string NothingStored(const std::string& path, const ScanSummary& summary) {
  if (!summary.started) {
    return "no game starts in " + path +
           ": none of its lines holds \"finished R_Init\" or \"Map Loading\", so no game "
           "was stored";
  }
  return "no line of " + path +
         " is a kill, a death or a flag capture as the game prints them, so no game was stored";
}

// Whether the log holds both an "InitGame:" and a "Kill:" line: the console
// of a dedicated server, whose deaths the client's reading never sees.
Result<bool> LooksLikeServerLog(File& log, std::uint64_t size) {
  constexpr std::string_view kStart = "InitGame:";
  constexpr std::string_view kKill = "Kill: ";
  constexpr std::size_t kBlock = 256 * 1024;
  constexpr std::size_t kKeep = 16;  // bytes carried over, so a mark across two blocks is found
  std::string window;
  std::unique_ptr<char[]> buffer(new char[kBlock]);
  bool start = false;
  bool kill = false;
  for (std::uint64_t at = 0; at < size && !(start && kill);) {
    const Result<std::size_t> got =
        log.ReadAt(buffer.get(), kBlock, at, StatusCode::kLogNotReadable);
    if (!got.ok()) return got.status();
    if (*got == 0) break;
    at += *got;
    window.append(buffer.get(), *got);
    start = start || window.find(kStart) != std::string::npos;
    kill = kill || window.find(kKill) != std::string::npos;
    window.erase(0, window.size() > kKeep ? window.size() - kKeep : 0);
  }
  return start && kill;
}

// The log's path as clientlogs.dat keeps it: absolute, links resolved.
std::string AbsolutePath(const std::string& path) {
  const Result<std::string> absolute = CanonicalPath(path, StatusCode::kLogNotReadable);
  return absolute.ok() ? *absolute : path;
}

// A game staged from a client log: its place in the log (1 for its first
// game with players) and its GamePrint, what clientlogs.dat keeps of it.
struct StagedGame {
  std::uint64_t place = 0;
  std::uint64_t print = 0;
};

// The games of a client log that clientlogs.dat says the archive holds: by
// the game's place in the log (1 for its first game with players), the
// archive's game and its fingerprint.
class ClientLogBook {
 public:
  static Result<ClientLogBook> Read(Store& store) {
    Result<std::vector<StateEntry>> entries =
        ReadServerLogPositions(store.directory(), LogBook::kClient);
    if (!entries.ok()) return entries.status();
    ClientLogBook book;
    book.entries_ = std::move(*entries);
    return book;
  }

  // Whether game `place` of the log at path, with fingerprint print, is
  // already stored as the archive's game named there.
  Result<bool> AlreadyStored(Store& store, std::int32_t committed, const std::string& path,
                             std::uint64_t place, std::uint64_t print) {
    if (!positions_) positions_.emplace(entries_, path);
    for (const std::int32_t number : positions_->GamesAt(place, print, committed)) {
      const Result<std::uint64_t> stored = StoredGamePrint(store, number);
      if (!stored.ok()) return stored.status();
      if (*stored == print) return true;
    }
    return false;
  }

  // Writes the book with the staged games of the log (now at path), the
  // lines of games never counted left out: the book's last use. The games
  // after the first `committed` are numbered in the order of added.
  Status Write(Store& store, std::int32_t committed, const std::string& path,
               const std::deque<StagedGame>& added) {
    return WriteLogBook(store.directory(), LogBook::kClient, [&](LogBookLines& lines) {
      for (const StateEntry& entry : entries_) {
        if (entry.position.games > committed) continue;
        if (Status status = lines.Add(entry.log, entry.position); !status.ok()) return status;
      }
      std::int32_t number = committed;
      for (const StagedGame& game : added) {
        const LogPosition position{game.place, 0, ++number, game.print};
        if (Status status = lines.Add(path, position); !status.ok()) return status;
      }
      return Status::Ok();
    });
  }

 private:
  std::vector<StateEntry> entries_;
  std::optional<PositionsOfLog> positions_;
};

}  // namespace

Status ParseLog(Store& store, const DataLock& lock, FileSystem& files, std::string_view directory,
                ParseReport* report, const ImportProgress* progress) {
  return ParseLogFile(store, lock, files, LogPath(directory), LogPlace::kGamesLog, report,
                      progress);
}

Status ParseLogFile(Store& store, const DataLock& /*lock*/, FileSystem& files,
                    const std::string& path, LogPlace place, ParseReport* report,
                    const ImportProgress* progress) {
  if (report != nullptr) *report = ParseReport{};
  FillCatalogue();
  Result<StagedImport> staged = StagedImport::Open(store, files, path, progress);
  if (!staged.ok()) return staged.status();
  Result<ClientLogBook> book = ClientLogBook::Read(store);
  if (!book.ok()) return book.status();
  // A log set aside is compared with the archive's games as the parse found
  // them; the game's own log never is, and leaves a folder without an
  // archive as it was when it gives no game.
  const std::int32_t storedGames = place == LogPlace::kSetAside ? store.GameCount() : 0;
  // A log set aside keeps its name; the game's log is keyed by the name it
  // is moved to, known once it is.
  const std::string key = place == LogPlace::kSetAside ? AbsolutePath(path) : std::string();

  // The game's log is moved before its games count, and their facts name
  // the log by its new name.
  if (place == LogPlace::kGamesLog) staged->HoldFacts();
  // The archive is begun at the first game, so that a log without games
  // leaves the store's directory as it was.
  LogReader reader(staged->log());
  if (progress != nullptr && progress->onProgress) {
    reader.SetProgress([&staged](std::uint64_t done) { return staged->Report(done); });
  }
  ScanSummary summary;
  // A client's console says nothing of teams, bots or scores: its games'
  // facts are where they came from and when they were stored.
  const GameFacts facts = staged->FactsOfLog(GameSource::kClientLog);
  std::uint64_t gamesInLog = 0;
  std::int32_t skipped = 0;
  std::deque<StagedGame> added;
  Status status = ScanGames(
      reader,
      [&](const PlayerRecord* roster, std::int32_t players) -> Status {
        const std::uint64_t print = GamePrint(roster, players);
        ++gamesInLog;
        if (place == LogPlace::kSetAside) {
          const Result<bool> stored =
              book->AlreadyStored(store, storedGames, key, gamesInLog, print);
          if (!stored.ok()) return stored.status();
          if (*stored) {
            ++skipped;
            return Status::Ok();
          }
        }
        Status staging = staged->Add(roster, players, &facts, &print);
        if (staging.ok()) {
          added.push_back({gamesInLog, print});
        }
        return staging;
      },
      &summary);
  if (status.ok() && !staged->begun() && skipped == 0 && reader.bytesRead() > 0) {
    const Result<bool> server = LooksLikeServerLog(staged->log(), staged->size());
    if (!server.ok()) {
      status = server.status();
    } else if (*server) {
      status = Status::Error(StatusCode::kServerLogGiven,
                             path + " is a dedicated server's log (it holds \"InitGame:\" and "
                                    "\"Kill:\" lines); it was left in place");
    }
  }
  staged->CloseLog();
  if (!status.ok()) {
    staged->Abandon();
    if (status.code() == StatusCode::kLogNotReadable) {
      return Status::Error(status.code(), path + ": " + status.message());
    }
    return status;
  }

  // The last chance to stop: from here on the parse finishes.
  if (status = staged->StartCommit(reader.bytesRead()); !status.ok()) return status;
  std::string rotatedTo;
  if (place == LogPlace::kGamesLog) {
    status = RotateLog(staged->logDirectory(), path, &rotatedTo);
    if (!status.ok()) {
      staged->Abandon();
      return status;
    }
  }
  if (ArchiveAppender* archive = staged->archive(); archive != nullptr) {
    if (!rotatedTo.empty()) {
      archive->SetLogOfPending(rotatedTo.substr(rotatedTo.rfind(kPathSeparator) + 1));
    }
    const std::int32_t addedGames = archive->pending();
    const std::int32_t before = staged->committed();
    status = staged->Commit();
    if (!status.ok()) {
      if (place == LogPlace::kSetAside) {
        archive->Abandon();
        return status;
      }
      return AfterFailedCommit(status, store, staged->logDirectory(), *archive, path, rotatedTo,
                               report);
    }
    if (report != nullptr) report->gamesAdded = addedGames;
    // Which log holds each game, once they count: a repair that drops them
    // names the log to parse again. Without it the games stay stored; only
    // that name is missing.
    const std::string holder = place == LogPlace::kGamesLog ? AbsolutePath(rotatedTo) : key;
    if (const Status booked = book->Write(store, before, holder, added);
        !booked.ok() && report != nullptr) {
      report->notes.push_back(std::string(kClientLogsFile) + " was not written (" +
                              booked.message() + "), so a repair cannot name " + holder +
                              " as the log of its games");
    }
  }
  if (report != nullptr) {
    report->rotatedTo = rotatedTo;
    report->gamesSkipped = skipped;
    if (skipped > 0) {
      report->notes.push_back(SkippedGamesNote(skipped, path));
    }
    if (!staged->begun() && skipped == 0 && reader.bytesRead() > 0) {
      report->notes.push_back(NothingStored(path, summary));
    }
  }
  return Status::Ok();
}

Status ParseLogDirectory(std::string_view directory, ParseReport* report) {
  if (report != nullptr) *report = ParseReport{};
  // A relative log directory is taken from the start directory.
  if (Status status = RestoreStartDirectory(); !status.ok()) return status;
  return WriteStartStore([&](Store& store, const DataLock& lock) {
    return ParseLog(store, lock, RealFileSystem(), directory, report);
  });
}

std::string LogPath(std::string_view directory) {
  std::string path(directory);
  path += kPathSeparator;
  path += kLogName;
  return path;
}

Status RotateLog(Directory& directory, const std::string& path, std::string* rotatedTo) {
  // The three digits take the place of the dot of ".log".
  const std::size_t stem = path.size() >= 4 ? path.size() - 4 : 0;
  std::string candidate = path.substr(0, stem) + "000.log";
  // Gaps are filled first. The last number is taken whether it exists or not;
  // the rename, which never replaces a file, then refuses it.
  char* const digits = candidate.data() + stem;
  while (directory.Exists(NameOf(candidate)) && std::string_view(digits, 3) != "999") {
    // Count up like an odometer: units, then tens, then hundreds.
    for (int place = 2; place >= 0 && ++digits[place] > '9'; --place) digits[place] = '0';
  }
  if (directory.Exists(NameOf(candidate))) {
    return Status::Error(StatusCode::kNoFreeRotatedName, "every name from " + path.substr(0, stem) +
                                                             "000.log to " + candidate +
                                                             " is taken");
  }
  Status status = directory.RenameNoReplace(NameOf(path), NameOf(candidate), path, candidate);
  if (status.ok() && rotatedTo != nullptr) *rotatedTo = candidate;
  return status;
}

Status RotateLog(const std::string& path, std::string* rotatedTo) {
  Result<std::unique_ptr<Directory>> directory =
      RealFileSystem().OpenDirectory(DirectoryOf(path), StatusCode::kRenameRefused);
  if (!directory.ok()) return directory.status();
  return RotateLog(**directory, path, rotatedTo);
}

}  // namespace fragtally
