#include "import/log_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <utility>

#include "common/file_io.h"
#include "files/archive.h"
#include "files/start_directory.h"
#include "files/totals.h"
#include "parse/log_reader.h"
#include "parse/obituary.h"

namespace fragtally {
namespace {

constexpr std::string_view kLogName = "qconsole.log";

// The count was not raised, or raised only in part, when Commit failed after
// the log was moved. The games are back out of the archive's view only if the
// archive still shows exactly the games it held before; then the log goes
// back to its place, so that the next parse stores its games once. Otherwise
// the games count as stored and the log keeps its new name: moving it back
// would store them twice.
Status AfterFailedCommit(const Status& failure, ArchiveAppender& archive,
                         const std::string& path, const std::string& rotatedTo,
                         ParseReport* report) {
  const Result<ArchiveAppender> now = ArchiveAppender::Begin();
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
  const Status back = RenameNoReplace(rotatedTo, path);
  if (!back.ok()) {
    return Status::Error(failure.code(), failure.message() + "; the log stays as " + rotatedTo +
                                             " and can be renamed back to be parsed again (" +
                                             back.message() + ")");
  }
  return failure;
}

}  // namespace

Status ParseLogDirectory(std::string_view directory, ParseReport* report) {
  if (report != nullptr) *report = ParseReport{};
  FillCatalogue();
  if (Status status = RestoreStartDirectory(); !status.ok()) return status;

  const std::string path = LogPath(directory);
  if (!FileExists(path)) return Status::Error(StatusCode::kNoLogFile, path);
  Result<UniqueFd> log = OpenFile(path, O_RDONLY | O_NONBLOCK, StatusCode::kLogNotReadable);
  if (!log.ok()) return log.status();
  // Only a regular file is read: a directory fails every read and a pipe or a
  // device may never end.
  struct stat info {};
  if (::fstat(log->get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return Status::Error(StatusCode::kLogNotReadable, path + ": not a regular file");
  }

  // The archive is opened at the first game, so that a log without games
  // leaves the start directory as it was.
  std::optional<ArchiveAppender> archive;
  LogReader reader(log->get());
  Status status = ScanGames(reader, [&](const PlayerRecord* roster, std::int32_t players) {
    if (!archive) {
      Result<ArchiveAppender> begun = ArchiveAppender::Begin();
      if (!begun.ok()) return begun.status();
      // The totals are rebuilt after the parse: where they cannot be, no
      // game is stored.
      if (Status totals = CheckTotalsReplaceable(); !totals.ok()) return totals;
      archive.emplace(std::move(*begun));
    }
    return archive->Add(roster, players);
  });
  static_cast<void>(log->Close(StatusCode::kLogNotReadable, path));  // read only: nothing to lose
  if (!status.ok()) {
    if (archive) archive->Abandon();
    if (status.code() == StatusCode::kLogNotReadable) {
      return Status::Error(status.code(), path + ": " + status.message());
    }
    return status;
  }

  std::string rotatedTo;
  status = RotateLog(path, &rotatedTo);
  if (!status.ok()) {
    if (archive) archive->Abandon();
    return status;
  }
  if (archive) {
    const std::int32_t added = archive->pending();
    status = archive->Commit();
    if (!status.ok()) return AfterFailedCommit(status, *archive, path, rotatedTo, report);
    if (report != nullptr) report->gamesAdded = added;
  }
  if (report != nullptr) report->rotatedTo = rotatedTo;
  return Status::Ok();
}

std::string LogPath(std::string_view directory) {
  std::string path(directory);
  path += kPathSeparator;
  path += kLogName;
  return path;
}

Status RotateLog(const std::string& path, std::string* rotatedTo) {
  // The three digits take the place of the dot of ".log".
  const std::size_t stem = path.size() >= 4 ? path.size() - 4 : 0;
  std::string candidate = path.substr(0, stem) + "000.log";
  // Gaps are filled first. The last number is taken whether it exists or not;
  // the rename, which never replaces a file, then refuses it.
  char* const digits = candidate.data() + stem;
  while (FileExists(candidate) && std::string_view(digits, 3) != "999") {
    // Count up like an odometer: units, then tens, then hundreds.
    for (int place = 2; place >= 0 && ++digits[place] > '9'; --place) digits[place] = '0';
  }
  if (FileExists(candidate)) {
    return Status::Error(StatusCode::kNoFreeRotatedName,
                         "every name from " + path.substr(0, stem) + "000.log to " + candidate +
                             " is taken");
  }
  Status status = RenameNoReplace(path, candidate);
  if (status.ok() && rotatedTo != nullptr) *rotatedTo = candidate;
  return status;
}

}  // namespace fragtally
