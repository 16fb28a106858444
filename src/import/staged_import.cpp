/*
 * Opens a log, stages its games through an ArchiveAppender created only when needed, and carries
 * progress and cancel between an import and its caller. Open checks the path before it builds the
 * object, so an import starts with its directory and log already open. Begin, called directly or
 * by the first Add, fills archive_; until then the counts read 0, and Commit and Abandon do
 * nothing. StartCommit only asks and announces, so Commit has to follow it before the staged games
 * count.
 */
#include "import/staged_import.h"

#include <ctime>
#include <utility>

#include "common/file_system.h"
#include "files/server_log_positions.h"

namespace fragtally {

Result<StagedImport> StagedImport::Open(Store& store, FileSystem& files, const std::string& path,
                                        const ImportProgress* progress) {
  // Another process may have written since this store last looked.
  store.Refresh();
  const std::string name = FileNameOf(path);
  Result<std::unique_ptr<Directory>> directory =
      files.OpenDirectory(DirectoryOf(path), StatusCode::kNoLogFile);
  // A directory that cannot be opened gives the same kNoLogFile as a missing file; its own status
  // is dropped. The order matters, since the directory may be dereferenced only once it is known
  // to be ok.
  if (!directory.ok() || name.empty() || !(*directory)->Exists(name)) {
    return Status::Error(StatusCode::kNoLogFile, path);
  }
  Result<std::unique_ptr<File>> log =
      (*directory)->Open(name, OpenMode::kRead, StatusCode::kLogNotReadable, path);
  if (!log.ok()) return log.status();
  const Result<FileInfo> info = (*log)->Info(StatusCode::kLogNotReadable);
  if (!info.ok() || !info->regular) {
    return Status::Error(StatusCode::kLogNotReadable, path + ": not a regular file");
  }
  // The size is fixed here and is the total of each later Report. A log that grows meanwhile can
  // therefore report more bytes done than its total.
  return StagedImport(store, path, std::move(*directory), std::move(*log), info->size, progress);
}

StagedImport::StagedImport(Store& store, std::string path, std::unique_ptr<Directory> directory,
                           std::unique_ptr<File> log, std::uint64_t size,
                           const ImportProgress* progress)
    : store_(&store),
      path_(std::move(path)),
      directory_(std::move(directory)),
      log_(std::move(log)),
      size_(size),
      progress_(progress),
      begunAt_(static_cast<std::int64_t>(std::time(nullptr))) {}

StagedImport::StagedImport(StagedImport&&) noexcept = default;
StagedImport& StagedImport::operator=(StagedImport&&) noexcept = default;
StagedImport::~StagedImport() = default;

void StagedImport::CloseLog() { static_cast<void>(log_->Close(StatusCode::kLogNotReadable)); }

Status StagedImport::Begin() {
  // Returning early keeps the appender with the games staged so far; a second emplace would
  // replace it.
  if (archive_) return Status::Ok();
  Result<ArchiveAppender> begun = store_->BeginAppend();
  if (!begun.ok()) return begun.status();
  archive_.emplace(std::move(*begun));
  if (holdFacts_) archive_->HoldFacts();
  return Status::Ok();
}

void StagedImport::HoldFacts() {
  // Remembered as well as passed on, so the call works before or after Begin, which applies it to
  // a new appender.
  holdFacts_ = true;
  if (archive_) archive_->HoldFacts();
}

std::int32_t StagedImport::committed() const { return archive_ ? archive_->committed() : 0; }

std::int32_t StagedImport::pending() const { return archive_ ? archive_->pending() : 0; }

GameFacts StagedImport::FactsOfLog(GameSource source) const {
  GameFacts facts;
  facts.source = source;
  facts.log = FileNameOf(path_);
  // Taken once in the constructor, so all games of one import carry the same time.
  facts.storedAt = begunAt_;
  return facts;
}

Status StagedImport::Add(const PlayerRecord* roster, std::int32_t playerCount,
                         const GameFacts* facts, const std::uint64_t* gamePrint) {
  if (Status begun = Begin(); !begun.ok()) return begun;
  // The flag is set only after a check that succeeded, so after a refusal the next Add asks again.
  // The archive stays begun in that case, with this game not staged.
  if (!totalsChecked_) {
    if (Status totals = store_->CheckTotalsReplaceable(); !totals.ok()) return totals;
    totalsChecked_ = true;
  }
  return archive_->Add(roster, playerCount, facts, gamePrint);
}

bool StagedImport::Report(std::uint64_t done) const {
  // Without a progress object, or with an empty onProgress, the answer is true: nobody can cancel.
  return progress_ == nullptr || !progress_->onProgress || progress_->onProgress(done, size_);
}

Status StagedImport::StartCommit(std::uint64_t done) {
  // The staged games are dropped here at once rather than when this object is destroyed, and
  // onCommit is not called for a cancelled import.
  if (!Report(done)) {
    Abandon();
    return ImportCancelled();
  }
  if (progress_ != nullptr && progress_->onCommit) progress_->onCommit();
  return Status::Ok();
}

Status StagedImport::Commit() { return archive_ ? archive_->Commit() : Status::Ok(); }

void StagedImport::Abandon() {
  if (archive_) archive_->Abandon();
}

Status ImportCancelled() { return Status::Error(StatusCode::kCancelled, "cancelled"); }

Result<std::uint64_t> StoredGamePrint(Store& store, std::int32_t number) {
  const std::optional<GameFigures> game = store.ReadGameFigures(number);
  if (!game) {
    return Status::Error(StatusCode::kArchiveNotReadable, std::string(kGamesFile) + ": game " +
                                                              std::to_string(number) +
                                                              " cannot be read");
  }
  return GamePrint(*game);
}

std::string SkippedGamesNote(std::int32_t skipped, const std::string& path) {
  // Only exactly 1 takes the singular: 1 gives "1 game of", while 0 and 2 give "0 games of" and "2
  // games of".
  const bool one = skipped == 1;
  return std::to_string(skipped) + (one ? " game of " : " games of ") + path +
         (one ? " was already in the archive and was skipped"
              : " were already in the archive and were skipped");
}

}  // namespace fragtally
