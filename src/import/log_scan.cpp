#include "import/log_scan.h"

#include <utility>

#include "common/file_io.h"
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

}  // namespace

Status ParseLog(Store& store, const DataLock& /*lock*/, FileSystem& files,
                std::string_view directory, ParseReport* report, const ImportProgress* progress) {
  if (report != nullptr) *report = ParseReport{};
  FillCatalogue();
  const std::string path = LogPath(directory);
  Result<StagedImport> staged = StagedImport::Open(store, files, path, progress);
  if (!staged.ok()) return staged.status();

  // The archive is begun at the first game, so that a log without games
  // leaves the store's directory as it was.
  LogReader reader(staged->log());
  if (progress != nullptr && progress->onProgress) {
    reader.SetProgress([&staged](std::uint64_t done) { return staged->Report(done); });
  }
  ScanSummary summary;
  Status status = ScanGames(
      reader,
      [&staged](const PlayerRecord* roster, std::int32_t players) {
        return staged->Add(roster, players);
      },
      &summary);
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
  status = RotateLog(staged->logDirectory(), path, &rotatedTo);
  if (!status.ok()) {
    staged->Abandon();
    return status;
  }
  if (ArchiveAppender* archive = staged->archive(); archive != nullptr) {
    const std::int32_t added = archive->pending();
    status = staged->Commit();
    if (!status.ok()) {
      return AfterFailedCommit(status, store, staged->logDirectory(), *archive, path, rotatedTo,
                               report);
    }
    if (report != nullptr) report->gamesAdded = added;
  }
  if (report != nullptr) {
    report->rotatedTo = rotatedTo;
    if (!staged->begun() && reader.bytesRead() > 0) {
      report->notes.push_back(NothingStored(path, summary));
    }
  }
  return Status::Ok();
}

Status ParseLogDirectory(std::string_view directory, ParseReport* report) {
  if (report != nullptr) *report = ParseReport{};
  return ImportIntoStartStore([&](Store& store, const DataLock& lock) {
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
    return Status::Error(StatusCode::kNoFreeRotatedName,
                         "every name from " + path.substr(0, stem) + "000.log to " + candidate +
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
