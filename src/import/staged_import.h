#pragma once
// The skeleton both imports share (the client's log, log_scan.h, and a
// server's log, server_import.h): the log opened by path and refused unless
// it is a regular file, its games staged behind the archive's games
// uncounted, the progress reported and a cancel honoured until committing
// begins, and the staged games dropped on any failure or cancel. What each
// import does around the commit (moving the client's log; remembering where a
// server's log ends) is its own, and so is the order of those steps.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/file_system.h"
#include "common/status.h"
#include "files/data_lock.h"
#include "files/store.h"
#include "parse/roster.h"

namespace fragtally {

// What an import tells its caller while it runs, and how the caller stops it.
struct ImportProgress {
  // Now and then: bytes of the log read, of its size when the import began
  // (a server's log may grow meanwhile). Returning false cancels the import,
  // which then stores nothing, leaves the log and serverlogs.dat as they were
  // and returns kCancelled. Asked until the new games start to be committed;
  // from then on the import finishes.
  std::function<bool(std::uint64_t done, std::uint64_t total)> onProgress;
  // Once, when committing begins.
  std::function<void()> onCommit;
};

class StagedImport {
 public:
  // Opens the log at path (its directory, then the file in it) through
  // files, after the store has forgotten what it knew (another process may
  // have written since). kNoLogFile when no file is there; kLogNotReadable
  // when it cannot be opened or is not a regular file (a directory fails
  // every read, a pipe or a device may never end). Nothing is written.
  static Result<StagedImport> Open(Store& store, FileSystem& files, const std::string& path,
                                   const ImportProgress* progress);

  StagedImport(StagedImport&&) noexcept;
  StagedImport& operator=(StagedImport&&) noexcept;
  ~StagedImport();  // drops what was staged and not committed

  const std::string& path() const { return path_; }
  Directory& logDirectory() { return *directory_; }
  File& log() { return *log_; }
  // The log's size when it was opened.
  std::uint64_t size() const { return size_; }
  // Closes the log before the import moves it; reading only, nothing to lose.
  void CloseLog();

  // Begins the archive now rather than at the first game, for an import that
  // needs the archive's game count before it reads.
  Status Begin();
  // The staged games' facts are held until the commit (ArchiveAppender::
  // HoldFacts), for an import that names their log only then.
  void HoldFacts();
  // Whether the archive was begun (no game staged and no Begin: a log
  // without games leaves the store's directory as it was).
  bool begun() const { return archive_.has_value(); }
  // The archive's whole games when it was begun; pending(): staged since.
  std::int32_t committed() const;
  std::int32_t pending() const;

  // Stages one game behind the archive's games, uncounted. The first begins
  // the archive if need be and then asks whether totals.dat can be replaced
  // (the totals are rebuilt after the import): where it cannot, no game is
  // stored.
  // facts: what the log says of the game (none: empty facts), stored with it;
  // gamePrint: its GamePrint where the import has taken it.
  Status Add(const PlayerRecord* roster, std::int32_t playerCount, const GameFacts* facts = nullptr,
             const std::uint64_t* gamePrint = nullptr);

  // Where the facts of a game of this log say it came from: the source, the
  // log's file name and the time the import began (UTC), for the import to
  // complete with what the log itself says.
  GameFacts FactsOfLog(GameSource source) const;

  // Reports done bytes of the log's size: false when the caller cancels.
  bool Report(std::uint64_t done) const;
  // The last chance to stop, then the start of committing: kCancelled when
  // the caller cancels now (the staged games dropped); Ok, after onCommit,
  // when the import goes on to its end.
  Status StartCommit(std::uint64_t done);
  // Counts the staged games in the archive (nothing when none was begun).
  Status Commit();
  // Drops the staged games: the archive keeps exactly its committed games.
  void Abandon();
  // The appender, once begun; for a commit that failed half way.
  ArchiveAppender* archive() { return archive_ ? &*archive_ : nullptr; }

 private:
  StagedImport(Store& store, std::string path, std::unique_ptr<Directory> directory,
               std::unique_ptr<File> log, std::uint64_t size, const ImportProgress* progress);

  Store* store_;
  std::string path_;
  std::unique_ptr<Directory> directory_;
  std::unique_ptr<File> log_;
  std::uint64_t size_;
  const ImportProgress* progress_;
  std::optional<ArchiveAppender> archive_;
  bool totalsChecked_ = false;
  bool holdFacts_ = false;
  std::int64_t begunAt_ = 0;  // seconds since 1970 UTC
};

// The kCancelled status of an import.
Status ImportCancelled();

// The GamePrint of the store's game number, to tell whether a game of the
// log is that one; kArchiveNotReadable when the game cannot be read.
Result<std::uint64_t> StoredGamePrint(Store& store, std::int32_t number);

// The note of a parse that recognised games of its log the archive already
// held, and stored them no second time.
std::string SkippedGamesNote(std::int32_t skipped, const std::string& path);

}  // namespace fragtally
